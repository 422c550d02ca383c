// Registration of the AutoCAD plug-in with every installed AutoCAD release, and the AutoCAD profile
// settings the scripting runs adjust.
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "COXRegistryItem.h"
#include "MoxelDwgAcad.h"
#include "getfn.h"
#include "ifu.h"

namespace {

// One command's two names. Register stores global as the name of a registry value and local as its
// data, so a global name may stand only once in the table: a second row with it would overwrite
// the first.
struct Command {
    const wchar_t* global;
    const wchar_t* local;
};

// The plug-in registers the same commands when it is loaded.
const Command kCommands[] = {
    {L"WK_DXEDIT", L"DXEDIT"},
    {L"WK_CSVCOUT", L"CSVOUT"},
    {L"-WK_DXEDIT", L"-DXEDIT"},
    {L"WK_DXCOMPARE", L"DXCOMPARE"},
    {L"WK_DXSESSION", L"DXSESSION"},
    {L"WK_DXPATCH", L"DXPATCH"},
    {L"-WK_DXPATCH", L"-DXPATCH"},
    {L"WK_DXCSVIN", L"CSVIN"},
    {L"WK_DXIMPORT", L"DXIMPORT"},
    {L"WK_KVMERGE", L"KVMERGE"},
    {L"-WK_KVMERGE", L"-KVMERGE"},
    {L"WK_KVMERGEAPP", L"KVMERGEAPP"},
    {L"WK_DXCUSTOM", L"DXCUSTOM"},
    {L"WK_KVSHARE", L"KVSHARE"},
    {L"WK_KVHISTORY", L"KVHISTORY"},
    {L"WK_KVPUBLISH", L"KVPUBLISH"},
    {L"WK_KVAPP", L"KVAPP"},
    {L"WK_KVSETTINGS", L"KVSETTINGS"},
    {L"WK_DXRIBBON", L"DXRIBBON"},
    {L"WK_KVRIBBON", L"KVRIBBON"},
    {L"WK_DXRIBBONUNLOAD", L"DXRIBBONUNLOAD"},
    {L"WK_KVRIBBONUNLOAD", L"KVRIBBONUNLOAD"},
    {L"WK_DXABOUT", L"DXABOUT"},
    {L"WK_KVABOUT", L"KVABOUT"},
    {L"WK_KVBASE", L"KVBASE"},
    {L"WK_KVHANDSEED", L"-HANDSEED"},
    {L"WK_DBCLOSE", L"DBCLOSE"},
    {L"-WK_DBCLOSE", L"-DBCLOSE"},
};

// Written under Groups as both the name and the data of its one value.
const wchar_t* const kGroup = L"WK_KORVANE";

// Quiet user-interface settings of the scripting profile: (sub-key, value name, number).
struct NumberSetting {
    // Ends with a backslash because it is appended directly to the profile key, which the callers
    // also join without adding a separator.
    const wchar_t* subkey;
    const wchar_t* name;
    DWORD value;
};

// Applied only by SetDemandload(true). Each row replaces what the profile holds and the old number
// is not kept, so these settings cannot be restored from that call's result.
const NumberSetting kQuietNumbers[] = {
    {L"General\\", L"ShowProxyDialog", 0},
    {L"General\\", L"ToolTips", 0},
    {L"General\\", L"DBLCLKEDIT", 0},
    {L"General\\", L"Attdia", 0},
    {L"General\\", L"Attreq", 0},
    {L"General\\", L"Blipmode", 0},
    {L"General\\", L"Delobj", 0},
    {L"General\\", L"Dragmode", 0},
    {L"General\\", L"Osmode", 0},
    {L"General\\", L"Pickstyle", 0},
    {L"General\\", L"ThumbSave", 0},
    {L"General\\", L"CLIInit", 0},
    {L"General\\", L"DefaultFormatForSave", 0},
    {L"Drawing Window\\", L"Background", 0xFFFF40},
    {L"Drawing Window\\", L"ShowTabs", 0},
    {L"Drawing Window\\", L"2D Model grid axis lines tint", 0},
    {L"Drawing Window\\", L"SDIMode", 1},
    {L"General Configuration\\", L"ROLLOVERTIPS", 0},
    {L"Editor Configuration\\", L"UCS2DDISPLAYSETTING", 0},
    {L"Editor Configuration\\", L"NAV2DVCUBEDISPLAYSETTING", 0},
    {L"Editor Configuration\\", L"ContextMenus", 0},
    {L"Editor Configuration\\", L"AutomaticSaveMinutes", 0},
    {L"Editor Configuration\\", L"STATUSBAR", 0},
    {L"Editor Configuration\\", L"LayoutRegenControl", 0},
    {L"Editor Configuration\\", L"UCS3DPARADISPLAYSETTING", 0},
    {L"Editor Configuration\\", L"UCS3DPERPDISPLAYSETTING", 0},
    {L"Editor Configuration\\", L"NAV3DVCUBEDISPLAYSETTING", 0},
    {L"Editor Configuration\\", L"CROSSHAIRZ", 0},
};

// System variables of the scripting profile, stored as strings. "LAYUOTTAB" names no system
// variable, so it is not written.
const wchar_t* const kQuietVariables[][2] = {
    {L"VPCONTROL", L"0"},  {L"COMMANDPREVIEW", L"0"},   {L"STARTMODE", L"0"}, {L"WBHELPONLINE", L"0"},
    {L"NAVBARDISPLAY", L"0"}, {L"RIBBONICONRESIZE", L"0"}, {L"STATUSBAR", L"0"}, {L"COLORTHEME", L"1"},
};

// Deletes a key when it exists; true when it is gone.
bool deleteKey(const CString& key)
{
    COXRegistryItem item(key);
    // A missing key counts as success, so unregistering twice, or a release that was never
    // registered, does not turn the result false.
    if (!item.KeyExists())
        return true;
    return item.Delete() != FALSE;
}

} // namespace

// Walks the release table and writes or removes the plug-in's Applications key for each release
// that has a location. Releases passed over leave the result alone, so the call also returns true
// when no AutoCAD is installed.
bool CiMoxelDwgEngine::Register(bool reg)
{
    CString program = ifnGetAppPath();
    bool ok = true;
    for (int i = 0; i < kAcadReleaseCount; i++) {
        const AcadRelease& row = kAcadReleases[i];
        if (acadLocation(row).IsEmpty())
            continue;
        CString appKey = acadKey(row);
        // The Applications branch goes under the key path without the ":409" suffix; a path that
        // lacks this text stays as it is. Registering and unregistering share this line, so both
        // reach the same key.
        appKey.Replace(L":409", L"");
        appKey += L"Applications\\wk_korvane\\";
        if (!reg) {
            // The sub-keys go before the key that contains them. deleteKey stands left of && so
            // that it runs even after an earlier failure; with ok first, one failed deletion would
            // skip all the later ones.
            ok = deleteKey(appKey + L"Commands\\") && ok;
            ok = deleteKey(appKey + L"Groups\\") && ok;
            ok = deleteKey(appKey) && ok;
            continue;
        }
        CString loader = program;
        // The module name carries two characters of the release text, from its second one on: a
        // release "R24.3" would give "24" and so korvane24.arx.
        fnsetpbe(&loader, nullptr, CString(L"korvane") + CString(row.release).Mid(1, 2), L".arx", true, false);
        // Without a module for this release nothing is written, and an earlier registration stays
        // untouched. This is not counted as a failure.
        if (GetFileAttributesW(loader) == INVALID_FILE_ATTRIBUTES)
            continue;
        COXRegistryItem app(appKey);
        // The && chain stops at the first value that fails, and values already written stay. The
        // load flags 14 and 12 both hold 8 (on request) and 4 (when a command is invoked); 14 adds
        // 2, loading at AutoCAD startup.
        bool written = app.SetStringValue(L"Korvane Command Module", L"DESCRIPTION") &&
                       app.SetNumberValue(CiMoxelEngine::m_bPlugin ? 14 : 12, L"LOADCTRLS") &&
                       app.SetStringValue(loader, L"LOADER");
        COXRegistryItem commands(appKey + L"Commands\\");
        // Once written is false the remaining rounds write nothing, so a failed release can be
        // left with part of its commands.
        for (const Command& c : kCommands)
            written = written && commands.SetStringValue(c.local, c.global);
        COXRegistryItem groups(appKey + L"Groups\\");
        written = written && groups.SetStringValue(kGroup, kGroup);
        ok = written && ok;
    }
    // A release that could not be reached (no administrator rights) makes the whole call fail.
    return ok;
}

// Sets the profile's ARXDemandLoad from the text in sAcDemandload and returns the number it had
// before, so a caller can put it back. Negative results are errors: -2 for an unusable mode text,
// -1 when the profile cannot be read or written.
short CiMoxelDwgEngine::SetDemandload(bool full)
{
    // The first character is tested because _wtoi turns text without a number into 0, which would
    // pass as a valid mode. The test of the number afterwards catches longer ones: "12" begins
    // with an accepted digit but gives 12.
    if (sAcDemandload.IsEmpty() || sAcDemandload[0] < L'0' || sAcDemandload[0] > L'3')
        return -2;
    int mode = _wtoi(sAcDemandload);
    if (mode > 3)
        return -2;
    CString profile = GetDxProfileKey();
    if (profile.IsEmpty())
        return -1;
    COXRegistryItem general(profile + L"General\\");
    // A General key with fewer than ten values is refused before anything is changed.
    if (general.GetNumberOfValues() < 10)
        return -1;
    // Read before the write below, or the old mode would be lost. An absent value is reported as
    // 3.
    short previous = (short)general.GetNumberValue(L"ARXDemandLoad", 3);
    if (!general.SetNumberValue((DWORD)mode, L"ARXDemandLoad"))
        return -1;
    // Results of these writes are not checked: once ARXDemandLoad is stored, the call returns the
    // previous mode even if a quiet setting fails.
    if (full) {
        for (const NumberSetting& s : kQuietNumbers) {
            COXRegistryItem item(profile + s.subkey);
            item.SetNumberValue(s.value, s.name);
        }
        COXRegistryItem variables(profile + L"Variables\\");
        // Rows hold name then value, while SetStringValue takes the value first, hence the swapped
        // indexes.
        for (const auto& v : kQuietVariables)
            variables.SetStringValue(v[1], v[0]);
    }
    return previous;
}

// Turns file dialogs back on when they are stored as off. Returns true when the stored number was
// not 1: a 0 is changed to 1, while a missing value comes back as 0xFFFFFFFF and is left missing.
bool CiMoxelDwgEngine::SetFiledia()
{
    COXRegistryItem item(GetProfileKey(true) + L"General Configuration\\");
    DWORD value = item.GetNumberValue(L"FileDialog", 0xFFFFFFFF);
    if (value == 0)
        item.SetNumberValue(1, L"FileDialog");
    return value != 1;
}

// Stores the log file mode and returns the previous one, or -1 without a usable profile. path
// works both ways: it brings the new log folder and leaves with the old one.
short CiMoxelDwgEngine::SetLogFileMode(int mode, CString* path)
{
    CString profile = GetDxProfileKey();
    if (profile.IsEmpty())
        return -1;
    COXRegistryItem general(profile + L"General\\");
    if (general.GetNumberOfValues() == 0)
        return -1;
    short previous = (short)general.GetNumberValue(L"LogFileOpen", 0);
    general.SetNumberValue((DWORD)mode, L"LogFileOpen");
    if (path) {
        COXRegistryItem editor(profile + L"Editor Configuration\\");
        CString old = editor.GetStringValue(L"LogFilePath");
        // An empty incoming path only asks for the stored one, so it must not overwrite it.
        if (!path->IsEmpty())
            editor.SetStringValue(*path, L"LogFilePath");
        *path = old;
    }
    return previous;
}

// Returns false with nothing written when either the profile name or the key is empty. The name is
// not checked against the existing profiles.
bool CiMoxelDwgEngine::SetProfile(const CString& profile)
{
    if (profile.IsEmpty() || GetProfileCurrent_key.IsEmpty())
        return false;
    COXRegistryItem item(GetProfileCurrent_key);
    return item.SetStringValue(profile, L"") != FALSE;
}
