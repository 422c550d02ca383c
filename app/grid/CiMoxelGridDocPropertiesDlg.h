// CiMoxelGridDocPropertiesDlg: "Grid Document" (dialog 335), a grid document's size, font, colours,
// grid lines, display options, compression and data source, edited on a copy of its property list.
// The caller sets m_properties, m_bNewDocument and m_bCompression, runs DoModal and after IDOK reads
// the list back (code 4 then names the source to switch to, absent when the source stays) and
// m_bCompression. The dialog never touches a document: applying the result is the caller's.
#pragma once

#include "kvafx.h"
#include "irb.h"

class CiMoxelGridDocPropertiesDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiMoxelGridDocPropertiesDlg)
public:
    explicit CiMoxelGridDocPropertiesDlg(CWnd* pParent = nullptr);
    ~CiMoxelGridDocPropertiesDlg() override;

    IRb m_properties;           // in: a copy of the document's properties; out (IDOK): edited
    bool m_bNewDocument = false; // the new-document path: the source dialog hides its re-open note
    int m_bCompression = TRUE;  // "Com&pression": the snapshot file is compressed

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnFont();
    afx_msg void OnTextColor();
    afx_msg void OnBackColor();
    afx_msg void OnBorderColor();
    afx_msg void OnGridLines();
    afx_msg void OnSource();
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void LoadMembers();
    void StoreMembers();
    // Enables, labels and repaints the controls from the members, then shows the members.
    void RefreshControls();
    void MakeSampleFont();
    // "Grid Settings", with " (" display name ")" when an agent of that name is loaded (found by
    // run-time class name or display name).
    static CString CaptionFor(const CString& agentName);
    bool PickColor(COLORREF& color);

    int m_nRows = 10, m_nColumns = 10, m_nWidth = 75;
    CString m_strFace;
    int m_nFontHeight = -13, m_nFontWeight = FW_NORMAL;
    bool m_bItalic = false;
    COLORREF m_crText = 0, m_crBack = 0, m_crBorder = 0;
    int m_bWatermark = TRUE, m_bFocus = TRUE, m_bHorizontal = FALSE, m_bVertical = FALSE, m_bDisplayText = FALSE;
    CString m_strAgent;   // run-time class name of the chosen agent; empty for none
    CFont m_sampleFont;
    CWnd* m_pOwnerWnd;

    // Process-wide: the agent name read at start (the size is the source's own once it changes), and
    // the samples' background brush with the colour it was made for.
    static CString s_strStartAgent;
    static HBRUSH s_hSampleBrush;
    static COLORREF s_crSampleBrush;
};
