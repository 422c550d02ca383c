// The record of workshare updates not yet in a tracked folder.
#include "PendingUpdates.h"
#include "RepoShared.h"
#include "ifu.h"

namespace kvpending {

CString fileOf(const CString& repository)
{
    CString folder = repository;
    if (!folder.IsEmpty() && folder.Right(1) != L"\\")
        folder += L'\\';
    return folder + L".git\\project.pending";
}

void read(const CString& repository, CStringArray* lines)
{
    lines->RemoveAll();
    CString file = fileOf(repository);
    if (kvrepo::exists(file))
        ifureadfile(lines, file, true, true);
}

bool write(const CString& repository, const CStringArray& lines)
{
    CString file = fileOf(repository);
    if (lines.IsEmpty())
        return !kvrepo::exists(file) || DeleteFileW(file);
    return ifuwritefile(file, lines, true);
}

bool exists(const CString& repository)
{
    return kvrepo::exists(fileOf(repository));
}

std::set<CString> paths(const CStringArray& repositories)
{
    std::set<CString> out;
    for (int r = 0; r < repositories.GetSize(); ++r) {
        CString folder = repositories[r];
        if (!folder.IsEmpty() && folder.Right(1) != L"\\")
            folder += L'\\';
        CStringArray lines;
        read(folder, &lines);
        for (int i = 0; i < lines.GetSize(); ++i) {
            CString path = folder + lines[i].SpanExcluding(L"\t");
            path.Replace(L'/', L'\\');
            path.MakeLower();
            out.insert(path);
        }
    }
    return out;
}

} // namespace kvpending
