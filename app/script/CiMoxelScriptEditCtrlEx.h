// CiMoxelScriptEditCtrlEx: the application's code edit control for VBScript and JScript. On top of
// the extended code edit control it lists and describes the members of the application's scripting
// objects (the named items of its script engine, read from their type information), the language's
// words and the console shortcut words; it expands a shortcut line into a statement, inserts a
// chosen file name or a reference to the current cell, shows its context menu, and answers the
// commands by which a hosting dialog sets read-only margins and exchanges line marks. Made by
// run-time class name by the formula dialog of the core library.
#pragma once

#include "CiMoxelScriptEditDlg.h"
#include "QSEditCtrlEx.h"
#include "QSObjectInfo.h"
#include "QSTypeInfo.h"

class CQSFormater;
class CRchTextAttributes;

// One row of the console shortcut table.
struct QSCONSOLESHORTCUT {
    const wchar_t* pszWord;
    const wchar_t* pszVBScript;
    const wchar_t* pszJScript;
    UINT nFlags;
};
#define QSCS_FORMAT 0x01    // the text has one %s for the argument
#define QSCS_FILE 0x10      // the argument names a file ("?" asks for it)
#define QSCS_FIRSTARG 0x20  // the argument is the first token only; the rest follows the literal

// Kinds of member-list entries (low byte of the entry's data).
#define QSIK_WORD 0
#define QSIK_OBJECT 1
#define QSIK_PROPERTY 2
#define QSIK_METHOD 3

class CiMoxelScriptEditCtrlEx : public CQSEditCtrlEx, public CiMoxelScriptEditTarget {
    DECLARE_SERIAL(CiMoxelScriptEditCtrlEx)
public:
    CiMoxelScriptEditCtrlEx();
    ~CiMoxelScriptEditCtrlEx() override;

    BOOL InitControl(BOOL readProfile) override;

    // The entries of a member list: with a context (the expression before the caret) the members of
    // the object it leads to; without one the words of the list type (0 objects, 3 functions and the
    // global objects' methods, 4 constants, 5 keywords, 6 operators, 7 shortcut words).
    virtual void FillMemberList(const CString& context, CQSINLINEITEMINFOArray& items, int listType);
    using CQSEditCtrlEx::FillMemberList;
    // The tip of a word, qualified by the expression before it or not.
    virtual void GetQuickInfo(CString& out, const CString& qualifier, const CString& word);

    // Expands a shortcut line ("open plan") into its statement; false, line unchanged, when the
    // first word is no shortcut. *cancelled is set when a "?" file dialog was cancelled.
    bool ExpandConsoleShortcut(CString& line, bool* cancelled = nullptr);
    // Replaces the text of a 0-based line with no change notifications; empty text only selects it.
    void ReplaceLine(LPCWSTR text, int line);
    // Replaces the selection with text, formatted by the attributes when the text is the clipboard's.
    void InsertFormattedText(LPCWSTR text, const CString* clipText, CRchTextAttributes* attributes);
    // Lets go of the cached scripting objects, so that they are released before the engine goes.
    void ResetNamedItemCache();

    BOOL FindObjectInfo(LPCWSTR name, QSOBJECTINFO& out) const;
    // Walks a dotted member path from an object to the type of its last member.
    BOOL ResolveMemberPath(const QSOBJECTINFO& start, CString path, QSOBJECTINFO& out) const;
    CString MemberTip(const QSOBJECTINFO& object, LPCWSTR name) const;
    static CString BuildParamList(CQSFormater* formatter, const CQSARGINFOArray& args, BOOL withTypes);
    static CString MethodTip(CQSFormater* formatter, const QSMETHODINFO& method);
    BOOL AddObjectInfo(const QSOBJECTINFO& info);
    BOOL AddObjectDispatch(LPCWSTR name, IDispatch* dispatch, DWORD flags);
    BOOL AddObjectEx(LPCWSTR name, int kind, void* payload, DWORD user, DWORD flags);
    void CreateFormatter();

    static const QSCONSOLESHORTCUT* GetShortcutTable();
    bool IsJScript() const { return m_bJScript; }
    BOOL IsMarginShown() const { return m_bMarginShown; }
    int GetCachedObjectCount() const { return (int)m_mapObjectInfo.GetCount(); }

    // What a hosting formula dialog asks of the editor.
    void SetDialogReadOnlyMargins(int head, int tail) override;
    void SetDialogLineFlags(const CQSLINEFLAGSArray& flags) override;
    void GetDialogLineFlags(CQSLINEFLAGSArray* flags) override;

protected:
    bool m_bJScript;
    BOOL m_bMarginShown = FALSE;
    bool m_bRefreshingMargin = false;
    CQSFormater* m_pOwnFormatter = nullptr;
    QSOBJECTINFOMap m_mapObjectInfo;

    void GetMemberNames(QSEXPRINFO& expr, CQSINLINEITEMINFOArray& items, int kind) override;
    CString GetMemberTip(QSEXPRINFO& expr) override;

    void FillObjectCache();
    // The members of an object record, properties as kind 2 then methods as kind 3.
    void AddMembers(const QSOBJECTINFO& object, CQSINLINEITEMINFOArray& items, BOOL properties) const;
    // Splits "object.path" at its first dot (from position 1) and walks the path.
    BOOL ResolveContext(const CString& context, QSOBJECTINFO& out) const;
    // The insertion steps: asked as a paste, then the selection replaced and the caret after the text.
    void InsertTextSteps(LPCWSTR text);
    void ShowContextMenuAt(CPoint client);

    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonUp(UINT flags, CPoint point);
    afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
    afx_msg void OnInitCommand();
    afx_msg void OnInsertFilename();
    afx_msg void OnInsertCurrentCell();
    DECLARE_MESSAGE_MAP()
};
