// An outside program of the core library: builds a chain, prints it in text form and reads it
// back, through korvane.h and korvane.dll alone. Prints the text, then "same" or "differs".
#include "korvane.h"
#include <cstdio>

int wmain()
{
    double pt[3] = {1, 2.5, -3};
    resbuf* chain = iads_buildlist(RTDXF0, L"LINE", 8, L"Walls \u00e9", 10, pt, 40, 0.1, 70, 3, 90, -70000,
                                   160, 5000000000LL, 310, 3, "\x01\xAB\xFF", RBVOID, 0);
    if (!chain)
        return 2;
    CStringA text = sprintrb(chain, 3, -1, "\n");
    fwrite(text.GetString(), 1, text.GetLength(), stdout);
    int read = 0;
    resbuf* back = sscanrb(text.GetString(), "\n", false, &read);
    IRb a(static_cast<const resbuf*>(chain));
    IRb b(&back);
    // The entity type reads back as 5020; everything else as it was written.
    bool same = read == text.GetLength() && a.length() == b.length() && b.m_rb->type == RTDXF0;
    b.m_rb->type = 0;
    same = same && a == b;
    printf("%s\n", same ? "same" : "differs");
    iads_relrb(chain);
    return same ? 0 : 1;
}
