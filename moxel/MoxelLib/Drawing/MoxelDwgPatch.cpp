// The patch writer: the differences between a drawing snapshot and an older snapshot of the same
// drawing (the base), aligned row by row by the caller, written as a DWP patch into *m_pasCmd.
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgPatchWriter.h"
#include "ExportGuard.h"
#include "CiDxRepo.h"
#include "CiMoxelEngine.h"
#include "MoxelDwgDataSteps.h"
#include "MoxelDwgGridSteps.h"
#include "MoxelDwgCatalogue.h"
#include "MoxelDwgGrid.h"
#include "MoxelDwgPatchFormat.h"
#include "MoxelDwgTables.h"
#include "PrintMessage.h"
#include "rbutil.h"
#include "stringu.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

typedef CMap<CString, LPCWSTR, int, int> COLMAP;
typedef CMap<int, int, CString, LPCWSTR> CLASSMAP;
typedef CArray<const resbuf*, const resbuf*> ROWPTRS;

// Bits that only make sense on a snapshot that holds the whole drawing.
constexpr unsigned __int64 kFullDxfOnly = 0x744E;

void copyMap(COLMAP& to, const COLMAP& from)
{
    to.RemoveAll();
    // As many buckets as the source has: the writer finds a column by name for every group it reads.
    to.InitHashTable(from.GetHashTableSize());
    POSITION at = from.GetStartPosition();
    while (at) {
        CString key;
        int value = 0;
        from.GetNextAssoc(at, key, value);
        to.SetAt(key, value);
    }
}

typedef CMap<CString, LPCWSTR, CString, LPCWSTR> NAMEMAP;

void copyMap(NAMEMAP& to, const NAMEMAP& from)
{
    to.RemoveAll();
    POSITION at = from.GetStartPosition();
    while (at) {
        CString key, value;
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
    text->Empty();
    resbuf* value = CiMoxelDwgEngine::dxg_dxnget(list, k);
    const bool has = !isVoid(value);
    if (has) {
        CString buffer;
        *text = rbstring_ufq(&buffer, value);
    }
    iads_relrb(value);
    return has;
}

// Where each group (code and occurrence) of a list stands, sorted once by code and occurrence, so
// that comparing two long records finds each value by a binary search instead of walking a list
// per value. One flat table: a node per group cost more than the few values a record changes.
class GroupIndex {
public:
    explicit GroupIndex(const dxg_resbufs* list) : m_list(list)
    {
        const int n = list ? (int)list->GetSize() : 0;
        m_groups.reserve((size_t)n);
        for (int k = 0; k < n; k++)
            m_groups.emplace_back(key((*list)[k].code, (*list)[k].n), k);
        // By key, then by place: of a group listed twice, the first answers.
        std::sort(m_groups.begin(), m_groups.end());
    }

    // The value text of the group; false when the list lacks it.
    bool text(short code, int n, CString* out) const
    {
        out->Empty();
        auto found = from(code, n);
        if (found == m_groups.end() || found->first != key(code, n))
            return false;
        elementText(m_list, found->second, out);
        return true;
    }

    // Whether the list holds a group of this code at occurrence n or a later one.
    bool holdsFrom(short code, int n) const
    {
        auto found = from(code, n);
        return found != m_groups.end() && (short)(found->first >> 32) == code;
    }

private:
    using Entry = std::pair<__int64, int>;

    // Code in the high word, occurrence in the low word with its sign bit flipped: keys sort as the
    // pairs do.
    static __int64 key(short code, int n)
    {
        return (__int64)((unsigned __int64)(__int64)code << 32 | ((unsigned)n ^ 0x80000000u));
    }

    // The first group of the code at occurrence n or a later one, else a group of a later code.
    std::vector<Entry>::const_iterator from(short code, int n) const
    {
        return std::lower_bound(m_groups.begin(), m_groups.end(), key(code, n),
                                [](const Entry& e, __int64 k) { return e.first < k; });
    }

    const dxg_resbufs* m_list;
    std::vector<Entry> m_groups;
};

// A KEY made only of hexadecimal digits, of either case and any length, is a handle here.
bool isHexKey(const wchar_t* key)
{
    if (!key || !*key)
        return false;
    for (const wchar_t* c = key; *c; c++)
        if (!iswxdigit(*c))
            return false;
    return true;
}

unsigned __int64 keyHandle(const CString& key)
{
    return isHexKey(key) ? _wcstoui64(key, nullptr, 16) : 0;
}

const wchar_t* tagOf(const DWPIDTAGS& tags, unsigned __int64 id)
{
    if (!id)
        return nullptr;
    auto found = tags.find(id);
    return found == tags.end() ? nullptr : found->second;
}

const wchar_t* tagOf(const DWPROWTAGS& tags, int row)
{
    auto found = tags.find(row);
    return found == tags.end() ? nullptr : found->second;
}

bool sameText(const wchar_t* a, const wchar_t* b)
{
    return wcsicmpfast(a ? a : L"", b ? b : L"") == 0;
}

bool isProxy(const wchar_t* type)
{
    return sameText(type, L"ACAD_PROXY_ENTITY") || sameText(type, L"ACAD_PROXY_OBJECT");
}

// The class annotation of a proxy whose class number (group 91) is 500 or more: "unknown" when the
// drawing has no class table, empty when the table lacks the number; false for other rows.
bool proxyClass(const wchar_t* type, const resbuf* row, const COLMAP& columns, const CLASSMAP& classes, CString* name)
{
    int number = 0;
    if (!isProxy(type) || !CiMoxelDwgEngine::dxg_getat(&number, row, 91, 1, &columns) || number < 500)
        return false;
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

const resbuf* firstRow(const IRbl& table)
{
    const rblist* ring = table.getrbl();
    return ring ? ring->rb : nullptr;
}

// The rows of a table by index.
void rowsOf(const IRbl& table, ROWPTRS* rows)
{
    rows->RemoveAll();
    const rblist* head = table.getrbl();
    if (!head)
        return;
    const rblist* node = head;
    do {
        rows->Add(node->rb);
        node = node->next;
    } while (node != head);
}

// The whole record of a base row as an annotation run: "\t(", type, column and value of each group
// with a value, "\t)".
CString wholeRecord(const dxg_resbufs* list)
{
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

// A hard reference (a hard pointer or hard owner, whose object the merge requires) held by a group.
bool hardReference(short code, int n, const CString& value, unsigned __int64* id)
{
    IDFLAG kind = 0;
    if (!dxfisID(code, n, &kind) || !(kind & 0x10) || (kind & 0x01))
        return false;
    *id = dxfnID(value);
    return *id != 0;
}

// Whether a record holds proxy graphics with their size: a first 160 and a first 310.
bool holdsGraphics(const dxg_resbufs* list)
{
    bool size = false, data = false;
    for (int k = 0; list && k < (int)list->GetSize(); k++) {
        size = size || ((*list)[k].code == 160 && (*list)[k].n == 0);
        data = data || ((*list)[k].code == 310 && (*list)[k].n == 0);
    }
    return size && data;
}

bool holdsCode(const dxg_resbufs* list, short code)
{
    for (int k = 0; list && k < (int)list->GetSize(); k++)
        if ((*list)[k].code == code)
            return true;
    return false;
}

// The codes of which two saves of an object hold a different number of values. A record that writes
// the new order places the base's values of such a code by occurrence where the drawing's stand: every
// one of them must travel, or a value lands in another's place (a new first owner before a block
// record) or a place stays empty.
std::unordered_set<short> recountedCodes(const dxg_resbufs* baseList, const dxg_resbufs* drawingList)
{
    std::map<short, int> counts;
    for (int k = 0; baseList && k < (int)baseList->GetSize(); k++)
        counts[(*baseList)[k].code]++;
    for (int k = 0; drawingList && k < (int)drawingList->GetSize(); k++)
        counts[(*drawingList)[k].code]--;
    std::unordered_set<short> codes;
    for (const auto& [code, difference] : counts)
        if (difference != 0)
            codes.insert(code);
    return codes;
}

// Where each group of a record stands, by code and occurrence: a 102 group by its bracket's name and
// side ("{NAME", "}NAME"), another group by the name of the bracket that holds it (empty outside one).
// Every code that stands in a bracket, and 102, goes to codes.
std::map<std::pair<short, int>, CString> groupPlaces(const dxg_resbufs* list, std::unordered_set<short>* codes)
{
    std::map<std::pair<short, int>, CString> places;
    CString open, value;
    for (int k = 0; list && k < (int)list->GetSize(); k++) {
        const dxg_resbuf& e = (*list)[k];
        if (e.code == 102) {
            elementText(list, k, &value);
            const bool opens = value.Left(1) == L"{";
            places[{e.code, e.n}] = opens ? value : L"}" + open;
            open = opens ? value.Mid(1) : CString();
            codes->insert(e.code);
        } else {
            places[{e.code, e.n}] = open;
            if (!open.IsEmpty())
                codes->insert(e.code);
        }
    }
    return places;
}

// The codes whose groups two saves of an object number differently because their 102 brackets
// differ in name or order (another program writes the extension dictionary before the reactors,
// say): every code of a bracket, or none when each group both saves number alike stands in the same
// place. The filters match groups by position, which holds only where the places agree; these travel
// unfiltered, with the new order. A bracket only added or only removed shifts nothing.
std::unordered_set<short> shiftedBracketCodes(const dxg_resbufs* baseList, const dxg_resbufs* drawingList)
{
    // Without a 102 group on either side every group stands outside any bracket: nothing shifts, and
    // no table of places is worth making.
    if (!holdsCode(baseList, 102) && !holdsCode(drawingList, 102))
        return {};
    std::unordered_set<short> codes;
    const auto before = groupPlaces(baseList, &codes), after = groupPlaces(drawingList, &codes);
    for (const auto& [at, place] : before) {
        auto found = after.find(at);
        if (found != after.end() && found->second.CompareNoCase(place) != 0)
            return codes;
    }
    return {};
}

// The message of the first line of the patch (the lines of out from start on) that the patch readers
// refuse, numbered as in its file; empty when it reads whole.
CString readBackRefusal(const CStringArray& out, INT_PTR start)
{
    CStringArray lines;
    lines.SetSize(0, out.GetSize() - start);
    for (INT_PTR i = start; i < out.GetSize(); i++)
        lines.Add(out[i]);
    int iDelete = -1, iAppend = -1, iUpdate = -1, iEof = -1, iHandseed = -1;
    CString error;
    if (!CiMoxelDwgEngine::patchIndex(lines, iDelete, iAppend, iUpdate, iEof, iHandseed, error))
        return error;
    CArray<int> updateLines, deleteLines, appendLines;
    CArray<resbuf*> updateRows, appendRows;
    CStringArray keys, removed, codes, note1, note2, sections;
    const bool read = CiMoxelDwgEngine::patchRead(lines, iDelete, iAppend, iUpdate, iEof, error, updateLines,
                                                  updateRows, keys, removed, codes, note1, note2, deleteLines,
                                                  appendRows, appendLines, sections);
    for (INT_PTR i = 0; i < updateRows.GetSize(); i++)
        rbrel(&updateRows[i]);
    for (INT_PTR i = 0; i < appendRows.GetSize(); i++)
        rbrel(&appendRows[i]);
    return read ? CString() : error;
}

// A record's groups as (code, occurrence) with their value texts, in the record's order.
using GROUPTEXTS = std::vector<std::pair<std::pair<short, int>, CString>>;

GROUPTEXTS groupTexts(const dxg_resbufs* list)
{
    GROUPTEXTS groups;
    CString value;
    for (int k = 0; list && k < (int)list->GetSize(); k++) {
        elementText(list, k, &value);
        groups.push_back({{(*list)[k].code, (*list)[k].n}, value});
    }
    return groups;
}

// The codes each 102 bracket holds, by the bracket's name; false when the brackets are not in step:
// one opened inside another, opened twice, closed unopened or left open.
bool bracketsByName(const GROUPTEXTS& groups, std::map<CString, CString>* brackets)
{
    CString open;
    for (const auto& [at, value] : groups) {
        if (at.first == 102 && value.Left(1) == L"{") {
            CString name = value.Mid(1).MakeUpper();
            if (!open.IsEmpty() || brackets->count(name))
                return false;
            open = name;
            (*brackets)[open];
        } else if (at.first == 102 && value.Left(1) == L"}") {
            if (open.IsEmpty())
                return false;
            open.Empty();
        } else if (!open.IsEmpty()) {
            (*brackets)[open].AppendFormat(L"%d ", (int)at.first);
        }
    }
    return open.IsEmpty();
}

// The last run counted in a sequence, so that the new rows of one long sequence, which come in the
// drawing's order, are counted in one walk rather than each to the sequence's end. A patch run starts
// it afresh.
struct SequenceCount {
    const ROWPTRS* rows = nullptr;
    const resbuf* row = nullptr;
    CString type;
    int number = -1, count = 0;
};
SequenceCount g_lastCount;

// The number of consecutive rows of the type (VERTEX, ATTRIB) in the drawing from this one on: the
// merge gives the new row as many followers in its sequence.
int sequenceFollowers(int number, const wchar_t* type, const ROWPTRS& rows, const COLMAP& columns)
{
    SequenceCount& last = g_lastCount;
    const bool within = last.rows == &rows && last.number >= 0 && last.number < number &&
                        number < last.number + last.count && last.number < (int)rows.GetSize() &&
                        rows[last.number] == last.row && sameText(last.type, type);
    if (within)
        return last.count - (number - last.number);
    int end = number;
    while (end < (int)rows.GetSize() && sameText(cellOf(rows[end], columns, L"5020"), type))
        end++;
    last = SequenceCount{&rows, rows[number], type, number, end - number};
    return last.count;
}

} // namespace

// A hard reference of the merged drawing: the record that holds it and the object it names.
struct DWPREF {
    CString key, type, column;
    unsigned __int64 id;
};

// ---- Header and small record parts -------------------------------------------------------------------

namespace {

using FileDigest = kvdwg::PatchWriter::FileDigest;

// The digest of a file; a null path gives none.
FileDigest digestOf(const wchar_t* path)
{
    FileDigest d;
    if (!path)
        return d;
    d.error = CiDxRepo::hash(&d.text, path);
    d.text.MakeLower();
    return d;
}

// A path that names no file has no digest to give (the header then leaves the field out); a file
// that is there but cannot be read is a failure, reported here, on the thread that prints.
bool digestRead(const FileDigest& d, const wchar_t* path)
{
    if (d.error == 0 || d.error == ERROR_FILE_NOT_FOUND || d.error == ERROR_PATH_NOT_FOUND)
        return true;
    PrintfMessage(L"Could not read %s for its digest (error %lu).", path, d.error);
    return false;
}

} // namespace

// The paths go as copies of their characters: a CString shares its buffer between copies, and the
// thread would hold one.
kvdwg::PatchWriter::HeaderDigests::HeaderDigests(const CString& drawingPath, const CString& gridPath,
                                                  const CString& basePath)
    : files(std::async(std::launch::async,
                       [drawing = std::wstring(drawingPath.GetString()), base = std::wstring(basePath.GetString()),
                        grid = std::wstring(gridPath.GetString()), ownGrid = gridPath.CompareNoCase(drawingPath) != 0] {
                           Files f;
                           f.drawing = digestOf(drawing.c_str());
                           f.grid = digestOf(ownGrid ? grid.c_str() : nullptr);
                           f.base = digestOf(base.c_str());
                           return f;
                       }))
{
}

bool kvdwg::PatchWriter::patchHeader(CStringArray* out, int* summaryIndex, int* statusIndex, const CString& drawingPath,
                                     const CString& gridPath, const CString& basePath, const CString& sections,
                                     HeaderDigests& digests)
{
    // The thread owns the digests until get() hands them over, with any exception it met.
    const HeaderDigests::Files files = digests.files.get();
    const FileDigest& drawing = files.drawing;
    const FileDigest& grid = files.grid;
    const FileDigest& previous = files.base;
    if (!digestRead(drawing, drawingPath) || !digestRead(grid, gridPath) || !digestRead(previous, basePath))
        return false;
    SYSTEMTIME now;
    GetLocalTime(&now);
    dwpheader(out, summaryIndex, statusIndex, now, drawingPath, drawing.text, gridPath, grid.text, basePath,
              previous.text, sections);
    return true;
}

bool kvdwg::PatchWriter::patchChangeKind(unsigned* bits, const wchar_t* key, const wchar_t* type,
                                         const wchar_t* section)
{
    if (!key || !*key)
        return false;
    if (isHexKey(key)) {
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

void kvdwg::PatchWriter::patchTypeNote(unsigned __int64 flags, CString* line, const wchar_t* baseType,
                                       const wchar_t* drawingType, const resbuf* drawingRow,
                                       const CMap<CString, LPCWSTR, int, int>& columns,
                                       const CMap<int, int, CString, LPCWSTR>& classMap)
{
    // A dimension style's update record names its type always: only so can a reader tell its group 5
    // (a block name up to release 14) from a handle.
    if (!baseType || !*baseType || (!(flags & kDwpFlagTypeUpdate) && !sameText(drawingType, L"DIMSTYLE")))
        return;
    line->AppendFormat(L"\t(%s)", drawingType ? drawingType : L"");
    CString name;
    if (proxyClass(drawingType, drawingRow, columns, classMap, &name))
        line->AppendFormat(L"\t(%s)", (LPCWSTR)name);
}

void kvdwg::PatchWriter::patchAppendTypeNote(unsigned __int64 /*flags*/, CString* part, const wchar_t* type,
                                             const wchar_t* /*key*/, const resbuf* appendRow, const resbuf* drawingRow,
                                             const CMap<int, int, CString, LPCWSTR>& classMap,
                                             const ROWNUMBERS& rowNumbers,
                                             const CArray<const resbuf*, const resbuf*>& drawingRowsByNumber,
                                             const CMap<CString, LPCWSTR, int, int>& columns)
{
    CString name;
    if (proxyClass(type, drawingRow, columns, classMap, &name))
        part->AppendFormat(L"\t(%s)", (LPCWSTR)name);
    const wchar_t* head = sameText(type, L"VERTEX") ? L"POLYLINE" : sameText(type, L"ATTRIB") ? L"INSERT" : nullptr;
    if (!head)
        return;
    // The owner is looked up in the base's id tables, which are the current ones here; an ATTRIB
    // that names its block record has no sequence to take a place in.
    CString owner;
    resbuf* ownerRow = nullptr;
    if (!dxg_getat(&owner, appendRow, 330, 1) || !isHexKey(owner) || nrsearchKEY(owner, false, &ownerRow) < 0 ||
        !sameText(cellOf(ownerRow, msciCOLUMNS, L"5020"), head))
        return;
    const int number = rowNumbers.number(drawingRow);
    if (number < 0)
        return;
    // An ATTRIB that no other follows goes before the SEQEND without a note, as ever.
    const int count = sequenceFollowers(number, type, drawingRowsByNumber, columns);
    if (sameText(type, L"VERTEX") || count > 1)
        part->AppendFormat(L"\t(N=%d)", count);
}

void kvdwg::PatchWriter::patchCheckPair(CString* line, int* incompatible, int* typeChanges, int* sectionChanges,
                                        const wchar_t* drawingType, const wchar_t* baseType,
                                        const wchar_t* drawingSection, int baseIndex, int drawingRowNumber,
                                        const DWPROWTAGS& drawingRowTags, const DWPROWTAGS& baseRowTags,
                                        unsigned __int64 handle, const DWPIDTAGS& drawingTags, DWPIDTAGS& baseTags)
{
    const int types = *typeChanges, sections = *sectionChanges;
    const CString baseSection = baseIndex >= 0 && baseIndex < asSECTION.GetSize() ? asSECTION[baseIndex] : CString();
    if (!sameText(drawingType, baseType)) {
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
            CString message;
            message.Format(L"Appended %s (%I64X) conflicts with maintenance object %s (%s).\n",
                           drawingType ? drawingType : L"", handle, baseType ? baseType : L"", baseId);
            baseTags.erase(handle);
            if (handle < dxfnID(HANDSEEDDWG))
                (*typeChanges)++;
            else
                PrintMessage(message);
        }
    }
    const bool bothBlocks = _wcsnicmp(drawingSection ? drawingSection : L"", L"BLOCKS/", 7) == 0 &&
                            _wcsnicmp(baseSection, L"BLOCKS/", 7) == 0;
    if (!sameText(drawingSection, baseSection) && !bothBlocks) {
        (*sectionChanges)++;
        line->AppendFormat(L"\t999\t%s\t(%s)", drawingSection ? drawingSection : L"", (LPCWSTR)baseSection);
    }
    if (*typeChanges > types && *sectionChanges > sections)
        (*incompatible)++;
}

bool kvdwg::PatchWriter::patchOrderMatters(const wchar_t* newOrdinals, const wchar_t* baseOrdinals, const wchar_t* type,
                                           int untaggedAdditions, int /*taggedAdditions*/, int removals,
                                           const dxg_resbufs& /*newGroups*/, const dxg_resbufs& baseGroups,
                                           const CArray<int, int>& droppedIndexes)
{
    if (!newOrdinals || !*newOrdinals)
        return false;
    if (untaggedAdditions > 1)
        return true;
    if (removals > 0) {
        if (untaggedAdditions > 0)
            return true;
        // Removing only groups that come first of their code leaves the order to the reader.
        std::unordered_set<short> codes;
        std::vector<bool> first((size_t)baseGroups.GetSize());
        for (int k = 0; k < (int)baseGroups.GetSize(); k++)
            first[k] = codes.insert(baseGroups[k].code).second;
        bool allFirst = true;
        for (INT_PTR d = 0; d < droppedIndexes.GetSize() && allFirst; d++) {
            const int at = droppedIndexes[d];
            allFirst = at < 0 || at >= (int)first.size() || first[at];
        }
        if (allFirst)
            return false;
    }
    const bool entity = get_entity_info(type, L"ENTITIES")->kind == kEntityGraphical;
    if (!entity || untaggedAdditions != 1)
        return untaggedAdditions > 0 || !sameText(type, L"VIEWPORT");
    // A transparency added right after the layer, linetype or colour is AutoCAD's own doing.
    const CString now = newOrdinals, before = baseOrdinals ? baseOrdinals : L"";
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

// The type text of a row in a column layout.
CString rowType(const resbuf* row, const COLMAP& map)
{
    return cellOf(row, map, L"5020");
}

// The drawing's ids that occur more than once, in ascending order. With patch flag 0x40 an id whose
// only other occurrence stands in a BLOCK_RECORD row counts once. Only these are asked for, and a flat
// list spares a tree node per id of the drawing.
void sharedIds(unsigned __int64 flags, std::vector<unsigned __int64>* shared)
{
    const CArray<int, int>& all = CiMoxelDwgEngine::aigsALL;
    const INT_PTR n = all.GetSize();
    for (INT_PTR start = 0; start < n;) {
        const unsigned __int64 id = CiMoxelDwgEngine::aGOID[all[start]].id;
        INT_PTR end = start + 1;
        while (end < n && CiMoxelDwgEngine::aGOID[all[end]].id == id)
            end++;
        const INT_PTR count = end - start;
        if (count > 2 || (count == 2 && !((flags & kDwpFlagTableIds) &&
                                           sameText(rowType(CiMoxelDwgEngine::aGOID[all[start + 1]].rb,
                                                            CiMoxelDwgEngine::msciCOLUMNS),
                                                    L"BLOCK_RECORD"))))
            shared->push_back(id);
        start = end;
    }
}

} // namespace

// The state of one patch run: the inputs by index, what is kept of the drawing after its id scan
// (the base's scan replaces the engine's tables), the tag tables and the counters.
struct DWPRUN {
    struct Block {
        int marker = -1;       // output index of the block's marker line
        int sectionLines = 0;
        int filtered = 0;
        int count = 0;         // unfiltered records, set when the block is complete
    };

    // The update record being written: its texts, group lists (freed by the record) and counters.
    struct Record {
        CString key, line, drawingType, baseType, drawingOrdinals, baseOrdinals, updateOrdinals, baseSection;
        const resbuf* baseRow = nullptr;
        dxg_resbufs* baseList = nullptr;
        dxg_resbufs* changeList = nullptr;
        dxg_resbufs* fullList = nullptr;
        bool sameOrdinals = false;
        // Both saves hold proxy graphics with their size (a first 160 and a first 310).
        bool graphicsBothSides = false;
        // Codes that a change of the 102 brackets numbers anew (shiftedBracketCodes).
        std::unordered_set<short> shiftedCodes;
        // What the merge applies of the record: the groups written unfiltered (value text by code and
        // occurrence), the removals written unfiltered, and whether the drawing's order is written.
        std::map<std::pair<short, int>, CString> applied;
        std::vector<std::pair<short, int>> appliedRemovals;
        bool orderWritten = false;
        // Codes of which a changed or removed group was written filtered.
        std::unordered_set<short> filteredCodes;
        int parts = 0, filteredParts = 0, removals = 0, untagged = 0, tagged = 0;
        // Hard references: new ones written unfiltered; the base's of groups whose change is written
        // (replaced) or filtered (kept).
        std::vector<DWPREF> carried, replaced, kept;

        // Whether the merge would write the record with its 102 brackets in step.
        bool bracketsInStep() const;

        // Proxy graphics are AutoCAD's to regenerate only where both saves hold them whole: a size or
        // data added or removed (a release change moves the size from 92 to 160) travels, lest the
        // merged record hold the one without the other. A group that the brackets number anew
        // travels too.
        const wchar_t* groupTag(const wchar_t* tag, short code) const
        {
            if (tag && shiftedCodes.count(code))
                return nullptr;
            return tag && !graphicsBothSides && _wcsicmp(tag, kDwpTagGraphics) == 0 ? nullptr : tag;
        }
    };

    unsigned __int64 flags = 0;
    unsigned filterFlags = 0;  // the bits the filters know
    bool rowWidths = false;    // the id scans measure the rows and refuse one of another width
    CStringArray* out = nullptr;
    ROWPTRS base, update, append;
    const ROWPTRS* matchDrawing = nullptr;
    const ROWPTRS* matchAppend = nullptr;
    const IRbl* baseRows = nullptr;
    const IRbl* rowsAppend = nullptr;
    CArray<unsigned char, unsigned char> deleted;

    // The drawing side.
    COLMAP columns;
    CLASSMAP classes;
    ROWNUMBERS rowNumbers;
    CStringArray sections;
    ROWPTRS rowsByNumber;
    DWPIDTAGS drawingIdTags;
    DWPROWTAGS drawingRowTags;
    std::vector<unsigned __int64> sharedIds; // see sharedIds()
    CString phd, phs;

    DWPIDTAGS baseIdTags;
    DWPROWTAGS baseRowTags;

    Block blocks[3];           // update, delete, append
    CArray<int, int> filteredLines;
    unsigned dbmod = 0;
    int typeChanges = 0, sectionChanges = 0, incompatible = 0, ncRecords = 0;
    int brokenBrackets = 0;    // update records the merge would write with their 102 brackets out of step
    int lastWritten = 0;       // base row of the last update record
    Record rec;

    // What a merge of the patch into its own base would hold: hard references written and hard
    // references of the base left in place, objects deleted and appended.
    std::vector<DWPREF> carriedRefs, keptRefs;
    std::unordered_set<unsigned __int64> deletedIds, appendedIds;

    int number(const resbuf* row) const { return rowNumbers.number(row); }
    CString section(int row) const { return row >= 0 && row < sections.GetSize() ? sections[row] : CString(); }

    void openBlock(Block& block, const wchar_t* marker) { block.marker = (int)out->Add(marker); }
    void closeBlock(Block& block, const wchar_t* marker)
    {
        block.count = (int)out->GetSize() - 1 - block.marker - block.sectionLines - block.filtered;
        out->SetAt(block.marker, dwpmarker(marker, block.count));
        out->Add(L"");
    }
    void sectionLine(Block& block, const CString& name)
    {
        out->Add(dwpsectionline(name));
        block.sectionLines++;
    }
    // The hard references of an update record once its tag is known: a filtered record leaves every
    // changed group at the base's value.
    void noteReferences(Record& r, bool filtered)
    {
        std::vector<DWPREF>& kept = keptRefs;
        kept.insert(kept.end(), r.kept.begin(), r.kept.end());
        if (filtered)
            kept.insert(kept.end(), r.replaced.begin(), r.replaced.end());
        else
            carriedRefs.insert(carriedRefs.end(), r.carried.begin(), r.carried.end());
    }
    void bracketsOutOfStep(const Record& r)
    {
        brokenBrackets++;
        PrintfMessage(L"%s (%s): the patch would merge its 102 groups out of step.", r.key.GetString(),
                      r.drawingType.GetString());
    }
    // A record line, filed under its tag when it has one.
    void record(Block& block, const CString& line, const wchar_t* tag)
    {
        if (!tag) {
            out->Add(line);
            return;
        }
        block.filtered++;
        filteredLines.Add((int)out->Add(dwpfiltered(tag, line)));
    }
};

// Whether the record, merged as written into its base, keeps its 102 brackets in step, each holding
// the codes that one of the two saves gives it: the merge takes the base's groups with the written
// values and removals, in the drawing's order when the record writes it, else in the base's with new
// groups after. Other readers refuse an object whose brackets are not.
bool DWPRUN::Record::bracketsInStep() const
{
    bool touched = !shiftedCodes.empty() || orderWritten;
    for (const auto& [at, value] : applied)
        touched = touched || at.first == 102;
    for (const auto& at : appliedRemovals)
        touched = touched || at.first == 102;
    if (!touched)
        return true;
    const GROUPTEXTS before = groupTexts(baseList), after = groupTexts(fullList);
    std::map<std::pair<short, int>, CString> values(before.begin(), before.end());
    for (const auto& [at, value] : applied)
        values[at] = value;
    for (const auto& at : appliedRemovals)
        values.erase(at);
    std::vector<std::pair<short, int>> order;
    for (const auto& group : orderWritten ? after : before)
        order.push_back(group.first);
    if (!orderWritten) {
        const std::set<std::pair<short, int>> listed(order.begin(), order.end());
        for (const auto& [at, value] : applied)
            if (!listed.count(at))
                order.push_back(at);
    }
    GROUPTEXTS merged;
    for (const auto& at : order) {
        auto found = values.find(at);
        if (found != values.end())
            merged.push_back(*found);
        else if (at.first == 102)
            return false; // the merge has no value to write in the order's place
    }
    std::map<CString, CString> mergedBrackets, baseBrackets, drawingBrackets;
    if (!bracketsByName(merged, &mergedBrackets))
        return false;
    bracketsByName(before, &baseBrackets);
    bracketsByName(after, &drawingBrackets);
    for (const auto& [name, codes] : mergedBrackets) {
        auto inBase = baseBrackets.find(name), inDrawing = drawingBrackets.find(name);
        if ((inBase == baseBrackets.end() || inBase->second != codes) &&
            (inDrawing == drawingBrackets.end() || inDrawing->second != codes))
            return false;
    }
    // A bracket both saves hold is not lost.
    for (const auto& [name, codes] : baseBrackets)
        if (drawingBrackets.count(name) && !mergedBrackets.count(name))
            return false;
    return true;
}

namespace {

// The tag of each append record. An object owned, directly or through a chain of owners, by an
// appended object written unfiltered travels with it, whatever filter would file it under an
// existing owner: a new layer's extension dictionary, say, which the merge needs with the layer.
std::vector<const wchar_t*> appendTags(const DWPRUN& run)
{
    const COLMAP& baseColumns = CiMoxelDwgEngine::msciCOLUMNS;
    const int n = (int)run.append.GetSize();
    std::vector<const wchar_t*> tags(n, nullptr);
    std::unordered_map<unsigned __int64, int> byId;
    for (int j = 0; j < n; j++) {
        const unsigned __int64 id = keyHandle(cellOf(run.append[j], baseColumns, L".key"));
        tags[j] = tagOf(run.drawingIdTags, id);
        if (!tags[j])
            tags[j] = tagOf(run.drawingRowTags, run.number((*run.matchAppend)[j]));
        if (id)
            byId[id] = j;
    }
    std::vector<std::vector<int>> owned(n);
    for (int j = 0; j < n; j++) {
        CArray<unsigned __int64, unsigned __int64> ids;
        CArray<short, short> codes;
        CArray<int, int> occurrences;
        if (!CiMoxelDwgEngine::dxg_getIDs(ids, codes, occurrences, run.append[j], nullptr, 0x02, 0, false))
            continue;
        for (INT_PTR k = 0; k < ids.GetSize(); k++) {
            auto found = byId.find(ids[k]);
            if (found != byId.end() && found->second != j)
                owned[j].push_back(found->second);
        }
    }
    // Walk down from every unfiltered appended object; an object cleared once is not walked again.
    std::vector<int> walk;
    for (int j = 0; j < n; j++)
        if (!tags[j])
            walk.push_back(j);
    while (!walk.empty()) {
        const int j = walk.back();
        walk.pop_back();
        for (int child : owned[j])
            if (tags[child]) {
                tags[child] = nullptr;
                walk.push_back(child);
            }
    }
    return tags;
}

// The hard references of a base row that a filtered delete record leaves in the merged drawing.
void keepReferences(std::vector<DWPREF>* kept, const resbuf* baseRow, const CString& key, const CString& type)
{
    CArray<unsigned __int64, unsigned __int64> ids;
    CArray<short, short> codes;
    CArray<int, int> occurrences;
    if (CiMoxelDwgEngine::dxg_getIDs(ids, codes, occurrences, baseRow, nullptr, 0x07, 1, false))
        for (INT_PTR k = 0; k < ids.GetSize(); k++)
            kept->push_back(DWPREF{key, type, CiMoxelDwgEngine::dxg_colname(codes[k], occurrences[k], true), ids[k]});
}

// The hard references that the patch merged into its own base would leave without their object, which
// the merge refuses: a written reference to an object the patch neither keeps nor appends, and a
// reference left at the base's value to an object the patch deletes. Each is reported by its record;
// the base's id tables are the current ones.
int danglingReferences(const DWPRUN& run)
{
    CStringArray found;
    for (const DWPREF& ref : run.carriedRefs)
        if (!run.appendedIds.count(ref.id) &&
            (run.deletedIds.count(ref.id) || CiMoxelDwgEngine::isearchHANDLE(ref.id, false) < 0)) {
            CString text;
            text.Format(L"%s (%s) group %s points to %I64X, an object the patch does not carry.", (LPCWSTR)ref.key,
                        (LPCWSTR)ref.type, (LPCWSTR)ref.column, ref.id);
            found.Add(text);
        }
    for (const DWPREF& ref : run.keptRefs)
        if (run.deletedIds.count(ref.id)) {
            CString text;
            text.Format(L"%s (%s) group %s keeps pointing to %I64X, an object the patch deletes.", (LPCWSTR)ref.key,
                        (LPCWSTR)ref.type, (LPCWSTR)ref.column, ref.id);
            found.Add(text);
        }
    if (!found.IsEmpty()) {
        PrintMessage(found, false, false, true, 6);
        CString text;
        text.Format(L"The patch cannot be merged into its own base: %d references would lose their object.",
                    (int)found.GetSize());
        PrintMessage(text);
    }
    return (int)found.GetSize();
}

} // namespace

namespace {

// The owner an object names: its first group 330 outside a 102 bracket; 0 when it names none.
unsigned __int64 ownerOf(const dxg_resbufs* list)
{
    bool bracket = false;
    for (int k = 0; list && k < (int)list->GetSize(); k++) {
        const short code = (*list)[k].code;
        CString value;
        if (code == 102 && elementText(list, k, &value))
            bracket = value.Left(1) == L"{";
        else if (code == 330 && !bracket)
            return elementText(list, k, &value) ? dxfnID(value) : 0;
    }
    return 0;
}

// The appended objects by handle and the walk over those written unfiltered.
struct DWPTRAVEL {
    std::unordered_map<unsigned __int64, int> byId;
    std::vector<char> carried, tagged;
    std::vector<unsigned __int64> owners;
    std::vector<int> walk;

    void reach(unsigned __int64 id)
    {
        auto found = byId.find(id);
        if (found == byId.end() || carried[found->second])
            return;
        carried[found->second] = 1;
        walk.push_back(found->second);
    }
};

// Follows the hard references and owned objects of appended object j, and its owner.
void followAppended(const DWPRUN& run, DWPTRAVEL& t, int j)
{
    dxg_resbufs* list = CiMoxelDwgEngine::dxg_entget(run.append[j], nullptr, &CiMoxelDwgEngine::msciCOLUMNS);
    for (int k = 0; list && k < (int)list->GetSize(); k++) {
        const dxg_resbuf& e = (*list)[k];
        IDFLAG kind = 0;
        CString value;
        if (dxfisID(e.code, e.n, &kind) && !(kind & 0x01) && (kind & 0x12) && elementText(list, k, &value))
            t.reach(dxfnID(value));
    }
    t.owners[j] = ownerOf(list);
    t.reach(t.owners[j]);
    CiMoxelDwgEngine::dxg_entfree(list);
}

// The positions of the columns whose groups hold hard references.
std::vector<int> hardReferenceColumns(const COLMAP& columns)
{
    std::vector<int> positions;
    for (POSITION at = columns.GetStartPosition(); at;) {
        CString name;
        int position = -1;
        columns.GetNextAssoc(at, name, position);
        IDFLAG kind = 0;
        if (iswdigit(name[0]) && dxfisID((short)_wtoi(name), 1, &kind) && (kind & 0x10) && !(kind & 0x01))
            positions.push_back(position);
    }
    return positions;
}

bool holdsAny(const resbuf* row, const std::vector<int>& positions)
{
    for (int position : positions)
        if (!isVoid(kvdwg::gridCell(row, position)))
            return true;
    return false;
}

// Clears the record tags of an object of the base, so that its update record is written.
void untagRecord(DWPRUN& run, unsigned __int64 id)
{
    const int at = CiMoxelDwgEngine::isearchHANDLE(id, false);
    if (at < 0)
        return;
    const int row = CiMoxelDwgEngine::aGOID[CiMoxelDwgEngine::aigsHANDLE[at]].row;
    run.baseIdTags.erase(id);
    run.drawingIdTags.erase(id);
    run.baseRowTags.erase(row);
    if (row >= 0 && row < run.matchDrawing->GetSize() && (*run.matchDrawing)[row])
        run.drawingRowTags.erase(run.number((*run.matchDrawing)[row]));
}

// The entries of a dictionary row: names and the handles that follow them.
std::vector<std::pair<CString, unsigned __int64>> entriesOf(const resbuf* row, const wchar_t* ordinals,
                                                            const COLMAP& columns)
{
    std::vector<std::pair<CString, unsigned __int64>> entries;
    dxg_resbufs* list = CiMoxelDwgEngine::dxg_entget(row, ordinals, &columns);
    CString name, value;
    bool named = false;
    for (int k = 0; list && k < (int)list->GetSize(); k++) {
        const short code = (*list)[k].code;
        if (code == 3)
            named = elementText(list, k, &name);
        else if ((code == 350 || code == 360) && named && elementText(list, k, &value))
            entries.emplace_back(name, dxfnID(value));
        if (code == 350 || code == 360)
            named = false;
    }
    CiMoxelDwgEngine::dxg_entfree(list);
    return entries;
}

// Clears the tags of a deleted base object and of the deleted objects it owns, so that their deletes
// are written.
void untagDeletedTree(DWPRUN& run, unsigned __int64 id)
{
    std::vector<unsigned __int64> list{id};
    std::unordered_set<unsigned __int64> listed{id};
    for (size_t i = 0; i < list.size(); i++) {
        const int at = CiMoxelDwgEngine::isearchHANDLE(list[i], false);
        const int row = at < 0 ? -1 : CiMoxelDwgEngine::aGOID[CiMoxelDwgEngine::aigsHANDLE[at]].row;
        if (row < 0 || row >= run.deleted.GetSize() || !run.deleted[row])
            continue;
        run.baseIdTags.erase(list[i]);
        run.baseRowTags.erase(row);
        CArray<unsigned __int64, unsigned __int64> owned;
        CiMoxelDwgEngine::dxg_pwnd(list[i], &owned);
        for (INT_PTR k = 0; k < owned.GetSize(); k++)
            if (listed.insert(owned[k]).second)
                list.push_back(owned[k]);
    }
}

// A base dictionary whose record is carried for a travelling entry writes every entry it lost or
// re-pointed; the objects those entries named and the patch deletes are deleted with them, rather than
// kept without an entry.
void carryLostEntries(DWPRUN& run, unsigned __int64 dictionary)
{
    const int at = CiMoxelDwgEngine::isearchHANDLE(dictionary, false);
    const int row = at < 0 ? -1 : CiMoxelDwgEngine::aGOID[CiMoxelDwgEngine::aigsHANDLE[at]].row;
    if (row < 0 || row >= run.matchDrawing->GetSize() || !(*run.matchDrawing)[row] ||
        !sameText(rowType(run.base[row], CiMoxelDwgEngine::msciCOLUMNS), L"DICTIONARY"))
        return;
    const resbuf* D = (*run.matchDrawing)[row];
    const auto now = entriesOf(D, cellOf(D, run.columns, L".ordinals"), run.columns);
    const resbuf* B = run.base[row];
    for (const auto& before : entriesOf(B, cellOf(B, CiMoxelDwgEngine::msciCOLUMNS, L".ordinals"),
                                        CiMoxelDwgEngine::msciCOLUMNS)) {
        auto kept = std::find_if(now.begin(), now.end(), [&before](const std::pair<CString, unsigned __int64>& e) {
            return e.first.CompareNoCase(before.first) == 0;
        });
        if (kept == now.end() || kept->second != before.second)
            untagDeletedTree(run, before.second);
    }
}

} // namespace

// Appended objects that the merge needs travel unfiltered, whatever filter would file them: those a
// carried record points to by a hard reference, directly or through a chain of them, with what they
// own and their new owners. An owner the base has loses its record tag, so that its record brings the
// entry that names them: a new style in its housekeeping dictionary. Runs before the update block,
// whose filters read the tags; the base's id tables are the current ones.
void kvdwg::PatchWriter::patchCarryPointed(DWPRUN& run)
{
    const int n = (int)run.append.GetSize();
    DWPTRAVEL t;
    t.carried.assign(n, 0);
    t.tagged.assign(n, 0);
    t.owners.assign(n, 0);
    for (int j = 0; j < n; j++) {
        const unsigned __int64 id = keyHandle(cellOf(run.append[j], msciCOLUMNS, L".key"));
        t.tagged[j] = tagOf(run.drawingIdTags, id) || tagOf(run.drawingRowTags, run.number((*run.matchAppend)[j]));
        if (id)
            t.byId[id] = j;
        if (!t.tagged[j]) {
            t.carried[j] = 1;
            t.walk.push_back(j);
        }
    }
    if (std::find(t.tagged.begin(), t.tagged.end(), 1) == t.tagged.end())
        return;
    const std::vector<int> references = hardReferenceColumns(msciCOLUMNS);
    for (int i = 0; i < (int)run.base.GetSize(); i++)
        if (run.update[i] && holdsAny(run.update[i], references))
            patchCarriedPointers(run, i, [&t](unsigned __int64 id) { t.reach(id); });
    while (!t.walk.empty()) {
        const int j = t.walk.back();
        t.walk.pop_back();
        followAppended(run, t, j);
    }
    for (int j = 0; j < n; j++) {
        if (!t.carried[j] || !t.tagged[j])
            continue;
        run.drawingIdTags.erase(keyHandle(cellOf(run.append[j], msciCOLUMNS, L".key")));
        run.drawingRowTags.erase(run.number((*run.matchAppend)[j]));
        if (t.owners[j] && !t.byId.count(t.owners[j])) {
            untagRecord(run, t.owners[j]);
            carryLostEntries(run, t.owners[j]);
        }
    }
}

// The hard references that update record i would write, given to found, as the writer files the
// record and its groups.
void kvdwg::PatchWriter::patchCarriedPointers(DWPRUN& run, int i, const std::function<void(unsigned __int64)>& found)
{
    const resbuf* updateRow = run.update[i];
    const resbuf* D = (*run.matchDrawing)[i];
    if (run.deleted[i] || !updateRow || rbisvoid(updateRow, true))
        return;
    const CString key = cellOf(D, run.columns, L".key");
    if (key.IsEmpty() || tagOf(run.baseIdTags, keyHandle(key)) || tagOf(run.baseRowTags, i) ||
        tagOf(run.drawingRowTags, run.number(D)))
        return;
    const CString ordinals = cellOf(D, run.columns, L".ordinals");
    const CString baseOrdinals = cellOf(run.base[i], msciCOLUMNS, L".ordinals");
    const CString drawingType = rowType(D, run.columns), baseType = rowType(run.base[i], msciCOLUMNS);
    const CString section = i < asSECTION.GetSize() ? asSECTION[i] : CString();
    dxg_resbufs* changes = dxg_entget(updateRow, ordinals, &msciCOLUMNS);
    dxg_resbufs* full = nullptr;
    dxg_resbufs* before = nullptr;
    std::unordered_set<short> shifted;
    std::vector<std::pair<short, unsigned __int64>> held; // filtered references: code and id
    for (int k = 0; changes && k < (int)changes->GetSize(); k++) {
        const dxg_resbuf& e = (*changes)[k];
        CString value;
        unsigned __int64 id = 0;
        if (!elementText(changes, k, &value) || !hardReference(e.code, e.n, value, &id))
            continue;
        if (!full) {
            if (!(full = dxg_entget(D, ordinals, &run.columns)))
                break;
            before = dxg_entget(run.base[i], baseOrdinals, &msciCOLUMNS);
            shifted = shiftedBracketCodes(before, full);
        }
        if (shifted.count(e.code) ||
            !patchGroupTag(run.filterFlags, drawingType, baseType, section, value, *full, k, run.drawingIdTags))
            found(id);
        else
            held.emplace_back(e.code, id);
    }
    // A code whose number of values changed travels whole when the record is applied in its new order
    // (patchGroups): when some change of the record is not filtered.
    if (!held.empty() && ordinals.CompareNoCase(baseOrdinals) != 0) {
        const std::unordered_set<short> recounted = recountedCodes(before, full);
        std::erase_if(held, [&](const auto& h) { return !recounted.count(h.first); });
        bool applied = false;
        for (int k = 0; !held.empty() && !applied && k < (int)changes->GetSize(); k++) {
            CString value;
            applied = (*changes)[k].code != 0 && elementText(changes, k, &value) &&
                      (shifted.count((*changes)[k].code) ||
                       !patchGroupTag(run.filterFlags, drawingType, baseType, section, value, *full, k,
                                      run.drawingIdTags));
        }
        for (const auto& h : held)
            if (applied)
                found(h.second);
    }
    dxg_entfree(changes);
    dxg_entfree(full);
    dxg_entfree(before);
}

void kvdwg::PatchWriter::patchChangedGroups(DWPRUN& run)
{
    DWPRUN::Record& r = run.rec;
    const bool omit = (run.flags & kDwpFlagOmitFiltered) != 0;
    const GroupIndex base(r.baseList);
    int previousCode = -1;
    for (int k = 0; r.changeList && k < (int)r.changeList->GetSize(); k++) {
        const dxg_resbuf& e = (*r.changeList)[k];
        CString value;
        // No value: a group the drawing lost, unless it is a new group with an empty value.
        if (!elementText(r.changeList, k, &value) && (r.sameOrdinals || base.holdsFrom(e.code, e.n)))
            continue;
        if (e.code == 0)
            continue;
        const CString column = dxg_colname(e.code, e.n, true);
        CString part = L"\t" + column + L"\t" + value;
        const wchar_t* tag = r.fullList ? r.groupTag(patchGroupTag(run.filterFlags, r.drawingType, r.baseType,
                                                                   r.baseSection, value, *r.fullList, k,
                                                                   run.drawingIdTags),
                                                     e.code)
                                        : nullptr;
        if (tag) {
            CString word(tag);
            word.MakeLower();
            part.Format(L"\t(%s)\t(%s)\t(%s)", (LPCWSTR)word, (LPCWSTR)column, (LPCWSTR)value);
            r.filteredParts++;
            r.filteredCodes.insert(e.code);
            if (omit)
                part.Empty();
        }
        r.line += part;
        r.parts++;
        if (!tag)
            r.applied[{e.code, e.n}] = value;
        unsigned __int64 id = 0;
        if (!tag && hardReference(e.code, e.n, value, &id))
            r.carried.push_back(DWPREF{r.key, r.drawingType, column, id});
        CString old;
        const bool hasOld = base.text(e.code, e.n, &old);
        if (hasOld && hardReference(e.code, e.n, old, &id))
            (tag ? r.kept : r.replaced).push_back(DWPREF{r.key, r.baseType, column, id});
        if (!hasOld) {
            (tag ? r.tagged : r.untagged)++;
        } else if ((!tag || !omit) && ((run.flags & kDwpFlagOldValues) ||
                                       ((run.flags & kDwpFlagOldHeader) && e.code != 9 && r.key.Left(1) == L"$") ||
                                       r.key.CompareNoCase(L"$TDINDWG") == 0)) {
            CString name;
            if ((e.code == 350 || e.code == 360) && sameText(r.drawingType, L"DICTIONARY") && previousCode != 3 &&
                dxg_getat(&name, r.baseRow, 3, e.n + 1)) {
                name.MakeLower();
                r.line.AppendFormat(L"\t(%s)", (LPCWSTR)name);
            }
            r.line.AppendFormat(L"\t(%s)", (LPCWSTR)old);
        }
        previousCode = e.code;
    }
}

void kvdwg::PatchWriter::patchRemovedGroups(DWPRUN& run)
{
    DWPRUN::Record& r = run.rec;
    CArray<int, int> positions;
    dxg_resbufs* dropped = dxg_dxdropped(r.changeList, r.baseList, &positions);
    for (int d = 0; dropped && d < (int)dropped->GetSize(); d++) {
        const dxg_resbuf& e = (*dropped)[d];
        const CString column = dxg_colname(e.code, e.n, true);
        CString part = L"\t\\" + column;
        const wchar_t* tag = r.baseList ? r.groupTag(patchGroupTag(run.filterFlags, r.baseType, r.drawingType,
                                                                   r.baseSection, nullptr, *r.baseList, positions[d],
                                                                   run.baseIdTags),
                                                     e.code)
                                        : nullptr;
        if (tag) {
            CString word(tag);
            word.MakeLower();
            part.Format(L"\t(\\%s)\t(%s)", (LPCWSTR)column, (LPCWSTR)word);
            r.filteredParts++;
            r.filteredCodes.insert(e.code);
        }
        r.line += part;
        r.removals++;
        if (!tag)
            r.appliedRemovals.emplace_back(e.code, e.n);
        CString old;
        unsigned __int64 id = 0;
        if (elementText(dropped, d, &old) && hardReference(e.code, e.n, old, &id))
            (tag ? r.kept : r.replaced).push_back(DWPREF{r.key, r.baseType, column, id});
    }
    static const dxg_resbufs none;
    // Brackets that moved keep their values only in their new order.
    if (!r.shiftedCodes.empty() ||
        patchOrderMatters(r.updateOrdinals, r.baseOrdinals, r.drawingType, r.untagged, r.tagged, r.removals,
                          r.changeList ? *r.changeList : none, r.baseList ? *r.baseList : none, positions)) {
        r.line += L"\t999\t" + r.drawingOrdinals;
        r.orderWritten = true;
    }
    dxg_entfree(dropped);
}

void kvdwg::PatchWriter::patchGroups(DWPRUN& run)
{
    DWPRUN::Record& r = run.rec;
    const CString head = r.line;
    patchChangedGroups(run);
    if (!r.sameOrdinals)
        patchRemovedGroups(run);
    // A record that is applied in the drawing's order carries every value of a code whose number of
    // values changed, filtered or not (recountedCodes). One wholly filtered is not applied: it stays.
    if (!r.orderWritten || r.filteredParts == r.parts + r.removals)
        return;
    std::unordered_set<short> recounted = recountedCodes(r.baseList, r.fullList);
    std::erase_if(recounted, [&](short code) { return !r.filteredCodes.count(code); });
    if (recounted.empty())
        return;
    r.shiftedCodes.insert(recounted.begin(), recounted.end());
    r.line = head;
    r.applied.clear();
    r.appliedRemovals.clear();
    r.orderWritten = false;
    r.filteredCodes.clear();
    r.parts = r.filteredParts = r.removals = r.untagged = r.tagged = 0;
    r.carried.clear();
    r.replaced.clear();
    r.kept.clear();
    patchChangedGroups(run);
    if (!r.sameOrdinals)
        patchRemovedGroups(run);
}

void kvdwg::PatchWriter::patchUpdateRecord(DWPRUN& run, int i)
{
    const resbuf* updateRow = run.update[i];
    const resbuf* D = (*run.matchDrawing)[i];
    DWPRUN::Record& r = run.rec;
    r = DWPRUN::Record();
    r.key = cellOf(D, run.columns, L".key");
    if (r.key.IsEmpty())
        return;
    const COLMAP& baseColumns = msciCOLUMNS;
    r.baseRow = run.base[i];
    const unsigned __int64 handle = keyHandle(r.key);
    r.drawingType = rowType(D, run.columns);
    r.drawingOrdinals = cellOf(D, run.columns, L".ordinals");
    r.baseType = rowType(r.baseRow, baseColumns);
    r.baseOrdinals = cellOf(r.baseRow, baseColumns, L".ordinals");
    r.updateOrdinals = cellOf(updateRow, baseColumns, L".ordinals");
    r.sameOrdinals = r.drawingOrdinals.CompareNoCase(r.baseOrdinals) == 0;
    const int number = run.number(D);
    r.baseSection = i < asSECTION.GetSize() ? asSECTION[i] : CString();
    r.baseList = dxg_entget(r.baseRow, r.baseOrdinals, &baseColumns);
    r.changeList = dxg_entget(updateRow, r.drawingOrdinals, &baseColumns);
    r.fullList = dxg_entget(D, r.drawingOrdinals, &run.columns);
    r.graphicsBothSides = holdsGraphics(r.baseList) && holdsGraphics(r.fullList);
    r.shiftedCodes = shiftedBracketCodes(r.baseList, r.fullList);

    r.line = r.key;
    patchTypeNote(run.flags, &r.line, r.baseType, r.drawingType, D, run.columns, run.classes);
    patchCheckPair(&r.line, &run.incompatible, &run.typeChanges, &run.sectionChanges, r.drawingType, r.baseType,
                   run.section(number), i, number, run.drawingRowTags, run.baseRowTags, handle, run.drawingIdTags,
                   run.baseIdTags);
    patchGroups(run);
    const CString groupsWritten = r.line;
    if ((r.parts > r.filteredParts || r.removals > 0) && sameText(r.drawingType, r.baseType)) {
        const wchar_t* rowTag = nullptr;
        patchDictionaryEntries(&r.line, r.drawingType, r.key, updateRow, r.baseRow, D, run.columns, run.baseIdTags,
                               run.drawingIdTags, run.filterFlags, &rowTag);
        if (rowTag)
            run.baseRowTags[i] = rowTag;
    }
    // A line that the dictionary compare rewrote is checked by its entries, not group by group.
    const bool inStep = r.line != groupsWritten || r.bracketsInStep();
    if (run.flags & kDwpFlagBaseUpdate)
        r.line += wholeRecord(r.baseList);
    dxg_entfree(r.baseList);
    dxg_entfree(r.changeList);
    dxg_entfree(r.fullList);
    r.baseList = r.changeList = r.fullList = nullptr;

    DWPRUN::Block& block = run.blocks[0];
    const CString lastSection = run.lastWritten < asSECTION.GetSize() ? asSECTION[run.lastWritten] : CString();
    if (r.baseSection.CompareNoCase(lastSection) != 0 && (r.baseSection == L"ENTITIES" || r.baseSection == L"OBJECTS"))
        run.sectionLine(block, r.baseSection);

    const wchar_t* tag = tagOf(run.baseIdTags, handle);
    if (!tag) tag = tagOf(run.baseRowTags, i);
    if (!tag) tag = tagOf(run.drawingRowTags, number);
    if (!tag && r.filteredParts == r.parts + r.removals) {
        tag = kDwpTagNc;
        run.ncRecords++;
    }
    if (!tag)
        patchChangeKind(&run.dbmod, r.key, r.drawingType, r.baseSection);
    if (!tag && !inStep)
        run.bracketsOutOfStep(r);
    run.record(block, r.line, tag);
    run.noteReferences(r, tag != nullptr);

    if (sameText(r.drawingType, L"BLOCK") && sameText(r.baseType, L"BLOCK")) {
        CString oldName, newName;
        if (dxg_getat(&newName, updateRow, 2, 1) && dxg_getat(&oldName, r.baseRow, 2, 1) &&
            oldName.CompareNoCase(newName) != 0) {
            oldName.MakeUpper();
            newName.MakeUpper();
            mssBlockRenamedPatch.SetAt(oldName, newName);
        }
    }
    run.lastWritten = i;
}

void kvdwg::PatchWriter::patchUpdateBlock(DWPRUN& run)
{
    run.openBlock(run.blocks[0], kDwpUpdate);
    for (int i = 0; i < (int)run.base.GetSize(); i++)
        if (!run.deleted[i] && run.update[i] && !rbisvoid(run.update[i], true))
            patchUpdateRecord(run, i);
    run.closeBlock(run.blocks[0], kDwpUpdate);
}

void kvdwg::PatchWriter::patchDeleteBlock(DWPRUN& run)
{
    const COLMAP& baseColumns = msciCOLUMNS;
    DWPRUN::Block& block = run.blocks[1];
    run.openBlock(block, kDwpDelete);
    for (int i = 0; i < (int)run.base.GetSize(); i++) {
        if (!run.deleted[i])
            continue;
        const resbuf* baseRow = run.base[i];
        const CString key = cellOf(baseRow, baseColumns, L".key");
        if (key.IsEmpty())
            continue;
        const CString type = rowType(baseRow, baseColumns);
        CString line = key;
        if (run.flags & kDwpFlagBaseDelete) {
            dxg_resbufs* list = dxg_entget(baseRow, nullptr, &baseColumns);
            line += wholeRecord(list);
            dxg_entfree(list);
        } else if ((run.flags & kDwpFlagTypeDelete) && !type.IsEmpty()) {
            line.AppendFormat(L"\t(%s)", (LPCWSTR)type);
        }
        const wchar_t* tag = tagOf(run.baseIdTags, keyHandle(key));
        if (!tag) tag = tagOf(run.baseRowTags, i);
        if (!tag)
            patchChangeKind(&run.dbmod, key, type, i < asSECTION.GetSize() ? (LPCWSTR)asSECTION[i] : L"");
        run.record(block, line, tag);
        if (!tag)
            run.deletedIds.insert(keyHandle(key));
        else
            keepReferences(&run.keptRefs, baseRow, key, type);
    }
    run.closeBlock(block, kDwpDelete);
}

void kvdwg::PatchWriter::patchAppendBlock(DWPRUN& run)
{
    const COLMAP& baseColumns = msciCOLUMNS;
    DWPRUN::Block& block = run.blocks[2];
    run.openBlock(block, kDwpAppend);
    CString previousSection, decided;
    const std::vector<const wchar_t*> tags = appendTags(run);
    CString graphicsTag(kDwpTagGraphics);
    graphicsTag.MakeLower();
    for (int j = 0; j < (int)run.append.GetSize(); j++) {
        const resbuf* appendRow = run.append[j];
        const resbuf* D = (*run.matchAppend)[j];
        const int number = run.number(D);
        const CString section = run.section(number);
        CString key = cellOf(appendRow, baseColumns, L".key");
        if (key.IsEmpty())
            key = L"0";
        const CString type = rowType(appendRow, baseColumns);
        CString line = key, graphics;
        std::vector<DWPREF> refs;
        dxg_resbufs* list = dxg_entget(appendRow, nullptr, &baseColumns);
        if (!list)
            line = kDwpIgnoring + line;
        const bool holdBack =
            (run.flags & kDwpFlagGraphics) && (sameText(type, L"HELIX") || sameText(type, L"MULTILEADER"));
        for (int k = 0; list && k < (int)list->GetSize(); k++) {
            const dxg_resbuf& e = (*list)[k];
            if (e.code == 0)
                continue;
            CString value;
            elementText(list, k, &value);
            if (e.code == RTDXF0) {
                line += L"\t" + value;
                patchAppendTypeNote(run.flags, &line, value, key, appendRow, D, run.classes, run.rowNumbers,
                                    run.rowsByNumber, run.columns);
                continue;
            }
            const CString part = L"\t" + dxg_colname(e.code, e.n, true) + L"\t" + value;
            unsigned __int64 id = 0;
            if (hardReference(e.code, e.n, value, &id))
                refs.push_back(DWPREF{key, type, dxg_colname(e.code, e.n, true), id});
            if (holdBack && e.n == 0 && (e.code == 160 || e.code == 310))
                graphics += L"\t(" + graphicsTag + L")" + part;
            else
                line += part;
        }
        dxg_entfree(list);
        if (!graphics.IsEmpty() && (run.flags & kDwpFlagBaseDelete))
            line += L"\t(" + graphics + L"\t)";

        if (j == 0 || section != previousSection) {
            // Tables and whole blocks stand under one section line each.
            CString name = section;
            bool write = true;
            if (_wcsnicmp(name, L"TABLES/", 7) == 0) {
                name = L"TABLES";
                write = j == 0 || _wcsnicmp(previousSection, L"TABLES/", 7) != 0;
            } else if (sameText(type, L"BLOCK") && _wcsnicmp(name, L"BLOCKS/", 7) == 0) {
                name = L"BLOCKS";
                write = decided.CompareNoCase(L"BLOCKS") != 0;
            }
            if (write)
                run.sectionLine(block, name);
            decided = name;
        }
        previousSection = section;

        const wchar_t* tag = tags[j];
        if (!tag)
            patchChangeKind(&run.dbmod, key, type, section);
        run.record(block, line, tag);
        if (!tag) {
            run.appendedIds.insert(keyHandle(key));
            run.carriedRefs.insert(run.carriedRefs.end(), refs.begin(), refs.end());
        }
    }
    run.closeBlock(block, kDwpAppend);
}

namespace {

// Indexes a snapshot's columns. A column that names no DXF group is reported, not refused: a grid
// may carry columns of its own.
void scanColumns(const IRbl& cols, const CString& file)
{
    if (!CiMoxelDwgEngine::dxg_cols(&cols))
        PrintMessage(L"Columns that name no DXF group in snapshot: " + file);
}

// An id scan stopped by the user: nothing is written.
bool stopScan()
{
    CiMoxelDwgEngine::clearIDs();
    return false;
}

// After an id scan that measured the rows (0x40000): a row of another width than the columns refuses
// the patch with the grid check's message, before anything is written or audited.
bool rowsFit(const IRbl& cols, const wchar_t* refusal)
{
    const std::pair<int, int> widths = kvdwg::scannedRowWidths();
    if (widths.first < 0 || (widths.first == widths.second && widths.first == cols.count()))
        return true;
    PrintError(refusal);
    CiMoxelDwgEngine::clearIDs();
    return false;
}

// The id scan of one side (full: with the row kinds and names that the filters or the block match
// need), measuring the rows' widths where the run asks; false after the scan stopped or the side was
// refused.
bool scanSide(const DWPRUN& run, const IRbl& rows, const IRbl& cols, bool full, CStringArray* reports,
              const wchar_t* progress, const wchar_t* refusal)
{
    const IDFLAG widths = run.rowWidths ? 0x40000 : 0;
    if (!CiMoxelDwgEngine::dxg_IDs(&rows, (full ? 0x10107 : 0x10101) | widths, 0, reports, full ? progress : nullptr))
        return stopScan();
    return rowsFit(cols, refusal);
}

} // namespace

bool kvdwg::PatchWriter::patchScanDrawing(DWPRUN& run, const IRbl& drawingRows, const IRbl& drawingCols,
                                          const IRbl& drawingProps)
{
    CStringArray reports;
    clearIDs();
    if (!dxg_header(&drawingRows, &drawingCols, &drawingProps, false, &reports)) {
        CString message;
        message.Format(L"Incomplete header for drawing snapshot: %s", (LPCWSTR)m_sGridFile);
        PrintMessage(message);
        clearIDs();
        return false;
    }
    run.phd = HANDSEEDDWG;
    run.phs = HANDSEED;
    scanColumns(drawingCols, m_sGridFile);
    const bool audited = (run.flags & kDwpFlagFilterMask) && bFULLDXF;
    if (!scanSide(run, drawingRows, drawingCols, audited, &reports, L"Scanning IDs %3d%% (drawing).",
                  L"Cannot validate Patch drawing"))
        return false;
    if (audited) {
        CStringArray audit;
        if (!dxg_audit(const_cast<IRbl*>(&drawingRows), const_cast<IRbl*>(&drawingCols), &drawingProps, false, &audit,
                       true, true)) {
            PrintMessage(audit, false, false, true, 6);
            CString message;
            message.Format(L"Drawing %s does not pass audit. To help resolve this issue disable object enablers, turn off "
                           L"sortents, and audit.",
                           (LPCWSTR)m_sDrawingFile);
            PrintMessage(message);
            if (!(CiMoxelEngine::m_iPatchFlag & 1)) {
                clearIDs();
                return false;
            }
        }
    }
    patchTagSnapshot(run.filterFlags, run.drawingIdTags, run.drawingRowTags, nullptr);
    copyMap(run.classes, misCLASS);
    copyMap(run.columns, msciCOLUMNS);
    // The base's scan clears the engine's table next: take it over rather than copy it.
    run.rowNumbers.swap(mrbiROWNUM);
    run.sections.Copy(asSECTION);
    run.rowsByNumber.SetSize(arblROWS.GetSize());
    for (INT_PTR r = 0; r < arblROWS.GetSize(); r++)
        run.rowsByNumber[r] = arblROWS[r] ? arblROWS[r]->rb : nullptr;
    if (run.flags & kDwpFlagBlockContent)
        sharedIds(run.flags, &run.sharedIds);

    // Every matched drawing row must be a row of the drawing. The matches mostly follow the drawing's
    // order, and its rows mostly lie in that order in memory: each lookup starts after the last.
    bool agree = true;
    size_t next = 0;
    for (INT_PTR i = 0; i < run.matchDrawing->GetSize(); i++)
        agree = agree && (!(*run.matchDrawing)[i] || run.rowNumbers.number((*run.matchDrawing)[i], &next) >= 0);
    for (INT_PTR j = 0; j < run.matchAppend->GetSize(); j++)
        agree = agree && run.rowNumbers.number((*run.matchAppend)[j], &next) >= 0;
    if (!agree) {
        clearIDs();
        AfxThrowInvalidArgException();
    }
    return true;
}

bool kvdwg::PatchWriter::patchScanBase(DWPRUN& run, const IRbl& baseRows, const IRbl& baseCols, const IRbl& baseProps)
{
    CStringArray reports;
    clearIDs();
    if (!dxg_header(&baseRows, &baseCols, &baseProps, false, &reports)) {
        CString message;
        message.Format(L"Incomplete header for base snapshot: %s", (LPCWSTR)m_sBaseFile);
        PrintMessage(message);
        clearIDs();
        return false;
    }
    scanColumns(baseCols, m_sBaseFile);
    if (!scanSide(run, baseRows, baseCols, (run.flags & kDwpFlagBlockContent) != 0, &reports,
                  L"Scanning IDs %3d%% (base).", L"Cannot validate Base drawing"))
        return false;
    patchTagSnapshot(run.filterFlags, run.baseIdTags, run.baseRowTags, &run.deleted);
    patchTagUnusedClasses(run.filterFlags, run.drawingRowTags, *run.rowsAppend, run.classes, run.rowNumbers,
                          *run.matchAppend);
    return true;
}

using W = kvdwg::PatchWriter;

bool CiMoxelDwgEngine::patch(const IRbl& rowsUpdate, const IRbl& rowsAppend, const IRbl& baseRows,
                             const IRbl& baseCols, const IRbl& baseProps, const CArray<int, int>& /*keysDrawing*/,
                             const CArray<int, int>& /*keysBase*/, const CArray<const resbuf*, const resbuf*>& matchDrawing,
                             const CArray<const resbuf*, const resbuf*>& matchAppend, const IRbl& drawingRows,
                             const IRbl& drawingCols, const IRbl& drawingProps)
{
    return W::patchRun(false, rowsUpdate, rowsAppend, baseRows, baseCols, baseProps, matchDrawing, matchAppend,
                       drawingRows, drawingCols, drawingProps);
}

bool kvdwg::PatchWriter::patchRun(bool rowWidths, const IRbl& rowsUpdate, const IRbl& rowsAppend,
                                  const IRbl& baseRows, const IRbl& baseCols, const IRbl& baseProps,
                                  const CArray<const resbuf*, const resbuf*>& matchDrawing,
                                  const CArray<const resbuf*, const resbuf*>& matchAppend, const IRbl& drawingRows,
                                  const IRbl& drawingCols, const IRbl& drawingProps)
{
    if (!m_pasCmd)
        return false;
    const int nBase = baseRows.count();
    if (matchDrawing.GetSize() != nBase || rowsUpdate.count() != nBase || matchAppend.GetSize() != rowsAppend.count())
        AfxThrowInvalidArgException();

    g_lastCount = SequenceCount();
    DWPRUN run;
    run.rowWidths = rowWidths;
    run.matchDrawing = &matchDrawing;
    run.matchAppend = &matchAppend;
    run.baseRows = &baseRows;
    run.rowsAppend = &rowsAppend;
    run.deleted.SetSize(nBase);
    for (int i = 0; i < nBase; i++)
        run.deleted[i] = matchDrawing[i] == nullptr;

    const resbuf* link = firstRow(drawingProps);
    const CString sections = linkText(link, 300);
    if (linkNumber(link, 295, 1) == 0 || linkNumber(link, 297, 1) == 0) {
        PrintMessage(L"Point codes (10, 20, 30) and duplicate group codes must be combined. In the Korvane properties "
                     L"dialog, Set Defaults to fix this problem.",
                     false, false, true);
        return false;
    }

    // The link's own flags stand in for the default ones; a partial snapshot cannot serve the filters
    // that look across sections.
    run.flags = CiMoxelEngine::m_iPatchFlag;
    if (run.flags <= 1) {
        unsigned __int64 chosen = run.flags == 1 ? 0xFFFFFE : 0x18FFFE;
        const __int64 linkFlags = linkNumber(link, 160, 0);
        if ((unsigned)(int)linkFlags > 1)
            chosen = (unsigned __int64)(__int64)(int)linkFlags;
        run.flags = chosen;
    }
    if (!bFULLDXF)
        run.flags &= ~kFullDxfOnly;
    run.filterFlags = (unsigned)run.flags;

    W::HeaderDigests digests(m_sDrawingFile, m_sGridFile, m_sBaseFile);
    if (!W::patchScanDrawing(run, drawingRows, drawingCols, drawingProps) ||
        !W::patchScanBase(run, baseRows, baseCols, baseProps))
        return false;
    rowsOf(baseRows, &run.base);
    rowsOf(rowsUpdate, &run.update);
    rowsOf(rowsAppend, &run.append);

    run.out = m_pasCmd;
    const INT_PTR start = run.out->GetSize();
    int summaryIndex = -1, statusIndex = -1;
    if (!W::patchHeader(run.out, &summaryIndex, &statusIndex, m_sDrawingFile, m_sGridFile, m_sBaseFile, sections,
                        digests)) {
        clearIDs();
        return false;
    }
    run.out->Add(L"");
    // The block-content match must see only this run's renames: a rename found in another drawing's
    // patch would compare this drawing's blocks under a wrong name. Earlier renames stay known to
    // callers unless this run replaces them.
    NAMEMAP earlierRenames;
    copyMap(earlierRenames, mssBlockRenamedPatch);
    mssBlockRenamedPatch.RemoveAll();
    W::patchCarryPointed(run);
    W::patchUpdateBlock(run);
    if (run.flags & kDwpFlagBlockContent)
        W::patchMatchBlockContents(run.flags, run.baseIdTags, run.drawingIdTags, baseRows, run.deleted, rowsAppend,
                                   matchAppend, run.rowNumbers, run.sections, run.sharedIds, run.columns);
    for (POSITION at = earlierRenames.GetStartPosition(); at;) {
        CString oldName, newName, current;
        earlierRenames.GetNextAssoc(at, oldName, newName);
        if (!mssBlockRenamedPatch.Lookup(oldName, current))
            mssBlockRenamedPatch.SetAt(oldName, newName);
    }
    W::patchDeleteBlock(run);
    W::patchAppendBlock(run);
    run.out->Add(kDwpEof);

    // Summary and status.
    int filtered = 0, changes = 0;
    for (const DWPRUN::Block& b : run.blocks) {
        filtered += b.filtered;
        changes += b.count;
    }
    const CString bhd = linkText(firstRow(baseProps), 6);
    const unsigned __int64 bhs = sGKEYS.handseed ? sGKEYS.handseed : dxfnID(HANDSEED);
    run.out->SetAt(summaryIndex, dwpsummary(changes, run.dbmod, (fKvDev & 1) ? filtered - run.ncRecords : -1,
                                            run.flags, bhd, bhs, run.phd, run.phs));
    run.out->SetAt(statusIndex, dwpstatus(run.typeChanges, run.sectionChanges, run.incompatible, bhs,
                                          dxfnID(run.phs), danglingReferences(run), run.brokenBrackets));

    // Leave filtered records out, with the section lines they leave heading nothing.
    if (run.flags & kDwpFlagOmitFiltered)
        for (INT_PTR f = run.filteredLines.GetSize() - 1; f >= 0; f--) {
            const int at = run.filteredLines[f];
            CStringArray& out = *run.out;
            out.RemoveAt(at);
            if (at > 0 && at < out.GetSize() && out[at - 1].Left(10) == kDwpSectionLine &&
                (out[at].IsEmpty() || out[at].Left(10) == kDwpSectionLine))
                out.RemoveAt(at - 1);
        }

    // The patch must read as its merge reads it: one that a reader refuses is no success.
    const CString refusal = readBackRefusal(*run.out, start);
    if (!refusal.IsEmpty()) {
        PrintMessage(L"The patch does not read back: " + refusal, true, false, true);
        run.out->SetAt(statusIndex, dwpstatus(run.typeChanges, run.sectionChanges, run.incompatible, bhs,
                                              dxfnID(run.phs), danglingReferences(run), run.brokenBrackets,
                                              refusal));
    }

    clearIDs();
    return true;
}

// ---- Patch entry ---------------------------------------------------------------------------------------

namespace {

// The grid check of a snapshot's columns. Its rows' widths are left to the patch's id scans, which
// walk every row anyway (a walk of their own cost about a seventh of the patch): the structure check
// and the alignment before them read cells by position only up to each row's end. A grid of no
// columns never reaches a scan, so its rows are checked here.
bool verifyColumns(const IRbl& rows, const IRbl& cols)
{
    if (cols.isempty())
        return kvdwg::gridSteps().verifyGrid(rows, cols, false, true, true);
    return kvdwg::gridSteps().verifyGrid(IRbl(), cols, false, true, true);
}

} // namespace

bool CiMoxelDwgEngine::patch_dxg(IRbl& baseRows, IRbl& baseCols, const IRbl& baseProps, IRbl& drawingRows,
                                 IRbl& drawingCols, const IRbl& drawingProps)
{
    return kvguard::guarded(L"patch_dxg", false, [&]() -> bool {
    if (!verifyColumns(drawingRows, drawingCols)) {
        PrintError(L"Cannot validate Patch drawing");
        return false;
    }
    if (!kvdwg::dataSteps().prepareColumnsForWrite(&drawingCols, false)) {
        PrintError(L"Cannot validate Patch drawing columns");
        return false;
    }
    // The structure check leaves bFULLDXF for the writer's choice of flags.
    clearIDs();
    const bool header = dxg_header(&drawingRows, &drawingCols, &drawingProps, m_pAgent == nullptr);
    clearIDs();
    if (!header)
        return false;
    if (!verifyColumns(baseRows, baseCols)) {
        PrintError(L"Cannot validate Base drawing");
        return false;
    }
    CArray<int, int> keysDrawing, keysBase;
    if (!chooseKeys(&keysDrawing, &keysBase, drawingCols, baseCols))
        return false;
    if (!addColumns(baseCols, drawingCols))
        return false;
    // Without new columns the data step would only check the base again, as it was just checked.
    if (!m_rblGhostCols.isempty())
        ghostData(&baseRows, &baseCols);
    IRbl rowsUpdate, rowsAppend;
    CArray<const resbuf*, const resbuf*> matchDrawing, matchAppend;
    if (!alignForUpdate(&rowsUpdate, &matchDrawing, &rowsAppend, &matchAppend, drawingRows, drawingCols, drawingProps,
                        keysDrawing, baseRows, baseCols, baseProps, keysBase)) {
        PrintMessage(L"Could not match handles between drawings.", false, true, true);
        return false;
    }
    return W::patchRun(true, rowsUpdate, rowsAppend, baseRows, baseCols, baseProps, matchDrawing, matchAppend,
                       drawingRows, drawingCols, drawingProps);
    });
}
