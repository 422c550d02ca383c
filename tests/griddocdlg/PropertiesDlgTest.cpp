// The grid document properties dialog shown for real over an application with two test agents: the
// defaults of an empty list and what OK writes back, the grid-line picture and its colour, the size
// fields and the data source with the nested source dialog, the colour dialog driven for real.
#include "kvafx.h"
#include "CiMoxelAgent.h"
#include "CiMoxelApp.h"
#include "CiMoxelGridDoc.h"
#include "CiMoxelGridDocPropertiesDlg.h"
#include "CiMoxelGridDocPropertiesDlgIds.h"
#include "CiMoxelAgentPickDlgIds.h"
#include "DialogRun.h"
#include <dlgs.h>
#include <optional>

using namespace griddlgtest;
using namespace gridocdlg;
using Doc = CiMoxelGridDoc;

// A stand-alone agent that refuses to create or write data; the dialog needs only its name and its
// class. The property lists below name agents by class name in plain strings, so renaming a class
// means changing those strings too.
class CiGridDlgTestAgentA : public CiMoxelAgent {
    DECLARE_DYNAMIC(CiGridDlgTestAgentA)
public:
    using CiMoxelAgent::DataWrite;
    // This is the name shown in brackets in the properties caption and at the start of the agent's
    // line in the source dialog.
    CString GetName() override { return L"Test A"; }
    CString GetFileFilter(const wchar_t*, CString*, CString*) override { return L"A (*.tsa)|*.tsa"; }
    bool NewDocument(CDocument*, IRbl*, IRbl*, CString*, CString*, CString*) override { return false; }
    bool DataWrite(CDocument*, IRbl*, IRbl*, IRbl*) override { return false; }
};
IMPLEMENT_DYNAMIC(CiGridDlgTestAgentA, CiMoxelAgent)

class CiGridDlgTestAgentB : public CiGridDlgTestAgentA {
    // Gives the subclass a runtime class name of its own. Without it Test B would report the class
    // name of Test A.
    DECLARE_DYNAMIC(CiGridDlgTestAgentB)
public:
    CString GetName() override { return L"Test B"; }
};
// Through its base, Test B also counts as a kind of Test A for IsKindOf, so only an exact class or
// name comparison tells the two apart.
IMPLEMENT_DYNAMIC(CiGridDlgTestAgentB, CiGridDlgTestAgentA)

namespace {

// The program's application object, with the two test agents as its loaded agents.
CiMoxelApp g_app;

// Sets up the application on the first call only. Each test calls it, so any one of them can run
// alone or in any order without the agents being added twice.
CiMoxelApp& app()
{
    static bool ready = false;
    if (!ready) {
        ready = true;
        // Sends the profile calls to a registry key of the tests' own, apart from the program's
        // settings. MFC expects this call only once per application object.
        g_app.SetRegistryKey(L"Korvane Grid Dialog Tests");
        g_app.m_agents.AddTail(new CiGridDlgTestAgentA);
        g_app.m_agents.AddTail(new CiGridDlgTestAgentB);
    }
    return g_app;
}

// Keeps list order and repeated codes, so a comparison also catches a wrong order or a code
// written twice. An empty list gives an empty vector.
std::vector<int> codes(const IRb& list)
{
    std::vector<int> out;
    for (const resbuf* rb = list.m_rb; rb; rb = rb->next)
        out.push_back(rb->type);
    return out;
}

// Passes on whatever find yields and does not tell an absent code from a stored value; where
// absence matters the tests ask bfind.
int number(const IRb& list, short code)
{
    return static_cast<int>(list.find(code));
}

// Keeps an absent code (nullopt) apart from one stored with empty text, which mean different
// things for the source to switch to. It hides the window-reading function of the same name, so
// that one is called as griddlgtest::text.
std::optional<std::wstring> text(const IRb& list, short code)
{
    if (!list.bfind(code))
        return std::nullopt;
    return std::wstring(rbstring(rbfind(list.m_rb, code)).GetString());
}

bool checked(HWND dlg, int id)
{
    return SendMessageW(item(dlg, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Whether the control shows a pixel of the colour once painted.
bool paintedIn(HWND control, COLORREF colour)
{
    // RDW_UPDATENOW paints before the call returns, so the pixels read below belong to the
    // control's present state.
    RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RECT r{};
    GetClientRect(control, &r);
    HDC dc = GetDC(control);
    bool found = false;
    // Scans row by row and stops at the first hit. The comparison is exact, so a shade blended by
    // text smoothing does not count as the colour.
    for (int y = r.top; y < r.bottom && !found; ++y)
        for (int x = r.left; x < r.right && !found; ++x)
            found = GetPixel(dc, x, y) == colour;
    ReleaseDC(control, dc);
    return found;
}

TEST(GridDocPropertiesDlg, EmptyListShowsDefaultsAndOkAddsOnlyWhatDiffersFromTheReference)
{
    // Face and height in one string. The dialog must split it: the face shows in its field, and
    // both parts end up in the list as separate properties.
    app().WriteProfileString(L"ScriptEditor", L"Font", L"Courier New,-16");
    CiMoxelGridDocPropertiesDlg dlg;
    std::wstring rows, columns, width, face, lines, caption;
    // Each flag starts as the opposite of what is expected, so a step that never ran cannot pass
    // the checks.
    bool watermark = false, focus = false, horizontal = true, vertical = true, compression = false;
    bool borderEnabled = true, rowsEnabled = false;
    INT_PTR result = runShown(dlg, {[&] {
        if (!shown(dlg))
            return false;
        HWND w = dlg.m_hWnd;
        rows = griddlgtest::text(w, IDC_GRIDPROP_ROWS);
        columns = griddlgtest::text(w, IDC_GRIDPROP_COLUMNS);
        width = griddlgtest::text(w, IDC_GRIDPROP_WIDTH);
        face = griddlgtest::text(w, IDC_GRIDPROP_FACE);
        lines = griddlgtest::text(w, IDC_GRIDPROP_LINES);
        caption = kvtest::windowText(w);
        watermark = checked(w, IDC_GRIDPROP_WATERMARK);
        focus = checked(w, IDC_GRIDPROP_FOCUS);
        horizontal = checked(w, IDC_GRIDPROP_HORIZONTAL);
        vertical = checked(w, IDC_GRIDPROP_VERTICAL);
        compression = checked(w, IDC_GRIDPROP_COMPRESSION);
        borderEnabled = enabled(w, IDC_GRIDPROP_BORDER_COLOR);
        rowsEnabled = enabled(w, IDC_GRIDPROP_ROWS);
        expectCaptured(w, L"gridocdlg-properties");
        kvtest::postClick(item(w, IDOK));
        return true;
    }});
    KvModal::Remove();
    // Profile entries outlive the process, so the font is emptied again and does not leak into the
    // other tests or the next run.
    app().WriteProfileString(L"ScriptEditor", L"Font", L"");
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(L"10", rows);
    EXPECT_EQ(L"10", columns);
    EXPECT_EQ(L"75", width);
    EXPECT_EQ(L"Courier New", face) << "the script editor's font";
    EXPECT_EQ(L"", lines);
    EXPECT_EQ(L"Grid Settings", caption);
    EXPECT_TRUE(watermark && focus && compression);
    // With neither line box checked there is nothing to draw in the border colour, and its button
    // is disabled.
    EXPECT_FALSE(horizontal || vertical || borderEnabled);
    EXPECT_TRUE(rowsEnabled);
    // Only the start defaults that are not the reference values are written.
    std::vector<int> expected{Doc::propFont, Doc::propFontHeight};
    // The start colours come from the system and are written only where they differ from white and
    // black. On a system with a white window and black text the list holds just the two font
    // codes. The comparison is ordered, so the colours must follow the font.
    if (GetSysColor(COLOR_WINDOW) != 0xFFFFFF)
        expected.push_back(Doc::propBackColor);
    if (GetSysColor(COLOR_WINDOWTEXT) != 0)
        expected.push_back(Doc::propTextColor);
    EXPECT_EQ(expected, codes(dlg.m_properties));
    EXPECT_EQ(L"Courier New", text(dlg.m_properties, Doc::propFont).value_or(L"(absent)"));
    EXPECT_EQ(-16, number(dlg.m_properties, Doc::propFontHeight));
    // Compression is a member beside the list, so it is checked separately; no code for it is
    // expected above.
    EXPECT_EQ(TRUE, dlg.m_bCompression);
}

TEST(GridDocPropertiesDlg, GridLinePictureFollowsTheBoxesAndSizesAreWrittenBack)
{
    app();
    const COLORREF red = RGB(255, 0, 0);
    CiMoxelGridDocPropertiesDlg dlg;
    // Code and value pairs closed by a 0. The width of 40 is there to be overwritten, and the red
    // border must come back unchanged as well as colour the lines.
    dlg.m_properties = IRb(Doc::propWidth, 40, Doc::propBorderColor, static_cast<int>(red), 0);
    // The opposite of what the first test sees by default, to show that OK returns the caller's
    // value.
    dlg.m_bCompression = FALSE;
    // Each click and the picture and border button it leads to.
    struct Click {
        // The clicks toggle, so each expected picture depends on all clicks before it. The
        // horizontal box alone gives upright bars, the vertical box alone the underscores. The
        // third click turns the first box off again, the fourth leaves none, and the last two end
        // with both on, as the later colour check needs.
        int box;
        const wchar_t* picture;
        bool borderEnabled;
    } clicks[] = {
        {IDC_GRIDPROP_HORIZONTAL, L"|  |  |  |", true},
        {IDC_GRIDPROP_VERTICAL, L"|__|__|__|", true},
        {IDC_GRIDPROP_HORIZONTAL, L"__________", true},
        {IDC_GRIDPROP_VERTICAL, L"", false},
        {IDC_GRIDPROP_HORIZONTAL, L"|  |  |  |", true},
        {IDC_GRIDPROP_VERTICAL, L"|__|__|__|", true},
    };
    std::vector<kvtest::Driver::Step> steps{[&] {
        if (!shown(dlg))
            return false;
        kvtest::postTyping(item(dlg.m_hWnd, IDC_GRIDPROP_ROWS), L"25");
        kvtest::postTyping(item(dlg.m_hWnd, IDC_GRIDPROP_WIDTH), L"0");
        return true;
    }};
    size_t done = 0;
    bool borderRight = true, redLines = false;
    // Two steps per entry: one posts the click, the next waits for the picture. Neighbouring
    // pictures all differ, so the wait cannot end on the picture of the click before. Each entry
    // is copied into its steps, which run after this loop has ended.
    for (const Click& c : clicks) {
        steps.push_back([&, c] {
            kvtest::postClick(item(dlg.m_hWnd, c.box));
            return true;
        });
        steps.push_back([&, c] {
            if (griddlgtest::text(dlg.m_hWnd, IDC_GRIDPROP_LINES) != c.picture)
                return false;
            // Once false it stays false, so a single wrong state of the button is still known
            // after the last click.
            borderRight = borderRight && enabled(dlg.m_hWnd, IDC_GRIDPROP_BORDER_COLOR) == c.borderEnabled;
            ++done;
            return true;
        });
    }
    steps.push_back([&] {
        expectCaptured(dlg.m_hWnd, L"gridocdlg-properties-lines");
        // Looks for the border colour only now, with both kinds of line switched on.
        redLines = paintedIn(item(dlg.m_hWnd, IDC_GRIDPROP_LINES), red);
        kvtest::postClick(item(dlg.m_hWnd, IDOK));
        return true;
    });
    INT_PTR result = runShown(dlg, steps);
    KvModal::Remove();
    EXPECT_EQ(IDOK, result);
    // All six pictures were reached, so the border flag covers every click.
    EXPECT_EQ(std::size(clicks), done);
    EXPECT_TRUE(borderRight);
    EXPECT_TRUE(redLines) << "both lines are drawn in the border colour";
    EXPECT_EQ(25, number(dlg.m_properties, Doc::propNumRows));
    // The column count was left at its default and must not appear in the list, while the typed 25
    // rows must.
    EXPECT_FALSE(dlg.m_properties.bfind(Doc::propNumCols));
    EXPECT_EQ(75, number(dlg.m_properties, Doc::propWidth)) << "a width below 1 becomes the default";
    EXPECT_EQ(12, number(dlg.m_properties, Doc::propBorderStyle));
    EXPECT_EQ(static_cast<int>(red), number(dlg.m_properties, Doc::propBorderColor));
    EXPECT_EQ(FALSE, dlg.m_bCompression);
}

TEST(GridDocPropertiesDlg, ChangedSourceTakesTheSizeAndTheOwnSourceDropsThePendingSwitch)
{
    app();
    // The size fields are checked after each pick. Choosing Test B disables them and returning to
    // Test A enables them; confirming Test A over a pending switch to Test B leaves them disabled.
    struct Case {
        const char* name;
        bool pendingB;                    // the list names Test B as the source to switch to
        bool newDocument;
        std::vector<const wchar_t*> picks; // lines chosen in turn in the source dialog
        std::vector<bool> rowsEnabled;     // after each pick
        const wchar_t* caption;            // at the end
        // nullopt means the code must be absent, so no switch is pending. Empty text means it must
        // be present and name no source.
        std::optional<std::wstring> switchTo; // code 4 after OK
    } cases[] = {
        {"own source confirmed over a pending switch", true, false, {L"Test A"}, {false}, L"Grid Settings (Test A)",
         std::nullopt},
        {"another source, then the own one again", false, false, {L"Test B", L"Test A"}, {false, true},
         L"Grid Settings (Test A)", std::nullopt},
        {"no connector for a new grid", true, true, {L"<No Connector>"}, {true}, L"Grid Settings", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CiMoxelGridDocPropertiesDlg dlg;
        dlg.m_properties = IRb(Doc::propAgent, L"CiGridDlgTestAgentA", 0);
        if (c.pendingB)
            dlg.m_properties.append(IRb(Doc::propNewAgent, L"CiGridDlgTestAgentB", 0));
        dlg.m_bNewDocument = c.newDocument;
        std::wstring startCaption, endCaption;
        std::vector<bool> rowsEnabled;
        bool noteShown = false;
        std::wstring preselected;
        HWND picker = nullptr;
        std::vector<kvtest::Driver::Step> steps{[&] {
            if (!shown(dlg))
                return false;
            // Taken before any pick: with a switch pending the caption already names Test B,
            // although the list's own source is Test A.
            startCaption = kvtest::windowText(dlg.m_hWnd);
            return true;
        }};
        // Three steps per pick: open the source dialog, choose in it, and wait until it has
        // closed. Steps go on running inside the nested modal loop, so one list of steps drives
        // both dialogs.
        for (size_t i = 0; i < c.picks.size(); ++i) {
            const std::wstring pick = c.picks[i];
            steps.push_back([&] {
                kvtest::postClick(item(dlg.m_hWnd, IDC_GRIDPROP_SOURCE));
                return true;
            });
            steps.push_back([&, pick, i] {
                picker = kvtest::findDialog(L"Data Source");
                if (!picker)
                    return false;
                // Overwritten on each pick, so the check after the run sees the last one. The note
                // is expected for an existing grid only.
                noteShown = IsWindowVisible(item(picker, IDC_AGENTPICK_NOTE)) != FALSE;
                std::vector<std::wstring> lines = listLines(item(picker, IDC_AGENTPICK_LIST));
                const int current = (int)SendMessageW(item(picker, IDC_AGENTPICK_LIST), LB_GETCURSEL, 0, 0);
                // Only the first opening shows what the dialog started with. LB_GETCURSEL gives -1
                // when nothing is selected, which leaves the text empty and fails the check.
                if (i == 0 && current >= 0 && current < (int)lines.size())
                    preselected = lines[current];
                // Compares only the start of each line, so a line may carry more text after the
                // agent's name.
                for (size_t line = 0; line < lines.size(); ++line)
                    if (lines[line].rfind(pick, 0) == 0)
                        SendMessageW(item(picker, IDC_AGENTPICK_LIST), LB_SETCURSEL, line, 0);
                if (i == 0 && &c == &cases[0])
                    expectCaptured(picker, L"gridocdlg-properties-source");
                kvtest::postClick(item(picker, IDOK));
                return true;
            });
            steps.push_back([&] {
                // The outer dialog takes over the choice once the source dialog has closed, so its
                // fields are read only after that.
                if (IsWindow(picker))
                    return false;
                rowsEnabled.push_back(enabled(dlg.m_hWnd, IDC_GRIDPROP_ROWS) && enabled(dlg.m_hWnd, IDC_GRIDPROP_COLUMNS));
                return true;
            });
        }
        steps.push_back([&] {
            endCaption = kvtest::windowText(dlg.m_hWnd);
            kvtest::postClick(item(dlg.m_hWnd, IDOK));
            return true;
        });
        // One show answer per pick; each source dialog then really opens and is not merely
        // answered by the seam.
        INT_PTR result = runShown(dlg, steps, std::vector<int>(c.picks.size(), int(KvModal::answerShow)));
        KvModal::Remove();
        EXPECT_EQ(IDOK, result);
        EXPECT_EQ(c.pendingB ? L"Grid Settings (Test B)" : L"Grid Settings (Test A)", startCaption);
        EXPECT_EQ(c.rowsEnabled, rowsEnabled);
        EXPECT_EQ(c.caption, endCaption);
        EXPECT_EQ(!c.newDocument, noteShown);
        EXPECT_EQ(0u, preselected.find(c.pendingB ? L"Test B" : L"Test A")) << "the dialog's source";
        EXPECT_EQ(c.switchTo, text(dlg.m_properties, Doc::propNewAgent));
        // The grid's own source stays as it was in all cases; a switch is recorded under the other
        // code alone.
        EXPECT_EQ(L"CiGridDlgTestAgentA", text(dlg.m_properties, Doc::propAgent).value_or(L"(absent)"));
    }
}

TEST(GridDocPropertiesDlg, ColourChosenInTheColourDialogPaintsTheSampleAndIsWritten)
{
    app();
    const COLORREF chosen = RGB(0, 128, 255);
    CiMoxelGridDocPropertiesDlg dlg;
    // Weight and slant are set so that the trip through the font dialog has something to lose.
    dlg.m_properties = IRb(Doc::propFontWeight, 700, Doc::propFontItalic, 1, 0);
    HWND picker = nullptr;
    bool samplePainted = false;
    // The colour dialog gets a show answer and is driven by the steps; the font dialog gets IDOK
    // and returns at once with its starting values.
    INT_PTR result = runShown(
        dlg,
        {
            [&] {
                if (!shown(dlg))
                    return false;
                kvtest::postClick(item(dlg.m_hWnd, IDC_GRIDPROP_BACK_COLOR));
                return true;
            },
            [&] {
                picker = kvtest::findDialog(L"Color");
                if (!picker)
                    return false;
                // The full dialog's red, green and blue fields.
                kvtest::postTyping(GetDlgItem(picker, 706), L"0");
                kvtest::postTyping(GetDlgItem(picker, 707), L"128");
                kvtest::postTyping(GetDlgItem(picker, 708), L"255");
                return true;
            },
            [&] {
                if (kvtest::windowText(GetDlgItem(picker, 708)) != L"255")
                    return false;
                expectCaptured(picker, L"gridocdlg-properties-colour");
                kvtest::postClick(GetDlgItem(picker, IDOK));
                return true;
            },
            [&] {
                // The font button belongs to the outer dialog, which is disabled while the colour
                // dialog is open, so the click waits until that one is gone.
                if (IsWindow(picker))
                    return false;
                kvtest::postClick(item(dlg.m_hWnd, IDC_GRIDPROP_FONT)); // answered OK by the seam
                return true;
            },
            [&] {
                samplePainted = paintedIn(item(dlg.m_hWnd, IDC_GRIDPROP_SAMPLE), chosen);
                kvtest::postClick(item(dlg.m_hWnd, IDOK));
                return true;
            },
        },
        {KvModal::answerShow, IDOK});
    std::vector<std::wstring> asked;
    // Takes every record and not only message boxes, so an unexpected box would show up as an
    // extra entry in the comparison.
    for (int i = 0; i < KvModal::GetCount(); ++i)
        asked.push_back(KvModal::GetRecord(i).text.GetString());
    KvModal::Remove();
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ((std::vector<std::wstring>{L"CiMoxelGridDocPropertiesDlg", L"CColorDialog", L"CFontDialog"}), asked);
    EXPECT_TRUE(samplePainted);
    EXPECT_EQ(static_cast<int>(chosen), number(dlg.m_properties, Doc::propBackColor));
    // The font dialog gives back the weight and slant it started from.
    EXPECT_EQ(700, number(dlg.m_properties, Doc::propFontWeight));
    EXPECT_EQ(1, number(dlg.m_properties, Doc::propFontItalic));
}


TEST(GridDocPropertiesDlg, FontChosenInTheFontDialogIsShownInTheSampleAndWritten)
{
    app();
    CiMoxelGridDocPropertiesDlg dlg;
    HWND picker = nullptr;
    std::wstring face, sampleFace;
    INT_PTR result = runShown(
        dlg,
        {
            [&] {
                if (!shown(dlg))
                    return false;
                kvtest::postClick(item(dlg.m_hWnd, IDC_GRIDPROP_FONT));
                return true;
            },
            [&] {
                picker = kvtest::findDialog(L"Font");
                if (!picker)
                    return false;
                // A face other than the one the dialog starts on, at 12 points.
                HWND faces = GetDlgItem(picker, cmb1), sizes = GetDlgItem(picker, cmb3);
                const int current = (int)SendMessageW(faces, CB_GETCURSEL, 0, 0);
                // Prefers a named face but does not depend on it: when it is not installed (-1) or
                // already selected, index 0 is taken, or 1 if 0 is the current one. With current 5
                // that gives 0, with current 0 it gives 1.
                int other = (int)SendMessageW(faces, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)L"DejaVu Sans");
                if (other < 0 || other == current)
                    other = current == 0 ? 1 : 0;
                // Room for the text and its null; the message returns the length without the null,
                // and the resize drops it.
                std::wstring text((size_t)SendMessageW(faces, CB_GETLBTEXTLEN, other, 0) + 1, L'\0');
                text.resize((size_t)SendMessageW(faces, CB_GETLBTEXT, other, (LPARAM)text.data()));
                face = text;
                SendMessageW(faces, CB_SETCURSEL, other, 0);
                // CB_SETCURSEL does not notify the parent, so the selection change is sent by
                // hand. Without it the font dialog would go on with its old face; the size below
                // needs the same.
                SendMessageW(picker, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), (LPARAM)faces);
                SendMessageW(sizes, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)L"12");
                SendMessageW(picker, WM_COMMAND, MAKEWPARAM(cmb3, CBN_SELCHANGE), (LPARAM)sizes);
                expectCaptured(picker, L"gridocdlg-properties-font");
                kvtest::postClick(GetDlgItem(picker, IDOK));
                return true;
            },
            [&] {
                if (IsWindow(picker))
                    return false;
                LOGFONTW shownFont{};
                // Asks the sample for the font it really uses, which shows that the choice reached
                // the control and not only the property list.
                HFONT font = (HFONT)SendMessageW(item(dlg.m_hWnd, IDC_GRIDPROP_SAMPLE), WM_GETFONT, 0, 0);
                GetObjectW(font, sizeof shownFont, &shownFont);
                sampleFace = shownFont.lfFaceName;
                kvtest::postClick(item(dlg.m_hWnd, IDOK));
                return true;
            },
        },
        {KvModal::answerShow});
    KvModal::Remove();
    HDC screen = GetDC(nullptr);
    // The height depends on the screen's resolution. At 96 dots per inch 12 points give 12 * 96 /
    // 72 = 16, stored as -16, where the minus sign marks a character height and not a cell height.
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(IDOK, result);
    // Guards the comparisons below: if the picking step never ran, the face would be empty.
    ASSERT_FALSE(face.empty());
    EXPECT_EQ(face, text(dlg.m_properties, Doc::propFont).value_or(L"(absent)"));
    EXPECT_EQ(face, sampleFace);
    EXPECT_EQ(-MulDiv(12, dpi, 72), number(dlg.m_properties, Doc::propFontHeight)) << "the height, not the point size";
}

} // namespace
