// Tracked projects: the scan of the local repository root for project folders with their project
// files, the workshared projects among them, and a project's unresolved conflicts.
#include "CiDxRepo.h"
#include "ConflictsFile.h"
#include "ExportGuard.h"
#include "RepoShared.h"
#include "PrintMessage.h"
#include "ifu.h"
#include "strmfc.h"

CStringArray CiDxRepo::m_asTracked;
CStringArray CiDxRepo::m_asProjects;
// Set by mergeAdminFolders once the administrator's folders have changed the folder list.
bool CiDxRepo::m_bRebootPending = false;

namespace {

bool g_missingShown = false;

using kvrepo::exists;

// What line 1 of a project file says.
struct ProjectHeader {
    CString tracking;
    CString central;
    bool disabled = false;
};

// The key includes its "=" and must match in case; the first matching field wins. A missing field
// and an empty value both come back empty.
CString fieldValue(const CStringArray& fields, const wchar_t* key)
{
    int n = static_cast<int>(wcslen(key));
    for (int i = 0; i < fields.GetSize(); i++)
        if (fields[i].Left(n) == key)
            return fields[i].Mid(n);
    return CString();
}

ProjectHeader readHeader(const CString& line)
{
    CStringArray fields;
    strparsefld(&fields, line, L"\t");
    ProjectHeader h;
    h.tracking = fieldValue(fields, L"tracking=");
    h.central = fieldValue(fields, L"central=");
    h.disabled = fieldValue(fields, L"disabled=").CompareNoCase(L"true") == 0;
    return h;
}

bool validTracking(const CString& t)
{
    // The length test comes first because it keeps both index reads in range. "C:\Jobs\" has
    // exactly 8 characters and passes; "C:\Job\" has 7 and fails.
    return t.GetLength() >= 8 && t[t.GetLength() - 1] == L'\\' && (t[1] == L':' || t[1] == L'\\');
}

CString projectFile(const CString& folder)
{
    // Windows drops a trailing dot, so this names the file "project" without an extension.
    // Messages cut the dot off again.
    return folder + L".git\\project.";
}

// The direct sub-folders of the root, each with a trailing backslash; names beginning with "." and
// hidden folders are passed over.
void subFolders(const CString& root, CStringArray* out)
{
    UFILES* list = uGetFileNamesDir(root, nullptr, FILE_ATTRIBUTE_HIDDEN, false);
    for (UFILES* f = list; f; f = f->next)
        if (f->attributes & FILE_ATTRIBUTE_DIRECTORY)
            out->Add(CString(f->name) + L"\\");
    uReleaseFileNames(list);
}

void reportMissingProject(const CString& folder, bool ask)
{
    // Without a question the notice appears once per process; with one, it appears for each such
    // folder.
    if (!ask && g_missingShown)
        return;
    g_missingShown = true;
    CString text;
    text.Format(L"\nNo project found in Local Repository folder: \n\n%s\n\n", (LPCWSTR)folder);
    if (ask) {
        if (AfxMessageBox(text + L"Do you want send the folder to the recycle bin now?", MB_YESNO | MB_ICONQUESTION) ==
            IDYES)
            ifurecycle(folder, true);
    } else {
        AfxMessageBox(text + L"Please remove the folder.", MB_OK);
    }
}

// A missing tracked folder; true when the user had the project folder recycled.
bool reportMissingTracked(const CString& tracked, const CString& folder, bool ask)
{
    // True needs both a Yes and a successful recycle. Otherwise scanProject goes on and still
    // lists the project's items.
    CString text;
    text.Format(L"Cannot access project folder: \n\n%s \n\n", (LPCWSTR)tracked);
    if (ask)
        return AfxMessageBox(text + L"Do you want recycle History for this project? ", MB_YESNO | MB_ICONQUESTION) ==
                   IDYES &&
               ifurecycle(folder, true);
    AfxMessageBox(text + L"To remove History for this project, delete the local repository folder: " + folder, MB_OK);
    return false;
}

void reportNesting()
{
    const CStringArray& t = CiDxRepo::m_asTracked;
    for (int i = 0; i < t.GetSize(); i++)
        for (int j = 0; j < t.GetSize(); j++) {
            // The trailing backslash makes the prefix test exact: "C:\Jobs\AB\" does not count as
            // inside "C:\Jobs\A\". Here i is the nested project and j the outer one.
            if (i == j || t[i] == t[j] || t[i].Left(t[j].GetLength()) != t[j])
                continue;
            CString text;
            text.Format(L"Tracked projects cannot be nested.\n\n%s\n%s \n\nTo solve this issue, remove the local "
                        L"repository for the nested project:\n\n%s",
                        (LPCWSTR)t[i], (LPCWSTR)t[j], (LPCWSTR)CiDxRepo::m_asProjects[i]);
            AfxMessageBox(text, MB_OK);
        }
}

struct ScanOptions {
    CStringArray* items;
    bool warn;
    // 0 records a tracked folder without checking that it exists; 2 leaves out disabled projects
    // and reads the file even when no items are wanted.
    int mode;
    bool ask;
    bool firstOnly;
};

// One project folder of the scan; true when it is accepted. A malformed project file is reported
// and skipped, so that one bad project does not hide the others.
bool scanProject(const CString& folder, const ScanOptions& o)
{
    CString file = projectFile(folder);
    if (!exists(file)) {
        reportMissingProject(folder, o.ask);
        return false;
    }
    // Here the presence of the project file is enough; its content is not checked.
    if (o.mode < 2 && !o.items)
        return true;
    CStringArray lines;
    ifureadfile(&lines, file, true, false);
    // Accepted, but not added to m_asTracked, so the accepted folders and the tracked list need
    // not match index by index.
    if (lines.GetSize() < 2)
        return true;
    ProjectHeader h = readHeader(lines[0]);
    if (!validTracking(h.tracking)) {
        PrintMessage(L"Unexpected tracking: " + file.Left(file.GetLength() - 1), true, true, true, true);
        return false;
    }
    if (o.mode == 2 && h.disabled)
        return false;
    if (o.mode == 0 || exists(h.tracking)) {
        if (o.items) {
            CiDxRepo::m_asProjects.Add(folder);
            CiDxRepo::m_asTracked.Add(h.tracking);
        }
    } else if (o.warn && reportMissingTracked(h.tracking, folder, o.ask)) {
        return false;
    }
    if (o.firstOnly || (o.items && o.items->GetSize() > 0))
        lines.RemoveAt(0);
    INT_PTR firstAdded = o.items ? o.items->GetSize() : 0;
    for (int i = 0; i < lines.GetSize(); i++) {
        const CString& line = lines[i];
        // A semicolon separates the parts of a finished item, so one inside a line would shift
        // them. Everything this project has added is then taken back, while earlier projects keep
        // their entries. Index 0 is not tested.
        if (i > 0 && line.Find(L';') >= 0) {
            if (o.items)
                o.items->RemoveAt(firstAdded, o.items->GetSize() - firstAdded);
            CString text;
            text.Format(L"Unexpected item %s in: %s", (LPCWSTR)line, (LPCWSTR)file.Left(file.GetLength() - 1));
            PrintMessage(text, true, true, true, true);
            return false;
        }
        // "A.dwg" tracked in "C:\Jobs\A\" with central "X:\Hub\" becomes
        // "A.dwg;C:\Jobs\A\;X:\Hub\".
        CString item = line.Left(1) == L";" ? line : line + L";" + h.tracking;
        if (!h.central.IsEmpty())
            item += L";" + h.central;
        if (o.items)
            o.items->Add(item);
        if (o.firstOnly)
            break;
    }
    return true;
}

// Splits a conflicts line into its four fields; false when it is malformed. A line end or tab the
// description holds (a lone CR that did not end the line) is dropped as the writer drops it, so that
// what is read writes back the same.
bool splitConflict(const CString& line, CStringArray* fields)
{
    strparsefld(fields, line, L"\t");
    // Cleaned before the length test, so a description made only of line ends counts as empty and
    // the line is rejected.
    if (fields->GetSize() == 4)
        (*fields)[3] = kvconflict::cleanText((*fields)[3]);
    return fields->GetSize() == 4 && (*fields)[0].GetLength() == 1 && (*fields)[1].GetLength() >= 7 &&
           (*fields)[2].GetLength() >= 5 && (*fields)[3].GetLength() >= 1;
}

} // namespace

bool CiDxRepo::kvrepos(CStringArray* folders, CStringArray* items, CStringArray* tracked, bool warn, int mode, bool ask,
                       bool firstOnly)
{
    return kvguard::guarded(L"kvrepos", false, [&]() -> bool {
        // Left alone when no items are wanted, because scanProject would not refill them; a
        // folders-only call keeps the last full scan's result. The items array itself is not
        // cleared.
        if (items) {
            m_asTracked.RemoveAll();
            m_asProjects.RemoveAll();
        }
        if (tracked)
            tracked->RemoveAll();
        if (folders)
            folders->RemoveAll();
        CString root = kvroot();
        if (root.IsEmpty() || !exists(root))
            return false;
        CStringArray candidates, accepted;
        subFolders(root, &candidates);
        ScanOptions o{items, warn, mode, ask, firstOnly};
        for (int i = 0; i < candidates.GetSize(); i++)
            if (exists(candidates[i]) && scanProject(candidates[i], o))
                accepted.Add(candidates[i]);
        if (warn)
            reportNesting();
        if (folders)
            folders->Append(accepted);
        if (tracked && items)
            tracked->Append(m_asTracked);
        return accepted.GetSize() > 0;
    });
}

bool CiDxRepo::kvreposws(CStringArray* folders, CStringArray* tracked, CStringArray* centrals)
{
    return kvguard::guarded(L"kvreposws", false, [&]() -> bool {
        CStringArray projects, f, t, c;
        kvrepos(&projects, nullptr, nullptr, false, 2, false, false);
        for (int i = 0; i < projects.GetSize(); i++) {
            CStringArray lines;
            ifureadfile(&lines, projectFile(projects[i]), true, false, 1);
            ProjectHeader h = lines.GetSize() ? readHeader(lines[0]) : ProjectHeader();
            if (!validTracking(h.tracking) || !exists(h.tracking))
                continue; // kvrepos has reported it; the other projects still sync
            if (h.central.IsEmpty() || h.disabled)
                continue;
            f.Add(projects[i]);
            t.Add(h.tracking);
            c.Add(h.central);
        }
        if (folders)
            folders->Append(f);
        if (tracked)
            tracked->Append(t);
        if (centrals)
            centrals->Append(c);
        return f.GetSize() > 0;
    });
}

bool CiDxRepo::kvconflicts(const wchar_t* folder, CString* file, CStringArray* lines, CStringArray* codes,
                           CStringArray* targets, CStringArray* sources, CStringArray* texts, bool dotted)
{
    return kvguard::guarded(L"kvconflicts", false, [&]() -> bool {
        CString name = CString(folder) + L".git\\project.conflicts";
        // Set even when the file does not exist, so the caller learns the name either way.
        if (file)
            *file = name;
        CStringArray read;
        if (!exists(name) || !ifureadfile(&read, name, true, true))
            return false;
        CStringArray l, a, b, c, d;
        for (int i = 0; i < read.GetSize(); i++) {
            CStringArray fields;
            if (!splitConflict(read[i], &fields)) {
                CString text;
                text.Format(L"Unexpected conflict line %d in: %s", i + 1, (LPCWSTR)name);
                PrintMessage(text, true, false, true, true);
                continue;
            }
            if (!dotted && fields[0] == L".")
                continue;
            // The line keeps its escapes, while the two paths are decoded: "a%09b" becomes a, tab,
            // b. All five arrays grow together and stay parallel.
            l.Add(read[i]);
            a.Add(fields[0]);
            b.Add(kvconflict::unescapePath(fields[1]));
            c.Add(kvconflict::unescapePath(fields[2]));
            d.Add(fields[3]);
        }
        for (auto [out, in] : {std::pair{lines, &l}, {codes, &a}, {targets, &b}, {sources, &c}, {texts, &d}})
            if (out)
                out->Append(*in);
        return l.GetSize() > 0;
    });
}
