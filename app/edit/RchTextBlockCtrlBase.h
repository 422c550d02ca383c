// CRchTextBlockCtrlBase: a child window that shows and edits one CRchTextBlock. It paints the block
// double-buffered, scrolls it, keeps the caret and turns keys and mouse into selection changes and
// edits. Every edit is asked for first (IsChangeAllowed) and runs inside a nestable change bracket
// (BeginChange/EndChange) whose outermost end lays out once and then updates scroll bars, caret and
// painting once.
#pragma once

#include "RchTextBlock.h"
#include "kvafx.h"

class CRchTextBlockCtrlBase : public CWnd {
    DECLARE_DYNAMIC(CRchTextBlockCtrlBase)
public:
    CRchTextBlockCtrlBase() = default;
    ~CRchTextBlockCtrlBase() override;

    using CWnd::Create;
    // resourceId names the accelerator table and the context menu (0: none).
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, UINT resourceId);
    virtual POINT GetScrollPos() const { return m_scroll; }
    virtual void BeginChange();
    virtual void EndChange();
    virtual void ScrollTo(int x, int y);
    // Asked before every edit with the message that causes it; the base allows everything.
    virtual BOOL IsChangeAllowed(UINT message, WPARAM wParam, LPARAM lParam);
    // Drawn over the text in the off-screen bitmap, in the zoomed text mapping.
    virtual void DrawOverlay(HDC dc);

    BOOL GetSel(int& start, int& end) const { return m_block.GetSel(start, end); }
    BOOL GetSelRange(CHARRANGE& range) const;
    void SetSel(int anchor, int caret);
    void SetSelRange(const CHARRANGE& range) { SetSel(range.cpMin, range.cpMax); }
    int GetTextLength() const { return m_block.GetTextLength(); }
    void GetRangeText(CString& text, int start, int end) const;
    void GetWindowText(CString& text) const { GetRangeText(text, 0, -1); }

    BOOL SetCharFormat(const CHARFORMATW& cf, int start, int end);
    BOOL SetSelCharFormat(const CHARFORMATW& cf);
    BOOL SetDefaultCharFormat(const CHARFORMATW& cf);
    BOOL SetParaFormat(const PARAFORMAT& pf);
    BOOL SetParaFormat(const PARAFORMAT& pf, int start, int end);
    void SetOptions(int options);
    DWORD GetCharFormat(CHARFORMATW& cf, int start, int end) const { return m_block.GetCharFormat(cf, start, end); }
    DWORD GetSelCharFormat(CHARFORMATW& cf) const { return m_block.GetSelCharFormat(cf); }
    DWORD GetParaFormat(PARAFORMAT& pf, int start, int end) const { return m_block.GetParaFormat(pf, start, end); }
    DWORD GetSelParaFormat(PARAFORMAT& pf) const { return m_block.GetSelParaFormat(pf); }

    BOOL LoadAccelerators(LPCWSTR name);
    void ResetContent();
    // The text as UTF-8 (loading also reads UTF-16 with its byte-order mark, and falls back to the
    // ANSI code page for bytes that are not UTF-8, so older files still open).
    void Serialize(CArchive& ar) override;

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL TranslateFrameAccelerators(MSG* msg);

    // Selects the paragraph at a client point (the triple click without its timing test).
    void SelectParagraphAt(POINT point, bool extend);
    // Scroll bars from the block's extent; caret brought into view and placed.
    void UpdateScrollBars();
    void ScrollCaretIntoView();
    void PlaceCaret();

    CRchTextBlock& GetTextBlock() { return m_block; }
    const CRchTextBlock& GetTextBlock() const { return m_block; }
    int GetChangeDepth() const { return m_changeDepth; }
    double GetZoom() const { return m_zoom; }

    // Client and text coordinates.
    POINT TextToClient(POINT text) const;
    POINT ClientToText(POINT client) const;

protected:
    CRchTextBlock m_block;
    int m_changeDepth = 0;
    BOOL m_modified = FALSE;
    COLORREF m_background = 0xFFFFFFFF;
    double m_zoom = 1.0;
    POINT m_pressPoint{-1, -1};
    POINT m_scroll{0, 0};
    int m_zoomedWidth = 0;
    int m_zoomedHeight = 0;
    int m_caretHeight = -1;
    DWORD m_dblClickTime = 0;
    POINT m_dblClickPoint{0, 0};
    UINT m_resourceId = 0;
    HACCEL m_accel = nullptr;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnKillFocus(CWnd* next);
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

    void Paint(HDC dc);
    // Inserts at the caret after deleting the selection, inside a bracket; the caret after it.
    void TypeText(const wchar_t* text, int count);

private:
    void OnScroll(int bar, UINT code);
    int NavigationTarget(UINT key, int pos, bool ctrl);
    bool SendShortcut(UINT key, bool ctrl, bool shift, bool alt);
};

// A change bracket held for a scope, closed on the way out of an exception too.
class CRchChange {
public:
    explicit CRchChange(CRchTextBlockCtrlBase& ctrl) : m_ctrl(ctrl) { m_ctrl.BeginChange(); }
    ~CRchChange() { m_ctrl.EndChange(); }
    CRchChange(const CRchChange&) = delete;
    CRchChange& operator=(const CRchChange&) = delete;

private:
    CRchTextBlockCtrlBase& m_ctrl;
};
