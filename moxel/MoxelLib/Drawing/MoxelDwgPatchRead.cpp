// Reading the blocks and records of a DWP drawing patch: the block markers, the records of the update,
// delete and append blocks, and one record line turned into a value chain with its KEY, removed
// groups, plain codes and comment notes.
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgPatchRecords.h"
#include "ExportGuard.h"
#include "MoxelDwgPatchFormat.h"
#include "rbutil.h"
#include "stringu.h"

#include <climits>
#include <cwctype>
#include <unordered_map>

namespace {

using Reader = kvdwg::PatchReader;
using kvdwg::breaksKeyRule;

bool beginsWith(const wchar_t* line, const wchar_t* marker)
{
    return wcsdbcmp(line, marker) == 0;
}

CString lineMessage(const wchar_t* format, int lineIndex, const wchar_t* text)
{
    CString message;
    message.Format(format, lineIndex + 1, text);
    return message;
}

void appendListed(CString* list, const CString& item)
{
    if (!list->IsEmpty())
        *list += L',';
    *list += item;
}

// Moves every id of the chain at or above threshold by offset, keeping each value's form. A dimension
// style's group 5 is its arrow block's name, not an id.
void offsetIds(resbuf* chain, unsigned __int64 threshold, __int64 offset, bool dimstyle)
{
    // Occurrences counted on per type code, in one pass: a record may hold many thousand items.
    std::unordered_map<short, int> seen;
    for (resbuf* item = chain; item; item = item->next) {
        const int occurrence = seen[item->type]++;
        if (!dxfisID(item->type, occurrence) || (dimstyle && item->type == 5))
            continue;
        unsigned __int64 id = dxfID(item);
        if (id != 0 && id >= threshold)
            dxfsetID(item, id + (unsigned __int64)offset);
    }
}

// The occurrence after a code's "-": digits only, at most the largest int. Whether the row holds that
// many values is the merge's question.
bool occurrenceNumber(const wchar_t* text, int* n)
{
    long long value = 0;
    const wchar_t* c = text;
    for (; *c >= L'0' && *c <= L'9'; ++c) {
        value = value * 10 + (*c - L'0');
        if (value > INT_MAX)
            return false;
    }
    if (c == text || *c)
        return false;
    *n = static_cast<int>(value);
    return true;
}

// ---- Numbers of the value fields ---------------------------------------------------------------
// The value reader takes the digits it finds: "abc" would be 0 and "1.0,x" a point without its Z.
// A numeric group's value must therefore be a number of its group's class as a whole.

bool isBlank(wchar_t c) { return c == L' '; }

bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool startsNoCase(const wchar_t* at, const wchar_t* end, const wchar_t* word)
{
    for (; *word; ++word, ++at)
        if (at >= end || towupper(*at) != *word)
            return false;
    return true;
}

// One real: a decimal number with an optional exponent, or an infinity or not-a-number as the run
// time writes them ("1.#INF", "-1.#IND") or strtod reads them ("inf", "nan").
bool isRealText(const wchar_t* at, const wchar_t* end)
{
    if (at < end && (*at == L'+' || *at == L'-'))
        ++at;
    if (startsNoCase(at, end, L"1.#")) {
        for (const wchar_t* word : {L"INF", L"QNAN", L"SNAN", L"IND", L"NAN"}) {
            if (!startsNoCase(at + 3, end, word))
                continue;
            const wchar_t* rest = at + 3 + wcslen(word);
            while (rest < end && isDigit(*rest))
                ++rest;
            return rest == end;
        }
        return false;
    }
    for (const wchar_t* word : {L"INFINITY", L"INF", L"NAN"})
        if (startsNoCase(at, end, word) && at + wcslen(word) == end)
            return true;
    int digits = 0;
    for (; at < end && isDigit(*at); ++at)
        ++digits;
    if (at < end && *at == L'.')
        for (++at; at < end && isDigit(*at); ++at)
            ++digits;
    if (digits == 0)
        return false;
    if (at < end && (*at == L'e' || *at == L'E')) {
        ++at;
        if (at < end && (*at == L'+' || *at == L'-'))
            ++at;
        if (at == end || !isDigit(*at))
            return false;
        while (at < end && isDigit(*at))
            ++at;
    }
    return at == end;
}

// A whole number within [low, high].
bool isIntegerText(const wchar_t* at, const wchar_t* end, long long low, long long high)
{
    bool negative = at < end && *at == L'-';
    if (at < end && (*at == L'+' || *at == L'-'))
        ++at;
    if (at == end)
        return false;
    unsigned long long value = 0;
    const unsigned long long limit = negative ? 0ull - (unsigned long long)low : (unsigned long long)high;
    for (; at < end; ++at) {
        if (!isDigit(*at) || value > (limit - (unsigned)(*at - L'0')) / 10)
            return false;
        value = value * 10 + (unsigned)(*at - L'0');
    }
    return true;
}

bool isHandleText(const wchar_t* at, const wchar_t* end)
{
    if (at == end || end - at > 16)
        return false;
    for (; at < end; ++at)
        if (!iswxdigit(*at))
            return false;
    return true;
}

// One to three reals separated by commas or blanks (coordinates left out read as 0).
bool isPointText(const wchar_t* at, const wchar_t* end)
{
    int coordinates = 0;
    while (at < end) {
        while (at < end && (*at == L',' || isBlank(*at)))
            ++at;
        if (at == end)
            break;
        const wchar_t* token = at;
        while (at < end && *at != L',' && !isBlank(*at))
            ++at;
        if (!isRealText(token, at) || ++coordinates > 3)
            return false;
    }
    return coordinates >= 1;
}

// True when text is a value of the group's class; an empty value stands for a group without one.
bool valueFitsGroup(short code, const CString& text)
{
    const wchar_t* at = text.GetString();
    const wchar_t* end = at + text.GetLength();
    while (at < end && isBlank(*at))
        ++at;
    while (end > at && isBlank(end[-1]))
        --end;
    if (at == end)
        return true;
    switch (dxftypebasic(code)) {
    case RTREAL: case RBANGLE: case RTFLOAT: return isRealText(at, end);
    case RTPOINT: case RT3DPOINT: return isPointText(at, end);
    case RTSHORT: return isIntegerText(at, end, SHRT_MIN, SHRT_MAX);
    case RTLONG: return isIntegerText(at, end, INT_MIN, INT_MAX);
    case RTINT64: return isIntegerText(at, end, LLONG_MIN, LLONG_MAX);
    case RTENAME: return isHandleText(at, end);
    default: return true; // texts; binary chunks are checked by the value reader itself
    }
}

const wchar_t kDimstyle[] = L"DIMSTYLE";

// What a code field turned out to be.
enum eField { kFieldCode, kFieldSkipped, kFieldEndsLine, kFieldFailed };

// The walk over one record line's fields: the chain being built, the outputs and the last code.
struct LineParse {
    resbuf** chain;
    CString* error;
    int lineIndex;
    CString* removed;
    CString* codes;
    CString* note1;
    CString* note2;
    CString key{};
    bool variableKey = false;
    // The record is a dimension style's (its append TYPE, or the type note of an update record): its
    // handle and KEY are its group 105, and its group 5 is a block name (DIMBLK of release 12 to 14).
    bool dimstyle = false;
    resbuf* tail = nullptr;  // last item of the chain
    bool skipped = false;    // an annotation or a removed group was met
    short code = 0;
    int occurrence = 0;

    void add(resbuf* item)
    {
        if (tail)
            tail->next = item;
        else
            *chain = item;
        tail = item;
    }

    // An annotation, a removed group, or a group code with its occurrence; field is the rest of the line.
    eField codeField(const wchar_t* field, const CString& text)
    {
        if (text.Left(1) == kDwpAnnotationOpen) {
            skipped = true;
            return text == kDwpAnnotationOpen ? kFieldEndsLine : kFieldSkipped;
        }
        if (removed && text.Left(1) == CString(kDwpRemoved)) {
            skipped = true;
            // Checked as a code field, so that what the merge and the conflict listing read from
            // the list is a group code.
            const CString group = text.Mid(1);
            short removedCode = 0;
            int removedOccurrence = 0;
            if (!readCode(field, group, &removedCode, &removedOccurrence))
                return kFieldFailed;
            appendListed(removed, group);
            return kFieldSkipped;
        }
        const bool hasOccurrence = text.Find(L'-', 1) > 0;
        if (!readCode(field, text, &code, &occurrence))
            return kFieldFailed;
        if (!hasOccurrence) {
            if (codes) {
                CString number;
                number.Format(L"%d", code);
                appendListed(codes, number);
            }
            return kFieldCode;
        }
        // The column name goes before the value, so that the value's occurrence is known; without
        // it the value would be read as the first occurrence.
        resbuf* label = iads_buildlist(RTSTR, (LPCWSTR)text, RTNONE);
        if (!label) {
            *error = lineMessage(L"(%d) Not enough memory for the DXF code: %s", lineIndex, text);
            return kFieldFailed;
        }
            add(label);
        return kFieldCode;
    }

    // A code field's group code and the occurrence after its "-" (0 without one). The code must be a
    // DXF group code in the 16-bit range and the occurrence a plain number: a code that does not fit
    // would otherwise wrap onto another group. False with the message set.
    bool readCode(const wchar_t* field, const CString& text, short* groupCode, int* n)
    {
        const int dash = text.Find(L'-', 1);
        short parsed = 0;
        if (!dxfparsegc(text.GetString(), &parsed, dash < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(dash)) ||
            !dxfisgc(parsed)) {
            *error = lineMessage(L"(%d) DXF group code expected: %s", lineIndex, field);
            return false;
        }
        *groupCode = parsed;
        *n = 0;
        if (dash < 0)
            return true;
        if (!occurrenceNumber(text.GetString() + dash + 1, n)) {
            *error = lineMessage(L"(%d) Invalid DXF code: %s", lineIndex, text);
            return false;
        }
        return true;
    }

    // The value of the last code, read as its value class; comment groups become notes.
    bool valueField(const CString& text)
    {
        CString pair;
        pair.Format(L"%d\t", code);
        pair += text;
        resbuf* item = valueFitsGroup(code, text) ? sscanrb1((LPCWSTR)pair, L"\t", false, nullptr, false, true)
                                                  : nullptr;
        if (!item) {
            *error = lineMessage(L"(%d) invalid DXF value: %s", lineIndex, pair);
            return false;
        }
        const short handleCode = dimstyle ? 105 : 5;
        if (code == handleCode && occurrence == 0 && !variableKey && text != key) {
            iads_relrb(item);
            error->Format(L"(%d) Patch key (%s) does not match handle: %s", lineIndex + 1, (LPCWSTR)key,
                          (LPCWSTR)pair);
            return false;
        }
        if (code == 999) {
            const wchar_t* note = rbstr(item);
            const wchar_t first = note ? note[0] : 0;
            if (note1 && (first == L'0' || first == L'9'))
                *note1 = note;
            else if (note2)
                *note2 = note ? note : L"";
            iads_relrb(item);
            return true;
        }
        add(item);
        return true;
    }
};

} // namespace

bool CiMoxelDwgEngine::patchIndex(const CStringArray& lines, int& iDelete, int& iAppend, int& iUpdate, int& iEof,
                                  int& iHandseed, CString& error)
{
    return kvguard::guarded(L"patchIndex", false, &error, [&]() -> bool {
    for (int i = 0; i < (int)lines.GetSize(); i++) {
        const wchar_t* line = lines[i];
        if (beginsWith(line, kDwpDelete)) iDelete = i;
        if (beginsWith(line, kDwpAppend)) iAppend = i;
        if (beginsWith(line, kDwpUpdate)) iUpdate = i;
        if (beginsWith(line, kDwpEof)) iEof = i;
        if (beginsWith(line, kDwpHandseedRecord)) iHandseed = i;
        if (breaksKeyRule(line)) {
            error = lineMessage(L"(%d) invalid syntax: %s.", i, line);
            return false;
        }
    }
    if (iDelete > 0 && iAppend > 0 && iUpdate > 0 && iEof > iDelete && iEof > iAppend && iEof > iUpdate)
        return true;
    error.Format(L"(%d) unexpected patch file. ; delete, append, update, eof expected.", iHandseed + 1);
    return false;
    });
}

bool CiMoxelDwgEngine::patchRead(const CStringArray& lines, const int& iDelete, const int& iAppend, const int& iUpdate,
                                 const int& iEof, CString& error, CArray<int>& updateLines,
                                 CArray<resbuf*>& updateRows, CStringArray& updateKeys, CStringArray& updateRemoved,
                                 CStringArray& updateCodes, CStringArray& updateNote1, CStringArray& updateNote2,
                                 CArray<int>& deleteLines, CArray<resbuf*>& appendRows, CArray<int>& appendLines,
                                 CStringArray& appendSections)
{
    return kvguard::guarded(L"patchRead", false, &error, [&]() -> bool {
    // Indexes beyond the text are held to it, so a caller's stale index never reads past the array.
    const int end = iEof < (int)lines.GetSize() ? iEof : (int)lines.GetSize();

    for (int i = iUpdate + 1; i < end; i++) {
        const wchar_t* line = lines[i];
        if (!*line)
            break;
        if (beginsWith(line, kDwpDelete) || (*line != kDwpComment && breaksKeyRule(line))) {
            error = lineMessage(L"(%d) Unexpected line in patch file: %s", i, line);
            return false;
        }
        if (*line == kDwpComment)
            continue;
        resbuf* chain = nullptr;
        CString key, removed, codes, note1, note2;
        if (!Reader::patchParseLine(&chain, &error, line, i, &key, false, &removed, &codes, &note1, &note2, 0, 0)) {
            rbrel(&chain);
            return false;
        }
        updateLines.Add(i);
        updateRows.Add(chain);
        updateKeys.Add(key);
        updateRemoved.Add(removed);
        updateCodes.Add(codes);
        updateNote1.Add(note1);
        updateNote2.Add(note2);
    }

    for (int i = iDelete + 1; i < end; i++) {
        const wchar_t* line = lines[i];
        if (!*line)
            break;
        if (*line != kDwpComment)
            deleteLines.Add(i);
    }

    const int sectionPrefix = (int)wcslen(kDwpSectionLine);
    CString section;
    for (int i = iAppend + 1; i < end; i++) {
        const wchar_t* line = lines[i];
        if (!*line)
            break;
        if (beginsWith(line, kDwpSectionLine)) {
            section = line + sectionPrefix;
            continue;
        }
        if (*line == kDwpComment)
            continue;
        resbuf* chain = nullptr;
        if (!Reader::patchParseLine(&chain, &error, line, i, nullptr, true, nullptr, nullptr, nullptr, nullptr, 0, 0)) {
            rbrel(&chain);
            return false;
        }
        appendRows.Add(chain);
        appendLines.Add(i);
        appendSections.Add(section);
    }
    return true;
    });
}

bool kvdwg::PatchReader::patchParseLine(resbuf** chain, CString* error, const wchar_t* line, int lineIndex,
                                        CString* key, bool append, CString* removed, CString* codes, CString* note1,
                                        CString* note2, unsigned __int64 idThreshold, __int64 idOffset)
{
    if (note1)
        note1->Empty();
    const wchar_t* tab = wcschr(line, L'\t');
    LineParse parse{chain, error, lineIndex, removed, codes, note1, note2};
    parse.key = tab ? CString(line, (int)(tab - line)) : CString(line);
    if (parse.key.IsEmpty()) {
        *error = lineMessage(L"(%d) missing KEY: %s", lineIndex, line);
        return false;
    }
    parse.variableKey = parse.key[0] == L'$';
    parse.tail = *chain;
    while (parse.tail && parse.tail->next)
        parse.tail = parse.tail->next;
    resbuf* const before = parse.tail;

    bool expectCode = true; // the next field is a code field; else the value of the last code
    for (int k = 1; tab; k++) {
        const wchar_t* field = tab + 1;
        tab = wcschr(field, L'\t');
        const CString text(field, tab ? (int)(tab - field) : (int)wcslen(field));
        if (append && k == 1 && !parse.variableKey) {
            parse.code = RTDXF0; // the object type
            parse.occurrence = 0;
            parse.dimstyle = text.CompareNoCase(kDimstyle) == 0;
        } else if (expectCode) {
            if (!append && k == 1)
                parse.dimstyle = text.CompareNoCase(L"(" + CString(kDimstyle) + L")") == 0;
            eField kind = parse.codeField(field, text);
            if (kind == kFieldFailed)
                return false;
            if (kind == kFieldEndsLine)
                break;
            expectCode = kind != kFieldCode;
            continue;
        }
        if (!parse.valueField(text))
            return false;
        expectCode = true;
    }

    if (parse.tail == before && !parse.skipped) {
        *error = lineMessage(L"(%d) unrecognized line in patch: %s", lineIndex, line);
        return false;
    }
    if (key)
        *key = parse.key;
    if (idOffset != 0)
        offsetIds(before ? before->next : *chain, idThreshold, idOffset, parse.dimstyle);
    return true;
}
