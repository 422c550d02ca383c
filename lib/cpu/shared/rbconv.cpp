// Value comparison and conversion: comparing across types, changing type in place, numbers, ids,
// texts and automation VARIANTs.
#include "rbutil.h"
#include "rbprivate.h"
#include "rblist.h"
#include "numtext.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>


// ---- Comparison --------------------------------------------------------------------------------

static bool realsEqual(double a, double b, bool exact)
{
    // With exact set, == decides, so a NaN is unequal even to itself; otherwise realeq decides.
    return exact ? a == b : realeq(a, b);
}

// Two interface pointers count as the same object under the COM identity rule: asking one object
// for IID_IUnknown gives the same pointer each time, while pointers to its other interfaces may
// differ. So the raw pointers are compared first as a shortcut, then the IUnknown pointers.
static bool sameObject(IUnknown* a, IUnknown* b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    IUnknown* ia = nullptr;
    IUnknown* ib = nullptr;
    bool same = SUCCEEDED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ia))) &&
                SUCCEEDED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ib))) && ia == ib;
    // Each successful QueryInterface added a reference, so both are given back, also when only the
    // first query succeeded.
    if (ia)
        ia->Release();
    if (ib)
        ib->Release();
    return same;
}

// Narrows down in steps: nulls, voids, the optional strict type test, the optional conversion of
// texts, then a comparison by basic class. Records whose basic classes still differ at the end are
// unequal, so a short 5 and a long 5 do not match, whatever compareType says, because only texts
// are converted.
bool rbeq(const resbuf* a, const resbuf* b, bool exact, bool sameType, bool compareNoValueTypes, bool,
          short compareType)
{
    // Two null records are equal; a null and a real record are not.
    if (!a || !b)
        return !a && !b;
    bool va = a->type == RBVOID || a->type == RBVOIDRUN;
    bool vb = b->type == RBVOID || b->type == RBVOIDRUN;
    // Voids are settled before sameType is looked at, so a single void equals a run, and runs of
    // different lengths equal each other.
    if (va || vb)
        return va && vb;
    if (sameType && a->type != b->type)
        return false;

    // Converted copies live in ca and cb, so the caller's const records are never changed; a and b
    // are merely pointed at the copies.
    resbuf* ca = nullptr;
    resbuf* cb = nullptr;
    if (compareType != RTNONE) {
        short want = dxftypebasic(compareType);
        if (!dxfisc(a, compareType) && !dxfisc(b, compareType) && want != RTSTR) {
            // A number typed as text compares as the column's type.
            if (dxftypebasic(a->type) == RTSTR) {
                ca = rbdup1(a);
                // If the text can't be converted, the copy is dropped and the original text is
                // compared instead. Against a number that gives unequal, since the basic classes
                // then differ.
                if (ca && !rbchangetype(ca, compareType)) {
                    iads_relrb(ca);
                    ca = nullptr;
                }
                if (ca)
                    a = ca;
            }
            if (dxftypebasic(b->type) == RTSTR) {
                cb = rbdup1(b);
                if (cb && !rbchangetype(cb, compareType)) {
                    iads_relrb(cb);
                    cb = nullptr;
                }
                if (cb)
                    b = cb;
            }
        }
    }

    bool eq = false;
    short basic = dxftypebasic(a->type);
    if (basic == dxftypebasic(b->type)) {
        const rbvalue& x = a->value;
        const rbvalue& y = b->value;
        switch (basic) {
        case RTNONE:
            // Types without a value have nothing to compare but their codes, and those matter only
            // when compareNoValueTypes is set.
            eq = !compareNoValueTypes || a->type == b->type;
            break;
        case RTREAL:
            eq = realsEqual(x.real, y.real, exact);
            break;
        case RTPOINT: case RT3DPOINT: {
            // The type of a alone decides whether two or three coordinates count. With two, the
            // third is not looked at.
            int n = dxftypegc(a->type) == RTPOINT ? 2 : 3;
            eq = true;
            for (int i = 0; i < n && eq; ++i)
                eq = realsEqual(x.point[i], y.point[i], exact);
            break;
        }
        case RTSHORT:
            // Between two RBBOOL records any nonzero value is true, so 1 equals -1. If just one
            // side is RBBOOL, the numbers themselves must match.
            if (a->type == RBBOOL && b->type == RBBOOL)
                eq = (x.i16 != 0) == (y.i16 != 0);
            else
                eq = x.i16 == y.i16;
            break;
        case RTSTR: {
            // A null text is treated as an empty one, so the two compare equal. The comparison is
            // case-sensitive.
            const wchar_t* s = x.text ? x.text : L"";
            const wchar_t* t = y.text ? y.text : L"";
            eq = wcscmp(s, t) == 0;
            break;
        }
        case RTENAME: case RTINT64:
            eq = x.i64 == y.i64;
            break;
        case RTLONG:
            eq = x.i32 == y.i32;
            break;
        case RTBINARY:
            // Equal lengths of zero or less match without touching the data. For a positive length
            // both pointers must be set, otherwise the records are unequal and memcmp is not
            // reached.
            eq = x.bin.len == y.bin.len &&
                 (x.bin.len <= 0 || (x.bin.data && y.bin.data && memcmp(x.bin.data, y.bin.data, x.bin.len) == 0));
            break;
        case RTFLOAT:
            eq = exact ? x.f32 == y.f32 : realeq(x.f32, y.f32) && x.f32 == y.f32;
            break;
        case RBIFACE:
            eq = sameObject(x.iface, y.iface);
            break;
        case RBCHAIN:
            // Nested values compare by their content.
            eq = rbeqall(x.chain, y.chain, exact, sameType, compareNoValueTypes);
            break;
        case RBRING:
            // Rings go to their own comparison with the same options. Like nested chains, they do
            // not receive compareType.
            eq = rbleq(x.ring, y.ring, exact, sameType, compareNoValueTypes);
            break;
        default:
            eq = false;
            break;
        }
    }
    // a and b may point at these copies, and x and y refer into them, so they can be released only
    // after eq is settled.
    iads_relrb(ca);
    iads_relrb(cb);
    return eq;
}

// Compares pairwise and requires both chains to end together. Records are paired, not cells: one
// run of three voids against three single voids matches on the first pair, then fails because one
// chain still has records left. RTNONE as compareType means that no text is converted here.
bool rbeqall(const resbuf* a, const resbuf* b, bool exact, bool sameType, bool compareNoValueTypes, bool)
{
    for (; a && b; a = a->next, b = b->next)
        if (!rbeq(a, b, exact, sameType, compareNoValueTypes, false, RTNONE))
            return false;
    return !a && !b;
}

// ---- Numbers and ids ---------------------------------------------------------------------------

bool rbtoint(int* out, const resbuf* rb, bool reals, bool markers, bool text)
{
    if (!rb)
        return false;
    int n;
    switch (dxftypebasic(rb->type)) {
    case RTLONG: n = rb->value.i32; break;
#if !defined(KV_SHARED_ARX) // the plug-in's build converts no handles, 64-bit integers or floats
    // Only the low 32 bits survive the cast: 0x100000005 becomes 5. Use rbentconv where the whole
    // id is needed.
    case RTENAME: case RTINT64: n = static_cast<int>(rb->value.i64); break;
#endif
    case RTSHORT: n = rb->value.i16; break;
    case RTREAL:
        if (!reals)
            return false;
        // The cast cuts towards zero and does not round: 2.7 gives 2 and -2.7 gives -2.
        n = static_cast<int>(rb->value.real);
        break;
#if !defined(KV_SHARED_ARX)
    case RTFLOAT:
        if (!reals)
            return false;
        n = static_cast<int>(rb->value.f32);
        break;
#endif
    case RTSTR:
        if (!text)
            return false;
        // _wtoi reads leading digits and gives 0 when there are none, so "12abc" gives 12 and
        // "abc" gives 0, both reported as success.
        n = rb->value.text ? _wtoi(rb->value.text) : 0;
        break;
    default:
        if (markers && rb->type == RBTRUE)
            n = 1;
        else if (markers && rb->type == RBNIL)
            n = 0;
        else
            return false;
        break;
    }
    // out is written only on success and may be null when the caller just wants to know whether
    // the value converts.
    if (out)
        *out = n;
    return true;
}

int rbint(const resbuf* rb, int defaultValue)
{
    // The default is for null records and classes that rbtoint refuses. A text without digits
    // still yields 0, not the default.
    int n = defaultValue;
    if (!rbtoint(&n, rb, true, true, true))
        return defaultValue;
    return n;
}

// Counterpart of rbtoint for reals: RTREAL and RTFLOAT always convert, the rest need their flag.
// Handles and 64-bit integers have no case here and end in the default branch, which returns false
// for them.
bool rbtoreal(double* out, const resbuf* rb, bool integers, bool markers, bool text, bool points)
{
    if (!rb)
        return false;
    double d;
    switch (dxftypebasic(rb->type)) {
    case RTREAL: d = rb->value.real; break;
    case RTFLOAT: d = rb->value.f32; break;
    case RTLONG:
        if (!integers)
            return false;
        d = rb->value.i32;
        break;
    case RTSHORT:
        if (!integers)
            return false;
        d = rb->value.i16;
        break;
    case RTPOINT: case RT3DPOINT:
        if (!points)
            return false;
        // A point stands for its first coordinate, so (3, 4, 5) gives 3.
        d = rb->value.point[0];
        break;
    case RTSTR:
        if (!text)
            return false;
        d = ::wtofinf(rb->value.text);
        break;
    default:
        if (markers && rb->type == RBTRUE)
            d = 1.0;
        else if (markers && rb->type == RBNIL)
            d = 0.0;
        else
            return false;
        break;
    }
    if (out)
        *out = d;
    return true;
}

// Gives the full 64 bits, which is what separates it from rbtoint. There are no flags: numbers,
// texts and the two markers are all accepted, while classes without a case, such as points, give
// false.
bool rbentconv(unsigned __int64* out, const resbuf* rb)
{
    if (!rb)
        return false;
    unsigned __int64 id;
    switch (dxftypebasic(rb->type)) {
    case RTENAME: case RTINT64: id = static_cast<unsigned __int64>(rb->value.i64); break;
    // The real is cut to a signed 64-bit integer first. A double holds whole numbers exactly only
    // up to 2^53, so larger ids may already have lost low bits before they get here.
    case RTREAL: id = static_cast<unsigned __int64>(static_cast<__int64>(rb->value.real)); break;
    case RTSTR: id = dxfnID(rb->value.text); break;
    // The value is widened with its sign before it becomes unsigned, so -1 turns into
    // 0xFFFFFFFFFFFFFFFF and not 0xFFFFFFFF.
    case RTLONG: id = static_cast<unsigned __int64>(static_cast<__int64>(rb->value.i32)); break;
    case RTSHORT: id = static_cast<unsigned __int64>(static_cast<__int64>(rb->value.i16)); break;
#if !defined(KV_SHARED_ARX) // the plug-in's build converts no floats
    case RTFLOAT: id = static_cast<unsigned __int64>(static_cast<__int64>(static_cast<int>(rb->value.f32))); break;
#endif
    default:
        if (rb->type == RBTRUE)
            id = 1;
        else if (rb->type == RBNIL)
            id = 0;
        else
            return false;
        break;
    }
    if (out)
        *out = id;
    return true;
}

unsigned __int64 dxfID(const resbuf* rb)
{
    // 0 is the answer both for an id of zero and for a record that can't be converted. Callers
    // that must tell these apart have to use rbentconv.
    unsigned __int64 id = 0;
    return rbentconv(&id, rb) ? id : 0;
}

// Writes the id in the form that the record's type already calls for and leaves the type alone.
// Classes other than text, handle and 64-bit integer are refused with the value unchanged.
bool dxfsetID(resbuf* rb, unsigned __int64 id)
{
    if (!rb)
        return false;
    switch (dxftypebasic(rb->type)) {
    case RTSTR: {
        // 64 bits need at most 16 hexadecimal digits, so 24 characters leave room for the
        // terminator.
        wchar_t t[24];
        kvnum::hexText(t, id);
        // The record owns its text, so the old one is freed before the pointer is replaced.
        ifree(rb->value.text);
        rb->value.text = iads_strdup(t);
        return true;
    }
    case RTENAME: case RTINT64:
        rb->value.i64 = static_cast<__int64>(id);
        return true;
    default:
        return false;
    }
}

// ---- Texts -------------------------------------------------------------------------------------

// The value-only text of a record (precision -1, 3-coordinate option), narrow.
static std::string valueText(const resbuf* rb, bool aligned = false)
{
    // Short values are formatted without a heap allocation. The buffer is chosen by the upper
    // bound, not the real length: a bound of 256 still uses the stack, while 257 allocates 258
    // bytes.
    char stack[256];
    int bound = sprintrb1sizemax(rb);
    if (bound <= static_cast<int>(sizeof stack)) {
        int n = rbfmt1(stack, sizeof stack, rb, 3, -1, "", aligned, true);
        return std::string(stack, n);
    }
    std::string buf(bound + 1, 0);
    int n = rbfmt1(buf.data(), bound + 1, rb, 3, -1, "", aligned, true);
    // The string was sized by the bound, so it is cut to the length actually written; otherwise
    // trailing zero bytes would count as text.
    buf.resize(n);
    return buf;
}

// Returns a terminated copy from iads_malloc that the caller must free, or null when memory runs
// out. len counts bytes, so the source needs no terminator.
static wchar_t* ansiWiden(const char* text, int len)
{
    // The first call only measures. An empty text skips it because MultiByteToWideChar treats a
    // length of 0 as an error.
    int n = len ? MultiByteToWideChar(CP_ACP, 0, text, len, nullptr, 0) : 0;
    wchar_t* w = static_cast<wchar_t*>(iads_malloc((static_cast<size_t>(n > 0 ? n : len) + 1) * sizeof(wchar_t)));
    if (!w)
        return nullptr;
    if (n > 0) {
        MultiByteToWideChar(CP_ACP, 0, text, len, w, n);
        // With an explicit length MultiByteToWideChar writes no terminator, so it is added here,
        // in the extra element allocated above.
        w[n] = 0;
    } else {
        for (int i = 0; i < len; ++i)
            w[i] = static_cast<unsigned char>(text[i]);
        w[len] = 0;
    }
    return w;
}

// On success *out is a new text that the caller owns and frees with ifree; a null text in the
// record comes out as an empty string.
bool rbwcsconv(wchar_t** out, const resbuf* rb)
{
    if (!out || !rb)
        return false;
    // Every text-class record gives its text as it is; formatting it would pass it through UTF-8
    // and the ANSI code page and garble every character beyond ASCII.
    if (dxftypebasic(rb->type) == RTSTR) {
        *out = iads_strdup(rb->value.text ? rb->value.text : L"");
        return *out != nullptr;
    }
    std::string t = valueText(rb);
    *out = ansiWiden(t.data(), static_cast<int>(t.size()));
    return *out != nullptr;
}

// Narrow counterpart of rbwcsconv with the same ownership: the caller frees *out. Texts go
// straight to the ANSI code page, other classes through valueText.
bool rbstrconv(char** out, const resbuf* rb)
{
    if (!out || !rb)
        return false;
    if (dxftypebasic(rb->type) == RTSTR) {
        const wchar_t* w = rb->value.text ? rb->value.text : L"";
        // The length -1 makes the call include the terminator, so n is the whole buffer size. If
        // the conversion fails, n is 0 and the result is a one-byte empty string, still reported
        // as success.
        int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
        *out = static_cast<char*>(iads_malloc(n > 0 ? n : 1));
        if (!*out)
            return false;
        if (n > 0)
            WideCharToMultiByte(CP_ACP, 0, w, -1, *out, n, nullptr, nullptr);
        else
            **out = 0;
        return true;
    }
    std::string t = valueText(rb);
    *out = static_cast<char*>(iads_memdup(t.c_str(), t.size() + 1));
    return *out != nullptr;
}

bool rbvariant(VARIANT* out, const resbuf* rb)
{
    if (!out)
        return false;
    // Initialising before the null test leaves the caller with an empty VARIANT it can clear even
    // when the function returns false.
    VariantInit(out);
    if (!rb)
        return false;
    switch (dxftypebasic(rb->type)) {
    case RTNONE: out->vt = VT_NULL; break;
    case RTREAL: out->vt = VT_R8; out->dblVal = rb->value.real; break;
    case RTSHORT: out->vt = VT_I2; out->iVal = rb->value.i16; break;
    case RTENAME: case RTINT64: out->vt = VT_I8; out->llVal = rb->value.i64; break;
    case RTLONG: out->vt = VT_I4; out->lVal = rb->value.i32; break;
    case RTFLOAT: out->vt = VT_R4; out->fltVal = rb->value.f32; break;
    case RTBINARY: {
        int len = rb->value.bin.data ? rb->value.bin.len : 0;
        // Binary without data still becomes an array, with zero elements, so the caller can rely
        // on the VT_ARRAY type.
        SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, len > 0 ? len : 0);
        if (!sa)
            return false;
        if (len > 0) {
            void* data = nullptr;
            if (SUCCEEDED(SafeArrayAccessData(sa, &data))) {
                memcpy(data, rb->value.bin.data, len);
                SafeArrayUnaccessData(sa);
            }
        }
        // From here the VARIANT owns the array, and VariantClear destroys it.
        out->vt = VT_ARRAY | VT_UI1;
        out->parray = sa;
        break;
    }
    // Texts, points and the remaining classes travel as a string made by rbwcsconv.
    default: {
        wchar_t* text = nullptr;
        rbwcsconv(&text, rb);
        out->vt = VT_BSTR;
        // SysAllocString makes its own copy, so the temporary text is freed right after. If
        // rbwcsconv failed, text is still null and an empty string is passed.
        out->bstrVal = SysAllocString(text ? text : L"");
        ifree(text);
        break;
    }
    }
    return true;
}

// Returns a pointer into the record itself, not a copy, so it is valid only until the value is
// changed or freed. Texts and binary give their separate block, which may be null; other classes
// give the address of the value.
void* rbvalptr(resbuf* rb)
{
    if (!rb)
        return nullptr;
    switch (dxftypebasic(rb->type)) {
    case RTSTR: return rb->value.text;
    case RTBINARY: return rb->value.bin.data;
    default: return &rb->value;
    }
}

// Size in bytes that goes with the pointer from rbvalptr; rbchangetype uses the pair to turn a
// value into binary.
int rbvalsize(const resbuf* rb)
{
    if (!rb)
        return 0;
    switch (dxftypebasic(rb->type)) {
    case RTREAL: case RTENAME: case RTINT64: return 8;
    case RTPOINT: return 16;
    case RT3DPOINT: return 24;
    case RTSHORT: return 2;
    case RTLONG: case RTFLOAT: case RBIFACE: return 4;
    case RTSTR: return rb->value.text ? 2 * static_cast<int>(wcslen(rb->value.text)) + 1 : 1;
    case RTBINARY: return rb->value.bin.len;
    // 0 tells rbchangetype that there are no bytes to take, and it then makes an empty binary
    // value.
    default: return 0;
    }
}

// ---- Type change -------------------------------------------------------------------------------

bool rbchangetype(resbuf* rb, short type)
{
    if (!rb)
        return false;
    if (rb->type == type)
        return true;
    short from = dxftypebasic(rb->type);
    short to = dxftypebasic(type);
    // Within one basic class the stored value has the same layout, so only the code is replaced.
    // This comes before the delimiter test, which therefore does not apply from text to text.
    if (from == to) {
        rb->type = type;
        return true;
    }
    // A text containing the delimiter that dxfcdelim gives for the target type is refused before
    // anything is changed.
    if (from == RTSTR && rb->value.text && wcsstr(rb->value.text, dxfcdelim(type)))
        return false;
    // This copy is shallow: old.text is the same pointer that rb holds. Every branch must
    // therefore finish reading old before it calls rbfreeval.
    const rbvalue old = rb->value;
    const short oldType = rb->type;
    // Looks at the saved type, because rb->type is overwritten during the change.
    auto isTrue = [&] { return oldType == RBTRUE; };

    switch (to) {
    case RTNONE:
        rbfreeval(rb, false);
        rb->type = type;
        return true;
    case RTREAL: case RTFLOAT: {
        double d = 0.0;
        switch (from) {
        case RTREAL: d = old.real; break;
        case RTPOINT: case RT3DPOINT: d = old.point[0]; break;
        case RTFLOAT: d = old.f32; break;
        case RTLONG: d = old.i32; break;
        case RTSHORT: d = old.i16; break;
        case RTSTR: d = ::wtofinf(old.text); break;
        // Classes without a case here count as 1 if the record was RBTRUE and as 0 otherwise.
        default: d = isTrue() ? 1.0 : 0.0; break;
        }
        rbfreeval(rb, false);
        rb->type = type;
        if (to == RTREAL)
            rb->value.real = d;
        else
            rb->value.f32 = static_cast<float>(d);
        return true;
    }
    case RTSHORT: case RTLONG: case RTINT64: {
        // A 64-bit target keeps all 64 bits of a handle, 64-bit integer, real or text.
        __int64 n = 0;
        switch (from) {
        case RTLONG: n = old.i32; break;
        case RTENAME: case RTINT64: n = to == RTINT64 ? old.i64 : static_cast<int>(old.i64); break;
        case RTSHORT: n = old.i16; break;
        case RTREAL:
            // Converting a real outside the target's range is undefined in C++, so such values
            // become 0, and NaN too, because its comparison is false. For a 32-bit or 16-bit
            // target 3.9 gives 3 and 3e9 gives 0.
            if (to == RTINT64)
                n = std::fabs(old.real) < 9.2e18 ? static_cast<__int64>(old.real) : 0;
            else
                n = std::fabs(old.real) < 2147483648.0 ? static_cast<int>(old.real) : 0;
            break;
        case RTFLOAT:
            if (to == RTINT64)
                n = std::fabs(old.f32) < 9.2e18f ? static_cast<__int64>(old.f32) : 0;
            else
                n = std::fabs(old.f32) < 2147483648.0f ? static_cast<int>(old.f32) : 0;
            break;
        case RTSTR:
            n = old.text ? (to == RTINT64 ? _wtoi64(old.text) : _wtoi(old.text)) : 0;
            break;
        default: n = isTrue() ? 1 : 0; break;
        }
        rbfreeval(rb, false);
        rb->type = type;
        // Narrowing to 16 bits keeps the low part: 70000 is stored as 4464.
        if (to == RTSHORT)
            rb->value.i16 = static_cast<short>(n);
        else if (to == RTLONG)
            rb->value.i32 = static_cast<int>(n);
        else
            rb->value.i64 = n;
        return true;
    }
    case RTPOINT: case RT3DPOINT: {
        double p[3] = {0, 0, 0};
        // The record gets this type, not the requested one, so callers must read rb->type after
        // the call. A text for which wtopoint reports one dimension ends up as RTREAL, one with
        // two as RTPOINT.
        short result = RT3DPOINT;
        const double nan = std::nan("");
        switch (from) {
        case RTSTR: {
            int dims = 3;
            ::wtopoint(p, old.text ? old.text : L"", &dims);
            result = dims == 1 ? RTREAL : dims == 2 ? RTPOINT : RT3DPOINT;
            break;
        }
        case RT3DPOINT: p[0] = old.point[0]; p[1] = old.point[1]; p[2] = old.point[2]; break;
        // Coordinates the source does not have are filled with NaN, which keeps them distinct from
        // a real 0.
        case RTPOINT: p[0] = old.point[0]; p[1] = old.point[1]; p[2] = nan; break;
        case RTREAL: p[0] = old.real; p[1] = nan; p[2] = nan; break;
        default: break;
        }
        rbfreeval(rb, false);
        rb->type = result;
        if (result == RTREAL)
            rb->value.real = p[0];
        else
            memcpy(rb->value.point, p, sizeof p);
        return true;
    }
    case RTSTR: {
        wchar_t* text = nullptr;
        // The text is built while rb still has its old value, so a failure here leaves the record
        // as it was.
        if (!rbwcsconv(&text, rb))
            return false;
        rbfreeval(rb, false);
        rb->type = type;
        rb->value.text = text;
        return true;
    }
    case RTENAME: {
        // The id must be read before the value is freed, as a text source is parsed from the
        // record's own memory. A value that can't be converted becomes id 0.
        unsigned __int64 id = dxfID(rb);
        rbfreeval(rb, false);
        rb->type = type;
        rb->value.i64 = static_cast<__int64>(id);
        return true;
    }
    case RTBINARY:
        // Non-text values become their raw bytes in memory order, so a short gives two bytes.
        // Texts leave the switch and are parsed instead.
        if (from != RTSTR) {
            int size = rbvalsize(rb);
            char* data = size > 0 ? static_cast<char*>(iads_memdup(rbvalptr(rb), size)) : nullptr;
            rbfreeval(rb, false);
            rb->type = type;
            rb->value.bin.data = data;
            rb->value.bin.len = data ? size : 0;
            // clen follows len as everywhere else, so AutoCAD sees the bytes too.
            rb->value.bin.clen = static_cast<short>(rb->value.bin.len);
            return true;
        }
        break;
    case RBIFACE:
        // rbfreeval runs before the refusal, so unlike after the other refusals the caller can't
        // count on the old value here.
        rbfreeval(rb, true);
        return false;
    default:
        break;
    }
    // Binary from text, nested types: through the text form.
    char* narrow = nullptr;
    if (!rbstrconv(&narrow, rb))
        return false;
    // Builds a one-record text, the type code on the first line and the value on the second: code
    // 310 with "0AFF" gives "310\n0AFF". sscanrb1 then parses it by the rules for that code.
    std::string text = std::to_string(type) + "\n" + narrow;
    ifree(narrow);
    resbuf* parsed = sscanrb1(text.c_str(), "\n", false, nullptr, false, false);
    if (!parsed)
        return false;
    // Only now is the old value given up, so a failed parse leaves rb intact. rbmoveval empties
    // parsed, so releasing it next does not free what rb has just received.
    rbmoveval(rb, parsed, true);
    iads_relrb(parsed);
    return true;
}
