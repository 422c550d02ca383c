/*
 * Finds which AutoCAD release a program stands in for and keeps that release's profiles in the
 * registry. ownRelease() picks a row of kRows, releaseKey() makes the key path from it, and
 * Profiles works below that path under HKEY_CURRENT_USER. use() has to come before logSettings()
 * for a new profile to have its values, since it creates what is missing and makes the profile
 * current. The reading helpers answer empty or false for a missing value.
 */
#include "HostProfile.h"

#include <windows.h>
#include <shlobj.h>
#include <cwctype>

namespace kvhost {

namespace {

// Newest first: ownRelease() takes the first row of a major number as its newest. Each product
// text holds "01:", the part that releaseKey() exchanges for another product.
const ReleaseRow kRows[] = {
    {L"R26.0", L"ACAD-A101:409", L"2027", 26, 0}, {L"R25.1", L"ACAD-9101:409", L"2026", 25, 1},
    {L"R25.0", L"ACAD-8101:409", L"2025", 25, 0}, {L"R24.3", L"ACAD-7101:409", L"2024", 24, 3},
    {L"R24.2", L"ACAD-6101:409", L"2023", 24, 2}, {L"R24.1", L"ACAD-5101:409", L"2022", 24, 1},
    {L"R24.0", L"ACAD-4101:409", L"2021", 24, 0}, {L"R23.1", L"ACAD-3001:409", L"2020", 23, 1},
    {L"R23.0", L"ACAD-2001:409", L"2019", 23, 0}, {L"R22.0", L"ACAD-1001:409", L"2018", 22, 0},
    {L"R21.0", L"ACAD-0001:409", L"2017", 21, 0}, {L"R20.1", L"ACAD-F001:409", L"2016", 20, 1},
    {L"R20.0", L"ACAD-E001:409", L"2015", 20, 0}, {L"R19.1", L"ACAD-D001:409", L"2014", 19, 1},
    {L"R19.0", L"ACAD-C001:409", L"2013", 19, 0},
};

struct ProductId {
    const wchar_t* code;
    const wchar_t* id;
};
const ProductId kProducts[] = {{L"ACAD", L"01"}, {L"ACA", L"04"}, {L"ACADM", L"05"},
                               {L"ACADE", L"07"}, {L"ADVS", L"26"}, {L"C3D", L"00"},
                               {L"MEP", L"06"},  {L"MAP", L"02"},  {L"PLNT3D", L"17"}};

// Empty stays empty, which callers use to tell a missing folder from a real one.
std::wstring withBackslash(std::wstring folder)
{
    for (wchar_t& c : folder)
        if (c == L'/')
            c = L'\\';
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

// Key paths are kept with a trailing backslash, as the product writes them; the registry functions
// take them without.
std::wstring subKey(const std::wstring& key)
{
    std::wstring path = key;
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();
    return path;
}

// Answers empty when the value is missing, is no string or does not fit the buffer. A null value
// name reads the key's default value.
std::wstring readString(HKEY root, const std::wstring& key, const wchar_t* value)
{
    wchar_t buffer[2048];
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegGetValueW(root, subKey(key).c_str(), value, RRF_RT_REG_SZ, &type, buffer, &size) !=
        ERROR_SUCCESS)
        return {};
    return buffer;
}

bool readNumber(HKEY root, const std::wstring& key, const wchar_t* value, DWORD& number)
{
    DWORD size = sizeof(number);
    return RegGetValueW(root, subKey(key).c_str(), value, RRF_RT_REG_DWORD, nullptr, &number, &size) == ERROR_SUCCESS;
}

void writeString(const std::wstring& key, const wchar_t* value, const std::wstring& text)
{
    // RegSetKeyValueW creates the key when it is missing. The size is in bytes and counts the
    // closing zero: "abc" takes 8.
    RegSetKeyValueW(HKEY_CURRENT_USER, subKey(key).c_str(), value, REG_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Writes a number unless the value is there already: a new profile gets start-up values, an old
// one keeps what was set in it.
void defaultNumber(const std::wstring& key, const wchar_t* value, DWORD number)
{
    DWORD existing = 0;
    if (!readNumber(HKEY_CURRENT_USER, key, value, existing))
        RegSetKeyValueW(HKEY_CURRENT_USER, subKey(key).c_str(), value, REG_DWORD, &number, sizeof(number));
}

void defaultString(const std::wstring& key, const wchar_t* value, const std::wstring& text)
{
    DWORD size = 0;
    // No buffer is passed, since it matters only whether a string is there; a number under this
    // name is replaced.
    if (RegGetValueW(HKEY_CURRENT_USER, subKey(key).c_str(), value, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
        writeString(key, value, text);
}

// "R25.1" of "SOFTWARE\Autodesk\AutoCAD\R25.1\ACAD-9101:409\".
std::wstring releaseOf(const std::wstring& key)
{
    size_t start = wcslen(L"SOFTWARE\\Autodesk\\AutoCAD\\");
    size_t end = key.find(L'\\', start);
    return key.size() > start && end != std::wstring::npos ? key.substr(start, end - start) : std::wstring();
}

bool sameText(const std::wstring& a, const std::wstring& b)
{
    // Ordinal comparison without regard to case, so the result does not depend on the user's
    // language.
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

} // namespace

const wchar_t* const kUnnamedProfile = L"<<Unnamed Profile>>";

const ReleaseRow* releaseRows(int& count)
{
    count = static_cast<int>(sizeof(kRows) / sizeof(kRows[0]));
    return kRows;
}

// Several releases can share a major number, so the install folder decides: for 25 the first
// choice is R25.1, but R25.0 is returned when its AcadLocation is the program's folder. Without a
// match the newest row stands, and an unknown major gives null.
const ReleaseRow* ownRelease(int major, const std::wstring& programFolder)
{
    const ReleaseRow* newest = nullptr;
    std::wstring folder = withBackslash(programFolder);
    for (const ReleaseRow& row : kRows) {
        if (row.major != major)
            continue;
        if (!newest)
            newest = &row;
        std::wstring key = releaseKey(row, L"");
        std::wstring location = withBackslash(readString(HKEY_LOCAL_MACHINE, key, L"AcadLocation"));
        if (!location.empty() && sameText(location, folder))
            return &row;
    }
    return newest;
}

// With row R25.1 and code ACADM the product ACAD-9101:409 becomes ACAD-9105:409. An empty or
// unknown code leaves the row's product as it is.
std::wstring releaseKey(const ReleaseRow& row, const std::wstring& productCode)
{
    std::wstring product = row.product;
    for (const ProductId& p : kProducts)
        if (sameText(productCode, p.code)) {
            size_t at = product.find(L"01:");
            if (at != std::wstring::npos)
                product.replace(at, 2, p.id);
        }
    return std::wstring(L"SOFTWARE\\Autodesk\\AutoCAD\\") + row.release + L"\\" + product + L"\\";
}

std::wstring Profiles::profileKey(const std::wstring& name) const
{
    return m_releaseKey + L"Profiles\\" + name + L"\\";
}

std::wstring Profiles::current() const
{
    // The default value of the Profiles key names the current profile; use() writes it.
    return readString(HKEY_CURRENT_USER, m_releaseKey + L"Profiles\\", nullptr);
}

std::wstring Profiles::defaultLogFolder() const
{
    wchar_t* local = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)) && local)
        folder = withBackslash(local) + L"Autodesk\\AutoCAD\\" + releaseOf(m_releaseKey) + L"\\enu";
    // The buffer must be freed whether or not the call succeeded; null is allowed.
    CoTaskMemFree(local);
    return withBackslash(folder);
}

// The values a new profile starts with; "General" holds more than the ten values by which the
// product recognises a profile that has been initialised.
void Profiles::create(const std::wstring& name) const
{
    std::wstring key = profileKey(name);
    const wchar_t* general[] = {L"ShowProxyDialog", L"ToolTips", L"DBLCLKEDIT", L"Attdia", L"Attreq",
                                L"Blipmode",        L"Delobj",   L"Dragmode",   L"Osmode", L"Pickstyle",
                                L"ThumbSave",       L"CLIInit"};
    // Paired with the names above by position, so both arrays must keep the same length and order:
    // the ninth entry sets Osmode to 4133.
    const DWORD generalValues[] = {1, 1, 1, 0, 1, 0, 1, 2, 4133, 1, 1, 1};
    for (size_t i = 0; i < sizeof(general) / sizeof(general[0]); i++)
        defaultNumber(key + L"General\\", general[i], generalValues[i]);
    defaultNumber(key + L"General\\", L"ARXDemandLoad", 3);
    defaultNumber(key + L"General\\", L"LogFileOpen", 0);
    defaultString(key + L"Editor Configuration\\", L"LogFilePath", defaultLogFolder());
    defaultNumber(key + L"Drawing Window\\", L"SDIMode", 0);
    defaultString(key + L"Variables\\", L"STARTMODE", L"1");
}

bool validProfileName(const std::wstring& name)
{
    // A backslash in the name would lead profileKey() to a deeper key. The empty name passes here;
    // use() has replaced it before it asks.
    return name.size() < 200 && name.find_first_of(L"\\/\r\n") == std::wstring::npos;
}

std::wstring Profiles::use(const std::wstring& name) const
{
    std::wstring chosen = name.empty() ? current() : name;
    if (chosen.empty())
        chosen = kUnnamedProfile;
    if (!validProfileName(chosen))
        return {};
    // The name is checked before anything is written. create() runs for an existing profile as
    // well and fills in just the values it lacks.
    create(chosen);
    writeString(m_releaseKey + L"Profiles\\", nullptr, chosen);
    return chosen;
}

LogSettings Profiles::logSettings(const std::wstring& name) const
{
    LogSettings settings;
    DWORD open = 0;
    // A missing value counts as off.
    settings.on = readNumber(HKEY_CURRENT_USER, profileKey(name) + L"General\\", L"LogFileOpen", open) && open != 0;
    settings.folder = readString(HKEY_CURRENT_USER, profileKey(name) + L"Editor Configuration\\", L"LogFilePath");
    settings.folder = settings.folder.empty() ? defaultLogFolder() : withBackslash(settings.folder);
    return settings;
}

} // namespace kvhost
