// The user's macros: the list, its profile form, the Macro menu and the macro commands.
#include "CiMoxelMacroList.h"
#include "CiMoxelDocHost.h"
#include "CiMoxelDoc.h"
#include "CiMoxelDocManager.h"
#include "CiMoxelGridDocOps.h"
#include "CiMoxelScriptEditorDoc.h"
#include "CiMoxelScriptEditorView.h"
#include "CiScriptMacrosDlg.h"
#include "QSAppServices.h"
#include <cwctype>

namespace {

const wchar_t kGeneral[] = L"(General)";

CDocument* activeDocument()
{
    return CQSAppServices::Get()->GetActiveDocument();
}

CiMoxelScriptEditorView* firstView(CiMoxelScriptEditorDoc* doc)
{
    POSITION pos = doc->GetFirstViewPosition();
    while (pos) {
        // The cast macro names its argument more than once: the view is taken first.
        CView* view = doc->GetNextView(pos);
        if (auto* editor = DYNAMIC_DOWNCAST(CiMoxelScriptEditorView, view)) return editor;
    }
    return nullptr;
}

// A grid document's formula script (made when asked); null for any other document.
CiMoxelScriptEditorDoc* gridFormulas(CDocument* doc, bool create)
{
    // The cross cast finds the grid interface whatever the document's class is, and a null
    // document gives null, so callers need not test for one.
    auto* grid = dynamic_cast<CiMoxelGridDocOps*>(doc);
    CiMoxelDoc* formulas = grid ? grid->GetFormulaDocument(create) : nullptr;
    return DYNAMIC_DOWNCAST(CiMoxelScriptEditorDoc, formulas);
}

bool sameText(const CString& a, const CString& b)
{
    return a.CompareNoCase(b) == 0;
}

} // namespace

CiMoxelMacroList::CiMoxelMacroList() : m_strSection(L"Macro List"), m_strEntryFormat(L"Macro%d")
{
}

BOOL CiMoxelMacroList::Add(LPCWSTR lpszEntry)
{
    CString entry = lpszEntry ? lpszEntry : L"";
    if (entry.IsEmpty()) return FALSE;
    // Every slot is searched for an equal entry before a free one is taken. With slots "", "Foo",
    // adding "foo" rewrites the second slot; taking the first free slot at once would list the
    // macro twice.
    for (CString& slot : m_aEntries) {
        if (!slot.IsEmpty() && sameText(slot, entry)) {
            slot = entry;
            return TRUE;
        }
    }
    for (CString& slot : m_aEntries) {
        if (slot.IsEmpty()) {
            slot = entry;
            return TRUE;
        }
    }
    return FALSE;
}

void CiMoxelMacroList::Remove(int nIndex)
{
    // The slot is emptied and the others do not move up: a slot's index fixes both its profile
    // value and its menu command id.
    if (nIndex >= 0 && nIndex < nMacros) m_aEntries[nIndex].Empty();
}

void CiMoxelMacroList::ReadList()
{
    CWinApp* app = AfxGetApp();
    for (int n = 1; n <= nMacros; n++) {
        // Value names count from 1 and slots from 0, so "Macro1" fills slot 0. A missing value
        // reads as empty, which marks a free slot.
        CString name;
        name.Format(m_strEntryFormat, n);
        m_aEntries[n - 1] = app ? app->GetProfileString(m_strSection, name, L"") : CString();
    }
}

void CiMoxelMacroList::WriteList()
{
    CWinApp* app = AfxGetApp();
    if (!app) return;
    // A null value name deletes the whole section, so values of slots emptied since the last write
    // disappear. It has to come before the loop, which writes the filled slots only.
    app->WriteProfileString(m_strSection, nullptr, nullptr);
    for (int n = 1; n <= nMacros; n++) {
        if (m_aEntries[n - 1].IsEmpty()) continue;
        CString name;
        name.Format(m_strEntryFormat, n);
        app->WriteProfileString(m_strSection, name, m_aEntries[n - 1]);
    }
}

CString CiMoxelMacroList::MacroEntryName(LPCWSTR lpszEntry)
{
    CString entry = lpszEntry ? lpszEntry : L"";
    int open = entry.Find(L" (");
    return open < 0 ? entry : entry.Left(open);
}

CString CiMoxelMacroList::MacroEntryFile(LPCWSTR lpszEntry)
{
    CString entry = lpszEntry ? lpszEntry : L"";
    int open = entry.Find(L" (");
    // In "Sum (a.bas)" the length is 11 and open is 3, so the file is the 5 characters from index
    // 5: "a.bas". The last character is dropped whatever it is, and an entry that ends right after
    // the bracket has no file.
    if (open < 0 || entry.GetLength() - 1 < open + 2) return CString();
    return entry.Mid(open + 2, entry.GetLength() - 1 - (open + 2));
}

CString CiMoxelMacroList::MakeGlobalMacroEntry(LPCWSTR lpszName, LPCWSTR lpszFile)
{
    // MacroEntryName and MacroEntryFile undo this as long as the name holds no " (". The path may
    // hold one, since they split at the first.
    return CString(lpszName) + L" (" + lpszFile + L")";
}

CString CiMoxelMacroList::MenuItemText(int n, LPCWSTR lpszEntry)
{
    CString prefix;
    // Positions 1 to 9 use their digit as the access key, 10 uses the 0, and later ones get a
    // plain number without a key.
    if (n < 10) prefix.Format(L"&%d ", n);
    else if (n == 10) prefix = L"1&0 ";
    else prefix.Format(L"%d ", n);
    CString entry = lpszEntry;
    entry.Replace(L"&", L"&&");
    return prefix + entry;
}

BOOL CiMoxelMacroList::IsValidNewMacroName(LPCWSTR lpszName)
{
    CString name = lpszName ? lpszName : L"";
    if (name.IsEmpty() || sameText(name, L"Formula") || sameText(name, L"Main")) return FALSE;
    for (int i = 0; i < name.GetLength(); i++)
        if (std::iswspace(name[i])) return FALSE;
    return TRUE;
}

CString CiMoxelMacroList::NewMacroBody(LPCWSTR lpszName, BOOL bJavaScript)
{
    CString name = lpszName;
    if (bJavaScript)
        return L"\t// When run as a macro, nCol and nRow are both -1.\r\n\r\n\tApp.History.Results.Prompt(\"Running " +
               name + L"\");";
    return L"\tApp.History.Results.Prompt \"Running " + name + L".\"";
}

void CiMoxelMacroList::UpdateMenu(CCmdUI* pCmdUI)
{
    CMenu* menu = pCmdUI->m_pMenu;
    // Only the first macro id, updated inside a real menu, rebuilds the items. The other calls
    // just enable or disable the one item they were made for.
    if (pCmdUI->m_nID != ID_MACRO_FIRST || !menu || !menu->m_hMenu) {
        const int slot = (int)pCmdUI->m_nID - ID_MACRO_FIRST;
        if (slot > 0 && slot < nMacros) {
            const CString& entry = m_aEntries[slot];
            pCmdUI->Enable(!entry.IsEmpty() && (!MacroEntryFile(entry).IsEmpty() || activeDocument()));
            return;
        }
        // What is left, such as the first id updated outside a menu, is enabled as soon as one
        // slot is filled.
        bool any = false;
        for (const CString& slot : m_aEntries) any = any || !slot.IsEmpty();
        pCmdUI->Enable(any);
        return;
    }
    // Deleting by command id also removes the "<no macros>" item, which uses the first id. Ids
    // that are not in the menu are simply not found.
    for (int i = 0; i < nMacros; i++) menu->DeleteMenu(ID_MACRO_FIRST + i, MF_BYCOMMAND);
    const bool haveDocument = activeDocument() != nullptr;
    int shown = 0;
    for (int i = 0; i < nMacros; i++) {
        if (m_aEntries[i].IsEmpty()) continue;
        shown++;
        // Positions and number prefixes count filled slots, while the command id keeps the slot
        // index. With slots 0 and 3 filled, the items are numbered 1 and 2 but send ID_MACRO_FIRST
        // and ID_MACRO_FIRST + 3, which OnMacro maps back to the slots.
        UINT position = pCmdUI->m_nIndex + shown - 1;
        menu->InsertMenu(position, MF_BYPOSITION | MF_STRING, ID_MACRO_FIRST + i, MenuItemText(shown, m_aEntries[i]));
        // A local macro needs a script or grid to run in.
        bool local = MacroEntryFile(m_aEntries[i]).IsEmpty();
        menu->EnableMenuItem(position, MF_BYPOSITION | (local && !haveDocument ? MF_GRAYED : MF_ENABLED));
    }
    if (shown == 0) {
        menu->InsertMenu(pCmdUI->m_nIndex, MF_BYPOSITION | MF_STRING | MF_GRAYED, ID_MACRO_FIRST, L"<no macros>");
        shown = 1;
    }
    // The framework is still walking this menu, so it must be told about the inserted items. With
    // the first item at index 2 and three macros, the index becomes 4 and the walk goes on at 5,
    // with the new item count as its end. The enable flag keeps it from applying its own default
    // to the item.
    pCmdUI->m_nIndex += shown - 1;
    pCmdUI->m_nIndexMax = menu->GetMenuItemCount();
    pCmdUI->m_bEnableChanged = TRUE;
}

CiMoxelScriptEditorDoc* CiMoxelMacroList::CurrentScript(bool bCreate)
{
    CDocument* doc = activeDocument();
    if (!doc) return nullptr;
    // An active script is used as it is; bCreate matters only for a grid, whose formula script may
    // not exist yet.
    if (auto* script = DYNAMIC_DOWNCAST(CiMoxelScriptEditorDoc, doc)) return script;
    return gridFormulas(doc, bCreate);
}

void CiMoxelMacroList::ListProcedures(CiMoxelScriptEditorDoc* pDoc, CStringArray& aNames)
{
    // Without an editor view the list stays empty. The document itself must not be null, as
    // firstView uses it unchecked.
    aNames.RemoveAll();
    if (CiMoxelScriptEditorView* view = firstView(pDoc)) view->GetMacroNames(aNames);
}

BOOL CiMoxelMacroList::ShowProcedure(CiMoxelScriptEditorDoc* pDoc, LPCWSTR lpszName)
{
    CiMoxelScriptEditorView* view = firstView(pDoc);
    if (!view) return FALSE;
    CQSAppServices::Get()->ActivateDocument(pDoc, true);
    BOOL shown = view->ShowProcedure(kGeneral, lpszName, FALSE);
    view->SetFocus();
    return shown;
}

void CiMoxelMacroList::RunMacroEntry(LPCWSTR lpszEntry)
{
    CString entry = lpszEntry ? lpszEntry : L"";
    if (entry.IsEmpty()) return;
    CString name = MacroEntryName(entry);
    if (name.IsEmpty()) return;
    CString file = MacroEntryFile(entry);
    CDocument* doc = nullptr;
    if (!file.IsEmpty()) {
        CWinApp* app = AfxGetApp();
        doc = app ? app->OpenDocumentFile(file) : nullptr;
        if (CiMoxelDocManager* manager = CiMoxelDocManager::Get()) manager->ResetNewRequest();
    } else {
        doc = activeDocument();
    }
    // Both tests accept a null document. A script runs the macro itself, and a grid runs it in its
    // formula script, which is made here if needed.
    if (auto* script = DYNAMIC_DOWNCAST(CiMoxelScriptEditorDoc, doc)) {
        script->RunMacro(name);
        return;
    }
    if (CiMoxelScriptEditorDoc* formulas = gridFormulas(doc, true)) {
        formulas->RunMacro(name);
        return;
    }
    // Nothing to run it in yet: it runs when the next script is ready.
    if (!CiMoxelDocHost::SetPendingProcedure(name))
        CiMoxelDocHost::PrintStatus(L"No script to run the macro " + name + L" in.", true, false, true, true);
}

void CiMoxelMacroList::OnMacro(UINT nID)
{
    // The id range 41488 to 41503 covers the 16 slots, so the last id gives index 15.
    if (nID >= ID_MACRO_FIRST && nID <= ID_MACRO_LAST) RunMacroEntry(m_aEntries[nID - ID_MACRO_FIRST]);
}

void CiMoxelMacroList::OnNewMacro()
{
    CiScriptNewMacroDlg dlg(AfxGetMainWnd());
    if (dlg.DoModal() != IDOK || !IsValidNewMacroName(dlg.m_strName)) return;
    CiMoxelScriptEditorDoc* script = CurrentScript(true);
    CiMoxelScriptEditorView* view = script ? firstView(script) : nullptr;
    if (!view) return;
    CStringArray names;
    ListProcedures(script, names);
    bool exists = false;
    // Names are compared without case. A procedure that exists is only shown and listed, so its
    // code is not replaced by the template body.
    for (INT_PTR i = 0; i < names.GetSize(); i++) exists = exists || sameText(names[i], dlg.m_strName);
    if (!exists) {
        CString body = NewMacroBody(dlg.m_strName, script->m_nLanguage == CiMoxelScriptEditorDoc::eJScript);
        view->SetProcedureCode(kGeneral, dlg.m_strName, body);
    }
    ShowProcedure(script, dlg.m_strName);
    Add(dlg.m_strName);
}

void CiMoxelMacroList::OnMacros()
{
    CiScriptMacrosDlg dlg(AfxGetMainWnd());
    // Opening the dialog must not create a formula script in a grid that has none, hence false.
    CiMoxelScriptEditorDoc* script = CurrentScript(false);
    if (script) {
        ListProcedures(script, dlg.m_aFunctions);
        CiMoxelScriptEditorView* view = firstView(script);
        if (view && view->GetSelectedObject() == kGeneral) {
            CString current = view->GetSelectedEvent();
            for (INT_PTR i = 0; i < dlg.m_aFunctions.GetSize(); i++)
                if (dlg.m_aFunctions[i] == current) dlg.m_strFunction = current;
        }
        dlg.m_strFile = script->GetPathName();
    }
    dlg.m_aFunctions.Add(L"Main");
    for (const CString& slot : m_aEntries)
        if (!slot.IsEmpty()) dlg.m_aMacros.Add(slot);
    if (dlg.DoModal() != IDOK) return;
    // Slots missing from the dialog's list are freed first, then the list is added, so kept macros
    // stay in their slots. With A, B, C and a returned list of C, D, the first two slots are
    // emptied, C is rewritten in the third and D takes the first.
    for (CString& slot : m_aEntries) {
        bool kept = false;
        for (INT_PTR i = 0; i < dlg.m_aMacros.GetSize() && !kept; i++) kept = sameText(slot, dlg.m_aMacros[i]);
        if (!kept) slot.Empty();
    }
    for (INT_PTR i = 0; i < dlg.m_aMacros.GetSize(); i++) Add(dlg.m_aMacros[i]);
    if (!dlg.m_strEdit.IsEmpty()) {
        CString name = MacroEntryName(dlg.m_strEdit);
        CString file = MacroEntryFile(dlg.m_strEdit);
        CiMoxelScriptEditorDoc* target = script;
        if (!file.IsEmpty()) {
            CWinApp* app = AfxGetApp();
            CDocument* opened = app ? app->OpenDocumentFile(file) : nullptr;
            target = DYNAMIC_DOWNCAST(CiMoxelScriptEditorDoc, opened);
            if (CiMoxelDocManager* manager = CiMoxelDocManager::Get()) manager->ResetNewRequest();
        }
        if (target) ShowProcedure(target, name);
    }
    // The run comes last, after the slots are updated and the procedure to edit has been shown.
    if (!dlg.m_strRun.IsEmpty()) RunMacroEntry(dlg.m_strRun);
}

void CiMoxelMacroList::OnUpdateMacros(CCmdUI* pCmdUI)
{
    bool any = false;
    for (const CString& slot : m_aEntries) any = any || !slot.IsEmpty();
    pCmdUI->Enable(any || CurrentScript(false) != nullptr);
}

void CiMoxelMacroList::OnUpdateNewMacro(CCmdUI* pCmdUI)
{
    CDocument* doc = activeDocument();
    // The grid test does not ask for the formula script, so updating the command creates nothing;
    // OnNewMacro makes it when needed.
    pCmdUI->Enable(DYNAMIC_DOWNCAST(CiMoxelScriptEditorDoc, doc) != nullptr ||
                   dynamic_cast<CiMoxelGridDocOps*>(doc) != nullptr);
}
