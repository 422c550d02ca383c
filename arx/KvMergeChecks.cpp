// The looks the merge takes before it changes the drawing: the patch's paths against the drawing's
// name, and an appended record against the object that holds its handle in the drawing.
#include "KvMergeChecks.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <unordered_map>
#include "PATCHINFO.h"
#include "acedads.h"
#include "rb.h"

namespace {

// The file name of a path without its folder and extension.
std::wstring titleOf(const wchar_t* path)
{
    std::wstring name = path;
    size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        name.erase(0, slash + 1);
    size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0)
        name.resize(dot);
    return name;
}

bool titleMatches(const std::wstring& candidate, const std::wstring& title)
{
    if (title.empty() || candidate.size() < title.size() || _wcsnicmp(candidate.c_str(), title.c_str(), title.size()))
        return false;
    return candidate.size() == title.size() || !iswalnum(candidate[title.size()]);
}

const wchar_t* chainType(const resbuf* chain)
{
    for (const resbuf* rb = chain; rb; rb = rb->next)
        if ((rb->type == RTDXF0 || rb->type == 0) && rb->value.text)
            return rb->value.text;
    return nullptr;
}

bool closeTo(double a, double b)
{
    if (a == b || (std::isnan(a) && std::isnan(b)))
        return true;
    return std::fabs(a - b) <= 1e-9 * std::fmax(1.0, std::fmax(std::fabs(a), std::fabs(b)));
}

// A 2-D point of the patch (its Z not a number) matches the drawing's point whatever Z that holds.
bool sameValue(const resbuf* a, const resbuf* b)
{
    const rbvalue &x = a->value, &y = b->value;
    switch (dxftypebasic(a->type)) {
    case RTSTR: return wcscmp(x.text ? x.text : L"", y.text ? y.text : L"") == 0;
    case RTREAL: case RBANGLE: return closeTo(x.real, y.real);
    case RTFLOAT: return closeTo(x.f32, y.f32);
    case RTPOINT: return closeTo(x.point[0], y.point[0]) && closeTo(x.point[1], y.point[1]);
    case RT3DPOINT:
        return closeTo(x.point[0], y.point[0]) && closeTo(x.point[1], y.point[1]) &&
               (std::isnan(x.point[2]) || std::isnan(y.point[2]) || closeTo(x.point[2], y.point[2]));
    case RTSHORT: return x.i16 == y.i16;
    case RTLONG: return x.i32 == y.i32;
    case RTINT64: return x.i64 == y.i64;
    case RTBINARY:
        return x.bin.len == y.bin.len && (x.bin.len <= 0 || memcmp(x.bin.data, y.bin.data, (size_t)x.bin.len) == 0);
    default: return true;
    }
}

// The n-th item (from 1) of a code in a chain.
const resbuf* nthOf(const resbuf* chain, short code, int n)
{
    for (const resbuf* rb = chain; rb; rb = rb->next)
        if (rb->type == code && --n == 0)
            return rb;
    return nullptr;
}

// Every value the record gives, at its occurrence, is the object's: the handle, the owner, the
// references (the merge links them anew), the reactor groups and the extended data are left out.
bool sameValues(const resbuf* record, const resbuf* object)
{
    std::unordered_map<short, int> seen;
    for (const resbuf* rb = record; rb; rb = rb->next) {
        const int n = ++seen[rb->type];
        if (rb->type == -3 || rb->type >= 1000)
            break;
        if (rb->type == RTDXF0 || rb->type == 5 || rb->type == 105 || rb->type == 102 || dxfisID(rb->type, n - 1))
            continue;
        const resbuf* held = nthOf(object, rb->type, n);
        if (!held || !sameValue(rb, held))
            return false;
    }
    return true;
}

} // namespace

bool PatchNamesDrawing(const PATCHINFO& info, const std::wstring& drawingName)
{
    const std::wstring drawingTitle = titleOf(drawingName.c_str());
    for (int index : {info.iDrawing, info.iPatch, info.iBase})
        if (index >= 0 && index < info.asPath.GetSize() && titleMatches(titleOf(info.asPath[index]), drawingTitle))
            return true;
    return false;
}

CString PatchBaseName(const PATCHINFO& info)
{
    int index = info.iBase >= 0 ? info.iBase : info.iDrawing;
    if (index < 0 || index >= info.asPath.GetSize())
        return CString();
    CString path = info.asPath[index];
    int slash = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
    return path.Mid(slash + 1);
}

bool SameObject(const resbuf* record, const resbuf* object)
{
    const wchar_t* type = chainType(object);
    const wchar_t* wanted = chainType(record);
    return type && wanted && _wcsicmp(type, wanted) == 0 && sameValues(record, object);
}

HandleUse AppendedHandleUse(const resbuf* record, const wchar_t* handle, CString* heldBy)
{
    ads_name name{};
    if (!handle || !*handle || acdbHandEnt(handle, name) != RTNORM)
        return HandleUse::Free;
    resbuf* object = acdbEntGet(name);
    const wchar_t* type = chainType(object);
    if (heldBy)
        *heldBy = type ? type : L"object";
    bool same = SameObject(record, object);
    acutRelRb(object);
    return same ? HandleUse::Same : HandleUse::Other;
}
