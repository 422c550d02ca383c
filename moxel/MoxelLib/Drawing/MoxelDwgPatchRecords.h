// The records of a DWP patch as the reader gives them, and the parser of one record line.
#pragma once

#include "CiMoxelDwgEngine.h"

// The records of one patch, one entry per record line in each of the parallel arrays of its block.
// The set owns the chains and frees them with itself; takeChains hands them over instead.
struct DWPRECORDS {
    // update block: line index, grid row (merge only), chain, KEY, removed groups, plain codes, notes
    CArray<int> updateLines, updateRowIdx;
    CArray<resbuf*> updateRows;
    CStringArray updateKeys, updateRemoved, updateCodes, updateNote1, updateNote2;
    // delete block: line index, grid row (merge only)
    CArray<int> deleteLines, deleteRowIdx;
    // append block: chain, line index, "; section=" it stands under
    CArray<resbuf*> appendRows;
    CArray<int> appendLines;
    CStringArray appendSections;

    DWPRECORDS() = default;
    DWPRECORDS(const DWPRECORDS&) = delete;
    DWPRECORDS& operator=(const DWPRECORDS&) = delete;
    ~DWPRECORDS() { freeChains(); }

    // Reads the update, delete and append blocks (patchRead); false with error set at the first
    // unreadable line, the records read before it kept.
    bool read(const CStringArray& lines, int iDelete, int iAppend, int iUpdate, int iEof, CString& error)
    {
        return CiMoxelDwgEngine::patchRead(lines, iDelete, iAppend, iUpdate, iEof, error, updateLines, updateRows,
                                           updateKeys, updateRemoved, updateCodes, updateNote1, updateNote2,
                                           deleteLines, appendRows, appendLines, appendSections);
    }
    // Moves every chain into rows (the arrays of chains are emptied).
    void takeChains(IRbl* rows)
    {
        for (CArray<resbuf*>* chains : {&updateRows, &appendRows}) {
            for (INT_PTR i = 0; i < chains->GetSize(); ++i)
                if ((*chains)[i])
                    rows->append(&(*chains)[i]);
            chains->RemoveAll();
        }
    }
    void freeChains()
    {
        for (CArray<resbuf*>* chains : {&updateRows, &appendRows}) {
            for (INT_PTR i = 0; i < chains->GetSize(); ++i)
                rbrel(&(*chains)[i]);
            chains->RemoveAll();
        }
    }
};

namespace kvdwg {

// The parser sees the engine's state as the engine's own operations do; never instantiated.
struct PatchReader : CiMoxelDwgEngine {
    // Parses one patch record line: appends its items to *chain (code/value pairs; the append TYPE as
    // 5020; a gc-n code field as a 5005 item with that text before the value; 999 groups kept out) and
    // fills the outputs given (key; removed group names and plain codes appended comma-separated; the
    // 999 notes, note1 emptied first). With idOffset, ids at or above idThreshold move by it. False
    // with *error set at the first fault.
    KVLIB_API static bool patchParseLine(resbuf** chain, CString* error, const wchar_t* line, int lineIndex,
                                         CString* key, bool append, CString* removed, CString* codes, CString* note1,
                                         CString* note2, unsigned __int64 idThreshold, __int64 idOffset);
};

} // namespace kvdwg
