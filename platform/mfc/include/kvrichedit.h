// CRichEditCtrl: the rich edit control of Windows (Rich Edit 5.0, window class "RICHEDIT50W" of
// msftedit.dll) as a CWnd. Every member is the control's own message; nothing is kept in the
// object, so an object made over any rich edit window (FromHandle, a view's control) works alike.
//
// Character positions are the control's: a paragraph ends with one CR, so a position counts CR LF
// of the window text (WM_GETTEXT, GetWindowText) as one character. GetTextRange, GetSelText,
// FindText, LineIndex and the selection use positions; the window text and GetTextLength use
// CR LF line ends.
#pragma once

#include "kvwnd.h"
#include "kvtypes.h"
#include <richedit.h>

// Loads the rich edit 5 library, which registers the window class "RICHEDIT50W" for the process;
// false (with the reason in the debugger's output) when it cannot be loaded. Safe to call again.
KVMFC_API BOOL AFXAPI AfxInitRichEdit5();

class KVMFC_API CRichEditCtrl : public CWnd {
    DECLARE_DYNAMIC(CRichEditCtrl)
public:
    CRichEditCtrl() = default;
    using CWnd::Create;
    using CWnd::CreateEx;
    // A child rich edit window (the library is loaded first); false when it could not be made.
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // Text. GetTextRange copies positions nFirst to nLast (-1: the end) and answers the count.
    long GetTextLength() const;
    long GetTextLengthEx(DWORD dwFlags, UINT uCodePage = 1200) const;
    int GetTextRange(int nFirstChar, int nLastChar, CString& refString) const;
    CString GetSelText() const;
    // Replaces the selection (the end of the text when nothing is selected: the caret).
    void ReplaceSel(LPCWSTR lpszNewText, BOOL bCanUndo = FALSE);
    // Copies line nIndex with its paragraph end as the control gives it; the count copied.
    int GetLine(int nIndex, LPWSTR lpszBuffer, int nMaxLength) const;

    // Selection. SetSel(0, -1) selects everything.
    void GetSel(CHARRANGE& cr) const;
    void GetSel(long& nStartChar, long& nEndChar) const;
    void SetSel(CHARRANGE& cr);
    void SetSel(long nStartChar, long nEndChar);
    WORD GetSelectionType() const;

    // Lines. LineLength takes a character position (-1: the selection's lines) as EM_LINELENGTH
    // does; LineIndex(-1) and LineFromChar(-1) are about the caret's line.
    int GetLineCount() const;
    int LineIndex(int nLine = -1) const;
    int LineLength(int nLine = -1) const;
    long LineFromChar(long nIndex) const;
    // Client position of a character, and the character nearest a client point.
    CPoint PosFromChar(UINT nChar) const;

    // Formats. The records' cbSize is set here; Get... answer the mask of what is uniform over the
    // selection.
    DWORD GetDefaultCharFormat(CHARFORMAT2W& cf) const;
    DWORD GetSelectionCharFormat(CHARFORMATW& cf) const;
    DWORD GetSelectionCharFormat(CHARFORMAT2W& cf) const;
    BOOL SetSelectionCharFormat(CHARFORMATW& cf);
    DWORD GetParaFormat(PARAFORMAT& pf) const;
    DWORD GetParaFormat(PARAFORMAT2& pf) const;
    BOOL SetParaFormat(PARAFORMAT& pf);

    // Notifications the control sends its parent (ENM_ bits); SetEventMask answers the old mask.
    DWORD GetEventMask() const;
    DWORD SetEventMask(DWORD dwEventMask);
    // Most characters the user may type or paste (0: the control's default, 64K).
    void LimitText(long nChars = 0);
    long GetLimitText() const;

    // Searches the range of pFindText (FR_DOWN, FR_MATCHCASE, FR_WHOLEWORD); the match's start or
    // -1, and the match's range in chrgText.
    long FindText(DWORD dwFlags, FINDTEXTEXW* pFindText) const;

    // Streams the whole text (or, with SFF_SELECTION, the selection) through es.pfnCallback in
    // nFormat (SF_TEXT, SF_RTF, SF_UNICODE ...); the number of characters read or written. A
    // callback's error stays in es.dwError.
    long StreamIn(int nFormat, EDITSTREAM& es);
    long StreamOut(int nFormat, EDITSTREAM& es);

    // Undo and redo of the control's own history.
    BOOL CanUndo() const;
    BOOL CanRedo() const;
    BOOL Undo();
    BOOL Redo();
    void EmptyUndoBuffer();

    BOOL GetModify() const;
    void SetModify(BOOL bModified = TRUE);
    // Line breaking: a null DC with width 0 wraps at the window, width 1 not at all.
    BOOL SetTargetDevice(HDC hDC, long lLineWidth);

    // The clipboard: plain edit messages. CanPaste(0) asks about any format the control reads.
    void Copy();
    void Cut();
    void Paste();
    void Clear();
    BOOL CanPaste(UINT nFormat = 0) const;
};
