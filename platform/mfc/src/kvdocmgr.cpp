// CDocManager: the templates, File New (with the new-document type dialog), File Open, the file
// dialog of open and save, saving and closing all documents, and the shell's DDE requests.
#include "kvafx.h"
#include "kvdocres.h"
#include <commdlg.h>
#include <vector>

// Keeps a list of document templates and hands the user's and the shell's requests on to them.
// File New ends in a template's OpenDocumentFile with a null path. File Open and the DDE verbs
// meet in the two-argument OpenDocumentFile, which asks the templates how well they match a path,
// then either activates the document that is already open or lets the best template make one. List
// order matters: it settles ties between equal matches and fixes the order of the file filters.
// The list owns its templates, so they must be allocated with new and not deleted elsewhere.
IMPLEMENT_DYNAMIC(CDocManager, CObject)

CDocManager::CDocManager() = default;

// Each template leaves the list before it is deleted, so the list does not hold a dead pointer
// while the template's destructor closes the documents it still has.
CDocManager::~CDocManager()
{
    while (!m_templateList.IsEmpty()) delete static_cast<CDocTemplate*>(m_templateList.RemoveHead());
}

void CDocManager::AddDocTemplate(CDocTemplate* pTemplate)
{
    // A template in the list twice would be deleted twice by the destructor, so a repeated add
    // does nothing.
    if (!pTemplate || m_templateList.Find(pTemplate)) return;
    // CMultiDocTemplate has already called this in its constructor; its handle checks make the
    // second call load just what is still absent.
    pTemplate->LoadTemplate();
    m_templateList.AddTail(pTemplate);
}

POSITION CDocManager::GetFirstDocTemplatePosition() const
{
    return m_templateList.GetHeadPosition();
}

CDocTemplate* CDocManager::GetNextDocTemplate(POSITION& pos) const
{
    return static_cast<CDocTemplate*>(m_templateList.GetNext(pos));
}

int CDocManager::GetOpenDocumentCount()
{
    int count = 0;
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
        CDocTemplate* tmpl = GetNextDocTemplate(pos);
        // The step expression moves docPos on; the document it returns is not needed for counting.
        for (POSITION docPos = tmpl->GetFirstDocPosition(); docPos; tmpl->GetNextDoc(docPos)) count++;
    }
    return count;
}

namespace {

// Shared by kvChooseNewTemplate and its dialog procedure. The two vectors run in parallel:
// names[i] belongs to templates[i]. It lives on the caller's stack, which is enough because the
// dialog is modal.
struct NewTypeState {
    std::vector<CDocTemplate*> templates; // in list order
    std::vector<CString> names;
    CDocTemplate* chosen = nullptr;
};

INT_PTR CALLBACK kvNewTypeProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null for messages that arrive before WM_INITDIALOG has stored the pointer, so only the cases
    // after that point may use it.
    NewTypeState* state = reinterpret_cast<NewTypeState*>(GetWindowLongPtrW(hDlg, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
        state = reinterpret_cast<NewTypeState*>(lParam);
        HWND list = GetDlgItem(hDlg, AFX_IDC_LISTBOX);
        for (size_t i = 0; i < state->names.size(); i++) {
            LRESULT index = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(state->names[i].GetString()));
            // The index into the vectors travels with the item, so the choice stays right even if
            // the list box shows the names in another order.
            SendMessageW(list, LB_SETITEMDATA, (WPARAM)index, (LPARAM)i);
        }
        SendMessageW(list, LB_SETCURSEL, 0, 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || (LOWORD(wParam) == AFX_IDC_LISTBOX && HIWORD(wParam) == LBN_DBLCLK)) {
            HWND list = GetDlgItem(hDlg, AFX_IDC_LISTBOX);
            LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
            // With nothing selected, chosen stays null and OK then has the same effect as Cancel.
            if (sel != LB_ERR) state->chosen = state->templates[(size_t)SendMessageW(list, LB_GETITEMDATA, (WPARAM)sel, 0)];
            EndDialog(hDlg, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, IDCANCEL);
            return TRUE;
        }
        break;
    default: break;
    }
    return FALSE;
}

// The template the user picks among those with a file-new name; null when cancelled or none.
CDocTemplate* kvChooseNewTemplate(const CPtrList& templates)
{
    NewTypeState state;
    for (POSITION pos = templates.GetHeadPosition(); pos;) {
        CDocTemplate* tmpl = static_cast<CDocTemplate*>(templates.GetNext(pos));
        CString name;
        // A template without a file-new name is not offered, which lets a program keep a document
        // type out of this dialog.
        if (tmpl->GetDocString(name, CDocTemplate::fileNewName) && !name.IsEmpty()) {
            state.templates.push_back(tmpl);
            state.names.push_back(name);
        }
    }
    if (state.templates.empty()) return nullptr;
    // One candidate leaves nothing to ask, so no dialog appears and Intercept is not called.
    if (state.templates.size() == 1) return state.templates[0];
    int answer = IDCANCEL;
    CString list;
    // The script sees one name per line, in the order of state.templates: names A and B give
    // "A\nB\n".
    for (const CString& name : state.names) list += name + L"\n";
    if (KvModal::Intercept(KvModal::kindDialog, list, L"New", AFX_IDD_NEWTYPEDLG, IDOK, &answer)) {
        // A plain IDOK stands for the first entry, the same one the real dialog preselects when
        // the list keeps its order.
        if (answer == IDOK) return state.templates[0];
        // Other answers are offsets from KV_NEWTYPE_ITEM(0): that value plus 2 gives item 2, the
        // third template. Anything outside the list counts as cancelled.
        int item = answer - KV_NEWTYPE_ITEM(0);
        if (item >= 0 && item < (int)state.templates.size()) return state.templates[(size_t)item];
        return nullptr;
    }
    CWnd* owner = AfxGetMainWnd();
    // The dialog template is taken from the framework's module, not from the program's resources.
    INT_PTR result = DialogBoxParamW(kvFrameworkModule(), MAKEINTRESOURCEW(AFX_IDD_NEWTYPEDLG),
                                     owner ? owner->GetSafeHwnd() : nullptr, kvNewTypeProc,
                                     reinterpret_cast<LPARAM>(&state));
    // DialogBoxParamW gives -1 when the dialog cannot be created, which also ends here as null.
    return result == IDOK ? state.chosen : nullptr;
}

} // namespace

void CDocManager::OnFileNew()
{
    if (m_templateList.IsEmpty()) {
        kvPromptBox(AFX_IDP_FAILED_TO_CREATE_DOC, nullptr, MB_OK);
        return;
    }
    // A single template is used directly, even when it has no file-new name; the chooser and its
    // name check come in from two templates on.
    CDocTemplate* tmpl = m_templateList.GetCount() == 1 ? static_cast<CDocTemplate*>(m_templateList.GetHead())
                                                        : kvChooseNewTemplate(m_templateList);
    // The null path is what makes the template create an untitled document instead of reading a
    // file.
    if (tmpl) tmpl->OpenDocumentFile(nullptr);
}

void CDocManager::OnFileOpen()
{
    CString fileName;
    // A FALSE here covers both Cancel and a dialog that failed, and neither shows a prompt.
    if (!DoPromptFileName(fileName, AFX_IDS_OPENFILE, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE, nullptr)) return;
    OpenDocumentFile(fileName);
}

CDocument* CDocManager::OpenDocumentFile(LPCWSTR lpszFileName)
{
    return OpenDocumentFile(lpszFileName, TRUE);
}

// Returns the document that was already open or the new one, and null when the name is empty or
// opening failed. Both OnFileOpen and OnDDECommand rely on the quote and path handling here.
CDocument* CDocManager::OpenDocumentFile(LPCWSTR lpszFileName, BOOL bAddToMRU)
{
    if (!lpszFileName || !*lpszFileName) return nullptr;
    // A quoted shell argument loses its quotes.
    CString path = lpszFileName;
    // Trimming comes first so that the quote test sees the real first character. For "C:\a b.kvg"
    // in quotes, Mid drops the opening quote and Left cuts at the last one, leaving C:\a b.kvg.
    path.Trim();
    if (path.GetLength() >= 2 && path[0] == L'"') {
        path = path.Mid(1);
        int quote = path.ReverseFind(L'"');
        if (quote >= 0) path = path.Left(quote);
    }
    // A relative name is resolved against the current directory now, so the document keeps a path
    // that still holds if that directory changes later.
    path = kvFullPath(path);

    CDocTemplate* best = nullptr;
    CDocument* open = nullptr;
    CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
        CDocTemplate* tmpl = GetNextDocTemplate(pos);
        CDocument* match = nullptr;
        CDocTemplate::Confidence confidence = tmpl->MatchDocType(path, match);
        // The comparison relies on the Confidence values rising from noAttempt to yesAlreadyOpen.
        // It is strict, so of two templates with equal confidence the one added first wins.
        if (confidence > bestMatch) {
            bestMatch = confidence;
            best = tmpl;
            open = match;
        }
        // No later template can do better than an open document, so the search ends.
        if (confidence == CDocTemplate::yesAlreadyOpen) break;
    }
    if (open) {
        // Already open: its frame comes to the front instead of a second copy.
        POSITION viewPos = open->GetFirstViewPosition();
        CView* view = viewPos ? open->GetNextView(viewPos) : nullptr;
        CFrameWnd* frame = view ? view->GetParentFrame() : nullptr;
        if (frame) {
            frame->ActivateFrame();
            // In an MDI program the document's frame is a child; the frame around it must come
            // forward too, or the document could stay behind other windows.
            if (CFrameWnd* main = AfxGetParentFrame(frame)) main->ActivateFrame();
        }
        return open;
    }
    // MatchDocType gives at least yesAttemptForeign, even for an unknown extension, so an empty
    // template list is the usual way to get here.
    if (!best) {
        kvPromptBox(AFX_IDP_FAILED_TO_OPEN_DOC, path, MB_OK);
        return nullptr;
    }
    return best->OpenDocumentFile(path, bAddToMRU, TRUE);
}

namespace {

// The filter entry of a template: "name|*.ext1;*.ext2|"; the first extension (without the dot)
// into *pDefaultExt when it is still empty.
void kvAppendFilter(CString& filter, CDocTemplate* tmpl, CString* pDefaultExt, OPENFILENAMEW& ofn)
{
    CString name, extensions;
    // A template lacking either the filter name or the extensions adds no entry and does not count
    // towards the filter index.
    if (!tmpl->GetDocString(name, CDocTemplate::filterName) || name.IsEmpty()) return;
    if (!tmpl->GetDocString(extensions, CDocTemplate::filterExt) || extensions.IsEmpty()) return;
    CString patterns;
    int start = 0;
    // The test is <= so that the last extension, which has no ';' after it, goes through the same
    // path. For ".kvg;.qv" the passes start at 0 and 5, giving "*.kvg;*.qv", and start then
    // becomes 9, past the length of 8.
    while (start <= extensions.GetLength()) {
        int end = extensions.Find(L';', start);
        if (end < 0) end = extensions.GetLength();
        CString ext = extensions.Mid(start, end - start);
        ext.Trim();
        if (!ext.IsEmpty()) {
            if (pDefaultExt->IsEmpty()) {
                *pDefaultExt = ext.Mid(1);
                // Filter indexes start at 1 while the counter holds the entries already added: if
                // the default extension comes from the first entry, 0 + 1 selects it.
                ofn.nFilterIndex = ofn.nMaxCustFilter + 1;
            }
            if (!patterns.IsEmpty()) patterns += L";";
            patterns += L"*" + ext;
        }
        start = end + 1;
    }
    filter += name + L"|" + patterns + L"|";
    ofn.nMaxCustFilter++;
}

} // namespace

// Serves both open and save. With pTemplate the filter is limited to that template's type; without
// it every template in the list may add an entry. fileName supplies the proposed name and is
// overwritten only when the dialog succeeds.
BOOL CDocManager::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                   CDocTemplate* pTemplate)
{
    CString title = kvFrameworkString(nIDSTitle);
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    CString filter, defaultExt;
    if (pTemplate) {
        kvAppendFilter(filter, pTemplate, &defaultExt, ofn);
    } else {
        for (POSITION pos = GetFirstDocTemplatePosition(); pos;)
            kvAppendFilter(filter, GetNextDocTemplate(pos), &defaultExt, ofn);
    }
    // The all-files entry goes last, so it does not shift the index picked in kvAppendFilter.
    filter += kvFrameworkString(AFX_IDS_ALLFILTER) + L"|*.*|";
    ofn.nMaxCustFilter = 0; // used above as the entry counter only

    // A scripted answer: IDOK accepts the proposed name (an empty one counts as cancel).
    int answer = IDCANCEL;
    if (KvModal::Intercept(KvModal::kindDialog, fileName, title, bOpenFileDialog ? 1 : 0, IDCANCEL, &answer))
        return answer == IDOK && !fileName.IsEmpty();

    // The common dialog wants name and pattern strings separated by nulls, with a double null at
    // the end. The text ends in '|', which becomes the first of these, and the + 1 copies the
    // terminator as the second.
    std::vector<wchar_t> filterBuffer(filter.GetString(), filter.GetString() + filter.GetLength() + 1);
    for (wchar_t& c : filterBuffer)
        if (c == L'|') c = L'\0';
    // The buffer holds 520 characters, all zero. At most 519 are copied, so the last one stays
    // null even if a longer proposed name is cut off.
    std::vector<wchar_t> name(MAX_PATH * 2, L'\0');
    wcsncpy(name.data(), fileName, name.size() - 1);
    CWnd* owner = AfxGetMainWnd();
    ofn.hwndOwner = owner ? owner->GetSafeHwnd() : nullptr;
    ofn.lpstrFilter = filterBuffer.data();
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = (DWORD)name.size();
    ofn.lpstrTitle = title.IsEmpty() ? nullptr : title.GetString();
    ofn.lpstrDefExt = defaultExt.IsEmpty() ? nullptr : defaultExt.GetString();
    // The overwrite question is added for saving only; the caller's own flags are kept in both
    // cases.
    ofn.Flags = lFlags | OFN_EXPLORER | OFN_ENABLESIZING | (bOpenFileDialog ? 0 : OFN_OVERWRITEPROMPT);
    BOOL ok = bOpenFileDialog ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
    if (ok) fileName = name.data();
    return ok;
}

BOOL CDocManager::SaveAllModified()
{
    // Stops at the first template that reports FALSE, so the caller can abandon closing; documents
    // saved before that point stay saved.
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;)
        if (!GetNextDocTemplate(pos)->SaveAllModified()) return FALSE;
    return TRUE;
}

void CDocManager::CloseAllDocuments(BOOL bEndSession)
{
    // GetNextDocTemplate has moved pos on before the template's documents start to close.
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;) GetNextDocTemplate(pos)->CloseAllDocuments(bEndSession);
}

namespace {

// The quoted arguments of a DDE command: [verb("a","b")] gives verb and {a, b}.
bool kvParseDdeCommand(const CString& command, CString& verb, std::vector<CString>& args)
{
    CString text = command;
    text.Trim();
    // Both brackets must be present. The length test keeps a lone "[" from passing as a command.
    if (text.GetLength() < 2 || text[0] != L'[' || text[text.GetLength() - 1] != L']') return false;
    text = text.Mid(1, text.GetLength() - 2);
    int paren = text.Find(L'(');
    // A '(' at position 0 would mean an empty verb, so it is refused along with a missing one.
    if (paren <= 0 || text[text.GetLength() - 1] != L')') return false;
    verb = text.Left(paren);
    verb.Trim();
    // Drops the verb and both parentheses. For printto("a.kvg","P1") the length is 21 and paren is
    // 7, so 12 characters from position 8 remain.
    CString rest = text.Mid(paren + 1, text.GetLength() - paren - 2);
    int i = 0;
    while (i < rest.GetLength()) {
        while (i < rest.GetLength() && (rest[i] == L' ' || rest[i] == L',')) i++;
        if (i >= rest.GetLength()) break;
        if (rest[i] == L'"') {
            // Commas and spaces inside quotes belong to the argument, which file names need. A
            // missing closing quote fails the whole command, though args may already hold earlier
            // entries.
            int end = rest.Find(L'"', i + 1);
            if (end < 0) return false;
            args.push_back(rest.Mid(i + 1, end - i - 1));
            i = end + 1;
        } else {
            // An unquoted argument runs to the next comma, so it may contain spaces inside but
            // loses them at its ends.
            int end = rest.Find(L',', i);
            if (end < 0) end = rest.GetLength();
            CString arg = rest.Mid(i, end - i);
            arg.Trim();
            args.push_back(arg);
            i = end;
        }
    }
    return true;
}

} // namespace

// FALSE means the command was not understood: bad syntax, an unknown verb or too few arguments.
// Once a verb is accepted the answer is TRUE, even if the file could not be opened.
BOOL CDocManager::OnDDECommand(LPWSTR lpszCommand)
{
    CString verb;
    std::vector<CString> args;
    if (!lpszCommand || !kvParseDdeCommand(lpszCommand, verb, args) || args.empty()) return FALSE;
    if (verb.CompareNoCase(L"open") == 0) {
        CWnd* main = AfxGetMainWnd();
        // A minimized main window is restored first, or the opened document would stay out of
        // sight.
        if (main && main->GetSafeHwnd() && ::IsIconic(main->GetSafeHwnd())) ::ShowWindow(main->GetSafeHwnd(), SW_RESTORE);
        OpenDocumentFile(args[0]);
        return TRUE;
    }
    bool printTo = verb.CompareNoCase(L"printto") == 0;
    if (!printTo && verb.CompareNoCase(L"print") != 0) return FALSE;
    // printto needs the file and the printer name; arguments after the second are ignored.
    if (printTo && args.size() < 2) return FALSE;
    // FALSE is passed down to SetPathName, so a file opened just for printing is not added to the
    // recent files.
    CDocument* doc = OpenDocumentFile(args[0], FALSE);
    if (!doc) return TRUE; // the failure was shown
    POSITION pos = doc->GetFirstViewPosition();
    CView* view = pos ? doc->GetNextView(pos) : nullptr;
    if (view) {
        CPrintInfo info;
        info.m_bDirect = TRUE;
        // For plain print the device name is left as CPrintInfo set it up.
        if (printTo) info.m_strDeviceName = args[1];
        view->PrintJob(&info);
    }
    doc->OnCloseDocument();
    return TRUE;
}
