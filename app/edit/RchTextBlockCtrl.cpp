/*
 * Carries out the edit commands of the text block window by moving text between m_block and the
 * clipboard, and writes the selection as RTF. Text leaves as two clipboard formats, an attribute
 * record and plain Unicode text, and Paste joins them again only when they fit each other. Cut,
 * Clear and Paste ask IsChangeAllowed first and then edit inside a CRchChange bracket, so the
 * window is refreshed once at its end. GetRtf changes nothing: it reads the same attribute record
 * that Copy does.
 */
#include "RchTextBlockCtrl.h"

#include <algorithm>
#include <vector>

IMPLEMENT_DYNAMIC(CRchTextBlockCtrl, CRchTextBlockCtrlBase)

BEGIN_MESSAGE_MAP(CRchTextBlockCtrl, CRchTextBlockCtrlBase)
    ON_COMMAND(ID_EDIT_CUT, &CRchTextBlockCtrl::OnEditCut)
    ON_COMMAND(ID_EDIT_COPY, &CRchTextBlockCtrl::OnEditCopy)
    ON_COMMAND(ID_EDIT_PASTE, &CRchTextBlockCtrl::OnEditPaste)
    ON_COMMAND(ID_EDIT_CLEAR, &CRchTextBlockCtrl::OnEditClear)
    ON_COMMAND(ID_EDIT_SELECT_ALL, &CRchTextBlockCtrl::OnEditSelectAll)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, &CRchTextBlockCtrl::OnUpdateNeedSel)
    ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CRchTextBlockCtrl::OnUpdateNeedSel)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CLEAR, &CRchTextBlockCtrl::OnUpdateNeedSel)
    ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, &CRchTextBlockCtrl::OnUpdateEditPaste)
    ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, &CRchTextBlockCtrl::OnUpdateAlways)
END_MESSAGE_MAP()

const wchar_t* const CRchTextBlockCtrl::kAttributesFormat = L"TextBlock Attributes";

namespace {

// Puts a copy of the bytes on the open clipboard in the given format; the clipboard owns the block
// once it took it, and a block it refused is freed here.
void putOnClipboard(UINT format, const void* data, size_t size)
{
    // SetClipboardData takes only movable blocks, hence GMEM_MOVEABLE and the lock around the
    // copy.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, size);
    if (!block) return;
    void* p = GlobalLock(block);
    if (p) {
        memcpy(p, data, size);
        GlobalUnlock(block);
        if (SetClipboardData(format, block)) return;
    }
    GlobalFree(block);
}

// Closes the clipboard on every way out of a scope, but only if this object managed to open it.
// Copying is deleted because a second object would close it twice.
class ClipboardOpen {
public:
    explicit ClipboardOpen(CWnd& owner) : m_open(owner.OpenClipboard() != FALSE) {}
    ~ClipboardOpen()
    {
        if (m_open) CloseClipboard();
    }
    ClipboardOpen(const ClipboardOpen&) = delete;
    ClipboardOpen& operator=(const ClipboardOpen&) = delete;
    explicit operator bool() const { return m_open; }

private:
    bool m_open;
};

// RTF text of one character: the control characters of RTF escaped, anything outside ASCII as
// a Unicode control word with "?" for readers that do not know it.
void appendRtfChar(CString& out, wchar_t c)
{
    if (c == L'\\' || c == L'{' || c == L'}') {
        out += L'\\';
        out += c;
    } else if (c > 127) {
        CString code;
        code.Format(L"\\u%d?", (int)(short)c);
        out += code;
    } else {
        out += c;
    }
}

void appendRtfText(CString& out, const wchar_t* text)
{
    for (; *text; text++) appendRtfChar(out, *text);
}

} // namespace

void CRchTextBlockCtrl::Copy()
{
    int start, end;
    // Returning before EmptyClipboard keeps the old clipboard content when nothing is selected.
    if (!m_block.GetSel(start, end)) return;
    ClipboardOpen clipboard(*this);
    if (!clipboard) return;
    // Emptying also makes this window the clipboard's owner, which must happen before data is set.
    EmptyClipboard();
    CRchTextAttributes record;
    if (m_block.GetAttributes(record, start, end)) {
        // The first call, without a buffer, only yields the size; the second fills the bytes.
        const int size = record.Write(nullptr, 0);
        std::vector<BYTE> bytes((size_t)size);
        record.Write(bytes.data(), size);
        putOnClipboard(RegisterClipboardFormatW(kAttributesFormat), bytes.data(), bytes.size());
    }
    // One element more than the selection for the NUL that CF_UNICODETEXT requires: a selection
    // from 5 to 9 takes 5 elements, 10 bytes.
    std::vector<wchar_t> text((size_t)(end - start) + 1);
    m_block.GetText(text.data(), (int)text.size(), start, end);
    putOnClipboard(CF_UNICODETEXT, text.data(), text.size() * sizeof(wchar_t));
}

void CRchTextBlockCtrl::Paste()
{
    CRchTextAttributes record;
    bool formatted = false;
    CString text;
    {
        // The inner scope closes the clipboard before the change is asked for and made; record and
        // text are copies by then.
        ClipboardOpen clipboard(*this);
        if (!clipboard) return;
        const UINT format = RegisterClipboardFormatW(kAttributesFormat);
        if (HGLOBAL block = IsClipboardFormatAvailable(format) ? GetClipboardData(format) : nullptr) {
            const SIZE_T size = GlobalSize(block);
            if (const void* p = GlobalLock(block)) {
                // Read takes an int, so a larger block is refused before the cast. GlobalSize may
                // exceed the size once asked for, so the reader can be given spare bytes at the
                // end.
                formatted = size <= INT_MAX && record.Read(p, (int)size) == 0;
                GlobalUnlock(block);
            }
        }
        if (HGLOBAL block = IsClipboardFormatAvailable(CF_UNICODETEXT) ? GetClipboardData(CF_UNICODETEXT) : nullptr) {
            if (const auto* p = static_cast<const wchar_t*>(GlobalLock(block))) {
                // The block's size bounds the text: a payload without its NUL must not be read past.
                text = CString(p, (int)wcsnlen(p, GlobalSize(block) / sizeof(wchar_t)));
                GlobalUnlock(block);
            }
        }
    }
    if (text.IsEmpty() || !IsChangeAllowed(WM_PASTE, 0, 0)) return;
    // Any process can register the format name: a record whose runs do not fit the text is
    // pasted as plain text.
    formatted = formatted && record.m_charFormats.GetSize() > 0 && record.IsConsistent(text.GetLength());
    CRchChange change(*this);
    m_block.DeleteSelection();
    // The caret is read after the deletion, which can move it. With the caret at 4 and 3
    // characters inserted, it ends at 7.
    const int pos = m_block.GetCaret();
    const int n = formatted ? m_block.InsertFormattedText(pos, text, record) : m_block.InsertText(pos, text);
    if (n > 0) m_block.SetSel(pos + n, pos + n);
}

// Works in two passes, because RTF wants its font and colour tables before the text. The first
// gives each character format a font and a colour number; the second walks the runs and refers to
// those numbers.
BOOL CRchTextBlockCtrl::GetRtf(CString& out) const
{
    out.Empty();
    int start, end;
    m_block.GetSel(start, end);
    if (end <= start || end - start > 30000) return FALSE;
    CRchTextAttributes record;
    if (!m_block.GetAttributes(record, start, end)) return FALSE;

    std::vector<CString> fonts;
    std::vector<int> fontOf, colourOf;
    std::vector<COLORREF> colours;
    for (INT_PTR i = 0; i < record.m_charFormats.GetSize(); i++) {
        const CHARFORMATW& cf = record.m_charFormats[i];
        const CString face = cf.szFaceName;
        auto f = std::find(fonts.begin(), fonts.end(), face);
        // The index is taken before the face is added, so a new face gets the place it is about to
        // fill: Arial, Tahoma, Arial gives 0, 1, 0.
        fontOf.push_back((int)(f - fonts.begin()));
        if (f == fonts.end()) fonts.push_back(face);
        if (cf.dwEffects & CFE_AUTOCOLOR) {
            // Number 0 is the automatic colour, the empty first entry of the colour table, so
            // explicit colours count from 1. An entry is pushed here too, to keep colourOf
            // parallel to the formats.
            colourOf.push_back(0);
            continue;
        }
        auto c = std::find(colours.begin(), colours.end(), cf.crTextColor);
        colourOf.push_back((int)(c - colours.begin()) + 1);
        if (c == colours.end()) colours.push_back(cf.crTextColor);
    }

    CString part;
    out = L"{\\rtf1\\ansi\\ansicpg1250\\deff0\\deflang1033{\\fonttbl ";
    for (size_t i = 0; i < fonts.size(); i++) {
        part.Format(L"{\\f%d\\fnil ", (int)i);
        out += part;
        appendRtfText(out, fonts[i]);
        out += L";}";
    }
    out += L"}\n{\\colortbl ;";
    for (COLORREF c : colours) {
        part.Format(L"\\red%d\\green%d\\blue%d;", GetRValue(c), GetGValue(c), GetBValue(c));
        out += part;
    }
    out += L"}\n\\pard";

    CString text;
    GetRangeText(text, start, end);
    // Counts from the start of the selection, as text does, not from the start of the document.
    int pos = 0;
    for (INT_PTR k = 0; k < record.m_charRunLengths.GetSize(); k++) {
        const int index = record.m_charRunIndexes[k];
        const CHARFORMATW& cf = record.m_charFormats[index];
        // \plain drops the previous run's effects, so each run only switches on its own. yHeight
        // is in twips and \fs in half points: 200 twips, 10 points, become \fs20.
        part.Format(L"\\plain\\f%d\\fcharset%d\\fs%d", fontOf[index], cf.bCharSet, (int)(cf.yHeight / 10));
        out += part;
        if (cf.dwEffects & CFE_BOLD) out += L"\\b";
        if (cf.dwEffects & CFE_ITALIC) out += L"\\i";
        if (cf.dwEffects & CFE_UNDERLINE) out += L"\\ul";
        if (cf.dwEffects & CFE_STRIKEOUT) out += L"\\strike";
        // The space ends the control word; a reader swallows it, so it does not show up in the
        // text.
        part.Format(L"\\cf%d ", colourOf[index]);
        out += part;
        const int runEnd = pos + record.m_charRunLengths[k];
        for (; pos < runEnd; pos++) {
            // A CR LF pair becomes one \par: the CR writes it and the LF is skipped. The look back
            // goes into the whole text, so a pair split between two runs is still recognised.
            const wchar_t c = text[pos];
            if (c == L'\t') out += L"\\tab ";
            else if (c == L'\r') out += L"\n\\par ";
            else if (c == L'\n' && pos > 0 && text[pos - 1] == L'\r') continue;
            else appendRtfChar(out, c);
        }
    }
    out += L"}";
    return TRUE;
}

void CRchTextBlockCtrl::OnEditCut()
{
    // Asked before Copy, so that a refused cut leaves the clipboard alone.
    if (!IsChangeAllowed(WM_CUT, 0, 0)) return;
    Copy();
    CRchChange change(*this);
    m_block.DeleteSelection();
}

void CRchTextBlockCtrl::OnEditCopy() { Copy(); }
void CRchTextBlockCtrl::OnEditPaste() { Paste(); }

void CRchTextBlockCtrl::OnEditClear()
{
    if (!IsChangeAllowed(WM_CLEAR, 0, 0)) return;
    CRchChange change(*this);
    m_block.DeleteSelection();
}

// The base's SetSel opens its own change bracket, so none is needed here.
void CRchTextBlockCtrl::OnEditSelectAll() { SetSel(0, -1); }

void CRchTextBlockCtrl::OnUpdateNeedSel(CCmdUI* cmdUI) { cmdUI->Enable(m_block.HasSelection()); }
// Only the text format counts, since Paste does nothing with an attribute record alone.
void CRchTextBlockCtrl::OnUpdateEditPaste(CCmdUI* cmdUI) { cmdUI->Enable(IsClipboardFormatAvailable(CF_UNICODETEXT)); }
void CRchTextBlockCtrl::OnUpdateAlways(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }
