#include "CiMoxelScriptEngine.h"

#include "CiMoxelDoc.h"

#include "CiMoxelScriptShell.h"
#include "CiMoxelState.h"
#include "QSJScriptFormater.h"
#include "QSJScriptTextParser.h"
#include "QSScriptIds.h"
#include "QSVBScriptFormater.h"
#include "QSVBScriptTextParser.h"

#include <cstdarg>
#include <new>

IMPLEMENT_DYNAMIC(CiMoxelScriptEngine, CQSEngine)

CiMoxelScriptEngine::CiMoxelScriptEngine(BOOL bQuiet, CDocument* pOwnerDoc, BOOL bJScript)
    : m_bJScript(bJScript != FALSE), m_bQuiet(bQuiet != FALSE), m_pOwnerDoc(pOwnerDoc)
{
    // This class's own makers: a derived class's are not reachable during construction.
    SetFormatter(CiMoxelScriptEngine::CreateFormatter());
    SetTextParser(CiMoxelScriptEngine::CreateTextParser());
    ClearLastError();
}

CiMoxelScriptEngine::~CiMoxelScriptEngine()
{
    SetFormatter(nullptr);
    SetTextParser(nullptr);
    delete m_pOwnFormatter;
    delete m_pOwnTextParser;
}

HRESULT CiMoxelScriptEngine::Create(CQSDebugApplication* pDebugApp, LPCWSTR pszShortName, LPCWSTR pszLongName,
                                    BOOL bDebug)
{
    return CreateEngine(m_bJScript ? L"JScript" : L"VBScript", pDebugApp, pszShortName, pszLongName, bDebug);
}

CQSTextParser* CiMoxelScriptEngine::CreateTextParser()
{
    if (m_bJScript) m_pOwnTextParser = new (std::nothrow) CQSJScriptTextParser;
    else m_pOwnTextParser = new (std::nothrow) CQSVBScriptTextParser;
    return m_pOwnTextParser;
}

CQSFormater* CiMoxelScriptEngine::CreateFormatter()
{
    if (m_bJScript) m_pOwnFormatter = new (std::nothrow) CQSJScriptFormater;
    else m_pOwnFormatter = new (std::nothrow) CQSVBScriptFormater;
    return m_pOwnFormatter;
}

int CiMoxelScriptEngine::ShowErrorDialog(const QSERRORINFO& info, BOOL bNoDebugger, CWnd* pParent)
{
    m_bLastErrorCompile = info.bCompile;
    m_nLastErrorLine = (int)info.nLine;
    m_nLastErrorColumn = (int)info.nColumn;
    m_sLastErrorDescription = info.sDescription;
    int nAnswer = IDC_QS_CONTINUE;
    if (!m_bQuiet) {
        nAnswer = CQSEngine::ShowErrorDialog(info, bNoDebugger, pParent);
        CiMoxelScriptShell::SuppressNextBox();
    }
    m_nLastDialogResult = nAnswer;
    return nAnswer;
}

void CiMoxelScriptEngine::OnLeaveScript()
{
    if (m_bStopPending && !(CiMoxelState::m_fState & CiMoxelState::eStateRunScript)) {
        // Ended outside the document's own run: keep the script's global state, drop its events.
        CiMoxelScriptShell::SuppressNextBox();
        m_bStopPending = FALSE;
        SetScriptState(SCRIPTSTATE_STARTED);
        m_nEndState = SCRIPTSTATE_STARTED;
        if (auto* doc = dynamic_cast<CiMoxelDoc*>(m_pOwnerDoc))
            doc->ScriptEndedOutsideRun();
    }
    CQSEngine::OnLeaveScript();
}

HRESULT CiMoxelScriptEngine::Invoke(LPCWSTR pszName, VARTYPE vtResult, void* pvResult, const BYTE* pbParamInfo, ...)
{
    IDispatch* pDispatch = nullptr;
    HRESULT hr = GetScriptDispatch(nullptr, &pDispatch);
    if (SUCCEEDED(hr) && !pDispatch) hr = E_UNEXPECTED;
    if (FAILED(hr)) return hr;
    DISPID dispid = DISPID_UNKNOWN;
    LPOLESTR name = const_cast<LPOLESTR>(pszName);
    hr = pDispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &dispid);
    if (FAILED(hr)) {
        pDispatch->Release();
        return hr; // no such procedure: the caller learns so
    }
    m_bErrorReported = FALSE;
    COleDispatchDriver driver(pDispatch, TRUE); // releases the dispatch object in every case
    va_list args;
    va_start(args, pbParamInfo);
    KvScriptBindings::Scope scope(m_bindings); // handlers the procedure binds are the engine's
    try {
        driver.InvokeHelperV(dispid, DISPATCH_METHOD, vtResult, pvResult, pbParamInfo, args);
        hr = S_OK;
    } catch (COleException* e) {
        hr = FAILED(e->m_sc) ? e->m_sc : E_FAIL;
        // An error inside the script was reported through the site already; any other failure of
        // the call itself (arguments, types) is told to the user here.
        if (hr != (HRESULT)SCRIPT_E_REPORTED && !m_bErrorReported) e->ReportError();
        e->Delete();
    } catch (COleDispatchException* e) {
        // An error inside the script, already reported through the site.
        hr = FAILED(e->m_scError) ? e->m_scError : (HRESULT)SCRIPT_E_REPORTED;
        e->Delete();
    } catch (CException* e) {
        hr = E_FAIL;
        e->Delete();
    }
    va_end(args);
    if (SUCCEEDED(hr) && m_bErrorReported) hr = (HRESULT)SCRIPT_E_REPORTED;
    return hr;
}

HRESULT CiMoxelScriptEngine::Evaluate(LPCWSTR pszExpression, VARIANT* pvarResult)
{
    if (pvarResult) VariantInit(pvarResult);
    HRESULT hr = ParseScriptText(pszExpression, nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISEXPRESSION, pvarResult,
                                 nullptr);
    // An engine may answer success for an expression whose error it has reported: that is a failure.
    if (SUCCEEDED(hr) && m_bErrorReported) hr = (HRESULT)SCRIPT_E_REPORTED;
    if (FAILED(hr) && pvarResult) VariantClear(pvarResult);
    return hr;
}

CString CiMoxelScriptEngine::GetLineCommentMarker()
{
    return m_pFormatter ? m_pFormatter->GetLineComment() : CString();
}

HRESULT CiMoxelScriptEngine::Reset()
{
    ClearLastError();
    return ResetEngine();
}

int CiMoxelScriptEngine::ClearLastError()
{
    m_bLastErrorCompile = FALSE;
    m_nLastErrorLine = 0;
    m_nLastErrorColumn = 0;
    m_sLastErrorDescription.Empty();
    m_nLastDialogResult = 0;
    return 0;
}
