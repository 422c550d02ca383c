// CQSCmdProc: a bounded undo and redo list of commands with grouping. It keeps at most a number
// of commands and of bytes; the oldest whole groups go first, so a group is always undone whole.
#pragma once

#include "QSCommand.h"

#ifndef ID_EDIT_UNDO
#define ID_EDIT_UNDO 0xE12B
#endif
#ifndef ID_EDIT_REDO
#define ID_EDIT_REDO 0xE12C
#endif

class CQSCmdProc : public CCmdTarget {
    DECLARE_DYNAMIC(CQSCmdProc)
public:
    static constexpr SIZE_T kDefaultMaxBytes = 64u << 20;

    explicit CQSCmdProc(int maximum = 40, SIZE_T maxBytes = kDefaultMaxBytes);
    ~CQSCmdProc() override;
    CQSCmdProc(const CQSCmdProc&) = delete;
    CQSCmdProc& operator=(const CQSCmdProc&) = delete;

    // Runs the command and keeps it when it succeeds and execute is TRUE (else deletes it).
    BOOL AddCommand(CQSCommand* command, BOOL execute);
    BOOL Undo(BOOL group);
    BOOL Redo(BOOL group);
    BOOL CanUndo(CString& description);
    BOOL CanRedo(CString& description);
    void BeginGroup();
    void EndGroup();
    virtual void Clear();
    // The texts of the menu's ID_EDIT_UNDO and ID_EDIT_REDO items become the labels.
    void LoadLabels(UINT menuId);

    int GetMaximum() const { return m_nMaximum; }
    void SetMaximum(int maximum) { m_nMaximum = maximum < 1 ? 1 : maximum; }
    SIZE_T GetMaxBytes() const { return m_nMaxBytes; }
    void SetMaxBytes(SIZE_T maxBytes) { m_nMaxBytes = maxBytes; }
    INT_PTR GetCount() const { return m_commands.GetCount(); }
    // The command an undo takes first and the one a redo takes first; null when there is none.
    CQSCommand* GetUndoCommand() const { return m_posCurrent ? At(m_posCurrent) : nullptr; }
    CQSCommand* GetRedoCommand() const
    {
        POSITION pos = NextAfterCurrent();
        return pos ? At(pos) : nullptr;
    }
    SIZE_T GetMemorySize() const;
    BOOL IsInGroup() const { return m_bInGroup; }
    CString GetUndoLabel() const { return m_sUndoLabel; }
    CString GetRedoLabel() const { return m_sRedoLabel; }

protected:
    afx_msg void OnEditUndo();
    afx_msg void OnEditRedo();
    afx_msg void OnUpdateEditUndo(CCmdUI* pCmdUI);
    afx_msg void OnUpdateEditRedo(CCmdUI* pCmdUI);
    afx_msg BOOL OnToolTipText(UINT id, NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    CQSCommand* At(POSITION pos) const { return static_cast<CQSCommand*>(m_commands.GetAt(pos)); }
    POSITION NextAfterCurrent() const; // the first redo candidate, null when none
    void DiscardRedo();
    void EvictFor(const CQSCommand* incoming);
    void RemoveOldestGroup();

    int m_nMaximum;
    SIZE_T m_nMaxBytes;
    CObList m_commands{10};
    POSITION m_posCurrent = nullptr;
    CString m_sUndoLabel = L"Undo";
    CString m_sRedoLabel = L"Redo";
    int m_nGroupCounter = 0;
    BOOL m_bInGroup = FALSE;
};
