// Shared allocator, records and the chain builder.
#include "rb.h"
#include "rbprivate.h"
#include <cstdlib>
#include <cstring>
#include <cwchar>

// ---- Allocator ---------------------------------------------------------------------------------
// iads_malloc, iads_calloc, iads_realloc, ifree and iads_pooloff are the module's allocator:
// rbpool.cpp or rbheap.cpp, whichever the module links.

void* iads_memdup(const void* data, size_t size, const char*, int)
{
    // A zero size still asks for one byte, so null here means that memory ran out and not that the
    // input was empty.
    void* copy = iads_malloc(size ? size : 1);
    if (copy && size)
        memcpy(copy, data, size);
    return copy;
}

wchar_t* iads_strdup(const wchar_t* text)
{
    if (!text)
        return nullptr;
    // The terminating zero is counted in: "ab" takes 3 characters, 6 bytes.
    size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    return static_cast<wchar_t*>(iads_memdup(text, bytes));
}

wchar_t* iads_strredup(wchar_t** target, const wchar_t* source)
{
    if (!target || !source)
        return nullptr;
    // The copy is made before the old text is freed, so source may be *target itself or point into
    // it.
    wchar_t* copy = iads_strdup(source);
    ifree(*target);
    *target = copy;
    return copy;
}

// ---- Records -----------------------------------------------------------------------------------

resbuf* iads_newrb(short type, const char*, int)
{
    // The zero fill leaves next null and the value empty, so the record can be released before a
    // value is stored.
    resbuf* rb = static_cast<resbuf*>(iads_calloc(sizeof(resbuf)));
    if (rb)
        rb->type = type;
    return rb;
}

void rbfreeval(resbuf* rb, bool makeVoid)
{
    if (!rb)
        return;
    // The type code decides which union member is owned, so it must still match the value here.
    // Nested chains and rings fall to the default, as the record just borrows them.
    switch (dxftypebasic(rb->type)) {
    case RTSTR:
        ifree(rb->value.text);
        break;
    case RTBINARY:
        ifree(rb->value.bin.data);
        break;
    case RBIFACE:
        if (rb->value.iface)
            rb->value.iface->Release();
        break;
    default:
        break;
    }
    // Clears the freed pointer, so the record can take a new value or be released later.
    memset(&rb->value, 0, sizeof rb->value);
    if (makeVoid)
        rb->type = RBVOID;
}

int iads_relrb(resbuf* chain)
{
    while (chain) {
        // Read before the record holding it is freed.
        resbuf* next = chain->next;
        rbfreeval(chain, false);
        ifree(chain);
        chain = next;
    }
    return RTNORM;
}

void rbrel(resbuf** holder)
{
    if (holder && *holder) {
        iads_relrb(*holder);
        *holder = nullptr;
    }
}

// ---- Builder -----------------------------------------------------------------------------------

static thread_local resbuf* s_lastBuilt = nullptr; // each thread asks for its own lists

resbuf* iads_lastrb()
{
    // The pointer goes stale once its chain is released; a rejected or empty list leaves the
    // earlier one in place.
    return s_lastBuilt;
}

static wchar_t* ansiToWide(const char* text)
{
    // With length -1 the count includes the terminating zero: "abc" gives 4.
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0)
        return iads_strdup(L"");
    wchar_t* wide = static_cast<wchar_t*>(iads_malloc(n * sizeof(wchar_t)));
    if (wide)
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide, n);
    return wide;
}

// Stores the value arguments of one record; false for a type code the builder does not take.
static bool takeValue(resbuf* rb, short exact, va_list* args)
{
    rbvalue& v = rb->value;
    switch (exact) {
    case RTNONE: case RBVOID: case RBLISTBEGIN: case RBLISTEND: case RBNOVALUE: case RBNIL:
    case RBTRUE:
        return true;
    case RTREAL: case RBANGLE: case RTENAME: case RTINT64: case RBINT64B:
        // A double and a 64-bit integer travel in the same 8-byte slot: keep the bits as they are.
        v.i64 = va_arg(*args, __int64);
        return true;
    case RTPOINT: case RBSTAMP: {
        const void* p = va_arg(*args, const void*);
        // A null pointer leaves the zeros from iads_newrb. The 16 bytes are two doubles or one
        // TIMESTAMP_STRUCT.
        if (p)
            memcpy(&v, p, 16);
        return true;
    }
    case RT3DPOINT: {
        const double* p = va_arg(*args, const double*);
        if (p)
            memcpy(v.point, p, sizeof v.point);
        return true;
    }
    case RTSHORT: case RBBOOL: case RBSHORT2: case RBSHORT3: case RBSHORT4: case RBSMALL:
        // A short passed through "..." arrives as an int; the low 16 bits are kept, so 70000
        // becomes 4464.
        v.i16 = static_cast<short>(va_arg(*args, int));
        return true;
    case RTLONG: case RBLONG2: case RBVOIDRUN:
        v.i32 = va_arg(*args, int);
        return true;
    case RTSTR: case RTDXF0: {
        const wchar_t* p = va_arg(*args, const wchar_t*);
        v.text = iads_strdup(p ? p : L"");
        // A code of 0 ends the list, so a group 0 record is asked for as 5020 and retyped here.
        if (exact == RTDXF0)
            rb->type = 0;
        return true;
    }
    case RBWSTR: {
        const wchar_t* p = va_arg(*args, const wchar_t*);
        v.text = iads_strdup(p);
        return true;
    }
    case RBASTR: {
        const char* p = va_arg(*args, const char*);
        v.text = p ? ansiToWide(p) : nullptr;
        return true;
    }
    case RBATEXT: {
        const char* p = va_arg(*args, const char*);
        // Text of 24 or more characters fills the array and leaves no terminating zero.
        for (int i = 0; p && i < 24 && p[i]; ++i)
            v.atext[i] = p[i];
        return true;
    }
    case RTBINARY: {
        // Both arguments are taken before either is checked, which keeps the list in step when the
        // data is empty.
        int len = va_arg(*args, int);
        const void* data = va_arg(*args, const void*);
        if (len > 0 && data) {
            v.bin.data = static_cast<char*>(iads_memdup(data, len));
            if (v.bin.data) {
                v.bin.len = len;
                // A length of 32767 fits clen; 32768 stores 0xFFFF there and len alone tells the
                // size.
                v.bin.clen = len <= 0x7FFF ? static_cast<short>(len) : static_cast<short>(0xFFFF);
            }
        }
        return true;
    }
    case RTFLOAT:
        v.f32 = static_cast<float>(va_arg(*args, double));
        return true;
    case RBIFACE:
        v.iface = va_arg(*args, IUnknown*);
        // The record holds its own reference, which rbfreeval releases.
        if (v.iface)
            v.iface->AddRef();
        return true;
    default:
        return false;
    }
}

resbuf* iads_vbuildlist(int code, va_list args)
{
    va_list ap;
    va_copy(ap, args);
    resbuf* head = nullptr;
    resbuf* tail = nullptr;
    while (code != 0 && code != RTNONE) {
        resbuf* rb = iads_newrb(static_cast<short>(code));
        if (!rb)
            break;
        // Linked before its value is read, so that releasing head on a rejection frees this record
        // too.
        if (tail)
            tail->next = rb;
        else
            head = rb;
        tail = rb;
        short exact = dxftypex(static_cast<short>(code));
        // The size of an unknown code's argument cannot be told, so the rest of the list is
        // unreadable and the build stops.
        if (exact > RBIFACE || !takeValue(rb, exact, &ap)) {
            // Nothing of a rejected list stays allocated.
            iads_relrb(head);
            va_end(ap);
            return nullptr;
        }
        // This is the next code just when takeValue consumed exactly the values of the last one.
        code = va_arg(ap, int);
    }
    va_end(ap);
    if (head)
        s_lastBuilt = tail;
    return head;
}

resbuf* iads_buildlist(int code, ...)
{
    va_list args;
    va_start(args, code);
    resbuf* chain = iads_vbuildlist(code, args);
    va_end(args);
    return chain;
}
