// CQSPopupWnd: a borderless popup owned by an editor that follows its owner when the owner's window
// moves, and hands its children's owner-draw messages and commands on to the owner, so that a list
// inside it is drawn and answered by the editor.
#pragma once

#include "kvafx.h"

class CQSPopupWnd : public CWnd {
    DECLARE_DYNAMIC(CQSPopupWnd)
public:
    CQSPopupWnd() = default;

    using CWnd::Create;
    // A WS_POPUP window plus style, without title, owned by owner; rect in screen coordinates.
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* owner);
    // Called at a follow step with the owner's movement, before the popup moves by the same offset.
    virtual void OnOwnerMoved(int dx, int dy);

    HWND GetOwnerHwnd() const { return m_owner; }
    // The follow step: when the owner's top-left corner moved, OnOwnerMoved and the same move here.
    void FollowOwner();

protected:
    HWND m_owner = nullptr;
    POINT m_ownerPos = {0, 0};

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    POINT OwnerCorner() const;
};
