// Drawing-state operations and the close commands DBCLOSE and -DBCLOSE.
#include "KvDrawingState.h"
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include "KvCommands.h"
#include "acap.h"
#include "aced.h"
#include "ifu.h"
#include "rb.h"

namespace fs = std::filesystem;

namespace {

// Room for the answers of the yes/no prompts: 14 characters and the terminator.
constexpr size_t kYesNoAnswer = 15;
// Room for the Close/Status answer, of which only the first letter counts: 259 characters and the
// terminator.
constexpr size_t kCloseAnswer = 260;

std::wstring upper(std::wstring text)
{
    for (wchar_t& c : text) c = (wchar_t)towupper(c);
    return text;
}

bool startsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    size_t n = wcslen(prefix);
    return text.size() >= n && _wcsnicmp(text.c_str(), prefix, n) == 0;
}

std::wstring format(const wchar_t* fmt, ...)
{
    wchar_t text[2048];
    va_list args;
    va_start(args, fmt);
    vswprintf(text, 2048, fmt, args);
    va_end(args);
    return text;
}

void print(const std::wstring& text)
{
    // The text goes in as an argument, so a percent sign in a drawing's path isn't read as a
    // format code.
    acutPrintf(L"%s", text.c_str());
}

// A refusal: on the command line, and in a message box while dialogs are on.
void refuse(const std::wstring& text, bool dialogs)
{
    print(text);
    if (dialogs) acedAlert(text.c_str());
}

// Expects the extension with its dot, in any case: ".dwg" is known, while "dwg" and an empty
// extension are not.
bool knownDrawingType(const std::wstring& extension)
{
    for (const wchar_t* known : {L".DWG", L".DXF", L".DWT"})
        if (_wcsicmp(extension.c_str(), known) == 0) return true;
    return false;
}

// Yes/No prompt: false when cancelled or the answer did not fit; yes empty or starting with one of
// the letters.
bool askYes(const std::wstring& prompt, const wchar_t* yesLetters, bool& yes)
{
    wchar_t answer[kYesNoAnswer] = {};
    if (acedGetString(0, prompt.c_str(), answer, kYesNoAnswer) != RTNORM) return false;
    std::wstring word = upper(answer);
    // With the letters "YS", "save" becomes "SAVE" and counts as yes through its S; "no" gives no;
    // a bare Enter takes the default, yes.
    yes = word.empty() || wcschr(yesLetters, word[0]) != nullptr;
    return true;
}

// The folder of the working copies beside the drawing must be writable: a snapshot is written there.
bool workingFolderWritable(const std::wstring& folder)
{
    std::wstring probe = folder + L"~kvprobe.tmp";
    // Creating the file is the real test of write access. Closing its handle deletes it again, so
    // no probe is left behind.
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

} // namespace

// Answers 0 both for a variable that is 0 and for one that can't be read or holds text, so callers
// can't tell these apart. An unreadable DWGTITLED, for example, makes the drawing count as
// untitled.
unsigned short GetSysVarShort(const wchar_t* name)
{
    resbuf rb{};
    if (acedGetVar(name, &rb) != RTNORM) return 0;
    if (rb.type == RTSTR) {
        // acedGetVar allocates the string of a text variable and leaves it to the caller to free,
        // even when it isn't wanted.
        free(rb.value.text);
        return 0;
    }
    return (unsigned short)rb.value.i16;
}

void GetSysVarPoint(const wchar_t* name, double point[3])
{
    resbuf rb{};
    acedGetVar(name, &rb);
    for (int i = 0; i < 3; ++i) point[i] = rb.value.point[i];
}

// False means the variable couldn't be read or isn't text, and the result is then empty. An empty
// variable gives true with empty text.
bool GetSysVarString(const wchar_t* name, std::wstring& text)
{
    text.clear();
    resbuf rb{};
    if (acedGetVar(name, &rb) != RTNORM || rb.type != RTSTR) return false;
    if (rb.value.text) text = rb.value.text;
    free(rb.value.text);
    return true;
}

bool GetSysVarStringBuf(const wchar_t* name, wchar_t* buffer, size_t size)
{
    if (!buffer || size == 0) return false;
    buffer[0] = L'\0';
    std::wstring text;
    // All or nothing: a buffer of 4 takes "ABC" with its terminator but refuses "ABCD" and stays
    // empty, so no cut-off path is ever handed out.
    if (!GetSysVarString(name, text) || text.size() >= size) return false;
    wmemcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

int SetSysVarReal(const wchar_t* name, double value)
{
    resbuf rb{};
    rb.type = RTREAL;
    rb.value.real = value;
    return acedSetVar(name, &rb);
}

// Gives back the value found before, so a caller can restore it with a second call. The variable
// is written only when the value differs.
short SetSysVarShort(const wchar_t* name, short value)
{
    short previous = (short)GetSysVarShort(name);
    if (previous != value) {
        resbuf rb{};
        rb.type = RTSHORT;
        rb.value.i16 = value;
        acedSetVar(name, &rb);
    }
    return previous;
}

int SetSysVarPoint(const wchar_t* name, const double point[3])
{
    resbuf rb{};
    rb.type = RT3DPOINT;
    for (int i = 0; i < 3; ++i) rb.value.point[i] = point[i];
    return acedSetVar(name, &rb);
}

int SetSysVarString(const wchar_t* name, const wchar_t* value)
{
    resbuf rb{};
    rb.type = RTSTR;
    // The cast only suits resbuf's non-const member; the text stays the caller's and isn't freed
    // here.
    rb.value.text = const_cast<wchar_t*>(value);
    return acedSetVar(name, &rb);
}

// Builds the path from DWGPREFIX and DWGNAME. Each output may be null. On false only untitledOut
// has been set; the other outputs keep what the caller had in them.
bool GetCurrentDrawingPath(std::wstring* folderOut, std::wstring* nameOut, std::wstring* extensionOut,
                           std::wstring* fullPathOut, bool nameWithoutExtension, bool* untitledOut)
{
    std::wstring folder, name;
    GetSysVarString(L"DWGPREFIX", folder);
    bool untitled = GetSysVarShort(L"DWGTITLED") == 0;
    if (untitledOut) *untitledOut = untitled;
    // New drawings in AutoCAD's own folders go to the user's documents instead.
    if ((untitled && startsWithNoCase(folder, L"C:\\Windows\\")) || startsWithNoCase(folder, L"C:\\Program Files\\"))
        folder = (const wchar_t*)ifnGetDocDefaultPath(); // with its trailing separator
    GetSysVarString(L"DWGNAME", name);
    std::wstring extension = fs::path(name).extension().wstring();
    // An unknown type is only reported; the path is still worked out and returned.
    if (!knownDrawingType(extension))
        print(format(L"\nERROR: Unrecognized drawing type %ls (%ls)", name.c_str(), extension.c_str()));
    // Joined without a separator, because DWGPREFIX ends with one.
    std::wstring full = folder + name;
    // A path with no file behind it passes only for an untitled drawing whose caller asked for
    // untitledOut and so learns of it.
    if ((!untitledOut || !untitled) && _waccess(full.c_str(), 0) != 0) return false;
    // Done after the full path is built, which keeps its extension: "Plan.dwg" gives the name
    // "Plan" but a full path ending in "Plan.dwg".
    if (nameWithoutExtension) name = fs::path(name).stem().wstring();
    if (folderOut) *folderOut = folder;
    if (nameOut) *nameOut = name;
    if (extensionOut) *extensionOut = extension;
    if (fullPathOut) *fullPathOut = full;
    return true;
}

namespace {

// Step 7: a modified drawing is refused (mode 0) or saved on a yes (mode 1 and more).
bool settleModified(int mode, int& dbmod, bool dialogs)
{
    std::wstring text = format(L"The current drawing has been modified (DBMOD=%d).", dbmod);
    if (mode == 1) text = L"This command requires a drawing that has not been modified.\n\n" + text;
    print(L"\n" + text);
    if (mode == 0) {
        refuse(text + L" Please save (or reopen) the drawing and try again.", dialogs);
        return false;
    }
    bool yes = false;
    if (!askYes(L"\nSave the current drawing and continue [Yes/No] <Yes>: ", L"YS", yes)) return false;
    if (!yes) {
        print(L"Cancelled");
        return false;
    }
    if (acedCommandS(RTSTR, L"_.QSAVE", RTNONE) != RTNORM) return false;
    // QSAVE can end without saving, so DBMOD is read again. The new value also goes back to the
    // caller, whose closing prompt shows it.
    dbmod = GetSysVarShort(L"DBMOD");
    // Only bit 1, a changed object database, counts as unsaved here; a leftover 4 for a system
    // variable passes.
    if (dbmod & 1) {
        print(L"\nSaving did not result in DBMOD=0.");
        return false;
    }
    return true;
}

// Step 6: the previous save must be at hand as the drawing's ".bak".
bool previousSaveExists(const std::wstring& folder, const std::wstring& base, const std::wstring& name, bool dialogs)
{
    print(format(L"\nComparing the current drawing %ls with the previously saved drawing (BAK file).", name.c_str()));
    int isavebak = GetSysVarShort(L"ISAVEBAK");
    if (isavebak == 0) {
        refuse(format(L"\nBAK files are not being created (ISAVEBAK=%d) to compare with previous save.", 0), dialogs);
        return false;
    }
    // The base name has lost its extension, so "Plan.dwg" is looked up as "Plan.bak" in the same
    // folder.
    std::wstring bak = folder + base + L".bak";
    if (_waccess(bak.c_str(), 0) != 0) {
        refuse(format(L"Backup file not found: %ls \n\nTo compare with the previous version, save this drawing and "
                      L"try again.",
                      bak.c_str()),
               dialogs);
        return false;
    }
    return true;
}

// Step 8: the caller closes the drawing after a yes.
bool confirmClose(bool isDxf, int dbmod, bool dialogs)
{
    // A DXF gets no explanation but must be free of modifications; any other drawing may go on to
    // the question with DBMOD still set.
    if (!isDxf) {
        print(L"\nTo continue, the current drawing will be closed so that it can be read with demand loading "
              L"disabled.\nThis allows core AutoCAD and proxy objects to be compared in a consistent manner.");
    } else if (dbmod & kModifiedBits) {
        refuse(format(L"\nThe current drawing database has been modified (DBMOD=%d). Please save (or reopen) the "
                      L"drawing and try again.",
                      dbmod),
               dialogs);
        return false;
    }
    bool yes = false;
    // Only "Y" means yes here; "S", which settleModified accepts, cancels.
    if (!askYes(format(L"\nClose the current drawing (DBMOD=%d) and continue [Yes/No] <Yes>: ", dbmod), L"Y", yes))
        return false;
    if (!yes) print(L"\nCancelled");
    return yes;
}

} // namespace

// Runs the checks a command needs before it works on the current drawing and stops at the first
// that fails, after telling the user why or taking a cancel. The order counts: file name, writable
// folder, previous save, modifications, closing. The drawing itself changes only through the QSAVE
// in settleModified, and closing it is left to the caller.
bool SaveDrawingSnapshot(int modifiedMode, bool closePrompt, bool needsBak, bool* isDxfOut, bool skipFileCheck)
{
    bool dialogs = GetSysVarShort(L"CMDDIA") != 0;
    std::wstring folder, base, extension, full;
    bool untitled = false;
    bool found = GetCurrentDrawingPath(&folder, &base, &extension, &full, true, &untitled);
    bool isDxf = _wcsicmp(extension.c_str(), L".DXF") == 0;
    if (isDxfOut) *isDxfOut = isDxf;
    std::wstring name;
    GetSysVarString(L"DWGNAME", name);
    if (!skipFileCheck && (!found || untitled || folder.empty() || _waccess(full.c_str(), 0) != 0)) {
        refuse(format(L"The current drawing (%ls) does not have a filename. Please save the drawing and try again.",
                      name.c_str()),
               dialogs);
        return false;
    }
    // A DXF skips the folder test, so it can also be used from a read-only folder.
    if (!isDxf && !workingFolderWritable(folder)) {
        refuse(L"Cannot save drawing snapshot. The drawing is in a read-only folder.", dialogs);
        return false;
    }
    int dbmod = GetSysVarShort(L"DBMOD");
    // Must come before settleModified, whose QSAVE can itself create or replace the .bak file.
    if (needsBak && !previousSaveExists(folder, base, name, dialogs)) return false;
    // A negative mode lets a modified drawing through without a question.
    if ((dbmod & kModifiedBits) && modifiedMode >= 0 && !settleModified(modifiedMode, dbmod, dialogs)) return false;
    if (closePrompt && !confirmClose(isDxf, dbmod, dialogs)) return false;
    return true;
}

bool CloseCurrentDrawing()
{
    // Any DBMOD bit counts, not just bit 1, because the "_Y" must be there whenever AutoCAD would
    // ask about discarding changes.
    bool modified = GetSysVarShort(L"DBMOD") != 0;
    bool single = GetSysVarShort(L"SDI") != 0;
    // In single-document mode a new drawing replaces the current one.
    const wchar_t* expression = single ? (modified ? L"(command \"_.NEW\" \"_Y\" \".\") " : L"(command \"_.NEW\" \".\") ")
                                       : (modified ? L"(command \"_.CLOSE\" \"_Y\") " : L"(command \"_.CLOSE\") ");
    AcApDocManager* manager = acDocManagerPtr();
    // The expression is only queued and runs once the current command is over; its trailing space
    // acts as Enter. True therefore means requested, not closed.
    manager->sendStringToExecute(manager->curDocument(), expression, false, true, false);
    return true;
}

void CloseIfUnmodified(bool commandLine)
{
    bool statusOnly = false;
    if (commandLine) {
        wchar_t answer[kCloseAnswer] = {};
        if (acedGetString(0, L"\nClose drawing if the object database is not modified [Close/Status] <Close>: ", answer,
                          kCloseAnswer) != RTNORM)
            return;
        // An empty answer leaves a zero here, which matches neither letter, so Enter takes the
        // default and closes.
        wchar_t first = (wchar_t)towupper(answer[0]);
        statusOnly = first == L'S' || first == L'L';
    }
    int dbmod = (short)GetSysVarShort(L"DBMOD");
    std::wstring name;
    GetCurrentDrawingPath(nullptr, &name, nullptr, nullptr, false, nullptr);
    std::wstring status = dbmod == 0 ? L"UNMODIFIED" : L"MODIFIED";
    static const std::pair<int, const wchar_t*> kinds[] = {
        {1, L" (entity or object)"}, {4, L" (sysvar)"}, {8, L" (window)"}, {16, L" (view)"}, {32, L" (field)"}};
    // Words add up by bit: DBMOD=5 is 1 + 4 and gives "MODIFIED (entity or object) (sysvar)".
    for (const auto& [bit, word] : kinds)
        if (dbmod & bit) status += word;
    // Only changed objects keep the drawing open. DBMOD=12, a system variable and a window change,
    // reads "MODIFIED" but still closes, and those changes are dropped.
    bool keep = (dbmod & 1) != 0;
    print(format(L"\n%ls (DBMOD=%d) %ls: %ls\n", keep ? L"KEEP" : L"CLOSE", dbmod, name.c_str(), status.c_str()));
    if (!keep && !statusOnly) CloseCurrentDrawing();
}

void cmdDBCLOSE()
{
    CloseIfUnmodified(false);
}

void cmdDBCLOSEPrompt()
{
    CloseIfUnmodified(true);
}
