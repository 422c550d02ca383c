// Value-chain helpers of the plug-in's build.
#include "KvRbUtil.h"
#include <algorithm>
#include <vector>
#include <wchar.h>
#include "rbprivate.h"
#include "rbutil.h"

namespace {

// What the last search walked and the element before the one it found.
const resbuf* g_searchHead = nullptr;
// Neither pointer owns its element or follows later changes to the chain, so read the predecessor
// before relinking or freeing elements.
resbuf* g_foundPrev = nullptr;

// The chain rbaddfast appended to last: its holder, first element and last element.
resbuf** g_fastHolder = nullptr;
const resbuf* g_fastFirst = nullptr;
resbuf* g_fastLast = nullptr;

resbuf* found(const resbuf* head, resbuf* prev, resbuf* element)
{
    // A failed search is recorded too and clears the predecessor, so one left from an earlier
    // search is not taken for this one's.
    g_searchHead = head;
    g_foundPrev = element ? prev : nullptr;
    return element;
}

bool isText(const resbuf* rb)
{
    return dxftypebasic(rb->type) == RTSTR;
}

bool textLess(const wchar_t* a, const wchar_t* b)
{
    // A null text compares as an empty one and so sorts ahead of every non-empty text.
    return wcscmp(a ? a : L"", b ? b : L"") < 0;
}

resbuf* append(resbuf** head, resbuf* rb)
{
    // A null element, from a failed allocation, leaves the chain as it was and is handed on as the
    // caller's failure result.
    if (rb)
        *rbendlink(head) = rb;
    return rb;
}

} // namespace

bool dxfisrt(short code)
{
    return (code >= 5000 && code <= 5021) || code == 5031 || dxfisxrt(code);
}

bool dxfisxrt(short code)
{
    return code >= 5050 && code <= 6002;
}

bool arprintrb1(CArchive& ar, const resbuf* rb, int dims, int precision, const char* delim, bool valueOnly)
{
    if (!rb)
        return false;
    char stack[1024];
    std::vector<char> heap;
    char* buffer = stack;
    unsigned size = sizeof stack;
    int needed = sprintrb1sizemax(rb);
    if (needed < 0)
        return false;
    // The extra byte is for the terminator: a needed size of 1023 still fits the stack buffer,
    // 1024 goes to the heap.
    if (static_cast<unsigned>(needed) + 1 > size) {
        heap.resize(static_cast<size_t>(needed) + 1);
        buffer = heap.data();
        size = static_cast<unsigned>(heap.size());
    }
    int n = rbfmt1(buffer, size, rb, dims, precision, delim, false, valueOnly);
    if (n <= 0)
        return false;
    ar.Write(buffer, static_cast<UINT>(n));
    return true;
}

int rblcount(const rblist* ring)
{
    int n = 0;
    for (const rblist* row = ring; row; row = row->next) {
        ++n;
        // In a closed ring the last row links back to the head, so A, B, A counts 2 and stops
        // here.
        if (row->next == ring)
            break;
    }
    return n;
}

resbuf* rbaddreal(resbuf** head, double value, short code)
{
    resbuf* rb = head ? iads_newrb(code, __FILE__, __LINE__) : nullptr;
    if (rb)
        rb->value.real = value;
    return append(head, rb);
}

resbuf* rbaddpoint(resbuf** head, const double point[3], short code)
{
    resbuf* rb = head && point ? iads_newrb(code, __FILE__, __LINE__) : nullptr;
    if (rb)
        std::copy(point, point + 3, rb->value.point);
    return append(head, rb);
}

resbuf* rbaddstr(resbuf** head, const wchar_t* text, short code)
{
    // head is tested before the element is made, so none is allocated without a chain to hold it.
    return head ? append(head, rbnewstr(text, code)) : nullptr;
}

resbuf* rbnewstr(const wchar_t* text, short code)
{
    resbuf* rb = iads_newrb(code, __FILE__, __LINE__);
    if (!rb)
        return nullptr;
    rb->value.text = iads_strdup(text ? text : L"");
    if (!rb->value.text) {
        // An element whose text could not be copied is released here, so callers get either a
        // complete element or null.
        iads_relrb(rb);
        return nullptr;
    }
    return rb;
}

resbuf* rbaddfast(resbuf** head, resbuf** source)
{
    if (!head || !source || !*source)
        return nullptr;
    resbuf* added = *source;
    *source = nullptr;
    // The remembered end serves only the same, unchanged chain: same holder, same first element, and
    // the remembered last element still ends it.
    bool known = head == g_fastHolder && *head && *head == g_fastFirst && g_fastLast && !g_fastLast->next;
    if (known)
        g_fastLast->next = added;
    else
        *rbendlink(head) = added;
    // The first element is read after linking, because an empty chain only gets its first element
    // from this append.
    g_fastHolder = head;
    g_fastFirst = *head;
    // Only the added part is walked to find the new end, so the cost of a remembered append does
    // not grow with the chain.
    g_fastLast = rblast(added);
    return added;
}

resbuf** rbendlink(resbuf** head)
{
    // Handing back the address of a link lets callers attach with one assignment, whether the
    // chain is empty or not.
    if (!head || !*head)
        return head;
    return &rblast(*head)->next;
}

resbuf* rblastp(const resbuf* chain)
{
    // For A, B, C the walk ends on C with B as predecessor; a single element has none, and an
    // empty chain gives null for both.
    resbuf* prev = nullptr;
    resbuf* rb = const_cast<resbuf*>(chain);
    for (; rb && rb->next; rb = rb->next)
        prev = rb;
    return found(chain, prev, rb);
}

resbuf* rbfindstr(const resbuf* chain, const wchar_t* text, short code)
{
    resbuf* prev = nullptr;
    // prev moves along behind rb, so at a match it is still the element before it. A null text
    // matches nothing.
    for (resbuf* rb = const_cast<resbuf*>(chain); rb; prev = rb, rb = rb->next)
        if (rb->type == code && isText(rb) && text && rb->value.text && wcscmp(rb->value.text, text) == 0)
            return found(chain, prev, rb);
    return found(chain, nullptr, nullptr);
}

resbuf* rbfindrb(const resbuf* chain, const resbuf* element)
{
    resbuf* prev = nullptr;
    // A null element ends the loop before its first step and counts as not found.
    for (resbuf* rb = const_cast<resbuf*>(chain); rb && element; prev = rb, rb = rb->next)
        if (rb->type == element->type && rbeq(rb, element, true, true, true))
            return found(chain, prev, rb);
    return found(chain, nullptr, nullptr);
}

resbuf* rbfoundprev(const resbuf** head)
{
    if (head)
        *head = g_searchHead;
    return g_foundPrev;
}

void rbdelfirst(resbuf** head)
{
    if (!head || !*head)
        return;
    resbuf* first = *head;
    *head = first->next;
    // The link is cut before the release so that it cannot reach the rest of the chain, which
    // *head now holds.
    first->next = nullptr;
    iads_relrb(first);
}

void rbsortstr(resbuf* chain)
{
    std::vector<resbuf*> texts;
    for (resbuf* rb = chain; rb; rb = rb->next)
        if (isText(rb))
            texts.push_back(rb);
    std::vector<wchar_t*> values;
    for (resbuf* rb : texts)
        values.push_back(rb->value.text);
    // Only the text pointers change places; elements, their type codes and non-text elements stay
    // put. Texts "b" and "a" around a number become "a" and "b" around the same number.
    std::stable_sort(values.begin(), values.end(), textLess);
    for (size_t i = 0; i < texts.size(); ++i)
        texts[i]->value.text = values[i];
}

void rbsortstrx(resbuf* chain)
{
    // Passes repeat until one makes no exchange. "c", "a", "b" becomes "a", "b", "c" in the first
    // pass, and the second finds nothing to do. Equal texts are not exchanged, or the loop would
    // never end.
    for (bool exchanged = true; exchanged;) {
        exchanged = false;
        resbuf* previous = nullptr;
        for (resbuf* rb = chain; rb; rb = rb->next) {
            if (!isText(rb))
                continue;
            if (previous && textLess(rb->value.text, previous->value.text)) {
                std::swap(rb->value.text, previous->value.text);
                exchanged = true;
            }
            // previous is the last text element, not the direct neighbour, so texts are compared
            // across the non-text elements between them.
            previous = rb;
        }
    }
}
