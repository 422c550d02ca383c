// The enumerator part that lets scripts walk a collection object (For Each), and the position such
// a part keeps over a collection whose items are reached by index.
#pragma once

#include "QSCmdTarget.h"

// The declaration of the enumerator part inside a collection class; the class implements the four
// members as XEnumVARIANT::Next, Skip, Reset and Clone.
#define DECLARE_QS_ENUMVARIANT_PART()                                                               \
    BEGIN_INTERFACE_PART(EnumVARIANT, IEnumVARIANT)                                                 \
        STDMETHOD(Next)(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override;                \
        STDMETHOD(Skip)(ULONG celt) override;                                                       \
        STDMETHOD(Reset)() override;                                                                \
        STDMETHOD(Clone)(IEnumVARIANT** ppEnum) override;                                          \
    END_INTERFACE_PART(EnumVARIANT)

// The position of a collection's single enumerator over items 0..count-1. The count is asked for at
// each call, so items added or removed meanwhile are seen; a position past the end stays there.
class CQSEnumCursor {
public:
    // Up to celt items from the position on, each filled by fill(index, item); S_FALSE when fewer.
    template <class Fill>
    HRESULT Next(ULONG count, ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched, Fill fill)
    {
        if (pCeltFetched)
            *pCeltFetched = 0;
        if (!rgVar)
            return E_POINTER;
        ULONG n = 0;
        for (; n < celt && m_nPos < count; n++, m_nPos++)
            fill(m_nPos, rgVar[n]);
        if (pCeltFetched)
            *pCeltFetched = n;
        return n == celt ? S_OK : S_FALSE;
    }

    HRESULT Skip(ULONG count, ULONG celt)
    {
        ULONG left = m_nPos < count ? count - m_nPos : 0;
        m_nPos += celt;
        return celt <= left ? S_OK : S_FALSE;
    }

    void Reset() { m_nPos = 0; }

    // The enumerator is the collection's own part and has no state of its own to copy.
    static HRESULT Clone(IEnumVARIANT** ppEnum)
    {
        if (ppEnum)
            *ppEnum = nullptr;
        return E_NOTIMPL;
    }

private:
    ULONG m_nPos = 0;
};
