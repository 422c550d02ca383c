// Reading the blocks and records of a DWP drawing patch: the block markers, the records of the update,
// delete and append blocks, and one record line turned into a value chain with its KEY, removed
// groups, plain codes and comment notes.
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgPatchFormat.h"
#include "rbutil.h"
#include "stringu.h"

namespace {

bool beginsWith(const wchar_t* line, const wchar_t* marker)
{
    return wcsdbcmp(line, marker) == 0;
}

// A record KEY longer than the plain limit must name a header variable, a class or a named object;
// any other long first field means the text is no patch of this format.
bool breaksKeyRule(const wchar_t* line)
{
    // Blank and comment lines pass at any length. Otherwise the text before the first TAB is
    // measured, or the whole line when it has no TAB, so a long line of plain prose is caught here
    // as well.
    if (!*line || *line == kDwpComment)
        return false;
    const wchar_t* tab = wcschr(line, L'\t');
    size_t length = tab ? (size_t)(tab - line) : wcslen(line);
    return length > (size_t)kDwpMaxPlainKey && *line != L'$' && *line != L'L' && *line != L'X';
}

CString lineMessage(const wchar_t* format, int lineIndex, const wchar_t* text)
{
    CString message;
    message.Format(format, lineIndex + 1, text);
    return message;
}

// Builds a comma-separated list with no leading comma: adding 62 and then 370 gives "62,370".
void appendListed(CString* list, const CString& item)
{
    if (!list->IsEmpty())
        *list += L',';
    *list += item;
}

// Appends item at the chain's end, found from *tail (kept pointing at the last item).
void appendItem(resbuf** chain, resbuf** tail, resbuf* item)
{
    // A null tail is taken to mean an empty chain, so a caller that starts from a filled chain
    // must find its last item first, or the head would be overwritten.
    if (*tail)
        (*tail)->next = item;
    else
        *chain = item;
    *tail = item;
}

// Moves every id of the chain at or above threshold by offset, keeping each value's form.
void offsetIds(resbuf* chain, unsigned __int64 threshold, __int64 offset)
{
    for (resbuf* item = chain; item; item = item->next) {
        // Counts the earlier items of the same group code, because dxfisID is asked about a code
        // together with its position: of two 330 groups the first is occurrence 0, the second 1.
        int occurrence = 0;
        for (const resbuf* before = chain; before != item; before = before->next)
            if (before->type == item->type)
                occurrence++;
        if (!dxfisID(item->type, occurrence))
            continue;
        unsigned __int64 id = dxfID(item);
        // Id 0 stays as it is even with a threshold of 0. With threshold 0x100 and offset 0x20,
        // 0xFF is kept and 0x100 becomes 0x120. A negative offset also works, since the unsigned
        // addition wraps around to a subtraction.
        if (id != 0 && id >= threshold)
            dxfsetID(item, id + (unsigned __int64)offset);
    }
}

} // namespace

// Finds the markers in one pass and applies the key rule to each line on the way. The indexes are
// written only when a marker is met, so the caller must preset them to a value that means "not
// found". If a marker occurs twice, the last one wins, and after a failure some indexes may
// already be set.
bool CiMoxelDwgEngine::patchIndex(const CStringArray& lines, int& iDelete, int& iAppend, int& iUpdate, int& iEof,
                                  int& iHandseed, CString& error)
{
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
    // The eof marker must come after the three block markers, whose order among themselves is
    // free. An index of 0 counts as not found, and the handseed record is not required for
    // success.
    if (iDelete > 0 && iAppend > 0 && iUpdate > 0 && iEof > iDelete && iEof > iAppend && iEof > iUpdate)
        return true;
    error.Format(L"(%d) unexpected patch file. ; delete, append, update, eof expected.", iHandseed + 1);
    return false;
}

// Each block runs from the line after its marker to the first blank line or to the end limit. The
// update arrays grow in step, so one index addresses the same record in all of them, and the same
// holds for the three append arrays. The caller owns the chains in the rows, including those
// stored before a later line fails.
bool CiMoxelDwgEngine::patchRead(const CStringArray& lines, const int& iDelete, const int& iAppend, const int& iUpdate,
                                 const int& iEof, CString& error, CArray<int>& updateLines,
                                 CArray<resbuf*>& updateRows, CStringArray& updateKeys, CStringArray& updateRemoved,
                                 CStringArray& updateCodes, CStringArray& updateNote1, CStringArray& updateNote2,
                                 CArray<int>& deleteLines, CArray<resbuf*>& appendRows, CArray<int>& appendLines,
                                 CStringArray& appendSections)
{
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
        // A failed parse can leave a partly built chain, so it is released before returning. A
        // successful one may still give a null chain, when the record holds only removed groups or
        // annotations.
        if (!patchParseLine(&chain, &error, line, i, &key, false, &removed, &codes, &note1, &note2, 0, 0)) {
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
        // Delete records are not parsed; only their line indexes are kept.
        if (*line != kDwpComment)
            deleteLines.Add(i);
    }

    const int sectionPrefix = (int)wcslen(kDwpSectionLine);
    CString section;
    for (int i = iAppend + 1; i < end; i++) {
        const wchar_t* line = lines[i];
        if (!*line)
            break;
        // The section name applies to the records that follow, until the next section line.
        // Records ahead of any section line get an empty name.
        if (beginsWith(line, kDwpSectionLine)) {
            section = line + sectionPrefix;
            continue;
        }
        if (*line == kDwpComment)
            continue;
        resbuf* chain = nullptr;
        if (!patchParseLine(&chain, &error, line, i, nullptr, true, nullptr, nullptr, nullptr, nullptr, 0, 0)) {
            rbrel(&chain);
            return false;
        }
        appendRows.Add(chain);
        appendLines.Add(i);
        appendSections.Add(section);
    }
    return true;
}

// Splits the line at TABs into the KEY and then alternating code and value fields, adding the
// values behind whatever *chain already holds. On failure the items added so far stay linked, and
// the caller has to release them.
bool CiMoxelDwgEngine::patchParseLine(resbuf** chain, CString* error, const wchar_t* line, int lineIndex, CString* key,
                                      bool append, CString* removed, CString* codes, CString* note1, CString* note2,
                                      unsigned __int64 idThreshold, __int64 idOffset)
{
    if (note1)
        note1->Empty();
    resbuf* tail = *chain;
    while (tail && tail->next)
        tail = tail->next;
    // Remembers where the old chain ended, to tell later whether this line added anything and
    // which items are new.
    resbuf* const before = tail;

    const wchar_t* tab = wcschr(line, L'\t');
    CString keyText = tab ? CString(line, (int)(tab - line)) : CString(line);
    if (keyText.IsEmpty()) {
        *error = lineMessage(L"(%d) missing KEY: %s", lineIndex, line);
        return false;
    }
    const bool variableKey = keyText[0] == L'$';

    bool skipped = false;   // an annotation or a removed group was met
    bool expectCode = true; // the next field is a code field; else it is the value of code
    short code = 0;
    int occurrence = 0;
    for (int k = 1; tab; k++) {
        const wchar_t* field = tab + 1;
        tab = wcschr(field, L'\t');
        const int length = tab ? (int)(tab - field) : (int)wcslen(field);
        CString text(field, length);

        // An append record names its object type right after the KEY, without a code field. In
        // KEY, LINE, 5, 2A the field LINE gets the code RTDXF0 and falls through to the value
        // reading below. Header variables have no such field.
        if (append && k == 1 && !variableKey) {
            code = RTDXF0; // the object type
            occurrence = 0;
            expectCode = false;
        } else if (expectCode) {
            if (text.Left(1) == kDwpAnnotationOpen) {
                skipped = true;
                if (text == kDwpAnnotationOpen)
                    break; // an annotated old record runs to the end of the line
                continue;
            }
            // A removed group is a single field with no value after it, so expectCode stays true.
            // The leading mark is cut off before the code is listed.
            if (removed && text.Left(1) == CString(kDwpRemoved)) {
                skipped = true;
                appendListed(removed, text.Mid(1));
                continue;
            }
            code = (short)_wtoi(text);
            if (!dxfisgc(code)) {
                *error = lineMessage(L"(%d) DXF group code expected: %s", lineIndex, field);
                return false;
            }
            // A code may carry an occurrence: for "10-2", _wtoi stops at the dash and gives 10,
            // and the occurrence becomes 2. The whole text goes into the chain as a string item
            // just ahead of its value, while plain codes are listed in codes instead.
            int dash = text.Find(L'-');
            if (dash >= 0) {
                if (text.SpanIncluding(L"0123456789-") != text) {
                    *error = lineMessage(L"(%d) Invalid DXF code: %s", lineIndex, text);
                    return false;
                }
                occurrence = _wtoi((LPCWSTR)text + dash + 1);
                resbuf* label = iads_buildlist(RTSTR, (LPCWSTR)text, RTNONE);
                if (label)
                    appendItem(chain, &tail, label);
            } else {
                occurrence = 0;
                if (codes) {
                    CString number;
                    number.Format(L"%d", code);
                    appendListed(codes, number);
                }
            }
            expectCode = false;
            continue;
        }

        // A value field: read as the code's value class, TAB ending the element.
        CString pair;
        pair.Format(L"%d\t", code);
        pair += text;
        resbuf* item = sscanrb1((LPCWSTR)pair, L"\t", false, nullptr, false, true);
        if (!item) {
            *error = lineMessage(L"(%d) invalid DXF value: %s", lineIndex, pair);
            return false;
        }
        expectCode = true;
        // The first handle of an object must equal the KEY exactly, letter case included. The item
        // is not linked yet, so it is released here; the caller's release of the chain would not
        // reach it.
        if (code == 5 && occurrence == 0 && !variableKey && text != keyText) {
            iads_relrb(item);
            error->Format(L"(%d) Patch key (%s) does not match handle: %s", lineIndex + 1, (LPCWSTR)keyText,
                          (LPCWSTR)pair);
            return false;
        }
        if (code == 999) {
            const wchar_t* note = rbstr(item);
            // The note text is copied before the item that holds it is released. Notes never enter
            // the chain; one starting with 0 or 9 goes to note1 when the caller wants it, any
            // other to note2, and a later note replaces an earlier one.
            CString value = note ? note : L"";
            if (note1 && (value.Left(1) == L"0" || value.Left(1) == L"9"))
                *note1 = value;
            else if (note2)
                *note2 = value;
            iads_relrb(item);
            continue;
        }
        appendItem(chain, &tail, item);
    }

    // A line without any TAB ends here too, as does one that holds nothing but notes. Removed
    // groups or annotations alone are accepted.
    if (tail == before && !skipped) {
        *error = lineMessage(L"(%d) unrecognized line in patch: %s", lineIndex, line);
        return false;
    }
    if (key)
        *key = keyText;
    // Only the items added by this call are shifted, so ids already in the chain are not moved
    // twice. It runs after the handle check, which therefore compares the values as written in the
    // patch, and the returned KEY stays unshifted.
    if (idOffset != 0)
        offsetIds(before ? before->next : *chain, idThreshold, idOffset);
    return true;
}
