// The agent of the grid documents' data tests: the DXF file agent's reads, a patch text made by the
// drawing engine from the handed-over file (else the linked drawing) to the grid, and for the other
// data operations answers set by the test, with what the grid handed over recorded.
#pragma once

#include "DxfFileAgent.h"

#include <vector>

class DataTestAgent : public DxfFileAgent {
    DECLARE_DYNAMIC(DataTestAgent)
public:
    using DxfFileAgent::DataWrite;
    CString GetName() override { return m_sName; }
    // Links every grid it is asked for; the data comes with the load.
    bool NewDocument(CDocument*, IRbl*, IRbl*, CString*, CString*, CString*) override { return true; }
    // Records the write kind; the answer and the problems are the test's.
    bool DataWrite(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns) override;
    // The DWP patch from the base (the handed-over file, else the link's drawing) to the grid.
    bool DataWrite(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns, CStringArray* lines) override;
    // The preview lists as the test set them.
    bool DataWrite(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns, IRbl* previewColumns, IRbl* updates,
                   IRbl* appends, IRbl* deletes) override;
    bool DataAudit(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns, bool repair, CStringArray* messages) override;
    bool DataHandles(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns, unsigned command, CStringArray* messages,
                     bool* listAll, const CArray<long, long>& selected) override;
    bool DataLoad(CDocument* doc, IRbl* links, IRbl* rows, IRbl* columns) override;
    // Records the call: the command, then the texts of the first argument and of the second's code 2.
    IRb Automation(const wchar_t* command, const IRb& a, const IRb& b) override;

    // The patch the drawing engine makes from base to drawing, as the agent makes it.
    static bool MakePatch(const CString& basePath, IRbl baseRows, IRbl baseColumns, IRbl baseLinks,
                          IRbl drawingRows, IRbl drawingColumns, IRbl drawingLinks, const CString& drawingPath,
                          CStringArray* lines);

    CString m_sName = L"Drawing";
    bool m_bWriteOk = true;
    CString m_sProblem;                       // left as the engine's delayed error by a write
    CString m_sPrinted;                       // printed by a write (PrintMessage, to the output pane)
    std::vector<int> m_kinds;                 // the update kind of every write
    int m_nLoads = 0;
    bool m_bCellsReadable = true;             // stays true only when no load saw cell access allowed
    CDocument* m_pDoc = nullptr;              // the document handing its lists over
    CStringArray m_asMessages;                // what audits and id operations answer
    bool m_bIdsOk = true, m_bListAll = false;
    int m_nPreview[3] = {};                   // rows of the update, append and delete lists
    std::vector<CString> m_automation;        // what Automation was called with
};
