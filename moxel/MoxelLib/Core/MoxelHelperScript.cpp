// Script-text builders.
#include "MoxelHelperScript.h"
#include "CiMoxelAgent.h"
#include "CiMoxelPropDesc.h"
#include "irb.h"
#include "irbl.h"
#include "rb.h"
#include "strmfc.h"
#include <vector>

namespace {

// The pieces of the recording language.
struct Language {
    bool js;
    // VBScript ends a statement at the end of the line, so its terminator is empty. Several
    // VBScript statements on one line are joined by the colon of separator().
    const wchar_t* terminator() const { return js ? L";" : L""; }
    const wchar_t* separator() const { return js ? L"; " : L": "; }
    // VBScript needs Set to assign an object reference, so this prefix belongs before object
    // assignments and not before plain values.
    const wchar_t* declare() const { return js ? L"var " : L"Set "; }
    // A VBScript method called as a statement takes its arguments without parentheses:
    // "Grid.Columns.Remove 3" against "Grid.Columns.Remove(3);" in JScript. open() and close()
    // must be used as a pair.
    const wchar_t* open() const { return js ? L"(" : L" "; }
    const wchar_t* close() const { return js ? L")" : L""; }
    const wchar_t* emptyCell() const { return js ? L"undefined" : L"Null"; }
    const wchar_t* nilCell() const { return js ? L"null" : L"Null"; }
    // The JScript form already holds the semicolon, so a statement that ends in a comment must not
    // add terminator() as well.
    const wchar_t* comment() const { return js ? L"; //" : L" '"; }
};

// True when JScript is the recording language.
bool sScriptIsJScript()
{
    return CiMoxelAgent::GetManager()->Command(nullptr);
}

Language language()
{
    return Language{sScriptIsJScript()};
}

// The same Command call serves two purposes: a NULL text asks for the language, a statement is
// recorded.
void record(const CString& statement)
{
    CiMoxelAgent::GetManager()->Command(statement);
}

// The excluded codes are the values of the chain's entries, not their type codes.
bool excludedCode(const IRb& excluded, int code)
{
    for (const resbuf* rb = excluded.m_rb; rb; rb = rb->next)
        if (static_cast<int>(IRb(rb)) == code)
            return true;
    return false;
}

// The rows go into a vector of their own, so LogPropertyList can erase, insert and swap its
// entries while it works out the statements.
std::vector<IRb> rowsOf(const IRbl& list)
{
    std::vector<IRb> rows;
    IRbl copy(list);
    for (int i = 0; i < copy.count(); ++i)
        rows.push_back(copy.getat(i));
    return rows;
}

// A linear search in which the first match wins; -1 means that no row holds the key.
int findKey(const std::vector<IRb>& rows, const IRb& key, int code)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].find(code) == key)
            return static_cast<int>(i);
    return -1;
}

} // namespace


CString sScriptBool(bool value)
{
    if (sScriptIsJScript())
        return value ? L"true" : L"false";
    return value ? L"True" : L"False";
}

// The case is chosen by the value type that dxftypex gives for the entry's code. An empty value
// becomes an empty string literal.
CString sScriptLiteral(const IRb& value, bool escape)
{
    CString text;
    if (!value.m_rb)
        return sScriptLiteralStr(text, escape);
    switch (dxftypex(value.m_rb->type)) {
    case RTREAL:
        text.Format(L"%g", static_cast<double>(value));
        return text;
    case RTSHORT:
    case RTLONG:
    case RBSMALL:
        text.Format(L"%d", static_cast<int>(value));
        return text;
    case RBBOOL:
        return sScriptBool(static_cast<int>(value) != 0);
    default:
        return sScriptLiteralStr(static_cast<CString>(value), escape);
    }
}

CString sScriptLiteralEsc(const wchar_t* text, bool* quote)
{
    if (quote)
        *quote = true;
    CString s(text ? text : L"");
    if (sScriptIsJScript()) {
        // Every character a JScript string literal cannot hold as itself becomes an escape.
        CString out;
        for (int i = 0; i < s.GetLength(); ++i) {
            wchar_t c = s[i];
            switch (c) {
            case L'\\': out += L"\\\\"; break;
            case L'"': out += L"\\\""; break;
            case L'\r': out += L"\\r"; break;
            case L'\n': out += L"\\n"; break;
            case L'\t': out += L"\\t"; break;
            default:
                if (c < 0x20 || c == 0x2028 || c == 0x2029) {
                    CString u;
                    u.Format(L"\\u%04x", static_cast<unsigned>(c));
                    out += u;
                } else
                    out += c;
            }
        }
        return out;
    }
    struct Constant {
        const wchar_t* text;
        const wchar_t* escaped;
        const wchar_t* name;
    } constants[] = {{L"\r\n", L"[0D][0A]", L"vbCrLf"}, {L"\r", L"[0D]", L"vbCr"}, {L"\n", L"[0A]", L"vbLf"}};
    // A text that is nothing but one line break, or its bracketed spelling such as [0D][0A],
    // becomes the bare constant. The caller must then add no quotes, or the script would hold the
    // constant's name as text.
    for (const auto& c : constants)
        if (s == c.text || s == c.escaped) {
            if (quote)
                *quote = false;
            return c.name;
        }
    // Quotes are doubled first, because the replacements below insert quotes of their own that
    // must stay single. The pair \r\n goes before its single characters, else it would become vbCr
    // and vbLf. Each replacement closes the literal, joins the constant and opens the literal
    // again, so the result relies on the caller's outer quotes. A line break followed by a tab
    // first gives vbCrLf & "" & vbTab, and the last replacement shortens this to vbCrLf & vbTab.
    s.Replace(L"\"", L"\"\"");
    s.Replace(L"\r\n", L"\" & vbCrLf & \"");
    s.Replace(L"\r", L"\" & vbCr & \"");
    s.Replace(L"\n", L"\" & vbLf & \"");
    s.Replace(L"\t", L"\" & vbTab & \"");
    s.Replace(L"& \"\" ", L""); // adjacent constants are not joined by empty strings
    return s;
}

CString sScriptLiteralStr(const CString& text, bool escape)
{
    if (escape) {
        bool quote = true;
        CString s = sScriptLiteralEsc(text, &quote);
        return quote ? L"\"" + s + L"\"" : s;
    }
    // Without escape only the quotes are treated; line breaks stay in the text as they are.
    CString s(text);
    s.Replace(L"\"", sScriptIsJScript() ? L"\\\"" : L"\"\"");
    return L"\"" + s + L"\"";
}

CString sVbsColor(const IRb& value)
{
    unsigned __int64 v = static_cast<unsigned __int64>(static_cast<__int64>(value));
    CString text;
    // Red is the low byte: 0xFF8000 gives RGB(0,128,255).
    if (v <= 0xFFFFFF)
        text.Format(L"RGB(%u,%u,%u)", static_cast<unsigned>(v & 0xFF), static_cast<unsigned>((v >> 8) & 0xFF),
                    static_cast<unsigned>((v >> 16) & 0xFF));
    else
        text.Format(L"%I64u", v);
    return text;
}

CString sVbsHex(const IRb& value)
{
    CString text;
    // The value is printed as 32 unsigned bits: 255 gives &hff and -1 gives &hffffffff.
    text.Format(sScriptIsJScript() ? L"0x%x" : L"&h%x", static_cast<unsigned>(static_cast<long>(value)));
    return text;
}

CString MoxelHelperScriptSetCell(int row, int column, int type, const CString& value)
{
    Language lang = language();
    CString statement;
    // The automation model counts rows and columns from 1. For codes 1 to 4999 the value is
    // wrapped in a property object: code 5 with text x in the first cell gives, in VBScript, Set
    // prop=App.Utility.Properties: prop(5)="x": Set Grid.Cell(1, 1)=prop. Other codes write the
    // text directly, and from 65536 characters on a placeholder takes its place.
    int r = row + 1, c = column + 1;
    if (type == RBVOID)
        statement.Format(L"Grid.Cell(%d, %d) = %s%s", r, c, lang.emptyCell(), lang.terminator());
    else if (type == RBNIL)
        statement.Format(L"Grid.Cell(%d, %d) = %s%s", r, c, lang.nilCell(), lang.terminator());
    else if (type == RBBOOL)
        statement.Format(L"Grid.Cell(%d, %d) = %s%s", r, c, sScriptBool(_wtoi(value) != 0).GetString(),
                         lang.terminator());
    else if (type >= 1 && type <= 4999)
        statement.Format(lang.js ? L"%sprop=App.Utility.Properties%sprop.Value(%d)=%s%s%sGrid.Cell(%d, %d)=prop%s"
                                 : L"%sprop=App.Utility.Properties%sprop(%d)=%s%s%sGrid.Cell(%d, %d)=prop%s",
                         lang.declare(), lang.separator(), type, sScriptLiteralStr(value, true).GetString(),
                         lang.separator(), lang.js ? L"" : lang.declare(), r, c, lang.terminator());
    else if (value.GetLength() < 65536)
        statement.Format(L"Grid.Cell(%d, %d) = %s%s", r, c, sScriptLiteralStr(value, true).GetString(),
                         lang.terminator());
    else
        statement.Format(L"Grid.Cell(%d, %d) = \"<oversized>\"%s", r, c, lang.terminator());
    return statement;
}

bool LogProperty(const IRb& newProps, const IRb& oldProps, const wchar_t* header, const wchar_t* object,
                 const wchar_t*, const CiMoxelPropDesc* table, bool removals, const IRb& excluded)
{
    Language lang = language();
    const wchar_t* name = object ? object : L"";
    bool recorded = false;
    // The header is held back until a first statement is certain, so an unchanged object leaves no
    // trace in the recording. The flag is also set when there is no header, since it is the return
    // value.
    auto begin = [&]() {
        if (!recorded && header)
            record(CString(header) + lang.terminator());
        recorded = true;
    };
    // Codes that only the old properties hold are removed first; the loop below sees just the
    // codes of the new ones.
    if (removals) {
        for (const resbuf* rb = oldProps.m_rb; rb; rb = rb->next) {
            if (newProps.bfind(rb->type) || excludedCode(excluded, rb->type))
                continue;
            begin();
            CString s;
            s.Format(L"%s.Remove%s%d%s%s", name, lang.open(), static_cast<int>(rb->type), lang.close(),
                     lang.terminator());
            record(s);
        }
    }
    for (const resbuf* rb = newProps.m_rb; rb; rb = rb->next) {
        int code = rb->type;
        // The value comes from a lookup by code, not from the entry itself, so both sides of the
        // comparison are found the same way.
        IRb current = newProps.find(code);
        if (oldProps.find(code) == current || excludedCode(excluded, code))
            continue;
        int flag = CiMoxelPropDesc::Flag(table, code);
        if (flag & CiMoxelPropDesc::eFlagNoScript)
            continue;
        begin();
        // The colour flag is tested before the hexadecimal one and wins when both are set.
        CString literal = (flag & CiMoxelPropDesc::eFlagColor) ? sVbsColor(current)
                          : (flag & CiMoxelPropDesc::eFlagHex) ? sVbsHex(current)
                                                               : sScriptLiteral(current, true);
        // JScript cannot assign to a call: the item goes through the default member by name.
        CString s;
        s.Format(lang.js ? L"%s.Value(%d) = %s" : L"%s(%d) = %s", name, code, literal.GetString());
        if (table)
            s += CString(lang.comment()) + CiMoxelPropDesc::Desc(table, code);
        else
            s += lang.terminator();
        record(s);
    }
    return recorded;
}

void LogPropertyList(const IRbl& newColumns, const IRbl& oldColumns, int key, const CiMoxelPropDesc* table)
{
    Language lang = language();
    std::vector<IRb> fresh = rowsOf(newColumns);
    // This working list follows the grid's columns as the recorded statements would change them.
    // Each erase, insert and swap below must match its statement, else the positions in later
    // statements are wrong.
    std::vector<IRb> copy = rowsOf(oldColumns);
    IRb none;
    CString s;
    if (key) {
        // Going backwards keeps the positions still to be visited unchanged: from A,B,C,D to B,D
        // it records Remove 3, then Remove 1.
        for (int j = static_cast<int>(copy.size()) - 1; j >= 0; --j) {
            if (findKey(fresh, copy[j].find(key), key) >= 0)
                continue;
            copy.erase(copy.begin() + j);
            s.Format(L"Grid.Columns.Remove%s%d%s%s", lang.open(), j + 1, lang.close(), lang.terminator());
            record(s);
        }
        // New columns are looked up in the untouched old list, because the working list grows in
        // this loop.
        std::vector<IRb> old = rowsOf(oldColumns);
        for (size_t i = 0; i < fresh.size(); ++i) {
            if (findKey(old, fresh[i].find(key), key) >= 0)
                continue;
            // The column goes to its final position, or to the end while the working list is
            // shorter. From A,C to A,B,C, column B is added at position 2.
            size_t at = i < copy.size() ? i : copy.size();
            copy.insert(copy.begin() + at, fresh[i]);
            record(CString(lang.declare()) + L"propCol=App.Utility.Properties" + lang.terminator());
            // Compared with an empty set, so the new column's properties are written in full, save
            // those flagged as not for scripts.
            LogProperty(fresh[i], none, nullptr, L"propCol", nullptr, table, false, none);
            s.Format(L"Grid.Columns.Add%spropCol, %d%s%s", lang.open(), static_cast<int>(at) + 1, lang.close(),
                     lang.terminator());
            record(s);
        }
        // Each step brings the right column to position i by one swap. From C,A,B to A,B,C it
        // records Exchange 2, 1 (now A,C,B), then Exchange 3, 2.
        for (size_t i = 0; i < fresh.size() && i < copy.size(); ++i) {
            int j = findKey(copy, fresh[i].find(key), key);
            if (j < 0 || j == static_cast<int>(i))
                continue;
            std::swap(copy[i], copy[j]);
            s.Format(L"Grid.Columns.Exchange %s%d, %d%s%s", lang.open(), j + 1, static_cast<int>(i) + 1, lang.close(),
                     lang.terminator());
            record(s);
        }
    }
    // Columns are now compared by position, which is also all that happens when key is 0. A
    // changed column is fetched into col, altered there and assigned back.
    for (size_t i = 0; i < fresh.size(); ++i) {
        if (i < copy.size() && fresh[i] == copy[i])
            continue;
        const IRb& before = i < copy.size() ? copy[i] : none;
        s.Format(L"%scol = Grid.Columns(%d)%s", lang.declare(), static_cast<int>(i) + 1, lang.terminator());
        record(s);
        LogProperty(fresh[i], before, nullptr, L"col", nullptr, table, true, none);
        s.Format(L"Grid.Columns.Assign%s%d, col%s%s", lang.open(), static_cast<int>(i) + 1, lang.close(),
                 lang.terminator());
        record(s);
    }
}

void propChangeIndex(int start, int delta, IRbl* list, int code, bool)
{
    if (!list)
        return;
    for (int i = 0; i < list->count(); ++i) {
        IRb row = list->getat(i);
        IRb element = row.find(code);
        // A row without the code counts as -1, so a start of 0 or more leaves it alone. With start
        // 3 and delta 1, the values 2, 3, 5 become 2, 4, 6.
        int value = element.isempty() ? -1 : static_cast<int>(element);
        if (value < start)
            continue;
        row.set(IRb(static_cast<long>(value + delta)), code);
        list->setat(i, row);
    }
}
