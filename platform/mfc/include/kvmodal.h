// Modal UI seam: every message box (and, in the window layer, task dialog and modal dialog) goes
// through KvModal::Intercept. A test installs the hook to answer from a queue and to read what
// was shown; a batch run answers every box with its default button. Without either the real
// window is shown.
#pragma once

#include "kvapp.h"

struct KvModalRecord {
    int kind;        // KvModal::Kind
    CString text;    // the message (or the dialog's main text)
    CString caption; // the title
    UINT flags;      // MB_* flags (or the kind's own flags)
    int answer;      // the answer given (IDOK, IDYES ...)
};

class KVMFC_API KvModal {
public:
    enum Kind { kindMessageBox = 1, kindTaskDialog = 2, kindDialog = 3 };

    // Test hook: answers come from the queue; when it is empty, the default button answers.
    // Installing clears the queue and the records.
    static void Install();
    static void Remove();
    static bool IsInstalled();
    static void Push(int answer);
    // Pushed as an answer: that modal UI shows its real window (for a test that drives it); the
    // record then carries this value.
    static constexpr int answerShow = -0x4B56;
    static int QueuedCount();
    // Batch runs: no window, every box answers its default button (and is recorded).
    static void SetBatch(bool batch);
    static bool IsBatch();
    // Asked for the answer of every box that batch mode answers (the record carries the default
    // answer), so that the program can say what was asked and honour answers its caller gave in
    // advance; null: the default button answers.
    using BatchAnswerer = int (*)(const KvModalRecord& asked);
    static void SetBatchAnswerer(BatchAnswerer answerer);

    // What was shown while the hook was installed or batch mode was on.
    static int GetCount();
    static KvModalRecord GetRecord(int index);
    static void ClearRecords();

    // Framework side: true with *pAnswer set when the hook or batch mode answers.
    static bool Intercept(Kind kind, LPCWSTR text, LPCWSTR caption, UINT flags, int defaultAnswer, int* pAnswer);
    // The default button's answer of a message box of these MB_* flags.
    static int DefaultMessageBoxAnswer(UINT nType);
};

// Shows a message box with the application's name as title; answers IDOK, IDYES ...
KVMFC_API int AFXAPI AfxMessageBox(LPCWSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
// The same with a string-table entry as text.
KVMFC_API int AFXAPI AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = (UINT)-1);
