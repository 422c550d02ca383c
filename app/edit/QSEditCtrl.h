// CQSEditCtrl: the syntax-colouring code editor. On top of the rich-edit-compatible text block
// control it colours the text through a borrowed language formatter, corrects keyword case, pairs
// block-comment markers, indents automatically, indents, outdents, comments and uncomments blocks,
// keeps a bounded undo list of whole-text snapshots, finds and replaces, keeps its options in the
// "ScriptEditor" profile section, prints, and shows a caret indicator and a context menu.
//
// Every user edit is announced by EN_PROTECTED (the event mask asks for it; the control answers
// its own reflected notification): there the edit is allowed or refused, its kind and range are
// noted and the undo step recorded; EN_CHANGE then shifts the comment markers, recolours the
// touched lines and reports the change through OnTextChanged.
//
// Sources: QSEditCtrl.cpp (the control), QSEditCtrlFind.cpp (find and replace),
// QSEditCtrlSettings.cpp (options and profile), QSEditCtrlPrint.cpp (printing).
#pragma once

#include "QSCmdProc.h"
#include "QSEditIds.h"
#include "QSFormater.h"
#include "RchRichEditCtrl.h"

struct QSEDITSTATE;

// Token classes of the colour table beyond those of QSFormater.h.
#define QSTC_PREPROCESSOR 0x0400
#define QSTC_FORMULA 0x0800
#define QSTC_USER2 0x1000

// One entry of the colour table: how one token class is drawn.
struct QSCOLORENTRY {
    COLORREF crColor;
    BOOL bBold;
    BOOL bItalic;
};

class CQSEditCtrl : public CRchRichEditCtrl {
    DECLARE_DYNAMIC(CQSEditCtrl)
public:
    static constexpr int kColorCount = 11;   // entries of the colour table (string ids 28220-28230)
    static constexpr int kUndoMaximum = 40;  // undo steps kept
    static constexpr int kMaxTabSize = 20;
    static constexpr int kLongRange = 1536;  // colouring ranges longer than this paint default first
    static constexpr int kMaxCommentSpan = 1024; // block comments this far apart or more do not pair

    // Kinds of user edit announced by EN_PROTECTED.
    enum EditKind {
        ekNone = 0,
        ekChar = 1,       // WM_CHAR
        ekReplaceSel = 2, // EM_REPLACESEL
        ekDelete = 3,     // Delete or Backspace
        ekCut = 5,        // WM_CUT
        ekPaste = 6,      // WM_PASTE
        ekDragMove = 7,   // a paste right after a cut
        ekDragCopy = 8    // a drag move with Ctrl held
    };

    CQSEditCtrl();
    ~CQSEditCtrl() override;
    CQSEditCtrl(const CQSEditCtrl&) = delete;
    CQSEditCtrl& operator=(const CQSEditCtrl&) = delete;

    // Virtual operations, in slot order.
    // After-create setup: event mask, settings (profile or defaults), resource id and accelerators.
    virtual BOOL InitControl(BOOL readProfile);
    virtual BOOL EditOptions();
    virtual void SetEditFont(LPCWSTR face, int height);
    virtual void IndentSelection();
    virtual void OutdentSelection();
    virtual void CommentSelection();
    virtual void UncommentSelection();
    // Caret to the line's start + column, then EM_SCROLLCARET posted.
    virtual void GoToLine(int line, int column);
    virtual void Find();
    virtual void Replace();
    virtual BOOL RepeatFind();
    // All text deleted, caret to 0, undo list emptied.
    virtual void ResetContent();
    // The formatter's first line-comment marker; "?" without formatter.
    virtual CString GetLineComment();
    virtual BOOL ParseLine(LPCWSTR text, int length, WORD* classes);
    virtual void FindCommentMarkers(LPCWSTR text, int length, CQSMLCOMMENTPOSArray& out);
    virtual BOOL FixWordCase(LPWSTR word, WORD wordClass);
    virtual void UpdateStatusText();
    // Hook: the caret moved to another line.
    virtual void OnLineChanged(int line, int caret);
    // Hook after the text changed: here it sets modified and marks the document.
    virtual void OnTextChanged(BOOL deleted, int start, int end);
    virtual void OnNotFound(LPCWSTR text);
    // Hook of Mark All.
    virtual void MarkLine(int line);
    // Pushes a step for the edit of the range: the selection and the stretch's text before it.
    virtual void RecordUndoStep(CHARRANGE range, int kind);
    // Hook of the protected-change check: TRUE with a non-zero result refuses the edit.
    virtual BOOL IsProtectedChange(ENPROTECTED* notification, LRESULT* result);
    virtual BOOL TranslateAccelerators(MSG* msg);
    virtual void PrepareContextMenu(CMenu* menu);
    virtual void SetDocumentModified();

    // Text operations.
    void SetFormatter(CQSFormater* formatter);
    CQSFormater* GetFormatter() const { return m_pFormatter; }
    // Replaces the whole text, coloured in one pass, caret at 0; the undo list stays.
    void SetText(LPCWSTR text);
    // Direct edits of the storage as the control's own change (no protection check, no undo step).
    void InsertText(LPCWSTR text, int pos);
    void DeleteText(CHARRANGE range);
    CString GetCharRangeText(CHARRANGE range) const;
    void ReformatLines(int from, int to, BOOL noCaseFix);
    void ReformatAll();
    void LockRedraw(BOOL countOnly = FALSE);
    void UnlockRedraw();
    void PostScrollCaret();
    void EmptyUndoBuffer();
    // Keeps the marker list in step with an edit of end - start characters, then rescans the
    // touched lines.
    void ShiftCommentPositions(BOOL deleted, int start, int end);
    // Pairs the markers; recolours the stretches whose comment state changed when recolour is set.
    void UpdateCommentState(BOOL recolour);
    const CQSMLCOMMENTPOSArray& GetCommentMarkers() const { return m_aCommentPos; }
    CQSCmdProc& GetUndoProcessor() { return m_undo; }

    // Settings.
    BOOL SetTabSize(int size); // 0..20 only; FALSE when refused or unchanged
    int GetTabSize() const { return m_nTabSize; }
    void SetAutoIndent(BOOL on) { m_bAutoIndent = on; }
    BOOL GetAutoIndent() const { return m_bAutoIndent; }
    void SetKeywordCase(BOOL on) { m_bKeywordCase = on; }
    BOOL GetKeywordCase() const { return m_bKeywordCase; }
    void SetSyntaxColoring(BOOL on) { m_bSyntaxColoring = on; }
    BOOL GetSyntaxColoring() const { return m_bSyntaxColoring; }
    void SetMenuToParent(BOOL on) { m_bMenuToParent = on; }
    BOOL GetMenuToParent() const { return m_bMenuToParent; }
    void SetStatusPaneId(UINT id) { m_nStatusPaneId = id; }
    UINT GetStatusPaneId() const { return m_nStatusPaneId; }
    void SetModified(BOOL modified = TRUE) { m_modified = modified; }
    BOOL GetModified() const { return m_modified; }
    void SetReadOnly(BOOL readOnly = TRUE) { m_bReadOnly = readOnly; }
    BOOL IsReadOnly() const { return m_bReadOnly; }
    void SetBeep(BOOL beep) { m_bBeep = beep; }
    BOOL GetBeep() const { return m_bBeep; }
    // Names the context menu and loads the accelerator table of that id (none when it is missing).
    void SetAccelerators(UINT id);
    UINT GetResourceId() const { return m_resourceId; }
    void GetColor(int index, COLORREF& color, BOOL& bold, BOOL& italic) const;
    void SetColor(int index, COLORREF color, BOOL bold, BOOL italic);
    static const QSCOLORENTRY* GetDefaultColors(); // the process-wide table of kColorCount entries
    int GetCharHeight() const;
    CFont& GetEditFont() { return m_font; }
    int GetTabWidth() const { return m_nTabWidth; } // twips
    int GetCaretLine() const { return m_nCaretLine; }
    int GetCaretColumn() const { return m_nCaretColumn; }

    // Options and the "ScriptEditor" profile section (QSEditCtrlSettings.cpp, with EditOptions and
    // OnOptions).
    BOOL ReadSettings(LPCWSTR section = L"ScriptEditor");
    void WriteSettings(LPCWSTR section = L"ScriptEditor");
    void SetDefaults();

    // Find and replace (QSEditCtrlFind.cpp, with Find, Replace, RepeatFind, OnFindMessage and
    // OnUpdateEditRepeat).
    BOOL FindNext(QSEDITSTATE& state);
    // The selection has the text's length and equals it (with or without case).
    BOOL SelectionMatches(LPCWSTR text, BOOL matchCase);
    BOOL GetFindRestart() const { return m_bFindRestart; }
    void SetFindRestart(BOOL restart) { m_bFindRestart = restart; }
    int GetFindOrigin() const { return m_nFindOrigin; }
    // The registered message through which the replace dialog asks the control (wParam the button
    // id, lParam the dialog); the same number for every dialog and control of the process.
    static UINT GetFindMessage();

    // Printing (QSEditCtrlPrint.cpp, with PaginateTo).
    void BeginPrinting(CDC* dc, CPrintInfo* info);
    void EndPrinting(CDC* dc, CPrintInfo* info);
    void PageSetup();
    void PreparePrintPage(CDC* dc, CPrintInfo* info);
    void PrintPage(CDC* dc, CPrintInfo* info);
    // Renders start..end onto output (measured on target) in a page rectangle in twips used as both
    // print and page rectangle; the first character not rendered.
    long PrintRange(CDC* output, CDC* target, const RECT& pageTwips, int start, int end);
    // Renders start..end onto a printer context inside the control's margins.
    long PrintRange(CDC* printer, int start, int end);
    const CDWordArray& GetPageStarts() const { return m_aPageStart; }
    RECT GetPrintMargins() const { return m_rcMargins; }
    void SetPrintMargins(const RECT& margins) { m_rcMargins = margins; }
    SIZE GetPageSize() const { return {m_nPageWidth, m_nPageHeight}; }
    // The margins every new control starts with; an accepted page setup replaces them.
    static RECT GetLastMargins();
    static void SetLastMargins(const RECT& margins);

    // Handlers also called directly by derived controls.
    void HandleChar(UINT ch, UINT repeat = 1, UINT flags = 0);
    afx_msg void OnProtected(NMHDR* nmhdr, LRESULT* result);

    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    friend class CQSEditCtrlCommand;
    // Puts back text of an undo or redo step in place of the range: no step, no case correction.
    void ReplaceForUndo(CHARRANGE range, const CString& text);
    // The range of the current text changes without a step of its own: the steps next to the
    // current state grow to cover it.
    void NoteUntrackedChange(CHARRANGE range);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Pagination up to info's current page (page starts appended); FALSE when it was not reached.
    BOOL PaginateTo(CDC* dc, CPrintInfo* info);
    // One routine for the four block commands.
    void BlockCommand(BOOL comment, BOOL add);
    // Colours one range already widened to whole lines.
    void ColorRange(int start, int end, BOOL noCaseFix);
    void ApplyColor(int start, int end, int entry);
    void ApplyDefaultFormat(int start, int end);
    void RebuildCommentMarkers();
    void RecolorStretch(int from, int to);
    void ShowContextMenu(CPoint screen);
    void PastePlainText();
    // One undo or redo group; the text it puts back is a change of the document.
    BOOL UndoRedo(BOOL undo);
    void SetCaretFromSelection(const CHARRANGE& range);

    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg UINT OnGetDlgCode();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnKillFocus(CWnd* next);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
    afx_msg void OnChange();
    afx_msg void OnSelChange(NMHDR* nmhdr, LRESULT* result);
    afx_msg void OnEditPaste();
    afx_msg void OnUpdateEditPaste(CCmdUI* cmdUI);
    afx_msg void OnUpdateNeedSel(CCmdUI* cmdUI);
    afx_msg void OnUpdateNeedText(CCmdUI* cmdUI);
    afx_msg void OnUpdateEditRepeat(CCmdUI* cmdUI);
    afx_msg void OnUpdateAlways(CCmdUI* cmdUI);
    afx_msg void OnEditFind();
    afx_msg void OnEditReplace();
    afx_msg void OnEditRepeat();
    afx_msg void OnIndent();
    afx_msg void OnOutdent();
    afx_msg void OnComment();
    afx_msg void OnUncomment();
    afx_msg void OnOptions(); // EditOptions, then the settings written to "ScriptEditor"
    afx_msg void OnFilePageSetup();
    afx_msg LRESULT OnFindMessage(WPARAM button, LPARAM dialog);
    DECLARE_MESSAGE_MAP()

    CQSFormater* m_pFormatter = nullptr; // borrowed
    CQSMLCOMMENTPOSArray m_aCommentPos;  // sorted by position
    int m_nTabSize = 0;
    BOOL m_bKeywordCase = TRUE;
    BOOL m_bAutoIndent = TRUE;
    BOOL m_bSyntaxColoring = TRUE;
    int m_nTabWidth = 0; // twips
    QSCOLORENTRY m_colors[kColorCount];
    CFont m_font;
    CHARFORMATW m_cfDefault{};
    PARAFORMAT m_pf{};
    BOOL m_bMenuToParent = FALSE;
    UINT m_nStatusPaneId = ID_QSEDIT_STATUS_PANE;
    int m_nRedrawLock = 0;
    BOOL m_bRedrawOff = FALSE;
    BOOL m_bColoring = FALSE;        // a colouring or formatting pass runs: notifications ignored
    BOOL m_bMarkerUpdate = FALSE;    // the marker list is being rebuilt
    BOOL m_bChangePending = FALSE;   // an allowed edit waits for its EN_CHANGE
    BOOL m_bOwnChange = FALSE;       // the control changes the text itself
    BOOL m_bProgrammaticEdit = FALSE; // set by derived controls around their own edits
    BOOL m_bSuppressColoring = FALSE; // set by block commands
    BOOL m_bReadOnly = FALSE;
    BOOL m_bBeep = TRUE;
    int m_nEditKind = ekNone;
    CHARRANGE m_crEdit{-1, -1};
    int m_nLengthBefore = 0;
    CHARRANGE m_crDeferredCase{-1, -1};
    WORD m_wDeferredCaseClass = 0;
    CHARRANGE m_crLastSel{0, 0}; // the range of the last selection change
    int m_nLastCaretLine = 0;
    int m_nCaretColumn = 1;
    int m_nCaretLine = 1;
    BOOL m_bFindRestart = TRUE;
    int m_nFindOrigin = 0;
    CQSCmdProc m_undo{kUndoMaximum};
    BOOL m_bRestoringUndo = FALSE; // an undo or redo step puts its text back
    int m_nUndoGroupKind = ekNone;
    CHARRANGE m_crUndoGroup{-1, -1};
    RECT m_rcMargins;  // twips
    int m_nPageWidth = 12240;  // twips
    int m_nPageHeight = 15840; // twips
    CDWordArray m_aPageStart;
};
