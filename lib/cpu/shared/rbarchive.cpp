// Archive form of chains: the text form with a closing "5000" line per chain.
#include "rbutil.h"
#include "rbprivate.h"
#include <cstdlib>
#include <cstring>
#include <vector>

bool arprintrb(CArchive& ar, const resbuf* chain, int dims, int precision, const char* delim, bool compressVoids)
{
    if (!delim)
        delim = "\n";
    const size_t delimLen = strlen(delim);
    char stack[1024];
    std::vector<char> heap;
    for (const resbuf* rb = chain; rb; rb = rb->next) {
        if (compressVoids && rb->type == RBVOID && rb->next && rb->next->type == RBVOID) {
            int n = 1;
            while (rb->next && rb->next->type == RBVOID) {
                rb = rb->next;
                ++n;
            }
            int len = kvrbnum::fmt(stack, sizeof stack, "%d%s%d%s", RBVOIDRUN, delim, n, delim);
            ar.Write(stack, len);
            continue;
        }
        int bound = sprintrb1sizemax(rb) + static_cast<int>(2 * delimLen) + 8;
        char* buf = stack;
        if (bound > static_cast<int>(sizeof stack)) {
            heap.resize(bound);
            buf = heap.data();
        }
        int len = rbfmt1(buf, bound > static_cast<int>(sizeof stack) ? bound : sizeof stack, rb, dims, precision,
                         delim, false, false);
        ar.Write(buf, len);
    }
    ar.Write("5000", 4);
    ar.Write(delim, static_cast<UINT>(delimLen));
    return true;
}

resbuf* arscanrb(CArchive& ar, const char* delim, unsigned maximum, bool)
{
    if (!delim)
        delim = "\n";
    resbuf* head = nullptr;
    resbuf** tail = &head;
    std::vector<char> buf(1024);
    // Any failure drops what was read of this chain.
    auto fail = [&](int cause) {
        iads_relrb(head);
        AfxThrowArchiveException(cause);
    };
    for (;;) {
        size_t used = 0;
        int lines = 0;
        int expected = 2;
        for (;;) {
            char c;
            if (ar.Read(&c, 1) != 1 || c == 0)
                fail(CArchiveException::endOfFile); // the data ended before the chain's closing line
            if (used + 1 >= buf.size()) {
                if (buf.size() > maximum)
                    fail(CArchiveException::genericException); // an element beyond any real value
                buf.resize(buf.size() + 102400);
            }
            buf[used++] = c;
            if (!strchr(delim, c))
                continue;
            ++lines;
            if (lines == 1) {
                buf[used] = 0;
                short code = static_cast<short>(atoi(buf.data()));
                if (code == RTNONE)
                    return head;
                short basic = dxftypebasic(code);
                if (basic == RBCHAIN || basic == RBRING)
                    fail(CArchiveException::genericException); // nested values are written, never read
                // As many lines as the writer gives: none after the code line for types without a
                // value (a DXF code of no value class does not end the chain).
                expected = basic == RTNONE ? 1 : 2;
            }
            if (lines >= expected)
                break;
        }
        // "\r\n" line ends read as "\n".
        size_t n = 0;
        for (size_t i = 0; i < used; ++i)
            if (!(buf[i] == '\r' && i + 1 < used && buf[i + 1] == '\n'))
                buf[n++] = buf[i];
        buf[n] = 0;
        int read = 0;
        resbuf* rb = sscanrb1(buf.data(), "\n", false, &read, false, false);
        if (!rb || read == 0) {
            iads_relrb(rb);
            fail(CArchiveException::genericException);
        }
        *tail = rb;
        tail = &rb->next;
    }
}
