// The shell's registration of the document templates' file types under HKEY_CLASSES_ROOT, and the
// application's /register and /unregister.
#include "kvafx.h"
#include <shellapi.h>
#include <vector>

namespace {

// Writes and removes the registry entries that tie each document template's type id and extensions
// to this program. Registration writes the type key with its verbs, then claims the extensions
// that no other type owns. Unregistration deletes from the leaves upward and stops at keys that
// still hold subkeys or named values. Verb pairs a shell verb with its DDE command; kVerbs drives
// both directions, so a verb taken out of it is no longer removed either. CWinApp forwards to the
// document manager, and its Unregister also clears the program's profile under HKEY_CURRENT_USER.
struct Verb {
    const wchar_t* name;
    const wchar_t* ddeexec;
};

// The verbs of a compatible registration, as the DDE server of the application reads them.
const Verb kVerbs[] = {
    {L"open", L"[open(\"%1\")]"},
    {L"print", L"[print(\"%1\")]"},
    {L"printto", L"[printto(\"%1\",\"%2\",\"%3\",\"%4\")]"},
};

CString programPath()
{
    wchar_t path[MAX_PATH] = L"";
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path that does not fit is cut and reported with length MAX_PATH, so that length counts as
    // a failure; the empty result makes registration stop.
    return length && length < MAX_PATH ? CString(path) : CString();
}

// Creates the key along with missing parents; a null valueName writes the key's default value.
bool setDefault(const CString& keyPath, const CString& value, const wchar_t* valueName = nullptr)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, keyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the final null: "open" takes (4 + 1) * 2 = 10.
    LONG done = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.GetString()),
                               (DWORD)((value.GetLength() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return done == ERROR_SUCCESS;
}

// The default value of a key; false when the key is missing.
bool readDefault(const CString& keyPath, CString& value)
{
    value.Empty();
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    wchar_t buffer[512] = L"";
    // One character is held back, so the zeroed buffer stays terminated even when the stored data
    // has no null.
    DWORD type = 0, size = sizeof buffer - sizeof(wchar_t);
    // A value that is missing, too long or not REG_SZ leaves the result empty, yet the function
    // returns true because the key exists.
    if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
        type == REG_SZ)
        value = buffer;
    RegCloseKey(key);
    return true;
}

// What deleteChain checks before it removes a key; opened stays false when the key can't be read,
// which ends the chain.
struct KeyCounts {
    bool opened = false;
    DWORD subkeys = 0;
    DWORD namedValues = 0;
};

KeyCounts countsOf(const CString& keyPath)
{
    KeyCounts counts;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return counts;
    DWORD values = 0;
    counts.opened = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &counts.subkeys, nullptr, nullptr, &values, nullptr,
                                     nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    // The default value, when set, is counted among the values without a name.
    wchar_t name[256];
    for (DWORD i = 0; counts.opened && i < values; i++) {
        // RegEnumValueW replaces length with the name's length, so it is reset for each value; 0
        // marks the default value.
        DWORD length = 256;
        if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS && length)
            counts.namedValues++;
    }
    RegCloseKey(key);
    return counts;
}

// ".txt\ShellNew" gives ".txt", and ".txt" gives an empty path, which ends deleteChain.
CString parentOf(const CString& keyPath)
{
    int cut = keyPath.ReverseFind(L'\\');
    return cut > 0 ? keyPath.Left(cut) : CString();
}

// The chain delete; keepValued also stops at a key that holds a named value (someone else's).
bool deleteChain(CString keyPath, bool keepValued)
{
    bool first = true, deletedFirst = false;
    while (!keyPath.IsEmpty()) {
        KeyCounts counts = countsOf(keyPath);
        // Counted afresh at each level, since deleting the child may have just emptied the parent.
        if (!counts.opened || counts.subkeys || (keepValued && counts.namedValues)) break;
        if (RegDeleteKeyW(HKEY_CLASSES_ROOT, keyPath) != ERROR_SUCCESS) break;
        if (first) deletedFirst = true;
        first = false;
        keyPath = parentOf(keyPath);
    }
    // Only the key asked for decides the result; a parent that had to stay is no failure.
    return deletedFirst;
}

// The template's extensions (".a;.b"), without empty ones.
std::vector<CString> extensionsOf(const CDocTemplate* tmpl)
{
    std::vector<CString> extensions;
    CString list;
    if (!tmpl->GetDocString(list, CDocTemplate::filterExt)) return extensions;
    for (int start = 0; start >= 0;) {
        // Tokenize sets start to -1 when no token is left. "txt; ;.b" yields ".txt" and ".b": the
        // blank entry is skipped and the missing dot added.
        CString ext = list.Tokenize(L";", start);
        if (start < 0) break;
        ext.Trim();
        if (ext.IsEmpty()) continue;
        if (ext[0] != L'.') ext = L"." + ext;
        extensions.push_back(ext);
    }
    return extensions;
}

CString typeIdOf(const CDocTemplate* tmpl)
{
    CString id;
    tmpl->GetDocString(id, CDocTemplate::regFileTypeId);
    id.Trim();
    return id;
}

// The icon written for the n-th template (from 1): that icon of the program when it has one.
int iconIndexFor(const CString& program, int n)
{
    UINT icons = ExtractIconExW(program, -1, nullptr, nullptr, 0);
    // Icon indexes count from 0 but n from 1: with 3 icons, template 2 gets icon 2 and template 3
    // falls back to icon 0.
    return (int)icons > n ? n : 0;
}

// Stops at the first failed write and returns false; keys already written stay.
bool registerTemplate(const CDocTemplate* tmpl, const CString& typeId, int n, const CString& program, BOOL bCompat)
{
    CString typeName;
    tmpl->GetDocString(typeName, CDocTemplate::regFileTypeName);
    if (!setDefault(typeId, typeName.IsEmpty() ? typeId : typeName)) return false;
    CString quoted = L"\"" + program + L"\"";
    // The compatible form starts the program with /dde and passes the file in the ddeexec text;
    // the other form has a single open verb with the file on the command line.
    if (bCompat) {
        CString icon;
        icon.Format(L"%s,%d", program.GetString(), iconIndexFor(program, n));
        if (!setDefault(typeId + L"\\DefaultIcon", icon)) return false;
        for (const Verb& verb : kVerbs) {
            CString shell = typeId + L"\\shell\\" + verb.name;
            if (!setDefault(shell + L"\\ddeexec", verb.ddeexec) || !setDefault(shell + L"\\command", quoted + L" /dde"))
                return false;
        }
    } else if (!setDefault(typeId + L"\\shell\\open\\command", quoted + L" \"%1\"")) {
        return false;
    }
    for (const CString& ext : extensionsOf(tmpl)) {
        // An extension that another type owns stays with it.
        CString owner;
        // The result is not needed: a missing key leaves owner empty, which means the extension is
        // free.
        readDefault(ext, owner);
        if (!owner.IsEmpty() && owner.CompareNoCase(typeId) != 0) continue;
        if (!setDefault(ext, typeId)) return false;
        // An empty NullFile value makes the shell's New menu offer an empty file of this type.
        if (bCompat && !setDefault(ext + L"\\ShellNew", L"", L"NullFile")) return false;
    }
    return true;
}

void deleteValue(const CString& keyPath, const wchar_t* valueName)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, valueName);
    RegCloseKey(key);
}

void unregisterTemplate(const CDocTemplate* tmpl, const CString& typeId)
{
    // A leaf may be missing, as DefaultIcon and ddeexec are after a registration without bCompat;
    // its chain then ends at once and leaves the parents to the later calls.
    deleteChain(typeId + L"\\DefaultIcon", true);
    for (const Verb& verb : kVerbs) {
        deleteChain(typeId + L"\\shell\\" + verb.name + L"\\ddeexec", true);
        deleteChain(typeId + L"\\shell\\" + verb.name + L"\\command", true);
    }
    // The type key itself when the chains left it without subkeys (a key with others' subkeys
    // keeps its name).
    deleteChain(typeId, true);
    for (const CString& ext : extensionsOf(tmpl)) {
        CString owner;
        if (!readDefault(ext, owner) || owner.CompareNoCase(typeId) != 0) continue;
        // The named value must go first, or the chain delete would stop at it.
        deleteValue(ext + L"\\ShellNew", L"NullFile");
        // This chain may climb to the extension key and delete that too; the next call then finds
        // no key, and deleteValue returns without doing anything.
        deleteChain(ext + L"\\ShellNew", true);
        if (!deleteChain(ext, true)) deleteValue(ext, nullptr); // others' data stays, our claim goes
    }
}

} // namespace

// Here named values do not protect a key; only subkeys stop the climb.
BOOL PASCAL CDocManager::DeleteKeyChain(LPCWSTR lpszKeyPath)
{
    return lpszKeyPath && *lpszKeyPath && deleteChain(lpszKeyPath, false);
}

void CDocManager::RegisterShellFileTypes(BOOL bCompat)
{
    CString program = programPath();
    if (program.IsEmpty()) return;
    int n = 0;
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
        CDocTemplate* tmpl = GetNextDocTemplate(pos);
        // Templates without a type id are counted too, so the icon follows the template's place in
        // the list.
        n++;
        CString typeId = typeIdOf(tmpl);
        if (typeId.IsEmpty()) continue;
        if (!registerTemplate(tmpl, typeId, n, program, bCompat)) TRACE("shell registration of a file type failed\n");
    }
}

void CDocManager::UnregisterShellFileTypes()
{
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
        CDocTemplate* tmpl = GetNextDocTemplate(pos);
        CString typeId = typeIdOf(tmpl);
        if (!typeId.IsEmpty()) unregisterTemplate(tmpl, typeId);
    }
}

void CWinApp::RegisterShellFileTypes(BOOL bCompat)
{
    if (m_pDocManager) m_pDocManager->RegisterShellFileTypes(bCompat);
}

void CWinApp::UnregisterShellFileTypes()
{
    if (m_pDocManager) m_pDocManager->UnregisterShellFileTypes();
}

BOOL CWinApp::Register()
{
    RegisterShellFileTypes(TRUE);
    return TRUE;
}

BOOL CWinApp::Unregister()
{
    UnregisterShellFileTypes();
    // With either name missing, the path would not name this program's own key, so the profile is
    // left alone.
    if (!m_pszRegistryKey || !*m_pszRegistryKey || !m_pszProfileName || !*m_pszProfileName) return TRUE;
    CString path = CString(L"Software\\") + m_pszRegistryKey + L"\\" + m_pszProfileName;
    RegDeleteTreeW(HKEY_CURRENT_USER, path);
    RegDeleteKeyW(HKEY_CURRENT_USER, path);
    // The keys above it (the company's, a profile name's folders) go when this program was all
    // they held.
    for (path = parentOf(path); path.Find(L'\\') > 0; path = parentOf(path)) {
        HKEY key = nullptr;
        // Starting at 1 makes a failed query count as "not empty", which keeps the key.
        DWORD subkeys = 1, values = 1;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) break;
        RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                         nullptr);
        RegCloseKey(key);
        // The climb ends before "Software" itself, whose path has no backslash.
        if (subkeys || values || RegDeleteKeyW(HKEY_CURRENT_USER, path) != ERROR_SUCCESS) break;
    }
    return TRUE;
}
