// The DWP drawing patch format: every fixed text, marker, word and bit that a patch file holds, and
// the builders of its header lines. A patch in memory is a CStringArray of wide lines without line
// ends; the file itself is UTF-8 with a byte-order mark and CR LF after every line (ifuwritefile).
// Fields of a line are separated by one TAB and are never quoted or escaped.
#pragma once

#include <cwchar>
#include <unordered_map>

#include "kvafx.h"

// ---- Header lines -------------------------------------------------------------------------------

// Opening and closing line of the header: "; " and 76 asterisks.
inline constexpr wchar_t kDwpStarLine[] =
    L"; ****************************************************************************";
// Format name and version; readers find it by "DRAWING" and "PATCH" and read " V<major>.<minor>".
inline constexpr wchar_t kDwpVersionLine[] = L"; Drawing patch v1.0";
// The empty comment after the version line.
inline constexpr wchar_t kDwpEmptyComment[] = L";";
// Begins the creation line; the local time in ctime layout follows.
inline constexpr wchar_t kDwpCreatedWith[] = L"; Created with Korvane 3.2.1.15 on ";
// Placeholder of the summary line until the patch is complete.
inline constexpr wchar_t kDwpSummaryPlaceholder[] = L";";
// Placeholder of the status line until the patch is complete.
inline constexpr wchar_t kDwpIncomplete[] = L"; incomplete patch";
// Begins the status line; one status word and its detail follow directly.
inline constexpr wchar_t kDwpStatusPrefix[] = L"; status:";
// Begins the optional line of the drawing link's DXF section list.
inline constexpr wchar_t kDwpSectionsPrefix[] = L"; sections: ";
// Begins every comment line (header, markers, section lines, filtered records, conflict marks).
inline constexpr wchar_t kDwpComment = L';';

// Highest format version that the readers accept (1.0 and 1.1 are read).
inline constexpr int kDwpMaxMajor = 1;
inline constexpr int kDwpMaxMinor = 1;
// What a file that is no patch at all is reported as.
inline constexpr wchar_t kDwpNotAPatch[] = L"Not a DWP drawing patch";
// Only this many leading lines can belong to the header.
inline constexpr int kDwpHeaderLines = 12;

// ---- Role tags of the path lines (the last field of the line) ------------------------------------

// The drawing the patch describes; must be the first path line.
inline constexpr wchar_t kDwpRoleDrawing[] = L"(drawing)";
// The snapshot the patch was made from, when its path differs from the drawing's.
inline constexpr wchar_t kDwpRolePatch[] = L"(patch)";
// The base snapshot the differences are taken against.
inline constexpr wchar_t kDwpRoleBase[] = L"(base)";
// A base whose path holds "-bak." (a previous save); readers treat it as the base.
inline constexpr wchar_t kDwpRolePrevious[] = L"(previous)";
// Read only: the snapshot a patch was rebased on.
inline constexpr wchar_t kDwpRoleRebase[] = L"(rebase)";
// Read only: the merge result a patch was written for.
inline constexpr wchar_t kDwpRoleMerge[] = L"(merge)";
// Marks a base path as a previous save (case-sensitive test).
inline constexpr wchar_t kDwpPreviousMark[] = L"-bak.";
// Characters of a file hash written in the hash field "(xxxxxxx)".
inline constexpr int kDwpHashLength = 7;

// ---- Summary line ---------------------------------------------------------------------------------

// The summary as the writer formats it: changes, dbmod, dxp, bhd, bhs, phd, phs.
inline constexpr wchar_t kDwpSummaryFormat[] =
    L"; %d changes\t(dbmod=%I64x)\t(dxp=%I64x)\t(bhd=%s)\t(bhs=%I64X)\t(phd=%s)\t(phs=%s)";
// The developer form, with the count of filtered records after dbmod.
inline constexpr wchar_t kDwpSummaryFormatDev[] =
    L"; %d changes\t(dbmod=%I64x)\t(%d filtered)\t(dxp=%I64x)\t(bhd=%s)\t(bhs=%I64X)\t(phd=%s)\t(phs=%s)";
// Empty DWG handseed fields are removed from the summary together with their TAB.
inline constexpr wchar_t kDwpEmptyBHD[] = L"\t(bhd=)";
inline constexpr wchar_t kDwpEmptyPHD[] = L"\t(phd=)";

// ---- Status words ---------------------------------------------------------------------------------

// The patch can be applied without reservations; every other word is an error for the reader.
inline constexpr wchar_t kDwpStatusSuccess[] = L"success";
// Some update records changed their object type (or the conflict listing found hard conflicts).
inline constexpr wchar_t kDwpStatusConflicts[] = L"conflicts";
// Some update records moved to another section.
inline constexpr wchar_t kDwpStatusInconsistent[] = L"inconsistent";
// Type and section changed together, or the base's handseed lies above the drawing's.
inline constexpr wchar_t kDwpStatusIncompatible[] = L"incompatible";
// Details of the status words.
inline constexpr wchar_t kDwpDetailTypeChanges[] = L"\t%d entity type changes";
inline constexpr wchar_t kDwpDetailSectionChanges[] = L"\t%d section changes";
inline constexpr wchar_t kDwpDetailIncompatible[] = L"\t%d incompatible updates";
inline constexpr wchar_t kDwpDetailHandseed[] = L"\thandseed %I64X (base) greater than %I64X (patch)";
inline constexpr wchar_t kDwpDetailDangling[] = L"\t%d references to objects the merge would not have";
inline constexpr wchar_t kDwpDetailBrackets[] = L"\t%d records with their 102 groups out of step";
inline constexpr wchar_t kDwpDetailUnreadable[] = L"\tunreadable %s";

// ---- Blocks and records ---------------------------------------------------------------------------

// Block markers, written bare first and then with the count of unfiltered records.
inline constexpr wchar_t kDwpUpdate[] = L"; update";
inline constexpr wchar_t kDwpDelete[] = L"; delete";
inline constexpr wchar_t kDwpAppend[] = L"; append";
// The last line of the file.
inline constexpr wchar_t kDwpEof[] = L"; eof";
// The counted form of a marker: marker and " (%d)".
inline constexpr wchar_t kDwpCountFormat[] = L"%s (%d)";
// Begins a section line; the lower-cased section name follows.
inline constexpr wchar_t kDwpSectionLine[] = L"; section=";
// An appended row without ordinals: this and its KEY.
inline constexpr wchar_t kDwpIgnoring[] = L"; ignoring: ";
// Begins the $HANDSEED header-variable record.
inline constexpr wchar_t kDwpHandseedRecord[] = L"$HANDSEED\t5\t";
// A KEY longer than this must begin with one of kDwpLongKeyKinds.
inline constexpr int kDwpMaxPlainKey = 16;
// The KEYs that may be longer: header variables ('$'), the rows that open and close a section or table
// and the table records without a handle ('S', 'Z': an R12 linetype is "SLTYPE" and its name), classes
// ('L') and other objects without a handle ('X'). A longer KEY of another kind is no patch of this format.
inline constexpr wchar_t kDwpLongKeyKinds[] = L"$SZLX";
// Column name of a comment group, never applied.
inline constexpr wchar_t kDwpCommentCode[] = L"999";
// Begins an annotation field; a field that is exactly "(" runs to the end of the line.
inline constexpr wchar_t kDwpAnnotationOpen[] = L"(";
// Closes an annotation run opened by a lone "(".
inline constexpr wchar_t kDwpAnnotationClose[] = L")";
// Begins a removed-group field of an update record.
inline constexpr wchar_t kDwpRemoved = L'\\';
// A filtered record: "; (" tag ")" TAB and the whole record line.
inline constexpr wchar_t kDwpFilteredFormat[] = L"; (%s)\t%s";
// A record line rewritten by the conflict listing: mark, the other side's version id, old line.
inline constexpr wchar_t kDwpConflictFormat[] = L"; (%s %s) %s";

namespace kvdwg {

// The KEY of a record line: its text up to the first TAB (the whole line without one).
inline CString firstField(const wchar_t* line)
{
    const wchar_t* tab = line ? wcschr(line, L'\t') : nullptr;
    return tab ? CString(line, static_cast<int>(tab - line)) : CString(line ? line : L"");
}

// Whether a record line's KEY breaks the length rule (kDwpLongKeyKinds); comment and empty lines never do.
inline bool breaksKeyRule(const wchar_t* line)
{
    if (!line || !*line || *line == kDwpComment)
        return false;
    const wchar_t* tab = wcschr(line, L'\t');
    const size_t length = tab ? static_cast<size_t>(tab - line) : wcslen(line);
    return length > static_cast<size_t>(kDwpMaxPlainKey) && !wcschr(kDwpLongKeyKinds, *line);
}

// A handle KEY: 1 to kDwpMaxPlainKey upper-case hexadecimal digits.
inline bool isHandleKey(const wchar_t* key)
{
    const size_t length = key ? wcslen(key) : 0;
    return length > 0 && length <= kDwpMaxPlainKey && wcsspn(key, L"0123456789ABCDEF") == length;
}

} // namespace kvdwg

// ---- Conflict marks -------------------------------------------------------------------------------

// Kinds of conflict marks, in the order of their table.
enum eDwpMark {
    kDwpMarkHard = 0,       // "xxx": a hard conflict
    kDwpMarkMatch = 1,      // "===": both sides made the same change
    kDwpMarkProperty = 2,   // "^^^": soft conflict in a property
    kDwpMarkSysvar = 3,     // "$$$": soft conflict in a system variable
    kDwpMarkView = 4,       // "vvv": soft conflict in a view
    kDwpMarkTable = 5,      // "ttt": soft conflict in a table
    kDwpMarkField = 6,      // "fff": soft conflict in a field
    kDwpMarkCount = 7
};

// One conflict mark: its text in the line, the word printed and the default note.
struct DWPMARK {
    const wchar_t* mark;
    const wchar_t* word;
    const wchar_t* note;
};

// The marks by kind (eDwpMark).
extern const DWPMARK aDwpMarks[kDwpMarkCount];

// ---- Change-kind bits (dbmod) ---------------------------------------------------------------------

enum eDwpChange : unsigned {
    kDwpChangeEntity = 0x2101,   // handle key of an entity, BLOCK or ENDBLK
    kDwpChangeTable = 0x201,     // handle key of a table or table record
    kDwpChangeField = 0x20,      // handle key of a FIELD or FIELDLIST
    kDwpChangeObject = 0x4002,   // handle key of a non-graphical object
    kDwpChangeHeader = 0x4,      // "$" key other than $TDINDWG and $HANDSEED
    kDwpChangeClass = 0x400,     // "L" key: a class record
    kDwpChangeNamed = 0x800,     // "X" key: a data-store record or another object without handle
    kDwpChangeSection = 0x1000   // "S" or "Z" key: a section or table opens or closes
};

// ---- Patch flags (dxp) ----------------------------------------------------------------------------

enum eDwpFlag : unsigned __int64 {
    kDwpFlagDictionaries = 0x2,      // filter the housekeeping dictionaries, JSM variables, object links
    kDwpFlagDataStore = 0x4,         // filter DSCA/DSCB, thumbnails, FSM classes, COUNT and OPT groups
    kDwpFlagUnusedClasses = 0x8,     // filter appended classes no appended object uses (NEO)
    kDwpFlagVersion = 0x10,          // filter the VER header variables and proxy version groups
    kDwpFlagView = 0x20,             // filter view variables, VPORT, ACAD_NAV_VCDISPLAY, viewport 1
    kDwpFlagTableIds = 0x40,         // tag table-record ids (TBL); block-record references don't count
    kDwpFlagOptional = 0x80,         // tag default-valued optional groups (OPT)
    kDwpFlagTime = 0x200,            // filter the TIME header variables
    kDwpFlagBlockContent = 0x400,    // match deleted and appended block contents (ADDED, DROPPED)
    kDwpFlagGraphics = 0x800,        // hold back or tag proxy graphics (GRAPHICS)
    kDwpFlagOmitFiltered = 0x8000,   // leave filtered groups and records out of the patch
    kDwpFlagOldHeader = 0x10000,     // old values of changed header variables, group 9 aside
    kDwpFlagOldValues = 0x20000,     // old values of every changed group and dictionary entry
    kDwpFlagBaseUpdate = 0x40000,    // the base's whole record after each update record
    kDwpFlagTypeUpdate = 0x80000,    // the object type after the KEY of update records
    kDwpFlagTypeDelete = 0x100000,   // the object type after the KEY of delete records
    kDwpFlagBaseDelete = 0x200000,   // whole base record of deletes; keep held-back graphics
    kDwpFlagNoDictEntries = 0x1000000, // write changed dictionaries group by group
    kDwpFlagFilterMask = 0x7FFE      // any of these switches the filtering on at all
};

// ---- Filter tags (written lower-cased) ------------------------------------------------------------

inline constexpr wchar_t kDwpTagAcdsData[] = L"ACDSDATA";   // data-store thumbnail records
inline constexpr wchar_t kDwpTagTime[] = L"TIME";           // time-stamp header variables
inline constexpr wchar_t kDwpTagVer[] = L"VER";             // version and last-saved-by variables
inline constexpr wchar_t kDwpTagView[] = L"VIEW";           // extents, viewports and view groups
inline constexpr wchar_t kDwpTagJsm[] = L"JSM";             // material and interference variables
inline constexpr wchar_t kDwpTagFsm[] = L"FSM";             // housekeeping classes and deleted classes
inline constexpr wchar_t kDwpTagTables[] = L"TABLES";       // the CAD-standards application id
inline constexpr wchar_t kDwpTagNeo[] = L"NEO";             // appended class no appended object uses
inline constexpr wchar_t kDwpTagCount[] = L"COUNT";         // entry counts of tables and classes
inline constexpr wchar_t kDwpTagOpt[] = L"OPT";             // optional groups at their defaults
inline constexpr wchar_t kDwpTagTbl[] = L"TBL";             // ids inside table records
inline constexpr wchar_t kDwpTagLinks[] = L"LINKS";         // owner and reactor links of user-data objects
inline constexpr wchar_t kDwpTagGraphics[] = L"GRAPHICS";   // proxy graphics groups
inline constexpr wchar_t kDwpTagProxyVer[] = L"ver";        // proxy version group 97
inline constexpr wchar_t kDwpTagDictionary[] = L"DICTIONARY"; // dictionaries whose entries only filtered
inline constexpr wchar_t kDwpTagAdded[] = L"ADDED";         // block content deleted but found again
inline constexpr wchar_t kDwpTagDropped[] = L"DROPPED";     // block content appended but found before
inline constexpr wchar_t kDwpTagNc[] = L"NC";               // update whose every change is filtered

// Tag tables of one patch run: object id, or row index or number, to a constant tag word above (or a
// dictionary entry or table name of the same lifetime). A later entry for a key replaces the earlier.
typedef std::unordered_map<unsigned __int64, const wchar_t*> DWPIDTAGS;
typedef std::unordered_map<int, const wchar_t*> DWPROWTAGS;

// ---- Header line builders -------------------------------------------------------------------------

// A time in the C library's ctime layout without its line end: "Sun Dec 13 09:05:07 2026".
CString dwpctime(const SYSTEMTIME& time);
// "; " path, the hash field and TAB role. The hash field is TAB "(" first 7 characters of hash ")";
// it is left out for an empty hash unless always is set, which writes TAB "()".
CString dwppathline(const wchar_t* path, const wchar_t* hash, const wchar_t* role, bool always);
// The role of a base path: "(previous)" when it holds "-bak." (case-sensitive), else "(base)".
const wchar_t* dwpbaserole(const wchar_t* path);
// Header lines 1 to 11 appended to out, with the summary and status placeholders, whose indexes go to
// *summaryIndex and *statusIndex. The patch line is written only when gridPath differs from
// drawingPath ignoring case; the sections line only for a non-empty list.
void dwpheader(CStringArray* out, int* summaryIndex, int* statusIndex, const SYSTEMTIME& time,
                         const wchar_t* drawingPath, const wchar_t* drawingHash, const wchar_t* gridPath,
                         const wchar_t* gridHash, const wchar_t* basePath, const wchar_t* baseHash,
                         const wchar_t* sections);
// The summary line; filtered < 0 gives the short form. Empty bhd and phd fields are removed.
CString dwpsummary(int changes, unsigned dbmod, int filtered, unsigned __int64 dxp, const wchar_t* bhd,
                             unsigned __int64 bhs, const wchar_t* phd, const wchar_t* phs);
// The status line from the writer's counts and the handseeds (bhs against phs read as hexadecimal);
// references that the patch merged into its own base would leave without their object make it
// incompatible too, and so do records that it would write with their 102 brackets out of step and a
// line that the patch readers refuse (their message, unreadable; null or empty for none).
CString dwpstatus(int typeChanges, int sectionChanges, int incompatibleUpdates, unsigned __int64 bhs,
                            unsigned __int64 phs, int danglingReferences = 0, int bracketsOutOfStep = 0,
                            const wchar_t* unreadable = nullptr);
// A block marker with its count: "; update (3)".
CString dwpmarker(const wchar_t* marker, int count);
// A section line: "; section=" and the name lower-cased.
CString dwpsectionline(const wchar_t* section);
// A filtered record: "; (" tag lower-cased ")" TAB line.
CString dwpfiltered(const wchar_t* tag, const wchar_t* line);
