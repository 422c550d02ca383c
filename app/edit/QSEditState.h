// QSEDITSTATE: the find and replace values shared by every find and replace dialog and every code
// edit control of the process, with the find and replace histories.
#pragma once

#include "kvafx.h"

struct QSEDITSTATE {
    CString strFind;
    CString strReplace;
    BOOL bMatchCase = FALSE;
    BOOL bWholeWord = FALSE;
    BOOL bSearchDown = TRUE;
    BOOL bRegExp = FALSE;

    // The one state of the process, made on first use.
    static QSEDITSTATE& Get();
};

// Most recent first, without duplicates; kept for the process only.
CStringArray& QSGetFindHistory();
CStringArray& QSGetReplaceHistory();
// Moves text to the front of the history (adding it when new). An empty find text is not worth
// keeping; an empty replace text (a deletion) is.
void QSAddToHistory(CStringArray& history, const CString& text, bool keepEmpty = false);
// Lists the history in the dialog's combo box id.
void QSFillHistory(CWnd* dialog, int id, const CStringArray& history);
