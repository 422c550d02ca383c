// The LISP functions kvver and kvhs, defined in every open drawing.
#include <cstdio>
#include <string>
#include "KvCommands.h"
#include "KvEntry.h"
#include "KvHandseed.h"
#include "aced.h"
#include "acdb.h"
#include "rb.h"

namespace {

struct LispRow {
    const wchar_t* name;
    int (*handler)(resbuf* args);
};

// The row index is the function code AutoCAD hands back on a call.
constexpr LispRow kLispFunctions[] = {
    {L"kvver", LispVersion},
    {L"kvhs", LispHandseed},
};
constexpr int kLispCount = int(sizeof(kLispFunctions) / sizeof(kLispFunctions[0]));

#define KV_STR2(x) #x
#define KV_STR(x) KV_STR2(x)
// The build banner that (kvver) returns ahead of the module's path.
constexpr const char kBanner[] = "Tarnwick Korvane 3.2.1.15 " __DATE__ " (x64) (UNICODE) (GCC " __VERSION__
                                 ") (_AFXEXT)";

std::wstring widen(const char* text)
{
    std::wstring out;
    for (const char* p = text; *p; ++p) out += wchar_t((unsigned char)*p);
    return out;
}

} // namespace

int DefineLispFunctions()
{
    for (int code = 0; code < kLispCount; ++code)
        if (acedDefun(kLispFunctions[code].name, code) != RTNORM) return RTERROR;
    return RTNORM;
}

int UndefineLispFunctions()
{
    for (int code = 0; code < kLispCount; ++code) acedUndef(kLispFunctions[code].name, code);
    return RTNORM;
}

int DispatchLispFunction()
{
    int code = acedGetFunCode();
    if (code < 0 || code >= kLispCount) {
        acutPrintf(L"%s", L"INTERNAL ERROR: Unknown function call.");
        return RTERROR;
    }
    return kLispFunctions[code].handler(acedGetArgs());
}

int LispVersion(resbuf*)
{
    wchar_t path[MAX_PATH + 1] = {};
    GetModuleFileNameW(kvModule(), path, MAX_PATH);
    std::wstring text = widen(kBanner) + L" " + path;
    acedRetStr(text.c_str());
    return RTNORM;
}

// An offset <= 0 is refused as the seed commands refuse it: lowering the seed would hand out
// handles the drawing already has.
int LispHandseed(resbuf* args)
{
    long long offset = 0;
    if (args) {
        if (args->type == RTSHORT) offset = args->value.i16;
        else if (args->type == RTLONG) offset = args->value.i32;
        else return RTREJ;
    }
    AcDbDatabase* db = workingDatabase();
    if (!db) return RTERROR;
    unsigned long long seed = db->handseed();
    if (offset != 0) {
        acutPrintf(L"\nHANDSEED = %I64X offset %d\n", seed, (int)offset);
        // A refused offset or seed returns nil, after its own message.
        if (offset < 0) {
            acutPrintf(L"Offset %d refused: the HANDSEED is only raised.\n", (int)offset);
            return RTERROR;
        }
        if (!RaiseHandseed(*db, offset)) return RTERROR;
        seed = db->handseed();
    }
    wchar_t text[32] = {};
    swprintf(text, 32, L"%llX", seed);
    acedRetStr(text);
    return RTNORM;
}
