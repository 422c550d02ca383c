/*
 * Serves a private copy of a byte block as a read-only sequential stream, and drains a client's
 * stream into a vector.
 */
#include "ByteStream.h"
#include <oledb.h>
#include <algorithm>
#include <cstring>

namespace kvoledb {

ByteStream::ByteStream(const void* bytes, size_t length)
    : m_bytes(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length) {}

STDMETHODIMP ByteStream::QueryInterface(REFIID riid, void** out) {
    return queryInterfaceTable(riid, out, {{&IID_ISequentialStream, static_cast<ISequentialStream*>(this)}});
}

STDMETHODIMP ByteStream::Read(void* buffer, ULONG size, ULONG* read) {
    if (!buffer && size) return STG_E_INVALIDPOINTER;
    // m_position never passes the end, so the subtraction cannot wrap. With 10 bytes, reads of
    // size 4 return 4, 4 and 2, the last with S_FALSE because it fell short.
    size_t n = std::min<size_t>(size, m_bytes.size() - m_position);
    if (n) memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    if (read) *read = static_cast<ULONG>(n);
    return n < size ? S_FALSE : S_OK;
}

STDMETHODIMP ByteStream::Write(const void*, ULONG, ULONG* written) {
    if (written) *written = 0;
    return STG_E_ACCESSDENIED;  // long data read from a rowset is read-only
}

HRESULT ByteStream::readAll(ISequentialStream* stream, std::vector<uint8_t>* out) {
    out->clear();
    if (!stream) return E_INVALIDARG;
    uint8_t piece[65536];
    for (;;) {
        ULONG read = 0;
        HRESULT hr = stream->Read(piece, sizeof piece, &read);
        if (FAILED(hr)) return hr;
        out->insert(out->end(), piece, piece + read);
        // Both signs must end the loop: a stream may report its end by S_FALSE or by S_OK with no
        // bytes.
        if (read == 0 || hr == S_FALSE) return S_OK;
    }
}

} // namespace kvoledb
