// CiXHost: the script host automation object, named item "WScript" of VBScript engines and "WSH"
// of JScript engines: arguments, script name, echo, quit, sleep, creating and finding objects, in
// the manner of a command-line script host. Holds an application lock while it lives; deleted on
// its last release.
#pragma once

#include "QSCmdTarget.h"

class CiXHost : public CQSCmdTarget {
public:
    // doc: the script document whose engine owns the object (not referenced); NULL for the command
    // console.
    explicit CiXHost(CDocument* doc = nullptr);
    ~CiXHost() override;

    HRESULT GetClassID(LPCLSID pClassID) override;
    void OnFinalRelease() override;

    BOOL m_bInteractive = TRUE; // Echo also shows a message box
    CDocument* m_pDocument;     // the context document

    // The exit code Quit stored; the program ends with it when it is not 0.
    static int m_nExitCode;

protected:
    BSTR GetName();
    LPDISPATCH GetApplication();
    LPDISPATCH GetArguments();
    BSTR GetFullName();
    BSTR GetPath();
    BSTR GetScriptName();
    BSTR GetScriptFullName();
    BSTR GetVersion();
    BSTR GetBuildVersion();
    BOOL GetInteractive();
    void SetInteractive(BOOL interactive);
    long GetTimeout();
    LPDISPATCH CreateObject(LPCTSTR ProgID, const VARIANT& sPrefix);
    void DisconnectObject(LPDISPATCH Object);
    void ConnectObject(LPDISPATCH Object, LPCTSTR Prefix);
    void Echo(const VARIANT& pArg);
    LPDISPATCH GetObject(LPCTSTR Pathname, const VARIANT& sProgID, const VARIANT& sPrefix);
    void Quit(const VARIANT& sExitCode);
    void Sleep(long Time);

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()
    DECLARE_OLETYPELIB(CiXHost)
};
