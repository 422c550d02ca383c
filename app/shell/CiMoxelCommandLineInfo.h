// CiMoxelCommandLineInfo: the desktop program's command line. Beside the framework's shell command
// and file name it keeps the program's mode, its flags and the switch words (with their file
// arguments) that the AutoCAD plug-in hands over; ParseLast turns the switch words into the values
// for the engine (m_options). Parsing writes no engine field and no setting.
#pragma once

#include "kvafx.h"
#include "kvcmdline.h"
#include "CiMoxelCommandOptions.h"

class CiMoxelCommandLineInfo : public CCommandLineInfo {
public:
    // What the start does.
    enum eMode : int {
        eModeNormal = 0,
        eModeUsage = 1,    // "?"
        eModeAbout = 2,    // "ABOUT"
        eModeRegister = 3, // "REGISTER", "REGSERVER"
        eModeRun = 4,      // "RUN"
        eModeRunHidden = 5, // "RUNQ"
        eModeAgent = 6,    // KVSEC, KVSET, KVSHARE, KVPUB: a command handed to an agent
    };

    CiMoxelCommandLineInfo();
    ~CiMoxelCommandLineInfo() override;

    // Flags are read as the wide text they arrive in, never narrowed to a code page: a switch's text
    // keeps every character.
    void ParseParam(const wchar_t* pszParam, BOOL bFlag, BOOL bLast) override;
    // The narrow form takes UTF-8 and reads it as the wide form does.
    void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast) override;
    // Completes the record after the last argument: splash, refresh, FileOpen, switch words.
    void ParseLast(BOOL bLast);

    int m_nMode = eModeNormal;
    bool m_bBatch = false;
    bool m_bRefreshRegistration = true;
    bool m_bRegister = false;
    bool m_bDebugger = true;
    bool m_bHidden = false;
    bool m_bDeferred = false;
    bool m_bODA = false;
    CStringArray m_astrWords;
    // One entry per switch word (empty when it has no file): a file argument belongs to the nearest
    // switch word before it that takes a file.
    CStringArray m_astrWordArgs;
    CString m_strAgentName;

    // File arguments that found no place (a second file name without a switch word): reported
    // once the program can show messages.
    CStringArray m_astrDropped;
    // The values for the engine and the account, handed over by the program.
    CiMoxelCommandOptions m_options;
    // The program's own files of a switch, set by the shell command and read for the whole run: the
    // output path of "DXG" and the CSV file of "DXC".
    CString m_sCommandFileOutput;
    CString m_sCommandFileExport;
    // The account id of a "DXID=" switch (UTF-8), taken into m_options by ParseLast only together
    // with "PLUGIN": only the plug-in's hand-over may switch the signed-in account.
    CStringA m_strPendingAID;
    bool m_bHasAID = false;

private:
    // The switch words into m_options.
    void ParseWords();
    // The flag table.
    void ParseFlag(const CString& flag);
    // The word a file argument belongs to, -1 when none is waiting for one.
    INT_PTR WordAwaitingFile() const;
};
