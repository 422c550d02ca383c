/*
 * Connects the grid layer to the data engine and pairs grid columns with data columns before data
 * moves between them. The grid gets one stateless object whose calls forward to type tables,
 * provider settings and two modal dialogs. Pairing tries a column's id name first and its ordinal
 * second, and gives -1 where neither fits. A separate pass checks the id names before a read,
 * correcting those of columns that have no data column and collecting complaints about the rest.
 */
#include "CiMoxelOleDbEngine.h"

#include "CiMoxelEngine.h"
#include "CiMoxelRblUtil.h"
#include "CiOledbColFlagsDlg.h"
#include "CiOledbColTypeDlg.h"
#include "DataConnections.h"
#include "iOleDbProvider.h"
#include "rblist.h"
#include "strmfc.h"

#include <cwchar>

namespace {

// Code of the column-id name a grid column keeps of its data column.
const short kColumnId = 5;

// Tests whether an entry with the id code exists, not whether its text is filled. The list is
// circular, so the walk ends on returning to the head, and an empty list has no head to start
// from.
bool anyColumnId(const IRbl& columns)
{
    const rblist* head = columns.getrbl();
    const rblist* node = head;
    if (node)
        do {
            if (rbfind(node->rb, kColumnId))
                return true;
            node = node->next;
        } while (node != head);
    return false;
}

} // namespace

// ---- What the grid layer asks of the data engine -------------------------------------------------

namespace {

// A type without an info record counts as lacking the flag.
bool typeHasFlag(DBTYPEENUM type, unsigned flag)
{
    const IOLEDBINFO* info = iOleDbTypeGetInfo(type, true);
    return info && (info->typeFlags & flag) != 0;
}

CString providerDefault(kvgrid::ProviderDefault kind)
{
    switch (kind) {
    case kvgrid::ProviderDefault::String: return iOleDbProvider::m_sDefaultString;
    case kvgrid::ProviderDefault::CurrentDate: return iOleDbProvider::m_sDefaultCurrentDate;
    case kvgrid::ProviderDefault::CurrentTime: return iOleDbProvider::m_sDefaultCurrentTime;
    case kvgrid::ProviderDefault::CurrentTimestamp: return iOleDbProvider::m_sDefaultCurrentTimestamp;
    case kvgrid::ProviderDefault::CurrentTimestampOffset: return iOleDbProvider::m_sDefaultCurrentTimeStampOffset;
    }
    // Reached only for a value outside the cases above, which gives an empty string.
    return CString();
}

// The type goes in as the dialog's initial choice and is overwritten only on OK, so a cancel
// leaves the caller's value as it was.
bool pickType(CWnd* parent, DBTYPEENUM* type)
{
    CiOledbColTypeDlg picker(parent);
    picker.m_wType = *type;
    if (picker.DoModal() != IDOK)
        return false;
    *type = picker.m_wType;
    return true;
}

bool pickFlags(CWnd* parent, DWORD* flags)
{
    CiOledbColFlagsDlg picker(parent);
    picker.m_dwFlags = *flags;
    if (picker.DoModal() != IDOK)
        return false;
    *flags = picker.m_dwFlags;
    return true;
}

} // namespace

// The object is built on the first call and lasts until the program ends, so callers may keep the
// reference and must not delete it.
const kvgrid::DataEngine& kvdata::gridConnection()
{
    struct ForGrid final : kvgrid::DataEngine {
        const wchar_t* typeName(DBTYPEENUM type, bool nullIfUnknown) const override
        {
            return idbuNameOfOleDbType(type, nullIfUnknown);
        }
        DBTYPEENUM typeFromName(const wchar_t* name) const override { return idbuOleDbTypeFromName(name); }
        bool isNumeric(DBTYPEENUM type) const override { return idbuIsNumeric(type); }
        bool fixedLength(DBTYPEENUM type) const override { return typeHasFlag(type, itfFixedLength); }
        bool precision(DBTYPEENUM type) const override { return typeHasFlag(type, itfPrecision); }
        bool setColumnDefaults(IRb* column, bool dropPrecisionScale) const override
        {
            return idbuSetColumnDefaults(column, dropPrecisionScale);
        }
        // The leading :: is needed here and in the two pickers below: without it the name would
        // find this member itself and recurse without end.
        CString providerDefault(kvgrid::ProviderDefault kind) const override { return ::providerDefault(kind); }
        bool pickType(CWnd* parent, DBTYPEENUM* type) const override { return ::pickType(parent, type); }
        bool pickFlags(CWnd* parent, DWORD* flags) const override { return ::pickFlags(parent, flags); }
    };
    static const ForGrid connection;
    return connection;
}

// An empty id gives up before the lookup, so it cannot pair with a data column by name.
int CiMoxelOleDbEngine::matchColumnName(const IRb& column, const IRbl& dataColumns)
{
    const resbuf* id = rbfind(static_cast<resbuf*>(column), kColumnId);
    CString name = id ? rbstring(id) : CString();
    int index = -1;
    if (name.IsEmpty() ||
        !CiMoxelRblUtil::ColumnDataInfoName(&index, nullptr, nullptr, dataColumns, name, static_cast<eUpdateFlag>(0)))
        return -1;
    return index;
}

int CiMoxelOleDbEngine::matchColumnOrd(const IRb& column, const IRbl& dataColumns)
{
    const resbuf* chain = static_cast<resbuf*>(column);
    // Type (70) and ordinal (90) must both be present, and a type that parses to 0 is refused as
    // well, before the ordinal is looked up.
    if (!rbfind(chain, 70) || !rbfind(chain, 90))
        return -1;
    if (std::wcstol(rbstring(rbfind(chain, 70)).GetString(), nullptr, 10) == 0)
        return -1;
    long ordinal = std::wcstol(rbstring(rbfind(chain, 90)).GetString(), nullptr, 10);
    int index = -1;
    return CiMoxelRblUtil::ColumnDataInfoOrd(&index, nullptr, nullptr, dataColumns, ordinal) ? index : -1;
}

int CiMoxelOleDbEngine::matchColumn(const IRb& column, const IRbl& dataColumns)
{
    int index = matchColumnName(column, dataColumns);
    if (index != -1)
        return index;
    // A named column falls back to its ordinal only when the data columns carry no names to match.
    const resbuf* id = rbfind(static_cast<resbuf*>(column), kColumnId);
    // For example, a column with id "Total" and ordinal 3 that finds no namesake yields -1 if some
    // data column has an id, rather than being paired with whatever stands third.
    if (id && !rbstring(id).IsEmpty() && anyColumnId(dataColumns))
        return -1;
    return matchColumnOrd(column, dataColumns);
}

// Unmatched columns are stored as -1 instead of skipped, so position i in the array always belongs
// to grid column i. Two grid columns may get the same data column, and both are counted.
int CiMoxelOleDbEngine::MatchColumns(CArray<int>* match, const IRbl& gridColumns, const IRbl& dataColumns)
{
    match->RemoveAll();
    int matched = 0;
    const rblist* head = gridColumns.getrbl();
    const rblist* node = head;
    if (node)
        do {
            int index = matchColumn(IRb(static_cast<const resbuf*>(node->rb)), dataColumns);
            if (index != -1)
                ++matched;
            match->Add(index);
            node = node->next;
        } while (node != head);
    return matched;
}

bool CiMoxelOleDbEngine::PrepareColumnsForRead(IRbl* gridColumns)
{
    bool ok = true;
    for (int i = 0; i < gridColumns->count(); ++i) {
        IRb column = gridColumns->getatk(i);
        const long ordinal = column.bfind(90) ? static_cast<long>(column.find(90)) : -1;
        const CString name(column.find(1)), columnId(column.find(kColumnId));
        // Data columns are compared without regard to case: ordinal 2 with name "Price" and id
        // "PRICE" passes, while id "Cost" adds a message. The loop carries on after a mismatch so
        // that one pass reports them all.
        if (ordinal > 0 && name.CompareNoCase(columnId) != 0) {
            CiMoxelEngine::m_sDelayedErrorMessage +=
                strformat(L"Column names [%s] and [%s] do not match (ordinal %d).", name.GetString(),
                          columnId.GetString(), static_cast<int>(ordinal));
            ok = false;
        } else if ((ordinal == -1 || ordinal == -2) && name != columnId) {
            // Absent reads as empty: a column without either keeps its chain as it is.
            column.set(IRb(name), kColumnId);
            // The list's current position is saved and put back around the replacement, so the
            // caller finds it unmoved.
            rblist* cursor = gridColumns->getpos();
            gridColumns->setat(i, column);
            gridColumns->setpos(cursor);
        }
    }
    return ok;
}
