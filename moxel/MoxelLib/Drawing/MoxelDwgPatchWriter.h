// The patch writer's steps, for its own sources only (MoxelDwgPatch, MoxelDwgBlockMatch): not exported,
// so that a change here recompiles the writer and nothing else.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "CiMoxelDwgEngine.h"
#include "MoxelDwgPatchFilter.h"
#include "MoxelDwgPatchFormat.h"

struct DWPRUN;

namespace kvdwg {

// The writer's steps see the engine's state and the filters as the engine's own operations do; never
// instantiated.
struct PatchWriter : PatchFilter {
    // One file's digest: its text, or the system error that kept the file from being read.
    struct FileDigest {
        CString text;
        unsigned long error = 0;
    };
    // The digests of the header's files (the grid's only when it is another file than the drawing),
    // read whole one after the other on one thread of their own from the start of the patch, while
    // the snapshots are scanned: a thread each took the scan's core from it on two cores, and one
    // thread still ends long before the header is written. Digests not taken are waited for when
    // they go.
    struct HeaderDigests {
        HeaderDigests(const CString& drawingPath, const CString& gridPath, const CString& basePath);
        struct Files {
            FileDigest drawing, grid, base;
        };
        std::future<Files> files;
    };
    // Header lines with the file hashes and the local time; the summary and status placeholders'
    // indexes are returned. False, with a message and nothing written, when a file that is there
    // cannot be read for its hash.
    static bool patchHeader(CStringArray* out, int* summaryIndex, int* statusIndex, const CString& drawingPath,
                            const CString& gridPath, const CString& basePath, const CString& sections,
                            HeaderDigests& digests);
    // ORs the change-kind bits of one record into bits; false for an empty key.
    static bool patchChangeKind(unsigned* bits, const wchar_t* key, const wchar_t* type, const wchar_t* section);
    // The type annotation of an update record (patch flag 0x80000), with a proxy's class name.
    static void patchTypeNote(unsigned __int64 flags, CString* line, const wchar_t* baseType,
                              const wchar_t* drawingType, const resbuf* drawingRow,
                              const CMap<CString, LPCWSTR, int, int>& columns,
                              const CMap<int, int, CString, LPCWSTR>& classMap);
    // The class and vertex-count annotations after the type of an append record. The append row is
    // read through the current (base) columns, drawing rows through columns.
    static void patchAppendTypeNote(unsigned __int64 flags, CString* part, const wchar_t* type, const wchar_t* key,
                                    const resbuf* appendRow, const resbuf* drawingRow,
                                    const CMap<int, int, CString, LPCWSTR>& classMap,
                                    const ROWNUMBERS& rowNumbers,
                                    const CArray<const resbuf*, const resbuf*>& drawingRowsByNumber,
                                    const CMap<CString, LPCWSTR, int, int>& columns);
    // Type and section consistency of one matched pair (base section: asSECTION[baseIndex]); counts
    // type changes, section changes and updates with both, and notes a section change in line.
    static void patchCheckPair(CString* line, int* incompatible, int* typeChanges, int* sectionChanges,
                               const wchar_t* drawingType, const wchar_t* baseType, const wchar_t* drawingSection,
                               int baseIndex, int drawingRowNumber, const DWPROWTAGS& drawingRowTags,
                               const DWPROWTAGS& baseRowTags, unsigned __int64 handle, const DWPIDTAGS& drawingTags,
                               DWPIDTAGS& baseTags);
    // Whether a changed group order is written as an ordinals comment.
    static bool patchOrderMatters(const wchar_t* newOrdinals, const wchar_t* baseOrdinals, const wchar_t* type,
                                  int untaggedAdditions, int taggedAdditions, int removals,
                                  const dxg_resbufs& newGroups, const dxg_resbufs& baseGroups,
                                  const CArray<int, int>& droppedIndexes);
    // Pairs deleted and appended block contents of equal content (patch flag 0x400): the deleted
    // object's base handle tag becomes "ADDED", the appended one's drawing handle tag "DROPPED". The
    // base's id tables and columns are the current ones.
    static bool patchMatchBlockContents(unsigned __int64 flags, DWPIDTAGS& baseTags, DWPIDTAGS& drawingTags,
                                        const IRbl& baseRows, const CArray<unsigned char, unsigned char>& deletedRows,
                                        const IRbl& rowsAppend, const CArray<const resbuf*, const resbuf*>& matchAppend,
                                        const ROWNUMBERS& rowNumbers,
                                        const CStringArray& drawingSections,
                                        const std::vector<unsigned __int64>& drawingSharedIds,
                                        const CMap<CString, LPCWSTR, int, int>& drawingColumns);
    // CiMoxelDwgEngine::patch. With rowWidths the id scans measure every row as they walk it and
    // refuse, before anything is written, one of another width than its columns (patch_dxg leaves the
    // rows' widths to them).
    static bool patchRun(bool rowWidths, const IRbl& rowsUpdate, const IRbl& rowsAppend, const IRbl& baseRows,
                         const IRbl& baseCols, const IRbl& baseProps,
                         const CArray<const resbuf*, const resbuf*>& matchDrawing,
                         const CArray<const resbuf*, const resbuf*>& matchAppend, const IRbl& drawingRows,
                         const IRbl& drawingCols, const IRbl& drawingProps);
    // The parts of one patch run (state in DWPRUN): the two id scans, the three blocks and one update
    // record (base row index).
    static bool patchScanDrawing(DWPRUN& run, const IRbl& drawingRows, const IRbl& drawingCols,
                                 const IRbl& drawingProps);
    static bool patchScanBase(DWPRUN& run, const IRbl& baseRows, const IRbl& baseCols, const IRbl& baseProps);
    static void patchUpdateBlock(DWPRUN& run);
    static void patchUpdateRecord(DWPRUN& run, int baseIndex);
    // The changed groups and the removed groups (with the ordinals comment) of the current record;
    // patchGroups writes both, composed once more when the order the record writes needs a filtered
    // code's values.
    static void patchGroups(DWPRUN& run);
    static void patchChangedGroups(DWPRUN& run);
    static void patchRemovedGroups(DWPRUN& run);
    // Clears the filter tags of appended objects that the merge needs: those a carried record points
    // to by a hard reference, what they own, their new owners, and the record tag of an owner the base
    // has. Before the update block.
    static void patchCarryPointed(DWPRUN& run);
    // The hard references that update record baseIndex writes unfiltered, given to found.
    static void patchCarriedPointers(DWPRUN& run, int baseIndex, const std::function<void(unsigned __int64)>& found);
    static void patchDeleteBlock(DWPRUN& run);
    static void patchAppendBlock(DWPRUN& run);
};

} // namespace kvdwg
