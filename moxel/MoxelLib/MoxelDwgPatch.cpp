// The patch writer: the differences between a drawing snapshot and an older snapshot of the same
// drawing (the base), aligned row by row by the caller, written as a DWP patch into *m_pasCmd.
#include "CiMoxelDwgEngine.h"
#include "CiDxRepo.h"
#include "CiMoxelEngine.h"
#include "CiMoxelOleDbEngine.h"
#include "CiMoxelRblUtil.h"
#include "MoxelDwgCatalogue.h"
#include "MoxelDwgGrid.h"
#include "MoxelDwgPatchFormat.h"
#include "PrintMessage.h"
#include "rbutil.h"

#include <map>

namespace {

// Column name to position in a row. Keys compare with case, as CString does.
typedef CMap<CString, LPCWSTR, int, int> COLMAP;
// Class number to class name, for the proxy annotations.
typedef CMap<int, int, CString, LPCWSTR> CLASSMAP;
// Borrowed rows: the tables they come from own them and must outlive the array.
typedef CArray<const resbuf*, const resbuf*> ROWPTRS;

// Bits that only make sense on a snapshot that holds the whole drawing.
constexpr unsigned __int64 kFullDxfOnly = 0x744E;

// CMap cannot be assigned, so the entries are copied one by one. The target is emptied first and
// then no longer depends on the source, which the next scan refills.
void copyMap(COLMAP& to, const COLMAP& from)
{
    to.RemoveAll();
    POSITION at = from.GetStartPosition();
    while (at) {
        CString key;
        int value = 0;
        from.GetNextAssoc(at, key, value);
        to.SetAt(key, value);
    }
}

void copyMap(CLASSMAP& to, const CLASSMAP& from)
{
    to.RemoveAll();
    POSITION at = from.GetStartPosition();
    while (at) {
        int key = 0;
        CString value;
        from.GetNextAssoc(at, key, value);
        to.SetAt(key, value);
    }
}

// Text of a named column of a row; empty for a void cell or a missing column.
CString cellOf(const resbuf* row, const COLMAP& map, const wchar_t* name)
{
    // A negative position means that the layout lacks the column; together with a null row it
    // gives empty text, so callers need no check of their own.
    int pos = kvdwg::gridColumnOf(map, name);
    return pos < 0 || !row ? CString() : kvdwg::gridCellString(row, pos);
}

bool isVoid(const resbuf* rb)
{
    return !rb || rb->type == RBVOID || rb->type == RBVOIDRUN;
}

// The text of list element k; false when the element holds no value.
bool elementText(const dxg_resbufs* list, int k, CString* text)
{
    // Emptied first, so that a false result leaves no text of an earlier element behind.
    text->Empty();
    // The element comes back as a chain that this function must release, hence the single exit
    // after the text has been copied out.
    resbuf* value = CiMoxelDwgEngine::dxg_dxnget(list, k);
    const bool has = !isVoid(value);
    if (has) {
        CString buffer;
        *text = rbstring_ufq(&buffer, value);
    }
    iads_relrb(value);
    return has;
}

// The value text of the element with this code and occurrence; false when the list lacks it.
bool groupText(const dxg_resbufs* list, short code, int n, CString* text)
{
    text->Empty();
    // The position, not the value, tells whether the group exists: an element that is there but
    // void gives true with empty text, a missing one gives false. The update block relies on this
    // to tell an added group from a changed one.
    int position = -1;
    resbuf* value = list ? CiMoxelDwgEngine::dxg_dxdget(list, code, n, &position) : nullptr;
    if (position < 0) {
        iads_relrb(value);
        return false;
    }
    if (!isVoid(value)) {
        CString buffer;
        *text = rbstring_ufq(&buffer, value);
    }
    iads_relrb(value);
    return true;
}

// A KEY made only of hexadecimal digits is a handle.
bool isHandleKey(const wchar_t* key)
{
    // An empty key is no handle. The letters that start the other key kinds ($, L, X, S, Z) are
    // not hexadecimal digits, so such a key fails at its first character: "2F" passes, "$HANDSEED"
    // does not.
    if (!key || !*key)
        return false;
    for (const wchar_t* c = key; *c; c++)
        if (!iswxdigit(*c))
            return false;
    return true;
}

// "1F" gives 31. Any key that is not a handle gives 0, which the tag lookup by id takes as "no
// id".
unsigned __int64 keyHandle(const CString& key)
{
    return isHandleKey(key) ? _wcstoui64(key, nullptr, 16) : 0;
}

const wchar_t* tagOf(const DWPIDTAGS& tags, unsigned __int64 id)
{
    // 0 stands for a key without a handle, so it must not reach the lookup.
    if (!id)
        return nullptr;
    auto found = tags.find(id);
    return found == tags.end() ? nullptr : found->second;
}

// Here 0 is a valid row number, so unlike the lookup by id no value is set apart.
const wchar_t* tagOf(const DWPROWTAGS& tags, int row)
{
    auto found = tags.find(row);
    return found == tags.end() ? nullptr : found->second;
}

bool sameText(const wchar_t* a, const wchar_t* b)
{
    return _wcsicmp(a ? a : L"", b ? b : L"") == 0;
}

bool isProxy(const wchar_t* type)
{
    return sameText(type, L"ACAD_PROXY_ENTITY") || sameText(type, L"ACAD_PROXY_OBJECT");
}

// The class annotation of a proxy whose class number (group 91) is 500 or more: "unknown" when the
// drawing has no class table, empty when the table lacks the number; false for other rows.
bool proxyClass(const wchar_t* type, const resbuf* row, const COLMAP& columns, const CLASSMAP& classes, CString* name)
{
    // The tests run from cheap to dear: the type, then the row's first group 91, then its range. A
    // proxy with number 499 gives false, one with 500 goes on to the class table.
    int number = 0;
    if (!isProxy(type) || !CiMoxelDwgEngine::dxg_getat(&number, row, 91, 1, &columns) || number < 500)
        return false;
    // Emptied before the lookup because a failed Lookup leaves its argument as it was; that is how
    // a number absent from the table ends as empty text with a true result.
    name->Empty();
    if (classes.IsEmpty())
        *name = L"unknown";
    else
        classes.Lookup(number, *name);
    return true;
}

// A link row value as a number; absent gives def.
__int64 linkNumber(const resbuf* link, short code, __int64 def)
{
    // A value that is present but is not a number reads as 0, not as def.
    const resbuf* rb = rbfind(link, code);
    if (isVoid(rb))
        return def;
    return _wtoi64(rbstring(rb));
}

CString linkText(const resbuf* link, short code)
{
    const resbuf* rb = rbfind(link, code);
    return isVoid(rb) ? CString() : rbstring(rb);
}

// Null for an empty table; rbfind's result in the link readers is tested for null, so the caller
// can pass this on.
const resbuf* firstRow(const IRbl& table)
{
    const rblist* ring = table.getrbl();
    return ring ? ring->rb : nullptr;
}

// The rows of a table by index.
void rowsOf(const IRbl& table, ROWPTRS* rows)
{
    // The index in the array is the row's place in the ring. The writer uses the same index for a
    // base row, its update row and its match, so no row may be skipped here.
    rows->RemoveAll();
    const rblist* head = table.getrbl();
    if (!head)
        return;
    const rblist* node = head;
    // The ring has no null end and begins at head, so the test must follow the first step; a plain
    // while loop would add nothing.
    do {
        rows->Add(node->rb);
        node = node->next;
    } while (node != head);
}

// The whole record of a base row as an annotation run: "\t(", type, column and value of each group
// with a value, "\t)".
CString wholeRecord(const dxg_resbufs* list)
{
    // Void groups and groups with code 0 are left out, and the type stands as a bare value without
    // a column name. A null list still gives the opening and closing brackets.
    CString text = L"\t(";
    for (int k = 0; list && k < (int)list->GetSize(); k++) {
        const dxg_resbuf& e = (*list)[k];
        CString value;
        if (e.code == 0 || !elementText(list, k, &value))
            continue;
        if (e.code == RTDXF0)
            text += L"\t" + value;
        else
            text += L"\t" + CiMoxelDwgEngine::dxg_colname(e.code, e.n, true) + L"\t" + value;
    }
    return text + L"\t)";
}

// Appends text at the end of the output and returns its index.
int emit(CStringArray* out, const CString& line)
{
    // The index lets the writer come back to a line, to put the count into a block marker or to
    // drop a filtered record.
    return (int)out->Add(line);
}

} // namespace

// ---- Header and small record parts -------------------------------------------------------------------

bool CiMoxelDwgEngine::patchHeader(CStringArray* out, int* summaryIndex, int* statusIndex, const CString& drawingPath,
                                   const CString& gridPath, const CString& basePath, const CString& sections)
{
    // The grid hash stays empty when the grid path equals the drawing path, as it would repeat the
    // drawing's. The summary and status indexes go to the caller, which can fill those two lines
    // only after the blocks are written.
    CString drawingHash, gridHash, baseHash;
    CiDxRepo::hash(&drawingHash, drawingPath);
    if (gridPath.CompareNoCase(drawingPath) != 0)
        CiDxRepo::hash(&gridHash, gridPath);
    CiDxRepo::hash(&baseHash, basePath);
    drawingHash.MakeLower();
    gridHash.MakeLower();
    baseHash.MakeLower();
    SYSTEMTIME now;
    GetLocalTime(&now);
    dwpheader(out, summaryIndex, statusIndex, now, drawingPath, drawingHash, gridPath, gridHash, basePath, baseHash,
              sections);
    return true;
}

// Adds to the bits and clears none, so one variable collects the kinds of a whole patch. A handle
// key is judged by its type's catalogue row, any other key by its first character. False means an
// empty key; a key that sets no bit still gives true.
bool CiMoxelDwgEngine::patchChangeKind(unsigned* bits, const wchar_t* key, const wchar_t* type, const wchar_t* section)
{
    if (!key || !*key)
        return false;
    if (isHandleKey(key)) {
        // The tests are ordered: the field flag is asked before the object kind, so a row that has
        // both counts as a field and not as an object. A type the catalogue lacks comes back as
        // its terminating row, not as null.
        const entity_info* info = get_entity_info(type, section);
        if (info->kind == kEntityGraphical || info->kind == kEntityBlock || info->kind == kEntityBlockEnd)
            *bits |= kDwpChangeEntity;
        else if (info->kind == kEntityTableMarker || info->kind == kEntityTableRecord)
            *bits |= kDwpChangeTable;
        else if (info->flags & kEntityField)
            *bits |= kDwpChangeField;
        else if (info->kind == kEntityObject)
            *bits |= kDwpChangeObject;
        return true;
    }
    switch (key[0]) {
    case L'$':
        // The total editing time and the next free handle move on without a setting being changed,
        // so they do not count as a header change. The comparison covers the name's length, 8 and
        // 9 characters, so text after the name does not matter.
        if (_wcsnicmp(key, L"$TDINDWG", 8) != 0 && _wcsnicmp(key, L"$HANDSEED", 9) != 0)
            *bits |= kDwpChangeHeader;
        break;
    case L'L': *bits |= kDwpChangeClass; break;
    case L'X': *bits |= kDwpChangeNamed; break;
    case L'S':
    case L'Z': *bits |= kDwpChangeSection; break;
    }
    return true;
}

void CiMoxelDwgEngine::patchTypeNote(unsigned __int64 flags, CString* line, const wchar_t* baseType,
                                     const wchar_t* drawingType, const resbuf* drawingRow,
                                     const CMap<CString, LPCWSTR, int, int>& columns,
                                     const CMap<int, int, CString, LPCWSTR>& classMap)
{
    // Without a type on the base side there is nothing the note would be set against, so the line
    // stays as it is.
    if (!(flags & kDwpFlagTypeUpdate) || !baseType || !*baseType)
        return;
    // The note holds the drawing's type, not the base's: key 2F that is now a LINE becomes "2F", a
    // tab and "(LINE)". A proxy gets its class name in a second bracket.
    line->AppendFormat(L"\t(%s)", drawingType ? drawingType : L"");
    CString name;
    if (proxyClass(drawingType, drawingRow, columns, classMap, &name))
        line->AppendFormat(L"\t(%s)", (LPCWSTR)name);
}

void CiMoxelDwgEngine::patchAppendTypeNote(unsigned __int64 /*flags*/, CString* part, const wchar_t* type,
                                           const wchar_t* /*key*/, const resbuf* appendRow, const resbuf* drawingRow,
                                           const CMap<int, int, CString, LPCWSTR>& classMap,
                                           const std::unordered_map<const resbuf*, int>& rowNumbers,
                                           const CArray<const resbuf*, const resbuf*>& drawingRowsByNumber,
                                           const CMap<CString, LPCWSTR, int, int>& columns)
{
    CString name;
    if (proxyClass(type, drawingRow, columns, classMap, &name))
        part->AppendFormat(L"\t(%s)", (LPCWSTR)name);
    // The rest concerns vertices alone: a vertex added to an owner that the base already knows
    // gets a count, so that the run can be told from the vertices of a newly added owner.
    if (!sameText(type, L"VERTEX"))
        return;
    // The owner is looked up in the base's id tables, which are the current ones here.
    CString owner;
    if (!dxg_getat(&owner, appendRow, 330, 1) || isearchHANDLE(owner) < 0)
        return;
    // The row number is the drawing's, taken from the copy made before the base scan replaced the
    // live table.
    auto found = rowNumbers.find(drawingRow);
    if (found == rowNumbers.end())
        return;
    // Counts the unbroken run of VERTEX rows from this one on, itself included. With vertices in
    // rows 10 to 12 and another type in row 13, row 10 gets N=3 and row 11 gets N=2. A null row
    // reads as empty type and ends the run.
    int count = 0;
    for (int r = found->second; r < (int)drawingRowsByNumber.GetSize(); r++, count++)
        if (!sameText(cellOf(drawingRowsByNumber[r], columns, L"5020"), L"VERTEX"))
            break;
    part->AppendFormat(L"\t(N=%d)", count);
}

void CiMoxelDwgEngine::patchCheckPair(CString* line, int* incompatible, int* typeChanges, int* sectionChanges,
                                      const wchar_t* drawingType, const wchar_t* baseType,
                                      const wchar_t* drawingSection, int baseIndex, int drawingRowNumber,
                                      const DWPROWTAGS& drawingRowTags, const DWPROWTAGS& baseRowTags,
                                      unsigned __int64 handle, const DWPIDTAGS& drawingTags, DWPIDTAGS& baseTags)
{
    // The counters run over the whole patch, so their values on entry are kept to see at the end
    // whether this pair raised both.
    const int types = *typeChanges, sections = *sectionChanges;
    // asSECTION belongs to the snapshot scanned last, which is the base while patch runs its
    // update loop. An index outside it gives an empty section.
    const CString baseSection = baseIndex >= 0 && baseIndex < asSECTION.GetSize() ? asSECTION[baseIndex] : CString();
    if (!sameText(drawingType, baseType)) {
        // A tag can hang on the row number or on the id, so both are looked up for both sides. The
        // early return below also skips the section comparison.
        const wchar_t* baseRow = tagOf(baseRowTags, baseIndex);
        const wchar_t* drawingRow = tagOf(drawingRowTags, drawingRowNumber);
        const wchar_t* baseId = tagOf(baseTags, handle);
        const wchar_t* drawingId = tagOf(drawingTags, handle);
        // A maintenance object on both sides is no change the user made.
        if ((baseId && drawingId) || (drawingRow && (baseRow || baseId)) || (drawingId && baseRow))
            return;
        if (!baseId) {
            (*typeChanges)++;
        } else {
            // The handle was a maintenance object in the base and is something else now. The
            // message is built before the tag is erased because it quotes it.
            CString message;
            message.Format(L"Appended %s (%I64X) conflicts with maintenance object %s (%s).\n",
                           drawingType ? drawingType : L"", handle, baseType ? baseType : L"", baseId);
            // Without this, patch would find the base tag when it looks for the record's tag right
            // after, and would write a real change as filtered.
            baseTags.erase(handle);
            // A handle below the seed counts as a type change; one at or above it just gets the
            // message.
            if (handle < dxfnID(HANDSEEDDWG))
                (*typeChanges)++;
            else
                PrintMessage(message);
        }
    }
    // A move from one block's section to another's, such as BLOCKS/A to BLOCKS/B, is not reported:
    // only the first 7 characters are compared.
    const bool bothBlocks = _wcsnicmp(drawingSection ? drawingSection : L"", L"BLOCKS/", 7) == 0 &&
                            _wcsnicmp(baseSection, L"BLOCKS/", 7) == 0;
    if (!sameText(drawingSection, baseSection) && !bothBlocks) {
        (*sectionChanges)++;
        // The new section goes out as a 999 group, followed by the old one in brackets.
        line->AppendFormat(L"\t999\t%s\t(%s)", drawingSection ? drawingSection : L"", (LPCWSTR)baseSection);
    }
    // Incompatible means that type and section both changed in this one pair, not that both
    // counters are above zero.
    if (*typeChanges > types && *sectionChanges > sections)
        (*incompatible)++;
}

// Decides whether an update record must carry the full group order. Additions are judged first,
// then removals, then the one addition that AutoCAD makes by itself. False means that the order is
// left out of the record.
bool CiMoxelDwgEngine::patchOrderMatters(const wchar_t* newOrdinals, const wchar_t* baseOrdinals, const wchar_t* type,
                                         int untaggedAdditions, int /*taggedAdditions*/, int removals,
                                         const dxg_resbufs& /*newGroups*/, const dxg_resbufs& baseGroups,
                                         const CArray<int, int>& droppedIndexes)
{
    if (!newOrdinals || !*newOrdinals)
        return false;
    // Two or more added groups have no places that could be told from the record, so the order is
    // needed. Additions that carry a tag do not count.
    if (untaggedAdditions > 1)
        return true;
    if (removals > 0) {
        if (untaggedAdditions > 0)
            return true;
        // A removal names its group by code and occurrence. Dropping the first of a code is taken
        // as clear without the order. With base codes 10, 40, 10, dropping index 0 or 1 keeps this
        // true; dropping index 2 finds the same code at index 0 and makes it false.
        bool allFirst = true;
        for (INT_PTR d = 0; d < droppedIndexes.GetSize() && allFirst; d++) {
            const int at = droppedIndexes[d];
            for (int k = 0; k < at && k < (int)baseGroups.GetSize(); k++)
                if (baseGroups[k].code == baseGroups[at].code) {
                    allFirst = false;
                    break;
                }
        }
        if (allFirst)
            return false;
    }
    const bool entity = get_entity_info(type, L"ENTITIES")->kind == kEntityGraphical;
    // Past this test there is exactly one untagged addition, to a graphical entity. One addition
    // to another type needs the order; with no addition, a mere reordering or an unclear removal
    // needs it for every type but VIEWPORT.
    if (!entity || untaggedAdditions != 1)
        return untaggedAdditions > 0 || !sameText(type, L"VIEWPORT");
    // A transparency added right after the layer, linetype or colour is AutoCAD's own doing.
    const CString now = newOrdinals, before = baseOrdinals ? baseOrdinals : L"";
    // Each test asks that 440 now follows the layer (8), linetype (6) or colour (62) directly,
    // that the base had that group, and that it had neither 440 nor a group that would stand
    // between. Base ",8,10," that becomes ",8,440,10," needs no order. If the base also had 62, a
    // 440 right after 8 is not the expected place and the order is written.
    if (removals == 0) {
        if (now.Find(L",8,440,") >= 0 && before.Find(L",8,") >= 0 && before.Find(L",62,") < 0 &&
            before.Find(L",6,") < 0 && before.Find(L",440,") < 0)
            return false;
        if (now.Find(L",6,440,") >= 0 && before.Find(L",6,") >= 0 && before.Find(L",62,") < 0 &&
            before.Find(L",440,") < 0)
            return false;
        if (now.Find(L",62,440,") >= 0 && before.Find(L",62,") >= 0 && before.Find(L",440,") < 0)
            return false;
    }
    return true;
}

// ---- The writer ----------------------------------------------------------------------------------------

namespace {

// What the writer keeps of the drawing after its id scan, before the base's scan replaces the tables.
struct DrawingSide {
    // Layout of the drawing's rows. Update and append rows follow the base's layout instead, so
    // the two maps must not be exchanged.
    COLMAP columns;
    CLASSMAP classes;
    // Row pointer to row number; the matches from the alignment are pointers, and everything below
    // is indexed by number.
    std::unordered_map<const resbuf*, int> rowNumbers;
    CStringArray sections;
    ROWPTRS rowsByNumber;
    DWPIDTAGS idTags;
    DWPROWTAGS rowTags;
    // Filled just when the block contents are to be matched; empty otherwise.
    std::map<unsigned __int64, int> idCounts;
    // The drawing's HANDSEEDDWG and HANDSEED, kept for the summary and status lines, which are
    // made while the base's values are current.
    CString phd, phs;
    // -1 for a row that is not the drawing's; patch uses this to reject foreign matches before it
    // writes.
    int number(const resbuf* row) const
    {
        auto found = rowNumbers.find(row);
        return found == rowNumbers.end() ? -1 : found->second;
    }
    // Takes the -1 of number() and gives an empty section for it.
    CString section(int number) const
    {
        return number >= 0 && number < sections.GetSize() ? sections[number] : CString();
    }
};

// Counts per block of the writer's output.
struct BlockCounts {
    // Both are taken off the number of lines in a block, so that its marker counts real records
    // alone.
    int sectionLines = 0;
    int filtered = 0;
};

// The type text of a row in the current column layout.
CString rowType(const resbuf* row, const COLMAP& map)
{
    return cellOf(row, map, L"5020");
}

// Drawing id occurrences per id. With patch flag 0x40 an id whose only other occurrence stands in a
// BLOCK_RECORD row counts once.
void countIds(unsigned __int64 flags, std::map<unsigned __int64, int>* counts)
{
    // The outer loop takes one run of equal ids at a time, which needs aigsALL to list equal ids
    // next to each other. Ids 2F, 2F, 30 give the counts 2 and 1.
    const CArray<int, int>& all = CiMoxelDwgEngine::aigsALL;
    const INT_PTR n = all.GetSize();
    for (INT_PTR start = 0; start < n;) {
        const unsigned __int64 id = CiMoxelDwgEngine::aGOID[all[start]].id;
        INT_PTR end = start + 1;
        while (end < n && CiMoxelDwgEngine::aGOID[all[end]].id == id)
            end++;
        int count = (int)(end - start);
        // Looks at the second entry of a pair. Its row is read with the live column map, so this
        // must run while the drawing's scan is still current.
        if ((flags & kDwpFlagTableIds) && count == 2 &&
            sameText(rowType(CiMoxelDwgEngine::aGOID[all[start + 1]].rb, CiMoxelDwgEngine::msciCOLUMNS),
                     L"BLOCK_RECORD"))
            count = 1;
        (*counts)[id] = count;
        start = end;
    }
}

} // namespace

// Scans the drawing, copies what is needed of it, scans the base into the same shared tables, and
// then writes header, update, delete and append blocks. Summary, status and block markers are put
// in as placeholders and replaced once the counts are known. False comes back before a line is
// written; arrays that do not fit together throw.
bool CiMoxelDwgEngine::patch(const IRbl& rowsUpdate, const IRbl& rowsAppend, const IRbl& baseRows,
                             const IRbl& baseCols, const IRbl& baseProps, const CArray<int, int>& /*keysDrawing*/,
                             const CArray<int, int>& /*keysBase*/, const CArray<const resbuf*, const resbuf*>& matchDrawing,
                             const CArray<const resbuf*, const resbuf*>& matchAppend, const IRbl& drawingRows,
                             const IRbl& drawingCols, const IRbl& drawingProps)
{
    if (!m_pasCmd)
        return false;
    const int nBase = baseRows.count();
    // Position i means the same base row in matchDrawing, rowsUpdate and baseRows, and matchAppend
    // runs along rowsAppend. Every loop below indexes them side by side without a further check.
    if (matchDrawing.GetSize() != nBase || rowsUpdate.count() != nBase || matchAppend.GetSize() != rowsAppend.count())
        AfxThrowInvalidArgException();

    // 1. Deleted base rows.
    CArray<unsigned char, unsigned char> deleted;
    // A base row without a drawing row is a deletion. The array is also handed to the tagging and
    // block matching steps.
    deleted.SetSize(nBase);
    for (int i = 0; i < nBase; i++)
        deleted[i] = matchDrawing[i] == nullptr;

    // 2. The drawing link.
    const resbuf* link = firstRow(drawingProps);
    const CString sections = linkText(link, 300);
    // Absent values count as 1, so just an explicit 0 in group 295 or 297 refuses the patch.
    if (linkNumber(link, 295, 1) == 0 || linkNumber(link, 297, 1) == 0) {
        PrintMessage(L"Point codes (10, 20, 30) and duplicate group codes must be combined. In the Korvane properties "
                     L"dialog, Set Defaults to fix this problem.",
                     false, false, true);
        return false;
    }

    // 3. The patch flags.
    unsigned __int64 flags = CiMoxelEngine::m_iPatchFlag;
    // 0 and 1 carry no choice of flags and select one of two defaults. Group 160 of the link
    // replaces the default unless it is 0 or 1 itself: 6 gives flags 6, and -2 passes the unsigned
    // test and is sign-extended, which sets every bit but the lowest.
    if (flags <= 1) {
        unsigned __int64 chosen = flags == 1 ? 0xFFFFFE : 0x18FFFE;
        const __int64 linkFlags = linkNumber(link, 160, 0);
        if ((unsigned)(int)linkFlags > 1)
            chosen = (unsigned __int64)(__int64)(int)linkFlags;
        flags = chosen;
    }
    // bFULLDXF still holds what the structure check in patch_dxg left, so this stands before the
    // scans below.
    if (!bFULLDXF)
        flags &= ~kFullDxfOnly;
    const unsigned filterFlags = (unsigned)flags;

    // 4-9. The drawing side.
    CStringArray reports;
    // The scan tables are shared by both snapshots; they are emptied before each scan so that rows
    // of the former one do not mix in.
    clearIDs();
    if (!dxg_header(&drawingRows, &drawingCols, &drawingProps, false, &reports)) {
        CString message;
        message.Format(L"Incomplete header for drawing snapshot: %s", (LPCWSTR)m_sGridFile);
        PrintMessage(message);
        clearIDs();
        return false;
    }
    DrawingSide drawing;
    // Copied now because the base's header scan sets the same two members.
    drawing.phd = HANDSEEDDWG;
    drawing.phs = HANDSEED;
    dxg_cols(&drawingCols);
    if ((flags & kDwpFlagFilterMask) && bFULLDXF) {
        dxg_IDs(&drawingRows, 0x10107, 0, &reports, L"Scanning IDs %3d%% (drawing).");
        CStringArray audit;
        if (!dxg_audit(const_cast<IRbl*>(&drawingRows), const_cast<IRbl*>(&drawingCols), &drawingProps, false, &audit,
                       true, true)) {
            PrintMessage(audit, false, false, true, 6);
            CString message;
            message.Format(L"Drawing %s does not pass audit. To help resolve this issue disable object enablers, turn off "
                           L"sortents, and audit.",
                           (LPCWSTR)m_sDrawingFile);
            PrintMessage(message);
            // Asks the setting itself and not flags: a setting of 1 was replaced above by
            // 0xFFFFFE, whose lowest bit is clear. With the bit set, a failed audit is reported
            // and the patch goes on.
            if (!(CiMoxelEngine::m_iPatchFlag & 1)) {
                clearIDs();
                return false;
            }
        }
    } else {
        dxg_IDs(&drawingRows, 0x10101, 0, &reports);
    }
    // From here to the next clearIDs everything wanted of the drawing is taken out of the live
    // tables; after that it can be reached through the copies alone.
    patchTagSnapshot(filterFlags, drawing.idTags, drawing.rowTags, nullptr);
    copyMap(drawing.classes, misCLASS);
    copyMap(drawing.columns, msciCOLUMNS);
    drawing.rowNumbers = mrbiROWNUM;
    drawing.sections.Copy(asSECTION);
    drawing.rowsByNumber.SetSize(arblROWS.GetSize());
    for (INT_PTR r = 0; r < arblROWS.GetSize(); r++)
        drawing.rowsByNumber[r] = arblROWS[r] ? arblROWS[r]->rb : nullptr;
    if (flags & kDwpFlagBlockContent)
        countIds(flags, &drawing.idCounts);

    // Every matched drawing row must be a row of the drawing.
    for (int i = 0; i < nBase; i++)
        if (matchDrawing[i] && drawing.number(matchDrawing[i]) < 0) {
            // The tables are emptied before the throw so that they do not keep pointing at the
            // caller's rows.
            clearIDs();
            AfxThrowInvalidArgException();
        }
    // A null match is an error here, while in matchDrawing it means a deleted row: an appended row
    // must come from the drawing.
    for (INT_PTR j = 0; j < matchAppend.GetSize(); j++)
        if (!matchAppend[j] || drawing.number(matchAppend[j]) < 0) {
            clearIDs();
            AfxThrowInvalidArgException();
        }

    // 10-13. The base side.
    clearIDs();
    // From this scan on, asSECTION, msciCOLUMNS and the id tables describe the base, up to the
    // clearIDs at the end.
    if (!dxg_header(&baseRows, &baseCols, &baseProps, false, &reports)) {
        CString message;
        message.Format(L"Incomplete header for base snapshot: %s", (LPCWSTR)m_sBaseFile);
        PrintMessage(message);
        clearIDs();
        return false;
    }
    dxg_cols(&baseCols);
    if (flags & kDwpFlagBlockContent)
        dxg_IDs(&baseRows, 0x10107, 0, &reports, L"Scanning IDs %3d%% (base).");
    else
        dxg_IDs(&baseRows, 0x10101, 0, &reports);
    DWPIDTAGS baseIdTags;
    DWPROWTAGS baseRowTags;
    patchTagSnapshot(filterFlags, baseIdTags, baseRowTags, &deleted);
    patchTagUnusedClasses(filterFlags, drawing.rowTags, rowsAppend, drawing.classes, drawing.rowNumbers, matchAppend);
    // A reference to the live map, not a copy. It holds as long as no other column scan and no
    // clearIDs comes between.
    const COLMAP& baseColumns = msciCOLUMNS;

    ROWPTRS base, update, append;
    rowsOf(baseRows, &base);
    rowsOf(rowsUpdate, &update);
    rowsOf(rowsAppend, &append);

    // 14. Header.
    CStringArray* out = m_pasCmd;
    int summaryIndex = -1, statusIndex = -1;
    patchHeader(out, &summaryIndex, &statusIndex, m_sDrawingFile, m_sGridFile, m_sBaseFile, sections);
    out->Add(L"");
    // Goes out without a count for now; its index is kept, and the line is replaced once the block
    // is complete.
    int marker = emit(out, kDwpUpdate);

    // Output indexes in ascending order, as lines are added at the end; the removal of filtered
    // records goes through them backwards.
    CArray<int, int> filteredLines;
    unsigned dbmod = 0;
    int typeChanges = 0, sectionChanges = 0, incompatible = 0, ncRecords = 0;
    // A tagged record is still written, in its filtered form, and remembered. The optional removal
    // waits until the counts, which rest on line indexes, are done.
    auto writeRecord = [&](CString line, const wchar_t* tag, BlockCounts& counts) {
        if (tag) {
            counts.filtered++;
            filteredLines.Add(emit(out, dwpfiltered(tag, line)));
        } else {
            emit(out, line);
        }
    };

    // 15-25. Update block.
    BlockCounts updateCounts;
    // Last base row that was written, not last visited; skipped rows leave no line and so must not
    // affect the section lines.
    int lastWritten = 0;
    for (int i = 0; i < nBase; i++) {
        const resbuf* updateRow = update[i];
        // A void update row means that the match has no differences.
        if (deleted[i] || !updateRow || rbisvoid(updateRow, true))
            continue;
        const resbuf* D = matchDrawing[i];
        const CString key = cellOf(D, drawing.columns, L".key");
        if (key.IsEmpty())
            continue;
        const resbuf* baseRow = base[i];
        const unsigned __int64 handle = keyHandle(key);
        const CString drawingType = rowType(D, drawing.columns);
        const CString drawingOrdinals = cellOf(D, drawing.columns, L".ordinals");
        const CString baseType = rowType(baseRow, baseColumns);
        const CString baseOrdinals = cellOf(baseRow, baseColumns, L".ordinals");
        const CString updateOrdinals = cellOf(updateRow, baseColumns, L".ordinals");
        const int number = drawing.number(D);
        const CString drawingSection = drawing.section(number);
        const CString baseSection = i < asSECTION.GetSize() ? asSECTION[i] : CString();

        // The changes and the drawing's full list are both read in the drawing's group order, so
        // index k of one serves for the other below. All three lists are owned here and freed at
        // the end of the pass; the early exits stand above this line.
        dxg_resbufs* baseList = dxg_entget(baseRow, baseOrdinals, &baseColumns);
        dxg_resbufs* changeList = dxg_entget(updateRow, drawingOrdinals, &baseColumns);
        dxg_resbufs* fullList = dxg_entget(D, drawingOrdinals, &drawing.columns);

        CString line = key;
        patchTypeNote(flags, &line, baseType, drawingType, D, drawing.columns, drawing.classes);
        patchCheckPair(&line, &incompatible, &typeChanges, &sectionChanges, drawingType, baseType, drawingSection, i,
                       number, drawing.rowTags, baseRowTags, handle, drawing.idTags, baseIdTags);

        // Equal orders mean that no group came or went; the search for dropped groups is then
        // skipped.
        const bool sameOrdinals = drawingOrdinals.CompareNoCase(baseOrdinals) == 0;
        int parts = 0, filteredParts = 0, removals = 0, untagged = 0, tagged = 0;
        int previousCode = -1;
        for (int k = 0; changeList && k < (int)changeList->GetSize(); k++) {
            const dxg_resbuf& e = (*changeList)[k];
            CString value;
            // A void change means "as in the base". It is passed over if the orders are equal or
            // the base has this code at the same or a later occurrence. Otherwise the group is
            // new, and it is written with an empty value.
            if (!elementText(changeList, k, &value)) {
                bool later = false;
                for (int b = 0; baseList && b < (int)baseList->GetSize() && !later; b++)
                    later = (*baseList)[b].code == e.code && (*baseList)[b].n >= e.n;
                if (sameOrdinals || later)
                    continue;
            }
            if (e.code == 0)
                continue;
            const CString column = dxg_colname(e.code, e.n, true);
            CString part = L"\t" + column + L"\t" + value;
            const wchar_t* tag = fullList ? patchGroupTag(filterFlags, drawingType, baseType, baseSection, value,
                                                          *fullList, k, drawing.idTags)
                                          : nullptr;
            if (tag) {
                CString word(tag);
                word.MakeLower();
                part.Format(L"\t(%s)\t(%s)\t(%s)", (LPCWSTR)word, (LPCWSTR)column, (LPCWSTR)value);
                filteredParts++;
                // The text goes but the counts stay, so the test for an entirely filtered record
                // further down still comes out right.
                if (flags & kDwpFlagOmitFiltered)
                    part.Empty();
            }
            line += part;
            parts++;
            CString old;
            // A group the base lacks counts as an addition for patchOrderMatters. One that it has
            // may get its old value in brackets; $TDINDWG gets it even without the flags for old
            // values.
            if (!groupText(baseList, e.code, e.n, &old)) {
                (tag ? tagged : untagged)++;
            } else if ((!tag || !(flags & kDwpFlagOmitFiltered)) &&
                       ((flags & kDwpFlagOldValues) ||
                        ((flags & kDwpFlagOldHeader) && e.code != 9 && key.Left(1) == L"$") ||
                        key.CompareNoCase(L"$TDINDWG") == 0)) {
                CString name;
                // A changed dictionary entry shows just a handle. If its name (group 3) was not
                // written right before, the name is taken from the base, where occurrences count
                // from 1: element n = 0 asks for occurrence 1.
                if ((e.code == 350 || e.code == 360) && sameText(drawingType, L"DICTIONARY") && previousCode != 3 &&
                    dxg_getat(&name, baseRow, 3, e.n + 1)) {
                    name.MakeLower();
                    line.AppendFormat(L"\t(%s)", (LPCWSTR)name);
                }
                line.AppendFormat(L"\t(%s)", (LPCWSTR)old);
            }
            // Skipped groups do not get here, so this is the code of the last group handled, not
            // of the last one in the list.
            previousCode = e.code;
        }

        if (!sameOrdinals) {
            CArray<int, int> positions;
            // positions[d] is the index in the base list of dropped[d]; the tag lookup and
            // patchOrderMatters both need it.
            dxg_resbufs* dropped = dxg_dxdropped(changeList, baseList, &positions);
            for (int d = 0; dropped && d < (int)dropped->GetSize(); d++) {
                const dxg_resbuf& e = (*dropped)[d];
                const CString column = dxg_colname(e.code, e.n, true);
                // A backslash before the column name marks a removed group, which has no value to
                // show.
                CString part = L"\t\\" + column;
                const wchar_t* tag = baseList ? patchGroupTag(filterFlags, baseType, drawingType, baseSection, nullptr,
                                                              *baseList, positions[d], baseIdTags)
                                              : nullptr;
                if (tag) {
                    CString word(tag);
                    word.MakeLower();
                    part.Format(L"\t(\\%s)\t(%s)", (LPCWSTR)column, (LPCWSTR)word);
                    filteredParts++;
                }
                line += part;
                removals++;
            }
            // Stands in for a missing list, since patchOrderMatters takes references.
            static const dxg_resbufs none;
            if (patchOrderMatters(updateOrdinals, baseOrdinals, drawingType, untagged, tagged, removals,
                                  changeList ? *changeList : none, baseList ? *baseList : none, positions))
                line += L"\t999\t" + drawingOrdinals;
            dxg_entfree(dropped);
        }

        // A dictionary can still prove to be a filtered record once its entries are examined. The
        // tag found is stored under the base row, so this must come before the record's tag is
        // looked up.
        if ((parts > filteredParts || removals > 0) && sameText(drawingType, baseType)) {
            const wchar_t* rowTag = nullptr;
            patchDictionaryEntries(&line, drawingType, key, updateRow, baseRow, D, drawing.columns, baseIdTags,
                                   drawing.idTags, filterFlags, &rowTag);
            if (rowTag)
                baseRowTags[i] = rowTag;
        }
        if (flags & kDwpFlagBaseUpdate)
            line += wholeRecord(baseList);

        // A section line is written on entering ENTITIES or OBJECTS, measured against the last
        // written row. As lastWritten starts at 0, the section that row 0 stands in gets no line
        // at the start.
        const CString lastSection = lastWritten < asSECTION.GetSize() ? asSECTION[lastWritten] : CString();
        if (baseSection.CompareNoCase(lastSection) != 0 && (baseSection == L"ENTITIES" || baseSection == L"OBJECTS")) {
            emit(out, dwpsectionline(baseSection));
            updateCounts.sectionLines++;
        }

        // The first tag found wins: the base's by handle, the base's by row, then the drawing's by
        // row.
        const wchar_t* tag = tagOf(baseIdTags, handle);
        if (!tag) tag = tagOf(baseRowTags, i);
        if (!tag) tag = tagOf(drawing.rowTags, number);
        // No tag on the record, but every part of it was filtered: one filtered value and one
        // filtered removal give 2 == 1 + 1. A record without any parts also ends here, as 0 == 0.
        if (!tag && filteredParts == parts + removals) {
            tag = kDwpTagNc;
            ncRecords++;
        }
        if (!tag)
            patchChangeKind(&dbmod, key, drawingType, baseSection);
        writeRecord(line, tag, updateCounts);

        if (sameText(drawingType, L"BLOCK") && sameText(baseType, L"BLOCK")) {
            CString oldName, newName;
            // Both reads must succeed and the names differ beyond case. The map leads from old to
            // new name, both in capitals.
            if (dxg_getat(&newName, updateRow, 2, 1) && dxg_getat(&oldName, baseRow, 2, 1) &&
                oldName.CompareNoCase(newName) != 0) {
                oldName.MakeUpper();
                newName.MakeUpper();
                mssBlockRenamedPatch.SetAt(oldName, newName);
            }
        }
        lastWritten = i;
        dxg_entfree(baseList);
        dxg_entfree(changeList);
        dxg_entfree(fullList);
    }
    // Lines after the marker, less those that are no records: marker at 10, size 16, one section
    // line and one filtered record give 16 - 1 - 10 - 1 - 1 = 3.
    const int updateCount = (int)out->GetSize() - 1 - marker - updateCounts.sectionLines - updateCounts.filtered;
    out->SetAt(marker, dwpmarker(kDwpUpdate, updateCount));
    // Stands between the blocks on purpose: the update loop has looked up its tags and noted the
    // renamed blocks, while the delete and append blocks have yet to look up theirs.
    if (flags & kDwpFlagBlockContent)
        patchMatchBlockContents(flags, baseIdTags, drawing.idTags, baseRows, deleted, rowsAppend, matchAppend,
                                drawing.rowNumbers, drawing.sections, drawing.idCounts, drawing.columns);
    out->Add(L"");
    marker = emit(out, kDwpDelete);

    // 27-29. Delete block.
    BlockCounts deleteCounts;
    for (int i = 0; i < nBase; i++) {
        if (!deleted[i])
            continue;
        const resbuf* baseRow = base[i];
        const CString key = cellOf(baseRow, baseColumns, L".key");
        if (key.IsEmpty())
            continue;
        const CString type = rowType(baseRow, baseColumns);
        CString line = key;
        // The whole record already contains the type, so the short type note is the alternative
        // and not an addition.
        if (flags & kDwpFlagBaseDelete) {
            dxg_resbufs* list = dxg_entget(baseRow, nullptr, &baseColumns);
            line += wholeRecord(list);
            dxg_entfree(list);
        } else if ((flags & kDwpFlagTypeDelete) && !type.IsEmpty()) {
            line.AppendFormat(L"\t(%s)", (LPCWSTR)type);
        }
        // A deleted row has no counterpart, so just the base's tags are asked.
        const wchar_t* tag = tagOf(baseIdTags, keyHandle(key));
        if (!tag) tag = tagOf(baseRowTags, i);
        if (!tag)
            patchChangeKind(&dbmod, key, type, i < asSECTION.GetSize() ? (LPCWSTR)asSECTION[i] : L"");
        writeRecord(line, tag, deleteCounts);
    }
    // This block writes no section lines, so only the filtered records are taken off.
    const int deleteCount = (int)out->GetSize() - 1 - marker - deleteCounts.filtered;
    out->SetAt(marker, dwpmarker(kDwpDelete, deleteCount));
    out->Add(L"");
    marker = emit(out, kDwpAppend);

    // 30-35. Append block.
    BlockCounts appendCounts;
    // decided is the heading last chosen, after shortening; previousSection is the full section of
    // the row before. The two differ for blocks and tables.
    CString previousSection, decided;
    for (int j = 0; j < (int)append.GetSize(); j++) {
        const resbuf* appendRow = append[j];
        const resbuf* D = matchAppend[j];
        const int number = drawing.number(D);
        const CString section = drawing.section(number);
        CString key = cellOf(appendRow, baseColumns, L".key");
        // A row without a key is written as "0". That reads as handle 0, so no id tag can apply,
        // yet the kind of change is still judged by the type.
        if (key.IsEmpty())
            key = L"0";
        const CString type = rowType(appendRow, baseColumns);
        CString line = key, graphics;
        dxg_resbufs* list = dxg_entget(appendRow, nullptr, &baseColumns);
        // A row that gives no groups still gets its line, marked as ignored, so that the count
        // matches the rows.
        if (!list)
            line = kDwpIgnoring + line;
        const bool heldBack = (flags & kDwpFlagGraphics) && (sameText(type, L"HELIX") || sameText(type, L"MULTILEADER"));
        for (int k = 0; list && k < (int)list->GetSize(); k++) {
            const dxg_resbuf& e = (*list)[k];
            if (e.code == 0)
                continue;
            CString value;
            // The result is not needed: unlike in the update block, a void group is written here
            // with an empty value.
            elementText(list, k, &value);
            if (e.code == RTDXF0) {
                line += L"\t" + value;
                patchAppendTypeNote(flags, &line, value, key, appendRow, D, drawing.classes, drawing.rowNumbers,
                                    drawing.rowsByNumber, drawing.columns);
                continue;
            }
            const CString part = L"\t" + dxg_colname(e.code, e.n, true) + L"\t" + value;
            // The first 160 and 310 groups of these two types leave the record. They return in
            // brackets after the other groups if whole base records were asked for; otherwise they
            // are dropped.
            if (heldBack && e.n == 0 && (e.code == 160 || e.code == 310)) {
                CString word(kDwpTagGraphics);
                word.MakeLower();
                graphics += L"\t(" + word + L")" + part;
            } else {
                line += part;
            }
        }
        dxg_entfree(list);
        if (!graphics.IsEmpty() && (flags & kDwpFlagBaseDelete))
            line += L"\t(" + graphics + L"\t)";

        // A section line is due when the section changes. Table sections share one heading, so
        // TABLES/LTYPE followed by TABLES/LAYER gets no second line.
        if (j == 0 || section != previousSection) {
            CString name = section;
            bool write = true;
            if (_wcsnicmp(name, L"TABLES/", 7) == 0) {
                name = L"TABLES";
                write = j == 0 || _wcsnicmp(previousSection, L"TABLES/", 7) != 0;
            } else if (sameText(type, L"BLOCK") && _wcsnicmp(name, L"BLOCKS/", 7) == 0) {
                // A new block's BLOCK row goes under the plain heading BLOCKS, and the rows of the
                // same section after it need no line. A row added to an existing block gets that
                // block's full section name instead.
                name = L"BLOCKS";
                write = decided.CompareNoCase(L"BLOCKS") != 0;
            }
            if (write) {
                emit(out, dwpsectionline(name));
                appendCounts.sectionLines++;
            }
            // Set even if no line was written, so the next BLOCK row compares with the heading in
            // force.
            decided = name;
        }
        previousSection = section;

        // An appended row exists in the drawing alone, so the drawing's tags are asked.
        const wchar_t* tag = tagOf(drawing.idTags, keyHandle(key));
        if (!tag) tag = tagOf(drawing.rowTags, number);
        if (!tag)
            patchChangeKind(&dbmod, key, type, section);
        writeRecord(line, tag, appendCounts);
    }
    const int appendCount = (int)out->GetSize() - 1 - marker - appendCounts.sectionLines - appendCounts.filtered;
    out->SetAt(marker, dwpmarker(kDwpAppend, appendCount));
    out->Add(L"");
    out->Add(kDwpEof);

    // 36-37. Summary and status.
    const int filtered = updateCounts.filtered + deleteCounts.filtered + appendCounts.filtered;
    const CString bhd = linkText(firstRow(baseProps), 6);
    // Read while the base's scan is still live; the clearIDs at the end must stay below.
    const unsigned __int64 bhs = sGKEYS.handseed ? sGKEYS.handseed : dxfnID(HANDSEED);
    // The filtered count, without the records filtered for their parts alone, is passed on only if
    // the lowest bit of fKvDev is set; otherwise -1 is passed.
    out->SetAt(summaryIndex, dwpsummary(updateCount + deleteCount + appendCount, dbmod,
                                        (fKvDev & 1) ? filtered - ncRecords : -1, flags, bhd, bhs, drawing.phd,
                                        drawing.phs));
    out->SetAt(statusIndex, dwpstatus(typeChanges, sectionChanges, incompatible, bhs, dxfnID(drawing.phs)));

    // 38. Leave filtered records out, with the section lines they leave heading nothing.
    if (flags & kDwpFlagOmitFiltered)
        for (INT_PTR f = filteredLines.GetSize() - 1; f >= 0; f--) {
            // Working from the end keeps the remaining indexes right: with filtered lines at 20
            // and 24, removing 24 leaves 20 in place. It comes after the markers, summary and
            // status are set, since those use line indexes too.
            const int at = filteredLines[f];
            out->RemoveAt(at);
            // After the removal, this index holds the line that followed. If the line before is a
            // section line and this one is blank or another section line, the section has no
            // record left. Its own removal shifts no index still to be visited, as those are
            // smaller.
            if (at > 0 && at < out->GetSize() && out->GetAt(at - 1).Left(10) == kDwpSectionLine &&
                (out->GetAt(at).IsEmpty() || out->GetAt(at).Left(10) == kDwpSectionLine))
                out->RemoveAt(at - 1);
        }

    clearIDs();
    return true;
}

// ---- Patch entry ---------------------------------------------------------------------------------------

bool CiMoxelDwgEngine::patch_dxg(IRbl& baseRows, IRbl& baseCols, const IRbl& baseProps, IRbl& drawingRows,
                                 IRbl& drawingCols, const IRbl& drawingProps)
{
    // Both snapshots are checked before anything is aligned, the drawing first, and each failure
    // ends the call with its own message.
    if (!CiMoxelRblUtil::VerifyGrid(drawingRows, drawingCols, false, true, true)) {
        PrintError(L"Cannot validate Patch drawing");
        return false;
    }
    if (!CiMoxelOleDbEngine::PrepareColumnsForWrite(&drawingCols, false)) {
        PrintError(L"Cannot validate Patch drawing columns");
        return false;
    }
    // The structure check leaves bFULLDXF for the writer's choice of flags.
    clearIDs();
    // A trial scan of the header, whose tables are thrown away at once; it stops an incomplete
    // drawing before the alignment is made.
    const bool header = dxg_header(&drawingRows, &drawingCols, &drawingProps, m_pAgent == nullptr);
    clearIDs();
    if (!header)
        return false;
    if (!CiMoxelRblUtil::VerifyGrid(baseRows, baseCols, false, true, true)) {
        PrintError(L"Cannot validate Base drawing");
        return false;
    }
    CArray<int, int> keysDrawing, keysBase;
    if (!chooseKeys(&keysDrawing, &keysBase, drawingCols, baseCols))
        return false;
    // The drawing's columns are brought into the base's before the alignment, because patch reads
    // the update and append rows with the base's column map.
    addColumns(baseCols, drawingCols);
    ghostData(&baseRows, &baseCols);
    // These hold the result of the alignment and live until patch returns. The matches point into
    // drawingRows, which therefore must not change in between.
    IRbl rowsUpdate, rowsAppend;
    CArray<const resbuf*, const resbuf*> matchDrawing, matchAppend;
    if (!alignForUpdate(&rowsUpdate, &matchDrawing, &rowsAppend, &matchAppend, drawingRows, drawingCols, drawingProps,
                        keysDrawing, baseRows, baseCols, baseProps, keysBase)) {
        PrintMessage(L"Could not match handles between drawings.", false, true, true);
        return false;
    }
    return patch(rowsUpdate, rowsAppend, baseRows, baseCols, baseProps, keysDrawing, keysBase, matchDrawing,
                 matchAppend, drawingRows, drawingCols, drawingProps);
}
