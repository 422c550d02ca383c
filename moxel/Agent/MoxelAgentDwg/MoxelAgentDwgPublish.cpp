// Publish: copies a workshared project's files into the workshare's publish folder, from which people
// outside the workshare take the released drawings.
#include "CiMoxelAgentDwg.h"
#include "MoxelAgentDwgSync.h"
#include "CiDxRepo.h"
#include "PrintMessage.h"
#include "getfn.h"
#include "ifu.h"
#include "imsg.h"

namespace {

// Kept counts targets left alone although they could not be shown to equal the source; unchanged
// counts those with the same content.
struct PublishCounts {
    int added = 0, updated = 0, unchanged = 0, kept = 0;
};

// Fails for a missing file, which is how copyIfNewer falls through to copying when there is no
// target yet.
bool fileTimeAndSize(const wchar_t* path, WIN32_FILE_ATTRIBUTE_DATA* data)
{
    return GetFileAttributesExW(path, GetFileExInfoStandard, data) != 0;
}

// A hash that cannot be computed counts as different, so such a file is reported as kept, not as
// unchanged.
bool sameContent(const CString& a, const CString& b)
{
    CString ha, hb;
    return CiDxRepo::hash(&ha, a) == 0 && CiDxRepo::hash(&hb, b) == 0 && ha == hb;
}

// An existing target that is not older than the source keeps its content: a copy someone placed or
// edited in the publish folder is never replaced by an older project file.
int copyIfNewer(const CString& source, const CString& target, DWORD* error, PublishCounts* counts)
{
    WIN32_FILE_ATTRIBUTE_DATA src{}, dst{};
    // Equal times count as not older: a source from 10:00 is not copied over a target from 10:00
    // or 10:05.
    if (fileTimeAndSize(target, &dst) && fileTimeAndSize(source, &src) &&
        CompareFileTime(&src.ftLastWriteTime, &dst.ftLastWriteTime) <= 0) {
        // Sizes are compared first, which spares hashing both files when they already differ.
        bool same = src.nFileSizeLow == dst.nFileSizeLow && src.nFileSizeHigh == dst.nFileSizeHigh &&
                    sameContent(source, target);
        (same ? counts->unchanged : counts->kept)++;
        return IFU_COPY_EQUAL;
    }
    // Has to be read before the copy, since afterwards the target exists either way and added
    // could not be told from updated.
    bool existed = GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES;
    int result = ifucopyfile(source, target, 2, error);
    if (result == IFU_COPY_FAILED)
        return result;
    if (!existed)
        counts->added++;
    else if (result == IFU_COPY_EQUAL)
        counts->unchanged++;
    else
        counts->updated++;
    return result;
}

// "C:\" or "\\server\share\": the level below which every missing folder may be made.
CString volumeRoot(const CString& folder)
{
    // "\\srv\share\pub\" has its share separator at 11 and gives "\\srv\share\". A share without a
    // trailing backslash is returned whole.
    if (folder.Left(2) != L"\\\\")
        return folder.Left(3);
    int share = folder.Find(L'\\', 2);
    int end = share < 0 ? -1 : folder.Find(L'\\', share + 1);
    return end < 0 ? folder : folder.Left(end + 1);
}

void appendCount(CString* report, int count, const wchar_t* what)
{
    if (count == 0)
        return;
    CString line;
    line.Format(L"\n%d %s", count, what);
    *report += line;
}

} // namespace

// Nothing is copied before the user answers Yes. The first failure then ends the run with false;
// files copied up to that point stay in the publish folder, and no summary is shown.
bool CiMoxelAgentDwg::publish(const CStringArray& entries, const wchar_t* projectFolder, const wchar_t* publishFolder)
{
    CString folder = publishFolderPath(publishFolder ? publishFolder : L"", ifnGetProfile());
    if (folder.IsEmpty())
        return false;
    // The result is not used here, because the test that follows decides whether the folder is
    // there.
    if (!ifisdir(folder))
        ::mkdir(folder, true, volumeRoot(folder), nullptr, false);
    if (!ifisdir(folder)) {
        PrintMessage(L"The publish folder does not exist. \n\n" + folder +
                         L" \n\nIf you are publishing to Autodesk Docs, create the folder in the cloud and wait until "
                         L"desktop connector has synced to the cloud.",
                     true, true, true);
        return false;
    }
    CString count;
    count.Format(L"%d", static_cast<int>(entries.GetSize()));
    CString question = L"Copying " + CString(projectFolder ? projectFolder : L"") + L" to \n\n" + folder +
                       L" \n\nPublish up to " + count +
                       L" files? \n\nClick Yes to copy project files to the publish folder. Only files that are newer "
                       L"than their copy in the publish folder are copied.";
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;

    PublishCounts counts;
    for (int i = 0; i < entries.GetSize(); i++) {
        CString path, tracked;
        if (!CiDxRepo::kvfn_repos(entries[i], &path, &tracked, nullptr))
            return false;
        // Keeps the layout below the tracked folder: with "C:\Jobs\T\" tracked,
        // "C:\Jobs\T\sub\a.dwg" lands in "sub\a.dwg" of the publish folder. This needs folder to
        // end in a backslash, as publishFolderPath returns it.
        CString target = folder + path.Mid(tracked.GetLength());
        // The target's sub-folder has to exist before the copy; the publish folder is passed as
        // the level to build below.
        if (!::mkdir(fngetpbe(target, FN_FOLDER), true, folder, nullptr, false)) {
            PrintMessage(L"Could not create folder: " + target, true, true, true);
            return false;
        }
        DWORD error = 0;
        if (copyIfNewer(path, target, &error, &counts) == IFU_COPY_FAILED) {
            PrintMessage(L"Could not copy " + path + L" to " + target + L". \n\n" +
                             sComErrorMsg(HRESULT_FROM_WIN32(error)),
                         true, true, true);
            return false;
        }
    }
    CString report = L"Publish complete \n\n" + folder + L"\n";
    // Counts of zero add no line, so the report lists only outcomes that occurred.
    appendCount(&report, counts.added, L"added");
    appendCount(&report, counts.updated, L"updated");
    appendCount(&report, counts.unchanged, L"not modified");
    appendCount(&report, counts.kept, L"not copied (the publish folder's copy is newer)");
    Sleep(500);
    PrintMessage(report, true, true, true);
    return true;
}
