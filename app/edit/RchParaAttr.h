// CRchParaAttr: one interned paragraph attribute (indents and alignment).
#pragma once

#include <windows.h>
#include <richedit.h>

class CRchParaAttr {
public:
    int m_leftIndent = 0;       // x of every line of the paragraph
    int m_rightIndent = 0;      // subtracted from the layout width to give the wrap width
    int m_firstLineIndent = 0;  // added to the left indent on the first line
    int m_alignment = 0;        // 0 left, 1 centred, 2 right
    int m_refs = 0;

    bool SameFormat(const CRchParaAttr& other) const
    {
        return m_leftIndent == other.m_leftIndent && m_rightIndent == other.m_rightIndent
            && m_firstLineIndent == other.m_firstLineIndent && m_alignment == other.m_alignment;
    }
    void ApplyParaFormat(const PARAFORMAT& pf);
    void ToParaFormat(PARAFORMAT& pf) const;
};
