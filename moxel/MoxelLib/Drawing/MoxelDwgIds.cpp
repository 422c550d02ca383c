// Id tables of a snapshot: the structure check with its handle seed, the scan of every object id
// into sorted indexes, the named rows, and the lookups by handle, key, dictionary entry and owner.
#include "MoxelDwgGrid.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgCatalogue.h"
#include "PrintMessage.h"
#include "rbutil.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace {

using E = CiMoxelDwgEngine;

// Text of any kind: the text types and the text groups (a column description's items carry their
// group codes as types).
bool isTextCell(const resbuf* rb) { return rb && dxftypebasic(rb->type) == RTSTR; }
bool isVoidCell(const resbuf* rb) { return !rb || rb->type == RBVOID || rb->type == RBVOIDRUN; }

const wchar_t* cellText(const resbuf* rb) { return isTextCell(rb) && rb->value.text ? rb->value.text : L""; }

// Cells of a row by position, void runs spread over their width.
void rowCells(const resbuf* row, std::vector<const resbuf*>& cells)
{
    cells.clear();
    for (const resbuf* rb = row; rb; rb = rb->next)
        for (int w = rb->type == RBVOIDRUN && rb->value.i32 > 1 ? rb->value.i32 : 1; w > 0; --w)
            cells.push_back(rb);
}

using kvdwg::gridCell;

// Column positions by the names of a column list (group 1 of each description).
int columnByName(const IRbl* cols, const wchar_t* name)
{
    const rblist* ring = cols ? cols->getrbl() : nullptr;
    if (!ring)
        return -1;
    int p = 0;
    const rblist* node = ring;
    do {
        const resbuf* n = rbfind(node->rb, 1);
        if (isTextCell(n) && n->value.text && wcscmp(n->value.text, name) == 0)
            return p;
        ++p;
        node = node->next;
    } while (node != ring);
    return -1;
}

void report(CStringArray* msgs, const CString& text)
{
    if (msgs)
        msgs->Add(text);
    else
        PrintMessage(text);
}

bool wanted(IDFLAG kind, IDFLAG mask, int hardSoft)
{
    if (!(kind & mask & 7))
        return false;
    if (kind & 0x01)
        return true;
    if (hardSoft == 1)
        return (kind & 0x10) != 0;
    if (hardSoft == 2)
        return (kind & 0x10) == 0;
    return true;
}

// The search key record of the comparator.
GOID g_searchKey = {};

const GOID& goidAt(int i)
{
    if (i == -1)
        return g_searchKey;
    return E::aGOID.GetAt(i); // throws for a position outside the table
}

int lowKind(const GOID& g) { return g.kind & 7; }

// First position in an index whose record is the object handle of id; -1 when none.
int searchIndex(const CArray<int, int>& index, unsigned __int64 id)
{
    if (id == 0)
        return -1;
    g_searchKey = GOID{};
    g_searchKey.id = id;
    g_searchKey.kind = 1;
    const int* begin = index.GetData();
    const int* end = begin + index.GetSize();
    const int* at = std::lower_bound(begin, end, -1, [](int a, int b) {
        const GOID& x = goidAt(a);
        const GOID& y = goidAt(b);
        if (x.id != y.id)
            return x.id < y.id;
        return lowKind(x) < lowKind(y);
    });
    if (at == end)
        return -1;
    const GOID& g = goidAt(*at);
    return g.id == id && lowKind(g) == 1 ? static_cast<int>(at - begin) : -1;
}

unsigned __int64 hexOf(const CString& text) { return text.IsEmpty() ? 0 : wcstoull(text, nullptr, 16); }

} // namespace

int CiMoxelDwgEngine::dxg_GOIDcmp(int a, int b)
{
    const GOID& x = goidAt(a);
    const GOID& y = goidAt(b);
    if (x.id != y.id)
        return x.id < y.id ? -1 : 1;
    if (lowKind(x) != lowKind(y))
        return lowKind(x) < lowKind(y) ? -1 : 1;
    if (a == -1 || b == -1)
        return 0; // a search key equals every record of its id and kind
    return a < b ? -1 : (a > b ? 1 : 0);
}

// ---- Structure check ----------------------------------------------------------------------------

bool CiMoxelDwgEngine::dxg_header(const IRbl* rows, const IRbl* cols, const IRbl* link, bool complete,
                                  CStringArray* msgs)
{
    int col5 = columnByName(cols, L"5");
    int col9 = columnByName(cols, L"9");
    int colType = columnByName(cols, L"5020");
    int col2 = columnByName(cols, L"2");
    HANDSEED.Empty();
    bFULLDXF = false;
    bHEADER = false;
    rb5HANDSEEDrow = nullptr;

    if (colType < 0) {
        PrintMessage(L"To write DXF from raw text, switch to the TXT data source in the Format Grid dialog.");
        report(msgs, L"(1,2) DXF group code zero (RTDXF0) missing. Column 0 should be assigned data name: 5020");
        return false;
    }
    const rblist* ring = rows ? rows->getrbl() : nullptr;
    if (!ring)
        return false;

    CString first = cellText(gridCell(ring->rb, colType));
    if (first != L"SECTION" && first != L"TABLE" && first != L"BLOCK") {
        CString text;
        text.Format(L"(1,%d) SECTION, TABLE, or BLOCK expected", colType + 1);
        report(msgs, text);
        return false;
    }
    if (first == L"SECTION" && wcscmp(cellText(gridCell(ring->rb, col2)), L"HEADER") == 0)
        bHEADER = true;

    CString last = cellText(gridCell(ring->prev->rb, colType));
    if (last == L"EOF") {
        bFULLDXF = true;
    } else if (complete) {
        PrintMessage(L"Incomplete DXF file (EOF expected). This operation requires \"* - All\" sections.");
        return false;
    } else if (last != L"ENDSEC" && last != L"ENDBLK" && last != L"ENDTAB") {
        CString text;
        text.Format(L"(%d, %d) EOF, ENDSEC, ENDBLK, or ENDTAB expected", rows->count(), colType + 1);
        report(msgs, text);
        return false;
    }

    if (bHEADER && col9 >= 0 && col5 >= 0) {
        const rblist* node = ring;
        do {
            const resbuf* v9 = gridCell(node->rb, col9);
            const resbuf* v5 = gridCell(node->rb, col5);
            if (isTextCell(v9) && isTextCell(v5) && wcscmp(cellText(v9), L"$HANDSEED") == 0) {
                HANDSEED = cellText(v5);
                rb5HANDSEEDrow = node->rb;
                break;
            }
            node = node->next;
        } while (node != ring);
    }

    if (complete && HANDSEED.IsEmpty()) {
        PrintMessage(L"Could not find $HANDSEED");
        return false;
    }
    if (!link)
        return !HANDSEED.IsEmpty();

    const rblist* linkRing = link->getrbl();
    const resbuf* linkRow = linkRing ? linkRing->rb : nullptr;
    const resbuf* l5 = rbfind(linkRow, 5);
    const resbuf* l6 = rbfind(linkRow, 6);
    CString link5 = l5 && !isVoidCell(l5) ? rbstring(l5) : CString();
    HANDSEEDDWG = l6 && !isVoidCell(l6) ? rbstring(l6) : CString();
    if (HANDSEED.IsEmpty())
        HANDSEED = link5;
    if ((link5.IsEmpty() && !HANDSEEDDWG.IsEmpty()) || hexOf(HANDSEEDDWG) > hexOf(HANDSEED)) {
        PrintMessage(L"Invalid HANDSEEDDWG in drawing link");
        return false;
    }
    return !HANDSEED.IsEmpty();
}

// ---- Id scan ----------------------------------------------------------------------------------

bool CiMoxelDwgEngine::dxg_IDs(const IRbl* rows, IDFLAG mask, int hardSoft, CStringArray* msgs, const wchar_t* progress)
{
    if (!rows) {
        arblROWS.RemoveAll();
        aGOID.RemoveAll();
        aGNAMED.RemoveAll();
        aigsALL.RemoveAll();
        aigsHANDLE.RemoveAll();
        misCLASS.RemoveAll();
        asSECTION.RemoveAll();
        mrbiROWNUM.clear();
        mssBlockRenamedMerge.RemoveAll();
        sGKEYS = GKEYS{};
        return true;
    }
    const bool arbitrary = (mask & 0x80) != 0;
    const bool named = (mask & 0x100) != 0;
    const bool reportKeys = (mask & 0x10000) != 0;

    struct IdColumn {
        int pos;
        short code;
        int n;
        IDFLAG first;
        IDFLAG further;
    };
    std::vector<IdColumn> idColumns;
    int colKey = -1, colType = -1, col2 = -1, col5 = -1, col9 = -1;
    for (int p = 0; p < asCOLUMNS.GetSize(); ++p) {
        short code = adxCOLUMNS[p];
        int n = static_cast<int>(adxnCOLUMNS[p]);
        IDFLAG first = 0, further = 0;
        if (code > 0 && dxfisID(code, n, &first, arbitrary)) {
            if (!wanted(first, mask, hardSoft))
                continue; // an id column of an unwanted kind
            dxfisID(code, n + 1, &further, arbitrary);
            idColumns.push_back(IdColumn{p, code, n, first, further});
        }
        const CString& name = asCOLUMNS[p];
        if (name == L".key")
            colKey = p;
        else if (name == L"5020")
            colType = p;
        else if (name == L"2")
            col2 = p;
        else if (name == L"5")
            col5 = p;
        else if (name == L"9")
            col9 = p;
    }

    const int total = rows->count();
    arblROWS.SetSize(total);
    if (named) {
        asSECTION.SetSize(total);
        mrbiROWNUM.reserve(static_cast<size_t>(total));
    }

    const rblist* ring = rows->getrbl();
    std::vector<const resbuf*> cells;
    const wchar_t* section = nullptr;
    const wchar_t* table = nullptr;
    CString block;
    CString path;
    int classNumber = 500;
    const rblist* node = ring;
    for (int r = 0; r < total; ++r, node = node->next) {
        const resbuf* row = node->rb;
        rowCells(row, cells);
        auto cell = [&](int pos) -> const resbuf* {
            return pos >= 0 && pos < static_cast<int>(cells.size()) ? cells[pos] : nullptr;
        };

        // A header variable is no object: the handle group of $HANDSEED holds the next free handle,
        // which the first new object takes. Its pointers ($CMATERIAL ...) are references all the same.
        // A variable row has no type; an object may hold group 9 too (a linetype's text element).
        const bool variable = *cellText(cell(colType)) == L'\0' && *cellText(cell(col9)) != L'\0';
        for (const IdColumn& c : idColumns) {
            const resbuf* rb = cell(c.pos);
            if (isVoidCell(rb) || (variable && (c.first & 0x01)))
                continue;
            if (isTextCell(rb) && rb->value.text && wcschr(rb->value.text, L',')) {
                const wchar_t* at = rb->value.text;
                for (int k = 0; at; ++k) {
                    IDFLAG kind = k == 0 ? c.first : c.further;
                    if (k > 0 && !wanted(kind, mask, hardSoft))
                        break;
                    unsigned __int64 id = wcstoull(at, nullptr, 16);
                    aGOID.Add(GOID{id, kind, c.code, c.n + k, r, const_cast<resbuf*>(row), c.pos, 0, 0});
                    if (id > sGKEYS.maxId)
                        sGKEYS.maxId = id;
                    at = wcschr(at, L',');
                    if (at)
                        ++at;
                }
            } else {
                unsigned __int64 id = isTextCell(rb) ? wcstoull(cellText(rb), nullptr, 16) : dxfID(rb);
                aGOID.Add(GOID{id, c.first, c.code, c.n, r, const_cast<resbuf*>(row), c.pos, 0, 0});
                if (id > sGKEYS.maxId)
                    sGKEYS.maxId = id;
            }
        }
        if (named) {
            mrbiROWNUM[row] = r;
            asSECTION[r] = path;
        }
        if (r % 5000 == 0 && r > 0 &&
            Userbrk(r, 5000, progress ? progress : L"Scanning %3d%% of %d rows.", total, true))
            return false;
        arblROWS[r] = node;

        const wchar_t* key = cellText(cell(colKey));
        if (!*key) {
            if (reportKeys && msgs) {
                CString text;
                text.Format(L"(%d, %d)  missing key", r + 1, colKey + 1);
                msgs->Add(text);
            }
            continue;
        }
        if (wcscmp(key, L"$HANDSEED") == 0) {
            sGKEYS.handseed = wcstoull(cellText(cell(col5)), nullptr, 16);
            sGKEYS.handseedRow = r;
        }
        if (!named)
            continue;

        const wchar_t* type = cellText(cell(colType));
        const entity_info* info = get_entity_info(type, section);
        int kind = info->kind;
        bool structural = kind == kEntityTableMarker || kind == kEntityTableRecord || kind == kEntityBlock ||
                          kind == kEntityBlockEnd;
        if (key[0] < L'G' && key[0] != L'$' && !structural) {
            if (sGKEYS.rootDictionary == 0 && _wcsicmp(type, L"DICTIONARY") == 0)
                sGKEYS.rootDictionary = wcstoull(key, nullptr, 16);
            continue;
        }

        const wchar_t* name = cellText(cell(col2));
        bool scope = false;
        if (kind == kEntitySection) {
            section = name;
            path = name;
            scope = true;
        } else if (kind == kEntityBlock) {
            block = name;
            path.Format(L"%s/%s", section ? section : L"", name);
            scope = true;
        } else if (_wcsicmp(type, L"TABLE") == 0) {
            table = name;
            path.Format(L"%s/%s", section ? section : L"", name);
            scope = true;
        } else if (kind == kEntityClass) {
            misCLASS[classNumber++] = name;
        }
        if (!section)
            path.Empty();
        path.MakeUpper();
        if (scope)
            asSECTION[r] = path;
        aGNAMED.Add(GNAMED{key, r, const_cast<resbuf*>(row), section, table, block, kind});

        if (key[0] == L'Z' && kind == kEntitySectionEnd) {
            section = nullptr;
            table = nullptr;
            block.Empty();
            path.Empty();
        } else if (key[0] == L'Z' && _wcsicmp(type, L"ENDTAB") == 0) {
            table = nullptr;
            path = section;
            path.MakeUpper();
        }
        if (kind == kEntityBlockEnd) {
            block.Empty();
            path = section;
            path.MakeUpper();
        }
    }

    // Sort the positions once; lookups are binary searches.
    aigsALL.SetSize(0);
    aigsHANDLE.SetSize(0);
    aigsALL.SetSize(aGOID.GetSize());
    int handles = 0;
    for (int i = 0; i < aGOID.GetSize(); ++i) {
        aigsALL[i] = i;
        if (aGOID[i].id != 0 && lowKind(aGOID[i]) == 1)
            ++handles;
    }
    aigsHANDLE.SetSize(handles);
    for (int i = 0, h = 0; i < aGOID.GetSize(); ++i)
        if (aGOID[i].id != 0 && lowKind(aGOID[i]) == 1)
            aigsHANDLE[h++] = i;
    auto less = [](int a, int b) { return dxg_GOIDcmp(a, b) < 0; };
    std::sort(aigsALL.GetData(), aigsALL.GetData() + aigsALL.GetSize(), less);
    std::sort(aigsHANDLE.GetData(), aigsHANDLE.GetData() + aigsHANDLE.GetSize(), less);

    if (msgs) {
        for (int i = 1; i < aigsHANDLE.GetSize(); ++i) {
            const GOID& before = aGOID[aigsHANDLE[i - 1]];
            const GOID& g = aGOID[aigsHANDLE[i]];
            if (g.id != before.id)
                continue;
            for (const GOID* d : {&before, &g}) {
                CString text;
                text.Format(L"(%d, %d)  duplicate handles %I64X.", d->row + 1, d->col + 1, d->id);
                msgs->Add(text);
            }
        }
    }
    return true;
}

// ---- Lookups ----------------------------------------------------------------------------------

int CiMoxelDwgEngine::isearchALL(unsigned __int64 id)
{
    return searchIndex(aigsALL, id);
}

int CiMoxelDwgEngine::isearchALL(const wchar_t* handle)
{
    return handle ? searchIndex(aigsALL, wcstoull(handle, nullptr, 16)) : -1;
}

int CiMoxelDwgEngine::isearchHANDLE(unsigned __int64 id, bool)
{
    return searchIndex(aigsHANDLE, id);
}

int CiMoxelDwgEngine::isearchHANDLE(const wchar_t* handle)
{
    return handle ? searchIndex(aigsHANDLE, wcstoull(handle, nullptr, 16)) : -1;
}

int CiMoxelDwgEngine::nrsearchKEY(const wchar_t* key, bool flag, resbuf** row)
{
    if (row)
        *row = nullptr;
    if (!key || key[0] < L'$' || key[0] > L'Z')
        return -1;
    if (!wcschr(L"$LSXZ", key[0])) {
        int i = isearchHANDLE(wcstoull(key, nullptr, 16), flag);
        if (i < 0)
            return -1;
        const GOID& g = aGOID[aigsHANDLE[i]];
        if (row)
            *row = g.rb;
        return g.row;
    }

    CString whole(key);
    whole.MakeUpper();
    int tab = whole.Find(L'\t');
    CString text = tab < 0 ? whole : whole.Left(tab);
    CString sectionName, blockName, tableName;
    bool blockKey = whole.Mid(1, 7) == L"BLOCKS/";
    if (blockKey) {
        blockName = text.Mid(8);
        CString old;
        if (mssBlockRenamedMerge.Lookup(blockName, old))
            blockName = old;
        sectionName = L"BLOCKS";
    } else if (text[0] == L'S') {
        tableName = text.Mid(1);
        sectionName = L"TABLES";
    }
    for (int i = 0; i < aGNAMED.GetSize(); ++i) {
        const GNAMED& g = aGNAMED[i];
        bool match = g.key && _wcsicmp(g.key, text) == 0;
        if (!match && !sectionName.IsEmpty() && g.section && sectionName.CompareNoCase(g.section) == 0) {
            if (blockKey)
                match = blockName.CompareNoCase(g.block) == 0 && (text[0] != L'Z' || g.kind == kEntityBlockEnd);
            else
                match = g.table && tableName.CompareNoCase(g.table) == 0;
        }
        if (match) {
            if (row)
                *row = g.rb;
            return g.row;
        }
    }
    return -1;
}

unsigned __int64 CiMoxelDwgEngine::dxg_dict(const wchar_t* name, unsigned __int64 dictionary, short*, int*, bool)
{
    if (aGOID.IsEmpty() || sGKEYS.rootDictionary == 0 || !name)
        return 0;
    int i = isearchHANDLE(dictionary ? dictionary : sGKEYS.rootDictionary, false);
    if (i < 0)
        return 0;
    const resbuf* row = aGOID[aigsHANDLE[i]].rb;
    CString entry;
    for (int n = 1; dxg_getat(&entry, row, 3, n); ++n) {
        if (entry.CompareNoCase(name) != 0)
            continue;
        CString target;
        if (!dxg_getat(&target, row, 350, n) || target.IsEmpty())
            dxg_getat(&target, row, 360, n);
        return hexOf(target);
    }
    return 0;
}

bool CiMoxelDwgEngine::dxg_getIDs(CArray<unsigned __int64, unsigned __int64>& ids, CArray<short, short>& codes,
                                  CArray<int, int>& occurrences, const resbuf* row, const wchar_t* ordinals,
                                  IDFLAG mask, int hard, bool keepEmpty)
{
    dxg_resbufs* list = dxg_entget(row, ordinals);
    if (!list)
        return false;
    for (int i = 0; i < list->GetSize(); ++i) {
        const dxg_resbuf& e = list->GetAt(i);
        IDFLAG kind = 0;
        if (!dxfisID(e.code, e.n, &kind, true) || !(kind & mask & 7))
            continue;
        if (hard == 1 && !(kind & 0x10))
            continue;
        resbuf* value = dxg_dxnget(list, i);
        unsigned __int64 id = isTextCell(value) ? wcstoull(cellText(value), nullptr, 16) : dxfID(value);
        iads_relrb(value);
        if (id != 0 || keepEmpty) {
            ids.Add(id);
            codes.Add(e.code);
            occurrences.Add(e.n);
        }
    }
    dxg_entfree(list);
    return true;
}

unsigned __int64 CiMoxelDwgEngine::dxg_pwnd(unsigned __int64 id, CString*, bool)
{
    int i = isearchALL(id);
    if (i < 0)
        return 0;
    int col5 = -1;
    msciCOLUMNS.Lookup(L"5", col5);
    unsigned __int64 owner = 0;
    for (; i < aigsALL.GetSize() && aGOID[aigsALL[i]].id == id; ++i) {
        const GOID& g = aGOID[aigsALL[i]];
        if (lowKind(g) != 2)
            continue;
        const resbuf* h = gridCell(g.rb, col5);
        owner = isVoidCell(h) ? 0 : (isTextCell(h) ? wcstoull(cellText(h), nullptr, 16) : dxfID(h));
    }
    return owner;
}

bool CiMoxelDwgEngine::dxg_pwnd(unsigned __int64 id, CArray<unsigned __int64, unsigned __int64>* owned, bool)
{
    int i = isearchHANDLE(id, false);
    if (i < 0 || !owned)
        return false;
    dxg_resbufs* list = dxg_entget(aGOID[aigsHANDLE[i]].rb, nullptr);
    if (!list)
        return true;
    // A joined cell lists its occurrences in order: one cursor walks it once, where a lookup of
    // each occurrence from the cell's start would make long lists quadratic.
    const resbuf* walked = nullptr;
    const wchar_t* at = nullptr;
    int atField = 0;
    for (int k = 0; k < list->GetSize(); ++k) {
        const dxg_resbuf& e = list->GetAt(k);
        IDFLAG kind = 0;
        if (!dxfisID(e.code, e.n, &kind, false) || !(kind & 0x02))
            continue;
        unsigned __int64 v = 0;
        if (!isVoidCell(e.rb) && dxfisc(e.rb, e.code)) {
            const wchar_t* delims = dxfcdelim(e.code);
            if (walked != e.rb || e.n < atField) {
                walked = e.rb;
                at = e.rb->value.text;
                atField = 0;
            }
            while (at && atField < e.n) {
                at = wcspbrk(at, delims);
                if (at)
                    ++at;
                ++atField;
            }
            if (!at)
                continue; // fewer fields than occurrences
            size_t len = wcscspn(at, delims);
            if (len > 0 && len < 32) {
                wchar_t field[32];
                wmemcpy(field, at, len);
                field[len] = 0;
                v = wcstoull(field, nullptr, 16);
            }
        } else {
            resbuf* value = dxg_dxnget(list, k);
            v = isTextCell(value) ? wcstoull(cellText(value), nullptr, 16) : dxfID(value);
            iads_relrb(value);
        }
        if (v != 0)
            owned->Add(v);
    }
    dxg_entfree(list);
    return true;
}
