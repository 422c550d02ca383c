// The drawing engine: static operations over process-wide static state. A caller clears the working
// state (clearData), sets the statics the operation needs, calls the operation and reads the results
// from return codes and statics. No object of the class is ever made.
#pragma once

#include <string>
#include <unordered_map>

#include "kvlibapi.h"
#include "kvafx.h"
#include "rb.h"
#include "rblist.h"
#include "irbl.h"
#include "MoxelDwgTables.h"

class CDocument;
class CiMoxelAgent;
struct KvGit;
struct KvRx;
struct ACCOUNT;
struct PATCHINFO;
struct UFILES;

// Only the members below are exported, one by one: the engine's own helpers live in private headers
// (MoxelDwgPatchWriter.h, MoxelDwgMergeWork.h, ...) so that they stay out of the export table and a
// change to them recompiles only their own sources.
class CiMoxelDwgEngine {
public:
    // Do nothing but return the object (there is no object state).
    KVLIB_API CiMoxelDwgEngine& operator=(const CiMoxelDwgEngine&);
    KVLIB_API CiMoxelDwgEngine& operator=(CiMoxelDwgEngine&&);

    // ---- Working state ----------------------------------------------------------------------------
    // Resets the working state of one drawing operation; the flag has no effect.
    KVLIB_API static void clearData(bool unused = false);
    // Resets the id tables, the column index and the handle seeds; the flag has no effect.
    KVLIB_API static void clearIDs(bool unused = false);

    // ---- Snapshot rows, keys and the id tables (engine core) ----
    // Column name of a group: "5020" for code 0 with b5020, "%d" for n = 0, else "%d-%d" (n + 1).
    KVLIB_API static CString dxg_colname(short code, int n, bool b5020);
    // Appends a DXF group column's description (label, name, data name, code, ordinal, OLE DB type,
    // type name, and for group 5 auto increment false).
    [[nodiscard]] KVLIB_API static bool dxfColumn(IRb* desc, short code, unsigned int n, int ordinal, bool pointsAsText);
    // The key of a row from its groups 5, 9, 2, 1, 105, 0, the context "section,table" and group 320.
    // Objects without a handle are counted within their section.
    KVLIB_API static CString dxfpkval(const CString& handle, const CString& variable, const CString& name,
                                      const CString& text1, const CString& handle105, const CString& type,
                                      const CString& context, const CString& owner);
    // Rebuilds the column index; null empties it. False when a named column is no valid group column.
    [[nodiscard]] KVLIB_API static bool dxg_cols(const IRbl* cols);
    // The row's group list in ".ordinals" order (fallback: ordinals), or null; free with dxg_entfree.
    KVLIB_API static dxg_resbufs* dxg_entget(const resbuf* row, const wchar_t* ordinals,
                                             const CMap<CString, LPCWSTR, int, int>* map = nullptr);
    // A group list from the column names alone, or null.
    KVLIB_API static dxg_resbufs* dxg_rowget(const resbuf* row);
    // A new value of element n typed by its group code (the caller frees it).
    KVLIB_API static resbuf* dxg_dxnget(const dxg_resbufs* list, int n);
    // A new value of the element with that code and occurrence, or null; position gets its index or -1.
    KVLIB_API static resbuf* dxg_dxdget(const dxg_resbufs* list, short code, int n, int* position = nullptr);
    // Replaces the value of element n in its row.
    [[nodiscard]] KVLIB_API static bool dxg_rbsetval(dxg_resbufs* list, int n, const resbuf* value);
    // The elements of b whose (code, occurrence) a lacks, or null; their positions in b go to positions.
    KVLIB_API static dxg_resbufs* dxg_dxdropped(const dxg_resbufs* a, const dxg_resbufs* b,
                                                CArray<int, int>* positions = nullptr);
    KVLIB_API static void dxg_entfree(dxg_resbufs* list);
    // The n-th (1-based) value of a group in a row, as text or as a number.
    KVLIB_API static bool dxg_getat(CString* out, const resbuf* row, short code, int n,
                                    const CMap<CString, LPCWSTR, int, int>* map = nullptr, bool unused = false);
    KVLIB_API static bool dxg_getat(int* out, const resbuf* row, short code, int n,
                                    const CMap<CString, LPCWSTR, int, int>* map = nullptr, bool unused = false);
    // Sets or removes the n-th (1-based) value of a group in a row.
    [[nodiscard]] KVLIB_API static bool dxg_setat(resbuf* row, short code, int n, const resbuf* value);
    [[nodiscard]] KVLIB_API static bool dxg_delat(resbuf* row, short code, int n);
    // Sets or removes field n (0-based) of a delimited text held in the shared allocator.
    [[nodiscard]] KVLIB_API static bool dxg_cnthset(wchar_t** text, int n, const wchar_t* delims, const wchar_t* value);
    [[nodiscard]] KVLIB_API static bool dxg_cnthdel(wchar_t** text, int n, const wchar_t* delims);
    // Checks the snapshot's outer structure and finds $HANDSEED (HANDSEED, rb5HANDSEEDrow, bFULLDXF,
    // bHEADER; with a link record also HANDSEEDDWG). Reports go to msgs when given, else are printed.
    [[nodiscard]] KVLIB_API static bool dxg_header(const IRbl* rows, const IRbl* cols, const IRbl* link, bool complete,
                                     CStringArray* msgs = nullptr);
    // Collects the ids of the wanted kinds (mask; options 0x80 groups 320-329, 0x100 named rows,
    // 0x10000 report missing keys, 0x20000 the rows' kinds without naming rows and 0x40000 the rows'
    // widths: kvdwg::scannedRowKinds, kvdwg::scannedRowWidths) into the id tables; hardSoft 1 keeps
    // hard, 2 soft references only. Null rows empty the tables. False when cancelled.
    [[nodiscard]] KVLIB_API static bool dxg_IDs(const IRbl* rows, IDFLAG mask, int hardSoft, CStringArray* msgs = nullptr,
                                  const wchar_t* progress = nullptr);
    // Position in aigsALL / aigsHANDLE of the object handle record of an id, or -1.
    KVLIB_API static int isearchALL(unsigned __int64 id);
    KVLIB_API static int isearchALL(const wchar_t* handle);
    KVLIB_API static int isearchHANDLE(unsigned __int64 id, bool unused);
    KVLIB_API static int isearchHANDLE(const wchar_t* handle);
    // Row index of a key (handle or named key), or -1; row receives the row's chain.
    KVLIB_API static int nrsearchKEY(const wchar_t* key, bool flag = false, resbuf** row = nullptr);
    // Handle of a dictionary entry's object (dictionary 0: the root dictionary), or 0.
    KVLIB_API static unsigned __int64 dxg_dict(const wchar_t* name, unsigned __int64 dictionary,
                                               short* unused1 = nullptr, int* unused2 = nullptr, bool unused3 = false);
    // The ids of one row in ".ordinals" order with their codes and occurrences.
    [[nodiscard]] KVLIB_API static bool dxg_getIDs(CArray<unsigned __int64, unsigned __int64>& ids, CArray<short, short>& codes,
                                     CArray<int, int>& occurrences, const resbuf* row, const wchar_t* ordinals,
                                     IDFLAG mask, int hard, bool keepEmpty);
    // Handle of the object that owns an id, or 0.
    KVLIB_API static unsigned __int64 dxg_pwnd(unsigned __int64 id, CString* unused1, bool unused2 = false);
    // Appends the ids that the object owns.
    KVLIB_API static bool dxg_pwnd(unsigned __int64 id, CArray<unsigned __int64, unsigned __int64>* owned,
                                   bool unused = false);

    // Stores an id into a cell: hexadecimal text (element occurrence of a comma list) for text, else
    // the cell's 64-bit value with the handle type.
    [[nodiscard]] KVLIB_API static bool dxg_idset(resbuf* cell, unsigned __int64 id, short basicType, int occurrence);
    // Moves the selected ids (ids, or every id from threshold on) by offset, to 0 (bClear) or to
    // consecutive numbers from offset (bRenumber, references relinked), lists each change in msgs and,
    // unless bDryRun, stores them and writes the new handle seed. Offset 0 without clear or renumber
    // only lists the selection.
    [[nodiscard]] KVLIB_API static bool dxg_offset_handles(const CArray<unsigned __int64, unsigned __int64>& ids,
                                             unsigned __int64 threshold, __int64 offset, bool bClear, bool bRenumber,
                                             bool bDescribe, bool bDryRun, IDFLAG kinds, IRbl* props, unsigned int mode,
                                             CStringArray* msgs);
    // Writes a handle seed into the link record (group 5; group 6 emptied) and with bRow into the
    // $HANDSEED header row.
    KVLIB_API static void dxg_set_handseed(IRbl* props, const wchar_t* handseed, bool bRow);

    // Checks a snapshot: link values against $HANDSEED, references without an object (hard ones
    // fail), ids above $HANDSEED, and the nesting of section and block markers. bAssign clears the
    // dangling references and lists each one; bScanned: the column index and id tables are built.
    [[nodiscard]] KVLIB_API static bool dxg_audit(IRbl* rows, IRbl* cols, const IRbl* props, bool bAssign, CStringArray* msgs,
                                    bool bScanned, bool bQuiet);

private:
    // Order of two aGOID positions (-1: the search key): id, then kind's low bits, then position.
    KVLIB_API static int dxg_GOIDcmp(int a, int b);

public:
    // ---- end engine core ----

    // ---- Column index of the current grid -----------------------------------------------------------
    KVLIB_API static CMap<CString, LPCWSTR, int, int> msciCOLUMNS; // column name to 0-based position
    KVLIB_API static CStringArray asCOLUMNS;                       // column names by position
    KVLIB_API static CArray<short, short> adxCOLUMNS;              // group code by position (-1 special)
    KVLIB_API static CArray<unsigned int, unsigned int> adxnCOLUMNS; // occurrence of the code by position
    KVLIB_API static bool bcCOLUMNS;                               // no group code has more than one column

    // ---- Id tables of the current snapshot --------------------------------------------------------
    KVLIB_API static CArray<GOID, const GOID&> aGOID;              // every id occurrence, in scan order
    KVLIB_API static CArray<int, int> aigsALL;                     // positions in aGOID, sorted by id and kind
    KVLIB_API static CArray<int, int> aigsHANDLE;                  // positions of the objects' own handles
    KVLIB_API static CArray<GNAMED, const GNAMED&> aGNAMED;        // rows known by a name
    KVLIB_API static CArray<const rblist*, const rblist*> arblROWS; // row node by row index
    KVLIB_API static ROWNUMBERS mrbiROWNUM; // row chain to row index
    KVLIB_API static CStringArray asSECTION;                       // per row, upper-case path of its place
    KVLIB_API static CMap<int, int, CString, LPCWSTR> misCLASS;    // class number (500 up) to class name
    KVLIB_API static GKEYS sGKEYS;                                 // root dictionary, $HANDSEED, largest id
    KVLIB_API static CMap<CString, LPCWSTR, CString, LPCWSTR> mssBlockRenamedMerge; // new to old block name

    // ---- Structure check and handle seeds ---------------------------------------------------------
    KVLIB_API static CString HANDSEED;                             // the snapshot's $HANDSEED (hexadecimal)
    KVLIB_API static CString HANDSEEDDWG;                          // the drawing's own seed, from the link
    KVLIB_API static resbuf* rb5HANDSEEDrow;                       // header row holding $HANDSEED (borrowed)
    KVLIB_API static bool bFULLDXF;                                // last checked snapshot ends with EOF
    KVLIB_API static bool bHEADER;                                 // last checked snapshot begins with HEADER

    // ---- Writing a grid back to a drawing ---------------------------------------------------------
    // Clients only read these two; the engine sets them in update and clears them in clearData.
    KVLIB_API static const IRbl* m_prblDXF;                        // rows being written (during update)
    KVLIB_API static const IRbl* m_prblDXFCols;                    // their column list
    KVLIB_API static CStringArray m_asDXF;                         // DXF lines produced
    KVLIB_API static IRbl* m_prblPreviewUpdate;                    // preview tables, set by the drawing agent
    KVLIB_API static IRbl* m_prblPreviewAppend;
    KVLIB_API static IRbl* m_prblPreviewDelete;
    KVLIB_API static IRbl* m_prblPreviewCols;
    KVLIB_API static IRbl m_rblGhostCols;                          // grid columns the base snapshot lacks
    KVLIB_API static CString m_sDrawingFile;                       // patch header file names
    KVLIB_API static CString m_sGridFile;
    KVLIB_API static CString m_sBaseFile;
    KVLIB_API static CDocument* m_pDoc;                            // the grid document being written
    KVLIB_API static CiMoxelAgent* m_pAgent;                       // the drawing agent, set by itself

    // ---- Patches and merges -----------------------------------------------------------------------
    KVLIB_API static CStringArray* m_pasCmd;                       // receives a written patch (caller's array)
    KVLIB_API static CMap<CString, LPCWSTR, CString, LPCWSTR> mssBlockRenamedPatch; // old to new block name
    KVLIB_API static unsigned short m_fui;                         // bit 0: merge although no entity changes
    KVLIB_API static bool bHandlesHard;                            // handle listing: hard pointers and owners only

    // ---- Conversion and AutoCAD -------------------------------------------------------------------
    KVLIB_API static bool m_bR12;                                  // write Release 12 DXF
    KVLIB_API static bool bAcDxAudit;                              // the console script audits first
    KVLIB_API static bool m_bproxyGraphics;                        // proxy graphics in DXF in and out
    KVLIB_API static KvRx* m_pdx;                                  // drawing database library, once loaded
    KVLIB_API static CString sDocDefaultPath;                      // folder when a working folder is unusable

    // ---- Settings ---------------------------------------------------------------------------------
    KVLIB_API static CString sAcExe;
    KVLIB_API static CString sAcCoreExe;
    KVLIB_API static CString sAcViewExe;
    KVLIB_API static CString sAcProd;
    KVLIB_API static CString sAcProfile;
    KVLIB_API static CString sAcDemandload;
    KVLIB_API static CString sKvHistoryDocs;
    KVLIB_API static CString sKvWorkshareDocs;
    KVLIB_API static CString sKvCentrals;
    KVLIB_API static CString sKvLocalCache;
    KVLIB_API static int bDbx;
    KVLIB_API static int fKvDev;
    KVLIB_API static int nKvDotDxDays;
    KVLIB_API static int iAcCoreVer;
    KVLIB_API static int fSyncFlag;

    // ---- Account and repositories -----------------------------------------------------------------
    // Defined with the account record's own sources.
    KVLIB_API static struct ACCOUNT ACCOUNT;                       // the signed-in user's account record
    KVLIB_API static CString m_sUrlNext;                           // workshare whose invitation was accepted
    KVLIB_API static CString m_sPwNext;                            // its password, offered once

    // ---- Git engine, repositories, credentials and the account request ----------------------------
    // Loads korvane-git.dll beside the program once and stores its operation table in *slot; true at
    // once when the slot is set. Reports a missing or unloadable DLL in a box.
    [[nodiscard]] KVLIB_API static bool LoadGitEngine(KvGit** slot);
    // Creates a local repository (no central) with its identity, ignore and attribute files, or a
    // central bare repository and pushes the local one to it. False with *message set (init and
    // configuration failures) or after printing (push failure).
    [[nodiscard]] KVLIB_API static bool InitRepository(KvGit* git, const wchar_t* repository, const CString& tracked,
                                         CString& message, const wchar_t* central);
    // Prints the engine's last failure as "%S (error=%d)"; false when there is none.
    KVLIB_API static bool PrintGitError(KvGit* git);
    // Progress of a fetch: not shown, always 0 (go on).
    KVLIB_API static int GitProgressCallback(const char* text, int length);
    // Whether the central is a whole entry of the signed-in account's workshare list; *next is set
    // (never cleared) when it is the just-accepted invitation's address.
    KVLIB_API static bool IsWorkshareMember(const CString& central, bool* next);
    // The address as messages and logs show it: any "user[:password]@" part removed.
    KVLIB_API static CString DisplayUrl(const wchar_t* central);
    // The engine's credential callback: remembered credentials, an invitation's password or the
    // sign-in dialog. 0 with *user and *password (new C run-time strings), 1 none, -1 cancelled.
    KVLIB_API static int RemoteCredentialCallback(int attempt, const char* url, const char* userFromUrl, char** user,
                                                  char** password);
    // Refreshes the account record from the account profile service (once a day unless forced) and
    // merges the administrator's folders into sKvCentrals; *hasAid tells whether an account id exists.
    KVLIB_API static bool Teams(bool force, bool prompt, bool* hasAid);
    // One GET over WinINet with connect and transfer time-outs; true only for status 200 with the
    // body read. port 0 means 443.
    [[nodiscard]] KVLIB_API static bool HttpGet(const wchar_t* host, const wchar_t* pathAndQuery, CStringA* body, int port,
                                  bool secure, int* status, unsigned int* error);
    // Reads the profile service's reply (answered with status at time now) into ACCOUNT and stores
    // it; false, with the account unchanged, when a required key is missing or a value holds a tab or
    // a zero byte (the stored record could not carry it).
    KVLIB_API static bool StoreProfileReply(const CStringA& reply, int status, __int64 now);
    // One value of the profile reply (a quoted text or a bare value up to ',' or '}').
    KVLIB_API static bool ProfileValueReader(const CStringA& reply, const char* key, CStringA* value);
    // Merges an incoming ';'-list into the target (or replaces it); true when the target changed.
    KVLIB_API static bool MergeProfileList(CStringA* target, const CStringA& incoming, bool replace);
    // The machine's "MachineGuid", empty when it cannot be read.
    KVLIB_API static CStringA GetMachineGuid();

    // ---- History and blob ids -----------------------------------------------------------------------
    // The commits of a project repository, newest first: per commit its local date text, its time
    // shifted by its zone, "author<TAB>message" and a new UFILES list of its files (blob id in the
    // entries' id field; null for none; the caller frees each with uReleaseFileNames). Each output may
    // be null. A display name asks for the project's own line of commits and names it in messages.
    // False after one message.
    [[nodiscard]] KVLIB_API static bool history(const wchar_t* repository, CArray<UFILES*, UFILES*>* files,
                                  CStringArray* dates, CArray<__int64, __int64>* times, CStringArray* texts,
                                  const wchar_t* name);
    // Writes the historic version of a history entry to a file (an existing one is recycled or
    // removed first); the engine must be loaded already. False after one message.
    [[nodiscard]] KVLIB_API static bool history_blob(const wchar_t* repository, const wchar_t* output, const UFILES* entry,
                                       bool recycle);
    // The git blob id of a file; false when the engine cannot be loaded or the file not read.
    [[nodiscard]] KVLIB_API static bool hashfile(unsigned char id[20], const wchar_t* path);

    // ---- Workshare sync -------------------------------------------------------------------------------
    // The file entries "file;tracked folder[;central]" of the project items (first item the header),
    // sorted without duplicates. False when the items have no header.
    [[nodiscard]] KVLIB_API static bool sync_dc_getfiles(CStringArray& entries, const CStringArray& items);
    // Every file now in one project repository (or, without one and unless projectOnly, in every
    // tracked project's); leftover safety copies are deleted.
    [[nodiscard]] KVLIB_API static bool sync_kv_getfiles(CStringArray& files, const CString* repository, bool projectOnly);
    // Brings the central's changes in, copies and commits the user's changes and shares them. 0 stopped
    // or failed, 2 the repository files could not be listed, 7 conflicts with the workshare,
    // syncIncomplete when files were left out (failed copies, updates waiting for files in use), else
    // the central pass result (1 to 6). *changed: entries that were not unchanged.
    static constexpr int syncIncomplete = 8;
    [[nodiscard]] KVLIB_API static int sync(CStringArray& entries, CStringArray& repoFiles, bool single, bool unused,
                              const wchar_t* comment, CStringArray& items, void (*progress)(int, const wchar_t*),
                              int* changed);

    // ---- AutoCAD installations, registration and settings -----------------------------------------
    // Local-machine key of the AutoCAD release installed in the folder of path (null: of sAcCoreExe),
    // "\LocalMachine\SOFTWARE\Autodesk\AutoCAD\<release>\<product>\"; *release gets the release
    // key. Empty (release untouched) when the folder is no AutoCAD installation.
    KVLIB_API static CString GetAcadHKLM(const wchar_t* path = nullptr, CString* release = nullptr);
    // Major release number of that installation (25), or major * 100 + minor when combined (2501);
    // 0 when none (the minor is then untouched).
    KVLIB_API static int GetAcadVersion(const wchar_t* path = nullptr, int* minor = nullptr, bool combined = false);
    // The release (key "R25.0" or year "2025") is installed, and so is the product (code "C3D").
    KVLIB_API static bool IsAcadProdInstalled(const wchar_t* release, const wchar_t* product);
    // Registers the AutoCAD plug-in with every installed release whose korvane<NN>.arx lies beside the
    // running program (reg), or removes the registration; false when a registry write failed.
    [[nodiscard]] KVLIB_API static bool Register(bool reg);
    // Loads the settings of the profile section "DxSettings" with defaults found from the installed
    // programs; a non-zero flag prefers CMS IntelliCAD and ODA File Converter during the search.
    KVLIB_API static void LoadStdProfileSettings(int flag);
    // Writes the settings (save) and the account record (user id set or saveAccount), then forgets
    // the cached DXF export and loads everything again.
    KVLIB_API static void settingsChanged(bool save, bool saveAccount);
    // The account id the AutoCAD plug-in hands over (UTF-8): another user's id clears the account
    // record first; an id given to an account without one is written back with the settings.
    KVLIB_API static void takeAccountId(const CStringA& aid);
    // Recycles one working folder not written to for nKvDotDxDays days (all: every one); true when
    // the call did some work.
    KVLIB_API static bool DotDxCleanup(bool all, bool ask);

    // ---- DWG and DXF conversion ---------------------------------------------------------------------
    // Exports a drawing to DXF (*dxf: in the DXF to write, out the DXF written; empty: the drawing's
    // working-folder DXF) through the drawing library or a script run, and learns its handle seed.
    [[nodiscard]] KVLIB_API static bool dxfout(const CString& drawing, CString* dxf);
    // Reads a DXF and, with a drawing path, saves it as that drawing, keeping the replaced drawing as
    // its backup (".bak" with bak, else ".kv.bak"); a failure leaves both as they were. *status: 5100
    // clean, 62 ignored data, -5001 errors, -5002 run failed, -5003 log unreadable or library missing,
    // else the library's status. *error: UTF-8.
    [[nodiscard]] KVLIB_API static bool dxfin(const wchar_t* dxf, const wchar_t* drawing, int* status, CStringA* error, bool bak);
    // Shows a drawing in AutoCAD (inAcad) or the viewer; false when the program could not be started.
    [[nodiscard]] KVLIB_API static bool viewdrawing(const CString& drawing, bool inAcad);
    // Writes the drawing's script (base name: baseName, else the drawing's) that opens the drawing
    // (unless onCommandLine) and runs body, and starts AutoCAD on it for the user.
    [[nodiscard]] KVLIB_API static bool acad(const wchar_t* drawing, const wchar_t* body, const wchar_t* baseName,
                               bool onCommandLine);

    // ---- Patch header, filters and dictionary entries ---------------------------------------------
    // Reads the header of a DWP patch (its first 12 lines at most) into *info, which is reset first.
    // True when the header is usable: version line, summary, "(drawing)" as the first path line and a
    // base after it; with bCheckHandseeds also mergeable (handseeds present, base not above patch,
    // status not "incompatible"). Refusals leave their message in info->sError; only the handseed
    // refusals are printed, and not with bQuiet. bRequireStatus refuses a header without status line.
    [[nodiscard]] KVLIB_API static bool patchProperties(const CStringArray& lines, PATCHINFO* info, bool bCheckHandseeds, bool bQuiet,
                                          bool bRequireStatus);

    // ---- Patch reader -------------------------------------------------------------------------------
    // Finds the lines that begin the delete, append, update and eof blocks and the $HANDSEED record
    // (the last of each wins; an index not found keeps the caller's value, normally -1). False with
    // error set when a KEY breaks the length rule or the markers are missing or out of order.
    [[nodiscard]] KVLIB_API static bool patchIndex(const CStringArray& lines, int& iDelete, int& iAppend, int& iUpdate, int& iEof,
                                     int& iHandseed, CString& error);
    // Appends the records of the update, delete and append blocks to the parallel arrays (never
    // emptied here). False with error set at the first unreadable line; the chains read so far stay
    // in the arrays and the caller frees them with rbrel.
    [[nodiscard]] KVLIB_API static bool patchRead(const CStringArray& lines, const int& iDelete, const int& iAppend,
                                    const int& iUpdate, const int& iEof, CString& error, CArray<int>& updateLines,
                                    CArray<resbuf*>& updateRows, CStringArray& updateKeys, CStringArray& updateRemoved,
                                    CStringArray& updateCodes, CStringArray& updateNote1, CStringArray& updateNote2,
                                    CArray<int>& deleteLines, CArray<resbuf*>& appendRows, CArray<int>& appendLines,
                                    CStringArray& appendSections);

    // ---- Conflict listing ---------------------------------------------------------------------------
    // Compares a patch with the merge-base patch of the same base and appends to *mergePatch the merge
    // patch: the patch with every record that meets the other side turned into a mark line, the counts
    // in its status line and the other side's path line in the role "(merge)" (bMerge) or "(rebase)".
    // With force the user may force past status issues (*force then set). summary: "%d hard
    // conflicts." or "No hard conflicts". 2 hard conflicts marked, 1 none, 0 failed, -1 declined.
    [[nodiscard]] KVLIB_API static int conflicts(CStringArray* mergePatch, const CStringArray& patch, const CStringArray& mergeBase,
                                   bool bMerge, bool* force, CString* summary);

    // ---- Merge ---------------------------------------------------------------------------------------
    // Applies a DWP patch to a copy of the base grid: rows, cols and props receive the merged grid; msgs
    // (may be null) the header failure and the final audit lines. 1 merged and clean; 0 failed (outputs
    // empty) or not clean (the merged grid left for review); -1 the user declined to force a patch
    // whose status reports issues.
    [[nodiscard]] KVLIB_API static int merge(IRbl* rows, IRbl* cols, IRbl* props, const CStringArray& patch, const IRbl& baseRows,
                               const IRbl& baseCols, const IRbl& baseProps, CStringArray* msgs);
    // Reads the patch and the merge-base patch, lets the conflict listing build the merge patch, merges
    // it into the base and has the drawing agent write the drawing. mergePatch (may be null) receives the
    // merge patch lines. 1 written, 0 not written, -1 declined in the conflict listing.
    [[nodiscard]] KVLIB_API static int merge_dxg(const wchar_t* drawing, const wchar_t* patchFile, const wchar_t* mergeBaseFile,
                                   const IRbl& baseRows, const IRbl& baseCols, const IRbl& baseProps, bool bForce,
                                   bool bMerge, CStringArray* mergePatch, const wchar_t* mergeName);

    // ---- Ordinals lists ----------------------------------------------------------------------------
    // The field of occurrence n (0-based) of code in a comma list, or null; length gets its length
    // (0 when not found), index its field position (-1). The flag has no effect.
    KVLIB_API static const wchar_t* sdxfnspn(const wchar_t* list, short code, int n, int* length = nullptr,
                                             int* index = nullptr, bool flag = false);
    // Inserts code as field position (0-based); out of range appends it. Always true.
    KVLIB_API static bool sdxfadd(CString* list, short code, int position);
    // Removes occurrence n (1-based) of code; true also when there is none.
    KVLIB_API static bool sdxfremove(CString* list, short code, int n);

    // ---- Resolve information -----------------------------------------------------------------------
    // What the history shows about a patch file before a resolve: dbmod, header error, status, number
    // of changes, and when given the conflict counts, the changed objects (reads the whole file), a
    // difficulty score and a proxy warning. False without a usable header, summary or blocks.
    [[nodiscard]] KVLIB_API static bool patch_resolve_info(const wchar_t* path, int* dbmod, CString* error, int* changes,
                                             CString* status, int* reviewConflicts, int* hardConflicts, int* objects,
                                             int* difficulty, CString* warning);

    // ---- Patch writer -------------------------------------------------------------------------------
    // Writes the DWP patch from the base to the drawing into *m_pasCmd (lines appended) from the tables
    // that alignForUpdate made: per base row its update row (differing values, base layout) and its
    // drawing row (null: deleted); per appended drawing row its append row and its drawing row. False,
    // after reporting and with nothing written, when a check fails. Inputs that do not agree (array
    // lengths, a drawing row that is not a row of drawingRows) throw the invalid-argument exception.
    [[nodiscard]] KVLIB_API static bool patch(const IRbl& rowsUpdate, const IRbl& rowsAppend, const IRbl& baseRows,
                                const IRbl& baseCols, const IRbl& baseProps, const CArray<int, int>& keysDrawing,
                                const CArray<int, int>& keysBase,
                                const CArray<const resbuf*, const resbuf*>& matchDrawing,
                                const CArray<const resbuf*, const resbuf*>& matchAppend, const IRbl& drawingRows,
                                const IRbl& drawingCols, const IRbl& drawingProps);
    // Validates the drawing and its base, aligns them (the base's columns and rows are extended) and
    // writes the patch between them into *m_pasCmd; false after reporting.
    [[nodiscard]] KVLIB_API static bool patch_dxg(IRbl& baseRows, IRbl& baseCols, const IRbl& baseProps, IRbl& drawingRows,
                                    IRbl& drawingCols, const IRbl& drawingProps);

    // ---- DXF output of a snapshot grid ---------------------------------------------------------------
    // The DXF lines of the rows in their ".ordinals" order into the empty out; false after reporting,
    // with out emptied again.
    KVLIB_API static bool dataDxfLines(CStringArray* out, const IRbl* rows, const IRbl* cols);
    // Resolves an ordinals text into (column, value number) pairs appended to columns and values, with
    // the use count per column in counts; the last resolution is reused for an equal text.
    KVLIB_API static bool dxfgco(CArray<int, int>& columns, CArray<int, int>& values, CArray<int, int>& counts,
                                 const CArray<short, short>& codes, const wchar_t* ordinals);
    // Appends the value lines of value n (1-based) of a cell of group code.
    KVLIB_API static bool dxStringChunk(CStringArray* lines, const resbuf* cell, short code, int n);
    // Brings the column ids and ordinals into shape and, with rekey, recomputes every row's ".key";
    // false when a column problem was reported.
    [[nodiscard]] KVLIB_API static bool prepareGridForWrite(IRbl* rows, IRbl* cols, bool rekey);
    // Position of the first column named as desc (case ignored), or -1.
    KVLIB_API static int matchColumn(const IRb& desc, const IRbl* cols);
    // Fills map with the position in b of each column of a (-1: none); the number found.
    KVLIB_API static int matchColumns(CArray<int, int>* map, const IRbl* a, const IRbl* b);
    // Re-lays a source row into the target layout; the map is filled on first use and reused.
    KVLIB_API static bool mergerow(IRb* result, const IRbl* targetCols, const IRb& source, const IRbl* sourceCols,
                                   CArray<int, int>* map);

    // ---- Updating a drawing from a grid --------------------------------------------------------------
    // Writes, previews or patches a grid against its drawing in the mode of CiMoxelEngine::m_fUpdateType
    // (1, 4, 5, 6: DXF lines into m_asDXF; 2: the preview tables; 3: the patch into *m_pasCmd). False
    // after reporting; m_asDXF then holds no partial drawing.
    [[nodiscard]] KVLIB_API static bool update(IRbl* rows, const IRbl& cols, const IRbl& link);
    // update for a writer of the file itself: a write's DXF goes into *dxfBytes as the file's bytes
    // (every line in the drawing's encoding, ended by CR LF; kvdwg::dxfGridBytes) with its line count
    // in *dxfLines, instead of the lines into m_asDXF. A character the encoding cannot hold fails the
    // call as dxfFileBytes reports it; *dxfBytes is then empty.
    [[nodiscard]] KVLIB_API static bool update(IRbl* rows, const IRbl& cols, const IRbl& link, std::string* dxfBytes,
                                               int* dxfLines);
    // Fills the preview tables (columns, changed rows with the grid's keys, deleted and appended rows)
    // from an alignment. Always true.
    [[nodiscard]] KVLIB_API static bool updatePreview(const IRbl& rowsUpdate, const IRbl& rowsAppend, const IRbl& baseRows,
                                        const IRbl& baseCols, const CArray<int, int>& gridKeys,
                                        const CArray<int, int>& baseKeys,
                                        const CArray<const resbuf*, const resbuf*>& matchUpdate);

    // ---- Loading a base snapshot ----------------------------------------------------------------------
    // Fills rows and columns (and props when given) from a ".kvg"/".dxg" snapshot or a ".dxf" file (read
    // by the agent). checkSections compares the snapshot's section selection with the link's; prepare
    // re-keys it for writing. False after reporting.
    [[nodiscard]] KVLIB_API static bool dataload(const CString& path, const CString& name, IRbl* rows, IRbl* cols, IRbl* props,
                                   const IRbl* link, bool checkSections, bool prepare);

protected:
    // ---- Update internals -----------------------------------------------------------------------------
    // Key column positions of list A and of list B: A's Key Column columns, else the ordinal-0 columns
    // of both. False when A has none or the two lists differ in length.
    KVLIB_API static bool chooseKeys(CArray<int, int>* keysA, CArray<int, int>* keysB, const IRbl& colsA,
                                     const IRbl& colsB);
    // Collects the grid columns the base lacks (by name, ordinal -1) behind a copy of the base columns
    // in m_rblGhostCols, and reports them. Always true.
    [[nodiscard]] KVLIB_API static bool addColumns(const IRbl& baseCols, const IRbl& gridCols);
    // Extends rows and columns by the ghost columns (the data engine's ghostData with m_rblGhostCols).
    KVLIB_API static bool ghostData(IRbl* rows, IRbl* cols);
    // Aligns the grid with the base by their keys: per base row its update row (base layout, only the
    // values that differ, combined cells reduced to their changed fields) and its grid row (null:
    // deleted); per unmatched grid row its append row and grid row. Base rows in the handle range the
    // DXF conversion made match nothing. The base keys are restored before it returns. False after
    // reporting.
    [[nodiscard]] KVLIB_API static bool alignForUpdate(IRbl* rowsUpdate, CArray<const resbuf*, const resbuf*>* matchUpdate,
                                         IRbl* rowsAppend, CArray<const resbuf*, const resbuf*>* matchAppend,
                                         const IRbl& gridRows, const IRbl& gridCols, const IRbl& gridLink,
                                         const CArray<int, int>& gridKeys, const IRbl& baseRows, const IRbl& baseCols,
                                         const IRbl& baseLink, const CArray<int, int>& baseKeys);
    // Joins a grid of whole sections, tables or blocks into its template (the complete drawing), which
    // is changed in place; false after reporting.
    [[nodiscard]] KVLIB_API static bool dxfApplyTemplate(IRbl* templateRows, IRbl* templateCols, const IRbl& gridRows,
                                           const IRbl& gridCols, const IRbl& link, const CArray<int, int>& gridKeys,
                                           const CArray<int, int>& templateKeys);

protected:
    KVLIB_API static KvGit* m_pgit;                                // git engine, once loaded
    KVLIB_API static CString GetProfileCurrent_key;                // AutoCAD profiles key last read

    // ---- AutoCAD profiles ---------------------------------------------------------------------------
    // Per-user "Profiles\" (or "FixedProfile\") key of the release and product in use, or empty.
    KVLIB_API static CString GetProfileKey(bool fixed);
    // Name of AutoCAD's current profile, or empty; remembers the profiles key in GetProfileCurrent_key.
    KVLIB_API static CString GetProfileCurrent();
    // Key of the scripting profile (sAcProfile, else the current one), or empty.
    KVLIB_API static CString GetDxProfileKey();
    // sAcCoreExe names AutoCAD's core console.
    KVLIB_API static bool isacc();
    // Writes "ARXDemandLoad" (and with full the quiet settings) into the scripting profile; the
    // previous value, -1 without an initialised profile or on a failed write, -2 for an invalid setting.
    KVLIB_API static short SetDemandload(bool full);
    // Switches AutoCAD's file dialogs on when they are off; true when "FileDialog" was not 1.
    KVLIB_API static bool SetFiledia();
    // Sets the log file mode (and with a non-empty *path the log folder); previous mode, -1 without
    // a profile; *path receives the previous folder.
    KVLIB_API static short SetLogFileMode(int mode, CString* path);
    // Makes profile AutoCAD's current one; false for an empty name or when it could not be written.
    [[nodiscard]] KVLIB_API static bool SetProfile(const CString& profile);

    // ---- Running AutoCAD ----------------------------------------------------------------------------
    // Runs sAcCoreExe on a script under the scripting profile and waits for the wait file (or the
    // console's window, or the user); the log is put in place. False when refused or cancelled.
    [[nodiscard]] KVLIB_API static bool accore(const wchar_t* drawing, const wchar_t* script, const wchar_t* waitFile,
                                 const wchar_t* logFile, bool open);
    // Starts AutoCAD (sAcExe) on a script under the user's own profile; true when it was started.
    KVLIB_API static bool acuser(const wchar_t* drawing, const wchar_t* script, bool onCommandLine);
    // Puts AutoCAD's newest log "<base>_*" of the expected log's folder at the expected path (the
    // others to the recycle bin); true when the log is there.
    KVLIB_API static bool logwrangler(const wchar_t* log);

    // ---- Drawing library ----------------------------------------------------------------------------
    // Loads and initialises korvane-lib<NN>.dll for sAcCoreExe once per process.
    [[nodiscard]] KVLIB_API static bool dbxLoad();
    // Ends a use; true only when the library agreed to be freed (it never does).
    KVLIB_API static bool dbxUnload();
    // DXF to drawing (drawing null: read only) through the library; status and error name as dxfin.
    [[nodiscard]] KVLIB_API static bool dxfin_dbx(const wchar_t* dxf, const wchar_t* drawing, const wchar_t* backup, int* status,
                                    CStringA* error, bool tempDxf, bool rename);
    // Drawing to DXF through the library; the handle seeds before and after go to CiDxRepo.
    [[nodiscard]] KVLIB_API static bool dxfout_dbx(const CString& drawing, const CString& dxf);

private:
    CiMoxelDwgEngine() = delete;
};
