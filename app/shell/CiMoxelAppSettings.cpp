// CiMoxelApp: profile settings, the build-number reset, the registration of the automation server
// and the program's file types, and the recent-file list with the data stored beside each entry.
#include "CiMoxelApp.h"

#include "PrintMessage.h"

#include <shlobj.h>

#include "Brevanta_ids.h"
#include "CiAutomationTracker.h"
#include "CiCommandTracker.h"
#include "CiInterfaceTracker.h"
#include "CiMoxelAppSettingsIds.h"
#include "CiMoxelConnectionSecret.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelMacroList.h"
#include "CiMoxelOleDbEngine.h"
#include "iOleDbProvider.h"
#include "CiMoxelOleObjectFactory.h"
#include "CiMoxelOleTemplateServer.h"
#include "CiMoxelRecentFileList.h"
#include "strmfc.h"

namespace {

// The build whose settings the profile holds; older (or newer) stored settings are dropped.
const int kSettingsBuild = 15;
const wchar_t* const kVersionSection = L"Version";
const wchar_t* const kSettingsSection = L"Settings";
const wchar_t* const kRecentGridSection = L"Recent File List Grid";
const wchar_t* const kRecentAgentSection = L"Recent File List Agent";
const wchar_t* const kClassPrefix = L"tarnwick.";
const wchar_t* const kProgIdVersionIndependent = L"tarnwick.korvane.Application";
const wchar_t* const kProgIdVersioned = L"tarnwick.korvane.Application.1";

CString programPath()
{
    // The length returned by the call sizes the string, so a failure, which returns 0, gives an
    // empty path.
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(nullptr, path, _countof(path));
    return CString(path, (int)n);
}

// In a DefaultIcon value a negative number selects an icon by resource id, not by position: icon 2
// gives "C:\K\korvane.exe,-2".
CString iconValue(const CString& program, int icon)
{
    CString value;
    value.Format(L"%s,-%d", program.GetString(), icon);
    return value;
}

CString guidText(REFGUID guid)
{
    wchar_t text[64];
    StringFromGUID2(guid, text, _countof(text));
    return text;
}

// HKCR\subkey's value (the default value when name is null); false when it cannot be written.
bool setClassValue(const CString& subkey, const CString& value, const wchar_t* name = nullptr)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, subkey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and must include the terminating null: "Run" is stored as (3 + 1) * 2 =
    // 8 bytes.
    LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.GetString()),
                             (DWORD)((value.GetLength() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

bool createClassKey(const CString& subkey)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, subkey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The default value of HKCR\subkey; empty when missing.
CString classValue(const CString& subkey)
{
    wchar_t buffer[1024];
    // RegQueryValueW takes the size in bytes, not characters. A value too long for the buffer
    // makes the call fail and so reads as missing.
    LONG size = sizeof(buffer);
    if (RegQueryValueW(HKEY_CLASSES_ROOT, subkey, buffer, &size) != ERROR_SUCCESS) return CString();
    return buffer;
}

bool classKeyExists(const CString& subkey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A verb with its command and DDE command: "<base>\Shell\<verb>" = caption.
bool writeVerb(const CString& base, const wchar_t* verb, const wchar_t* caption, const CString& command,
               const wchar_t* dde)
{
    CString key = base + L"\\Shell\\" + verb;
    // Each write stands to the left of "&& ok", so it is tried even after an earlier one failed
    // and the result still remembers the failure. Swapping the operands would skip the remaining
    // writes. The registration code below uses the same pattern.
    bool ok = setClassValue(key, caption);
    ok = setClassValue(key + L"\\command", command) && ok;
    ok = setClassValue(key + L"\\ddeexec", dde) && ok;
    return ok;
}

// Whether a LocalServer32 value ("path" /Automation, or path /Automation) names this program.
bool namesProgram(CString registered, const CString& program)
{
    registered.Trim();
    if (registered.IsEmpty()) return false;
    CString path;
    // A quoted path ends at its closing quote, or runs to the end when there is none. An unquoted
    // one is cut at the first " /", not at the first space, so "C:\Program Files\K\korvane.exe
    // /Automation" keeps its folder name whole.
    if (registered[0] == L'"') {
        int end = registered.Find(L'"', 1);
        path = end > 0 ? registered.Mid(1, end - 1) : registered.Mid(1);
    } else {
        int space = registered.Find(L" /");
        path = space > 0 ? registered.Left(space) : registered;
    }
    path.Trim();
    if (path.CompareNoCase(program) == 0) return true;
    // The registered path may be in the short 8.3 form, so the program's short name is compared as
    // well. When the buffer is too small the call returns the size it needs, which the upper bound
    // on n rules out.
    wchar_t shortPath[MAX_PATH];
    DWORD n = GetShortPathNameW(program, shortPath, MAX_PATH);
    return n > 0 && n < MAX_PATH && path.CompareNoCase(CString(shortPath, (int)n)) == 0;
}

// This version's profile key below HKEY_CURRENT_USER ("Software\\<key>\\<profile>"); empty
// when the program keeps no profile in the registry.
CString profileKey(const CWinApp* app)
{
    // Without a registry key name MFC keeps the profile in an INI file. The callers test for the
    // empty result before deleting, so no key is removed in that case.
    if (!app->m_pszRegistryKey || !*app->m_pszRegistryKey || !app->m_pszProfileName) return CString();
    return CString(L"Software\\") + app->m_pszRegistryKey + L"\\" + app->m_pszProfileName;
}

CString loadText(UINT id, const wchar_t* fallback)
{
    // The fallback keeps the message readable when the string resource cannot be loaded.
    CString text;
    if (!text.LoadString(id)) text = fallback;
    return text;
}

// The automation interfaces the program's type library describes.
void typeLibInterfaces(CArray<GUID, const GUID&>* ids)
{
    ITypeLib* lib = nullptr;
    // REGKIND_NONE loads the library embedded in the program without registering it, which matters
    // because this runs during unregistration. On failure the array is left as it was and the
    // caller has no interface keys to delete.
    if (FAILED(LoadTypeLibEx(programPath(), REGKIND_NONE, &lib)) || !lib) return;
    const UINT count = lib->GetTypeInfoCount();
    for (UINT i = 0; i < count; i++) {
        TYPEKIND kind;
        if (FAILED(lib->GetTypeInfoType(i, &kind)) || (kind != TKIND_DISPATCH && kind != TKIND_INTERFACE)) continue;
        ITypeInfo* info = nullptr;
        if (FAILED(lib->GetTypeInfo(i, &info))) continue;
        TYPEATTR* attr = nullptr;
        // The attributes belong to the type info and must go back through it before it is
        // released; the GUID is copied into the array first.
        if (SUCCEEDED(info->GetTypeAttr(&attr))) {
            ids->Add(attr->guid);
            info->ReleaseTypeAttr(attr);
        }
        info->Release();
    }
    lib->Release();
}

} // namespace

// ---- profile settings ---------------------------------------------------------------------------

void CiMoxelApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    // Settings of another build are dropped, but only this version's: other versions keep theirs.
    const int build = (int)GetProfileInt(kVersionSection, L"Build", 0);
    // A missing Build value reads as 0 and leaves the settings alone. Any other mismatch, for
    // example 14 against 15, deletes the profile key and then writes the current number, which
    // creates the key again so that the next start finds a match. This must come before the reads
    // below, or they would pick up the settings about to be dropped.
    if (build != 0 && build != kSettingsBuild) {
        const CString key = profileKey(this);
        if (!key.IsEmpty()) DeleteRegistryKey(HKEY_CURRENT_USER, key);
        WriteProfileInt(kVersionSection, L"Build", kSettingsBuild);
    }

    CQSScriptApp::LoadStdProfileSettings(nMaxMRU);
    // The list made by the base class is replaced by the program's own type, built with the same
    // start, section, entry format and size. Those values are read from the old list, so it can be
    // deleted only after the new one exists. The entries are then read again, since those already
    // loaded went away with the old object.
    if (m_pRecentFileList) {
        auto* list = new CiMoxelRecentFileList(m_pRecentFileList->m_nStart, m_pRecentFileList->m_strSectionName,
                                               m_pRecentFileList->m_strEntryFormat, m_pRecentFileList->m_nSize, 30);
        delete m_pRecentFileList;
        m_pRecentFileList = list;
        list->ReadList();
    }

    m_bAutoRunGridScript = GetProfileInt(kSettingsSection, L"AutoRunGridScript", 0) != 0;
    m_bRecordScript = GetProfileInt(kSettingsSection, L"RecordScript", 0) != 0;
    m_bFormulaExpression = GetProfileInt(kSettingsSection, L"FormulaExpression", 1) != 0;
    m_bJavaScript = GetProfileInt(kSettingsSection, L"JavaScript", 1) != 0;
    m_bResetOnExit = false;

    CiMoxelOleDbEngine::LoadStdProfileSettings();
    CiMoxelDwgEngine::LoadStdProfileSettings(m_cmdInfo.m_bODA ? 1 : 0);
    // The macro list is made once; a later load reads into the same object.
    if (!m_pMacros) m_pMacros = new CiMoxelMacroList;
    m_pMacros->ReadList();
}

void CiMoxelApp::SaveStdProfileSettings()
{
    // The value names here must match those the loading code reads, or a setting silently falls
    // back to its default. Flags are normalised to 1 or 0, while SavePasswords and
    // DefaultUnknownLongLen are written as the numbers they hold.
    WriteProfileInt(kSettingsSection, L"AutoRunGridScript", m_bAutoRunGridScript ? 1 : 0);
    WriteProfileInt(kSettingsSection, L"RecordScript", m_bRecordScript ? 1 : 0);
    WriteProfileInt(kSettingsSection, L"JavaScript", m_bJavaScript ? 1 : 0);
    WriteProfileInt(kSettingsSection, L"PreferOdbcDrivers", CiMoxelOleDbEngine::m_bPreferODBCDrivers ? 1 : 0);
    WriteProfileInt(kSettingsSection, L"PreferMSDrivers", CiMoxelOleDbEngine::m_bPreferMSDrivers ? 1 : 0);
    WriteProfileInt(kSettingsSection, L"PreferOledbInterfaces", CiMoxelOleDbEngine::m_bPreferOledbInterfaces ? 1 : 0);
    WriteProfileInt(kSettingsSection, L"ConfirmDrivers", CiMoxelOleDbEngine::m_bConfirmDrivers ? 1 : 0);
    WriteProfileInt(kSettingsSection, L"ConstraintsNamed", CiMoxelOleDbEngine::m_bNamedConstraints ? 1 : 0);
    WriteProfileInt(kSettingsSection, L"DefaultSchemaOnly", iOleDbProvider::m_bDefaultSchemaOnly ? 1 : 0);
    WriteProfileInt(kSettingsSection, L"ConstraintsTable", CiMoxelOleDbEngine::m_bTableConstraints ? 1 : 0);
    WriteProfileInt(kSettingsSection, L"ListTablesOnly", CiMoxelOleDbEngine::m_bListTablesOnly ? 1 : 0);
    WriteProfileInt(kSettingsSection, L"SavePasswords", iOleDbProvider::m_fSavePasswords);
    WriteProfileInt(kSettingsSection, L"DefaultUnknownLongLen", iOleDbProvider::m_nDefaultUnknownLongLen);
    // Only 1 means on; anything else is stored, and kept, as off.
    if (iOleDbProvider::m_fIgnoreColReadOnly != 1) iOleDbProvider::m_fIgnoreColReadOnly = 0;
    WriteProfileInt(kSettingsSection, L"AssumeWritableColumns", iOleDbProvider::m_fIgnoreColReadOnly);
    WriteProfileInt(kSettingsSection, L"SqlTableIdBracket", iOleDbProvider::m_bSqlTableIdBracketSettings ? 1 : 0);
    WriteProfileInt(kSettingsSection, L"SqlColumnIdBracket", iOleDbProvider::m_bSqlColumnIdBracketSettings ? 1 : 0);
    WriteProfileInt(kSettingsSection, L"SqlPreferCaseSettings", iOleDbProvider::m_bSqlPreferCaseSettings ? 1 : 0);
    // The list exists only after the settings were loaded, so saving without a load leaves the
    // stored macros alone.
    if (m_pMacros) m_pMacros->WriteList();
    CQSScriptApp::SaveStdProfileSettings();
}

// ---- recent files -------------------------------------------------------------------------------

namespace {

// The bytes of text in a code page; false when a character has no form there.
bool encodeExactly(const CString& text, UINT codePage, CStringA& bytes)
{
    // WideCharToMultiByte rejects the no-best-fit flag and the used-default pointer for CP_UTF8,
    // so both are dropped there. For other code pages the flag stops a character from being
    // replaced by a lookalike, and the pointer reports one with no equivalent.
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL defaulted = FALSE;
    BOOL* usedDefault = codePage == CP_UTF8 ? nullptr : &defaulted;
    // The first call only measures, and a lossy conversion already shows here. Empty text measures
    // 0 and returns false with the output untouched, so RecentRecordBytes gives empty bytes for
    // it.
    const int length = ::WideCharToMultiByte(codePage, flags, text, text.GetLength(), nullptr, 0, nullptr, usedDefault);
    if (length <= 0 || defaulted)
        return false;
    char* out = bytes.GetBufferSetLength(length);
    ::WideCharToMultiByte(codePage, flags, text, text.GetLength(), out, length, nullptr, usedDefault);
    bytes.ReleaseBufferSetLength(length);
    return !defaulted;
}

bool isUtf8WithHighBytes(const CStringA& bytes)
{
    // Pure ASCII is valid UTF-8 too but says nothing about how the text was stored, so at least
    // one byte of 0x80 or above is required. MB_ERR_INVALID_CHARS makes a malformed sequence fail
    // instead of being replaced.
    bool high = false;
    for (int i = 0; i < bytes.GetLength(); i++)
        high = high || static_cast<unsigned char>(bytes[i]) >= 0x80;
    return high && ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, bytes.GetLength(), nullptr, 0) > 0;
}

} // namespace

CString CiMoxelApp::RecentRecordText(const CStringA& bytes)
{
    // Counterpart of RecentRecordBytes: serialized records are bytes, the profile holds wide text,
    // and UTF-8 joins the two.
    return CString(CA2W(bytes, CP_UTF8));
}

CStringA CiMoxelApp::RecentRecordBytes(const CString& text)
{
    // Earlier versions widened the UTF-8 bytes through the ANSI code page: such a value goes back to
    // those bytes exactly, and they are UTF-8 with non-ASCII bytes, which text stored as UTF-8 with
    // its non-ASCII characters almost never gives.
    CStringA bytes;
    // With code page 1252, an "é" stored the old way reads as "Ã©", which encodes to C3 A9, valid
    // UTF-8, and is returned as it is. An "é" stored the present way encodes to the single byte
    // E9, which is not valid UTF-8, so the UTF-8 encoding below produces C3 A9. Both forms
    // therefore yield the same record.
    if (encodeExactly(text, CP_THREAD_ACP, bytes) && isUtf8WithHighBytes(bytes))
        return bytes;
    encodeExactly(text, CP_UTF8, bytes);
    return bytes;
}

void CiMoxelApp::AddToRecentFileList(const wchar_t* path, bool flag, const IRb* pGrid, const IRbl* pAgent)
{
    // Files opened while an interface call is counted as running are not recorded.
    if (CiInterfaceTracker::m_nInterfaceCalls > 0) return;
    // A file opened from the recent list itself changes neither the list nor its stored data.
    if (CiCommandTracker::m_nCmdID >= ID_FILE_MRU_FILE1 && CiCommandTracker::m_nCmdID <= ID_FILE_MRU_FILE16) return;
    // The search text is a backslash followed by a dot, so "C:\a\..\b" and "C:\a\.tmp\b" are both
    // left out, as is a null or empty path.
    if (!path || !*path || wcsstr(path, L"\\.")) return;
    if (flag && m_bResetOnExit) return;

    // The stored data never holds a connection's password: it goes to the protected store.
    if (pGrid) {
        // The caller's data is const and must keep its password, so protection is applied to a
        // copy, which has to happen before serializing. The file path serves as the value name,
        // tying the record to its list entry.
        IRb grid(*pGrid);
        CiMoxelConnectionSecret::ProtectChain(&grid);
        WriteProfileString(kRecentGridSection, path, RecentRecordText(sserialize(grid)));
    } else {
        // A null string deletes the entry, so a file now opened without grid data does not keep
        // the record of an earlier opening.
        WriteProfileString(kRecentGridSection, path, nullptr);
    }
    // With reset on exit set, the agent record is neither written nor removed, although the grid
    // record above is.
    if (!m_bResetOnExit) {
        if (pAgent) {
            IRbl agent(*pAgent);
            CiMoxelConnectionSecret::ProtectRows(&agent);
            WriteProfileString(kRecentAgentSection, path, RecentRecordText(sserialize(agent)));
        } else {
            WriteProfileString(kRecentAgentSection, path, nullptr);
        }
    }
    CQSScriptApp::AddToRecentFileList(path);
}

// ---- registration -------------------------------------------------------------------------------

BOOL CiMoxelApp::RegisterServerAndFileTypes(bool bRegister, bool bRefresh, bool bReset)
{
    // The profile key is worked out once, before anything is removed, and is empty when there is
    // no registry profile. The method then runs in stages: an optional reset of the settings, a
    // stop when no refresh is wanted, and either the whole unregistration or the registration. The
    // two directions never mix in one call.
    const CString profile = profileKey(this);
    // The reset comes before the refresh test, so it takes effect even in a call that does nothing
    // else. In batch mode the settings are kept.
    if (bReset && !m_cmdInfo.m_bBatch && !profile.IsEmpty()) DeleteRegistryKey(HKEY_CURRENT_USER, profile);
    if (!bRefresh) return TRUE;

    const CString program = programPath();
    if (!bRegister) {
        // Unregistering.
        UnregisterShellFileTypes();
        // File types of the templates whose ids are ours, whatever their spelling.
        for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
            CDocTemplate* tpl = GetNextDocTemplate(pos);
            CString id, ext;
            if (!tpl->GetDocString(id, CDocTemplate::regFileTypeId) || id.IsEmpty()) continue;
            // The comparison ignores case and covers just the length of the prefix, so file types
            // registered under other names are left alone.
            if (_wcsnicmp(id, kClassPrefix, wcslen(kClassPrefix)) != 0) continue;
            tpl->GetDocString(ext, CDocTemplate::filterExt);
            int start = 0;
            // The filter may name several extensions: "*.abc; .def" splits at the semicolon and
            // becomes ".abc" and ".def" once blanks and the star are trimmed.
            for (CString one = ext.Tokenize(L";", start); !one.IsEmpty(); one = ext.Tokenize(L";", start)) {
                one.Trim();
                one.TrimLeft(L'*');
                // An extension key goes only if it still points to this type. One that has since
                // been associated with another program stays.
                if (!one.IsEmpty() && classValue(one).CompareNoCase(id) == 0) DeleteRegistryKey(HKEY_CLASSES_ROOT, one);
            }
            DeleteRegistryKey(HKEY_CLASSES_ROOT, id);
        }
        CiMoxelOleObjectFactory::UpdateObjectModelRegistry(FALSE, AfxGetInstanceHandle());
        // Whether the type library key is really gone decides the outcome, not the result of the
        // call above. If it is still there, typically for lack of rights, the remaining keys are
        // kept and an error is printed.
        bool removed = !classKeyExists(L"TypeLib\\" + guidText(LIBID_Brevanta) + L"\\3.2");
        if (removed) {
            // For the VBSFile, JSFile and SCRFile types only the verbs added by this program are
            // listed. Listing the parent keys would remove file types the program does not own. A
            // verb added to the registration below needs an entry here as well.
            static const wchar_t* const classKeys[] = {
                L"tarnwick.korvane.Application", L"tarnwick.korvane.Application.1", L"tarnwick.korvane.Basic",
                L"tarnwick.korvane.JavaScript", L"tarnwick.korvane.Text", L"tarnwick\\korvane",
                L"Applications\\korvane.exe", L"AppID\\korvane.exe", L"VBSFile\\Shell\\editkorvane",
                L"VBSFile\\Shell\\runkorvane", L"JSFile\\Shell\\editkorvane", L"JSFile\\Shell\\runkorvane",
                L"SCRFile\\Shell\\editkorvane", L"SCRFile\\Shell\\runkorvane", L"tarnwick.korvane.Grid",
                L"tarnwick.korvane.Package", L".qvz", L"tarnwick.korvane.patch\\Shell\\editkorvane"};
            for (const wchar_t* key : classKeys) DeleteRegistryKey(HKEY_CLASSES_ROOT, key);
            // Only this version's settings: other versions of the program keep theirs.
            if (!profile.IsEmpty())
                DeleteRegistryKey(HKEY_CURRENT_USER, m_cmdInfo.m_bBatch ? profile + L"\\Workspace" : profile);
            // The GUIDs come from the library inside the program file, so they can still be read
            // after its registration has been removed.
            CArray<GUID, const GUID&> interfaces;
            typeLibInterfaces(&interfaces);
            for (INT_PTR i = 0; i < interfaces.GetSize(); i++) DeleteInterfaceKey(interfaces[i]);
            DeleteClassIdKey(CLSID_Application);
            if (!CiMoxelDwgEngine::Register(false)) {
                PrintError(program + L" could not remove its AutoCAD command module entries.");
                // The other keys are already gone at this point; the failure only changes the
                // reported result, and so leaves m_bRegistered as it was.
                removed = false;
            }
        } else {
            PrintError(program + L" cannot unregister itself.  The /Unregister option requires that you run the "
                                  L"program as an adminstrator.");
        }
        m_bRegistered = removed ? 0 : m_bRegistered;
        return removed ? TRUE : FALSE;
    }

    if (m_pTemplateServer && m_pTemplateServer->m_pDocTemplate) m_pTemplateServer->UpdateRegistry(TRUE);
    // Without the refresh flag the call ends here with FALSE, and the template server's update
    // above is the only registration work done.
    if (!m_cmdInfo.m_bRefreshRegistration) return FALSE;
    RegisterShellFileTypes(FALSE);
    // Success takes both a good result and the key actually being present, so a call that reports
    // success without leaving the key behind still counts as failure.
    const bool typeLib = CiMoxelOleObjectFactory::UpdateObjectModelRegistry(TRUE, AfxGetInstanceHandle()) != FALSE &&
                         classKeyExists(L"TypeLib\\" + guidText(LIBID_Brevanta) + L"\\3.2");
    // Together with the type library this write shows whether the classes can be written at all.
    // The run command after it does not count towards the result.
    const bool icon = setClassValue(L"tarnwick.korvane.grid\\DefaultIcon", iconValue(program, 2));
    setClassValue(L"tarnwick.korvane.grid\\Shell\\run\\command", program + L" \"%1\"");
    bool ok = typeLib && icon;

    if (!ok) {
        const CString registered = classValue(L"CLSID\\" + guidText(CLSID_Application) + L"\\LocalServer32");
        const CString install = loadText(IDS_KV_REGISTER_ADMIN,
                                         L"One-time write access to the System registry (HKLM) is necessary to "
                                         L"complete installation.\n\nLocate korvane.exe in file explorer and Run as "
                                         L"administrator, exit AutoCAD and try again.");
        // Paths are compared as text, so a program path containing ".." could never match its
        // registered form and is taken as this program.
        const bool ours = namesProgram(registered, program) || program.Find(L"..") >= 0;
        // Three cases remain after a failure. With nothing registered, or with this program
        // registered and an explicit /register, only the instructions appear. With another
        // location registered, that location is shown first and the instructions follow. With this
        // program already registered and no explicit request, no message appears.
        if ((ours && m_cmdInfo.m_bRegister) || registered.IsEmpty()) {
            AfxMessageBox(install, MB_ICONINFORMATION);
        } else if (!ours) {
            CString other = registered;
            AfxMessageBox(L"This program (" + program + L") is registered to a different location (" + other +
                              L")\n\nYou can Run as administrator once to solve this problem.",
                          MB_ICONINFORMATION);
            AfxMessageBox(install, MB_ICONINFORMATION);
        }
        m_bRegistered = FALSE;
        // A start that only refreshes the registration goes on without it (no write access to the
        // classes is the normal case for a user); only an explicit /register reports the failure.
        return m_cmdInfo.m_bRegister ? FALSE : TRUE;
    }

    // The shell puts the file's path in place of %1, and the quotes keep a path with spaces
    // together as one argument. The bracketed forms are the matching DDE commands, which the shell
    // can send to an instance that is already running.
    const CString run = program + L" /run \"%1\"";
    const CString runHidden = program + L" /run /hide \"%1\"";
    const CString edit = program + L" \"%1\"";
    const wchar_t* const ddeRun = L"[run(\"%1\")]";
    const wchar_t* const ddeRunq = L"[runq(\"%1\")]";
    const wchar_t* const ddeOpen = L"[open(\"%1\")]";

    ok = setClassValue(L"tarnwick.korvane.Basic\\DefaultIcon", iconValue(program, 3)) && ok;
    ok = setClassValue(L"tarnwick.korvane.JavaScript\\DefaultIcon", iconValue(program, 10)) && ok;
    for (const wchar_t* type : {L"tarnwick.korvane.Basic", L"tarnwick.korvane.JavaScript"}) {
        // The default value of the Shell key names the default verb, so a double click on these
        // types runs the script instead of editing it. Verb names ignore case, so "Run" selects
        // "run".
        ok = setClassValue(CString(type) + L"\\Shell", L"Run") && ok;
        ok = writeVerb(type, L"run", L"&Run", run, ddeRun) && ok;
        ok = writeVerb(type, L"runq", L"&Run Hidden", runHidden, ddeRunq) && ok;
        ok = writeVerb(type, L"edit", L"&Edit", edit, ddeOpen) && ok;
    }
    ok = setClassValue(L"VBSFile\\DefaultIcon", iconValue(program, 4)) && ok;
    ok = setClassValue(L"JSFile\\DefaultIcon", iconValue(program, 9)) && ok;
    for (const wchar_t* type : {L"VBSFile", L"JSFile"}) {
        // These types belong to Windows, so the verbs are added under names of their own and the
        // default verb is not changed here.
        ok = writeVerb(type, L"editkorvane", L"&Edit with Korvane", edit, ddeOpen) && ok;
        ok = writeVerb(type, L"runkorvane", L"&Run with Korvane", run, ddeRun) && ok;
    }
    ok = setClassValue(L"tarnwick.korvane.Text\\DefaultIcon", iconValue(program, 5)) && ok;
    ok = setClassValue(L"SCRFile\\DefaultIcon", iconValue(program, 8)) && ok;
    if (classValue(L"scr").IsEmpty()) ok = setClassValue(L"scr", L"SCRFile") && ok;
    ok = writeVerb(L"SCRFile", L"editkorvane", L"&Edit with Korvane", edit, ddeOpen) && ok;
    ok = writeVerb(L"SCRFile", L"runkorvane", L"&Run with Korvane", run, ddeRun) && ok;
    ok = setClassValue(L"tarnwick.korvane.patch\\DefaultIcon", iconValue(program, 11)) && ok;
    ok = writeVerb(L"tarnwick.korvane.patch", L"editkorvane", L"&Edit with Korvane", edit, ddeOpen) && ok;
    // The extension points to the type name, and that name carries the description, icon and open
    // verb. Both parts are needed for a double click to reach the program.
    ok = setClassValue(L".qvz", L"tarnwick.korvane.Package") && ok;
    ok = setClassValue(L"tarnwick.korvane.Package", L"tarnwick korvane Package") && ok;
    ok = setClassValue(L"tarnwick.korvane.Package\\DefaultIcon", iconValue(program, 6)) && ok;
    ok = writeVerb(L"tarnwick.korvane.Package", L"open", L"&Open korvane Package", edit, ddeOpen) && ok;

    const CString clsidKey = L"CLSID\\" + guidText(CLSID_Application);
    ok = setClassValue(clsidKey + L"\\TypeLib", guidText(LIBID_Brevanta)) && ok;
    CString version;
    // This is the same 3.2 that names the TypeLib subkey tested in both the registering and
    // unregistering branches, so a new library version has to be changed in all of these places.
    version.Format(L"%d.%d", 3, 2);
    ok = setClassValue(clsidKey + L"\\Version", version) && ok;
    ok = createClassKey(clsidKey + L"\\Programmable") && ok;
    // The entries point both ways: from the class id to its name, and from the name back to the
    // class id, which is how a script's CreateObject finds the class. CurVer leads from the name
    // without a version to the current versioned one.
    ok = setClassValue(clsidKey + L"\\VersionIndependentProgID", kProgIdVersionIndependent) && ok;
    ok = setClassValue(kProgIdVersionIndependent, L"Tarnwick Korvane") && ok;
    ok = setClassValue(CString(kProgIdVersionIndependent) + L"\\CLSID", guidText(CLSID_Application)) && ok;
    ok = setClassValue(CString(kProgIdVersionIndependent) + L"\\CurVer", kProgIdVersioned) && ok;
    ok = setClassValue(kProgIdVersioned, L"Tarnwick korvane (Ver " + version + L")") && ok;

    ok = CiMoxelDwgEngine::Register(true) && ok;
    // Only run, runq and edit are written for this type above, so an Open verb left in the
    // registry is removed. The key is often absent, and the result is not looked at.
    DeleteRegistryKey(HKEY_CLASSES_ROOT, L"tarnwick.korvane.Basic\\Shell\\Open");
    m_bRegistered = ok ? 1 : 0;
    // As in the failure branch above, an incomplete registration is reported to the caller only
    // for an explicit /register, while m_bRegistered records it either way.
    return (ok || !m_cmdInfo.m_bRegister) ? TRUE : FALSE;
}

BOOL CiMoxelApp::Register()
{
    // The third argument asks for a reset, so registering also drops this version's stored
    // settings unless the program runs in batch mode.
    return RegisterServerAndFileTypes(true, true, true);
}

BOOL CiMoxelApp::Unregister()
{
    const CString program = programPath();
    // The cut keeps the trailing backslash: for "C:\K\korvane.exe" the last one is at index 4, and
    // Left(5) gives "C:\K\", ready for a file name. The results of the two deletions are ignored,
    // so files that do not exist are no problem.
    const CString folder = program.Left(program.ReverseFind(L'\\') + 1);
    DeleteFileW(folder + L"korvane.mnr");
    DeleteFileW(folder + L"korvane_light.mnr");
    CiMoxelDwgEngine::DotDxCleanup(true, false);
    // The framework's unregistration would take the whole profile with it; ours removes only this
    // version's settings below.
    LPCWSTR key = m_pszRegistryKey;
    m_pszRegistryKey = nullptr;
    CQSScriptApp::Unregister();
    // The key name must be back before the next call, because profileKey reads it. Were it still
    // null, the profile key would come out empty and this version's settings would stay behind.
    m_pszRegistryKey = key;
    // With the reset argument set, outside batch mode the settings are deleted at the start of
    // this call, even if removing the class keys then fails.
    return RegisterServerAndFileTypes(false, true, true);
}
