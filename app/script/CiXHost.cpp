// CiXHost: the script host automation object.
#include "CiXHost.h"

#include "CiXApp.h"
#include "CiXArgs.h"
#include "CiXShellSite.h"
#include "QSAppServices.h"

#include "Brevanta_ids.h"
#include "PrintMessage.h"
#include "imsg.h"
#include "stringu.h"

// One value serves the whole process: the last Quit that gives a code sets it, whichever host
// object it was called on.
int CiXHost::m_nExitCode = 0;

namespace {

// Releases an interface pointer when it goes out of scope.
template <class I>
struct Held {
    I* p = nullptr;
    Held() = default;
    // A copy would release the same reference a second time.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        if (p) p->Release();
    }
    // For calls that store a new reference through a pointer. Nothing held before is released, so
    // use it once, while p is still null.
    I** out() { return &p; }
};

// Adds a text item to a Properties object through its AddItem member.
void addItem(IDispatch* properties, const wchar_t* text)
{
    // GetIDsOfNames takes a pointer to non-const names but only reads them, hence the cast.
    LPOLESTR name = const_cast<LPOLESTR>(L"AddItem");
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = properties->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) AfxThrowOleException(hr);
    VARIANT arg;
    V_VT(&arg) = VT_BSTR;
    V_BSTR(&arg) = SysAllocString(text);
    // One positional argument and no named ones.
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    hr = properties->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    // The string was allocated here and stays ours after the call, so it is freed before the
    // result is checked; a throw then leaks nothing.
    VariantClear(&arg);
    if (FAILED(hr)) AfxThrowOleException(hr);
}

// The running object of the class named by a ProgID or a "{class id}", as IDispatch; NULL when
// there is none.
LPDISPATCH activeObject(const CString& name)
{
    CLSID clsid;
    // The first character decides: "{...}" is read as a class id, while a name such as
    // "Some.Class" is looked up in the registry.
    HRESULT hr = name.Left(1) == L"{" ? CLSIDFromString(name, &clsid) : CLSIDFromProgID(name, &clsid);
    if (FAILED(hr)) return nullptr;
    Held<IUnknown> unknown;
    // GetActiveObject finds only an instance that has registered itself as running; it does not
    // start one.
    if (FAILED(GetActiveObject(clsid, nullptr, unknown.out())) || !unknown.p) return nullptr;
    LPDISPATCH dispatch = nullptr;
    // QueryInterface adds a reference of its own for the caller, so the result stays valid when
    // the held IUnknown is released on return.
    if (FAILED(unknown.p->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) return nullptr;
    return dispatch;
}

// The object registered in the running-object table under that display name (any case), bound
// to IDispatch; NULL when there is none. A failing call is reported by its name.
LPDISPATCH runningObject(const CString& path)
{
    // The bind context is needed both to read the display names and to bind the match. Being
    // declared first, it is released last, on each return path.
    Held<IBindCtx> bind;
    HRESULT hr = CreateBindCtx(0, bind.out());
    if (FAILED(hr)) {
        PrintError(hr, L"CreateBindCtx()");
        return nullptr;
    }
    Held<IRunningObjectTable> table;
    hr = GetRunningObjectTable(0, table.out());
    if (FAILED(hr)) {
        PrintError(hr, L"GetRunningObjectTable()");
        return nullptr;
    }
    Held<IEnumMoniker> monikers;
    hr = table.p->EnumRunning(monikers.out());
    if (FAILED(hr) || !monikers.p) {
        PrintError(hr, L"EnumRunning()");
        return nullptr;
    }
    IMoniker* moniker = nullptr;
    // Next gives S_OK only when it delivers the one moniker asked for, so the end of the table and
    // an error both end the loop.
    while (monikers.p->Next(1, &moniker, nullptr) == S_OK) {
        LPOLESTR display = nullptr;
        bool match = SUCCEEDED(moniker->GetDisplayName(bind.p, nullptr, &display)) && display &&
                     path.CompareNoCase(display) == 0;
        // The display name is the caller's to free. CoTaskMemFree accepts null, which covers a
        // name that could not be read.
        CoTaskMemFree(display);
        LPDISPATCH dispatch = nullptr;
        if (match) {
            hr = moniker->BindToObject(bind.p, nullptr, IID_IDispatch, reinterpret_cast<void**>(&dispatch));
            if (FAILED(hr)) {
                PrintError(hr, L"BindToObject()");
                dispatch = nullptr;
            }
        }
        // Each moniker from Next carries a reference, which is given back before the search either
        // returns or goes on.
        moniker->Release();
        // The first entry with the name ends the search even when binding to it failed; the result
        // is then null and later entries are not tried.
        if (match) return dispatch;
    }
    return nullptr;
}

} // namespace

IMPLEMENT_OLETYPELIB(CiXHost, LIBID_Brevanta, 3, 2)

BEGIN_DISPATCH_MAP(CiXHost, CQSCmdTarget)
    DISP_PROPERTY_EX_ID(CiXHost, "Name", 0, GetName, SetNotSupported, VT_BSTR)
    DISP_PROPERTY_EX_ID(CiXHost, "Application", 1, GetApplication, SetNotSupported, VT_DISPATCH)
    DISP_PROPERTY_EX_ID(CiXHost, "Arguments", 2, GetArguments, SetNotSupported, VT_DISPATCH)
    DISP_PROPERTY_EX_ID(CiXHost, "FullName", 3, GetFullName, SetNotSupported, VT_BSTR)
    DISP_PROPERTY_EX_ID(CiXHost, "Path", 4, GetPath, SetNotSupported, VT_BSTR)
    DISP_PROPERTY_EX_ID(CiXHost, "ScriptName", 5, GetScriptName, SetNotSupported, VT_BSTR)
    DISP_PROPERTY_EX_ID(CiXHost, "ScriptFullName", 6, GetScriptFullName, SetNotSupported, VT_BSTR)
    DISP_PROPERTY_EX_ID(CiXHost, "Version", 7, GetVersion, SetNotSupported, VT_BSTR)
    DISP_PROPERTY_EX_ID(CiXHost, "BuildVersion", 8, GetBuildVersion, SetNotSupported, VT_BSTR)
    DISP_PROPERTY_EX_ID(CiXHost, "Interactive", 9, GetInteractive, SetInteractive, VT_BOOL)
    DISP_PROPERTY_EX_ID(CiXHost, "Timeout", 10, GetTimeout, SetNotSupported, VT_I4)
    DISP_FUNCTION_ID(CiXHost, "CreateObject", 11, CreateObject, VT_DISPATCH, VTS_BSTR VTS_VARIANT)
    DISP_FUNCTION_ID(CiXHost, "DisconnectObject", 12, DisconnectObject, VT_EMPTY, VTS_DISPATCH)
    DISP_FUNCTION_ID(CiXHost, "ConnectObject", 13, ConnectObject, VT_EMPTY, VTS_DISPATCH VTS_BSTR)
    DISP_FUNCTION_ID(CiXHost, "Echo", 14, Echo, VT_EMPTY, VTS_VARIANT)
    DISP_FUNCTION_ID(CiXHost, "GetObject", 15, GetObject, VT_DISPATCH, VTS_BSTR VTS_VARIANT VTS_VARIANT)
    DISP_FUNCTION_ID(CiXHost, "Quit", 16, Quit, VT_EMPTY, VTS_VARIANT)
    DISP_FUNCTION_ID(CiXHost, "Sleep", 17, Sleep, VT_EMPTY, VTS_I4)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CiXHost, CQSCmdTarget)
    INTERFACE_PART(CiXHost, DIID_IHost, Dispatch)
END_INTERFACE_MAP()

CiXHost::CiXHost(CDocument* doc) : m_pDocument(doc)
{
    SetInterfaces(&DIID_IHost, &GUID_NULL);
    // Keeps the application running while a script engine holds this object; the destructor gives
    // the lock back.
    AfxOleLockApp();
}

CiXHost::~CiXHost()
{
    AfxOleUnlockApp();
}

HRESULT CiXHost::GetClassID(LPCLSID pClassID)
{
    if (!pClassID) return E_POINTER;
    *pClassID = CLSID_Host;
    return S_OK;
}

void CiXHost::OnFinalRelease()
{
    delete this;
}

BSTR CiXHost::GetName()
{
    return SysAllocString(L"Korvane");
}

LPDISPATCH CiXHost::GetApplication()
{
    // TRUE adds a reference, because the caller of an automation property releases what it
    // receives while the application object keeps its own.
    return CiXApp::GetApp()->GetIDispatch(TRUE);
}

LPDISPATCH CiXHost::GetArguments()
{
    LPDISPATCH properties = CiXShellSite::Require(L"The Properties object")->NewProperties();
    CWinApp* app = AfxGetApp();
    int argc = 0;
    wchar_t** argv = nullptr;
    ipu_getargv(&argc, &argv, app && app->m_lpCmdLine ? app->m_lpCmdLine : L"");
    try {
        for (int i = 1; i < argc && argv[i]; i++) addItem(properties, argv[i]); // [0] is the program
    } catch (...) {
        // A failing AddItem must free both the argument array and the half-filled list before the
        // exception goes on to the script, since neither has an owner that would do it.
        ipu_freeargv(argc, &argv);
        properties->Release();
        throw;
    }
    ipu_freeargv(argc, &argv);
    return properties;
}

BSTR CiXHost::GetFullName()
{
    return CiXApp::GetExeName().AllocSysString();
}

BSTR CiXHost::GetPath()
{
    return CiXApp::GetExeFolder().AllocSysString();
}

BSTR CiXHost::GetScriptName()
{
    // Without a document the object belongs to the command console and answers with a fixed name.
    // Both branches give a CString, whose text is copied into the BSTR before the temporary goes
    // away.
    return (m_pDocument ? m_pDocument->GetTitle() : CString(L"Command")).AllocSysString();
}

BSTR CiXHost::GetScriptFullName()
{
    return (m_pDocument ? m_pDocument->GetPathName() : CString(L"Command.command")).AllocSysString();
}

BSTR CiXHost::GetVersion()
{
    return CiXApp::GetVersionText().AllocSysString();
}

BSTR CiXHost::GetBuildVersion()
{
    return SysAllocString(L"15");
}

BOOL CiXHost::GetInteractive()
{
    return m_bInteractive;
}

void CiXHost::SetInteractive(BOOL interactive)
{
    m_bInteractive = interactive;
}

long CiXHost::GetTimeout()
{
    // Zero is what the command-line script host reports when there is no time limit.
    return 0;
}

LPDISPATCH CiXHost::CreateObject(LPCTSTR ProgID, const VARIANT&)
{
    // The prefix would name event handlers; none are connected.
    CLSID clsid;
    // It starts as null because a call that succeeds without delivering an object is refused too.
    // An unknown ProgID, a failed creation and a null result all raise the same error. Only a
    // ProgID is taken here, not the "{class id}" form that GetObject accepts with an empty path.
    LPDISPATCH dispatch = nullptr;
    if (FAILED(CLSIDFromProgID(ProgID, &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, reinterpret_cast<void**>(&dispatch))) ||
        !dispatch)
        CiXArgs::ThrowError(CiXArgs::eCannotCreate);
    return dispatch;
}

void CiXHost::DisconnectObject(LPDISPATCH)
{
    // ConnectObject connects nothing, so there is nothing to disconnect.
}

void CiXHost::ConnectObject(LPDISPATCH, LPCTSTR)
{
    // Raises an error instead of ignoring the call, so that a script relying on events learns at
    // once that none will arrive. CreateObject, by contrast, ignores its prefix.
    CiXArgs::ThrowNotAvailable(L"Connecting an object's events to script procedures");
}

void CiXHost::Echo(const VARIANT& pArg)
{
    CQSAutomationCall call;
    CString text = CiXArgs::ToString(pArg);
    // The text goes in as an argument of "%s", so that a percent sign in it is not taken for a
    // format.
    if (m_bInteractive) iprintf(L"%s", text.GetString()); // the library's box, shown while automation runs
    CQSAppServices::Get()->Output(text, CQSAppServices::outStatus | CQSAppServices::outPane);
}

LPDISPATCH CiXHost::GetObject(LPCTSTR Pathname, const VARIANT& sProgID, const VARIANT&)
{
    CString path = Pathname;
    // An empty path selects by class, any other by display name, and then the ProgID is not looked
    // at. Neither way opens a file or starts a program: what is not running already gives null,
    // not an error.
    if (path.IsEmpty()) return activeObject(CiXArgs::ToString(sProgID));
    return runningObject(path);
}

void CiXHost::Quit(const VARIANT& sExitCode)
{
    CWnd* main = AfxGetMainWnd();
    // Checked before the exit code is stored, so a Quit that cannot be carried out leaves the code
    // as it was.
    if (!main || !main->GetSafeHwnd()) CiXArgs::ThrowNotAvailable(L"The main window");
    // Without an argument the earlier code stands: Quit 3 followed by a plain Quit still leaves 3.
    if (!CiXArgs::IsMissing(sExitCode)) m_nExitCode = CiXArgs::ToInt(sExitCode, m_nExitCode);
    // Posted, not sent: Quit returns to the script first, and the exit command runs when the main
    // window's messages are next handled.
    main->PostMessage(WM_COMMAND, CiXApp::eCmdAppExit, 0);
}

void CiXHost::Sleep(long Time)
{
    CiXApp::SleepFor(Time);
}
