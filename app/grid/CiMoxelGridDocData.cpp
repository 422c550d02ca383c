// CiMoxelGridDoc: data read through the agent: the reload (replacing the grid's lists or joining the
// incoming rows into them by key), the question before a read and the four reload commands.
#include "CiMoxelGridDoc.h"

#include "CiAutomationTracker.h"
#include "CiMoxelAgent.h"
#include "CiMoxelColumnPropertiesDlg.h"
#include "CiMoxelEngine.h"
#include "CiMoxelOleDbEngine.h"
#include "CiMoxelRblUtil.h"
#include "CiMoxelState.h"
#include "CiMoxelTaskDialog.h"
#include "iOleDbProvider.h"
#include "MoxelGridPrivate.h"
#include "MoxelHelperScript.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Brings data from the agent into the grid, either replacing the row and column lists or joining
// incoming rows by key. OnReloadCommand and DataRead both lead to DataLoad, which checks the
// columns and the link; loadAndMerge then fetches the data, and ReloadData replaces or joins.
// Error text waits in m_sDelayedErrorMessage until DataLoad reports the failure. loadAndMerge
// keeps copies of both lists and puts them back when the merge fails or leaves the rows equal
// without a replace. LoadNewFromAgent is separate and reads straight into the document's lists.
void setDelayedError(const wchar_t* text)
{
    CiMoxelEngine::m_sDelayedErrorMessage = text;
}

// A failed read is reported as a cancel, else with what the agent or the join collected.
void reportReadFailure()
{
    if (CiMoxelEngine::m_bCancelled || CiMoxelOleDbEngine::Userbrk(0)) {
        moxelgrid::report(L"Cancelled.", false);
        return;
    }
    const CString text = CiMoxelEngine::m_sDelayedErrorMessage.IsEmpty() ? CString(L"Could not reload data.")
                                                                         : CiMoxelEngine::m_sDelayedErrorMessage;
    // The text has been copied by now; emptying the shared message keeps it out of the next
    // failure report.
    CiMoxelEngine::m_sDelayedErrorMessage.Empty();
    CQSAppServices::Get()->Output(text, CQSAppServices::outBox | CQSAppServices::outPane | CQSAppServices::outError);
}

// Document columns with data (a name or an ordinal) that found no incoming column, by label with the
// data name when it differs.
CString unmatchedDataColumns(IRbl& columns, const CArray<int>& match)
{
    CString list;
    int i = 0;
    moxelgrid::forEachRow(columns, [&](resbuf** column) {
        const IRb def(static_cast<const resbuf*>(*column));
        const CString name = moxelgrid::propText(def, CiMoxelGridDoc::colName);
        const bool data = !name.IsEmpty() || moxelgrid::propInt(def, CiMoxelGridDoc::colOrdinal, 0) != 0;
        // match has one entry per document column, holding the incoming position or a negative
        // number for none. A column labelled Price with data name UNIT_PRICE is listed as "Price
        // (UNIT_PRICE)".
        if (i < match.GetSize() && match[i] < 0 && data) {
            const CString label = moxelgrid::propText(def, CiMoxelGridDoc::colLabel);
            CString entry = label;
            if (!name.IsEmpty() && name != label)
                entry += L" (" + name + L")";
            list += (list.IsEmpty() ? L"" : L",") + entry;
        }
        // The counter moves on for skipped columns too, because it pairs each column with its
        // entry in match.
        ++i;
    });
    return list;
}

// Incoming columns take the labels of the document columns whose data they match (their own are
// dropped); document data columns that match none are named. False when nothing matches.
bool matchIncomingColumns(IRbl& columns, IRbl& incoming, int* matched)
{
    // Labels are removed before MatchColumns runs, so an incoming label plays no part in the
    // matching.
    for (int i = 0; i < incoming.count(); ++i) {
        IRb column = incoming.getat(i);
        column.del(CiMoxelGridDoc::colLabel);
        incoming.setat(i, column);
    }
    CArray<int> match;
    *matched = CiMoxelOleDbEngine::MatchColumns(&match, columns, incoming);
    if (*matched == 0) {
        setDelayedError(L"Could not match columns in the KVG document with refreshed data.\n\nYou can set the "
                        L"Data Name in the Columns dialog box.");
        return false;
    }
    const CString missing = unmatchedDataColumns(columns, match);
    if (!missing.IsEmpty())
        moxelgrid::report(L"Some existing data columns do not have incoming data: " + missing + L".", false);
    for (int i = 0; i < match.GetSize(); ++i) {
        if (match[i] < 0)
            continue;
        IRb column = incoming.getat(match[i]);
        column.set(IRb(CiMoxelGridDoc::colLabel,
                       moxelgrid::propText(columns.getat(i), CiMoxelGridDoc::colLabel).GetString(), 0));
        incoming.setat(match[i], column);
    }
    return true;
}

// The key cells of a row as one text (an absent or void cell adds nothing).
std::wstring rowKey(const resbuf* row, const CArray<int>& keys)
{
    std::wstring text;
    for (INT_PTR k = 0; k < keys.GetSize(); ++k) {
        const resbuf* cell = rbfindnth(row, static_cast<unsigned>(keys[k]), true);
        // The tab keeps keys apart that would otherwise read the same, such as "ab" with "c" and
        // "a" with "bc". It is added for a void cell too, so later parts keep their place.
        if (k > 0)
            text += L'\t';
        if (cell && !rbisvoid(cell))
            text += rbstring(cell).GetString();
    }
    return text;
}

// The position of each incoming row by its key.
std::unordered_map<std::wstring, int> incomingOrder(IRbl& rows, const CArray<int>& keys)
{
    std::unordered_map<std::wstring, int> order;
    int at = 0;
    // emplace keeps the first position of a repeated key, while the counter still advances for
    // each row.
    moxelgrid::forEachRow(rows, [&](resbuf** row) { order.emplace(rowKey(*row, keys), at++); });
    return order;
}

// Puts the rows in the incoming order: a drawing's rows are its objects in file order, and the
// appended ones belong where the drawing has them, not after the rows a filter kept. A row without
// an incoming partner stays after the row it followed.
void followIncomingOrder(IRbl& rows, const CArray<int>& keys, const std::unordered_map<std::wstring, int>& order)
{
    std::vector<resbuf**> slots;
    std::vector<std::pair<std::pair<int, int>, resbuf*>> ranked;
    int last = -1, following = 0;
    // A row is ranked by its partner's incoming position and then by its distance behind that
    // partner. With incoming order A, B, C and grid rows A, X, C, B, the ranks are (0,0), (0,1),
    // (2,0) and (1,0), which gives A, X, B, C. Rows before the first match rank under -1 and stay
    // at the top.
    moxelgrid::forEachRow(rows, [&](resbuf** row) {
        const auto found = order.find(rowKey(*row, keys));
        if (found != order.end()) {
            last = found->second;
            following = 0;
        }
        slots.push_back(row);
        ranked.push_back({{last, found != order.end() ? 0 : ++following}, *row});
    });
    // A stable sort is needed because rows with the same key get equal ranks and should keep their
    // order.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Only the row pointers move between the slots. ranked holds its own copy of each pointer, so
    // writing a slot loses no row.
    for (size_t i = 0; i < slots.size(); ++i)
        *slots[i] = ranked[i].second;
}

CString readStatement(unsigned flags, bool js, const wchar_t* word)
{
    const CString value = sVbsHex(IRb(static_cast<long>(flags)));
    // The word is appended as a script comment in the language being recorded, so it does not
    // affect replay.
    return js ? L"Grid.DataRead(" + value + L"); //" + word : L"Grid.DataRead " + value + L" '" + word;
}

} // namespace

// ---- The read ----------------------------------------------------------------------------------

bool CiMoxelGridDoc::DataLoad(unsigned flags, bool* changed)
{
    // Set first, so that the early exits below also leave a defined value.
    if (changed)
        *changed = false;
    CiMoxelEngine::Clear(true, true, false);
    CiMoxelEngine::m_fReloadFlag = static_cast<eUpdateFlag>(flags);
    if (!m_pAgent) {
        moxelgrid::report(L"An Agent is required to Load Data.", true);
        return false;
    }
    const bool replace = (flags & readReplace) != 0;
    // A grid without column definitions takes the incoming data whole: there are no ordinals to check.
    const bool checkOrdinals = !replace && m_columns.count() > 0;
    // The order matters: the link is touched only after the ordinals have passed, and the agent
    // loads only if both steps succeed.
    bool ok = (!checkOrdinals || CiMoxelRblUtil::ColumnDataOrdinals(nullptr, m_columns)) &&
              m_pAgent->ApplyColumnsToLink(&m_links, m_columns);
    if (ok)
        ok = loadAndMerge(flags, checkOrdinals, changed);
    if (!ok)
        reportReadFailure();
    // Comes after the report, so that reportReadFailure sees the cancel flag and the message as
    // the read left them.
    CiMoxelEngine::Clear(true, true, false);
    return ok;
}

bool CiMoxelGridDoc::loadAndMerge(unsigned flags, bool checkOrdinals, bool* changed)
{
    IRbl rows, columns;
    bool loaded = false;
    {
        moxelgrid::AgentHoldsLists holding(m_bAgentCalls);
        loaded = m_pAgent->DataLoad(this, &m_links, &rows, &columns);
        if (!CiMoxelColumnPropertiesDlg::SetColumnDefaults(&columns, true, true))
            return false;
        // Incoming columns whose ordinals do not hold cannot be matched: nothing is taken.
        if (!loaded || (checkOrdinals && !CiMoxelRblUtil::ColumnDataOrdinals(nullptr, columns)))
            return false;
    }
    eUpdateFlag linkFlags = static_cast<eUpdateFlag>(0);
    CString keyText;
    m_pAgent->GetLinkInfo(m_links, &linkFlags, &keyText, nullptr);
    // Flags kept with the link add to the caller's, so a link can turn a join into a replace.
    flags |= static_cast<unsigned>(linkFlags);

    // ReloadData may already have changed the lists when it fails, so copies are needed to go back
    // to, and also to tell whether the rows differ.
    IRbl rowsBefore, columnsBefore;
    rowsBefore.copy(m_rows);
    columnsBefore.copy(m_columns);
    bool merged = false;
    {
        moxelgrid::AgentHoldsLists holding(m_bAgentCalls);
        merged = ReloadData(rows, columns, flags, keyText);
        CiMoxelRblUtil::IdleDelete(&rows);
        columns.empty();
        CiMoxelColumnPropertiesDlg::SetColumnDefaults(&m_columns, true, false);
    }
    // Only rows are compared: a join that changes nothing but column definitions counts as
    // unchanged and is rolled back below.
    const bool differs = !(m_rows == rowsBefore);
    if (changed)
        *changed = merged && differs;
    if (merged && (differs || (flags & readReplace))) {
        RefreshGrid(true, true, true, true);
        return true;
    }
    if (merged)
        moxelgrid::report(L"Grid document unchanged.", false);
    CiMoxelRblUtil::IdleDelete(&m_rows);
    m_rows.attach(&rowsBefore);
    m_columns.attach(&columnsBefore);
    // The row list has just been exchanged, so a remembered row position no longer applies.
    m_nRowCursor = -1;
    if (!(CiMoxelState::m_fState & CiMoxelState::eStateDeletingRows))
        RefreshGrid(false, false, false, false);
    // An unchanged read still succeeds; the caller tells the two cases apart by *changed.
    return merged;
}

bool CiMoxelGridDoc::LoadNewFromAgent()
{
    const bool preview = CiMoxelEngine::m_fUpdateType == CiMoxelAgent::ePreview;
    if (!preview)
        CiMoxelEngine::Clear(true, true, false);
    // Having no agent, or loading being switched off, is not an error: the lists stay as they are
    // and the result is true.
    if (!m_pAgent || CiMoxelEngine::m_bNoAgentDataLoad)
        return true;
    bool loaded = false;
    {
        moxelgrid::AgentHoldsLists holding(m_bAgentCalls);
        // There is no copy to go back to here, unlike in loadAndMerge. The result of the load only
        // steers Clear below and is not returned.
        loaded = m_pAgent->DataLoad(this, &m_links, &m_rows, &m_columns);
    }
    if (!CiMoxelColumnPropertiesDlg::SetColumnDefaults(&m_columns, true, true))
        return false;
    // What the agent collected is printed now; its hand-over work stays only after a good load.
    if (!preview)
        CiMoxelEngine::Clear(loaded, true, false);
    return true;
}

bool CiMoxelGridDoc::ReloadData(IRbl& rows, IRbl& columns, unsigned flags, const wchar_t* keyText)
{
    // A grid without columns has nothing to match against, so it takes the incoming lists even
    // when a join was asked for.
    if ((flags & readReplace) || m_columns.count() == 0) {
        CiMoxelRblUtil::IdleDelete(&m_rows);
        m_rows.attach(&rows);
        m_columns.attach(&columns);
        return true;
    }
    if (!CiMoxelOleDbEngine::PrepareColumnsForRead(&m_columns)) {
        // Appended rather than assigned, so that any text already collected stays in front of it.
        CiMoxelEngine::m_sDelayedErrorMessage +=
            L"\n\nThe column names and ordinals do not match. To match names only, set the ordinals to "
            L"<Default> in the Advanced Columns dialog box.";
        return false;
    }
    int matched = 0;
    if (!matchIncomingColumns(m_columns, columns, &matched))
        return false;
    CArray<int> gridKeys, dataKeys;
    // An update-only read needs keys even when readNoKeys is set as well. Otherwise readNoKeys
    // leaves both key lists empty, and Join gets them that way.
    if ((flags & readUpdateOnly) || !(flags & readNoKeys)) {
        if (!CiMoxelOleDbEngine::chooseKeys(&gridKeys, &dataKeys, m_columns, columns,
                                            static_cast<eUpdateFlag>(flags), keyText, true, nullptr)) {
            setDelayedError(L"A key column is needed to match rows.");
            return false;
        }
    }
    const bool drawingOrder = m_pAgent && m_pAgent->GetName() == L"Drawing" && gridKeys.GetSize() > 0;
    // The positions are taken before Join is given the incoming rows, so they reflect the order in
    // which the agent delivered them.
    const auto order = drawingOrder ? incomingOrder(rows, dataKeys) : std::unordered_map<std::wstring, int>();
    if (!CiMoxelRblUtil::Join(&m_rows, m_columns, gridKeys, rows, columns, dataKeys, true, false, false, true,
                              !(flags & readUpdateOnly), (flags & readRemoveUnmatched) != 0)) {
        setDelayedError(L"Could not join new data.");
        return false;
    }
    if (drawingOrder)
        followIncomingOrder(m_rows, gridKeys, order);
    CString of, text;
    // The extra count appears only when the totals differ: 5 matches with 7 incoming and 6
    // document columns read "5 (of 7)".
    if (columns.count() != m_columns.count())
        of.Format(L" (of %d)", columns.count());
    text.Format(L"Reloaded %d%s data columns into %d rows.", matched, of.GetString(), rows.count());
    moxelgrid::report(text, false);
    return true;
}

// ---- The question before a read -------------------------------------------------------------------

bool CiMoxelGridDoc::ConfirmRead()
{
    if (!m_pAgent) {
        moxelgrid::report(L"An Agent is required to Load Data.", true);
        return false;
    }
    CWinApp* app = AfxGetApp();
    // The question is asked only for a modified document, outside automation calls, and while the
    // stored setting has not switched it off. Without an application object there is no setting,
    // and the question is asked.
    const bool ask = IsModified() && CiAutomationTracker::m_nAutomationCalls == 0 &&
                     (!app || app->GetProfileInt(L"Confirmation", L"AlwaysReadDataNow", 1) != 0);
    if (!ask)
        return true;
    CiMoxelTaskDialog dialog(L"Unsaved changes may be lost.", L"Do you want to refresh now?", L"Confirm Read",
                             TDCBF_YES_BUTTON | TDCBF_NO_BUTTON, 0);
    dialog.SetMainIcon(TD_SHIELD_ICON);
    dialog.SetVerificationCheckboxText(L"Do not show this message again.");
    if (iOleDbProvider::m_bReadonly) {
        dialog.SetFooterIcon(TD_WARNING_ICON);
        dialog.SetFooterText(L"This operation cannot be undone.");
    }
    const bool yes = dialog.DoModal() == IDYES;
    // The box counts only together with Yes; remembering it after No would let later reads go
    // ahead unasked.
    if (yes && dialog.GetVerificationCheckboxState() && app)
        app->WriteProfileInt(L"Confirmation", L"AlwaysReadDataNow", 0);
    return yes;
}

// ---- The reload commands ----------------------------------------------------------------------------

BOOL CiMoxelGridDoc::OnReloadCommand(UINT id)
{
    unsigned flags = 0;
    // Stays null for the plain reload, which is then recorded without flags.
    const wchar_t* word = nullptr;
    switch (id) {
    case idReload: break;
    case idReloadAll: flags = readReplace; word = L"All"; break;
    case idReloadRows: flags = readRemoveUnmatched | readNoKeys; word = L"Rows"; break;
    case idReloadUpdate: flags = readUpdateOnly; word = L"Update"; break;
    default: return FALSE;
    }
    // TRUE means that the command was handled, so a refused or failed read returns it too; only an
    // unknown id gives FALSE.
    if (!ConfirmRead())
        return TRUE;
    if (id == idReload) {
        CArray<int> keys;
        // A plain reload joins by key, so a missing key is reported here before the agent is asked
        // for any data.
        if (!CiMoxelOleDbEngine::chooseBestKey(&keys, nullptr, m_columns, static_cast<eUpdateFlag>(0))) {
            CQSAppServices::Get()->Output(L"\n\nNo KEYCOLUMN \n\nA key is required to join incoming data.",
                                          CQSAppServices::outStatus | CQSAppServices::outBox | CQSAppServices::outPane);
            return TRUE;
        }
    }
    bool ok = false;
    if (id == idReload || id == idReloadUpdate) {
        // Joining reloads keep this object alive for the whole DataLoad; the All and Rows commands
        // run without it.
        moxelgrid::FormulasFrozen<CiMoxelGridDoc> frozen(*this);
        ok = DataLoad(flags, nullptr);
    } else {
        ok = DataLoad(flags, nullptr);
    }
    if (!(CiMoxelState::m_fState & CiMoxelState::eStateDeletingRows))
        RefreshGrid(true, false, false, false);
    if (ok) {
        CiMoxelAgentManager* manager = CiMoxelAgent::GetManager();
        // Only a successful read is recorded. Command called with null returns the language choice
        // that readStatement needs and records nothing here.
        manager->Command(word ? readStatement(flags, manager->Command(nullptr), word) : CString(L"Grid.DataRead"));
    }
    return TRUE;
}

namespace moxelgrid {

unsigned variantWord(const VARIANT& value)
{
    VARIANT word;
    VariantInit(&word);
    // An omitted optional argument arrives as VT_ERROR. It gives 0, as do an empty value and one
    // that does not convert, and 0 means a plain join. The converted VT_I4 owns no memory, so word
    // needs no clearing.
    if (V_VT(&value) == VT_ERROR || V_VT(&value) == VT_EMPTY ||
        FAILED(VariantChangeType(&word, const_cast<VARIANT*>(&value), 0, VT_I4)))
        return 0;
    return static_cast<unsigned>(V_I4(&word));
}

} // namespace moxelgrid

BOOL CiMoxelGridDoc::DataRead(const VARIANT& type)
{
    CQSAutomationCall scope;
    bool changed = false;
    // TRUE requires that the rows really changed; a good read of identical data returns FALSE.
    // DataLoad must stand first, since it sets changed.
    return DataLoad(moxelgrid::variantWord(type), &changed) && changed;
}
