// CiXLog: the Log automation object.
#include "CiXLog.h"

#include "CiXShellSite.h"

#include "Brevanta_ids.h"
#include "CiXArgs.h"
#include "PrintMessage.h"
#include "uni.h"

// The names scripts use for ids 2 to 4 differ from the type library's (rgbTextColor,
// rgbTextBackColor, bTimeStamp), which reach the same members through their ids.
IMPLEMENT_OLETYPELIB(CiXLog, LIBID_Brevanta, 3, 2)

BEGIN_DISPATCH_MAP(CiXLog, CQSCmdTarget)
    DISP_PROPERTY_EX_ID(CiXLog, "Value", 0, GetValue, SetNotSupported, VT_BSTR)
    DISP_PROPERTY_ID(CiXLog, "LogFilename", 1, m_sLogFilename, VT_BSTR)
    DISP_PROPERTY_ID(CiXLog, "TextColor", 2, m_rgbTextColor, VT_I4)
    DISP_PROPERTY_ID(CiXLog, "TextBackColor", 3, m_rgbTextBackColor, VT_I4)
    DISP_PROPERTY_ID(CiXLog, "TimeStamp", 4, m_bTimeStamp, VT_BOOL)
    DISP_FUNCTION_ID(CiXLog, "Clear", 5, Clear, VT_EMPTY, VTS_NONE)
    DISP_FUNCTION_ID(CiXLog, "Prompt", 6, Prompt, VT_EMPTY, VTS_BSTR VTS_VARIANT)
    DISP_FUNCTION_ID(CiXLog, "Activate", 7, Activate, VT_EMPTY, VTS_NONE)
    DISP_FUNCTION_ID(CiXLog, "EnableLogFile", 8, EnableLogFile, VT_EMPTY, VTS_BOOL)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CiXLog, CQSCmdTarget)
    INTERFACE_PART(CiXLog, DIID_IBrevantaLog, Dispatch)
END_INTERFACE_MAP()

CiXLog::CiXLog()
{
    SetInterfaces(&DIID_IBrevantaLog, &GUID_NULL);
    // Paired with the unlock in the destructor; a Log object kept by a script keeps the
    // application running by itself, even after its History object is gone.
    AfxOleLockApp();
}

CiXLog::~CiXLog()
{
    AfxOleUnlockApp();
}

HRESULT CiXLog::GetClassID(LPCLSID pClassID)
{
    if (!pClassID) return E_POINTER;
    *pClassID = CLSID_Log;
    return S_OK;
}

void CiXLog::OnFinalRelease()
{
    delete this;
}

BSTR CiXLog::GetValue()
{
    return SysAllocString(L"");
}

void CiXLog::Clear()
{
    // Looked up before the colours change, so that a missing output window raises the error with
    // the object unaltered.
    CiXShellSite* site = CiXShellSite::Require(L"The output window");
    // Clearing also returns to black text on white, while the time stamp and log file settings
    // stay as they are.
    m_rgbTextColor = 0;
    m_rgbTextBackColor = 0xFFFFFF;
    site->ClearPage(m_nPage);
}

void CiXLog::Prompt(LPCTSTR sText, const VARIANT& bAddToLastLine)
{
    CiXShellSite* site = CiXShellSite::Require(L"The output window");
    CString text = sText;
    int lines = site->GetLineCount(m_nPage);
    // On an empty page there is no last line to continue, so the request becomes an ordinary new
    // line.
    bool append = CiXArgs::ToBool(bAddToLastLine, false) && lines > 0;
    // Only a line that starts here gets the time, such as "09:05:07 "; a continued line keeps the
    // stamp it began with.
    if (!append && m_bTimeStamp) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        CString stamp;
        stamp.Format(L"%02d:%02d:%02d ", now.wHour, now.wMinute, now.wSecond);
        text = stamp + text;
    }
    // Must come before the join below: the file already holds the start of a continued line, and
    // writing the joined text would repeat it.
    if (m_bLogFile) WriteLogFile(text, !append);
    if (append) {
        // The last line is replaced, not edited: with "abc" on the page and "def" given, "abc" is
        // read, deleted and added again as "abcdef". The read must precede the delete, and the
        // whole line takes the current colours.
        text = site->GetLine(m_nPage, lines - 1) + text;
        site->DeleteLastLine(m_nPage);
    }
    site->AddLine(m_nPage, text, static_cast<COLORREF>(m_rgbTextColor), static_cast<COLORREF>(m_rgbTextBackColor));
}

void CiXLog::Activate()
{
    CiXShellSite::Require(L"The output window")->ActivatePage(m_nPage);
}

// Writing an empty text creates the file if needed and adds nothing to it. When that fails,
// logging stays off; a false argument touches no file.
void CiXLog::EnableLogFile(BOOL bEnable)
{
    // Opening the file now tells the script at once when it cannot be written.
    m_bLogFile = bEnable && WriteLogFile(L"", false);
}

bool CiXLog::WriteLogFile(const CString& text, bool newLine)
{
    // The file is opened by name for each write, so a changed LogFilename takes effect with the
    // next line. FILE_APPEND_DATA alone places what is written at the end, and others may read the
    // file meanwhile.
    HANDLE file = CreateFileW(m_sLogFilename, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        CString message;
        message.Format(L"The log file \"%s\" cannot be written.", m_sLogFilename.GetString());
        PrintError(HRESULT_FROM_WIN32(GetLastError()), message);
        return false;
    }
    // Each line of the page starts a line of the file; text added to the page's last line continues it.
    LARGE_INTEGER size = {};
    // The break goes in front of a line, and only when the file has content: "a" and "b" written
    // to a new file give "a", CR LF, "b", with no blank first line.
    GetFileSizeEx(file, &size);
    CStringA bytes = UniToUtf8((newLine && size.QuadPart > 0 ? CString(L"\r\n") : CString()) + text);
    DWORD written = 0;
    // A write that stores fewer bytes than asked counts as failed.
    bool ok = WriteFile(file, bytes.GetString(), static_cast<DWORD>(bytes.GetLength()), &written, nullptr) &&
              written == static_cast<DWORD>(bytes.GetLength());
    CloseHandle(file);
    if (!ok) PrintError(HRESULT_FROM_WIN32(GetLastError()), L"The log file could not be written.");
    return ok;
}
