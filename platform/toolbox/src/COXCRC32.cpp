/*
 * Runs bytes through a 256-entry table built from the polynomial, the register carrying over
 * between CalcCRC calls.
 */
#include "COXCRC32.h"

COXCRC32::COXCRC32(DWORD dwPolynomial)
{
    for (DWORD i = 0; i < 256; i++) {
        DWORD c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ dwPolynomial : c >> 1;
        m_table[i] = c;
    }
}

DWORD COXCRC32::CalcCRC(const void* pData, DWORD nCount)
{
    const BYTE* p = static_cast<const BYTE*>(pData);
    DWORD r = m_dwRegister;
    // Null data leaves the register unchanged, whatever nCount is.
    if (p)
        for (DWORD i = 0; i < nCount; i++) r = m_table[(r ^ p[i]) & 0xFF] ^ (r >> 8);
    m_dwRegister = r;
    return r;
}

DWORD COXCRC32::CRC32(const void* pData, DWORD nCount)
{
    // Built on the first call only; each call copies the finished table and runs its own register.
    static const COXCRC32 table;
    COXCRC32 crc(table);
    crc.Reset();
    return ~crc.CalcCRC(pData, nCount);
}
