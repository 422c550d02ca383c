/*
 * Asks with blanks accepted, since a path may contain them; the caller's string is written only
 * after a non-empty answer.
 */
#include "KvHandoverHost.h"

#include <windows.h>

#include "rb.h"
#include "aced.h"

bool PromptCsvFile(std::wstring* path)
{
    wchar_t answer[MAX_PATH] = {};
    if (acedGetString(1, L"\nEnter the CSV file to write: ", answer, MAX_PATH) != RTNORM || !*answer)
        return false;
    *path = answer;
    return true;
}
