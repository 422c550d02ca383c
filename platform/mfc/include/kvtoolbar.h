// CToolBar: a row of command buttons over the common toolbar control, loaded from a
// TOOLBAR resource (the button ids, 0 for a separator; either resource compiler's form) and the bitmap of
// the same id (one image per button, in order, side by side; the colour of its top-left pixel is
// transparent).
//
// A click sends WM_COMMAND (the button's id) to the bar's parent, where the command route takes it.
// At idle time the buttons take their state from their commands' update handlers along the parent's
// route (WM_IDLEUPDATECMDUI: the application's loop sends it to the main window's descendants, a
// modal dialog's loop to the dialog's). A button without an update handler follows the menus' rule
// when the update asks for it (frames do): enabled when its command has a handler, disabled when
// not. In a dialog the update does not ask for it, so such a button keeps the state the program
// set by index or id.
//
// In a frame the bar takes the top of the client area: through the frame's docking manager when the
// frame has one, else through RecalcLayout's WM_SIZEPARENT. Elsewhere (a dialog) it stays where
// the program puts it, for example over a placeholder control; the bar goes above its siblings, but
// a visible placeholder still paints over it, so templates keep placeholders invisible.
#pragma once

#include "kvbasepane.h"
#include <commctrl.h>
#include <vector>

#ifndef RT_TOOLBAR
#define RT_TOOLBAR MAKEINTRESOURCEW(241)
#endif

#ifndef AFX_IDW_TOOLBAR
#define AFX_IDW_TOOLBAR 0xE800
#endif

// Bar styles of Create (beside CBRS_ALIGN_*): tool tips for the buttons.
#ifndef CBRS_TOOLTIPS
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_GRIPPER 0x00400000L
#endif

// A button's style word (GetButtonStyle/SetButtonStyle): the kind in the low word, the state in the
// high word.
#ifndef TBBS_BUTTON
#define TBBS_BUTTON MAKELONG(TBSTYLE_BUTTON, 0)
#define TBBS_SEPARATOR MAKELONG(TBSTYLE_SEP, 0)
#define TBBS_CHECKBOX MAKELONG(TBSTYLE_CHECK, 0)
#define TBBS_GROUP MAKELONG(TBSTYLE_GROUP, 0)
#define TBBS_CHECKGROUP (TBBS_GROUP | TBBS_CHECKBOX)
#define TBBS_CHECKED MAKELONG(0, TBSTATE_CHECKED)
#define TBBS_PRESSED MAKELONG(0, TBSTATE_PRESSED)
#define TBBS_DISABLED MAKELONG(0, TBSTATE_ENABLED)
#define TBBS_INDETERMINATE MAKELONG(0, TBSTATE_INDETERMINATE)
#define TBBS_HIDDEN MAKELONG(0, TBSTATE_HIDDEN)
#endif

class KVMFC_API CToolBar : public CBasePane {
    DECLARE_DYNAMIC(CToolBar)
public:
    CToolBar();
    ~CToolBar() override;

    using CWnd::Create;
    using CWnd::CreateEx;
    virtual BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                        UINT nID = AFX_IDW_TOOLBAR);
    // dwCtrlStyle: the control's TBSTYLE_* bits (flat by default); rcBorders is accepted for
    // compatibility, the control keeps its own margins.
    virtual BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                          DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect rcBorders = CRect(0, 0, 0, 0),
                          UINT nID = AFX_IDW_TOOLBAR);

    // The buttons and images of a TOOLBAR resource (searched like every other resource: the
    // resource module, then the extension modules). False, with the bar unchanged, when the
    // resource or its bitmap is missing or malformed.
    virtual BOOL LoadToolBar(LPCWSTR lpszResourceName);
    BOOL LoadToolBar(UINT nIDResource) { return LoadToolBar(MAKEINTRESOURCEW(nIDResource)); }
    // Replaces the buttons (ID_SEPARATOR, 0, makes a separator); the n-th button takes image n.
    BOOL SetButtons(const UINT* lpIDArray, int nIDCount);

    int GetCount() const;
    UINT GetItemID(int nIndex) const;
    // The index of the button with the command id, or -1.
    int CommandToIndex(UINT nIDFind) const;
    void GetItemRect(int nIndex, LPRECT lpRect) const;
    // Style word of a button by index (TBBS_*).
    UINT GetButtonStyle(int nIndex) const;
    void SetButtonStyle(int nIndex, UINT nStyle);
    void GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const;

    // State by command id; false when no button has the id.
    BOOL EnableButton(UINT nID, BOOL bEnable = TRUE);
    BOOL IsButtonEnabled(UINT nID) const;
    BOOL IsButtonChecked(UINT nID) const;

    // The tool tip of a button: the part after "\n" of the command's string resource, or the whole
    // string when it has none; empty without one.
    static CString GetToolTipText(UINT nID);

    void OnUpdateCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) override;
    int CalcThickness(int nLength) const override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void freeImages();
    BOOL setState(int nIndex, BYTE state);
    BYTE getState(int nIndex) const;
    HIMAGELIST m_hImages;
    CString m_tipText; // the text lent to the tool tip control until its next request
};
