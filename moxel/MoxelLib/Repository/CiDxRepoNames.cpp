// Drawing file names, file and memory hashes, versioned names, the remembered last DXF export and
// exchange snapshot, and cloud-folder listings.
#include "CiDxRepo.h"
#include "ExportGuard.h"
#include "RepoShared.h"
#include "RepositoryConnections.h"
#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelDwgEngine.h"
#include "PrintMessage.h"
#include "getfn.h"
#include "ifu.h"
#include "imsg.h"
#include "irb.h"
#include "irbl.h"

#include <errno.h>
#include <stdio.h>
#include <wincrypt.h>
#include <vector>

// The drawing that dxout last exported and its MD5. Like the members below, they are static, so
// the whole process shares one remembered export.
CString CiDxRepo::m_sdwg;
CString CiDxRepo::m_shdwg;
// The remembered DXF: its path, its MD5 and, in m_shdxfmdwg, the MD5 of the drawing dxout made it
// from. dxout and dxdxgl reuse nothing while m_shdxf is empty.
CString CiDxRepo::m_sdxf;
CString CiDxRepo::m_shdxf;
CString CiDxRepo::m_shdxfmdwg;
CString CiDxRepo::m_sdxfolder;
unsigned __int64 CiDxRepo::m_nIDhsdwg = 0;
unsigned __int64 CiDxRepo::m_nIDhsdxf = 0;

namespace {

// The exchange snapshot last saved (dxdxgs), its MD5 and the MD5 of the DXF it was made from.
CString g_dxg, g_hdxg, g_hdxgmdxf;

// Largest piece, in bytes, handed to the hash at once, so hashing a file takes one buffer of this
// size however long the file is.
const DWORD kPiece = 65536;

using kvrepo::exists;

bool isHex(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// Feeds pieces from next() into an MD5 or SHA-1 hash and writes its lower-case hex text.
template <typename Next>
unsigned long digest(CString* result, int cut, bool sha1, Next next)
{
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    unsigned long error = 0;
    // CRYPT_VERIFYCONTEXT asks for a context without a stored key container, which is enough for
    // hashing and leaves nothing behind in the user's profile.
    if (!CryptAcquireContextW(&provider, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return GetLastError();
    if (!CryptCreateHash(provider, sha1 ? CALG_SHA1 : CALG_MD5, 0, 0, &hash)) {
        error = GetLastError();
        CryptReleaseContext(provider, 0);
        return error;
    }
    const BYTE* data = nullptr;
    DWORD size = 0;
    // next signals the end with a size of 0 and a failure with a nonzero code. Input without any
    // bytes skips the body and still gets a full digest, so an empty file has a hash that is not
    // an empty text.
    while ((error = next(&data, &size)) == 0 && size)
        if (!CryptHashData(hash, data, size, 0)) {
            error = GetLastError();
            break;
        }
    if (error == 0) {
        // Room for the 20 bytes of SHA-1; MD5 fills 16 of them, which gives 40 or 32 hex digits.
        BYTE value[20];
        DWORD length = sha1 ? 20 : 16;
        if (CryptGetHashParam(hash, HP_HASHVAL, value, &length, 0)) {
            CString text;
            for (DWORD i = 0; i < length; i++) {
                wchar_t two[3];
                swprintf(two, 3, L"%02x", value[i]);
                text += two;
            }
            // A cut of 5 keeps the first five digits; 0, a negative value or one beyond the text
            // keeps them all.
            if (cut > 0 && cut < text.GetLength())
                text.Truncate(cut);
            *result = text;
        } else {
            error = iprintsyserr(GetLastError());
        }
    }
    // The hash object belongs to the provider context, so it is destroyed before the context is
    // released.
    CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
    return error;
}

// Drawing to DXF export through the engine's conversion; *dxf may be moved to the DXF written.
bool exportDxf(const wchar_t* drawing, CString* dxf)
{
    return CiMoxelDwgEngine::dxfout(drawing, dxf);
}

} // namespace

// ---- Hashes -------------------------------------------------------------------------------------

unsigned long CiDxRepo::hash(CString* result, const wchar_t* path, int cut, bool sha1)
{
    // Emptied first, so that after a failure the caller holds an empty text and not an old hash;
    // dxout and dxdxgs ignore the error code and rely on this.
    if (result)
        result->Empty();
    // Sharing for reading only makes the open fail while another program has the file open for
    // writing, and keeps writers out until the hash is done. A null path becomes an empty name,
    // which fails with an error code.
    HANDLE file = CreateFileW(path ? path : L"", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    std::vector<BYTE> piece(kPiece);
    CString text;
    unsigned long error = digest(&text, cut, sha1, [&](const BYTE** data, DWORD* size) -> unsigned long {
        *data = piece.data();
        // At the end of the file ReadFile succeeds with a size of 0, which ends the loop in
        // digest.
        if (!ReadFile(file, piece.data(), kPiece, size, nullptr))
            return GetLastError();
        return 0;
    });
    CloseHandle(file);
    if (error == 0 && result)
        *result = text;
    return error;
}

unsigned long CiDxRepo::hashmem(const void* data, unsigned __int64 size, CString* result, int cut, bool sha1)
{
    if (result)
        result->Empty();
    if (size > 2147483647ULL)
        return ERROR_INSUFFICIENT_BUFFER;
    const BYTE* at = static_cast<const BYTE*>(data);
    // Null data counts as no bytes whatever size says, and yields the digest of empty input.
    unsigned __int64 left = data ? size : 0;
    CString text;
    // Hands out the memory in place, without copying it: 100000 bytes go as 65536, then 34464,
    // then 0, which ends the loop.
    unsigned long error = digest(&text, cut, sha1, [&](const BYTE** piece, DWORD* count) -> unsigned long {
        *count = (DWORD)(left < kPiece ? left : kPiece);
        *piece = at;
        at += *count;
        left -= *count;
        return 0;
    });
    if (error == 0 && result)
        *result = text;
    return error;
}

// ---- File names ---------------------------------------------------------------------------------

bool CiDxRepo::dxfilename(CString* result, const wchar_t* drawing, edirt kind, const wchar_t* ext,
                          const wchar_t* base, bool remove, bool create, bool verbose)
{
    // Two characters are needed because the test for a full path below reads drawing[1].
    if (!drawing || wcslen(drawing) < 2)
        return false;
    // A kind for which dxext has no extension is accepted only when the caller passes one.
    if ((!ext || !*ext) && !dxext(kind))
        return false;
    if (!(drawing[1] == L':' || (drawing[0] == L'\\' && drawing[1] == L'\\'))) {
        PrintfMessage(L"Fully qualified filename expected: %s", drawing);
        return false;
    }
    CString extension = ext && *ext ? CString(ext) : CString(dxext(kind));
    if (extension[0] != L'.')
        extension = L"." + extension;
    CString name = base && *base ? CString(base) : fngetpbe(drawing, FN_BASE);
    // A backup gets its own name, so plan.bak leads to plan-bak.dxf and does not overwrite the
    // plan.dxf that belongs to plan.dwg.
    if (fngetpbe(drawing, FN_EXT).CompareNoCase(L".bak") == 0)
        name += L"-bak";

    CString folder;
    // dxfolder can fail and still fill in the folder, as when it was told not to create it. A
    // quiet call then goes on and only forms the name; a verbose one fails.
    if (!dxfolder(&folder, drawing, kind, create, verbose) && (verbose || folder.IsEmpty()))
        return false;
    CString full = folder + name + extension;
    // The file is removed only if it is there, since _wremove reports a missing file as an error.
    if (remove && exists(full) && _wremove(full) != 0) {
        PrintfMessage(L"Could not remove existing file (errno=%d): %s", errno, full.GetString());
        return false;
    }
    if (result)
        *result = full;
    return true;
}

// One flag both creates the folders and reports problems. With false it is a quiet look, and the
// name returned may lie in a folder that does not exist yet. An empty text means failure.
CString CiDxRepo::dxfilename(const wchar_t* drawing, edirt kind, bool createVerbose)
{
    CString name;
    if (!dxfilename(&name, drawing, kind, nullptr, nullptr, false, createVerbose, createVerbose))
        name.Empty();
    return name;
}

bool CiDxRepo::init(const wchar_t* drawing, CString* dxf, CString* dxg, bool verbose)
{
    return kvguard::guarded(L"init", false, [&]() -> bool {
    // Reset before anything can fail, so that a failed start does not leave the folder of the
    // drawing before it.
    m_sdxfolder.Empty();
    m_nIDhsdwg = 0;
    m_nIDhsdxf = 0;
    // dxfr has no subfolder for dxTracked, so this answers the working folder itself, ending in
    // ".dx\".
    CString folder;
    if (!dxfolder(&folder, drawing, dxTracked, true, verbose))
        return false;
    m_sdxfolder = folder;
    if (dxf && !dxfilename(dxf, drawing, dxDxf, nullptr, nullptr, false, true, true))
        return false;
    if (dxg && !dxfilename(dxg, drawing, dxDxg, nullptr, nullptr, false, true, true))
        return false;
    return true;
    });
}

bool CiDxRepo::initdxf(const wchar_t* dxfPath, CString* drawing, CString* dxf)
{
    return kvguard::guarded(L"initdxf", false, [&]() -> bool {
    // The way back from a DXF to its drawing: for dxDwg, dxfolder cuts the path before "\.dx\", so
    // C:\A\.dx\dxf\plan.dxf gives C:\A\plan.dwg. Whether that drawing exists is not checked here.
    CString name;
    if (!dxfilename(&name, dxfPath, dxDwg, L".dwg", nullptr, false, false, false))
        return false;
    CString folder;
    (void)dxfolder(&folder, name, dxDxf, false, false); // a look only: the names above do not depend on it
    if (drawing)
        *drawing = name;
    if (dxf)
        *dxf = dxfPath;
    return true;
    });
}

bool CiDxRepo::dxout(const wchar_t* drawing, CString* dxf)
{
    return kvguard::guarded(L"dxout", false, [&]() -> bool {
    CString name;
    if (!init(drawing, &name, nullptr, true))
        return false;
    // The earlier export is reused only when it was made from this very drawing content and the DXF
    // on disk is still the one written then.
    CString hdwg;
    (void)hash(&hdwg, drawing); // unhashed (empty): the export is made and not remembered
    // The cheap comparisons come first; the DXF is hashed only when the drawing's content and the
    // path already match. A DXF changed since then has another MD5 and is exported again.
    if (!hdwg.IsEmpty() && hdwg == m_shdxfmdwg && m_sdxf.CompareNoCase(name) == 0 && exists(name)) {
        CString hdxf;
        if (hash(&hdxf, name) == 0 && hdxf == m_shdxf) {
            if (dxf)
                *dxf = name;
            return true;
        }
    }
    // The export may move name to another path, so what follows hashes, returns and remembers the
    // name as it stands after the call. A failed export leaves the remembered values as they were.
    if (!exportDxf(drawing, &name))
        return false;
    if (dxf)
        *dxf = name;
    m_sdwg = drawing;
    m_shdwg = hdwg;
    CString hdxf;
    if (!hdwg.IsEmpty() && hash(&hdxf, name) == 0) {
        m_sdxf = name;
        m_shdxf = hdxf;
        m_shdxfmdwg = hdwg;
    } else {
        // With either hash missing the whole record is dropped, so a later call cannot match the
        // new export against values of an older one.
        m_sdxf.Empty();
        m_shdxf.Empty();
        m_shdxfmdwg.Empty();
    }
    return true;
    });
}

bool CiDxRepo::dxdxgs(const wchar_t* dxfPath, const IRbl& header, const IRbl& columns, const IRbl& rows)
{
    return kvguard::guarded(L"dxdxgs", false, [&]() -> bool {
    CString name;
    // The snapshot only saves work later, so a name that cannot be formed, or a failed save below,
    // still answers true.
    if (!dxfilename(&name, dxfPath, dxDxg, nullptr, nullptr, false, true, true))
        return true;
    IRb properties(3, L"CiMoxelAgentDwg", 0);
    // SaveData takes the rows before the columns, the reverse of this method's own parameters, and
    // through non-const pointers, hence the casts.
    if (CiMoxelAgent::GetManager()->SaveData(name, properties, header, const_cast<IRbl*>(&rows),
                                             const_cast<IRbl*>(&columns))) {
        // A file left unhashed (empty) is never taken from the cache: an empty hash matches nothing.
        CString hdxf, hdxg;
        (void)hash(&hdxf, dxfPath);
        (void)hash(&hdxg, name);
        // Set only after a successful save. m_shdxf and g_hdxgmdxf receive the same MD5, and
        // dxdxgl accepts the snapshot as long as the two stay equal; exporting a DXF with other
        // content changes the first and so retires the snapshot.
        m_sdxf = dxfPath;
        m_shdxf = hdxf;
        g_dxg = name;
        g_hdxg = hdxg;
        g_hdxgmdxf = hdxf;
    }
    return true;
    });
}

bool CiDxRepo::dxdxgl(const wchar_t* dxfPath, IRbl* header, IRbl* columns, IRbl* rows)
{
    return kvguard::guarded(L"dxdxgl", false, [&]() -> bool {
        // Only remembered values are compared here, no file is hashed. The path must be the
        // remembered DXF, ignoring case, and its MD5 the one the snapshot was made from.
        if (!dxfPath || m_sdxf.CompareNoCase(dxfPath) != 0 || m_shdxf.IsEmpty() || m_shdxf != g_hdxgmdxf)
            return false;
        return CiMoxelAgent::GetManager()->ReadData(g_dxg, header, rows, columns, nullptr);
    });
}

void CiDxRepo::clear(bool all)
{
    // Emptying m_shdxf is enough to stop reuse in both dxout and dxdxgl, so the remembered paths
    // can stay. Without all, the last export and snapshot remain usable and just the layout of the
    // current drawing is forgotten.
    if (all) {
        m_shdwg.Empty();
        m_shdxf.Empty();
        g_hdxg.Empty();
    }
    m_sdxfolder.Empty();
    m_nIDhsdwg = 0;
    m_nIDhsdxf = 0;
}

const kvcore::RepositoryConnection& kvrepo::coreConnection()
{
    struct ForCore final : kvcore::RepositoryConnection {
        void clearLayout() const override { CiDxRepo::clear(false); }
    };
    // Built on the first call and kept until the process ends, because the core folder stores the
    // address it is given at the library's start.
    static const ForCore connection;
    return connection;
}

bool CiDxRepo::dxcache()
{
    return kvguard::guarded(L"dxcache", false, [&]() -> bool {
    if (!AfxGetApp()->GetProfileString(L"DxSettings", L"KvDotDxList", L"").IsEmpty())
        return true;
    CString root = dxroot();
    if (root.IsEmpty())
        return false;
    int count = 1;
    UFILES* list = uGetFileNamesDir(root, L"*", 0, false, &count);
    bool any = false;
    for (UFILES* f = list; f; f = f->next) {
        // Compares the last part of the name only, so that the entries "." and ".." do not make an
        // empty folder look filled.
        const wchar_t* base = wcsrchr(f->name, L'\\');
        base = base ? base + 1 : f->name;
        if (wcscmp(base, L".") && wcscmp(base, L".."))
            any = true;
    }
    uReleaseFileNames(list);
    return any;
    });
}

// ---- Versioned names ----------------------------------------------------------------------------

bool CiDxRepo::verfnu(CString* plain, CString* version, const CString& name, bool acceptPlain)
{
    int n = fngetpbe(name, FN_EXT).GetLength();
    int len = name.GetLength();
    // Looks for a dash and five hex digits right before the extension: plan-1a2b3.dwg gives
    // version 1a2b3 and plain name plan.dwg. At least one character must precede the dash, so
    // -1a2b3.dwg is not versioned, while plan-12345.dwg is, as decimal digits are hex digits too.
    if (len > n + 6 && name[len - n - 6] == L'-') {
        bool hex = true;
        for (int i = len - n - 5; i < len - n; i++)
            hex = hex && isHex(name[i]);
        if (hex) {
            if (version)
                *version = name.Mid(len - n - 5, 5);
            if (plain)
                *plain = name.Left(len - n - 6) + name.Mid(len - n);
            return true;
        }
    }
    // For a plain name the version text is left untouched, so a caller that needs to tell the two
    // cases apart must empty it beforehand.
    if (!acceptPlain)
        return false;
    if (plain)
        *plain = name;
    return true;
}

bool CiDxRepo::verdwpfn(CString* result, CString* base, const CString& drawing, const CString& first,
                        const CString* second, edirt kind)
{
    // Takes the dash and the five characters after it from the end of the base name. Unlike verfnu
    // it does not require them to be hex digits.
    auto suffix = [](const CString& file, CString* out) {
        CString b = fngetpbe(file, FN_BASE);
        if (b.GetLength() < 6 || b[b.GetLength() - 6] != L'-')
            return false;
        *out = b.Right(6);
        return true;
    };
    CString s1, s2;
    if (!suffix(first, &s1) || (second && !suffix(*second, &s2)))
        return false;
    // For plan.dwg with plan-1a2b3.dwg and plan-4c5d6.dwg the base becomes plan-1a2b3-4c5d6;
    // without a second file s2 is empty and one suffix remains.
    CString newBase = fngetpbe(drawing, FN_BASE) + s1 + s2;
    CString name = dxfilename(drawing, kind, true);
    if (name.IsEmpty())
        return false;
    fnsetpbe(&name, nullptr, newBase, nullptr, true, true);
    if (base)
        *base = newBase;
    if (result)
        *result = name;
    return true;
}

// ---- Cloud listings -----------------------------------------------------------------------------

bool CiDxRepo::dcfn_ignore(const wchar_t* path)
{
    if (!path)
        return true;
    // Matches a file or folder whose name starts with a dot at any depth, which covers working
    // folders (".dx") and ".git".
    if (wcsstr(path, L"\\."))
        return true;
    CString ext = fngetpbe(path, FN_EXT);
    static const wchar_t* const ignored[] = {L".bak", L".crdownload", L".dce", L".dwl", L".dwl2",
                                             L".kv$", L".dwk", L".lck", L".tmp"};
    for (const wchar_t* e : ignored)
        if (ext.CompareNoCase(e) == 0)
            return true;
    // Catches variants that the list cannot name one by one, such as .dw~ or .sqlite3.
    CString lower = ext;
    lower.MakeLower();
    return lower.Find(L'~') >= 0 || lower.Find(L"sqlite") >= 0;
}

bool CiDxRepo::DcGetFilename(CStringArray* list, const CString& path)
{
    if (!list)
        return false;
    if (exists(path)) {
        list->Add(path);
        return true;
    }
    // A file missing from its place may still be kept in the "_D" folder beside it: for
    // C:\A\plan.dwg this is C:\A\_D\plan.dwg.
    CString kept = fngetpbe(path, FN_FOLDER) + L"_D\\" + fngetpbe(path, FN_BASE | FN_EXT);
    if (!exists(kept))
        return false;
    // The path asked for is listed, not the one in "_D", so a caller that opens it must look there
    // itself.
    list->Add(path);
    return true;
}

bool CiDxRepo::DcGetFilenames(CStringArray* paths, CStringArray* names, int* countD, int* size,
                              FILETIME* newest, const CString& folder, bool allFiles, const CString& baseFolder,
                              bool subFolders, bool keepCache)
{
    // Most names taken from one scan. When the count reaches it the listing may be cut short, and
    // the method answers false though the lists are filled.
    const int limit = 4096;
    int count = limit;
    UFILES* list = uGetFileNamesDir(folder, allFiles ? L"*" : L"*.dwg", FILE_ATTRIBUTE_DIRECTORY, subFolders, &count);

    CString prefix;
    // Finds the base folder within folder, first exactly, then ignoring case. The part up to its
    // end is later cut from the names shown.
    int at = baseFolder.IsEmpty() ? -1 : folder.Find(baseFolder);
    if (at < 0 && !baseFolder.IsEmpty()) {
        CString lf = folder, lb = baseFolder;
        lf.MakeLower();
        lb.MakeLower();
        at = lf.Find(lb);
    }
    if (at >= 0)
        prefix = folder.Left(at + baseFolder.GetLength());

    // A copy of the names by index, so that an entry from "_D" can be checked against files that
    // come later in the scan.
    std::vector<CString> scanned;
    for (UFILES* f = list; f; f = f->next)
        scanned.push_back(f->name);

    int nD = 0;
    unsigned int total = 0;
    FILETIME latest = {};
    int index = 0;
    for (UFILES* f = list; f; f = f->next, index++) {
        // Files over 1 GB (1073741824 bytes) are left out of the lists and totals; a nonzero
        // sizeHigh alone means 4 GB or more.
        if (f->sizeHigh || f->sizeLow > 1073741824u)
            continue;
        CString full = f->name;
        CString display = full.Left(prefix.GetLength()).CompareNoCase(prefix) == 0 ? full.Mid(prefix.GetLength()) : full;
        // Tested on the part below the base folder, so that a dot folder higher up does not hide
        // everything under it.
        if (dcfn_ignore(display))
            continue;
        if (!keepCache) {
            CString lower = full;
            lower.MakeLower();
            if (lower.Find(L"\\_c\\") >= 0)
                continue;
            int d = lower.Find(L"\\_d\\");
            if (d >= 0) {
                // Maps the kept file to its place outside: C:\A\_D\plan.dwg becomes C:\A\plan.dwg.
                // If that path is already listed or still to come in the scan, the entry is
                // dropped, so that one drawing does not appear twice.
                CString outside = full.Left(d) + L"\\" + full.Mid(d + 4);
                bool known = false;
                for (int i = 0; i < paths->GetSize() && !known; i++)
                    known = (*paths)[i].CompareNoCase(outside) == 0;
                for (size_t i = index + 1; i < scanned.size() && !known; i++)
                    known = scanned[i].CompareNoCase(outside) == 0;
                if (known)
                    continue;
                nD++;
                full = outside;
                display = full.Left(prefix.GetLength()).CompareNoCase(prefix) == 0 ? full.Mid(prefix.GetLength()) : full;
            }
        }
        // Entries are appended and paths must not be null, while the other outputs may be. For an
        // entry from "_D" the size and time added below are those of the kept file.
        paths->Add(full);
        // Names over 110 characters show their last 100 after " ... ", 105 in all, so the file
        // name stays visible.
        if (names)
            names->Add(display.GetLength() > 110 ? L" ... " + display.Right(100) : display);
        total += f->sizeLow;
        if (CompareFileTime(&f->lastWriteTime, &latest) > 0)
            latest = f->lastWriteTime;
    }
    uReleaseFileNames(list);
    if (countD)
        *countD = nD;
    if (size)
        *size = (int)total;
    if (newest)
        *newest = latest;
    return count < limit;
}
