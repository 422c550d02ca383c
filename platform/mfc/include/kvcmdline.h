// CCommandLineInfo: what the program's command line asks for. CWinApp::ParseCommandLine hands each
// argument to ParseParam (flags, those beginning with '/' or '-', without that character); a program
// extends the record by overriding ParseParam and calling the base's flag handling.
#pragma once

#include "kvstring.h"
#include "kvobject.h"

class KVMFC_API CCommandLineInfo : public CObject {
public:
    CCommandLineInfo();
    ~CCommandLineInfo() override;

    // One argument (wide text): a flag goes to the narrow ParseParam, anything else is a file name
    // (or, after /pt, the printer, driver and port); ParseLast follows every argument.
    virtual void ParseParam(const wchar_t* pszParam, BOOL bFlag, BOOL bLast);
    // The narrow form, for flags: the base handles them with ParseParamFlag.
    virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);

    enum {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppRegister,
        AppUnregister,
        FileNothing = -1
    } m_nShellCommand;

    BOOL m_bShowSplash;   // cleared by /nologo, /embedding, /automation, /dde, /p and /pt
    BOOL m_bRunEmbedded;  // /embedding
    BOOL m_bRunAutomated; // /automation
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;

protected:
    // The framework's flags, without regard to case: p, pt, dde, register/regserver,
    // unregister/unregserver, embedding, automation, nologo. Others are left alone.
    void ParseParamFlag(const char* pszParam);
    void ParseParamNotFlag(const wchar_t* pszParam);
    // After the last argument, a file name turns the default FileNew into FileOpen.
    void ParseLast(BOOL bLast);
};
