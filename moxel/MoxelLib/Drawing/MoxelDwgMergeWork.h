// The merge's steps: checking a patch's records against the grid and carrying them out, for the
// merge's own sources only (MoxelDwgMerge, MoxelDwgPatchApply); not exported.
#pragma once

#include "CiMoxelDwgEngine.h"
#include "MoxelDwgPatchRecords.h"

namespace kvdwg {

// The steps see the engine's state as the engine's own operations do; never instantiated.
struct Merger : CiMoxelDwgEngine {
    // Checks every record against the scanned grid and collects the work lists into *work (update: line,
    // row index, chain, removed codes, plain codes, order note, destination note; delete: line, row index;
    // append: chain, line, section). Appended and referenced ids from idThreshold on move by idOffset. 1 when
    // a change was collected, -1 nothing to do, 0 on a fault (*error set); the chains read belong to *work.
    static int patchApply(const CStringArray& lines, int iDelete, int iAppend, int iUpdate, int iEof, CString* error,
                          DWPRECORDS* work, unsigned __int64 idThreshold, __int64 idOffset);
    // Refuses a record that makes a row a BLOCK or ENDBLK; records a block rename in mssBlockRenamedMerge.
    static bool mergeUpdateAllowed(int rowIndex, const resbuf* chain);
    // Merges a DICTIONARY record written as entry operations (+added, =re-pointed, -removed): 1 with
    // *newOrder set when it did, 0 (row untouched) when the record is no such record, -1 with the
    // line's message in *error when a cell could not take its values.
    static int mergeDictionary(resbuf* row, const resbuf* chain, CString* newOrder, int lineIndex, CString* error);
    // Places a new group 440 of an entity after 62, 6 or 8 in the order list; true with *newOrder set.
    static bool mergeOrdinal440(CString* newOrder, const resbuf* row, const CString& order, const CString& codes);
    // Stores a null id in every pointer group of the new order list that the row holds no value for.
    static bool mergeNullPointers(resbuf* row, const CString& newOrder, bool hasNewOrder);
    // Adds a column for every group of the chains and order lists that the grid lacks (void cells in
    // every row), then audits the grid; false after reporting.
    static bool mergeAddColumns(IRbl* rows, IRbl* cols, const CArray<resbuf*>& chains, const CStringArray& newOrders);
    // The proxy work list: the class name written after the type of an appended proxy, with its row.
    // 1 listed, 0 no proxy or no class to name, -1 a class number without its name (*error set).
    static int mergeProxyClassName(CStringArray* classNames, CArray<resbuf*>* proxyRows, resbuf* newRow,
                                   const CString& line, CString* error);
    // Numbers the listed proxies by the position of their class among the grid's CLASS rows (500 on);
    // false with the failures and the summary added to *error.
    static bool mergeProxyClassIds(const CStringArray& classNames, const CArray<resbuf*>& proxyRows, CString* error);
    // Places the ring newRows before (or after) its destination in the grid: the end of its section or
    // table, the end of its owner's run for an ATTRIB, VERTEX or SEQEND whose owner the grid holds, for
    // a new section or table the end of the one before it in the DXF layout, else after continueAfter
    // when given, else the end of the file in a new section. True when placed, or dropped
    // and freed because its section exists; false (rows still the caller's) when the destination is unknown.
    static bool mergeAppendRow(rblist* newRows, const wchar_t* type, const wchar_t* section, bool* inNewSection,
                               IRbl* rows, IRbl* cols, int lineIndex, CString* error, const wchar_t* line,
                               rblist* continueAfter = nullptr);
    // Sets the chain's groups into the row at their occurrences; *order (when given) receives the codes
    // in chain order. False with "(line) Unexpected code-n" when a value cannot be set.
    static bool mergeSetGroups(resbuf* row, const resbuf* chain, int lineIndex, CString* error, CString* order);
    // Carries one update record into its row (groups, removed groups, order list, null pointers).
    static bool mergeUpdateRow(resbuf* row, const resbuf* chain, const CString& removed, const CString& codes,
                               const CString& note1, int lineIndex, CString* error);
    // A new grid row from an append record (the caller owns it), or null with *error set.
    static resbuf* mergeNewRow(const resbuf* chain, const CString& key, int lineIndex, CString* error);
    // Carries out the work lists of patchApply in the merge's order (columns, updates, appends, deletes,
    // moves, proxy classes); deleted rows go to unlinked. False when the merge cannot go on.
    static bool mergeWorkLists(IRbl* rows, IRbl* cols, const CStringArray& patch, const DWPRECORDS& work,
                               IRbl* unlinked, CString* error);
};

// The place of a section or of a table in the order the DXF layout gives them; -1 for a name it
// does not know.
int sectionLayoutRank(const CString& name);
int tableLayoutRank(const CString& name);

} // namespace kvdwg
