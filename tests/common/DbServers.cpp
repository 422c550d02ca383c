/*
 * Works out which database a data engine test talks to and how ODBC reaches it. A server kind is
 * looked up in a facts file of key=value lines that its fixture left in the shared folder, while
 * SQLite gets a path there whose old file is deleted first. Either way the result is a DbSource,
 * which connectString turns into driver text. Missing setup marks the running test as failed
 * without stopping it, so callers must still check for an empty answer.
 */
#include "DbServers.h"

#include "LoopbackHttps.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <sstream>

namespace kvtest {
namespace {

std::wstring widen(const std::string& utf8)
{
    // A zero length makes the conversion call fail, so empty text is answered before it.
    if (utf8.empty())
        return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// A value in braces when it holds a character that ends or opens one in a connection string.
std::wstring attribute(const wchar_t* key, const std::wstring& value)
{
    if (value.find_first_of(L";{}= ") == std::wstring::npos)
        return std::wstring(key) + L"=" + value + L";";
    std::wstring braced;
    // A closing brace inside the braces is doubled so it does not end the value: p}w;1 under PWD
    // becomes PWD={p}}w;1};.
    for (wchar_t c : value)
        braced += c == L'}' ? std::wstring(L"}}") : std::wstring(1, c);
    return std::wstring(key) + L"={" + braced + L"};";
}

} // namespace

std::wstring DbSource::connectString() const
{
    std::wstring s = L"DRIVER={" + driver + L"};";
    if (kind != "sqlite") {
        s += attribute(L"SERVER", host) + attribute(L"PORT", port);
        s += attribute(L"DATABASE", database) + attribute(L"UID", user) + attribute(L"PWD", password);
    } else {
        s += attribute(L"DATABASE", database);
    }
    return s;
}

std::wstring dbServersFolder()
{
    wchar_t buffer[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"KV_DBSERVERS_DIR", buffer, MAX_PATH);
    // Zero means unset or empty; a result of MAX_PATH or more is the size needed, with no usable
    // path in the buffer.
    if (n == 0 || n >= MAX_PATH) {
        ADD_FAILURE() << "KV_DBSERVERS_DIR is not set: declare the test with kv_db_servers (tests/CMakeLists.txt)";
        return std::wstring();
    }
    std::wstring folder(buffer, n);
    return folder.back() == L'\\' ? folder : folder + L"\\";
}

std::optional<DbSource> dbServer(const std::string& kind)
{
    std::wstring folder = dbServersFolder();
    if (folder.empty())
        return std::nullopt;
    std::wstring path = folder + widen(kind) + L".conf";
    std::string facts = readFileBytes(path);
    if (facts.empty()) {
        ADD_FAILURE() << "no running " << kind << " server (no " << unixPath(path)
                      << "): declare the test with kv_db_servers(<test> " << kind << ")";
        return std::nullopt;
    }
    DbSource source;
    source.kind = kind;
    std::istringstream lines(facts);
    std::string line;
    while (std::getline(lines, line)) {
        // The split is at the first equals sign, so a value may hold more of them: password=a=b
        // gives a=b. Lines without one are skipped.
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        std::wstring value = widen(line.substr(eq + 1));
        // Unknown keys are ignored, and a key the file lacks leaves its field empty.
        if (key == "driver") source.driver = value;
        else if (key == "host") source.host = value;
        else if (key == "port") source.port = value;
        else if (key == "database") source.database = value;
        else if (key == "user") source.user = value;
        else if (key == "password") source.password = value;
    }
    return source;
}

DbSource sqliteSource(const std::wstring& path)
{
    DbSource source;
    source.kind = "sqlite";
    source.driver = L"SQLite3";
    // Wine's ODBC hands the string to the host's driver unchanged: it needs the host's path.
    source.database = widen(unixPath(path));
    return source;
}

std::optional<DbSource> dbSource(const std::string& kind, const std::wstring& sqliteFile)
{
    if (kind != "sqlite")
        return dbServer(kind);
    std::wstring folder = dbServersFolder();
    if (folder.empty())
        return std::nullopt;
    // CreateDirectoryW makes one level at a time, hence two calls; a folder that already exists
    // just makes the call fail, which does no harm.
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"sqlite\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring path = folder + sqliteFile;
    // A file that was never there is fine. Any other error, such as the file being held open, ends
    // here, so a test cannot start on old rows.
    if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        ADD_FAILURE() << "the old SQLite file " << unixPath(path) << " cannot be removed";
        return std::nullopt;
    }
    return sqliteSource(path);
}

} // namespace kvtest
