// Dictionary entry compare: a changed DICTIONARY row is written as the list of its entry changes
// (removed, re-pointed, added) instead of its whole name and handle lists.
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgPatchFilter.h"
#include "MoxelDwgPatchFormat.h"
#include "rbutil.h"
#include "stringu.h"

#include <algorithm>
#include <vector>

namespace {

typedef CMap<CString, LPCWSTR, int, int> COLUMNMAP;

// Column position of a name; position 0 never holds a group.
int columnOf(const COLUMNMAP& map, const wchar_t* name)
{
    int position = -1;
    return map.Lookup(name, position) && position > 0 ? position : -1;
}

CString cellText(const resbuf* row, int position)
{
    return position > 0 && row ? rbstring(rbfindnth(row, (unsigned)position, true)) : CString();
}

// Splits a combined cell at its delimiter; false when a field is empty.
bool splitFields(const CString& text, const wchar_t* delimiter, CStringArray* fields)
{
    int start = 0;
    for (;;) {
        int at = text.Find(delimiter, start);
        CString field = at < 0 ? text.Mid(start) : text.Mid(start, at - start);
        if (field.IsEmpty())
            return false;
        fields->Add(field);
        if (at < 0)
            return true;
        start = at + 1;
    }
}

// Column name of a group at a 0-based occurrence: 3, then 3-2, 3-3.
CString entryColumn(short code, int n)
{
    CString name;
    if (n > 0)
        name.Format(L"%d-%d", (int)code, n + 1);
    else
        name.Format(L"%d", (int)code);
    return name;
}

const wchar_t* tagOf(const DWPIDTAGS& tags, unsigned __int64 id)
{
    auto found = tags.find(id);
    return found == tags.end() ? nullptr : found->second;
}

// True when the update row changes a group other than the entry lists (3, 350, 360).
bool changesOtherGroups(const resbuf* updateRow, const COLUMNMAP& map)
{
    if (!updateRow)
        return false;
    POSITION at = map.GetStartPosition();
    while (at) {
        CString name;
        int position = 0;
        map.GetNextAssoc(at, name, position);
        if (position <= 0 || name.IsEmpty() || name[0] == L'.')
            continue;
        int code = _wtoi(name);
        if (code == 3 || code == 350 || code == 360)
            continue;
        const resbuf* cell = rbfindnth(updateRow, (unsigned)position, true);
        if (cell && !rbisvoid(cell))
            return true;
    }
    return false;
}

// Entry names looked up without regard to case, in the order _wcsicmp gives them, so that comparing
// two long entry lists takes n log n steps instead of a walk of one list per entry of the other.
class NameIndex {
public:
    explicit NameIndex(const CStringArray& names) : m_names(names), m_order((size_t)names.GetSize())
    {
        for (size_t i = 0; i < m_order.size(); i++)
            m_order[i] = (int)i;
        std::stable_sort(m_order.begin(), m_order.end(),
                         [&names](int a, int b) { return wcsicmpfast(names[a], names[b]) < 0; });
    }

    // The first position of a name equal to this one, or -1.
    int find(const wchar_t* name) const
    {
        auto at = std::lower_bound(m_order.begin(), m_order.end(), name,
                                   [this](int i, const wchar_t* n) { return wcsicmpfast(m_names[i], n) < 0; });
        return at != m_order.end() && wcsicmpfast(m_names[*at], name) == 0 ? *at : -1;
    }

private:
    const CStringArray& m_names;
    std::vector<int> m_order;
};

} // namespace

bool kvdwg::PatchFilter::patchDictionaryEntries(CString* line, const wchar_t* drawingType, const wchar_t* key,
                                                const resbuf* updateRow, const resbuf* baseRow,
                                                const resbuf* drawingRow,
                                                const CMap<CString, LPCWSTR, int, int>& drawingColumns,
                                                const DWPIDTAGS& baseTags, const DWPIDTAGS& drawingTags, unsigned flags,
                                                const wchar_t** rowTag)
{
    if ((flags & kDwpFlagNoDictEntries) || !drawingType || _wcsicmp(drawingType, L"DICTIONARY") != 0)
        return true;
    // The entry form holds entries only: a dictionary whose other groups changed too keeps its
    // group-by-group record, which carries both.
    const COLUMNMAP& baseColumns = msciCOLUMNS;
    if (changesOtherGroups(updateRow, baseColumns))
        return true;

    const int b3 = columnOf(baseColumns, L"3"), d3 = columnOf(drawingColumns, L"3");
    const int b350 = columnOf(baseColumns, L"350"), d350 = columnOf(drawingColumns, L"350");
    if (b3 < 0 || d3 < 0 || b350 < 0 || d350 < 0)
        return false;
    const int b360 = columnOf(baseColumns, L"360"), d360 = columnOf(drawingColumns, L"360");

    CString names[2] = {cellText(baseRow, b3), cellText(drawingRow, d3)};
    CString handles[2] = {cellText(baseRow, b350), cellText(drawingRow, d350)};
    if (handles[0].IsEmpty() != handles[1].IsEmpty())
        return false;
    short handleCode = 350;
    if (handles[0].IsEmpty() && b360 > 0 && d360 > 0) {
        handles[0] = cellText(baseRow, b360);
        handles[1] = cellText(drawingRow, d360);
        handleCode = 360;
    }
    if (handles[0].IsEmpty() || handles[1].IsEmpty() || names[0].IsEmpty() || names[1].IsEmpty())
        return false;

    CStringArray B, D, hb, hd;
    if (!splitFields(names[0], dxfcdelim(3), &B) || !splitFields(names[1], dxfcdelim(3), &D) ||
        !splitFields(handles[0], dxfcdelim(handleCode), &hb) || !splitFields(handles[1], dxfcdelim(handleCode), &hd) ||
        B.GetSize() != hb.GetSize() || D.GetSize() != hd.GetSize() || B.GetSize() == 0 || D.GetSize() == 0)
        return false;
    CArray<unsigned __int64, unsigned __int64> HB, HD;
    for (INT_PTR i = 0; i < hb.GetSize(); i++) HB.Add(dxfnID(hb[i]));
    for (INT_PTR j = 0; j < hd.GetSize(); j++) HD.Add(dxfnID(hd[j]));

    const bool old = (flags & kDwpFlagOldValues) != 0;
    CString text;
    int changes = 0;
    const NameIndex inBase(B), inDrawing(D);
    for (int i = 0; i < (int)B.GetSize(); i++) {
        int j = inDrawing.find(B[i]);
        if (j < 0)
            j = (int)D.GetSize();
        CString nameColumn = entryColumn(3, i), handleColumn = entryColumn(handleCode, i);
        CString oldHandle;
        if (old)
            oldHandle.Format(L"\t(%I64X)", HB[i]);
        if (j == (int)D.GetSize()) {
            text.AppendFormat(L"\t%s\t-%s%s", (LPCWSTR)nameColumn, (LPCWSTR)B[i], (LPCWSTR)oldHandle);
            changes++;
        } else if (HB[i] != HD[j]) {
            const wchar_t* tag = tagOf(baseTags, HB[i]);
            if (!tag) tag = tagOf(drawingTags, HD[j]);
            if (!tag) {
                text.AppendFormat(L"\t%s\t=%s\t%s\t%I64X%s", (LPCWSTR)nameColumn, (LPCWSTR)B[i], (LPCWSTR)handleColumn,
                                  HD[j], (LPCWSTR)oldHandle);
                changes++;
            } else if (old) {
                CString word(tag);
                word.MakeLower();
                text.AppendFormat(L"\t(%s)\t(%s)\t(%s)\t(%s)\t(%I64X)%s", (LPCWSTR)word, (LPCWSTR)nameColumn,
                                  (LPCWSTR)B[i], (LPCWSTR)handleColumn, HD[j], (LPCWSTR)oldHandle);
            }
        }
    }
    for (int j = 0; j < (int)D.GetSize(); j++) {
        if (inBase.find(D[j]) >= 0)
            continue;
        CString nameColumn = entryColumn(3, j), handleColumn = entryColumn(handleCode, j);
        if (!tagOf(drawingTags, HD[j])) {
            text.AppendFormat(L"\t%s\t+%s\t%s\t%I64X", (LPCWSTR)nameColumn, (LPCWSTR)D[j], (LPCWSTR)handleColumn, HD[j]);
            changes++;
        } else if (old) {
            text.AppendFormat(L"\t(%s)\t(+%s)\t(%s)\t(%I64X)", (LPCWSTR)nameColumn, (LPCWSTR)D[j], (LPCWSTR)handleColumn,
                              HD[j]);
        }
    }

    if (text.IsEmpty() || changes == 0) {
        // Only housekeeping entries changed (or the case of a name): the record is filtered.
        *rowTag = kDwpTagDictionary;
        return true;
    }
    *line = CString(key) + L"\t(DICTIONARY)" + text;
    return true;
}
