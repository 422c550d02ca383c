/*
 * Converts values between the cells of a row and the memory an OLE DB client binds, in both
 * directions, and maps ODBC column types to OLE DB types. On the way out, common targets are
 * written straight from the cell, while the remaining types take a detour through a VARIANT and
 * the system's own conversions. On the way in, a client value is reduced to one of the few cell
 * kinds, with numbers that a 64-bit integer cannot hold exactly kept as decimal text. Variant
 * conversions use the invariant locale, so a decimal point means the same on every machine.
 * Results are reported as a status per value, and text and byte lengths are counted in bytes.
 */
#include "DataConvert.h"
#include "ByteStream.h"
#include <oledberr.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace kvoledb {

namespace {

std::wstring isoDate(const SQL_DATE_STRUCT& d) {
    wchar_t b[32];
    swprintf(b, 32, L"%04d-%02u-%02u", d.year, d.month, d.day);
    return b;
}

std::wstring isoTime(unsigned h, unsigned m, unsigned s) {
    wchar_t b[32];
    swprintf(b, 32, L"%02u:%02u:%02u", h, m, s);
    return b;
}

std::wstring isoStamp(const SQL_TIMESTAMP_STRUCT& t) {
    std::wstring s = isoDate(SQL_DATE_STRUCT{t.year, t.month, t.day}) + L' ' + isoTime(t.hour, t.minute, t.second);
    // The fraction is in billionths of a second, so it is padded to nine digits before the
    // trailing zeros go: 120000000 prints as ".12". Since the value is not zero, the trimming
    // stops at a digit other than zero. A zero fraction adds nothing, not even the dot.
    if (t.fraction) {
        wchar_t b[16];
        swprintf(b, 16, L".%09lu", static_cast<unsigned long>(t.fraction));
        std::wstring f = b;
        while (f.back() == L'0') f.pop_back();
        s += f;
    }
    return s;
}

std::wstring guidText(const GUID& g) {
    // The text form of a GUID is 38 characters with its braces, so 40 leaves room for the
    // terminator.
    wchar_t b[40] = {};
    StringFromGUID2(g, b, 40);
    return b;
}

// Seventeen digits are enough to read any double back exactly, but they make 0.1 print as
// 0.10000000000000001. Trying 15 and then 16 digits first gives "0.1", and one third comes out
// with 16 digits.
std::wstring realText(double r) {
    wchar_t b[40];
    swprintf(b, 40, L"%.17g", r);
    // The shortest form that reads back the same value.
    for (int p = 15; p < 17; ++p) {
        wchar_t t[40];
        swprintf(t, 40, L"%.*g", p, r);
        if (wcstod(t, nullptr) == r) return t;
    }
    return b;
}

// Copies variable-length data into a fixed client buffer. *length gets the full size even when the
// copy is cut, so the client can tell how much room it needs. Ten bytes of UTF-16 text into a
// buffer of 8 leave room for 6, so three characters and a terminator are written, the length says
// 10 and the status is truncated.
DBSTATUS copyOut(const void* src, size_t size, void* value, DBLENGTH maxLength, DBLENGTH* length, bool text,
                 size_t unit) {
    if (length) *length = size;
    if (!value) return DBSTATUS_S_OK;
    size_t room = text ? (maxLength >= unit ? maxLength - unit : 0) : maxLength;
    // Rounding down to whole units keeps half a character out of the buffer: 7 bytes for UTF-16
    // text leave 5 after the terminator, of which 4 are used.
    size_t n = std::min(size, room - room % unit);
    if (n) memcpy(value, src, n);
    if (text && maxLength >= unit) memset(static_cast<uint8_t*>(value) + n, 0, unit);
    return n < size ? DBSTATUS_S_TRUNCATED : DBSTATUS_S_OK;
}

// The number of bytes written is the size of T, so the argument must have exactly the type the
// client bound. No maximum length is checked here; the client's buffer has to hold the whole
// value. Using memcpy means that the buffer needs no particular alignment.
template <class T> DBSTATUS store(void* value, DBLENGTH* length, T v) {
    if (value) memcpy(value, &v, sizeof v);
    if (length) *length = sizeof v;
    return DBSTATUS_S_OK;
}

DBSTATUS statusOfVariantFailure(HRESULT hr) {
    return hr == DISP_E_OVERFLOW ? DBSTATUS_E_DATAOVERFLOW : DBSTATUS_E_CANTCONVERTVALUE;
}

// DECIMAL to DB_NUMERIC, with the scale the decimal has.
DB_NUMERIC numericOf(const DECIMAL& d) {
    // A DECIMAL has 96 bits of magnitude and DB_NUMERIC has 128, so the upper four bytes must stay
    // zero from this initialisation. 1.23 becomes the magnitude 123 with scale 2.
    DB_NUMERIC n{};
    n.precision = 38;
    n.scale = d.scale;
    // The two types mark signs in opposite ways: DB_NUMERIC uses 1 for positive, DECIMAL uses 0.
    n.sign = d.sign ? 0 : 1;
    uint64_t lo = d.Lo64;
    uint32_t hi = d.Hi32;
    memcpy(n.val, &lo, 8);
    memcpy(n.val + 8, &hi, 4);
    return n;
}

DECIMAL decimalOf(const DB_NUMERIC& n) {
    DECIMAL d{};
    d.scale = n.scale;
    d.sign = n.sign ? 0 : DECIMAL_NEG;
    uint64_t lo = 0;
    uint32_t hi = 0;
    memcpy(&lo, n.val, 8);
    memcpy(&hi, n.val + 8, 4);
    d.Lo64 = lo;
    d.Hi32 = hi;
    return d;
}

std::wstring decimalText(const DECIMAL& d) {
    VARIANT v, t;
    VariantInit(&v);
    VariantInit(&t);
    v.vt = VT_DECIMAL;
    v.decVal = d;
    std::wstring s;
    if (SUCCEEDED(VariantChangeTypeEx(&t, &v, LOCALE_INVARIANT, 0, VT_BSTR))) s = t.bstrVal;
    VariantClear(&t);
    return s;
}

bool fitsBinding(const void* value) { return value != nullptr; }

// The general route for types without a case of their own in cellToClient. The system converts the
// variant, and its failure is reported as an overflow or as a value that cannot be converted.
DBSTATUS viaVariant(const Row& row, size_t column, DBTYPE wType, void* value, DBLENGTH* length) {
    VARIANT v, t;
    VariantInit(&t);
    if (FAILED(cellToVariant(row, column, &v))) return DBSTATUS_E_CANTCONVERTVALUE;
    // DBTYPE_NUMERIC has no variant type of its own, so it is converted as VT_DECIMAL and repacked
    // below. The other types handled in the switch have the same number in both enumerations.
    VARTYPE target = wType == DBTYPE_NUMERIC ? static_cast<VARTYPE>(VT_DECIMAL) : static_cast<VARTYPE>(wType);
    HRESULT hr = VariantChangeTypeEx(&t, &v, LOCALE_INVARIANT, 0, target);
    VariantClear(&v);
    if (FAILED(hr)) return statusOfVariantFailure(hr);
    DBSTATUS st = DBSTATUS_S_OK;
    switch (wType) {
    case DBTYPE_I1: st = store(value, length, t.cVal); break;
    case DBTYPE_UI1: st = store(value, length, t.bVal); break;
    case DBTYPE_I2: st = store(value, length, t.iVal); break;
    case DBTYPE_UI2: st = store(value, length, t.uiVal); break;
    case DBTYPE_I4: st = store(value, length, t.lVal); break;
    case DBTYPE_UI4: st = store(value, length, t.ulVal); break;
    case DBTYPE_I8: st = store(value, length, t.llVal); break;
    case DBTYPE_UI8: st = store(value, length, t.ullVal); break;
    case DBTYPE_R4: st = store(value, length, t.fltVal); break;
    case DBTYPE_R8: st = store(value, length, t.dblVal); break;
    case DBTYPE_CY: st = store(value, length, t.cyVal); break;
    case DBTYPE_BOOL: st = store(value, length, t.boolVal); break;
    case DBTYPE_DATE: st = store(value, length, t.date); break;
    case DBTYPE_DECIMAL: st = store(value, length, t.decVal); break;
    case DBTYPE_NUMERIC: st = store(value, length, numericOf(t.decVal)); break;
    case DBTYPE_ERROR: st = store(value, length, t.scode); break;
    default: st = DBSTATUS_E_CANTCONVERTVALUE;
    }
    VariantClear(&t);
    return st;
}

// Brings each date or time cell to one form, so that callers can take the parts they need. A time
// alone gets 30 December 1899, day zero of an OLE DATE, so that its DATE value is just the
// fraction of a day. Only text reaches the range check at the end; kinds that hold neither text
// nor a date or time give false.
bool stampOf(const Row& row, const Cell& c, SQL_TIMESTAMP_STRUCT* out) {
    *out = SQL_TIMESTAMP_STRUCT{};
    if (c.kind == CellKind::Timestamp) { *out = c.stamp; return true; }
    if (c.kind == CellKind::Date) { out->year = c.date.year; out->month = c.date.month; out->day = c.date.day; return true; }
    if (c.kind == CellKind::Time) {
        out->year = 1899; out->month = 12; out->day = 30;
        out->hour = c.time.hour; out->minute = c.time.minute; out->second = c.time.second;
        return true;
    }
    if (c.kind != CellKind::Text) return false;
    // ISO text: "YYYY-MM-DD", "HH:MM:SS" or both, with an optional fraction.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    const wchar_t* t = row.text(c);
    // %n is not counted in the result, so 3 means a complete date, and used then says where the
    // time may begin. The time is optional: if the second scan matches nothing, its fields stay
    // zero.
    if (swscanf(t, L"%d-%d-%d%n", &y, &mo, &d, &used) == 3) {
        t += used;
        swscanf(t, L"%*[ T]%d:%d:%d%n", &h, &mi, &s, &used);
    } else if (swscanf(t, L"%d:%d:%d", &h, &mi, &s) != 3) {
        return false;
    } else {
        y = 1899; mo = 12; d = 30;
    }
    out->year = static_cast<SQLSMALLINT>(y); out->month = static_cast<SQLUSMALLINT>(mo); out->day = static_cast<SQLUSMALLINT>(d);
    out->hour = static_cast<SQLUSMALLINT>(h); out->minute = static_cast<SQLUSMALLINT>(mi); out->second = static_cast<SQLUSMALLINT>(s);
    const wchar_t* dot = wcschr(row.text(c), L'.');
    // Only a dot after the first colon starts a fraction, so a dot in a text without a time is not
    // taken for one.
    if (dot && wcschr(row.text(c), L':') && dot > wcschr(row.text(c), L':')) {
        std::wstring f = dot + 1;
        // Digits are cut or padded to nine to give billionths: "12:30:05.25" yields "25", then
        // "250000000". When nothing follows the digits the search returns npos, and the minimum
        // turns that into 9.
        f = f.substr(0, std::min<size_t>(f.find_first_not_of(L"0123456789"), 9));
        f.resize(9, L'0');
        out->fraction = static_cast<SQLUINTEGER>(wcstoul(f.c_str(), nullptr, 10));
    }
    // Seconds up to 61 pass, which leaves room for leap seconds.
    return out->month >= 1 && out->month <= 12 && out->day >= 1 && out->day <= 31 && out->hour < 24 &&
           out->minute < 60 && out->second < 62;
}

} // namespace

// Null and empty text both give an empty string, so a caller that must tell them apart checks the
// cell's kind first, as cellToClient does. The column must exist; it is not checked here.
std::wstring cellText(const Row& row, size_t column) {
    const Cell& c = row.cells[column];
    switch (c.kind) {
    case CellKind::Null: return {};
    case CellKind::Int: return std::to_wstring(c.i);
    case CellKind::Bool: return c.i ? L"True" : L"False";
    case CellKind::Real: return realText(c.r);
    case CellKind::Text:
    case CellKind::Decimal: return row.textOf(column);
    case CellKind::Bytes: {
        static const wchar_t hex[] = L"0123456789ABCDEF";
        std::wstring s;
        const uint8_t* b = row.data(c);
        // Two digits a byte, high half first: the bytes 10 and 255 give "0AFF".
        for (uint32_t i = 0; i < c.length; ++i) { s += hex[b[i] >> 4]; s += hex[b[i] & 15]; }
        return s;
    }
    case CellKind::Date: return isoDate(c.date);
    case CellKind::Time: return isoTime(c.time.hour, c.time.minute, c.time.second);
    case CellKind::Timestamp: return isoStamp(c.stamp);
    case CellKind::Guid: return guidText(c.guid);
    }
    return {};
}

// *out is initialised, not cleared, so anything it held before is not released. After success the
// caller owns the string or array inside and has to call VariantClear.
HRESULT cellToVariant(const Row& row, size_t column, VARIANT* out) {
    VariantInit(out);
    const Cell& c = row.cells[column];
    switch (c.kind) {
    case CellKind::Null: out->vt = VT_NULL; return S_OK;
    case CellKind::Int:
        // Uses the narrower type when the value fits, since many automation clients handle VT_I4
        // better than VT_I8; 2147483648 is the first positive value to become VT_I8.
        if (c.i >= INT32_MIN && c.i <= INT32_MAX) { out->vt = VT_I4; out->lVal = static_cast<LONG>(c.i); }
        else { out->vt = VT_I8; out->llVal = c.i; }
        return S_OK;
    case CellKind::Real: out->vt = VT_R8; out->dblVal = c.r; return S_OK;
    case CellKind::Bool: out->vt = VT_BOOL; out->boolVal = c.i ? VARIANT_TRUE : VARIANT_FALSE; return S_OK;
    case CellKind::Decimal: {
        VARIANT text;
        VariantInit(&text);
        text.vt = VT_BSTR;
        text.bstrVal = SysAllocStringLen(row.text(c), c.length / 2);
        HRESULT hr = VariantChangeTypeEx(out, &text, LOCALE_INVARIANT, 0, VT_DECIMAL);
        // A number too large for a DECIMAL's 96 bits is kept as a double, which gives up digits to
        // save the range.
        if (FAILED(hr)) hr = VariantChangeTypeEx(out, &text, LOCALE_INVARIANT, 0, VT_R8);
        VariantClear(&text);
        return hr;
    }
    case CellKind::Bytes: {
        SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, c.length);
        if (!a) return E_OUTOFMEMORY;
        void* p = nullptr;
        SafeArrayAccessData(a, &p);
        if (c.length) memcpy(p, row.data(c), c.length);
        SafeArrayUnaccessData(a);
        out->vt = VT_ARRAY | VT_UI1;
        out->parray = a;
        return S_OK;
    }
    case CellKind::Date:
    case CellKind::Time:
    case CellKind::Timestamp: {
        SQL_TIMESTAMP_STRUCT t;
        // The result can be ignored because stampOf accepts these three kinds without a check. The
        // zero in the structure below is the day of the week, which the conversion to a DATE does
        // not use.
        stampOf(row, c, &t);
        SYSTEMTIME st{static_cast<WORD>(t.year), static_cast<WORD>(t.month), 0, static_cast<WORD>(t.day),
                      static_cast<WORD>(t.hour), static_cast<WORD>(t.minute), static_cast<WORD>(t.second),
                      static_cast<WORD>(t.fraction / 1000000)};
        out->vt = VT_DATE;
        return SystemTimeToVariantTime(&st, &out->date) ? S_OK : DISP_E_OVERFLOW;
    }
    case CellKind::Text:
    case CellKind::Guid: {
        std::wstring s = c.kind == CellKind::Text ? std::wstring() : guidText(c.guid);
        out->vt = VT_BSTR;
        out->bstrVal = c.kind == CellKind::Text ? SysAllocStringLen(row.text(c), c.length / 2)
                                                : SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
        return S_OK;
    }
    }
    return E_FAIL;
}

// Writes one cell in the type the client bound. Either pointer may be null when that part is not
// bound. With DBTYPE_BYREF, value receives a pointer instead of the data, and memOwner decides
// whether that is a fresh CoTaskMem copy, which the client frees, or memory that stays the
// provider's.
DBSTATUS cellToClient(const Row& row, size_t column, DBTYPE wType, void* value, DBLENGTH maxLength,
                      DBLENGTH* length, DWORD memOwner) {
    const Cell& c = row.cells[column];
    // Null is settled before the type is looked at, so it gives the same status for every binding
    // and leaves the value untouched.
    if (c.kind == CellKind::Null) {
        if (length) *length = 0;
        return DBSTATUS_S_ISNULL;
    }
    bool byref = (wType & DBTYPE_BYREF) != 0;
    DBTYPE base = wType & ~DBTYPE_BYREF;
    bool clientOwned = memOwner == DBMEMOWNER_CLIENTOWNED;
    switch (base) {
    case DBTYPE_WSTR: {
        std::wstring own;
        const wchar_t* text = nullptr;
        size_t bytes = 0;
        // Text and decimal cells already hold UTF-16, so they are used in place; other kinds are
        // formatted into a local string first.
        if (c.kind == CellKind::Text || c.kind == CellKind::Decimal) {
            text = row.text(c);
            bytes = c.length;
        } else {
            own = cellText(row, column);
            text = own.c_str();
            bytes = own.size() * 2;
        }
        if (!byref) return copyOut(text, bytes, value, maxLength, length, true, 2);
        if (length) *length = bytes;
        if (!value) return DBSTATUS_S_OK;
        if (!clientOwned && own.empty() && text) {
            *static_cast<const wchar_t**>(value) = text;  // the row's own storage, terminated
            return DBSTATUS_S_OK;
        }
        auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes + 2));
        if (!copy) return DBSTATUS_E_CANTCONVERTVALUE;
        memcpy(copy, text, bytes);
        copy[bytes / 2] = 0;
        *static_cast<wchar_t**>(value) = copy;
        return clientOwned ? DBSTATUS_S_OK : DBSTATUS_E_CANTCONVERTVALUE;
    }
    case DBTYPE_STR: {
        std::wstring w = cellText(row, column);
        // The first call only measures. Characters that the system's ANSI code page lacks are
        // replaced, so this conversion can lose text.
        int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
        std::string s(static_cast<size_t>(n), '\0');
        if (n) WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
        if (!byref) return copyOut(s.data(), s.size(), value, maxLength, length, true, 1);
        // The narrow string is local to this block, so there is no lasting memory to point a
        // provider-owned binding at.
        if (!clientOwned) return DBSTATUS_E_CANTCONVERTVALUE;
        if (length) *length = s.size();
        if (!value) return DBSTATUS_S_OK;
        char* copy = static_cast<char*>(CoTaskMemAlloc(s.size() + 1));
        if (!copy) return DBSTATUS_E_CANTCONVERTVALUE;
        memcpy(copy, s.c_str(), s.size() + 1);
        *static_cast<char**>(value) = copy;
        return DBSTATUS_S_OK;
    }
    case DBTYPE_BSTR: {
        std::wstring w = cellText(row, column);
        // The length is that of the bound pointer, not of the text. The client owns the BSTR and
        // frees it with SysFreeString.
        if (length) *length = sizeof(BSTR);
        if (value) *static_cast<BSTR*>(value) = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
        return DBSTATUS_S_OK;
    }
    case DBTYPE_BYTES: {
        // A text cell gives its raw UTF-16 bytes, so "AB" is four bytes long; other kinds have no
        // byte form here. No terminator is added.
        if (c.kind != CellKind::Bytes && c.kind != CellKind::Text) return DBSTATUS_E_CANTCONVERTVALUE;
        if (!byref) return copyOut(row.data(c), c.length, value, maxLength, length, false, 1);
        if (length) *length = c.length;
        if (!value) return DBSTATUS_S_OK;
        // The client gets a pointer into the row, without a copy, so it is good only for as long
        // as the row keeps its storage.
        if (!clientOwned) {
            *static_cast<const uint8_t**>(value) = row.data(c);
            return DBSTATUS_S_OK;
        }
        // Asking for at least one byte gives an empty value a real pointer, so a null result can
        // only mean that memory ran out.
        void* copy = CoTaskMemAlloc(std::max<size_t>(c.length, 1));
        if (!copy) return DBSTATUS_E_CANTCONVERTVALUE;
        memcpy(copy, row.data(c), c.length);
        *static_cast<void**>(value) = copy;
        return DBSTATUS_S_OK;
    }
    case DBTYPE_IUNKNOWN: {
        if (c.kind != CellKind::Bytes && c.kind != CellKind::Text) return DBSTATUS_E_CANTCONVERTVALUE;
        if (length) *length = c.length;
        if (value) *static_cast<IUnknown**>(value) = static_cast<ISequentialStream*>(new ByteStream(row.data(c), c.length));
        return DBSTATUS_S_OK;
    }
    case DBTYPE_VARIANT: {
        if (length) *length = sizeof(VARIANT);
        if (!value) return DBSTATUS_S_OK;
        return SUCCEEDED(cellToVariant(row, column, static_cast<VARIANT*>(value))) ? DBSTATUS_S_OK
                                                                                  : DBSTATUS_E_CANTCONVERTVALUE;
    }
    case DBTYPE_DBDATE:
    case DBTYPE_DBTIME:
    case DBTYPE_DBTIMESTAMP: {
        SQL_TIMESTAMP_STRUCT t;
        // All three targets are cut from one stamp: a timestamp bound as DBTYPE_DBTIME loses its
        // date and fraction, and a time bound as DBTYPE_DBDATE gives 30 December 1899.
        if (!stampOf(row, c, &t)) return DBSTATUS_E_CANTCONVERTVALUE;
        if (base == DBTYPE_DBDATE) return store(value, length, DBDATE{t.year, t.month, t.day});
        if (base == DBTYPE_DBTIME) return store(value, length, DBTIME{t.hour, t.minute, t.second});
        return store(value, length, DBTIMESTAMP{t.year, t.month, t.day, t.hour, t.minute, t.second, t.fraction});
    }
    case DBTYPE_GUID: {
        if (c.kind == CellKind::Guid) return store(value, length, c.guid);
        GUID g;
        // Text is expected in the braced form that guidText writes.
        if (c.kind != CellKind::Text || FAILED(CLSIDFromString(const_cast<wchar_t*>(row.text(c)), &g)))
            return DBSTATUS_E_CANTCONVERTVALUE;
        return store(value, length, g);
    }
    case DBTYPE_I4:
        if (c.kind == CellKind::Int) {
            // The check precedes the cast, which would otherwise wrap: 3000000000 is reported as
            // an overflow and nothing is stored. Cells of other kinds leave the switch and are
            // converted through a variant.
            if (c.i < INT32_MIN || c.i > INT32_MAX) return DBSTATUS_E_DATAOVERFLOW;
            return store(value, length, static_cast<int32_t>(c.i));
        }
        break;
    case DBTYPE_I8:
        if (c.kind == CellKind::Int) return store(value, length, c.i);
        break;
    case DBTYPE_R8:
        if (c.kind == CellKind::Real) return store(value, length, c.r);
        // Integers beyond 2 to the power of 53 are rounded to the nearest double: 9007199254740993
        // becomes 9007199254740992.
        if (c.kind == CellKind::Int) return store(value, length, static_cast<double>(c.i));
        break;
    default:
        break;
    }
    // With neither value nor length bound the client wants only the status, so the conversion is
    // skipped and success is reported.
    if (fitsBinding(value) || length) return viaVariant(row, column, base, value, length);
    return DBSTATUS_S_OK;
}

// Reads one bound value into a cell. A length of all one bits means that the text is terminated
// and has to be measured. The cell is reset before anything else, so it holds no leftover value
// when the input is null or refused.
DBSTATUS clientToCell(DBTYPE wType, const void* value, DBLENGTH length, DBSTATUS status, Row* row, size_t column) {
    Cell& c = row->cells[column];
    c = Cell();
    if (status == DBSTATUS_S_ISNULL) return DBSTATUS_S_OK;
    bool byref = (wType & DBTYPE_BYREF) != 0;
    DBTYPE base = wType & ~DBTYPE_BYREF;
    if (byref) {
        if (!value) return DBSTATUS_E_BADACCESSOR;
        // A by-reference binding holds the address of the data, so one step is followed here and
        // the cases below see plain data. The null test after it also catches a null address
        // stored in the binding.
        value = *static_cast<const void* const*>(value);
    }
    if (!value && base != DBTYPE_EMPTY && base != DBTYPE_NULL) return DBSTATUS_E_BADACCESSOR;
    auto asInt = [&](int64_t v) { c.kind = CellKind::Int; c.i = v; return DBSTATUS_S_OK; };
    switch (base) {
    case DBTYPE_EMPTY:
    case DBTYPE_NULL: return DBSTATUS_S_OK;
    case DBTYPE_I1: return asInt(*static_cast<const int8_t*>(value));
    case DBTYPE_UI1: return asInt(*static_cast<const uint8_t*>(value));
    case DBTYPE_I2: return asInt(*static_cast<const int16_t*>(value));
    case DBTYPE_UI2: return asInt(*static_cast<const uint16_t*>(value));
    case DBTYPE_I4: return asInt(*static_cast<const int32_t*>(value));
    case DBTYPE_UI4: return asInt(*static_cast<const uint32_t*>(value));
    case DBTYPE_I8: return asInt(*static_cast<const int64_t*>(value));
    // VARIANT_TRUE is -1, so the value is brought to 1 or 0 rather than stored as it comes.
    case DBTYPE_BOOL: c.kind = CellKind::Bool; c.i = *static_cast<const VARIANT_BOOL*>(value) ? 1 : 0; return DBSTATUS_S_OK;
    case DBTYPE_UI8: {
        uint64_t v = *static_cast<const uint64_t*>(value);
        // The cell's integer is signed. Values above INT64_MAX, such as 18446744073709551615, go
        // in as decimal text so that they do not turn negative.
        if (v <= static_cast<uint64_t>(INT64_MAX)) return asInt(static_cast<int64_t>(v));
        row->put(column, CellKind::Decimal, std::to_wstring(v).data(), std::to_wstring(v).size() * 2);
        return DBSTATUS_S_OK;
    }
    case DBTYPE_R4: c.kind = CellKind::Real; c.r = *static_cast<const float*>(value); return DBSTATUS_S_OK;
    case DBTYPE_R8: c.kind = CellKind::Real; c.r = *static_cast<const double*>(value); return DBSTATUS_S_OK;
    case DBTYPE_CY: {
        // The invariant decimal with four places, whatever the locale.
        int64_t raw = static_cast<const CY*>(value)->int64;
        // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose positive
        // counterpart does not fit the signed type.
        uint64_t mag = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
        wchar_t b[40];
        // A CY counts ten-thousandths: -12345 gives "-1.2345". The padding to four digits matters
        // for 10005, which must read "1.0005" and not "1.5".
        swprintf(b, 40, L"%s%llu.%04llu", raw < 0 ? L"-" : L"", mag / 10000, mag % 10000);
        row->put(column, CellKind::Decimal, b, wcslen(b) * 2);
        return DBSTATUS_S_OK;
    }
    case DBTYPE_DECIMAL:
    case DBTYPE_NUMERIC: {
        DECIMAL d = base == DBTYPE_DECIMAL ? *static_cast<const DECIMAL*>(value)
                                           : decimalOf(*static_cast<const DB_NUMERIC*>(value));
        std::wstring s = decimalText(d);
        if (s.empty()) return DBSTATUS_E_CANTCONVERTVALUE;
        row->put(column, CellKind::Decimal, s.data(), s.size() * 2);
        return DBSTATUS_S_OK;
    }
    case DBTYPE_DATE: {
        SYSTEMTIME st;
        if (!VariantTimeToSystemTime(*static_cast<const DATE*>(value), &st)) return DBSTATUS_E_CANTCONVERTVALUE;
        // A DATE cannot say whether its time is meant, so it becomes a timestamp even at midnight.
        c.kind = CellKind::Timestamp;
        c.stamp = SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(st.wYear), st.wMonth, st.wDay, st.wHour, st.wMinute,
                                       st.wSecond, static_cast<SQLUINTEGER>(st.wMilliseconds) * 1000000u};
        return DBSTATUS_S_OK;
    }
    case DBTYPE_DBDATE: {
        auto& d = *static_cast<const DBDATE*>(value);
        c.kind = CellKind::Date;
        c.date = SQL_DATE_STRUCT{d.year, d.month, d.day};
        return DBSTATUS_S_OK;
    }
    case DBTYPE_DBTIME: {
        auto& t = *static_cast<const DBTIME*>(value);
        c.kind = CellKind::Time;
        c.time = SQL_TIME_STRUCT{t.hour, t.minute, t.second};
        return DBSTATUS_S_OK;
    }
    case DBTYPE_DBTIMESTAMP: {
        auto& t = *static_cast<const DBTIMESTAMP*>(value);
        c.kind = CellKind::Timestamp;
        c.stamp = SQL_TIMESTAMP_STRUCT{t.year, t.month, t.day, t.hour, t.minute, t.second, t.fraction};
        return DBSTATUS_S_OK;
    }
    case DBTYPE_GUID: c.kind = CellKind::Guid; c.guid = *static_cast<const GUID*>(value); return DBSTATUS_S_OK;
    case DBTYPE_WSTR: {
        const wchar_t* w = static_cast<const wchar_t*>(value);
        // An odd byte count is rounded down to whole characters, so 7 bytes give three characters.
        size_t bytes = length != ~DBLENGTH(0) ? length - length % 2 : wcslen(w) * 2;
        row->put(column, CellKind::Text, w, bytes);
        return DBSTATUS_S_OK;
    }
    case DBTYPE_BSTR: {
        BSTR b = *static_cast<const BSTR*>(value);
        // By convention a null BSTR is an empty string, so it is stored as empty text and not as
        // null. SysStringLen counts characters and does not stop at embedded zeros.
        row->put(column, CellKind::Text, b ? b : L"", b ? SysStringLen(b) * 2 : 0);
        return DBSTATUS_S_OK;
    }
    case DBTYPE_STR: {
        const char* s = static_cast<const char*>(value);
        int n = static_cast<int>(length != ~DBLENGTH(0) ? length : strlen(s));
        int w = MultiByteToWideChar(CP_ACP, 0, s, n, nullptr, 0);
        std::wstring t(static_cast<size_t>(w), L'\0');
        if (w) MultiByteToWideChar(CP_ACP, 0, s, n, t.data(), w);
        row->putText(column, t);
        return DBSTATUS_S_OK;
    }
    case DBTYPE_BYTES:
        if (length == ~DBLENGTH(0)) return DBSTATUS_E_BADACCESSOR;  // bytes need their length
        row->put(column, CellKind::Bytes, value, length);
        return DBSTATUS_S_OK;
    case DBTYPE_IUNKNOWN: {
        ComPtr<ISequentialStream> stream;
        auto* unknown = *static_cast<IUnknown* const*>(value);
        if (!unknown || FAILED(unknown->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(stream.out()))))
            return DBSTATUS_E_CANTCONVERTVALUE;
        std::vector<uint8_t> bytes;
        // The stream is read up front and its content becomes a bytes cell, so the cell does not
        // refer to the client's stream.
        if (FAILED(ByteStream::readAll(stream.get(), &bytes))) return DBSTATUS_E_CANTCONVERTVALUE;
        row->put(column, CellKind::Bytes, bytes.data(), bytes.size());
        return DBSTATUS_S_OK;
    }
    case DBTYPE_VARIANT: {
        const VARIANT& v = *static_cast<const VARIANT*>(value);
        if (v.vt == VT_EMPTY || v.vt == VT_NULL) return DBSTATUS_S_OK;
        if (v.vt == (VT_ARRAY | VT_UI1)) {
            void* p = nullptr;
            SafeArrayAccessData(v.parray, &p);
            row->put(column, CellKind::Bytes, p, v.parray->rgsabound[0].cElements);
            SafeArrayUnaccessData(v.parray);
            return DBSTATUS_S_OK;
        }
        // Refusing references and other arrays here keeps the recursion below to plain values, so
        // it goes one level deep.
        if (v.vt & (VT_ARRAY | VT_BYREF)) return DBSTATUS_E_CANTCONVERTVALUE;
        // A DECIMAL covers the VARIANT from its first byte, whereas the other values start at the
        // union that bVal belongs to. That is why it needs its own address.
        if (v.vt == VT_DECIMAL) return clientToCell(DBTYPE_DECIMAL, &v.decVal, ~DBLENGTH(0), DBSTATUS_S_OK, row, column);
        // The other variant types carry the value of the DBTYPE with the same number.
        return clientToCell(v.vt, &v.bVal, ~DBLENGTH(0), DBSTATUS_S_OK, row, column);
    }
    default:
        return DBSTATUS_E_CANTCONVERTVALUE;
    }
}

namespace {

// ODBC's FLOAT has the precision it is given: single up to 24 bits, or short of a double's 15 digits.
bool isSinglePrecision(DBLENGTH size, int radix) {
    // An unknown size is treated as double, which loses nothing.
    if (size == 0) return false;
    // With radix 2 the size counts bits, so 24 is single and 53 is double; otherwise it counts
    // decimal digits, so 7 is single and 15 is double.
    return radix == 2 ? size <= 24 : size < 15;
}

} // namespace

// Types it does not know are presented as text. Size matters only for SQL_FLOAT and for the long
// flag of text and bytes, and flags may be null when the caller wants just the type.
DBTYPE dbTypeOfSql(SQLSMALLINT sqlType, bool isUnsigned, DBLENGTH size, DBCOLUMNFLAGS* flags, int radix) {
    DBCOLUMNFLAGS f = 0;
    DBTYPE t = DBTYPE_WSTR;
    switch (sqlType) {
    case SQL_CHAR: case SQL_WCHAR: f = DBCOLUMNFLAGS_ISFIXEDLENGTH; t = DBTYPE_WSTR; break;
    case SQL_VARCHAR: case SQL_WVARCHAR: t = DBTYPE_WSTR; break;
    case SQL_LONGVARCHAR: case SQL_WLONGVARCHAR: f = DBCOLUMNFLAGS_ISLONG; t = DBTYPE_WSTR; break;
    case SQL_BINARY: f = DBCOLUMNFLAGS_ISFIXEDLENGTH; t = DBTYPE_BYTES; break;
    case SQL_VARBINARY: t = DBTYPE_BYTES; break;
    case SQL_LONGVARBINARY: f = DBCOLUMNFLAGS_ISLONG; t = DBTYPE_BYTES; break;
    case SQL_BIT: t = DBTYPE_BOOL; break;
    case SQL_TINYINT: t = isUnsigned ? DBTYPE_UI1 : DBTYPE_I1; break;
    case SQL_SMALLINT: t = isUnsigned ? DBTYPE_UI2 : DBTYPE_I2; break;
    case SQL_INTEGER: t = isUnsigned ? DBTYPE_UI4 : DBTYPE_I4; break;
    case SQL_BIGINT: t = isUnsigned ? DBTYPE_UI8 : DBTYPE_I8; break;
    case SQL_REAL: t = DBTYPE_R4; break;
    case SQL_FLOAT: t = isSinglePrecision(size, radix) ? DBTYPE_R4 : DBTYPE_R8; break;
    case SQL_DOUBLE: t = DBTYPE_R8; break;
    case SQL_DECIMAL: case SQL_NUMERIC: t = DBTYPE_NUMERIC; break;
    // Dates, times and timestamps have different codes in ODBC 2 and ODBC 3, and both are
    // accepted.
    case SQL_TYPE_DATE: case SQL_DATE: t = DBTYPE_DBDATE; break;
    case SQL_TYPE_TIME: case SQL_TIME: t = DBTYPE_DBTIME; break;
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP: t = DBTYPE_DBTIMESTAMP; break;
    case SQL_GUID: t = DBTYPE_GUID; break;
    default: t = DBTYPE_WSTR; break;
    }
    // A size of 0 or of 0x40000000 and more is taken to mean that there is no practical limit, so
    // the column is flagged long even when its SQL type is an ordinary one: a VARCHAR of 255 is
    // not flagged, a VARCHAR of 0 is.
    if ((t == DBTYPE_WSTR || t == DBTYPE_BYTES) && (size == 0 || size >= 0x40000000)) f |= DBCOLUMNFLAGS_ISLONG;
    if (t != DBTYPE_WSTR && t != DBTYPE_BYTES) f |= DBCOLUMNFLAGS_ISFIXEDLENGTH;
    if (flags) *flags = f;
    return t;
}

// Zero means that the type has no fixed size here, as with text and bytes, so callers must take
// the length from elsewhere. DBTYPE_BOOL is two bytes because it is a VARIANT_BOOL, not a C++
// bool.
DBLENGTH fixedSizeOf(DBTYPE type) {
    switch (type) {
    case DBTYPE_I1: case DBTYPE_UI1: return 1;
    case DBTYPE_I2: case DBTYPE_UI2: case DBTYPE_BOOL: return 2;
    case DBTYPE_I4: case DBTYPE_UI4: case DBTYPE_R4: case DBTYPE_ERROR: return 4;
    case DBTYPE_I8: case DBTYPE_UI8: case DBTYPE_R8: case DBTYPE_CY: case DBTYPE_DATE: return 8;
    case DBTYPE_NUMERIC: return sizeof(DB_NUMERIC);
    case DBTYPE_DECIMAL: return sizeof(DECIMAL);
    case DBTYPE_DBDATE: return sizeof(DBDATE);
    case DBTYPE_DBTIME: return sizeof(DBTIME);
    case DBTYPE_DBTIMESTAMP: return sizeof(DBTIMESTAMP);
    case DBTYPE_GUID: return sizeof(GUID);
    default: return 0;
    }
}

} // namespace kvoledb
