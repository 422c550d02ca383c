// The columns dialog over small column lists: renaming with its formula name, widths, ordinals set
// in the advanced dialog and the question on OK, and the defaults of a column list.
#include "korvane.h"
#include "CiMoxelColumnPropertiesDlg.h"
#include "CiMoxelColumnPropertiesAdvancedDlg.h"
#include "iOleDbProvider.h"
#include "MoxelGridRes.h"
#include "DlgInput.h"
#include <gtest/gtest.h>

using namespace griddlgtest;
using kvtest::Driver;

namespace {

CString textOf(const IRb& column, int code)
{
    return CString(column.find(code));
}

TEST(ColumnsDlg, RenameCarriesTheFormulaNameAndABadWidthIsTheDefault)
{
    KvModal::Remove();
    CiMoxelColumnPropertiesDlg dlg;
    // Code 6 is the name, 7 the formula name and 76 the width; the closing 0 ends the list of
    // codes and values. The second column has a name only and gives Next somewhere to move to.
    dlg.m_columns.append(IRb(6, L"A-B", 77, (short)2, 7, L"fcA_B", 76, (short)80, 0));
    dlg.m_columns.append(IRb(6, L"Layer", 0));
    bool saveAtStart = true, saveAfterEdit = false;
    std::wstring formulaShown;
    Driver driver({
        [&] {
            if (!shown(dlg) || dlg.m_nSel != 0) return false;
            saveAtStart = enabled(dlg.m_hWnd, IDOK);
            formulaShown = text(dlg.m_hWnd, IDC_MOXEL_FORMULA);
            kvtest::postTyping(item(dlg.m_hWnd, IDC_MOXEL_NAME), L"x_y z");
            kvtest::postTyping(item(dlg.m_hWnd, IDC_MOXEL_WIDTH), L"abc");
            kvtest::postClick(item(dlg.m_hWnd, IDC_MOXEL_NEXT));
            return true;
        },
        [&] {
            // Posted messages are handled in order, so once m_nSel is 1 the typing ahead of the
            // Next click has been taken in as well.
            if (dlg.m_nSel != 1) return false;
            saveAfterEdit = enabled(dlg.m_hWnd, IDOK);
            expectCaptured(dlg.m_hWnd, L"griddlg-columns");
            kvtest::postClick(item(dlg.m_hWnd, IDOK));
            return true;
        },
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_EQ(L"fcA_B", formulaShown);
    EXPECT_FALSE(saveAtStart) << "nothing changed yet";
    EXPECT_TRUE(saveAfterEdit);
    IRb renamed = dlg.m_columns.getatk(0);
    EXPECT_EQ(CString(L"x_y z"), textOf(renamed, 6));
    // The formula name follows the new name: "fc" goes in front, the space is dropped and the
    // underscore stays.
    EXPECT_EQ(CString(L"fcx_yz"), textOf(renamed, 7));
    // bfind asks whether the field is there at all. The 80 the column began with must be gone, not
    // kept or turned into 0.
    EXPECT_FALSE(renamed.bfind(76)) << "three letters are the default width";
    EXPECT_EQ(CString(L"Layer"), textOf(dlg.m_columns.getatk(1), 6));
}

// An empty default value is proposed from the product's texts by the column's type (both time types
// get the time of day: DBTIME2 got the timestamp); a default already given stays, the box unticked.
TEST(ColumnsDlg, AdvancedProposesTheProductsDefaultForTheColumnsType)
{
    KvModal::Remove();
    // These texts are static and so shared by the whole test program; distinct values show which
    // one was proposed.
    iOleDbProvider::m_sDefaultString = L"'Value'";
    iOleDbProvider::m_sDefaultCurrentDate = L"CURRENT_DATE";
    iOleDbProvider::m_sDefaultCurrentTime = L"CURRENT_TIME";
    iOleDbProvider::m_sDefaultCurrentTimestamp = L"CURRENT_TIMESTAMP";
    iOleDbProvider::m_sDefaultCurrentTimeStampOffset = L"CURRENT_TIMESTAMPOFFSET";
    // given is the default the column already has, shown the text expected in the edit box and
    // ticked the state of the check box. The integer type has no proposal, so its text stays
    // empty.
    struct {
        const wchar_t *type, *given, *shown;
        bool ticked;
    } cases[] = {
        {L"DBTYPE_WSTR", L"", L"'Value'", false},
        {L"DBTYPE_DBDATE", L"", L"CURRENT_DATE", false},
        {L"DBTYPE_DBTIME", L"", L"CURRENT_TIME", false},
        {L"DBTYPE_DBTIME2", L"", L"CURRENT_TIME", false},
        {L"DBTYPE_DBTIMESTAMP", L"", L"CURRENT_TIMESTAMP", false},
        {L"DBTYPE_DBTIMESTAMPOFFSET", L"", L"CURRENT_TIMESTAMPOFFSET", false},
        {L"DBTYPE_I4", L"", L"", false},
        {L"DBTYPE_DBTIME2", L"'08:00'", L"'08:00'", true},
    };
    for (const auto& c : cases) {
        // The owner is never run as a dialog; it supplies the type that picks the proposal and the
        // data name that appears in the title searched for below.
        CiMoxelColumnPropertiesDlg owner;
        owner.m_sType = c.type;
        owner.m_sDataName = L"At";
        CiMoxelColumnPropertiesAdvancedDlg advanced(&owner);
        advanced.m_sDefault = c.given;
        std::wstring shownText;
        // Set to the wrong answer first, so that the step has to read the box for the case to
        // pass.
        bool ticked = !c.ticked;
        Driver driver({[&] {
            HWND dlg = kvtest::findDialog(L"Advanced Column - At");
            if (!dlg) return false;
            shownText = text(dlg, IDC_MOXEL_DEFAULT_VALUE);
            ticked = IsDlgButtonChecked(dlg, IDC_MOXEL_DEFAULT_CHECK) == BST_CHECKED;
            kvtest::postClick(item(dlg, IDCANCEL));
            return true;
        }});
        EXPECT_EQ(IDCANCEL, advanced.DoModal()) << c.type;
        ASSERT_FALSE(driver.timedOut()) << c.type;
        EXPECT_EQ(std::wstring(c.shown), shownText) << c.type;
        EXPECT_EQ(c.ticked, ticked) << c.type;
    }
    // Puts the shared texts back to empty, so that later tests do not get proposals from here.
    for (CString* text : {&iOleDbProvider::m_sDefaultString, &iOleDbProvider::m_sDefaultCurrentDate,
                          &iOleDbProvider::m_sDefaultCurrentTime, &iOleDbProvider::m_sDefaultCurrentTimestamp,
                          &iOleDbProvider::m_sDefaultCurrentTimeStampOffset})
        text->Empty();
}

// Ordinals 1 and 2; the advanced dialog makes the second 3. OK asks to reset them: No keeps the
// dialog open on the same column, Yes resets them (it used to reset nothing).
TEST(ColumnsDlg, OrdinalsNotCountingUpAreResetOnYes)
{
    KvModal::Install();
    KvModal::ClearRecords();
    // Answers are used in the order in which the modal windows come up: the columns dialog and the
    // advanced dialog really run, then the question gets No the first time and Yes the second.
    for (int answer : {KvModal::answerShow, KvModal::answerShow, IDNO, IDYES})
        KvModal::Push(answer);
    CiMoxelColumnPropertiesDlg dlg;
    // Code 90 is the ordinal. 1 and 2 count up, so no question is due until the second is changed
    // to 3.
    dlg.m_columns.append(IRb(6, L"Handle", 1, L"Handle", 70, (short)3, 90, 1L, 0));
    dlg.m_columns.append(IRb(6, L"Layer", 1, L"Layer", 70, (short)130, 93, 64L, 90, 2L, 0));
    HWND advanced = nullptr;
    bool openAfterNo = false;
    int shownAfterNo = -1;
    Driver driver({
        [&] {
            if (!shown(dlg)) return false;
            dlg.m_list.SelectRecord(1);
            kvtest::postClick(item(dlg.m_hWnd, IDC_MOXEL_ADVANCED));
            return true;
        },
        [&] {
            // The advanced dialog is created by the columns dialog's own code, so the test has no
            // object for it and finds it by its title.
            advanced = kvtest::findDialog(L"Advanced Column - Layer");
            if (!advanced) return false;
            expectCaptured(advanced, L"griddlg-columns-advanced");
            kvtest::postTyping(item(advanced, IDC_MOXEL_ORDINAL), L"3");
            return true;
        },
        [&] {
            if (text(advanced, IDC_MOXEL_ORDINAL) != L"3") return false;
            kvtest::postClick(item(advanced, IDOK));
            return true;
        },
        [&] {
            // Two waits are needed: the advanced window must be gone, and the ordinal it returned
            // must be in the record, before OK on the columns dialog can lead to the question.
            if (IsWindow(advanced) && IsWindowVisible(advanced)) return false;
            if ((long)dlg.m_columns.getatk(1).find(90) != 3) return false;
            kvtest::postClick(item(dlg.m_hWnd, IDOK)); // answered No
            return true;
        },
        [&] {
            openAfterNo = shown(dlg);
            shownAfterNo = dlg.m_nSel;
            kvtest::postClick(item(dlg.m_hWnd, IDOK)); // answered Yes
            return true;
        },
    });
    INT_PTR result = dlg.DoModal();
    int questions = 0;
    for (int i = 0; i < KvModal::GetCount(); i++)
        if (KvModal::GetRecord(i).text.Find(L"Do you want to reset column ordinals?") >= 0) questions++;
    KvModal::Remove();
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(2, questions);
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(1, shownAfterNo);
    // Resetting takes the ordinal field out of both records; it does not renumber them 1 and 2.
    EXPECT_FALSE(dlg.m_columns.getatk(0).bfind(90));
    EXPECT_FALSE(dlg.m_columns.getatk(1).bfind(90));
    EXPECT_EQ(64, (long)dlg.m_columns.getatk(1).find(93)) << "the rest of the column is kept";
}

// A cut column pasted further down: the dialog shows the pasted column while the cut line is taken
// out above it, and each column must keep its own fields.
TEST(ColumnsDlg, CutAndPasteKeepsEachColumnsFields)
{
    KvModal::Remove();
    CiMoxelColumnPropertiesDlg dlg;
    // The width is worked out from the letter: A gets 10, B gets 10 * (1 + 1) = 20, and so on to
    // 40 for D, so a label paired with another column's width shows up.
    for (const wchar_t* label : {L"A", L"B", L"C", L"D"})
        dlg.m_columns.append(IRb(6, label, 76, (short)(10 * (label[0] - L'A' + 1)), 0));
    Driver driver({
        [&] {
            if (!shown(dlg) || dlg.m_nSel != 0) return false;
            postClickItem(dlg.m_list, 0);
            postChord(dlg.m_list.m_hWnd, 'X', true, false);
            return true;
        },
        [&] {
            setKeys(false, false);
            if (dlg.m_list.m_nCutItem != 0) return false;
            postClickItem(dlg.m_list, 2);
            return true;
        },
        [&] {
            if (dlg.m_nSel != 2) return false;
            postChord(dlg.m_list.m_hWnd, 'V', true, false);
            return true;
        },
        [&] {
            setKeys(false, false);
            if (dlg.m_list.m_nCutItem != -1) return false;
            kvtest::postClick(item(dlg.m_hWnd, IDOK));
            return true;
        },
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    setKeys(false, false);
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    const wchar_t* labels[] = {L"B", L"A", L"C", L"D"};
    const int widths[] = {20, 10, 30, 40};
    ASSERT_EQ(4, dlg.m_columns.count());
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(CString(labels[i]), textOf(dlg.m_columns.getatk(i), 6)) << i;
        EXPECT_EQ(widths[i], (int)dlg.m_columns.getatk(i).find(76)) << i;
    }
}

// Each column shows the name of its type; the size can be typed only for the types the column sizes
// (texts and bytes), not for a fixed one such as a BSTR or the null type; a plain column has no type.
TEST(ColumnsDlg, TypeNamesAndWhichTypesTakeASize)
{
    KvModal::Remove();
    // Code 70 is the type and 93 the size, given here just for the two types that take one. The
    // last column has neither and must show an empty type name.
    struct Case {
        IRb column;
        const wchar_t* type;
        bool size;
    } cases[] = {
        {IRb(6, L"Text", 1, L"TEXT", 70, (short)130, 93, 64L, 90, 1L, 0), L"DBTYPE_WSTR", true},
        {IRb(6, L"Memo", 1, L"MEMO", 70, (short)8, 90, 2L, 0), L"DBTYPE_BSTR", false},
        {IRb(6, L"Nothing", 1, L"NOTHING", 70, (short)1, 90, 3L, 0), L"DBTYPE_NULL", false},
        {IRb(6, L"Blob", 1, L"BLOB", 70, (short)128, 93, 16L, 90, 4L, 0), L"DBTYPE_BYTES", true},
        {IRb(6, L"Plain", 0), L"", false},
    };
    const int n = int(std::size(cases));
    CiMoxelColumnPropertiesDlg dlg;
    for (const Case& c : cases)
        dlg.m_columns.append(c.column);
    std::wstring types[n];
    bool sizes[n] = {};
    std::vector<std::function<bool()>> steps;
    // One step per column. i is captured by value because the steps run later, inside DoModal,
    // when the loop variable is gone; the rest lives until the test ends and can be captured by
    // reference.
    for (int i = 0; i < n; i++)
        steps.push_back([&, i] {
            if (!shown(dlg) || dlg.m_nSel != i) return false;
            types[i] = text(dlg.m_hWnd, IDC_MOXEL_TYPE);
            sizes[i] = enabled(dlg.m_hWnd, IDC_MOXEL_SIZE);
            if (i == 1) expectCaptured(dlg.m_hWnd, L"griddlg-columns-bstr");
            kvtest::postClick(item(dlg.m_hWnd, i + 1 < n ? IDC_MOXEL_NEXT : IDCANCEL));
            return true;
        });
    Driver driver(steps);
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    ASSERT_FALSE(driver.timedOut()) << "step " << driver.stepReached();
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(std::wstring(cases[i].type), types[i]) << i;
        EXPECT_EQ(cases[i].size, sizes[i]) << i;
    }
}

TEST(ColumnsDlg, SetColumnDefaults)
{
    IRbl columns;
    columns.append(IRb(76, (short)40, 0));                           // no label, no data name
    columns.append(IRb(1, L"Handle", 70, (short)3, 5, L"h", 0));       // labelled by its data name
    columns.append(IRb(76, (short)50, 0));
    columns.append(IRb(6, L"Bookmark", 70, (short)3, 91, 1L, 5, L"b", 0)); // the bookmark column
    columns.append(IRb(6, L"Free", 1, L"Free", 70, (short)130, 0));   // a data column without a key
    EXPECT_FALSE(CiMoxelColumnPropertiesDlg::SetColumnDefaults(&columns, true, true));
    // The number in a made-up label is the column's position counted from 1, so the third column
    // becomes NewCol3 and not NewCol2. A label already there is kept, and a data name is taken
    // before anything is made up.
    const wchar_t* labels[] = {L"NewCol1", L"Handle", L"NewCol3", L"Bookmark", L"Free"};
    for (int i = 0; i < 5; i++) EXPECT_EQ(CString(labels[i]), textOf(columns.getatk(i), 6)) << i;
    EXPECT_EQ(0, (long)columns.getatk(3).find(90));
    // A missing field might also read as 0, so its presence is checked on its own.
    EXPECT_TRUE(columns.getatk(3).bfind(90));

    IRbl plain;
    // A single column without a data name gets the made-up label without a number.
    plain.append(IRb(76, (short)40, 0));
    EXPECT_TRUE(CiMoxelColumnPropertiesDlg::SetColumnDefaults(&plain, false, true));
    EXPECT_EQ(CString(L"NewCol"), textOf(plain.getatk(0), 6));
}

} // namespace
