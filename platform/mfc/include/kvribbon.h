// CMFCRibbonBar: the command bar along the top of a frame: a row of category tabs, and under it the
// active category's panels of elements (buttons, buttons with a drop-down menu, check boxes, combo
// boxes). A click sends the element's command to the frame as WM_COMMAND, a drop-down menu is
// tracked with the frame as its owner (so the frame's menu update reaches its items), and at idle
// time each element takes its enabled and checked state from its command's update handler.
// Categories with a context id are the program's context categories: shown and hidden by the
// program (ShowContextCategories) and brought to the front by ActivateContextCategory.
//
// The ribbon resource (type 28, RT_RIBBON) is UTF-8 text (UTF-16 with a byte-order mark also
// reads) in this form; attributes in brackets are optional:
//   <ribbon>
//     <category name="Home" [context="204"]>     a context id makes the category start hidden
//       <panel name="Clipboard">
//         <button id="57637" text="Paste" [menu="41481"] [default="0|1"]/>
//         <check id="41407" text="Use defaults"/>
//         <combo id="41408" text="Type" [width="100"]> <item text="LINE"/> ... </combo>
//       </panel>
//     </category>
//   </ribbon>
// menu names a menu resource whose first pop-up becomes the button's drop-down; default="1" keeps
// the button itself a command beside its drop-down arrow. Ids are decimal or 0x-hexadecimal.
// Comments and an <?xml ...?> line may appear; anything else makes the load fail whole.
#pragma once

#include "kvbasepane.h"
#include "kvcombo.h"
#include <memory>
#include <vector>

#ifndef RT_RIBBON
#define RT_RIBBON MAKEINTRESOURCEW(28)
#endif

class CMFCRibbonBar;
class CMFCRibbonCategory;
class CMFCRibbonPanel;

class KVMFC_API CMFCRibbonBaseElement : public CCmdTarget {
    DECLARE_DYNAMIC(CMFCRibbonBaseElement)
public:
    CMFCRibbonBaseElement();
    ~CMFCRibbonBaseElement() override;

    UINT GetID() const { return m_nID; }
    void SetID(UINT nID) { m_nID = nID; }
    LPCWSTR GetText() const { return m_strText; }
    virtual void SetText(LPCWSTR lpszText);
    // State set by the command's update handler.
    BOOL IsDisabled() const { return m_bIsDisabled; }
    BOOL IsChecked() const { return m_bIsChecked; }
    CMFCRibbonPanel* GetParentPanel() const { return m_pParentPanel; }
    CMFCRibbonCategory* GetParentCategory() const;
    CMFCRibbonBar* GetParentRibbonBar() const;
    // Where the element lies in the ribbon's client area (empty while its category is not shown).
    const RECT& GetRect() const { return m_rect; }
    BOOL IsVisible() const { return !IsRectEmpty(&m_rect); }

    virtual void SetEnabled(BOOL bEnabled);
    virtual void SetCheck(BOOL bChecked);

protected:
    friend class CMFCRibbonBar;
    friend class CMFCRibbonPanel;
    // Width the element needs in a panel.
    virtual int GetNeededWidth() const;
    virtual void OnDraw(HDC hdc);
    // A click at pt (ribbon client coordinates) inside the element.
    virtual void OnClick(POINT pt);
    // The element's rectangle changed (or became empty).
    virtual void OnPlaced() {}
    void Redraw();

    UINT m_nID;
    CString m_strText;
    BOOL m_bIsDisabled;
    BOOL m_bIsChecked;
    CMFCRibbonPanel* m_pParentPanel;
    RECT m_rect;
};

class KVMFC_API CMFCRibbonButton : public CMFCRibbonBaseElement {
    DECLARE_DYNAMIC(CMFCRibbonButton)
public:
    CMFCRibbonButton();
    CMFCRibbonButton(UINT nID, LPCWSTR lpszText);
    ~CMFCRibbonButton() override;

    // The drop-down menu (owned by the button from now on). With bIsDefaultCommand a click on the
    // button's body still sends its command and only the arrow opens the menu.
    void SetMenu(HMENU hMenu, BOOL bIsDefaultCommand = FALSE, BOOL bRightAlign = FALSE);
    HMENU GetMenu() const { return m_hMenu; }
    BOOL IsDefaultCommand() const { return m_bIsDefaultCommand; }
    // The drop-down's part of the button (empty without a menu).
    RECT GetDropDownRect() const;

protected:
    int GetNeededWidth() const override;
    void OnDraw(HDC hdc) override;
    void OnClick(POINT pt) override;
    HMENU m_hMenu;
    BOOL m_bIsDefaultCommand;
    BOOL m_bRightAlign;
};

class KVMFC_API CMFCRibbonCheckBox : public CMFCRibbonButton {
    DECLARE_DYNAMIC(CMFCRibbonCheckBox)
public:
    CMFCRibbonCheckBox() = default;
    CMFCRibbonCheckBox(UINT nID, LPCWSTR lpszText) : CMFCRibbonButton(nID, lpszText) {}

protected:
    int GetNeededWidth() const override;
    void OnDraw(HDC hdc) override;
};

// A combo box element; while its category shows, a real combo box control stands in its place.
class KVMFC_API CMFCRibbonComboBox : public CMFCRibbonButton {
    DECLARE_DYNAMIC(CMFCRibbonComboBox)
public:
    CMFCRibbonComboBox();
    CMFCRibbonComboBox(UINT nID, BOOL bHasEditBox = TRUE, int nWidth = -1, LPCWSTR lpszLabel = nullptr);
    ~CMFCRibbonComboBox() override;

    INT_PTR AddItem(LPCWSTR lpszItem, DWORD_PTR dwData = 0);
    INT_PTR GetCount() const { return (INT_PTR)m_items.size(); }
    BOOL SelectItem(int iIndex);
    BOOL SelectItem(LPCWSTR lpszText);
    // The text shown in the box: the typed text, or the selected item's.
    CString GetEditText() const;

protected:
    int GetNeededWidth() const override;
    void OnDraw(HDC hdc) override;
    void OnClick(POINT) override {}
    void OnPlaced() override;
    friend class CMFCRibbonBar;

private:
    void syncFromControl();
    struct Item {
        CString text;
        DWORD_PTR data;
    };
    std::vector<Item> m_items;
    int m_iSelected;
    CString m_strEdit;
    BOOL m_bHasEditBox;
    int m_nWidth;
    CComboBox m_wndCombo;
};

class KVMFC_API CMFCRibbonPanel : public CObject {
    DECLARE_DYNAMIC(CMFCRibbonPanel)
public:
    explicit CMFCRibbonPanel(LPCWSTR lpszName = nullptr);
    ~CMFCRibbonPanel() override;

    LPCWSTR GetName() const { return m_strName; }
    // Takes the element over.
    void Add(CMFCRibbonBaseElement* pElem);
    int GetCount() const { return (int)m_elements.size(); }
    CMFCRibbonBaseElement* GetElement(int nIndex) const;
    CMFCRibbonCategory* GetParentCategory() const { return m_pParent; }
    CMFCRibbonBaseElement* FindByID(UINT uiCmdID) const;
    const RECT& GetRect() const { return m_rect; }

private:
    friend class CMFCRibbonBar;
    friend class CMFCRibbonCategory;
    CString m_strName;
    std::vector<std::unique_ptr<CMFCRibbonBaseElement>> m_elements;
    CMFCRibbonCategory* m_pParent;
    RECT m_rect;
};

class KVMFC_API CMFCRibbonCategory : public CObject {
    DECLARE_DYNAMIC(CMFCRibbonCategory)
public:
    explicit CMFCRibbonCategory(LPCWSTR lpszName = nullptr);
    ~CMFCRibbonCategory() override;

    LPCWSTR GetName() const { return m_strName; }
    void SetName(LPCWSTR lpszName) { m_strName = lpszName ? lpszName : L""; }
    // 0 for an ordinary category.
    UINT GetContextID() const { return m_uiContextID; }
    void SetContextID(UINT uiContextID) { m_uiContextID = uiContextID; }
    BOOL IsVisible() const { return m_bIsVisible; }
    CMFCRibbonPanel* AddPanel(LPCWSTR lpszPanelName, HICON hIcon = nullptr);
    int GetPanelCount() const { return (int)m_panels.size(); }
    CMFCRibbonPanel* GetPanel(int nIndex) const;
    CMFCRibbonBaseElement* FindByID(UINT uiCmdID) const;
    CMFCRibbonBar* GetParentRibbonBar() const { return m_pParentRibbonBar; }
    // The category's tab in the ribbon's client area (empty while hidden).
    const RECT& GetTabRect() const { return m_rectTab; }

private:
    friend class CMFCRibbonBar;
    friend class CMFCRibbonPanel;
    CString m_strName;
    UINT m_uiContextID;
    BOOL m_bIsVisible;
    std::vector<std::unique_ptr<CMFCRibbonPanel>> m_panels;
    CMFCRibbonBar* m_pParentRibbonBar;
    RECT m_rectTab;
};

class KVMFC_API CMFCRibbonBar : public CBasePane {
    DECLARE_DYNAMIC(CMFCRibbonBar)
public:
    CMFCRibbonBar();
    ~CMFCRibbonBar() override;

    using CWnd::Create;
    virtual BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                        UINT nID = AFX_IDW_RIBBON_BAR);
    // Replaces the categories by those of a ribbon resource; false (and the ribbon unchanged) when
    // the resource is missing or malformed. The reason goes to the debug output.
    BOOL LoadFromResource(UINT uiXMLResID, LPCWSTR lpszResType = RT_RIBBON, HINSTANCE hInstance = nullptr);
    BOOL LoadFromResource(LPCWSTR lpszXMLResID, LPCWSTR lpszResType = RT_RIBBON, HINSTANCE hInstance = nullptr);
    BOOL LoadFromBuffer(LPCWSTR lpszXMLBuffer);

    int GetCategoryCount() const { return (int)m_categories.size(); }
    CMFCRibbonCategory* GetCategory(int nIndex) const;
    int GetCategoryIndex(CMFCRibbonCategory* pCategory) const;
    CMFCRibbonCategory* GetActiveCategory() const { return m_pActiveCategory; }
    // False for a hidden category or one of another ribbon.
    BOOL SetActiveCategory(CMFCRibbonCategory* pCategory, BOOL bForceRestore = FALSE);
    // Makes the first visible category of a context id the active one; false when none shows.
    BOOL ActivateContextCategory(UINT uiContextID);
    // Shows or hides every category of a context id; false when there is none. The active
    // category, when hidden, gives way to the first visible one.
    BOOL ShowContextCategories(UINT uiContextID, BOOL bShow = TRUE);
    BOOL HideAllContextCategories();
    // The first element with the command id: in the active category first, then in the others.
    CMFCRibbonBaseElement* FindByID(UINT uiCmdID, BOOL bVisibleOnly = TRUE, BOOL bExcludeQAT = FALSE) const;

    // The look is this layer's own; the switch is remembered and changes nothing.
    void SetWindows7Look(BOOL bWindows7Look, BOOL bRecalc = TRUE) { m_bWindows7Look = bWindows7Look; (void)bRecalc; }
    BOOL IsWindows7Look() const { return m_bWindows7Look; }

    // Lays out the tabs and the active category's panels again and repaints.
    void RecalcLayout();
    // What an element's tip shows: the command's tip and description, and whether it can be used now.
    CString GetToolTipText(const CMFCRibbonBaseElement* element) const;
    HWND GetToolTipWnd() const { return m_hWndToolTip; }
    void OnUpdateCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) override;
    int CalcThickness(int nLength) const override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    friend class CMFCRibbonBaseElement;
    friend class CMFCRibbonComboBox;
    void paint(HDC hdc, const RECT& rc);
    void paintTab(HDC hdc, const CMFCRibbonCategory& category, bool active);
    void clearRects();
    void updateToolTips();
    std::vector<std::unique_ptr<CMFCRibbonCategory>> m_categories;
    CMFCRibbonCategory* m_pActiveCategory;
    BOOL m_bWindows7Look;
    HWND m_hWndToolTip;
    std::vector<CMFCRibbonBaseElement*> m_tipElements; // by tool id
    CString m_strTip;                                  // the text a tip shows now
};
