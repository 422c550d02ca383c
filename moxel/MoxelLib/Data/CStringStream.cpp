// The text stream of a command's output.
#include "CStringStream.h"

STDMETHODIMP CStringStream::QueryInterface(REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISequentialStream)) {
        *object = static_cast<ISequentialStream*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CStringStream::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }

STDMETHODIMP_(ULONG) CStringStream::Release()
{
    const LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
}

STDMETHODIMP CStringStream::Read(void*, ULONG, ULONG*) { return E_UNEXPECTED; }

STDMETHODIMP CStringStream::Write(const void* data, ULONG size, ULONG* written)
{
    if (!data) return E_INVALIDARG;
    // Bytes as they come: a provider's text may hold zeros, so no terminator is looked for.
    if (size) m_text.Append(static_cast<const char*>(data), static_cast<int>(size));
    if (written) *written = size;
    return S_OK;
}
