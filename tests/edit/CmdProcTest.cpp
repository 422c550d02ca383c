// The undo processor: limits in steps and bytes that never split a group, undo and redo in groups,
// the menu commands and tool tips; then the code editor's snapshot steps on a real edit window.
#include "QSCmdProc.h"
#include "QSEditCtrlCommand.h"
#include "WindowCapture.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A document of numbers; each command appends one and takes it away again.
struct Doc {
    std::vector<int> values;
    int alive = 0; // commands not yet deleted
};

class AppendCommand : public CQSCommand {
public:
    AppendCommand(Doc& doc, int value, SIZE_T bytes = 16, BOOL executes = TRUE)
        : m_doc(doc), m_value(value), m_bytes(bytes), m_executes(executes)
    {
        m_doc.alive++;
    }
    ~AppendCommand() override { m_doc.alive--; }
    BOOL Execute() override
    {
        if (m_executes) m_doc.values.push_back(m_value);
        return m_executes;
    }
    BOOL Undo() override
    {
        if (m_doc.values.empty() || m_doc.values.back() != m_value) return FALSE;
        m_doc.values.pop_back();
        return TRUE;
    }
    CString GetDescription() override { return m_value == 7 ? CString(L"Typing") : CString(); }
    SIZE_T GetMemorySize() const override { return m_bytes; }

private:
    Doc& m_doc;
    int m_value;
    SIZE_T m_bytes;
    BOOL m_executes;
};

int undoAll(CQSCmdProc& proc)
{
    int n = 0;
    while (proc.Undo(TRUE)) n++;
    return n;
}

TEST(CmdProc, KeepsTheLastStepsAndDiscardsRedoOnRecord)
{
    Doc doc;
    {
        CQSCmdProc proc(40);
        for (int i = 1; i <= 41; i++) EXPECT_TRUE(proc.AddCommand(new AppendCommand(doc, i), TRUE));
        EXPECT_EQ(40, proc.GetCount());
        EXPECT_EQ(40, undoAll(proc));
        EXPECT_EQ(std::vector<int>{1}, doc.values);
        CString description;
        EXPECT_FALSE(proc.CanUndo(description));
        EXPECT_FALSE(proc.Undo(TRUE)); // nothing left: nothing changes
        EXPECT_EQ(std::vector<int>{1}, doc.values);

        // Everything undone, then a new step: the list starts again.
        proc.AddCommand(new AppendCommand(doc, 100), TRUE);
        EXPECT_EQ(1, proc.GetCount());
        EXPECT_FALSE(proc.CanRedo(description));

        // A step recorded after an undo drops what could have been redone.
        proc.AddCommand(new AppendCommand(doc, 101), TRUE);
        proc.AddCommand(new AppendCommand(doc, 102), TRUE);
        EXPECT_TRUE(proc.Undo(TRUE));
        EXPECT_TRUE(proc.CanRedo(description));
        proc.AddCommand(new AppendCommand(doc, 103), TRUE);
        EXPECT_FALSE(proc.CanRedo(description));
        EXPECT_EQ((std::vector<int>{1, 100, 101, 103}), doc.values);
        EXPECT_EQ(3, proc.GetCount());
    }
    EXPECT_EQ(0, doc.alive); // the processor deleted every command it kept or dropped
}

TEST(CmdProc, AddCommandKeepsOnlyExecutedCommands)
{
    Doc doc;
    CQSCmdProc proc;
    EXPECT_FALSE(proc.AddCommand(new AppendCommand(doc, 1, 16, FALSE), TRUE));
    EXPECT_TRUE(proc.AddCommand(new AppendCommand(doc, 2), FALSE)); // runs, but is not kept
    EXPECT_EQ(0, proc.GetCount());
    EXPECT_EQ(0, doc.alive);
    EXPECT_EQ(std::vector<int>{2}, doc.values);
}

TEST(CmdProc, GroupsAreUndoneAndRedoneWhole)
{
    Doc doc;
    CQSCmdProc proc(40);
    proc.AddCommand(new AppendCommand(doc, 1), TRUE);
    proc.BeginGroup();
    for (int i = 10; i < 20; i++) proc.AddCommand(new AppendCommand(doc, i), TRUE);
    proc.EndGroup();
    EXPECT_TRUE(proc.Undo(TRUE));
    EXPECT_EQ(std::vector<int>{1}, doc.values);
    EXPECT_TRUE(proc.Redo(TRUE));
    EXPECT_EQ(11u, doc.values.size());
    // Without grouping one command at a time.
    EXPECT_TRUE(proc.Undo(FALSE));
    EXPECT_EQ(10u, doc.values.size());
    EXPECT_TRUE(proc.Redo(FALSE));
    EXPECT_FALSE(proc.Redo(TRUE));
}

TEST(CmdProc, AGroupLargerThanTheLimitIsUndoneWhole)
{
    Doc doc;
    CQSCmdProc proc(40);
    proc.BeginGroup();
    for (int i = 0; i < 50; i++) proc.AddCommand(new AppendCommand(doc, i), TRUE);
    proc.EndGroup();
    EXPECT_TRUE(proc.Undo(TRUE));
    EXPECT_TRUE(doc.values.empty()); // not the first ten left behind
    EXPECT_TRUE(proc.Redo(TRUE));
    EXPECT_EQ(50u, doc.values.size());

    // The next step pushes the oversized group out whole: it is no longer undoable, not half so.
    proc.AddCommand(new AppendCommand(doc, 99), TRUE);
    EXPECT_EQ(1, proc.GetCount());
    EXPECT_EQ(1, undoAll(proc));
    EXPECT_EQ(50u, doc.values.size());
}

TEST(CmdProc, OldGroupsLeaveWhole)
{
    Doc doc;
    CQSCmdProc proc(40);
    for (int g = 0; g < 10; g++) {
        proc.BeginGroup();
        for (int i = 0; i < 5; i++) proc.AddCommand(new AppendCommand(doc, g * 10 + i), TRUE);
        proc.EndGroup();
    }
    EXPECT_EQ(40, proc.GetCount());
    EXPECT_EQ(8, undoAll(proc));
    EXPECT_EQ(10u, doc.values.size()); // the first two groups, never part of a third
    EXPECT_EQ(14, doc.values.back());
}

TEST(CmdProc, MemoryIsCappedInBytes)
{
    Doc doc;
    CQSCmdProc proc(40, 3500);
    for (int i = 0; i < 10; i++) proc.AddCommand(new AppendCommand(doc, i, 1000), TRUE);
    EXPECT_EQ(3, proc.GetCount());
    EXPECT_LE(proc.GetMemorySize(), 3500u);
    // A single step above the cap is still kept: the last edit stays undoable.
    proc.AddCommand(new AppendCommand(doc, 50, 10000), TRUE);
    EXPECT_EQ(1, proc.GetCount());
    EXPECT_TRUE(proc.Undo(TRUE));
    EXPECT_EQ(10u, doc.values.size());
}

// An interface element that only records what the update handler set.
class RecordingCmdUI : public CCmdUI {
public:
    void Enable(BOOL on) override
    {
        enabled = on;
        m_bEnableChanged = TRUE;
    }
    BOOL enabled = -1;
};

BOOL updateState(CQSCmdProc& proc, UINT id)
{
    RecordingCmdUI ui;
    ui.m_nID = id;
    EXPECT_TRUE(proc.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr));
    return ui.enabled;
}

CString toolTip(CQSCmdProc& proc, UINT id)
{
    NMTTDISPINFOW info{};
    info.hdr.code = TTN_GETDISPINFOW;
    info.hdr.idFrom = id;
    LRESULT result = -1;
    AFX_NOTIFY notify{&result, &info.hdr};
    EXPECT_TRUE(proc.OnCmdMsg(id, MAKELONG(TTN_GETDISPINFOW, WM_NOTIFY), &notify, nullptr));
    return CString(info.lpszText);
}

TEST(CmdProc, MenuCommandsUpdatesAndToolTips)
{
    Doc doc;
    CQSCmdProc proc;
    EXPECT_FALSE(updateState(proc, ID_EDIT_UNDO));
    EXPECT_FALSE(updateState(proc, ID_EDIT_REDO));
    proc.AddCommand(new AppendCommand(doc, 7), TRUE);
    EXPECT_TRUE(updateState(proc, ID_EDIT_UNDO));
    EXPECT_FALSE(updateState(proc, ID_EDIT_REDO));
    EXPECT_STREQ(L"Undo Typing", toolTip(proc, ID_EDIT_UNDO));
    EXPECT_STREQ(L"Redo", toolTip(proc, ID_EDIT_REDO));

    EXPECT_TRUE(proc.OnCmdMsg(ID_EDIT_UNDO, CN_COMMAND, nullptr, nullptr));
    EXPECT_TRUE(doc.values.empty());
    EXPECT_TRUE(updateState(proc, ID_EDIT_REDO));
    EXPECT_STREQ(L"Redo Typing", toolTip(proc, ID_EDIT_REDO));
    EXPECT_TRUE(proc.OnCmdMsg(ID_EDIT_REDO, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(std::vector<int>{7}, doc.values);

    // Labels from a menu: the shortcut after the tab is left out when a description follows.
    proc.LoadLabels(1);
    EXPECT_STREQ(L"&Undo\tCtrl+Z", proc.GetUndoLabel());
    EXPECT_STREQ(L"&Redo\tCtrl+Y", proc.GetRedoLabel());
    EXPECT_STREQ(L"&Undo Typing", toolTip(proc, ID_EDIT_UNDO));
    EXPECT_STREQ(L"&Redo\tCtrl+Y", toolTip(proc, ID_EDIT_REDO));

    // The ANSI request gets at most 79 bytes.
    proc.Clear();
    class Long : public AppendCommand {
    public:
        using AppendCommand::AppendCommand;
        CString GetDescription() override { return CString(L'x', 200); }
    };
    proc.AddCommand(new Long(doc, 8), TRUE);
    NMTTDISPINFOA ansi{};
    ansi.hdr.code = TTN_GETDISPINFOA;
    LRESULT result = -1;
    AFX_NOTIFY notify{&result, &ansi.hdr};
    EXPECT_TRUE(proc.OnCmdMsg(ID_EDIT_UNDO, MAKELONG(TTN_GETDISPINFOA, WM_NOTIFY), &notify, nullptr));
    EXPECT_EQ(79u, strlen(ansi.szText));
    EXPECT_EQ(0, strncmp(ansi.szText, "&Undo xxx", 9));
}

// A real edit window for the snapshot steps.
class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_frame = CreateWindowExW(0, L"STATIC", L"Undo snapshots", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 80, 420, 220,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(m_frame);
        // Scrolling styles: a multi-line edit without them refuses text beyond its height.
        DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
        HWND edit = CreateWindowExW(0, L"EDIT", L"", style, 8, 8, 390, 160, m_frame, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(edit);
        m_edit.Attach(edit);
    }
    void TearDown() override
    {
        if (m_edit.GetSafeHwnd()) m_edit.Detach();
        if (m_frame) DestroyWindow(m_frame);
    }
    // The control's part of an edit: record the step, then change the text.
    void edit(LONG start, LONG end, const wchar_t* text)
    {
        m_proc.AddCommand(new CQSEditCtrlCommand(&m_edit), TRUE);
        m_edit.SendMessage(EM_SETSEL, start, end);
        m_edit.SendMessage(EM_REPLACESEL, TRUE, (LPARAM)text);
    }
    CString text()
    {
        CString t;
        m_edit.GetWindowText(t);
        return t;
    }
    std::pair<DWORD, DWORD> selection()
    {
        DWORD s = 0, e = 0;
        m_edit.SendMessage(EM_GETSEL, (WPARAM)&s, (LPARAM)&e);
        return {s, e};
    }

    HWND m_frame = nullptr;
    CWnd m_edit;
    CQSCmdProc m_proc{40};
};

TEST_F(SnapshotTest, UndoPutsBackTheTextAndSelectionAndRedoTheLaterOnes)
{
    m_edit.SetWindowText(L"alpha gamma");
    m_edit.SendMessage(EM_SETSEL, 6, 11);
    edit(6, 11, L"beta");
    EXPECT_STREQ(L"alpha beta", text());
    m_edit.SendMessage(EM_SETSEL, 0, 5);

    EXPECT_TRUE(m_proc.Undo(TRUE));
    EXPECT_STREQ(L"alpha gamma", text());
    EXPECT_EQ((std::pair<DWORD, DWORD>{6, 11}), selection());
    EXPECT_TRUE(m_proc.Redo(TRUE));
    EXPECT_STREQ(L"alpha beta", text());
    EXPECT_EQ((std::pair<DWORD, DWORD>{0, 5}), selection()); // selected when the undo came
    kvtest::pumpMessages(50);
    EXPECT_FALSE(kvtest::captureWindow(m_frame, L"edit-undo-snapshot").blank);
}

TEST_F(SnapshotTest, AGroupOfSnapshotsKeepsOneAndUndoesWhole)
{
    CString lines;
    for (int i = 0; i < 50; i++) lines += L"line\r\n";
    m_edit.SetWindowText(lines);
    // Block indent: one tab per line, each through the undo recording.
    m_proc.BeginGroup();
    for (int i = 0; i < 50; i++) {
        LONG start = (LONG)m_edit.SendMessage(EM_LINEINDEX, i);
        edit(start, start, L"\t");
    }
    m_proc.EndGroup();
    ASSERT_EQ(lines.GetLength() + 50, text().GetLength());
    EXPECT_EQ(L'\t', text()[0]);
    EXPECT_EQ(1, m_proc.GetCount());
    EXPECT_LE(m_proc.GetMemorySize(), sizeof(CQSEditCtrlCommand) + 2u * (lines.GetLength() + 50) * sizeof(WCHAR));
    kvtest::pumpMessages(50);
    EXPECT_FALSE(kvtest::captureWindow(m_frame, L"edit-undo-indented").blank);

    EXPECT_TRUE(m_proc.Undo(TRUE));
    EXPECT_STREQ(lines, text()); // all fifty lines, not the first ten still indented
    EXPECT_TRUE(m_proc.Redo(TRUE));
    EXPECT_EQ(lines.GetLength() + 50, text().GetLength());
    EXPECT_FALSE(m_proc.Redo(TRUE));
}

} // namespace
