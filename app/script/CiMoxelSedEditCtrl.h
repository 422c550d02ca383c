// CiMoxelSedEditCtrl: the code editor inside a script view. The view shows a module as a run of
// procedures (header line, body, footer line each); the editor knows which procedures its text holds
// and keeps their records current while the user types. Only procedure bodies can be edited (none of
// a procedure that carries a user value); breakpoints and bookmarks live in each procedure's own
// line-flag list and every breakpoint change is reported to the view; a typed procedure header ended
// by the trigger key becomes a new procedure through the view; a line that starts with a console
// shortcut word is expanded when it is ended; leaving a procedure asks the view to check its syntax;
// undo and redo work per procedure body; thin lines separate the procedures.
//
// Text layout: without an event filter the text is every procedure of every object at m_pObjects,
// object after object and procedure after procedure, each header + body + footer; a procedure's start
// is the sum of the lengths of all procedures before it. With a filter the text holds exactly the one
// procedure of that name of the single object record, starting at 0. A procedure's line flags hold
// the line relative to its header line and the line's start relative to the procedure's start.
#pragma once

#include "CiMoxelScriptEditCtrlEx.h"
#include "CiMoxelSedEditCtrlIds.h"
#include "QSCommand.h"
#include "QSScriptText.h"

class CQSScriptViewBase;
class CQSTextParser;
class CiMoxelSedEditCtrl;

// One undo step of a procedure body: the body and selection (relative to the procedure start)
// before the edit, and after it once undone. It finds its procedure by name, so it still applies
// after the view has shown other procedures in between.
class CQSSedEditCtrlCommand : public CQSCommand {
    DECLARE_DYNAMIC(CQSSedEditCtrlCommand)
public:
    CQSSedEditCtrlCommand(CiMoxelSedEditCtrl* editor, LPCWSTR object, LPCWSTR event);

    BOOL Execute() override;
    BOOL Undo() override;
    BOOL Redo() override;
    BOOL CanUndo() override { return TRUE; }
    CString GetDescription() override { return CString(); }
    SIZE_T GetMemorySize() const override;

    CString m_sObject;
    CString m_sEvent;
    CiMoxelSedEditCtrl* m_pEditor;
    CHARRANGE m_selBefore{0, 0};
    CString m_sBodyBefore;
    CHARRANGE m_selAfter{0, 0};
    CString m_sBodyAfter;
};

class CiMoxelSedEditCtrl : public CiMoxelScriptEditCtrlEx {
    DECLARE_DYNCREATE(CiMoxelSedEditCtrl)
public:
    CiMoxelSedEditCtrl();
    ~CiMoxelSedEditCtrl() override;

    // Adds the script's Run, Run Function and Stop, which the view passes on to its document.
    void PrepareContextMenu(CMenu* menu) override;

    // The procedures the text holds (borrowed from the view's module), the event filter (event
    // view: one procedure) and the offset of the text's first character in the whole module.
    void SetProcedures(QSOBJECTCODEINFO* objects, int count, LPCWSTR eventFilter, int startOffset);
    QSOBJECTCODEINFO* GetProcedureObjects() const { return m_pObjects; }
    int GetProcedureObjectCount() const { return m_nObjects; }
    const CString& GetEventFilter() const { return m_sEventFilter; }
    int GetStartOffset() const { return m_nStartOffset; }

    void SetSeparators(BOOL on) { m_bSeparators = on; }
    BOOL GetSeparators() const { return m_bSeparators; }
    void SetProcedureOnEnter(BOOL on) { m_bProcedureOnEnter = on; }
    BOOL GetProcedureOnEnter() const { return m_bProcedureOnEnter; }
    // Set: Ctrl+Enter (line feed) creates a typed procedure; clear: Enter (carriage return).
    void SetTriggerLineFeed(BOOL on) { m_bTriggerLineFeed = on; }
    BOOL GetTriggerLineFeed() const { return m_bTriggerLineFeed; }
    void SetTextParser(CQSTextParser* parser) { m_pTextParser = parser; }
    CQSTextParser* GetTextParser() const { return m_pTextParser; }

    // The procedure shown under these names and its start in the text; 0 and null when it is not
    // shown. With a filter the object name is not compared.
    int FindShownProcedure(LPCWSTR objectName, LPCWSTR eventName, QSEVENTCODEINFO*& procedure,
                           QSOBJECTCODEINFO** object = nullptr) const;
    // The procedure whose span holds pos, and its start; 0 and null when none does.
    int FindProcedureAt(int pos, QSEVENTCODEINFO*& procedure, QSOBJECTCODEINFO** object = nullptr) const;
    // The body without its last line break, and the selection relative to the procedure's start.
    BOOL GetProcedureBody(LPCWSTR objectName, LPCWSTR eventName, CHARRANGE& sel, CString& body);
    // Puts a body back (no undo step) and the selection, relative to the procedure's start.
    BOOL SetProcedureBody(LPCWSTR objectName, LPCWSTR eventName, CHARRANGE sel, LPCWSTR body);

    // The range a change at pos may touch: {-1, 0} no limit, {0, 0} nothing. The base's form without
    // a position asks for the selection's start.
    virtual void GetEditableRange(CHARRANGE& range, int pos);
    using CQSEditCtrlEx::GetEditableRange;
    // Asks the view to show help for a word.
    virtual BOOL ShowContextHelp(LPCWSTR word);
    // Lines above the procedures, drawn after the text.
    virtual void DrawSeparators(CDC* dc);
    // A new undo step for the procedure at pos.
    virtual void AddUndoStep(int pos);

    // Overrides of the code edit controls.
    BOOL ParseLine(LPCWSTR text, int length, WORD* classes) override;
    void OnLineChanged(int line, int caret) override;
    void OnTextChanged(BOOL deleted, int start, int end) override;
    void RecordUndoStep(CHARRANGE range, int kind) override;
    BOOL IsProtectedChange(ENPROTECTED* change, LRESULT* result) override;
    BYTE GetLineIndicators(int line) override;
    void SetLineIndicator(int line, BYTE mask, int op) override;
    void ClearIndicators(BYTE mask) override;
    void GetQuickInfo(CString& out, const CString& qualifier, const CString& word) override;
    CHARRANGE GetEditableRange() override;
    void DrawOverlay(HDC dc) override;

    // The parent script view; null when the control sits in another window.
    CQSScriptViewBase* GetView() const;
    const CString& GetPendingLine() const { return m_sPendingLine; }
    int GetPendingLineIndex() const { return m_nPendingLine; }

protected:
    CString m_sPendingLine;
    int m_nPendingLine = -1;
    int m_nLineCountBefore = -1;
    BOOL m_bSeparators = TRUE;
    BOOL m_bProcedureOnEnter = TRUE;
    BOOL m_bTriggerLineFeed = TRUE;
    CQSTextParser* m_pTextParser = nullptr;
    QSOBJECTCODEINFO* m_pObjects = nullptr;
    int m_nObjects = 0;
    CString m_sEventFilter;
    int m_nStartOffset = 0;
    // SetProcedureBody runs: nothing limits the edit.
    BOOL m_bSettingBody = FALSE;

    // With an event filter: the only object's procedure of that name (null when there is none).
    QSEVENTCODEINFO* FilteredProcedure() const;
    // The procedure holding the line's first character; its start, or -1 when none.
    int ProcedureOfLine(int line, QSEVENTCODEINFO*& procedure, QSOBJECTCODEINFO** object);
    // A typed header line ended by the trigger key: TRUE when it became a procedure.
    BOOL CreateTypedProcedure();
    BOOL MoveCaretIntoBody(UINT ch);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // After a typed line break: the ended line expanded when it starts with a shortcut word.
    void ExpandEndedLine();
    // The procedure at the caret, by its records (null when none).
    QSEVENTCODEINFO* ProcedureAtCaret(QSOBJECTCODEINFO** object);
    // The view checks the syntax of a procedure the caret has left.
    void CheckProcedureLeft(QSEVENTCODEINFO* before, QSOBJECTCODEINFO* beforeObject);

    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnRevert();
    afx_msg void OnCheckSyntax();
    afx_msg void OnApplyPendingLine();
    afx_msg LRESULT OnHelpHitTest(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};
