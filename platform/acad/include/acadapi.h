// The part of AutoCAD's run-time extension interface that the per-release modules are built
// against: the entry messages and answers of a run-time extension module, and the export macro of
// the stand-in run-time library acdb<NN>.dll.
#pragma once

#ifdef KV_ACAD_RUNTIME
#define KV_ACAPI __declspec(dllexport)
#else
#define KV_ACAPI __declspec(dllimport)
#endif

namespace AcRx {

// Messages that AutoCAD sends to a module's entry point.
enum AppMsgCode {
    kNullMsg = 0,
    kInitAppMsg = 1,   // the module was loaded
    kUnloadAppMsg = 2, // the module is about to be unloaded
    kLoadDwgMsg = 3,   // a drawing was opened
    kUnloadDwgMsg = 4, // a drawing is about to close
    kInvkSubrMsg = 5,  // a LISP function of the module was called
    kCfgMsg = 6,
    kEndMsg = 7,
    kQuitMsg = 8,
    kSaveMsg = 9,
    kDependencyMsg = 10,
    kNoDependencyMsg = 11,
    kOleUnloadAppMsg = 12,
    kPreQuitMsg = 13,
    kInitDialogMsg = 14,
    kEndDialogMsg = 15,
    kSuspendMsg = 16,
    kInitTabGroupMsg = 17,
    kEndTabGroupMsg = 18
};

// Answers of an entry point.
enum AppRetCode {
    kRetOK = 0,
    kRetError = 3
};

} // namespace AcRx

#define KV_ACRX_ENTRY extern "C" __declspec(dllexport)

// The entry point every module exports; the host calls it with the module's application packet.
using AcRxEntryPointFn = AcRx::AppRetCode (*)(AcRx::AppMsgCode msg, void* appPacket);
