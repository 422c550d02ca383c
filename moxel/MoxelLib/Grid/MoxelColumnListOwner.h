// Private to the column dialogs: what the column list asks of the dialog that hosts it (the columns
// dialog). A list in any other window has no owner: it then commits nothing and allows every edit.
#pragma once

#include "kvafx.h"

namespace moxeldlg {

class ColumnListOwner {
public:
    // Shows column n on the dialog's right side (-1: commits the shown column and shows none).
    virtual void showColumn(int n) = 0;
    // A label edited in the list: goes to the name or data name edit of the shown column.
    virtual void renameSelected(const CString& text) = 0;
    virtual bool columnsReadOnly() const = 0;
    virtual bool columnsDataOnly() const = 0;

protected:
    ~ColumnListOwner() = default;
};

// Ends a label edit of the list (keeping what was typed) and lets its dialog commit the column it
// shows: the first step of every operation of the list.
void commitColumnList(class CiMoxelGridColumnListCtrl* list);

} // namespace moxeldlg
