// CQSScriptSyntaxView: the script view that checks the syntax of one procedure at a time with a
// private engine of the document's language. Leaving a procedure (choosing another object or
// event) or closing the script view is refused while the procedure's syntax is wrong, and the
// caret is put on the error. The engine also colours the code for the editor.
#pragma once

#include "QSScriptView.h"

class CQSEngine;
struct QSERRORINFO;

class CQSScriptSyntaxView : public CQSScriptView {
    DECLARE_DYNCREATE(CQSScriptSyntaxView)
public:
    CQSScriptSyntaxView();
    // Deletes the syntax engine.
    ~CQSScriptSyntaxView() override;

    // Overridable, after those of CQSScriptView: the engine's syntax error, chosen to End; keeps
    // its position (line counted from the checked procedure's header line).
    virtual void OnSyntaxError(const QSERRORINFO& info);

    BOOL CheckSyntax(LPCWSTR object, LPCWSTR event) override;
    BOOL CheckCurrentSyntax() override;
    BOOL GetTextAttributes(LPCWSTR code, int count, WORD* attributes) override;
    BOOL OnShowScriptView(BOOL show) override;

    // A syntax engine of the document engine's class (null: none). Called by the document when it
    // connects the view.
    BOOL AttachEngine(CQSEngine* pDocumentEngine);
    // Makes the syntax engine from a class derived from CQSEngine and hands its formatter and text
    // parser to the view. FALSE, and no engine, for another class or an engine that cannot be made.
    BOOL SetEngineClass(CRuntimeClass* pEngineClass);

    CQSEngine* GetSyntaxEngine() const { return m_pSyntaxEngine; }
    int GetErrorLine() const { return m_nErrorLine; }
    int GetErrorColumn() const { return m_nErrorColumn; }

protected:
    CQSEngine* m_pSyntaxEngine = nullptr; // owned
    int m_nErrorLine = 0;                 // from the procedure's header line
    int m_nErrorColumn = 0;
    BOOL m_bChecking = FALSE;             // guards against a check inside a check

    static int EngineNotify(int nCode, INT_PTR pContext, INT_PTR pData);

    afx_msg void OnObjectListChosen();
    afx_msg void OnEventListChosen();
    DECLARE_MESSAGE_MAP()
};
