// CMFCCaptionBar: a banner across the frame under the ribbon with an image, a text and a button,
// each placed left, centred or right. The button sends its command to the parent frame.
#pragma once

#include "kvbasepane.h"

class KVMFC_API CMFCCaptionBar : public CBasePane {
    DECLARE_DYNAMIC(CMFCCaptionBar)
public:
    enum BarElementAlignment { ALIGN_INVALID, ALIGN_LEFT, ALIGN_RIGHT, ALIGN_CENTER };

    CMFCCaptionBar();
    ~CMFCCaptionBar() override;

    using CWnd::Create;
    // nHeight -1: as high as the text, the button and the image need.
    virtual BOOL Create(DWORD dwStyle, CWnd* pParentWnd, UINT uID, int nHeight = -1, BOOL bIsMessageBarMode = FALSE);

    void SetButton(LPCWSTR lpszLabel, UINT uiCmdUI, BarElementAlignment btnAlignment = ALIGN_LEFT,
                   BOOL bHasDropDownArrow = TRUE);
    void SetButtonToolTip(LPCWSTR lpszToolTip, LPCWSTR lpszDescription = nullptr);
    void SetText(const CString& strText, BarElementAlignment textAlignment = ALIGN_RIGHT);
    // A bitmap resource of the program; pixels of clrTransparent are not drawn. False when the
    // resource cannot be loaded.
    BOOL SetBitmap(UINT uiBmpResID, COLORREF clrTransparent, BOOL bStretch = FALSE,
                   BarElementAlignment bmpAlignment = ALIGN_RIGHT);
    // Takes the bitmap over.
    BOOL SetBitmap(HBITMAP hBitmap, COLORREF clrTransparent, BOOL bStretch = FALSE,
                   BarElementAlignment bmpAlignment = ALIGN_RIGHT);

    UINT GetButtonCommand() const { return m_uiBtnID; }
    const CString& GetText() const { return m_strText; }
    const CString& GetButtonToolTip() const { return m_strBtnToolTip; }
    // The button's rectangle in client coordinates (empty without a button).
    void GetButtonRect(LPRECT lpRect) const;

    int CalcThickness(int nLength) const override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Layout {
        RECT image, text, button;
    };
    Layout layout() const;
    void paint(HDC hdc);
    int m_nHeight;
    CString m_strText;
    BarElementAlignment m_textAlign;
    CString m_strBtnText;
    CString m_strBtnToolTip;
    UINT m_uiBtnID;
    BarElementAlignment m_btnAlign;
    BOOL m_bBtnDropDown;
    BOOL m_bBtnPressed;
    HBITMAP m_hBitmap;
    COLORREF m_clrTransparent;
    BarElementAlignment m_bmpAlign;
    HWND m_hToolTip;
};
