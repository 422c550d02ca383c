// The patch merge into the open drawing: the append pass (table records and block definitions
// first, nested blocks before the blocks that insert them), the update pass and the delete pass,
// each through AutoCAD's entity functions, reading the patch with the engine's own reader.
#include "KvPatchMerge.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "CiMoxelDwgEngine.h"
#include "KvEntry.h"
#include "KvDrawingState.h"
#include "KvMergeChecks.h"
#include "KvMergeHost.h"
#include "MoxelDwgCatalogue.h"
#include "MoxelDwgPatchRecords.h"
#include "PATCHINFO.h"
#include "acdb.h"
#include "aced.h"
#include "acedads.h"
#include "ifu.h"
#include "rbutil.h"
#include "stringu.h"

namespace {

// ---- Merge state (one merge at a time) -----------------------------------------------------------

struct MergeState {
    CString blockName;
    int blockStatus = 0;
    unsigned __int64 seed = 0;
    bool forced = false;
    bool all = false;
    CString lastReferring;
    bool regen = false;
    bool hasSet = false;
    ads_name set{};
    // Objects made by this merge: the patch's key -> the handle the drawing gave them.
    std::unordered_map<unsigned __int64, unsigned __int64> made;
    // The keys of every append record, so that a reference to one not yet made is set afterwards.
    std::unordered_map<unsigned __int64, bool> appendKeys;
    // Per append record: the drawing holds its object already (the patch was merged before).
    std::vector<bool> mergedBefore;
    int cleared = 0; // references to objects outside the merge, cleared
    int changes = 0; // objects made, changed or erased so far: what a stop leaves in the drawing
};
MergeState g;

// A reference of an appended entity to an object this merge makes later.
struct PendingLink {
    unsigned __int64 entity;
    short code;
    int occurrence;
    unsigned __int64 target;
};

struct PassCounts {
    int count = 0, ignored = 0, rejected = 0, selected = 0, existing = 0;
    int applied = 0, kept = 0; // updates the drawing holds already; objects that hold other values, kept
};

int kindOf(const wchar_t* type)
{
    return type ? get_entity_info(type, nullptr)->kind : kEntityUnknown;
}

const wchar_t* typeOf(const resbuf* chain)
{
    for (const resbuf* rb = chain; rb; rb = rb->next)
        if ((rb->type == RTDXF0 || rb->type == 0) && rb->value.text) return rb->value.text;
    return nullptr;
}

const resbuf* group(const resbuf* chain, short code)
{
    return rbfind(chain, code);
}

const wchar_t* groupText(const resbuf* chain, short code)
{
    const resbuf* rb = group(chain, code);
    return rb ? rb->value.text : nullptr;
}

// The record text of a result line: the chain as text with a comma after every code and value.
CString recordText(const resbuf* chain)
{
    return CString(CA2W(sprintrb(chain, 3, -1, ","), CP_UTF8));
}

// ---- Prompts and lines -----------------------------------------------------------------------------

bool AskContinueMerge(bool reset)
{
    if (reset) {
        g.all = false;
        return true;
    }
    if (g.all) return true;
    wchar_t answer[16];
    if (acedGetString(0, L"\nIgnore and continue [Yes/No/All] <Yes>: ", answer, 16) != RTNORM) return false;
    wchar_t first = (wchar_t)towupper(answer[0]);
    if (first == L'N') {
        acutPrintf(L"Cancelled");
        return false;
    }
    if (first == L'A') g.all = true;
    return true;
}

bool PrintMergeResult(const resbuf* chain, const wchar_t* word, int lineIndex, const wchar_t* blockName)
{
    bool result = true;
    if (wcsncmp(word, L"In", 2) == 0 || word[0] == L'M') {
        acutPrintf(L"\n(%d) Common version history is required to update or delete.", lineIndex + 1);
        result = false;
    }
    if (chain) {
        CString suffix = blockName && *blockName ? CString(L" ") + blockName : CString();
        acutPrintf(L"\n(%d) %s%s: %s", lineIndex + 1, word, suffix.GetString(), recordText(chain).GetString());
    }
    return result;
}

void PrintMergeSummary(const wchar_t* word, const wchar_t* suffix, const PassCounts& c, int pass, int passes,
                       int cleared)
{
    CString ignoredPiece, existingPiece, rejectedPiece, selectedPiece, passPiece, clearedPiece;
    if (c.ignored - c.existing != 0) ignoredPiece.Format(L" (%d %s)", c.ignored - c.existing, L"ignored");
    if (c.existing != 0) existingPiece.Format(L" (%d %s)", c.existing, L"existing");
    if (c.applied != 0) existingPiece.AppendFormat(L" (%d already applied)", c.applied);
    if (c.kept != 0) existingPiece.AppendFormat(L" (%d kept)", c.kept);
    if (c.rejected != 0) rejectedPiece.Format(L" (%d %s)", c.rejected, L"rejected");
    if (c.selected != 0) selectedPiece.Format(L"(%d %s)", c.selected, L"selected");
    if (pass != 0) passPiece.Format(L" (pass %d of %d)", pass, passes);
    // References an appended object had to objects outside this merge are cleared: say how many.
    if (cleared != 0) clearedPiece.Format(L" (%d references cleared)", cleared);
    acutPrintf(L"\n%s %d objects%s%s%s%s%s%s.", word, c.count, (existingPiece + ignoredPiece).GetString(),
               rejectedPiece.GetString(), selectedPiece.GetString(), suffix, passPiece.GetString(),
               clearedPiece.GetString());
    MergePause();
}

// ---- Record normalisation -----------------------------------------------------------------------

// A reference an append record makes, noted before normalisation clears it.
struct Reference {
    short code;
    int occurrence;
    unsigned __int64 target;
};

bool isOccurrenceMarker(const resbuf* rb) { return rb->type == RTSTR && rb->value.text; }

bool NormalizePatchRecord(resbuf*& chain, CString* type, std::vector<short>* occurrences, bool append,
                          unsigned __int64 baseSeed, CString& message, std::vector<Reference>* references = nullptr)
{
    message.Empty();
    if (type) *type = typeOf(chain);
    std::vector<short> occ;
    resbuf** link = &chain;
    short pending = 0;
    std::unordered_map<short, int> seen;
    while (*link) {
        resbuf* rb = *link;
        if (isOccurrenceMarker(rb)) {
            const wchar_t* dash = wcschr(rb->value.text, L'-');
            int n = dash ? _wtoi(dash + 1) : 0;
            if (!dash || n < 2) return false;
            if (!rb->next) {
                message.Format(L"DX-%d is mising a value", n);
                return false;
            }
            *link = rb->next;
            rb->next = nullptr;
            iads_relrb(rb);
            pending = (short)n;
            continue;
        }
        occ.push_back(pending ? pending : 1);
        pending = 0;
        link = &rb->next;
    }
    // The extended data marker before the first application name.
    int index = 0;
    for (resbuf** at = &chain; *at; at = &(*at)->next, ++index) {
        if ((*at)->type != 1001) continue;
        resbuf* marker = iads_newrb(-3);
        marker->next = *at;
        *at = marker;
        occ.insert(occ.begin() + index, 1);
        break;
    }
    const double toRadians = acos(-1.0) / 180.0;
    int depth = 0;
    bool ownerSeen = false;
    for (resbuf* rb = chain; rb; rb = rb->next) {
        if (rb->type >= 50 && rb->type <= 59 && dxftypex(rb->type) == RBANGLE) rb->value.real *= toRadians;
        if (rb->type == 102 && rb->value.text) depth += rb->value.text[0] == L'{' ? 1 : (depth > 0 ? -1 : 0);
        if (rb->type == 5 || rb->type == 105 || !dxfisID(rb->type, 0)) continue;
        unsigned __int64 target = dxfID(rb);
        bool owner = rb->type == 330 && depth == 0 && !ownerSeen;
        ownerSeen = ownerSeen || (rb->type == 330 && depth == 0);
        if (append) {
            // The owner is the drawing's to give; other references are relinked by the caller.
            if (references && !owner && target != 0) references->push_back({rb->type, seen[rb->type] + 1, target});
            dxfsetID(rb, 0);
        } else if (target > baseSeed) {
            dxfsetID(rb, 0);
        }
        if (references) ++seen[rb->type];
    }
    int count = rblen(chain);
    if (count != (int)occ.size()) {
        message.Format(L"entity length (%d) does not match dx-n count (%d)", count, (int)occ.size());
        return false;
    }
    if (occurrences) *occurrences = std::move(occ);
    return true;
}

// ---- Append planning ----------------------------------------------------------------------------

struct BlockEntry {
    CString name;
    CString references; // TAB-separated
    short level = 0;
    int first = -1, last = -1;
};

bool RaiseBlockNestingLevel(std::vector<BlockEntry>& blocks, const CString& name, int depth, const CString& referring)
{
    BlockEntry* found = nullptr;
    for (BlockEntry& b : blocks)
        if (b.name.CompareNoCase(name) == 0) found = &b;
    if (!found) {
        resbuf* existing = acdbTblSearch(L"BLOCK", name, 0);
        if (!existing && g.lastReferring != referring)
            acutPrintf(L"\nNo definition found in patch for %s (referenced in %s).", name.GetString(), referring.GetString());
        acutRelRb(existing);
        g.lastReferring = referring;
        return true;
    }
    found->level = (short)std::max<int>(found->level, depth);
    if (found->references.IsEmpty()) return true;
    if (depth > 20) {
        acutPrintf(L"Nesting level excedeed or self-referencing block.");
        return false;
    }
    CString refs = found->references, self = found->name;
    int start = 0;
    for (CString token = refs.Tokenize(L"\t", start); start >= 0; token = refs.Tokenize(L"\t", start))
        RaiseBlockNestingLevel(blocks, token, depth + 1, self);
    return true;
}

bool PlanAppendPasses(std::vector<int>& passes, int& passCount, const CArray<resbuf*>& chains, const CArray<int>& lines)
{
    passes.assign((size_t)chains.GetSize(), 0);
    std::vector<BlockEntry> blocks;
    BlockEntry* open = nullptr;
    for (INT_PTR i = 0; i < chains.GetSize(); ++i) {
        const wchar_t* type = typeOf(chains[i]);
        if (!type) continue;
        if (kindOf(type) == kEntityTableRecord) {
            passes[(size_t)i] = _wcsicmp(type, L"APPID") == 0 ? 1 : 2;
        } else if (_wcsicmp(type, L"BLOCK") == 0) {
            if (open) {
                acutPrintf(L"Mismatch BLOCK and ENDBLK pair");
                return false;
            }
            const wchar_t* name = groupText(chains[i], 2);
            blocks.push_back({name ? name : L"", CString(), 0, (int)i, -1});
            open = &blocks.back();
        } else if (_wcsicmp(type, L"ENDBLK") == 0) {
            if (open) {
                open->last = (int)i;
            } else {
                acutPrintf(L"\n(%d) Mismatch BLOCK and ENDBLK pair", lines[i] + 1);
                if (!g.forced) return false;
            }
            open = nullptr;
        } else if (_wcsicmp(type, L"INSERT") == 0 && open) {
            const wchar_t* name = groupText(chains[i], 2);
            if (!open->references.IsEmpty()) open->references += L'\t';
            open->references += name ? name : L"";
        }
    }
    if (open) {
        acutPrintf(L"Mismatch BLOCK and ENDBLK pair");
        return false;
    }
    for (size_t b = 0; b < blocks.size(); ++b) {
        blocks[b].level = std::max<short>(blocks[b].level, 1);
        CString refs = blocks[b].references, self = blocks[b].name;
        int start = 0;
        for (CString token = refs.Tokenize(L"\t", start); start >= 0; token = refs.Tokenize(L"\t", start))
            RaiseBlockNestingLevel(blocks, token, 2, self);
    }
    int max = 0;
    for (const BlockEntry& b : blocks) max = std::max<int>(max, b.level);
    for (const BlockEntry& b : blocks)
        for (int i = b.first; i <= b.last && i >= 0; ++i) passes[(size_t)i] = 3 + max - b.level;
    passCount = 2 + max + 1;
    for (int& p : passes)
        if (p == 0) p = passCount;
    return true;
}

// ---- Append -------------------------------------------------------------------------------------

int CheckAppendObject(resbuf*& chain, unsigned options)
{
    const wchar_t* type = typeOf(chain);
    if (!type) return 0;
    int kind = kindOf(type);
    if (kind == kEntityTableRecord && (options & kMergeEntitiesOnly)) return 0;
    if (kind != kEntityGraphical && kind != kEntityTableRecord && kind != kEntityBlock && kind != kEntityBlockEnd) return 0;
    if (_wcsicmp(type, L"BLOCK_RECORD") == 0 || _wcsicmp(type, L"ACAD_PROXY_ENTITY") == 0 || _wcsicmp(type, L"REGION") == 0)
        return 0;
    if (_wcsicmp(type, L"INSERT") == 0) {
        const wchar_t* name = groupText(chain, 2);
        if (!name || name[0] == L'*') return 0;
        resbuf* z = rbfind(chain, 43);
        if (z && z->value.real == 0.0) z->value.real = 1.0;
    }
    if (_wcsicmp(type, L"DIMENSION") == 0) {
        for (resbuf** at = &chain; *at; at = &(*at)->next) {
            if ((*at)->type != 2) continue;
            resbuf* name = *at;
            *at = name->next;
            name->next = nullptr;
            iads_relrb(name);
            break;
        }
    }
    if (kind == kEntityTableRecord) {
        resbuf* found = acdbTblSearch(type, groupText(chain, 2) ? groupText(chain, 2) : L"", 0);
        bool exists = found != nullptr;
        acutRelRb(found);
        if (exists) return -1;
    }
    if (kind == kEntityBlock) {
        const wchar_t* name = groupText(chain, 2);
        if (!name) return 0;
        g.blockName = name;
        resbuf* found = acdbTblSearch(L"BLOCK", name, 0);
        if (found) g.blockStatus = -1;
        acutRelRb(found);
        if ((options & kMergeEntitiesOnly) || name[0] == L'*') g.blockStatus = 1;
    }
    int answer = g.blockStatus == 0 ? 1 : (g.blockStatus == -1 ? -1 : 0);
    if (kind == kEntityBlockEnd) {
        g.blockName.Empty();
        g.blockStatus = 0;
    }
    return answer;
}

int AppendPatchObject(const resbuf* chain, const CString& section, bool importMode, CString& message, ads_name entity)
{
    message.Empty();
    ads_name before{};
    bool hadLast = acdbEntLast(before) == RTNORM;
    int status = acdbEntMake(chain);
    entity[0] = entity[1] = 0;
    if (status != RTNORM && status != RTKWORD) return status;
    ads_name after{};
    if (acdbEntLast(after) != RTNORM || (hadLast && after[0] == before[0])) return status;
    if (g.blockName.IsEmpty() && section.Left(7) == L"blocks/") {
        if (importMode) {
            message = L"Orphan(" + section + L")";
            entity[0] = after[0];
            entity[1] = after[1];
            return RTREJ;
        }
        g.regen = true;
        int moved = MoveIntoBlock(after, section.Mid(7));
        if (moved == 0) {
            entity[0] = after[0];
            entity[1] = after[1];
        }
        return moved < 0 ? RTERROR : status;
    }
    entity[0] = after[0];
    entity[1] = after[1];
    return status;
}

bool existsInDrawing(unsigned __int64 handle)
{
    ads_name name{};
    return acdbHandEnt(dxfsID(handle), name) == RTNORM;
}

unsigned __int64 keyOf(const resbuf* chain)
{
    const wchar_t* handle = groupText(chain, 5);
    return handle ? dxfnID(handle) : 0;
}

// Sets the references noted for later once their objects are made; the others are cleared.
void LinkPending(const std::vector<PendingLink>& pending)
{
    for (const PendingLink& link : pending) {
        auto target = g.made.find(link.target);
        if (target == g.made.end()) {
            ++g.cleared;
            continue;
        }
        ads_name name{(long long)link.entity, 0};
        resbuf* chain = acdbEntGet(name);
        int n = 0;
        for (resbuf* rb = chain; rb; rb = rb->next)
            if (rb->type == link.code && ++n == link.occurrence) dxfsetID(rb, target->second);
        if (!chain || acdbEntMod(chain) != RTNORM) ++g.cleared;
        acutRelRb(chain);
    }
}

// Relinks the references of an appended record to objects made by this merge (or notes them for
// when their objects are made); clears the rest and counts them.
void Relink(resbuf* chain, const std::vector<Reference>& references, std::vector<Reference>& later, bool importMode,
            unsigned __int64 baseSeed)
{
    for (const Reference& ref : references) {
        unsigned __int64 target = 0;
        auto made = g.made.find(ref.target);
        if (made != g.made.end()) {
            target = made->second;
        } else if (g.appendKeys.count(ref.target)) {
            later.push_back(ref);
            continue;
        } else if (!importMode && ref.target <= baseSeed && existsInDrawing(ref.target)) {
            // A patch of this drawing's history names an object the drawing has.
            target = ref.target;
        } else {
            ++g.cleared;
            continue;
        }
        int n = 0;
        for (resbuf* rb = chain; rb; rb = rb->next)
            if (rb->type == ref.code && ++n == ref.occurrence) dxfsetID(rb, target);
    }
}

// The handle an appended record asks for: 105 of a DIMSTYLE (its 5 names its arrow block), else 5.
CString handleText(const resbuf* chain)
{
    const wchar_t* type = typeOf(chain);
    const wchar_t* handle = groupText(chain, type && _wcsicmp(type, L"DIMSTYLE") == 0 ? 105 : 5);
    return handle ? handle : L"";
}

// An entity of a block the drawing has, appended outside a BLOCK...ENDBLK definition: a merge moves a
// copy of it into the block, where the copy gets a handle of its own.
bool isOrphan(const DWPRECORDS& records, INT_PTR i, int pass, int passCount)
{
    // Block definitions are made in the passes before the last one: there every "blocks/" record is one.
    return pass == passCount && records.appendSections[i].Left(7) == L"blocks/";
}

// The records of a pass in patch order, the orphans last: their copies take handles from the seed,
// which must not be the handles of the patch's other new objects.
std::vector<INT_PTR> PassOrder(const DWPRECORDS& records, const std::vector<int>& passes, int pass, int passCount)
{
    std::vector<INT_PTR> order;
    for (INT_PTR i = 0; i < records.appendRows.GetSize(); ++i)
        if (passes[(size_t)i] == pass) order.push_back(i);
    std::stable_partition(order.begin(), order.end(),
                          [&](INT_PTR i) { return !isOrphan(records, i, pass, passCount); });
    return order;
}

// The chains of a block's entities, read once per block and merge; the entities the patch updates or
// deletes are left out: a new entity like one of those ("copy, then move the original") is no entity
// merged before.
struct BlockChains {
    std::unordered_map<std::wstring, std::vector<resbuf*>> blocks;
    std::unordered_set<unsigned __int64> touched;

    BlockChains(const DWPRECORDS& records, const CStringArray& lines)
    {
        for (INT_PTR i = 0; i < records.updateKeys.GetSize(); ++i) touched.insert(dxfnID(records.updateKeys[i]));
        for (INT_PTR i = 0; i < records.deleteLines.GetSize(); ++i)
            touched.insert(dxfnID(lines[records.deleteLines[i]].SpanExcluding(L"\t")));
    }
    ~BlockChains()
    {
        for (auto& [name, chains] : blocks)
            for (resbuf* chain : chains) acutRelRb(chain);
    }
    const std::vector<resbuf*>& of(const CString& name)
    {
        auto [at, fresh] = blocks.try_emplace(std::wstring(name.GetString()));
        std::vector<std::array<long long, 2>> names;
        if (fresh && BlockEntities(name, names))
            for (const auto& entity : names) {
                ads_name n{entity[0], entity[1]};
                if (touched.count((unsigned __int64)entity[0])) continue;
                if (resbuf* chain = acdbEntGet(n)) at->second.push_back(chain);
            }
        return at->second;
    }
};

// Before anything is made, every object the pass would make is looked for. An object of the record's
// type with the record's values holds its handle (or, for an entity a merge moves into an existing
// block, lies in that block): the patch was merged before, and the object counts as existing instead
// of being made again. Another object holds its handle: the drawing's own new objects took the
// patch's handles. The patch's objects would get other handles then, and its later records (and later
// patches) would change the drawing's own objects under those handles; so a merge is refused before
// anything changes. An import gives new handles by design.
bool CheckAppendedHandles(const DWPRECORDS& records, const CStringArray& lines, const std::vector<int>& passes,
                          int passCount, unsigned options, bool importMode, unsigned __int64 baseSeed)
{
    int taken = 0;
    BlockChains blocks(records, lines);
    g.mergedBefore.assign((size_t)records.appendRows.GetSize(), false);
    for (int p = 1; p <= passCount; ++p) {
        for (INT_PTR i : PassOrder(records, passes, p, passCount)) {
            resbuf* chain = rbdupall(records.appendRows[i]);
            CString message, heldBy;
            if (NormalizePatchRecord(chain, nullptr, nullptr, true, baseSeed, message) &&
                CheckAppendObject(chain, options) == 1) {
                CString handle = handleText(chain);
                if (!importMode && isOrphan(records, i, p, passCount)) {
                    for (const resbuf* entity : blocks.of(records.appendSections[i].Mid(7)))
                        if (SameObject(chain, entity)) g.mergedBefore[(size_t)i] = true;
                } else {
                    HandleUse use = AppendedHandleUse(chain, handle, &heldBy);
                    if (use == HandleUse::Same) {
                        g.mergedBefore[(size_t)i] = true;
                        g.made[dxfnID(handle)] = dxfnID(handle);
                    } else if (use == HandleUse::Other && !importMode) {
                        acutPrintf(L"\n(%d) %s %s: the drawing's %s holds this handle.", records.appendLines[i] + 1,
                                   handle.GetString(), typeOf(chain), heldBy.GetString());
                        ++taken;
                    }
                }
            }
            iads_relrb(chain);
        }
    }
    g.blockName.Empty();
    g.blockStatus = 0;
    if (taken == 0) return true;
    acutPrintf(L"\nThe drawing's own objects hold the handles of %d new objects of the patch: merged, these would get "
               L"other handles, and the patch's later changes would reach the drawing's own objects instead.",
               taken);
    return false;
}

// Entities only leaves the layers alone: an entity on a layer the drawing lacks is not made, since
// AutoCAD would make the layer for it.
bool LacksLayer(const resbuf* chain, CString& layer)
{
    if (kindOf(typeOf(chain)) != kEntityGraphical) return false;
    const wchar_t* name = groupText(chain, 8);
    layer = name && *name ? name : L"0";
    resbuf* found = acdbTblSearch(L"LAYER", layer, 0);
    acutRelRb(found);
    return found == nullptr;
}

bool AppendPass(const DWPRECORDS& records, const CStringArray& lines, unsigned options, const wchar_t* suffix,
                unsigned __int64 baseSeed)
{
    PassCounts c;
    g.cleared = 0;
    int total = (int)records.appendRows.GetSize();
    acutPrintf(L"\nAppending %d objects%s.", total, suffix);
    std::vector<int> passes;
    int passCount = 0;
    if (!PlanAppendPasses(passes, passCount, records.appendRows, records.appendLines)) {
        acutPrintf(L"\nCannot import patch file.");
        return false;
    }
    bool dry = options & kMergeDryRun;
    bool importMode = (options & kMergeAppend) && !(options & (kMergeUpdate | kMergeDelete));
    if (!CheckAppendedHandles(records, lines, passes, passCount, options, importMode, baseSeed)) return false;
    for (INT_PTR i = 0; i < records.appendRows.GetSize(); ++i)
        if (unsigned __int64 key = keyOf(records.appendRows[i])) g.appendKeys[key] = true;
    std::vector<PendingLink> pending;
    for (int p = 1; p <= passCount; ++p) {
        for (INT_PTR i : PassOrder(records, passes, p, passCount)) {
            int line = records.appendLines[i];
            resbuf* chain = rbdupall(records.appendRows[i]);
            CString message, layer;
            std::vector<Reference> references, later;
            if (!NormalizePatchRecord(chain, nullptr, nullptr, true, baseSeed, message, &references)) {
                ++c.ignored;
                if (dry) PrintMergeResult(chain, L"Error", line, g.blockName);
                iads_relrb(chain);
                continue;
            }
            unsigned __int64 key = keyOf(chain);
            int answer = CheckAppendObject(chain, options);
            if (answer == 1 && g.mergedBefore[(size_t)i]) answer = -1;
            if (answer != 1) {
                ++c.ignored;
                ++c.existing;
                if (dry) PrintMergeResult(chain, answer == -1 ? L"Exists" : L"Ignore", line, g.blockName);
            } else if ((options & kMergeEntitiesOnly) && LacksLayer(chain, layer)) {
                ++c.rejected;
                PrintMergeResult(chain, L"No layer " + layer, line, g.blockName);
                if (!dry && !AskContinueMerge(false)) {
                    iads_relrb(chain);
                    return false;
                }
            } else if (dry) {
                PrintMergeResult(chain, L"Append", line, g.blockName);
                ++c.count;
            } else {
                Relink(chain, references, later, importMode, baseSeed);
                ads_name entity{};
                int status = AppendPatchObject(chain, records.appendSections[i], importMode, message, entity);
                if (status == RTNORM || status == RTKWORD) {
                    ++c.count;
                    ++g.changes;
                    if (entity[0] && key) g.made[key] = (unsigned __int64)entity[0];
                    for (const Reference& ref : later)
                        if (entity[0]) pending.push_back({(unsigned __int64)entity[0], ref.code, ref.occurrence, ref.target});
                        else ++g.cleared;
                    if ((options & kMergeSelect) && entity[0]) {
                        acedSSAdd(entity, g.set, g.set);
                        ++c.selected;
                    }
                } else {
                    // An orphan of an import stays where it was made: a change all the same.
                    if (status == RTREJ && entity[0]) ++g.changes;
                    PrintMergeResult(chain, message.IsEmpty() ? L"Rejected" : message.GetString(), line, nullptr);
                    ++c.rejected;
                    if (!AskContinueMerge(false)) {
                        iads_relrb(chain);
                        return false;
                    }
                }
            }
            iads_relrb(chain);
        }
        if (p == passCount) LinkPending(pending);
        if (total > 0) PrintMergeSummary(L"Appended", suffix, c, p, passCount, p == passCount ? g.cleared : 0);
    }
    return true;
}

// ---- Update -------------------------------------------------------------------------------------

bool isKeyStart(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'); }

// The record an update writes: the object's chain as AutoCAD gave it, with the patch's values in
// place of its own. AutoCAD's chain is left as it came and freed by AutoCAD; the record's items are
// this merge's own, their values borrowed from AutoCAD's chain and from the patch (which outlives
// the record), so that no value of AutoCAD's is freed or replaced by this module's allocator and none
// of this module's values reaches AutoCAD's free.
struct UpdatedRecord {
    resbuf* object = nullptr;  // AutoCAD's chain of the object (acdbEntGet)
    resbuf* chain = nullptr;   // the record written: items of `items`
    std::deque<resbuf> items;  // stable addresses, no value owned

    UpdatedRecord() = default;
    UpdatedRecord(const UpdatedRecord&) = delete;
    UpdatedRecord& operator=(const UpdatedRecord&) = delete;
    ~UpdatedRecord() { release(); }

    void release()
    {
        chain = nullptr;
        items.clear();
        acutRelRb(object);
        object = nullptr;
    }

    // A new item of the record with the value of `from`, borrowed.
    resbuf* borrow(const resbuf* from)
    {
        resbuf& rb = items.emplace_back();
        rb.next = nullptr;
        rb.type = from->type;
        rb.value = from->value;
        return &rb;
    }
};

int BuildUpdatedRecord(UpdatedRecord& record, const entity_info*& row, const resbuf* patch, unsigned options,
                       ads_name entity, const CString& key, const CString& line, const CString& removed,
                       CString& message, const std::vector<short>& occurrences)
{
    if (key.IsEmpty() || !isKeyStart(key[0])) return 0;
    if (dxfnID(key) >= g.seed) {
        message.Format(L"incompatible version history (patch=%s) (handseed=%I64X).", key.GetString(), g.seed);
        return -1;
    }
    if (acdbHandEnt(key, entity) != RTNORM) {
        message = key + L" not found";
        return -3;
    }
    resbuf* const drawing = record.object = acdbEntGet(entity);
    if (!drawing) return -3;
    const wchar_t* type = typeOf(drawing);
    if (!type) return 0;
    row = get_entity_info(type, nullptr);
    bool skipped = !(row->kind == kEntityGraphical ||
                     ((row->kind == kEntityTableRecord || row->kind == kEntityBlock || row->kind == kEntityBlockEnd) &&
                      !(options & kMergeEntitiesOnly)));
    if (_wcsicmp(type, L"VERTEX") == 0) g.regen = true;
    if (skipped || _wcsicmp(type, L"BLOCK_RECORD") == 0) return 0;
    if (row->kind != kEntityGraphical) g.regen = true;
    CString head = key + L"\t(";
    if (line.Left(head.GetLength()) == head) {
        int close = line.Find(L")\t", head.GetLength());
        CString patchType = close >= 0 ? line.Mid(head.GetLength(), close - head.GetLength()) : CString();
        if (!patchType.IsEmpty() && patchType.CompareNoCase(type) != 0) {
            message.Format(L"incompatible update object %s (patch=%s) (drawing=%s).", key.GetString(), patchType.GetString(), type);
            return -2;
        }
    }
    resbuf** tail = &record.chain;
    for (const resbuf* rb = drawing; rb; rb = rb->next) {
        *tail = record.borrow(rb);
        tail = &(*tail)->next;
    }
    size_t k = 0;
    for (const resbuf* item = patch; item; item = item->next, ++k) {
        int nth = k < occurrences.size() ? occurrences[k] : 1, n = 0;
        resbuf* target = nullptr;
        resbuf* last = record.chain;
        for (resbuf* rb = record.chain; rb; rb = rb->next) {
            last = rb;
            if (rb->type == item->type && ++n == nth && !target) target = rb;
        }
        if (target) {
            target->value = item->value;
        } else {
            last->next = record.borrow(item);
        }
    }
    CStringArray codes;
    int start = 0;
    for (CString token = removed.Tokenize(L",", start); start >= 0; token = removed.Tokenize(L",", start)) codes.Add(token);
    for (INT_PTR i = codes.GetSize() - 1; i >= 0; --i) {
        CString trimmedCode = codes[i];
        trimmedCode.Trim();
        short code = (short)_wtoi(trimmedCode);
        resbuf** lastLink = nullptr;
        for (resbuf** at = &record.chain; *at; at = &(*at)->next)
            if ((*at)->type == code) lastLink = at;
        if (lastLink) *lastLink = (*lastLink)->next;
    }
    return 1;
}

// What the drawing holds of each update record before the pass changes anything; Unknown where the
// object is not found or the record does not normalise (the pass itself reports those).
std::vector<UpdateHeld> HeldUpdates(const DWPRECORDS& records, unsigned __int64 baseSeed)
{
    std::vector<UpdateHeld> held((size_t)records.updateRows.GetSize(), UpdateHeld::Unknown);
    for (INT_PTR i = 0; i < records.updateRows.GetSize(); ++i) {
        const CString& key = records.updateKeys[i];
        ads_name entity{};
        if (key.IsEmpty() || !isKeyStart(key[0]) || dxfnID(key) >= g.seed || acdbHandEnt(key, entity) != RTNORM)
            continue;
        resbuf* patch = rbdupall(records.updateRows[i]);
        CString message;
        std::vector<short> occurrences;
        if (NormalizePatchRecord(patch, nullptr, &occurrences, false, baseSeed, message))
            if (resbuf* object = acdbEntGet(entity)) {
                held[(size_t)i] = HeldUpdate(patch, occurrences, records.updateRemoved[i], object);
                acutRelRb(object);
            }
        iads_relrb(patch);
    }
    return held;
}

// Whether the patch was merged into this drawing before: an object it appends is there as the same
// object (found by the append pass, or looked for here when that pass does not run), or an object it
// updates holds every value of the update.
bool MergedBefore(const DWPRECORDS& records, const std::vector<UpdateHeld>& held, unsigned __int64 baseSeed)
{
    if (std::find(held.begin(), held.end(), UpdateHeld::All) != held.end()) return true;
    if (!g.mergedBefore.empty())
        return std::find(g.mergedBefore.begin(), g.mergedBefore.end(), true) != g.mergedBefore.end();
    bool found = false;
    for (INT_PTR i = 0; i < records.appendRows.GetSize() && !found; ++i) {
        resbuf* chain = rbdupall(records.appendRows[i]);
        CString message;
        found = NormalizePatchRecord(chain, nullptr, nullptr, true, baseSeed, message) &&
                AppendedHandleUse(chain, handleText(chain), nullptr) == HandleUse::Same;
        iads_relrb(chain);
    }
    return found;
}

// An update is never written over what the drawing holds since: one merged before is not made again,
// and an object that holds part of the update, or (after an earlier merge of the patch) none of it, was
// changed by the user and is kept, said on its result line.
const wchar_t* KeptWord(UpdateHeld held, bool mergedBefore)
{
    if (held == UpdateHeld::Some) return L"Kept, holds part of this update";
    if (held == UpdateHeld::None && mergedBefore) return L"Kept, changed since the patch was merged";
    return nullptr;
}

bool UpdatePass(const DWPRECORDS& records, const CStringArray& lines, unsigned options, const wchar_t* suffix,
                unsigned __int64 baseSeed)
{
    PassCounts c;
    bool dry = options & kMergeDryRun;
    acutPrintf(L"\nUpdating %d objects%s.", (int)records.updateRows.GetSize(), suffix);
    const std::vector<UpdateHeld> held = HeldUpdates(records, baseSeed);
    const bool mergedBefore = MergedBefore(records, held, baseSeed);
    for (INT_PTR i = 0; i < records.updateRows.GetSize(); ++i) {
        int line = records.updateLines[i];
        resbuf* patch = rbdupall(records.updateRows[i]);
        CString message;
        std::vector<short> occurrences;
        if (!NormalizePatchRecord(patch, nullptr, &occurrences, false, baseSeed, message)) {
            PrintMergeResult(patch, L"Unexpected", line, nullptr);
            acutPrintf(L"\nSTOP: %s", message.GetString());
            iads_relrb(patch);
            return false;
        }
        UpdatedRecord record;
        const entity_info* row = nullptr;
        ads_name entity{};
        int answer = BuildUpdatedRecord(record, row, patch, options, entity, records.updateKeys[i], lines[line],
                                        records.updateRemoved[i], message, occurrences);
        bool goOn = true;
        const wchar_t* kept = answer == 1 ? KeptWord(held[(size_t)i], mergedBefore) : nullptr;
        if (answer < 0) {
            if (answer == -1 || answer == -2)
                acutPrintf(L"\n(%d) Common version history is required to update or delete.", line + 1);
            acutPrintf(L"\n%s", message.GetString());
            goOn = AskContinueMerge(false);
        } else if (answer == 0) {
            ++c.ignored;
            if (dry) {
                CString word = message.IsEmpty() ? L"Ignore " + records.updateKeys[i]
                                                 : message + L" (" + records.updateKeys[i] + L")";
                PrintMergeResult(patch, word, line, nullptr);
            }
        } else if (held[(size_t)i] == UpdateHeld::All) {
            ++c.applied;
            if (dry) PrintMergeResult(patch, L"Already applied " + records.updateKeys[i], line, nullptr);
        } else if (kept) {
            ++c.kept;
            PrintMergeResult(patch, CString(kept) + L" " + records.updateKeys[i], line, nullptr);
        } else {
            if ((options & kMergeSelect) && row->kind == kEntityGraphical) {
                acedSSAdd(entity, g.set, g.set);
                ++c.selected;
            }
            if (dry) {
                PrintMergeResult(record.chain, L"Update", line, nullptr);
                ++c.count;
            } else {
                int status = acdbEntMod(record.chain);
                if (status == RTNORM || status == RTKWORD) {
                    ++c.count;
                    ++g.changes;
                } else {
                    ++c.rejected;
                    PrintMergeResult(record.chain, L"Rejected", line, nullptr);
                    goOn = AskContinueMerge(false);
                }
            }
        }
        // The record borrows the patch's values: gone before the patch is.
        record.release();
        iads_relrb(patch);
        if (!goOn) return false;
    }
    PrintMergeSummary(L"Updated", suffix, c, 0, 0, 0);
    if (c.kept != 0)
        acutPrintf(L"\n%d objects hold values of their own where the patch changes them: not updated, so that no "
                   L"change made in the drawing is overwritten. Merge them by hand, or from a patch made now.",
                   c.kept);
    return true;
}

// ---- Delete -------------------------------------------------------------------------------------

int CheckDeleteObject(resbuf*& drawing, const CString& line, unsigned options, ads_name entity, CString& message,
                      CString& drawingType)
{
    CString key = line.SpanExcluding(L"\t");
    if (key.IsEmpty() || !isKeyStart(key[0])) return 0;
    if (dxfnID(key) >= g.seed) {
        message = key + L" is larger than HANDSEED";
        return -1;
    }
    if (acdbHandEnt(key, entity) != RTNORM) {
        message = key + L" not found";
        return -3;
    }
    drawing = acdbEntGet(entity);
    if (!drawing) {
        message = key + L" not found";
        return -4; // unreadable: reported by the pass
    }
    const wchar_t* type = typeOf(drawing);
    if (!type) return 0;
    drawingType = type;
    int kind = kindOf(type);
    bool table = kind == kEntityTableRecord || kind == kEntityBlock || kind == kEntityBlockEnd;
    if ((kind != kEntityGraphical && !table) || (table && (options & kMergeEntitiesOnly)) || drawingType == L"SEQEND") {
        acutRelRb(drawing);
        drawing = nullptr;
        return 0;
    }
    CString patchType;
    int at = line.Find(L"\t(\t", 2);
    if (at >= 2) {
        int end = line.Find(L'\t', at + 3);
        patchType = end < 0 ? line.Mid(at + 3) : line.Mid(at + 3, end - at - 3);
    } else if ((at = line.Find(L"\t(", 2)) >= 2) {
        int end = line.Find(L')', at + 2);
        patchType = end < 0 ? CString() : line.Mid(at + 2, end - at - 2);
    }
    if (!patchType.IsEmpty() && patchType.CompareNoCase(type) != 0) {
        message.Format(L"incompatible delete object %s (patch=%s) (drawing=%s).", key.GetString(), patchType.GetString(), type);
        acutRelRb(drawing);
        drawing = nullptr;
        return -2;
    }
    return 1;
}

bool DeletePass(const DWPRECORDS& records, const CStringArray& lines, unsigned options, const wchar_t* suffix)
{
    PassCounts c;
    bool dry = options & kMergeDryRun;
    acutPrintf(L"\nDeleting %d objects%s.", (int)records.deleteLines.GetSize(), suffix);
    for (INT_PTR i = 0; i < records.deleteLines.GetSize(); ++i) {
        int line = records.deleteLines[i];
        resbuf* drawing = nullptr;
        ads_name entity{};
        CString message, type;
        int answer = CheckDeleteObject(drawing, lines[line], options, entity, message, type);
        bool goOn = true;
        if (answer == -4) {
            // An object that is there but cannot be read is not deleted silently.
            ++c.rejected;
            acutPrintf(L"\n(%d) Unreadable: %s", line + 1, message.GetString());
        } else if (answer < 0) {
            // An object the drawing no longer has is not deleted either: the summary says so.
            if (answer == -3) ++c.rejected;
            acutPrintf(L"\n(%d) Common version history is required to update or delete.", line + 1);
            acutPrintf(L"\n%s", message.GetString());
            goOn = AskContinueMerge(false);
        } else if (answer == 0) {
            ++c.ignored;
        } else if (dry) {
            PrintMergeResult(drawing, L"Delete", line, nullptr);
            ++c.count;
            if (options & kMergeSelect) {
                if (acedSSAdd(entity, g.set, g.set) == RTNORM) ++c.selected;
                else acutPrintf(L"\nNot selected: %s.", type.GetString());
            }
        } else if (acdbEntDel(entity) == RTNORM) {
            ++c.count;
            ++g.changes;
        } else if (EraseObject(entity)) {
            g.regen = true;
            ++c.count;
            ++g.changes;
        } else {
            ++c.rejected;
            // Every refused delete says so; graphical entities ask whether to go on.
            PrintMergeResult(drawing, L"Rejected", line, nullptr);
            int kind = kindOf(type);
            if (kind == kEntityGraphical && type != L"ATTRIB" && type != L"SEQEND") goOn = AskContinueMerge(false);
        }
        acutRelRb(drawing);
        if (!goOn) return false;
    }
    PrintMergeSummary(L"Delete", suffix, c, 0, 0, 0);
    return true;
}

// Update and delete find the patch's objects by handle, which is sound in a later version of the
// patch's base only. A drawing whose seed lies below the base's is none; a drawing of another name
// may be one (a renamed copy), so the user is asked, No being the default. A dry run only says so.
bool CheckPatchBase(const PATCHINFO& info, bool dry)
{
    unsigned __int64 threshold = info.nBHD != 0 && info.nBHS > 2 ? info.nBHS - 2 : info.nBHS;
    CString base = PatchBaseName(info);
    if (g.seed < threshold) {
        acutPrintf(L"\nThe drawing's HANDSEED %I64X is below the HANDSEED %I64X of the patch's base %s: the drawing "
                   L"is not a later version of it. Nothing was merged.",
                   g.seed, info.nBHS, base.GetString());
        return false;
    }
    std::wstring name;
    bool untitled = false;
    GetCurrentDrawingPath(nullptr, &name, nullptr, nullptr, false, &untitled);
    if (PatchNamesDrawing(info, name)) return true;
    acutPrintf(L"\nThe patch was made from %s; the open drawing is %s. Update and Delete find objects by handle: "
               L"in another drawing they change objects that only share a handle with the patch's.",
               base.GetString(), name.c_str());
    if (dry) return true;
    wchar_t answer[16];
    int status = acedGetString(0, L"\nMerge into this drawing anyway [Yes/No] <No>: ", answer, 16);
    if (status == RTNORM && towupper(answer[0]) == L'Y') return true;
    if (status == RTNORM) acutPrintf(L"\nCancelled. Nothing was merged.");
    return false;
}

} // namespace

// ---- The merge ----------------------------------------------------------------------------------

bool MergeDrawingPatch(unsigned options, const wchar_t* path)
{
    g.forced = false;
    CStringArray lines;
    if (!ifureadfile(&lines, path, true, false)) {
        acutPrintf(L"\nCannot read patch file: %s", path);
        return false;
    }
    bool importMode = (options & kMergeAppend) && !(options & (kMergeUpdate | kMergeDelete));
    PATCHINFO info;
    if (!CiMoxelDwgEngine::patchProperties(lines, &info, !importMode, false, false)) {
        acutPrintf(L"\nCannot apply patch %s.", path);
        return false;
    }
    if (info.bError) {
        CString prompt;
        prompt.Format(L"\nIssues found in patch%s Do you want to force a merge [Yes/No] <No>: ", info.sStatus.GetString());
        wchar_t answer[16];
        if (acedGetString(0, prompt, answer, 16) != RTNORM) return false;
        if (towupper(answer[0]) != L'Y') {
            acutPrintf(L"\nCancelled.");
            return false;
        }
        g.forced = true;
    }
    int iDelete = -1, iAppend = -1, iUpdate = -1, iEof = -1, iHandseed = -1;
    CString error;
    if (!CiMoxelDwgEngine::patchIndex(lines, iDelete, iAppend, iUpdate, iEof, iHandseed, error)) {
        acutPrintf(L"patch_scan failed: %s", error.GetString());
        return false;
    }
    bool forced = g.forced;
    g = MergeState();
    g.forced = forced;
    AcDbDatabase* database = workingDatabase();
    g.seed = database ? (unsigned __int64)database->handseed() : 0;
    // Read whole before the drawing is touched: a record the reader refuses (a value that is no
    // number of its group, for one) refuses the patch.
    DWPRECORDS records;
    CString readError;
    if (!records.read(lines, iDelete, iAppend, iUpdate, iEof, readError)) {
        acutPrintf(L"\n%s\nNothing was merged.", readError.GetString());
        return false;
    }
    bool dry = options & kMergeDryRun;
    if (!importMode && !CheckPatchBase(info, dry)) return false;

    MergeHostState host = BeginMergeCommands();
    if (options & kMergeSelect) g.hasSet = acedSSAdd(nullptr, nullptr, g.set) == RTNORM;
    const wchar_t* suffix = dry ? L" (dry run)" : L"";
    unsigned __int64 baseSeed = info.nBHS;
    bool result = (!(options & kMergeAppend) || AppendPass(records, lines, options, suffix, baseSeed)) &&
                  (!(options & kMergeUpdate) || UpdatePass(records, lines, options, suffix, baseSeed)) &&
                  (!(options & kMergeDelete) || DeletePass(records, lines, options, suffix));
    EndUndoGroup();
    records.freeChains();
    if (g.hasSet) {
        if (result) {
            SelectPrevious(g.set);
            int32_t length = 0;
            acedSSLength(g.set, &length);
            acutPrintf(L"\n%d entities added to the [Previous] selection set.", (int)length);
        }
        acedSSFree(g.set);
        g.hasSet = false;
    }
    if (g.regen) Regen();
    EndMergeCommands(host);
    // A merge that stopped says what it left: the changes made before the stop stay in the drawing.
    if (!result && !dry) {
        if (g.changes == 0)
            acutPrintf(L"\nNothing was merged.");
        else
            acutPrintf(L"\nThe merge stopped after %d changes, which stay in the drawing; UNDO takes them back.",
                       g.changes);
    }
    return result;
}
