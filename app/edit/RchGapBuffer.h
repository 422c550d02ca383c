// rch::GapArray: the storage of the text block's characters and character records. Elements sit in
// one allocation with a gap at the place of the last edit, so that typing at one place moves
// nothing but the gap's edge: a text of millions of characters costs a keystroke the same as a
// short one. Moving to another place moves the elements between the two places once.
#pragma once

#include "kvafx.h"
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace rch {

template <class T>
class GapArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GapArray() = default;
    GapArray(const GapArray&) = delete;
    GapArray& operator=(const GapArray&) = delete;
    ~GapArray() { free(m_data); }

    int size() const { return m_size; }
    int capacity() const { return m_capacity; }
    T& operator[](INT_PTR i) { return m_data[i < m_gap ? i : i + gapLength()]; }
    const T& operator[](INT_PTR i) const { return m_data[i < m_gap ? i : i + gapLength()]; }

    // The elements in one piece, followed by one default element when there is room for it; moves
    // the gap to the end (it stays there until an edit elsewhere), so the pointer lives until then.
    const T* contiguous() const
    {
        const_cast<GapArray*>(this)->moveGap(m_size);
        if (m_capacity > m_size) m_data[m_size] = T{};
        return m_data;
    }
    void copyOut(int start, int n, T* out) const
    {
        const int head = std::clamp(m_gap - start, 0, n);
        memcpy(out, m_data + start, (size_t)head * sizeof(T));
        memcpy(out + head, m_data + start + head + gapLength(), (size_t)(n - head) * sizeof(T));
    }

    void insert(int at, const T* items, int n)
    {
        openAt(at, n);
        memcpy(m_data + at, items, (size_t)n * sizeof(T));
        m_gap += n;
        m_size += n;
    }
    void insert(int at, int n, const T& value)
    {
        const T copy = value; // value may live in the array
        openAt(at, n);
        std::fill(m_data + at, m_data + at + n, copy);
        m_gap += n;
        m_size += n;
    }
    void erase(int at, int n)
    {
        if (at < 0 || n < 0 || at + n > m_size) AfxThrowInvalidArgException();
        // The gap grows over the erased elements from whichever side it is nearer.
        if (m_gap >= at + n) {
            memmove(m_data + at, m_data + at + n, (size_t)(m_gap - at - n) * sizeof(T));
            m_gap -= n;
        } else {
            moveGap(at);
        }
        m_size -= n;
    }
    void clear()
    {
        m_gap = 0;
        m_size = 0;
    }
    // Exactly that many slots (at least the elements), the gap kept where it is.
    void setCapacity(int capacity)
    {
        if (capacity < m_size) capacity = m_size;
        T* data = static_cast<T*>(malloc((size_t)std::max(capacity, 1) * sizeof(T)));
        if (!data) AfxThrowMemoryException();
        const int tail = m_size - m_gap;
        if (m_data) {
            memcpy(data, m_data, (size_t)m_gap * sizeof(T));
            memcpy(data + capacity - tail, m_data + m_gap + gapLength(), (size_t)tail * sizeof(T));
        }
        free(m_data);
        m_data = data;
        m_capacity = capacity;
    }
    void assign(const GapArray& other)
    {
        if (other.m_size > m_capacity) setCapacity(other.m_size + 1);
        clear();
        other.copyOut(0, other.m_size, m_data);
        m_size = m_gap = other.m_size;
    }

private:
    T* m_data = nullptr;
    int m_capacity = 0;
    int m_size = 0;
    int m_gap = 0; // first slot of the gap; the gap holds m_capacity - m_size slots

    int gapLength() const { return m_capacity - m_size; }
    void moveGap(int at)
    {
        const int gap = gapLength();
        if (at < m_gap) memmove(m_data + at + gap, m_data + at, (size_t)(m_gap - at) * sizeof(T));
        else if (at > m_gap) memmove(m_data + m_gap, m_data + m_gap + gap, (size_t)(at - m_gap) * sizeof(T));
        m_gap = at;
    }
    // A gap of at least n slots at `at`; an owner that sets the capacity itself has made room
    // already, any other grows by an eighth so that growth stays amortised.
    void openAt(int at, int n)
    {
        if (at < 0 || n < 0 || at > m_size) AfxThrowInvalidArgException();
        if ((long long)m_size + n > INT_MAX / 2) AfxThrowMemoryException();
        if (m_size + n > m_capacity) {
            const int needed = m_size + n;
            setCapacity(needed + std::max(needed / 8, 1024));
        }
        moveGap(at);
    }
};

} // namespace rch
