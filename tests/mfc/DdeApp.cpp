// A program that stays running for shell open through DDE: it records each [open("path")] it is
// handed in the file named by its argument and then ends with exit code 7 (1 when nothing came).
#include "kvafx.h"
#include <string>

namespace {

void CALLBACK giveUp(HWND, UINT, UINT_PTR, DWORD)
{
    PostQuitMessage(1);
}

class DdeApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        CCommandLineInfo info;
        ParseCommandLine(info);
        m_record = info.m_strFileName;
        EnableShellOpen();
        SetTimer(nullptr, 0, 30000, giveUp);
        return !m_record.IsEmpty() && m_hWndDDE != nullptr;
    }
    BOOL OnDDECommand(LPWSTR lpszCommand) override
    {
        CString command(lpszCommand);
        const wchar_t prefix[] = L"[open(\"";
        const wchar_t suffix[] = L"\")]";
        if (command.Left(7).CompareNoCase(prefix) != 0 || command.Right(3) != suffix) return FALSE;
        CString path = command.Mid(7, command.GetLength() - 10);
        CStringA line(CW2A(L"open " + path + L"\n", CP_UTF8));
        HANDLE file = CreateFileW(m_record, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, line.GetString(), (DWORD)line.GetLength(), &written, nullptr);
        CloseHandle(file);
        PostQuitMessage(7);
        return TRUE;
    }

private:
    CString m_record;
};

DdeApp theApp;

} // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow)
{
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
