// Collections: CArray, CList, CMap and their named forms (CStringArray, CObArray, CPtrList,
// CMapStringToString ...). Elements are constructed and destroyed properly; positions are node
// pointers; Serialize writes the count (WriteCount) then the elements.
#pragma once

#include "kvarchive.h"
#include <new>
#include <type_traits>

// Element serialization: raw bytes for plain data, the archive operators for everything else.
template <class TYPE>
inline void AFXAPI SerializeElements(CArchive& ar, TYPE* pElements, INT_PTR nCount)
{
    // Plain data goes through the archive as its raw memory image, in the machine's own byte order
    // and with structure padding included, so changing the layout of such a type changes the
    // stored format.
    if constexpr (std::is_trivially_copyable_v<TYPE> && !std::is_pointer_v<TYPE>) {
        if (nCount <= 0) return;
        ULONGLONG bytes = (ULONGLONG)nCount * sizeof(TYPE);
        BYTE* p = reinterpret_cast<BYTE*>(pElements);
        while (bytes > 0) {
            // Read and Write take a UINT length, so a big block is split into pieces of at most
            // 0x40000000 bytes. For example, 2,500,000,000 bytes go as two pieces of 1,073,741,824
            // and one of 352,516,352.
            UINT chunk = bytes > 0x40000000 ? 0x40000000 : (UINT)bytes;
            if (ar.IsStoring()) ar.Write(p, chunk);
            else if (ar.Read(p, chunk) != chunk) AfxThrowArchiveException(CArchiveException::endOfFile);
            p += chunk;
            bytes -= chunk;
        }
    } else if constexpr (std::is_pointer_v<TYPE>) {
        // The class pointed to must be a complete type here, because is_base_of has to see its
        // bases. For other pointers the exception is thrown even when nCount is 0.
        if constexpr (!std::is_base_of_v<CObject, std::remove_cv_t<std::remove_pointer_t<TYPE>>>)
            AfxThrowNotSupportedException(); // plain pointers have no archive form
        else
            for (INT_PTR i = 0; i < nCount; i++) {
                if (ar.IsStoring()) ar << pElements[i];
                else { CObject* p; ar >> p; pElements[i] = static_cast<TYPE>(p); }
            }
    } else {
        for (INT_PTR i = 0; i < nCount; i++) {
            if (ar.IsStoring()) ar << pElements[i];
            else ar >> pElements[i];
        }
    }
}

template <class TYPE, class ARG_TYPE>
inline BOOL AFXAPI CompareElements(const TYPE* pElement1, const ARG_TYPE* pElement2)
{
    // The two sides may differ in type, which lets CMap compare a stored string with a bare text
    // pointer. Pointer elements are equal when their addresses are equal, whatever they point to.
    return *pElement1 == *pElement2;
}

// Hash of a map key.
template <class ARG_KEY>
inline UINT AFXAPI HashKey(ARG_KEY key)
{
    if constexpr (std::is_pointer_v<std::decay_t<ARG_KEY>>) {
        // Heap blocks are aligned, so the lowest address bits hardly vary and would crowd entries
        // into a few buckets; the shift drops them. Address 0x1230 hashes to 0x123.
        return (UINT)(((ULONG_PTR)key) >> 4);
    } else {
        // The upper half is folded into the lower one, so 64-bit keys that differ just in their
        // high bits still get different hashes: 0x0000000100000002 gives 1 ^ 2 = 3.
        ULONGLONG v = (ULONGLONG)key;
        return (UINT)(v ^ (v >> 32));
    }
}
template <>
inline UINT AFXAPI HashKey<LPCWSTR>(LPCWSTR key)
{
    // Each step computes h * 33 + character, wrapping at 32 bits. For "ab" that is 97, then 97 *
    // 33 + 98 = 3299. A null pointer hashes to 0, the same as empty text.
    UINT h = 0;
    if (key)
        while (*key) h = (h << 5) + h + *key++;
    return h;
}
template <>
inline UINT AFXAPI HashKey<LPCSTR>(LPCSTR key)
{
    // The cast to BYTE keeps characters above 127 from being added as negative numbers: 0xE9 adds
    // 233, not -23.
    UINT h = 0;
    if (key)
        while (*key) h = (h << 5) + h + (BYTE)*key++;
    return h;
}
// CMap picks the hash by its exact ARG_KEY type, so every string form needs its own
// specialization. They all forward to the pointer versions, which gives equal text of one
// character width the same hash however the key is passed.
template <>
inline UINT AFXAPI HashKey<LPWSTR>(LPWSTR key) { return HashKey<LPCWSTR>(key); }
template <>
inline UINT AFXAPI HashKey<const CStringW&>(const CStringW& key) { return HashKey<LPCWSTR>(key.GetString()); }
template <>
inline UINT AFXAPI HashKey<const CStringA&>(const CStringA& key) { return HashKey<LPCSTR>(key.GetString()); }
template <>
inline UINT AFXAPI HashKey<CStringW>(CStringW key) { return HashKey<LPCWSTR>(key.GetString()); }
template <>
inline UINT AFXAPI HashKey<CStringA>(CStringA key) { return HashKey<LPCSTR>(key.GetString()); }

// ---------------------------------------------------------------------------------------------
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
public:
    CArray() = default;
    ~CArray() override { RemoveAll(); }

    INT_PTR GetSize() const { return m_nSize; }
    INT_PTR GetCount() const { return m_nSize; }
    BOOL IsEmpty() const { return m_nSize == 0; }
    INT_PTR GetUpperBound() const { return m_nSize - 1; }
    // Resizes; new elements are value-initialised. nGrowBy -1 keeps the growth step.
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1)
    {
        // Shrinking destroys the surplus elements but keeps the memory; FreeExtra or RemoveAll
        // gives it back.
        if (nNewSize < 0) AfxThrowInvalidArgException();
        if (nGrowBy >= 0) m_nGrowBy = nGrowBy;
        if (nNewSize > m_nMaxSize) {
            // With no fixed step the capacity grows by half the size, at least 4. Adding one
            // element at a time to an empty array gives capacities 4, 8, 12, 18, 27.
            INT_PTR grow = m_nGrowBy;
            if (grow == 0) {
                // Geometric growth keeps long runs of Add linear; a fixed cap would make them quadratic.
                grow = m_nSize / 2;
                grow = grow < 4 ? 4 : grow;
            }
            // A request beyond the next growth step is met exactly: SetSize(100) on an empty array
            // with no set step allocates 100 slots, not 104.
            INT_PTR newMax = m_nMaxSize + grow < nNewSize ? nNewSize : m_nMaxSize + grow;
            reserve(newMax);
        }
        // At most one of these two loops runs. Both are bounded by the old m_nSize, so it has to
        // be updated after them.
        for (INT_PTR i = m_nSize; i < nNewSize; i++) new (m_pData + i) TYPE();
        for (INT_PTR i = nNewSize; i < m_nSize; i++) m_pData[i].~TYPE();
        m_nSize = nNewSize;
    }
    void RemoveAll()
    {
        // Unlike SetSize(0), this also frees the buffer, so pointers from GetData are dead
        // afterwards. The growth step is kept.
        for (INT_PTR i = 0; i < m_nSize; i++) m_pData[i].~TYPE();
        free(m_pData);
        m_pData = nullptr;
        m_nSize = m_nMaxSize = 0;
    }
    void FreeExtra()
    {
        if (m_nSize != m_nMaxSize) {
            TYPE* old = m_pData;
            INT_PTR n = m_nSize;
            // The array is detached from its old block first, so that an empty array just ends up
            // with no buffer at all.
            m_pData = nullptr;
            m_nMaxSize = 0;
            if (n) {
                m_pData = static_cast<TYPE*>(malloc(n * sizeof(TYPE)));
                // On failure the old block is put back with its elements untouched before the
                // exception leaves.
                if (!m_pData) { m_pData = old; m_nMaxSize = n; AfxThrowMemoryException(); }
                for (INT_PTR i = 0; i < n; i++) { new (m_pData + i) TYPE(std::move(old[i])); old[i].~TYPE(); }
                m_nMaxSize = n;
            }
            free(old);
        }
    }

    const TYPE& GetAt(INT_PTR nIndex) const { check(nIndex); return m_pData[nIndex]; }
    TYPE& GetAt(INT_PTR nIndex) { check(nIndex); return m_pData[nIndex]; }
    // Like the other indexed accessors, this throws for an index outside 0 to m_nSize - 1;
    // SetAtGrow is the one that extends the array.
    void SetAt(INT_PTR nIndex, ARG_TYPE newElement) { check(nIndex); m_pData[nIndex] = newElement; }
    const TYPE& ElementAt(INT_PTR nIndex) const { check(nIndex); return m_pData[nIndex]; }
    TYPE& ElementAt(INT_PTR nIndex) { check(nIndex); return m_pData[nIndex]; }
    // Null while nothing has been allocated. The pointer, like any element reference, stops being
    // valid once a call reallocates the buffer.
    const TYPE* GetData() const { return m_pData; }
    TYPE* GetData() { return m_pData; }
    const TYPE& operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }

    void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement)
    {
        // Slots between the old end and nIndex are value-initialised: with 2 elements,
        // SetAtGrow(5, x) makes the size 6 and leaves elements 2 to 4 as TYPE().
        if (nIndex < 0) AfxThrowInvalidArgException();
        if (nIndex >= m_nSize) {
            TYPE copy(newElement); // the argument may live in this array
            SetSize(nIndex + 1, -1);
            m_pData[nIndex] = std::move(copy);
        } else m_pData[nIndex] = newElement;
    }
    INT_PTR Add(ARG_TYPE newElement)
    {
        INT_PTR n = m_nSize;
        if (n < m_nMaxSize) {
            // Room left: the element is made as a copy in place, not value-initialised and then
            // assigned (a call to memset per element for plain structures). No reallocation, so an
            // argument that lives in this array stays valid.
            new (m_pData + n) TYPE(newElement);
            // The size is raised after the copy has been constructed, so a copy constructor that
            // throws leaves the array as it was.
            m_nSize = n + 1;
            return n;
        }
        // The buffer is full and is about to move; SetAtGrow copies the argument before that
        // happens.
        SetAtGrow(n, newElement);
        return n;
    }
    INT_PTR Append(const CArray& src)
    {
        // The old size is also the index of the first appended element, which is what the caller
        // gets back, even when src is empty.
        INT_PTR old = m_nSize;
        if (this == &src) AfxThrowInvalidArgException();
        SetSize(m_nSize + src.m_nSize);
        for (INT_PTR i = 0; i < src.m_nSize; i++) m_pData[old + i] = src.m_pData[i];
        return old;
    }
    void Copy(const CArray& src)
    {
        if (this == &src) return;
        // Existing elements are assigned over rather than rebuilt, and a buffer that is large
        // enough is reused. The growth step of src is not taken over.
        SetSize(src.m_nSize);
        for (INT_PTR i = 0; i < src.m_nSize; i++) m_pData[i] = src.m_pData[i];
    }
    void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1)
    {
        if (nIndex < 0 || nCount <= 0) {
            if (nIndex < 0 || nCount < 0) AfxThrowInvalidArgException();
            return;
        }
        // The argument may refer to an element of this array, which the reallocation or the
        // shifting below would move away, so its value is saved first.
        TYPE copy(newElement);
        if (nIndex >= m_nSize) {
            // Inserting past the end fills the gap with value-initialised elements: with size 2,
            // inserting one element at 5 gives size 6.
            SetSize(nIndex + nCount, -1);
        } else {
            INT_PTR old = m_nSize;
            SetSize(m_nSize + nCount, -1);
            // The tail is moved from the back so that no element is overwritten before it has
            // moved. Inserting 2 at index 1 of 5 elements moves 4 to 6, 3 to 5, 2 to 4 and 1 to 3,
            // after which slots 1 and 2 receive the copy.
            for (INT_PTR i = old - 1; i >= nIndex; i--) m_pData[i + nCount] = std::move(m_pData[i]);
        }
        for (INT_PTR i = 0; i < nCount; i++) m_pData[nIndex + i] = copy;
    }
    void InsertAt(INT_PTR nStartIndex, const CArray* pNewArray)
    {
        if (!pNewArray || nStartIndex < 0) AfxThrowInvalidArgException();
        if (pNewArray->GetSize() > 0) {
            // Working from a copy allows pNewArray to be this very array, whose contents shift
            // while the gap is opened.
            CArray<TYPE, ARG_TYPE> copy;
            copy.Copy(*pNewArray);
            // This opens the whole gap in one shift by inserting the first element as many times
            // as needed; the loop then writes the real values over it. One insertion per element
            // would shift the tail each time.
            InsertAt(nStartIndex, copy.GetAt(0), copy.GetSize());
            for (INT_PTR i = 0; i < copy.GetSize(); i++) SetAt(nStartIndex + i, copy.GetAt(i));
        }
    }
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1)
    {
        if (nIndex < 0 || nCount < 0 || nIndex + nCount > m_nSize) AfxThrowInvalidArgException();
        if (nCount == 0) return;
        // The tail moves down over the gap, then the slots left at the end are destroyed. Removing
        // 2 at index 1 of 6 elements moves 3 to 1, 4 to 2 and 5 to 3, destroys slots 4 and 5 and
        // leaves size 4. The capacity stays.
        for (INT_PTR i = nIndex; i + nCount < m_nSize; i++) m_pData[i] = std::move(m_pData[i + nCount]);
        for (INT_PTR i = m_nSize - nCount; i < m_nSize; i++) m_pData[i].~TYPE();
        m_nSize -= nCount;
    }

    void Serialize(CArchive& ar) override
    {
        CObject::Serialize(ar);
        // When loading, the size must be set before the elements are read, since SerializeElements
        // fills slots that already exist. The stored count replaces the current size, so nothing
        // of the old contents is left beyond it.
        if (ar.IsStoring()) ar.WriteCount((DWORD_PTR)m_nSize);
        else SetSize((INT_PTR)ar.ReadCount(), -1);
        SerializeElements<TYPE>(ar, m_pData, m_nSize);
    }

    // Range-for support.
    TYPE* begin() { return m_pData; }
    // Iterators are plain pointers, so adding elements inside a range-for loop can leave them
    // pointing into a freed buffer.
    TYPE* end() { return m_pData + m_nSize; }
    const TYPE* begin() const { return m_pData; }
    const TYPE* end() const { return m_pData + m_nSize; }

protected:
    void check(INT_PTR nIndex) const
    {
        if (nIndex < 0 || nIndex >= m_nSize) AfxThrowInvalidArgException();
    }
    void reserve(INT_PTR newMax)
    {
        // The limit keeps newMax * sizeof(TYPE) from wrapping round to a small allocation.
        if (newMax < 0 || (size_t)newMax > ((size_t)-1 >> 1) / sizeof(TYPE)) AfxThrowMemoryException();
        TYPE* p = static_cast<TYPE*>(malloc(newMax * sizeof(TYPE)));
        if (!p) AfxThrowMemoryException();
        // Elements are move-constructed into the raw new block and then destroyed in the old one,
        // as a plain byte copy would break types that point into themselves. m_nSize is left
        // alone; the caller sets it.
        for (INT_PTR i = 0; i < m_nSize; i++) { new (p + i) TYPE(std::move(m_pData[i])); m_pData[i].~TYPE(); }
        free(m_pData);
        m_pData = p;
        m_nMaxSize = newMax;
    }

    // Slots 0 to m_nSize - 1 hold constructed objects; those from there up to m_nMaxSize are raw
    // memory and need placement new before they can be assigned to.
    TYPE* m_pData = nullptr;
    INT_PTR m_nSize = 0;
    INT_PTR m_nMaxSize = 0;
    // Number of slots to add when the buffer is full; 0 selects the geometric growth in SetSize.
    INT_PTR m_nGrowBy = 0;
};

// ---------------------------------------------------------------------------------------------
template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
protected:
    // A POSITION is the address of one of these nodes. It therefore survives insertions and the
    // removal of other nodes, and dies with its own node.
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

public:
    explicit CList(INT_PTR nBlockSize = 10) {}
    ~CList() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    TYPE& GetHead() { if (!m_pNodeHead) AfxThrowInvalidArgException(); return m_pNodeHead->data; }
    const TYPE& GetHead() const { if (!m_pNodeHead) AfxThrowInvalidArgException(); return m_pNodeHead->data; }
    TYPE& GetTail() { if (!m_pNodeTail) AfxThrowInvalidArgException(); return m_pNodeTail->data; }
    const TYPE& GetTail() const { if (!m_pNodeTail) AfxThrowInvalidArgException(); return m_pNodeTail->data; }

    TYPE RemoveHead()
    {
        if (!m_pNodeHead) AfxThrowInvalidArgException();
        // The value is moved out before RemoveAt deletes the node that holds it, which is why it
        // is returned by value.
        TYPE v(std::move(m_pNodeHead->data));
        RemoveAt(reinterpret_cast<POSITION>(m_pNodeHead));
        return v;
    }
    TYPE RemoveTail()
    {
        if (!m_pNodeTail) AfxThrowInvalidArgException();
        TYPE v(std::move(m_pNodeTail->data));
        RemoveAt(reinterpret_cast<POSITION>(m_pNodeTail));
        return v;
    }
    // On an empty list the head position is null, which InsertBefore accepts; the same holds for
    // the tail and InsertAfter.
    POSITION AddHead(ARG_TYPE newElement) { return InsertBefore(GetHeadPosition(), newElement); }
    POSITION AddTail(ARG_TYPE newElement) { return InsertAfter(GetTailPosition(), newElement); }
    void AddHead(CList* pNewList)
    {
        // Walking the source from its tail keeps its order: putting [1, 2] in front of [3] adds 2,
        // then 1, and gives [1, 2, 3].
        for (POSITION pos = pNewList->GetTailPosition(); pos;) AddHead(pNewList->GetPrev(pos));
    }
    void AddTail(CList* pNewList)
    {
        for (POSITION pos = pNewList->GetHeadPosition(); pos;) AddTail(pNewList->GetNext(pos));
    }
    void RemoveAll()
    {
        CNode* n = m_pNodeHead;
        while (n) {
            // The link must be read before the node that holds it is deleted.
            CNode* next = n->pNext;
            delete n;
            n = next;
        }
        m_pNodeHead = m_pNodeTail = nullptr;
        m_nCount = 0;
    }

    POSITION GetHeadPosition() const { return reinterpret_cast<POSITION>(m_pNodeHead); }
    POSITION GetTailPosition() const { return reinterpret_cast<POSITION>(m_pNodeTail); }
    TYPE& GetNext(POSITION& rPosition)
    {
        // Returns the element at the position and moves the position on, so it turns null when the
        // last element is handed out. Loops therefore test the position before each call, and may
        // remove the element just returned.
        CNode* n = node(rPosition);
        rPosition = reinterpret_cast<POSITION>(n->pNext);
        return n->data;
    }
    const TYPE& GetNext(POSITION& rPosition) const
    {
        CNode* n = node(rPosition);
        rPosition = reinterpret_cast<POSITION>(n->pNext);
        return n->data;
    }
    TYPE& GetPrev(POSITION& rPosition)
    {
        CNode* n = node(rPosition);
        rPosition = reinterpret_cast<POSITION>(n->pPrev);
        return n->data;
    }
    const TYPE& GetPrev(POSITION& rPosition) const
    {
        CNode* n = node(rPosition);
        rPosition = reinterpret_cast<POSITION>(n->pPrev);
        return n->data;
    }
    TYPE& GetAt(POSITION position) { return node(position)->data; }
    const TYPE& GetAt(POSITION position) const { return node(position)->data; }
    void SetAt(POSITION pos, ARG_TYPE newElement) { node(pos)->data = newElement; }
    void RemoveAt(POSITION position)
    {
        // Each side patches either the neighbour's link or, where there is no neighbour, the head
        // or tail pointer; removing the sole node sets both to null. The position passed in must
        // not be used again.
        CNode* n = node(position);
        (n->pPrev ? n->pPrev->pNext : m_pNodeHead) = n->pNext;
        (n->pNext ? n->pNext->pPrev : m_pNodeTail) = n->pPrev;
        delete n;
        m_nCount--;
    }
    // Inserts before the position (at the head for a null position).
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement)
    {
        // A null position stands for the head here, so the two cases share the linking code; at is
        // null just when the list is empty.
        CNode* at = position ? node(position) : m_pNodeHead;
        // The node is built before any link changes, so an exception from the allocation or the
        // copy leaves the list intact.
        CNode* n = new CNode{nullptr, nullptr, static_cast<TYPE>(newElement)};
        if (!at) {
            m_pNodeHead = m_pNodeTail = n;
        } else {
            n->pNext = at;
            n->pPrev = at->pPrev;
            if (at->pPrev) at->pPrev->pNext = n;
            else m_pNodeHead = n;
            at->pPrev = n;
        }
        m_nCount++;
        return reinterpret_cast<POSITION>(n);
    }
    // Inserts after the position (at the tail for a null position).
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement)
    {
        CNode* at = position ? node(position) : m_pNodeTail;
        CNode* n = new CNode{nullptr, nullptr, static_cast<TYPE>(newElement)};
        if (!at) {
            m_pNodeHead = m_pNodeTail = n;
        } else {
            // Mirror image of InsertBefore: the new node takes over the old successor, and becomes
            // the tail if there was none.
            n->pPrev = at;
            n->pNext = at->pNext;
            if (at->pNext) at->pNext->pPrev = n;
            else m_pNodeTail = n;
            at->pNext = n;
        }
        m_nCount++;
        return reinterpret_cast<POSITION>(n);
    }
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const
    {
        // The search begins behind startAfter, so passing the last result back in finds the next
        // duplicate.
        CNode* n = startAfter ? node(startAfter)->pNext : m_pNodeHead;
        for (; n; n = n->pNext)
            if (CompareElements<TYPE, ARG_TYPE>(&n->data, &searchValue)) return reinterpret_cast<POSITION>(n);
        return nullptr;
    }
    POSITION FindIndex(INT_PTR nIndex) const
    {
        // An index out of range gives null rather than an exception. The walk goes from the head,
        // so stepping through a list by index takes quadratic time; use GetNext for that.
        if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
        CNode* n = m_pNodeHead;
        while (nIndex--) n = n->pNext;
        return reinterpret_cast<POSITION>(n);
    }

    void Serialize(CArchive& ar) override
    {
        CObject::Serialize(ar);
        if (ar.IsStoring()) {
            ar.WriteCount((DWORD_PTR)m_nCount);
            for (CNode* n = m_pNodeHead; n; n = n->pNext) SerializeElements<TYPE>(ar, &n->data, 1);
        } else {
            // Loaded elements are appended to what the list already holds, whereas CArray replaces
            // its contents. Call RemoveAll first to get just the stored elements.
            DWORD_PTR count = ar.ReadCount();
            while (count--) {
                TYPE v{};
                SerializeElements<TYPE>(ar, &v, 1);
                AddTail(v);
            }
        }
    }

protected:
    static CNode* node(POSITION pos)
    {
        // Null and the start marker used by CMap are refused. Whether the node belongs to this
        // list is not checked; the caller must see to that.
        if (!pos || pos == BEFORE_START_POSITION) AfxThrowInvalidArgException();
        return reinterpret_cast<CNode*>(pos);
    }

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    INT_PTR m_nCount = 0;
};

// ---------------------------------------------------------------------------------------------
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
public:
    struct CPair {
        // The key is const because it decides the bucket: changing it in place would make the
        // entry impossible to find.
        const KEY key;
        VALUE value;
    };

protected:
    // Deriving from CPair lets the map hand out CPair pointers and cast them back to reach the
    // chain link.
    struct CAssoc : CPair {
        // The entry stores its own KEY made from the argument, and a value-initialised VALUE until
        // one is assigned.
        CAssoc(ARG_KEY k, UINT h) : CPair{KEY(k), VALUE()}, pNext(nullptr), nHashValue(h) {}
        CAssoc* pNext;
        // The full hash is kept so that look-ups can skip most key comparisons, and next can find
        // the entry's bucket without hashing the key again.
        UINT nHashValue;
    };

public:
    explicit CMap(INT_PTR nBlockSize = 10) {}
    ~CMap() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }
    UINT GetHashTableSize() const { return m_nHashTableSize; }
    // Sets the bucket count; only effective while the map is empty.
    void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE)
    {
        // An entry's bucket is its hash modulo the table size, so a new size would misplace the
        // entries already stored.
        if (m_nCount) return;
        delete[] m_pHashTable;
        m_pHashTable = nullptr;
        // A size of 0 falls back to 17, as the size is used as a divisor. The parentheses after
        // new set all buckets to null. Without bAllocNow the table is made by the first insertion.
        m_nHashTableSize = hashSize ? hashSize : 17;
        if (bAllocNow) m_pHashTable = new CAssoc*[m_nHashTableSize]();
    }

    BOOL Lookup(ARG_KEY key, VALUE& rValue) const
    {
        // When the key is missing, rValue is left as it was.
        const CAssoc* a = find(key);
        if (!a) return FALSE;
        rValue = a->value;
        return TRUE;
    }
    const CPair* PLookup(ARG_KEY key) const { return find(key); }
    CPair* PLookup(ARG_KEY key) { return const_cast<CAssoc*>(find(key)); }
    VALUE& operator[](ARG_KEY key)
    {
        // A missing key is inserted with a value-initialised value, so even reading through this
        // operator can add an entry; use Lookup or PLookup just to test. The returned reference
        // stays valid until its entry is removed, since entries do not move.
        CAssoc* a = const_cast<CAssoc*>(find(key));
        if (a) return a->value;
        if (!m_pHashTable) InitHashTable(m_nHashTableSize, TRUE);
        UINT h = HashKey<ARG_KEY>(key);
        a = new CAssoc(key, h);
        // New entries go to the front of their chain: with 17 buckets, hash 40 lands in bucket 40
        // % 17 = 6.
        UINT b = h % m_nHashTableSize;
        a->pNext = m_pHashTable[b];
        m_pHashTable[b] = a;
        m_nCount++;
        return a->value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(ARG_KEY key)
    {
        if (!m_pHashTable) return FALSE;
        UINT h = HashKey<ARG_KEY>(key);
        // link is the address of whichever pointer leads to the current entry, the bucket slot or
        // the previous entry's pNext, so unlinking the first entry needs no special case.
        CAssoc** link = &m_pHashTable[h % m_nHashTableSize];
        for (CAssoc* a = *link; a; link = &a->pNext, a = a->pNext) {
            if (a->nHashValue == h && sameKey(a->key, key)) {
                *link = a->pNext;
                delete a;
                m_nCount--;
                return TRUE;
            }
        }
        return FALSE;
    }
    void RemoveAll()
    {
        if (m_pHashTable) {
            for (UINT b = 0; b < m_nHashTableSize; b++) {
                for (CAssoc* a = m_pHashTable[b]; a;) {
                    CAssoc* next = a->pNext;
                    delete a;
                    a = next;
                }
            }
            // The table is freed as well, but the bucket count is kept, so the next insertion
            // builds one of the same size.
            delete[] m_pHashTable;
            m_pHashTable = nullptr;
        }
        m_nCount = 0;
    }

    // The start is a marker rather than a real entry, which GetNextAssoc turns into the first one.
    // An empty map gives null, so a loop on the position does not run.
    POSITION GetStartPosition() const { return m_nCount ? BEFORE_START_POSITION : nullptr; }
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const
    {
        CAssoc* a = rNextPosition == BEFORE_START_POSITION ? first() : reinterpret_cast<CAssoc*>(rNextPosition);
        if (!a) AfxThrowInvalidArgException();
        rKey = a->key;
        rValue = a->value;
        // The position already refers to the following entry when this returns, so the caller may
        // remove the key just received and go on.
        CAssoc* n = next(a);
        rNextPosition = reinterpret_cast<POSITION>(n);
    }
    const CPair* PGetFirstAssoc() const { return first(); }
    CPair* PGetFirstAssoc() { return first(); }
    // pAssoc must come from this map, as it is cast back to the full entry to follow its chain.
    // The result is null after the last entry.
    const CPair* PGetNextAssoc(const CPair* pAssoc) const { return next(static_cast<const CAssoc*>(pAssoc)); }
    CPair* PGetNextAssoc(const CPair* pAssoc) { return next(static_cast<const CAssoc*>(pAssoc)); }

    void Serialize(CArchive& ar) override
    {
        CObject::Serialize(ar);
        if (ar.IsStoring()) {
            ar.WriteCount((DWORD_PTR)m_nCount);
            for (const CAssoc* a = first(); a; a = next(a)) {
                // The cast is needed because SerializeElements takes a non-const pointer for
                // loading too; in this branch it just reads. Entries are written in bucket order,
                // not in order of insertion.
                SerializeElements<KEY>(ar, const_cast<KEY*>(&a->key), 1);
                SerializeElements<VALUE>(ar, const_cast<VALUE*>(&a->value), 1);
            }
        } else {
            DWORD_PTR count = ar.ReadCount();
            while (count--) {
                KEY k{};
                VALUE v{};
                SerializeElements<KEY>(ar, &k, 1);
                SerializeElements<VALUE>(ar, &v, 1);
                // Loading merges into the map: stored keys overwrite equal ones already present,
                // and other existing entries remain.
                SetAt(k, v);
            }
        }
    }

protected:
    // A key that already has the stored type is passed through by reference; the overload below
    // converts other types into a temporary KEY.
    static const KEY& keyOf(const KEY& k) { return k; }
    template <typename K>
    static KEY keyOf(const K& k) requires(!std::is_same_v<std::decay_t<K>, KEY>) { return KEY(k); }

    // A stored key against the key as given: a text key is compared as it stands, with no string
    // made of it for each look-up.
    static bool sameKey(const KEY& stored, ARG_KEY key)
    {
        using Given = std::decay_t<ARG_KEY>;
        // Decided at compile time: if KEY has an == with the type given, that is used directly,
        // otherwise the key is converted first.
        if constexpr (requires(const KEY& s, const Given& g) { s == g; }) {
            const Given& given = key;
            return CompareElements<KEY, Given>(&stored, &given);
        } else {
            // Binding to a const reference keeps a converted temporary alive until the comparison
            // is done.
            const KEY& k = keyOf(key);
            return CompareElements<KEY, KEY>(&stored, &k);
        }
    }
    const CAssoc* find(ARG_KEY key) const
    {
        if (!m_pHashTable) return nullptr;
        // The stored hash is compared before the key, so the costlier key comparison runs just for
        // entries whose full 32-bit hash matches.
        UINT h = HashKey<ARG_KEY>(key);
        for (CAssoc* a = m_pHashTable[h % m_nHashTableSize]; a; a = a->pNext)
            if (a->nHashValue == h && sameKey(a->key, key)) return a;
        return nullptr;
    }
    CAssoc* first() const
    {
        if (!m_pHashTable) return nullptr;
        // Scans for the first bucket in use, so starting a traversal can touch the whole table
        // when the map is sparse.
        for (UINT b = 0; b < m_nHashTableSize; b++)
            if (m_pHashTable[b]) return m_pHashTable[b];
        return nullptr;
    }
    CAssoc* next(const CAssoc* a) const
    {
        if (a->pNext) return a->pNext;
        // At the end of a chain the search goes on in the bucket after the entry's own: hash 40 of
        // 17 buckets sits in bucket 6, so it continues at 7.
        for (UINT b = a->nHashValue % m_nHashTableSize + 1; b < m_nHashTableSize; b++)
            if (m_pHashTable[b]) return m_pHashTable[b];
        return nullptr;
    }

    // Null until the first insertion or InitHashTable; the look-up and removal methods check for
    // that.
    CAssoc** m_pHashTable = nullptr;
    // The table does not grow with the number of entries: 1700 entries in 17 buckets mean chains
    // of 100 on average. Call InitHashTable with a suitable size before filling a large map.
    UINT m_nHashTableSize = 17;
    INT_PTR m_nCount = 0;
};

// ---------------------------------------------------------------------------------------------
// Named collections.

class KVMFC_API CStringArray : public CArray<CString, const CString&> {
    DECLARE_SERIAL(CStringArray)
public:
    CStringArray() = default;
    // An Add declared here hides the inherited one, so both forms are declared again. This one
    // builds the CString first.
    INT_PTR Add(LPCWSTR newElement) { return CArray::Add(CString(newElement)); }
    INT_PTR Add(const CString& newElement) { return CArray::Add(newElement); }
    void Serialize(CArchive& ar) override;
};

// Elements of the numeric arrays are passed by value and stored in the archive as one raw block
// after the count.
class KVMFC_API CByteArray : public CArray<BYTE, BYTE> {
    DECLARE_SERIAL(CByteArray)
public:
    CByteArray() = default;
};

class KVMFC_API CWordArray : public CArray<WORD, WORD> {
    DECLARE_SERIAL(CWordArray)
public:
    CWordArray() = default;
};

class KVMFC_API CDWordArray : public CArray<DWORD, DWORD> {
    DECLARE_SERIAL(CDWordArray)
public:
    CDWordArray() = default;
};

class KVMFC_API CUIntArray : public CArray<UINT, UINT> {
    DECLARE_DYNAMIC(CUIntArray)
public:
    CUIntArray() = default;
};

class KVMFC_API CPtrArray : public CArray<void*, void*> {
    DECLARE_DYNAMIC(CPtrArray)
public:
    CPtrArray() = default;
    // The inherited version would end in AfxThrowNotSupportedException, because void* has no
    // archive form.
    void Serialize(CArchive& ar) override;
};

// Serialize writes and reads the objects themselves through their pointers. The array does not own
// them: removing elements or destroying the array deletes no object.
class KVMFC_API CObArray : public CArray<CObject*, CObject*> {
    DECLARE_SERIAL(CObArray)
public:
    CObArray() = default;
};

class KVMFC_API CPtrList : public CList<void*, void*> {
    DECLARE_DYNAMIC(CPtrList)
public:
    explicit CPtrList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
    // Overridden for the same reason as in CPtrArray.
    void Serialize(CArchive& ar) override;
};

// As with CObArray, the list holds bare pointers, and the objects must be deleted by their owner.
class KVMFC_API CObList : public CList<CObject*, CObject*> {
    DECLARE_SERIAL(CObList)
public:
    explicit CObList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};

// Keys and values are given as text pointers but stored as CString, so each entry has its own
// copy. Since the hash depends on letter case, "Key" and "key" are separate entries.
class KVMFC_API CMapStringToString : public CMap<CString, LPCWSTR, CString, LPCWSTR> {
    DECLARE_SERIAL(CMapStringToString)
public:
    explicit CMapStringToString(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};

