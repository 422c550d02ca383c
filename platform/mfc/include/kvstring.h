// CStringT: reference-counted, copy-on-write strings of wide (CStringW, CString) and narrow
// (CStringA) characters, with the Windows printf dialect and conversions through a code page.
#pragma once

#include "kvmfcdef.h"
#include <oleauto.h>
#include <stdarg.h>
#include <string.h>
#include <wchar.h>
#include <utility>

// Out-of-line helpers of the string classes, shared by both widths (defined in the DLL).
// Formatting goes through msvcrt's printf family, which keeps the Windows meaning of %s/%S/%I64d.
KVMFC_API int kvFormatLength(const wchar_t* format, va_list args);
// The narrow overloads let the template call one name for both widths; T picks the overload at
// compile time.
KVMFC_API int kvFormatLength(const char* format, va_list args);
// The caller in AppendFormatV passes a count that includes the terminator: one more than the
// length that kvFormatLength measured.
KVMFC_API int kvFormatInto(wchar_t* buffer, int count, const wchar_t* format, va_list args);
KVMFC_API int kvFormatInto(char* buffer, int count, const char* format, va_list args);
// Converts between widths; answers the number of characters the target needs (without terminator)
// when target is null, else the number written.
KVMFC_API int kvConvert(wchar_t* target, int targetCount, const char* source, int sourceLength, UINT codePage);
// Callers in this header convert twice: a first call with a null target sizes the buffer, a second
// one fills it.
KVMFC_API int kvConvert(char* target, int targetCount, const wchar_t* source, int sourceLength, UINT codePage);
// Case mapping in place (full Unicode for wide text, the ANSI code page for narrow text).
inline void kvUpper(wchar_t* text, int length) { CharUpperBuffW(text, (DWORD)length); }
inline void kvUpper(char* text, int length) { CharUpperBuffA(text, (DWORD)length); }
inline void kvLower(wchar_t* text, int length) { CharLowerBuffW(text, (DWORD)length); }
inline void kvLower(char* text, int length) { CharLowerBuffA(text, (DWORD)length); }
// A string-table entry of the resource module; null and 0 when missing. Not terminated.
KVMFC_API const wchar_t* kvLoadStringResource(UINT id, int* length);
// String buffers come from and go back to the framework's heap.
KVMFC_API void* kvStringAlloc(size_t bytes);
// Pairs with kvStringAlloc. Both are exported functions, so a buffer allocated by one module's
// string code can be freed by another's.
KVMFC_API void kvStringFree(void* p);

namespace kvstr {

// Null counts as length 0, which is how a null pointer given to a constructor, an assignment or
// Append ends up as empty text rather than a crash.
inline int len(const wchar_t* s) { return s ? (int)wcslen(s) : 0; }
inline int len(const char* s) { return s ? (int)strlen(s) : 0; }
inline int cmp(const wchar_t* a, const wchar_t* b) { return wcscmp(a, b); }
inline int cmp(const char* a, const char* b) { return strcmp(a, b); }
// The order of _wcsicmp (folded to lower case). ASCII is folded here: Wine's run time fetches the
// locale on every call, which costs more than the comparison itself in sorts and key searches. Past
// the equal ASCII prefix, the run time decides on the rest as it would on the whole.
inline int icmp(const wchar_t* a, const wchar_t* b)
{
    // Both pointers advance together, so at the hand-over below everything before them has already
    // compared equal. Folding to lower case decides where punctuation sorts: '_' (95) against 'A'
    // (folded to 97) gives -2, so the underscore comes before the letters.
    for (;; ++a, ++b) {
        wchar_t x = *a, y = *b;
        // Tested before folding, because adding 32 is right for ASCII letters only. Either side
        // being outside ASCII is enough to leave the rest to the run time.
        if (x >= 0x80 || y >= 0x80)
            return _wcsicmp(a, b);
        if (x >= L'A' && x <= L'Z')
            x = static_cast<wchar_t>(x + 32);
        if (y >= L'A' && y <= L'Z')
            y = static_cast<wchar_t>(y + 32);
        // A zero x with equal y means both strings ended together, so the answer is 0. If one
        // string is a prefix of the other, its terminator meets a character and the shorter one
        // sorts first.
        if (x != y || !x)
            return static_cast<int>(x) - static_cast<int>(y);
    }
}
inline int icmp(const char* a, const char* b) { return _stricmp(a, b); }
// The coll pair follows the run time's current locale, unlike cmp, which goes by character values.
inline int coll(const wchar_t* a, const wchar_t* b) { return wcscoll(a, b); }
inline int coll(const char* a, const char* b) { return strcoll(a, b); }
inline int icoll(const wchar_t* a, const wchar_t* b) { return _wcsicoll(a, b); }
inline int icoll(const char* a, const char* b) { return _stricoll(a, b); }
inline bool space(wchar_t c) { return iswspace(c) != 0; }
// isspace is defined for unsigned char values and EOF, so a char above 127, negative where char is
// signed, has to be cast first.
inline bool space(char c) { return isspace((unsigned char)c) != 0; }
inline const wchar_t* chr(const wchar_t* s, wchar_t c) { return wcschr(s, c); }
inline const char* chr(const char* s, char c) { return strchr(s, c); }
inline const wchar_t* str(const wchar_t* s, const wchar_t* t) { return wcsstr(s, t); }
inline const char* str(const char* s, const char* t) { return strstr(s, t); }
inline int spn(const wchar_t* s, const wchar_t* set) { return (int)wcsspn(s, set); }
inline int spn(const char* s, const char* set) { return (int)strspn(s, set); }
inline int cspn(const wchar_t* s, const wchar_t* set) { return (int)wcscspn(s, set); }
inline int cspn(const char* s, const char* set) { return (int)strcspn(s, set); }

// Header in front of the characters of every string buffer.
struct Data {
    // A long because the Interlocked functions that count sharers work on that type.
    long refs;     // sharing count; -1 while a caller holds the buffer (GetBuffer), unshared
    // The length is stored, not searched for, so text may contain terminators inside it. Methods
    // built on the C string functions (Compare, Find of a substring, the Span methods) still stop
    // at the first one.
    int length;    // characters in use
    int capacity;  // characters available, terminator excluded; 0 marks the shared empty buffer
};

} // namespace kvstr

// Declared ahead so that the kvFormatArg overload below can name the class before it is defined.
template <typename T>
class CStringT;

// Arguments of Format: string objects travel as their characters, everything else as it is.
template <typename A>
inline const A& kvFormatArg(const A& a) { return a; }
// More specialised than the general overload, so it wins for string objects and yields a plain
// character pointer, which "..." can carry. The pointer belongs to the argument, which outlives
// the formatting call.
template <typename U>
inline const U* kvFormatArg(const CStringT<U>& s) { return s.GetString(); }

// A string object is one pointer to its characters, with a kvstr::Data header directly in front of
// them. Copying raises the header's count and shares the buffer. A method that changes text first
// calls prepare, which makes the buffer this object's own and large enough, and then setLength
// when the length changed. Writing through m_psz without prepare would alter every string sharing
// the buffer, or the static empty one.
template <typename T>
class CStringT {
public:
    typedef T XCHAR;
    typedef T* PXSTR;
    typedef const T* PCXSTR;
    // The other character width: char for a wide string, wchar_t for a narrow one. Overloads
    // taking YCHAR convert through the ANSI code page.
    typedef typename std::conditional<sizeof(T) == 1, wchar_t, char>::type YCHAR;
    typedef const YCHAR* PCYSTR;

    // Points at the static empty buffer, so default construction allocates nothing and cannot
    // throw.
    CStringT() noexcept : m_psz(nil()) {}
    CStringT(const CStringT& s) : m_psz(s.shareOrCopy()) {}
    // Takes over the buffer without touching its count. The source is left on the shared empty
    // buffer, so it stays a valid, empty string.
    CStringT(CStringT&& s) noexcept : m_psz(s.m_psz) { s.m_psz = nil(); }
    // A pointer made by MAKEINTRESOURCE loads that string-table entry.
    CStringT(const T* psz) : m_psz(nil())
    {
        // Null is tested first because it would also pass IS_INTRESOURCE; it goes to assign and
        // gives an empty string. When the table has no such entry the string stays empty, with no
        // error reported.
        if (psz && IS_INTRESOURCE(psz)) LoadString(LOWORD(reinterpret_cast<ULONG_PTR>(psz)));
        else assign(psz, kvstr::len(psz));
    }
    CStringT(const T* pch, int length) : m_psz(nil()) { assign(pch, length); }
    CStringT(const YCHAR* psz) : m_psz(nil())
    {
        if (psz && IS_INTRESOURCE(psz)) LoadString(LOWORD(reinterpret_cast<ULONG_PTR>(psz)));
        else assignOther(psz, kvstr::len(psz));
    }
    CStringT(const YCHAR* pch, int length) : m_psz(nil()) { assignOther(pch, length); }
    CStringT(const CStringT<YCHAR>& s) : m_psz(nil()) { assignOther(s.GetString(), s.GetLength()); }
    // Bytes are taken as ANSI text: a narrow string copies them, a wide one converts them.
    CStringT(const unsigned char* psz) : CStringT(reinterpret_cast<const char*>(psz)) {}
    // Explicit, so a lone character does not silently turn into a string where one is expected. A
    // repeat of zero or less gives an empty string.
    explicit CStringT(T ch, int repeat = 1) : m_psz(nil())
    {
        if (repeat > 0) {
            T* p = prepare(repeat, false);
            for (int i = 0; i < repeat; i++) p[i] = ch;
            setLength(repeat);
        }
    }
    ~CStringT() { release(m_psz); }

    CStringT& operator=(const CStringT& s)
    {
        // Equal pointers mean the same object or an already shared buffer, so there is nothing to
        // do.
        if (s.m_psz != m_psz) {
            // The new buffer is obtained before the old one is released: shareOrCopy may allocate
            // and throw, and then this string still has its text.
            T* p = s.shareOrCopy();
            release(m_psz);
            m_psz = p;
        }
        return *this;
    }
    CStringT& operator=(CStringT&& s) noexcept
    {
        // Swapping hands the old buffer to s, whose destructor or next assignment gives it back.
        if (this != &s) std::swap(m_psz, s.m_psz);
        return *this;
    }
    CStringT& operator=(const T* psz) { assign(psz, kvstr::len(psz)); return *this; }
    CStringT& operator=(const YCHAR* psz) { assignOther(psz, kvstr::len(psz)); return *this; }
    CStringT& operator=(const CStringT<YCHAR>& s) { assignOther(s.GetString(), s.GetLength()); return *this; }
    CStringT& operator=(const unsigned char* psz) { return operator=(reinterpret_cast<const char*>(psz)); }
    CStringT& operator=(T ch) { assign(&ch, 1); return *this; }

    CStringT& operator+=(const CStringT& s) { Append(s); return *this; }
    CStringT& operator+=(const T* psz) { Append(psz); return *this; }
    // Converted into a temporary of this width first, then appended.
    CStringT& operator+=(const YCHAR* psz) { Append(CStringT(psz)); return *this; }
    CStringT& operator+=(T ch) { AppendChar(ch); return *this; }

    // Basic access
    int GetLength() const noexcept { return data()->length; }
    int GetAllocLength() const noexcept { return data()->capacity; }
    bool IsEmpty() const noexcept { return data()->length == 0; }
    // Gives up the buffer and its capacity too, so a pointer got earlier from GetBuffer or
    // GetString may no longer be used.
    void Empty() { release(m_psz); m_psz = nil(); }
    const T* GetString() const noexcept { return m_psz; }
    // The pointer is valid until the string is next changed or destroyed; a change may move the
    // text to another buffer.
    operator const T*() const noexcept { return m_psz; }
    T GetAt(int i) const
    {
        // An index equal to the length is accepted and reads the terminator. SetAt refuses it,
        // since overwriting the terminator would leave the text unterminated.
        if (i < 0 || i > GetLength()) AfxThrowInvalidArgException();
        return m_psz[i];
    }
    T operator[](int i) const { return GetAt(i); }
    void SetAt(int i, T ch)
    {
        if (i < 0 || i >= GetLength()) AfxThrowInvalidArgException();
        T* p = prepare(GetLength(), true);
        p[i] = ch;
    }

    // Direct buffer access: the buffer is the caller's until ReleaseBuffer.
    T* GetBuffer() { return GetBuffer(0); }
    T* GetBuffer(int minLength)
    {
        if (minLength < 0) AfxThrowInvalidArgException();
        // Takes the larger of the two lengths, so asking for a small buffer does not cut the
        // existing text.
        int n = GetLength() > minLength ? GetLength() : minLength;
        // Even GetBuffer(0) on an empty string gets a real allocation here, since prepare does not
        // hand out the static empty buffer.
        T* p = prepare(n, true);
        // Set after prepare, because prepare may have moved the text and data() must find the new
        // header. While the count is -1, copies of this string get their own buffer, so the
        // caller's writes do not show up in them.
        data()->refs = -1;
        return p;
    }
    T* GetBufferSetLength(int length)
    {
        T* p = GetBuffer(length);
        setLength(length);
        return p;
    }
    // Ends direct access; -1 takes the length up to the first terminator.
    void ReleaseBuffer(int newLength = -1)
    {
        // The static empty buffer was never handed out for writing, and its header must stay as it
        // is.
        if (data()->capacity == 0) return;
        // Sets the count to 1 outright, so this belongs after a GetBuffer, when no other string
        // shares the buffer.
        data()->refs = 1;
        if (newLength < 0) {
            // The scan is bounded by the capacity, so a buffer filled without a terminator ends
            // there.
            int cap = data()->capacity;
            newLength = 0;
            while (newLength < cap && m_psz[newLength]) newLength++;
        }
        if (newLength > data()->capacity) AfxThrowInvalidArgException();
        setLength(newLength);
    }
    void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength < 0 ? 0 : newLength); }
    T* LockBuffer() { return GetBuffer(0); }
    // Unlike ReleaseBuffer, this leaves the stored length alone, so it suits a caller that has not
    // changed the length. The test for -1 protects the count of a buffer that is not held.
    void UnlockBuffer() { if (data()->refs == -1) data()->refs = 1; }
    void Preallocate(int length)
    {
        // Only grows: a length within the present capacity leaves the buffer untouched, even when
        // it is shared.
        if (length > data()->capacity) {
            bool locked = data()->refs == -1;
            prepare(length, true);
            if (locked) data()->refs = -1;
        }
    }
    void FreeExtra()
    {
        // Only an unshared buffer that nobody holds is replaced: copying a shared one would use
        // more memory, and moving a held one would break the caller's pointer.
        if (data()->capacity > GetLength() && data()->refs == 1) {
            CStringT copy(m_psz, GetLength());
            *this = std::move(copy);
        }
    }
    void Truncate(int length)
    {
        if (length < 0 || length > GetLength()) AfxThrowInvalidArgException();
        // Also covers the empty string, so the write below does not reach the static buffer.
        if (length == GetLength()) return;
        prepare(GetLength(), true);
        setLength(length);
    }
    void SetString(const T* psz) { assign(psz, kvstr::len(psz)); }
    void SetString(const T* psz, int length) { assign(psz, length); }

    // Appending and inserting
    void Append(const T* psz) { appendChars(psz, kvstr::len(psz)); }
    void Append(const T* psz, int length) { appendChars(psz, length); }
    void Append(const CStringT& s) { appendChars(s.m_psz, s.GetLength()); }
    void AppendChar(T ch) { appendChars(&ch, 1); }
    // Inserts at index (clamped to the end); answers the new length.
    int Insert(int index, T ch) { return Insert(index, CStringT(ch)); }
    int Insert(int index, const T* psz)
    {
        if (index < 0) index = 0;
        int len = GetLength();
        if (index > len) index = len;
        int n = kvstr::len(psz);
        if (n > 0) {
            // The inserted text is copied first because psz may point into this very string, whose
            // buffer prepare can free or memmove can shift.
            CStringT ins(psz, n);
            T* p = prepare(len + n, true);
            // Opens the gap with memmove because the ranges overlap. Inserting "XY" at 1 in "abc"
            // moves "bc" from 1 to 3, and the copy below gives "aXYbc".
            memmove(p + index + n, p + index, (len - index) * sizeof(T));
            memcpy(p + index, ins.m_psz, n * sizeof(T));
            setLength(len + n);
        }
        return GetLength();
    }
    // Deletes count characters at index; answers the new length.
    int Delete(int index, int count = 1)
    {
        if (index < 0) index = 0;
        int len = GetLength();
        if (count > 0 && index < len) {
            // Compared with what is left rather than by adding index and count, which could
            // overflow for a huge count. Delete(3, 100) on "abcdef" deletes 3 characters and
            // leaves "abc".
            if (count > len - index) count = len - index;
            T* p = prepare(len, true);
            memmove(p + index, p + index + count, (len - index - count) * sizeof(T));
            setLength(len - count);
        }
        return GetLength();
    }
    // Removes every occurrence of ch; answers how many were removed.
    int Remove(T ch)
    {
        int len = GetLength();
        const T* f = nullptr;
        // Looks for a first match before preparing, so a string without ch keeps sharing its
        // buffer.
        for (int i = 0; i < len; i++)
            if (m_psz[i] == ch) { f = m_psz + i; break; }
        if (!f) return 0;
        T* p = prepare(len, true);
        // Packs the kept characters forward in place; out never passes i, so no unread character
        // is overwritten. Removing '-' from "a-b-c" leaves length 3 and answers 2.
        int out = 0;
        for (int i = 0; i < len; i++)
            if (p[i] != ch) p[out++] = p[i];
        setLength(out);
        return len - out;
    }
    int Replace(T oldCh, T newCh)
    {
        int count = 0;
        if (oldCh == newCh) return 0;
        int len = GetLength();
        for (int i = 0; i < len; i++) {
            if (m_psz[i] == oldCh) {
                // Called at each match but copies at the first one at most; after that the buffer
                // is this string's own and comes straight back. Without a match nothing is copied.
                T* p = prepare(len, true);
                p[i] = newCh;
                count++;
            }
        }
        return count;
    }
    // Replaces every occurrence of the old text; an empty old text replaces nothing.
    int Replace(const T* oldText, const T* newText)
    {
        int oldLen = kvstr::len(oldText);
        if (oldLen == 0) return 0;
        int newLen = kvstr::len(newText);
        int len = GetLength();
        int count = 0;
        // Counts matches left to right without overlap: "aa" occurs once in "aaa". The copying
        // loop below must match in the same way, or the size worked out from count would be wrong.
        for (int i = 0; i + oldLen <= len;) {
            if (memcmp(m_psz + i, oldText, oldLen * sizeof(T)) == 0) { count++; i += oldLen; }
            else i++;
        }
        if (count == 0) return 0;
        CStringT out;
        // The exact final length: replacing "X" by "--" in "aXbX" needs 4 + 2 * (2 - 1) = 6
        // characters. The result is built apart, so both arguments may point into this string. A
        // null new text has length 0 and simply cuts the matches out.
        T* p = out.prepare(len + count * (newLen - oldLen), false);
        int o = 0;
        for (int i = 0; i < len;) {
            if (i + oldLen <= len && memcmp(m_psz + i, oldText, oldLen * sizeof(T)) == 0) {
                memcpy(p + o, newText, newLen * sizeof(T));
                o += newLen;
                i += oldLen;
            } else p[o++] = m_psz[i++];
        }
        out.setLength(o);
        *this = std::move(out);
        return count;
    }

    // Searching: the index found or -1.
    int Find(T ch, int start = 0) const
    {
        // A start at the very end finds nothing here, whereas the substring search accepts it: an
        // empty sub is found at the end of the text.
        if (start < 0 || start >= GetLength()) return -1;
        for (int i = start; i < GetLength(); i++)
            if (m_psz[i] == ch) return i;
        return -1;
    }
    int Find(const T* sub, int start = 0) const
    {
        if (!sub) AfxThrowInvalidArgException();
        if (start < 0 || start > GetLength()) return -1;
        const T* f = kvstr::str(m_psz + start, sub);
        return f ? (int)(f - m_psz) : -1;
    }
    int ReverseFind(T ch) const
    {
        for (int i = GetLength() - 1; i >= 0; i--)
            if (m_psz[i] == ch) return i;
        return -1;
    }
    int FindOneOf(const T* set) const
    {
        if (!set) AfxThrowInvalidArgException();
        // The run time answers the full length when no character of the set occurs, which becomes
        // -1 below.
        int n = kvstr::cspn(m_psz, set);
        return n < GetLength() ? n : -1;
    }

    // Extraction; counts and positions are clamped to the string.
    CStringT Mid(int first) const { return Mid(first, GetLength() - first); }
    CStringT Mid(int first, int count) const
    {
        if (first < 0) first = 0;
        if (count < 0) count = 0;
        int len = GetLength();
        // The start is clamped before the count, so that len - first cannot be negative. Mid(4,
        // 10) on "abcdef" becomes 2 characters, "ef".
        if (first > len) first = len;
        if (count > len - first) count = len - first;
        // The whole string is answered by sharing the buffer instead of copying it; Left and Right
        // do the same.
        if (first == 0 && count == len) return *this;
        return CStringT(m_psz + first, count);
    }
    CStringT Left(int count) const
    {
        if (count < 0) count = 0;
        if (count >= GetLength()) return *this;
        return CStringT(m_psz, count);
    }
    CStringT Right(int count) const
    {
        if (count < 0) count = 0;
        int len = GetLength();
        if (count >= len) return *this;
        return CStringT(m_psz + len - count, count);
    }
    CStringT SpanIncluding(const T* set) const { return Left(kvstr::spn(m_psz, set)); }
    CStringT SpanExcluding(const T* set) const { return Left(kvstr::cspn(m_psz, set)); }
    // The next token from start on, skipping leading delimiters; start becomes the position after
    // the token's delimiter, or -1 with an empty answer when no token is left.
    CStringT Tokenize(const T* tokens, int& start) const
    {
        if (start < 0) AfxThrowInvalidArgException();
        int len = GetLength();
        // Without delimiters the whole rest is one token. Start then equals the length, so the
        // next call ends the walk with -1.
        if (!tokens || !*tokens) {
            if (start < len) {
                CStringT rest(m_psz + start, len - start);
                start = len;
                return rest;
            }
        } else if (start < len) {
            // Runs of delimiters give no empty tokens. On "a,,b" with ",", the first call answers
            // "a" and sets start to 2; the second skips one comma, answers "b" and sets start to
            // 5, one past the length; the third answers empty with -1. Calling once more with that
            // -1 throws.
            int skip = kvstr::spn(m_psz + start, tokens);
            if (start + skip < len) {
                int from = start + skip;
                int count = kvstr::cspn(m_psz + from, tokens);
                start = from + count + 1;
                return CStringT(m_psz + from, count);
            }
        }
        start = -1;
        return CStringT();
    }

    // Comparison
    int Compare(const T* psz) const { return kvstr::cmp(m_psz, psz ? psz : L0()); }
    // A null argument compares as empty text in this and the other comparisons.
    int CompareNoCase(const T* psz) const { return kvstr::icmp(m_psz, psz ? psz : L0()); }
    int Collate(const T* psz) const { return kvstr::coll(m_psz, psz ? psz : L0()); }
    int CollateNoCase(const T* psz) const { return kvstr::icoll(m_psz, psz ? psz : L0()); }

    // Case and order
    CStringT& MakeUpper()
    {
        // An empty string is skipped, so it stays on the static buffer instead of getting an
        // allocation.
        if (GetLength()) kvUpper(prepare(GetLength(), true), GetLength());
        return *this;
    }
    CStringT& MakeLower()
    {
        if (GetLength()) kvLower(prepare(GetLength(), true), GetLength());
        return *this;
    }
    CStringT& MakeReverse()
    {
        int len = GetLength();
        if (len > 1) {
            T* p = prepare(len, true);
            for (int i = 0, j = len - 1; i < j; i++, j--) std::swap(p[i], p[j]);
        }
        return *this;
    }

    // Trimming of white space, of one character or of a set of characters.
    CStringT& TrimRight()
    {
        // Finds the new length first and leaves the change to cutRight, so a string with nothing
        // to trim is neither copied nor unshared.
        int n = GetLength();
        while (n > 0 && kvstr::space(m_psz[n - 1])) n--;
        return cutRight(n);
    }
    CStringT& TrimRight(T ch)
    {
        int n = GetLength();
        while (n > 0 && m_psz[n - 1] == ch) n--;
        return cutRight(n);
    }
    CStringT& TrimRight(const T* set)
    {
        if (!set || !*set) return *this;
        int n = GetLength();
        while (n > 0 && kvstr::chr(set, m_psz[n - 1])) n--;
        return cutRight(n);
    }
    CStringT& TrimLeft()
    {
        int n = 0;
        while (n < GetLength() && kvstr::space(m_psz[n])) n++;
        return cutLeft(n);
    }
    CStringT& TrimLeft(T ch)
    {
        int n = 0;
        while (n < GetLength() && m_psz[n] == ch) n++;
        return cutLeft(n);
    }
    CStringT& TrimLeft(const T* set)
    {
        if (!set || !*set) return *this;
        int n = 0;
        while (n < GetLength() && kvstr::chr(set, m_psz[n])) n++;
        return cutLeft(n);
    }
    // The right end goes first, so trimming the left has fewer characters to move.
    CStringT& Trim() { return TrimRight().TrimLeft(); }
    CStringT& Trim(T ch) { return TrimRight(ch).TrimLeft(ch); }
    CStringT& Trim(const T* set) { return TrimRight(set).TrimLeft(set); }

    // Formatting with the Windows printf dialect. CString arguments are passed on as their
    // characters (a string object itself cannot travel through "...").
    template <typename... Args>
    void Format(const T* format, const Args&... args)
    {
        formatInto(false, format, kvFormatArg(args)...);
    }
    template <typename... Args>
    void Format(UINT formatId, const Args&... args)
    {
        CStringT format;
        // When the format string is missing from the table, the present text is kept unchanged;
        // AppendFormat behaves alike.
        if (format.LoadString(formatId)) formatInto(false, format.GetString(), kvFormatArg(args)...);
    }
    template <typename... Args>
    void AppendFormat(const T* format, const Args&... args)
    {
        formatInto(true, format, kvFormatArg(args)...);
    }
    template <typename... Args>
    void AppendFormat(UINT formatId, const Args&... args)
    {
        CStringT format;
        if (format.LoadString(formatId)) formatInto(true, format.GetString(), kvFormatArg(args)...);
    }
    void FormatV(const T* format, va_list args)
    {
        // The result is built in a separate string, so an argument may be this string's own text:
        // with s holding "a", s.Format(L"%s!", s) reads the old characters and gives "a!".
        CStringT out;
        out.AppendFormatV(format, args);
        *this = std::move(out);
    }
    void AppendFormatV(const T* format, va_list args)
    {
        if (!format) AfxThrowInvalidArgException();
        va_list copy;
        // Measuring walks through the argument list, and a va_list cannot be rewound, so the
        // measuring pass gets a copy and the writing pass the original.
        va_copy(copy, args);
        int n = kvFormatLength(format, copy);
        va_end(copy);
        if (n < 0) AfxThrowInvalidArgException();
        int len = GetLength();
        T* p = prepare(len + n, true);
        // Room for n characters plus the terminator, which prepare always reserves beyond the
        // capacity asked for. Formatting starts over the old terminator.
        kvFormatInto(p + len, n + 1, format, args);
        setLength(len + n);
    }
    // Message-style formatting with %1, %2 ... inserts (FormatMessage from a string).
    void __cdecl FormatMessage(const T* format, ...)
    {
        va_list args;
        va_start(args, format);
        // FormatMessageW takes a pointer to the va_list when it is not given an argument array.
        FormatMessageV(format, &args);
        va_end(args);
    }
    void FormatMessageV(const T* format, va_list* args)
    {
        if (!format) AfxThrowInvalidArgException();
        // The wide system function serves both widths: a narrow format is widened here and the
        // result is converted back on assignment.
        CStringT<wchar_t> wide(format);
        LPWSTR out = nullptr;
        // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer parameter receives the address of a block
        // the system allocates, hence the cast of &out. That block is given back with LocalFree.
        DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                   wide.GetString(), 0, 0, reinterpret_cast<LPWSTR>(&out), 0, args);
        if (!out) AfxThrowMemoryException();
        *this = CStringT<wchar_t>(out, (int)n);
        ::LocalFree(out);
    }

    // Loads a string-table entry of the resource module; false when missing.
    BOOL LoadString(UINT id)
    {
        int n = 0;
        const wchar_t* p = kvLoadStringResource(id, &n);
        if (!p) return FALSE;
        // The entry is not terminated, so its counted length goes along. The branch is chosen at
        // compile time because assignOther of a wide string takes narrow text and would not
        // compile with p.
        if constexpr (sizeof(T) == sizeof(wchar_t)) assign(reinterpret_cast<const T*>(p), n);
        else assignOther(p, n);
        return TRUE;
    }
    // The instance is not used; the entry is looked up exactly as in the form above.
    BOOL LoadString(HINSTANCE, UINT id) { return LoadString(id); }
    BOOL GetEnvironmentVariable(const T* name)
    {
        CStringT<wchar_t> wname(name);
        // The sizing call counts the terminator, the reading call does not: for the value "abc" n
        // is 4 and got is 3. A variable that is set but empty gives n of 1, so it answers TRUE
        // with empty text.
        DWORD n = ::GetEnvironmentVariableW(wname, nullptr, 0);
        if (n == 0) { Empty(); return FALSE; }
        CStringT<wchar_t> value;
        DWORD got = ::GetEnvironmentVariableW(wname, value.GetBuffer((int)n), n);
        value.ReleaseBuffer((int)got);
        *this = value;
        return TRUE;
    }

    // A BSTR copy of the text (wide); the caller frees it with SysFreeString.
    BSTR AllocSysString() const
    {
        CStringT<wchar_t> w(*this);
        // Created from the stored length, so terminators inside the text survive.
        BSTR b = ::SysAllocStringLen(w.GetString(), (UINT)w.GetLength());
        if (!b) AfxThrowMemoryException();
        return b;
    }
    BSTR SetSysString(BSTR* pbstr) const
    {
        CStringT<wchar_t> w(*this);
        // Reallocates the BSTR already in *pbstr, so that variable must be initialised before the
        // call.
        if (!::SysReAllocStringLen(pbstr, w.GetString(), (UINT)w.GetLength())) AfxThrowMemoryException();
        return *pbstr;
    }

    // Comparison operators
    friend bool operator==(const CStringT& a, const CStringT& b) { return a.GetLength() == b.GetLength() && a.Compare(b) == 0; }
    // Null compares as empty text, so an empty string equals a null pointer.
    friend bool operator==(const CStringT& a, const T* b) { return a.Compare(b) == 0; }
    friend bool operator==(const T* a, const CStringT& b) { return b.Compare(a) == 0; }
    friend bool operator==(const CStringT& a, T b) { return a.GetLength() == 1 && a.m_psz[0] == b; }
    friend bool operator!=(const CStringT& a, const CStringT& b) { return !(a == b); }
    friend bool operator!=(const CStringT& a, const T* b) { return !(a == b); }
    friend bool operator!=(const T* a, const CStringT& b) { return !(a == b); }
    friend bool operator!=(const CStringT& a, T b) { return !(a == b); }
    friend bool operator<(const CStringT& a, const CStringT& b) { return a.Compare(b) < 0; }
    friend bool operator<(const CStringT& a, const T* b) { return a.Compare(b) < 0; }
    // The operands are swapped to use the member Compare, so the sign is reversed as well: a < b
    // holds when b compares greater than a.
    friend bool operator<(const T* a, const CStringT& b) { return b.Compare(a) > 0; }
    friend bool operator>(const CStringT& a, const CStringT& b) { return a.Compare(b) > 0; }
    friend bool operator>(const CStringT& a, const T* b) { return a.Compare(b) > 0; }
    friend bool operator>(const T* a, const CStringT& b) { return b.Compare(a) < 0; }
    friend bool operator<=(const CStringT& a, const CStringT& b) { return a.Compare(b) <= 0; }
    friend bool operator<=(const CStringT& a, const T* b) { return a.Compare(b) <= 0; }
    friend bool operator>=(const CStringT& a, const CStringT& b) { return a.Compare(b) >= 0; }
    friend bool operator>=(const CStringT& a, const T* b) { return a.Compare(b) >= 0; }

    // The copy first shares a's buffer; Append then moves it to one of its own, so a is unchanged.
    friend CStringT operator+(const CStringT& a, const CStringT& b) { CStringT r(a); r.Append(b); return r; }
    friend CStringT operator+(const CStringT& a, const T* b) { CStringT r(a); r.Append(b); return r; }
    friend CStringT operator+(const T* a, const CStringT& b) { CStringT r(a); r.Append(b); return r; }
    friend CStringT operator+(const CStringT& a, T b) { CStringT r(a); r.AppendChar(b); return r; }
    friend CStringT operator+(T a, const CStringT& b) { CStringT r(a); r.Append(b); return r; }
    // Takes over the temporary's buffer, so a chain such as a + b + c goes on appending to one
    // string instead of copying the text at each step.
    friend CStringT operator+(CStringT&& a, const CStringT& b) { CStringT r(std::move(a)); r.Append(b); return r; }
    friend CStringT operator+(CStringT&& a, const T* b) { CStringT r(std::move(a)); r.Append(b); return r; }
    friend CStringT operator+(CStringT&& a, T b) { CStringT r(std::move(a)); r.AppendChar(b); return r; }

private:
    template <typename U> friend class CStringT;

    // The bridge from the templates to the va_list methods: a parameter pack cannot be turned into
    // a va_list, but a function with "..." can make one.
    void __cdecl formatInto(bool append, const T* format, ...)
    {
        va_list args;
        va_start(args, format);
        if (append) AppendFormatV(format, args);
        else FormatV(format, args);
        va_end(args);
    }

    // Mirrors an allocated buffer, header then characters, so that head() finds the header of the
    // empty buffer in the same way.
    struct Nil {
        kvstr::Data head;
        T zero[1];
    };
    static T* nil() noexcept
    {
        // One static buffer for empty strings, recognised by its capacity of 0 and not by its
        // address. Its count is neither raised nor lowered.
        static Nil s_nil = {{1, 0, 0}, {0}};
        return s_nil.zero;
    }
    static const T* L0() noexcept { return nil(); }
    // Steps back one header from the characters, so it is valid only for a pointer to the start of
    // a buffer, not into the middle of the text.
    static kvstr::Data* head(const T* p) noexcept { return reinterpret_cast<kvstr::Data*>(const_cast<T*>(p)) - 1; }
    kvstr::Data* data() const noexcept { return head(m_psz); }

    static T* allocate(int capacity)
    {
        // Keeps the size in bytes within an int, header and terminator included. With a 12-byte
        // header and wide characters the largest capacity is 1073741816.
        if (capacity < 0 || capacity > (0x7FFFFFFF - (int)sizeof(kvstr::Data)) / (int)sizeof(T) - 1)
            AfxThrowMemoryException();
        if (capacity < 7) capacity = 7; // capacity 0 is the mark of the shared empty buffer
        kvstr::Data* d = static_cast<kvstr::Data*>(kvStringAlloc(sizeof(kvstr::Data) + (capacity + 1) * sizeof(T)));
        if (!d) AfxThrowMemoryException();
        d->refs = 1;
        d->length = 0;
        d->capacity = capacity;
        T* p = reinterpret_cast<T*>(d + 1);
        p[0] = 0;
        return p;
    }
    static void release(T* p) noexcept
    {
        // A held buffer has no other sharers, so it is freed at once; otherwise the last string to
        // let go frees it. The static empty buffer is left alone.
        kvstr::Data* d = head(p);
        if (d->capacity == 0) return;
        if (d->refs == -1 || InterlockedDecrement(&d->refs) == 0) kvStringFree(d);
    }
    // A buffer for another string: shared, or copied while this one is held by GetBuffer.
    T* shareOrCopy() const
    {
        kvstr::Data* d = data();
        if (d->capacity == 0) return nil();
        if (d->refs == -1) {
            // Someone may write through the held buffer at any moment, so the other string gets a
            // copy of the text as it is now, terminator included.
            T* p = allocate(d->length);
            memcpy(p, m_psz, (d->length + 1) * sizeof(T));
            head(p)->length = d->length;
            return p;
        }
        // The count changes atomically, so strings that share a buffer may be copied and destroyed
        // on different threads. One string object used from several threads still needs a lock.
        InterlockedIncrement(&d->refs);
        return m_psz;
    }
    // Makes the buffer unshared with room for capacity characters; keeps the content when asked.
    T* prepare(int capacity, bool keep)
    {
        kvstr::Data* d = data();
        // A buffer counts as own when this string is its single user, held or not. The static
        // empty buffer never does, although its count is 1.
        bool own = d->capacity != 0 && (d->refs == 1 || d->refs == -1);
        if (own && d->capacity >= capacity) return m_psz;
        int cap = capacity;
        // Growing an own buffer adds at least half its capacity, so repeated appends do not
        // reallocate each time: from 10, a need of 11 gives 15, while a need of 40 gives exactly
        // 40. A string leaving a shared or empty buffer gets what it asked for, at least 7.
        if (own && capacity < d->capacity + d->capacity / 2 && d->capacity < 0x3FFFFFFF) cap = d->capacity + d->capacity / 2;
        T* p = allocate(cap);
        // Without keep, a new buffer starts empty but an own one that is large enough keeps its
        // old characters and length, so the caller must fill it and call setLength.
        if (keep) {
            int n = d->length < capacity ? d->length : capacity;
            memcpy(p, m_psz, n * sizeof(T));
            p[n] = 0;
            head(p)->length = n;
        }
        // Read before release, which may free the header. The mark then moves to the new buffer,
        // so the string stays held.
        bool locked = d->refs == -1;
        release(m_psz);
        m_psz = p;
        if (locked) head(p)->refs = -1;
        return p;
    }
    // Writes the header and the terminator, so the buffer must be unshared and n within its
    // capacity; the callers get it from prepare or GetBuffer first.
    void setLength(int n) noexcept
    {
        data()->length = n;
        m_psz[n] = 0;
    }
    void assign(const T* p, int n)
    {
        if (!p || n <= 0) { Empty(); return; }
        // The source lies in this string's own buffer, as in s = s.GetString() + 2. It is copied
        // out first, since prepare could free it and memcpy must not overlap.
        if (p >= m_psz && p <= m_psz + GetLength()) { CStringT copy(p, n); *this = std::move(copy); return; }
        T* q = prepare(n, false);
        memcpy(q, p, n * sizeof(T));
        setLength(n);
    }
    void assignOther(const YCHAR* p, int n)
    {
        if (!p || n <= 0) { Empty(); return; }
        int need = kvConvert(static_cast<T*>(nullptr), 0, p, n, CP_ACP);
        // Converted into a separate string, so an exception on the way leaves the present text in
        // place.
        CStringT out;
        T* q = out.prepare(need, false);
        int got = kvConvert(q, need, p, n, CP_ACP);
        out.setLength(got);
        *this = std::move(out);
    }
    void appendChars(const T* p, int n)
    {
        if (!p || n <= 0) return;
        // Covers s += s, where prepare could free the characters about to be read. The copy has
        // its own buffer, so the nested call does not come here again.
        if (p >= m_psz && p <= m_psz + GetLength()) { CStringT copy(p, n); appendChars(copy.m_psz, n); return; }
        int len = GetLength();
        T* q = prepare(len + n, true);
        memcpy(q + len, p, n * sizeof(T));
        setLength(len + n);
    }
    CStringT& cutRight(int n)
    {
        // Unshares before shortening. The capacity stays, so later appends can use it.
        if (n != GetLength()) { prepare(GetLength(), true); setLength(n); }
        return *this;
    }
    CStringT& cutLeft(int n)
    {
        if (n > 0) {
            int len = GetLength();
            T* p = prepare(len, true);
            // Shifts the rest to the front: cutting 2 from "  ab" moves 2 characters and sets the
            // length to 2.
            memmove(p, p + n, (len - n) * sizeof(T));
            setLength(len - n);
        }
        return *this;
    }

    // Never null: it points to an allocated buffer or to the static empty one, so head() and the
    // reads need no null test.
    T* m_psz;
};

typedef CStringT<wchar_t> CStringW;
typedef CStringT<char> CStringA;
typedef CStringW CString;

// Code-page conversions of C strings, living for the full expression they are used in.
template <typename From, typename To>
class KvConvertString {
public:
    // Converts at once and keeps the result in m_text, so the source is not needed afterwards. The
    // code page may be given, for instance CP_UTF8; it applies to the narrow side.
    explicit KvConvertString(const From* psz, UINT codePage = CP_ACP)
    {
        if (psz) {
            int n = kvstr::len(psz);
            int need = kvConvert(static_cast<To*>(nullptr), 0, psz, n, codePage);
            // The needed count leaves out the terminator, for which GetBuffer adds room;
            // ReleaseBuffer then fixes the length to what was written.
            To* p = m_text.GetBuffer(need);
            m_text.ReleaseBuffer(kvConvert(p, need, psz, n, codePage));
            m_null = false;
        }
    }
    // A null source comes out as null again, not as empty text. The pointer belongs to this
    // object, so keeping it beyond the object's life leaves it dangling.
    operator const To*() const { return m_null ? nullptr : m_text.GetString(); }
    // For functions that take a non-const pointer. Writing through it must stay within GetLength()
    // characters.
    operator To*() const { return m_null ? nullptr : const_cast<To*>(m_text.GetString()); }
    int GetLength() const { return m_text.GetLength(); }

private:
    CStringT<To> m_text;
    // Tells a null source from an empty one, which m_text alone cannot do, since it is empty in
    // both cases.
    bool m_null = true;
};

// Declared after CStringT, yet Format finds it: the call depends on the argument types, so
// overloads for this class are looked up when the template is instantiated.
template <typename From, typename To>
inline const To* kvFormatArg(const KvConvertString<From, To>& s) { return s; }

typedef KvConvertString<wchar_t, char> CW2A;
typedef KvConvertString<char, wchar_t> CA2W;
typedef CW2A CW2CA;
typedef CA2W CA2CW;
// In the T names T stands for wide text, matching CString, so they are the same classes as the W
// ones.
typedef CW2A CT2A;
typedef CW2A CT2CA;
typedef CA2W CA2T;
typedef CA2W CA2CT;
