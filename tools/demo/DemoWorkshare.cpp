// korvane-demo ws ...: worksharing from the command line, until the desktop program has its switches.
//
//   ws init KV TRACKED CENTRAL [FILE...]   a project of the local repository root KV tracking the folder
//                                          TRACKED (its files FILE..., else its drawings and sub-folders),
//                                          shared through the central CENTRAL (a folder or an address)
//   ws sync KV USER [COMMENT]              syncs every project of KV as USER
//   ws history KV TRACKED FILE             the versions of a file with author, date and commit text
//   ws get KV TRACKED FILE VERSION OUT     writes a version (1 = the oldest) of a file to OUT
//   ws conflicts KV TRACKED                the project's unresolved conflicts
//   ws central KV USER                     Sync Central's Sync Now through the drawing agent, timed
//                                          (DemoSyncCentral.cpp); its exit code is the sync's, as the
//                                          plug-in's hand-over has it (0 done, 1 failed or cancelled,
//                                          2 incomplete, 3 conflicts left)
//   ws resolve KV TRACKED                  the user settled them (as History's "Keep mine" does): the
//                                          next sync shares the tracked folder's files as they are
#include "DemoWorkshare.h"
#include "ACCOUNT.h"
#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "ifu.h"
#include "kvmodal.h"
#include "uni.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

void say(const CString& text)
{
    printf("%s\n", static_cast<const char*>(CW2A(text, CP_UTF8)));
    fflush(stdout);
}

// The questions the sync asked, with the answer a batch run gives (the default button).
void sayQuestions()
{
    for (int i = 0; i < KvModal::GetCount(); ++i) {
        CString text = KvModal::GetRecord(i).text;
        text.Replace(L"\n\n", L" ");
        say(L"    ? " + text + (KvModal::GetRecord(i).answer == IDYES ? L"  -> Yes" : L"  -> the default"));
    }
    KvModal::ClearRecords();
}

CString folderArg(CString path)
{
    if (!path.IsEmpty() && path.Right(1) != L"\\")
        path += L"\\";
    return path;
}

// The local repository root for this run, and the user the commits name.
void useRoot(const CString& root, const CString& user = CString())
{
    CiMoxelDwgEngine::sKvLocalCache = folderArg(root);
    CreateDirectoryW(CiMoxelDwgEngine::sKvLocalCache, nullptr);
    if (!user.IsEmpty()) {
        CStringA name(CW2A(user, CP_UTF8)); // the account's texts are UTF-8
        CiMoxelDwgEngine::ACCOUNT.adsk_username = name;
        CiMoxelDwgEngine::ACCOUNT.adsk_name = name;
        CiMoxelDwgEngine::ACCOUNT.adsk_email = "noreply@korvane.invalid";
    }
}

CString repositoryOf(const CString& tracked)
{
    CString repo;
    return CiDxRepo::kvfolder(&repo, tracked, tracked, CiDxRepo::dxRepo) ? repo : CString();
}

int cmdInit(const CString& root, const CString& trackedArg, const CString& central, const std::vector<CString>& files)
{
    useRoot(root);
    CString tracked = folderArg(trackedArg), repo = repositoryOf(tracked);
    if (repo.IsEmpty() || !mkdir(repo + L".git\\", true, CiMoxelDwgEngine::sKvLocalCache)) {
        say(L"Cannot make the project folder for " + tracked);
        return 1;
    }
    CStringArray lines;
    lines.Add(L"; Korvane demo\ttracking=" + tracked + (central.IsEmpty() ? CString() : L"\tcentral=" + central));
    for (const CString& file : files)
        lines.Add(tracked + file);
    if (files.empty())
        lines.Add(tracked + L"*");
    if (!ifuwritefile(repo + L".git\\project", lines, true)) {
        say(L"Cannot write the project file in " + repo);
        return 1;
    }
    say(L"Project " + tracked + L" -> " + CiMoxelDwgEngine::DisplayUrl(central) + L" in " + repo);
    return 0;
}

// The items of each project of the root, header first, one list per project.
std::vector<std::unique_ptr<CStringArray>> projectItems()
{
    std::vector<std::unique_ptr<CStringArray>> all;
    CStringArray folders;
    CiDxRepo::kvrepos(&folders, nullptr, nullptr, false, 2, false, false);
    for (int i = 0; i < folders.GetSize(); ++i) {
        CStringArray lines;
        if (!ifureadfile(&lines, folders[i] + L".git\\project", true, true) || lines.IsEmpty())
            continue;
        CString tracked, central;
        CString header = lines[0];
        int at = header.Find(L"tracking=");
        if (at >= 0)
            tracked = header.Mid(at + 9).SpanExcluding(L"\t");
        at = header.Find(L"central=");
        if (at >= 0)
            central = header.Mid(at + 8).SpanExcluding(L"\t");
        auto items = std::make_unique<CStringArray>();
        items->Add(L"; Korvane demo");
        for (int k = 1; k < lines.GetSize(); ++k)
            items->Add(lines[k] + L";" + tracked + (central.IsEmpty() ? CString() : L";" + central));
        all.push_back(std::move(items));
    }
    return all;
}

int cmdSync(const CString& root, const CString& user, const CString& comment)
{
    useRoot(root, user);
    int worst = 0;
    std::vector<std::unique_ptr<CStringArray>> projects = projectItems();
    if (projects.empty())
        say(L"No project in " + root);
    for (auto& items : projects) {
        if (items->GetSize() < 2)
            continue;
        CStringArray entries, repoFiles;
        CString tracked;
        CiDxRepo::kvfn_repos((*items)[1], nullptr, &tracked, nullptr);
        CString repo = repositoryOf(tracked);
        if (!CiMoxelDwgEngine::sync_dc_getfiles(entries, *items) ||
            !CiMoxelDwgEngine::sync_kv_getfiles(repoFiles, &repo, true)) {
            say(L"Cannot list the files of " + tracked);
            worst = 1;
            continue;
        }
        int changed = 0;
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        int result = CiMoxelDwgEngine::sync(entries, repoFiles, true, false, comment.IsEmpty() ? nullptr : comment.GetString(),
                                            *items, nullptr, &changed);
        QueryPerformanceCounter(&end);
        sayQuestions();
        CString line;
        line.Format(L"Sync of %s: result %d (%s), %d changed entries", tracked.GetString(), result,
                    result == 0                                ? L"stopped"
                    : result == CiMoxelDwgEngine::syncIncomplete ? L"incomplete"
                    : result == 7                                ? L"conflicts"
                    : result >= 4                                ? L"workshare updates"
                                                                 : L"done",
                    changed);
        say(line);
        line.Format(L"Sync took %.3f s", double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart));
        say(line);
        if (result == 0 || result == 2 || result == CiMoxelDwgEngine::syncIncomplete)
            worst = 1;
    }
    return worst;
}

struct Version {
    CString date, text;
    UFILES entry{};
};

// The versions of a file, oldest first: every commit whose blob of the file differs from the one before.
bool fileVersions(const CString& tracked, const CString& file, std::vector<Version>* versions)
{
    CArray<UFILES*, UFILES*> files;
    CStringArray dates, texts;
    CString repo = repositoryOf(folderArg(tracked));
    if (!CiMoxelDwgEngine::history(repo, &files, &dates, nullptr, &texts, tracked))
        return false;
    CString relative = file;
    relative.Replace(L'\\', L'/');
    for (INT_PTR i = files.GetSize() - 1; i >= 0; --i) {
        for (UFILES* f = files[i]; f; f = f->next)
            if (relative.CompareNoCase(f->name) == 0 &&
                (versions->empty() || memcmp(versions->back().entry.id, f->id, sizeof f->id) != 0)) {
                Version v{dates[i], texts[i], {}};
                memcpy(v.entry.id, f->id, sizeof f->id);
                versions->push_back(v);
            }
        uReleaseFileNames(files[i]);
    }
    return true;
}

int cmdHistory(const CString& root, const CString& tracked, const CString& file)
{
    useRoot(root);
    std::vector<Version> versions;
    if (!fileVersions(tracked, file, &versions))
        return 1;
    say(L"History of " + file + L" in " + tracked + L":");
    for (size_t i = 0; i < versions.size(); ++i) {
        CString text = versions[i].text, line;
        text.Replace(L"\t", L" | ");
        line.Format(L"  %d  %s  %s  (blob %s)", static_cast<int>(i + 1), versions[i].date.GetString(),
                    text.GetString(), id_str(versions[i].entry.id, 0, 10).GetString());
        say(line);
    }
    return 0;
}

int cmdGet(const CString& root, const CString& tracked, const CString& file, int version, const CString& out)
{
    useRoot(root);
    std::vector<Version> versions;
    if (!fileVersions(tracked, file, &versions))
        return 1;
    if (version < 1 || version > static_cast<int>(versions.size())) {
        say(L"No such version of " + file);
        return 1;
    }
    CString repo = repositoryOf(folderArg(tracked));
    if (!CiMoxelDwgEngine::history_blob(repo, out, &versions[version - 1].entry, false))
        return 1;
    say(L"Version written: " + out);
    return 0;
}

int cmdConflicts(const CString& root, const CString& tracked)
{
    useRoot(root);
    CStringArray lines;
    CString file = repositoryOf(folderArg(tracked)) + L".git\\project.conflicts";
    if (!ifureadfile(&lines, file, true, true)) {
        say(L"No unresolved conflicts in " + tracked);
        return 0;
    }
    say(L"Unresolved conflicts of " + tracked + L":");
    for (int i = 0; i < lines.GetSize(); ++i) {
        CString line = lines[i];
        line.Replace(L"\t", L" | ");
        say(L"  " + line);
    }
    return 0;
}

int cmdResolve(const CString& root, const CString& tracked)
{
    useRoot(root);
    CString file = repositoryOf(folderArg(tracked)) + L".git\\project.conflicts";
    if (GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(file)) {
        say(L"Cannot remove " + file);
        return 1;
    }
    say(L"Conflicts of " + tracked + L" settled: the next sync shares its files as they are");
    return 0;
}

} // namespace

int cmdWorkshare(int argc, wchar_t** argv)
{
    auto arg = [&](int i) { return CString(i < argc ? argv[i] : L""); };
    CString cmd = arg(2);
    if (cmd == L"init" && argc >= 6) {
        std::vector<CString> files;
        for (int i = 6; i < argc; ++i)
            files.push_back(argv[i]);
        return cmdInit(arg(3), arg(4), arg(5), files);
    }
    if (cmd == L"sync" && (argc == 5 || argc == 6))
        return cmdSync(arg(3), arg(4), arg(5));
    if (cmd == L"history" && argc == 6)
        return cmdHistory(arg(3), arg(4), arg(5));
    if (cmd == L"get" && argc == 8)
        return cmdGet(arg(3), arg(4), arg(5), _wtoi(arg(6)), arg(7));
    if (cmd == L"conflicts" && argc == 5)
        return cmdConflicts(arg(3), arg(4));
    if (cmd == L"resolve" && argc == 5)
        return cmdResolve(arg(3), arg(4));
    if (cmd == L"central" && argc == 5) {
        useRoot(arg(3), arg(4));
        return cmdSyncCentral();
    }
    fprintf(stderr, "usage: korvane-demo ws init|sync|history|get|conflicts|resolve ... (see DemoWorkshare.cpp)\n");
    return 2;
}
