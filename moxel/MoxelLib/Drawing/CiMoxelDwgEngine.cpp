// The drawing engine's static state and the two operations that reset it.
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgDxfText.h"
#include "CiDxRepo.h"

// Column index.
CMap<CString, LPCWSTR, int, int> CiMoxelDwgEngine::msciCOLUMNS;
CStringArray CiMoxelDwgEngine::asCOLUMNS;
CArray<short, short> CiMoxelDwgEngine::adxCOLUMNS;
CArray<unsigned int, unsigned int> CiMoxelDwgEngine::adxnCOLUMNS;
bool CiMoxelDwgEngine::bcCOLUMNS = false;

// Id tables.
CArray<GOID, const GOID&> CiMoxelDwgEngine::aGOID;
CArray<int, int> CiMoxelDwgEngine::aigsALL;
CArray<int, int> CiMoxelDwgEngine::aigsHANDLE;
CArray<GNAMED, const GNAMED&> CiMoxelDwgEngine::aGNAMED;
CArray<const rblist*, const rblist*> CiMoxelDwgEngine::arblROWS;
ROWNUMBERS CiMoxelDwgEngine::mrbiROWNUM;
CStringArray CiMoxelDwgEngine::asSECTION;
CMap<int, int, CString, LPCWSTR> CiMoxelDwgEngine::misCLASS;
GKEYS CiMoxelDwgEngine::sGKEYS = {};
CMap<CString, LPCWSTR, CString, LPCWSTR> CiMoxelDwgEngine::mssBlockRenamedMerge;

// Structure check and handle seeds.
CString CiMoxelDwgEngine::HANDSEED;
CString CiMoxelDwgEngine::HANDSEEDDWG;
resbuf* CiMoxelDwgEngine::rb5HANDSEEDrow = nullptr;
bool CiMoxelDwgEngine::bFULLDXF = false;
bool CiMoxelDwgEngine::bHEADER = false;

// Writing a grid back to a drawing.
const IRbl* CiMoxelDwgEngine::m_prblDXF = nullptr;
const IRbl* CiMoxelDwgEngine::m_prblDXFCols = nullptr;
CStringArray CiMoxelDwgEngine::m_asDXF;
UINT kvdwg::m_nDXFEncoding = CP_UTF8;
IRbl* CiMoxelDwgEngine::m_prblPreviewUpdate = nullptr;
IRbl* CiMoxelDwgEngine::m_prblPreviewAppend = nullptr;
IRbl* CiMoxelDwgEngine::m_prblPreviewDelete = nullptr;
IRbl* CiMoxelDwgEngine::m_prblPreviewCols = nullptr;

IRbl CiMoxelDwgEngine::m_rblGhostCols;
CString CiMoxelDwgEngine::m_sDrawingFile;
CString CiMoxelDwgEngine::m_sGridFile;
CString CiMoxelDwgEngine::m_sBaseFile;
CDocument* CiMoxelDwgEngine::m_pDoc = nullptr;
CiMoxelAgent* CiMoxelDwgEngine::m_pAgent = nullptr;

// Patches and merges.
CStringArray* CiMoxelDwgEngine::m_pasCmd = nullptr;
CMap<CString, LPCWSTR, CString, LPCWSTR> CiMoxelDwgEngine::mssBlockRenamedPatch;
unsigned short CiMoxelDwgEngine::m_fui = 0;
bool CiMoxelDwgEngine::bHandlesHard = false;

// Conversion and AutoCAD.
bool CiMoxelDwgEngine::m_bR12 = false;
bool CiMoxelDwgEngine::bAcDxAudit = false;
bool CiMoxelDwgEngine::m_bproxyGraphics = true;
KvRx* CiMoxelDwgEngine::m_pdx = nullptr;
CString CiMoxelDwgEngine::sDocDefaultPath;
CString CiMoxelDwgEngine::GetProfileCurrent_key;

// Settings.
CString CiMoxelDwgEngine::sAcExe;
CString CiMoxelDwgEngine::sAcCoreExe;
CString CiMoxelDwgEngine::sAcViewExe;
CString CiMoxelDwgEngine::sAcProd;
CString CiMoxelDwgEngine::sAcProfile;
CString CiMoxelDwgEngine::sAcDemandload;
CString CiMoxelDwgEngine::sKvHistoryDocs;
CString CiMoxelDwgEngine::sKvWorkshareDocs;
CString CiMoxelDwgEngine::sKvCentrals;
CString CiMoxelDwgEngine::sKvLocalCache;
int CiMoxelDwgEngine::bDbx = 0;
int CiMoxelDwgEngine::fKvDev = 0;
int CiMoxelDwgEngine::nKvDotDxDays = 0;
int CiMoxelDwgEngine::iAcCoreVer = 0;
int CiMoxelDwgEngine::fSyncFlag = 0;

// Account and repositories.
CString CiMoxelDwgEngine::m_sUrlNext;
CString CiMoxelDwgEngine::m_sPwNext;
KvGit* CiMoxelDwgEngine::m_pgit = nullptr;

void CiMoxelDwgEngine::clearIDs(bool)
{
    HANDSEED.Empty();
    HANDSEEDDWG.Empty();
    rb5HANDSEEDrow = nullptr;

    // The id tables empty (their memory kept for the operation's next scan), the column index as
    // built from no columns (a reset: cannot fail).
    kvdwg::emptyIdTables();
    (void)dxg_cols(nullptr);
}

CiMoxelDwgEngine& CiMoxelDwgEngine::operator=(const CiMoxelDwgEngine&)
{
    return *this;
}

CiMoxelDwgEngine& CiMoxelDwgEngine::operator=(CiMoxelDwgEngine&&)
{
    return *this;
}

void CiMoxelDwgEngine::clearData(bool)
{
    m_rblGhostCols.empty();

    // The tables and the array belong to their owners, who free them.
    m_prblPreviewUpdate = nullptr;
    m_prblPreviewAppend = nullptr;
    m_prblPreviewCols = nullptr;
    m_prblPreviewDelete = nullptr;
    m_prblDXF = nullptr;
    m_prblDXFCols = nullptr;
    m_pasCmd = nullptr;

    m_asDXF.SetSize(0);
    kvdwg::m_nDXFEncoding = CP_UTF8;
    m_pDoc = nullptr;
    m_sGridFile.Empty();
    m_sBaseFile.Empty();
    m_sDrawingFile.Empty();

    m_bR12 = false;
    m_bproxyGraphics = true;
    m_fui = 0;

    clearIDs(false);
    kvdwg::releaseIdTables();

    // The remembered working folder and the drawing files' handle seeds belong to one operation too.
    CiDxRepo::clear(false);
}
