// Project files, workshare addresses and the account's invitation list of Manage Projects.
#include "MoxelAgentDwgSync.h"
#include "ACCOUNT.h"
#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "PrintMessage.h"
#include "getfn.h"
#include "ifu.h"
#include "strmfc.h"
#include "uni.h"

namespace {

// "C:\Jobs\A\" and "C:\Jobs\A\*" are folder items, while "C:\Jobs\A\plan.dwg" is a file item.
bool isFolderItem(const CString& path)
{
    return kvsync::endsWith(path, L'\\') || kvsync::endsWith(path, L'*');
}

// A shape test only: comment lead, a tracking key and a backslash somewhere. The tracked folder
// itself is checked afterwards by trackedFolderValid.
bool headerValid(const CString& header)
{
    return header.GetLength() >= 24 && header.Left(2) == L"; " && header.Find(L"tracking=") >= 0 &&
           header.Find(L'\\') >= 0;
}

// Removes from lines[from..] every line for which drop(path) holds.
template <class Drop> void removeLines(CStringArray* lines, int from, Drop drop)
{
    // Walks from the end, so that removing a line does not shift the ones still to be tested.
    for (int i = lines->GetSize() - 1; i >= from; i--)
        if (drop(kvsync::firstField(lines->GetAt(i))))
            lines->RemoveAt(i);
}

// Whether a later line is covered by a folder item: a sub-folder item of a "\" item, or a file
// inside it that the item tracks (every file for "*", drawings for "\").
bool coveredBy(const CString& cover, const CString& path)
{
    // For a "*" item the star is cut off, so "C:\A\*" is compared as the prefix "C:\A\".
    bool allFiles = kvsync::endsWith(cover, L'*');
    CString folder = allFiles ? cover.Left(cover.GetLength() - 1) : cover;
    // A folder item under a "*" item stays as its own line; only a "\" item absorbs the folder
    // items below it.
    if (isFolderItem(path))
        return !allFiles && kvsync::containsNoCase(path, cover);
    // A prefix test, so files in deeper sub-folders are covered as well as those directly in the
    // folder.
    return kvsync::beginsNoCase(path, folder) &&
           (allFiles || fngetpbe(path, 4).CompareNoCase(L".dwg") == 0);
}

// Resolves "." and ".." in the text without asking whether the path exists. An empty result means
// failure: the call returns 0 on error, or the needed size when the buffer is too small.
CString fullPath(const CString& path)
{
    wchar_t buffer[32768];
    DWORD n = GetFullPathNameW(path, _countof(buffer), buffer, nullptr);
    return n == 0 || n >= _countof(buffer) ? CString() : CString(buffer);
}

CString withTrailing(CString folder)
{
    if (!kvsync::endsWith(folder, L'\\'))
        folder += L'\\';
    return folder;
}

// Any drive prefix or a double backslash counts. A single leading backslash does not, so "\Jobs"
// is handled as relative.
bool isAbsolute(const CString& path)
{
    return (path.GetLength() >= 2 && path[1] == L':') || path.Left(2) == L"\\\\";
}

int schemeEnd(const CString& url)
{
    int scheme = url.Find(L"://");
    return scheme < 0 ? -1 : scheme + 3;
}

// The "@" that ends the user part, or -1 (the last one before the path, so a secret holding "@" goes whole).
int userPartEnd(const CString& url, int from)
{
    int end = from;
    while (end < url.GetLength() && url[end] != L'/' && !iswspace(url[end]) && url[end] != L'"' && url[end] != L'\'')
        end++;
    int at = -1;
    for (int i = from; i < end; i++)
        if (url[i] == L'@')
            at = i;
    return at;
}

} // namespace

// The length test comes first and makes reading folder[1] valid. "C:\Jobs\" has exactly 8
// characters and passes; "C:\Job\" has 7 and fails.
bool trackedFolderValid(const CString& folder)
{
    return folder.GetLength() >= 8 && kvsync::endsWith(folder, L'\\') && (folder[1] == L':' || folder[1] == L'\\');
}

// Fields are separated by tabs because projectHeaderValue reads a value up to the next tab.
// Central and disabled are left out when unset, so a missing key means empty or enabled.
CString projectHeader(const CString& tracked, const CString& central, bool disabled)
{
    CString header = L"; Korvane 3.2.1.15\ttracking=" + tracked;
    if (!central.IsEmpty())
        header += L"\tcentral=" + central;
    if (disabled)
        header += L"\tdisabled=true";
    return header;
}

// The key includes its "=". The value runs to the next tab or to the end of the header, and a
// missing key gives an empty string, the same as an empty value.
CString projectHeaderValue(const CString& header, const wchar_t* key)
{
    int at = header.Find(key);
    if (at < 0)
        return CString();
    at += static_cast<int>(wcslen(key));
    int tab = header.Find(L'\t', at);
    return tab < 0 ? header.Mid(at) : header.Mid(at, tab - at);
}

bool projectLines(CStringArray* lines, const wchar_t* newItem)
{
    if (lines->GetSize() < 2)
        return false;
    CString header = lines->GetAt(0);
    if (!headerValid(header)) {
        PrintMessage(L"Unexpected in project file: " + header, true, true, true);
        return false;
    }
    CString tracked = projectHeaderValue(header, L"tracking=");
    if (!trackedFolderValid(tracked)) {
        PrintMessage(L"fatal: broken data source in project file", true, true, true);
        return false;
    }
    // The item at index 1 has to parse as a repository entry and is spared here. From index 2 on,
    // blank lines and lines whose path contains the new item's folder go, since the new item
    // replaces them.
    if (newItem) {
        CString folder = newItem;
        if (kvsync::endsWith(folder, L'*'))
            folder.Delete(folder.GetLength() - 1);
        if (!kvsync::endsWith(folder, L'\\') || !CiDxRepo::kvfn_repos(lines->GetAt(1), nullptr, nullptr, nullptr))
            return false;
        removeLines(lines, 2, [&](const CString& path) { return path.IsEmpty() || kvsync::containsNoCase(path, folder); });
    }
    // Items outside the tracked folder are dropped, this time including the one at index 1.
    removeLines(lines, 1, [&](const CString& path) { return !kvsync::beginsNoCase(path, tracked); });
    // The header is taken out so that the sort cannot move it from the top, then put back.
    lines->RemoveAt(0);
    sort(lines, true, true, true);
    lines->InsertAt(0, header);
    // Only lines after the cover are tested, which relies on the sort placing a folder item ahead
    // of what lies in it. The size is read again each round because removals shrink the list.
    for (int i = 1; i < lines->GetSize(); i++) {
        CString cover = kvsync::firstField(lines->GetAt(i));
        if (isFolderItem(cover))
            removeLines(lines, i + 1, [&](const CString& path) { return coveredBy(cover, path); });
    }
    return true;
}

CString centralUrlParts(const wchar_t* central, CString* user, CString* secret, CString* address, bool folderForm)
{
    CString location = central ? central : L"";
    CString name, key, bare = location;
    int from = schemeEnd(location);
    if (from >= 0) {
        int at = userPartEnd(location, from);
        if (at >= 0) {
            CString credentials = location.Mid(from, at - from);
            // Split at the first colon, so a secret may itself contain colons.
            int colon = credentials.Find(L':');
            name = colon < 0 ? credentials : credentials.Left(colon);
            key = colon < 0 ? CString() : credentials.Mid(colon + 1);
            bare = location.Left(from) + location.Mid(at + 1);
            location = location.Left(from) + (name.IsEmpty() ? CString() : name + L"@") + location.Mid(at + 1);
        }
    } else if (folderForm && !location.IsEmpty()) {
        location = withTrailing(fnsc(location, false));
        bare = location;
    }
    if (user)
        *user = name;
    if (secret)
        *secret = key;
    if (address)
        *address = bare;
    return location;
}

CString withoutSecrets(const CString& text)
{
    CString out = text;
    // Resumes just after the scheme just handled. The deletion lies behind that point, so the
    // index stays valid and several addresses in one text are each visited.
    for (int from = 0, start; (start = out.Find(L"://", from)) >= 0; from = start + 3) {
        int at = userPartEnd(out, start + 3);
        if (at < 0)
            continue;
        int colon = out.Find(L':', start + 3);
        // A colon past the "@" belongs to the host, such as a port, and stays. Otherwise ":key" is
        // cut and "ann@host" remains.
        if (colon >= 0 && colon < at)
            out.Delete(colon, at - colon);
    }
    return out;
}

CString projectNameFromUrl(const wchar_t* url)
{
    CString address = url ? url : L"";
    int slash = address.ReverseFind(L'/');
    slash = slash > address.ReverseFind(L'\\') ? slash : address.ReverseFind(L'\\');
    CString name = address.Mid(slash + 1);
    int dot = name.ReverseFind(L'.');
    if (dot >= 0)
        name = name.Left(dot);
    return name.IsEmpty() ? CString(L"new_project\\") : name + L"\\";
}

// Both sides get a trailing backslash before the prefix test, so "C:\Work2" does not count as
// inside "C:\Work". A folder is within itself, and a path that cannot be resolved is within
// nothing.
bool folderWithin(const CString& folder, const CString& root)
{
    CString f = fullPath(withTrailing(folder)), r = fullPath(withTrailing(root));
    return !f.IsEmpty() && !r.IsEmpty() && kvsync::beginsNoCase(f, r);
}

// An empty result means there is no usable folder. needsConfirm is set only for a folder outside
// both the workspace root and the user's profile; a relative one that leaves the root is refused
// instead.
CString invitationFolder(const CString& field, const CString& workspaceRoot, bool* needsConfirm)
{
    *needsConfirm = false;
    CString folder = fnsc(field, false);
    if (folder.IsEmpty() || folder == L".")
        return CString();
    CString profile = ifnGetProfile();
    if (folder[0] == L'~')
        folder = profile.TrimRight(L'\\') + L"\\" + folder.Mid(1).TrimLeft(L'\\');
    if (!isAbsolute(folder)) {
        // A relative folder stays below the workspace root: ".." cannot lead out of it.
        CString placed = fullPath(withTrailing(withTrailing(workspaceRoot) + folder.TrimLeft(L'\\')));
        return folderWithin(placed, workspaceRoot) ? placed : CString();
    }
    folder = fullPath(withTrailing(folder));
    *needsConfirm = !folder.IsEmpty() && !folderWithin(folder, workspaceRoot) && !folderWithin(folder, profile);
    return folder;
}

// Fills five parallel lists, where one index stands for one invitation. No invitations is a
// success with empty lists.
bool workshareInvitations(CStringArray* centrals, CStringArray* folders, CStringArray* publishFolders,
                          CStringArray* displays, CStringArray* labels)
{
    for (CStringArray* list : {centrals, folders, publishFolders, displays, labels})
        list->RemoveAll();
    CString text = Utf8ToUni(CiMoxelDwgEngine::ACCOUNT.workshare);
    if (text.IsEmpty())
        return true;
    CStringArray fields;
    strparsefld(&fields, text, L";");
    // Four fields make one invitation: central address, folder, publish folder and label. Eight
    // fields give two; a count such as seven rejects the whole text, because the groups could no
    // longer be told apart.
    if (fields.GetSize() == 0 || fields.GetSize() % 4 != 0) {
        PrintMessage(L"Unexpected URL or format in invitation. Please contact support to report this issue.", true,
                     true, true);
        return false;
    }
    CString root = CiMoxelDwgEngine::sKvWorkshareDocs;
    for (int i = 0; i < fields.GetSize(); i += 4) {
        CString central = fields[i], field = fnsc(fields[i + 1], false);
        bool confirm = false;
        // Without a folder of its own, the invitation gets one named after its address, below the
        // workshare root.
        CString folder = field.IsEmpty() || field == L"." ? invitationFolder(projectNameFromUrl(central), root, &confirm)
                                                          : invitationFolder(field, root, &confirm);
        // The display text uses the returned form, which has no secret, while centrals keeps the
        // address as received.
        CString display = L"(" + centralUrlParts(central, nullptr, nullptr, nullptr, false) + L")";
        if (!field.IsEmpty())
            display = field + L" " + display;
        bool empty = true;
        if (!folder.IsEmpty() && ifisdir(folder, &empty) && !empty) {
            CString repo;
            bool tracked = CiDxRepo::kvfolder(&repo, folder, folder, CiDxRepo::dxRepo) && ifisdir(repo);
            display = (tracked ? L"(accepted) " : L"(exists) ") + display;
        }
        centrals->Add(central);
        folders->Add(folder);
        publishFolders->Add(fields[i + 2]);
        displays->Add(display + L" (" + fields[i + 3] + L")");
        labels->Add(fields[i + 3]);
    }
    return true;
}

// Builds the absolute publish folder, ending in a backslash; an empty result means the stored text
// is unusable. With profile "C:\Users\ann", the stored "ACCDocs\Team" first becomes
// "\ACCDocs\Team\" and then "C:\Users\ann\DC\ACCDocs\Team\".
CString publishFolderPath(const CString& stored, const CString& profile)
{
    CString folder = fnsc(stored, false);
    if (folder.GetLength() < 5)
        return CString();
    folder = withTrailing(folder);
    CString home = profile;
    home.TrimRight(L'\\');
    if (folder[0] == L'~')
        folder = home + L"\\" + folder.Mid(1).TrimLeft(L'\\');
    else if (folder.Find(L':') < 0 && folder.Find(L"\\\\") < 0 && folder[0] != L'\\')
        folder = L"\\" + folder;
    for (const wchar_t* root : {L"\\ACCDocs\\", L"\\ADrive\\", L"\\Fusion\\"})
        if (kvsync::beginsNoCase(folder, root))
            return withTrailing(fullPath(home + L"\\DC" + folder));
    // Unlike the three roots above, this one sits directly in the profile, without the "DC" level.
    if (kvsync::beginsNoCase(folder, L"\\OneDrive\\"))
        return withTrailing(fullPath(home + folder));
    CString full = fullPath(folder);
    // Shown to the user in the question: ".." and "." resolved, so the path asked about is the one written.
    return full.IsEmpty() ? CString() : withTrailing(full);
}
