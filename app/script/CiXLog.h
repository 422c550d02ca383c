// CiXLog: the Log automation object, one page of the output pane (History.Results, .Log, .Debug).
// Lines it adds carry its colours and, with TimeStamp, the time; with its log file enabled they
// also go to LogFilename. Holds an application lock while it lives; deleted on its last release.
#pragma once

#include "QSCmdTarget.h"

class CiXLog : public CQSCmdTarget {
public:
    CiXLog();
    ~CiXLog() override;

    HRESULT GetClassID(LPCLSID pClassID) override;
    void OnFinalRelease() override;

    int m_nPage = 0;                             // CiXShellSite::ePage, set by the History object
    CString m_sLogFilename = L"korvaneDebug.log"; // relative names are taken in the current folder
    long m_rgbTextColor = 0;
    long m_rgbTextBackColor = 0xFFFFFF;
    BOOL m_bTimeStamp = FALSE;
    BOOL m_bLogFile = FALSE; // EnableLogFile

protected:
    BSTR GetValue();
    void Clear();
    void Prompt(LPCTSTR sText, const VARIANT& bAddToLastLine);
    void Activate();
    void EnableLogFile(BOOL bEnable);

    // Appends text to the log file, on a new line of it unless continuing the last one; false (with
    // the failure reported) when the file cannot be written.
    bool WriteLogFile(const CString& text, bool newLine);

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()
    DECLARE_OLETYPELIB(CiXLog)
};
