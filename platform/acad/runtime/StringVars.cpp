// The system variables the hand-over commands read (strings and shorts); a host or test sets them.
#include <cwchar>
#include <map>
#include "AdsValue.h"
#include "Runtime.h"
#include "acedvars.h"

namespace {

// Orders names without regard to case, so DwgName and DWGNAME reach the same entry.
struct NoCase {
    bool operator()(const std::wstring& a, const std::wstring& b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
};

// The type decides which of the two values counts: text for a string, value for a short.
struct Var {
    short type;
    std::wstring text;
    short value;
};

std::map<std::wstring, Var, NoCase>& vars()
{
    // The set of names is fixed: both functions below look names up with find, so an unknown one
    // is refused and not added.
    static std::map<std::wstring, Var, NoCase> known{
        {L"ONLINEUSERID", {kvrt::kRtStr, L"", 0}}, {L"DWGPREFIX", {kvrt::kRtStr, L"", 0}}, {L"DWGNAME", {kvrt::kRtStr, L"Drawing1.dwg", 0}},
        {L"DWGTITLED", {kvrt::kRtShort, L"", 0}},  {L"ISAVEBAK", {kvrt::kRtShort, L"", 1}}, {L"CMDDIA", {kvrt::kRtShort, L"", 1}},
        {L"DBMOD", {kvrt::kRtShort, L"", 0}}};
    return known;
}

} // namespace

int acedGetVar(const wchar_t* name, resbuf* result)
{
    if (!name || !result)
        return RTERROR;
    auto it = vars().find(name);
    if (it == vars().end())
        return RTERROR;
    result->rbnext = nullptr;
    result->restype = it->second.type;
    if (it->second.type == kvrt::kRtShort) {
        result->resval.rint = it->second.value;
        return RTNORM;
    }
    // The caller owns this copy and releases it with acutDelString, which frees memory from the
    // same allocator.
    result->resval.rstring = _wcsdup(it->second.text.c_str());
    return result->resval.rstring ? RTNORM : RTERROR;
}

int acedSetVar(const wchar_t* name, const resbuf* value)
{
    if (!name || !value)
        return RTERROR;
    auto it = vars().find(name);
    // A value of another type is refused before anything is stored, so a variable keeps its type.
    if (it == vars().end() || value->restype != it->second.type)
        return RTERROR;
    if (value->restype == kvrt::kRtShort) {
        it->second.value = value->resval.rint;
        return RTNORM;
    }
    if (!value->resval.rstring)
        return RTERROR;
    it->second.text = value->resval.rstring;
    return RTNORM;
}

void acutDelString(wchar_t*& text)
{
    free(text);
    // Clearing the caller's pointer makes a second call harmless, because freeing null does
    // nothing.
    text = nullptr;
}
