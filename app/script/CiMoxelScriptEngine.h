// CiMoxelScriptEngine: the program's own script engine, VBScript or JScript as chosen at
// construction. It keeps the last script error for its caller, calls script procedures by name and
// evaluates expressions. The application's instance is quiet (errors are only recorded and the
// script goes on as after Continue); a grid script document's instance shows the error dialog.
#pragma once

#include "QSEngine.h"

class CiMoxelScriptEngine : public CQSEngine {
    DECLARE_DYNAMIC(CiMoxelScriptEngine)
public:
    // bQuiet: no error dialog; pOwnerDoc: the grid script document (null for the application's).
    CiMoxelScriptEngine(BOOL bQuiet, CDocument* pOwnerDoc, BOOL bJScript);
    ~CiMoxelScriptEngine() override;

    HRESULT Create(CQSDebugApplication* pDebugApp, LPCWSTR pszShortName, LPCWSTR pszLongName, BOOL bDebug) override;
    int ShowErrorDialog(const QSERRORINFO& info, BOOL bNoDebugger, CWnd* pParent) override;
    void OnLeaveScript() override;
    virtual CQSTextParser* CreateTextParser();
    virtual CQSFormater* CreateFormatter();

    // Calls the procedure pszName of the running script as a method: pbParamInfo names the
    // arguments' types (VTS_ codes, ended by a zero byte), the arguments follow; the result of type
    // vtResult goes to pvResult. S_OK when it ran without error; otherwise the failure: the
    // procedure's lookup, the call's, or SCRIPT_E_REPORTED for an error inside the script (kept in
    // the last-error fields).
    HRESULT Invoke(LPCWSTR pszName, VARTYPE vtResult, void* pvResult, const BYTE* pbParamInfo, ...);
    // Evaluates an expression in the script's global scope into *pvarResult. S_OK, or the failure
    // (an error in the expression answers SCRIPT_E_REPORTED and leaves the result empty).
    HRESULT Evaluate(LPCWSTR pszExpression, VARIANT* pvarResult);
    CString GetLineCommentMarker();
    // A fresh engine instance with cleared error fields; named items stay.
    HRESULT Reset();
    int ClearLastError();

    BOOL IsJScript() const { return m_bJScript; }
    BOOL IsQuiet() const { return m_bQuiet; }
    CDocument* GetOwnerDoc() const { return m_pOwnerDoc; }

    bool m_bJScript;
    bool m_bQuiet;
    CDocument* m_pOwnerDoc;
    BOOL m_bLastErrorCompile = FALSE;
    int m_nLastErrorLine = 0;
    int m_nLastErrorColumn = 0;
    CString m_sLastErrorDescription;
    int m_nLastDialogResult = 0;

protected:
    CQSTextParser* m_pOwnTextParser = nullptr;
    CQSFormater* m_pOwnFormatter = nullptr;
};
