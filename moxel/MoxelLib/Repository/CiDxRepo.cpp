// Repository and working-folder layout: roots, cloud-drive markers, project keys and the working
// folder of a drawing with its "config" file.
#include "CiDxRepo.h"
#include "ExportGuard.h"
#include "RepoShared.h"
#include "CiMoxelDwgEngine.h"
#include "PrintMessage.h"
#include "getfn.h"
#include "ifu.h"
#include "strmfc.h"

#include <map>
#include <mutex>

const wchar_t* const CiDxRepo::dxdir = L".dx";

namespace {

bool endsWithBackslash(const CString& s)
{
    return !s.IsEmpty() && s[s.GetLength() - 1] == L'\\';
}

// Ends with a backslash, an empty text too (it becomes "\"), unlike kvdwg::withBackslash.
CString backslashEnded(CString s)
{
    if (!endsWithBackslash(s))
        s += L'\\';
    return s;
}

CString lowered(CString s)
{
    s.MakeLower();
    return s;
}

using kvrepo::exists;

// Drive and folder part of a path with a trailing backslash; empty when there is none.
CString folderOf(const wchar_t* path)
{
    return fngetpbe(path, FN_FOLDER);
}

// The first marker of the list (in list order) that the lower-cased path contains, with a trailing
// backslash, and the end of its first occurrence; false when none does. dxisdc and kvkey share this
// rule so that a path has one cloud root and one project for it.
bool firstMarker(const CString& path, CString* marker, int* end)
{
    CString lower = lowered(path);
    CString list = CiDxRepo::dcfolders();
    int start = 0;
    while (start <= list.GetLength()) {
        int semi = list.Find(L';', start);
        CString field = semi < 0 ? list.Mid(start) : list.Mid(start, semi - start);
        start = semi < 0 ? list.GetLength() + 1 : semi + 1;
        if (field.IsEmpty())
            continue;
        field = backslashEnded(field);
        int at = lower.Find(lowered(field));
        if (at >= 0) {
            if (marker)
                *marker = field;
            if (end)
                *end = at + field.GetLength();
            return true;
        }
    }
    return false;
}

// The "folder = " line of a working folder's "config"; false when the file or line is missing.
bool configOwner(const CString& configPath, CString* owner)
{
    CStringArray lines;
    if (!exists(configPath) || !ifureadfile(&lines, configPath, true, false))
        return false;
    for (int i = 0; i < lines.GetSize(); i++)
        if (lines[i].Left(9) == L"folder = ") {
            *owner = lines[i].Mid(9);
            return true;
        }
    return false;
}

// The tracked folder that a project repository's ".git\project" file names; false when unknown.
bool projectOwner(const CString& projectFile, CString* owner)
{
    CStringArray lines;
    if (!exists(projectFile) || !ifureadfile(&lines, projectFile, true, false, 1) || lines.GetSize() < 1)
        return false;
    CStringArray fields;
    strparsefld(&fields, lines[0], L"\t");
    for (int i = 0; i < fields.GetSize(); i++)
        if (fields[i].Left(9).CompareNoCase(L"tracking=") == 0) {
            *owner = fields[i].Mid(9);
            return true;
        }
    return false;
}

// Five hex digits of the MD5 of the lower-cased folder (UTF-16LE), as the names of working folders
// and project repositories. A name whose folder under root records another owner is taken: the next
// five digits of the digest are tried, so every folder keeps one stable, 5-digit name. ownerOf reads
// the owner recorded below root + name; folders without a recorded owner are taken as ours.
// The MD5 text of a lower-cased folder name. A sync names the repository of every file it copies, and
// a crypto context per name cost more than the copies themselves; the digest of a name never changes,
// so it is kept (the few folders a session meets).
CString folderDigest(const CString& lowerFolder)
{
    static std::mutex lock;
    static std::map<CString, CString> known;
    const size_t kKept = 256;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto found = known.find(lowerFolder);
        if (found != known.end())
            return found->second;
    }
    CString digest;
    if (CiDxRepo::hashmem(lowerFolder.GetString(), (unsigned __int64)lowerFolder.GetLength() * sizeof(wchar_t),
                          &digest) != 0 || digest.GetLength() < 32)
        return CString();
    std::lock_guard<std::mutex> guard(lock);
    if (known.size() >= kKept)
        known.clear();
    known[lowerFolder] = digest;
    return digest;
}

CString md5Name(const CString& lowerFolder, const CString& root, bool (*ownerOf)(const CString&, CString*),
                const wchar_t* ownerFile)
{
    CString digest = folderDigest(lowerFolder);
    if (digest.IsEmpty())
        return CString();
    if (root.IsEmpty())
        return digest.Left(5);
    for (int k = 0; k + 5 <= digest.GetLength(); k++) {
        CString name = digest.Mid(k, 5);
        CString owner;
        if (!ownerOf(root + name + L"\\" + ownerFile, &owner))
            return name;
        if (lowered(backslashEnded(owner)) == lowerFolder)
            return name;
    }
    return digest.Left(5);
}

// The local repository root with its trailing backslash, when the setting names a valid one: a drive
// or UNC path containing "\KV\", longer than 5 characters.
bool validRoot(CString* root)
{
    CString r = CiMoxelDwgEngine::sKvLocalCache;
    bool wasEmpty = r.IsEmpty();
    r = backslashEnded(r);
    CString upper = r;
    upper.MakeUpper();
    if (wasEmpty || r.GetLength() <= 5 || (r[1] != L'\\' && r[1] != L':') || upper.Find(L"\\KV\\") < 0)
        return false;
    *root = r;
    return true;
}

bool mkfolder(const CString& folder, bool create, const wchar_t* root = nullptr)
{
    return mkdir(folder, create, root);
}

} // namespace

// ---- Roots --------------------------------------------------------------------------------------

CString CiDxRepo::kvroot(bool exitOnError)
{
    return kvguard::guarded(L"kvroot", CString(), [&]() -> CString {
        CString root;
        if (validRoot(&root))
            return root;
        CString text = L"FATAL ERROR: Local cache folder is not valid: \"" + CiMoxelDwgEngine::sKvLocalCache + L"\"";
        if (exitOnError) {
            AfxMessageBox(text, MB_OK | MB_ICONSTOP);
            ExitProcess(1);
        }
        // Inside the library an invalid root fails the operation that needs it, not the process.
        PrintError(text);
        return CString();
    });
}

CString CiDxRepo::dxroot()
{
    return kvguard::guarded(L"dxroot", CString(), [&]() -> CString {
        CString root = kvroot();
        if (root.IsEmpty())
            return root;
        CString tail = root.Right(4);
        tail.MakeUpper();
        if (tail == L"\\KV\\")
            return root.Left(root.GetLength() - 4) + L"\\DX\\";
        return root + L"DX\\";
    });
}

CString CiDxRepo::dcfolders()
{
    return CiMoxelDwgEngine::sKvCentrals;
}

bool CiDxRepo::dxisdc(const wchar_t* path, CString* cloudRoot)
{
    if (!path || !*path)
        return false;
    CString p = path;
    int end = 0;
    if (!firstMarker(p, nullptr, &end))
        return false;
    if (cloudRoot)
        *cloudRoot = p.Left(end);
    return true;
}

CString CiDxRepo::kvkey(const wchar_t* path, bool tag)
{
    CString p = backslashEnded(path ? CString(path) : CString());
    CString marker;
    if (!firstMarker(p, &marker, nullptr)) {
        if (p.GetLength() < 4)
            return CString();
        CString lower = lowered(p);
        // A clash with another folder's repository is only visible once the local root is valid.
        CString root;
        validRoot(&root);
        return md5Name(lower, root, projectOwner, L".git\\project");
    }
    if (tag) {
        if (marker.CompareNoCase(L"\\DC\\ACCDocs\\") == 0)
            return L"AC";
        if (marker.CompareNoCase(L"\\DC\\Fusion\\") == 0)
            return L"AF";
        if (marker.CompareNoCase(L"\\DC\\ADrive\\") == 0)
            return L"AD";
        marker.Remove(L'\\');
        marker.MakeUpper();
        return marker;
    }
    if (marker.GetLength() < 2)
        return CString();
    return marker.Mid(1, marker.GetLength() - 2);
}

bool CiDxRepo::kvfolder(CString* result, const wchar_t* path, const wchar_t* tracked, edirt kind)
{
    return kvguard::guarded(L"kvfolder", false, [&]() -> bool {
        if (!result)
            return false;
        if (kind == dxRepoRoot) {
            *result = kvroot();
            return !result->IsEmpty();
        }
        if (kind == dxCacheRoot) {
            *result = dxroot();
            return !result->IsEmpty();
        }
        if (!path || !*path)
            return false;
        CString p = path;
        CString folder = endsWithBackslash(p) ? p : folderOf(path);
        CString base = tracked ? CString(tracked) : CString();
        CString cloudRoot;
        if (dxisdc(folder, &cloudRoot))
            base = cloudRoot;

        CString value;
        bool answer = false;
        auto relative = [&]() { return folder.GetLength() >= base.GetLength() ? folder.Mid(base.GetLength()) : CString(); };
        switch (kind) {
        case dxTracked:
            value = base;
            break;
        case dxProject:
            value = kvkey(base, false);
            break;
        case dxRepo:
        case dxRepoGit:
        case dxRepoFolder:
        case dxProjectKey: {
            CString key = kvkey(base, true);
            if (kind == dxProjectKey) {
                value = key;
                break;
            }
            if (key.IsEmpty())
                return false;
            CString root = kvroot();
            if (root.IsEmpty())
                return false;
            value = root + key + L"\\";
            if (kind == dxRepoGit)
                value += L".git\\";
            else if (kind == dxRepoFolder)
                value += relative();
            break;
        }
        case dxRelFolder:
            value = relative();
            if (!value.IsEmpty())
                value.Truncate(value.GetLength() - 1);
            break;
        default:
            return false;
        }

        if (kind == dxTracked || kind == dxRepo || kind == dxRepoGit || kind == dxRepoFolder) {
            if (value.IsEmpty() || !endsWithBackslash(value))
                return false;
            *result = value;
            return true;
        }
        if (!value.IsEmpty() && (value[0] == L'\\' || endsWithBackslash(value)))
            return false;
        *result = value;
        answer = kind == dxRelFolder || !value.IsEmpty();
        return answer;
    });
}

bool CiDxRepo::kvfn_repos(const CString& item, CString* first, CString* second, CString* third, bool)
{
    CString a, b, c;
    int s1 = item.Find(L';');
    if (s1 < 0) {
        a = item;
    } else {
        a = item.Left(s1);
        int s2 = item.Find(L';', s1 + 1);
        if (s2 < 0) {
            b = item.Mid(s1 + 1);
        } else {
            b = item.Mid(s1 + 1, s2 - s1 - 1);
            c = item.Mid(s2 + 1);
        }
    }
    if (first)
        *first = a;
    if (second)
        *second = b;
    if (third)
        *third = c;
    if (!c.IsEmpty() && (b.Find(c) >= 0 || c.Find(b) >= 0))
        return false;
    return a.Left(b.GetLength()) == b;
}

bool CiDxRepo::kvfile(CString* result, CString* folder, const wchar_t* path, const wchar_t* tracked)
{
    return kvguard::guarded(L"kvfile", false, [&]() -> bool {
        if (folder)
            *folder = folderOf(path);
        if (!result || !path || !tracked)
            return false;
        CString key = kvkey(tracked, true);
        if (key.IsEmpty())
            return false;
        CString root = kvroot();
        if (root.IsEmpty())
            return false;
        CString p = path;
        int cut = (int)wcslen(tracked) - 1;
        if (cut < 0 || cut > p.GetLength())
            return false;
        *result = root + key + p.Mid(cut);
        return true;
    });
}

// ---- Working folder -----------------------------------------------------------------------------

const wchar_t* CiDxRepo::dxfr(edirt kind)
{
    switch (kind) {
    case dxDwg: return L"..\\";
    case dxDxf: return L"dxf\\";
    case dxDxfDwg: return L"dxf\\";
    case dxKvg: return L"kvg\\";
    case dxDxg: return L"dxg\\";
    case dxDwp: return L"dwp\\";
    case dxScr: return L"scr\\";
    case dxLog: return L"log\\";
    default: return L"";
    }
}

const wchar_t* CiDxRepo::dxext(edirt kind)
{
    switch (kind) {
    case dxDwg: return L".dwg";
    case dxDxf: return L".dxf";
    case dxDxfDwg: return L".dwg";
    case dxKvg: return L".kvg";
    case dxDxg: return L".dxg";
    case dxDwp: return L".dwp";
    case dxScr: return L".scr";
    case dxLog: return L".log";
    default: return nullptr;
    }
}

bool CiDxRepo::dxfolder(CString* result, const wchar_t* drawing, edirt kind, bool create, bool verbose)
{
    return kvguard::guarded(L"dxfolder", false, [&]() -> bool {
        if (result)
            result->Empty();
        if (!drawing || !*drawing)
            return false;
        CString folder = folderOf(drawing);
        if (folder.IsEmpty()) {
            PrintfMessage(L"Filename is not fully qualified: %s", drawing);
            return false;
        }
        CString root = dxroot();
        if (root.IsEmpty())
            return false;
        if (!exists(folder) && create && lowered(CString(drawing)).Find(lowered(root)) == 0) {
            mkfolder(root, true);
            mkdir(folder, true, root);
        }
        if (!exists(folder)) {
            if (verbose)
                PrintMessage(L"Could not access drawing folder: " + folder);
            return false;
        }

        CString work;
        bool made = false;
        CString marker = CString(L"\\") + dxdir + L"\\";
        int at = lowered(folder).Find(marker);
        if (at >= 0) {
            work = folder.Left(at + marker.GetLength());
            folder = folder.Left(at + 1);
        } else if (lowered(folder).Find(lowered(root)) == 0) {
            work = folder + dxdir + L"\\";
        } else {
            if (create && !mkfolder(root, true))
                return false;
            CString name = md5Name(lowered(folder), root, configOwner, CString(dxdir) + L"\\config");
            if (name.IsEmpty())
                return false;
            CString hashed = root + name + L"\\";
            if (!mkfolder(hashed, create))
                return false;
            work = hashed + dxdir + L"\\";
            if (!mkfolder(work, create))
                return false;
            made = true;
        }
        if (!made && !mkfolder(work, create)) {
            if (!verbose && result)
                *result = work;
            return false;
        }

        CString config = work + L"config";
        if (exists(work) && !exists(config) && folder.Find(L"\\AppData\\") < 0) {
            CString text = L"[core]\nrepositoryformatversion = 1\nignorecase = false\n\n[cloud]\nfolder = " +
                           lowered(folder) + L"\nfoldercase = " + folder + L"\n";
            ifuwritefile(config, text, true);
        }

        CString last = kind == dxDwg ? folder : work + dxfr(kind);
        if (result)
            *result = last;
        return mkfolder(last, create);
    });
}
