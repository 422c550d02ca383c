// The table operations' dialog options, remembered for the running process only: a dialog loads them
// when it is built and stores them only when it ends with OK. Case, Entire row and Entire column are
// shared by the sort, group, filter and join dialogs.
#pragma once

#include "kvafx.h"

namespace moxelgrid {

struct TableSettings {
    static inline bool caseSensitive = true;
    static inline bool entireRow = true;
    static inline bool entireColumn = true;
    static inline bool reverse = false;
    static inline bool blankLast = true;
    static inline bool clear = false;
    static inline bool deleteRow = true;
    static inline bool cutToClipboard = false;
    static inline CString filterText;
    static inline bool matchEntireCell = true;
    // The join's own: its type (0 append (union), 1 relation, 2 overlay) and actions.
    static inline int joinType = 1;
    static inline bool joinUpdate = true;
    static inline bool joinOuter = false;
    static inline bool joinAddColumns = false;
    static inline bool joinIgnoreBlanks = true;
};

} // namespace moxelgrid

namespace moxelgrid {

// The dialogs' caption gets " - [label]" (and what follows it).
inline void AppendToCaption(CWnd& dlg, const CString& suffix)
{
    CString caption;
    dlg.GetWindowText(caption);
    dlg.SetWindowText(caption + suffix);
}

// Entire Row tells how many columns it also takes that the grid does not show.
inline void MarkHiddenColumns(CWnd& dlg, int entireRowId, int hidden)
{
    if (hidden <= 0)
        return;
    CString text, count;
    dlg.GetDlgItemText(entireRowId, text);
    count.Format(L" (%d hidden)", hidden);
    dlg.SetDlgItemText(entireRowId, text + count);
}

} // namespace moxelgrid
