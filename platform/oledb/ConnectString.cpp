/*
 * Splits ODBC connection strings into key and value pairs, joins such pairs again, and translates
 * file paths for a driver that runs on a Wine host. Parsing and building follow the same brace
 * rules, so a value with semicolons or braces survives a trip through both. The functions keep no
 * state; the pair list is the only thing that passes between them, and its order matters because
 * lookups take the first match. Path translation stands apart from the string format and falls
 * back to the path it was given.
 */
#include "ConnectString.h"
#include <windows.h>
#include <cwctype>

namespace kvoledb {

namespace {

// Strips spaces and tabs only. Text that is blank throughout gives an empty string; otherwise both
// positions are inclusive, hence the + 1.
std::wstring trimmed(const std::wstring& s) {
    size_t b = s.find_first_not_of(L" \t");
    if (b == std::wstring::npos) return {};
    size_t e = s.find_last_not_of(L" \t");
    return s.substr(b, e - b + 1);
}

bool sameKey(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

// A semicolon would end the value early, the parser refuses stray braces in a plain value, and
// spaces at the ends would be trimmed away. The empty case returns first because front() and
// back() need at least one character.
bool needsBraces(const std::wstring& v) {
    if (v.empty()) return false;
    return v.find_first_of(L";{}=") != std::wstring::npos || v.front() == L' ' || v.back() == L' ';
}

} // namespace

// On failure the pairs read before the faulty part stay in *out, so callers must look at the
// result first. Empty text succeeds with no pairs, and repeated keys are all kept in order.
bool parseOdbcString(const std::wstring& text, std::vector<OdbcAttribute>* out, std::wstring* error) {
    out->clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t eq = text.find(L'=', i);
        size_t semi = text.find(L';', i);
        // No "=" before the next semicolon means this part is no pair. Blank parts are skipped, so
        // "A=1;;B=2" gives two pairs, while "A=1;foo" fails and reports foo.
        if (eq == std::wstring::npos || (semi != std::wstring::npos && semi < eq)) {
            std::wstring rest = trimmed(text.substr(i, semi == std::wstring::npos ? std::wstring::npos : semi - i));
            if (!rest.empty()) {
                *error = L"The connection string has a part without \"=\": \"" + rest + L"\".";
                return false;
            }
            if (semi == std::wstring::npos) break;
            i = semi + 1;
            continue;
        }
        OdbcAttribute a;
        a.key = trimmed(text.substr(i, eq - i));
        size_t v = eq + 1;
        while (v < text.size() && text[v] == L' ') ++v;
        // A brace opens a quoted value only as the first character after the spaces. Up to the
        // closing brace, semicolons, equal signs and opening braces are plain characters.
        if (v < text.size() && text[v] == L'{') {
            // A braced value runs to the next single closing brace; "}}" stands for one brace.
            size_t p = v + 1;
            bool closed = false;
            while (p < text.size()) {
                if (text[p] == L'}') {
                    // The doubled brace must be tested before the single one, or the value would
                    // end too soon: "{a}}b}" gives "a}b".
                    if (p + 1 < text.size() && text[p + 1] == L'}') { a.value += L'}'; p += 2; continue; }
                    closed = true;
                    ++p;
                    break;
                }
                a.value += text[p++];
            }
            if (!closed) {
                *error = L"The connection string has a value in braces that is not closed (key \"" + a.key + L"\").";
                return false;
            }
            while (p < text.size() && text[p] == L' ') ++p;
            if (p < text.size() && text[p] != L';') {
                *error = L"The connection string has text after the closing brace of key \"" + a.key + L"\".";
                return false;
            }
            // Here p is at the semicolon or at the end of the text; in the second case i ends up
            // one past the size, which still stops the loop.
            i = p + 1;
        } else {
            size_t end = text.find(L';', v);
            a.value = trimmed(text.substr(v, end == std::wstring::npos ? std::wstring::npos : end - v));
            if (a.value.find(L'}') != std::wstring::npos || a.value.find(L'{') != std::wstring::npos) {
                *error = L"The connection string has an unbalanced brace in the value of key \"" + a.key + L"\".";
                return false;
            }
            i = end == std::wstring::npos ? text.size() : end + 1;
        }
        if (a.key.empty()) {
            *error = L"The connection string has a value without a key.";
            return false;
        }
        out->push_back(std::move(a));
    }
    return true;
}

// Only values that need it are quoted: "a;b" becomes "{a;b}" and "x}y" becomes "{x}}y}". Keys are
// written as they are.
std::wstring buildOdbcString(const std::vector<OdbcAttribute>& attributes) {
    std::wstring s;
    for (const auto& a : attributes) {
        if (!s.empty()) s += L';';
        s += a.key + L'=';
        if (!needsBraces(a.value)) { s += a.value; continue; }
        s += L'{';
        for (wchar_t c : a.value) { s += c; if (c == L'}') s += L'}'; }
        s += L'}';
    }
    return s;
}

// The first of several equal keys wins. An empty result can mean a missing key as well as a key
// with an empty value.
std::wstring attributeValue(const std::vector<OdbcAttribute>& attributes, const wchar_t* key) {
    for (const auto& a : attributes)
        if (sameKey(a.key, key)) return a.value;
    return {};
}

bool isFileKey(const std::wstring& key) { return sameKey(key, L"Database") || sameKey(key, L"DBQ"); }

std::wstring hostPath(const std::wstring& windowsPath) {
    // A separator must follow the colon, so "C:\data\a.db" counts as a drive path, while "C:a.db",
    // which depends on the current directory, is returned unchanged.
    bool drive = windowsPath.size() >= 3 && std::iswalpha(windowsPath[0]) && windowsPath[1] == L':' &&
                 (windowsPath[2] == L'\\' || windowsPath[2] == L'/');
    bool unc = windowsPath.rfind(L"\\\\", 0) == 0;
    if (!drive && !unc) return windowsPath;
    using ToUnix = char*(CDECL*)(LPCWSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    // The function is looked up by name at run time because only Wine's kernel32 exports it; a
    // static import would keep the module from loading on Windows.
    FARPROC entry = kernel ? GetProcAddress(kernel, "wine_get_unix_file_name") : nullptr;
    auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void (*)()>(entry));
    if (!toUnix) return windowsPath;  // Windows itself: the driver reads Windows paths
    char* unix = toUnix(windowsPath.c_str());
    if (!unix) return windowsPath;
    // The host's names are UTF-8.
    int n = MultiByteToWideChar(CP_UTF8, 0, unix, -1, nullptr, 0);
    // With -1 as the input length, n counts the terminator too, so the string gets n - 1
    // characters. The second call then writes its terminator over the one the string already has.
    std::wstring out(n > 0 ? static_cast<size_t>(n - 1) : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, unix, -1, out.data(), n);
    // Wine allocates the returned name on the process heap and leaves it to the caller to free.
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

} // namespace kvoledb
