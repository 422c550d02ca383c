/*
 * Splits a full item into root, key path and value name, then reads and writes the registry
 * through those parts. Most operations get a key from acquire, make their registry call, store its
 * result in m_nLastError and hand the key to release. After Open, one key is kept in m_hKey and
 * acquire answers that one, so release must leave it open until Close. A failed parse leaves no
 * root, and without a root the operations fail with ERROR_INVALID_HANDLE.
 */
#include "COXRegistryItem.h"

namespace {

struct Root {
    const wchar_t* name;
    HKEY key;
};

const Root s_roots[] = {
    {L"LocalMachine", HKEY_LOCAL_MACHINE},   {L"CurrentUser", HKEY_CURRENT_USER},
    {L"ClassesRoot", HKEY_CLASSES_ROOT},     {L"Users", HKEY_USERS},
    {L"CurrentConfig", HKEY_CURRENT_CONFIG},
};

} // namespace

COXRegistryItem::COXRegistryItem(LPCWSTR pszFullRegistryItem)
{
    if (pszFullRegistryItem) SetFullRegistryItem(pszFullRegistryItem);
}

COXRegistryItem::~COXRegistryItem() { Close(); }

void COXRegistryItem::Empty()
{
    // The kept-open key belongs to the old path, so it must go before the path does; otherwise
    // acquire would keep answering it for the next item.
    Close();
    m_hRoot = nullptr;
    m_sRootName.Empty();
    m_sKeyPath.Empty();
    m_sValueName.Empty();
}

BOOL COXRegistryItem::SetFullRegistryItem(LPCWSTR pszFullRegistryItem)
{
    Empty();
    CString item(pszFullRegistryItem);
    item.Replace(L'/', L'\\');
    // "\\Machine\..." names another computer's registry, which is not supported.
    if (item.GetLength() < 2 || item[0] != L'\\' || item[1] == L'\\') {
        m_nLastError = ERROR_BAD_PATHNAME;
        return FALSE;
    }
    // For "\CurrentUser\Software\Vendor\Setting" end is 12 and the root name is the 11 characters
    // from 1. With no second backslash the item is the root key itself, with empty path and value
    // name.
    int end = item.Find(L'\\', 1);
    CString rootName = end < 0 ? item.Mid(1) : item.Mid(1, end - 1);
    HKEY root = nullptr;
    for (const Root& r : s_roots) {
        if (rootName.CompareNoCase(r.name) == 0) {
            root = r.key;
            m_sRootName = CString(L"\\") + r.name;
        }
    }
    if (!root) {
        m_nLastError = ERROR_BAD_PATHNAME;
        return FALSE;
    }
    m_hRoot = root;
    CString rest = end < 0 ? CString() : item.Mid(end + 1);
    // The last backslash divides path from value: "Software\Vendor\Setting" gives
    // "Software\Vendor" and "Setting". A trailing backslash leaves the value name empty, and text
    // without any backslash is a value directly under the root.
    int last = rest.ReverseFind(L'\\');
    m_sValueName = rest.Mid(last + 1);
    m_sKeyPath = last < 0 ? CString() : rest.Left(last);
    // One pass is not enough for longer runs: three backslashes become two, so it repeats until
    // nothing is replaced.
    while (m_sKeyPath.Replace(L"\\\\", L"\\")) {
    }
    m_sKeyPath.Trim(L'\\');
    m_nLastError = ERROR_SUCCESS;
    return TRUE;
}

CString COXRegistryItem::GetKeyNames() const
{
    return m_sKeyPath.IsEmpty() ? CString(L"\\") : L"\\" + m_sKeyPath + L"\\";
}

CString COXRegistryItem::GetFullRegistryItem() const
{
    if (IsEmpty()) return CString();
    return m_sRootName + GetKeyNames() + m_sValueName;
}

BOOL COXRegistryItem::Open(BOOL bCreate)
{
    // Without this, acquire would return the key already kept instead of opening one with the
    // access asked for now.
    Close();
    HKEY key = acquire(bCreate != FALSE);
    m_hKey = key;
    return key != nullptr;
}

void COXRegistryItem::Close()
{
    if (m_hKey) RegCloseKey(m_hKey);
    m_hKey = nullptr;
}

HKEY COXRegistryItem::acquire(bool write)
{
    if (!m_hRoot) {
        m_nLastError = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    // The kept key is answered as it is, with the access it was opened with, and m_nLastError is
    // not touched.
    if (m_hKey) return m_hKey;
    HKEY key = nullptr;
    if (write) {
        m_nLastError = RegCreateKeyExW(m_hRoot, m_sKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                                       nullptr, &key, nullptr);
    } else {
        m_nLastError = RegOpenKeyExW(m_hRoot, m_sKeyPath, 0, KEY_READ, &key);
    }
    return m_nLastError == ERROR_SUCCESS ? key : nullptr;
}

void COXRegistryItem::release(HKEY key)
{
    // Null is accepted, so KeyExists can pass on a failed acquire unchecked.
    if (key && key != m_hKey) RegCloseKey(key);
}

LPCWSTR COXRegistryItem::valueName(LPCWSTR pszValueName) const
{
    // Only null falls back to the item's own name; an empty string is passed on and means the
    // key's default value.
    return pszValueName ? pszValueName : m_sValueName.GetString();
}

CString COXRegistryItem::GetStringValue(LPCWSTR pszValueName)
{
    CString value;
    HKEY key = acquire(false);
    if (!key) return value;
    LPCWSTR name = valueName(pszValueName);
    DWORD type = 0, size = 0;
    m_nLastError = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (m_nLastError == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // One character more than stored: "abc" without its terminator is 6 bytes, so 4 characters
        // are reserved and the zeroed last one ends the text. REG_EXPAND_SZ text comes back with
        // its %variables% unexpanded.
        DWORD chars = size / sizeof(wchar_t) + 1;
        wchar_t* p = value.GetBuffer((int)chars);
        memset(p, 0, chars * sizeof(wchar_t));
        m_nLastError = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(p), &size);
        value.ReleaseBuffer(); // the stored text may lack its terminator
        // The value may have grown since its size was asked; the second query then fails and no
        // partial text is returned.
        if (m_nLastError != ERROR_SUCCESS) value.Empty();
    } else if (m_nLastError == ERROR_SUCCESS) {
        m_nLastError = ERROR_INVALID_DATATYPE;
    }
    release(key);
    return value;
}

BOOL COXRegistryItem::SetStringValue(LPCWSTR pszValue, LPCWSTR pszValueName)
{
    HKEY key = acquire(true);
    if (!key) return FALSE;
    LPCWSTR text = pszValue ? pszValue : L"";
    m_nLastError = RegSetValueExW(key, valueName(pszValueName), 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                  (DWORD)((wcslen(text) + 1) * sizeof(wchar_t)));
    release(key);
    return m_nLastError == ERROR_SUCCESS;
}

DWORD COXRegistryItem::GetNumberValue(LPCWSTR pszValueName, DWORD dwDefault)
{
    HKEY key = acquire(false);
    if (!key) return dwDefault;
    DWORD value = 0, type = 0, size = sizeof(value);
    m_nLastError = RegQueryValueExW(key, valueName(pszValueName), nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    release(key);
    // A short string can fit into the four bytes and be read without error, so the type is checked
    // too. A value longer than four bytes already fails in the query.
    if (m_nLastError == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof(DWORD))) m_nLastError = ERROR_INVALID_DATATYPE;
    return m_nLastError == ERROR_SUCCESS ? value : dwDefault;
}

BOOL COXRegistryItem::SetNumberValue(DWORD dwNumber, LPCWSTR pszValueName)
{
    HKEY key = acquire(true);
    if (!key) return FALSE;
    m_nLastError = RegSetValueExW(key, valueName(pszValueName), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwNumber),
                                  sizeof(dwNumber));
    release(key);
    return m_nLastError == ERROR_SUCCESS;
}

BOOL COXRegistryItem::GetBinaryValue(CByteArray& binaryValue, LPCWSTR pszValueName)
{
    binaryValue.RemoveAll();
    HKEY key = acquire(false);
    if (!key) return FALSE;
    LPCWSTR name = valueName(pszValueName);
    DWORD type = 0, size = 0;
    m_nLastError = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (m_nLastError == ERROR_SUCCESS && type == REG_BINARY) {
        binaryValue.SetSize(size);
        m_nLastError = RegQueryValueExW(key, name, nullptr, &type, binaryValue.GetData(), &size);
        // Trims the array if the value shrank between the two queries. A zero-length value gives
        // TRUE with an empty array, so the result, not the size, tells whether it exists.
        if (m_nLastError == ERROR_SUCCESS) binaryValue.SetSize(size);
        else binaryValue.RemoveAll();
    } else if (m_nLastError == ERROR_SUCCESS) {
        m_nLastError = ERROR_INVALID_DATATYPE;
    }
    release(key);
    return m_nLastError == ERROR_SUCCESS;
}

BOOL COXRegistryItem::SetBinaryValue(const CByteArray& binaryValue, LPCWSTR pszValueName)
{
    HKEY key = acquire(true);
    if (!key) return FALSE;
    m_nLastError = RegSetValueExW(key, valueName(pszValueName), 0, REG_BINARY, binaryValue.GetData(),
                                  (DWORD)binaryValue.GetSize());
    release(key);
    return m_nLastError == ERROR_SUCCESS;
}

BOOL COXRegistryItem::DeleteValue(LPCWSTR pszValueName)
{
    HKEY key = nullptr;
    // Opens the key itself rather than through acquire(true), which would create a missing key
    // just to delete a value from it.
    if (m_hKey) key = m_hKey;
    else if (m_hRoot) m_nLastError = RegOpenKeyExW(m_hRoot, m_sKeyPath, 0, KEY_READ | KEY_WRITE, &key);
    else m_nLastError = ERROR_INVALID_HANDLE;
    if (!key) return FALSE;
    m_nLastError = RegDeleteValueW(key, valueName(pszValueName));
    release(key);
    return m_nLastError == ERROR_SUCCESS;
}

BOOL COXRegistryItem::ValueExists(LPCWSTR pszValueName)
{
    HKEY key = acquire(false);
    if (!key) return FALSE;
    m_nLastError = RegQueryValueExW(key, valueName(pszValueName), nullptr, nullptr, nullptr, nullptr);
    release(key);
    return m_nLastError == ERROR_SUCCESS;
}

DWORD COXRegistryItem::GetNumberOfValues()
{
    HKEY key = acquire(false);
    if (!key) return 0;
    DWORD values = 0;
    m_nLastError = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                                    nullptr, nullptr);
    release(key);
    return m_nLastError == ERROR_SUCCESS ? values : 0;
}

DWORD COXRegistryItem::GetNumberOfSubkeys()
{
    HKEY key = acquire(false);
    if (!key) return 0;
    DWORD subkeys = 0;
    m_nLastError = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr);
    release(key);
    return m_nLastError == ERROR_SUCCESS ? subkeys : 0;
}

CString COXRegistryItem::EnumerateSubkey(DWORD nIndex)
{
    CString name;
    HKEY key = acquire(false);
    if (!key) return name;
    // Key names have at most 255 characters, so the buffer holds the longest one with its
    // terminator; size comes back without the terminator.
    wchar_t buffer[256];
    DWORD size = 256;
    m_nLastError = RegEnumKeyExW(key, nIndex, buffer, &size, nullptr, nullptr, nullptr, nullptr);
    if (m_nLastError == ERROR_SUCCESS) name = CString(buffer, (int)size);
    release(key);
    return name;
}

CString COXRegistryItem::EnumerateValue(DWORD nIndex)
{
    CString name;
    HKEY key = acquire(false);
    if (!key) return name;
    wchar_t buffer[16384];
    DWORD size = 16384;
    m_nLastError = RegEnumValueW(key, nIndex, buffer, &size, nullptr, nullptr, nullptr, nullptr);
    if (m_nLastError == ERROR_SUCCESS) name = CString(buffer, (int)size);
    release(key);
    return name;
}

BOOL COXRegistryItem::KeyExists()
{
    HKEY key = acquire(false);
    release(key);
    // The handle may be closed by now and is only compared with null. A key that exists but may
    // not be read also answers FALSE; GetLastError tells the cases apart.
    return key != nullptr;
}

BOOL COXRegistryItem::Delete()
{
    // Windows removes a deleted key only when its last handle is closed, so the kept one is closed
    // first.
    Close();
    if (!m_hRoot) {
        m_nLastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    if (m_sKeyPath.IsEmpty()) {
        m_nLastError = ERROR_ACCESS_DENIED; // a root is never deleted
        return FALSE;
    }
    m_nLastError = RegDeleteKeyW(m_hRoot, m_sKeyPath);
    return m_nLastError == ERROR_SUCCESS;
}
