// CiMoxelAppServices: the application's answers to what the script framework asks of the shell
// (CQSAppServices: script recording and its language, stopping scripts, the Application object,
// document lookups; CiMoxelScriptShell: named items, script debugging, the Functions dialog;
// CiMoxelScriptEditShell: the language, the application engine, the file-dialog filter, the current
// cell of the active grid, through the grid documents' connection). Install
// sets them all for the running CiMoxelApp; tests install them for theirs.
#pragma once

#include "kvafx.h"
#include "QSAppServices.h"

class CiMoxelApp;

// The next object of a list as a T (null when it is not one), reading the list once: DYNAMIC_DOWNCAST
// names its argument twice, so GetNext inside it would skip every other entry.
template <class T>
T* downcastNext(const CObList& list, POSITION& pos)
{
    CObject* object = list.GetNext(pos);
    return object && object->IsKindOf(RUNTIME_CLASS(T)) ? static_cast<T*>(object) : nullptr;
}

class CiMoxelAppServices : public CQSAppServices {
public:
    explicit CiMoxelAppServices(CiMoxelApp* pApp);

    // Installs the services and the script hooks for pApp; null takes them away again.
    static void Install(CiMoxelApp* pApp);

    void RecordScriptLine(const wchar_t* line, bool appendTerminator) override;
    bool IsJavaScript() override;
    void StopAllScripts() override;
    LPDISPATCH GetAutomationApp() override;
    CiMoxelDoc* GetActiveDocument() override;
    bool ActivateDocument(CiMoxelDoc* pDoc, bool bGiveFocus) override;
    CiMoxelDoc* FindOpenDocument(const wchar_t* name, int mode) override;
    CiMoxelDoc* DocumentFromVariant(const VARIANT* pIndex) override;
    bool VariantToResbuf(const VARIANT& value, IRb* pList) override;
    void EmptyIdleQueue() override;
    // The program's main frame hides the document frame (keeping the title refresh for the idle
    // loop) and counts the flash ticks; without it the base's answers.
    bool HideDocumentFrame(CFrameWnd* pFrame) override;
    void FlashStarting() override;
    CString CommandFileOutput() override;
    void ResetNewRequest() override;
    CDocument* RunFileNew() override;
    CDocument* OpenDocumentFile(const wchar_t* path) override;
    CiMoxelAgent* PickAgentForFile(const wchar_t* path) override;

private:
    CiMoxelApp* m_pApp;
};
