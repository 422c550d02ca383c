/*
 * Stores, copies and checks run-length formatting: a run's length and index stand at the same
 * place in two lists, and the index picks an entry of a format list. Write lays the six lists out
 * one after the other, each behind a 4-byte count, and Read takes them back in the same order.
 * Read checks only that the lists fit the buffer, so IsConsistent has to pass before the runs are
 * used on a text.
 */
#include "RchTextAttributes.h"

#include <cstdint>
#include <cstring>

namespace {

template <class T>
void copyArray(CRchArray<T>& to, const CRchArray<T>& from)
{
    to.SetSize(from.GetSize());
    for (INT_PTR i = 0; i < from.GetSize(); i++) to[i] = from[i];
}

template <class T>
void writeSection(uint8_t*& out, const CRchArray<T>& items)
{
    const int32_t n = (int32_t)items.GetSize();
    // Copied bytewise, so the caller's buffer needs no particular alignment.
    memcpy(out, &n, 4);
    out += 4;
    if (n) memcpy(out, items.GetData(), (size_t)n * sizeof(T));
    out += (size_t)n * sizeof(T);
}

// Reads one section at pos: its count, then its elements. Fails when the elements would run past
// the buffer; unless it is the last section, also when the next section's count would.
template <class T>
bool readSection(const uint8_t* base, size_t size, size_t& pos, CRchArray<T>& items, bool last)
{
    if (pos + 4 > size) return false;
    int32_t n;
    memcpy(&n, base + pos, 4);
    if (n < 0) return false;
    const size_t first = pos + 4;
    // Dividing the space left avoids the overflow that multiplying an untrusted count could cause:
    // with 100 bytes left and 92-byte elements a count of 1 fits and 2 fails.
    if ((size - first) / sizeof(T) < (size_t)n) return false;
    const size_t end = first + (size_t)n * sizeof(T);
    if (!last && end + 4 > size) return false;
    items.SetSize(n);
    if (n) memcpy(items.GetData(), base + first, (size_t)n * sizeof(T));
    pos = end;
    return true;
}

template <class T>
bool indexesInside(const CRchArray<int>& indexes, const CRchArray<T>& formats)
{
    for (INT_PTR i = 0; i < indexes.GetSize(); i++)
        if (indexes[i] < 0 || indexes[i] >= formats.GetSize()) return false;
    return true;
}

// The total of a run length list, or -1 when a length is negative or the total passes limit.
int64_t runTotal(const CRchArray<int>& lengths, int64_t limit)
{
    // The sum is 64 bits wide and held against the limit after each addition, so large lengths
    // cannot wrap round to a plausible total.
    int64_t total = 0;
    for (INT_PTR i = 0; i < lengths.GetSize(); i++) {
        if (lengths[i] < 0) return -1;
        total += lengths[i];
        if (total > limit) return -1;
    }
    return total;
}

} // namespace

CRchTextAttributes& CRchTextAttributes::operator=(const CRchTextAttributes& other)
{
    if (this == &other) return *this;
    copyArray(m_charRunLengths, other.m_charRunLengths);
    copyArray(m_charRunIndexes, other.m_charRunIndexes);
    copyArray(m_charFormats, other.m_charFormats);
    copyArray(m_paraRunLengths, other.m_paraRunLengths);
    copyArray(m_paraRunIndexes, other.m_paraRunIndexes);
    copyArray(m_paraFormats, other.m_paraFormats);
    return *this;
}

void CRchTextAttributes::Clear()
{
    m_charRunLengths.RemoveAll();
    m_charRunIndexes.RemoveAll();
    m_charFormats.RemoveAll();
    m_paraRunLengths.RemoveAll();
    m_paraRunIndexes.RemoveAll();
    m_paraFormats.RemoveAll();
}

int CRchTextAttributes::Write(void* buffer, int size) const
{
    // The 24 bytes are the six counts. One character format and one paragraph format with one run
    // each take 24 + 92 + 156 + 4 * 4 = 288 bytes.
    const int64_t total = 24 + 92 * (int64_t)m_charFormats.GetSize() + 156 * (int64_t)m_paraFormats.GetSize()
        + 4 * (int64_t)(m_charRunIndexes.GetSize() + m_charRunLengths.GetSize() + m_paraRunIndexes.GetSize()
                        + m_paraRunLengths.GetSize());
    if (total > INT32_MAX) AfxThrowMemoryException();
    // A null or too small buffer is left untouched and the needed size returned, so a caller can
    // ask first, allocate and call again.
    if (!buffer || size < total) return (int)total;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // The order is part of the binary form and must stay the same as in Read.
    writeSection(out, m_charFormats);
    writeSection(out, m_charRunIndexes);
    writeSection(out, m_charRunLengths);
    writeSection(out, m_paraFormats);
    writeSection(out, m_paraRunIndexes);
    writeSection(out, m_paraRunLengths);
    return (int)total;
}

int CRchTextAttributes::Read(const void* buffer, int size)
{
    Clear();
    if (!buffer || size < 4) return -1;
    const uint8_t* base = static_cast<const uint8_t*>(buffer);
    const size_t n = (size_t)size;
    size_t pos = 0;
    // Reading stops at the first section that fails; the lists after it stay empty from Clear.
    const bool ok = readSection(base, n, pos, m_charFormats, false) && readSection(base, n, pos, m_charRunIndexes, false)
        && readSection(base, n, pos, m_charRunLengths, false) && readSection(base, n, pos, m_paraFormats, false)
        && readSection(base, n, pos, m_paraRunIndexes, false) && readSection(base, n, pos, m_paraRunLengths, true);
    return ok ? 0 : -1;
}

bool CRchTextAttributes::IsConsistent(int textLength) const
{
    // Lengths and indexes are used in pairs, so their counts must agree.
    if (m_charRunIndexes.GetSize() != m_charRunLengths.GetSize()) return false;
    if (m_paraRunIndexes.GetSize() != m_paraRunLengths.GetSize()) return false;
    if (!indexesInside(m_charRunIndexes, m_charFormats) || !indexesInside(m_paraRunIndexes, m_paraFormats))
        return false;
    for (INT_PTR i = 0; i < m_charFormats.GetSize(); i++)
        if (m_charFormats[i].cbSize != sizeof(CHARFORMATW)) return false;
    // For a text of 10, character runs of 4 and 6 pass, while 4 and 5 fail for leaving a character
    // without format. Paragraph runs of 4 and 5 pass, as they may end early; a total above 10
    // gives -1 and fails.
    return runTotal(m_charRunLengths, textLength) == textLength && runTotal(m_paraRunLengths, textLength) >= 0;
}
