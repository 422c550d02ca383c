// Long data handed to a client as ISequentialStream: read in pieces of any size, never cut.
#pragma once
#include "ComObject.h"
#include <objidl.h>
#include <vector>

namespace kvoledb {

class ByteStream final : public ISequentialStream, private ModuleObject {
    KV_OLEDB_REFCOUNT
public:
    ByteStream(const void* bytes, size_t length);
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override;
    STDMETHODIMP Write(const void* buffer, ULONG size, ULONG* written) override;

    // Reads a client's stream to its end.
    static HRESULT readAll(ISequentialStream* stream, std::vector<uint8_t>* out);

private:
    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
};

} // namespace kvoledb
