// What the history shows about a DWP patch before a resolve: its header facts, the conflict counts of
// its status line, the number of changed objects, a difficulty score and a warning about proxies.
#include <cmath>

#include "CiMoxelDwgEngine.h"
#include "MoxelDwgCatalogue.h"
#include "MoxelDwgPatchFormat.h"
#include "PATCHINFO.h"
#include "ifu.h"
#include "stringu.h"

namespace {

// Without the object counts only the header is needed, and it lies within these lines.
const int kResolveHeaderLines = 20;

// Tallies filled by countBlock and weighed by difficultyOf. They are not exclusive: one record can
// raise an object count, classChanges and both type counts.
struct ResolveCounts {
    int updated = 0, deleted = 0, appended = 0;
    int classChanges = 0, proxyEntities = 0, customTypes = 0, proxyConflicts = 0;
};

// The number after label in text, 0 when the label is absent.
int countAfter(const CString& text, const wchar_t* label)
{
    // The label must match in case, so callers pass upper-cased text. _wtoi stops at the first
    // non-digit: with "(X) 3, (^) 2" the label "(X) " gives 3.
    int at = text.Find(label);
    return at < 0 ? 0 : _wtoi((LPCWSTR)text + at + wcslen(label));
}

// Field k (0-based) of a TAB-separated line.
CString fieldOf(const CString& line, int k)
{
    // Each round moves start just past the next TAB. For "2F<TAB>LINE<TAB>8", k = 1 gives "LINE"
    // and k = 2 gives "8", which runs to the end of the line; k = 3 finds no TAB and gives an
    // empty string.
    int start = 0;
    for (; k > 0; k--) {
        start = line.Find(L'\t', start);
        if (start < 0)
            return CString();
        start++;
    }
    int tab = line.Find(L'\t', start);
    return tab < 0 ? line.Mid(start) : line.Mid(start, tab - start);
}

// Recognises a conflict comment that names a proxy type in parentheses at the start of a field.
// The opening mark is compared before upper-casing, the type name after it, so only the name
// matches in any case.
bool isProxyConflict(const CString& line)
{
    if (wcsdbcmp(line, L"; (xxx ") != 0)
        return false;
    CString upper(line);
    upper.MakeUpper();
    return upper.Find(L"\t(ACAD_PROXY_") >= 0;
}

// Counts a record's object type, given bare or in parentheses, by its catalogue class bits.
void countType(ResolveCounts& counts, CString type)
{
    if (type.Left(1) == L"(" && type.Right(1) == L")")
        type = type.Mid(1, type.GetLength() - 2);
    // A type without a kind in its catalogue entry adds to neither count.
    const entity_info* info = get_entity_info(type, L"ENTITIES");
    if (!info->kind)
        return;
    if (info->flags & (kEntityProxy | kEntityForeign))
        counts.proxyEntities++;
    // Independent of the test above: a proxy type that lacks the common flag counts as a proxy and
    // as a custom type.
    if (!(info->flags & kEntityCommon))
        counts.customTypes++;
}

// Kinds of block whose records are counted.
enum eBlock { kBlockUpdate, kBlockDelete, kBlockAppend };

// Reads from the line after marker to the first empty line or the end of the array. Comments are
// skipped, apart from proxy conflicts in the update and append blocks.
void countBlock(ResolveCounts& counts, const CStringArray& lines, int marker, eBlock block)
{
    for (int i = marker + 1; i < (int)lines.GetSize(); i++) {
        const CString& line = lines[i];
        if (line.IsEmpty())
            break;
        if (line[0] == kDwpComment) {
            if (block != kBlockDelete && isProxyConflict(line))
                counts.proxyConflicts++;
            continue;
        }
        const CString key = fieldOf(line, 0);
        const bool hasId = dxfnID(key) != 0;
        // Stands before the id test, so a key starting with L counts as a class change even when
        // it holds no id.
        if (block != kBlockDelete && key.Left(1) == L"L")
            counts.classChanges++;
        if (!hasId)
            continue;
        if (block == kBlockDelete) {
            counts.deleted++;
        } else if (block == kBlockAppend) {
            counts.appended++;
            countType(counts, fieldOf(line, 1));
        } else {
            counts.updated++;
            // Only an update record with a parenthesised type as its second field can be
            // classified; others raise updated alone.
            const CString second = fieldOf(line, 1);
            if (second.Left(1) == L"(")
                countType(counts, second);
        }
    }
}

// Weighs the counts into a score of 0 to 99, with proxies counting double. For 99 objects, 60
// proxies and 20 custom types: b = 1 + 40 = 41, c = 0 + 10 = 10, m = 3, so (82 + 30 + 10) / 5 =
// 24.
int difficultyOf(const ResolveCounts& counts, int objects)
{
    auto part = [](int count, int per, int any) {
        int value = count / per + (count ? any : 0);
        return value < 99 ? value : 99;
    };
    // Adding 1 to objects keeps the logarithm defined for none; m is then 1, so the score is 2
    // when all counts are zero.
    double m = std::log10((double)objects + 1) + 1;
    if (m > 10.0)
        m = 10.0;
    const int a = part(counts.classChanges, 10, 25);
    const int b = part(counts.proxyEntities, 50, 40);
    const int c = part(counts.customTypes, 100, 10);
    return (2 * b + (int)(10 * m) + c + a) / 5;
}

} // namespace

bool CiMoxelDwgEngine::patch_resolve_info(const wchar_t* path, int* dbmod, CString* error, int* changes,
                                          CString* status, int* reviewConflicts, int* hardConflicts, int* objects,
                                          int* difficulty, CString* warning)
{
    CStringArray lines;
    // Counting objects needs the blocks after the header, so the line limit is lifted when objects
    // is given. On a failed read no output is touched.
    if (!path || !ifureadfile(&lines, path, true, false, objects ? -1 : kResolveHeaderLines))
        return false;

    PATCHINFO info;
    // dbmod, error and status are filled before the result is tested, so the caller has the error
    // text even when the call returns false.
    const bool usable = patchProperties(lines, &info, true, false, true);
    *dbmod = (int)info.nDBMOD;
    *error = info.sError;
    *status = info.sStatus;
    if (!usable)
        return false;

    CString summary = info.sSummary.Mid(2);
    summary.MakeUpper();
    const int word = summary.Find(L"CHANGES");
    const int tab = summary.Find(L'\t');
    // The summary must start with a digit and have a TAB after the word CHANGES. Without a TAB,
    // tab is -1, which is below word and fails too.
    if (summary.IsEmpty() || !iswdigit(summary[0]) || word < 0 || tab < word)
        return false;
    // "12 CHANGES" yields 10; numbers below 2 are held at 0.
    const int count = _wtoi(summary) - 2;
    *changes = count > 0 ? count : 0;

    if (reviewConflicts) {
        CString upper(info.sStatus);
        upper.MakeUpper();
        // hardConflicts is filled only when reviewConflicts is given as well. With X 3, ^ 2 and T
        // 1 in the status, hard is 3 and the review count 6, as it includes the hard ones.
        const int hard = countAfter(upper, L"(X) ");
        if (hardConflicts)
            *hardConflicts = hard;
        *reviewConflicts = hard + countAfter(upper, L"(^) ") + countAfter(upper, L"(T) ");
    }

    ResolveCounts counts;
    if (objects) {
        int iDelete = -1, iAppend = -1, iUpdate = -1, iEof = -1, iHandseed = -1;
        CString indexError;
        if (!patchIndex(lines, iDelete, iAppend, iUpdate, iEof, iHandseed, indexError))
            return false;
        countBlock(counts, lines, iUpdate, kBlockUpdate);
        countBlock(counts, lines, iDelete, kBlockDelete);
        countBlock(counts, lines, iAppend, kBlockAppend);
        *objects = counts.updated + counts.deleted + counts.appended;
    }

    if (difficulty)
        *difficulty = difficultyOf(counts, objects ? *objects : 0);

    // Needs both counts, which stay 0 unless objects was given. Otherwise the caller's string is
    // left as it was.
    if (warning && counts.proxyEntities && counts.proxyConflicts)
        warning->Format(L"Warning: Proxy entites (%d) will migrate, but proxy conflicts (%d) will not.",
                        counts.proxyEntities, counts.proxyConflicts);
    return true;
}
