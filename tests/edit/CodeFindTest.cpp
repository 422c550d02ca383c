// The code editor's find, replace and options dialogs over real windows, driven with posted
// keyboard and button messages while they run modally; a capture of each goes to build/captures/.
#include "QSEditCtrl.h"
#include "QSEditDlgIds.h"
#include "QSEditOptionsDlg.h"
#include "QSEditState.h"
#include "QSFindDlg.h"
#include "QSReplaceDlg.h"
#include "DialogDriver.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace dlgtest;

// The script is queued before DoModal because DoModal blocks until the dialog closes; it then runs
// inside the modal loop. Each script must therefore end by closing the box, or the test hangs
// here. The result is the id the dialog closed with.
INT_PTR runDialog(CDialog& dialog, std::function<void(HWND)> script)
{
    whenDialogShows(std::move(script));
    return dialog.DoModal();
}

// Copies the list in order into a vector, so that one EXPECT_EQ compares length, order and texts
// together.
std::vector<std::wstring> history(const CStringArray& list)
{
    std::vector<std::wstring> all;
    for (INT_PTR i = 0; i < list.GetSize(); i++) all.emplace_back(list[i].GetString());
    return all;
}

// The checks are EXPECT and not ASSERT: capture runs in the middle of a script, which must still
// reach the click that closes the dialog.
void capture(HWND box, const wchar_t* name)
{
    kvtest::WindowCapture shot = kvtest::captureWindow(box, name);
    EXPECT_FALSE(shot.blank) << "capture " << name;
    EXPECT_FALSE(shot.path.empty());
}

// The find state and both histories are shared by the whole process. A test that counts or
// compares entries calls this first, or texts typed by an earlier test would appear in its lists.
void resetFindState()
{
    QSEDITSTATE::Get() = QSEDITSTATE();
    QSGetFindHistory().RemoveAll();
    QSGetReplaceHistory().RemoveAll();
}

} // namespace

// The list grows as abc; x, abc; abc, x; then the empty text is skipped, and ABC goes in front as
// an entry of its own because case counts. Only the third argument lets an empty text in.
TEST(FindStateTest, HistoryKeepsEachTextOnceMostRecentFirst)
{
    CStringArray list;
    for (const wchar_t* text : {L"abc", L"x", L"abc", L"", L"ABC"}) QSAddToHistory(list, text);
    EXPECT_EQ((std::vector<std::wstring>{L"ABC", L"abc", L"x"}), history(list));
    QSAddToHistory(list, L"", true); // an empty replacement (a deletion) is remembered
    EXPECT_EQ(L"", history(list).front());
}

// Find Next and Mark All close with their ids and keep the text in the history; an empty text
// closes as cancelled.
TEST(FindDialogTest, ClosesWithTheButtonAndKeepsTheHistory)
{
    resetFindState();
    // Two entries stand in the history before the first dialog opens, so the combo lists at least
    // two texts in all three cases.
    QSAddToHistory(QSGetFindHistory(), L"older");
    QSAddToHistory(QSGetFindHistory(), L"abc");
    struct Case {
        const wchar_t* typed;
        int button;
        INT_PTR result;
    } cases[] = {{L"abc", IDC_QS_FINDNEXT, IDC_QS_FINDNEXT}, {L"word", IDC_QS_MARKALL, IDC_QS_MARKALL},
                 {L"", IDC_QS_FINDNEXT, IDCANCEL}};
    bool first = true;
    for (const Case& c : cases) {
        CQSFindDlg dialog;
        // Each case ends with Up chosen (0), yet the next new dialog must start at 1 again: the
        // direction does not carry over from one dialog to the next.
        EXPECT_EQ(1, dialog.m_nDirection);
        int listed = -1;
        INT_PTR result = runDialog(dialog, [&](HWND box) {
            listed = (int)::SendDlgItemMessageW(box, IDC_QS_FINDTEXT, CB_GETCOUNT, 0, 0);
            typeInto(box, IDC_QS_FINDTEXT, c.typed);
            click(box, IDC_QS_MATCHCASE);
            click(box, IDC_QS_UP);
            if (first) capture(box, L"codefind-find-dialog");
            first = false;
            click(box, c.button);
        });
        EXPECT_EQ(c.result, result) << c.button;
        // The window is gone by now, so these values come from the dialog's members. They must
        // hold what was typed and clicked even in the third case, which closes as cancelled.
        EXPECT_EQ(std::wstring(c.typed), dialog.m_strFind.GetString());
        EXPECT_TRUE(dialog.m_bMatchCase);
        EXPECT_EQ(0, dialog.m_nDirection);
        EXPECT_GE(listed, 2);
    }
    // The seeding leaves abc, older. Typing abc again changes nothing, word goes in front, and the
    // empty text adds no entry.
    EXPECT_EQ((std::vector<std::wstring>{L"word", L"abc", L"older"}), history(QSGetFindHistory()));
}

// A stand-in for the control: answers the replace dialog's requests from a script.
struct FindTarget {
    HWND wnd = nullptr;
    CWnd object;
    // The wParam of every find request, which is the id of the button clicked, in order of
    // arrival.
    std::vector<WPARAM> requests;
    // Used up from the front, one per request; once it is empty every further request is answered
    // FALSE.
    std::vector<BOOL> answers;

    static LRESULT CALLBACK proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        // A window procedure has no this, so the object is looked up in the window's user data. It
        // is still null for the messages sent during CreateWindowW, which go to DefWindowProcW.
        auto* self = reinterpret_cast<FindTarget*>(::GetWindowLongPtrW(wnd, GWLP_USERDATA));
        if (self && msg == CQSEditCtrl::GetFindMessage()) {
            self->requests.push_back(wp);
            EXPECT_NE(0, lp);
            BOOL answer = self->answers.empty() ? FALSE : self->answers.front();
            if (!self->answers.empty()) self->answers.erase(self->answers.begin());
            return answer;
        }
        return DefWindowProcW(wnd, msg, wp, lp);
    }
    FindTarget()
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KvFindTarget";
        // The result is ignored because a later FindTarget in the same process registers the name
        // again; that call fails, and the first registration goes on serving.
        RegisterClassW(&wc);
        wnd = CreateWindowW(L"KvFindTarget", L"find target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200,
                            nullptr, nullptr, wc.hInstance, nullptr);
        ::SetWindowLongPtrW(wnd, GWLP_USERDATA, (LONG_PTR)this);
        // Attach only ties the handle to the CWnd that is handed to the dialog; it does not
        // subclass the window, so proc still gets the messages.
        object.Attach(wnd);
    }
    // Detach comes first so that the CWnd no longer owns the handle when its own destructor runs,
    // and the window is destroyed just once, here.
    ~FindTarget()
    {
        object.Detach();
        DestroyWindow(wnd);
    }
};

// The default button follows the control's answers; Selection scope leaves only Replace All.
TEST(ReplaceDialogTest, DefaultButtonFollowsTheAnswersAndTheScope)
{
    resetFindState();
    QSAddToHistory(QSGetReplaceHistory(), L"bb");
    FindTarget target;
    // One answer for each request below: Find Next succeeds, Replace finds nothing more, Replace
    // All succeeds.
    target.answers = {TRUE, FALSE, TRUE};
    CQSReplaceDlg dialog(&target.object);
    dialog.m_bSelectionAvailable = TRUE;
    struct Seen {
        bool findDefault, replaceDefault, closeDefault;
    };
    std::vector<Seen> seen;
    // Each call adds one row to seen, so the order of the calls in the script must match the rows
    // of want.
    auto look = [&](HWND box) {
        seen.push_back({isDefault(box, IDC_QS_FINDNEXT), isDefault(box, IDC_QS_REPLACE), isDefault(box, IDCANCEL)});
    };
    CString replaceShown;
    bool selectionScope[3]{};
    INT_PTR result = runDialog(dialog, [&](HWND box) {
        wchar_t text[32] = L"";
        ::GetDlgItemTextW(box, IDC_QS_REPLACETEXT, text, 32);
        replaceShown = text;
        look(box);                           // at start: Find Next
        typeInto(box, IDC_QS_FINDTEXT, L"a");
        click(box, IDC_QS_FINDNEXT);         // found: Replace
        look(box);
        click(box, IDC_QS_REPLACE);          // not found: Close
        look(box);
        typeInto(box, IDC_QS_FINDTEXT, L"ab"); // a change of the text: Find Next again
        look(box);
        click(box, IDC_QS_SELECTION);
        selectionScope[0] = enabled(box, IDC_QS_FINDNEXT);
        selectionScope[1] = enabled(box, IDC_QS_REPLACE);
        selectionScope[2] = isDefault(box, IDC_QS_REPLACEALL);
        capture(box, L"codefind-replace-dialog");
        click(box, IDC_QS_REPLACEALL);
        // None of the three watched buttons is the default here, although the target answered
        // TRUE: in Selection scope a success does not move the default to Replace.
        look(box);
        click(box, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_EQ(L"bb", replaceShown);
    EXPECT_EQ((std::vector<WPARAM>{IDC_QS_FINDNEXT, IDC_QS_REPLACE, IDC_QS_REPLACEALL}), target.requests);
    ASSERT_EQ(5u, seen.size());
    const bool want[5][3] = {{true, false, false}, {false, true, false}, {false, false, true}, {true, false, false},
                             {false, false, false}};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(want[i][0], seen[i].findDefault) << "step " << i;
        EXPECT_EQ(want[i][1], seen[i].replaceDefault) << "step " << i;
        EXPECT_EQ(want[i][2], seen[i].closeDefault) << "step " << i;
    }
    EXPECT_FALSE(selectionScope[0]);
    EXPECT_FALSE(selectionScope[1]);
    EXPECT_TRUE(selectionScope[2]);
    EXPECT_EQ(1, dialog.m_nScope);
    // The text is remembered when a request is made: a with the first click, once only despite the
    // second, then ab with Replace All.
    EXPECT_EQ((std::vector<std::wstring>{L"ab", L"a"}), history(QSGetFindHistory()));
}

// Opened with a selection over lines the scope is Selection; without a selection it cannot be.
TEST(ReplaceDialogTest, StartsWithTheScopeTheSelectionAllows)
{
    // The last row asks for Selection scope with no selection available: the dialog must drop the
    // request, disable the choice and keep Find Next usable.
    struct Case {
        BOOL available;
        int scope;
        bool selectionEnabled, findEnabled;
    } cases[] = {{TRUE, 1, true, false}, {TRUE, 0, true, true}, {FALSE, 1, false, true}};
    for (const Case& c : cases) {
        resetFindState();
        FindTarget target;
        CQSReplaceDlg dialog(&target.object);
        dialog.m_bSelectionAvailable = c.available;
        dialog.m_nScope = c.scope;
        bool selectionEnabled = false, findEnabled = false, selectionChecked = false;
        runDialog(dialog, [&](HWND box) {
            // Read while the window exists and checked after the dialog has closed.
            selectionEnabled = enabled(box, IDC_QS_SELECTION);
            selectionChecked = ::IsDlgButtonChecked(box, IDC_QS_SELECTION) == BST_CHECKED;
            findEnabled = enabled(box, IDC_QS_FINDNEXT);
            click(box, IDCANCEL);
        });
        SCOPED_TRACE(testing::Message() << "available " << c.available << " scope " << c.scope);
        EXPECT_EQ(c.selectionEnabled, selectionEnabled);
        EXPECT_EQ(c.available && c.scope == 1, selectionChecked);
        EXPECT_EQ(c.findEnabled, findEnabled);
    }
}

TEST(OptionsDialogTest, NearestPaletteColour)
{
    PALETTEENTRY e[20]{};
    ASSERT_EQ(20u, GetPaletteEntries((HPALETTE)GetStockObject(DEFAULT_PALETTE), 0, 20, e));
    // Colours are compared and not indexes, so the test also holds if two entries have the same
    // colour and the search returns the other one.
    for (int i = 0; i < 20; i++) {
        const COLORREF exact = RGB(e[i].peRed, e[i].peGreen, e[i].peBlue);
        EXPECT_EQ(exact, RGB(e[CQSEditOptionsDlg::NearestPaletteIndex(exact)].peRed,
                             e[CQSEditOptionsDlg::NearestPaletteIndex(exact)].peGreen,
                             e[CQSEditOptionsDlg::NearestPaletteIndex(exact)].peBlue));
    }
    // Pure black is entry 0; a near-black takes it too.
    EXPECT_EQ(0, CQSEditOptionsDlg::NearestPaletteIndex(RGB(3, 2, 1)));
}

// Class colours, bold and italic edited through the controls; Syntax Coloring greys Keyword Case
// at once and leaves its value.
TEST(OptionsDialogTest, EditsClassesAndGreysKeywordCase)
{
    CQSEditOptionsDlg dialog;
    // A COLORREF keeps red in the low byte: 0x800000 is a dark blue and 0x000080 a dark red. The
    // two classes differ, so showing the wrong one is noticed.
    dialog.m_colors[1] = {0x800000, FALSE, FALSE};
    dialog.m_colors[3] = {0x000080, FALSE, TRUE};
    wcscpy(dialog.m_lf.lfFaceName, L"Courier New");
    dialog.m_lf.lfHeight = -16;
    CString title, names[2], font;
    // The starting values are the opposite of those expected, so a script that never ran cannot
    // pass.
    bool keywordBefore = false, keywordAfter = true, italicShown = false;
    int colourShown = -1, colourPicked = -1;
    INT_PTR result = runDialog(dialog, [&](HWND box) {
        wchar_t text[64] = L"";
        ::GetWindowTextW(box, text, 64);
        title = text;
        ::SendDlgItemMessageW(box, IDC_QS_CLASSES, LB_GETTEXT, 0, (LPARAM)text);
        names[0] = text;
        ::SendDlgItemMessageW(box, IDC_QS_CLASSES, LB_GETTEXT, 10, (LPARAM)text);
        names[1] = text;
        ::GetDlgItemTextW(box, IDC_QS_FONTDESC, text, 64);
        font = text;
        // The third class (Strings) chosen with a real click on its row.
        HWND list = ::GetDlgItem(box, IDC_QS_CLASSES);
        // The click is posted at the row's real position because LB_SETCURSEL would select it
        // without notifying the dialog. The pump then lets the dialog load the class before its
        // controls are read.
        RECT row;
        ::SendMessageW(list, LB_GETITEMRECT, 3, (LPARAM)&row);
        ::PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(row.left + 5, row.top + 2));
        ::PostMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(row.left + 5, row.top + 2));
        kvtest::pumpMessages(30);
        italicShown = ::IsDlgButtonChecked(box, IDC_QS_ITALIC) == BST_CHECKED;
        colourShown = (int)::SendDlgItemMessageW(box, IDC_QS_COLOR, CB_GETCURSEL, 0, 0);
        click(box, IDC_QS_BOLD);
        // A colour picked in the combo: the selection, then its end notification as the list sends it.
        HWND combo = ::GetDlgItem(box, IDC_QS_COLOR);
        ::SendMessageW(combo, CB_SETCURSEL, 12, 0);
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDC_QS_COLOR, CBN_SELENDOK), (LPARAM)combo);
        kvtest::pumpMessages(20);
        // This is the colour stored with row 12, whereas colourShown above is a row number.
        colourPicked = (int)::SendMessageW(combo, CB_GETITEMDATA, 12, 0);
        capture(box, L"codefind-options-dialog");
        keywordBefore = enabled(box, IDC_QS_KEYWORDCASE);
        click(box, IDC_QS_SYNTAXCOLORING);
        keywordAfter = enabled(box, IDC_QS_KEYWORDCASE);
        click(box, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(L"Script Editor Options", title);
    EXPECT_EQ(L"Default", names[0]);
    EXPECT_EQ(L"User Defined 2", names[1]);
    HDC screen = GetDC(nullptr);
    // A negative lfHeight is a character height in pixels. At 96 dpi, 16 pixels give 16 * 72 / 96
    // = 12, shown as "Courier New, 12 pt".
    const int points = -MulDiv(-16, 72, GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(CString(L"Courier New, ") + std::to_wstring(points).c_str() + L" pt", font);
    EXPECT_TRUE(italicShown);
    // The combo's rows follow the palette's order, so the selected row equals the palette index.
    EXPECT_EQ(CQSEditOptionsDlg::NearestPaletteIndex(0x000080), colourShown);
    EXPECT_TRUE(dialog.m_colors[3].bold);
    // Italic was set beforehand and never clicked; changing bold and colour must leave it alone.
    EXPECT_TRUE(dialog.m_colors[3].italic);
    EXPECT_EQ((COLORREF)colourPicked, dialog.m_colors[3].color);
    EXPECT_FALSE(dialog.m_colors[1].bold) << "only the selected class changes";
    EXPECT_TRUE(keywordBefore);
    EXPECT_FALSE(keywordAfter);
    EXPECT_FALSE(dialog.m_bSyntaxColoring);
    EXPECT_TRUE(dialog.m_bKeywordCase) << "greying keeps the value";
}

// The reduced form: "Text Options" with only the font, OK and Cancel.
TEST(OptionsDialogTest, ReducedFormLeavesOnlyTheFont)
{
    CQSEditOptionsDlg dialog;
    dialog.m_bFullOptions = FALSE;
    wcscpy(dialog.m_lf.lfFaceName, L"Consolas");
    dialog.m_lf.lfHeight = -13;
    CString title;
    std::vector<int> enabledIds;
    runDialog(dialog, [&](HWND box) {
        wchar_t text[64] = L"";
        ::GetWindowTextW(box, text, 64);
        title = text;
        // The ids are gathered in the order of this list, which the expected vector must follow.
        for (int id : {IDC_QS_TABWIDTH, IDC_QS_TABSPIN, IDC_QS_AUTOINDENT, IDC_QS_KEYWORDCASE, IDC_QS_SYNTAXCOLORING,
                       IDC_QS_FONT, IDC_QS_CLASSES, IDC_QS_COLOR, IDC_QS_BOLD, IDC_QS_ITALIC, IDOK, IDCANCEL})
            if (enabled(box, id)) enabledIds.push_back(id);
        capture(box, L"codefind-text-options-dialog");
        click(box, IDCANCEL);
    });
    EXPECT_EQ(L"Text Options", title);
    EXPECT_EQ((std::vector<int>{IDC_QS_FONT, IDOK, IDCANCEL}), enabledIds);
}
