// CMFCToolTipCtrl: the tool-tip control a program names to the tool-tip manager for its look
// (CMFCToolTipInfo). It is the plain control here: the look's colours are applied to it, the
// visual manager's theme and the description line are not drawn.
#pragma once

#include "kvcmnctrl.h"
#include "kvappex.h"

class KVMFC_API CMFCToolTipCtrl : public CToolTipCtrl {
    DECLARE_DYNCREATE(CMFCToolTipCtrl)
public:
    explicit CMFCToolTipCtrl(CMFCToolTipInfo* pParams = nullptr);
    void SetParams(CMFCToolTipInfo* pParams);
    const CMFCToolTipInfo& GetParams() const { return m_Params; }
    // Applies the look's text and fill colours to the created control.
    void ApplyParams();

protected:
    CMFCToolTipInfo m_Params;
};
