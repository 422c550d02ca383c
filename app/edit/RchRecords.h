// Private helpers of the text block: moves of its record tables.
#pragma once

#include "RchContainers.h"
#include <algorithm>
#include <cstring>
#include <type_traits>

namespace rch {

// Record insertion and removal in one block move each: a text of millions of characters keeps
// one record per character, and moving them one by one would make every keystroke slow.
template <class T>
void insertRecords(CRchArray<T>& records, INT_PTR at, const T& value, INT_PTR n)
{
    static_assert(std::is_trivially_copyable_v<T>);
    const T copy = value; // value may live in the array
    const INT_PTR old = records.GetSize();
    records.SetSize(old + n);
    T* data = records.GetData();
    memmove(data + at + n, data + at, (size_t)(old - at) * sizeof(T));
    std::fill(data + at, data + at + n, copy);
}

template <class T>
void removeRecords(CRchArray<T>& records, INT_PTR at, INT_PTR n)
{
    static_assert(std::is_trivially_copyable_v<T>);
    const INT_PTR old = records.GetSize();
    if (at < 0 || n < 0 || at + n > old) AfxThrowInvalidArgException();
    T* data = records.GetData();
    memmove(data + at, data + at + n, (size_t)(old - at - n) * sizeof(T));
    records.SetSize(old - n);
}

// A range whose edge falls between a CR and its LF takes in the whole pair, so that no edit can
// leave a lone CR or LF.
template <class TEXT>
void widenOverPairs(const TEXT& text, int length, int& start, int& end)
{
    if (start > 0 && start < length && text[start - 1] == L'\r' && text[start] == L'\n') start--;
    if (end > 0 && end < length && text[end - 1] == L'\r' && text[end] == L'\n') end++;
}

} // namespace rch
