// A document window for the desktop tests: an MDI child with a plain view of the document, made in
// an MDI frame and activated. The i-th window sits a step right of and below the one before.
#pragma once

#include "kvafx.h"

namespace kvtest {

// Null when the child or its view could not be made.
inline CMDIChildWnd* openDocumentWindow(CMDIFrameWnd* frame, CDocument& doc, int i)
{
    auto* child = new CMDIChildWnd;
    if (!child->Create(nullptr, doc.GetTitle(), WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                       CRect(10 + 40 * i, 10 + 30 * i, 300 + 40 * i, 140 + 30 * i), frame))
        return nullptr;
    auto* view = new CView;
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), child, AFX_IDW_PANE_FIRST))
        return nullptr;
    doc.AddView(view);
    child->SetActiveView(view);
    child->RecalcLayout();
    child->MDIActivate();
    return child;
}

} // namespace kvtest
