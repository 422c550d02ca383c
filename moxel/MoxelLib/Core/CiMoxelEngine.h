// The process-wide state shared by the engines of the core library (progress, cancel, logging,
// delayed errors, the work handed over on the command line) and the state of a conflict resolution.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "CiMoxelAgent.h"
#include "CiMoxelCommandOptions.h"

class KVLIB_API CiMoxelEngine : public CObject {
public:
    typedef void (*PFNPROGRESS)(int percent, const wchar_t* text);

    CiMoxelEngine() = default;
    ~CiMoxelEngine() override = default;

    // Marks the current long operation (and the task) as cancelled.
    static void Cancel();
    // Resets the state: with print, a delayed error is printed first; keep leaves the hand-over work
    // and the cancel flag; all also resets logging, the progress callback and the task's cancel flag.
    static void Clear(bool keep, bool print, bool all);
    // Takes the work the command line hands over into the fields below, once at start-up; from
    // then on the engine's operations and the drawing agent read and change them. How AutoCAD
    // started the program and the account id stay with the program and the settings code.
    static void TakeCommandOptions(const CiMoxelCommandOptions& options);

    static PFNPROGRESS m_pcbProgress;   // progress callback of the host
    static DWORD m_tProgressTime;       // time of the last progress report
    static bool m_bCancelled;           // the current long operation was cancelled
    static bool m_bTaskCancelled;       // a cancel happened during the current task
    static bool m_bLoggingMessages;     // messages marked for the log are collected
    static CStringArray m_asLog;        // the collected messages
    static int m_nDocsModified;         // documents modified by the current command
    static bool m_bNoAgentDataLoad;     // the agent's data load is skipped
    static bool bAllowBookmarks;        // update options of the data engine
    static bool bAllowNaturalOrder;
    static CiMoxelAgent::euUpdateType m_fUpdateType; // kind of the current update command
    static eUpdateFlag m_fReloadFlag;   // update mode used when data is reloaded
    static CiMoxelAgent* m_pAgent;      // agent serving the current data operation
    static bool m_bPlugin;              // the AutoCAD plug-in loads when AutoCAD starts
    static bool bStateStartupPost;      // the program's start-up has finished
    static unsigned __int64 m_iPatchFlag;   // option bits of the patch writer and merge
    static unsigned __int64 m_iCleanupFlag; // cleanup options handed over on the command line
    static unsigned __int64 m_idHD;     // handle seeds handed over (base and patch)
    static unsigned __int64 m_idPHD;
    static CString m_sCommandFile;      // work handed over on the command line
    static CString m_sCommandSections;
    static CString m_sCommandCentral;
    static CString m_sCommandSwitch;
    static CString m_sDelayedErrorMessage; // errors gathered during a long operation
    static CString m_sDelayedErrorMessageMain;
    static CString m_sDelayedErrorMessageRows;
    static CString m_sDelayedErrorDetail;
    static CStringA m_sLastUpdated;     // build date of the core library, "%04d-%02d-%02d"
};

class KVLIB_API CiResolveEngine : public CObject {
public:
    CiResolveEngine() = default;
    ~CiResolveEngine() override = default;

    // m_bResolving = resolving; m_bNoReview false; iconflict_return 0.
    static void Clear(bool resolving);

    static bool m_bResolving;       // a conflict resolution is under way
    static bool m_bNoReview;        // the review step after resolving is skipped
    static bool m_bDocCreate;       // set by the drawing agent
    static int iconflict_return;    // result of the last conflict resolution
    static CString semsg;           // last message of the resolution
};
