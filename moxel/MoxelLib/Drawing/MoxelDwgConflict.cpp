// The conflict listing: two DWP patches made against the same base (the patch to bring in and the
// other side's merge-base patch) give one merge patch, a copy of the patch in which every record that
// meets a record of the other side is turned into a mark comment, with the counts in its status line
// and the merge role in its path lines.
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgConflictMarks.h"
#include "MoxelDwgPatchRecords.h"
#include "ExportGuard.h"
#include "CiDxRepo.h"
#include "CiMoxelEngine.h"
#include "MoxelDwgCatalogue.h"
#include "MoxelDwgPatchFormat.h"
#include "MoxelDwgSequence.h"
#include "PATCHINFO.h"
#include "PrintMessage.h"
#include "imath.h"
#include "rbprivate.h"
#include "rbutil.h"
#include "strmfc.h"
#include "stringu.h"

#include <set>
#include <unordered_map>

namespace {

using Marks = kvdwg::ConflictMarks;

const wchar_t kNoHardConflicts[] = L"No hard conflicts";
const wchar_t kDefaultWho[] = L"rebase";
const wchar_t kEditTimeKey[] = L"$TDINDWG";
const wchar_t kEditTimePrefix[] = L"$TDINDWG\t40\t";
const wchar_t kHandseedKey[] = L"$HANDSEED";

// Groups whose change alone makes a soft property conflict: linetype, layer, linetype scale,
// colour, lineweight and transparency.
bool isPropertyGroup(int code)
{
    return code == 6 || code == 8 || code == 48 || code == 62 || code == 370 || code == 440;
}

// The last mark printed, so that a run of marks of one kind on consecutive lines prints once.
int s_lastMarkLine = 0;
int s_lastMarkKind = 0;

// The records of one patch and where its blocks begin.
struct PatchRecords : DWPRECORDS {
    int iDelete = -1, iAppend = -1, iUpdate = -1, iEof = -1, iHandseed = -1;
};

// The marks counted by kind, as the status line and the summary show them.
struct MarkCounts {
    int hard = 0, match = 0, sysvar = 0, property = 0, view = 0, table = 0, field = 0;

    void count(int kind)
    {
        switch (kind) {
        case kDwpMarkMatch: match++; break;
        case kDwpMarkProperty: property++; break;
        case kDwpMarkSysvar: sysvar++; break;
        case kDwpMarkView: view++; break;
        case kDwpMarkTable: table++; break;
        case kDwpMarkField: field++; break;
        default: hard++; break;
        }
    }
    int softAndHard() const { return hard + sysvar + property + view + table + field; }
    // Each non-zero count as TAB, label and number, in the status line's order.
    CString text() const
    {
        struct { const wchar_t* format; int n; } items[] = {
            {L"\tconflicts(x) %d", hard},  {L"\tmatching(=) %d", match}, {L"\tsysvars($) %d", sysvar},
            {L"\tproperties(^) %d", property}, {L"\tview(v) %d", view},  {L"\ttable(t) %d", table},
            {L"\tfield(f) %d", field},
        };
        CString out;
        for (const auto& item : items)
            if (item.n)
                out.AppendFormat(item.format, item.n);
        return out;
    }
};

// The type written in a record's first annotation: the text between the first "\t(" and the next
// ")\t"; a line that ends in ')' counts as followed by a TAB.
CString annotatedType(const CString& line)
{
    int open = line.Find(L"\t(");
    if (open < 0)
        return CString();
    CString rest = line.Mid(open + 2) + L"\t";
    int close = rest.Find(L")\t");
    return close < 0 ? CString() : rest.Left(close);
}

// The soft kind that a record's type gives (view, table or field), or -1.
int typeKind(const CString& type)
{
    if (type.IsEmpty())
        return -1;
    if (get_entity_istbl(type, L"TABLES", false))
        return type == L"VIEW" || type == L"VPORT" ? kDwpMarkView : kDwpMarkTable;
    if (type.CompareNoCase(L"VIEWPORT") == 0)
        return kDwpMarkView;
    if (type.CompareNoCase(L"FIELD") == 0)
        return kDwpMarkField;
    return -1;
}

// The record changes property groups only: every item of its chain and every removed group.
bool propertiesOnly(const resbuf* chain, const CString& removed)
{
    for (const resbuf* item = chain; item; item = item->next)
        if (!isPropertyGroup(item->type))
            return false;
    for (int n = 0;; n++) {
        CString field;
        if (!strfld(&field, removed, L",", n))
            break;
        if (!field.IsEmpty() && !isPropertyGroup(_wtoi(field)))
            return false;
    }
    return true;
}

// The value of the first occurrence of a group in a parsed record (an item after a "gc-n" marker is
// a later occurrence), as text; empty when absent.
CString firstGroupText(const resbuf* chain, short code)
{
    const resbuf* previous = nullptr;
    for (const resbuf* item = chain; item; previous = item, item = item->next)
        if (item->type == code && !(previous && previous->type == RTSTR))
            return rbstring(item);
    return CString();
}

// Whether a parsed record points to an object at or above the first new handle: each patch's new
// object, which the other patch's equal handle does not name (the merge moves one side's handles).
bool namesNewObject(const resbuf* chain, unsigned __int64 firstNew)
{
    std::unordered_map<short, int> seen;
    for (const resbuf* item = chain; item; item = item->next) {
        const int occurrence = seen[item->type]++;
        IDFLAG kind = 0;
        // A record's own handle (an added record's) names no other object.
        if (!dxfisID(item->type, occurrence, &kind) || (kind & 0x01))
            continue;
        const unsigned __int64 id = dxfID(item);
        if (id != 0 && id >= firstNew)
            return true;
    }
    return false;
}

// Whether two table records both sides added under one name are the same record: equal apart from
// the handle each side gave it and the case of the name, and pointing to no object made anew (each
// side's own).
bool sameAddedRecord(const resbuf* mine, const resbuf* theirs, unsigned __int64 firstNew)
{
    const auto skipHandle = [](const resbuf* item) {
        while (item && (item->type == 5 || item->type == 105))
            item = item->next;
        return item;
    };
    const resbuf* a = skipHandle(mine);
    const resbuf* b = skipHandle(theirs);
    for (; a && b; a = skipHandle(a->next), b = skipHandle(b->next)) {
        const bool same = a->type == 2 && b->type == 2 ? rbstring(a).CompareNoCase(rbstring(b)) == 0
                                                       : rbeq(a, b, false, true, true);
        if (!same)
            return false;
    }
    return !a && !b && !namesNewObject(mine, firstNew);
}

// The entry names (upper case) that a dictionary record in the entry form adds, re-points or
// removes; false for a record in another form.
bool entryNames(const resbuf* chain, const CString& removed, std::set<CString>* names)
{
    if (!removed.IsEmpty())
        return false;
    for (const resbuf* item = chain; item; item = item->next) {
        if (item->type == RTSTR || item->type == 350 || item->type == 360)
            continue; // occurrence labels and the handles of the entries
        const CString text = item->type == 3 ? rbstring(item) : CString();
        if (text.IsEmpty() || !wcschr(L"+=-", text[0]))
            return false;
        names->insert(text.Mid(1).MakeUpper());
    }
    return !names->empty();
}

// Two entry changes of one dictionary that touch different names: each stands beside the other.
bool separateEntries(const resbuf* mine, const CString& mineRemoved, const resbuf* theirs, const CString& theirsRemoved)
{
    std::set<CString> a, b;
    if (!entryNames(mine, mineRemoved, &a) || !entryNames(theirs, theirsRemoved, &b))
        return false;
    for (const CString& name : a)
        if (b.count(name))
            return false;
    return true;
}

// The path line of a header whose role replaces the last field, or empty.
CString roleLine(const CString& line, bool bMerge)
{
    int tab = line.ReverseFind(L'\t');
    if (tab < 0)
        return CString();
    return line.Left(tab) + (bMerge ? L"\t(merge)" : L"\t(rebase)");
}

// Puts the merge-base's patch path line, in the merge role, in place of the patch's own; the
// version id of its path goes to *who. The header indexes follow an inserted line.
void placeRoleLine(CStringArray* lines, const PATCHINFO& info, const PATCHINFO& mInfo, const CStringArray& mergeBase,
                   bool bMerge, CString* who, int* statusIndex, int* summaryIndex)
{
    // The writer leaves the patch line out when its path equals the drawing's.
    int mPath = mInfo.iPatch >= 0 ? mInfo.iPatch : mInfo.iDrawing;
    if (mPath < 0)
        return;
    CiDxRepo::verfnu(nullptr, who, mInfo.asPath[mPath], true);
    CString role = roleLine(mergeBase[mInfo.aiPathLine[mPath]], bMerge);
    if (role.IsEmpty())
        return;
    if (info.iPatch >= 0) {
        lines->SetAt(info.aiPathLine[info.iPatch], role);
    } else if (info.iDrawing >= 0) {
        // The merge reads its role from this line, so a patch without a patch line gets it inserted.
        int at = info.aiPathLine[info.iDrawing] + 1;
        lines->InsertAt(at, role);
        if (*statusIndex >= at)
            (*statusIndex)++;
        if (*summaryIndex >= at)
            (*summaryIndex)++;
    }
}

CString tabsAsSpaces(CString text)
{
    text.Replace(L'\t', L' ');
    return text;
}

// The question about a patch that changes no entity: its summary and what the dbmod bits name.
CString noEntitiesQuestion(const PATCHINFO& info)
{
    CString summary = tabsAsSpaces(info.sSummary);
    int dxp = summary.Find(L" (dxp=");
    if (dxp >= 0)
        summary = summary.Left(dxp);
    auto state = [&](unsigned bit) { return (info.nDBMOD & bit) ? L"modified" : L"none"; };
    CString kinds;
    kinds.Format(L"Entity: \t%s\nObject: \t%s\nVariable: \t%s\nView: \t%s", state(0x01), state(0x02), state(0x04),
                 state(0x10));
    CString question;
    question.Format(L"No entities or tables are modified in the drawing patch.\n%s\n\n%s\n\nDo you want to merge anyway?",
                    (LPCWSTR)summary, (LPCWSTR)kinds);
    return question;
}

bool askYes(const CString& question)
{
    return AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Reads both headers and leaves in *message what ends the listing: status issues the user did not
// force, or a different base. False when the user declined a patch that modifies no entity.
bool checkHeaders(const CStringArray& patch, const CStringArray& mergeBase, PATCHINFO* info, PATCHINFO* mInfo,
                  bool* force, bool* forced, bool resolving, CString* message)
{
    const bool patchUsable = CiMoxelDwgEngine::patchProperties(patch, info, true, false, false);
    if (!*forced && (info->bError || !patchUsable)) {
        // A header that does not read (no summary, no base) fails like a status issue.
        *message = CString(L"Patch status: \n\n") + (info->sError.IsEmpty() ? kDwpNotAPatch : info->sError);
        CString question;
        question.Format(L"Drawing patch status: \n\n%s \n\n Do you want to force a merge anyway?",
                        (LPCWSTR)info->sError);
        // An "incompatible" status fails the handseed-checked read, so it is never forced here.
        if (force && patchUsable && (resolving || askYes(question))) {
            message->Empty();
            *forced = true;
            *force = true;
        }
    } else if (!(info->nDBMOD & 0x01)) {
        if (!resolving && !askYes(noEntitiesQuestion(*info))) {
            *message = L"No entities or objects are modified in the patch";
            return false;
        }
        CiMoxelDwgEngine::m_fui |= 1;
    }

    const bool mergeBaseRead = CiMoxelDwgEngine::patchProperties(mergeBase, mInfo, true, false, false);
    if (message->IsEmpty() && !*forced && mInfo->bError) {
        *message = CString(L"M-Patch status: \n\n") + mInfo->sError;
        CString question;
        question.Format(
            L"M-patch status: \n\n%s \n\nThis patch is used to resolve conflicts. Do you want force a merge anyway?",
            (LPCWSTR)mInfo->sError);
        if (force && patchUsable && mergeBaseRead && !resolving && askYes(question)) {
            message->Empty();
            *force = true;
        }
    }
    if (message->IsEmpty() && info->nBHS != mInfo->nBHS)
        message->Format(
            L"The previous version (base) is not the same drawing. Base HANDSEED %I64X does not not match %I64X.",
            info->nBHS, mInfo->nBHS);
    return true;
}

// Index and read one patch; false with the reader's message.
bool readRecords(const CStringArray& lines, PatchRecords& r, CString& error)
{
    return CiMoxelDwgEngine::patchIndex(lines, r.iDelete, r.iAppend, r.iUpdate, r.iEof, r.iHandseed, error) &&
        r.read(lines, r.iDelete, r.iAppend, r.iUpdate, r.iEof, error);
}

// The owner (first group 330, upper case) of an appended VERTEX, ATTRIB or SEQEND that joins the
// sequence of an object of the base (its handle below the base's seed); empty for any other record.
CString baseSequenceOwner(const resbuf* chain, unsigned __int64 baseSeed)
{
    CString type = firstGroupText(chain, 5020);
    if (type.CompareNoCase(L"VERTEX") != 0 && type.CompareNoCase(L"ATTRIB") != 0 &&
        type.CompareNoCase(L"SEQEND") != 0)
        return CString();
    CString owner = firstGroupText(chain, 330);
    const unsigned __int64 id = dxfnID(owner);
    return id != 0 && id < baseSeed ? owner.MakeUpper() : CString();
}

// What the other side did to the sequences of the base's objects: the owners it appended records to,
// and whether it deleted any VERTEX or ATTRIB (a delete record names no owner).
struct SequenceEdits {
    CMap<CString, LPCWSTR, int, int> owners;
    bool verticesDeleted = false, attributesDeleted = false;
};

void readSequenceEdits(SequenceEdits& edits, const PatchRecords& theirs, const CStringArray& mergeBase,
                       unsigned __int64 baseSeed)
{
    for (int j = 0; j < (int)theirs.appendRows.GetSize(); j++) {
        CString owner = baseSequenceOwner(theirs.appendRows[j], baseSeed);
        if (!owner.IsEmpty())
            edits.owners[owner] = j;
    }
    for (int j = 0; j < (int)theirs.deleteLines.GetSize(); j++) {
        const CString type = annotatedType(mergeBase[theirs.deleteLines[j]]);
        edits.verticesDeleted = edits.verticesDeleted || type.CompareNoCase(L"VERTEX") == 0;
        edits.attributesDeleted = edits.attributesDeleted || type.CompareNoCase(L"ATTRIB") == 0;
    }
}

// Why a record that the patch appends to a sequence of the base cannot be placed for sure beside the
// other side's work, or null. The merge places a new record by the records that follow it in the
// patch's drawing, so another change to the same sequence would shift it silently.
const wchar_t* sequenceConflict(const resbuf* chain, const CString& line, const SequenceEdits& theirs,
                                const CMap<CString, LPCWSTR, int, int>& theirDeletes, unsigned __int64 baseSeed)
{
    const CString owner = baseSequenceOwner(chain, baseSeed);
    int found, count;
    if (owner.IsEmpty())
        return nullptr;
    if (theirs.owners.Lookup(owner, found))
        return L"added to a sequence that merge-base adds to";
    if (theirDeletes.Lookup(owner, found))
        return L"added to an object deleted in merge-base";
    if (!kvdwg::sequenceCount(line, &count))
        return nullptr;
    const CString type = firstGroupText(chain, 5020);
    if (theirs.verticesDeleted && type.CompareNoCase(L"VERTEX") == 0)
        return L"vertex placed by its followers, merge-base deletes vertices";
    if (theirs.attributesDeleted && type.CompareNoCase(L"ATTRIB") == 0)
        return L"attribute placed by its followers, merge-base deletes attributes";
    return nullptr;
}

bool isMarked(const CStringArray& lines, int lineIndex)
{
    return lines[lineIndex].GetLength() > 0 && lines[lineIndex][0] == kDwpComment;
}

} // namespace

bool kvdwg::ConflictMarks::patchLineKey(CString* key, const wchar_t* line)
{
    key->Empty();
    if (!line || !*line || *line == kDwpComment)
        return false;
    const wchar_t* tab = wcschr(line, L'\t');
    int length = tab ? (int)(tab - line) : (int)wcslen(line);
    if (length == 0 || kvdwg::breaksKeyRule(line))
        return false;
    *key = CString(line, length);
    return true;
}

bool kvdwg::ConflictMarks::appendNamedKey(CString* type, CString* name, const resbuf* chain, const wchar_t* section)
{
    type->Empty();
    name->Empty();
    for (const resbuf* item = chain; item; item = item->next)
        if (item->type == 5020) {
            *type = rbstring(item);
            break;
        }
    if (type->IsEmpty())
        return false;
    type->MakeUpper();
    switch (get_entity_info(*type, section)->kind) {
    case kEntityTableRecord:
    case kEntityClass:
    case kEntitySection:
        *name = firstGroupText(chain, 2);
        break;
    case kEntitySectionEnd:
        *name = section ? section : L"";
        break;
    default:
        if (*type == L"ACDSSCHEMA")
            *name = firstGroupText(chain, 1);
        break;
    }
    return !name->IsEmpty();
}

int kvdwg::ConflictMarks::conflictKind(const CString& line, int* hard, int* view, int* table, int* field)
{
    int kind = typeKind(annotatedType(line));
    if (kind < 0)
        kind = kDwpMarkHard;
    int* counter = kind == kDwpMarkView ? view : kind == kDwpMarkTable ? table : kind == kDwpMarkField ? field : hard;
    if (counter)
        (*counter)++;
    return kind;
}

bool kvdwg::ConflictMarks::patchMark(CStringArray* lines, int lineIndex, const wchar_t* who, int kind,
                                     const wchar_t* note)
{
    if (!lines || lineIndex < 0 || lineIndex >= (int)lines->GetSize())
        AfxThrowInvalidArgException();
    if (!who || !*who)
        who = kDefaultWho;
    const bool known = kind >= 0 && kind < kDwpMarkCount;
    const wchar_t* mark = known ? aDwpMarks[kind].mark : aDwpMarks[kDwpMarkHard].mark;
    const wchar_t* word = known ? aDwpMarks[kind].word : aDwpMarks[kDwpMarkHard].word;
    if (!note || !*note)
        note = known ? aDwpMarks[kind].note : L"";

    CString marked;
    marked.Format(kDwpConflictFormat, mark, who, (LPCWSTR)lines->GetAt(lineIndex));
    lines->SetAt(lineIndex, marked);

    if (!(s_lastMarkLine == lineIndex - 1 && s_lastMarkKind == kind)) {
        CString text;
        text.Format(L"(%d) %s: %s", lineIndex + 1, word, note);
        PrintMessage(text, true, false, true, false);
    }
    s_lastMarkLine = lineIndex;
    s_lastMarkKind = kind;
    return true;
}

bool kvdwg::ConflictMarks::mergeEditTime(const wchar_t* key, CStringArray* lines, int lineIndex,
                                         const wchar_t* mergeBaseLine, const CString& who)
{
    if (!key || wcscmp(key, kEditTimeKey) != 0)
        return false;
    const CString line = lines->GetAt(lineIndex);
    if (wcsdbcmp(line, kEditTimePrefix) != 0 || !mergeBaseLine || wcsdbcmp(mergeBaseLine, kEditTimePrefix) != 0)
        return true;
    CString newText, oldText, baseText;
    strfld(&newText, line, L"\t", 2);
    strfld(&oldText, line, L"\t", 3);
    strfld(&baseText, mergeBaseLine, L"\t", 2);
    // Without the old value there is no increase to carry over.
    int open = oldText.Find(L'(');
    if (open < 0)
        return true;
    double newA = wtofinf(newText), oldA = wtofinf(oldText.Mid(open + 1));
    if (!(newA - oldA > 0))
        return true;
    double sum = wtofinf(baseText) + (newA - oldA);

    char real[80];
    sprintreal(real, sum, -1, nullptr);
    CString field(real);
    field.AppendFormat(L"\t(+++ %g %g %s)", sum - newA, newA, (LPCWSTR)who);
    CString rebuilt = line;
    strfldset(&rebuilt, 2, L"\t", field);
    lines->SetAt(lineIndex, rebuilt);
    return true;
}

int CiMoxelDwgEngine::conflicts(CStringArray* mergePatch, const CStringArray& patch, const CStringArray& mergeBase,
                                bool bMerge, bool* force, CString* summary)
{
    return kvguard::guarded(L"conflicts", 0, [&]() -> int {
    const bool resolving = CiResolveEngine::m_bResolving;
    bool forced = force ? *force : false;
    if (summary)
        *summary = kNoHardConflicts;
    CString message;
    int result = 0;
    auto finish = [&](int r) {
        if (!message.IsEmpty())
            PrintMessage(message, false, !resolving && r == 0 && !forced, true, false);
        return r;
    };

    // Headers: status issues, an unchanged drawing and a different base end the listing.
    PATCHINFO info, mInfo;
    if (!checkHeaders(patch, mergeBase, &info, &mInfo, force, &forced, resolving, &message))
        return -1;
    if (!message.IsEmpty())
        return finish(0);

    // The merge patch: the patch's lines with the other side's path line in the merge role.
    CStringArray lines;
    lines.Copy(patch);
    int statusIndex = info.iStatus, summaryIndex = info.iSummary;
    CString who;
    placeRoleLine(&lines, info, mInfo, mergeBase, bMerge, &who, &statusIndex, &summaryIndex);
    const CString whoShown = who.IsEmpty() ? CString(kDefaultWho) : who;

    PatchRecords mine, theirs;
    CString error;
    if (!readRecords(lines, mine, error) || !readRecords(mergeBase, theirs, error)) {
        message = error;
        return finish(0);
    }

    // The other side's records by KEY.
    CMap<CString, LPCWSTR, int, int> theirUpdates, theirDeletes, theirNamed;
    for (int j = 0; j < (int)theirs.updateKeys.GetSize(); j++) {
        CString key = theirs.updateKeys[j];
        theirUpdates[key.MakeUpper()] = j;
    }
    for (int j = 0; j < (int)theirs.deleteLines.GetSize(); j++) {
        CString key;
        if (Marks::patchLineKey(&key, mergeBase[theirs.deleteLines[j]]))
            theirDeletes[key.MakeUpper()] = j;
    }
    for (int j = 0; j < (int)theirs.appendRows.GetSize(); j++) {
        CString type, name;
        if (Marks::appendNamedKey(&type, &name, theirs.appendRows[j], theirs.appendSections[j]))
            theirNamed[type + L"\t" + name.MakeUpper()] = j;
    }

    MarkCounts counts;
    int found;
    // The first handle either side may have given a new object, as the merge reckons it.
    const unsigned __int64 firstNew = info.nBHD != 0 ? info.nBHS - 2 : info.nBHS;
    for (int i = 0; i < (int)mine.updateKeys.GetSize(); i++) {
        CString key = mine.updateKeys[i];
        int line = mine.updateLines[i];
        if (!theirUpdates.Lookup(CString(key).MakeUpper(), found) || key == kHandseedKey)
            continue;
        if (Marks::mergeEditTime(key, &lines, line, mergeBase[theirs.updateLines[found]], who))
            continue;
        if (annotatedType(lines[line]).CompareNoCase(L"DICTIONARY") == 0 &&
            separateEntries(mine.updateRows[i], mine.updateRemoved[i], theirs.updateRows[found],
                            theirs.updateRemoved[found]))
            continue;
        int kind;
        const bool same = rbeqall(mine.updateRows[i], theirs.updateRows[found], false, true, true);
        if (same)
            kind = namesNewObject(mine.updateRows[i], firstNew) ? kDwpMarkHard : kDwpMarkMatch;
        else if (key[0] == L'$')
            kind = kDwpMarkSysvar;
        else if ((kind = typeKind(annotatedType(lines[line]))) < 0)
            kind = propertiesOnly(mine.updateRows[i], mine.updateRemoved[i]) ? kDwpMarkProperty : kDwpMarkHard;
        Marks::patchMark(&lines, line, whoShown, kind, nullptr);
        counts.count(kind);
    }
    for (int i = 0; i < (int)mine.updateKeys.GetSize(); i++) {
        int line = mine.updateLines[i];
        if (isMarked(lines, line) || !theirDeletes.Lookup(CString(mine.updateKeys[i]).MakeUpper(), found))
            continue;
        int kind = Marks::conflictKind(lines[line], &counts.hard, &counts.view, &counts.table, &counts.field);
        Marks::patchMark(&lines, line, whoShown, kind, L"updated in patch, deleted in merge-base");
    }
    for (int i = 0; i < (int)mine.deleteLines.GetSize(); i++) {
        int line = mine.deleteLines[i];
        CString key;
        if (!Marks::patchLineKey(&key, lines[line]))
            continue;
        key.MakeUpper();
        if (theirUpdates.Lookup(key, found)) {
            int kind = Marks::conflictKind(lines[line], &counts.hard, &counts.view, &counts.table, &counts.field);
            Marks::patchMark(&lines, line, whoShown, kind, L"deleted in patch, updated in merge-base");
        } else if (theirDeletes.Lookup(key, found)) {
            Marks::patchMark(&lines, line, whoShown, kDwpMarkMatch, L"deleted");
            counts.match++;
        }
    }
    SequenceEdits theirSequences;
    readSequenceEdits(theirSequences, theirs, mergeBase, info.nBHS);
    for (int i = 0; i < (int)mine.appendRows.GetSize(); i++) {
        CString type, name;
        const int line = mine.appendLines[i];
        if (Marks::appendNamedKey(&type, &name, mine.appendRows[i], mine.appendSections[i]) &&
            theirNamed.Lookup(type + L"\t" + name.MakeUpper(), found)) {
            // Two different table records of one name cannot both stand: the merge would keep the
            // other side's and drop this one.
            if (get_entity_istbl(type, L"TABLES", false) &&
                !sameAddedRecord(mine.appendRows[i], theirs.appendRows[found], firstNew)) {
                Marks::patchMark(&lines, line, whoShown, kDwpMarkHard, L"named item added on both sides, differing");
                counts.hard++;
            } else {
                Marks::patchMark(&lines, line, whoShown, kDwpMarkMatch, L"named item added");
                counts.match++;
            }
        } else if (const wchar_t* note =
                       sequenceConflict(mine.appendRows[i], lines[line], theirSequences, theirDeletes, info.nBHS)) {
            Marks::patchMark(&lines, line, whoShown, kDwpMarkHard, note);
            counts.hard++;
        }
    }

    // The counts go into the status line and the printed summary.
    CString status = CString(kDwpStatusPrefix) + (counts.hard ? kDwpStatusConflicts : kDwpStatusSuccess) + counts.text();
    if (statusIndex >= 0)
        lines[statusIndex] = status;
    else if (summaryIndex >= 0)
        lines.InsertAt(summaryIndex + 1, status); // the counts need a status line to stand in
    CString printed;
    if (counts.softAndHard())
        printed.Format(L"%d conflicts: ", counts.softAndHard());
    else
        printed = L"No conflicts. ";
    PrintMessage(printed + counts.text(), true, false, true, false);
    if (summary)
        summary->Format(L"%d hard conflicts.", counts.hard);
    result = 1;
    if (counts.hard) {
        message = CString(L"Merge conflicts\n\nPlease review conflicts in the merge patch (") + whoShown + L").";
        result = 2;
    }
    if (mergePatch)
        mergePatch->Append(lines);
    return finish(result);
    });
}
