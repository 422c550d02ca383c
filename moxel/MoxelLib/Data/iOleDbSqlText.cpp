// Names and grid values written as SQL text in the dialect of the detected product. Everything that
// comes from outside (names from grids and files, cell texts) is quoted or refused here, so no value
// can change what a statement does.
#include "iOleDbProvider.h"

#include "CiMoxelOleDbEngine.h"
#include "iOleDbTypes.h"
#include "rblist.h"

#include <charconv>
#include <cmath>
#include <cwctype>
#include <vector>

namespace {

using P = iOleDbProvider;

const unsigned kAutoIncrementFlag = 0x04000000;

bool isPlainName(const CString& name)
{
    if (name.IsEmpty() || iswdigit(name[0])) return false;
    for (int i = 0; i < name.GetLength(); i++) {
        const wchar_t c = name[i];
        if (!(c < 0x80 && (iswalnum(c) || c == L'_'))) return false;
    }
    return true;
}

bool hasControl(const CString& text)
{
    for (int i = 0; i < text.GetLength(); i++)
        if (text[i] < 0x20 || text[i] == 0x7F) return true;
    return false;
}

void refuse(CString* refusal, const CString& reason)
{
    if (refusal) *refusal = reason;
}

// ---- Numbers in the invariant form ---------------------------------------------------------------

template <class T>
bool finiteText(T value, CString* out)
{
    if (!std::isfinite(value)) return false;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    *out = CString(buffer, static_cast<int>(result.ptr - buffer));
    return true;
}

// A text that reads as a number in the invariant form: sign, digits, one ".", an exponent.
bool isInvariantNumber(const CString& text)
{
    const int n = text.GetLength();
    int i = 0, digits = 0;
    if (i < n && (text[i] == L'+' || text[i] == L'-')) i++;
    for (; i < n && iswdigit(text[i]) && text[i] < 0x80; i++) digits++;
    if (i < n && text[i] == L'.')
        for (i++; i < n && iswdigit(text[i]) && text[i] < 0x80; i++) digits++;
    if (!digits) return false;
    if (i < n && (text[i] == L'e' || text[i] == L'E')) {
        i++;
        if (i < n && (text[i] == L'+' || text[i] == L'-')) i++;
        const int start = i;
        for (; i < n && iswdigit(text[i]) && text[i] < 0x80; i++) {}
        if (i == start) return false;
    }
    return i == n;
}

// The number an element holds in the invariant form; false when it holds none.
bool numberText(const resbuf* rb, CString* out)
{
    switch (rb->type) {
    case RTSHORT: case RBBOOL: case RBSHORT2: case RBSHORT3: case RBSHORT4: case RBSMALL:
        out->Format(L"%d", rb->value.i16);
        return true;
    case RTLONG: case RBLONG2:
        out->Format(L"%d", rb->value.i32);
        return true;
    case RTINT64: case RBINT64B:
        out->Format(L"%lld", rb->value.i64);
        return true;
    case RTREAL:
        return finiteText(rb->value.real, out);
    case RTFLOAT:
        return finiteText(rb->value.f32, out);
    default:
        return false;
    }
}

// A currency's raw scaled integer as its amount with four decimals.
CString currencyText(__int64 raw)
{
    const unsigned __int64 magnitude = raw < 0 ? 0ULL - static_cast<unsigned __int64>(raw) : static_cast<unsigned __int64>(raw);
    CString text;
    text.Format(L"%s%llu.%04llu", raw < 0 ? L"-" : L"", magnitude / 10000, magnitude % 10000);
    return text;
}

// ---- Dates ---------------------------------------------------------------------------------------

// The element as a date and time: a stamp, or a text in the ISO form or the user's locale.
bool readDate(const resbuf* rb, SYSTEMTIME* st)
{
    if (rb->type == RBSTAMP) {
        const TIMESTAMP_STRUCT& s = rb->value.stamp;
        *st = SYSTEMTIME{static_cast<WORD>(s.year), static_cast<WORD>(s.month), 0, static_cast<WORD>(s.day),
                         static_cast<WORD>(s.hour), static_cast<WORD>(s.minute), static_cast<WORD>(s.second), 0};
        return s.month >= 1 && s.month <= 12 && s.day >= 1 && s.day <= 31;
    }
    CString text = rbstring(rb);
    text.Trim();
    if (text.IsEmpty()) return false;
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    wchar_t tail = 0;
    const int read = swscanf(text, L"%4u-%2u-%2u%*[ T]%2u:%2u:%2u%lc", &y, &mo, &d, &h, &mi, &s, &tail);
    if ((read == 3 || read == 5 || read == 6) && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h < 24 && mi < 60 && s < 60) {
        *st = SYSTEMTIME{static_cast<WORD>(y), static_cast<WORD>(mo), 0, static_cast<WORD>(d),
                         static_cast<WORD>(h), static_cast<WORD>(mi), static_cast<WORD>(s), 0};
        return true;
    }
    DATE date = 0;
    BSTR bstr = SysAllocString(text);
    const HRESULT hr = bstr ? VarDateFromStr(bstr, LOCALE_USER_DEFAULT, 0, &date) : E_OUTOFMEMORY;
    SysFreeString(bstr);
    return SUCCEEDED(hr) && VariantTimeToSystemTime(date, st);
}

CString dateText(const SYSTEMTIME& st, bool withTime)
{
    CString text;
    if (withTime)
        text.Format(L"%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    else
        text.Format(L"%04u-%02u-%02u", st.wYear, st.wMonth, st.wDay);
    return text;
}

// ---- Text literals -------------------------------------------------------------------------------

bool isNonAscii(const CString& text)
{
    for (int i = 0; i < text.GetLength(); i++)
        if (text[i] > 0x7F) return true;
    return false;
}

// Products whose N'...' literal carries any Unicode text (PostgreSQL reads it as a padded CHAR,
// MySQL as a three-byte character set; Access and SQLite do not know it).
bool knowsNationalLiteral()
{
    return !P::m_bAccess && !P::m_bSQLite && !P::m_bPostgre && !P::m_bMySql;
}

CString codePiece(wchar_t c)
{
    CString piece;
    if (P::m_bSQLite)
        piece.Format(L"X'%02X'", static_cast<unsigned>(c));
    else
        piece.Format(L"%s(%d)", P::m_sChar.GetString(), static_cast<int>(c));
    return piece;
}

// The text as quoted runs joined with character codes by the product's concatenation; the runs
// keep their national mark so that no part of the text passes through a narrow code page.
CString textLiteral(const CString& text, bool* joined)
{
    const CString open = isNonAscii(text) && knowsNationalLiteral() ? L"N'" : L"'";
    CString out = open;
    bool inRun = true;
    *joined = false;
    for (int i = 0; i < text.GetLength(); i++) {
        const wchar_t c = text[i];
        if (c < 0x20 || (c == L'\\' && P::m_bSlashEscape)) {
            if (inRun) out += L"'" + P::m_sStrcat;
            else out += P::m_sStrcat;
            out += codePiece(c);
            inRun = false;
            *joined = true;
            continue;
        }
        if (!inRun) {
            out += P::m_sStrcat + open;
            inRun = true;
        }
        out += c;
        if (c == L'\'') out += c;
    }
    if (!inRun) out += P::m_sStrcat + open;
    out += L"'";
    if (*joined && !P::m_sStrcatfunc.IsEmpty()) out = P::m_sStrcatfunc + L"(" + out + L")";
    return out;
}

CString binaryLiteral(const resbuf* rb)
{
    CString hex;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(rb->value.bin.data);
    for (int i = 0; bytes && i < rb->value.bin.len; i++) hex.AppendFormat(L"%02X", bytes[i]);
    if (P::m_bVfp) return L"0h" + hex;
    if (P::m_bOracle) return L"'" + hex + L"'";
    // MySQL reads no empty "0x"; PostgreSQL reads "0x..." as a number and an alias.
    if (P::m_bSQLite || P::m_bMySql) return L"X'" + hex + L"'";
    if (P::m_bPostgre) return L"decode('" + hex + L"', 'hex')";
    return L"0x" + hex;
}

// A numeric column's value: a number element, or a text that reads as an invariant number.
CString numericLiteral(const resbuf* rb, CString* refusal)
{
    CString text;
    if (numberText(rb, &text)) return text;
    if (dxftypebasic(rb->type) == RTSTR) {
        text = rbstring(rb);
        text.Trim();
        if (text.IsEmpty()) return L"0";
        if (isInvariantNumber(text)) return text;
        refuse(refusal, L"The text \"" + rbstring(rb) + L"\" is not a number for a numeric column.");
        return CString();
    }
    refuse(refusal, L"The value is not a number for a numeric column.");
    return CString();
}

} // namespace

CString iOleDbProvider::sqlIdLiteral(const CString& name, bool isTable, CString* refusal)
{
    if (name.IsEmpty()) {
        refuse(refusal, L"An SQL name cannot be empty.");
        return CString();
    }
    if (hasControl(name)) {
        refuse(refusal, L"The name \"" + name + L"\" holds a control character.");
        return CString();
    }
    const bool bySettings =
        isTable ? m_bSqlTableIdBracketSettings : (m_bSqlColumnIdBracketSettings && m_bSqlColumnIdBracketProvider);
    CString result = name;
    if (bySettings || !isPlainName(name)) {
        // SQLite's brackets cannot hold a "]": such a name takes its standard quotes instead.
        const bool standard = m_bSQLite && name.Find(L']') >= 0;
        const CString open = standard ? CString(L"\"") : m_sQuoteIdOpen;
        const CString close = standard ? CString(L"\"") : m_sQuoteIdClose;
        CString inner = name;
        inner.Replace(close, close + close);
        if (m_bOracle) inner.Replace(L".", close + L"." + open);
        result = open + inner + close;
    }
    setIdCase(&result);
    return result;
}

void iOleDbProvider::setIdCase(CString* name)
{
    if (!name || !m_bSqlPreferCaseSettings) return;
    // A name that mixes capitals and small letters was given so on purpose (the product keeps the
    // case of a quoted name): folding it would name another table or column.
    CString lower = *name, upper = *name;
    lower.MakeLower();
    upper.MakeUpper();
    if (lower != *name && upper != *name) return;
    if (m_bPostgre) *name = lower;
    else if (m_bOracle) *name = upper;
}

CString iOleDbProvider::sqlValLiteral(const IRb& value, DBTYPEENUM columnType, bool quoteAlways, CString* refusal)
{
    const resbuf* rb = value.m_rb;
    const int type = rb ? static_cast<int>(rb->type) : static_cast<int>(RBNIL);
    if (type == RBNIL) return L"NULL";
    if (columnType == DBTYPE_CY && type == RTINT64) return currencyText(rb->value.i64);
    SYSTEMTIME st{};
    if ((columnType == DBTYPE_DATE || columnType == DBTYPE_DBDATE) && (m_bVfp || m_bMySql) && readDate(rb, &st))
        return m_bVfp ? L"{^" + dateText(st, false) + L"}" : L"'" + dateText(st, false) + L"'";
    if (columnType == DBTYPE_DBTIMESTAMP && m_bVfp && readDate(rb, &st)) return L"{^" + dateText(st, true) + L"}";
    if (type == RTBINARY) return binaryLiteral(rb);
    if (type == RTREAL || type == RTSHORT || type == RTLONG || type == RTINT64) {
        CString text;
        if (numberText(rb, &text)) return text;
        refuse(refusal, L"The number is not finite.");
        return CString();
    }
    if (idbuIsNumeric(columnType)) return numericLiteral(rb, refusal);

    const CString text = rbstring(rb);
    // A bare word cannot change a statement; anything else is quoted whatever the caller asks.
    if (!quoteAlways && isPlainName(text)) return text;
    bool joined = false;
    CString literal = textLiteral(text, &joined);
    if (m_bOracle && columnType == DBTYPE_DBTIMESTAMP && !joined && literal[0] == L'\'')
        literal = (text.Find(L':') >= 0 ? L"TIMESTAMP" : L"DATE") + literal;
    return literal;
}

const wchar_t* iOleDbProvider::sqlDefaultQuery(CString* title, bool* isSharePoint)
{
    if (isSharePoint) *isSharePoint = m_bSharePoint;
    if (title) *title = m_bSharePoint ? L"SharePoint List" : L"Query";
    if (m_bSharePoint) return L"SELECT * FROM List";
    if (m_bExcel) return L"SELECT * FROM [Sheet1$]";
    return L"SELECT * FROM ";
}

CString iOleDbProvider::getDefaultSchema()
{
    if (!m_bOracle) return CString();
    CString schema = m_sUserid;
    setIdCase(&schema);
    return schema;
}

CString iOleDbProvider::getTableSchema(const wchar_t* name, CString* table)
{
    const CString full = name ? name : L"";
    if (table) *table = full;
    CString schema = getDefaultSchema();
    const int dot = full.Find(L'.');
    if (m_bOracle && !m_bDefaultSchemaOnly && dot >= 0) {
        schema = full.Left(dot);
        if (table) *table = full.Mid(dot + 1);
    }
    return schema;
}

namespace {

// The integer a seed cell holds: numbers, boolean markers and decimal text; 0 otherwise.
long long seedValue(const resbuf* rb)
{
    if (!rb) return 0;
    if (rb->type == RBTRUE) return 1;
    CString text;
    if (!numberText(rb, &text)) {
        if (dxftypebasic(rb->type) != RTSTR) return 0;
        text = rbstring(rb);
        text.Trim();
    }
    wchar_t* end = nullptr;
    const long long n = wcstoll(text, &end, 10);
    return end && *end == 0 ? n : static_cast<long long>(wcstod(text, nullptr));
}

} // namespace

void iOleDbProvider::DataSeeds(const IRbl& rows, const IRbl& columns)
{
    if (!m_bOracle && !m_bPostgre) return;
    int position = -1;
    for (int i = 0; i < columns.count() && position < 0; i++)
        if (static_cast<unsigned>(idbuColumnFlagsEx(columns.getatk(i))) & kAutoIncrementFlag) position = i;
    if (position < 0) return;
    long long largest = -1;
    const rblist* head = rows.getrbl();
    const rblist* node = head;
    if (node) {
        do {
            const long long v = seedValue(rbfindnth(node->rb, static_cast<unsigned>(position), true));
            if (v > largest) largest = v;
            node = node->next;
        } while (node != head);
    }
    m_sSequenceStart.Format(L"%lld", largest + 1);
}
