// CiMoxelRblUtil: static operations on row tables and their column lists (one column description
// per row of the column list, each item a column property code and its value).
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "irb.h"
#include "irbl.h"
#include <oledb.h>
#include <unordered_map>

enum eUpdateFlag : int;

// The index of the first entry equal to value, or -1.
KVLIB_API int iaiFind(const CArray<int>& array, int value);
// Whether an entry equals value.
KVLIB_API bool iaibFind(const CArray<int>& array, int value);

class KVLIB_API CiMoxelRblUtil {
public:
    // One map entry per column: the position of the first other column with the same label
    // (case ignored), or -1; with skipIndexed a column carrying an Index other than -1 maps to -1.
    // Returns the number of entries that are not -1.
    static int ColumnMap(CArray<int>* map, const IRbl& columns, const IRbl& other, bool skipIndexed);
    // Appends every other column that no column maps to, without its Index; rows (may be null) get
    // one void cell per appended column.
    static void JoinColumns(IRbl* rows, IRbl* columns, const IRbl& other);
    // Every row as wide as the column list; labels and data names unique as asked. The first
    // duplicate is reported.
    static bool VerifyGrid(const IRbl& rows, const IRbl& columns, bool checkLabels, bool checkDataNames,
                           bool unused);
    // Ordinal (-1 absent), data name and data type of a column; true for a data column (type not 0).
    static bool ColumnDataInfo(long* ordinal, CString* name, DBTYPEENUM* type, const IRb& column,
                               eUpdateFlag mode);
    // Every data property of column equals other's first item of that code and other has no data
    // property that column lacks; ignoreOrdinal leaves the ordinal out.
    static bool ColumnDataEqual(const IRb& column, const IRb& other, bool ignoreOrdinal);
    // Every data column of columns with an ordinal other than 0 has a data-equal column of the same
    // ordinal in other, and other has as many such columns.
    static bool ColumnsDataEqual(const IRbl& columns, const IRbl& other);
    // Lists the data properties that the new columns change against the old ones (by data ordinal)
    // and the columns dropped; false when nothing changed, else whether the user agrees to alter the
    // table now (or, with the update mode's script bit, to write the SQL script). The change is also
    // written to the Results page and the log.
    [[nodiscard]] static bool ColumnDataAlterVerify(const IRbl& newColumns, const IRbl& oldColumns, const CString& table,
                                      eUpdateFlag mode);
    // The first data column whose data name equals name, case ignored.
    static bool ColumnDataInfoName(int* index, long* ordinal, DBTYPEENUM* type, const IRbl& columns,
                                   const wchar_t* name, eUpdateFlag mode);
    // The first data column whose ordinal item equals ordinal.
    static bool ColumnDataInfoOrd(int* index, CString* name, DBTYPEENUM* type, const IRbl& columns,
                                  long ordinal);
    // The data columns' positions in data-ordinal order (1, 2, 3 ..., then those without an ordinal
    // in column order) into positions (may be null); false after reporting bad ordinals, and false
    // without a message when there is no column to order.
    [[nodiscard]] static bool ColumnDataOrdinals(CUIntArray* positions, const IRbl& columns);

    // ---- Row comparison: settings read by rbcmp, set by each comparing operation at its start ----
    static CArray<int> aicompareCol;          // element positions forming the key, joined by "|"
    static bool bcompareCaseSensitive;        // texts compare with regard to case
    static bool bcompareReverse;              // descending order
    static bool bcompareBlankLast;            // ascending: a blank key sorts last
    static DBTYPEENUM ncompareColType;        // a numeric type compares keys as numbers
    static CMap<const resbuf*, const resbuf*, int, int>* pmapcompareRbToRow; // tie-break positions
    // Compares two rows by their key texts (a comparator for rblsort); tieBreak orders equal keys by
    // their positions in pmapcompareRbToRow when it is set.
    static int rbcmp(const resbuf* a, const resbuf* b, bool tieBreak);
    // Resets the settings (case-sensitive on, everything else off or empty).
    static void compareClear();
    // Sorts the rows by the element at one position; rows with equal keys keep their order.
    static void Sort(IRbl* rows, int position, DBTYPEENUM type, bool reverse, bool caseSensitive, bool blankLast);

    // ---- Join, collate and filter ----
    // Brings the source rows into rows: appended (append), or matched by the key positions (by row
    // number without keys) and copied into the matched rows cell by cell, with the unmatched source
    // rows appended (outer) and the unmatched rows removed (removeUnmatched). False, rows unchanged,
    // for an empty column list, a ragged source, unusable key lists (reported) or a cancel (Escape).
    [[nodiscard]] static bool Join(IRbl* rows, const IRbl& columns, const CArray<int>& keys, const IRbl& sourceRows,
                     const IRbl& sourceColumns, const CArray<int>& sourceKeys, bool caseSensitive,
                     bool ignoreBlanks, bool append, bool update, bool outer, bool removeUnmatched);
    // Rows whose key equals the row just before are deleted (remove) or blanked, and handed last
    // first to collected (may be null). cut is not read: the caller puts collected on the clipboard.
    static void Collate(IRbl* rows, int position, bool caseSensitive, IRbl* collected, bool cut, bool remove);
    // Rows whose cell at position does not match the text (equal, or containing it with partial) are
    // deleted or blanked and handed last first to collected (may be null); cut is not read.
    static void Filter(IRbl* rows, int position, const CString& text, bool caseSensitive, bool partial,
                       IRbl* collected, bool cut, bool remove);

    // ---- Cell selections and row blocks (cells: x column, y row, rows ascending) ----
    // Voids the selected cells (or their whole rows); resultTypesOnly keeps DXF-typed values. False,
    // nothing changed, after reporting a cell that names no row or element, or rows out of order.
    [[nodiscard]] static bool Clear(IRbl* rows, const CArray<CPoint>& cells, bool entireRow, bool resultTypesOnly);
    // Writes the block's non-blank cells into the selected cells row by row, then appends the block
    // rows left over. False, nothing changed, after reporting cells that name no row or are out of order.
    static bool Paste(IRbl* rows, const CArray<CPoint>& cells, const IRbl* block, bool entireRow);
    // Copies the selected cells (or their whole rows) into a block as wide as the grid, one block row
    // per selected row; blockCells gets each cell's place in the block, rowMap grid row -> block row.
    // False, the outputs empty, after reporting cells that name no row or are out of order.
    [[nodiscard]] static bool SelectRowData(IRbl* block, CArray<CPoint>* blockCells,
                              std::unordered_map<const resbuf*, const resbuf*>* rowMap, const IRbl& rows,
                              const CArray<CPoint>& cells, bool entireRow);
    // Rebuilds the selection row by row with its columns ascending: rows 0 to rowCount - 1, or the
    // selected rows for a negative rowCount.
    static void SelectExtendColumns(CArray<CPoint>* cells, int rowCount);
    // Adds a cell in row order unless it is selected already.
    static void selectcell(CArray<CPoint>* cells, const CPoint& cell);
    // Voids the column in every row (only rows above beforeRow when it is 0 or more); false after
    // reporting a negative column.
    static bool ClearColumn(IRbl* rows, int column, int beforeRow);
    // Voids every column that no cell names; false, nothing changed, after reporting a cell outside
    // the grid's width.
    [[nodiscard]] static bool ClearUnusedColumns(IRbl* rows, const CArray<CPoint>& cells);
    // Removes the blank columns (never column 0) from the rows and the column list; returns how many.
    static int ClearBlankColumns(IRbl* rows, IRbl* columns);

    // One void cell appended to every row; always true.
    [[nodiscard]] static bool rblAppendVoidCol(IRbl* rows);
    // Hands the rows to the desktop program, which frees them at idle time; the list is left empty.
    static void IdleDelete(IRbl* rows);
};
