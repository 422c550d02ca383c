// CRchGlobalParams: the process-wide attribute pools, the measuring device context and the screen
// resolution of the text block library (user-interface thread only).
#pragma once

#include "RchCharAttr.h"
#include "RchParaAttr.h"

class CRchGlobalParams {
public:
    CRchArray<CRchCharAttr*> m_charPool;
    CRchArray<CRchParaAttr*> m_paraPool;
    HDC m_measureDC = nullptr;  // memory DC compatible with the screen
    bool m_measureDCInUse = false;
    int m_dpiX = 96;
    int m_dpiY = 96;

    CRchGlobalParams();
    virtual ~CRchGlobalParams();
    CRchGlobalParams(const CRchGlobalParams&) = delete;
    CRchGlobalParams& operator=(const CRchGlobalParams&) = delete;

    // The one instance, made on first use.
    static CRchGlobalParams& Get();

    CRchCharAttr* FindCharAttr(const CRchCharAttr& attr) const;
    CRchParaAttr* FindParaAttr(const CRchParaAttr& attr) const;
    void AddCharAttr(CRchCharAttr* attr) { m_charPool.Add(attr); }
    void AddParaAttr(CRchParaAttr* attr) { m_paraPool.Add(attr); }
    int AddRef(CRchCharAttr* attr, int n = 1) { return attr->m_refs += n; }
    int AddRef(CRchParaAttr* attr, int n = 1) { return attr->m_refs += n; }
    int Release(CRchCharAttr* attr, int n = 1);
    int Release(CRchParaAttr* attr, int n = 1);

    // The pooled attribute equal to old with the format applied, added when new (count 0).
    CRchCharAttr* InternCharAttr(const CRchCharAttr& old, const CHARFORMATW& cf, bool uniformLayout);
    CRchParaAttr* InternParaAttr(const CRchParaAttr& old, const PARAFORMAT& pf);

    // The measuring DC with font selected, or null when it is already taken (re-entry).
    HDC TakeMeasureDC(HFONT font, HGDIOBJ& previous);
    void GiveBackMeasureDC(HGDIOBJ previous);
};
