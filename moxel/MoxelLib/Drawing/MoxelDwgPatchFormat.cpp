// Builders of the DWP patch header lines and the fixed tables of the format.
#include "MoxelDwgPatchFormat.h"

// Entries are positional: mark, conflict class, then the kind of difference. Five marks share
// "soft conflict", so only the mark and the last column tell those apart. If kDwpMarkCount is
// raised without adding a row, the extra elements are zeroed without a compile error.
const DWPMARK aDwpMarks[kDwpMarkCount] = {
    {L"xxx", L"conflict", L"hard conflict"},
    {L"===", L"match", L"identical"},
    {L"^^^", L"soft conflict", L"property"},
    {L"$$$", L"soft conflict", L"sysvar"},
    {L"vvv", L"soft conflict", L"view"},
    {L"ttt", L"soft conflict", L"table"},
    {L"fff", L"soft conflict", L"field"},
};

// Gives the layout of C's ctime without its trailing newline: 3 January 2024 at 9:05:07 becomes
// "Wed Jan  3 09:05:07 2024", the day padded with a space. The weekday is taken from wDayOfWeek
// and is not checked against the date.
CString dwpctime(const SYSTEMTIME& time)
{
    // Fixed English names: the layout is part of the file format, not of the user's locale.
    static const wchar_t* const days[7] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
    static const wchar_t* const months[12] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                              L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    CString text;
    // The remainders keep both indexes inside their tables whatever the fields hold. wMonth counts
    // from 1, so January gives (1 + 11) % 12 = 0 and December gives 23 % 12 = 11.
    text.Format(L"%s %s %2d %02d:%02d:%02d %04d", days[time.wDayOfWeek % 7],
                months[(time.wMonth + 11) % 12], (int)time.wDay, (int)time.wHour, (int)time.wMinute,
                (int)time.wSecond, (int)time.wYear);
    return text;
}

// Without a hash the field is left out, or written as empty brackets when always is set, so the
// line keeps the same number of tabs. A longer hash is cut to its first kDwpHashLength characters.
CString dwppathline(const wchar_t* path, const wchar_t* hash, const wchar_t* role, bool always)
{
    CString field;
    if (hash && *hash)
        field.Format(L"\t(%s)", (LPCWSTR)CString(hash).Left(kDwpHashLength));
    else if (always)
        field = L"\t()";
    CString line;
    line.Format(L"; %s%s\t%s", path ? path : L"", (LPCWSTR)field, role);
    return line;
}

// The mark counts anywhere in the path and is matched case-sensitively; a null path gets the base
// role.
const wchar_t* dwpbaserole(const wchar_t* path)
{
    return path && wcsstr(path, kDwpPreviousMark) ? kDwpRolePrevious : kDwpRoleBase;
}

// Appends to out, so the two indexes count any lines already there and go stale if lines are later
// inserted above them. Either index pointer may be null.
void dwpheader(CStringArray* out, int* summaryIndex, int* statusIndex, const SYSTEMTIME& time,
               const wchar_t* drawingPath, const wchar_t* drawingHash, const wchar_t* gridPath,
               const wchar_t* gridHash, const wchar_t* basePath, const wchar_t* baseHash, const wchar_t* sections)
{
    out->Add(kDwpStarLine);
    out->Add(kDwpVersionLine);
    out->Add(kDwpEmptyComment);
    out->Add(CString(kDwpCreatedWith) + dwpctime(time));
    out->Add(dwppathline(drawingPath, drawingHash, kDwpRoleDrawing, false));
    // The patch line appears only when the grid has a path of its own. Case is ignored, and a null
    // path compares as an empty one.
    if (CString(gridPath).CompareNoCase(drawingPath ? drawingPath : L"") != 0)
        out->Add(dwppathline(gridPath, gridHash, kDwpRolePatch, false));
    out->Add(dwppathline(basePath, baseHash, dwpbaserole(basePath), true));
    int summary = (int)out->Add(kDwpSummaryPlaceholder);
    int status = (int)out->Add(kDwpIncomplete);
    if (sections && *sections)
        out->Add(CString(kDwpSectionsPrefix) + sections);
    out->Add(kDwpStarLine);
    if (summaryIndex) *summaryIndex = summary;
    if (statusIndex) *statusIndex = status;
}

// A negative filtered selects the layout without that count, while 0 is still printed as a number.
CString dwpsummary(int changes, unsigned dbmod, int filtered, unsigned __int64 dxp, const wchar_t* bhd,
                   unsigned __int64 bhs, const wchar_t* phd, const wchar_t* phs)
{
    CString line;
    if (filtered < 0)
        line.Format(kDwpSummaryFormat, changes, (unsigned __int64)dbmod, dxp, bhd ? bhd : L"", bhs,
                    phd ? phd : L"", phs ? phs : L"");
    else
        line.Format(kDwpSummaryFormatDev, changes, (unsigned __int64)dbmod, filtered, dxp, bhd ? bhd : L"", bhs,
                    phd ? phd : L"", phs ? phs : L"");
    // Done on the finished text, because the empty fields can be recognised only after formatting.
    line.Replace(kDwpEmptyBHD, L"");
    line.Replace(kDwpEmptyPHD, L"");
    return line;
}

// The word is overwritten by each later condition, while the detail is replaced by Format and
// extended by AppendFormat. With 2 type changes and 1 section change, the word is
// kDwpStatusInconsistent and both details are kept.
CString dwpstatus(int typeChanges, int sectionChanges, int incompatibleUpdates, unsigned __int64 bhs,
                  unsigned __int64 phs, int danglingReferences, int bracketsOutOfStep, const wchar_t* unreadable)
{
    // The conditions in table order; the last one that applies names the word.
    const wchar_t* word = kDwpStatusSuccess;
    CString detail;
    if (typeChanges > 0) {
        word = kDwpStatusConflicts;
        detail.Format(kDwpDetailTypeChanges, typeChanges);
    }
    if (sectionChanges > 0) {
        word = kDwpStatusInconsistent;
        detail.AppendFormat(kDwpDetailSectionChanges, sectionChanges);
    }
    if (incompatibleUpdates > 0) {
        word = kDwpStatusIncompatible;
        detail.Format(kDwpDetailIncompatible, incompatibleUpdates);
    }
    // Equal seeds pass; only a base seed above the other one counts. Format drops the details
    // gathered so far.
    if (bhs > phs) {
        word = kDwpStatusIncompatible;
        detail.Format(kDwpDetailHandseed, bhs, phs);
    }
    // Added to what was found before, so that a handseed or type detail stays readable beside it.
    if (danglingReferences > 0) {
        word = kDwpStatusIncompatible;
        detail.AppendFormat(kDwpDetailDangling, danglingReferences);
    }
    if (bracketsOutOfStep > 0) {
        word = kDwpStatusIncompatible;
        detail.AppendFormat(kDwpDetailBrackets, bracketsOutOfStep);
    }
    if (unreadable && *unreadable) {
        // The message quotes the line, whose fields would read as the status line's own.
        CString message(unreadable);
        message.Replace(L'\t', L' ');
        word = kDwpStatusIncompatible;
        detail.AppendFormat(kDwpDetailUnreadable, message.GetString());
    }
    return CString(kDwpStatusPrefix) + word + detail;
}

CString dwpmarker(const wchar_t* marker, int count)
{
    CString line;
    line.Format(kDwpCountFormat, marker, count);
    return line;
}

CString dwpsectionline(const wchar_t* section)
{
    CString name(section);
    name.MakeLower();
    return CString(kDwpSectionLine) + name;
}

// Only the tag is lowered, in a local copy, so "NEO" is written as "neo" while the line keeps its
// case. A null line is written as empty text.
CString dwpfiltered(const wchar_t* tag, const wchar_t* line)
{
    CString word(tag);
    word.MakeLower();
    CString text;
    text.Format(kDwpFilteredFormat, (LPCWSTR)word, line ? line : L"");
    return text;
}
