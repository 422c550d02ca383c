// The patch header record.
#include "PATCHINFO.h"

PATCHINFO::PATCHINFO()
{
    Reset();
}

void PATCHINFO::Reset()
{
    nMajor = nMinor = 0;
    // Zero is a valid index, so "none" has to be -1.
    iDrawing = iPatch = iBase = iMerge = iRebase = -1;
    iSummary = iStatus = iOther = -1;
    sSummary.Empty();
    sStatus.Empty();
    bError = false;
    sError.Empty();
    // The three arrays describe the same path lines and are emptied together.
    asPath.RemoveAll();
    asHash.RemoveAll();
    aiPathLine.RemoveAll();
    sPHD.Empty();
    sPHS.Empty();
    sBHD.Empty();
    sBHS.Empty();
    nPHD = nPHS = nBHD = nBHS = 0;
    nDBMOD = 0;
}
