// The Object ID Offset dialog: threshold, offset and the kinds of ids to move.
#include "CiDwgHandleDlg.h"

#include "MoxelAgentDwgDialogsRes.h"

#include <climits>

// Collects a threshold, an offset and the kinds of ids to move, and leaves them in one static
// record. DoDataExchange moves values between the controls and that record, and both closing
// buttons go through accept, which ends the dialog only when both numbers parse. The record is
// filled before the check, so a refused text stays in it. The numbers are kept as text: a caller
// reads them again with the two static parsers.
CiDwgHandleDlg::Values CiDwgHandleDlg::s_values;

BEGIN_MESSAGE_MAP(CiDwgHandleDlg, CDialogEx)
    ON_BN_CLICKED(IDHELP, &CiDwgHandleDlg::OnHelpButton)
    ON_BN_CLICKED(IDC_HANDLES_DRYRUN, &CiDwgHandleDlg::OnDryRun)
END_MESSAGE_MAP()

namespace {

// Hexadecimal digits only, at most 64 bits.
bool parseHex(const CString& text, unsigned __int64* value)
{
    CString digits = text;
    digits.Trim();
    // Sixteen digits of four bits fill exactly 64 bits, so the shift below cannot lose any.
    // Leading zeros count towards the sixteen.
    if (digits.IsEmpty() || digits.GetLength() > 16)
        return false;
    unsigned __int64 v = 0;
    for (int i = 0; i < digits.GetLength(); ++i) {
        const wchar_t c = digits[i];
        int d;
        if (c >= L'0' && c <= L'9')
            d = c - L'0';
        else if (c >= L'a' && c <= L'f')
            d = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F')
            d = c - L'A' + 10;
        else
            return false;
        // "1F" gives 1, then 1 * 16 + 15 = 31.
        v = (v << 4) | unsigned(d);
    }
    *value = v;
    return true;
}

} // namespace

CiDwgHandleDlg::CiDwgHandleDlg(CWnd* parent) : CDialogEx(IDD_DWG_HANDLES, parent), m_bDryRun(false) {}

bool CiDwgHandleDlg::ParseThreshold(const CString& text, unsigned __int64* threshold)
{
    return parseHex(text, threshold);
}

bool CiDwgHandleDlg::ParseOffset(const CString& text, __int64* offset)
{
    CString t = text;
    t.Trim();
    // The sign goes first, so that the next dash found is the one between the two numbers: "-10-5"
    // is -0x10 - 0x5 = -21.
    const bool negative = t.Left(1) == L"-";
    if (negative)
        t = t.Mid(1);
    const int dash = t.Find(L'-');
    unsigned __int64 a = 0, b = 0;
    // parseHex trims, so "A - B" with blanks is accepted; an empty side, as in "5-", is refused.
    if (!parseHex(dash < 0 ? t : t.Left(dash), &a) || (dash >= 0 && !parseHex(t.Mid(dash + 1), &b)))
        return false;
    const unsigned __int64 limit = (unsigned __int64)LLONG_MAX;
    if (a > limit || b > limit)
        return false;
    const __int64 first = negative ? -(__int64)a : (__int64)a;
    // Tests the subtraction without doing it, as signed overflow is undefined. Since b is not
    // negative, the difference can leave the range only at the low end.
    if (first < LLONG_MIN + (__int64)b)
        return false;
    *offset = first - (__int64)b;
    return true;
}

void CiDwgHandleDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_HANDLES_THRESHOLD, s_values.threshold);
    DDX_Text(pDX, IDC_HANDLES_OFFSET, s_values.offset);
    DDX_Text(pDX, IDC_HANDLES_HANDSEED, s_values.handseed);
    DDX_Check(pDX, IDC_HANDLES_HANDLES, s_values.handles);
    DDX_Check(pDX, IDC_HANDLES_POINTERS, s_values.pointers);
    DDX_Check(pDX, IDC_HANDLES_OWNERS, s_values.owners);
    DDX_Check(pDX, IDC_HANDLES_ARBITRARY, s_values.arbitrary);
    DDX_Check(pDX, IDC_HANDLES_HARDSOFT, s_values.hardSoft);
    DDX_Check(pDX, IDC_HANDLES_CLEAR, s_values.clear);
    DDX_Check(pDX, IDC_HANDLES_REASSIGN, s_values.reassign);
}

BOOL CiDwgHandleDlg::OnInitDialog()
{
    m_bDryRun = false;
    return CDialogEx::OnInitDialog();
}

bool CiDwgHandleDlg::accept(bool dryRun)
{
    if (!UpdateData(TRUE))
        return false;
    unsigned __int64 threshold = 0;
    __int64 offset = 0;
    CString problem;
    if (!ParseThreshold(s_values.threshold, &threshold))
        problem.Format(L"Threshold is not a hexadecimal number: %s", s_values.threshold.GetString());
    else if (!ParseOffset(s_values.offset, &offset))
        problem.Format(L"Offset is not a hexadecimal number or difference of two: %s", s_values.offset.GetString());
    if (!problem.IsEmpty()) {
        AfxMessageBox(problem, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    m_bDryRun = dryRun;
    EndDialog(IDOK);
    return true;
}

void CiDwgHandleDlg::OnOK()
{
    // The base class's OnOK is not called: it would close the dialog even after a refused number.
    accept(false);
}

void CiDwgHandleDlg::OnDryRun()
{
    accept(true);
}
