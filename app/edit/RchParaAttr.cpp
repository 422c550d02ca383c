/*
 * Converts between the stored paragraph indents and alignment and the PARAFORMAT exchange record,
 * changing only what the record's mask names.
 */
#include "RchParaAttr.h"

void CRchParaAttr::ApplyParaFormat(const PARAFORMAT& pf)
{
    if (pf.dwMask & PFM_ALIGNMENT) m_alignment = pf.wAlignment == PFA_LEFT ? 0 : pf.wAlignment == PFA_CENTER ? 1 : 2;
    if (pf.dwMask & (PFM_STARTINDENT | PFM_OFFSETINDENT)) m_firstLineIndent = pf.dxStartIndent;
    // The offset counts from the first line indent, which must therefore be set first: start 20
    // and offset 30 store 20 and 50, and ToParaFormat gives back 50 - 20 = 30.
    if (pf.dwMask & PFM_OFFSET) m_leftIndent = pf.dxOffset + m_firstLineIndent;
    if (pf.dwMask & PFM_RIGHTINDENT) m_rightIndent = pf.dxRightIndent;
}

void CRchParaAttr::ToParaFormat(PARAFORMAT& pf) const
{
    pf = PARAFORMAT{};
    pf.cbSize = sizeof(PARAFORMAT);
    pf.dwMask = 63;
    pf.wAlignment = m_alignment == 0 ? PFA_LEFT : m_alignment == 1 ? PFA_CENTER : PFA_RIGHT;
    pf.dxStartIndent = m_firstLineIndent;
    pf.dxOffset = m_leftIndent - m_firstLineIndent;
    pf.dxRightIndent = m_rightIndent;
}
