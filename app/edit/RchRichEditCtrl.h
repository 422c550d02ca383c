// CRchRichEditCtrl: the text block window with the programming surface of a rich edit control (its
// exchange records, EM_ messages, line functions and the notifications EN_PROTECTED, EN_SELCHANGE
// and EN_CHANGE gated by an event mask) and printing by FormatRange. No rich edit window exists
// behind it: text, layout and painting are the text block's.
#pragma once

#include "RchTextBlockCtrl.h"

class CRchRichEditCtrl : public CRchTextBlockCtrl {
    DECLARE_DYNAMIC(CRchRichEditCtrl)
public:
    CRchRichEditCtrl();

    using CRchTextBlockCtrlBase::Create;
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // The class and window names are not used: the window is always this library's own.
    virtual BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                          CWnd* parent, UINT id);
    // The same through a plain window pointer, for a host that knows the control only by its run-time
    // class name: the class and window names and the context are not used either.
    BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context = nullptr) override;

    BOOL IsChangeAllowed(UINT message, WPARAM wParam, LPARAM lParam) override;
    void EndChange() override;

    DWORD GetEventMask() const { return m_eventMask; }
    DWORD SetEventMask(DWORD mask);

    void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE);
    void GetSelText(CString& text) const;
    int GetSelText(LPWSTR buffer) const;
    // -1: the selection start's line (LineFromChar), the caret's line (LineIndex, LineLength).
    int LineFromChar(int pos) const { return m_block.LineFromChar(pos); }
    int LineIndex(int line = -1) const { return m_block.LineIndex(line); }
    int LineLength(int pos = -1) const { return m_block.LineLength(pos); }
    int GetLineCount() const { return m_block.GetLineCount(); }
    // The line and its CR LF, without a NUL, at most size characters; the count less one when cut.
    int GetLine(int line, LPWSTR buffer, int size) const;
    int GetFirstVisibleLine() const;
    POINT PosFromChar(int pos) const;
    void HideSelection(BOOL, BOOL) {}
    void LimitText(int) {}
    BOOL GetModify() const { return m_modified; }
    void SetModify(BOOL modified) { m_modified = modified; }

    // Renders chrg onto fr->hdc from the top of its first line, whole lines only; the first
    // character not rendered (0 for a null record). A first line taller than the print rectangle is
    // drawn alone, clipped to it, so that printing always moves on.
    long FormatRange(FORMATRANGE* fr, BOOL display = TRUE);

protected:
    DWORD m_eventMask = 0;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSetCharFormat(WPARAM flags, const CHARFORMATW* cf);
};
