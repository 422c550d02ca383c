// The drawing engine: static operations over process-wide static state. A caller clears the working
// state (clearData), sets the statics the operation needs, calls the operation and reads the results
// from return codes and statics. No object of the class is ever made.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#include "kvlibapi.h"
#include "kvafx.h"
#include "rb.h"
#include "rblist.h"
#include "irbl.h"
#include "MoxelDwgPatchFormat.h"

class CDocument;
class CiMoxelAgent;
struct KvGit;
struct KvRx;
struct ACCOUNT;
struct PATCHINFO;
struct DWPRUN;

// One element of a row's DXF group list. The cell is borrowed from the row.
struct dxg_resbuf {
    resbuf* rb;        // the cell holding the value
    short code;        // DXF group code (5020 for the type)
    int n;             // 0-based occurrence among the row's values of this code
    // Found by dxg_entget, so that reading every value of a long record walks its joined cells and the
    // list once: the joined text the value's field was found in (null: not found, look it up), the
    // field's bounds in it (begin < 0: the text has fewer fields), and the index of the nearest group
    // 102 before this element (-1: none; -2: not known, as in a list built by hand).
    const wchar_t* joined = nullptr;
    int begin = 0, end = 0;
    int bracket = -2;
};
typedef CArray<dxg_resbuf, const dxg_resbuf&> dxg_resbufs;

// One object-id occurrence of the current snapshot.
struct GOID {
    unsigned __int64 id;       // handle value; 0 for an empty pointer cell
    IDFLAG kind;               // id kind bits of the group; low three bits: 1 handle, 2 owner, 4 pointer
    short code;                // DXF group code of the cell
    int n;                     // occurrence (column's occurrence, counting on inside a comma list)
    int row;                   // 0-based row index
    resbuf* rb;                // the row's chain (borrowed)
    int col;                   // 0-based column position
    int flags;                 // bit 0: marked for assignment by the audit or the handle arithmetic
    unsigned __int64 idnew;    // the assigned id
};

// One row known by a name rather than a handle.
struct GNAMED {
    const wchar_t* key;        // the row's ".key" text (borrowed)
    int row;                   // row index
    resbuf* rb;                // the row's chain (borrowed)
    const wchar_t* section;    // current section name (borrowed), null outside sections
    const wchar_t* table;      // current table name (borrowed), null outside tables
    CString block;             // current block name, empty outside blocks
    int kind;                  // catalogue kind of the row's type
};

// Facts of the current snapshot found by the id scan.
struct GKEYS {
    unsigned __int64 rootDictionary; // handle of the first DICTIONARY met, 0 until one is met
    unsigned __int64 handseed;       // value of $HANDSEED
    int handseedRow;                 // its row index
    unsigned __int64 maxId;          // largest id collected
};

// The id tables describe live rows and are never archived.
template <>
inline void AFXAPI SerializeElements<GNAMED>(CArchive&, GNAMED*, INT_PTR) { AfxThrowNotSupportedException(); }
template <>
inline void AFXAPI SerializeElements<const rblist*>(CArchive&, const rblist**, INT_PTR)
{
    AfxThrowNotSupportedException();
}

class KVLIB_API CiMoxelDwgEngine {
public:
    CiMoxelDwgEngine& operator=(const CiMoxelDwgEngine&) { return *this; }
    CiMoxelDwgEngine& operator=(CiMoxelDwgEngine&&) { return *this; }

    // ---- Working state ----------------------------------------------------------------------------
    // Resets the working state of one drawing operation; the flag has no effect.
    static void clearData(bool unused = false);
    // Resets the id tables, the column index and the handle seeds; the flag has no effect.
    static void clearIDs(bool unused = false);

    // ---- Snapshot rows, keys and the id tables (engine core) ----
    // Column name of a group: "5020" for code 0 with b5020, "%d" for n = 0, else "%d-%d" (n + 1).
    static CString dxg_colname(short code, int n, bool b5020);
    // Appends a DXF group column's description (label, name, data name, code, ordinal, OLE DB type,
    // type name, and for group 5 auto increment false).
    static bool dxfColumn(IRb* desc, short code, unsigned int n, int ordinal, bool pointsAsText);
    // The key of a row from its groups 5, 9, 2, 1, 105, 0, the context "section,table" and group 320.
    // Objects without a handle are counted within their section.
    static CString dxfpkval(const CString& handle, const CString& variable, const CString& name,
                            const CString& text1, const CString& handle105, const CString& type,
                            const CString& context, const CString& owner);
    // Forgets the key state of dxfpkval (counter, property tag, issued class and record keys); a
    // caller keying rows that do not begin with a SECTION row calls it before the first row.
    static void dxfpkvalReset();
    // Rebuilds the column index; null empties it. False when a named column is no valid group column.
    static bool dxg_cols(const IRbl* cols);
    // The row's group list in ".ordinals" order (fallback: ordinals), or null; free with dxg_entfree.
    static dxg_resbufs* dxg_entget(const resbuf* row, const wchar_t* ordinals,
                                   const CMap<CString, LPCWSTR, int, int>* map = nullptr);
    // A group list from the column names alone, or null.
    static dxg_resbufs* dxg_rowget(const resbuf* row);
    // A new value of element n typed by its group code (the caller frees it).
    static resbuf* dxg_dxnget(const dxg_resbufs* list, int n);
    // A new value of the element with that code and occurrence, or null; position gets its index or -1.
    static resbuf* dxg_dxdget(const dxg_resbufs* list, short code, int n, int* position = nullptr);
    // Replaces the value of element n in its row.
    static bool dxg_rbsetval(dxg_resbufs* list, int n, const resbuf* value);
    // The elements of b whose (code, occurrence) a lacks, or null; their positions in b go to positions.
    static dxg_resbufs* dxg_dxdropped(const dxg_resbufs* a, const dxg_resbufs* b,
                                      CArray<int, int>* positions = nullptr);
    static void dxg_entfree(dxg_resbufs* list);
    // The n-th (1-based) value of a group in a row, as text or as a number.
    static bool dxg_getat(CString* out, const resbuf* row, short code, int n,
                          const CMap<CString, LPCWSTR, int, int>* map = nullptr, bool unused = false);
    static bool dxg_getat(int* out, const resbuf* row, short code, int n,
                          const CMap<CString, LPCWSTR, int, int>* map = nullptr, bool unused = false);
    // Sets or removes the n-th (1-based) value of a group in a row.
    static bool dxg_setat(resbuf* row, short code, int n, const resbuf* value);
    static bool dxg_delat(resbuf* row, short code, int n);
    // The text of a value as a field of a joined cell of its group: an empty text stands as the line
    // delimiter "\n", as the reader joins it, since an empty field reads as no value.
    static CString dxg_fieldtext(short code, const resbuf* value);
    // Sets or removes field n (0-based) of a delimited text held in the shared allocator.
    static bool dxg_cnthset(wchar_t** text, int n, const wchar_t* delims, const wchar_t* value);
    static bool dxg_cnthdel(wchar_t** text, int n, const wchar_t* delims);
    // Checks the snapshot's outer structure and finds $HANDSEED (HANDSEED, rb5HANDSEEDrow, bFULLDXF,
    // bHEADER; with a link record also HANDSEEDDWG). Reports go to msgs when given, else are printed.
    static bool dxg_header(const IRbl* rows, const IRbl* cols, const IRbl* link, bool complete,
                           CStringArray* msgs = nullptr);
    // Collects the ids of the wanted kinds (mask; options 0x80 groups 320-329, 0x100 named rows,
    // 0x10000 report missing keys) into the id tables; hardSoft 1 keeps hard, 2 soft references
    // only. Null rows empty the tables. False when cancelled.
    static bool dxg_IDs(const IRbl* rows, IDFLAG mask, int hardSoft, CStringArray* msgs = nullptr,
                        const wchar_t* progress = nullptr);
    // Position in aigsALL / aigsHANDLE of the object handle record of an id, or -1.
    static int isearchALL(unsigned __int64 id);
    static int isearchALL(const wchar_t* handle);
    static int isearchHANDLE(unsigned __int64 id, bool unused);
    static int isearchHANDLE(const wchar_t* handle);
    // Row index of a key (handle or named key), or -1; row receives the row's chain.
    static int nrsearchKEY(const wchar_t* key, bool flag = false, resbuf** row = nullptr);
    // Handle of a dictionary entry's object (dictionary 0: the root dictionary), or 0.
    static unsigned __int64 dxg_dict(const wchar_t* name, unsigned __int64 dictionary, short* unused1 = nullptr,
                                     int* unused2 = nullptr, bool unused3 = false);
    // The ids of one row in ".ordinals" order with their codes and occurrences.
    static bool dxg_getIDs(CArray<unsigned __int64, unsigned __int64>& ids, CArray<short, short>& codes,
                           CArray<int, int>& occurrences, const resbuf* row, const wchar_t* ordinals, IDFLAG mask,
                           int hard, bool keepEmpty);
    // Handle of the object that owns an id, or 0.
    static unsigned __int64 dxg_pwnd(unsigned __int64 id, CString* unused1, bool unused2 = false);
    // Appends the ids that the object owns.
    static bool dxg_pwnd(unsigned __int64 id, CArray<unsigned __int64, unsigned __int64>* owned, bool unused = false);

    // Stores an id into a cell: hexadecimal text (element occurrence of a comma list) for text, else
    // the cell's 64-bit value with the handle type.
    static bool dxg_idset(resbuf* cell, unsigned __int64 id, short basicType, int occurrence);
    // Moves the selected ids (ids, or every id from threshold on) by offset, to 0 (bClear) or to
    // consecutive numbers from offset (bRenumber, references relinked), lists each change in msgs and,
    // unless bDryRun, stores them and writes the new handle seed. Offset 0 without clear or renumber
    // only lists the selection.
    static bool dxg_offset_handles(const CArray<unsigned __int64, unsigned __int64>& ids, unsigned __int64 threshold,
                                   __int64 offset, bool bClear, bool bRenumber, bool bDescribe, bool bDryRun,
                                   IDFLAG kinds, IRbl* props, unsigned int mode, CStringArray* msgs);
    // Writes a handle seed into the link record (group 5; group 6 emptied) and with bRow into the
    // $HANDSEED header row.
    static void dxg_set_handseed(IRbl* props, const wchar_t* handseed, bool bRow);

    // Checks a snapshot: link values against $HANDSEED, references without an object (hard ones
    // fail), ids above $HANDSEED, and the nesting of section and block markers. bAssign clears the
    // dangling references and lists each one; bScanned: the column index and id tables are built.
    static bool dxg_audit(IRbl* rows, IRbl* cols, const IRbl* props, bool bAssign, CStringArray* msgs,
                          bool bScanned, bool bQuiet);

private:
    // Order of two aGOID positions (-1: the search key): id, then kind's low bits, then position.
    static int dxg_GOIDcmp(int a, int b);

public:
    // ---- end engine core ----

    // ---- Column index of the current grid -----------------------------------------------------------
    static CMap<CString, LPCWSTR, int, int> msciCOLUMNS; // column name to 0-based position
    static CStringArray asCOLUMNS;                       // column names by position
    static CArray<short, short> adxCOLUMNS;              // group code by position (-1 special)
    static CArray<unsigned int, unsigned int> adxnCOLUMNS; // occurrence of the code by position
    static bool bcCOLUMNS;                               // no group code has more than one column

    // ---- Id tables of the current snapshot --------------------------------------------------------
    static CArray<GOID, const GOID&> aGOID;              // every id occurrence, in scan order
    static CArray<int, int> aigsALL;                     // positions in aGOID, sorted by id and kind
    static CArray<int, int> aigsHANDLE;                  // positions of the objects' own handles
    static CArray<GNAMED, const GNAMED&> aGNAMED;        // rows known by a name
    static CArray<const rblist*, const rblist*> arblROWS; // row node by row index
    static std::unordered_map<const resbuf*, int> mrbiROWNUM; // row chain to row index
    static CStringArray asSECTION;                       // per row, upper-case path of its place
    static CMap<int, int, CString, LPCWSTR> misCLASS;    // class number (500 up) to class name
    static GKEYS sGKEYS;                                 // root dictionary, $HANDSEED, largest id
    static CMap<CString, LPCWSTR, CString, LPCWSTR> mssBlockRenamedMerge; // new to old block name

    // ---- Structure check and handle seeds ---------------------------------------------------------
    static CString HANDSEED;                             // the snapshot's $HANDSEED (hexadecimal)
    static CString HANDSEEDDWG;                          // the drawing's own seed, from the link
    static resbuf* rb5HANDSEEDrow;                       // header row holding $HANDSEED (borrowed)
    static bool bFULLDXF;                                // last checked snapshot ends with EOF
    static bool bHEADER;                                 // last checked snapshot begins with HEADER

    // ---- Writing a grid back to a drawing ---------------------------------------------------------
    // Clients only read these two; the engine sets them in update and clears them in clearData.
    static const IRbl* m_prblDXF;                        // rows being written (during update)
    static const IRbl* m_prblDXFCols;                    // their column list
    static CStringArray m_asDXF;                         // DXF lines produced
    static UINT m_nDXFEncoding;                          // their file's encoding (dxfTextEncoding)
    static IRbl* m_prblPreviewUpdate;                    // preview tables, set by the drawing agent
    static IRbl* m_prblPreviewAppend;
    static IRbl* m_prblPreviewDelete;
    static IRbl* m_prblPreviewCols;
    static IRbl m_rblGhostCols;                          // grid columns the base snapshot lacks
    static CString m_sDrawingFile;                       // patch header file names
    static CString m_sGridFile;
    static CString m_sBaseFile;
    static CDocument* m_pDoc;                            // the grid document being written
    static CiMoxelAgent* m_pAgent;                       // the drawing agent, set by itself

    // ---- Patches and merges -----------------------------------------------------------------------
    static CStringArray* m_pasCmd;                       // receives a written patch (caller's array)
    static CMap<CString, LPCWSTR, CString, LPCWSTR> mssBlockRenamedPatch; // old to new block name
    static unsigned short m_fui;                         // bit 0: merge although no entity changes
    static bool bHandlesHard;                            // handle listing: hard pointers and owners only

    // ---- Conversion and AutoCAD -------------------------------------------------------------------
    static bool m_bR12;                                  // write Release 12 DXF
    static bool bAcDxAudit;                              // the console script audits first
    static bool m_bproxyGraphics;                        // proxy graphics in DXF in and out
    static KvRx* m_pdx;                                  // drawing database library, once loaded
    static CString sDocDefaultPath;                      // folder when a working folder is unusable

    // ---- Settings ---------------------------------------------------------------------------------
    static CString sAcExe;
    static CString sAcCoreExe;
    static CString sAcViewExe;
    static CString sAcProd;
    static CString sAcProfile;
    static CString sAcDemandload;
    static CString sKvHistoryDocs;
    static CString sKvWorkshareDocs;
    static CString sKvCentrals;
    static CString sKvLocalCache;
    static int bDbx;
    static int fKvDev;
    static int nKvDotDxDays;
    static int iAcCoreVer;
    static int fSyncFlag;

    // ---- Account and repositories -----------------------------------------------------------------
    // Defined with the account record's own sources.
    static struct ACCOUNT ACCOUNT;                       // the signed-in user's account record
    static CString m_sUrlNext;                           // workshare whose invitation was accepted
    static CString m_sPwNext;                            // its password, offered once

    // ---- AutoCAD installations, registration and settings -----------------------------------------
    // Local-machine key of the AutoCAD release installed in the folder of path (null: of sAcCoreExe),
    // "\LocalMachine\SOFTWARE\Autodesk\AutoCAD\<release>\<product>\"; *release gets the release
    // key. Empty (release untouched) when the folder is no AutoCAD installation.
    static CString GetAcadHKLM(const wchar_t* path = nullptr, CString* release = nullptr);
    // Major release number of that installation (25), or major * 100 + minor when combined (2501);
    // 0 when none (the minor is then untouched).
    static int GetAcadVersion(const wchar_t* path = nullptr, int* minor = nullptr, bool combined = false);
    // The release (key "R25.0" or year "2025") is installed, and so is the product (code "C3D").
    static bool IsAcadProdInstalled(const wchar_t* release, const wchar_t* product);
    // Registers the AutoCAD plug-in with every installed release whose korvane<NN>.arx lies beside the
    // running program (reg), or removes the registration; false when a registry write failed.
    static bool Register(bool reg);
    // Loads the settings of the profile section "DxSettings" with defaults found from the installed
    // programs; a non-zero flag prefers CMS IntelliCAD and ODA File Converter during the search.
    static void LoadStdProfileSettings(int flag);
    // Writes the settings (save) and the account record (user id set or saveAccount), then forgets
    // the cached DXF export and loads everything again.
    static void settingsChanged(bool save, bool saveAccount);
    // Recycles one working folder not written to for nKvDotDxDays days (all: every one); true when
    // the call did some work.
    static bool DotDxCleanup(bool all, bool ask);

    // ---- Patch header, filters and dictionary entries ---------------------------------------------
    // Reads the header of a DWP patch (its first 12 lines at most) into *info, which is reset first.
    // True when the header is usable: version line, summary, "(drawing)" as the first path line and a
    // base after it; with bCheckHandseeds also mergeable (handseeds present, base not above patch,
    // status not "incompatible"). Refusals leave their message in info->sError; only the handseed
    // refusals are printed, and not with bQuiet. bRequireStatus refuses a header without status line.
    static bool patchProperties(const CStringArray& lines, PATCHINFO* info, bool bCheckHandseeds, bool bQuiet,
                                bool bRequireStatus);

    // ---- Patch reader -------------------------------------------------------------------------------
    // Finds the lines that begin the delete, append, update and eof blocks and the $HANDSEED record
    // (the last of each wins; an index not found keeps the caller's value, normally -1). False with
    // error set when a KEY breaks the length rule or the markers are missing or out of order.
    static bool patchIndex(const CStringArray& lines, int& iDelete, int& iAppend, int& iUpdate, int& iEof,
                           int& iHandseed, CString& error);
    // Appends the records of the update, delete and append blocks to the parallel arrays (never
    // emptied here). False with error set at the first unreadable line; the chains read so far stay
    // in the arrays and the caller frees them with rbrel.
    static bool patchRead(const CStringArray& lines, const int& iDelete, const int& iAppend, const int& iUpdate,
                          const int& iEof, CString& error, CArray<int>& updateLines, CArray<resbuf*>& updateRows,
                          CStringArray& updateKeys, CStringArray& updateRemoved, CStringArray& updateCodes,
                          CStringArray& updateNote1, CStringArray& updateNote2, CArray<int>& deleteLines,
                          CArray<resbuf*>& appendRows, CArray<int>& appendLines, CStringArray& appendSections);

    // ---- Conflict listing ---------------------------------------------------------------------------
    // Compares a patch with the merge-base patch of the same base and appends to *mergePatch the merge
    // patch: the patch with every record that meets the other side turned into a mark line, the counts
    // in its status line and the other side's path line in the role "(merge)" (bMerge) or "(rebase)".
    // With force the user may force past status issues (*force then set). summary: "%d hard
    // conflicts." or "No hard conflicts". 2 hard conflicts marked, 1 none, 0 failed, -1 declined.
    static int conflicts(CStringArray* mergePatch, const CStringArray& patch, const CStringArray& mergeBase,
                         bool bMerge, bool* force, CString* summary);

    // ---- Merge ---------------------------------------------------------------------------------------
    // Applies a DWP patch to a copy of the base grid: rows, cols and props receive the merged grid; msgs
    // (may be null) the header failure and the final audit lines. 1 merged and clean; 0 failed (outputs
    // empty) or not clean (the merged grid left for review); -1 the user declined to force a patch
    // whose status reports issues.
    static int merge(IRbl* rows, IRbl* cols, IRbl* props, const CStringArray& patch, const IRbl& baseRows,
                     const IRbl& baseCols, const IRbl& baseProps, CStringArray* msgs);
    // Reads the patch and the merge-base patch, lets the conflict listing build the merge patch, merges
    // it into the base and has the drawing agent write the drawing. mergePatch (may be null) receives the
    // merge patch lines. 1 written, 0 not written, -1 declined in the conflict listing.
    static int merge_dxg(const wchar_t* drawing, const wchar_t* patchFile, const wchar_t* mergeBaseFile,
                         const IRbl& baseRows, const IRbl& baseCols, const IRbl& baseProps, bool bForce, bool bMerge,
                         CStringArray* mergePatch, const wchar_t* mergeName);

    // ---- Ordinals lists ----------------------------------------------------------------------------
    // The field of occurrence n (0-based) of code in a comma list, or null; length gets its length
    // (0 when not found), index its field position (-1). The flag has no effect.
    static const wchar_t* sdxfnspn(const wchar_t* list, short code, int n, int* length = nullptr,
                                   int* index = nullptr, bool flag = false);
    // Inserts code as field position (0-based); out of range appends it. Always true.
    static bool sdxfadd(CString* list, short code, int position);
    // Removes occurrence n (1-based) of code; true also when there is none.
    static bool sdxfremove(CString* list, short code, int n);

    // ---- Resolve information -----------------------------------------------------------------------
    // What the history shows about a patch file before a resolve: dbmod, header error, status, number
    // of changes, and when given the conflict counts, the changed objects (reads the whole file), a
    // difficulty score and a proxy warning. False without a usable header, summary or blocks.
    static bool patch_resolve_info(const wchar_t* path, int* dbmod, CString* error, int* changes, CString* status,
                                   int* reviewConflicts, int* hardConflicts, int* objects, int* difficulty,
                                   CString* warning);

    // ---- Patch writer -------------------------------------------------------------------------------
    // Writes the DWP patch from the base to the drawing into *m_pasCmd (lines appended) from the tables
    // that alignForUpdate made: per base row its update row (differing values, base layout) and its
    // drawing row (null: deleted); per appended drawing row its append row and its drawing row. False,
    // after reporting and with nothing written, when a check fails. Inputs that do not agree (array
    // lengths, a drawing row that is not a row of drawingRows) throw the invalid-argument exception.
    static bool patch(const IRbl& rowsUpdate, const IRbl& rowsAppend, const IRbl& baseRows, const IRbl& baseCols,
                      const IRbl& baseProps, const CArray<int, int>& keysDrawing, const CArray<int, int>& keysBase,
                      const CArray<const resbuf*, const resbuf*>& matchDrawing,
                      const CArray<const resbuf*, const resbuf*>& matchAppend, const IRbl& drawingRows,
                      const IRbl& drawingCols, const IRbl& drawingProps);
    // Validates the drawing and its base, aligns them (the base's columns and rows are extended) and
    // writes the patch between them into *m_pasCmd; false after reporting.
    static bool patch_dxg(IRbl& baseRows, IRbl& baseCols, const IRbl& baseProps, IRbl& drawingRows,
                          IRbl& drawingCols, const IRbl& drawingProps);

    // ---- DXF output of a snapshot grid ---------------------------------------------------------------
    // The DXF lines of the rows in their ".ordinals" order into the empty out; false after reporting,
    // with out emptied again.
    static bool dataDxfLines(CStringArray* out, const IRbl* rows, const IRbl* cols);
    // Resolves an ordinals text into (column, value number) pairs appended to columns and values, with
    // the use count per column in counts; the last resolution is reused for an equal text.
    static bool dxfgco(CArray<int, int>& columns, CArray<int, int>& values, CArray<int, int>& counts,
                       const CArray<short, short>& codes, const wchar_t* ordinals);
    // Appends the value lines of value n (1-based) of a cell of group code.
    static bool dxStringChunk(CStringArray* lines, const resbuf* cell, short code, int n);
    // The code page a $DWGCODEPAGE name stands for (ANSI_1252, dos850, ISO8859-2, BIG5, ...); 1252 for
    // an unknown or absent name.
    static UINT dxfCodePage(const wchar_t* name);
    // True for an $ACADVER up to release 2004 (AC1018), whose files store text in their code page.
    static bool dxfLegacyRelease(const wchar_t* acadver);
    // The encoding of a drawing's DXF text: the code page of dwgcodepage for a legacy release, else
    // UTF-8 (CP_UTF8, also when acadver is absent). The DXF reader decodes by the same rule.
    static UINT dxfEncoding(const wchar_t* acadver, const wchar_t* dwgcodepage);
    // The same from the grid's header rows ($ACADVER, $DWGCODEPAGE); UTF-8 for a grid without them.
    static UINT dxfTextEncoding(const IRbl* rows, const IRbl* cols);
    // The bytes of a DXF file: every line in the encoding and ended by CR LF. A character the
    // encoding cannot hold is refused with a message naming its object (handle or header variable);
    // false then, with bytes empty, so that nothing is written.
    static bool dxfFileBytes(std::string* bytes, const CStringArray& lines, UINT encoding);
    // Brings the column ids and ordinals into shape and, with rekey, recomputes every row's ".key";
    // false when a column problem was reported.
    static bool prepareGridForWrite(IRbl* rows, IRbl* cols, bool rekey);
    // Position of the first column named as desc (case ignored), or -1.
    static int matchColumn(const IRb& desc, const IRbl* cols);
    // Fills map with the position in b of each column of a (-1: none); the number found.
    static int matchColumns(CArray<int, int>* map, const IRbl* a, const IRbl* b);
    // Re-lays a source row into the target layout; the map is filled on first use and reused.
    static bool mergerow(IRb* result, const IRbl* targetCols, const IRb& source, const IRbl* sourceCols,
                         CArray<int, int>* map);

    // ---- Updating a drawing from a grid --------------------------------------------------------------
    // Writes, previews or patches a grid against its drawing in the mode of CiMoxelEngine::m_fUpdateType
    // (1, 4, 5, 6: DXF lines into m_asDXF; 2: the preview tables; 3: the patch into *m_pasCmd). False
    // after reporting; m_asDXF then holds no partial drawing.
    static bool update(IRbl* rows, const IRbl& cols, const IRbl& link);
    // Fills the preview tables (columns, changed rows with the grid's keys, deleted and appended rows)
    // from an alignment. Always true.
    static bool updatePreview(const IRbl& rowsUpdate, const IRbl& rowsAppend, const IRbl& baseRows,
                              const IRbl& baseCols, const CArray<int, int>& gridKeys,
                              const CArray<int, int>& baseKeys,
                              const CArray<const resbuf*, const resbuf*>& matchUpdate);

    // ---- Loading a base snapshot ----------------------------------------------------------------------
    // Fills rows and columns (and props when given) from a ".kvg"/".dxg" snapshot or a ".dxf" file (read
    // by the agent). checkSections compares the snapshot's section selection with the link's; prepare
    // re-keys it for writing. False after reporting.
    static bool dataload(const CString& path, const CString& name, IRbl* rows, IRbl* cols, IRbl* props,
                         const IRbl* link, bool checkSections, bool prepare);

protected:
    // ---- Update internals -----------------------------------------------------------------------------
    // Key column positions of list A and of list B: A's Key Column columns, else the ordinal-0 columns
    // of both. False when A has none or the two lists differ in length.
    static bool chooseKeys(CArray<int, int>* keysA, CArray<int, int>* keysB, const IRbl& colsA, const IRbl& colsB);
    // Collects the grid columns the base lacks (by name, ordinal -1) behind a copy of the base columns
    // in m_rblGhostCols, and reports them. Always true.
    static bool addColumns(const IRbl& baseCols, const IRbl& gridCols);
    // Extends rows and columns by the ghost columns (the data engine's ghostData with m_rblGhostCols).
    static bool ghostData(IRbl* rows, IRbl* cols);
    // Aligns the grid with the base by their keys: per base row its update row (base layout, only the
    // values that differ, combined cells reduced to their changed fields) and its grid row (null:
    // deleted); per unmatched grid row its append row and grid row. Base rows in the handle range the
    // DXF conversion made match nothing. The base keys are restored before it returns. False after
    // reporting.
    static bool alignForUpdate(IRbl* rowsUpdate, CArray<const resbuf*, const resbuf*>* matchUpdate,
                               IRbl* rowsAppend, CArray<const resbuf*, const resbuf*>* matchAppend,
                               const IRbl& gridRows, const IRbl& gridCols, const IRbl& gridLink,
                               const CArray<int, int>& gridKeys, const IRbl& baseRows, const IRbl& baseCols,
                               const IRbl& baseLink, const CArray<int, int>& baseKeys);
    // Joins a grid of whole sections, tables or blocks into its template (the complete drawing), which
    // is changed in place; false after reporting.
    static bool dxfApplyTemplate(IRbl* templateRows, IRbl* templateCols, const IRbl& gridRows,
                                 const IRbl& gridCols, const IRbl& link, const CArray<int, int>& gridKeys,
                                 const CArray<int, int>& templateKeys);

protected:
    // Parses one patch record line: appends its items to *chain (code/value pairs; the append TYPE as
    // 5020; a gc-n code field as a 5005 item with that text before the value; 999 groups kept out) and
    // fills the outputs given (key; removed group names and plain codes appended comma-separated; the
    // 999 notes, note1 emptied first). With idOffset, ids at or above idThreshold move by it. False
    // with *error set at the first fault.
    static bool patchParseLine(resbuf** chain, CString* error, const wchar_t* line, int lineIndex, CString* key,
                               bool append, CString* removed, CString* codes, CString* note1, CString* note2,
                               unsigned __int64 idThreshold, __int64 idOffset);
    // Turns line lineIndex into the mark line "; (mark who) line" of kind (0 hard ... 6 field; others
    // mark as hard without a note) and prints "(line) word: note" unless the previous mark was of the
    // same kind on the line before. who defaults to "rebase", note to the kind's. Throws the
    // invalid-argument exception for a line index outside the array.
    static bool patchMark(CStringArray* lines, int lineIndex, const wchar_t* who, int kind, const wchar_t* note);
    // The mark kind of a record that met a delete on the other side, by the type of its first
    // annotation (view, table, field, else hard); the matching counter goes up by one.
    static int conflictKind(const CString& line, int* hard, int* view, int* table, int* field);
    // Type and name of an appended named object (table record, CLASS, SECTION: group 2; ENDSEC: the
    // section; ACDSSCHEMA: group 1); false for an unnamed one.
    static bool appendNamedKey(CString* type, CString* name, const resbuf* chain, const wchar_t* section);
    // The KEY of a record line (not empty, no comment, key-length rule kept); false when it has none.
    static bool patchLineKey(CString* key, const wchar_t* line);
    // For $TDINDWG (true, never marked): adds the patch's increase of the editing time to the
    // merge-base's value in line lineIndex, with the note "(+++ increase value who)".
    static bool mergeEditTime(const wchar_t* key, CStringArray* lines, int lineIndex, const wchar_t* mergeBaseLine,
                              const CString& who);
    // One summary value: the text after TAB "(" key "=" up to ")" in the upper-cased summary line, and
    // its value as a hexadecimal handle. False (outputs untouched) when the key or the ")" is missing.
    static bool patchSummaryValue(const CString& upperLine, const CString& key, CString* text,
                                  unsigned __int64* value);
    // Records one header path line (path, hash, line index, role); true also for lines that are no path
    // lines, false for a line with a field of no known form.
    static bool patchPathLine(const CString& line, PATCHINFO* info, int lineIndex);
    // The filter tag of the group at index of groups (the list of the side whose type is type), or null.
    // valueText is null for a removed group, whose value is then the list's own.
    static const wchar_t* patchGroupTag(unsigned flags, const wchar_t* type, const wchar_t* otherType,
                                        const wchar_t* section, const wchar_t* valueText, const dxg_resbufs& groups,
                                        int index, const DWPIDTAGS& handleTags);
    // Rewrites *line of a changed DICTIONARY as its entry changes (KEY, "(DICTIONARY)", entries), or sets
    // *rowTag to "DICTIONARY" when every entry change is filtered. The base row is read through
    // msciCOLUMNS, the drawing row through drawingColumns. False when the entry lists are not usable.
    static bool patchDictionaryEntries(CString* line, const wchar_t* drawingType, const wchar_t* key,
                                       const resbuf* updateRow, const resbuf* baseRow, const resbuf* drawingRow,
                                       const CMap<CString, LPCWSTR, int, int>& drawingColumns,
                                       const DWPIDTAGS& baseTags, const DWPIDTAGS& drawingTags, unsigned flags,
                                       const wchar_t** rowTag);
    // The "NEO" rule (patch flag 0x8): appended class records (in the current column layout) that no
    // appended object uses get the drawing row tag "NEO" unless their drawing row has a tag already.
    static bool patchTagUnusedClasses(unsigned flags, DWPROWTAGS& drawingRowTags, const IRbl& rowsAppend,
                                      const CMap<int, int, CString, LPCWSTR>& classMap,
                                      const std::unordered_map<const resbuf*, int>& rowNumbers,
                                      const CArray<const resbuf*, const resbuf*>& matchAppend);
    // One snapshot's handle and row tags from the current id tables and rows (patch flags decide which
    // housekeeping objects and rows); deletedRows (base only) flags the rows deleted by the patch.
    static void patchTagSnapshot(unsigned flags, DWPIDTAGS& handleTags, DWPROWTAGS& rowTags,
                                 const CArray<unsigned char, unsigned char>* deletedRows);
    // Tags the entry name of a dictionary (0: the root) and with bTree its owned tree with name, which
    // must outlive the tags. The number of ids listed; 0 when the entry is absent.
    static int patchTagDictEntry(unsigned __int64 dictionary, const wchar_t* name, DWPIDTAGS& handleTags, bool bTree);
    // Tags the owned trees of every object the row owns with tag. Always true.
    static bool patchTagOwned(DWPIDTAGS& handleTags, const resbuf* row, const wchar_t* tag);

    // ---- Patch writer internals ---------------------------------------------------------------------
    // Header lines with the file hashes and the local time; the summary and status placeholders'
    // indexes are returned. Always true.
    static bool patchHeader(CStringArray* out, int* summaryIndex, int* statusIndex, const CString& drawingPath,
                            const CString& gridPath, const CString& basePath, const CString& sections);
    // ORs the change-kind bits of one record into bits; false for an empty key.
    static bool patchChangeKind(unsigned* bits, const wchar_t* key, const wchar_t* type, const wchar_t* section);
    // The type annotation of an update record (patch flag 0x80000), with a proxy's class name.
    static void patchTypeNote(unsigned __int64 flags, CString* line, const wchar_t* baseType,
                              const wchar_t* drawingType, const resbuf* drawingRow,
                              const CMap<CString, LPCWSTR, int, int>& columns,
                              const CMap<int, int, CString, LPCWSTR>& classMap);
    // The class and vertex-count annotations after the type of an append record. The append row is
    // read through the current (base) columns, drawing rows through columns.
    static void patchAppendTypeNote(unsigned __int64 flags, CString* part, const wchar_t* type, const wchar_t* key,
                                    const resbuf* appendRow, const resbuf* drawingRow,
                                    const CMap<int, int, CString, LPCWSTR>& classMap,
                                    const std::unordered_map<const resbuf*, int>& rowNumbers,
                                    const CArray<const resbuf*, const resbuf*>& drawingRowsByNumber,
                                    const CMap<CString, LPCWSTR, int, int>& columns);
    // Type and section consistency of one matched pair (base section: asSECTION[baseIndex]); counts
    // type changes, section changes and updates with both, and notes a section change in line.
    static void patchCheckPair(CString* line, int* incompatible, int* typeChanges, int* sectionChanges,
                               const wchar_t* drawingType, const wchar_t* baseType, const wchar_t* drawingSection,
                               int baseIndex, int drawingRowNumber, const DWPROWTAGS& drawingRowTags,
                               const DWPROWTAGS& baseRowTags, unsigned __int64 handle, const DWPIDTAGS& drawingTags,
                               DWPIDTAGS& baseTags);
    // Whether a changed group order is written as an ordinals comment.
    static bool patchOrderMatters(const wchar_t* newOrdinals, const wchar_t* baseOrdinals, const wchar_t* type,
                                  int untaggedAdditions, int taggedAdditions, int removals, const dxg_resbufs& newGroups,
                                  const dxg_resbufs& baseGroups, const CArray<int, int>& droppedIndexes);
    // Pairs deleted and appended block contents of equal content (patch flag 0x400): the deleted
    // object's base handle tag becomes "ADDED", the appended one's drawing handle tag "DROPPED". The
    // base's id tables and columns are the current ones.
    static bool patchMatchBlockContents(unsigned __int64 flags, DWPIDTAGS& baseTags, DWPIDTAGS& drawingTags,
                                        const IRbl& baseRows, const CArray<unsigned char, unsigned char>& deletedRows,
                                        const IRbl& rowsAppend, const CArray<const resbuf*, const resbuf*>& matchAppend,
                                        const std::unordered_map<const resbuf*, int>& rowNumbers,
                                        const CStringArray& drawingSections,
                                        const std::map<unsigned __int64, int>& drawingIdCounts,
                                        const CMap<CString, LPCWSTR, int, int>& drawingColumns);
    // The parts of one patch run (state in DWPRUN): the two id scans, the three blocks and one update
    // record (base row index).
    static bool patchScanDrawing(DWPRUN& run, const IRbl& drawingRows, const IRbl& drawingCols,
                                 const IRbl& drawingProps);
    static bool patchScanBase(DWPRUN& run, const IRbl& baseRows, const IRbl& baseCols, const IRbl& baseProps);
    static void patchUpdateBlock(DWPRUN& run);
    static void patchUpdateRecord(DWPRUN& run, int baseIndex);
    // The changed groups and the removed groups (with the ordinals comment) of the current record.
    static void patchChangedGroups(DWPRUN& run);
    static void patchRemovedGroups(DWPRUN& run);
    // Clears the filter tags of appended objects that the merge needs: those a carried record points
    // to by a hard reference, what they own, their new owners, and the record tag of an owner the base
    // has. Before the update block.
    static void patchCarryPointed(DWPRUN& run);
    // The hard references that update record baseIndex writes unfiltered, given to found.
    static void patchCarriedPointers(DWPRUN& run, int baseIndex, const std::function<void(unsigned __int64)>& found);
    static void patchDeleteBlock(DWPRUN& run);
    static void patchAppendBlock(DWPRUN& run);

protected:
    // ---- Patch application (merge internals) --------------------------------------------------------
    // Checks every record against the scanned grid and collects the work lists (update: line, row index,
    // chain, removed codes, plain codes, order note, destination note; delete: line, row index; append:
    // chain, line, section). Appended and referenced ids from idThreshold on move by idOffset. 1 when
    // a change was collected, -1 nothing to do, 0 on a fault (*error set); the chains are the caller's.
    static int patchApply(const CStringArray& lines, const int& iDelete, const int& iAppend, const int& iUpdate,
                          const int& iEof, CString* error, CArray<int>& updateLines, CArray<int>& updateRowIdx,
                          CArray<resbuf*>& updateRows, CStringArray& updateRemoved, CStringArray& updateCodes,
                          CStringArray& updateNote1, CStringArray& updateNote2, CArray<int>& deleteLines,
                          CArray<int>& deleteRowIdx, CArray<resbuf*>& appendRows, CArray<int>& appendLines,
                          CStringArray& appendSections, unsigned __int64 idThreshold, __int64 idOffset);
    // Refuses a record that makes a row a BLOCK or ENDBLK; records a block rename in mssBlockRenamedMerge.
    static bool mergeUpdateAllowed(int rowIndex, const resbuf* chain);
    // Merges a DICTIONARY record written as entry operations (+added, =re-pointed, -removed): 1 with
    // *newOrder set when it did, 0 (row untouched) when the record is no such record, -1 with the
    // line's message in *error when a cell could not take its values.
    static int mergeDictionary(resbuf* row, const resbuf* chain, CString* newOrder, int lineIndex, CString* error);
    // Places a new group 440 of an entity after 62, 6 or 8 in the order list; true with *newOrder set.
    static bool mergeOrdinal440(CString* newOrder, const resbuf* row, const CString& order, const CString& codes);
    // Stores a null id in every pointer group of the new order list that the row holds no value for.
    static bool mergeNullPointers(resbuf* row, const CString& newOrder, bool hasNewOrder);
    // Adds a column for every group of the chains and order lists that the grid lacks (void cells in
    // every row), then audits the grid; false after reporting.
    static bool mergeAddColumns(IRbl* rows, IRbl* cols, const CArray<resbuf*>& chains, const CStringArray& newOrders);
    // The proxy work list: the class name written after the type of an appended proxy, with its row.
    // 1 listed, 0 no proxy or no class to name, -1 a class number without its name (*error set).
    static int mergeProxyClassName(CStringArray* classNames, CArray<resbuf*>* proxyRows, resbuf* newRow,
                                   const CString& line, CString* error);
    // Numbers the listed proxies by the position of their class among the grid's CLASS rows (500 on);
    // false with the failures and the summary added to *error.
    static bool mergeProxyClassIds(const CStringArray& classNames, const CArray<resbuf*>& proxyRows, CString* error);
    // Places the ring newRows before (or after) its destination in the grid: the end of its section or
    // table, the end of its owner's run for an ATTRIB, VERTEX or SEQEND whose owner the grid holds, the
    // end of the file in a new section, else after continueAfter when given. True when placed, or dropped and freed because its section exists;
    // false (rows still the caller's) when the destination is unknown.
    static bool mergeAppendRow(rblist* newRows, const wchar_t* type, const wchar_t* section, bool* inNewSection,
                               IRbl* rows, IRbl* cols, int lineIndex, CString* error, const wchar_t* line,
                               rblist* continueAfter = nullptr);
    // Sets the chain's groups into the row at their occurrences; *order (when given) receives the codes
    // in chain order. False with "(line) Unexpected code-n" when a value cannot be set.
    static bool mergeSetGroups(resbuf* row, const resbuf* chain, int lineIndex, CString* error, CString* order);
    // Carries one update record into its row (groups, removed groups, order list, null pointers).
    static bool mergeUpdateRow(resbuf* row, const resbuf* chain, const CString& removed, const CString& codes,
                               const CString& note1, int lineIndex, CString* error);
    // A new grid row from an append record (the caller owns it), or null with *error set.
    static resbuf* mergeNewRow(const resbuf* chain, const CString& key, int lineIndex, CString* error);
    // Carries out the work lists of patchApply in the merge's order (columns, updates, appends, deletes,
    // moves, proxy classes); deleted rows go to unlinked. False when the merge cannot go on.
    static bool mergeWorkLists(IRbl* rows, IRbl* cols, const CStringArray& patch, const CArray<int>& updateLines,
                               const CArray<int>& updateRowIdx, const CArray<resbuf*>& updateRows,
                               const CStringArray& updateRemoved, const CStringArray& updateCodes,
                               const CStringArray& updateNote1, const CStringArray& updateNote2,
                               const CArray<int>& deleteRowIdx, const CArray<resbuf*>& appendRows,
                               const CArray<int>& appendLines, const CStringArray& appendSections, IRbl* unlinked,
                               CString* error);

protected:
    static KvGit* m_pgit;                                // git engine, once loaded
    static CString GetProfileCurrent_key;                // AutoCAD profiles key last read

    // ---- AutoCAD profiles ---------------------------------------------------------------------------
    // Per-user "Profiles\" (or "FixedProfile\") key of the release and product in use, or empty.
    static CString GetProfileKey(bool fixed);
    // Name of AutoCAD's current profile, or empty; remembers the profiles key in GetProfileCurrent_key.
    static CString GetProfileCurrent();
    // Key of the scripting profile (sAcProfile, else the current one), or empty.
    static CString GetDxProfileKey();
    // sAcCoreExe names AutoCAD's core console.
    static bool isacc();
    // Writes "ARXDemandLoad" (and with full the quiet settings) into the scripting profile; the
    // previous value, -1 without an initialised profile or on a failed write, -2 for an invalid setting.
    static short SetDemandload(bool full);
    // Switches AutoCAD's file dialogs on when they are off; true when "FileDialog" was not 1.
    static bool SetFiledia();
    // Sets the log file mode (and with a non-empty *path the log folder); previous mode, -1 without
    // a profile; *path receives the previous folder.
    static short SetLogFileMode(int mode, CString* path);
    // Makes profile AutoCAD's current one; false for an empty name or when it could not be written.
    static bool SetProfile(const CString& profile);

private:
    CiMoxelDwgEngine() = delete;
};
