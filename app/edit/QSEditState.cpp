/*
 * Holds the find and replace state and both histories in function-local statics, made on first
 * call and handed out by reference, so a change through one caller is seen by the others.
 */
#include "QSEditState.h"

QSEDITSTATE& QSEDITSTATE::Get()
{
    static QSEDITSTATE state;
    return state;
}

CStringArray& QSGetFindHistory()
{
    static CStringArray history;
    return history;
}

CStringArray& QSGetReplaceHistory()
{
    static CStringArray history;
    return history;
}

void QSAddToHistory(CStringArray& history, const CString& text, bool keepEmpty)
{
    if (text.IsEmpty() && !keepEmpty) return;
    // Runs backwards so that RemoveAt does not shift entries still to be compared.
    for (INT_PTR i = history.GetSize() - 1; i >= 0; i--)
        if (history[i] == text) history.RemoveAt(i);
    history.InsertAt(0, text);
}

void QSFillHistory(CWnd* dialog, int id, const CStringArray& history)
{
    CComboBox* combo = static_cast<CComboBox*>(dialog->GetDlgItem(id));
    if (!combo) return;
    for (INT_PTR i = 0; i < history.GetSize(); i++) combo->AddString(history[i]);
}
