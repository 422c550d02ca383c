// Words of the command line as the host's commands read them, and the status names they print.
#pragma once

#include <windows.h>
#include <cwctype>
#include <filesystem>
#include <string>
#include "acdb.h"

namespace kvhost {

inline std::wstring statusName(Acad::ErrorStatus status)
{
#define KV_HOST_STATUS_NAME(name, code) \
    case Acad::e##name:                 \
        return L"e" L## #name;
    switch (status) { KV_ACAD_ERROR_STATUSES(KV_HOST_STATUS_NAME) }
#undef KV_HOST_STATUS_NAME
    return L"status " + std::to_wstring(static_cast<int>(status));
}

inline std::wstring upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// An option keyword as typed: "_" marks the global (English) keyword.
inline std::wstring keyword(const std::wstring& answer)
{
    std::wstring word = answer;
    if (!word.empty() && word[0] == L'_')
        word.erase(0, 1);
    return upper(word);
}

inline bool isYes(const std::wstring& answer)
{
    std::wstring word = keyword(answer);
    return word == L"Y" || word == L"YES";
}

inline bool isNo(const std::wstring& answer)
{
    std::wstring word = keyword(answer);
    return word.empty() || word == L"N" || word == L"NO";
}

// A whole decimal number in [low, high].
inline bool integerIn(const std::wstring& text, long low, long high, long& value)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (wchar_t c : text)
        if (!std::iswdigit(c))
            return false;
    value = std::stol(text);
    return value >= low && value <= high;
}

inline bool hasExtension(const std::wstring& path, const wchar_t* extension)
{
    std::filesystem::path p(path);
    return CompareStringOrdinal(p.extension().c_str(), -1, extension, -1, TRUE) == CSTR_EQUAL;
}

// Paths in scripts are written with "/"; the file functions take both.
inline std::wstring nativePath(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

template <typename Read>
inline Acad::ErrorStatus guarded(Read read)
{
    try {
        return read();
    } catch (const AcDbStandinFault& fault) {
        return fault.status();
    } catch (const std::bad_alloc&) {
        return Acad::eOutOfMemory;
    }
}

} // namespace kvhost
