// What the header of a DWP drawing patch says, as CiMoxelDwgEngine::patchProperties reads it. The
// patch editor reads the fields directly; indexes are 0-based and -1 means "none".
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

struct KVLIB_API PATCHINFO {
    int nMajor;                  // major format version of the version line; 0 when none
    int nMinor;                  // minor format version; 0 when none
    int iDrawing;                // index in asPath of the "(drawing)" line
    int iPatch;                  // index in asPath of the "(patch)" line
    int iBase;                   // index in asPath of the "(base)" or "(previous)" line
    int iMerge;                  // index in asPath of the "(merge)" line
    int iRebase;                 // index in asPath of the "(rebase)" line
    int iSummary;                // line index of the summary line
    CString sSummary;            // the summary line as written
    int iStatus;                 // line index of the status line
    CString sStatus;             // the status line after "; status:", as written
    int iOther;                  // index in asPath of a path line without a role tag
    bool bError;                 // the header was refused or its status is not "success"
    CString sError;              // the refusal's message, or the status line
    CStringArray asPath;         // paths of the path lines, in file order
    CStringArray asHash;         // their 7-character hashes, lower case, empty where none
    CArray<int, int> aiPathLine; // their line indexes
    CString sPHD;                // summary texts of the handseeds, upper case
    CString sPHS;
    CString sBHD;
    CString sBHS;
    unsigned __int64 nPHD;       // the same read as hexadecimal handles; 0 for an empty text
    unsigned __int64 nPHS;
    unsigned __int64 nBHD;
    unsigned __int64 nBHS;
    unsigned int nDBMOD;         // change-kind bits of the summary

    PATCHINFO();
    // Back to the state before any read: no version, no lines, no error.
    void Reset();
};
