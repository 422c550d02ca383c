// CCheckListBox: an owner-drawn list box (LBS_OWNERDRAWFIXED | LBS_HASSTRINGS) with a check box on
// every line. A click on the box or the space bar toggles the line (when enabled) and tells the
// parent with WM_COMMAND CLBN_CHKCHANGE. The check states follow the lines as strings are added,
// inserted and deleted (the object watches its window's list messages); item data stays the caller's.
#pragma once

#include "kvctrl.h"
#include <vector>

#define CLBN_CHKCHANGE 40

class KVMFC_API CCheckListBox : public CListBox {
    DECLARE_DYNAMIC(CCheckListBox)
public:
    CCheckListBox();
    using CListBox::Create;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) override;

    // BS_CHECKBOX, BS_AUTOCHECKBOX (the default), BS_AUTO3STATE or BS_3STATE.
    void SetCheckStyle(UINT nStyle);
    UINT GetCheckStyle() const { return m_nStyle; }
    // 0 unchecked, 1 checked, 2 indeterminate.
    void SetCheck(int nIndex, int nCheck);
    int GetCheck(int nIndex) const;
    BOOL IsEnabled(int nIndex) const;

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void PreSubclassWindow() override;

private:
    struct LineState {
        int check = 0;
        BOOL enabled = TRUE;
    };
    void SyncLineCount();
    int CheckBoxWidth() const;
    void Toggle(int nIndex);
    std::vector<LineState> m_lines;
    UINT m_nStyle;
};
