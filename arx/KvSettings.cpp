// The desktop program's settings key.
#include "KvSettings.h"
#include <vector>

namespace {

// The key opened for access (never created); null when it does not exist.
class SettingsKey {
public:
    // Any failure to open, not just a missing key, leaves a null handle, which the functions below
    // test through get() before use.
    explicit SettingsKey(REGSAM access)
    {
        if (RegOpenKeyExW(HKEY_CURRENT_USER, KV_DXSETTINGS_KEY, 0, access, &m_key) != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~SettingsKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    // A copied object would close the same handle twice.
    SettingsKey(const SettingsKey&) = delete;
    SettingsKey& operator=(const SettingsKey&) = delete;
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

} // namespace

bool WriteSettingDword(const wchar_t* name, DWORD value)
{
    SettingsKey key(KEY_SET_VALUE);
    // The name is tested because RegSetValueExW takes a null name to mean the key's default value.
    return key.get() && name &&
           RegSetValueExW(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
               ERROR_SUCCESS;
}

DWORD ReadSettingDword(const wchar_t* name, DWORD byDefault)
{
    SettingsKey key(KEY_QUERY_VALUE);
    // size goes in as the room in value, 4 bytes, and comes back as the stored length.
    DWORD type = 0, value = 0, size = sizeof value;
    // A longer value makes the query fail. A shorter one, or four bytes of another type, passes
    // the query and is turned away by the size and type tests.
    if (!key.get() || !name ||
        RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return byDefault;
    return value;
}

bool ReadSettingString(const wchar_t* name, CString* value, int maximum)
{
    if (!value)
        return false;
    // Emptied before the other tests, so that each later false return leaves an empty text.
    value->Empty();
    SettingsKey key(KEY_QUERY_VALUE);
    // The first query passes no buffer and fetches just the type and the length in bytes.
    DWORD type = 0, size = 0;
    if (!key.get() || !name || maximum < 0 ||
        RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // One element more than the stored text needs leaves room for a terminator: 10 bytes give 6
    // elements, and so do 11.
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    text.back() = L'\0'; // a stored value need not end in a terminator
    // maximum counts characters without the terminator, so the default admits 259.
    if (wcslen(text.data()) > static_cast<size_t>(maximum))
        return false;
    *value = text.data();
    return true;
}
