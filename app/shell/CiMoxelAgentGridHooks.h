// What the agents' host callbacks need of the grid documents. The grid documents fill these when
// they register; while one is unset the callback that needs it reports that grid documents are
// not available and fails.
#pragma once

#include "kvafx.h"

class CiCompressMirrorFile;
class CiMoxelAgent;
class CiMoxelCug;
class IRb;
class IRbl;

struct CiMoxelAgentGridHooks {
    // A grid document's agent and the addresses of its link list, column definitions and rows
    // (each output optional); resets the document's cached row position. False when the document
    // is not a grid document.
    static inline bool (*m_pfnGetDocumentData)(CDocument* doc, CiMoxelAgent** agent, IRbl** links, IRbl** columns,
                                              IRbl** rows) = nullptr;
    // A grid document's grid control, or the one of a script document's peer grid; else null.
    static inline CiMoxelCug* (*m_pfnGetGridCtrl)(CDocument* doc) = nullptr;
    // Writes the snapshot of a temporary grid document made of these tables (the rows lent, not
    // copied, and given back) into a file opened for the save; false when the save failed.
    static inline bool (*m_pfnWriteSnapshot)(CiCompressMirrorFile& file, const IRb& properties, const IRbl& links,
                                            IRbl* rows, IRbl* columns) = nullptr;
    // Reads a grid document file: its link list, rows and columns move into the caller's tables
    // and its properties are appended (properties optional). False when the file was not read.
    static inline bool (*m_pfnReadSnapshot)(const wchar_t* path, IRbl* links, IRbl* rows, IRbl* columns,
                                           IRb* properties) = nullptr;
};
