// The text documents in a real MDI frame: plain text opened and saved without loss, the drawing patch
// document merging a patch that the drawing engine made from two versions of a drawing (into a grid,
// into the drawing, validated), its checks of malformed lines, headers and changed bases, and the
// AutoCAD script document's header. Captures of the frame go to build/captures/.
#include "kvafx.h"
#include "FramePump.h"
#include "ProfileTestApp.h"

#include "CiDxRepo.h"
#include "CiMoxelAgentDwg.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "DxfFileAgent.h"
#include "EditDoc.h"
#include "EditDocIds.h"
#include "EditPatchDoc.h"
#include "EditScrDoc.h"
#include "GridCompare.h"
#include "MessageCapture.h"
#include "PATCHINFO.h"
#include "TestSupport.h"
#include "WindowCapture.h"
#include "ifu.h"
#include "kvcmdui.h"
#include "kvmodal.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// MFC looks up the menu, strings and other frame resources under these ids in LoadFrame and in the
// document templates, so the values must match the resources linked into the test program.
constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDR_TEXT = 204;
constexpr UINT IDR_PATCH = 205;
constexpr UINT IDR_SCRIPT = 206;

// The document templates create their child frames from the run-time class, which is why this
// otherwise empty class needs the DYNCREATE pair.
class ChildFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(ChildFrame)
};
IMPLEMENT_DYNCREATE(ChildFrame, CMDIChildWnd)

class TestApp : public kvtest::ProfileTestApp {
public:
    TestApp() : ProfileTestApp(L"editdoctest") {}
};

// A grid document as the program will have it: rows and columns, a modified flag, cell moves.
class TestGrid : public CiMoxelPatchGrid {
public:
    // Held by value and attached to no template or view. It supplies the title that TestHost
    // searches by and the address by which GridOf finds the grid again.
    CDocument doc;
    IRbl rows, cols;
    // A test sets this to play a user's edit; ReplaceRows clears it, as fresh contents count as
    // unmodified.
    bool modified = false;
    // The counter tells a reused grid from one left alone, and -1 in the cell fields means that
    // GotoCell has not been called yet.
    int replaced = 0, gotoColumn = -1, gotoRow = -1;

    CDocument* GetDocument() override { return &doc; }
    bool IsModified() override { return modified; }
    void ReplaceRows(IRbl* r, IRbl* c) override
    {
        rows.copy(*r);
        cols.copy(*c);
        modified = false;
        replaced++;
    }
    int FindVisibleColumn(const wchar_t* name) override
    {
        // The name is compared with item 1 of each column record, and the first match gives the
        // index. That index is what FindText and GotoCell take as their column.
        for (int i = 0; i < cols.count(); i++)
            if (CString(cols.getatk(i).find(1)) == name) return i;
        return -1;
    }
    bool FindText(const wchar_t* text, int column, int* row) override
    {
        // The cell must equal the text entirely, a part is not enough. The row is written only on
        // a match, so the caller's value survives a failed search.
        for (int i = 0; i < rows.count(); i++)
            if (CString(rows.getatk(i).nth(column, true)) == text) {
                *row = i;
                return true;
            }
        return false;
    }
    void GotoCell(int column, int row) override
    {
        gotoColumn = column;
        gotoRow = row;
    }
};

// Plays the program around the patch document: it supplies the drawing agent, finds open grids and
// creates new ones. PatchFixture installs it in CiMoxelPatchHost::s_pHost, through which the
// document's commands reach it.
class TestHost : public CiMoxelPatchHost {
public:
    CiMoxelAgent* agent = nullptr;
    // Owning the grids by pointer keeps a reference to one of them valid when a later push_back
    // moves the vector's storage; the merge test relies on that.
    std::vector<std::unique_ptr<TestGrid>> grids;
    // Empty unless a test sets it, so by default there is no project folder beside the patch's
    // own.
    CString project;

    CiMoxelAgent* FindAgent(const wchar_t* name) override
    {
        // Any other agent name gives null, so a command that asks for the wrong agent cannot pass
        // unnoticed.
        return CString(name) == L"CiMoxelAgentDwg" ? agent : nullptr;
    }
    CDocument* FindOpenDocument(const wchar_t* name) override
    {
        // Titles are compared without regard to case, and grids made by NewGrid are searched too.
        // That is how a second merge finds the grid of the first one.
        for (auto& g : grids)
            if (g->doc.GetTitle().CompareNoCase(name) == 0) return &g->doc;
        return nullptr;
    }
    CiMoxelPatchGrid* GridOf(CDocument* doc) override
    {
        for (auto& g : grids)
            if (&g->doc == doc) return g.get();
        return nullptr;
    }
    CiMoxelPatchGrid* NewGrid(const wchar_t* title, const IRb& agentRecord, const IRb& link) override
    {
        // The rows of a merge come from the patch and arrive later through ReplaceRows. The flag
        // has to be set already while the grid is being created, so it is checked here and not
        // after the command.
        EXPECT_TRUE(CiMoxelEngine::m_bNoAgentDataLoad) << "the new grid must not load through the agent";
        EXPECT_EQ(CString(agentRecord.find(3)), CString(L"CiMoxelAgentDwg"));
        EXPECT_FALSE(CString(link.find(2)).IsEmpty());
        grids.push_back(std::make_unique<TestGrid>());
        grids.back()->doc.SetTitle(title);
        return grids.back().get();
    }
    void ActivateDocument(CDocument*, bool) override {}
    CString ProjectFolder() override { return project; }
};

// Stands in for a menu item when a command's update handler is asked for its state. It records the
// answer, so no menu or button is needed.
struct UpdateProbe : CCmdUI {
    BOOL enabled = FALSE;
    void Enable(BOOL on) override
    {
        enabled = on;
        // DoUpdate looks at this flag after the handler has run. Left unset, it would take the
        // command for one without an update handler and call Enable again with whether a command
        // handler exists, turning a handler's FALSE into TRUE.
        m_bEnableChanged = TRUE;
    }
};

// The demonstration's comparison: what a patch leaves out by design is passed over.
std::vector<std::string> differences(const IRbl& rowsA, const IRbl& colsA, const IRbl& rowsB, const IRbl& colsB)
{
    // Several of these are DXF header variables that record a save, such as its time ($TDUPDATE),
    // its user ($LASTSAVEDBY) or its identity ($VERSIONGUID). Two drawings with the same objects
    // can differ in them, so a merge is not judged by them.
    static const std::vector<kvmain::Ignored> filtered = {
        {"TABLE", "70", ""}, {"CLASS", "91", ""}, {"STYLE", "42", ""},
        {"", "*", "$TDUPDATE"}, {"", "*", "$TDUUPDATE"}, {"", "*", "$TDUSRTIMER"}, {"", "*", "$VERSIONGUID"},
        {"", "*", "$FINGERPRINTGUID"}, {"", "*", "$LASTSAVEDBY"}, {"", "*", "$EXTMIN"}, {"", "*", "$EXTMAX"},
        {"", "*", "$CMATERIAL"}, {"", "*", "$INTERFEREOBJVS"}, {"", "*", "$INTERFEREVPVS"}, {"VPORT", "*", ""}};
    return kvmain::gridDiff(rowsA, colsA, rowsB, colsB, 20, filtered);
}

bool printed(const wchar_t* part)
{
    // A case-sensitive search for a part of any captured message. Messages pile up until a test
    // clears them, so clear first where an earlier command could have printed the same words.
    for (const CString& m : kvtest::MessageCapture::messages())
        if (m.Find(part) >= 0) return true;
    return false;
}

std::string joined()
{
    std::string all;
    // Converted to UTF-8 because the result is streamed into gtest's narrow failure messages.
    for (const CString& m : kvtest::MessageCapture::messages()) all += std::string(CW2A(m, CP_UTF8)) + "\n";
    return all;
}

// Builds the frame window and three document templates for each test and takes them down again.
// gtest makes a new fixture object per test, but static state such as the patch host and the
// engine's settings lives on, so whoever changes it must put it back.
struct DocFixture : ::testing::Test {
    TestApp app;
    CMDIFrameWnd* main = nullptr;
    // The application owns the templates once AddDocTemplate has taken them; these pointers are
    // only for opening new documents of a given kind.
    CMultiDocTemplate *texts = nullptr, *patches = nullptr, *scripts = nullptr;
    kvtest::TempFolder folder;
    std::unique_ptr<kvtest::MessageCapture> capture;

    void SetUp() override
    {
        // Registers the rich edit window class. It has to come before the first document opens, or
        // the control that holds the text could not be created.
        ASSERT_TRUE(AfxInitRichEdit5());
        // Captures from here on, so that messages printed while the frame and documents are set up
        // can be shown in failures.
        capture = std::make_unique<kvtest::MessageCapture>();
        texts = new CMultiDocTemplate(IDR_TEXT, RUNTIME_CLASS(CiMoxelEditDoc), RUNTIME_CLASS(ChildFrame),
                                      RUNTIME_CLASS(CiMoxelEditView));
        patches = new CMultiDocTemplate(IDR_PATCH, RUNTIME_CLASS(CiMoxelEditPatchDoc), RUNTIME_CLASS(ChildFrame),
                                        RUNTIME_CLASS(CiMoxelEditView));
        scripts = new CMultiDocTemplate(IDR_SCRIPT, RUNTIME_CLASS(CiMoxelEditScrDoc), RUNTIME_CLASS(ChildFrame),
                                        RUNTIME_CLASS(CiMoxelEditView));
        app.AddDocTemplate(texts);
        app.AddDocTemplate(patches);
        app.AddDocTemplate(scripts);
        // Allocated with new and not deleted here, because an MFC frame window deletes its own
        // object when its window is destroyed.
        main = new CMDIFrameWnd;
        ASSERT_TRUE(main->LoadFrame(IDR_MAINFRAME));
        // Must be set before the frame is closed: MFC closes the open documents with a frame only
        // if that frame is the application's main window.
        app.m_pMainWnd = main;
        main->MoveWindow(20, 20, 760, 480);
        main->ShowWindow(SW_SHOW);
        kvtest::pumpThroughFrames(main->m_hWnd);
    }
    void TearDown() override
    {
        // gtest runs TearDown even when an ASSERT in SetUp has failed, so the frame may be missing
        // here.
        if (main && main->GetSafeHwnd()) {
            kvtest::pumpThroughFrames(main->m_hWnd);
            CString name;
            // In a wide format string %S takes a narrow string, which is what gtest returns. The
            // test RebaseAgainstItselfIsRefused gives "editdoc-RebaseAgainstItselfIsRefused". The
            // fixture is not part of the name, so equal test names in two fixtures would share a
            // capture.
            name.Format(L"editdoc-%S", ::testing::UnitTest::GetInstance()->current_test_info()->name());
            kvtest::WindowCapture shot = kvtest::captureWindow(main->m_hWnd, name.GetString());
            EXPECT_FALSE(shot.path.empty());
        }
        KvModal::Install();
        // Closing the frame can ask whether to save a modified document. The answers are queued
        // beforehand, and No drops the edits a test has left behind.
        for (int i = 0; i < 8; i++) KvModal::Push(IDNO);
        // The frame object is gone once its window is destroyed, so main must not be used after
        // this.
        if (main && main->GetSafeHwnd()) main->SendMessage(WM_CLOSE);
        kvtest::pumpThroughFrames(nullptr);
        app.m_pMainWnd = nullptr;
        // The host is a member of the fixture that is about to die, and the static pointer would
        // outlive it. It is cleared after the close, as the documents may still use it until then.
        CiMoxelPatchHost::s_pHost = nullptr;
        capture.reset();
    }

    // Sent, not posted, so the handler has finished when this returns. The frame routes the
    // command to the active child's view and document, which means the document opened last
    // receives it. MFC asks the update handler first and drops a disabled command.
    void command(UINT id) { main->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    static CRichEditCtrl& ctrlOf(CiMoxelEditDoc* doc) { return *doc->GetEditCtrl(); }
    static std::wstring textOf(CiMoxelEditDoc* doc) { return doc->GetText().GetString(); }
    BOOL enabled(CCmdTarget* target, UINT id)
    {
        UpdateProbe probe;
        probe.m_nID = id;
        // TRUE makes DoUpdate disable a command that has no handler, so an id nobody handles reads
        // as disabled and not as an error.
        probe.DoUpdate(target, TRUE);
        return probe.enabled;
    }
    // Posts the text as keyboard messages, so that it passes through the message loop as typing
    // does and the control reports the change itself. The pump at the end handles the queue;
    // before it nothing has reached the document.
    void type(HWND hWnd, const wchar_t* text)
    {
        ::SetForegroundWindow(main->m_hWnd);
        ::SetFocus(hWnd);
        for (const wchar_t* p = text; *p; p++) {
            // A line break goes as a press of Return and everything else as a character message:
            // "alpha\nbeta" becomes five characters, one Return and four characters.
            if (*p == L'\n') {
                ::PostMessageW(hWnd, WM_KEYDOWN, VK_RETURN, 0x001C0001);
                ::PostMessageW(hWnd, WM_KEYUP, VK_RETURN, 0xC01C0001);
            } else {
                ::PostMessageW(hWnd, WM_CHAR, *p, 1);
            }
        }
        kvtest::pumpThroughFrames(main->m_hWnd);
    }
    // Replaces one line (0-based) of a document's text, as an edit would.
    static void replaceLine(CiMoxelEditDoc* doc, int line, const wchar_t* text)
    {
        CRichEditCtrl& ctrl = ctrlOf(doc);
        // LineLength wants a character position and not a line number, hence the start is passed.
        // The length leaves out the line end, so the replacement keeps the break and the numbers
        // of the following lines.
        int start = ctrl.LineIndex(line);
        ctrl.SetSel(start, start + ctrl.LineLength(start));
        ctrl.ReplaceSel(text, TRUE);
    }
    static int findLine(CiMoxelEditDoc* doc, const wchar_t* part)
    {
        CString line;
        // GetLine returns false past the last line, which ends the search. The result is 0-based
        // and can go straight to replaceLine.
        for (int i = 0; doc->GetLine(i, &line); i++)
            if (line.Find(part) >= 0) return i;
        return -1;
    }
};

// ---- Plain text -------------------------------------------------------------------------------------

TEST_F(DocFixture, TextFilesOpenAndSaveWithoutLoss)
{
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string file;
        std::wstring text;    // the document's text after opening
        std::string saved;    // the file after saving it unchanged
    };
    // Far past the control's default limit of 64K characters, which would cut the text.
    std::string longFile;
    std::wstring longText;
    // 5000 lines of 48 characters plus a number of one to four digits make 258,890 characters
    // before line ends, nearly four times the limit. The two-byte letter in each line makes byte
    // counts differ from character counts.
    for (int i = 0; i < 5000; i++) {
        std::string line = "line " + std::to_string(i) + " \xC3\xA4 " + std::string(40, 'x');
        longFile += line + "\r\n";
        longText += L"line " + std::to_wstring(i) + L" \u00E4 " + std::wstring(40, L'x') + L"\r\n";
    }
    // Opening turns line ends into CRLF and completes an unfinished last line; saving writes UTF-8
    // with a mark, whatever the file had. So the 8 bytes "one\r\ntwo" are saved as 13: the mark's
    // 3, then 5 for each line. The UTF-16 case passes its length of 10 because the bytes contain
    // NULs, at which a plain literal would end.
    Case cases[] = {
        {"long", longFile, longText, bom + longFile},
        {"no final line end", "one\r\ntwo", L"one\r\ntwo\r\n", bom + "one\r\ntwo\r\n"},
        {"LF line ends, BOM", bom + "a\nb\n", L"a\r\nb\r\n", bom + "a\r\nb\r\n"},
        {"empty", "", L"", bom},
        {"outside ASCII", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9D\x84\x9E\t\xD0\xB4\r\n",
         L"Gr\u00FC\u00DFe \u2713 \U0001D11E\t\u0434\r\n", bom + "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9D\x84\x9E\t\xD0\xB4\r\n"},
        {"UTF-16 with its mark", std::string("\xFF\xFE" "x\0\r\0\n\0\xE9\0", 10), L"x\r\n\u00E9\r\n", bom + "x\r\n\xC3\xA9\r\n"},
        {"text that looks like RTF", "{\\rtf1 plain}\n", L"{\\rtf1 plain}\r\n", bom + "{\\rtf1 plain}\r\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::wstring path = folder / (L"t" + std::to_wstring(n++) + L".qvt");
        ASSERT_TRUE(kvtest::writeFileBytes(path, c.file));
        // The application picks the template, and with it the document class, by the file's
        // extension. The cast below relies on .qvt leading to the plain text document.
        auto* doc = static_cast<CiMoxelEditDoc*>(app.OpenDocumentFile(path.c_str()));
        ASSERT_NE(doc, nullptr) << c.name << "\n" << joined();
        // Compared inside EXPECT_TRUE, so a failure in the long case does not print two texts of a
        // quarter of a million characters.
        EXPECT_TRUE(textOf(doc) == c.text) << c.name;
        EXPECT_FALSE(doc->IsModified()) << c.name << ": loading is no edit";
        EXPECT_TRUE(doc->OnSaveDocument(path.c_str())) << c.name;
        EXPECT_TRUE(kvtest::readFileBytes(path) == c.saved) << c.name;
        // Closes the child frame and deletes the document, so doc is dangling from here on.
        doc->OnCloseDocument();
        kvtest::pumpThroughFrames(main->m_hWnd);
    }
}

TEST_F(DocFixture, UndecodableTextIsRefusedAndTheFileStaysAsItWas)
{
    // Each case fails for its own reason: a lead byte without its continuation, a sequence cut
    // after two of three bytes, a NUL, half a UTF-16 unit, and a CR that decodes but would not
    // come back from the control as it went in. The reason is the part of the message that has to
    // name it.
    struct Case {
        const char* name;
        std::string file;
        const wchar_t* reason;
    } cases[] = {
        {"ANSI bytes", "caf\xE9\r\n", L"not UTF-8"},
        {"truncated sequence", "ok \xE2\x9C", L"not UTF-8"},
        {"NUL inside", std::string("a\0b\n", 4), L"NUL"},
        {"odd UTF-16", "\xFF\xFE" "a", L"odd number"},
        {"lone CR the editor would turn into a line end", "a\rb\r\n", L"unchanged"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::wstring path = folder / (L"bad" + std::to_wstring(n++) + L".qvt");
        ASSERT_TRUE(kvtest::writeFileBytes(path, c.file));
        // Without this the "Cannot open" of the previous case would satisfy the check for this
        // one.
        kvtest::MessageCapture::messages().clear();
        EXPECT_EQ(app.OpenDocumentFile(path.c_str()), nullptr) << c.name;
        EXPECT_TRUE(printed(L"Cannot open")) << c.name << "\n" << joined();
        EXPECT_TRUE(printed(c.reason)) << c.name << "\n" << joined();
        EXPECT_EQ(kvtest::readFileBytes(path), c.file) << c.name;
        kvtest::pumpThroughFrames(main->m_hWnd);
    }
    kvtest::MessageCapture::messages().clear();
    EXPECT_EQ(app.OpenDocumentFile((folder / L"missing.qvt").c_str()), nullptr);
    EXPECT_TRUE(printed(L"Cannot open ")) << joined();
}

TEST_F(DocFixture, TypingMarksTheDocumentAndLinesAreReadAndReached)
{
    // A null path makes a new, untitled document from this template.
    auto* doc = static_cast<CiMoxelEditDoc*>(texts->OpenDocumentFile(nullptr));
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->IsModified());
    CString line;
    // Accepts both answers for a new document, no first line at all or an empty one.
    EXPECT_FALSE(doc->GetLine(0, &line) && !line.IsEmpty());
    type(doc->GetEditView()->m_hWnd, L"alpha\nbeta gamma\n\tdelta");
    EXPECT_TRUE(doc->IsModified()) << "a typed change marks the document";
    // Typed text keeps its unfinished last line; the completing line end is added on opening, not
    // while editing.
    EXPECT_EQ(textOf(doc), std::wstring(L"alpha\r\nbeta gamma\r\n\tdelta"));

    struct Case {
        int line;
        bool found;
        const wchar_t* text;
    } lines[] = {{0, true, L"alpha"}, {1, true, L"beta gamma"}, {2, true, L"\tdelta"}, {3, false, L"?"}, {-1, false, L"?"}};
    for (const Case& c : lines) {
        // The placeholder shows that GetLine leaves the caller's string untouched when the line
        // does not exist, as for 3 and -1.
        CString got = L"?";
        EXPECT_EQ(doc->GetLine(c.line, &got), c.found) << c.line;
        EXPECT_EQ(got, CString(c.text)) << c.line;
    }
    long start = -1, end = -1;
    doc->GotoLine(2);
    ctrlOf(doc).GetSel(start, end);
    EXPECT_EQ(start, 6);
    doc->GotoLine(99); // past the end: the last line
    ctrlOf(doc).GetSel(start, end);
    EXPECT_EQ(start, 17);

    // Saved and set again, a prepared text does not mark the document; a save clears the mark.
    std::wstring path = folder / L"typed.qvt";
    EXPECT_TRUE(doc->OnSaveDocument(path.c_str()));
    EXPECT_FALSE(doc->IsModified());
    // Saving writes the text as it stands, without adding a line end after "delta".
    EXPECT_EQ(kvtest::readFileBytes(path), std::string("\xEF\xBB\xBF" "alpha\r\nbeta gamma\r\n\tdelta"));
    // A rich edit control can take text beginning with {\rtf for formatted input. Reading the same
    // characters back proves that they were set as plain text.
    EXPECT_TRUE(doc->SetValue(L"{\\rtf1 not rich}\r\nsecond\r\n"));
    EXPECT_EQ(doc->GetValue(), CString(L"{\\rtf1 not rich}\r\nsecond\r\n"));

    // Through an archive the text travels as UTF-8 too, and comes back whole; bytes that do not
    // decode are refused with an archive error and leave the text as it was.
    {
        CMemFile memory;
        {
            CArchive store(&memory, CArchive::store);
            ASSERT_TRUE(doc->SetValue(L"\u00E4\u20AC \U0001F600\r\n"));
            doc->Serialize(store);
            // Flushes the archive's buffer into the memory file; before that the bytes may not be
            // there to read.
            store.Close();
        }
        memory.SeekToBegin();
        // Puts a different text in place, so that a load which did nothing could not pass the
        // comparison below.
        ASSERT_TRUE(doc->SetValue(L"other\r\n"));
        {
            CArchive load(&memory, CArchive::load);
            doc->Serialize(load);
        }
        EXPECT_TRUE(textOf(doc) == L"\u00E4\u20AC \U0001F600\r\n");
        std::string ansi = "caf\xE9\r\n";
        // The memory file reads directly from the string's buffer, so ansi has to live as long as
        // bad and the archive over it.
        CMemFile bad(reinterpret_cast<BYTE*>(ansi.data()), (UINT)ansi.size());
        CArchive load(&bad, CArchive::load);
        bool refused = false;
        try {
            doc->Serialize(load);
        } catch (CArchiveException* e) {
            refused = true;
            // MFC throws its exceptions as pointers, and the code that catches one has to release
            // it.
            e->Delete();
        }
        EXPECT_TRUE(refused);
        EXPECT_TRUE(textOf(doc) == L"\u00E4\u20AC \U0001F600\r\n");
    }

    // Without a view there is no text and no line.
    CiMoxelEditDoc bare;
    EXPECT_FALSE(bare.GetLine(0, &line));
    EXPECT_FALSE(bare.SetValue(L"x"));
    EXPECT_TRUE(bare.GetText().IsEmpty());
}

// The go-to dialog, driven through its real window: the numbers typed, OK pressed.
TEST_F(DocFixture, GotoDialogKeepsAValidCellAndZeroesAnInvalidOne)
{
    // Rows and columns count from 1. A zero in either field makes both results 0: row 5 with
    // column 0 gives 0 and 0, not 5 and 0.
    struct Case {
        const wchar_t *row, *column;
        int wantRow, wantColumn;
    } cases[] = {{L"3", L"2", 3, 2}, {L"5", L"0", 0, 0}, {L"0", L"7", 0, 0}};
    // The timer procedure is a lambda without captures, as SetTimer needs a plain function
    // pointer, so it exchanges data with the test through statics.
    static const Case* current = nullptr;
    static bool rowFocused = false;
    for (const Case& c : cases) {
        current = &c;
        rowFocused = false;
        KvModal::Push(KvModal::answerShow);
        CiMoxelGotoDlg dialog(main);
        EXPECT_EQ(dialog.m_nRow, 1);
        EXPECT_EQ(dialog.m_nColumn, 1);
        ::SetTimer(main->m_hWnd, 77, 50, [](HWND owner, UINT, UINT_PTR id, DWORD) {
            // The timer ticks in the dialog's own modal loop and returns until the window is
            // visible. The focus is read before the fields are filled, and the click on OK is
            // posted so that this callback has returned before the dialog closes.
            HWND box = ::FindWindowW(nullptr, L"Go To");
            if (!box || !::IsWindowVisible(box)) return;
            ::KillTimer(owner, id);
            rowFocused = ::GetFocus() == ::GetDlgItem(box, IDC_GOTO_ROW);
            ::SetDlgItemTextW(box, IDC_GOTO_ROW, current->row);
            ::SetDlgItemTextW(box, IDC_GOTO_COLUMN, current->column);
            ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        });
        // Blocks until the timer above has pressed OK; the results are read from the members
        // afterwards.
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_TRUE(rowFocused) << "the row has the focus";
        EXPECT_EQ(dialog.m_nRow, c.wantRow) << c.row << "," << c.column;
        EXPECT_EQ(dialog.m_nColumn, c.wantColumn) << c.row << "," << c.column;
    }
}

// ---- Drawing patches --------------------------------------------------------------------------------

struct PatchFixture : DocFixture {
    // The host holds a bare pointer to this agent, so it has to outlive the last document that
    // could ask for it.
    std::unique_ptr<CiMoxelAgent> agent; // the engine's drawing agent while it lives
    TestHost host;
    std::wstring a, b, dwp;
    // The rows and columns of the edited drawing, filled in by makePatch. They are the expected
    // result of a correct merge.
    IRbl rowsB, colsB;

    // The derived fixture replaces the agent and the two drawings through these virtual functions,
    // while the patch itself is still made by DxfFileAgent.
    virtual std::unique_ptr<CiMoxelAgent> makeAgent() { return std::make_unique<DxfFileAgent>(); }
    // The two versions of the drawing: the base and the edited one.
    virtual std::wstring sourceA() { return kvtest::testData(L"tests\\edit\\docs\\plan-A.dxf"); }
    virtual std::wstring sourceB() { return kvtest::testData(L"tests\\edit\\docs\\plan-B.dxf"); }

    void SetUp() override
    {
        DocFixture::SetUp();
        agent = makeAgent();
        host.agent = agent.get();
        CiMoxelPatchHost::s_pHost = &host;
        a = folder / L"plan-A.dxf";
        b = folder / L"plan-B.dxf";
        dwp = folder / L"plan.dwp";
        // Tests work on copies in the temporary folder, because several of them delete, lock or
        // change the drawings.
        ASSERT_TRUE(CopyFileW(sourceA().c_str(), a.c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(sourceB().c_str(), b.c_str(), FALSE));
        ASSERT_TRUE(makePatch(a, b, dwp, &rowsB, &colsB));
    }
    bool makePatch(const std::wstring& from, const std::wstring& to, const std::wstring& patch, IRbl* rowsTo,
                   IRbl* colsTo)
    {
        const bool made = DxfFileAgent::writePatch(from.c_str(), to.c_str(), patch.c_str(), rowsTo, colsTo);
        EXPECT_TRUE(made) << joined();
        return made;
    }
    void TearDown() override
    {
        // The base class closes the frame and its documents first; only then may the agent go.
        DocFixture::TearDown();
        agent.reset();
    }
    CiMoxelEditPatchDoc* openPatch()
    {
        // The dynamic cast also checks that the .dwp file opened as a patch document. The result
        // can be null, so callers assert it before use.
        auto* doc = dynamic_cast<CiMoxelEditPatchDoc*>(app.OpenDocumentFile(dwp.c_str()));
        EXPECT_NE(doc, nullptr) << joined();
        kvtest::pumpThroughFrames(main->m_hWnd);
        return doc;
    }
    // Counts the message boxes recorded so far. Use KvModal::ClearRecords first where earlier ones
    // would disturb the count.
    int questions() { return KvModal::GetCount(); }
};

TEST_F(PatchFixture, MergeIntoAGridGivesTheEditedDrawingAndReusesTheUnmodifiedGrid)
{
    CiMoxelEditPatchDoc* doc = openPatch();
    ASSERT_NE(doc, nullptr);
    EXPECT_NE(findLine(doc, L"(drawing)"), -1) << "the engine's header shows in the editor";
    CStringArray lines;
    // With false the whole document is read; with true, as another test shows, reading stops at
    // the end of the header.
    ASSERT_TRUE(doc->ReadLines(&lines, false)) << joined();
    CStringArray file;
    ASSERT_TRUE(ifureadfile(&file, dwp.c_str(), true, false));
    // The control's lines: the file's, and the empty line after the last line end.
    ASSERT_EQ(lines.GetSize(), file.GetSize() + 1);
    for (INT_PTR i = 0; i < file.GetSize(); i++) EXPECT_EQ(lines[i], file[i]) << i;
    EXPECT_TRUE(lines[file.GetSize()].IsEmpty());

    command(ID_PATCH_MERGE_GRID);
    ASSERT_EQ(host.grids.size(), 1u) << joined();
    // Stays valid when another grid is added further down, as the vector holds pointers.
    TestGrid& grid = *host.grids[0];
    EXPECT_EQ(grid.doc.GetTitle(), CString(L"plan-merged"));
    EXPECT_EQ(grid.replaced, 1);
    std::vector<std::string> diffs = differences(rowsB, colsB, grid.rows, grid.cols);
    // The message operand is evaluated only on failure, so diffs[0] is not touched when the list
    // is empty.
    EXPECT_TRUE(diffs.empty()) << diffs[0];
    EXPECT_FALSE(printed(L"Could not apply")) << joined();

    // Again: the unmodified grid takes the rows; once edited, it is left alone.
    command(ID_PATCH_MERGE_GRID);
    EXPECT_EQ(host.grids.size(), 1u);
    EXPECT_EQ(grid.replaced, 2);
    // From now on the grid counts as edited by the user: the next merge must neither overwrite it
    // nor open a second one, so the counter stays at 2.
    grid.modified = true;
    command(ID_PATCH_MERGE_GRID);
    EXPECT_EQ(grid.replaced, 2);
    EXPECT_TRUE(printed(L"plan-merged already open.")) << joined();

    // A double-click on a record line goes to its object's row (column "5", the handle) in the open
    // grid of the drawing.
    int record = -1;
    CString line, key;
    // The header takes the first 12 lines, so the search begins at index 12. A record line starts
    // with a hexadecimal handle followed by a tab, and the text before the tab is the key.
    for (int i = 12; doc->GetLine(i, &line); i++)
        if (!line.IsEmpty() && iswxdigit(line[0]) && line.Find(L'\t') > 0) {
            record = i;
            key = line.Left(line.Find(L'\t'));
            break;
        }
    ASSERT_GE(record, 0);
    host.grids.push_back(std::make_unique<TestGrid>());
    TestGrid& drawingGrid = *host.grids.back();
    // The grid is found by its title: the patch names plan-B.dxf as its drawing, and the grid of
    // that drawing carries the same name with the ending dxg.
    drawingGrid.doc.SetTitle(L"plan-B.dxg");
    drawingGrid.rows.copy(rowsB);
    drawingGrid.cols.copy(colsB);
    int column = drawingGrid.FindVisibleColumn(L"5"), row = -1;
    ASSERT_GE(column, 0);
    ASSERT_TRUE(drawingGrid.FindText(key, column, &row)) << key.GetString();
    CRichEditCtrl& ctrl = ctrlOf(doc);
    // One character into the line, so that the caret and the click position worked out from it lie
    // within the key.
    int at = ctrl.LineIndex(record) + 1;
    ctrl.SetSel(at, at);
    CString got;
    EXPECT_TRUE(doc->GetLineKey(&got));
    EXPECT_EQ(got, key);
    // The double-click needs window coordinates, so they are taken from the character itself; the
    // small offset moves the point off the edge of its cell.
    CPoint point = ctrl.PosFromChar(at);
    HWND view = doc->GetEditView()->m_hWnd;
    ::PostMessageW(view, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(point.x + 2, point.y + 4));
    kvtest::pumpThroughFrames(main->m_hWnd);
    EXPECT_EQ(drawingGrid.gotoColumn, column);
    EXPECT_EQ(drawingGrid.gotoRow, row);
    EXPECT_EQ(questions(), 0);
}

TEST_F(PatchFixture, MergeIntoTheDrawingWritesItAndValidateLeavesItAlone)
{
    CiMoxelEditPatchDoc* doc = openPatch();
    ASSERT_NE(doc, nullptr);
    // Validation writes a temporary drawing: the drawing and the patch stay as they are.
    std::string drawingBefore = kvtest::readFileBytes(b), patchBefore = kvtest::readFileBytes(dwp);
    command(ID_PATCH_VALIDATE);
    EXPECT_FALSE(printed(L"Not validated")) << joined();
    EXPECT_EQ(kvtest::readFileBytes(b), drawingBefore);
    EXPECT_EQ(kvtest::readFileBytes(dwp), patchBefore);

    // Merging into the drawing writes the drawing that the header names (in the patch's folder: no
    // question), and the drawing read back is the edited one.
    EXPECT_TRUE(enabled(doc, ID_PATCH_MERGE));
    // With the drawing deleted, reading it back below can only succeed if the merge has written it
    // anew.
    ASSERT_TRUE(DeleteFileW(b.c_str()));
    command(ID_PATCH_MERGE);
    EXPECT_EQ(questions(), 0) << joined();
    EXPECT_TRUE(printed(L"Writing the merged drawing to ")) << joined();
    IRbl props, rows, cols;
    ASSERT_TRUE(DxfFileAgent::readDxf(b.c_str(), &props, &rows, &cols)) << joined();
    std::vector<std::string> diffs = differences(rowsB, colsB, rows, cols);
    EXPECT_TRUE(diffs.empty()) << diffs[0];
}

TEST_F(PatchFixture, ADrawingOutsideThePatchAndProjectFoldersIsWrittenOnlyWhenConfirmed)
{
    CiMoxelEditPatchDoc* doc = openPatch();
    ASSERT_NE(doc, nullptr);
    kvtest::TempFolder elsewhere;
    std::wstring outside = elsewhere / L"victim.dxf";
    ASSERT_TRUE(kvtest::writeFileBytes(outside, "keep me"));
    int line = findLine(doc, L"(drawing)");
    ASSERT_GE(line, 0);
    CString header;
    doc->GetLine(line, &header);
    // Only the path before the first tab is exchanged; what follows it, including the role
    // "(drawing)", stays, so the line is still recognised as the target.
    CString replaced = L"; " + CString(outside.c_str()) + header.Mid(header.Find(L'\t'));
    replaceLine(doc, line, replaced);

    // Forgets earlier questions so that the count of 1 and record 0 belong to this merge. The
    // answer must be queued before the command, which does not return until the question is
    // answered.
    KvModal::ClearRecords();
    KvModal::Push(IDNO);
    command(ID_PATCH_MERGE);
    ASSERT_EQ(questions(), 1) << joined();
    EXPECT_GE(KvModal::GetRecord(0).text.Find(outside.c_str()), 0) << "the question shows the target";
    EXPECT_EQ(kvtest::readFileBytes(outside), "keep me");

    // The project's folder is trusted like the patch's.
    host.project = elsewhere.path().c_str();
    KvModal::ClearRecords();
    // No answer is queued this time, since the target now lies in the project's folder and no
    // question is expected.
    command(ID_PATCH_MERGE);
    EXPECT_EQ(questions(), 0) << joined();
    EXPECT_NE(kvtest::readFileBytes(outside), "keep me");
}

TEST_F(PatchFixture, MalformedLinesAreReportedWithTheirLineNumbers)
{
    CiMoxelEditPatchDoc* doc = openPatch();
    ASSERT_NE(doc, nullptr);
    int count = ctrlOf(doc).GetLineCount();
    // The test replaces lines up to index 16, so the document must have at least 17.
    ASSERT_GT(count, 16);
    replaceLine(doc, 14, L"1G\tnot a handle");
    replaceLine(doc, 16, L"; 1G a comment is never a record");
    CStringArray lines;
    kvtest::MessageCapture::messages().clear();
    EXPECT_TRUE(doc->ReadLines(&lines, true)) << "the header read stops before the bad line";
    // The header's length, which is also why the bad line at index 14 does not disturb the header
    // read.
    EXPECT_EQ(lines.GetSize(), 12);
    EXPECT_FALSE(doc->ReadLines(&lines, false));
    EXPECT_TRUE(printed(L"(15) patch syntax error (count=1): 1G\tnot a handle")) << joined();

    replaceLine(doc, 15, L"abc\tlower-case key");
    kvtest::MessageCapture::messages().clear();
    EXPECT_FALSE(doc->ReadLines(&lines, false));
    EXPECT_TRUE(printed(L"(15) patch syntax error (count=1)")) << "a line beginning in lower case is no record line";

    command(ID_PATCH_MERGE_GRID);
    EXPECT_TRUE(printed(L"Could not apply patch.")) << joined();
    // A failed read has to end the merge before a grid is requested, so none may exist.
    EXPECT_TRUE(host.grids.empty());
}

TEST_F(PatchFixture, HeaderAndBaseChecksStopTheMergeBeforeAnythingIsWritten)
{
    CiMoxelEditPatchDoc* doc = openPatch();
    ASSERT_NE(doc, nullptr);
    // A base changed since the patch was made: asked first; No leaves everything.
    std::string baseBytes = kvtest::readFileBytes(a);
    // Two added lines are enough to change the file's hash, which the patch's header recorded when
    // the patch was made.
    ASSERT_TRUE(kvtest::writeFileBytes(a, baseBytes + "999\r\nchanged\r\n"));
    KvModal::ClearRecords();
    KvModal::Push(IDNO);
    command(ID_PATCH_MERGE_GRID);
    ASSERT_EQ(questions(), 1);
    EXPECT_GE(KvModal::GetRecord(0).text.Find(L"WARNING: The file has changed ("), 0);
    EXPECT_TRUE(host.grids.empty());
    // Restores the exact bytes, so that the next step fails for its own reason and not for a
    // changed hash.
    ASSERT_TRUE(kvtest::writeFileBytes(a, baseBytes));

    // A base that cannot be read stops the merge, rather than asking over an empty hash.
    HANDLE held = CreateFileW(a.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    KvModal::ClearRecords();
    kvtest::MessageCapture::messages().clear();
    command(ID_PATCH_MERGE_GRID);
    CloseHandle(held);
    EXPECT_TRUE(printed(L"Cannot read file: ")) << joined();
    EXPECT_EQ(questions(), 0);
    EXPECT_TRUE(host.grids.empty());

    // A path line of no known role stops every merge, quoting it.
    int line = findLine(doc, L"(base)");
    ASSERT_GE(line, 0);
    // The line keeps a path and a hash but lacks the role in its third field, so the merge cannot
    // tell what the path is for.
    replaceLine(doc, line, L"; C:\\somewhere\\plan-A.dxf\t(0123456)");
    kvtest::MessageCapture::messages().clear();
    command(ID_PATCH_MERGE_GRID);
    EXPECT_TRUE(printed(L"Cannot merge. Unexpected line in header: \r\n\r\nC:\\somewhere\\plan-A.dxf\r\n"))
        << joined();
    EXPECT_TRUE(host.grids.empty());
}

TEST_F(PatchFixture, ResolvedHeaderPathsAndNewPatches)
{
    // The leading semicolon and quotes are dropped, a relative name is joined to the folder with
    // exactly one backslash, and a full path ignores the folder. Semicolons inside the name vanish
    // too: ";plan;b.dxf" in C:\w gives C:\w\planb.dxf.
    struct Case {
        const wchar_t *text, *folder, *path;
    } cases[] = {
        {L"; plan.dxf\t(0123456)\t(base)", L"C:\\work\\", L"C:\\work\\plan.dxf"},
        {L"; \"D:\\x\\plan.dxf\"\t(drawing)", L"C:\\work", L"D:\\x\\plan.dxf"},
        {L";plan;b.dxf", L"C:\\w", L"C:\\w\\planb.dxf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CiMoxelEditPatchDoc::ResolveHeaderPath(c.text, c.folder), CString(c.path)) << c.text;

    auto* doc = static_cast<CiMoxelEditPatchDoc*>(patches->OpenDocumentFile(nullptr));
    ASSERT_NE(doc, nullptr);
    CString text = doc->GetText();
    // 22 characters are the semicolon, the space and the first 20 asterisks.
    EXPECT_EQ(text.Left(22), CString(L"; ****************************************************************************").Left(22));
    EXPECT_GE(text.Find(L"; Created with Korvane 3.2.1.15 on "), 0);
    // 11 characters: two line ends are 4, "; eof" is 5 and the last line end is 2.
    EXPECT_EQ(std::wstring(text.Right(11)), std::wstring(L"\r\n\r\n; eof\r\n"));
    EXPECT_FALSE(doc->IsModified());
    // Never saved: no rebase; a new patch is no patch to merge into a drawing.
    EXPECT_FALSE(enabled(doc, ID_PATCH_REBASE));
    EXPECT_FALSE(enabled(doc, ID_PATCH_MERGE));
}

TEST_F(PatchFixture, RebaseAgainstItselfIsRefused)
{
    CiMoxelEditPatchDoc* doc = openPatch();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(enabled(doc, ID_PATCH_REBASE));
    // The rebase takes the other patch's path from this static setting. It is emptied straight
    // after the command, or later commands in the same process would see it.
    CiMoxelEngine::m_sCommandFile = dwp.c_str();
    command(ID_PATCH_REBASE);
    CiMoxelEngine::m_sCommandFile.Empty();
    EXPECT_TRUE(printed(L"They are the same file.")) << joined();

    // Against another patch of the same base, the conflict listing's merge patch opens as a new
    // patch document named after this one.
    static CString title, type;
    static CStringArray made;
    CiMoxelAgent::GetManager()->m_pfnNewTextDocument = [](const wchar_t* kind, const CStringArray* lines,
                                                          const wchar_t* name) -> CDocument* {
        type = kind;
        title = name;
        made.Copy(*lines);
        // Null means that no document was created; the test is interested only in the kind, the
        // name and the lines it was handed.
        return nullptr;
    };
    std::wstring other = folder / L"other.dwp";
    ASSERT_TRUE(CopyFileW(dwp.c_str(), other.c_str(), FALSE));
    CiMoxelEngine::m_sCommandFile = other.c_str();
    command(ID_PATCH_REBASE);
    CiMoxelEngine::m_sCommandFile.Empty();
    EXPECT_EQ(type, CString(L"dwp")) << joined();
    EXPECT_EQ(title, CString(L"plan-merge"));
    PATCHINFO info;
    // Parses the lines that the rebase produced, which shows that they form a readable patch
    // header and not just some text.
    EXPECT_TRUE(CiMoxelDwgEngine::patchProperties(made, &info, false, true, false));
    EXPECT_GE(info.iRebase, 0) << "the other patch is named as the rebase";
}

// ---- Through the drawing agent ------------------------------------------------------------------------

// The patch document's commands reaching the drawing agent itself, over versions of a drawing that
// python3-ezdxf made: the base, and the base with one object moved.
struct DrawingAgentFixture : PatchFixture {
    // Found relative to the folder of the test binary, so the test does not depend on the current
    // directory.
    static std::wstring versions() { return kvtest::binFolder() + L"..\\tests\\griddoc-versions\\plan\\"; }
    std::unique_ptr<CiMoxelAgent> makeAgent() override { return std::make_unique<CiMoxelAgentDwg>(); }
    std::wstring sourceA() override { return versions() + L"A.dxf"; }
    std::wstring sourceB() override { return versions() + L"move.dxf"; }

    // Validation reads the written drawing back through the drawing library of AutoCAD's release
    // (the stand-in's) and keeps its check in the local repository root ("...\\KV\\"), all named by
    // the program's settings.
    void SetUp() override
    {
        // The base has to run first: it creates the patch and the temporary folder in which the KV
        // folder is made next.
        PatchFixture::SetUp();
        CreateDirectoryW((folder / L"KV").c_str(), nullptr);
        CiMoxelDwgEngine::sKvLocalCache = (folder / L"KV\\").c_str();
        savedConsole = CiMoxelDwgEngine::sAcCoreExe;
        CiMoxelDwgEngine::bDbx = 1;
        CiMoxelDwgEngine::sAcCoreExe = (kvtest::binFolder() + L"..\\acad-standin\\R26\\accoreconsole.exe").c_str();
    }
    void TearDown() override
    {
        // The documents close while the settings still hold. After that the static settings are
        // put back, or they would carry over into the tests that follow.
        PatchFixture::TearDown();
        CiMoxelDwgEngine::sKvLocalCache.Empty();
        CiMoxelDwgEngine::sAcCoreExe = savedConsole;
        CiMoxelDwgEngine::bDbx = 0;
    }
    CString savedConsole;
};

TEST_F(DrawingAgentFixture, MergeAndValidateWriteThroughTheAgentAndRebaseMakesAMergePatch)
{
    CiMoxelEditPatchDoc* doc = openPatch();
    ASSERT_NE(doc, nullptr);
    std::string drawingBefore = kvtest::readFileBytes(b);
    command(ID_PATCH_VALIDATE);
    EXPECT_FALSE(printed(L"Not validated")) << joined();
    EXPECT_FALSE(printed(L"not available")) << joined();
    EXPECT_EQ(kvtest::readFileBytes(b), drawingBefore) << "validation leaves the drawing alone";

    ASSERT_TRUE(DeleteFileW(b.c_str()));
    // Drops what the validation printed, so the check below judges the merge alone.
    kvtest::MessageCapture::messages().clear();
    command(ID_PATCH_MERGE);
    EXPECT_FALSE(printed(L"Not validated")) << joined();
    IRbl props, rows, cols;
    ASSERT_TRUE(DxfFileAgent::readDxf(b.c_str(), &props, &rows, &cols)) << joined();
    std::vector<std::string> diffs = differences(rowsB, colsB, rows, cols);
    EXPECT_TRUE(diffs.empty()) << diffs[0];

    // A second user's patch of the same base: the conflict listing opens as a merge patch.
    static CString title;
    static CStringArray made;
    CiMoxelAgent::GetManager()->m_pfnNewTextDocument = [](const wchar_t*, const CStringArray* lines,
                                                          const wchar_t* name) -> CDocument* {
        title = name;
        made.Copy(*lines);
        return nullptr;
    };
    std::wstring c = folder / L"plan-C.dxf", other = folder / L"other.dwp";
    ASSERT_TRUE(CopyFileW((versions() + L"recolour.dxf").c_str(), c.c_str(), FALSE));
    IRbl rowsC, colsC;
    // Made from the same base as the first patch, which is what lets the two be compared for
    // conflicts.
    ASSERT_TRUE(makePatch(a, c, other, &rowsC, &colsC));
    CiMoxelEngine::m_sCommandFile = other.c_str();
    command(ID_PATCH_REBASE);
    CiMoxelEngine::m_sCommandFile.Empty();
    EXPECT_EQ(title, CString(L"plan-merge")) << joined();
    PATCHINFO info;
    EXPECT_TRUE(CiMoxelDwgEngine::patchProperties(made, &info, false, true, false));
    EXPECT_GE(info.iRebase, 0);
    // The one question: the agent's own before it creates the drawing.
    ASSERT_EQ(questions(), 1) << joined();
    const KvModalRecord asked = KvModal::GetRecord(0);
    // Caption and text are joined so that the question is recognised by its title or by its
    // wording.
    const CString shown = asked.caption + L"|" + asked.text;
    EXPECT_TRUE(shown.Find(L"Confirm Write") >= 0 || shown.Find(L"create now") >= 0) << CStringA(shown).GetString();
}

// ---- AutoCAD scripts --------------------------------------------------------------------------------

TEST_F(DocFixture, ScriptHeaderNamesProgramAndDrawingAndEnablesRun)
{
    auto* doc = static_cast<CiMoxelEditScrDoc*>(scripts->OpenDocumentFile(nullptr));
    ASSERT_NE(doc, nullptr);
    EXPECT_GE(doc->GetText().Find(L"; Program: C:\\Program Files\\Autodesk\\AutoCAD 2023\\acad.exe\r\n"), 0);
    EXPECT_FALSE(doc->ReadHeader()) << "the template's header lines have a space after the semicolon";
    EXPECT_FALSE(enabled(doc, ID_SCR_RUN));

    // A script can run only if both a program and a drawing are named, and the placeholder
    // <choose> counts as no program. In the last case the Drawing line after "X" wins, so reading
    // goes on past ordinary lines and a later entry replaces an earlier one.
    struct Case {
        const wchar_t* text;
        bool runnable;
        const wchar_t *program, *drawing;
    } cases[] = {
        {L";Program: C:\\acad.exe\r\n;Drawing: plan.dwg\r\nLINE\r\n", true, L"C:\\acad.exe", L"plan.dwg"},
        {L";Program: <choose>\r\n;Drawing: plan.dwg\r\n", false, L"", L"plan.dwg"},
        {L";Program: C:\\acad.exe\r\nLINE\r\n", false, L"C:\\acad.exe", L""},
        {L";Drawing: a.dwg\r\n;Program: C:\\a.exe\r\nX\r\n;Drawing: b.dwg\r\n", true, L"C:\\a.exe", L"b.dwg"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(doc->SetValue(c.text));
        EXPECT_EQ(doc->ReadHeader(), c.runnable) << c.text;
        EXPECT_EQ(doc->m_sProgram, CString(c.program)) << c.text;
        EXPECT_EQ(doc->m_sDrawing, CString(c.drawing)) << c.text;
        EXPECT_EQ(enabled(doc, ID_SCR_RUN), c.runnable ? TRUE : FALSE) << c.text;
    }
}

// Run hands the saved script to the configured AutoCAD or its console (the stand-ins), whatever
// program the header names; an unsaved script is refused before anything starts.
TEST_F(DocFixture, RunStartsTheConfiguredAutoCadOnTheSavedScript)
{
    // These paths are static and shared with other tests; the last two lines of the test restore
    // them.
    const CString savedExe = CiMoxelDwgEngine::sAcExe, savedCore = CiMoxelDwgEngine::sAcCoreExe;
    const std::wstring standin = kvtest::binFolder() + L"..\\acad-standin\\R26\\";
    CiMoxelDwgEngine::sAcExe = (standin + L"acad.exe").c_str();
    CiMoxelDwgEngine::sAcCoreExe = (standin + L"accoreconsole.exe").c_str();
    ASSERT_TRUE(CopyFileW(kvtest::testData(L"tests\\edit\\docs\\plan-A.dxf").c_str(), (folder / L"plan.dxf").c_str(),
                          FALSE));
    // The ending of the named program decides between full AutoCAD and the console, but its folder
    // does not exist here: the executable started is the configured one.
    struct Case {
        const wchar_t* named; // what the header names: never started itself
        const wchar_t* output;
    } cases[] = {{L"C:\\Elsewhere\\acad.exe", L"full.dxf"}, {L"D:\\Other\\accoreconsole.exe", L"console.dxf"}};
    for (const Case& c : cases) {
        const std::wstring out = folder / c.output, script = folder / (std::wstring(c.output) + L".scr");
        // The script's third line, index 2, writes the drawing to out. The appearance of that file
        // is the proof that the script ran.
        const std::wstring text = L";Program: " + std::wstring(c.named) + L"\r\n;Drawing: plan.dxf\r\n_.DXFOUT \"" + out +
                                  L"\" _V 2018 16\r\nQUIT\r\n";
        ASSERT_TRUE(kvtest::writeFileBytes(script, std::string(CW2A(text.c_str(), CP_UTF8))));
        auto* doc = dynamic_cast<CiMoxelEditScrDoc*>(app.OpenDocumentFile(script.c_str()));
        ASSERT_NE(doc, nullptr) << joined();
        EXPECT_TRUE(enabled(doc, ID_SCR_RUN));
        kvtest::MessageCapture::messages().clear();
        command(ID_SCR_RUN);
        // The program runs in its own process after the command has returned, so the test polls
        // for the file, 300 times 100 ms or about 30 seconds at most.
        for (int i = 0; i < 300 && GetFileAttributesW(out.c_str()) == INVALID_FILE_ATTRIBUTES; i++)
            Sleep(100);
        EXPECT_NE(GetFileAttributesW(out.c_str()), INVALID_FILE_ATTRIBUTES) << c.output << "\n" << joined();
        EXPECT_TRUE(printed(L"it runs in the configured ")) << joined();
        EXPECT_FALSE(printed(L"Could not run")) << joined();

        // Edited and not saved: AutoCAD would run the old file, so nothing runs.
        DeleteFileW(out.c_str());
        // Changes the text in the editor only, so the document is modified and differs from the
        // script on disk. The output was deleted before, so a run of the old script would bring it
        // back.
        replaceLine(doc, 2, L"_.DXFOUT elsewhere.dxf _V 2018 16");
        command(ID_SCR_RUN);
        EXPECT_TRUE(printed(L"Please save the script and try again.")) << joined();
        doc->SetModifiedFlag(FALSE);
        doc->OnCloseDocument();
        kvtest::pumpThroughFrames(main->m_hWnd);
    }
    // Gives a process started by mistake a second to write its file before the test checks that
    // there is none.
    Sleep(1000);
    EXPECT_EQ(GetFileAttributesW((folder / L"full.dxf").c_str()), INVALID_FILE_ATTRIBUTES);
    CiMoxelDwgEngine::sAcExe = savedExe;
    CiMoxelDwgEngine::sAcCoreExe = savedCore;
}

} // namespace
