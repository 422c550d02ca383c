// IRb: owner of one resbuf chain (a value, a grid row, an argument bag, a header list). Copies are
// deep; the overloads taking resbuf** or IRb* move the chain and clear the source.
#pragma once

#include "kvafx.h"
#include "rbutil.h"

class KVSHARED_API IRb : public CObject {
    DECLARE_SERIAL(IRb)
public:
    IRb();
    IRb(const IRb& other);
    IRb(const resbuf* chain);               // deep copy
#if defined(KV_SHARED_ARX)
    IRb(const resbuf* first, const resbuf* second); // a copy of first followed by a copy of second
#endif
    IRb(resbuf** chain);                    // takes the chain over, clears *chain
    // (type code, value) pairs as iads_buildlist (checked; null chain when they do not fit).
    template <class... A>
        requires(sizeof...(A) > 0)
    explicit IRb(int code, A... values) : m_rb(iads_buildlist(code, values...)) {}
    // A lone number has no type of its own here: say which (short, long, double ...).
    IRb(int) = delete;
    IRb(short value);                       // 5003
    IRb(char value);                        // 5090, sign-extended
    IRb(long value);                        // 5010
    IRb(__int64 value);                     // 5031
    IRb(double value);                      // 5001
    IRb(bool value);                        // 5052, 0 or 1
    IRb(double* point);                     // 5009, three coordinates
    IRb(const wchar_t* text);               // 5005; null gives an empty text
    IRb(wchar_t* const text);               // 5005; null stays null
    IRb(const CStringW& text);              // 5005
    IRb(const char* text);                  // 5005 from the ANSI code page; null gives empty
    IRb(const CStringA& text);              // 5005 from the ANSI code page
    IRb(IUnknown* object);                  // 5094 holding one added reference
    IRb(const TIMESTAMP_STRUCT& stamp);     // 5092
    IRb(const VARIANT& value);              // by the VARIANT's type
    ~IRb() override;

    IRb& operator=(const IRb& other);
    IRb& operator=(const resbuf* chain);
    IRb& operator=(resbuf** chain);
    IRb& operator=(const char* text);       // 5005
    IRb& operator=(const CStringA& text);   // 5005
    IRb& operator=(const wchar_t* text);    // 5059
    IRb& operator=(const CStringW& text);   // 5059
    IRb& operator=(wchar_t* const text);    // 5005
    IRb& operator=(char value);             // 5090
    IRb& operator=(short value);            // 5003
    IRb& operator=(long value);             // 5010
    IRb& operator=(float value);            // 5093
    IRb& operator=(double value);           // 5001
    IRb& operator=(double* point);          // 5009
    IRb& operator=(bool value);             // 5052
    IRb& operator=(const TIMESTAMP_STRUCT& stamp); // 5092
    IRb& operator+=(const IRb& other);      // appends a deep copy

    // Conversions of the first record (the value in brackets without a chain).
    operator resbuf() const;                // bitwise copy of the first record; needs a chain
    operator VARIANT() const;               // (VT_EMPTY)
    operator CStringW() const;              // (empty)
    operator CStringA() const;
    operator char() const;
    operator short() const;
    operator int() const;
    operator long() const;
    operator __int64() const;               // handles and 64-bit integers keep all 64 bits
    operator bool() const;
    operator float() const;
    operator double() const;
    operator IUnknown*() const;             // no reference added
    operator resbuf*() const;               // the chain itself
    operator wchar_t*() const;              // a new BSTR (free with SysFreeString), or null
    operator const wchar_t*() const;        // the text of a text record, no copy; else null
    operator const double*() const;         // the coordinates of a point record, else null

    // Editing (positions as the chain functions count them).
    void add(const IRb& source, int n);     // a copy before position n; at the end for -1 or past it
    void add(IRb* source, int n);           // the same, taking the source's chain over
    void append(const IRb& other);
    template <class... A>
        requires(sizeof...(A) > 0)
    void append(int code, A... values)
    {
        resbuf* chain = iads_buildlist(code, values...);
        append(&chain);
    }
    void append(resbuf** chain);
    void append(IRb* other);
    void appendvoid(bool runs);
    template <class... A>
        requires(sizeof...(A) > 0)
    IRb& assign(int code, A... values)
    {
        resbuf* chain = iads_buildlist(code, values...);
        attach(&chain);
        return *this;
    }
    void attach(resbuf** chain);
    void attachdirect(resbuf* chain);       // the caller gives up ownership; its pointer stays
    resbuf* getrb(bool release = false);    // with release the caller owns the chain
    void empty();
    bool isempty() const;
    IRb find(int code) const;
    IRb find(int code, int n) const;
    bool bfind(int code, int n = 1) const;
    IRb nth(int position, bool countRuns = false) const;
    int type(int position = 0, bool countRuns = false) const;
    int length(bool countRuns = false, bool unused = false) const;
    resbuf* last() const;
    bool isvoid(bool all = false) const;
    bool del(int code, int n = 1);
    bool delat(int position, bool countRuns = false, IRb* receiver = nullptr, bool leaveVoid = false);
    void exchange(long n, long m);
    bool set(const IRb& value, int type = RTNONE, int n = -1);
    void setall(const IRb& other);
    void setat(const IRb& value, int position, bool countRuns = false);
    void setat(IRb* value, int position);
    void setvoid(int n);
    int subst(IRb value, int type = RTNONE, int n = -1);
    void princ() const;
    void print() const;

    bool operator==(const IRb& other) const;
    bool operator!=(const IRb& other) const;

    void Serialize(CArchive& ar) override;

    resbuf* m_rb;                           // the owned chain; null when empty
};

KVSHARED_API CArchive& operator<<(CArchive& ar, IRb& rb);
KVSHARED_API CArchive& operator>>(CArchive& ar, IRb& rb);
