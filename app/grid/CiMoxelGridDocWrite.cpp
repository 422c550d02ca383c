// CiMoxelGridDoc: data written through the agent: straight into the source, as a preview in three
// grid documents, as a script or drawing patch text, as a view or validation; the write commands
// and the dialog of the problems the agent collected.
#include "CiMoxelGridDoc.h"

#include "CiAutomationTracker.h"
#include "CiCommandTracker.h"
#include "CiMoxelAgent.h"
#include "CiMoxelEngine.h"
#include "CiMoxelOleDbEngine.h"
#include "CiMoxelRblUtil.h"
#include "CiMoxelState.h"
#include "CiMoxelTaskDialog.h"
#include "EditDoc.h"
#include "MoxelGridPrivate.h"
#include "PrintMessage.h"
#include "iOleDbProvider.h"

namespace {

using Kind = CiMoxelAgent::euUpdateType;



const int kErrorBox = CQSAppServices::outBox | CQSAppServices::outPane | CQSAppServices::outError;


// An open document of that name that may be replaced: none, or an unmodified one of the wanted
// class. A modified one, saved or never saved, keeps its text: false, reported.
template <class Doc>
bool replaceableDocument(const CString& name, Doc** found)
{
    *found = nullptr;
    CiMoxelDoc* open = CQSAppServices::Get()->FindOpenDocument(name, 2);
    if (!open)
        return true;
    auto* doc = dynamic_cast<Doc*>(open);
    // An open document of another class refuses the name without a message; only the modified case
    // is reported here.
    if (!doc)
        return false;
    if (doc->IsModified()) {
        moxelgrid::output(name + L" already open.", kErrorBox | CQSAppServices::outStatus);
        return false;
    }
    *found = doc;
    return true;
}

// The statement that repeats a write command (the preview records what it ran: kind 2).
CString writeStatement(UINT id, bool js)
{
    // The numbers are the kinds DataWrite() takes. For idWriteView the result is Grid.DataWrite(4)
    // in one script language and Grid.DataWrite 4 in the other, each with a trailing remark. An id
    // outside the table gives an empty statement.
    struct Entry { UINT id; int kind; const wchar_t* js; const wchar_t* vbs; };
    static const Entry entries[] = {
        {CiMoxelGridDoc::idWriteOpen, 5, L"Update", L"Update"},
        {CiMoxelGridDoc::idWrite, 1, L"Update", L"Update"},
        {CiMoxelGridDoc::idWriteView, 4, L"View", L"View"},
        {CiMoxelGridDoc::idWriteValidate, 6, L"Validate", L"Validate"},
        {CiMoxelGridDoc::idWritePreview, 2, L"PView", L"View"},
        {CiMoxelGridDoc::idWritePatch, 3, L"Sql", L"Sql"},
    };
    for (const Entry& e : entries)
        if (e.id == id) {
            CString s;
            if (js)
                s.Format(L"Grid.DataWrite(%d); //%s", e.kind, e.js);
            else
                s.Format(L"Grid.DataWrite %d '%s", e.kind, e.vbs);
            return s;
        }
    return CString();
}

} // namespace

// ---- The write -------------------------------------------------------------------------------------

bool CiMoxelGridDoc::DataSave(unsigned kind)
{
    return saveData(kind, nullptr);
}

bool CiMoxelGridDoc::saveData(unsigned kind, CString* issues)
{
    // The update type and the agent are static engine members shared by every document. They are
    // set anew for each write, and the type is put back to none at the end, whether the write
    // succeeded or not.
    CiMoxelEngine::Clear(true, false, false);
    CiMoxelEngine::m_fUpdateType = static_cast<Kind>(kind);
    CiMoxelEngine::m_pAgent = m_pAgent;
    bool ok = false;
    switch (kind) {
    // These four kinds take the same path; in this class only the update type set above tells them
    // apart.
    case Kind::eUpdate:
    case Kind::eView:
    case Kind::eWriteDxf:
    case Kind::eValidate:
        ok = DataWriteCheck(nullptr);
        break;
    case Kind::eChangeScript:
        ok = writeText();
        break;
    case Kind::ePreview:
        ok = writePreview();
        break;
    default:
        break;
    }
    // This must come before the second Clear(), because it reads the messages the engine
    // collected. It also runs for an unknown kind, with ok still false.
    const CString reported = reportWriteIssues(kind, ok);
    if (issues)
        *issues = reported;
    CiMoxelEngine::Clear(true, false, false);
    CiMoxelEngine::m_fUpdateType = Kind::eUpdateNone;
    return ok;
}

bool CiMoxelGridDoc::writeChecks()
{
    // Both checks run before formulas are frozen or the agent is called. The columns are prepared
    // only when the grid has passed, and a failure in either step refreshes the grid and stops the
    // write.
    if (!CiMoxelRblUtil::VerifyGrid(m_rows, m_columns, true, true, false)) {
        moxelgrid::report(L"Grid is not prepared to Write Data", true);
        RefreshGrid(true, true, true, true);
        return false;
    }
    if (!CiMoxelOleDbEngine::PrepareColumnsForWrite(&m_columns, false)) {
        moxelgrid::report(L"Grid columns are not prepared to Write Data", true);
        RefreshGrid(true, true, true, true);
        return false;
    }
    return true;
}

void CiMoxelGridDoc::afterAgentWrite()
{
    m_nRowCursor = -1;
    // While rows are being deleted the refresh is left out; the row cursor is dropped in either
    // case.
    if (!(CiMoxelState::m_fState & CiMoxelState::eStateDeletingRows))
        RefreshGrid(true, false, false, false);
}

bool CiMoxelGridDoc::DataWriteCheck(CStringArray* lines)
{
    if (!m_pAgent || !writeChecks())
        return false;
    moxelgrid::FormulasFrozen<CiMoxelGridDoc> frozen(*this);
    bool ok = false;
    {
        // The inner block ends the hold on the lists before afterAgentWrite() refreshes the grid,
        // while the formulas stay frozen until the function returns.
        moxelgrid::AgentHoldsLists holding(m_bAgentCalls);
        ok = lines ? m_pAgent->DataWrite(this, &m_links, &m_rows, &m_columns, lines)
                   : m_pAgent->DataWrite(this, &m_links, &m_rows, &m_columns);
    }
    afterAgentWrite();
    return ok;
}

bool CiMoxelGridDoc::writeText()
{
    const CString extension = m_pAgent && m_pAgent->GetName() == L"Drawing" ? L".dwp" : L".scr";
    const CString name = moxelgrid::titleStem(GetTitle()) + extension;
    CiMoxelEditDoc* open = nullptr;
    // The name is tested before the agent runs, so a modified document stops the patch before any
    // work is done.
    if (!replaceableDocument(name, &open))
        return false;
    CStringArray lines;
    if (!DataWriteCheck(&lines)) {
        moxelgrid::output(L"\nCannot create: " + name + L" \n\nSee the output window for details.", kErrorBox);
        return false;
    }
    CString text;
    for (INT_PTR i = 0; i < lines.GetSize(); ++i)
        text += lines[i] + L"\r\n";
    if (open) {
        const bool set = open->SetValue(text);
        // replaceableDocument() refuses modified documents, so clearing the flag lets the next
        // patch reuse this one until someone edits it.
        open->SetModifiedFlag(FALSE);
        CQSAppServices::Get()->ActivateDocument(open, true);
        return set;
    }
    if (CiMoxelAgent::GetManager()->NewTextDocument(extension.Mid(1), &lines, moxelgrid::titleStem(GetTitle())))
        return true;
    moxelgrid::output(L"\nCannot create: " + name + L" \n\nSee the output window for details.", kErrorBox);
    return false;
}

bool CiMoxelGridDoc::writePreview()
{
    static const wchar_t* const suffixes[] = {L"-update", L"-append", L"-delete"};
    CiMoxelGridDoc* open[3] = {};
    // All three names are tested before the agent runs: one blocked name stops the whole preview,
    // even if its list would have been empty.
    for (int i = 0; i < 3; ++i)
        if (!replaceableDocument(moxelgrid::titleStem(GetTitle()) + suffixes[i] + L".kvg", &open[i]))
            return false;
    // DataWriteCheck() is not used because the preview needs the agent's call that fills lists;
    // its steps are repeated here in the same order.
    if (!m_pAgent || !writeChecks())
        return false;
    IRbl columns, lists[3];
    bool ok = false;
    {
        moxelgrid::FormulasFrozen<CiMoxelGridDoc> frozen(*this);
        {
            moxelgrid::AgentHoldsLists holding(m_bAgentCalls);
            // The lists are passed in the order of the suffixes: updates, appends, deletes. The
            // loop below pairs them by index.
            ok = m_pAgent->DataWrite(this, &m_links, &m_rows, &m_columns, &columns, &lists[0], &lists[1],
                                     &lists[2]);
        }
        afterAgentWrite();
    }
    if (!ok)
        return false;
    CString counts;
    counts.Format(L"Preview: %d Updates, %d Appends, %d Deletes.", lists[0].count(), lists[1].count(),
                  lists[2].count());
    moxelgrid::report(counts, false);
    if (lists[0].isempty() && lists[1].isempty() && lists[2].isempty()) {
        moxelgrid::output(L"Write Preview: No differences detected.", CQSAppServices::outBox | CQSAppServices::outPane);
        return true;
    }
    CiMoxelGridDoc* first = nullptr;
    for (int i = 0; i < 3; ++i) {
        // With 4 updates, no appends and 1 delete, two documents are filled, -update and -delete,
        // and -update is activated at the end.
        if (lists[i].isempty())
            continue;
        CiMoxelGridDoc* doc = open[i] ? open[i] : newPreviewDocument();
        if (!doc)
            return false;
        doc->SetTitle(moxelgrid::titleStem(GetTitle()) + suffixes[i] + L".kvg");
        CiMoxelRblUtil::IdleDelete(&doc->m_rows);
        // The rows are handed over, since each list belongs to one document, while the columns are
        // copied because up to three documents need them.
        doc->m_rows.attach(&lists[i]);
        doc->m_columns.copy(columns);
        doc->RefreshGrid(true, true, true, true);
        // Left unmodified so that the next preview may fill this document again instead of being
        // refused by replaceableDocument().
        doc->SetModifiedFlag(FALSE);
        if (!first)
            first = doc;
    }
    if (first)
        CQSAppServices::Get()->ActivateDocument(first, true);
    return true;
}

CiMoxelGridDoc* CiMoxelGridDoc::newPreviewDocument()
{
    CQSAppServices::NewRequest& request = CQSAppServices::Get()->Request();
    const IRb properties(propNumCols, 1, propNumRows, 1, 0);
    request.strType = L"KVG";
    request.pConnectorProperties = &properties;
    CDocument* made = CQSAppServices::Get()->RunFileNew();
    // The request holds a pointer to the local properties, so it must be reset before this
    // function returns.
    CQSAppServices::Get()->ResetNewRequest();
    return dynamic_cast<CiMoxelGridDoc*>(made);
}

// ---- The problems the agent collected -------------------------------------------------------------

CString CiMoxelGridDoc::reportWriteIssues(unsigned kind, bool ok)
{
    const CString problems = CiMoxelEngine::m_sDelayedErrorMessage;
    if (problems.IsEmpty())
        return CString();
    // In the numbers of writeStatement(), 2, 3 and 6 have this bit set and read as Compare, while
    // 1, 4 and 5 read as Write.
    const CString word = (kind & 2) ? L"Compare" : L"Write";
    // ShowWriteIssue() picks its icon by looking for the word warning in this title.
    const CString title = word + (ok ? L"Warning" : L"ErrorData");
    CString heading = word + (ok ? L" completed with issues" : L" cancelled");
    if (!CiMoxelEngine::m_sDelayedErrorMessageMain.IsEmpty())
        heading = CiMoxelEngine::m_sDelayedErrorMessageMain;
    if (!CiMoxelEngine::m_sDelayedErrorMessageRows.IsEmpty())
        heading += L" (" + CiMoxelEngine::m_sDelayedErrorMessageRows + L")";
    moxelgrid::output(heading + L": " + problems, CQSAppServices::outPane | (ok ? 0 : CQSAppServices::outError));
    CString details = CiMoxelEngine::m_sDelayedErrorDetail;
    if (details.IsEmpty() && !ok)
        details = L"View error details in the Output window.";
    // Reported here: the engine's clearing must not print them again.
    CiMoxelEngine::m_sDelayedErrorMessage.Empty();
    ShowWriteIssue(heading, problems, title, details);
    return heading + L": " + problems;
}

void CiMoxelGridDoc::ShowWriteIssue(const CString& heading, const CString& text, const CString& title,
                                    const CString& details)
{
    CWinApp* app = AfxGetApp();
    const CString entry = L"ErrorDataWrite" + heading;
    // A script's write shows no dialog, which would hold the script up until someone closed it.
    // Otherwise the setting is stored under the heading, so switching off one message leaves those
    // with other headings on; a missing entry counts as 1, shown.
    if (CiAutomationTracker::m_nAutomationCalls > 0 ||
        (app && app->GetProfileInt(L"Confirmation", entry, 1) == 0))
        return;
    CiMoxelTaskDialog dialog(text, heading, title, TDCBF_CLOSE_BUTTON, 0);
    CString upper = title;
    upper.MakeUpper();
    dialog.SetMainIcon(upper.Find(L"WARNING") >= 0 ? TD_WARNING_ICON : TD_ERROR_ICON);
    if (!details.IsEmpty())
        dialog.SetExpansionArea(details);
    dialog.SetVerificationCheckboxText(L"Do not show this message again.");
    dialog.DoModal();
    if (dialog.GetVerificationCheckboxState() && app)
        app->WriteProfileInt(L"Confirmation", entry, 0);
}

// ---- The write commands ------------------------------------------------------------------------------

namespace {

// Held SHIFT may let the compare commands include read-only columns.
void adjustIgnoreReadOnly()
{
    // A value of 1 is left alone. Otherwise the mode is set afresh, so a 2 from an earlier held
    // SHIFT does not carry over: without SHIFT it becomes 0, with SHIFT it is 2 again.
    if (iOleDbProvider::m_fIgnoreColReadOnly != 1)
        iOleDbProvider::m_fIgnoreColReadOnly = 0;
    if ((GetKeyState(VK_SHIFT) & 0x8000) && iOleDbProvider::m_fIgnoreColReadOnly == 0)
        iOleDbProvider::m_fIgnoreColReadOnly = 2;
}

bool leftShiftAndControl()
{
    return (GetKeyState(VK_LSHIFT) & 0x8000) && (GetKeyState(VK_LCONTROL) & 0x8000);
}

} // namespace

BOOL CiMoxelGridDoc::OnWriteCommand(UINT id)
{
    unsigned kind = 0;
    const wchar_t* done = nullptr;
    switch (id) {
    case idWriteOpen: kind = Kind::eWriteDxf; done = L"Write and open complete"; break;
    case idWrite: kind = Kind::eUpdate; break;
    case idWriteView: kind = Kind::eView; adjustIgnoreReadOnly(); break;
    case idWriteValidate: kind = Kind::eValidate; break;
    case idWritePreview: kind = Kind::ePreview; done = L"View complete"; adjustIgnoreReadOnly(); break;
    case idWritePatch: kind = Kind::eChangeScript; done = L"Patch complete"; adjustIgnoreReadOnly(); break;
    case idCompareFile:
    case idPatchFile: compareWithFile(id); return TRUE;
    default: return FALSE;
    }
    bool ok = false;
    if (id == idWritePatch) {
        CiCommandTracker tracking(id);
        ok = DataSave(kind);
    } else {
        ok = DataSave(kind);
    }
    // A failed write is still a handled command, hence TRUE, but it gives no completion text and
    // no recorded statement.
    if (!ok)
        return TRUE;
    if (done)
        moxelgrid::output(done, CQSAppServices::outStatus);
    CiMoxelAgentManager* manager = CiMoxelAgent::GetManager();
    // The inner Command(nullptr) runs first, and its result chooses between the two script
    // syntaxes.
    manager->Command(writeStatement(id, manager->Command(nullptr)));
    return TRUE;
}

void CiMoxelGridDoc::compareWithFile(UINT id)
{
    if (!m_pAgent)
        return;
    CiCommandTracker tracking(id);
    CString other = CiMoxelEngine::m_sCommandFile;
    if (other.IsEmpty()) {
        const CString initial = moxelgrid::propText(m_links.count() > 0 ? m_links.getat(0) : IRb(), 2);
        CFileDialog dialog(TRUE, L"dxf", initial.IsEmpty() ? CString(L"*.dwg") : initial, OFN_FILEMUSTEXIST,
                           L"AutoCAD Drawing (*.dwg)|*.dwg|AutoCAD DXF (*.dxf)|*.dxf|Drawing database snapshot "
                           L"(*.kvg)|*.kvg|Drawing database snapshot (*.dxg)|*.dxg||");
        if (dialog.DoModal() != IDOK)
            return;
        other = dialog.GetPathName();
    }
    // The agent's write reads the other version from the engine's command file: it holds the choice
    // for this write only, so that the next compare asks again.
    const CString handedOver = CiMoxelEngine::m_sCommandFile;
    CiMoxelEngine::m_sCommandFile = other;
    // The keys are read after the dialog has closed, so left SHIFT and left CTRL must be down at
    // that moment to get the preview instead of the patch text.
    DataSave(leftShiftAndControl() ? Kind::ePreview : Kind::eChangeScript);
    CiMoxelEngine::m_sCommandFile = handedOver;
}

void CiMoxelGridDoc::DataWrite(const VARIANT& type)
{
    CQSAutomationCall scope;
    kvcore::HeldMessages held;
    const unsigned kind = moxelgrid::variantWord(type);
    CString reason;
    // A kind outside this range writes nothing and raises no error.
    if (saveData(kind, &reason) || kind < Kind::eUpdate || kind > Kind::eValidate)
        return;
    // A write that failed raises the script's error with the reason the window would have shown:
    // the problems reported, then what the agent and the engine printed.
    for (int at = 0; at >= 0;) {
        // Tokenize() sets the position to -1 when no text is left, which ends the loop. Lines
        // already in the reason are skipped, so a problem both reported and printed appears once.
        const CString line = held.text().Tokenize(L"\n", at);
        if (at >= 0 && !line.IsEmpty() && reason.Find(line) < 0)
            reason += (reason.IsEmpty() ? L"" : L"\n") + line;
    }
    if (reason.IsEmpty())
        reason = L"nothing was written.";
    CString text;
    text.Format(L"Grid.DataWrite %u failed: %s", kind, reason.GetString());
    // For kind 3 without any collected text the message is "Grid.DataWrite 3 failed: nothing was
    // written." The exception leaves the function here, and unwinding ends held and scope.
    AfxThrowOleDispatchException(0, text);
}
