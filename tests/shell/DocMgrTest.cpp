// The document manager and its templates in a real MDI program under the desktop: types named by
// document name or extension, File New by type, by the type dialog (through the modal seam and
// shown for real) and for automation, opening by extension, by requested type, as a snapshot when
// nothing claims a file, packages, missing files, hidden opens kept out of the recent files, the
// DDE run requests, the file dialogs' filters and what a chosen filter asks, and the shell
// registration of the program's own types only. Saves build/captures/docmgr-<test>.bmp.
#include "DocMgrTestSupport.h"
#include "CiInterfaceTracker.h"
#include "CiMoxelScriptEditorDoc.h"
#include "DlgInput.h"
#include "Driver.h"
#include "EditDoc.h"
#include "CiMoxelMainFrameIds.h"

using namespace docmgrtest;

namespace {

// Adds only the closing picture and from(); the program, the manager and the helpers used below
// come from the base fixture.
class DocMgrTest : public DocMgrFixture {
protected:
    void TearDown() override
    {
        capture(L"docmgr");
        DocMgrFixture::TearDown();
    }
    // The template's resource id a document came from, 0 for none.
    static UINT from(CDocument* doc) { return doc && doc->GetDocTemplate() ? doc->GetDocTemplate()->m_nIDResource : 0; }
};

TEST_F(DocMgrTest, TypeWordsNameTemplates)
{
    // A type word may be a document name or an extension, in either case, but the extension goes
    // without its dot: ".qvt" finds nothing. Packages ("qvz") have no template of their own.
    const struct {
        const wchar_t* type;
        UINT id;
    } cases[] = {
        {L"Text", IDR_DM_TEXT},          {L"qvt", IDR_DM_TEXT},         {L"QVJ", IDR_DM_JAVASCRIPT},
        {L"javascript", IDR_DM_JAVASCRIPT}, {L"KVG", IDR_DM_SNAPSHOT}, {L"Drawing database snapshot", IDR_DM_SNAPSHOT},
        {L"scr", IDR_DM_SCRIPT},         {L".qvt", 0},                  {L"qvz", 0},
        {L"", 0},                        {L"dwg", 0},
    };
    for (const auto& c : cases) {
        CDocTemplate* t = m_mgr->FindTemplateByType(c.type);
        // No template counts as id 0, which lets found and not found share one table.
        EXPECT_EQ(c.id, t ? t->m_nIDResource : 0u) << CStringA(c.type).GetString();
    }
}

TEST_F(DocMgrTest, MatchByExtensionAndRequestedType)
{
    // MatchDocType reports an already open document through this argument; none is open here, so
    // only its answer matters.
    CDocument* open = nullptr;
    auto match = [&](UINT id, const wchar_t* path) { return (int)tmpl(id)->MatchDocType(path, open); };
    EXPECT_EQ(CDocTemplate::yesAttemptNative, match(IDR_DM_TEXT, L"C:\\a\\notes.QVT"));
    EXPECT_EQ(CDocTemplate::yesAttemptNative, match(IDR_DM_SNAPSHOT, L"C:\\a\\old.qv")) << "the earlier snapshot extension";
    EXPECT_EQ(CDocTemplate::noAttempt, match(IDR_DM_TEXT, L"C:\\a\\old.qv"));
    EXPECT_EQ(CDocTemplate::noAttempt, match(IDR_DM_TEXT, L"C:\\a\\notes.txt"));
    // A requested type narrows the match but lends no extension: the text template gives up its
    // own .qvt, and the Basic one still declines it. Opening any file as the requested type is the
    // work of OpenDocumentFile, tested further down.
    m_mgr->m_strNewType = L"qvb";
    EXPECT_EQ(CDocTemplate::noAttempt, match(IDR_DM_TEXT, L"C:\\a\\notes.qvt")) << "the request names another template";
    EXPECT_EQ(CDocTemplate::noAttempt, match(IDR_DM_BASIC, L"C:\\a\\notes.qvt"));
    EXPECT_EQ(CDocTemplate::yesAttemptNative, match(IDR_DM_BASIC, L"C:\\a\\run.qvb"));
}

TEST_F(DocMgrTest, FileNewByTypeTitleAndUnknownType)
{
    // A request goes in through the manager's fields and the result comes back in m_pNewDocument.
    // Both stay until ResetNewRequest, so each step has to reset before the next request.
    m_mgr->m_strNewType = L"qvt";
    m_mgr->OnFileNew();
    CDocument* text = m_mgr->m_pNewDocument;
    EXPECT_EQ((UINT)IDR_DM_TEXT, from(text));
    EXPECT_TRUE(text && visible(text));
    m_mgr->ResetNewRequest();
    EXPECT_EQ(nullptr, m_mgr->m_pNewDocument);

    // A JavaScript document is made in its language.
    m_mgr->m_strNewType = L"JavaScript";
    m_mgr->OnFileNew();
    auto* js = DYNAMIC_DOWNCAST(CiMoxelScriptEditorDoc, m_mgr->m_pNewDocument);
    ASSERT_NE(nullptr, js);
    // The type word alone sets the language; nothing else in the request names it.
    EXPECT_EQ(CiMoxelScriptEditorDoc::eJScript, js->m_nLanguage);
    m_mgr->ResetNewRequest();

    // A title already open makes nothing.
    m_mgr->m_strNewType = L"kvg";
    m_mgr->m_strNewTitle = L"Site";
    m_mgr->OnFileNew();
    CDocument* site = m_mgr->m_pNewDocument;
    ASSERT_NE(nullptr, site);
    EXPECT_EQ(CString(L"Site"), site->GetTitle());
    const int before = openCount();
    // Only the result is cleared, not the whole request: the second OnFileNew has to see the same
    // type and title, and a null afterwards then proves that it made nothing.
    m_mgr->m_pNewDocument = nullptr;
    m_mgr->OnFileNew();
    EXPECT_EQ(nullptr, m_mgr->m_pNewDocument);
    EXPECT_EQ(before, openCount());
    m_mgr->ResetNewRequest();

    m_mgr->m_strNewType = L"bogus";
    m_mgr->OnFileNew();
    // Still the count taken before the repeated title, so neither of the two refused requests has
    // left a document behind.
    EXPECT_EQ(before, openCount());
    EXPECT_TRUE(printed(L"ERROR: Unknown document type bogus. [box] [pane]"));
}

// A grid's patch text is made as a new text document named after the grid: the grid ("Site", whose
// name is Site.kvg) being open must not stop it; an open Site.dwp does.
TEST_F(DocMgrTest, TextDocumentNamedAfterAnOpenGridIsMadeWithItsExtension)
{
    m_mgr->m_strNewType = L"kvg";
    m_mgr->m_strNewTitle = L"Site";
    m_mgr->OnFileNew();
    ASSERT_NE(nullptr, m_mgr->m_pNewDocument);
    // Without the reset, the grid's type and title would still stand in the request when the text
    // document is made.
    m_mgr->ResetNewRequest();

    CStringArray lines;
    lines.Add(L"; Drawing patch v1.0");
    lines.Add(L"; eof");
    CDocument* patch = m_app.NewTextDocument(L"dwp", &lines, L"Site");
    ASSERT_NE(nullptr, patch) << "no patch document beside the grid of the same name";
    EXPECT_EQ((UINT)IDR_DM_PATCH, from(patch));
    // GetDocName(TRUE) includes the extension. Names are compared in this full form, which is why
    // Site.kvg and Site.dwp can be open together.
    EXPECT_EQ(CString(L"Site.dwp"), static_cast<CiMoxelDoc*>(patch)->GetDocName(TRUE));
    // Each line gets its own line end, the last one too.
    EXPECT_EQ(CString(L"; Drawing patch v1.0\r\n; eof\r\n"), static_cast<CiMoxelEditDoc*>(patch)->GetValue());
    const int before = openCount();
    // The same call again now meets an open document of the same full name and answers null
    // without making a second one.
    EXPECT_EQ(nullptr, m_app.NewTextDocument(L"dwp", &lines, L"Site")) << "Site.dwp is open";
    EXPECT_EQ(before, openCount());
}

TEST_F(DocMgrTest, FileNewAsksTheTypeUnlessAutomationDrives)
{
    // The dialog lists the templates in order: the fifth is the text type.
    KvModal::Push(KV_NEWTYPE_ITEM(4));
    // The pushed answer stands in for the user: index 4, counted from 0, is the fifth line of the
    // dialog.
    m_mgr->OnFileNew();
    EXPECT_EQ((UINT)IDR_DM_TEXT, from(m_mgr->m_pNewDocument));
    // The seam keeps a record of each dialog: its resource id in flags and the listed types in
    // text. Find answering 0 means that the text begins with these two lines.
    ASSERT_EQ(1, KvModal::GetCount());
    EXPECT_EQ((UINT)AFX_IDD_NEWTYPEDLG, KvModal::GetRecord(0).flags);
    EXPECT_EQ(0, KvModal::GetRecord(0).text.Find(L"Drawing database snapshot (*.kvg)\nKorvane Basic (*.qvb)\n"));

    const int before = openCount();
    m_mgr->ResetNewRequest();
    // Cancelling leaves no document and no result, just as if nothing had been asked for.
    KvModal::Push(IDCANCEL);
    m_mgr->OnFileNew();
    EXPECT_EQ(before, openCount());
    EXPECT_EQ(nullptr, m_mgr->m_pNewDocument);

    // While an interface call runs nobody is asked: the first type.
    {
        // The tracker marks an interface call as running for as long as it lives, so the block
        // keeps it to this one OnFileNew.
        CiInterfaceTracker call;
        m_mgr->OnFileNew();
    }
    // Still the two dialogs from before, the chosen one and the cancelled one; the third File New
    // opened none.
    EXPECT_EQ(2, KvModal::GetCount());
    EXPECT_EQ((UINT)IDR_DM_SNAPSHOT, from(m_mgr->m_pNewDocument));
}

TEST_F(DocMgrTest, NewTypeDialogShownAndChosen)
{
    // This answer lets the real dialog appear instead of replacing it, so something has to work it
    // from inside: the driver below.
    KvModal::Push(KvModal::answerShow);
    CNewTypeDlg shownDlg(nullptr, m_main);
    // The manager's own list.
    struct Access : CiMoxelDocManager {
        // The derived type serves only to reach the manager's template list; it adds no data of
        // its own.
        static CPtrList* list(CiMoxelDocManager* m) { return &static_cast<Access*>(m)->m_templateList; }
    };
    shownDlg.m_pList = Access::list(m_mgr);
    std::vector<std::wstring> items;
    bool timedOut = false;
    INT_PTR result;
    {
        // DoModal does not return until the dialog closes, so the step must be set up before it
        // and runs while it is open. It answers false until the dialog is shown.
        kvtest::Driver driver({
            [&] {
                if (!griddlgtest::shown(shownDlg)) return false;
                HWND list = griddlgtest::item(shownDlg.m_hWnd, AFX_IDC_LISTBOX);
                items = griddlgtest::listLines(list);
                griddlgtest::expectCaptured(shownDlg.m_hWnd, L"docmgr-newtype-dialog");
                // Chosen by its text, so the test does not depend on the position. LB_SETCURSEL
                // sends the dialog no selection message.
                SendMessageW(list, LB_SETCURSEL,
                             SendMessageW(list, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)L"Korvane JavaScript (*.qvj)"), 0);
                // The click is posted, not sent, so this step can finish before the dialog begins
                // to close.
                kvtest::postClick(griddlgtest::item(shownDlg.m_hWnd, IDOK));
                return true;
            },
        });
        result = shownDlg.DoModal();
        // Has to be read here, as the driver ends with this block.
        timedOut = driver.timedOut();
    }
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(IDOK, result);
    // The six document types only; packages and "All Files" belong to the file dialogs.
    EXPECT_EQ(6u, items.size());
    EXPECT_EQ(tmpl(IDR_DM_JAVASCRIPT), shownDlg.m_pSelectedTemplate) << "each item carries its template";
}

// The typed open commands show their own type as the open dialog's chosen file type (read from
// the real dialog's type box).
TEST_F(DocMgrTest, TypedOpenCommandsChooseTheirType)
{
    const std::pair<UINT, const wchar_t*> cases[] = {
        {ID_FILE_OPENPATCH, L"Drawing patch (*.dwp)"},
        {ID_FILE_OPENSQL, L"Script (*.scr)"},
    };
    for (const auto& [command, expected] : cases) {
        std::wstring chosen;
        KvModal::Push(KvModal::answerShow);
        bool timedOut = false;
        {
            // Set up before the command, because OnCmdMsg comes back only after the dialog has
            // closed.
            kvtest::Driver driver({[&] {
                // Before the dialog is up, the active window may be none or one without a type
                // box; the step then answers false.
                HWND dialog = ::GetActiveWindow();
                HWND types = dialog ? ::GetDlgItem(dialog, 0x470) : nullptr; // the file type box (cmb1)
                if (!types || !::IsWindowVisible(dialog)) return false;
                wchar_t text[128] = {};
                ::GetWindowTextW(types, text, 128);
                // The text is copied out while the dialog exists, and only then is Cancel posted
                // to it.
                chosen = text;
                ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                return true;
            }});
            // Sends the command the way a menu choice would, so the application's own handler
            // makes the request and clears it again.
            m_app.OnCmdMsg(command, CN_COMMAND, nullptr, nullptr);
            timedOut = driver.timedOut();
        }
        EXPECT_FALSE(timedOut) << command;
        EXPECT_EQ(std::wstring(expected), chosen) << command;
        EXPECT_TRUE(m_mgr->m_strNewType.IsEmpty()) << "the request is reset after the dialog";
    }
}

TEST_F(DocMgrTest, OpenByExtensionTypeAndAsSnapshot)
{
    const std::wstring notes = file(L"notes.qvt", "some notes\r\n");
    // No type is requested here, so the extension .qvt alone picks the text template.
    CDocument* doc = m_mgr->OpenDocumentFile(notes.c_str());
    EXPECT_EQ((UINT)IDR_DM_TEXT, from(doc));
    EXPECT_EQ(doc, m_mgr->m_pNewDocument);
    // The quotes are taken off before the path is compared. The same pointer comes back, so no
    // second document is made.
    EXPECT_EQ(doc, m_mgr->OpenDocumentFile((L"\"" + notes + L"\"").c_str())) << "quoted, already open";
    m_mgr->ResetNewRequest();

    // A requested type opens any file as that type.
    const std::wstring readme = file(L"readme.txt", "read me\r\n");
    m_mgr->m_strNewType = L"qvt";
    // The text template would decline .txt by itself; the requested type overrides that.
    EXPECT_EQ((UINT)IDR_DM_TEXT, from(m_mgr->OpenDocumentFile(readme.c_str())));
    m_mgr->ResetNewRequest();

    // Nothing claims ".xyz" (no template, no agent): a drawing snapshot under another name.
    const std::wstring odd = file(L"site.xyz", "plan of the site");
    // The request was reset just before. Otherwise the type left over from the last open would
    // decide, and the fallback would not be reached.
    CDocument* opened = m_mgr->OpenDocumentFile(odd.c_str());
    auto* snap = DYNAMIC_DOWNCAST(SnapDoc, opened);
    // The cast is the check that the file became a snapshot document; the text shows that its
    // contents were really read.
    ASSERT_NE(nullptr, snap);
    EXPECT_EQ(CString(L"plan of the site"), snap->m_strText);
}

TEST_F(DocMgrTest, PackagesAndMissingFilesOpenNothing)
{
    const int before = openCount();
    const std::wstring pack = file(L"tools.qvz", "not really a package");
    // A package goes to its own dialog and not to a template. Cancelling that gives null, like a
    // failed open, so the record is what tells the two apart.
    KvModal::Push(IDCANCEL);
    EXPECT_EQ(nullptr, m_mgr->OpenDocumentFile(pack.c_str()));
    ASSERT_EQ(1, KvModal::GetCount());
    EXPECT_EQ(CString(L"CiMoxelPackageOpenDlg"), KvModal::GetRecord(0).text);
    EXPECT_TRUE(printed(L"Package"));
    EXPECT_EQ(before, openCount());

    // The path is only put together and the file never created. Two messages are expected: the
    // cause, then the open that failed.
    const std::wstring gone = m_folder / L"gone.qvt";
    EXPECT_EQ(nullptr, m_mgr->OpenDocumentFile(gone.c_str()));
    EXPECT_TRUE(printed(L"File not found: " + gone));
    EXPECT_TRUE(printed(L"Could not open " + gone + L"."));
    EXPECT_EQ(before, openCount());
    EXPECT_EQ(nullptr, m_mgr->m_pNewDocument);
}

TEST_F(DocMgrTest, HiddenOpensStayOutOfRecentFiles)
{
    const std::wstring quiet = file(L"quiet.qvt", "quiet\r\n");
    const std::wstring loud = file(L"loud.qvt", "loud\r\n");
    // Hidden is part of the request, so it would apply to the second file as well if
    // ResetNewRequest did not come between the two.
    m_mgr->m_bHidden = 1;
    CDocument* hidden = m_mgr->OpenDocumentFile(quiet.c_str());
    m_mgr->ResetNewRequest();
    CDocument* shown = m_mgr->OpenDocumentFile(loud.c_str());
    ASSERT_TRUE(hidden && shown);
    // Handles the waiting messages first, so that visibility is judged after the windows have
    // settled.
    pump();
    EXPECT_FALSE(visible(hidden));
    EXPECT_TRUE(visible(shown));
    ASSERT_NE(nullptr, m_app.m_pRecentFileList);
    // Entry 0 is the newest. The hidden file was opened first, so the loop looks through the whole
    // list for it and not just at the top.
    EXPECT_EQ(0, (*m_app.m_pRecentFileList)[0].CompareNoCase(loud.c_str()));
    for (int i = 0; i < m_app.m_pRecentFileList->GetSize(); i++)
        EXPECT_NE(0, (*m_app.m_pRecentFileList)[i].CompareNoCase(quiet.c_str()));
}

TEST_F(DocMgrTest, DdeRunRequests)
{
    const std::wstring run = file(L"go.qvt", "go\r\n");
    const std::wstring runq = file(L"goquiet.qvt", "quiet\r\n");
    // The path stands in quotes inside the brackets, as the shell's DDE commands have it.
    // OnDDECommand takes a writable buffer, hence GetBuffer here and ReleaseBuffer after it.
    CString command = L"[run(\"" + CString(run.c_str()) + L"\")]";
    EXPECT_TRUE(m_mgr->OnDDECommand(command.GetBuffer()));
    command.ReleaseBuffer();
    // Unlike a direct OpenDocumentFile, where the caller resets, the command clears its own
    // request. The hidden flag below is checked for the same reason.
    EXPECT_EQ(0, m_mgr->m_nRunMode) << "the request is reset after the command";
    command = L"[runq(\"" + CString(runq.c_str()) + L"\")]";
    EXPECT_TRUE(m_mgr->OnDDECommand(command.GetBuffer()));
    command.ReleaseBuffer();
    EXPECT_EQ(0, m_mgr->m_bHidden);
    pump();
    CDocument* loud = nullptr;
    CDocument* quiet = nullptr;
    CDocTemplate* text = tmpl(IDR_DM_TEXT);
    // Finds both documents by path among those of the text template, whichever was opened last.
    for (POSITION pos = text->GetFirstDocPosition(); pos;) {
        CDocument* d = text->GetNextDoc(pos);
        if (d->GetPathName().CompareNoCase(run.c_str()) == 0) loud = d;
        if (d->GetPathName().CompareNoCase(runq.c_str()) == 0) quiet = d;
    }
    ASSERT_TRUE(loud && quiet) << "\"[runq\" is not taken for \"[run\" with a stray q";
    EXPECT_TRUE(visible(loud));
    EXPECT_FALSE(visible(quiet));
}

TEST_F(DocMgrTest, FilterEntriesAndChosenEntry)
{
    // Parallel arrays: entry i has its description in desc and its pattern in pat.
    CStringArray desc, pat;
    CString def;
    auto joined = [&] {
        std::wstring s;
        for (INT_PTR i = 0; i < desc.GetSize(); i++) s += std::wstring(desc[i]) + L"|" + std::wstring(pat[i]) + L"|";
        return s;
    };
    // TRUE asks for the open dialog: the templates in order, then packages, then all files. The
    // default extension comes without a dot.
    m_mgr->BuildFilterEntries(TRUE, nullptr, desc, pat, def);
    EXPECT_EQ(L"Drawing database snapshot (*.kvg)|*.kvg|Korvane Basic (*.qvb)|*.qvb|Korvane JavaScript (*.qvj)|*.qvj|"
              L"Script (*.scr)|*.scr|Korvane Text (*.qvt)|*.qvt|Drawing patch (*.dwp)|*.dwp|"
              L"Korvane Package Files (*.qvz)|*.qvz|All Files (*.*)|*.*|",
              joined());
    EXPECT_EQ(CString(L"kvg"), def);

    const struct {
        const wchar_t* type;
        const wchar_t* expected;
    } saves[] = {
        {L"qvb", L"Korvane Basic (*.qvb)|*.qvb|VBScript Files (*.vbs)|*.vbs|All Files (*.*)|*.*|"},
        {L"qvj", L"Korvane JavaScript (*.qvj)|*.qvj|JScript Files (*.js)|*.js|All Files (*.*)|*.*|"},
        {L"Text", L"Korvane Text (*.qvt)|*.qvt|Script Files (*.scr)|*.scr|Drawing patch Files (*.dwp)|*.dwp|"
                  L"All Files (*.*)|*.*|"},
        {L"dwp", L"Drawing patch (*.dwp)|*.dwp|All Files (*.*)|*.*|"},
    };
    // For saving, the list depends on the requested type: that type first, then the plain formats
    // that go with it. The same arrays are passed each time without being emptied, so the method
    // has to start them afresh.
    for (const auto& s : saves) {
        m_mgr->m_strNewType = s.type;
        m_mgr->BuildFilterEntries(FALSE, nullptr, desc, pat, def);
        EXPECT_EQ(s.expected, joined()) << CStringA(s.type).GetString();
    }
    m_mgr->ResetNewRequest();

    // The chosen entry decides, not the file's extension: a.txt with the text entry asks for
    // "qvt". "All Files" names no type, so the earlier request stands.
    m_mgr->ApplyChosenFilter(L"Korvane Text (*.qvt)", L"C:\\x\\a.txt");
    EXPECT_EQ(CString(L"qvt"), m_mgr->m_strNewType);
    m_mgr->ApplyChosenFilter(L"Korvane Package Files (*.qvz)", L"C:\\x\\a.bin");
    EXPECT_EQ(CString(L"qvz"), m_mgr->m_strNewType);
    m_mgr->ApplyChosenFilter(L"All Files (*.*)", L"C:\\x\\a.bin");
    EXPECT_EQ(CString(L"qvz"), m_mgr->m_strNewType) << "all files changes nothing";

    // The open dialog through the seam: OK keeps the first entry, which asks for a snapshot.
    m_mgr->ResetNewRequest();
    // The name goes in and comes out through the same variable; OK through the seam leaves it
    // unchanged.
    CString name = L"C:\\x\\plan.bin";
    KvModal::Push(IDOK);
    EXPECT_TRUE(m_mgr->DoPromptFileName(name, AFX_IDS_OPENFILE, 0, TRUE, nullptr));
    EXPECT_EQ(CString(L"C:\\x\\plan.bin"), name);
    EXPECT_EQ(CString(L"kvg"), m_mgr->m_strNewType);
    KvModal::Push(IDCANCEL);
    EXPECT_FALSE(m_mgr->DoPromptFileName(name, AFX_IDS_OPENFILE, 0, TRUE, nullptr));
}

// Data files open as new snapshots linked to their agent: the one agent that reads the extension, or
// the agent of the open dialog's chosen entry (also after another agent's entry was chosen); the
// new document reads the request while it is made.
TEST_F(DocMgrTest, DataFilesOpenThroughTheirAgents)
{
    // AddHead puts the newest agent first, so load order is the list read from its tail. The
    // dialog entries checked below follow load order, with the Survey Reader ahead of the Level
    // Book.
    m_app.m_agents.AddHead(new SurveyAgent);
    m_app.m_agents.AddHead(new LevelAgent); // loaded second
    // What the request held while a document was being made: the agent's name, the path, and the
    // pattern of the chosen entry.
    struct Seen {
        CString agent, request1, request3;
    };
    // Static, because the hook is a plain function pointer and its lambda cannot capture. Being
    // static it outlives the test, so it is cleared first.
    static std::vector<Seen> seen;
    seen.clear();
    // Called while the new document is being made. The values are copied at once, since the
    // agent's properties are gone from the request by the time OpenDocumentFile returns.
    CiMoxelMultiDocTemplate::s_pfnInitNewFromRequest = [](CDocument* doc, CiMoxelDocManager* manager) {
        if (!doc->IsKindOf(RUNTIME_CLASS(SnapDoc))) return false;
        seen.push_back({manager->m_pConnectorProperties ? CString((CStringW)manager->m_pConnectorProperties->find(3))
                                                        : CString(L"<none>"),
                        manager->m_strRequest1, manager->m_strRequest3});
        return true;
    };

    // One agent reads ".lvb".
    const std::wstring book = file(L"north.lvb", "levels");
    CDocument* doc = m_mgr->OpenDocumentFile(book.c_str());
    EXPECT_TRUE(doc && doc->IsKindOf(RUNTIME_CLASS(SnapDoc)));
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(CString(L"LevelAgent"), seen[0].agent);
    EXPECT_EQ(CString(book.c_str()), seen[0].request1);
    EXPECT_EQ(nullptr, m_mgr->m_pConnectorProperties) << "the agent's link is not left in the request";
    m_mgr->ResetNewRequest();

    // The open dialog lists every agent's types in load order after the package entry.
    CStringArray desc, pat;
    CString def;
    m_mgr->BuildFilterEntries(TRUE, nullptr, desc, pat, def);
    // Six types, the package entry at index 6, three agent entries at 7 to 9, and all files at 10.
    ASSERT_EQ(11, desc.GetSize());
    EXPECT_EQ(CString(L"Survey Reader - Survey files (*.svy)"), desc[7]);
    EXPECT_EQ(CString(L"Level Book - Level books (*.lvb)"), desc[8]);
    EXPECT_EQ(CString(L"Level Book - Surveys (*.svy)"), desc[9]);
    EXPECT_EQ(CString(L"*.svy"), pat[9]);

    // Two agents read ".svy": the entry chosen decides, the later choice over the earlier.
    const std::wstring survey = file(L"east.svy", "survey");
    // The Survey Reader's entry is chosen first and then the Level Book's. Both have the pattern
    // *.svy, so only the agent's name recorded below shows that the second choice replaced the
    // first.
    m_mgr->ApplyChosenFilter(desc[7], survey.c_str());
    m_mgr->ApplyChosenFilter(desc[9], survey.c_str());
    EXPECT_EQ(CString(L"*.svy"), m_mgr->m_strRequest3);
    doc = m_mgr->OpenDocumentFile(survey.c_str());
    EXPECT_TRUE(doc && doc->IsKindOf(RUNTIME_CLASS(SnapDoc)));
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(CString(L"LevelAgent"), seen[1].agent);
    EXPECT_EQ(CString(survey.c_str()), seen[1].request1);
    EXPECT_EQ(CString(L"*.svy"), seen[1].request3);
    m_mgr->ResetNewRequest();
    m_mgr->ApplyChosenFilter(desc[7], survey.c_str());
    // The same file is open already, yet the other agent is asked for. The third record proves
    // that a document was really made and the open one not handed back.
    CDocument* again = m_mgr->OpenDocumentFile(survey.c_str());
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ(CString(L"SurveyAgent"), seen[2].agent);
    EXPECT_NE(doc, again) << "a new snapshot linked to the other agent";
}

// A recent linked grid opens with its connections whole: the recent list keeps them without their
// passwords, and the protected store gives them back for the agent that opens it.
TEST_F(DocMgrTest, RecentLinkedGridOpensWithItsPasswordsBack)
{
    m_app.m_agents.AddHead(new LevelAgent);
    const CString gridConnection = L"Provider=SQLOLEDB;User ID=ann;Password=s3cret;Data Source=srv";
    const CString linkConnection = L"Provider=MSDASQL;Extended Properties=\"Driver={SQLite3};PWD=p;w\"";
    const std::wstring book = file(L"north.kvg", "levels");
    // Properties are written as id and value pairs closed by a 0. Id 3 is the agent's name and id
    // 5 the connection, and the hook below looks them up by these numbers.
    IRb connector(3, L"LevelAgent", 5, gridConnection.GetString(), 0);
    IRbl links;
    // Here the password sits inside the quoted Extended Properties, so taking it out and putting
    // it back has to cope with nested quoting.
    links.append(IRb(5, linkConnection.GetString(), 0));
    links.append(IRb(1, L"Orders", 0));
    m_app.AddToRecentFileList(book.c_str(), false, &connector, &links);
    // The connection is kept as a profile string under the file's path. It must be there, but
    // without the grid's password.
    const CString stored = m_app.GetProfileString(L"Recent File List Grid", book.c_str());
    ASSERT_FALSE(stored.IsEmpty());
    ASSERT_EQ(-1, stored.Find(L"s3cret"));
    // The menu command below opens entry 0, so the test makes sense only if this file is on top.
    ASSERT_EQ(0, (*m_app.m_pRecentFileList)[0].CompareNoCase(book.c_str()));

    static CString seenGrid, seenLink;
    seenGrid.Empty();
    seenLink.Empty();
    // Reads the request through the application services instead of the manager passed in, and
    // copies the values while the document is being made.
    CiMoxelMultiDocTemplate::s_pfnInitNewFromRequest = [](CDocument*, CiMoxelDocManager*) {
        const CQSAppServices::NewRequest& request = CQSAppServices::Get()->Request();
        if (request.pConnectorProperties) seenGrid = (CStringW)request.pConnectorProperties->find(5);
        if (request.pLinkProperties) seenLink = (CStringW)request.pLinkProperties->find(5);
        return true;
    };
    EXPECT_TRUE(m_app.OnCmdMsg(ID_FILE_MRU_FILE1, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(1, openCount());
    // Whole strings are compared, so a password put back in another place or with other quoting
    // would fail too.
    EXPECT_EQ(gridConnection, seenGrid);
    EXPECT_EQ(linkConnection, seenLink);
}

// A run request's script document becomes the application's run document.
TEST_F(DocMgrTest, RunRequestMakesTheRunDocument)
{
    const std::wstring script = moduleFile(L"run.qvb", L"Sub Main\r\nEnd Sub\r\n", false);
    // Run mode is part of the request: it turns an ordinary open of a script into one that also
    // sets the application's run document.
    m_mgr->m_nRunMode = 1;
    CDocument* doc = m_mgr->OpenDocumentFile(script.c_str());
    ASSERT_TRUE(doc && doc->IsKindOf(RUNTIME_CLASS(CiMoxelScriptEditorDoc)));
    EXPECT_EQ(doc, m_app.m_pOpenedDoc);
    // Cleared by hand, so that the check after the text file speaks of that file alone.
    m_app.m_pOpenedDoc = nullptr;
    m_mgr->ResetNewRequest();
    const std::wstring text = file(L"plain.qvt", "text");
    // Run mode does not stop a text file from opening; it just does not become the run document.
    m_mgr->m_nRunMode = 1;
    EXPECT_NE(nullptr, m_mgr->OpenDocumentFile(text.c_str()));
    EXPECT_EQ(nullptr, m_app.m_pOpenedDoc) << "only a script runs";
}

// The registry as the shell sees it.
CString keyDefault(const wchar_t* path, const wchar_t* value = nullptr)
{
    HKEY key = nullptr;
    // A missing key and a key without the value give different markers, so a test can tell them
    // from a value that is there but empty.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return L"<missing>";
    wchar_t buffer[1024] = L"";
    // One character less than the buffer, which starts zeroed; text stored without a terminator
    // still ends inside it.
    DWORD size = sizeof buffer - sizeof(wchar_t), type = 0;
    LONG r = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? CString(buffer) : CString(L"<no value>");
}

void setKeyDefault(const wchar_t* path, const wchar_t* text)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr));
    // The size is in bytes and includes the terminator: "Other.Patch" has 11 characters and takes
    // 24 bytes.
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), (DWORD)((wcslen(text) + 1) * 2));
    RegCloseKey(key);
}

TEST_F(DocMgrTest, ShellRegistrationOfTheProgramsOwnTypes)
{
    const wchar_t* ids[] = {L"tarnwick.korvane.grid", L"tarnwick.korvane.Basic", L"tarnwick.korvane.JavaScript",
                            L"tarnwick.korvane.Text", L"tarnwick.korvane.patch", L"SCRFile"};
    const wchar_t* exts[] = {L".kvg", L".qvb", L".qvj", L".qvt", L".dwp", L".scr"};
    // Run before and after the test: leftovers would upset the checks for missing keys, and the
    // snapshot and patch types outlast unregistering.
    auto clean = [&] {
        for (const wchar_t* k : ids) RegDeleteTreeW(HKEY_CLASSES_ROOT, k), RegDeleteKeyW(HKEY_CLASSES_ROOT, k);
        for (const wchar_t* k : exts) RegDeleteTreeW(HKEY_CLASSES_ROOT, k), RegDeleteKeyW(HKEY_CLASSES_ROOT, k);
    };
    clean();
    // Another program owns ".dwp"; the script type is the system's.
    setKeyDefault(L".dwp", L"Other.Patch");
    m_mgr->RegisterShellFileTypes(TRUE);
    wchar_t program[MAX_PATH] = L"";
    // The open command is expected to name the running program, here the test itself, in quotes.
    GetModuleFileNameW(nullptr, program, MAX_PATH);

    EXPECT_EQ(CString(L"Korvane Text"), keyDefault(L"tarnwick.korvane.Text"));
    EXPECT_EQ(CString(L"tarnwick.korvane.Text"), keyDefault(L".qvt"));
    // The shell puts the file's path in place of %1, giving a command of the kind OnDDECommand
    // takes.
    EXPECT_EQ(CString(L"[open(\"%1\")]"), keyDefault(L"tarnwick.korvane.Text\\shell\\open\\ddeexec"));
    EXPECT_EQ(CString(L"\"") + program + L"\" /dde", keyDefault(L"tarnwick.korvane.Text\\shell\\open\\command"));
    // NullFile must exist with an empty text; a missing value would read "<no value>".
    EXPECT_EQ(CString(L""), keyDefault(L".qvt\\ShellNew", L"NullFile"));
    EXPECT_EQ(CString(L"<missing>"), keyDefault(L"SCRFile")) << "the system's script type is left alone";
    EXPECT_EQ(CString(L"<missing>"), keyDefault(L".scr"));
    EXPECT_EQ(CString(L"Other.Patch"), keyDefault(L".dwp")) << "an extension of another program stays its";
    // The program's own patch type is registered even though the extension still points to the
    // other program.
    EXPECT_EQ(CString(L"Drawing patch"), keyDefault(L"tarnwick.korvane.patch"));

    m_mgr->UnregisterShellFileTypes();
    for (const wchar_t* gone : {L"tarnwick.korvane.Basic", L"tarnwick.korvane.JavaScript", L"tarnwick.korvane.Text",
                                L".qvb", L".qvj", L".qvt"})
        EXPECT_EQ(CString(L"<missing>"), keyDefault(gone)) << CStringA(gone).GetString();
    // Only the "Korvane" types go: the snapshot and patch types stay registered.
    EXPECT_EQ(CString(L"Drawing database snapshot"), keyDefault(L"tarnwick.korvane.grid"));
    // Extension and type go or stay together: .kvg still leads to a type that exists.
    EXPECT_EQ(CString(L"tarnwick.korvane.grid"), keyDefault(L".kvg"));
    EXPECT_EQ(CString(L"Other.Patch"), keyDefault(L".dwp"));
    clean();
}

} // namespace
