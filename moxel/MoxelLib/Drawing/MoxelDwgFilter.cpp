// Patch filters: which differences between two saves of a drawing are housekeeping, and the tag word
// under which the patch writer files them (filtered records and groups, which no reader applies).
//
// Only what AutoCAD rewrites by itself is filtered; a change a user made is carried:
//
//   what                                                            filtered as        patch flag
//   -------------------------------------------------------------  -----------------  ----------
//   save times, version GUIDs, last saved by                        TIME, VER          0x200, 0x10
//   extents, viewport views, a layout's extents and last viewport  VIEW               0x20
//   table and class counts, optional groups at their defaults      COUNT, OPT         0x4, 0x80
//   owner, reactor and block links of table records                TBL                0x40
//   owner and reactor links of groups, styles, materials, scales,  LINKS              0x2
//     layouts, page setups, colours and plot style names
//   trees AutoCAD keeps for itself under the root dictionary       the entry's name   0x2
//     (indexes, field lists, render, decomposition, association
//     and version data, the variable dictionary)
//   visual styles for AutoCAD's own use (291 set)                  ACAD_VISUALSTYLE   0x2
//   sort tables and spatial indexes                                the type           0x2
//   proxy graphics                                                 GRAPHICS           0x800
//
// User data, carried new, edited and deleted: named groups, multileader, multiline, table, detail and
// section view styles, materials, scales, the other visual styles, layouts, page setups, colour-book
// colours and plot style names, with the entries of their dictionaries.
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgPatchFilter.h"
#include "MoxelDwgCatalogue.h"
#include "MoxelDwgPatchFormat.h"
#include "imath.h"
#include "rbutil.h"
#include "stringu.h"

#include <unordered_set>
#include <vector>

namespace {

bool typeIs(const wchar_t* type, const wchar_t* name)
{
    return type && wcsicmpfast(type, name) == 0;
}

// The id kind bits of a group; 0 for a group that holds no id.
IDFLAG idKind(const dxg_resbuf& group)
{
    IDFLAG kind = 0;
    dxfisID(group.code, group.n, &kind);
    return kind;
}

double groupReal(const resbuf* rb)
{
    if (!rb) return 0.0;
    if (dxftypebasic(rb->type) == RTREAL) return rb->value.real;
    return _wtof(rbstring(rb));
}

__int64 groupInteger(const resbuf* rb, const wchar_t* text)
{
    return _wtoi64(text ? CString(text) : rbstring(rb));
}

// The text of element k of a list; a cell that joins several values gives the one of this element.
CString elementString(const CArray<dxg_resbuf, const dxg_resbuf&>& groups, int k)
{
    resbuf* value = CiMoxelDwgEngine::dxg_dxnget(&groups, k);
    const CString text = value && !rbisvoid(value) ? rbstring(value) : CString();
    iads_relrb(value);
    return text;
}

// The tag of the id held by element k: its value text, or for a removed group its base value.
const wchar_t* idTag(const DWPIDTAGS& tags, const CArray<dxg_resbuf, const dxg_resbuf&>& groups, int k,
                     const wchar_t* valueText)
{
    unsigned __int64 id = dxfnID(valueText ? CString(valueText) : elementString(groups, k));
    if (!id) return nullptr;
    auto found = tags.find(id);
    return found == tags.end() ? nullptr : found->second;
}

// The opening 102 ("{NAME") of the bracket the group at index stands in (reactors, block references,
// the extension dictionary), or empty; a closing "}" stands in the bracket it closes.
CString bracketOf(const CArray<dxg_resbuf, const dxg_resbuf&>& groups, int index)
{
    // A list made from a row knows its nearest 102, so that a long record is not walked back per group.
    const int known = groups[index].bracket;
    int at = -1;
    if (known >= 0 && known < index && groups[known].code == 102)
        at = known;
    else if (known != -1)
        for (int k = index - 1; k >= 0 && at < 0; k--)
            if (groups[k].code == 102)
                at = k;
    const CString text = at >= 0 ? elementString(groups, at) : CString();
    return text.Left(1) == L"{" ? text : CString();
}

bool inBracket(const CArray<dxg_resbuf, const dxg_resbuf&>& groups, int index)
{
    return !bracketOf(groups, index).IsEmpty();
}

// Pointers of a table record that AutoCAD keeps up by itself: the owner and reactors (330), the ids
// within a bracket, a block record's layout. Any other pointer, such as a dimension style's text
// style or a layer's material, is the user's choice.
bool housekeepingPointer(const wchar_t* type, const CArray<dxg_resbuf, const dxg_resbuf&>& groups, int index)
{
    const short c = groups[index].code;
    return c == 330 || (c == 340 && typeIs(type, L"BLOCK_RECORD")) || inBracket(groups, index);
}

// A hard pointer outside a bracket (a style, material, plot style or linetype reference) is a choice
// the user made, even when it names an object that is itself housekeeping.
bool userReference(IDFLAG kind, const CArray<dxg_resbuf, const dxg_resbuf&>& groups, int index)
{
    return (kind & 0x04) && (kind & 0x10) && !(kind & 0x02) && !inBracket(groups, index);
}

// Objects of the user's (groups, styles, materials, scales, layouts, page setups...) whose owner and
// reactor links AutoCAD keeps up by itself.
const wchar_t* const kUserDataObjects[] = {
    L"GROUP", L"MLEADERSTYLE", L"MLINESTYLE", L"TABLESTYLE", L"CELLSTYLEMAP", L"MATERIAL", L"SCALE",
    L"VISUALSTYLE", L"LAYOUT", L"PLOTSETTINGS", L"DBCOLOR", L"ACDBDETAILVIEWSTYLE", L"ACDBSECTIONVIEWSTYLE",
    L"ACDBPLACEHOLDER", L"ACDBDICTIONARYWDFLT"};

bool userDataObject(const wchar_t* type)
{
    for (const wchar_t* name : kUserDataObjects)
        if (typeIs(type, name))
            return true;
    return false;
}

// A link of a user-data object that AutoCAD keeps up: its reactors with their brackets, and every 330
// (the owner, a layout's block record). An extension dictionary link is not one: it goes with the
// dictionary, which a patch may bring.
bool objectLink(const CArray<dxg_resbuf, const dxg_resbuf&>& groups, int index, const wchar_t* valueText)
{
    static const wchar_t kReactors[] = L"{ACAD_REACTORS";
    const short c = groups[index].code;
    if (c == 102 && (valueText ? CString(valueText) : elementString(groups, index)).CompareNoCase(kReactors) == 0)
        return true;
    const CString bracket = bracketOf(groups, index);
    return bracket.CompareNoCase(kReactors) == 0 || (c == 330 && bracket.IsEmpty());
}

// Groups of a layout that AutoCAD sets on every save: its extents and the viewport last active in it.
bool layoutView(const dxg_resbuf& group)
{
    return (group.n == 0 && (group.code == 14 || group.code == 15)) || group.code == 331;
}

} // namespace

const wchar_t* kvdwg::PatchFilter::patchGroupTag(unsigned flags, const wchar_t* type, const wchar_t* otherType,
                                                 const wchar_t* section, const wchar_t* valueText,
                                                 const CArray<dxg_resbuf, const dxg_resbuf&>& groups, int index,
                                                 const DWPIDTAGS& handleTags)
{
    if (!(flags & kDwpFlagFilterMask) || !type || index < 0 || index >= (int)groups.GetSize())
        return nullptr;
    const dxg_resbuf& group = groups[index];
    const short c = group.code;
    const IDFLAG kind = idKind(group);

    if (flags & kDwpFlagDataStore) {
        // A block record's 70 is its insertion units, the user's setting, not a count.
        if ((c == 70 && typeIs(type, L"TABLE")) || (c == 91 && typeIs(type, L"CLASS")))
            return kDwpTagCount;
        if (c == 42 && typeIs(type, L"STYLE"))
            return kDwpTagOpt;
    }
    if ((flags & kDwpFlagTableIds) && get_entity_istbl(type, section, true)) {
        if ((kind & 0x04) && housekeepingPointer(type, groups, index))
            return kDwpTagTbl;
        if (!valueText && c == 102)
            return kDwpTagTbl;
    }
    if (flags & kDwpFlagOptional) {
        if (c == 42 && typeIs(type, L"DIMENSION"))
            return kDwpTagOpt;
        if (c == 440 && groupInteger(group.rb, valueText) == 0x1000000)
            return kDwpTagOpt;
        if (!valueText && (c == 41 || c == 42 || c == 43) && typeIs(type, L"INSERT") && realeq(groupReal(group.rb), 1.0))
            return kDwpTagOpt;
    }
    const bool sameType = type && otherType && wcsicmpfast(type, otherType) == 0;
    if (sameType) {
        if ((flags & kDwpFlagGraphics) && group.n == 0 && (c == 160 || c == 310) &&
            (typeIs(type, L"ACAD_PROXY_ENTITY") || typeIs(type, L"HELIX") || typeIs(type, L"MULTILEADER") ||
             typeIs(type, L"ACAD_TABLE")))
            return kDwpTagGraphics;
        if ((flags & kDwpFlagDictionaries) && userDataObject(type) && objectLink(groups, index, valueText))
            return kDwpTagLinks;
        if ((flags & kDwpFlagView) && typeIs(type, L"LAYOUT") && layoutView(group))
            return kDwpTagView;
        if ((flags & kDwpFlagVersion) && group.n == 0 && c == 97 &&
            (typeIs(type, L"ACAD_PROXY_ENTITY") || typeIs(type, L"ACAD_PROXY_OBJECT")))
            return kDwpTagProxyVer;
        if ((flags & kDwpFlagView) && typeIs(type, L"VIEWPORT") &&
            (c == 10 || c == 12 || c == 40 || c == 41 || c == 45)) {
            for (INT_PTR i = 0; i < groups.GetSize(); i++)
                if (groups[i].code == 69) {
                    if (groupInteger(groups[i].rb, nullptr) == 1)
                        return kDwpTagView;
                    break;
                }
        }
    }

    // From here on only ids (and the brackets and entry names that stand for them) carry tags.
    const bool dictionary = typeIs(type, L"DICTIONARY");
    if (!(kind & 0x07) && c != 102 && !dictionary)
        return nullptr;
    if (kind & 0x01)
        return nullptr;
    if (!sameType || userReference(kind, groups, index))
        return nullptr;
    if (kind) {
        if (const wchar_t* tag = idTag(handleTags, groups, index, valueText))
            return tag;
    }
    if (dictionary && c == 3 && index + 1 < (int)groups.GetSize()) {
        const dxg_resbuf& next = groups[index + 1];
        if (next.code == 350 || next.code == 360)
            return idTag(handleTags, groups, index + 1, nullptr);
    }
    if (c == 102) {
        CString text = valueText ? CString(valueText) : elementString(groups, index);
        int neighbour = text.Left(1) == L"{" ? index + 1 : text.Left(1) == L"}" ? index - 1 : -1;
        if (neighbour >= 0 && neighbour < (int)groups.GetSize() && idKind(groups[neighbour]))
            return idTag(handleTags, groups, neighbour, nullptr);
    }
    return nullptr;
}

namespace {

// Text of a named column of a row in the current column layout; empty when the row lacks it.
CString columnText(const resbuf* row, const wchar_t* name)
{
    int position = -1;
    // Position 0 holds ".key" or ".bookmark", never a group.
    if (!row || !CiMoxelDwgEngine::msciCOLUMNS.Lookup(name, position) || position < 0 ||
        (position == 0 && name[0] != L'.'))
        return CString();
    const resbuf* cell = rbfindnth(row, (unsigned)position, true);
    return cell && !rbisvoid(cell) ? rbstring(cell) : CString();
}

} // namespace

bool kvdwg::PatchFilter::patchTagUnusedClasses(unsigned flags, DWPROWTAGS& drawingRowTags, const IRbl& rowsAppend,
                                               const CMap<int, int, CString, LPCWSTR>& classMap,
                                               const ROWNUMBERS& rowNumbers,
                                               const CArray<const resbuf*, const resbuf*>& matchAppend)
{
    if (!(flags & kDwpFlagUnusedClasses))
        return true;
    const rblist* head = rowsAppend.getrbl();
    if (!head)
        return true;

    // The appended class records: name (KEY without its "L"), record name (column 1), drawing row.
    struct Appended {
        CString name, record;
        int row;
        bool used;
    };
    std::vector<Appended> classes;
    int j = 0;
    const rblist* node = head;
    do {
        CString key = columnText(node->rb, L".key");
        CString record = columnText(node->rb, L"1");
        if (key.Left(1) == L"L" && !record.IsEmpty()) {
            const int row = j < (int)matchAppend.GetSize() ? rowNumbers.number(matchAppend[j]) : -1;
            classes.push_back(Appended{key.Mid(1), record, row, false});
        }
        node = node->next;
        j++;
    } while (node != head);
    if (classes.empty())
        return true;

    auto markUsed = [&classes](const CString& name) {
        for (Appended& c : classes)
            if (c.name.CompareNoCase(name) == 0 || c.record.CompareNoCase(name) == 0)
                c.used = true;
    };
    CString previousType;
    node = head;
    do {
        CString key = columnText(node->rb, L".key");
        CString type = columnText(node->rb, L"5020");
        if (dxfnID(key) != 0 && !type.IsEmpty()) {
            if (type.CompareNoCase(L"ACAD_PROXY_ENTITY") == 0 || type.CompareNoCase(L"ACAD_PROXY_OBJECT") == 0) {
                int number = _wtoi(columnText(node->rb, L"91"));
                CString name;
                if (number >= 500 && classMap.Lookup(number, name))
                    markUsed(name);
            } else if (type.CompareNoCase(previousType) != 0) {
                previousType = type;
                if (!(get_entity_info(type, nullptr)->flags & kEntityCommon))
                    for (Appended& c : classes)
                        if (c.record.CompareNoCase(type) == 0)
                            c.used = true;
            }
        }
        node = node->next;
    } while (node != head);

    for (const Appended& c : classes)
        if (!c.used && c.row >= 0 && drawingRowTags.find(c.row) == drawingRowTags.end())
            drawingRowTags[c.row] = kDwpTagNeo;
    return true;
}

namespace {

// An owned tree walk stops once its list holds more ids than this.
constexpr INT_PTR kOwnedTreeLimit = 32767;

// Tags id and everything it owns, breadth first. An id met again (an ownership cycle in a damaged
// snapshot) is not listed twice. The number of ids listed.
int tagOwnedTree(DWPIDTAGS& tags, unsigned __int64 id, const wchar_t* tag)
{
    if (!id)
        return 0;
    CArray<unsigned __int64, unsigned __int64> list;
    std::unordered_set<unsigned __int64> listed{id};
    list.Add(id);
    for (INT_PTR i = 0; i < list.GetSize(); i++) {
        tags[list[i]] = tag;
        CArray<unsigned __int64, unsigned __int64> owned;
        CiMoxelDwgEngine::dxg_pwnd(list[i], &owned);
        for (INT_PTR k = 0; k < owned.GetSize(); k++)
            if (listed.insert(owned[k]).second)
                list.Add(owned[k]);
        if (list.GetSize() > kOwnedTreeLimit)
            break;
    }
    return (int)list.GetSize();
}

// Row indexes of a section or table, from its "S" row to its "Z" row; false when either end is
// missing or out of order, so that a partial snapshot never runs a rule to its last row.
bool rowRange(const wchar_t* name, int* first, int* last)
{
    CString open = CString(L"S") + name, close = CString(L"Z") + name;
    *first = CiMoxelDwgEngine::nrsearchKEY(open);
    *last = CiMoxelDwgEngine::nrsearchKEY(close);
    if (*last >= (int)CiMoxelDwgEngine::arblROWS.GetSize())
        *last = (int)CiMoxelDwgEngine::arblROWS.GetSize() - 1;
    return *first >= 0 && *last >= *first;
}

const resbuf* rowAt(int index)
{
    const rblist* node = CiMoxelDwgEngine::arblROWS[index];
    return node ? node->rb : nullptr;
}

// The constant among names equal to text (ignoring case), or null.
template <size_t N>
const wchar_t* oneOf(const wchar_t* const (&names)[N], const CString& text)
{
    for (const wchar_t* name : names)
        if (text.CompareNoCase(name) == 0)
            return name;
    return nullptr;
}

void tagNamedRow(DWPROWTAGS& rowTags, const wchar_t* key, const wchar_t* tag)
{
    int row = CiMoxelDwgEngine::nrsearchKEY(key);
    if (row >= 0)
        rowTags[row] = tag;
}

// Root entries whose trees AutoCAD keeps for itself. The user's (ACAD_GROUP, ACAD_MLEADERSTYLE,
// ACAD_MLINESTYLE, ACAD_TABLESTYLE, ACAD_MATERIAL, ACAD_SCALELIST, ACAD_VISUALSTYLE, ACAD_LAYOUT,
// ACAD_PLOTSETTINGS, ACAD_PLOTSTYLENAME, ACAD_COLOR, ACAD_DETAILVIEWSTYLE, ACAD_SECTIONVIEWSTYLE) are
// compared like any object, their links aside.
const wchar_t* const kHousekeepingDictionaries[] = {
    L"ACDB_RECOMPOSE_DATA", L"AcDbVariableDictionary", L"ACAD_RENDER_RAPIDRT_SETTINGS",
    L"ACAD_RENDER_ACTIVE_RAPIDRT_SETTINGS", L"ACAD_INDEX", L"AcDsDecomposeData", L"ACAD_FIELDLIST",
    L"ACAD_LAST_SAVED_VERSION_INFO", L"ACAD_CIP_PREVIOUS_PRODUCT_INFO", L"ACAD_PERSUBENTMGR",
    L"ACAD_ASSOCPERSSUBENTMANAGER", L"AEC_DISPLAY_PROPS_DEFAULTS"};
const wchar_t* const kDataStoreDictionaries[] = {L"DSCA", L"DSCB"};
const wchar_t* const kTimeVariables[] = {L"$TDUPDATE", L"$TDUUPDATE", L"$TDUSRTIMER"};
const wchar_t* const kVersionVariables[] = {L"$VERSIONGUID", L"$FINGERPRINTGUID", L"$LASTSAVEDBY"};
const wchar_t* const kViewVariables[] = {L"$EXTMIN", L"$EXTMAX"};
const wchar_t* const kJsmVariables[] = {L"$CMATERIAL", L"$INTERFEREOBJVS", L"$INTERFEREVPVS"};
const wchar_t* const kFsmClasses[] = {L"AcDbRapidRTRenderSettings", L"AcDbAssocPersSubentManager",
                                      L"AcDbPersSubentManager", L"AcDbSortentsTable"};
const wchar_t* const kNavApps[] = {L"ACAD_NAV_VCDISPLAY"};
const wchar_t* const kStandardsApps[] = {L"ACAD_EXEMPT_FROM_CAD_STANDARDS"};
const wchar_t* const kIndexObjects[] = {L"SORTENTSTABLE", L"SPATIAL_INDEX"};
const wchar_t* const kLayerDictionaries[] = {L"ADSK_XREC_LAYER_RECONCILED", L"ACAD_LAYERSTATES"};
const wchar_t kVisualStyles[] = L"ACAD_VISUALSTYLE";

// A visual style AutoCAD keeps for its own use: its "internal use only" flag (291, the first of a
// joined cell) is set.
bool internalVisualStyle(const resbuf* row)
{
    return _wtoi(columnText(row, L"291")) != 0;
}

} // namespace

int kvdwg::PatchFilter::patchTagDictEntry(unsigned __int64 dictionary, const wchar_t* name, DWPIDTAGS& handleTags,
                                          bool bTree)
{
    unsigned __int64 entry = name ? dxg_dict(name, dictionary) : 0;
    if (!entry)
        return 0;
    if (!bTree) {
        handleTags[entry] = name;
        return 1;
    }
    return tagOwnedTree(handleTags, entry, name);
}

bool kvdwg::PatchFilter::patchTagOwned(DWPIDTAGS& handleTags, const resbuf* row, const wchar_t* tag)
{
    CArray<unsigned __int64, unsigned __int64> ids;
    CArray<short, short> codes;
    CArray<int, int> occurrences;
    if (row && dxg_getIDs(ids, codes, occurrences, row, nullptr, 0x02, 0, false))
        for (INT_PTR i = 0; i < ids.GetSize(); i++)
            tagOwnedTree(handleTags, ids[i], tag);
    return true;
}

void kvdwg::PatchFilter::patchTagSnapshot(unsigned flags, DWPIDTAGS& handleTags, DWPROWTAGS& rowTags,
                                          const CArray<unsigned char, unsigned char>* deletedRows)
{
    if (!(flags & kDwpFlagFilterMask) || arblROWS.IsEmpty())
        return;
    const bool dictionaries = (flags & kDwpFlagDictionaries) != 0;
    const bool dataStore = (flags & kDwpFlagDataStore) != 0;
    const bool view = (flags & kDwpFlagView) != 0;
    int first = 0, last = -1;

    if (dictionaries)
        for (const wchar_t* name : kHousekeepingDictionaries)
            patchTagDictEntry(0, name, handleTags, true);
    if (dataStore) {
        for (const wchar_t* name : kDataStoreDictionaries)
            patchTagDictEntry(0, name, handleTags, true);
        if (rowRange(L"ACDSDATA", &first, &last))
            for (int r = first; r <= last; r++)
                if (columnText(rowAt(r), L"5020").CompareNoCase(L"ACDSRECORD") == 0 &&
                    columnText(rowAt(r), L".key").Left(15).CompareNoCase(L"XThumbnail_Data") == 0)
                    rowTags[r] = kDwpTagAcdsData;
    }
    if (flags & kDwpFlagTime)
        for (const wchar_t* name : kTimeVariables)
            tagNamedRow(rowTags, name, kDwpTagTime);
    if (flags & kDwpFlagVersion)
        for (const wchar_t* name : kVersionVariables)
            tagNamedRow(rowTags, name, kDwpTagVer);
    if (view) {
        for (const wchar_t* name : kViewVariables)
            tagNamedRow(rowTags, name, kDwpTagView);
        if (rowRange(L"VPORT", &first, &last))
            for (int r = first; r <= last; r++)
                rowTags[r] = kDwpTagView;
    }
    if (dictionaries && rowRange(L"HEADER", &first, &last))
        for (int r = first; r <= last; r++)
            if (oneOf(kJsmVariables, columnText(rowAt(r), L"9")))
                rowTags[r] = kDwpTagJsm;
    if (dataStore && rowRange(L"CLASSES", &first, &last))
        for (int r = first; r <= last; r++) {
            const bool deleted = deletedRows && r < deletedRows->GetSize() && (*deletedRows)[r];
            if (deleted || oneOf(kFsmClasses, columnText(rowAt(r), L"2")))
                rowTags[r] = kDwpTagFsm;
        }
    if (dictionaries && rowRange(L"TABLES", &first, &last))
        for (int r = first; r <= last; r++) {
            const entity_info* info = get_entity_info(columnText(rowAt(r), L"5020"), L"TABLES");
            if ((info->kind == kEntityTableMarker || info->kind == kEntityTableRecord) && info->name)
                patchTagOwned(handleTags, rowAt(r), info->name);
        }
    if ((view || dictionaries) && rowRange(L"APPID", &first, &last))
        for (int r = first; r <= last; r++) {
            const CString name = columnText(rowAt(r), L"2");
            if (view && oneOf(kNavApps, name))
                rowTags[r] = kDwpTagView;
            if (dictionaries && oneOf(kStandardsApps, name))
                rowTags[r] = kDwpTagTables;
        }
    if (dictionaries && rowRange(L"OBJECTS", &first, &last)) {
        for (int r = first; r <= last; r++) {
            const CString type = columnText(rowAt(r), L"5020");
            if (const wchar_t* word = oneOf(kIndexObjects, type))
                rowTags[r] = word;
            else if (type.CompareNoCase(L"VISUALSTYLE") == 0 && internalVisualStyle(rowAt(r))) {
                if (const unsigned __int64 id = dxfnID(columnText(rowAt(r), L".key")))
                    handleTags[id] = kVisualStyles;
            }
        }
        for (int r = first; r <= last; r++) {
            CString name;
            if (columnText(rowAt(r), L"5020").CompareNoCase(L"ACAD_PROXY_OBJECT") == 0 &&
                misCLASS.Lookup(_wtoi(columnText(rowAt(r), L"91")), name) &&
                name.CompareNoCase(L"AcDbRasterVariables") == 0)
                rowTags[r] = kDwpTagJsm;
        }
        for (int r = first; r <= last; r++) {
            const resbuf* row = rowAt(r);
            const wchar_t* word = nullptr;
            if (columnText(row, L"5020").CompareNoCase(L"DICTIONARY") != 0 ||
                !(word = oneOf(kLayerDictionaries, columnText(row, L"3"))))
                continue;
            const unsigned __int64 id = dxfnID(columnText(row, L".key"));
            if (id)
                handleTags[id] = word;
            rowTags[r] = word;
            if (id)
                patchTagDictEntry(id, word, handleTags, true);
        }
    }
}
