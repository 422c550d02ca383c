// A project's conflicts file and its record of waiting workshare updates, as they come with the shared
// history. The input is the conflicts file; after a form feed, the rest is the pending record. The
// conflicts file is read as the engine reads it (CiDxRepo::kvconflicts); what reads must write back in
// the line form and read back the same, and every path must pass the escapes both ways. The pending
// record is then applied into an empty tracked folder (ApplyProjectFile): nothing may be written
// outside that folder, and every conflict line the apply writes must read back inside it.
#include "Targets.h"

#include "CiDxRepo.h"
#include "ConflictsFile.h"
#include "FolderNames.h"
#include "KvGit.h"
#include "Workshare.h"
#include "ifu.h"

#include <tuple>

namespace kvfuzz {

namespace {

// Everything below a folder (trailing backslash), the folder itself kept.
void emptyTree(const std::wstring& folder)
{
    for (const std::wstring& n : kvtest::namesInFolder(folder, true)) {
        const std::wstring path = folder + n;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            emptyTree(path + L"\\");
            RemoveDirectoryW(path.c_str());
        } else {
            DeleteFileW(path.c_str());
        }
    }
}

struct Conflicts {
    CStringArray lines, codes, targets, sources, texts;
};

bool readConflicts(const CString& repository, Conflicts* c)
{
    return CiDxRepo::kvconflicts(repository, nullptr, &c->lines, &c->codes, &c->targets, &c->sources, &c->texts, true);
}

std::string narrowText(const CString& text)
{
    return std::string(CW2A(text, CP_UTF8));
}

std::string firstDifference(const Conflicts& a, const Conflicts& b)
{
    if (a.codes.GetSize() != b.codes.GetSize())
        return "line count " + std::to_string(a.codes.GetSize()) + " became " + std::to_string(b.codes.GetSize());
    for (int i = 0; i < a.codes.GetSize(); ++i)
        for (auto [x, y, what] : {std::tuple{&a.codes, &b.codes, "code"}, {&a.targets, &b.targets, "target"},
                                  {&a.sources, &b.sources, "source"}, {&a.texts, &b.texts, "text"}})
            if ((*x)[i] != (*y)[i])
                return std::string(what) + " of line " + std::to_string(i + 1) + ": \"" + narrowText((*x)[i]) +
                       "\" became \"" + narrowText((*y)[i]) + "\"";
    return std::string();
}

std::string escapesBothWays(const CString& path)
{
    if (kvconflict::unescapePath(kvconflict::escapePath(path)) != path)
        return "the path \"" + narrowText(path) + "\" does not pass the escapes both ways";
    const CString escaped = kvconflict::escapePath(path);
    for (const wchar_t c : {L'\t', L'\r', L'\n'})
        if (escaped.Find(c) >= 0)
            return "the escaped path \"" + narrowText(path) + "\" keeps a tab or line end";
    return std::string();
}

class ConflictsTarget : public Target {
public:
    ~ConflictsTarget() override
    {
        if (m_root.empty())
            return;
        emptyTree(m_root);
        RemoveDirectoryW(m_root.c_str());
    }
    const char* name() const override { return "conflicts"; }
    const wchar_t* extension() const override { return L".txt"; }
    bool prepare(const Folders& folders) override
    {
        m_root = folders.work + L"conflicts\\";
        CreateDirectoryW(m_root.c_str(), nullptr);
        // Lines as the apply writes them (UTF-8, CRLF): a local file's conflict with escaped paths, a
        // resolved line and a failed delete; the pending record of an update, an addition and a
        // deletion, one in a sub-folder.
        const std::string a(40, 'a'), b(40, 'b'), zero(40, '0');
        seeds.push_back({"conflicts",
                         "U\tC:\\kv\\plans\\a b.dwg\tC:\\kv\\repo\\plans\\a b.dwg\tconflict: updated (remote) updated "
                         "(local) (base=" + a + ")\r\n"
                         ".\tC:\\kv\\plans\\50%25 tab%09end.dwg\tC:\\kv\\repo\\plans\\50%25 tab%09end.dwg\tdeleted(remote) "
                         "modified(local)\r\n"
                         "X\tC:\\kv\\W\xC3\xA4nde\\c.dwg\tC:\\kv\\repo\\W\xC3\xA4nde\\c.dwg\tcannot recycle deleted file "
                         "(code=5)\r\n",
                         true, std::wstring()});
        seeds.push_back({"pending",
                         "\fplans/a.dwg\t" + a + "\t" + b + "\t3\r\nW\xC3\xA4nde/new 100%.dwg\t" + a + "\t" + zero +
                             "\t1\r\nold.dwg\t" + zero + "\t" + b + "\t2\r\n",
                         true, std::wstring()});
        seeds.push_back({"both",
                         "A\tC:\\kv\\x.dwg\tC:\\kv\\repo\\x.dwg\tconflict: added (remote) exists and different "
                         "(local)\r\n\fx.dwg\t" + a + "\t" + zero + "\t1\r\n",
                         true, std::wstring()});
        return true;
    }
    std::string run(const std::string& input, const Seed&) override
    {
        emptyTree(m_root);
        const std::wstring repository = m_root + L"repo\\", tracked = m_root + L"tracked\\";
        for (const std::wstring& folder : {repository, repository + L".git\\", tracked})
            CreateDirectoryW(folder.c_str(), nullptr);
        const size_t split = input.find('\f');
        const std::string conflicts = input.substr(0, split);
        if (!conflicts.empty()) {
            if (!writeBytes(repository + L".git\\project.conflicts", conflicts))
                return "the input cannot be written";
            std::string why = readAndWriteBack(repository.c_str());
            if (!why.empty())
                return why;
            DeleteFileW((repository + L".git\\project.conflicts").c_str());
        }
        if (split == std::string::npos)
            return std::string();
        if (!writeBytes(repository + L".git\\project.pending", input.substr(split + 1)))
            return "the input cannot be written";
        return applyPending(repository, tracked);
    }

private:
    // What reads writes back in the line form and reads back the same.
    static std::string readAndWriteBack(const CString& repository)
    {
        Conflicts once;
        if (!readConflicts(repository, &once))
            return std::string(); // nothing readable: fine
        CStringArray written;
        for (int i = 0; i < once.codes.GetSize(); ++i) {
            if (once.codes[i].GetLength() != 1)
                return "a line read with a code of " + std::to_string(once.codes[i].GetLength()) + " characters";
            for (const CString* path : {&once.targets[i], &once.sources[i]}) {
                std::string why = escapesBothWays(*path);
                if (!why.empty())
                    return why;
            }
            written.Add(kvconflict::formatLine(once.codes[i][0], once.targets[i], once.sources[i], once.texts[i]));
        }
        if (!ifuwritefile(repository + L".git\\project.conflicts", written, true))
            return "the conflicts read cannot be written back";
        Conflicts back;
        if (!readConflicts(repository, &back))
            return "the conflicts read, written back, do not read";
        std::string diff = firstDifference(once, back);
        return diff.empty() ? diff : "written back and read again: " + diff;
    }

    // The record applied: files only inside the tracked folder, conflict lines that read back.
    static std::string applyPending(const std::wstring& repository, const std::wstring& tracked)
    {
        bool updated = false, addedOrRemoved = false;
        int conflicts = 0;
        const KvGitStrings none{nullptr, 0};
        ApplyProjectFile(repository.c_str(), tracked.c_str(), none, &updated, &addedOrRemoved, &conflicts);
        const std::wstring root = repository.substr(0, repository.size() - 5);
        if (kvtest::namesInFolder(root, true) != std::vector<std::wstring>{L"repo", L"tracked"} ||
            kvtest::namesInFolder(repository, true) != std::vector<std::wstring>{L".git"})
            return "the apply wrote beside the tracked folder";
        for (const std::wstring& n : kvtest::namesInFolder(repository + L".git\\", true))
            if (n != L"project.conflicts" && n != L"project.pending")
                return "the apply wrote into the repository's .git folder";
        Conflicts written;
        const bool read = readConflicts(repository.c_str(), &written);
        if (read != (conflicts > 0) || (read && written.codes.GetSize() != conflicts))
            return "the apply wrote " + std::to_string(conflicts) + " conflicts, " +
                   std::to_string(read ? written.codes.GetSize() : 0) + " read back";
        for (int i = 0; i < written.targets.GetSize(); ++i)
            if (written.targets[i].Left(static_cast<int>(tracked.size())) != tracked.c_str() ||
                written.sources[i].Left(static_cast<int>(repository.size())) != repository.c_str())
                return "a conflict written by the apply reads back outside its folders: " + narrowText(written.targets[i]);
        return std::string();
    }

    std::wstring m_root;
};

} // namespace

std::unique_ptr<Target> makeConflictsTarget()
{
    return std::make_unique<ConflictsTarget>();
}

} // namespace kvfuzz
