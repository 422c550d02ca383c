// CMFCVisualManager: the look of the bars. This layer has one look of its own; a program chooses a
// manager class (SetDefaultManager) to override what it draws, and the ribbon asks the manager for
// its panels' text colour. The look-named classes choose nothing else.
#pragma once

#include "kvobject.h"

class CDC;
class CMFCRibbonPanel;

class KVMFC_API CMFCVisualManager : public CObject {
    DECLARE_DYNCREATE(CMFCVisualManager)
public:
    CMFCVisualManager();
    ~CMFCVisualManager() override;

    // Makes an object of the class (a CMFCVisualManager kind) the one in use; false otherwise.
    static BOOL PASCAL SetDefaultManager(CRuntimeClass* pRTI);
    // The manager in use (a plain one until a program chooses).
    static CMFCVisualManager* PASCAL GetInstance();

    // A panel's background is drawn; the answer is the colour of the panel's caption text. pDC is
    // null in this layer: the ribbon draws through its own device context.
    virtual COLORREF OnDrawRibbonPanel(CDC* pDC, CMFCRibbonPanel* pPanel, RECT rectPanel, RECT rectCaption);
};

class KVMFC_API CMFCVisualManagerWindows : public CMFCVisualManager {
    DECLARE_DYNCREATE(CMFCVisualManagerWindows)
};

class KVMFC_API CMFCVisualManagerWindows7 : public CMFCVisualManagerWindows {
    DECLARE_DYNCREATE(CMFCVisualManagerWindows7)
};
