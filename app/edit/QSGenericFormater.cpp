/*
 * Splits script text into classed tokens, driven by comment markers, character sets and a word map
 * held in members. ParseLine walks the text and offers each token first to LineHook, if
 * m_bTokenHook is set, and then to ScanToken, which finds the class of a word through
 * GetWordClass. ParseExpression uses ParseLine to rule out comments and then reads backwards from
 * the member to its object. Word lookups rely on the key form made by WordKey, upper case unless
 * m_bCaseSensitive is set. Declarations are built from templates whose blanks are filled in a
 * fixed order.
 */
#include "QSGenericFormater.h"

#include <algorithm>
#include <initializer_list>
#include <vector>
#include <wctype.h>

IMPLEMENT_DYNAMIC(CQSFormater, CObject)
IMPLEMENT_DYNAMIC(CQSGenericFormater, CQSFormater)

namespace {

// Words this long are left unclassed: nothing of any language is that long.
constexpr int kFmtMaxWord = 256;

BOOL fmtIsDigit(WCHAR c) { return c >= L'0' && c <= L'9'; }
BOOL fmtIsLineEnd(WCHAR c) { return c == L'\r' || c == L'\n'; }
// ASCII first: nearly every character of a script is, and the system's case table is a call away.
WCHAR fmtUpperChar(WCHAR c)
{
    if (c < 0x80) return (c >= L'a' && c <= L'z') ? (WCHAR)(c - 32) : c;
    // CharUpperW converts a single character when the high part of the pointer is zero, and
    // returns it the same way.
    return (WCHAR)(ULONG_PTR)CharUpperW((LPWSTR)(ULONG_PTR)c);
}

// Fills a declaration template: each %s takes the next argument (missing ones are empty) and %%
// is a percent sign. Templates are data, so nothing else of printf is interpreted.
CString fmtApplyTemplate(const CString& pattern, std::initializer_list<LPCWSTR> args)
{
    CString out;
    auto next = args.begin();
    for (int i = 0; i < pattern.GetLength(); i++) {
        WCHAR c = pattern[i];
        // A percent sign at the end or before another character is copied as it stands, so "5%d"
        // stays "5%d".
        if (c == L'%' && i + 1 < pattern.GetLength()) {
            WCHAR d = pattern[i + 1];
            if (d == L's') {
                if (next != args.end()) {
                    // A null argument adds nothing but still uses up its %s, so the later ones
                    // keep their places.
                    if (*next) out += *next;
                    ++next;
                }
                i++;
                continue;
            }
            if (d == L'%') {
                out += L'%';
                i++;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Chooses between the procedure and function templates. Start and end of a declaration must share
// this test, or a function could be closed as a procedure.
BOOL fmtHasResult(VARTYPE vt) { return vt != VT_EMPTY && vt != VT_VOID; }

// Scan state of the expression parser, walking backwards from the '.' before the member.
struct FmtObjectScan {
    // Number of ')' passed whose '(' has not been reached; text at a depth above 0 is call
    // arguments and is dropped.
    int depth = 0;
    // Delimiter of the string being crossed, 0 outside strings.
    WCHAR openString = 0;
    int cut;         // end (exclusive) of the text that still counts
    CString pieces;  // ".member" pieces collected in front of the member
};

} // namespace

CQSGenericFormater::CQSGenericFormater()
{
    // The table size can be set only while the map is empty, so it is done before any word is
    // added.
    m_mapWords.InitHashTable(17);
}

BOOL CQSGenericFormater::IsLetter(WCHAR c) const
{
    // Characters beyond ASCII depend on the C locale through iswalpha.
    if (c < 0x80) return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    return iswalpha(c);
}

BOOL CQSGenericFormater::IsIdentifierChar(WCHAR c) const
{
    return IsLetter(c) || fmtIsDigit(c) || c == L'_' || InSet(m_sIdentifierChars, c);
}

int CQSGenericFormater::WordEnd(LPCWSTR text, int length, int pos) const
{
    while (pos < length && IsIdentifierChar(text[pos])) pos++;
    return pos;
}

CString CQSGenericFormater::WordKey(LPCWSTR word) const
{
    // A null word gives an empty key.
    return WordKey(word, word ? (int)wcslen(word) : 0);
}

CString CQSGenericFormater::WordKey(LPCWSTR word, int length) const
{
    CString key(word, length);
    if (!m_bCaseSensitive) {
        LPWSTR p = key.GetBuffer();
        // Converts one character to one character, so the length given to ReleaseBuffer still
        // holds.
        for (int i = 0; i < length; i++) p[i] = fmtUpperChar(p[i]);
        key.ReleaseBuffer(length);
    }
    return key;
}

BOOL CQSGenericFormater::MatchesAt(LPCWSTR text, int length, int pos, const CString& marker, BOOL exact) const
{
    int n = marker.GetLength();
    // An unset marker matches nowhere, which is how a language goes without that kind of comment.
    if (n == 0 || pos + n > length) return FALSE;
    for (int i = 0; i < n; i++) {
        WCHAR a = text[pos + i], b = marker[i];
        if (a != b && (exact || m_bCaseSensitive || fmtUpperChar(a) != fmtUpperChar(b))) return FALSE;
    }
    return TRUE;
}

// A marker made of letters ("REM") is a comment only as a whole word: REMARK is an identifier.
BOOL CQSGenericFormater::MatchesLineComment(LPCWSTR text, int length, int pos, const CString& marker) const
{
    if (!MatchesAt(text, length, pos, marker, FALSE)) return FALSE;
    int after = pos + marker.GetLength();
    if (!IsLetter(text[pos]) || after >= length) return TRUE;
    return !IsLetter(text[after]) && !fmtIsDigit(text[after]);
}

// End (exclusive) of the string opened at pos: after its closing delimiter, or at the line's end.
// An escape character takes the character after it, so an escaped escape does not hide the close.
int CQSGenericFormater::StringEnd(LPCWSTR text, int length, int pos) const
{
    // The caller must have checked that pos is at a delimiter; the same character closes the
    // string. Without an escape character, "a""b" is read as two adjoining strings, 0..3 and 3..6,
    // both classed as string.
    WCHAR delimiter = text[pos];
    int p = pos + 1;
    while (p < length && !fmtIsLineEnd(text[p])) {
        WCHAR c = text[p];
        if (m_chEscape && c == m_chEscape) {
            p += (p + 1 < length && !fmtIsLineEnd(text[p + 1])) ? 2 : 1;
            continue;
        }
        p++;
        if (c == delimiter) break;
    }
    return p;
}

void CQSGenericFormater::ScanToken(LPCWSTR text, int length, int& tokenStart, int& pos, WORD& tokenClass, int& state)
{
    WCHAR c = text[pos];
    tokenStart = pos;
    // The order of the tests decides the class: comment markers go before operators, so with "//"
    // as marker the slashes are not taken as operators. Each branch must move pos forward.
    if (MatchesLineComment(text, length, pos, m_sLineComment) ||
        MatchesLineComment(text, length, pos, m_sLineComment2)) {
        tokenClass = QSTC_COMMENT;
        while (pos < length && !fmtIsLineEnd(text[pos])) pos++;
    } else if (MatchesAt(text, length, pos, m_sBlockOpen, FALSE)) {
        tokenClass = QSTC_COMMENT;
        int p = pos + m_sBlockOpen.GetLength();
        pos = length;
        for (; p < length; p++) {
            if (MatchesAt(text, length, p, m_sBlockClose, FALSE)) {
                pos = p + m_sBlockClose.GetLength();
                break;
            }
        }
    } else if (InSet(m_sStringDelimiters, c)) {
        tokenClass = QSTC_STRING;
        pos = StringEnd(text, length, pos);
    } else if (fmtIsDigit(c) || InSet(m_sNumberChars, c)) {
        tokenClass = ScanNumber(text, length, &tokenStart, &pos);
    } else if (StartsWord(c)) {
        int end = WordEnd(text, length, pos);
        tokenClass = 0;
        // The class comes from the virtual GetWordClass, so an override can judge the same word
        // differently by state.
        if (end - pos < kFmtMaxWord) tokenClass = GetWordClass(WordKey(text + pos, end - pos), state);
        pos = end;
    } else {
        tokenClass = InSet(m_sOperators, c) ? QSTC_OPERATOR : 0;
        pos++;
    }
}

BOOL CQSGenericFormater::ParseLine(LPCWSTR text, int length, WORD* classes)
{
    // Empty text is accepted even with null pointers and gives TRUE.
    if (length < 0 || (length > 0 && (!text || !classes))) return FALSE;
    for (int i = 0; i < length; i++) classes[i] = 0;
    int tokenStart = 0, pos = 0, state = 0;
    WORD tokenClass = 0;
    // A call with null text announces the start (TRUE) or, after the loop, the end (FALSE) of a
    // scan. Both come even when m_bTokenHook is off, so an override has to cope with null text.
    LineHook(nullptr, 0, nullptr, TRUE, &tokenStart, &pos, &tokenClass, &state);
    BOOL atLineStart = TRUE;
    // The start call receives pos and may have changed it.
    pos = 0;
    while (pos < length) {
        WCHAR c = text[pos];
        if (c == L' ' || c == L'\t' || fmtIsLineEnd(c)) {
            // Blanks, tabs and the LF after a CR leave the flag set, so it lasts until the line's
            // first token is done.
            if (c == L'\r') atLineStart = TRUE;
            pos++;
            continue;
        }
        int start = pos;
        tokenStart = pos;
        tokenClass = 0;
        // A hook that returns FALSE must leave pos alone, because ScanToken reads on from it.
        if (!(m_bTokenHook && LineHook(text, length, classes, atLineStart, &tokenStart, &pos, &tokenClass, &state)))
            ScanToken(text, length, tokenStart, pos, tokenClass, state);
        // A hook (or scanner override) that does not move on must not stall the scan.
        if (tokenStart < 0 || tokenStart > start) tokenStart = start;
        if (pos <= start) pos = start + 1;
        if (pos > length) pos = length;
        // tokenStart may lie before this token's first character, which lets a hook class earlier
        // characters anew.
        for (int i = tokenStart; i < pos; i++) classes[i] = tokenClass;
        atLineStart = FALSE;
    }
    LineHook(nullptr, 0, nullptr, FALSE, &tokenStart, &pos, &tokenClass, &state);
    // The text was tokenised: the control reads FALSE as "no formatter" and would leave it plain.
    return TRUE;
}

WORD CQSGenericFormater::ScanNumber(LPCWSTR text, int length, int* tokenStart, int* pos)
{
    int p = *pos;
    *tokenStart = p++;
    BOOL dot = FALSE, minus = FALSE, exponent = FALSE;
    // The first character was taken unchecked, as the caller chose it. "1.5E-3+2" is read up to
    // the '+', giving 6 characters; a second dot before any exponent ends the number as well.
    while (p < length) {
        WCHAR c = text[p];
        if (fmtIsDigit(c)) {
        } else if (c == L'.' && !dot) {
            dot = TRUE;
        } else if (c == L'-' && !minus) {
            minus = TRUE;
        } else if ((c == L'E' || c == L'e') && !exponent) {
            exponent = TRUE;
            dot = FALSE; // the exponent may carry its own fraction
        } else {
            break;
        }
        p++;
    }
    *pos = p;
    return QSTC_NUMBER;
}

void CQSGenericFormater::ClassifyWords(LPCWSTR text, int length, WORD* classes)
{
    if (!text || !classes) return;
    int i = 0;
    while (i < length) {
        // Only characters without a class are looked at, so strings and comments marked earlier
        // keep theirs.
        if (classes[i] != 0 || !StartsWord(text[i])) {
            i++;
            continue;
        }
        int end = WordEnd(text, length, i);
        if (end - i < kFmtMaxWord) {
            WORD cls = LookupWord(WordKey(text + i, end - i));
            if (cls)
                for (int k = i; k < end; k++) classes[k] = cls;
        }
        // This moves on only if whatever StartsWord accepts is also an identifier character;
        // otherwise end equals i and the loop stands still.
        i = end;
    }
}

// Block-comment markers of a text. Inside a comment opened in this text only markers count:
// a line-comment marker or a quote there is comment text and must not hide the closer.
void CQSGenericFormater::FindCommentMarkers(LPCWSTR text, int length, CQSMLCOMMENTPOSArray& out)
{
    if (!text || m_sBlockOpen.IsEmpty() || m_sBlockClose.IsEmpty()) return;
    const int openLen = m_sBlockOpen.GetLength(), closeLen = m_sBlockClose.GetLength();
    BOOL inComment = FALSE;
    int pos = 0;
    while (pos < length) {
        if (!inComment && (MatchesAt(text, length, pos, m_sLineComment, TRUE) ||
                           MatchesAt(text, length, pos, m_sLineComment2, TRUE))) {
            while (pos < length && text[pos] != L'\r') pos++;
            pos++;
        } else if (MatchesAt(text, length, pos, m_sBlockOpen, TRUE)) {
            out.Add(QSMLCOMMENTPOS{pos, openLen, 1, 0});
            inComment = TRUE;
            pos += openLen;
        } else if (MatchesAt(text, length, pos, m_sBlockClose, TRUE)) {
            out.Add(QSMLCOMMENTPOS{pos, closeLen, 0, 0});
            inComment = FALSE;
            pos += closeLen;
        } else if (!inComment && InSet(m_sStringDelimiters, text[pos])) {
            // Markers inside a string are skipped with it.
            pos = StringEnd(text, length, pos);
        } else {
            pos++;
        }
    }
}

WORD CQSGenericFormater::LookupWord(LPCWSTR word)
{
    WORD cls = 0;
    // The word must already have the letter case of the stored key; nothing is converted here.
    if (word && m_mapWords.Lookup(word, cls)) return cls;
    return 0;
}

BOOL CQSGenericFormater::FixWordCase(LPWSTR, WORD) { return FALSE; }

WORD CQSGenericFormater::GetWordClass(LPCWSTR word, int) { return LookupWord(word); }

// Declining here leaves the token to ScanToken.
BOOL CQSGenericFormater::LineHook(LPCWSTR, int, WORD*, BOOL, int*, int*, WORD*, int*) { return FALSE; }

CString CQSGenericFormater::FormatProcedure(LPCWSTR name, LPCWSTR params, VARTYPE result, const GUID* iid)
{
    if (!fmtHasResult(result)) return fmtApplyTemplate(m_sProcedureTemplate, {name, params});
    CString type = GetTypeName(result, iid);
    // The blanks are filled in the order name, parameters, type. A template with fewer blanks
    // simply drops the last ones.
    return fmtApplyTemplate(m_sFunctionTemplate, {name, params, type});
}

CString CQSGenericFormater::FormatEventHandler(LPCWSTR object, LPCWSTR event, LPCWSTR params, VARTYPE result)
{
    if (!fmtHasResult(result)) return fmtApplyTemplate(m_sEventTemplate, {object, event, params});
    CString type = GetTypeName(result, nullptr);
    return fmtApplyTemplate(m_sEventFunctionTemplate, {object, event, params, type});
}

CString CQSGenericFormater::FormatProcedureEnd(LPCWSTR a, LPCWSTR b, VARTYPE result)
{
    return fmtApplyTemplate(fmtHasResult(result) ? m_sFunctionEndTemplate : m_sProcedureEndTemplate, {a, b});
}

CString CQSGenericFormater::FormatParameter(LPCWSTR name, LPCWSTR bounds, VARTYPE type, const GUID* iid)
{
    CString typeName = GetTypeName(type, iid);
    // Null or empty bounds mean that the parameter is not an array.
    if (!bounds || !*bounds) return fmtApplyTemplate(m_sParameterTemplate, {name, typeName});
    return fmtApplyTemplate(m_sArrayParameterTemplate, {name, bounds, typeName});
}

CString CQSGenericFormater::FormatArgument(LPCWSTR name, VARTYPE, BOOL, BOOL, BOOL, const GUID*)
{
    return CString(name ? name : L"");
}

CString CQSGenericFormater::GetTypeName(VARTYPE, const GUID*) { return CString(); }

BOOL CQSGenericFormater::ParseExpression(LPWSTR text, int pos, QSEXPRINFO& out)
{
    // Clears the results of an earlier call, so an early return leaves only defaults.
    out = QSEXPRINFO();
    // Null text counts as empty and ends in FALSE.
    int length = text ? (int)wcslen(text) : 0;
    pos = pos < 0 ? 0 : (pos > length ? length : pos);
    if (length > 0) {
        CArray<WORD, WORD> classes;
        classes.SetSize(length);
        ParseLine(text, length, classes.GetData());
        // Looks at the character left of the position, so a caret right behind a comment still
        // counts as inside it.
        if (pos > 0 && (classes[pos - 1] & QSTC_COMMENT)) return FALSE;
    }
    // The member: the identifier around pos.
    int end = WordEnd(text, length, pos);
    int start = pos;
    while (start > 0 && IsIdentifierChar(text[start - 1])) start--;
    out.sMember = CString(text + start, end - start);
    out.nMemberStart = start;
    if (start == 0 || text[start - 1] != L'.') return !out.sMember.IsEmpty();

    // The object: walk back from the '.', dropping calls with their arguments.
    FmtObjectScan scan;
    // For "obj.f(1).m" with pos 10 the member is "m" at 9 and cut starts at 8. The call moves cut
    // to 5, the dot at 3 stores ".f" and sets cut to 3, and "obj" is left as the leading part,
    // giving "obj.f".
    scan.cut = start - 1;
    int p = scan.cut - 1;
    for (; p >= 0; p--) {
        WCHAR c = text[p];
        if (scan.depth == 0) {
            if (c == L')') {
                scan.depth++;
            } else if (c == L'.') {
                scan.pieces = CString(text + p, scan.cut - p) + scan.pieces;
                scan.cut = p;
            } else if (!IsLetter(c) && !fmtIsDigit(c) && c != L'_') {
                // In "x = obj.m" the blank at 3 stops the scan, so the object starts at 4.
                break;
            }
        } else if (scan.openString) {
            // Read backwards, the opening delimiter ends the string, unless an escape character
            // stands before it.
            if (c == scan.openString && !(m_chEscape && p > 0 && text[p - 1] == m_chEscape)) scan.openString = 0;
        } else if (InSet(m_sStringDelimiters, c)) {
            scan.openString = c;
        } else if (c == L')') {
            scan.depth++;
        } else if (c == L'(' && --scan.depth == 0) {
            // Only the '(' that brings the depth back to 0 moves cut, so nested calls go together
            // with the outer one.
            scan.cut = p;
        }
    }
    if (scan.depth > 0 || scan.openString) {
        // 0 is also the start of an object at the beginning of the text; the empty sObject tells
        // the failed scan apart.
        out.nObjectStart = 0;
        return !out.sMember.IsEmpty();
    }
    // Everything between the scan's stop and the first cut is the leading identifier.
    int objectStart = p + 1;
    out.sObject = CString(text + objectStart, scan.cut - objectStart) + scan.pieces;
    if (!out.sObject.IsEmpty()) out.nObjectStart = objectStart;
    // An object without a member is enough, as right after typing "obj.".
    return !out.sMember.IsEmpty() || !out.sObject.IsEmpty();
}

void CQSGenericFormater::GetNames(CStringArray& out)
{
    out.RemoveAll();
    // Keeps the order in which the names were added.
    for (INT_PTR i = 0; i < m_asNames.GetSize(); i++) out.Add(m_asNames[i]);
}

CString CQSGenericFormater::GetNameDescription(LPCWSTR member, LPCWSTR object)
{
    CString description;
    // Descriptions exist only for names used without an object.
    if ((object && *object) || !member) return description;
    m_mapDescriptions.Lookup(WordKey(member), description);
    return description;
}

void CQSGenericFormater::GetWords(WORD classMask, CStringArray& out)
{
    std::vector<CString> words;
    for (POSITION pos = m_mapWords.GetStartPosition(); pos;) {
        CString word;
        WORD cls = 0;
        m_mapWords.GetNextAssoc(pos, word, cls);
        if (!(cls & classMask)) continue;
        // Only whole words: operator signs are in the map too but are no entries of a list.
        if (!StartsWord(word[0]) || WordEnd(word, word.GetLength(), 0) != word.GetLength()) continue;
        // As a word typed in lower case comes out of the correction (vbCrlf, not Vbcrlf).
        if (!m_bCaseSensitive) word.MakeLower();
        // Works in the string's own buffer, so an override may change letters but must not
        // lengthen the word.
        FixWordCase(word.GetBuffer(), cls);
        word.ReleaseBuffer();
        words.push_back(word);
    }
    std::sort(words.begin(), words.end(), [](const CString& a, const CString& b) {
        int c = a.CompareNoCase(b);
        // Words that differ only in case get a fixed order instead of counting as equal.
        return c != 0 ? c < 0 : a.Compare(b) < 0;
    });
    out.RemoveAll();
    for (const CString& word : words) out.Add(word);
}

void CQSGenericFormater::AddWord(LPCWSTR word, WORD wordClass)
{
    // Stored as given, without WordKey: when case does not matter the word must already be in
    // upper case, or lookups miss it. Adding it again replaces its class rather than combining the
    // bits.
    if (word && *word) m_mapWords[word] = wordClass;
}

void CQSGenericFormater::RemoveWord(LPCWSTR word)
{
    if (word) m_mapWords.RemoveKey(word);
}

void CQSGenericFormater::AddWords(LPCWSTR list, WORD wordClass)
{
    CString all(list ? list : L"");
    int start = 0;
    while (start <= all.GetLength()) {
        int space = all.Find(L' ', start);
        if (space < 0) space = all.GetLength();
        // Runs of blanks give empty pieces, which are skipped: "if  then" adds "if" and, from
        // position 4, "then". Only the blank separates words.
        if (space > start) AddWord(all.Mid(start, space - start), wordClass);
        start = space + 1;
    }
}

void CQSGenericFormater::AddName(LPCWSTR name, LPCWSTR description)
{
    if (!name || !*name) return;
    // A name added twice keeps its last description but is listed twice by GetNames.
    m_mapDescriptions[WordKey(name)] = description ? description : L"";
    m_asNames.Add(name);
}

void CQSGenericFormater::ClearNames()
{
    // The list and the descriptions belong together and are emptied together.
    m_asNames.RemoveAll();
    m_mapDescriptions.RemoveAll();
}

void CQSGenericFormater::Serialize(CArchive& ar)
{
    // Only the word map is archived here; names, descriptions, markers and templates are not.
    m_mapWords.Serialize(ar);
}
