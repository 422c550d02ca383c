// CiMoxelRblUtil::ColumnDataAlterVerify: what a new column list changes in a table's definition, and
// whether the user agrees to alter the table (or to write the SQL script) now.
#include "CiMoxelRblUtil.h"

#include "CiAutomationTracker.h"
#include "CiCommandTracker.h"
#include "CiMoxelAgent.h"
#include "MoxelUpdateFlag.h"
#include "CiMoxelPropDesc.h"
#include "MoxelTypeText.h"
#include "RblRows.h"
#include "kvmodal.h"
#include "CiMoxelTaskDialog.h"

#include <vector>

namespace {

const short kDataName = 1;
const short kDataType = 70;

// The DBTYPE_ name of an OLE DB type; the number for a type without one.
CString oleDbTypeName(long type)
{
    CString name = moxeldlg::typeText(static_cast<DBTYPE>(type));
    if (name.IsEmpty())
        name.Format(L"%ld", type);
    return name;
}

// The text of an item as the change list shows it: types by their DBTYPE_ names.
CString shownText(const resbuf* item)
{
    if (!item)
        return CString();
    if (item->type == kDataType)
        return oleDbTypeName(rbint(item, 0));
    return rbstring(item, 0);
}

bool dataProperty(short code)
{
    return (CiMoxelPropDesc::Flag(Moxel::apdColumn, code) & CiMoxelPropDesc::eFlagDataSource) != 0;
}

long ordinalOf(const resbuf* column, bool* isData)
{
    long ordinal = -1;
    *isData = CiMoxelRblUtil::ColumnDataInfo(&ordinal, nullptr, nullptr, IRb(column), static_cast<eUpdateFlag>(0));
    return ordinal;
}

// The old data column with that ordinal, or null.
const resbuf* oldColumn(const IRbl& oldColumns, long ordinal)
{
    const resbuf* found = nullptr;
    kvrbl::forEachRow(oldColumns, [&](int, const resbuf* col) {
        bool isData = false;
        if (!found && ordinalOf(col, &isData) == ordinal && isData)
            found = col;
    });
    return found;
}

// "name: Prop=new (was old), Prop=new (new) ..." for the data properties that differ.
CString changeText(const resbuf* column, const resbuf* old)
{
    CString text;
    const CString name = rbstring(rbfind(column, kDataName), 0);
    for (const resbuf* item = column; item; item = item->next) {
        if (!dataProperty(item->type))
            continue;
        const resbuf* was = old ? rbfind(old, item->type) : nullptr;
        if (old && kvrbl::sameValue(item, was))
            continue;
        text += text.IsEmpty() ? name + L": " : CString(L", ");
        text += CString(CiMoxelPropDesc::Desc(Moxel::apdColumn, item->type)) + L"=" + shownText(item);
        if (old) {
            const CString wasText = shownText(was);
            text += wasText.IsEmpty() ? CString(L" (new)") : L" (was " + wasText + L")";
        }
    }
    return text;
}

void addTo(CString* list, const CString& text, const wchar_t* separator)
{
    if (!list->IsEmpty())
        *list += separator;
    *list += text;
}

// The change goes on the Results page and in the log also while an automation call runs, when the
// library's messages are otherwise held back.
void logChange(const CString& table, const CString& columnList, const CString& detail)
{
    CString text = L"Alter Table (" + table + L"): New or modified columns: " + columnList + L".";
    if (!detail.IsEmpty())
        text += L"\n" + detail;
    CiMoxelAgentManager* manager = CiMoxelAgent::GetManager();
    if (manager->m_pfnResults)
        manager->Results(text, false, false, true, false, true);
    else
        OutputDebugStringW(text + L"\n");
}

bool askAlterTable(int mode, const CString& table, const CString& columnList, const CString& detail)
{
    const bool script = (mode & ufScript) != 0;
    const CString entry = script ? L"AlwaysAlterTableNowSQL" : L"AlwaysAlterTableNow";
    CWinApp* app = AfxGetApp();
    const int byDefault = script ? 0 : 1;
    const int always = app ? static_cast<int>(app->GetProfileInt(L"Confirmation", entry, byDefault)) : byDefault;
    logChange(table, columnList, detail);
    // An automation call asks as well, unless it runs inside the user's own command: a script must
    // not change a table's definition behind the user's back.
    if (always == 0 || (CiAutomationTracker::m_nAutomationCalls > 0 && CiCommandTracker::m_nCmdID != 0))
        return true;
    CiMoxelTaskDialog dialog(L"New or modified columns: " + columnList + L".",
                             script ? L"Create SQL script?" : L"Do you want to alter table now?",
                             L"Alter Table (" + table + L")", TDCBF_YES_BUTTON | TDCBF_NO_BUTTON,
                             TDF_ENABLE_HYPERLINKS | TDF_EXPAND_FOOTER_AREA);
    dialog.SetExpansionArea(detail, CString(), CString());
    dialog.SetVerificationCheckboxText(L"Do not show this message again.");
    dialog.SetVerificationCheckbox(FALSE);
    dialog.SetMainIcon(script ? TD_INFORMATION_ICON : TD_SHIELD_ICON);
    if (dialog.DoModal(GetActiveWindow()) != IDYES)
        return false;
    if (app && dialog.GetVerificationCheckboxState())
        app->WriteProfileInt(L"Confirmation", entry, 0);
    return true;
}

} // namespace

bool CiMoxelRblUtil::ColumnDataAlterVerify(const IRbl& newColumns, const IRbl& oldColumns, const CString& table,
                                           eUpdateFlag mode)
{
    CString columnList, detail;
    std::vector<long> ordinals;
    kvrbl::forEachRow(newColumns, [&](int, const resbuf* col) {
        bool isData = false;
        const long ordinal = ordinalOf(col, &isData);
        if (!isData || ordinal == 0)
            return;
        ordinals.push_back(ordinal);
        // A data column without an ordinal has no old column: it is new.
        const resbuf* old = ordinal > 0 ? oldColumn(oldColumns, ordinal) : nullptr;
        const CString change = changeText(col, old);
        if (change.IsEmpty())
            return;
        const CString name = rbstring(rbfind(col, kDataName), 0);
        addTo(&columnList, old ? name : name + L" (new)", L", ");
        addTo(&detail, change, L"\n");
    });
    kvrbl::forEachRow(oldColumns, [&](int, const resbuf* col) {
        bool isData = false;
        const long ordinal = ordinalOf(col, &isData);
        if (!isData || ordinal <= 0)
            return;
        for (long n : ordinals)
            if (n == ordinal)
                return;
        const CString name = rbstring(rbfind(col, kDataName), 0);
        addTo(&columnList, name + L" (dropped)", L", ");
        addTo(&detail, name + L" (dropped)", L"\n");
    });
    if (columnList.IsEmpty())
        return false;
    return askAlterTable(static_cast<int>(mode), table, columnList, detail);
}
