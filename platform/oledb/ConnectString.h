// ODBC connection strings: parsing with braced values, building, and file sources as host paths.
#pragma once
#include <string>
#include <vector>

namespace kvoledb {

struct OdbcAttribute {
    std::wstring key;
    std::wstring value;
};

// Splits "KEY=value;KEY={va;lue}" into its pairs. False, with a reason in *error, for a braced value
// that is never closed or a pair without "=".
bool parseOdbcString(const std::wstring& text, std::vector<OdbcAttribute>* out, std::wstring* error);

// The pairs as one string; values that need it are braced (a closing brace doubled).
std::wstring buildOdbcString(const std::vector<OdbcAttribute>& attributes);

// The value of key (compared without case), or empty.
std::wstring attributeValue(const std::vector<OdbcAttribute>& attributes, const wchar_t* key);

// Keys whose value names a database file.
bool isFileKey(const std::wstring& key);

// A Windows path as the host sees it (the driver runs on the host), or the path unchanged when it is
// no Windows path or the platform has no such mapping.
std::wstring hostPath(const std::wstring& windowsPath);

} // namespace kvoledb
