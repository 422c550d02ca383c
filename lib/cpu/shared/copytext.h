// Copies of short texts without a call to the run-time library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The first and the last sizeof(Word) bytes of n (from sizeof(Word) to twice that): the two moves
// overlap when n is shorter.
template <typename Word>
inline void copyends(char* dst, const char* src, size_t n)
{
    Word head, tail;
    memcpy(&head, src, sizeof head);
    memcpy(&tail, src + n - sizeof tail, sizeof tail);
    memcpy(dst, &head, sizeof head);
    memcpy(dst + n - sizeof tail, &tail, sizeof tail);
}

// Copies n bytes as a few fixed-size moves the compiler makes inline: texts are made of many pieces
// of a few bytes, and a call to the run-time's memcpy for each was a fair share of a save or an
// export.
inline void copytext(char* dst, const char* src, size_t n)
{
    if (n > 16) {
        memcpy(dst, src, n);
    } else if (n >= 8) {
        copyends<uint64_t>(dst, src, n);
    } else if (n >= 4) {
        copyends<uint32_t>(dst, src, n);
    } else if (n > 0) {
        const char first = src[0], middle = src[n / 2], last = src[n - 1];
        dst[0] = first;
        dst[n / 2] = middle;
        dst[n - 1] = last;
    }
}
