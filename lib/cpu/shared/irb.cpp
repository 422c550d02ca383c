// IRb: the chain owner.
#include "irb.h"
#include "rbprivate.h"
#include <cmath>
#include <cstring>

// Owns a singly linked chain of typed resbuf records through one pointer, m_rb, which is null when
// the object is empty. Constructors and assignments turn a C++ value into a chain with
// iads_buildlist or the helpers below, and assignments pass it to replaceWith, which drops the old
// chain. Conversions read the first record, while editing methods relink, copy or overwrite
// records found by position or type code. A chain has one owner, so a method either duplicates
// what it is given or takes it over.
IMPLEMENT_SERIAL(IRb, CObject, 1)

namespace {

// The text is duplicated, so the caller keeps its own buffer. nullToEmpty decides whether a null
// text becomes an empty string or is passed on as null.
resbuf* textRecord(short type, const wchar_t* text, bool nullToEmpty)
{
    resbuf* rb = iads_newrb(type);
    if (rb)
        rb->value.text = iads_strdup(text ? text : (nullToEmpty ? L"" : nullptr));
    return rb;
}

resbuf* ansiTextRecord(const char* text)
{
    resbuf* rb = iads_newrb(RTSTR);
    if (!rb)
        return nullptr;
    CStringW wide(text ? text : "");
    rb->value.text = iads_strdup(wide.GetString());
    return rb;
}

// Picks the record type from the VARIANT's tag. A VT_UI1 of 200 is passed on as 200, since bVal is
// unsigned. A null result leaves the new IRb empty.
resbuf* fromVariant(const VARIANT& v)
{
    switch (v.vt) {
    case VT_NULL: return iads_buildlist(RBNIL, 0);
    case VT_I2: return iads_buildlist(RBSMALL, static_cast<int>(v.iVal), 0);
    case VT_UI1: return iads_buildlist(RBSMALL, static_cast<int>(v.bVal), 0);
    case VT_I4: return iads_buildlist(RTLONG, static_cast<int>(v.lVal), 0);
    case VT_ERROR: return iads_buildlist(RTLONG, static_cast<int>(v.scode), 0);
    case VT_R4: return iads_buildlist(RTFLOAT, static_cast<double>(v.fltVal), 0);
    // A double stays a double: stored as a float it would lose half its digits.
    case VT_R8: return iads_buildlist(RTREAL, v.dblVal, 0);
    case VT_BSTR: return textRecord(RBWSTR, v.bstrVal, false);
    case VT_BOOL: return iads_buildlist(RBBOOL, static_cast<int>(v.boolVal), 0);
    case VT_I8: return iads_buildlist(RTINT64, static_cast<__int64>(v.llVal), 0);
    case VT_ARRAY | VT_UI1: {
        SAFEARRAY* sa = v.parray;
        if (!sa || SafeArrayGetDim(sa) != 1)
            return nullptr;
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(sa, &data)))
            return nullptr;
        // The elements are single bytes, so their count is also the byte length. The array stays
        // locked until the record is built, because data must not be read after
        // SafeArrayUnaccessData.
        int len = static_cast<int>(sa->rgsabound[0].cElements);
        resbuf* rb = iads_buildlist(RTBINARY, len, data, 0);
        SafeArrayUnaccessData(sa);
        return rb;
    }
    default: {
        VARIANT text;
        VariantInit(&text);
        // Types without a case of their own, such as VT_DATE, are kept as text. The result goes to
        // a separate VARIANT, so v is left unchanged despite the const_cast.
        if (FAILED(VariantChangeType(&text, const_cast<VARIANT*>(&v), 0, VT_BSTR)))
            return nullptr;
        resbuf* rb = textRecord(RBWSTR, text.bstrVal, false);
        VariantClear(&text);
        return rb;
    }
    }
}

} // namespace

// ---- Construction ------------------------------------------------------------------------------

IRb::IRb() : m_rb(nullptr) {}
IRb::IRb(const IRb& other) : m_rb(rbdupall(other.m_rb)) {}
IRb::IRb(const resbuf* chain) : m_rb(rbdupall(chain)) {}
#if defined(KV_SHARED_ARX)
IRb::IRb(const resbuf* first, const resbuf* second) : m_rb(rbdupall(first))
{
    resbuf* tail = rbdupall(second);
    rbadd(&m_rb, &tail);
}
#endif
IRb::IRb(resbuf** chain) : m_rb(nullptr)
{
    if (chain) {
        m_rb = *chain;
        *chain = nullptr;
    }
}
IRb::IRb(short value) : m_rb(iads_buildlist(RTSHORT, static_cast<int>(value), 0)) {}
// Plain char may be unsigned, depending on compiler settings; going through signed char makes the
// byte 0xFF arrive as -1 either way.
IRb::IRb(char value) : m_rb(iads_buildlist(RBSMALL, static_cast<int>(static_cast<signed char>(value)), 0)) {}
IRb::IRb(long value) : m_rb(iads_buildlist(RTLONG, static_cast<int>(value), 0)) {}
IRb::IRb(__int64 value) : m_rb(iads_buildlist(RTINT64, value, 0)) {}
IRb::IRb(double value) : m_rb(iads_buildlist(RTREAL, value, 0)) {}
IRb::IRb(bool value) : m_rb(iads_buildlist(RBBOOL, value ? 1 : 0, 0)) {}
IRb::IRb(double* point) : m_rb(iads_buildlist(RT3DPOINT, point, 0)) {}
IRb::IRb(const wchar_t* text) : m_rb(textRecord(RTSTR, text, true)) {}
IRb::IRb(wchar_t* const text) : m_rb(textRecord(RTSTR, text, false)) {}
IRb::IRb(const CStringW& text) : m_rb(textRecord(RTSTR, text.GetString(), true)) {}
IRb::IRb(const char* text) : m_rb(ansiTextRecord(text)) {}
IRb::IRb(const CStringA& text) : m_rb(ansiTextRecord(text.GetString())) {}
IRb::IRb(IUnknown* object) : m_rb(iads_buildlist(RBIFACE, object, 0)) {}
IRb::IRb(const TIMESTAMP_STRUCT& stamp) : m_rb(iads_buildlist(RBSTAMP, &stamp, 0)) {}
IRb::IRb(const VARIANT& value) : m_rb(fromVariant(value)) {}

IRb::~IRb()
{
    iads_relrb(m_rb);
}

// ---- Assignment --------------------------------------------------------------------------------

static IRb& replaceWith(IRb& irb, resbuf* chain)
{
    // The new chain is built before this call, so assigning from a text or record inside the
    // object's own chain reads it before it is freed here. The chain passed in must not be part of
    // the one being released.
    iads_relrb(irb.m_rb);
    irb.m_rb = chain;
    return irb;
}

IRb& IRb::operator=(const IRb& other)
{
    return this == &other ? *this : replaceWith(*this, rbdupall(other.m_rb));
}
IRb& IRb::operator=(const resbuf* chain)
{
    return chain == m_rb ? *this : replaceWith(*this, rbdupall(chain));
}
IRb& IRb::operator=(resbuf** chain)
{
    // chain may be the address of this object's own m_rb; clearing it would then lose the chain,
    // so nothing is done.
    if (!chain || *chain == m_rb)
        return *this;
    replaceWith(*this, *chain);
    *chain = nullptr;
    return *this;
}
IRb& IRb::operator=(const char* text) { return replaceWith(*this, ansiTextRecord(text)); }
IRb& IRb::operator=(const CStringA& text) { return replaceWith(*this, ansiTextRecord(text.GetString())); }
// Makes an RBWSTR record, whereas the constructor for the same text makes RTSTR. A lookup by type
// code has to allow for both.
IRb& IRb::operator=(const wchar_t* text) { return replaceWith(*this, textRecord(RBWSTR, text, true)); }
IRb& IRb::operator=(const CStringW& text) { return replaceWith(*this, textRecord(RBWSTR, text.GetString(), true)); }
// Null becomes an empty text here, while the matching constructor keeps it null.
IRb& IRb::operator=(wchar_t* const text) { return replaceWith(*this, textRecord(RTSTR, text, true)); }
IRb& IRb::operator=(char value)
{
    return replaceWith(*this, iads_buildlist(RBSMALL, static_cast<int>(static_cast<signed char>(value)), 0));
}
IRb& IRb::operator=(short value) { return replaceWith(*this, iads_buildlist(RTSHORT, static_cast<int>(value), 0)); }
IRb& IRb::operator=(long value) { return replaceWith(*this, iads_buildlist(RTLONG, static_cast<int>(value), 0)); }
IRb& IRb::operator=(float value) { return replaceWith(*this, iads_buildlist(RTFLOAT, static_cast<double>(value), 0)); }
IRb& IRb::operator=(double value) { return replaceWith(*this, iads_buildlist(RTREAL, value, 0)); }
IRb& IRb::operator=(double* point) { return replaceWith(*this, iads_buildlist(RT3DPOINT, point, 0)); }
IRb& IRb::operator=(bool value) { return replaceWith(*this, iads_buildlist(RBBOOL, value ? 1 : 0, 0)); }
// Stores the timestamp as the constructor does (assignment used to leave the value unchanged).
IRb& IRb::operator=(const TIMESTAMP_STRUCT& stamp) { return replaceWith(*this, iads_buildlist(RBSTAMP, &stamp, 0)); }

IRb& IRb::operator+=(const IRb& other)
{
    append(other);
    return *this;
}

// ---- Conversions -------------------------------------------------------------------------------

IRb::operator resbuf() const
{
    // The copy is shallow: its next pointer and any text still belong to this object's chain, so
    // it can be read while that chain lives but must not be released. An empty object gives a
    // zeroed record of type RTNONE.
    resbuf copy{};
    copy.type = RTNONE;
    if (m_rb)
        copy = *m_rb;
    return copy;
}

IRb::operator VARIANT() const
{
    VARIANT v;
    VariantInit(&v);
    if (m_rb)
        rbvariant(&v, m_rb);
    return v;
}

IRb::operator CStringW() const { return rbstring(m_rb, 0); }
IRb::operator CStringA() const { return CStringA(rbstring(m_rb, 0).GetString()); }

static int toInt(const resbuf* rb)
{
    int n = 0;
    return rbtoint(&n, rb, true, true, true) ? n : 0;
}

IRb::operator char() const { return static_cast<char>(toInt(m_rb)); }
IRb::operator short() const { return static_cast<short>(toInt(m_rb)); }
IRb::operator int() const { return toInt(m_rb); }
IRb::operator long() const { return toInt(m_rb); }
IRb::operator bool() const { return toInt(m_rb) != 0; }

IRb::operator __int64() const
{
    if (!m_rb)
        return 0;
    // All 64 bits of handles, 64-bit integers, large reals and texts.
    switch (dxftypebasic(m_rb->type)) {
    case RTENAME: case RTINT64:
        return m_rb->value.i64;
    case RTREAL:
        // 9.2e18 lies just under 2^63 (about 9.223e18), beyond which the cast is undefined. So
        // 1e19 gives 0, and so does NaN, for which the comparison fails; 3.9 gives 3.
        return std::fabs(m_rb->value.real) < 9.2e18 ? static_cast<__int64>(m_rb->value.real) : 0;
    case RTFLOAT:
        return std::fabs(m_rb->value.f32) < 9.2e18f ? static_cast<__int64>(m_rb->value.f32) : 0;
    case RTSTR:
        return m_rb->value.text ? _wtoi64(m_rb->value.text) : 0;
    default:
        return toInt(m_rb);
    }
}

static double toReal(const resbuf* rb)
{
    double d = 0;
    return rbtoreal(&d, rb, true, true, true, true) ? d : 0;
}

IRb::operator float() const { return static_cast<float>(toReal(m_rb)); }
IRb::operator double() const { return toReal(m_rb); }

IRb::operator IUnknown*() const
{
    return m_rb && dxftypebasic(m_rb->type) == RBIFACE ? m_rb->value.iface : nullptr;
}

IRb::operator resbuf*() const { return m_rb; }

// A text record is copied into the BSTR directly, a null text as an empty one. Other types go
// through rbstrconv, whose narrow result is widened and then freed with ifree.
IRb::operator wchar_t*() const
{
    if (!m_rb)
        return nullptr;
    if (dxftypebasic(m_rb->type) == RTSTR)
        return SysAllocString(m_rb->value.text ? m_rb->value.text : L"");
    char* narrow = nullptr;
    if (!rbstrconv(&narrow, m_rb))
        return nullptr;
    BSTR text = SysAllocString(CStringW(narrow).GetString());
    ifree(narrow);
    return text;
}

IRb::operator const wchar_t*() const { return rbstr(m_rb); }

IRb::operator const double*() const
{
    if (!m_rb)
        return nullptr;
    short basic = dxftypebasic(m_rb->type);
    return basic == RTPOINT || basic == RT3DPOINT ? m_rb->value.point : nullptr;
}

// ---- Editing -----------------------------------------------------------------------------------

// Links chain before position n (records counted without runs); appends for -1 or past the end.
static void insertChain(resbuf** head, resbuf* chain, int n)
{
    if (!chain)
        return;
    if (!*head) {
        *head = chain;
        return;
    }
    if (n == 0) {
        rblast(chain)->next = *head;
        *head = chain;
        return;
    }
    resbuf* prev = nullptr;
    // For n = 2 on A B C, at is C and prev is B, which gives A B chain C. Position 0 was handled
    // above because it has no previous record.
    resbuf* at = n > 0 ? rbfindnth(*head, n, false, &prev) : nullptr;
    if (!at) {
        rbadd(head, &chain);
        return;
    }
    rblast(chain)->next = at;
    prev->next = chain;
}

void IRb::add(const IRb& source, int n) { insertChain(&m_rb, rbdupall(source.m_rb), n); }

void IRb::add(IRb* source, int n)
{
    if (!source || source == this)
        return;
    resbuf* chain = source->m_rb;
    source->m_rb = nullptr;
    insertChain(&m_rb, chain, n);
}

void IRb::append(const IRb& other)
{
    resbuf* copy = rbdupall(other.m_rb);
    rbadd(&m_rb, &copy);
}

void IRb::append(resbuf** chain)
{
    // Appending a chain to itself would close it into a loop that no walk could finish.
    if (chain && *chain != m_rb)
        rbadd(&m_rb, chain);
}

void IRb::append(IRb* other)
{
    if (other && other != this)
        rbadd(&m_rb, &other->m_rb);
}

// Extends the last record where it can. With runs on, three calls on an empty chain give first an
// RBVOID, then an RBVOIDRUN of 2, then a run of 3, still in one record.
void IRb::appendvoid(bool runs)
{
    resbuf* last = rblast(m_rb);
    if (runs && last && last->type == RBVOIDRUN) {
        ++last->value.i32;
    } else if (runs && last && last->type == RBVOID) {
        last->type = RBVOIDRUN;
        last->value.i32 = 2;
    } else {
        resbuf* v = iads_newrb(RBVOID);
        rbadd(&m_rb, &v);
    }
}

void IRb::attach(resbuf** chain)
{
    if (!chain)
        return;
    // An equal pointer means the chain is already held; replacing it would free it and keep the
    // dangling pointer.
    if (*chain != m_rb)
        replaceWith(*this, *chain);
    *chain = nullptr;
}

void IRb::attachdirect(resbuf* chain)
{
    if (chain != m_rb)
        replaceWith(*this, chain);
}

resbuf* IRb::getrb(bool release)
{
    resbuf* chain = m_rb;
    if (release)
        m_rb = nullptr;
    return chain;
}

void IRb::empty() { replaceWith(*this, nullptr); }
bool IRb::isempty() const { return m_rb == nullptr; }

static IRb single(const resbuf* rb)
{
    IRb out;
    out.m_rb = rbdup1(rb);
    return out;
}

IRb IRb::find(int code) const { return single(rbfind(m_rb, static_cast<short>(code))); }
IRb IRb::find(int code, int n) const
{
    // n counts from 1. The check has to precede the cast, which would turn -1 into 4294967295.
    return n < 1 ? IRb() : single(rbfindn(m_rb, static_cast<short>(code), static_cast<unsigned>(n)));
}
bool IRb::bfind(int code, int n) const
{
    return n >= 1 && rbfindn(m_rb, static_cast<short>(code), static_cast<unsigned>(n)) != nullptr;
}

IRb IRb::nth(int position, bool countRuns) const
{
    resbuf* rb = position >= 0 ? rbfindnth(m_rb, position, countRuns) : nullptr;
    IRb out;
    out.m_rb = rbdup1(rb, countRuns);
    // The position fell inside a run, so the copy stands for one cell and must not carry the run's
    // count.
    if (out.m_rb && countRuns && rb->type == RBVOIDRUN)
        out.m_rb->value.i32 = 0;
    return out;
}

int IRb::type(int position, bool countRuns) const
{
    resbuf* rb = position >= 0 ? rbfindnth(m_rb, position, countRuns) : nullptr;
    if (!rb)
        return RTNONE;
    return countRuns && rb->type == RBVOIDRUN ? static_cast<int>(RBVOID) : rb->type;
}

int IRb::length(bool countRuns, bool) const { return rblen(m_rb, countRuns); }
resbuf* IRb::last() const { return rblast(m_rb); }

bool IRb::isvoid(bool all) const
{
    if (!m_rb)
        return false;
    // With all false the loop ends after the first record. An RBVOIDRUN does not count as void
    // here, and neither does an empty chain.
    for (const resbuf* rb = m_rb; rb; rb = all ? rb->next : nullptr)
        if (rb->type != RBVOID)
            return false;
    return true;
}

bool IRb::del(int code, int n)
{
    if (n < 1)
        return false;
    resbuf* prev = nullptr;
    resbuf* rb = rbfindn(m_rb, static_cast<short>(code), static_cast<unsigned>(n), &prev);
    if (!rb)
        return false;
    if (prev)
        prev->next = rb->next;
    else
        m_rb = rb->next;
    // iads_relrb frees a whole chain, so without this cut the records after the deleted one would
    // go too.
    rb->next = nullptr;
    iads_relrb(rb);
    return true;
}

bool IRb::delat(int position, bool countRuns, IRb* receiver, bool leaveVoid)
{
    resbuf* removed = nullptr;
    bool ok = rbdelat(&m_rb, position, countRuns, receiver ? &removed : nullptr, leaveVoid);
    if (receiver && removed)
        receiver->attach(&removed);
    return ok;
}

void IRb::exchange(long n, long m)
{
    if (n < 0 || m < 0)
        return;
    resbuf* a = rbfindnth(m_rb, n, false);
    resbuf* b = rbfindnth(m_rb, m, false);
    if (!a || !b || a == b)
        return;
    // Contents are swapped and links left alone, so neighbouring records and the head of the chain
    // need no special case.
    std::swap(a->type, b->type);
    std::swap(a->value, b->value);
}

bool IRb::set(const IRb& value, int type, int n)
{
    if (!value.m_rb)
        return false;
    resbuf* copy = rbdup1(value.m_rb);
    if (!copy)
        return false;
    if (type != RTNONE && !rbchangetype(copy, static_cast<short>(type))) {
        iads_relrb(copy);
        return false;
    }
    // 0 means there was no record to overwrite, so the copy is appended. rbadd then clears copy,
    // leaving the release below nothing to free; after an overwrite, that release disposes of the
    // copy. The default n of -1 addresses every record of the type.
    if (rbsetn(m_rb, copy, static_cast<unsigned>(n)) == 0)
        rbadd(&m_rb, &copy);
    iads_relrb(copy);
    return true;
}

void IRb::setall(const IRb& other)
{
    // A record overwrites every record of its type code, so if other holds several of one type,
    // the last wins. Merging (RTSHORT 5)(RTSHORT 6) into (RTSHORT 1) gives (RTSHORT 6).
    for (const resbuf* rb = other.m_rb; rb; rb = rb->next)
        if (rbsetn(m_rb, rb, static_cast<unsigned>(-1)) == 0) {
            resbuf* copy = rbdup1(rb);
            rbadd(&m_rb, &copy);
        }
}

void IRb::setat(const IRb& value, int position, bool countRuns)
{
    if (value.m_rb)
        rbsetat(m_rb, value.m_rb, position, countRuns);
}

void IRb::setat(IRb* value, int position)
{
    // value must hold exactly one record. An empty or longer chain, or a position without a
    // record, leaves both objects unchanged.
    if (!value || !value->m_rb || value->m_rb->next || position < 0)
        return;
    resbuf* rb = rbfindnth(m_rb, position, false);
    if (rb)
        rbmoveval(rb, value->m_rb, true);
}

void IRb::setvoid(int n) { replaceWith(*this, rbvoid(n, false)); }

int IRb::subst(IRb value, int type, int n)
{
    if (!value.m_rb)
        return 0;
    if (type != RTNONE) {
        // The type may change only within one basic type; otherwise nothing is substituted. value
        // is the method's own copy, so the caller's record keeps its type. Unlike set, a missing
        // type is not appended.
        if (dxftypebasic(static_cast<short>(type)) != dxftypebasic(value.m_rb->type))
            return 0;
        value.m_rb->type = static_cast<short>(type);
    }
    return rbsetn(m_rb, value.m_rb, static_cast<unsigned>(n));
}

void IRb::princ() const { rbprinc(m_rb, 0); }
void IRb::print() const { rbprint(m_rb); }

bool IRb::operator==(const IRb& other) const { return rbeqall(m_rb, other.m_rb, false, true, false); }
bool IRb::operator!=(const IRb& other) const { return !(*this == other); }

// ---- Archive -----------------------------------------------------------------------------------

void IRb::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        arprintrb(ar, m_rb, 3, -1, "\r\n", false);
    } else {
        // The old chain has to go first, because m_rb is overwritten below without being released.
        empty();
        m_rb = arscanrb(ar, "\n", 268435456u, false);
    }
}

CArchive& operator<<(CArchive& ar, IRb& rb)
{
    rb.Serialize(ar);
    return ar;
}

CArchive& operator>>(CArchive& ar, IRb& rb)
{
    rb.Serialize(ar);
    return ar;
}
