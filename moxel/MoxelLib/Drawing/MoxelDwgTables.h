// The element types of the drawing engine's row lists and id tables.
#pragma once

#include "kvafx.h"
#include "rb.h"
#include "rblist.h"
#include <functional>
#include <new>
#include <unordered_map>
#include <utility>

// Gives a container's nodes from the value pool: a row table's node is a few words, and from the C
// run-time heap each one cost a call into the system's heap and its lock.
template <class T>
struct PoolAllocator {
    typedef T value_type;
    PoolAllocator() = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) {}
    T* allocate(size_t n)
    {
        if (void* block = iads_malloc(n * sizeof(T)))
            return static_cast<T*>(block);
        throw std::bad_alloc();
    }
    void deallocate(T* block, size_t) { ifree(block); }
    template <class U>
    bool operator==(const PoolAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const PoolAllocator<U>&) const { return false; }
};

// A row's chain to its row index.
typedef std::unordered_map<const resbuf*, int, std::hash<const resbuf*>, std::equal_to<const resbuf*>,
                           PoolAllocator<std::pair<const resbuf* const, int>>>
    ROWNUMBERS;

// One element of a row's DXF group list. The cell is borrowed from the row.
struct dxg_resbuf {
    resbuf* rb;        // the cell holding the value
    short code;        // DXF group code (5020 for the type)
    int n;             // 0-based occurrence among the row's values of this code
    // Found by dxg_entget, so that reading every value of a long record walks its joined cells and the
    // list once: the joined text the value's field was found in (null: not found, look it up), the
    // field's bounds in it (begin < 0: the text has fewer fields), and the index of the nearest group
    // 102 before this element (-1: none; -2: not known, as in a list built by hand).
    const wchar_t* joined = nullptr;
    int begin = 0, end = 0;
    int bracket = -2;
};
typedef CArray<dxg_resbuf, const dxg_resbuf&> dxg_resbufs;

// One object-id occurrence of the current snapshot.
struct GOID {
    unsigned __int64 id;       // handle value; 0 for an empty pointer cell
    IDFLAG kind;               // id kind bits of the group; low three bits: 1 handle, 2 owner, 4 pointer
    short code;                // DXF group code of the cell
    int n;                     // occurrence (column's occurrence, counting on inside a comma list)
    int row;                   // 0-based row index
    resbuf* rb;                // the row's chain (borrowed)
    int col;                   // 0-based column position
    int flags;                 // bit 0: marked for assignment by the audit or the handle arithmetic
    unsigned __int64 idnew;    // the assigned id
};

// One row known by a name rather than a handle.
struct GNAMED {
    const wchar_t* key;        // the row's ".key" text (borrowed)
    int row;                   // row index
    resbuf* rb;                // the row's chain (borrowed)
    const wchar_t* section;    // current section name (borrowed), null outside sections
    const wchar_t* table;      // current table name (borrowed), null outside tables
    CString block;             // current block name, empty outside blocks
    int kind;                  // catalogue kind of the row's type
};

// Facts of the current snapshot found by the id scan.
struct GKEYS {
    unsigned __int64 rootDictionary; // handle of the first DICTIONARY met, 0 until one is met
    unsigned __int64 handseed;       // value of $HANDSEED
    int handseedRow;                 // its row index
    unsigned __int64 maxId;          // largest id collected
};

// The id tables describe live rows and are never archived.
template <>
inline void AFXAPI SerializeElements<GNAMED>(CArchive&, GNAMED*, INT_PTR) { AfxThrowNotSupportedException(); }
template <>
inline void AFXAPI SerializeElements<const rblist*>(CArchive&, const rblist**, INT_PTR)
{
    AfxThrowNotSupportedException();
}
