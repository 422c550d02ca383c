// The base document through real windows and the system's VBScript and JScript engines: the
// Document object's members and dispatch ids, save and close recorded as script statements, Save
// As and File Save failures, the start-up output path, the modified counter, closing a document
// that scripts or clients still hold, window members, printing, reverting and the persist-file
// interface. Each test saves a picture of the main frame under build/captures/.
#include "DocTestApp.h"

#include "Brevanta_ids.h"
#include "CiMoxelEngine.h"

namespace doctest {
namespace {

std::string narrow(const std::wstring& s)
{
    return std::string(s.begin(), s.end());
}

CString quoteJs(CString path)
{
    path.Replace(L"\\", L"\\\\");
    return path;
}

DISPID idOf(IDispatch* object, const wchar_t* name)
{
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
}

std::wstring getById(IDispatch* object, DISPID id)
{
    DISPPARAMS none = {};
    VARIANT v;
    VariantInit(&v);
    HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr);
    std::wstring text = SUCCEEDED(hr) ? textOf(v) : L"<failed>";
    VariantClear(&v);
    return text;
}

bool hasMessage(const RecordingServices& services, const CString& text)
{
    for (const CString& m : services.m_messages)
        if (m == text) return true;
    return false;
}

class BaseDocument : public DocFixture {};

// What a script reads of a document, in both languages, and the ids the members answer to: the
// base table sits one level below the document class's own, so Name is 0x10001 and Application
// 0x10013 whatever the document class adds.
TEST_F(BaseDocument, ScriptsReadTheDocumentObject)
{
    PlanDoc* plan = newPlan(L"plan", L"hello");
    ASSERT_NE(plan, nullptr);
    struct Case {
        const wchar_t* language;
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"VBScript",
         L"Set d = App.ActiveDocument : r = d.Name & \"|\" & d & \"|\" & d.FullName & \"|\" & d.Path & \"|\" & "
         L"d.DocType & \"|\" & d.Saved & \"|\" & d.ReadOnly & \"|\" & d.Visible & \"|\" & d.Text & \"|\" & "
         L"d.Application.Name",
         L"plan.kvg|plan.kvg|||KVG|True|False|True|hello|Korvane test"},
        {L"JScript",
         L"var d = App.ActiveDocument; var r = [d.Name, d.FullName, d.Path, d.DocType, d.Saved, d.ReadOnly, "
         L"d.Visible, d.Text, d.Application.Name].join('|');",
         L"plan.kvg|||KVG|true|false|true|hello|Korvane test"},
    };
    for (const Case& c : cases) EXPECT_EQ(runForResult(c.language, c.text), c.expected) << narrow(c.language);

    IDispatch* d = plan->GetIDispatch(FALSE);
    const struct {
        const wchar_t* name;
        DISPID id;
    } ids[] = {{L"Text", 1}, {L"_Name", 0x10000}, {L"Name", 0x10001}, {L"FullName", 0x10002}, {L"Visible", 0x10007},
               {L"Activate", 0x1000C}, {L"SaveAs", 0x10012}, {L"application", 0x10013}};
    for (const auto& i : ids) EXPECT_EQ(idOf(d, i.name), i.id) << narrow(i.name);
    EXPECT_EQ(getById(d, DISPID_VALUE), L"plan.kvg");
    // Its type information is IBrevantaDoc of the program's library.
    UINT count = 0;
    EXPECT_EQ(d->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(d->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualIID(attr->guid, DIID_IBrevantaDoc));
    info->ReleaseTypeAttr(attr);
    info->Release();
    EXPECT_EQ(getById(d, 0x10000), L"plan.kvg");

    // Saved in a folder: the path and its folder; the name is the file's.
    const std::wstring path = m_folder / L"named.kvg";
    ASSERT_TRUE(plan->DoSave(path.c_str()));
    EXPECT_EQ(runForResult(L"VBScript", L"Set d = App.ActiveDocument : r = d.Name & \"|\" & d.FullName & \"|\" & d.Path"),
              L"named.kvg|" + path + L"|" + m_folder.path());
    capture(L"ScriptsReadTheDocumentObject");
}

// A user's Save As records SaveAs with the path, the next File Save records Save, closing records
// Documents.Close with the name; a script document's close and anything automation does record
// nothing. Paths in JScript are escaped string literals.
TEST_F(BaseDocument, SaveAndCloseAreRecordedInTheRecordingLanguage)
{
    for (bool js : {false, true}) {
        m_services.m_asRecorded.RemoveAll();
        m_services.m_bRecordScript = TRUE;
        m_services.m_bJavaScript = js;
        PlanDoc* plan = newPlan(L"plan");
        const std::wstring path = m_folder / (js ? L"js\\plan.kvg" : L"plan.kvg");
        CreateDirectoryW((m_folder / L"js").c_str(), nullptr);
        ASSERT_TRUE(plan->DoSave(path.c_str()));
        plan->SetModifiedFlag();
        ASSERT_TRUE(plan->DoFileSave());
        // Automation's own save is not recorded.
        EXPECT_EQ(runForResult(js ? L"JScript" : L"VBScript", js ? L"App.ActiveDocument.Save(); var r = 1;"
                                                                  : L"App.ActiveDocument.Save : r = 1"),
                  L"1");
        plan->GetFirstFrame()->PostMessage(WM_CLOSE);
        pump();
        BasicDoc* basic = static_cast<BasicDoc*>(m_basics->OpenDocumentFile(nullptr));
        ASSERT_NE(basic, nullptr);
        basic->OnCloseDocument();

        const CString full = path.c_str();
        std::vector<CString> expected =
            js ? std::vector<CString>{L"App.ActiveDocument.SaveAs(\"" + quoteJs(full) + L"\")", L"App.ActiveDocument.Save",
                                      L"App.Documents.Close(\"plan.kvg\")"}
               : std::vector<CString>{L"App.ActiveDocument.SaveAs \"" + full + L"\"", L"App.ActiveDocument.Save",
                                      L"App.Documents.Close \"plan.kvg\""};
        std::vector<CString> recorded(m_services.m_asRecorded.GetData(),
                                      m_services.m_asRecorded.GetData() + m_services.m_asRecorded.GetSize());
        EXPECT_EQ(recorded, expected) << (js ? "JScript" : "VBScript");
    }
    // Recording off: nothing.
    m_services.m_asRecorded.RemoveAll();
    m_services.m_bRecordScript = FALSE;
    PlanDoc* plan = newPlan(L"quiet");
    ASSERT_TRUE(plan->DoSave((m_folder / L"quiet.kvg").c_str()));
    EXPECT_EQ(m_services.m_asRecorded.GetSize(), 0);
    capture(L"SaveAndCloseAreRecorded");
}

// Save As to a read-only file or into a folder that does not exist fails in the script with the
// message, and the document keeps the path it had; a name without extension gets the template's.
// File Save over a read-only file warns and writes nothing; Document.Save then fails in the script.
TEST_F(BaseDocument, FailedSavesKeepThePathAndFailInTheScript)
{
    PlanDoc* plan = newPlan(L"plan", L"first");
    const std::wstring own = m_folder / L"own.kvg";
    ASSERT_TRUE(plan->DoSave(own.c_str()));
    const std::wstring readOnly = planFile(L"locked.kvg", L"locked text");
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    const std::wstring noFolder = m_folder / L"missing\\x.kvg";
    const std::string lockedBytes = kvtest::readFileBytes(readOnly);

    for (const std::wstring& target : {readOnly, noFolder}) {
        m_services.m_messages.clear();
        EXPECT_EQ(runForResult(L"VBScript", L"On Error Resume Next : App.ActiveDocument.SaveAs \"" + target +
                                                L"\" : r = (Err.Number <> 0) & \"|\" & App.ActiveDocument.FullName"),
                  L"True|" + own)
            << narrow(target);
        CString message;
        message.Format(L"Save to %s failed.  File may be read-only.", target.c_str());
        EXPECT_TRUE(hasMessage(m_services, message)) << narrow(target);
    }
    EXPECT_EQ(kvtest::readFileBytes(readOnly), lockedBytes) << "untouched";

    EXPECT_EQ(runForResult(L"JScript", L"App.ActiveDocument.SaveAs('" + std::wstring(quoteJs((m_folder / L"renamed").c_str())) +
                                           L"'); var r = App.ActiveDocument.FullName;"),
              m_folder / L"renamed.kvg");
    EXPECT_NE(GetFileAttributesW((m_folder / L"renamed.kvg").c_str()), INVALID_FILE_ATTRIBUTES);

    // Its own file read-only: File Save warns in a box and the output window, and writes nothing.
    const std::wstring renamed = m_folder / L"renamed.kvg";
    SetFileAttributesW(renamed.c_str(), FILE_ATTRIBUTE_READONLY);
    m_services.m_messages.clear();
    plan->SetModifiedFlag();
    EXPECT_FALSE(plan->DoFileSave());
    CString warning;
    warning.Format(L"[box] \nWARNING: Did not save %s because existing file is read-only.", renamed.c_str());
    EXPECT_TRUE(hasMessage(m_services, warning));
    EXPECT_EQ(runForResult(L"VBScript", L"On Error Resume Next : App.ActiveDocument.Save : r = (Err.Number <> 0)"),
              L"True");
    SetFileAttributesW(renamed.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    capture(L"FailedSaves");
}

// Before start-up has finished, File Save goes to the command line's output path when one was
// given; without one the document keeps (and saves to) its own path.
TEST_F(BaseDocument, FileSaveDuringStartUpUsesOnlyANonEmptyOutputPath)
{
    const bool startedBefore = CiMoxelEngine::bStateStartupPost;
    CiMoxelEngine::bStateStartupPost = false;
    PlanDoc* plan = newPlan(L"plan", L"batch");
    const std::wstring own = m_folder / L"own.kvg";
    const std::wstring output = m_folder / L"output.kvg";
    ASSERT_TRUE(plan->DoSave(own.c_str()));
    DeleteFileW(own.c_str()); // File Save must write it again

    struct Case {
        const wchar_t* outputPath;
        std::wstring written;
    } cases[] = {{L"", own}, {output.c_str(), output}};
    for (const Case& c : cases) {
        m_services.m_outputFile = c.outputPath;
        EXPECT_TRUE(plan->DoFileSave()) << narrow(c.written);
        EXPECT_EQ(std::wstring(plan->GetPathName()), c.written);
        EXPECT_NE(GetFileAttributesW(c.written.c_str()), INVALID_FILE_ATTRIBUTES) << narrow(c.written);
    }
    CiMoxelEngine::bStateStartupPost = startedBefore;
    m_services.m_outputFile.Empty();
}

// Every SetModifiedFlag counts; the frame title follows only changes of the state.
TEST_F(BaseDocument, ModifiedFlagCountsEveryCallAndRetitlesOnChange)
{
    PlanDoc* plan = newPlan(L"plan");
    auto* frame = static_cast<PlanFrame*>(plan->GetFirstFrame());
    ASSERT_NE(frame, nullptr);
    const int counted = CiMoxelEngine::m_nDocsModified;
    const int titles = frame->m_nTitleUpdates;
    plan->SetModifiedFlag(TRUE);
    plan->SetModifiedFlag(TRUE);
    EXPECT_EQ(CiMoxelEngine::m_nDocsModified - counted, 2);
    EXPECT_EQ(frame->m_nTitleUpdates - titles, 1);
    EXPECT_EQ(runForResult(L"VBScript", L"r = App.ActiveDocument.Saved"), L"False");
    plan->SetModifiedFlag(FALSE);
    EXPECT_EQ(frame->m_nTitleUpdates - titles, 2);
    EXPECT_EQ(runForResult(L"VBScript", L"r = App.ActiveDocument.Saved"), L"True");
}

// A document closed by the user while a script holds it: the warning, the scripts stopped (which
// releases the script's reference), and the document deleted. A holder that does not let go keeps
// a closed document (no window, in no template, not listed) that goes with its last release.
TEST_F(BaseDocument, ClosingADocumentThatScriptsHold)
{
    const int alive = PlanDoc::s_nAlive;
    PlanDoc* plan = newPlan(L"plan", L"held");
    std::unique_ptr<ScriptHost> vbs = script(L"VBScript");
    ASSERT_EQ(vbs->run(L"Set d = App.ActiveDocument"), S_OK);
    m_services.m_onStop = [&] { vbs->close(); };
    plan->GetFirstFrame()->PostMessage(WM_CLOSE);
    pump();
    EXPECT_TRUE(hasMessage(m_services, L"Warning: Scripts have been reset to release an Active reference to plan.kvg."));
    EXPECT_EQ(m_services.m_nStops, 1);
    EXPECT_EQ(PlanDoc::s_nAlive, alive) << "deleted once the scripts let it go";
    EXPECT_EQ(openCount(), 0);

    m_services.m_onStop = nullptr;
    plan = newPlan(L"kept", L"still here");
    IDispatch* held = plan->GetIDispatch(TRUE);
    plan->GetFirstFrame()->PostMessage(WM_CLOSE);
    pump();
    EXPECT_EQ(m_services.m_nStops, 2);
    EXPECT_EQ(PlanDoc::s_nAlive, alive + 1);
    EXPECT_EQ(openCount(), 0);
    EXPECT_EQ(m_plans->GetFirstDocPosition(), nullptr);
    // Out of its template the name has no template extension any more.
    EXPECT_EQ(getById(held, 0x10001), L"kept") << "the holder still reaches a live object";
    held->Release();
    EXPECT_EQ(PlanDoc::s_nAlive, alive);
}

// Document.Close closes a modified document without a question; Visible hides the frame (the
// document stays open and counted) and shows it maximized again; the window members read and
// move the frame in screen coordinates.
TEST_F(BaseDocument, CloseVisibleAndTheFrameRectangle)
{
    PlanDoc* alpha = newPlan(L"alpha", L"alpha's text");
    alpha->SetModifiedFlag();
    PlanDoc* beta = newPlan(L"beta", L"beta's text");
    CFrameWnd* frame = beta->GetFirstFrame();
    frame->ShowWindow(SW_RESTORE);
    pump();

    RECT start;
    frame->GetWindowRect(&start);
    const std::wstring moved =
        runForResult(L"VBScript", L"Set d = App.ActiveDocument : d.Left = d.Left + 15 : d.Top = d.Top + 10 : "
                                  L"d.Width = 320 : d.Height = 210 : r = d.Left & \",\" & d.Top & \",\" & d.Width & "
                                  L"\",\" & d.Height");
    {
        RECT now;
        frame->GetWindowRect(&now);
        wchar_t text[64];
        swprintf(text, 64, L"%ld,%ld,%ld,%ld", now.left, now.top, now.right - now.left, now.bottom - now.top);
        EXPECT_EQ(moved, text) << "what the script read back is where the frame is, on the screen";
        EXPECT_EQ(now.left, start.left + 15);
        EXPECT_EQ(now.top, start.top + 10);
    }
    RECT rc;
    frame->GetWindowRect(&rc);
    EXPECT_EQ(rc.right - rc.left, 320);
    EXPECT_EQ(rc.bottom - rc.top, 210);
    capture(L"CloseVisible-moved");

    EXPECT_EQ(runForResult(L"JScript", L"var d = App.ActiveDocument; d.Visible = false; var r = d.Visible;"), L"False");
    EXPECT_FALSE(frame->IsWindowVisible());
    EXPECT_EQ(openCount(), 2) << "a hidden document is still open";
    EXPECT_EQ(runForResult(L"JScript", L"var d = App.ActiveDocument; d.Visible = true; var r = d.Visible;"), L"True");
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_TRUE(frame->IsZoomed());

    // Alpha (modified) closes through its Document object with no question.
    static_cast<CMDIChildWnd*>(alpha->GetFirstFrame())->MDIActivate();
    pump();
    const int boxes = KvModal::GetCount();
    EXPECT_EQ(runForResult(L"VBScript", L"Set d = App.ActiveDocument : n = d.Name : d.Close : r = n"), L"alpha.kvg");
    pump();
    EXPECT_EQ(KvModal::GetCount(), boxes);
    EXPECT_EQ(openCount(), 1);
    EXPECT_EQ(runForResult(L"VBScript", L"r = App.ActiveDocument.Name"), L"beta.kvg");
    capture(L"CloseVisible-after");
}

// Print prints the pages asked, as many copies as asked; without a printer, or with a page that
// is no number, it fails in the script. Print preview is not there and says so. RevertToSaved
// reads the saved file back; a document never saved has nothing to revert to.
TEST_F(BaseDocument, PrintPreviewAndRevertDoWhatTheySayOrFail)
{
    PlanDoc* plan = newPlan(L"plan", L"saved text");
    ASSERT_TRUE(plan->DoSave((m_folder / L"plan.kvg").c_str()));
    auto* view = static_cast<PlanView*>(plan->GetFirstView());

    struct Case {
        const wchar_t* call;
        bool printer;
        std::vector<UINT> pages;
        const wchar_t* result; // Err.Number, or a part of Err.Description
    } cases[] = {
        {L"d.Print 2, 3, 2", true, {2, 3, 2, 3}, L"0"},
        {L"d.Print", true, {1, 2, 3}, L"0"},
        {L"d.Print \"x\"", true, {}, L"65209"},
        {L"d.Print 3, 2", true, {}, L"65209"},
        {L"d.Print", false, {}, L"No printer"},
        {L"d.PrintPreview", true, {}, L"not implemented"},
    };
    for (const Case& c : cases) {
        view->m_pages.clear();
        PlanDoc::s_bPrinter = c.printer;
        std::wstring r = runForResult(L"VBScript", std::wstring(L"On Error Resume Next : Set d = App.ActiveDocument : ") +
                                                       c.call + L" : r = Err.Number & \"|\" & Err.Description");
        EXPECT_NE(r.find(c.result), std::wstring::npos) << narrow(c.call) << ": " << narrow(r);
        if (wcscmp(c.result, L"0") != 0) {
            EXPECT_NE(r.substr(0, 2), L"0|") << narrow(c.call) << " must fail";
        }
        EXPECT_EQ(view->m_pages, c.pages) << narrow(c.call);
    }

    plan->m_strText = L"changed";
    plan->SetModifiedFlag();
    EXPECT_EQ(runForResult(L"JScript", L"var d = App.ActiveDocument; d.RevertToSaved(); var r = d.Text + '|' + d.Saved;"),
              L"saved text|true");
    EXPECT_EQ(plan->GetPathName(), CString((m_folder / L"plan.kvg").c_str()));
    newPlan(L"fresh");
    EXPECT_NE(runForResult(L"VBScript", L"On Error Resume Next : App.ActiveDocument.RevertToSaved : r = Err.Number"),
              L"0");
    capture(L"PrintPreviewRevert");
}

// A document loaded through its IPersistFile runs as an automation call; the interface forwards
// the rest to the linking document's.
TEST_F(BaseDocument, PersistFileLoadRunsAsAnAutomationCall)
{
    const std::wstring path = planFile(L"loaded.kvg", L"from outside");
    PlanDoc* plan = newPlan(L"plan");
    IPersistFile* file = nullptr;
    ASSERT_EQ(plan->GetIDispatch(FALSE)->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    PlanDoc::s_nInterfaceCallsWhileLoading = -1;
    ASSERT_EQ(file->Load(path.c_str(), STGM_READ), S_OK);
    EXPECT_EQ(PlanDoc::s_nInterfaceCallsWhileLoading, 1);
    EXPECT_EQ(CiInterfaceTracker::m_nInterfaceCalls, 0);
    EXPECT_STREQ(plan->m_strText, L"from outside");
    EXPECT_EQ(file->IsDirty(), S_FALSE);
    LPOLESTR current = nullptr;
    EXPECT_EQ(file->GetCurFile(&current), S_OK);
    EXPECT_EQ(std::wstring(current ? current : L""), path);
    CoTaskMemFree(current);
    file->Release();
}

// A document made for a client keeps its first reference for the client: the client's release
// closes it; closed by the user while the client holds it, it waits for that release.
TEST_F(BaseDocument, ADocumentMadeForAClientLivesWithTheClientsReference)
{
    const int alive = PlanDoc::s_nAlive;
    CQSAppServices::s_bTemplateServerCreating = TRUE;
    auto* plan = static_cast<PlanDoc*>(m_plans->OpenDocumentFile(nullptr, FALSE));
    CQSAppServices::s_bTemplateServerCreating = FALSE;
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->m_bCreatedForAutomation, 1);
    EXPECT_EQ(openCount(), 1);
    plan->ExternalRelease(); // the client lets go
    pump();
    EXPECT_EQ(PlanDoc::s_nAlive, alive);
    EXPECT_EQ(openCount(), 0);

    CQSAppServices::s_bTemplateServerCreating = TRUE;
    plan = static_cast<PlanDoc*>(m_plans->OpenDocumentFile(nullptr, TRUE));
    CQSAppServices::s_bTemplateServerCreating = FALSE;
    ASSERT_NE(plan, nullptr);
    plan->GetFirstFrame()->PostMessage(WM_CLOSE);
    pump();
    EXPECT_EQ(openCount(), 0);
    EXPECT_EQ(PlanDoc::s_nAlive, alive + 1) << "the client's reference keeps it";
    plan->ExternalRelease();
    EXPECT_EQ(PlanDoc::s_nAlive, alive);
}

} // namespace
} // namespace doctest
