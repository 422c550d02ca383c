// CQSEditCtrlEx: the code edit control with what the script views and the command console need: an
// indicator margin (breakpoints, bookmarks and a third mark per line) whose records follow the text
// through edits, bookmark navigation, member lists that complete the word being typed, quick-info
// tips, and a read-only head and tail of the text. Lists and tips ask the language formatter through
// virtual operations that the script framework overrides to add the members of its objects.
#pragma once

#include "QSEditCtrl.h"
#include "QSNoFocusListBox.h"
#include "QSPopupWnd.h"
#include "QSToolTip.h"

// One marked line: its first character and its marks (a record exists only while flags != 0).
struct QSLINEFLAGS {
    int nLine;
    int nPos;
    BYTE nFlags;
};

#define QSLF_BREAKPOINT 0x01
#define QSLF_BOOKMARK 0x02
#define QSLF_MARK3 0x04

class CQSLINEFLAGSArray : public CArray<QSLINEFLAGS, const QSLINEFLAGS&> {
};

// One member-list item: the text shown and inserted; data = image index in the low 14 bits, kind in
// the top two (0x4000 kind 1, 0x8000 kind 2, 0xC000 kind 3, 0 no kind).
struct QSINLINEITEMINFO {
    CString sText;
    WORD nData = 0;
};

inline QSINLINEITEMINFO QSMakeInlineItem(const CString& text, int data)
{
    QSINLINEITEMINFO item;
    item.sText = text;
    item.nData = (WORD)data;
    return item;
}

// The archive form of an item (text, then data), so that the array serialises.
inline CArchive& operator<<(CArchive& ar, const QSINLINEITEMINFO& item)
{
    return ar << item.sText << item.nData;
}
inline CArchive& operator>>(CArchive& ar, QSINLINEITEMINFO& item)
{
    return ar >> item.sText >> item.nData;
}

class CQSINLINEITEMINFOArray : public CArray<QSINLINEITEMINFO, const QSINLINEITEMINFO&> {
};

class CQSEditCtrlEx;

// The margin at the control's left: one image per mark of each visible line; a left click toggles
// the line's breakpoint, a right click its bookmark.
class CQSIndicatorBar : public CWnd {
    DECLARE_DYNAMIC(CQSIndicatorBar)
public:
    CQSIndicatorBar() = default;

    BOOL Create(CQSEditCtrlEx* ctrl);
    // The line under a client y of the margin, or -1 above the first visible line.
    int LineFromY(int y) const;

protected:
    CQSEditCtrlEx* m_ctrl = nullptr;
    CImageList m_images;

    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    DECLARE_MESSAGE_MAP()
};

class CQSEditCtrlEx : public CQSEditCtrl {
    DECLARE_DYNAMIC(CQSEditCtrlEx)
public:
    CQSEditCtrlEx();
    ~CQSEditCtrlEx() override;

    // Overrides of the code edit control.
    BOOL InitControl(BOOL readProfile) override;
    void SetEditFont(LPCWSTR face, int height) override;
    void ResetContent() override;
    void OnTextChanged(BOOL deleted, int start, int end) override;
    void MarkLine(int line) override;
    BOOL IsProtectedChange(ENPROTECTED* protectedChange, LRESULT* result) override;

    // Indicators. line -1 is the caret's line; op 0 clears the mask bits, 1 sets, 2 toggles.
    virtual BYTE GetLineIndicators(int line);
    virtual void SetLineIndicator(int line, BYTE mask, int op);
    virtual void ClearIndicators(BYTE mask);
    // Language services of the lists and tips; the script framework adds its objects' members.
    virtual BOOL ParseExpression(LPWSTR text, int pos, QSEXPRINFO& expr);
    virtual void FillMemberList(QSEXPRINFO& expr, int kind);
    virtual void GetMemberNames(QSEXPRINFO& expr, CQSINLINEITEMINFOArray& items, int kind);
    virtual CString GetMemberTip(QSEXPRINFO& expr);
    // The characters that may change: {-1, 0} without read-only head and tail.
    virtual CHARRANGE GetEditableRange();
    // Before a user edit (1 character or paste, 3 Delete, 4 Backspace, 5 click or cut).
    virtual void OnEditEvent(int kind);

    void EnableBreakpoints(BOOL enable) { SetIndicatorsDisabled(QSLF_BREAKPOINT, enable); }
    BOOL AreBreakpointsEnabled() const { return IsIndicatorEnabled(QSLF_BREAKPOINT); }
    void EnableBookmarks(BOOL enable) { SetIndicatorsDisabled(QSLF_BOOKMARK, enable); }
    BOOL AreBookmarksEnabled() const { return IsIndicatorEnabled(QSLF_BOOKMARK); }
    void SetIndicatorsDisabled(BYTE mask, BOOL enable);
    BOOL IsIndicatorEnabled(BYTE mask) const { return (m_disabledIndicators & mask) == 0; }
    BOOL IsBookmark(int line) { return (GetLineIndicators(line) & QSLF_BOOKMARK) != 0; }
    BOOL IsBreakpoint(int line) { return (GetLineIndicators(line) & QSLF_BREAKPOINT) != 0; }
    void GetLineFlags(CQSLINEFLAGSArray& flags) const;
    void SetLineFlags(const CQSLINEFLAGSArray& flags);
    void ShowIndicatorBar(BOOL show);
    BOOL IsIndicatorBarVisible() const;
    void GotoNextBookmark();
    void GotoPrevBookmark();

    void SetListItemColor(int kind, COLORREF colour);
    COLORREF GetListItemColor(int kind) const;
    void SetSortByKind(BOOL sort) { m_sortByKind = sort; }
    BOOL GetSortByKind() const { return m_sortByKind; }
    void SetReadOnlyMargins(int head, int tail)
    {
        m_readOnlyHead = head;
        m_readOnlyTail = tail;
    }
    void GetReadOnlyMargins(int& head, int& tail) const
    {
        head = m_readOnlyHead;
        tail = m_readOnlyTail;
    }

    // Member lists and tips. ShowMemberList answers whether a typed '.' was taken by the list.
    int ShowMemberList(BOOL insertDot, int kind);
    void ShowList(int kind);
    BOOL OpenList(int anchor, LPCWSTR prefix);
    void ShowQuickInfo(BOOL typing);
    void CompleteWord(BOOL hide);
    void ReplaceCurrentWord(LPCWSTR text);
    void HideLists();
    CString GetCurrentWord() const;
    int FindListItem(LPCWSTR word) const;
    // The data of the list's item (QSINLINEITEMINFO::nData); -1 for no such item.
    int GetListItemData(int index) const;
    BOOL ParseExpressionAt(QSEXPRINFO& expr, BOOL insertDot, int pos, int* lineStart);
    // The selected item's description as a tip (LBN_SELCHANGE of the list).
    void OnListSelChange();

    BOOL IsListVisible() const { return m_memberPopup.GetSafeHwnd() && m_memberPopup.IsWindowVisible(); }
    int GetListAnchor() const { return m_listAnchor; }
    CQSIndicatorBar& GetIndicatorBar() { return m_indicatorBar; }
    CQSPopupWnd& GetMemberPopup() { return m_memberPopup; }
    CQSNoFocusListBox& GetMemberList() { return m_memberList; }
    CQSToolTip& GetToolTip() { return m_tip; }
    int GetFirstVisibleLineSeen() const { return m_firstVisibleLine; }

    // Handlers that derived controls also call from their own.
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnSize(UINT type, int cx, int cy);

protected:
    CQSIndicatorBar m_indicatorBar;
    CQSLINEFLAGSArray m_lineFlags;
    BYTE m_disabledIndicators = 0;
    CQSPopupWnd m_memberPopup;
    CQSNoFocusListBox m_memberList;
    CImageList m_memberImages;
    CQSToolTip m_tip;
    int m_listAnchor = -1;
    COLORREF m_itemColors[3] = {0xFF0000, 0x008000, 0x0000FF};
    BOOL m_sortByKind = TRUE;
    BOOL m_closeTipOnCaretMove = FALSE;
    int m_readOnlyHead = 0;
    int m_readOnlyTail = 0;
    int m_firstVisibleLine = 0;
    int m_scrollSeen = 0;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void RepaintIndicators();
    int FindLineRecord(int line) const;

    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnKillFocus(CWnd* next);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);
    afx_msg LRESULT OnCompareItem(WPARAM id, LPARAM cis);
    afx_msg LRESULT OnDeleteItem(WPARAM id, LPARAM dis);
    afx_msg void OnSelChangeEx(NMHDR* notify, LRESULT* result);
    afx_msg void OnListDblClk();
    afx_msg void OnToggleBreakpoint();
    afx_msg void OnClearBreakpoints();
    afx_msg void OnToggleBookmark();
    afx_msg void OnPrevBookmark();
    afx_msg void OnNextBookmark();
    afx_msg void OnClearBookmarks();
    afx_msg void OnTooltipInfo();
    afx_msg void OnListCommand(UINT id);
    afx_msg void OnListMembers();
    afx_msg void OnUpdateBreakpoints(CCmdUI* ui);
    afx_msg void OnUpdateBookmarks(CCmdUI* ui);
    DECLARE_MESSAGE_MAP()

    friend class CQSIndicatorBar;
};
