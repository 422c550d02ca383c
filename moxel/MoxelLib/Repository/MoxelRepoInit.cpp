// Repository initialisation: a local repository with its identity, ignore and attribute files, or a
// central bare repository filled by the first push; and how central addresses are shown and matched.
#include <string>

#include "ACCOUNT.h"
#include "CiMoxelDwgEngine.h"
#include "ExportGuard.h"
#include "KvGit.h"
#include "PrintMessage.h"
#include "RepoShared.h"
#include "RepoUrl.h"
#include "ifu.h"
#include "imsg.h"
#include "iwnd.h"
#include "strmfc.h"

namespace {

// The committer address of every local repository: the system's own no-reply address.
const char* const kNoReplyEmail = "noreply@korvane.invalid";
const wchar_t* const kVersion = L"3.2.1.15";

CString withoutTrailingBackslash(const wchar_t* path)
{
    CString p = path ? path : L"";
    if (!p.IsEmpty() && p[p.GetLength() - 1] == L'\\')
        p.Truncate(p.GetLength() - 1);
    return p;
}

using kvrepo::utf8;

// Commit identities are UTF-8, as git expects. A name that is no UTF-8 was given in the ANSI code
// page (a caller that narrowed it) and is read in that page rather than written as foreign bytes.
std::string identityText(const CStringA& name)
{
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, name.GetLength(), nullptr, 0) > 0)
        return std::string(name);
    return utf8(CString(CA2W(name, CP_ACP)));
}

// The name commits carry: the account's user name when the account has an e-mail too, else the
// Windows user name.
std::string identityName()
{
    const ACCOUNT& a = CiMoxelDwgEngine::ACCOUNT;
    if (!a.adsk_username.IsEmpty() && !a.adsk_email.IsEmpty())
        return identityText(a.adsk_username);
    return utf8(iGetUserName());
}

bool configure(KvGit* git, const CString& repository)
{
    std::string dir = "--git-dir=" + utf8(repository);
    std::string name = identityName();
    // The delta search of a push compares each drawing with about a mebibyte of others instead of ten
    // whole drawings: drawings rarely share content, and the full search made pushing slower than
    // everything else in a sync.
    const std::pair<const char*, const char*> pairs[] = {{"user.name", name.c_str()},
                                                         {"user.email", kNoReplyEmail},
                                                         {"core.ignorecase", "false"},
                                                         {"pack.windowMemory", "1m"}};
    for (const auto& [key, value] : pairs) {
        const char* argv[] = {git->ProgramName(), dir.c_str(), "config", key, value};
        if (git->RunCommand(5, argv) != 0)
            return false;
    }
    return true;
}

// Writes one of the repository's own files; false with the reason in message. A local repository
// without its exclude or attributes file would commit lock files or merge drawings as text.
bool writeFile(const CString& file, const CString& text, CString& message)
{
    if (ifuwritefile(file, text, true))
        return true;
    message.Format(L"Could not write %s \n\n%s", (LPCWSTR)file, (LPCWSTR)sLastErrorMsg());
    return false;
}

bool writeRepositoryFiles(const CString& gitFolder, bool central, const CString& tracked, const CString& centralPath,
                          CString& message)
{
    mkdir(gitFolder + L"info\\", true, nullptr, nullptr, false);
    CString stamp = CString(L" Created with Korvane ") + kVersion + L" on " + stime() + L"\n";
    if (central) {
        PrintMessage(L"Central repository initialized: " + kvurl::withoutUser(centralPath) + L"\n", true, false, true);
        if (!writeFile(gitFolder + L"description.", L"; Central drawing repository." + stamp, message))
            return false;
    } else {
        PrintMessage(L"Local repository (verion history) initialized: " + tracked + L"\n", true, false, true);
        if (!writeFile(gitFolder + L"description.", L"; Local drawing repository." + stamp, message) ||
            !writeFile(gitFolder + L"info\\exclude.",
                       L"*.*bak\n.crdownload\n*.dce\n*.dwl\n*.dwl2\n*.kv$\n*.dwk\n*.lck\n*.~*\n*.tmp\n*.sqlite*\n.*\n",
                       message))
            return false;
    }
    return writeFile(gitFolder + L"info\\attributes.", L"*.* binary\n", message);
}

// A project with no commit yet has nothing for a first push: told by the repository's state, not by the
// engine's wording.
bool nothingCommitted(KvGit* git, const std::string& repository)
{
    int flags = 0;
    return git->Status(repository.c_str(), nullptr, &flags) && (flags & KVGIT_UNBORN);
}

bool firstPush(KvGit* git, const CString& repository, const CString& central)
{
    std::string repo = utf8(repository), target = utf8(central);
    bool unborn = nothingCommitted(git, repo);
    if (git->Push(repo.c_str(), target.c_str())) {
        git->Status(repo.c_str(), target.c_str(), nullptr);
        return true;
    }
    const char* message = nullptr;
    int kind = git->LastError(&message);
    CString text;
    text.Format(L"Initial push to central failed. \n\n%s (%s)", (LPCWSTR)repository,
                (LPCWSTR)CiMoxelDwgEngine::DisplayUrl(central));
    if (kind == KVGIT_ERROR_REFERENCE && unborn)
        text += L" \n\nAdd at least one drawing to the project and sync again before inviting other workshare members.";
    else
        CiMoxelDwgEngine::PrintGitError(git);
    PrintMessage(text, false, true, true);
    return false;
}

} // namespace

bool CiMoxelDwgEngine::InitRepository(KvGit* git, const wchar_t* repository, const CString& tracked, CString& message,
                                      const wchar_t* central)
{
    return kvguard::guarded(L"InitRepository", false, &message, [&]() -> bool {
        CString repo = withoutTrailingBackslash(repository);
        CString centralPath = withoutTrailingBackslash(central);
        bool isCentral = !centralPath.IsEmpty();
        if (!git) {
            message = L"Could not initialize git library.";
            return false;
        }
        std::string r = utf8(repo), c = utf8(centralPath);
        if (!git->Init(r.c_str(), isCentral ? c.c_str() : nullptr)) {
            message.Format(L"Could not initialize %s ().", (LPCWSTR)DisplayUrl(centralPath));
            return false;
        }
        if (!isCentral && !configure(git, repo)) {
            message.Format(L"Could not config: %s", (LPCWSTR)repo);
            return false;
        }
        if (!writeRepositoryFiles(isCentral ? centralPath + L"\\" : repo + L"\\.git\\", isCentral, tracked, centralPath,
                                  message))
            return false;
        return !isCentral || firstPush(git, repo, centralPath);
    });
}

CString CiMoxelDwgEngine::DisplayUrl(const wchar_t* central)
{
    return kvguard::guarded(L"DisplayUrl", CString(), [&]() -> CString {
        CString url = central ? central : L"";
        if (url.Left(8) == L"https://") {
            int at = kvurl::userPartEnd(url, 8);
            return at < 0 ? url : url.Mid(at + 1);
        }
        return kvurl::withoutUser(url);
    });
}

bool CiMoxelDwgEngine::IsWorkshareMember(const CString& central, bool* next)
{
    return kvguard::guarded(L"IsWorkshareMember", false, [&]() -> bool {
        if (next && central == m_sUrlNext)
            *next = true;
        CString key = DisplayUrl(central);
        CStringArray entries;
        strparsefld(&entries, CString(CA2W(ACCOUNT.workshare, CP_UTF8)), L";");
        // The list's last entry (after the final ';') is empty or unfinished and never counts.
        for (int i = 0; i + 1 < entries.GetSize(); i++)
            if (!key.IsEmpty() && DisplayUrl(entries[i]) == key)
                return true;
        return false;
    });
}
