// Control objects in a real dialog: the check list box (boxes drawn, clicks and the space bar,
// states that follow inserted and deleted lines), list box tab stops, the list view, image lists and
// tool tips.
#include "kvafx.h"
#include "DialogIds.h"
#include "Driver.h"
#include "WindowCapture.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

using kvtest::Driver;

// A dialog with a check list box and a list view, as the column chooser uses them.
class CChooseDlg : public CDialogEx {
public:
    CChooseDlg() : CDialogEx(IDD_CHECKLIST) {}
    CCheckListBox m_list;
    CListCtrl m_view;
    CImageList m_images;
    std::vector<int> changes; // lines whose box changed, as the parent heard it
    std::vector<int> checkedAtOK;

    BOOL OnInitDialog() override
    {
        CDialogEx::OnInitDialog();
        for (LPCWSTR label : {L"Handle", L"Layer", L"Colour"}) m_list.SetCheck(m_list.AddString(label), 1);
        m_view.InsertColumn(0, L"Name", LVCFMT_LEFT, 80);
        m_view.InsertColumn(1, L"Type", LVCFMT_LEFT, 40);
        m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 2);
        m_images.Add(LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_INFORMATION)));
        m_view.SetImageList(&m_images, LVSIL_SMALL);
        m_view.SetExtendedStyle(LVS_EX_FULLROWSELECT);
        return TRUE;
    }
    void OnOK() override
    {
        for (int i = 0; i < m_list.GetCount(); ++i) checkedAtOK.push_back(m_list.GetCheck(i));
        CDialogEx::OnOK();
    }
    void OnCheckChange() { changes.push_back(m_list.GetCaretIndex()); }

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_CHECKLIST, m_list);
        DDX_Control(pDX, IDC_LISTVIEW, m_view);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CChooseDlg, CDialogEx)
    ON_CONTROL(CLBN_CHKCHANGE, IDC_CHECKLIST, &CChooseDlg::OnCheckChange)
END_MESSAGE_MAP()

namespace {

// A point in a check list line: on its box or on its text.
LPARAM linePoint(CListBox& list, int line, bool onBox)
{
    RECT r;
    list.GetItemRect(line, &r);
    int x = onBox ? r.left + 4 : r.right - 10;
    return MAKELPARAM(x, (r.top + r.bottom) / 2);
}

TEST(Controls, CheckListBoxInRealDialog)
{
    KvModal::Remove();
    CChooseDlg dlg;
    kvtest::WindowCapture picture;
    std::vector<int> afterClicks;
    int insertedCheck = -1, shiftedCheck = -1;
    Driver driver({
        [&] {
            if (!dlg.m_hWnd || !IsWindowVisible(dlg.m_hWnd)) return false;
            // A click on the second box unticks it; a click on the third line's text only selects it.
            PostMessageW(dlg.m_list.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, linePoint(dlg.m_list, 1, true));
            PostMessageW(dlg.m_list.m_hWnd, WM_LBUTTONUP, 0, linePoint(dlg.m_list, 1, true));
            PostMessageW(dlg.m_list.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, linePoint(dlg.m_list, 2, false));
            PostMessageW(dlg.m_list.m_hWnd, WM_LBUTTONUP, 0, linePoint(dlg.m_list, 2, false));
            return true;
        },
        [&] {
            for (int i = 0; i < 3; ++i) afterClicks.push_back(dlg.m_list.GetCheck(i));
            // The space bar toggles the line with the caret (the third).
            PostMessageW(dlg.m_list.m_hWnd, WM_KEYDOWN, VK_SPACE, 0);
            return true;
        },
        [&] {
            // States follow the lines: a line inserted on top is unchecked, the others move down.
            dlg.m_list.InsertString(0, L"Linetype");
            insertedCheck = dlg.m_list.GetCheck(0);
            shiftedCheck = dlg.m_list.GetCheck(2); // the former second line
            dlg.m_list.DeleteString(0);
            dlg.m_view.InsertItem(0, L"Handle", 0);
            dlg.m_view.SetItemText(0, 1, L"text");
            picture = kvtest::captureWindow(dlg.m_hWnd, L"mfcdlg-checklist");
            kvtest::postClick(GetDlgItem(dlg.m_hWnd, IDOK));
            return true;
        },
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_EQ((std::vector<int>{1, 0, 1}), afterClicks);
    EXPECT_EQ((std::vector<int>{1, 2}), dlg.changes); // the parent heard the box click and the space bar
    EXPECT_EQ(0, insertedCheck);
    EXPECT_EQ(0, shiftedCheck);
    EXPECT_EQ((std::vector<int>{1, 0, 0}), dlg.checkedAtOK);
    EXPECT_FALSE(picture.blank);
}

TEST(Controls, ListViewItemsSelectionAndImages)
{
    KvModal::Remove();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"List", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    CListCtrl view;
    ASSERT_TRUE(view.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 380, 260}, &parent, 7));
    view.InsertColumn(0, L"Name", LVCFMT_LEFT, 120);
    view.InsertColumn(1, L"Value", LVCFMT_LEFT, 200);
    CString longText(L'x', 700); // longer than the first read's buffer
    for (int i = 0; i < 4; ++i) {
        CString name;
        name.Format(L"item %d", i);
        EXPECT_EQ(i, view.InsertItem(i, name));
        view.SetItemData(i, (DWORD_PTR)(100 + i));
    }
    view.SetItemText(2, 1, longText);
    EXPECT_EQ(4, view.GetItemCount());
    EXPECT_EQ(longText, view.GetItemText(2, 1));
    EXPECT_EQ(CString(L"item 3"), view.GetItemText(3, 0));
    EXPECT_EQ((DWORD_PTR)103, view.GetItemData(3));

    // The selected items in order through positions; none selected gives a null position.
    EXPECT_EQ(nullptr, view.GetFirstSelectedItemPosition());
    view.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    view.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    std::vector<int> selected;
    for (POSITION pos = view.GetFirstSelectedItemPosition(); pos;) selected.push_back(view.GetNextSelectedItem(pos));
    EXPECT_EQ((std::vector<int>{1, 3}), selected);
    EXPECT_EQ(2u, view.GetSelectedCount());

    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1));
    EXPECT_EQ(0, images.Add(LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_WARNING))));
    EXPECT_EQ(1, images.GetImageCount());
    view.SetImageList(&images, LVSIL_SMALL);
    EXPECT_EQ(images.m_hImageList, view.GetImageList(LVSIL_SMALL));
    EXPECT_TRUE(view.DeleteAllItems());
    EXPECT_EQ(0, view.GetItemCount());
    parent.DestroyWindow();
    EXPECT_EQ(nullptr, view.m_hWnd);
}

// The leftmost text pixel of a list box line, as the control paints it; -1 when the line is empty.
int firstInkX(CListBox& list, int line)
{
    RECT client, item;
    list.GetClientRect(&client);
    list.GetItemRect(line, &item);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), client.right, -client.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    list.SendMessage(WM_PRINTCLIENT, (WPARAM)dc, PRF_CLIENT | PRF_ERASEBKGND);
    GdiFlush();
    int first = -1;
    const DWORD* pixels = static_cast<const DWORD*>(bits);
    for (int y = (std::max)(item.top, 0L); y < (std::min)(item.bottom, client.bottom); ++y)
        for (int x = 0; x < client.right && (first < 0 || x < first); ++x) {
            DWORD p = pixels[y * client.right + x];
            if ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF) < 384) first = x;
        }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return first;
}

// A dialog unit across in the list box's font, as the control converts tab stops.
int averageCharWidth(CListBox& list)
{
    HDC dc = ::GetDC(list.m_hWnd);
    HGDIOBJ old = SelectObject(dc, (HFONT)list.SendMessage(WM_GETFONT));
    SIZE size{};
    const wchar_t letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    GetTextExtentPoint32W(dc, letters, 52, &size);
    SelectObject(dc, old);
    ::ReleaseDC(list.m_hWnd, dc);
    return (size.cx / 26 + 1) / 2;
}

TEST(Controls, ListBoxTabStopsDrawColumns)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"File History", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 200, nullptr,
                                nullptr));
    CListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_USETABSTOPS | LBS_NOTIFY,
                            RECT{8, 8, 620, 150}, &parent, 1022));
    list.SetFont(CFont::FromHandle((HFONT)GetStockObject(DEFAULT_GUI_FONT)));
    int stops[] = {10, 36, 72, 320};
    EXPECT_TRUE(list.SetTabStops(4, stops));
    // Each line starts its text at the stop after its tabs.
    for (LPCWSTR line : {L"\tH", L"\t\tH", L"\t\t\tH", L"\t\t\t\tH"}) list.AddString(line);
    list.AddString(L"3\tM\tA-101.dwg\t2026-12-16 09:40");
    kvtest::pumpMessages(100);
    const int unit = averageCharWidth(list);
    ASSERT_GT(unit, 0);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        int expected = MulDiv(stops[i], unit, 4);
        EXPECT_NEAR(expected, firstInkX(list, i), 3);
    }
    kvtest::WindowCapture picture = kvtest::captureWindow(parent.m_hWnd, L"mfcdlg-tabstops");
    EXPECT_FALSE(picture.blank);
    parent.DestroyWindow();
}

TEST(Controls, ToolTipsForControls)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"Tips", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    CButton close;
    ASSERT_TRUE(close.Create(L"Close", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, RECT{10, 10, 90, 40}, &parent, 28277));
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&parent));
    EXPECT_TRUE(tips.AddTool(&close, L"Close Script View"));
    EXPECT_EQ(1, tips.GetToolCount());
    tips.UpdateTipText(L"Close the script view", &close);
    CString text;
    tips.GetText(text, &close);
    EXPECT_EQ(CString(L"Close the script view"), text);
    tips.DelTool(&close);
    EXPECT_EQ(0, tips.GetToolCount());
    parent.DestroyWindow();
}

} // namespace
