// Status and result codes of the stand-in drawing database and command line.
// The codes named by callers keep their numbers (1, 3, 68, 76 and 1417); the others are the
// stand-in's own. One list feeds the enumeration and every table of names built from it.
#pragma once

#define KV_ACAD_ERROR_STATUSES(X) \
    X(Ok, 0)                      \
    X(NotImplementedYet, 1)       \
    X(InvalidInput, 3)            \
    X(OutOfMemory, 6)             \
    X(BufferTooSmall, 7)          \
    X(HandleExists, 10)           \
    X(NullObjectPointer, 15)      \
    X(KeyNotFound, 22)            \
    X(DuplicateKey, 23)           \
    X(NotOpenForWrite, 24)        \
    X(NoDatabase, 25)             \
    X(InvalidDwgVersion, 37)      \
    X(NoInputFiler, 68)           \
    X(FileNotFound, 76)           \
    X(FileAccessErr, 80)          \
    X(DwgCRCError, 83)            \
    X(BadDxfSequence, 85)         \
    X(InvalidDxfCode, 86)         \
    X(NotThatKindOfClass, 87)     \
    X(AlreadyActive, 120)         \
    X(CannotBeErasedByCaller, 121) \
    X(OnLockedLayer, 122)         \
    X(PCInProgress, 1417)

namespace Acad {

#define KV_ACAD_STATUS_ENUMERATOR(name, code) e##name = code,
enum ErrorStatus { KV_ACAD_ERROR_STATUSES(KV_ACAD_STATUS_ENUMERATOR) };
#undef KV_ACAD_STATUS_ENUMERATOR

} // namespace Acad

// Results of the command-line input functions. A module that compiles the shared value model
// takes RTNORM and RTNONE (and the value types) from its rb.h, so that both can be included together.
#if !defined(KV_SHARED_STATIC) && !defined(KVLIB_BUILD)
constexpr int RTNORM = 5100;
constexpr int RTNONE = 5000;
#endif
constexpr int RTERROR = -5001;
constexpr int RTCAN = -5002;
constexpr int RTREJ = -5003;
constexpr int RTINPUTTRUNCATED = -5008;
