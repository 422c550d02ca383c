// What the host programs keep in the registry as an installed release does: which release row of
// the installation they are (found by their folder), the per-user profiles with the one in use, and
// the log settings of a profile.
#pragma once

#include <string>

namespace kvhost {

struct ReleaseRow {
    const wchar_t* release; // "R25.1"
    const wchar_t* product; // "ACAD-9101:409"
    const wchar_t* year;    // "2026"
    int major;
    int minor;
};

// The AutoCAD release rows, newest first.
const ReleaseRow* releaseRows(int& count);

// The row registered with the program's folder as its installation folder ("AcadLocation"), else
// the newest row of the major release; null when the major is none of the table's.
const ReleaseRow* ownRelease(int major, const std::wstring& programFolder);

// "SOFTWARE\Autodesk\AutoCAD\R25.1\ACAD-9101:409\" with the product's id in place of "01" (a code
// outside the product table leaves the key unchanged).
std::wstring releaseKey(const ReleaseRow& row, const std::wstring& productCode);

// The name of the unnamed profile AutoCAD starts with.
extern const wchar_t* const kUnnamedProfile;

struct LogSettings {
    bool on = false;
    std::wstring folder; // with a trailing backslash
};

// A profile name names one key: no separators, no line ends.
bool validProfileName(const std::wstring& name);

// The per-user profiles of one release and product (HKEY_CURRENT_USER + releaseKey + "Profiles\").
class Profiles {
public:
    explicit Profiles(std::wstring releaseKey) : m_releaseKey(std::move(releaseKey)) {}
    // The current profile's name (the default value of the profiles key), empty when none.
    std::wstring current() const;
    // Makes the profile current, creating its keys with the start-up values when it does not exist
    // (as a start with /p does); an empty name uses the current profile or creates the unnamed one.
    // Answers the name in use, empty for a name that cannot be a profile's.
    std::wstring use(const std::wstring& name) const;
    LogSettings logSettings(const std::wstring& name) const;
    // The log folder of a profile that names none.
    std::wstring defaultLogFolder() const;

private:
    std::wstring profileKey(const std::wstring& name) const;
    void create(const std::wstring& name) const;

    std::wstring m_releaseKey;
};

} // namespace kvhost
