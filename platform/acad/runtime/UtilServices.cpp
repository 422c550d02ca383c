// System variables, the support-path file search and the user-break poll of the command line.
#include <cstdlib>
#include <cwchar>
#include <map>
#include "Runtime.h"
#include "acutil.h"

namespace kvutilrt {

// AutoCAD's record layout (next pointer, 16-bit type, value union), which the plug-in's value model
// shares; the runtime reads and fills the records through this view.
struct Record {
    Record* next;
    short type;
    union {
        double real;
        double point[3];
        short i16;
        int i32;
        wchar_t* text;
    } value;
};
static_assert(sizeof(Record) == 40, "record layout");

// Result types of the records the variables travel in.
enum : short { kReal = 5001, kPoint2 = 5002, kShort = 5003, kText = 5005, kPoint3 = 5009, kLong = 5010 };

struct Variable {
    short type = kShort;
    double numbers[3] = {};
    int integer = 0;
    std::wstring text;
};

std::wstring upper(const wchar_t* name)
{
    std::wstring key(name);
    for (wchar_t& c : key)
        if (c >= L'a' && c <= L'z') c = (wchar_t)(c - L'a' + L'A');
    return key;
}

std::map<std::wstring, Variable>& variables()
{
    static std::map<std::wstring, Variable> table = [] {
        std::map<std::wstring, Variable> initial;
        Variable prefix;
        prefix.type = kText;
        prefix.text = kvrt::programFolder() + L"\\";
        initial[L"ACADPREFIX"] = prefix;
        return initial;
    }();
    return table;
}

bool isFile(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring fullPath(const std::wstring& path)
{
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (!n) return path;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    full.resize(n);
    return full;
}

// The folders a bare or relative name is looked for in, after the current folder.
std::vector<std::wstring> searchFolders()
{
    std::vector<std::wstring> folders;
    auto it = variables().find(L"ACADPREFIX");
    std::wstring path = it != variables().end() ? it->second.text : std::wstring();
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        if (end > start) folders.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    folders.push_back(kvrt::programFolder());
    return folders;
}

bool absolute(const std::wstring& name)
{
    return name.size() > 1 && (name[1] == L':' || (name[0] == L'\\' && name[1] == L'\\'));
}

volatile LONG g_userBreak = 0;

} // namespace kvutilrt

int acedGetVar(const wchar_t* name, resbuf* result)
{
    if (!name || !result) return RTERROR;
    auto it = kvutilrt::variables().find(kvutilrt::upper(name));
    if (it == kvutilrt::variables().end()) return RTERROR;
    const kvutilrt::Variable& v = it->second;
    kvutilrt::Record* rb = reinterpret_cast<kvutilrt::Record*>(result);
    rb->next = nullptr;
    rb->type = v.type;
    switch (v.type) {
    case kvutilrt::kText:
        rb->value.text = static_cast<wchar_t*>(malloc((v.text.size() + 1) * sizeof(wchar_t)));
        if (!rb->value.text) return RTERROR;
        wmemcpy(rb->value.text, v.text.c_str(), v.text.size() + 1);
        break;
    case kvutilrt::kShort: rb->value.i16 = (short)v.integer; break;
    case kvutilrt::kLong: rb->value.i32 = v.integer; break;
    case kvutilrt::kReal: rb->value.real = v.numbers[0]; break;
    default: for (int i = 0; i < 3; ++i) rb->value.point[i] = v.numbers[i];
    }
    return RTNORM;
}

int acedSetVar(const wchar_t* name, const resbuf* value)
{
    if (!name || !*name || !value) return RTERROR;
    const kvutilrt::Record* rb = reinterpret_cast<const kvutilrt::Record*>(value);
    kvutilrt::Variable v;
    v.type = rb->type;
    switch (rb->type) {
    case kvutilrt::kText: v.text = rb->value.text ? rb->value.text : L""; break;
    case kvutilrt::kShort: v.integer = rb->value.i16; break;
    case kvutilrt::kLong: v.integer = rb->value.i32; break;
    case kvutilrt::kReal: v.numbers[0] = rb->value.real; break;
    case kvutilrt::kPoint2:
    case kvutilrt::kPoint3:
        for (int i = 0; i < 3; ++i) v.numbers[i] = rb->value.point[i];
        break;
    default: return RTERROR;
    }
    kvutilrt::variables()[kvutilrt::upper(name)] = v;
    return RTNORM;
}

void acutDelString(wchar_t*& text)
{
    free(text);
    text = nullptr;
}

int acedFindFile(const wchar_t* name, wchar_t* result, size_t length)
{
    if (!name || !*name || !result || !length) return RTERROR;
    result[0] = L'\0';
    std::wstring given(name);
    std::vector<std::wstring> candidates{kvutilrt::fullPath(given)};
    if (!kvutilrt::absolute(given))
        for (const std::wstring& folder : kvutilrt::searchFolders())
            candidates.push_back(kvutilrt::fullPath(folder + L"\\" + given));
    for (const std::wstring& candidate : candidates) {
        if (!kvutilrt::isFile(candidate)) continue;
        if (candidate.size() >= length) return RTERROR;
        wmemcpy(result, candidate.c_str(), candidate.size() + 1);
        return RTNORM;
    }
    return RTERROR;
}

int acedUsrBrk()
{
    return InterlockedExchange(&kvutilrt::g_userBreak, 0) ? 1 : 0;
}

void kvstandin::setUserBreak()
{
    InterlockedExchange(&kvutilrt::g_userBreak, 1);
}
