// CRchTextAttributes: the formatting of a range of text as character and paragraph runs, and its
// binary form, the clipboard payload "TextBlock Attributes".
#pragma once

#include "RchContainers.h"
#include <richedit.h>

static_assert(sizeof(CHARFORMATW) == 92, "the payload stores 92-byte character formats");
static_assert(sizeof(PARAFORMAT) == 156, "the payload stores 156-byte paragraph formats");

class CRchTextAttributes {
public:
    CRchArray<int> m_charRunLengths;
    CRchArray<int> m_charRunIndexes;
    CRchArray<CHARFORMATW> m_charFormats;
    CRchArray<int> m_paraRunLengths;
    CRchArray<int> m_paraRunIndexes;
    CRchArray<PARAFORMAT> m_paraFormats;

    CRchTextAttributes() = default;
    CRchTextAttributes(const CRchTextAttributes& other) { *this = other; }
    CRchTextAttributes& operator=(const CRchTextAttributes& other);

    void Clear();
    // The byte size of the binary form; writes it only when buffer holds at least that many bytes.
    int Write(void* buffer, int size) const;
    // Replaces the record with a binary form: 0, or -1 when the counts overrun the buffer (the record
    // is then partly filled and must be discarded). Indexes and lengths are checked by IsConsistent.
    int Read(const void* buffer, int size);
    // True when every run index names a format of its list, no run length is negative and the
    // character runs cover exactly textLength characters (paragraph runs at most that many): what a
    // payload from another process must satisfy before its runs are applied to text.
    bool IsConsistent(int textLength) const;
};
