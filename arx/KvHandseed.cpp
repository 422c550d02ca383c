// KVBASE and -HANDSEED: move the drawing's handle seed away from handles another copy of the
// drawing may hand out, before a patch is merged.
#include <cwchar>
#include "KvCommands.h"
#include "KvEntry.h"
#include "KvHandseed.h"
#include "rb.h"
#include "aced.h"
#include "acdb.h"

namespace {

// Room for 14 characters and the terminator: a longer answer is refused as truncated.
constexpr size_t kOffsetAnswer = 15;

// The answer's leading decimal digits (none: 0), with its sign. Read as 64 bits: 14 digits always
// fit, where an int would stop at 0x7FFFFFFF and raise the seed by that instead.
long long askOffset(unsigned long long seed)
{
    wchar_t prompt[96];
    swprintf(prompt, 96, L"\n%llX. Enter a positive decimal offset or zero for none <0>: ", seed);
    wchar_t answer[kOffsetAnswer] = {};
    if (acedGetString(0, prompt, answer, kOffsetAnswer) != RTNORM || !*answer) return 0;
    return _wtoi64(answer);
}

} // namespace

bool RaiseHandseed(AcDbDatabase& db, long long offset)
{
    if (offset <= 0) return false;
    unsigned long long seed = db.handseed();
    if (seed > ~0ull - (unsigned long long)offset) {
        acutPrintf(L"\nHANDSEED %I64X cannot be raised by %I64d.", seed, offset);
        return false;
    }
    unsigned long long raised = seed + (unsigned long long)offset;
    if (db.setHandseed(AcDbHandle(raised)) != Acad::eOk) {
        acutPrintf(L"\nHANDSEED %I64X refused; it stays %I64X.", raised, seed);
        return false;
    }
    return true;
}

void OffsetHandseed(long long offset, bool verbose)
{
    AcDbDatabase* db = workingDatabase();
    if (!db) return;
    unsigned long long seed = db->handseed();
    if (offset == 0) offset = askOffset(seed);
    if (!RaiseHandseed(*db, offset)) return;
    unsigned long long raised = db->handseed();
    if (verbose) {
        acutPrintf(L"HANDSEED incrimented from %I64X to ", seed);
        acutPrintf(L"%I64X to help avoid object type (5020) collisions in a DWP drawing patch.", raised);
    } else {
        acutPrintf(L" incrimented to %I64X.", raised);
    }
}

void cmdKVBASE()
{
    OffsetHandseed(16, true);
}

void cmdHANDSEEDPrompt()
{
    OffsetHandseed(0, false);
}
