// CUGCellType: draws a cell and handles its mouse and keys. The control finds a cell's type by the
// index stored in the cell (CUGCtrl::AddCellType). The base is the kit's plain text cell;
// KvgCheckBoxType is its standard check box (index KVG_CT_CHECKBOX): the cell's text "1" is checked.
#pragma once

#include "kvgridcell.h"

class KVGRID_API CUGCellType : public CObject {
public:
    CUGCellType();
    ~CUGCellType() override;

    // Display name and a fixed 16-byte identifier of the type.
    virtual LPCWSTR GetName();
    virtual const GUID* GetUGID();

    // The editor's rectangle within the cell's: the type may keep part of the cell (a button).
    // False when the type has no editing area of its own choosing.
    virtual BOOL GetEditArea(RECT* rect);
    // Whether text can be typed into the cell (the in-place editor opens for it).
    virtual BOOL CanTextEdit();
    // Whether the text may run over empty neighbours (with the control's overlap on).
    virtual BOOL CanOverLap(CUGCell* cell);

    // Drawing: the whole cell (background, border, text); selected/current choose the colours.
    virtual void OnDraw(CDC* dc, RECT* rect, int col, long row, CUGCell* cell, int selected, int current);
    // The cell's border lines; rectOut gets the rectangle left inside them.
    virtual void DrawBorder(CDC* dc, RECT* rect, RECT* rectOut, CUGCell* cell);
    // The text and bitmap in the rectangle, offset from the left by `offset` pixels.
    virtual void DrawText(CDC* dc, RECT* rect, int offset, int col, long row, CUGCell* cell, int selected,
                          int current);
    // The size the cell needs to show its text whole.
    virtual void GetBestSize(CDC* dc, CSize* size, CUGCell* cell);

    // Mouse and keys; true when the type handled the event (the control then does not).
    virtual BOOL OnLClicked(int col, long row, int updn, RECT* rect, POINT* point);
    virtual BOOL OnRClicked(int col, long row, int updn, RECT* rect, POINT* point);
    virtual BOOL OnDClicked(int col, long row, RECT* rect, POINT* point);
    virtual BOOL OnMouseMove(int col, long row, POINT* point, UINT flags);
    virtual BOOL OnKeyDown(int col, long row, UINT* vcKey);
    virtual BOOL OnCharDown(int col, long row, UINT* vcKey);
    // The cell became or stopped being the current cell; the view moved with the cell at an edge.
    virtual void OnSetFocus(int col, long row, CUGCell* cell);
    virtual void OnKillFocus(int col, long row, CUGCell* cell);
    virtual void OnScrolled(int col, long row, CUGCell* cell);

    // Visual styles: a type that fixes its own choice ignores the cell's.
    void UseThemes(BOOL use);
    BOOL IsThemeFixed() const { return m_themeFixed; }
    BOOL GetUseThemes() const { return m_useThemes; }
    // Whether the cell is to be drawn with visual styles.
    BOOL UseThemesFor(const CUGCell* cell) const;

    int GetID() const { return m_ID; }

    CUGCtrl* m_ctrl;   // the control that registered the type
    int m_ID;          // the kit index given by AddCellType

protected:
    // Colours of a cell's background and text for its state.
    COLORREF BackColorOf(CUGCell* cell, int selected, int current) const;
    COLORREF TextColorOf(CUGCell* cell, int selected, int current) const;

private:
    BOOL m_useThemes;
    BOOL m_themeFixed;
};

class KVGRID_API KvgCheckBoxType : public CUGCellType {
public:
    LPCWSTR GetName() override;
    const GUID* GetUGID() override;
    BOOL CanTextEdit() override;
    void OnDraw(CDC* dc, RECT* rect, int col, long row, CUGCell* cell, int selected, int current) override;
    void GetBestSize(CDC* dc, CSize* size, CUGCell* cell) override;
    // A click on the box or Space toggles it (read-only cells excepted) and tells the control
    // (OnCellTypeNotify with KVG_CHECKBOX_CHANGED and the new state).
    BOOL OnLClicked(int col, long row, int updn, RECT* rect, POINT* point) override;
    BOOL OnCharDown(int col, long row, UINT* vcKey) override;

    static const long KVG_CHECKBOX_CHANGED = 1;
    // The box's square within a cell rectangle.
    static CRect BoxRect(const RECT& cell);

private:
    BOOL Toggle(int col, long row);
};
