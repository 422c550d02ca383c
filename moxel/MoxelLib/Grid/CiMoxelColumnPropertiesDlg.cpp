// The columns dialog.
#include "CiMoxelColumnPropertiesDlg.h"
#include "CiMoxelAgent.h"
#include "CiMoxelColumnPropertiesAdvancedDlg.h"
#include "CiMoxelPropDesc.h"
#include "CiMoxelRblUtil.h"
#include "MoxelGridRes.h"
#include "MoxelTypeText.h"
#include "PrintMessage.h"
#include "imath.h"

namespace {

// Re-entry guard of SetSelected, process-wide: one columns dialog commits at a time.
bool g_inSetSelected = false;

// A column whose flags have this bit has ordinal 0. commitShown keeps the two in step both ways:
// the bit forces ordinal 0, and an ordinal that reads as 0 sets the bit.
constexpr DWORD kBookmark = 0x1;
constexpr DWORD kKeyBit = 0x2000000, kAutoIncrementBit = 0x4000000, kNullableBit = 0x10000000, kUniqueBit = 0x20000000;
// Clears bits 25 to 29, so the four bits above are not stored in code 91 but in their own boolean
// codes. For example 0x12000004 (key, nullable and 0x4) leaves 0x00000004.
constexpr DWORD kPseudoMask = 0xC1FFFFFF;

// Ties a boolean record code to its bit in the flags word. recordFlags merges the codes into the
// word and commitShown splits them out again from the same table, so a bit added here must also be
// cleared by kPseudoMask.
struct PseudoBit {
    int code;
    DWORD bit;
};
const PseudoBit kPseudoBits[] = {{291, kUniqueBit}, {290, kAutoIncrementBit}, {292, kKeyBit}, {293, kNullableBit}};

// "fc" and the name with spaces removed and "-" made "_": the formula name a column gets by default.
CString defaultFormulaName(const CString& name)
{
    // "Unit Price-2" gives "fcUnitPrice_2". OnNameChange and commitShown compare a formula with
    // this result to tell whether it still follows the name, so a different rule here would stop
    // existing default names from being recognised.
    CString text = name;
    text.Remove(L' ');
    text.Replace(L'-', L'_');
    return L"fc" + text;
}

DWORD readHex(const CString& text)
{
    // Reads what hexWord writes, with or without "0x" and surrounding spaces. wcstoul stops at the
    // first character that is no hex digit, so an empty or unreadable text gives 0.
    CString t = text;
    t.Trim();
    if (t.Left(2).CompareNoCase(L"0x") == 0)
        t = t.Mid(2);
    return wcstoul(t, nullptr, 16);
}

CString hexWord(DWORD word)
{
    CString text;
    text.Format(L"0x%.8X", word);
    return text;
}

// The flags word of a record: code 91 with the pseudo-bits of its boolean codes.
DWORD recordFlags(const IRb& column)
{
    // For example code 91 holding 0x4 and a true code 292 give 0x02000004.
    DWORD word = (DWORD)(long)column.find(91);
    for (const PseudoBit& p : kPseudoBits)
        if ((bool)column.find(p.code))
            word |= p.bit;
    return word;
}

// A missing value becomes an empty text and not "0", so the field shows that the record has no
// such code.
CString numberText(const IRb& item, const wchar_t* format = L"%d")
{
    if (item.isempty())
        return CString();
    CString text;
    text.Format(format, (long)item);
    return text;
}

// Sets a code when the record has it or the value is worth storing.
void setKept(IRb& column, int code, const IRb& value, bool worth)
{
    // A zero, false or empty value is not added to a record that lacks the code. Otherwise just
    // showing and committing a column would make it differ from its stored record. Where the code
    // exists the value is written, so that a field can be cleared.
    if (column.bfind(code) || worth)
        column.set(value, code);
}

void setText(IRb& column, int code, const CString& text)
{
    // Emptying a text leaves an existing code in place with an empty string; it does not delete
    // the code.
    setKept(column, code, IRb(text), !text.IsEmpty());
}

void enableItem(CWnd* dlg, int id, bool on)
{
    // A dialog template without the control is tolerated.
    if (CWnd* w = dlg->GetDlgItem(id))
        w->EnableWindow(on);
}

bool columnsEqual(const IRbl& a, const IRbl& b)
{
    // Position counts: the same columns in another order are not equal, so moving a column is a
    // change.
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); i++)
        if (a.getatk(i) != b.getatk(i))
            return false;
    return true;
}

// The type the type text names (0: not a data column).
DBTYPE shownType(const CiMoxelColumnPropertiesDlg* dlg)
{
    // Goes by the member, not the control, so m_sType must be current when this is called.
    // UpdateData(TRUE) or the pickers see to that.
    return moxeldlg::typeOfText(dlg->m_sType);
}

DWORD flagsWord(const CiMoxelColumnPropertiesDlg* dlg)
{
    return readHex(dlg->m_sFlags);
}

// The grid's colour (97 text, 98 background), else the system's window colours.
COLORREF defaultColor(const CiMoxelColumnPropertiesDlg* dlg, int code)
{
    IRb color = dlg->m_props.find(code);
    if (!color.isempty())
        return (COLORREF)(long)color;
    return ::GetSysColor(code == 97 ? COLOR_WINDOWTEXT : COLOR_WINDOW);
}

} // namespace

// The steps of a selection change and of a picked value. SetSelected runs commitShown and then
// showSelected; retypeOthers and showPicked serve the type and flags pickers, and showPicked ends
// in SetSelected again.
struct moxeldlg::ColumnsDlgSteps {
    static void commitShown(CiMoxelColumnPropertiesDlg* dlg);
    static void showSelected(CiMoxelColumnPropertiesDlg* dlg);
    static void retypeOthers(CiMoxelColumnPropertiesDlg* dlg, DBTYPE old, DBTYPE type);
    static void showPicked(CiMoxelColumnPropertiesDlg* dlg);
};

IMPLEMENT_DYNAMIC(CiMoxelColumnPropertiesDlg, CDialogEx)

CiMoxelColumnPropertiesDlg::CiMoxelColumnPropertiesDlg(CWnd* pParent, CiMoxelAgent* pAgent, bool bNeedColumn,
                                                       bool bReadOnly, bool bDataOnly, IRbl* pTypes,
                                                       const wchar_t* pszCaption)
    : CDialogEx(IDD_MOXEL_COLUMNS, pParent), m_nSelect(-1), m_pLinks(nullptr), m_bChild(0), m_bHidden(FALSE),
      m_nSel(-1), m_pszCaption(pszCaption), m_bNeedColumn(bNeedColumn), m_bReadOnly(bReadOnly),
      m_bDataOnly(bDataOnly), m_pTypes(pTypes), m_pAgent(pAgent), m_bModified(false), m_crText(0), m_crBack(0),
      m_pSampleBrush(nullptr), m_bBusy(false)
{
}

CiMoxelColumnPropertiesDlg::~CiMoxelColumnPropertiesDlg()
{
    // OnCtlColor hands this brush to Windows for painting, so the dialog owns it until the colour
    // changes or the dialog object goes.
    delete m_pSampleBrush;
}

// The names and the width are committed when the focus leaves them, while size, formula and
// provider type commit with each change. The toolbar commands are caught as a range, so the ids
// from NEW_TEXT to MOVE_UP must stay contiguous.
BEGIN_MESSAGE_MAP(CiMoxelColumnPropertiesDlg, CDialogEx)
    ON_NOTIFY(UDN_DELTAPOS, IDC_MOXEL_WIDTH_SPIN, &CiMoxelColumnPropertiesDlg::OnDeltaposWidth)
    ON_BN_CLICKED(IDC_MOXEL_TYPE_PICK, &CiMoxelColumnPropertiesDlg::OnTypePick)
    ON_BN_CLICKED(IDC_MOXEL_FLAGS_PICK, &CiMoxelColumnPropertiesDlg::OnFlagsPick)
    ON_BN_CLICKED(IDC_MOXEL_NEXT, &CiMoxelColumnPropertiesDlg::OnNext)
    ON_BN_CLICKED(IDC_MOXEL_PREV, &CiMoxelColumnPropertiesDlg::OnPrev)
    ON_BN_CLICKED(IDC_MOXEL_ADVANCED, &CiMoxelColumnPropertiesDlg::OnAdvanced)
    ON_BN_CLICKED(IDC_MOXEL_TEXT_COLOR, &CiMoxelColumnPropertiesDlg::OnTextColor)
    ON_BN_CLICKED(IDC_MOXEL_BACK_COLOR, &CiMoxelColumnPropertiesDlg::OnBackColor)
    ON_BN_CLICKED(IDC_MOXEL_HIDDEN, &CiMoxelColumnPropertiesDlg::OnHidden)
    ON_BN_CLICKED(IDHELP, &CiMoxelColumnPropertiesDlg::OnHelpButton)
    ON_CBN_SELCHANGE(IDC_MOXEL_FORMULA_TYPE, &CiMoxelColumnPropertiesDlg::OnFormulaTypeChange)
    ON_CBN_SELCHANGE(IDC_MOXEL_PROVIDER_TYPE, &CiMoxelColumnPropertiesDlg::OnProviderTypeChange)
    ON_CBN_EDITCHANGE(IDC_MOXEL_PROVIDER_TYPE, &CiMoxelColumnPropertiesDlg::OnProviderTypeEdit)
    ON_EN_CHANGE(IDC_MOXEL_NAME, &CiMoxelColumnPropertiesDlg::OnNameChange)
    ON_EN_KILLFOCUS(IDC_MOXEL_NAME, &CiMoxelColumnPropertiesDlg::OnFieldKillFocus)
    ON_EN_CHANGE(IDC_MOXEL_DATA_NAME, &CiMoxelColumnPropertiesDlg::OnDataNameChange)
    ON_EN_KILLFOCUS(IDC_MOXEL_DATA_NAME, &CiMoxelColumnPropertiesDlg::OnFieldKillFocus)
    ON_EN_KILLFOCUS(IDC_MOXEL_WIDTH, &CiMoxelColumnPropertiesDlg::OnFieldKillFocus)
    ON_EN_CHANGE(IDC_MOXEL_SIZE, &CiMoxelColumnPropertiesDlg::OnCommitChange)
    ON_EN_CHANGE(IDC_MOXEL_FORMULA, &CiMoxelColumnPropertiesDlg::OnFormulaChange)
    ON_EN_CHANGE(IDC_MOXEL_GRID_NAME, &CiMoxelColumnPropertiesDlg::OnGridNameChange)
    ON_WM_CTLCOLOR()
    ON_WM_DESTROY()
    ON_COMMAND_RANGE(ID_MOXEL_COLUMN_NEW_TEXT, ID_MOXEL_COLUMN_MOVE_UP, &CiMoxelColumnPropertiesDlg::OnListCommand)
    ON_COMMAND_RANGE(ID_MOXEL_COLUMN_NEW_DATA, ID_MOXEL_COLUMN_NEW_DATA, &CiMoxelColumnPropertiesDlg::OnListCommand)
    ON_COMMAND_RANGE(ID_EDIT_CLEAR, ID_EDIT_CLEAR, &CiMoxelColumnPropertiesDlg::OnListCommand)
    ON_UPDATE_COMMAND_UI_RANGE(ID_MOXEL_COLUMN_NEW_TEXT, ID_MOXEL_COLUMN_MOVE_UP,
                               &CiMoxelColumnPropertiesDlg::OnUpdateListCommand)
    ON_UPDATE_COMMAND_UI(ID_MOXEL_COLUMN_NEW_DATA, &CiMoxelColumnPropertiesDlg::OnUpdateListCommand)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CLEAR, &CiMoxelColumnPropertiesDlg::OnUpdateListCommand)
END_MESSAGE_MAP()

void CiMoxelColumnPropertiesDlg::DoDataExchange(CDataExchange* pDX)
{
    // Ordinal, precision, scale, default, constraint, description, parent and base names have no
    // control here. They live in the members between showSelected, OnAdvanced and commitShown. The
    // provider type has no text member either and is read from and written to m_comboType
    // directly.
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MOXEL_COLUMN_LIST, m_list);
    DDX_Control(pDX, IDC_MOXEL_WIDTH_SPIN, m_spin);
    DDX_Control(pDX, IDC_MOXEL_FORMULA_TYPE, m_comboFormula);
    DDX_Control(pDX, IDC_MOXEL_PROVIDER_TYPE, m_comboType);
    DDX_Control(pDX, IDC_MOXEL_DATA_NAME, m_editDataName);
    DDX_Control(pDX, IDC_MOXEL_NAME, m_editName);
    DDX_Text(pDX, IDC_MOXEL_GRID_NAME, m_sGrid);
    DDX_Text(pDX, IDC_MOXEL_NAME, m_sName);
    DDX_Text(pDX, IDC_MOXEL_WIDTH, m_sWidth);
    DDX_Check(pDX, IDC_MOXEL_HIDDEN, m_bHidden);
    DDX_Text(pDX, IDC_MOXEL_FORMULA, m_sFormula);
    DDX_Text(pDX, IDC_MOXEL_DATA_NAME, m_sDataName);
    DDX_Text(pDX, IDC_MOXEL_TYPE, m_sType);
    DDX_Text(pDX, IDC_MOXEL_SIZE, m_sSize);
    DDX_Text(pDX, IDC_MOXEL_FLAGS, m_sFlags);
}

BOOL CiMoxelColumnPropertiesDlg::OnInitDialog()
{
    // The base call runs the data exchange that attaches m_list, m_spin and the combo boxes to
    // their windows, so nothing may use them before it.
    CDialogEx::OnInitDialog();
    m_list.DeleteAllItems();
    if (m_images.Create(IDR_MOXEL_COLUMN_TOOLBAR, 16, 1, RGB(0, 0xC0, 0xC0)))
        m_list.SetImageList(&m_images, LVSIL_SMALL);
    CRect listRect;
    m_list.GetClientRect(&listRect);
    m_list.InsertColumn(0, L"Name", LVCFMT_LEFT, listRect.Width() - 24);

    // The toolbar over its placeholder; without the program's toolbar the list's keys and menu remain.
    if (m_toolbar.CreateEx(this) && m_toolbar.LoadToolBar(IDR_MOXEL_COLUMN_TOOLBAR)) {
        CRect place;
        GetDlgItem(IDC_MOXEL_TOOLBAR_PLACE)->GetWindowRect(&place);
        ScreenToClient(&place);
        m_toolbar.SetWindowPos(nullptr, place.left, place.top, place.Width(), place.Height(), SWP_NOZORDER);
        for (int i = 0; i < m_toolbar.GetCount(); i++) {
            // With data-only set, just buttons 1 and 2 go grey. Read-only greys button 0 and those
            // from 3 on as well.
            bool off = (m_bReadOnly && (i == 0 || i >= 3)) || ((m_bReadOnly || m_bDataOnly) && (i == 1 || i == 2));
            if (off)
                m_toolbar.EnableButton(m_toolbar.GetItemID(i), FALSE);
        }
    }

    // The table ends at a null name, and rows with a negative type are not offered. getFormulaType
    // takes the list position as the type, so the added rows must come in type order from 0
    // without gaps, and the combo box must not sort.
    for (const CiMoxelFormulaInfo* row = grFormulaInfo; row->m_pszName; ++row)
        if (row->m_nType >= 0)
            m_comboFormula.AddString(row->m_pszName);
    m_spin.SetRange(0, 999);
    if (m_sGrid.IsEmpty())
        GetDlgItem(IDC_MOXEL_GRID_NAME)->ShowWindow(SW_HIDE);

    // Types given by the caller win. Otherwise the agent's are fetched into m_ownTypes, a member,
    // so the pointer stays valid as long as the dialog object. If none come back, m_pTypes stays
    // null and the combo box has no list.
    if (!m_pTypes && m_pAgent && m_pLinks) {
        m_pAgent->GetLinkInfo(*m_pLinks, nullptr, nullptr, &m_ownTypes);
        if (m_ownTypes.count() > 0)
            m_pTypes = &m_ownTypes;
    }
    if (m_pTypes) {
        // The low two style bits are the combo box kind. zomgDrop creates the window anew, which
        // would lose the entries, so it has to run before they are added.
        if ((m_comboType.GetStyle() & 0x3) == CBS_SIMPLE)
            zomgDrop(&m_comboType);
        // The entries keep the order of m_pTypes, because OnProviderTypeChange uses the selected
        // position as an index into it. The " -- " after the type's name is where commitShown cuts
        // the line, and the size is added when it is not 0, for example " size 50".
        for (int i = 0; i < m_pTypes->count(); i++) {
            IRb type = m_pTypes->getatk(i);
            CString line = CString(type.find(432)) + L" -- " + moxeldlg::typeText((DBTYPE)(int)type.find(70));
            long size = (long)type.find(93);
            if (size != 0) {
                CString sizeText;
                sizeText.Format(L" size %u", (unsigned)size);
                line += sizeText;
            }
            m_comboType.AddString(line);
        }
    }

    if (m_pszCaption) {
        SetWindowText(m_pszCaption);
        // The caption's words choose the text of the OK button, and a later match replaces an
        // earlier one: "Alter table (SQL)" first gives "Alter" and ends as "Create SQL". Without a
        // match the template's text stays.
        CString caption(m_pszCaption), save;
        caption.MakeLower();
        if (caption.Find(L"alter") >= 0) save = L"Alter";
        if (caption.Find(L"add") >= 0) save = L"Create";
        if (caption.Find(L"(sql)") >= 0) save = L"Create SQL";
        if (!save.IsEmpty())
            SetDlgItemText(IDOK, save);
    }
    Initialize();
    return TRUE;
}

void CiMoxelColumnPropertiesDlg::Initialize()
{
    // The defaults are filled in before the copy is taken. Taken the other way round, the names
    // and ordinals set here would count as the user's changes and enable OK at once.
    SetColumnDefaults(&m_columns, true, false);
    m_columnsOrig.copy(m_columns);
    m_sGridOrig = m_sGrid;
    SetSelected(-1);
    for (int i = 0; i < m_columns.count(); i++)
        m_list.InsertRecord(m_columns.getatk(i), -1, true, false);
    m_list.m_pColumns = &m_columns;
    // An initial selection that is unset or beyond the end falls back to the first row.
    if (m_columns.count() > 0)
        m_list.SelectRecord(m_nSelect < 0 || m_nSelect >= m_columns.count() ? 0 : m_nSelect);
    enable();
}

// ---- Showing and committing the selected column -----------------------------------------------

void CiMoxelColumnPropertiesDlg::SetSelected(int index)
{
    // An index of -2 commits the shown column and shows it again, and -1 commits it and shows
    // none. The current index itself does nothing, so a forced redisplay needs -2 or m_nSel reset
    // first, as OnAdvanced does. Calls that arrive while one is running are dropped, such as those
    // from controls being filled.
    if (g_inSetSelected || index == m_nSel || m_columns.count() == 0)
        return;
    g_inSetSelected = true;
    // m_nSel can lie beyond the end once columns have been removed; then there is no record to
    // commit to.
    if (m_nSel >= 0 && m_nSel < m_columns.count())
        moxeldlg::ColumnsDlgSteps::commitShown(this);
    if (index != -2)
        m_nSel = index;
    if (m_nSel >= m_columns.count())
        m_nSel = -1;
    // With -2 the members are filled again from the record just stored, so what the commit changed
    // shows up: an unreadable width comes back as "<default>".
    if (m_nSel >= 0)
        moxeldlg::ColumnsDlgSteps::showSelected(this);
    // This must come before m_bBusy is set: enable does nothing while the flag is on, and clears
    // it when it is done.
    enable();
    // Filling the edit fields sends change notifications. Without the flag their handlers would
    // take the dialog's own texts for user input.
    m_bBusy = true;
    UpdateData(FALSE);
    m_bBusy = false;
    g_inSetSelected = false;
}

// Reads the controls into the shown column's record and stores it when it changed.
void moxeldlg::ColumnsDlgSteps::commitShown(CiMoxelColumnPropertiesDlg* dlg)
{
    // The members still hold the previous values. They are saved before UpdateData(TRUE)
    // overwrites them, since the formula, the list text and the row refresh below depend on what
    // changed.
    CString oldName = dlg->m_sName, oldDataName = dlg->m_sDataName, oldType = dlg->m_sType;
    dlg->UpdateData(TRUE);
    // The copy decides at the end whether SetColumn runs, so a commit without changes leaves
    // m_bModified and the title alone.
    IRb column = dlg->m_columns.getatk(dlg->m_nSel), before = column;

    // An empty name is not added to a record without one, but it does replace an existing name.
    if (!(dlg->m_sName.IsEmpty() && !column.bfind(6)))
        column.set(IRb(dlg->m_sName), 6);
    short width = atos(dlg->m_sWidth, 0);
    // A width of 0 counts only when the text starts with "0". Any other text that atos turns into
    // 0 means the default, which is kept by removing code 76.
    if (dlg->m_sWidth.Left(1) != L"0" && width == 0)
        dlg->m_sWidth = L"<default>";
    if (dlg->m_sWidth == L"<default>")
        column.del(76);
    else
        column.set(IRb(width), 76);
    setKept(column, 296, IRb((bool)dlg->m_bHidden), dlg->m_bHidden != FALSE);
    for (int code : {97, 98}) {
        COLORREF color = code == 97 ? dlg->m_crText : dlg->m_crBack;
        // A colour equal to the default is removed instead of stored, so the column goes on
        // following the grid's colour if that changes later.
        if (color == defaultColor(dlg, code))
            column.del(code);
        else
            column.set(IRb((long)color), code);
    }
    // With type 0 the data codes below are left as they are in the record; none of them is
    // cleared.
    DBTYPE type = shownType(dlg);
    setKept(column, 70, IRb((short)type), type != 0);
    if (type != 0) {
        column.set(IRb(dlg->m_sDataName), 1);
        DWORD word = flagsWord(dlg);
        // The bookmark bit wins over the ordinal text. Then "<None>" is -2, "<Default>" is -1 and
        // "3" is 3. _wtol gives 0 for an empty or unreadable text, which then makes the column a
        // bookmark below.
        long ordinal = (word & kBookmark) ? 0 : dlg->m_sOrdinal == L"<None>" ? -2 : dlg->m_sOrdinal == L"<Default>" ? -1 : _wtol(dlg->m_sOrdinal);
        // The default has no stored value: showSelected reads a missing code 90 as -1 again.
        if (ordinal == -1)
            column.del(90);
        else
            column.set(IRb(ordinal), 90);
        if (ordinal == 0)
            word |= kBookmark;
        for (const PseudoBit& p : kPseudoBits)
            setKept(column, p.code, IRb((word & p.bit) != 0), (word & p.bit) != 0);
        setKept(column, 91, IRb((long)(word & kPseudoMask)), (word & kPseudoMask) != 0);
        long size = _wtol(dlg->m_sSize);
        setKept(column, 93, IRb(size), size != 0);
        short precision = atob(dlg->m_sPrecision, 0), scale = atob(dlg->m_sScale, 0);
        setKept(column, 280, IRb(precision), precision != 0);
        setKept(column, 281, IRb(scale), scale != 0);
        long parent = _wtol(dlg->m_sParent);
        setKept(column, 92, IRb(parent), parent != 0);
        setText(column, 410, dlg->m_sDefault);
        setText(column, 411, dlg->m_sConstraint);
        setText(column, 412, dlg->m_sDescription);
        setText(column, 430, dlg->m_sBaseTable);
        setText(column, 431, dlg->m_sBaseColumn);
        CString provider;
        dlg->m_comboType.GetWindowText(provider);
        // After a choice from the list the box can hold the whole line with type and size. Just
        // the name before " -- " is stored; a typed text without that mark is stored as it is.
        int cut = provider.Find(L" -- ");
        setText(column, 432, cut >= 0 ? provider.Left(cut) : provider);
    }
    int formulaType = dlg->getFormulaType();
    if (formulaType == 0)
        column.del(77);
    else
        column.set(IRb((short)formulaType), 77);
    // A formula name that was still the default follows the new column name: when "Price" becomes
    // "Cost", "fcPrice" becomes "fcCost". One typed by hand stays.
    if (dlg->m_sFormula == defaultFormulaName(oldName))
        dlg->m_sFormula = defaultFormulaName(dlg->m_sName);
    // Other formula types keep no formula name. Choosing one drops code 7, and showSelected then
    // shows the default name again.
    if (formulaType == Moxel::eFormulaColumn)
        column.set(IRb(dlg->m_sFormula), 7);
    else
        column.del(7);
    // The list shows the data name for data columns and the name for the others, so a change of
    // type can change the row's text even when neither name did.
    if (dlg->m_sName != oldName || dlg->m_sDataName != oldDataName || dlg->m_sType != oldType)
        dlg->m_list.SetItemText(dlg->m_nSel, 0, type != 0 ? dlg->m_sDataName : dlg->m_sName);
    if (column != before) {
        dlg->SetColumn(dlg->m_nSel, column);
        if (dlg->m_sType != oldType)
            dlg->m_list.RefreshRecord(dlg->m_nSel);
    }
}

// Fills the members from the record of the shown column.
void moxeldlg::ColumnsDlgSteps::showSelected(CiMoxelColumnPropertiesDlg* dlg)
{
    IRb column = dlg->m_columns.getatk(dlg->m_nSel);
    CString number;
    number.Format(L"%d", dlg->m_nSel + 1);
    dlg->SetDlgItemText(IDC_MOXEL_COLUMN_NUMBER, number);
    dlg->m_sName = CString(column.find(6));
    IRb width = column.find(76);
    dlg->m_sWidth = width.isempty() || (int)width == -1 ? CString(L"<default>") : numberText(width);
    dlg->m_sType = moxeldlg::typeText((DBTYPE)(int)column.find(70));
    dlg->m_sDataName = CString(column.find(1));
    IRb ordinal = column.find(90);
    // The reverse of the conversion in commitShown. A bookmark's 0 is shown as "0".
    long ord = ordinal.isempty() ? -1 : (long)ordinal;
    dlg->m_sOrdinal = ord == -1 ? CString(L"<Default>") : ord == -2 ? CString(L"<None>") : numberText(ordinal);
    dlg->m_sFlags = hexWord(recordFlags(column));
    dlg->m_bHidden = (bool)column.find(296);
    IRb text = column.find(97), back = column.find(98);
    // The default shown here is the same value commitShown compares with, so an untouched colour
    // does not get stored.
    dlg->m_crText = text.isempty() ? defaultColor(dlg, 97) : (COLORREF)(long)text;
    dlg->m_crBack = back.isempty() ? defaultColor(dlg, 98) : (COLORREF)(long)back;
    // The sample takes its colours in OnCtlColor, so it has to be repainted when they change.
    if (CWnd* sample = dlg->GetDlgItem(IDC_MOXEL_SAMPLE))
        sample->Invalidate();
    dlg->m_sSize = numberText(column.find(93), L"%u");
    // Shows the bare name without type and size, which commitShown stores back unchanged.
    dlg->m_comboType.SetWindowText(CString(column.find(432)));
    dlg->m_sParent = numberText(column.find(92));
    dlg->m_sPrecision = numberText(column.find(280));
    dlg->m_sScale = numberText(column.find(281));
    dlg->m_sDefault = CString(column.find(410));
    dlg->m_sConstraint = CString(column.find(411));
    dlg->m_sDescription = CString(column.find(412));
    dlg->m_sBaseTable = CString(column.find(430));
    dlg->m_sBaseColumn = CString(column.find(431));
    dlg->setFormulaType((int)column.find(77));
    IRb formula = column.find(7);
    // The default name is shown even though the record has no code 7, so that the comparison with
    // the old default name works at the next commit.
    dlg->m_sFormula = formula.isempty() ? defaultFormulaName(dlg->m_sName) : CString(formula);
}

void CiMoxelColumnPropertiesDlg::SetColumn(int index, const IRb& column)
{
    // Changed records go back through here, so that m_bModified and the star in the title go with
    // them.
    m_columns.setat(index, column);
    m_bModified = true;
    // The title is built from the caption each time, not from the window text, so repeated changes
    // do not pile up stars.
    SetWindowText(CString(m_pszCaption ? m_pszCaption : L"Column Properties") + L"*");
}

void CiMoxelColumnPropertiesDlg::RenameSelectedCol(const CString& text)
{
    // Renames what the list shows: the data name of a data column, else the name. Setting the text
    // fires the change handler first, which updates the row and the dependent fields, and the
    // commit follows. A disabled field refuses the rename.
    bool data = shownType(this) != 0;
    CEdit& edit = data ? m_editDataName : m_editName;
    if (edit.m_hWnd && edit.IsWindowEnabled()) {
        edit.SetWindowText(text);
        SetSelected(-2);
    }
}

int CiMoxelColumnPropertiesDlg::getFormulaType()
{
    int sel = m_comboFormula.GetCurSel();
    // No selection is reported as -1 and counts as type 0, no formula.
    return sel < 0 ? 0 : sel;
}

void CiMoxelColumnPropertiesDlg::setFormulaType(int type)
{
    // A type without an entry in the list is shown as the first one, type 0.
    m_comboFormula.SetCurSel(type >= 0 && type < m_comboFormula.GetCount() ? type : 0);
}

// A simple combo box becomes a drop-down one with a scroll bar, 200 pixels taller, so that the
// provider's type list can be opened.
void CiMoxelColumnPropertiesDlg::zomgDrop(CComboBox* combo)
{
    CRect rect;
    combo->GetWindowRect(&rect);
    ScreenToClient(&rect);
    // Style, id, font and place among the siblings must be read before the old window is
    // destroyed. The style's low two bits are the combo box kind and are replaced as a whole.
    DWORD style = (combo->GetStyle() & ~0x3u) | CBS_DROPDOWN | WS_VSCROLL;
    UINT id = combo->GetDlgCtrlID();
    CFont* font = combo->GetFont();
    // The sibling before the combo box is remembered because the tab order follows the window
    // order; the new window is put back behind it.
    HWND after = ::GetWindow(combo->m_hWnd, GW_HWNDPREV);
    combo->DestroyWindow();
    // For a drop-down combo box the height includes the opened list. The same CComboBox object is
    // used again, so m_comboType stays valid.
    combo->Create(style, CRect(rect.left, rect.top, rect.right, rect.bottom + 200), this, id);
    combo->SetFont(font);
    ::SetWindowPos(combo->m_hWnd, after ? after : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// No caller: columns sharing an index keep it only in the first of them.
void CiMoxelColumnPropertiesDlg::cleanupColumns()
{
    for (int i = 0; i < m_columns.count(); i++) {
        long index = (long)m_columns.getatk(i).find(96);
        if (!m_columns.getatk(i).bfind(96) || index == -1)
            continue;
        for (int j = i + 1; j < m_columns.count(); j++) {
            IRb later = m_columns.getatk(j);
            if (later.bfind(96) && (long)later.find(96) == index) {
                later.del(96);
                m_columns.setat(j, later);
            }
        }
    }
}

void CiMoxelColumnPropertiesDlg::enable()
{
    // Does nothing while m_bBusy is set and leaves it cleared at the end. A handler that wants the
    // fields updated must call this before it sets the flag itself.
    if (m_bBusy || !m_hWnd)
        return;
    m_bBusy = true;
    DBTYPE type = shownType(this);
    // d is a data column that is not a bookmark. A bookmark has no data name to edit and no
    // Advanced dialog.
    bool shown = m_nSel >= 0, data = type != 0, d = data && !(flagsWord(this) & kBookmark);
    bool fixed = moxeldlg::fixedLength(type);
    bool editable = !m_bReadOnly && !m_bDataOnly;
    int formulaType = getFormulaType();
    enableItem(this, IDC_MOXEL_WIDTH, editable && !m_bHidden);
    for (int id : {IDC_MOXEL_NAME, IDC_MOXEL_BACK_COLOR, IDC_MOXEL_TEXT_COLOR, IDC_MOXEL_HIDDEN, IDC_MOXEL_COLUMN_NUMBER,
                   IDC_MOXEL_SAMPLE})
        enableItem(this, id, editable);
    // The formula type is open to columns without a data type, and the data type to columns
    // without a formula type. To change from one kind to the other, the first has to be reset.
    enableItem(this, IDC_MOXEL_FORMULA_TYPE, !data);
    enableItem(this, IDC_MOXEL_FORMULA, !m_bReadOnly && formulaType == Moxel::eFormulaColumn);
    enableItem(this, IDC_MOXEL_TYPE, !m_bReadOnly && formulaType == 0);
    enableItem(this, IDC_MOXEL_DATA_NAME, !m_bReadOnly && d);
    enableItem(this, IDC_MOXEL_SIZE, !m_bReadOnly && data && !fixed);
    enableItem(this, IDC_MOXEL_ADVANCED, d && shown);
    enableItem(this, IDC_MOXEL_FLAGS, !m_bReadOnly);
    enableItem(this, IDC_MOXEL_PROVIDER_TYPE, !m_bReadOnly && data);
    int last = m_columns.count() - 1;
    enableItem(this, IDC_MOXEL_PREV, m_nSel > 0);
    enableItem(this, IDC_MOXEL_NEXT, m_nSel >= 0 && m_nSel < last);
    // The comparison is with the copy taken in Initialize and not with m_bModified, so undoing a
    // change by hand greys OK again. In data-only mode what counts is the data part of the columns
    // and the grid name.
    bool changed = m_bDataOnly ? (!CiMoxelRblUtil::ColumnsDataEqual(m_columns, m_columnsOrig) || m_sGrid != m_sGridOrig)
                               : !columnsEqual(m_columns, m_columnsOrig);
    enableItem(this, IDOK, !m_bReadOnly && changed && (!m_bNeedColumn || m_columns.count() > 0));
    // In read-only mode OnInitDialog has switched these buttons off, and they must not come back
    // here.
    if (m_toolbar.m_hWnd && !m_bReadOnly) {
        m_toolbar.EnableButton(ID_MOXEL_COLUMN_MOVE_UP, m_nSel > 0);
        m_toolbar.EnableButton(ID_MOXEL_COLUMN_MOVE_DOWN, m_nSel >= 0 && m_nSel < last);
    }
    m_bBusy = false;
}

// ---- The column list's requests --------------------------------------------------------------------

void CiMoxelColumnPropertiesDlg::showColumn(int n)
{
    // Moving to another row also commits the column being left, inside SetSelected.
    SetSelected(n);
}

void CiMoxelColumnPropertiesDlg::renameSelected(const CString& text)
{
    RenameSelectedCol(text);
}

bool CiMoxelColumnPropertiesDlg::columnsReadOnly() const
{
    return m_bReadOnly;
}

bool CiMoxelColumnPropertiesDlg::columnsDataOnly() const
{
    return m_bDataOnly;
}

void CiMoxelColumnPropertiesDlg::OnListCommand(UINT nID)
{
    // The list carries out the toolbar's commands. The fields are updated afterwards because a
    // command can change the number or order of the columns.
    m_list.SendMessage(WM_COMMAND, nID, 0);
    enable();
}

void CiMoxelColumnPropertiesDlg::OnUpdateListCommand(CCmdUI* pCmdUI)
{
    m_list.OnCmdMsg(pCmdUI->m_nID, CN_UPDATE_COMMAND_UI, pCmdUI, nullptr);
}

// ---- Change handlers -------------------------------------------------------------------------------

void CiMoxelColumnPropertiesDlg::OnNameChange()
{
    // Carries the typed name to the list and the dependent fields without committing; that follows
    // when the focus leaves the field. Data columns are led by their data name, so they return
    // here.
    if (m_bBusy || shownType(this) != 0)
        return;
    // Setting the dependent fields fires their own change handlers, which must not answer.
    m_bBusy = true;
    CString oldName = m_sName, name;
    GetDlgItemText(IDC_MOXEL_NAME, name);
    if (m_nSel >= 0)
        m_list.SetItemText(m_nSel, 0, name);
    CString dataName, formula;
    GetDlgItemText(IDC_MOXEL_DATA_NAME, dataName);
    if (dataName == oldName && m_editDataName.IsWindowEnabled())
        SetDlgItemText(IDC_MOXEL_DATA_NAME, name);
    GetDlgItemText(IDC_MOXEL_FORMULA, formula);
    // The formula follows as long as it is empty or still the default. Typing the last letter of
    // "Price" turns "fcPric" into "fcPrice".
    if (formula.IsEmpty() || formula == defaultFormulaName(oldName))
        SetDlgItemText(IDC_MOXEL_FORMULA, defaultFormulaName(name));
    // Kept current with each keystroke, so the next one compares with the text of one key before.
    m_sName = name;
    m_bBusy = false;
}

void CiMoxelColumnPropertiesDlg::OnDataNameChange()
{
    if (m_bBusy || shownType(this) == 0)
        return;
    m_bBusy = true;
    CString oldDataName = m_sDataName, dataName, name;
    GetDlgItemText(IDC_MOXEL_DATA_NAME, dataName);
    if (m_nSel >= 0)
        m_list.SetItemText(m_nSel, 0, dataName);
    GetDlgItemText(IDC_MOXEL_NAME, name);
    // The name follows the data name while the two are equal. Once it has been given a text of its
    // own it stays.
    if (name == oldDataName)
        SetDlgItemText(IDC_MOXEL_NAME, dataName);
    m_sDataName = dataName;
    m_bBusy = false;
}

void CiMoxelColumnPropertiesDlg::OnFormulaChange()
{
    if (m_bBusy)
        return;
    SetSelected(-2);
    // The same rule as in defaultFormulaName: a typed "a b-c" is shown as "ab_c".
    if (m_sFormula.Find(L' ') >= 0 || m_sFormula.Find(L'-') >= 0) {
        m_sFormula.Remove(L' ');
        m_sFormula.Replace(L'-', L'_');
        m_bBusy = true;
        UpdateData(FALSE);
        m_bBusy = false;
    }
}

void CiMoxelColumnPropertiesDlg::OnGridNameChange()
{
    if (m_bBusy)
        return;
    // The grid's name belongs to no column, so nothing is committed. enable compares it with
    // m_sGridOrig.
    UpdateData(TRUE);
    enable();
}

void CiMoxelColumnPropertiesDlg::OnFieldKillFocus()
{
    if (!m_bBusy)
        SetSelected(-2);
}

void CiMoxelColumnPropertiesDlg::OnCommitChange()
{
    if (!m_bBusy)
        SetSelected(-2);
}

void CiMoxelColumnPropertiesDlg::OnProviderTypeEdit()
{
    if (!m_bBusy)
        SetSelected(-2);
}

void CiMoxelColumnPropertiesDlg::OnFormulaTypeChange()
{
    if (m_bBusy)
        return;
    // Commits first, so that the record has the new type by the time its row is refreshed.
    SetSelected(-2);
    if (m_nSel >= 0)
        m_list.RefreshRecord(m_nSel);
    SetSelected(-2);
}

void CiMoxelColumnPropertiesDlg::OnDeltaposWidth(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* delta = reinterpret_cast<NMUPDOWN*>(pNMHDR);
    *pResult = 1; // the text is set here, not by the control
    UpdateData(TRUE);
    // The default counts as one step below 0: a step of +1 from "<default>" gives 0, and -1 from 0
    // gives "<default>" again. Above 999 the value stays at 999.
    short width = m_sWidth == L"<default>" ? -1 : atos(m_sWidth, 0);
    int next = width + delta->iDelta;
    if (next < 0)
        m_sWidth = L"<default>";
    else
        m_sWidth.Format(L"%d", next > 999 ? 999 : next);
    m_bBusy = true;
    UpdateData(FALSE);
    m_bBusy = false;
    SetSelected(-2);
}

void CiMoxelColumnPropertiesDlg::OnTextColor()
{
    CColorDialog picker(m_crText, CC_FULLOPEN, this);
    // In read-only mode the colour dialog still opens, but its choice is dropped.
    if (picker.DoModal() == IDOK && !m_bReadOnly) {
        m_crText = picker.GetColor();
        GetDlgItem(IDC_MOXEL_SAMPLE)->Invalidate();
        SetSelected(-2);
    }
}

void CiMoxelColumnPropertiesDlg::OnBackColor()
{
    CColorDialog picker(m_crBack, CC_FULLOPEN, this);
    if (picker.DoModal() == IDOK && !m_bReadOnly) {
        m_crBack = picker.GetColor();
        GetDlgItem(IDC_MOXEL_SAMPLE)->Invalidate();
        SetSelected(-2);
    }
}

void CiMoxelColumnPropertiesDlg::OnHidden()
{
    // Commits the clicked state first, so m_bHidden is current for the question and the loop
    // below.
    SetSelected(-2);
    // A negative value means the key is down. Without Shift just the shown column changes.
    if (GetKeyState(VK_SHIFT) >= 0)
        return;
    CString question = CString(m_bHidden ? L"Hide" : L"Show") + L" all columns?";
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    for (int i = 0; i < m_columns.count(); i++) {
        IRb column = m_columns.getatk(i);
        if (m_bHidden)
            column.set(IRb(true), 296);
        else
            column.del(296);
        SetColumn(i, column);
        m_list.RefreshRecord(i);
    }
    enable();
}

void CiMoxelColumnPropertiesDlg::OnTypePick()
{
    // Brings typed but uncommitted texts into the members. Without this, showPicked would
    // overwrite them with the old ones.
    UpdateData(TRUE);
    if (m_nSel < 0)
        return;
    const DBTYPE old = shownType(this);
    DBTYPEENUM picked = static_cast<DBTYPEENUM>(old);
    if (!kvgrid::dataEngine().pickType(this, &picked) || m_bReadOnly || picked == static_cast<DBTYPEENUM>(old))
        return;
    const DBTYPE type = static_cast<DBTYPE>(picked);
    // A column that becomes a data column takes its name as data name, unless it has one.
    if (type != 0 && m_sDataName.IsEmpty())
        m_sDataName = m_sName;
    m_sType = moxeldlg::typeText(type);
    // The provider's type name belonged to the old type, so it is dropped and the commit stores it
    // as empty.
    m_comboType.SetWindowText(L"");
    if (GetKeyState(VK_SHIFT) < 0)
        moxeldlg::ColumnsDlgSteps::retypeOthers(this, old, type);
    moxeldlg::ColumnsDlgSteps::showPicked(this);
}

// Shift with a new type: every other column of the old type takes the new one too.
void moxeldlg::ColumnsDlgSteps::retypeOthers(CiMoxelColumnPropertiesDlg* dlg, DBTYPE old, DBTYPE type)
{
    for (int i = 0; i < dlg->m_columns.count(); i++) {
        IRb column = dlg->m_columns.getatk(i);
        // The shown column is skipped because showPicked commits it from the members. If the old
        // type is 0, the other columns that are not data columns are the ones converted.
        if (i == dlg->m_nSel || (DBTYPE)(int)column.find(70) != old)
            continue;
        setKept(column, 70, IRb((short)type), type != 0);
        if (CString(column.find(1)).IsEmpty())
            column.set(IRb(CString(column.find(6))), 1);
        dlg->SetColumn(i, column);
        dlg->m_list.RefreshRecord(i);
    }
}

// Shows a picked value and commits it; the fields' change handlers must not commit the half-shown
// controls meanwhile.
void moxeldlg::ColumnsDlgSteps::showPicked(CiMoxelColumnPropertiesDlg* dlg)
{
    dlg->m_bBusy = true;
    dlg->UpdateData(FALSE);
    dlg->m_bBusy = false;
    dlg->SetSelected(-2);
}

void CiMoxelColumnPropertiesDlg::OnFlagsPick()
{
    UpdateData(TRUE);
    if (m_nSel < 0)
        return;
    const DWORD old = flagsWord(this);
    DWORD word = old;
    if (!kvgrid::dataEngine().pickFlags(this, &word) || m_bReadOnly || word == old)
        return;
    // A key column just made is not nullable.
    if ((word & kKeyBit) && !(old & kKeyBit))
        word &= ~(kNullableBit | 0x20u);
    // The word has to go back as text, since commitShown and enable read the flags from m_sFlags.
    m_sFlags = hexWord(word);
    CString provider;
    m_comboType.GetWindowText(provider);
    const int space = provider.Find(L' ');
    if (space >= 0)
        m_comboType.SetWindowText(provider.Left(space));
    moxeldlg::ColumnsDlgSteps::showPicked(this);
}

void CiMoxelColumnPropertiesDlg::OnProviderTypeChange()
{
    int sel = m_comboType.GetCurSel();
    if (m_bBusy || !m_pTypes || sel < 0 || sel >= m_pTypes->count())
        return;
    IRb type = m_pTypes->getatk(sel);
    m_sType = moxeldlg::typeText((DBTYPE)(int)type.find(70));
    m_sSize.Format(L"%u", (unsigned)(long)type.find(93));
    // Bits 0x10 and 0x80 come from the chosen type alone, while the other old bits stay and the
    // type's are added: 0x94 with a type's 0x10 gives 0x14.
    DWORD word = (flagsWord(this) & ~0x90u) | (DWORD)(long)type.find(91);
    // A nullable type without bit 0x4 also gets bit 0x8, so 0x10000000 becomes 0x10000008.
    if ((word & kNullableBit) && !(word & 0x4))
        word |= 0x8;
    m_sFlags = hexWord(word);
    if (CString(type.find(432)) == L"datetimeoffset")
        m_sSize.Empty();
    enable();
    m_bBusy = true;
    UpdateData(FALSE);
    CString line;
    // During this notification the edit part still has the old text. commitShown reads that part,
    // so the chosen line is put in before the commit.
    m_comboType.GetLBText(sel, line);
    m_comboType.SetWindowText(line);
    m_bBusy = false;
    SetSelected(-2);
}

void CiMoxelColumnPropertiesDlg::OnNext()
{
    // Moves the selection in the list instead of calling SetSelected, so that the list and the
    // fields stay on the same column.
    if (m_nSel >= 0 && m_nSel + 1 < m_list.GetItemCount())
        m_list.SelectRecord(m_nSel + 1);
}

void CiMoxelColumnPropertiesDlg::OnPrev()
{
    if (m_nSel > 0)
        m_list.SelectRecord(m_nSel - 1);
}

void CiMoxelColumnPropertiesDlg::OnHelpButton()
{
    OnHelp();
}

HBRUSH CiMoxelColumnPropertiesDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    if (pWnd && pWnd->GetDlgCtrlID() == IDC_MOXEL_SAMPLE) {
        pDC->SetTextColor(m_crText);
        pDC->SetBkMode(TRANSPARENT);
        LOGBRUSH current{};
        // The brush is made again just when the colour differs from the one it has. It must
        // outlive this call because Windows paints with it afterwards, hence a member and not a
        // local.
        if (m_pSampleBrush)
            ::GetObjectW(m_pSampleBrush->m_hObject, sizeof current, &current);
        if (!m_pSampleBrush || current.lbColor != m_crBack) {
            delete m_pSampleBrush;
            m_pSampleBrush = new CBrush(m_crBack);
        }
        return static_cast<HBRUSH>(m_pSampleBrush->m_hObject);
    }
    return CDialogEx::OnCtlColor(pDC, pWnd, nCtlColor);
}

void CiMoxelColumnPropertiesDlg::OnDestroy()
{
    if (CWnd* parent = GetParent())
        parent->SetFocus();
    // The initial selection holds for one showing; without a new one the next starts at the first
    // row.
    m_nSelect = -1;
    CDialogEx::OnDestroy();
}

// ---- Advanced -----------------------------------------------------------------------------------------

void CiMoxelColumnPropertiesDlg::OnAdvanced()
{
    if (m_nSel < 0)
        return;
    // Commits pending edits first, so the Advanced dialog starts from what the record holds.
    SetSelected(-2);
    CiMoxelColumnPropertiesAdvancedDlg advanced(this);
    advanced.m_sPrecision = m_sPrecision;
    advanced.m_sScale = m_sScale;
    advanced.m_bChild = m_bChild;
    advanced.m_sParent = m_sParent;
    advanced.m_sOrdinal = m_sOrdinal;
    advanced.m_sDefault = m_sDefault;
    advanced.m_sConstraint = m_sConstraint;
    advanced.m_sDescription = m_sDescription;
    advanced.m_sBaseTable = m_sBaseTable;
    advanced.m_sBaseColumn = m_sBaseColumn;
    if (advanced.DoModal() != IDOK)
        return;
    m_sPrecision = advanced.m_sPrecision;
    m_sScale = advanced.m_sScale;
    m_bChild = advanced.m_bChild;
    m_sParent = advanced.m_sParent;
    // The mark is taken off again after it has been noted, because commitShown knows just the
    // plain texts: "<Default> All" must become "<Default>".
    bool all = advanced.m_sOrdinal.Find(L" All") >= 0;
    m_sOrdinal = advanced.m_sOrdinal;
    m_sOrdinal.Replace(L" All", L"");
    m_sDefault = advanced.m_sDefault;
    m_sDescription = advanced.m_sDescription;
    // The members go into the controls first, so that the commit reads them back unchanged.
    m_bBusy = true;
    UpdateData(FALSE);
    m_bBusy = false;
    SetSelected(-2);
    if (!all)
        return;
    // Taken from the record just committed, where the text has already become a number; a missing
    // code is the default, -1.
    IRb shownOrdinal = m_columns.getatk(m_nSel).find(90);
    long ordinal = shownOrdinal.isempty() ? -1 : (long)shownOrdinal;
    for (int i = 0; i < m_columns.count(); i++) {
        IRb column = m_columns.getatk(i);
        IRb own = column.find(90);
        // Bookmarks keep their 0, columns already unlinked (-2) stay so, and columns without a
        // data type have no ordinal. Applying the default to the rest therefore does not link an
        // unlinked column again.
        if ((recordFlags(column) & kBookmark) || (!own.isempty() && (long)own == -2) || (int)column.find(70) == 0)
            continue;
        if (ordinal == -1)
            column.del(90);
        else
            column.set(IRb(ordinal), 90);
        SetColumn(i, column);
    }
    int shownColumn = m_nSel;
    // With -1, SetSelected neither commits the old fields over the record nor returns because the
    // index is the same. It simply shows the column afresh.
    m_nSel = -1;
    SetSelected(shownColumn);
    m_list.SetFocus();
}

// ---- OK and the defaults of a column list ---------------------------------------------------------

void CiMoxelColumnPropertiesDlg::OnOK()
{
    // SetSelected(-1) commits the last edits but leaves no column shown, so the index is
    // remembered to restore it.
    int former = m_nSel;
    SetSelected(-1);
    // The dialog stays open without a message; enable has OK greyed in this state.
    if (m_bNeedColumn && m_columns.count() == 0)
        return;
    if (!CiMoxelRblUtil::ColumnDataOrdinals(nullptr, m_columns)) {
        int answer = AfxMessageBox(L"Data column ordinals (column number) are set but do not count up from 1.\n\n"
                                   L"Do you want to reset column ordinals?\n\n"
                                   L"Click NO to cancel and return to the dialog box.",
                                   MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES) {
            if (former >= 0)
                m_list.SelectRecord(former);
            m_list.SetFocus();
            return;
        }
        // Yes resets them: the ordinals that do not count up from 1 go, the bookmark keeps 0.
        SetColumnDefaults(&m_columns, true, false);
    }
    if (!UpdateData(TRUE))
        return;
    m_nSel = former;
    EndDialog(IDOK);
}

bool CiMoxelColumnPropertiesDlg::SetColumnDefaults(IRbl* columns, bool numbered, bool checkData)
{
    // Judged once before the loop, because the loop itself removes ordinals and would change the
    // answer midway.
    bool ordinalsValid = CiMoxelRblUtil::ColumnDataOrdinals(nullptr, *columns);
    bool result = true;
    for (int i = 0; i < columns->count(); i++) {
        IRb column = columns->getatk(i);
        // A record without a name takes its data name, else "NewCol3" for the third column when
        // numbered. A name that is present but empty is left alone.
        if (!column.bfind(6)) {
            CString label(column.find(1));
            if (label.IsEmpty()) {
                if (numbered)
                    label.Format(L"NewCol%d", i + 1);
                else
                    label = L"NewCol";
            }
            column.set(IRb(label), 6);
        }
        long ordinal = -1;
        if (CiMoxelRblUtil::ColumnDataInfo(&ordinal, nullptr, nullptr, column, (eUpdateFlag)0)) {
            // An unlinked column (-2) keeps its mark while the other ordinals are dropped.
            if (!ordinalsValid && ordinal != -2)
                column.del(90);
            // Comes after the removal above, so a bookmark gets its 0 back. Bookmarks are also
            // exempt from the check that a data column has a text in code 5, which is what can
            // make the result false.
            if ((DWORD)(long)column.find(91) & kBookmark)
                column.set(IRb(0L), 90);
            else if (checkData && CString(column.find(5)).IsEmpty())
                result = false;
        }
        columns->setat(i, column);
    }
    return result;
}
