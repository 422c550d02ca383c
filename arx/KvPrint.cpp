// Messages of the plug-in's build.
#include "KvPrint.h"
#include "aced.h"
#include "imsg.h"

void acprint(const wchar_t* text)
{
    if (text)
        acutPrintf(L"%s", text);
}

DWORD iGetSysErrorMsg(wchar_t** message, wchar_t** errorInfo, DWORD code)
{
    // The thread's last error is read before anything else is called, since a later call could
    // overwrite it.
    if (!code)
        code = GetLastError();
    if (message)
        *message = iSysErrorText(code);
    if (errorInfo) {
        *errorInfo = nullptr;
        iGetErrorInfoText(errorInfo);
    }
    return code;
}
