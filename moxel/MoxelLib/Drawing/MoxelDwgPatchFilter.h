// The patch filters' tags and the dictionary entry compare, for the patch writer and their tests.
#pragma once

#include <unordered_map>

#include "CiMoxelDwgEngine.h"
#include "MoxelDwgPatchFormat.h"

namespace kvdwg {

// The filters see the engine's state as the engine's own operations do; never instantiated.
struct PatchFilter : CiMoxelDwgEngine {
    // The filter tag of the group at index of groups (the list of the side whose type is type), or null.
    // valueText is null for a removed group, whose value is then the list's own.
    KVLIB_API static const wchar_t* patchGroupTag(unsigned flags, const wchar_t* type, const wchar_t* otherType,
                                                  const wchar_t* section, const wchar_t* valueText,
                                                  const dxg_resbufs& groups, int index, const DWPIDTAGS& handleTags);
    // Rewrites *line of a changed DICTIONARY as its entry changes (KEY, "(DICTIONARY)", entries), or sets
    // *rowTag to "DICTIONARY" when every entry change is filtered. The base row is read through
    // msciCOLUMNS, the drawing row through drawingColumns. False when the entry lists are not usable.
    KVLIB_API static bool patchDictionaryEntries(CString* line, const wchar_t* drawingType, const wchar_t* key,
                                                 const resbuf* updateRow, const resbuf* baseRow,
                                                 const resbuf* drawingRow,
                                                 const CMap<CString, LPCWSTR, int, int>& drawingColumns,
                                                 const DWPIDTAGS& baseTags, const DWPIDTAGS& drawingTags,
                                                 unsigned flags, const wchar_t** rowTag);
    // The "NEO" rule (patch flag 0x8): appended class records (in the current column layout) that no
    // appended object uses get the drawing row tag "NEO" unless their drawing row has a tag already.
    KVLIB_API static bool patchTagUnusedClasses(unsigned flags, DWPROWTAGS& drawingRowTags, const IRbl& rowsAppend,
                                                const CMap<int, int, CString, LPCWSTR>& classMap,
                                                const ROWNUMBERS& rowNumbers,
                                                const CArray<const resbuf*, const resbuf*>& matchAppend);
    // One snapshot's handle and row tags from the current id tables and rows (patch flags decide which
    // housekeeping objects and rows); deletedRows (base only) flags the rows deleted by the patch.
    KVLIB_API static void patchTagSnapshot(unsigned flags, DWPIDTAGS& handleTags, DWPROWTAGS& rowTags,
                                           const CArray<unsigned char, unsigned char>* deletedRows);
    // Tags the entry name of a dictionary (0: the root) and with bTree its owned tree with name, which
    // must outlive the tags. The number of ids listed; 0 when the entry is absent.
    KVLIB_API static int patchTagDictEntry(unsigned __int64 dictionary, const wchar_t* name, DWPIDTAGS& handleTags,
                                           bool bTree);
    // Tags the owned trees of every object the row owns with tag. Always true.
    KVLIB_API static bool patchTagOwned(DWPIDTAGS& handleTags, const resbuf* row, const wchar_t* tag);
};

} // namespace kvdwg
