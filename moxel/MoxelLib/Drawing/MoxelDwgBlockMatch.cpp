// Block-content matching: a redefined block gets new handles for unchanged contents. A deleted object
// inside a block and an appended one with the same content are filed as a pair ("ADDED" and
// "DROPPED") instead of standing as a deletion and an addition.
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgPatchWriter.h"
#include "CiDxRepo.h"
#include "MoxelDwgGrid.h"
#include "MoxelDwgPatchFormat.h"
#include "rbutil.h"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Candidate {
    CString hash;
    unsigned __int64 id;
};

bool isBlockPath(const CString& section)
{
    return _wcsnicmp(section, L"BLOCKS/", 7) == 0;
}

CString cellText(const resbuf* row, const wchar_t* name)
{
    return kvdwg::gridCellString(row, kvdwg::gridColumnOf(name));
}

// The content of a row in the current column layout: block part, ordinals and every group value
// except the handle, in column order. Its hash stands for it.
CString contentHash(const resbuf* row, const CString& blockPart)
{
    CString text = blockPart + L"\n" + cellText(row, L".ordinals") + L"\n";
    const INT_PTR columns = CiMoxelDwgEngine::adxCOLUMNS.GetSize();
    // One walk of the row: a run of void cells stands for as many columns as it spans.
    INT_PTR p = 0;
    for (const resbuf* cell = row; cell && p < columns; cell = cell->next) {
        const INT_PTR at = p;
        p += rbcellspan(cell);
        const short code = CiMoxelDwgEngine::adxCOLUMNS[at];
        if (code <= 0 || code == 5 || cell->type == RBVOID || cell->type == RBVOIDRUN || rbstring(cell).IsEmpty())
            continue;
        text += CString(sprintrb1(cell, 3, -1, nullptr, false));
    }
    CString hash;
    if (CiDxRepo::hashmem(text.GetString(), (unsigned __int64)text.GetLength() * sizeof(wchar_t), &hash) != 0)
        return CString(); // unhashed: never paired
    return hash;
}

bool rowIsBlockRecord(const resbuf* row)
{
    return cellText(row, L"5020").CompareNoCase(L"BLOCK_RECORD") == 0;
}

} // namespace

bool kvdwg::PatchWriter::patchMatchBlockContents(
    unsigned __int64 flags, DWPIDTAGS& baseTags, DWPIDTAGS& drawingTags, const IRbl& baseRows,
    const CArray<unsigned char, unsigned char>& deletedRows, const IRbl& rowsAppend,
    const CArray<const resbuf*, const resbuf*>& matchAppend, const ROWNUMBERS& rowNumbers,
    const CStringArray& drawingSections, const std::vector<unsigned __int64>& drawingSharedIds,
    const CMap<CString, LPCWSTR, int, int>& /*drawingColumns*/)
{
    // 1. Deleted objects inside blocks that nothing else refers to.
    std::vector<Candidate> gone;
    const rblist* head = baseRows.getrbl();
    const rblist* node = head;
    for (int i = 0; head && i < (int)deletedRows.GetSize(); i++, node = node->next) {
        if (!deletedRows[i])
            continue;
        const unsigned __int64 id = dxfnID(cellText(node->rb, L".key"));
        const int at = id ? isearchALL(id) : -1;
        if (at < 0)
            continue;
        const INT_PTR n = aigsALL.GetSize();
        if (at + 1 < n && aGOID[aigsALL[at + 1]].id == id) {
            const bool single = at + 2 >= n || aGOID[aigsALL[at + 2]].id != id;
            if (!single || !(flags & kDwpFlagTableIds) || !rowIsBlockRecord(aGOID[aigsALL[at + 1]].rb))
                continue;
        }
        const CString section = i < asSECTION.GetSize() ? asSECTION[i] : CString();
        if (!isBlockPath(section))
            continue;
        CString block = section.Mid(7), renamed;
        if (mssBlockRenamedPatch.Lookup(block, renamed))
            block = renamed;
        gone.push_back(Candidate{contentHash(node->rb, L"BLOCKS/" + block), id});
    }
    if (gone.empty())
        return true;

    // 3. Appended objects inside blocks that nothing else refers to. Their append rows share the
    // base's column layout, so equal objects give equal content texts.
    std::vector<Candidate> added;
    head = rowsAppend.getrbl();
    node = head;
    for (int j = 0; head && j < (int)matchAppend.GetSize(); j++, node = node->next) {
        const unsigned __int64 id = dxfnID(cellText(node->rb, L".key"));
        if (!id)
            continue;
        if (std::binary_search(drawingSharedIds.begin(), drawingSharedIds.end(), id))
            continue;
        const int number = rowNumbers.number(matchAppend[j]);
        if (number < 0 || number >= drawingSections.GetSize())
            continue;
        const CString section = drawingSections[number];
        if (isBlockPath(section))
            added.push_back(Candidate{contentHash(node->rb, section), id});
    }
    if (added.empty())
        return true;

    // 5-6. Each appended object pairs with the first deleted object of the same content that is still
    // unpaired; a queue per content keeps a large redefinition linear.
    std::unordered_map<std::wstring, std::deque<unsigned __int64>> unpaired;
    for (const Candidate& g : gone)
        if (!g.hash.IsEmpty())
            unpaired[std::wstring(g.hash.GetString())].push_back(g.id);
    for (const Candidate& a : added) {
        auto found = unpaired.find(std::wstring(a.hash.GetString()));
        if (found == unpaired.end() || found->second.empty())
            continue;
        baseTags[found->second.front()] = kDwpTagAdded;
        drawingTags[a.id] = kDwpTagDropped;
        found->second.pop_front();
    }
    return true;
}
