// CiMoxelRblUtil: static operations on row tables and their column lists (one column description
// per row of the column list, each item a column property code and its value).
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "irb.h"
#include "irbl.h"
#include <oledb.h>

enum eUpdateFlag : int;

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
    // The first data column whose data name equals name, case ignored.
    static bool ColumnDataInfoName(int* index, long* ordinal, DBTYPEENUM* type, const IRbl& columns,
                                   const wchar_t* name, eUpdateFlag mode);
    // The first data column whose ordinal item equals ordinal.
    static bool ColumnDataInfoOrd(int* index, CString* name, DBTYPEENUM* type, const IRbl& columns,
                                  long ordinal);
    // The data columns' positions in data-ordinal order (1, 2, 3 ..., then those without an ordinal
    // in column order) into positions (may be null); false after reporting bad ordinals, and false
    // without a message when there is no column to order.
    static bool ColumnDataOrdinals(CUIntArray* positions, const IRbl& columns);

    // ---- Row comparison: settings read by rbcmp, set by each comparing operation at its start ----
    static CArray<int> aicompareCol;          // element positions forming the key, joined by "|"
    static bool bcompareCaseSensitive;        // texts compare with regard to case
    static bool bcompareReverse;              // descending order
    static bool bcompareBlankLast;            // ascending: a blank key sorts last
    static DBTYPEENUM ncompareColType;        // a numeric type compares keys as numbers
    static CMap<const resbuf*, const resbuf*, int, int>* pmapcompareRbToRow; // tie-break positions
    // Compares two rows by their key texts (the comparator of rblsort and rblbsearch).
    static int rbcmp(const resbuf* a, const resbuf* b, bool tieBreak);
    // Resets the settings (case-sensitive on, everything else off or empty).
    static void compareClear();

    // One void cell appended to every row; always true.
    static bool rblAppendVoidCol(IRbl* rows);
    // Hands the rows to the desktop program, which frees them at idle time; the list is left empty.
    static void IdleDelete(IRbl* rows);
};
