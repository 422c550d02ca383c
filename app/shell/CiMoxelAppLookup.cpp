// CiMoxelApp: finding and activating open documents, the document manager and main frame, the
// file-dialog filter of the templates and agents, conversions of automation arguments, removal of
// registry trees, shortcuts, and walks over the framework's templates.
#include "CiMoxelApp.h"

#include "PrintMessage.h"

#include <shlobj.h>
#include <shobjidl.h>

#include "CiMoxelAgent.h"
#include "CiMoxelAppServices.h"
#include "CiMoxelCug.h"
#include "CiMoxelDoc.h"
#include "CiMoxelDocManager.h"
#include "CiMoxelGridDocOps.h"
#include "CiXProperties.h"
#include "shelludoc.h"

namespace {

// The open documents of one template (all when null): those with a view window, hidden ones too.
void openDocuments(CObList* list, CDocTemplate* pTemplate)
{
    CObList all;
    ExAfxGetDocumentList(&all, nullptr, true);
    // The list order is kept while other kinds of documents and other templates drop out, so an
    // index into this result counts only the documents that passed.
    for (POSITION pos = all.GetHeadPosition(); pos;) {
        auto* doc = downcastNext<CiMoxelDoc>(all, pos);
        if (doc && (!pTemplate || doc->GetDocTemplate() == pTemplate)) list->AddTail(doc);
    }
}

// A copy of the argument without its reference.
void copyIndirect(VARIANT* out, const VARIANT* in)
{
    // The output is initialised before the null test, so a null argument leaves VT_EMPTY and the
    // caller can still call VariantClear on it.
    VariantInit(out);
    if (!in) return;
    // VariantCopyInd follows the reference and copies the value behind it; VariantCopy would only
    // duplicate the reference, and the type tests in DocumentFromVariant would then see VT_BYREF
    // types.
    if (V_VT(in) & VT_BYREF) VariantCopyInd(out, const_cast<VARIANT*>(in));
    else VariantCopy(out, const_cast<VARIANT*>(in));
}

} // namespace

// ---- documents ----------------------------------------------------------------------------------

CiMoxelDoc* CiMoxelApp::FindOpenDocument(const wchar_t* name, int mode, CDocTemplate* pTemplate)
{
    if (!name || !*name) return nullptr;
    CObList docs;
    openDocuments(&docs, pTemplate);
    return CQSAppServices::MatchOpenDocument(docs, name, mode);
}

// A string is looked up by name with mode 0 among all templates; empty, missing, unconvertible or
// -1 means the active document; another number is a zero-based index. So 0 gives the first open
// document, while -2 or an index past the end gives null.
CiMoxelDoc* CiMoxelApp::DocumentFromVariant(const VARIANT* pIndex)
{
    VARIANT value;
    copyIndirect(&value, pIndex);
    CiMoxelDoc* found = nullptr;
    if (V_VT(&value) == VT_BSTR) {
        // Strings must be taken before the numeric conversion below, or a document named "2" would
        // be read as an index.
        found = FindOpenDocument(V_BSTR(&value), 0, nullptr);
    } else if (V_VT(&value) == VT_EMPTY || IsVariantMissing(&value) ||
               FAILED(VariantChangeType(&value, &value, 0, VT_I4)) || V_I4(&value) == -1) {
        found = GetActiveDocument();
    } else {
        CObList docs;
        openDocuments(&docs, nullptr);
        // FindIndex returns null past the end of the list, and negative numbers never reach it.
        // The static_cast below holds because openDocuments adds nothing but CiMoxelDoc objects.
        POSITION pos = V_I4(&value) >= 0 ? docs.FindIndex(V_I4(&value)) : nullptr;
        found = pos ? static_cast<CiMoxelDoc*>(docs.GetAt(pos)) : nullptr;
    }
    VariantClear(&value);
    return found;
}

CView* CiMoxelApp::GetActiveView()
{
    CMDIFrameWnd* frame = GetMainFrame();
    // Null comes back at each missing stage: no MDI main frame, a frame without a window yet, or
    // no open child. That makes the call usable during startup and shutdown.
    CMDIChildWnd* child = frame && frame->GetSafeHwnd() ? frame->MDIGetActive() : nullptr;
    return child ? child->GetActiveView() : nullptr;
}

CiMoxelDoc* CiMoxelApp::GetActiveDocument()
{
    CView* view = GetActiveView();
    // An active document of another class gives null, just as having no active view does.
    return view ? DYNAMIC_DOWNCAST(CiMoxelDoc, view->GetDocument()) : nullptr;
}

CMDIFrameWnd* CiMoxelApp::GetMainFrame()
{
    return DYNAMIC_DOWNCAST(CMDIFrameWnd, m_pMainWnd);
}

CiMoxelDocManager* CiMoxelApp::ExAfxGetDocManager()
{
    CWinApp* app = AfxGetApp();
    return app ? DYNAMIC_DOWNCAST(CiMoxelDocManager, app->m_pDocManager) : nullptr;
}

bool CiMoxelApp::ActivateDocument(CDocument* pDoc, bool bGiveFocus, bool bMainForward)
{
    // Only the document's first view is considered. A document without a view, or whose view has
    // no window or parent frame, cannot be activated and gives false.
    POSITION pos = pDoc ? pDoc->GetFirstViewPosition() : nullptr;
    CView* view = pos ? pDoc->GetNextView(pos) : nullptr;
    CFrameWnd* frame = view && view->GetSafeHwnd() ? view->GetParentFrame() : nullptr;
    if (!frame) return false;
    if (GetActiveDocument() != pDoc) {
        frame->ActivateFrame();
    } else if (bGiveFocus) {
        HWND focus = ::GetFocus();
        // IsChild covers nested descendants too, so a focus already on a control deep inside the
        // document's frame does not activate the frame again.
        if (!focus || (focus != frame->m_hWnd && !::IsChild(frame->m_hWnd, focus))) frame->ActivateFrame();
    }
    if (bMainForward)
        if (auto* main = DYNAMIC_DOWNCAST(CFrameWnd, AfxGetMainWnd())) main->ActivateFrame();
    if (!bGiveFocus) return true;
    // Focus is set last, after the main window came forward, because activating that window can
    // move it. A hidden frame is not given the focus, yet the call still reports success.
    if (frame->IsWindowVisible()) frame->SetFocus();
    return true;
}

bool CiMoxelApp::IsAnyDocumentModified()
{
    for (POSITION tp = GetFirstDocTemplatePosition(); tp;) {
        CDocTemplate* tpl = GetNextDocTemplate(tp);
        // GetNextDoc moves the position itself, so the loop header has no step; the first modified
        // document ends both loops.
        for (POSITION dp = tpl->GetFirstDocPosition(); dp;)
            if (tpl->GetNextDoc(dp)->IsModified()) return true;
    }
    return false;
}

void CiMoxelApp::SetAllDocumentsModified(BOOL bModified)
{
    for (POSITION tp = GetFirstDocTemplatePosition(); tp;) {
        CDocTemplate* tpl = GetNextDocTemplate(tp);
        for (POSITION dp = tpl->GetFirstDocPosition(); dp;) tpl->GetNextDoc(dp)->SetModifiedFlag(bModified);
    }
}

LRESULT CiMoxelApp::ForwardFindToGrid(CView* pGridView, WPARAM wParam, LPARAM lParam)
{
    if (!pGridView || !pGridView->GetSafeHwnd()) return 0;
    // The view's grid window is its first child that is one.
    CiMoxelCug* grid = nullptr;
    // FromHandlePermanent finds only windows that already have a lasting MFC object and creates no
    // temporary wrapper, so a plain child window gives null and the search goes on to its next
    // sibling.
    for (HWND child = ::GetWindow(pGridView->m_hWnd, GW_CHILD); child && !grid; child = ::GetWindow(child, GW_HWNDNEXT))
        grid = DYNAMIC_DOWNCAST(CiMoxelCug, CWnd::FromHandlePermanent(child));
    if (!grid) return 0;
    auto* ops = dynamic_cast<CiMoxelGridDocOps*>(pGridView->GetDocument());
    // Row and column are read before the search because ProcessFindDialog may move them. A
    // document that is not a CiMoxelGridDocOps has no position to save, and the search still runs.
    const long row = ops ? ops->GetCurrentRow() : 0;
    const long col = ops ? ops->GetCurrentCol() : 0;
    const LRESULT result = grid->ProcessFindDialog(wParam, lParam);
    // Selecting the found cells must not move the document's current cell.
    if (ops && grid->m_bFindSelect) {
        ops->SetCurrentCol(col);
        ops->SetCurrentRow(row);
    }
    return result;
}

// ---- file-dialog filters ------------------------------------------------------------------------

CString CiMoxelApp::BuildFileDialogFilter(bool bWithTemplates, CStringArray* pExtensions, CStringArray* pAgentNames,
                                          CiMoxelAgent* pAgent, const wchar_t* extension, CString* pOut1,
                                          CString* pOut2)
{
    // pExtensions and pAgentNames run in parallel: each extension added to one has its agent's
    // class name at the same index in the other, or an empty string for a template. They count
    // extensions, not filter entries, so an entry with two patterns takes two slots.
    if (pExtensions) pExtensions->RemoveAll();
    if (pAgentNames) pAgentNames->RemoveAll();
    if (pOut1) pOut1->Empty();
    if (pOut2) pOut2->Empty();
    const bool hasExtension = extension && *extension;
    CString filter;

    if (bWithTemplates) {
        for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
            CDocTemplate* tpl = GetNextDocTemplate(pos);
            CString name, exts;
            if (!tpl->GetDocString(name, CDocTemplate::filterName) || name.IsEmpty() ||
                !tpl->GetDocString(exts, CDocTemplate::filterExt) || exts.IsEmpty())
                continue;
            CString patterns;
            int start = 0;
            // Dots and stars are stripped and put back in one form: ".abc; *.def" gives the
            // pattern "*.abc;*.def" and the extensions "abc" and "def". Tokenize returns an empty
            // string at the end, which stops the loop.
            for (CString ext = exts.Tokenize(L";", start); !ext.IsEmpty(); ext = exts.Tokenize(L";", start)) {
                ext.Trim();
                ext.TrimLeft(L'*');
                ext.TrimLeft(L'.');
                if (ext.IsEmpty()) continue;
                if (!patterns.IsEmpty()) patterns += L";";
                patterns += L"*." + ext;
                if (pExtensions) pExtensions->Add(ext);
                if (pAgentNames) pAgentNames->Add(CString());
            }
            if (!filter.IsEmpty()) filter += L"|";
            filter += name + L"|" + patterns;
        }
    }

    // An agent passed in wins over the extension. Without one, the first agent with a non-empty
    // filter for the extension is chosen; with neither, chosen stays null and every agent
    // contributes below.
    CiMoxelAgent* chosen = pAgent;
    if (!chosen && hasExtension) {
        for (POSITION pos = m_agents.GetHeadPosition(); pos && !chosen;) {
            auto* agent = downcastNext<CiMoxelAgent>(m_agents, pos);
            // This call only probes, so it passes null for both outputs; pOut1 and pOut2 are
            // handed over in the later loop alone.
            if (agent && !agent->GetFileFilter(extension, nullptr, nullptr).IsEmpty()) chosen = agent;
        }
        if (!chosen) {
            PrintError(CString(L"Unknown known file type: ") + extension);
            return CString();
        }
    }

    for (POSITION pos = m_agents.GetHeadPosition(); pos;) {
        auto* agent = downcastNext<CiMoxelAgent>(m_agents, pos);
        if (!agent || (chosen && agent != chosen)) continue;
        CString answer = agent->GetFileFilter(extension, pOut1, pOut2);
        // Trailing bars go because the joins add their own: "Text|*.txt||" becomes "Text|*.txt",
        // and the next entry follows a single "|".
        answer.TrimRight(L'|');
        if (answer.IsEmpty()) continue;
        if (!filter.IsEmpty()) filter += L"|";
        filter += answer;
        // Every pattern of the answer's pattern fields (the odd fields) names an extension.
        int field = 0, start = 0;
        // The field count steps in the loop header, so the continue for labels still advances it.
        // "Text|*.txt;*.csv" skips field 0 and adds "txt" and "csv" from field 1, both with this
        // agent's class name.
        for (CString part = answer.Tokenize(L"|", start); !part.IsEmpty(); part = answer.Tokenize(L"|", start), field++) {
            if (field % 2 == 0) continue;
            int at = 0;
            for (CString pattern = part.Tokenize(L";", at); !pattern.IsEmpty(); pattern = part.Tokenize(L";", at)) {
                pattern.Trim();
                pattern.TrimLeft(L'*');
                pattern.TrimLeft(L'.');
                if (pExtensions) pExtensions->Add(pattern);
                if (pAgentNames) pAgentNames->Add(CString(agent->GetRuntimeClass()->m_lpszClassName));
            }
        }
    }

    // The catch-all entry appears only when no particular extension was asked for. Its empty
    // strings keep the two arrays the same length.
    if (!hasExtension) {
        if (!filter.IsEmpty()) filter += L"|";
        filter += L"All files (*.*)|*.*";
        if (pExtensions) pExtensions->Add(CString());
        if (pAgentNames) pAgentNames->Add(CString());
    }
    return filter;
}

void CiMoxelApp::AppendTemplateFilter(CString& filter, tagOFNW* pOfn, CDocTemplate* pTemplate, CString* pDefaultExt)
{
    // This builds the form the common file dialog reads, with NULs in place of bars: name "Grid"
    // with ".aa;.bb" appends "Grid", NUL, "*.aa;*.bb", NUL. A template lacking a name or
    // extensions adds nothing and leaves the filter count alone.
    CString name, exts;
    if (!pTemplate || !pTemplate->GetDocString(exts, CDocTemplate::filterExt) || exts.IsEmpty() ||
        !pTemplate->GetDocString(name, CDocTemplate::filterName) || name.IsEmpty())
        return;
    filter += name;
    filter += L'\0';
    bool first = true;
    int start = 0;
    for (CString ext = exts.Tokenize(L";", start); !ext.IsEmpty(); ext = exts.Tokenize(L";", start)) {
        ext.Trim();
        // The default extension comes from the first extension, without its dot, and only while
        // the caller's string is still empty. Over several calls the first template that qualifies
        // therefore sets it.
        if (first && pDefaultExt && pDefaultExt->IsEmpty()) *pDefaultExt = ext.Mid(ext.Left(1) == L"." ? 1 : 0);
        first = false;
        filter += L"*" + ext + L";";
    }
    // The last ";" becomes the NUL that ends the pattern list.
    filter.SetAt(filter.GetLength() - 1, L'\0');
    if (pOfn) {
        // nMaxCustFilter serves as a running count of the entries added, and the one-based
        // nFilterIndex follows it, so the template appended last ends up selected.
        pOfn->nMaxCustFilter++;
        pOfn->nFilterIndex = pOfn->nMaxCustFilter;
    }
}

// ---- registry, shortcuts and walks -----------------------------------------------------------------

bool CiMoxelApp::DeleteRegistryKey(HKEY hRoot, const wchar_t* subkey)
{
    if (!subkey || !*subkey) return false;
    CString path = subkey;
    path.TrimRight(L'\\');
    HKEY key = nullptr;
    // A key that cannot be opened for reading counts as nothing to delete and gives true; false is
    // returned only for a null or empty name.
    if (RegOpenKeyExW(hRoot, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return true;
    RegCloseKey(key);
    if (RegOpenKeyExW(hRoot, path, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        // With a null subkey, RegDeleteTreeW empties the key but leaves the key itself. That has
        // to come first, since RegDeleteKeyExW refuses a key that still has subkeys.
        RegDeleteTreeW(key, nullptr);
        RegCloseKey(key);
    }
    RegDeleteKeyExW(hRoot, path, KEY_WOW64_64KEY, 0);
    return true;
}

bool CiMoxelApp::DeleteClassIdKey(REFCLSID clsid)
{
    wchar_t text[64];
    // The text form of a GUID is 38 characters with its braces, plus the NUL, so 64 is ample.
    StringFromGUID2(clsid, text, _countof(text));
    return DeleteRegistryKey(HKEY_CLASSES_ROOT, CString(L"CLSID\\") + text);
}

bool CiMoxelApp::DeleteInterfaceKey(REFIID iid)
{
    wchar_t text[64];
    StringFromGUID2(iid, text, _countof(text));
    return DeleteRegistryKey(HKEY_CLASSES_ROOT, CString(L"Interface\\") + text);
}

CString CiMoxelApp::ResolveShortcut(const wchar_t* path)
{
    // The given path is the answer unless a target is read successfully, so each failure below
    // simply falls through to it. COM must be initialised on the calling thread.
    CString result = path;
    if (!path || !*path) return result;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return result;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        if (SUCCEEDED(file->Load(path, STGM_READ))) {
            HWND owner = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
            // With a main window the shell may show its own prompts over it while searching for a
            // moved target; without one SLR_NO_UI keeps it silent. The result is not tested, as
            // GetPath answers from what the link holds.
            link->Resolve(owner, owner ? 0 : SLR_NO_UI);
            wchar_t target[MAX_PATH];
            // A link to something other than a file can succeed with an empty path; the shortcut's
            // own path is then kept.
            if (SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, 0)) && *target) result = target;
        }
        file->Release();
    }
    link->Release();
    return result;
}

void CiMoxelApp::ForEachRuntimeClass(PFNRUNTIMECLASS pfn, void* context)
{
    (void)pfn;
    (void)context;
    // The framework keeps its class registry to itself: there is nothing to walk yet.
    TRACE(L"ForEachRuntimeClass: the framework offers no walk of its run-time classes\n");
    AfxThrowNotSupportedException();
}

void CiMoxelApp::ForEachDocTemplate(PFNDOCTEMPLATE pfn, void* context)
{
    if (!pfn) return;
    // The position has already moved on when the callback runs, as GetNextDocTemplate is evaluated
    // first.
    for (POSITION pos = GetFirstDocTemplatePosition(); pos;) pfn(GetNextDocTemplate(pos), context);
}

void CiMoxelApp::ForEachClassFactory(PFNCLASSFACTORY pfn, void* context)
{
    (void)pfn;
    (void)context;
    TRACE(L"ForEachClassFactory: the framework offers no walk of its class factories\n");
    AfxThrowNotSupportedException();
}

// ---- VARIANT conversions ------------------------------------------------------------------------

bool IsVariantMissing(const VARIANT* v)
{
    if (!v) return true;
    VARTYPE vt = V_VT(v);
    // A reference to another VARIANT is followed until a plain value is reached, so a missing
    // argument passed by reference is still recognised.
    if (vt == (VT_VARIANT | VT_BYREF) && V_VARIANTREF(v)) return IsVariantMissing(V_VARIANTREF(v));
    // An omitted optional argument arrives as VT_ERROR. VT_EMPTY does not count as missing here,
    // so the conversions below turn it into false, 0 or an empty string instead of using the
    // default.
    return vt == VT_ERROR || vt == VT_NULL || (vt == VT_DISPATCH && !V_DISPATCH(v));
}

bool VariantToBool(const VARIANT* v, bool bDefault)
{
    if (IsVariantMissing(v)) return bDefault;
    if (V_VT(v) == VT_BOOL) return V_BOOL(v) != VARIANT_FALSE;
    VARIANT out;
    VariantInit(&out);
    // A failed conversion, such as the text "abc", gives the default, while any nonzero number
    // gives true. The result is a plain VT_BOOL, so there is nothing to clear.
    if (FAILED(VariantChangeType(&out, const_cast<VARIANT*>(v), 0, VT_BOOL))) return bDefault;
    return V_BOOL(&out) != VARIANT_FALSE;
}

int VariantToInt(const VARIANT* v, int nDefault)
{
    if (IsVariantMissing(v)) return nDefault;
    if (V_VT(v) == VT_I4) return V_I4(v);
    if (V_VT(v) == VT_I2) return V_I2(v);
    // Text must begin with a digit to be converted: "12" gives 12, while "abc", "-5" and a null
    // string give the default. "12abc" passes this test but fails the conversion, with the same
    // outcome.
    if (V_VT(v) == VT_BSTR && (!V_BSTR(v) || !iswdigit(V_BSTR(v)[0]))) return nDefault;
    VARIANT out;
    VariantInit(&out);
    if (FAILED(VariantChangeType(&out, const_cast<VARIANT*>(v), 0, VT_I4))) return nDefault;
    return V_I4(&out);
}

CString VariantToString(const VARIANT* v, const wchar_t* pszDefault)
{
    if (IsVariantMissing(v)) return CString(pszDefault ? pszDefault : L"");
    // A null BSTR is a valid empty string, so it gives "" and not the default.
    if (V_VT(v) == VT_BSTR) return CString(V_BSTR(v) ? V_BSTR(v) : L"");
    VARIANT out;
    VariantInit(&out);
    if (FAILED(VariantChangeType(&out, const_cast<VARIANT*>(v), 0, VT_BSTR)))
        return CString(pszDefault ? pszDefault : L"");
    CString text(V_BSTR(&out) ? V_BSTR(&out) : L"");
    // The converted BSTR belongs to this function and is freed only after its text was copied into
    // the result.
    VariantClear(&out);
    return text;
}

CStringA VariantToAnsiString(const VARIANT* v, const char* pszDefault)
{
    // The default is widened and the result narrowed with the thread's code page, so characters
    // that page lacks do not survive the trip.
    const CString wide = VariantToString(v, CString(CA2W(pszDefault ? pszDefault : "", CP_THREAD_ACP)));
    return CStringA(CW2A(wide, CP_THREAD_ACP));
}

IRb VariantToResbuf(const VARIANT* v)
{
    IRb list;
    if (!v || IsVariantMissing(v)) return list;
    VARIANT disp;
    VariantInit(&disp);
    // The converted VARIANT holds its own reference to the object, so each path from here on must
    // clear it.
    if (FAILED(VariantChangeType(&disp, const_cast<VARIANT*>(v), 0, VT_DISPATCH)) || !V_DISPATCH(&disp)) {
        VariantClear(&disp);
        return list;
    }
    // FromIDispatch recognises only dispatch pointers of MFC objects in this process; a foreign
    // object gives null and so an empty list. The list is taken before VariantClear, which may
    // release the object.
    if (auto* props = DYNAMIC_DOWNCAST(CiXProperties, CCmdTarget::FromIDispatch(V_DISPATCH(&disp))))
        list = props->m_rb;
    VariantClear(&disp);
    return list;
}
