#include "KvHandoverHost.h"

#include <windows.h>
#include <shlobj.h>
#include <cwctype>

#include "KvLaunch.h"
#include "KvWorkingFiles.h"
#include "aced.h"
#include "acedvars.h"
#include "rb.h"

namespace {

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    return _wcsnicmp(text.c_str(), prefix, wcslen(prefix)) == 0;
}

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = wchar_t(std::towupper(c));
    return text;
}

bool Modified(unsigned short dbmod)
{
    return (dbmod & 0xFFE7) != 0;
}

} // namespace

std::wstring GetSysVarText(const wchar_t* name)
{
    resbuf rb{};
    if (acedGetVar(name, &rb) != RTNORM || rb.type != RTSTR || !rb.value.text)
        return std::wstring();
    std::wstring text = rb.value.text;
    acutDelString(rb.value.text);
    return text;
}

unsigned short GetSysVarShort(const wchar_t* name)
{
    resbuf rb{};
    if (acedGetVar(name, &rb) != RTNORM || rb.type != RTSHORT)
        return 0;
    return static_cast<unsigned short>(rb.value.i16);
}

bool GetCurrentDrawingPath(DrawingPath* path, bool nameWithoutExtension, bool* untitledOut)
{
    DrawingPath p;
    p.folder = GetSysVarText(L"DWGPREFIX");
    bool untitled = GetSysVarShort(L"DWGTITLED") == 0;
    if ((untitled && StartsWithNoCase(p.folder, L"C:\\Windows\\")) || StartsWithNoCase(p.folder, L"C:\\Program Files\\")) {
        wchar_t documents[MAX_PATH] = {};
        SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents);
        p.folder = std::wstring(documents) + L"\\";
    }
    p.name = GetSysVarText(L"DWGNAME");
    size_t dot = p.name.find_last_of(L'.');
    p.extension = dot == std::wstring::npos ? std::wstring() : p.name.substr(dot);
    std::wstring ext = Upper(p.extension);
    if (ext != L".DXF" && ext != L".DWG" && ext != L".DWT")
        acutPrintf(L"\nERROR: Unrecognized drawing type %s (%s)", p.name.c_str(), p.extension.c_str());
    p.full = p.folder + p.name;
    if ((!untitledOut || !untitled) && !FileExists(p.full))
        return false;
    if (nameWithoutExtension && dot != std::wstring::npos)
        p.name.resize(dot);
    if (path)
        *path = p;
    if (untitledOut)
        *untitledOut = untitled;
    return true;
}

bool SaveDrawingSnapshot(int modified, bool needsBak, bool* isDxf, bool skipFileCheck)
{
    DrawingPath p;
    bool untitled = true;
    bool known = GetCurrentDrawingPath(&p, true, &untitled);
    if (isDxf)
        *isDxf = Upper(p.extension) == L".DXF";
    if (!skipFileCheck && (!known || untitled || p.folder.empty() || !FileExists(p.full))) {
        acutPrintf(L"The current drawing (%s) does not have a filename. Please save the drawing and try again.",
                   p.name.c_str());
        return false;
    }
    if (Upper(p.extension) != L".DXF" && !PrepareWorkingFolder(p.full)) {
        acutPrintf(L"Cannot save drawing snapshot. The drawing is in a read-only folder.");
        return false;
    }
    unsigned short isavebak = GetSysVarShort(L"ISAVEBAK"), dbmod = GetSysVarShort(L"DBMOD");
    if (needsBak) {
        acutPrintf(L"\nComparing the current drawing %s with the previously saved drawing (BAK file).", p.name.c_str());
        if (isavebak == 0) {
            acutPrintf(L"\nBAK files are not being created (ISAVEBAK=%d) to compare with previous save.", 0);
            return false;
        }
        std::wstring bak = p.folder + p.name + L".bak";
        if (!FileExists(bak)) {
            acutPrintf(L"Backup file not found: %s \n\nTo compare with the previous version, save this drawing and try again.",
                       bak.c_str());
            return false;
        }
    }
    if (Modified(dbmod) && modified == 0) {
        acutPrintf(L"\nThe current drawing has been modified (DBMOD=%d). Please save (or reopen) the drawing and try again.",
                   int(dbmod));
        return false;
    }
    if (Modified(dbmod) && modified > 0) {
        // Saving first needs the host's QSAVE, which this build does not call yet: refuse rather
        // than hand over a state the file does not hold.
        acutPrintf(L"\nThis command requires a drawing that has not been modified.\n\nThe current drawing has been "
                   L"modified (DBMOD=%d). Please save (or reopen) the drawing and try again.",
                   int(dbmod));
        return false;
    }
    return true;
}

bool PromptCsvFile(std::wstring* path)
{
    wchar_t answer[MAX_PATH] = {};
    if (acedGetString(1, L"\nEnter the CSV file to write: ", answer, MAX_PATH) != RTNORM || !*answer)
        return false;
    *path = answer;
    return true;
}
