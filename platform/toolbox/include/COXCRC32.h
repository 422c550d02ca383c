// COXCRC32: a table-driven CRC-32 register (reflected polynomial, 0xEDB88320 unless given).
// CalcCRC runs the register over more bytes and answers it without a final inversion; the
// standard (zlib, PNG, ZIP) checksum is its ones' complement, as CRC32 answers.
#pragma once

#include <windows.h>

class COXCRC32 {
public:
    explicit COXCRC32(DWORD dwPolynomial = 0xEDB88320);

    // Starts the register again at the value (0xFFFFFFFF for every standard use).
    void Reset(DWORD dwInitial = 0xFFFFFFFF) { m_dwRegister = dwInitial; }
    // Runs the register over the bytes and answers it (no final inversion).
    DWORD CalcCRC(const void* pData, DWORD nCount);
    DWORD GetCRC() const { return m_dwRegister; }

    // The standard CRC-32 of the bytes (initial 0xFFFFFFFF, final complement).
    static DWORD CRC32(const void* pData, DWORD nCount);

private:
    DWORD m_table[256];
    DWORD m_dwRegister = 0xFFFFFFFF;
};
