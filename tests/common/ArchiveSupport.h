// Storing values into a memory archive and loading them back.
#pragma once

#include "irbl.h"
#include <cstdlib>
#include <string>

// Stores an object's Serialize output; answers the bytes.
template <typename T>
std::string storeBytes(T& object)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        object.Serialize(ar);
        ar.Close();
    }
    ULONGLONG len = file.GetLength();
    BYTE* data = file.Detach();
    std::string bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
    free(data);
    return bytes;
}

// Loads an object from bytes; answers the archive exception's cause, or -1 when none was thrown.
template <typename T>
int loadBytes(T& object, const std::string& bytes)
{
    CMemFile file(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())), static_cast<UINT>(bytes.size()));
    int cause = -1;
    try {
        CArchive ar(&file, CArchive::load);
        object.Serialize(ar);
    } catch (CArchiveException* e) {
        cause = e->m_cause;
        e->Delete();
    }
    return cause;
}

// "a|b|c" with every line ended by CR LF.
inline std::string crlf(const std::string& lines)
{
    std::string out;
    size_t start = 0;
    for (;;) {
        size_t bar = lines.find('|', start);
        out += lines.substr(start, bar == std::string::npos ? std::string::npos : bar - start) + "\r\n";
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return out;
}
