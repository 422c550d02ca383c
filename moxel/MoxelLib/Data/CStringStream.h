// CStringStream: the sequential stream a provider writes a command's text result to. The stream owns
// the text it collects, so a provider that keeps a reference past the command writes into the
// stream's own buffer, never into a caller's string that is gone.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include <objidl.h>

class KVLIB_API CStringStream : public ISequentialStream {
public:
    CStringStream() = default;
    CStringStream(const CStringStream&) = delete;
    CStringStream& operator=(const CStringStream&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Read(void* data, ULONG size, ULONG* read) override;
    STDMETHODIMP Write(const void* data, ULONG size, ULONG* written) override;

    // The bytes written so far.
    const CStringA& Text() const { return m_text; }

private:
    virtual ~CStringStream() = default;
    CStringA m_text;
    LONG m_refs = 1;
};
