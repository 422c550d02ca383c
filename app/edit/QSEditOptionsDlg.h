// CQSEditOptionsDlg: the code editor's options (tab width, auto-indent, keyword case, syntax
// colouring, the eleven class colours with bold and italic, the font). With m_bFullOptions FALSE it
// is the reduced "Text Options" form, in which only the font can be chosen.
#pragma once

#include "kvafx.h"

class CQSEditOptionsDlg : public CDialog {
public:
    struct ColorEntry {
        COLORREF color;
        BOOL bold;
        BOOL italic;
    };
    static constexpr int classCount = 11;

    explicit CQSEditOptionsDlg(CWnd* pParent = nullptr);

    BOOL m_bAutoIndent = TRUE;
    BOOL m_bKeywordCase = TRUE;
    BOOL m_bSyntaxColoring = TRUE;
    int m_nTabWidth = 4;
    LOGFONTW m_lf{};
    ColorEntry m_colors[classCount]{};
    BOOL m_bFullOptions = TRUE;

    // The palette colour nearest to color (the smallest sum of squared differences of red, green
    // and blue; the first on ties): its index among the first 20 entries of the default palette.
    static int NearestPaletteIndex(COLORREF color);
    // "%s, %d pt" of the dialog's font on the screen of dc.
    CString FontDescription(HDC dc) const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnClassChange();
    afx_msg void OnBold();
    afx_msg void OnItalic();
    afx_msg void OnColor();
    afx_msg void OnSyntaxColoring();
    afx_msg void OnFont();
    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    DECLARE_MESSAGE_MAP()

private:
    int SelectedClass() const;
    void ShowClass();
    void ShowFont();
};
