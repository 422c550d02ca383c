// CiMoxelScriptEditorView: the view of a grid script document. Its "(General)" object offers Main,
// Formula and (Declarations), Formula being the procedure shown by default; its plain procedures
// are functions of (nCol, nRow) that return a value, as grid formulas and macros call them; its
// editor speaks the document's language. Command 41052 adds and removes such functions through the
// script functions dialog.
#pragma once

#include "QSScriptView.h"

class CiMoxelScriptEditorDoc;

class CiMoxelScriptEditorView : public CQSScriptView {
    DECLARE_DYNCREATE(CiMoxelScriptEditorView)
public:
    CiMoxelScriptEditorView();
    ~CiMoxelScriptEditorView() override;

    CiMoxelScriptEditorDoc* GetScriptDocument() const;

    // "(General)" offers Main, Formula and (Declarations); Formula is shown when none is named.
    void ClearObjects(LPCWSTR general = nullptr, LPCWSTR declarations = nullptr) override;
    // Script debugging is set up once, then the base's first-show set-up.
    void Initialize() override;
    // The editor in the document's language.
    void CreateEditCtrl() override;
    // Plain "(General)" procedures are functions of (nCol, nRow); Main is a procedure.
    void GetProcedureHeader(CString& out, LPCWSTR object, LPCWSTR event) override;
    void GetProcedureFooter(CString& out, LPCWSTR object, LPCWSTR event) override;
    // The macros: the "(General)" procedures other than (Declarations), Main and Formula, in the
    // module's order. TRUE when there is at least one.
    BOOL GetMacroNames(CStringArray& names);

    // The header and end line of a "(General)" function with the given parameters, in the
    // document's language.
    CString FunctionHeader(LPCWSTR pszName, LPCWSTR pszParams) const;
    CString FunctionFooter() const;

protected:
    BOOL IsJScript() const;

    afx_msg void OnScriptFunctions();
    DECLARE_MESSAGE_MAP()
};
