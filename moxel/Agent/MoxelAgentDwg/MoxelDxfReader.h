// The drawing agent's DXF reader: an ASCII DXF file becomes a snapshot grid (one row per DXF object,
// one column per group code and repetition, plus ".bookmark", ".key" and ".ordinals").
//
// The reader works in three passes over the file's content: a scan that turns line pairs into items,
// a column pass that finds the objects, applies the section selector and derives the columns, and a
// row pass that builds one row per selected object. Its options and the drawing facts it gathers are
// module state (one copy per process, user-interface thread only); they become members of the agent
// object when it is built, so the names stay those of the agent. DataLoadDxfFile reads with options
// and facts of its own, so that several files may be read at once on threads of their own.
#pragma once

#include "kvafx.h"
#include "irbl.h"

#ifdef KVAGENTDWG_BUILD
#define KVAGENTDWG_API __declspec(dllexport)
#else
#define KVAGENTDWG_API __declspec(dllimport)
#endif

class KVAGENTDWG_API CiMoxelDxfReader {
public:
    // ---- Reader options (copied from a link record by linkGetSettings) --------------------------
    static CString m_sDxfSections;          // section selector, e.g. TABLES(LAYER),BLOCKS,ENTITIES
    static unsigned __int64 m_iPatchFlag;   // patch writer options (not read by the reader)
    static unsigned __int64 m_iCleanupFlag; // bits 8-11: precision + 1; 0x1000 binary rounding; 4 proxies
    static bool m_bDxfOrdinals;             // keep each row's DXF group order (".ordinals")
    static bool m_bProxyGraphics;           // include proxy graphics (drawing export only)
    static bool m_bCombine310;              // join repeated binary chunks (310-319) into one cell
    static bool m_bCombine320;              // join repeated handles (320-369) into one cell
    static bool m_bCombineAll;              // join every repeated group code into one cell
    static bool m_bCombineR12;              // release 12 compatible snapshots
    static bool m_bCombinePoints;           // X, Y, Z codes read as one point cell
    static bool m_bVerbatim;                // keep the file's text of reals whose printed form differs

    // ---- Drawing facts of the last read -------------------------------------------------------
    static CString m_sHandseed;             // $HANDSEED (group 5)
    static int m_iLUnits;                   // $LUNITS (group 70)
    static int m_iInsUnits;                 // $INSUNITS (group 70)
    static CString m_sClasses;              // group 1 of every CLASS, joined by ","
    static bool m_bComplete;                // an EOF object was seen or the last object was ENDSEC
    static CString m_sAcadVer;              // $ACADVER, empty when the file has none
    static UINT m_nCodePage;                // code page of non-UTF-8 text ($DWGCODEPAGE, default 1252)

    // The file the reader opens (the agent's current file).
    static CString m_sCurrentFile;

    // Copies the reader options of a link record (groups 300, 160, 161, 292-299) into the module
    // state, taking the command line's selector, cleanup flags and handle seeds first. Always true.
    static bool linkGetSettings(IRb* link);
    // Resets every option to the default of a new link and empties the facts and the verbatim store.
    static void resetSettings();

    // Reads the current file. On success the rows list takes the rows, the columns list (expected
    // empty) the columns and the link record (when given) the drawing facts: true. After a failure of
    // the column or row pass the lists hold the two-column fallback form; after a failure to open or
    // scan nothing is changed. False on every failure, which is reported.
    static bool DataLoadDxf(IRbl* rows, IRbl* columns, IRb* link);
    // The same for the file at path with the options the link record holds (taken as linkGetSettings
    // takes them), read into options and facts of the call's own: reads of several files may run at
    // once, each on its own thread. When it ends, the module's options, facts and current file are
    // this read's, as after resetSettings, linkGetSettings and DataLoadDxf.
    static bool DataLoadDxfFile(const wchar_t* path, IRbl* rows, IRbl* columns, IRb* link);

    // Opens the file for byte reading; asks to retry while access is denied; false after reporting.
    static bool openDxf(CStdioFile* file, const wchar_t* path);
    // Reads one line (without its line end) decoded to text; false at the end of the file or at a
    // zero byte (dxfZeroByte() then tells which).
    static bool dxfReadLine(CStdioFile* file, CString* line);
    static bool dxfZeroByte();
    // Scans the whole file into items with the line number of each; false after reporting.
    static bool DxfScan(CStdioFile& file, IRbl* items, CUIntArray* lines);
    // Finds the objects, applies the selector and makes the columns; false after storing the
    // failure as the engine's delayed error.
    static bool DxfCalcColumns(const IRbl& items, IRbl* columns, const CUIntArray& lines, CUIntArray* objectEnds,
                               CUIntArray* objectStarts, CStringArray* objectNames);
    // True when the object that begins at this item node is selected by the selector.
    static bool dxfSelected(const rblist* object, const wchar_t* section, const wchar_t* table);
    // One row per object range; false after reporting. The items stay as they are.
    static bool DxfGroupEntities(IRbl* rows, const IRbl& items, IRbl& columns, const CUIntArray& lines,
                                 const CUIntArray& objectEnds, const CUIntArray& objectStarts,
                                 const CStringArray& objectNames);
    // The same, using the items up: each becomes its cell or is freed as the pass goes by, so that
    // no value is copied. The list is empty afterwards, whatever the result.
    static bool DxfGroupEntities(IRbl* rows, IRbl&& items, IRbl& columns, const CUIntArray& lines,
                                 const CUIntArray& objectEnds, const CUIntArray& objectStarts,
                                 const CStringArray& objectNames);
    // Joins an item into the cell at a row position with the code's delimiter; false after reporting.
    static bool DxfCombineChunks(IRb* row, int column, const resbuf* item, short code);
    // Copies an item's value into a (void) cell, typed for the grid.
    static void dxfcopytogrid(resbuf* cell, const resbuf* item);
    // Clears the spare bits of a proxy object's graphics; false (reported) when counts do not match.
    static bool dxfEntityClean(resbuf* row, const wchar_t* type, const IRbl* columns);
    // Rounds a real by the cleanup flags' precision (see the source); true when it changed.
    static bool dxRound(resbuf* value, const CString& text, int flags);
    // Keeps the text read for a value whose printed form differs (true); with no value, reports and
    // empties the store (true).
    static bool dxVerbatimStash(const resbuf* value, const CString& text);
    // Number of values in the verbatim store.
    static int dxVerbatimCount();
};
