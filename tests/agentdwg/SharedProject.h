// Two members share a project through a folder central, each with a tracked folder and a local
// repository root of their own; both change one drawing, and the second member's sync records the
// conflict that the agent's history and resolve then work on.
#pragma once

#include "WorkshareSupport.h"
#include "ACCOUNT.h"
#include "CiMoxelAgentDwg.h"
#include "CiMoxelEngine.h"
#include "ifu.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace agentdwgtest {

using namespace wstest;

struct Member {
    std::wstring name, root, tracked;
    CString repo() const
    {
        CString repo;
        EXPECT_TRUE(CiDxRepo::kvfolder(&repo, tracked.c_str(), tracked.c_str(), CiDxRepo::dxRepo));
        return repo;
    }
    std::wstring conflicts() const { return std::wstring(repo().GetString()) + L".git\\project.conflicts"; }
};

class SharedProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(engine(), nullptr);
        saved = CiMoxelDwgEngine::sKvLocalCache;
        savedDocs = CiMoxelDwgEngine::sKvHistoryDocs;
        savedAccount = CiMoxelDwgEngine::ACCOUNT;
        // The drawings here are bytes, not drawings: no converter is asked to export them.
        savedCore = CiMoxelDwgEngine::sAcCoreExe;
        savedDbx = CiMoxelDwgEngine::bDbx;
        CiMoxelDwgEngine::sAcCoreExe.Empty();
        CiMoxelDwgEngine::bDbx = 0;
        CiMoxelDwgEngine::sKvHistoryDocs = (temp.path() + L"History Docs\\").c_str();
        CreateDirectoryW(CiMoxelDwgEngine::sKvHistoryDocs, nullptr);
        central = temp.path() + L"central\\plans.git";
        anna = join(L"Anna", L"plans");
        ben = join(L"Ben", L"plans");
    }
    void TearDown() override
    {
        CiMoxelEngine::m_bTaskCancelled = false;
        CiMoxelDwgEngine::sKvLocalCache = saved;
        CiMoxelDwgEngine::sKvHistoryDocs = savedDocs;
        CiMoxelDwgEngine::ACCOUNT = savedAccount;
        CiMoxelDwgEngine::sAcCoreExe = savedCore;
        CiMoxelDwgEngine::bDbx = savedDbx;
    }
    // A member's tracked folder, local repository root and the project file that shares the folder.
    Member join(const std::wstring& name, const std::wstring& folder, const std::wstring& centralName = L"plans")
    {
        Member m{name, temp.path() + L"kv-" + name + L"\\KV\\", temp.path() + name + L"\\" + folder + L"\\"};
        put(m.root + L"keep", "");
        put(m.tracked + L"keep", "");
        act(m);
        const std::wstring address = temp.path() + L"central\\" + centralName + L".git";
        put(std::wstring(m.repo().GetString()) + L".git\\project",
            utf8(L"; Korvane test\ttracking=" + m.tracked + L"\tcentral=" + address + L"\r\n" + m.tracked + L"*\r\n"));
        return m;
    }
    void act(const Member& m) { actAs(m.root, m.name); }
    int sync(const Member& m, const std::wstring& centralAddress)
    {
        act(m);
        CStringArray items, entries, repoFiles;
        items.Add(L"; Korvane test");
        items.Add((m.tracked + L"*;" + m.tracked + L";" + centralAddress).c_str());
        CString repo = m.repo();
        EXPECT_TRUE(CiMoxelDwgEngine::sync_dc_getfiles(entries, items));
        EXPECT_TRUE(CiMoxelDwgEngine::sync_kv_getfiles(repoFiles, &repo, true));
        return CiMoxelDwgEngine::sync(entries, repoFiles, true, false, nullptr, items, nullptr, nullptr);
    }
    int sync(const Member& m) { return sync(m, central); }
    // Both hold a.dwg as "base"; Anna shares her change, Ben changed it too: his sync meets the conflict.
    void bothChangeADrawing()
    {
        put(anna.tracked + L"a.dwg", "base");
        ASSERT_EQ(sync(anna), 1);
        ASSERT_GE(sync(ben), 1);
        put(anna.tracked + L"a.dwg", "Anna's");
        ASSERT_EQ(sync(anna), 1);
        put(ben.tracked + L"a.dwg", "Ben's");
        ASSERT_EQ(sync(ben), 7);
        act(ben);
    }
    void addConflict(const Member& m, const std::wstring& line)
    {
        std::string bytes = kvtest::readFileBytes(m.conflicts());
        put(m.conflicts(), (bytes.empty() ? std::string("\xEF\xBB\xBF") : bytes) + utf8(line) + "\r\n");
    }
    std::wstring line(wchar_t code, const Member& m, const std::wstring& file, const wchar_t* text = L"conflict")
    {
        return std::wstring(1, code) + L"\t" + m.tracked + file + L"\t" + m.repo().GetString() + file + L"\t" + text;
    }
    std::vector<std::string> codes(const Member& m)
    {
        std::vector<std::string> out;
        CStringArray lines;
        if (ifureadfile(&lines, m.conflicts().c_str(), true, true))
            for (int i = 0; i < lines.GetSize(); i++)
                out.push_back(utf8(lines[i].Left(1).GetString()));
        return out;
    }
    std::string file(const Member& m, const std::wstring& name) { return kvtest::readFileBytes(m.tracked + name); }

    kvtest::TempFolder temp;
    std::wstring central;
    Member anna, ben;
    CString saved, savedDocs, savedCore;
    int savedDbx = 0;
    ACCOUNT savedAccount;
    CiMoxelAgentDwg agent;
};

} // namespace agentdwgtest
