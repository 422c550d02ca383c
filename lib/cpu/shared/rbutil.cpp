// Texts of values as framework strings, and the row index search.
#include "rbutil.h"
#include "rbprivate.h"
#include "rblist.h"
#include "numtext.h"
#include <cstring>
#include <string>

// Turns value records into narrow or wide framework strings and finds rows through a sorted index.
// The narrow functions append each element through one helper, which copies plain ASCII text
// directly and otherwise formats into a buffer sized beforehand. Wide value text comes from
// rbstring: rbstring_ufq falls back on it when the record has no text to lend, and rbstringa cuts
// its result into lines. The row search fills the caller's index on first use and hands the
// comparison to the C library's sort and search through a static slot.
CString dxfsID(unsigned __int64 id, bool emptyForZero, bool)
{
    if (id == 0 && emptyForZero)
        return CString();
    wchar_t t[24];
    int n = kvnum::hexText(t, id);
    return CString(t, n);
}

// The value of a text of ASCII as rbfmt1 writes it, straight into the string in one pass: the size
// bound, the formatter and the copy each walked the text before. False (nothing appended) for any
// other element.
static bool appendAsciiValue(CStringA& out, const resbuf* rb, const char* delim)
{
    if (dxftypebasic(rb->type) != RTSTR || !rb->value.text)
        return false;
    const wchar_t* text = rb->value.text;
    int len = 0;
    while (text[len] && text[len] < 128)
        ++len;
    // The scan stopped at a character of 128 or above, not at the terminator, so the general
    // formatter must take this element.
    if (text[len])
        return false;
    const int delimLen = static_cast<int>(strlen(delim));
    if (len + delimLen == 0)
        return true; // nothing to append: an empty string keeps its shared empty buffer
    const int at = out.GetLength();
    char* p = out.GetBuffer(at + len + delimLen) + at;
    for (int i = 0; i < len; ++i)
        p[i] = static_cast<char>(text[i]);
    memcpy(p + len, delim, static_cast<size_t>(delimLen));
    // No terminator was written, so the full length has to be passed rather than measured.
    out.ReleaseBuffer(at + len + delimLen);
    return true;
}

// One element into a framework string, in a stack buffer when it fits.
static void appendElement(CStringA& out, const resbuf* rb, int dims, int precision, const char* delim,
                          bool aligned, bool valueOnly)
{
    if (valueOnly && appendAsciiValue(out, rb, delim))
        return;
    char stack[1024];
    int bound = sprintrb1sizemax(rb) + 8;
    // The 8 spare bytes count towards the limit: a size estimate of 1016 still uses the stack,
    // 1017 goes to the heap.
    if (bound <= static_cast<int>(sizeof stack)) {
        int n = rbfmt1(stack, sizeof stack, rb, dims, precision, delim, aligned, valueOnly);
        out.Append(stack, n);
        return;
    }
    std::string buf(bound, 0);
    int n = rbfmt1(buf.data(), bound, rb, dims, precision, delim, aligned, valueOnly);
    out.Append(buf.data(), n);
}

CStringA sprintrb1(const resbuf* rb, int dims, int precision, const char* delim, bool valueOnly)
{
    CStringA out;
    if (rb)
        appendElement(out, rb, dims, precision, delim ? delim : "\n", false, valueOnly);
    return out;
}

void sprintrb1into(CStringA* out, const resbuf* rb, int dims, int precision, const char* delim, bool valueOnly)
{
    // Sets the length to 0 but keeps the allocation, which Empty() would give back.
    if (!out->IsEmpty()) {
        out->GetBuffer();
        out->ReleaseBuffer(0);
    }
    if (rb)
        appendElement(*out, rb, dims, precision, delim ? delim : "\n", false, valueOnly);
}

CStringA sprintrb(const resbuf* chain, int dims, int precision, const char* delim)
{
    CStringA out;
    for (; chain; chain = chain->next)
        appendElement(out, chain, dims, precision, delim ? delim : "\n", false, false);
    return out;
}

CString rbstring(const resbuf* rb, int aligned)
{
    if (!rb)
        return CString();
    short basic = dxftypebasic(rb->type);
    if (basic == RTSTR)
        return CString(rb->value.text ? rb->value.text : L"");
    if (basic == RTNONE || rb->type == RBVOIDRUN)
        return CString();
    if (sprintrb1sizemax(rb) >= 1024) {
        char* narrow = nullptr;
        CString text;
        if (rbstrconv(&narrow, rb))
            text = CString(narrow);
        // Also reached when the conversion fails; ifree ignores a null pointer.
        ifree(narrow);
        return text;
    }
    char buf[1024];
    int n = rbfmt1(buf, sizeof buf, rb, 3, -1, "", aligned != 0, true);
    // The size check above keeps n below 1024, which leaves room for the terminator.
    buf[n] = 0;
    return CString(buf);
}

// The result is borrowed: it lasts only while the record's text, or *buffer, stays unchanged.
const wchar_t* rbstring_ufq(CString* buffer, const resbuf* rb)
{
    if (rb && dxftypebasic(rb->type) == RTSTR && rb->value.text)
        return rb->value.text;
    if (!buffer)
        return nullptr;
    *buffer = rbstring(rb, 0);
    return buffer->GetString();
}

bool rbstringa(CStringArray* out, const resbuf* rb, short code, int aligned, int maxLength)
{
    if (!out)
        return false;
    out->RemoveAll();
    CString text = rbstring(rb, aligned);
    short basic = dxftypebasic(code);
    // The code parameter, not the record's own type, picks the layout. "1,2,3" gives three lines,
    // and an empty text still gives one empty line.
    if (basic == RTPOINT || basic == RT3DPOINT) {
        int start = 0;
        for (;;) {
            int comma = text.Find(L',', start);
            out->Add(comma < 0 ? text.Mid(start) : text.Mid(start, comma - start));
            if (comma < 0)
                break;
            start = comma + 1;
        }
        return true;
    }
    // 600 characters become lines of 254, 254 and 92; maxLength is not applied to them.
    if (basic == RTBINARY && text.GetLength() > 254) {
        for (int i = 0; i < text.GetLength(); i += 254)
            out->Add(text.Mid(i, 254));
        return true;
    }
    out->Add(text);
    return text.GetLength() <= maxLength;
}

// The comparison slot of the index search (process-wide, as the sort's).
static rblcompare s_searchCompare = nullptr;

static int indexOrder(const void* a, const void* b)
{
    return s_searchCompare(*static_cast<const resbuf* const*>(a), *static_cast<const resbuf* const*>(b), true);
}

// bsearch passes the key itself first but the address of an array slot second, so only the element
// is dereferenced twice.
static int indexMatch(const void* key, const void* element)
{
    return s_searchCompare(static_cast<const resbuf*>(key), *static_cast<const resbuf* const*>(element), false);
}

const resbuf* rblbsearch(const resbuf* key, const rblist* ring, rblcompare compare, CArray<const resbuf*>* index)
{
    if (!compare || !index)
        return nullptr;
    s_searchCompare = compare;
    // A filled index is reused without reading the ring, so the caller must empty it when the rows
    // change. It holds pointers to the rows, not copies.
    if (index->GetSize() == 0 && ring) {
        const rblist* node = ring;
        do {
            index->Add(node->rb);
            node = node->next;
        } while (node != ring);
        qsort(index->GetData(), index->GetSize(), sizeof(const resbuf*), indexOrder);
        // Going backwards, a removal shifts only entries already checked. Of a run of equal rows
        // the first in sort order stays: 1, 1, 2 becomes 1, 2.
        for (INT_PTR i = index->GetSize() - 1; i >= 1; --i)
            if (compare(index->GetAt(i), index->GetAt(i - 1), false) == 0)
                index->RemoveAt(i);
    }
    const resbuf* found = nullptr;
    if (index->GetSize() > 0) {
        auto hit = static_cast<const resbuf* const*>(
            bsearch(key, index->GetData(), index->GetSize(), sizeof(const resbuf*), indexMatch));
        found = hit ? *hit : nullptr;
    }
    s_searchCompare = nullptr;
    return found;
}
