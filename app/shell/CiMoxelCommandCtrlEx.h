// CiMoxelCommandCtrlEx: the command console. The last line is a prompt where a VBScript or JScript
// statement (or a shortcut word) runs on Enter in the application's script engine; the lines above
// are the read-only history, and touching one copies it down to the prompt. Recorded user actions
// are written in as statements without running.
#pragma once

#include "CiMoxelScriptEditCtrlEx.h"

class CiMoxelCommandCtrlEx : public CiMoxelScriptEditCtrlEx {
    DECLARE_DYNCREATE(CiMoxelCommandCtrlEx)
public:
    // Change, selection-change and protected-change notifications.
    static constexpr DWORD kEventMask = ENM_CHANGE | ENM_SELCHANGE | ENM_PROTECTED;

    CiMoxelCommandCtrlEx();
    ~CiMoxelCommandCtrlEx() override;

    BOOL InitControl(BOOL readProfile) override;
    void ResetContent() override;
    void OnTextChanged(BOOL deleted, int start, int end) override;
    BOOL IsProtectedChange(ENPROTECTED* protectedChange, LRESULT* result) override;

    // Writes a recorded statement as a history line, in place of whatever the prompt held; the
    // event mask before.
    DWORD AppendLine(LPCWSTR statement);
    // Clipboard text made into one statement line of the language: comments (found by the
    // language's own tokenizer, so quoted markers stay) removed from every line but the last, the
    // lines joined by ": " (VBScript) or "; " (JScript), and CR LF appended when the text ended
    // with a line break (which runs it).
    static CString PrepareClipboardText(const CString& text, bool jscript);
    // The prompt line's text, without its line break.
    CString GetPromptText() const;
    int GetInputLine() const { return m_nInputLine; }

protected:
    int m_nInputLine = 0;                // the prompt line; the lines before it are history
    BOOL m_bCtrlEnter = FALSE;           // while a Ctrl+Enter is being handled
    CHARRANGE m_crPendingSel = {-1, -1}; // where a key refused in the history is replayed

    // Runs a statement through the application; the 0-based error column on failure.
    bool RunStatement(const CString& statement, int* errorColumn);
    // Read-only head at the start of the prompt line (cleared for line 0).
    void UpdateReadOnlyHead();
    CString LineText(int line) const;

    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnEditPaste();
    afx_msg void OnEditClearAll();
    afx_msg void OnHelp();
    afx_msg void OnUpdateAlwaysOn(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()
};
