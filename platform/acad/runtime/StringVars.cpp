// The string system variables the hand-over commands read; a host or test sets them.
#include <cwchar>
#include <map>
#include "Runtime.h"
#include "acedvars.h"

namespace {

struct NoCase {
    bool operator()(const std::wstring& a, const std::wstring& b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
};

std::map<std::wstring, std::wstring, NoCase>& vars()
{
    static std::map<std::wstring, std::wstring, NoCase> known{{L"ONLINEUSERID", L""}};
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
    result->restype = RTSTR;
    result->resval.rstring = _wcsdup(it->second.c_str());
    return result->resval.rstring ? RTNORM : RTERROR;
}

int acedSetVar(const wchar_t* name, const resbuf* value)
{
    if (!name || !value || value->restype != RTSTR || !value->resval.rstring)
        return RTERROR;
    auto it = vars().find(name);
    if (it == vars().end())
        return RTERROR;
    it->second = value->resval.rstring;
    return RTNORM;
}

void acutDelString(wchar_t*& text)
{
    free(text);
    text = nullptr;
}
