// Copies of short texts without a call to the run-time library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies n bytes as a few fixed-size moves the compiler makes inline: texts are made of many pieces
// of a few bytes, and a call to the run-time's memcpy for each was a fair share of a save or an
// export.
inline void copytext(char* dst, const char* src, size_t n)
{
    if (n > 16) {
        memcpy(dst, src, n);
    } else if (n >= 8) {
        uint64_t head, tail;
        memcpy(&head, src, 8);
        memcpy(&tail, src + n - 8, 8);
        memcpy(dst, &head, 8);
        memcpy(dst + n - 8, &tail, 8);
    } else if (n >= 4) {
        uint32_t head, tail;
        memcpy(&head, src, 4);
        memcpy(&tail, src + n - 4, 4);
        memcpy(dst, &head, 4);
        memcpy(dst + n - 4, &tail, 4);
    } else if (n > 0) {
        const char first = src[0], middle = src[n / 2], last = src[n - 1];
        dst[0] = first;
        dst[n / 2] = middle;
        dst[n - 1] = last;
    }
}
