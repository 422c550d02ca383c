// The version history's speed, run by hand through tools/bench-history (never a test): on a project of
// 1,000 commits of 100 files (the repository made once from the fast-import stream that the script
// writes), the dialog's fill (the engine's history call and the lists, LoadSources) and one file's
// history (FillFileHistory), each the best of five, with the engine's call alone and the first open of
// the dialog through the agent's history command beside them. Prints "open S", "history S", "fill S"
// and "file S" lines, then the rows it filled.
#include "CiMoxelAgentDwg.h"
#include "CiMoxelAgentDwgHistoryDlg.h"
#include "CiMoxelEngine.h"
#include "WorkshareSupport.h"
#include "ifu.h"
#include "BenchClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace wstest;

namespace {

using agentbench::now;

template <typename Step>
double best(int runs, Step step)
{
    double fastest = 1e30;
    for (int i = 0; i < runs; i++) {
        const double start = now();
        step();
        fastest = std::min(fastest, now() - start);
    }
    return fastest;
}

std::wstring env(const wchar_t* name)
{
    const wchar_t* value = _wgetenv(name);
    return value ? value : L"";
}

// The project's repository where the agent looks for it, made from the stream when it is not there.
bool prepareProject(const std::wstring& folder, const std::wstring& stream, std::wstring* tracked)
{
    *tracked = folder + L"project\\";
    put(*tracked + L"keep", "");
    actAs(folder + L"KV\\", L"Anna");
    put(folder + L"KV\\keep", "");
    CString repo;
    if (!CiDxRepo::kvfolder(&repo, tracked->c_str(), tracked->c_str(), CiDxRepo::dxRepo))
        return false;
    const std::wstring r = repo.GetString();
    if (!exists(r + L".git\\HEAD")) {
        put(r + L"keep", "");
        DeleteFileW((r + L"keep").c_str());
        if (hostGit(r, "init -q -b main") != 0 || hostGit(r, "fast-import --quiet < '" + utf8(stream) + "'") != 0 ||
            hostGit(r, "reset -q --hard main") != 0)
            return false;
        put(r + L".git\\project",
            utf8(L"; Korvane bench\ttracking=" + *tracked + L"\tcentral=" + folder + L"central\\\r\n" + *tracked +
                 L"*\r\n"));
    }
    return true;
}

} // namespace

TEST(HistoryBench, FillAndOneFile)
{
    const std::wstring folder = env(L"KV_HISTORY_BENCH"), stream = env(L"KV_HISTORY_STREAM");
    ASSERT_FALSE(folder.empty() || stream.empty()) << "run through tools/bench-history";
    ASSERT_NE(engine(), nullptr);
    std::wstring tracked;
    ASSERT_TRUE(prepareProject(folder, stream, &tracked));
    CiMoxelDwgEngine::sKvHistoryDocs = (folder + L"History Docs\\").c_str();
    CreateDirectoryW(CiMoxelDwgEngine::sKvHistoryDocs, nullptr);

    kvtest::MessageCapture capture;
    CiMoxelAgentDwg agent;
    const double open = best(1, [&] {
        CiMoxelEngine::m_sCommandFile = (tracked + L"f001.dwg").c_str();
        agent.Automation(L"Command", IRb(L"KVHIST"), IRb());
    });
    CiMoxelAgentDwgHistoryDlg* dlg = agent.m_pHistoryDlg;
    ASSERT_NE(dlg, nullptr) << capture.allUtf8();

    CString repo = dlg->m_asRepoFolders[0];
    const double history = best(5, [&] {
        CArray<UFILES*, UFILES*> files;
        CStringArray dates, texts;
        CArray<__int64, __int64> times;
        EXPECT_TRUE(CiMoxelDwgEngine::history(repo, &files, &dates, &times, &texts, dlg->m_asTrackedFolders[0]));
        for (int i = 0; i < files.GetSize(); i++)
            uReleaseFileNames(files[i]);
    });
    const double fill = best(5, [&] { EXPECT_TRUE(dlg->LoadSources(false)); });
    const int commits = dlg->m_cbDate.GetCount(), files = dlg->m_lbSync.GetCount();
    dlg->m_lbSync.SetCurSel(1);
    const double file = best(5, [&] { dlg->FillFileHistory(); });
    const int versions = dlg->m_lbFiles.GetCount();
    std::printf("open %.4f\nhistory %.4f\nfill %.4f\nfile %.4f\nrows %d commits, %d files, %d versions of one file\n",
                open, history, fill, file, commits, files, versions);
    std::fflush(stdout);
    EXPECT_EQ(commits, 1000);
    EXPECT_EQ(files, 100);
    CiMoxelAgentDwgHistoryDlg::destroy(&agent);
}
