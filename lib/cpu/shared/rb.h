// The value record `resbuf`, its type codes, the shared allocator, the chain builder and the chain
// operations. Every value the system moves between its parts travels as a chain of these records.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <sqltypes.h>
#include <cstdarg>
#include <cstddef>
#include <cwchar>
#include <type_traits>
#include "kvshared.h"

struct rblist;

// Result types (type codes from 5000); codes below 5000 are DXF group codes.
enum eRbType : short {
    RTNONE = 5000,      // no value; ends builder lists and each chain in text form
    RTREAL = 5001,      // real
    RTPOINT = 5002,     // 2-D point
    RTSHORT = 5003,     // 16-bit integer
    RBANGLE = 5004,     // real holding an angle
    RTSTR = 5005,       // wide text
    RTENAME = 5006,     // object handle
    RBHANDLE2 = 5007,   // handle (not buildable)
    RBREAL2 = 5008,     // real (not buildable)
    RT3DPOINT = 5009,   // 3-D point
    RTLONG = 5010,      // 32-bit integer
    RBVOID = 5014,      // void: an empty cell or an absent value
    RBLISTBEGIN = 5016, // list begin
    RBLISTEND = 5017,   // list end
    RBNOVALUE = 5018,   // no value
    RBNIL = 5019,       // nil (false, empty)
    RTDXF0 = 5020,      // entity type of a snapshot row (DXF group 0 text)
    RBTRUE = 5021,      // true marker
    RTINT64 = 5031,     // 64-bit integer
    RBBOOL = 5052,      // boolean in i16 (0 or non-zero)
    RBATEXT = 5053,     // 24 narrow characters inline
    RBSHORT2 = 5054,    // 16-bit integer
    RBSHORT3 = 5055,    // 16-bit integer
    RBLONG2 = 5056,     // 32-bit integer
    RBSHORT4 = 5057,    // 16-bit integer
    RBVOIDRUN = 5058,   // run of i32 consecutive voids
    RBWSTR = 5059,      // text from automation and wide strings
    RBINT64B = 5061,    // 64-bit integer
    RBASTR = 5062,      // text made from narrow ANSI text, stored wide
    RBSMALL = 5090,     // small integer in i16 (DXF groups 270-289)
    RTBINARY = 5091,    // binary bytes
    RBSTAMP = 5092,     // database timestamp
    RTFLOAT = 5093,     // 32-bit float
    RBIFACE = 5094,     // IUnknown reference
    RBCHAIN = 5095,     // nested chain (not owned)
    RBRING = 5096,      // nested row ring (not owned)
};

// Returned by iads_relrb.
const int RTNORM = 5100;

struct rbbinary {
    short clen;         // len when at most 0x7FFF, else 0xFFFF
    char* data;         // owned bytes
    int len;            // full byte length
};

union rbvalue {
    double real;
    double point[3];
    short i16;
    int i32;
    __int64 i64;
    float f32;
    wchar_t* text;      // owned
    char atext[24];
    IUnknown* iface;    // holds one reference
    TIMESTAMP_STRUCT stamp;
    rbbinary bin;       // data owned
    struct resbuf* chain;
    rblist* ring;
};

// One element of a chain. The layout (next pointer, 16-bit type, value union) is the one AutoCAD
// uses, so the plug-in passes chains to and from AutoCAD unchanged: do not reorder.
struct resbuf {
    resbuf* next;
    short type;
    rbvalue value;
};

static_assert(offsetof(resbuf, next) == 0 && offsetof(resbuf, type) == 8 &&
              offsetof(resbuf, value) == 16 && sizeof(resbuf) == 40, "resbuf layout");
static_assert(sizeof(TIMESTAMP_STRUCT) == 16, "timestamp layout");

// Kind bits of a group code that holds an object handle (see dxfisID).
typedef int IDFLAG;

// ---- Type classification -----------------------------------------------------------------------

// Exact type of a type code (DXF group codes classified, codes from 5000 unchanged).
KVSHARED_API short dxftypex(short code);
// Basic type (value class) of a type code; every value operation switches on it.
KVSHARED_API short dxftypebasic(short code);
// Name of the basic type ("RTREAL" ...), an empty string for the interface and nested types.
KVSHARED_API const wchar_t* dxftypename(short code);
// True for DXF group codes 1 to 1071 and for 5020.
KVSHARED_API bool dxfisgc(short code);
// Reads a group code from outside text (a file, a patch, a stored table): the whole text must be one
// decimal integer, optionally negative, that fits 16 bits; spaces and tabs around it are allowed, as
// DXF pads its codes. Reads at most len characters (up to the terminating zero by default). False,
// with *code unchanged, for anything else: no digits, other characters, a number out of range.
KVSHARED_API bool dxfparsegc(const char* text, short* code, size_t len = static_cast<size_t>(-1));
KVSHARED_API bool dxfparsegc(const wchar_t* text, short* code, size_t len = static_cast<size_t>(-1));
// True for 5001 to 5021.
KVSHARED_API bool dxfisvalidtype(short code);
// True for the X group of a point; unless xonly, also for its Y and Z groups.
KVSHARED_API bool dxfispoint(short code, bool xonly = false);
// Number of value lines of a code in text form: 0 for no-value markers, -1 for nested types.
KVSHARED_API int dxfnumvalfields(int code);
// True when the code holds a handle at this occurrence (0 = first in the row); writes the kind bits
// (0 when false). withArbitrary admits 320-329.
KVSHARED_API bool dxfisID(short code, int occurrence, IDFLAG* kind = nullptr, bool withArbitrary = false);
// Id read from hexadecimal handle text; 0 for null.
KVSHARED_API unsigned __int64 dxfnID(const wchar_t* text, bool unused = false);
// Cell delimiter of a code; for text codes also the line delimiter "\n" through lineDelim.
KVSHARED_API const wchar_t* dxfcdelim(short code, const wchar_t** lineDelim = nullptr);
// True when rb is text (5005, 5059) holding the cell delimiter of code, i.e. several values.
KVSHARED_API bool dxfisc(const resbuf* rb, short code);
// The same with the code's delimiter (dxfcdelim) at hand.
inline bool dxfiscdelim(const resbuf* rb, const wchar_t* delim)
{
    return rb && (rb->type == RTSTR || rb->type == RBWSTR) && rb->value.text && wcsstr(rb->value.text, delim);
}
// Inside a cell, a value's own delimiter character stands as kDxfcDelimMark, and the value's marks
// as kDxfcEscape followed by the mark: a cell then holds its delimiter only between values. Both are
// Unicode noncharacters, which no drawing's text holds, so cells without them keep their meaning.
constexpr wchar_t kDxfcDelimMark = 0xFDD0;
constexpr wchar_t kDxfcEscape = 0xFDD1;
// Length of len characters of text in a cell's form (len when nothing in it is escaped).
KVSHARED_API size_t dxfcesclen(const wchar_t* text, size_t len);
// Writes len characters of text in a cell's form to out (dxfcesclen characters, not terminated).
KVSHARED_API size_t dxfcescape(wchar_t* out, const wchar_t* text, size_t len, short code);
// Turns a value taken from a cell back into its own text, in place; returns its length.
KVSHARED_API size_t dxfcunescape(wchar_t* text, short code);

// ---- Shared allocator ----------------------------------------------------------------------
// Each module picks its allocator when it is linked. rbheap.cpp: every block from the C run-time
// heap (malloc), as a holder that frees with free() needs -- the AutoCAD modules and anything that
// hands values to AutoCAD. rbpool.cpp (korvane.dll): blocks up to 256 bytes from one process-wide
// pool of size-classed slabs, larger ones from the C run-time heap. Either frees the other's blocks
// (they are told apart by address), so blocks cross module boundaries; but a chain made by a pooled
// module must be copied (rbdupall) by a heap module before it goes where free() may meet it. Every
// module that compiles these functions in must be built from the same sources. A process started
// with KV_VALUE_HEAP=1 has no pool: every block then comes from the C run-time heap. One started with
// KV_VALUE_GUARD=1 checks every heap block when it is freed (rbguard.h): an overrun, a double free or
// the free of a block not given out is reported on the standard error and counted.

KVSHARED_API void* iads_malloc(size_t size, const char* file = nullptr, int line = 0);
KVSHARED_API void* iads_calloc(size_t size, const char* file = nullptr, int line = 0);
// Frees the old block and returns null when it cannot be grown.
KVSHARED_API void* iads_realloc(void* block, size_t size, const char* file = nullptr, int line = 0);
KVSHARED_API void ifree(void* block);
KVSHARED_API void* iads_memdup(const void* data, size_t size, const char* file = nullptr, int line = 0);
// New copy; null for null.
KVSHARED_API wchar_t* iads_strdup(const wchar_t* text);
// Replaces *target by a copy of source and returns it; null (nothing changed) when either is null.
KVSHARED_API wchar_t* iads_strredup(wchar_t** target, const wchar_t* source);
// Switches the small-block pool off for the whole process (every copy of these functions), so that
// every block comes from the C run-time heap, where heap checks see it: for a program that validates
// its heap. Call it before a pooled module's first allocation. True when the pool is off; false
// when a pool already serves the process (it then stays in use).
KVSHARED_API bool iads_pooloff();

// A run of short-lived small blocks freed in about the order they were made (the DXF scan's item
// nodes): a pooled module lays them out one after another in slabs of the pool, and a slab whose
// blocks are all freed goes back to the pool for any use, where single blocks would wait in the free
// list of their size. Each block is freed with ifree, by any module. Without a pool (KV_VALUE_HEAP, a
// heap module) the blocks come from the heap as iads_calloc's do.
struct kvarena {
    char* slab = nullptr;
    char* bump = nullptr;
    char* end = nullptr;
    LONG blocks = 0; // blocks made in the current slab
};
// One zero-filled block of the run; null when memory runs out.
KVSHARED_API void* iads_arenacalloc(kvarena* arena, size_t size);
// Ends the run: its last slab goes back once its blocks are freed. The blocks stay valid.
KVSHARED_API void iads_arenaend(kvarena* arena);
// Blocks freed in about the order a run made them: those of one slab in a row give back their holds
// in one locked step when the batch moves on to another slab or ends, instead of one step each.
// Any other block is freed at once as by ifree. A slab goes back to the pool only once the batch
// has moved on from it.
struct kvrunfree {
    char* slab = nullptr;
    LONG holds = 0;
};
// Frees block (null is ignored) into the batch.
KVSHARED_API void iads_runfree(kvrunfree* batch, void* block);
// Gives back the holds the batch still keeps.
KVSHARED_API void iads_runfreeend(kvrunfree* batch);

// ---- Records -----------------------------------------------------------------------------------

// One zero-filled record of that type code.
KVSHARED_API resbuf* iads_newrb(short type, const char* file = nullptr, int line = 0);
// Frees every record of the chain with the values it owns; returns RTNORM (also for null).
KVSHARED_API int iads_relrb(resbuf* chain);
// Frees the value the record owns and zeroes it; makeVoid also retypes it 5014.
KVSHARED_API void rbfreeval(resbuf* rb, bool makeVoid);
// Frees the chain held by *holder and clears the holder.
KVSHARED_API void rbrel(resbuf** holder);

// ---- Builder -----------------------------------------------------------------------------------

// A new chain from (type code, value...) pairs ended by 0 or 5000; null for an empty list or an
// unsupported type code (nothing of it is left allocated). The caller owns the chain.
// This is the C form: it takes each value as its code says, whatever was passed. C++ callers reach
// the checked form below by the same name.
KVSHARED_API resbuf* iads_buildlist(int code, ...);
KVSHARED_API resbuf* iads_vbuildlist(int code, va_list args);

namespace kvrb {

// What a builder argument is, from its type.
enum class Arg : unsigned char { Int, Int64, Real, Null, Wide, Narrow, Point, Stamp, Iface, Data };

template <class T>
constexpr Arg argOf()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, std::nullptr_t>)
        return Arg::Null;
    else if constexpr (std::is_floating_point_v<U>)
        return Arg::Real;
    else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>)
        return sizeof(U) > sizeof(int) ? Arg::Int64 : Arg::Int;
    else if constexpr (std::is_pointer_v<U>) {
        using P = std::remove_cv_t<std::remove_pointer_t<U>>;
        if constexpr (std::is_same_v<P, wchar_t>)
            return Arg::Wide;
        else if constexpr (std::is_same_v<P, char>)
            return Arg::Narrow;
        else if constexpr (std::is_same_v<P, double>)
            return Arg::Point;
        else if constexpr (std::is_same_v<P, TIMESTAMP_STRUCT>)
            return Arg::Stamp;
        else if constexpr (std::is_base_of_v<IUnknown, P>)
            return Arg::Iface;
        else
            return Arg::Data;
    } else {
        // A class object (a CString, say) cannot travel through "...".
        static_assert(sizeof(U) == 0, "a builder value is a number, a pointer or nullptr");
        return Arg::Data;
    }
}

template <class T>
constexpr long long intOf(T value)
{
    if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        return static_cast<long long>(value);
    else
        return 0;
}

inline bool isPointer(Arg a)
{
    return a != Arg::Int && a != Arg::Int64 && a != Arg::Real;
}

// Whether the value arguments at kinds[*i] are what a record of this exact type takes (see the C
// form's table); *i moves past them.
inline bool valuesFit(short exact, const Arg* kinds, int count, int* i)
{
    auto take = [&](bool fits) { return *i < count && fits && (++*i, true); };
    auto is = [&](Arg want) { return *i < count && (kinds[*i] == want || kinds[*i] == Arg::Null); };
    switch (exact) {
    case RTREAL: case RBANGLE: case RTFLOAT:
        return take(*i < count && kinds[*i] == Arg::Real);
    case RTENAME: case RTINT64: case RBINT64B:
        return take(*i < count && kinds[*i] == Arg::Int64);
    case RTSHORT: case RBBOOL: case RBSHORT2: case RBSHORT3: case RBSHORT4: case RBSMALL:
    case RTLONG: case RBLONG2: case RBVOIDRUN:
        return take(*i < count && kinds[*i] == Arg::Int);
    case RTPOINT: case RT3DPOINT:
        return take(is(Arg::Point));
    case RBSTAMP:
        return take(is(Arg::Stamp));
    case RTSTR: case RTDXF0: case RBWSTR:
        return take(is(Arg::Wide));
    case RBASTR: case RBATEXT:
        return take(is(Arg::Narrow));
    case RBIFACE:
        return take(is(Arg::Iface));
    case RTBINARY:
        return take(*i < count && kinds[*i] == Arg::Int) && take(*i < count && isPointer(kinds[*i]));
    default:
        return true; // no value, or a code the builder refuses itself
    }
}

// Whether a builder list fits: every code an int followed by the values its type takes, and the
// end code (0 or 5000) its last argument.
inline bool listFits(const Arg* kinds, const long long* ints, int count)
{
    for (int i = 0; i < count;) {
        if (kinds[i] != Arg::Int)
            return false;
        int code = static_cast<int>(ints[i++]);
        if (code == 0 || code == RTNONE)
            return i == count;
        short exact = dxftypex(static_cast<short>(code));
        if (exact > RBIFACE)
            return true; // refused by the builder: it reads no further
        if (!valuesFit(exact, kinds, count, &i))
            return false;
    }
    return false;
}

} // namespace kvrb

// The checked form: null (nothing allocated) when an argument is not what its code takes or the
// list has no end code, so that no value is read from an argument of another type or from one that
// was never passed. Class objects are refused at compile time.
template <class... A>
    requires(sizeof...(A) > 0)
resbuf* iads_buildlist(int code, A... values)
{
    constexpr kvrb::Arg kinds[] = {kvrb::Arg::Int, kvrb::argOf<A>()...};
    const long long ints[] = {code, kvrb::intOf(values)...};
    if (!kvrb::listFits(kinds, ints, static_cast<int>(sizeof...(A)) + 1))
        return nullptr;
    return static_cast<resbuf* (*)(int, ...)>(&iads_buildlist)(code, values...);
}
// The last record of the most recent successful build (borrowed).
KVSHARED_API resbuf* iads_lastrb();

// ---- Chain operations --------------------------------------------------------------------------

// Copies src's value (and type code when withType) over dst's; dst or null.
KVSHARED_API resbuf* rbcopyval(resbuf* dst, const resbuf* src, bool withType);
// A new record with src's type and a copy of its value; runToVoid turns a void run into one void.
KVSHARED_API resbuf* rbdup1(const resbuf* src, bool runToVoid = false, bool unused = false);
// A copy of the whole chain; null for null.
KVSHARED_API resbuf* rbdupall(const resbuf* chain);
// Appends *src's chain to *dst's (takes it over, clears *src); returns the appended chain.
KVSHARED_API resbuf* rbadd(resbuf** dst, resbuf** src);
// Appends a new record of that type holding value in i16; returns it.
KVSHARED_API resbuf* rbaddi(resbuf** chain, short value, short type);

KVSHARED_API resbuf* rbfind(const resbuf* chain, short type);
KVSHARED_API resbuf* rbfindshort(const resbuf* chain, short value, short type);
KVSHARED_API resbuf* rbfindnth(const resbuf* chain, unsigned position, bool countRuns);
KVSHARED_API resbuf* rblast(const resbuf* chain);
KVSHARED_API int rblen(const resbuf* chain);
KVSHARED_API int rblen(const resbuf* chain, bool countRuns);
// Position of element in chain; the chain's position count when absent; 0 for a null chain.
KVSHARED_API int rbindex(const resbuf* element, const resbuf* chain, bool countRuns);
// The record holding position + 1 while stepping through positions (a void run holds several).
KVSHARED_API resbuf* rbnext(const resbuf* element, int position, const resbuf* chain);
// Text pointer of a text record, else null.
KVSHARED_API wchar_t* rbstr(const resbuf* rb);
KVSHARED_API bool rbisvoid(const resbuf* element, bool all = false);

// Set the record at a position (a covering void run is split); false past the end.
KVSHARED_API bool rbsetat(resbuf* chain, const resbuf* value, int position, bool countRuns);
KVSHARED_API bool rbsetats(resbuf* chain, int position, const wchar_t* text, short type, bool countRuns);
KVSHARED_API bool rbsetatv(resbuf* chain, int position, bool countRuns);
// Removes the record at a position; the removed record (or a new void) goes to *removed (caller
// owns it) or is freed.
KVSHARED_API bool rbdelat(resbuf** chain, int position, bool countRuns, resbuf** removed = nullptr,
                          bool leaveVoid = false);

// n empty cells: one void run (runs and n >= 2), n voids, or null for n < 1.
KVSHARED_API resbuf* rbvoid(int n, bool runs);
// Compresses or expands void runs; true when expanding met a run.
KVSHARED_API bool rbvoids(resbuf* chain, bool compress);
// Splits the void run covering position so that the position is one void; see the source.
KVSHARED_API resbuf* rbvoidsbrk(resbuf* chain, int position);
// Joins the binary records after first onto first. On a stop (a non-binary record, or a total above
// 2 GiB) the pieces joined so far are removed from the chain, so no byte is held twice.
KVSHARED_API bool rbbinaries(resbuf* first, bool unused = false);
