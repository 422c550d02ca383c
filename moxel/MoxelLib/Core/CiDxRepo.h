// CiDxRepo: where everything of the system lives on disk. The local repository root holds one git
// repository per tracked project; the drawing-exchange (DX) root beside it holds one working folder
// per drawing folder with the DXF exports, snapshots, patches, scripts and logs of its drawings.
// Also the derived file names, file and memory hashes, versioned names, the remembered last DXF
// export and exchange snapshot, and the listing of cloud-drive folders. Static operations only.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

class IRbl;

class KVLIB_API CiDxRepo {
public:
    // Kinds of drawing files and repository folders; the values cross module boundaries.
    enum edirt {
        dxTracked = 1,     // tracked folder: the cloud root of a path, or the tracked folder given
        dxProject = 2,     // project name: the cloud marker without its outer backslashes
        dxDwg = 3,         // the drawing itself
        dxDxf = 4,         // DXF export
        dxDxfDwg = 5,      // drawing copy kept beside the DXF export
        dxKvg = 6,         // snapshot
        dxDxg = 7,         // exchange snapshot
        dxDwp = 8,         // drawing patch
        dxScr = 9,         // AutoCAD script
        dxLog = 10,        // log
        dxRepoRoot = 11,   // the local repository root
        dxCacheRoot = 12,  // the DX root
        dxRepo = 13,       // project repository folder
        dxRepoGit = 14,    // its ".git\" folder
        dxRepoFolder = 15, // project repository folder + the drawing folder relative to its cloud root
        dxProjectKey = 16, // project key
        dxRelFolder = 17,  // drawing folder relative to its cloud root, without trailing backslash
    };

    // ".dx", the name of a working folder.
    static const wchar_t* const dxdir;

    // ---- Layout ----------------------------------------------------------------------------------
    // The validated local repository root (ends with '\'). An invalid root is reported as
    // "FATAL ERROR: Local cache folder is not valid: "<folder>"" and answered empty; with exitOnError
    // (the program's start-up check) the message is a box and the process ends with code 1.
    static CString kvroot(bool exitOnError = false);
    // The DX root beside the local root ("...\KV\" becomes "...\DX\", else "DX\" appended); empty
    // when the local root is invalid.
    static CString dxroot();
    // The cloud-folder marker list.
    static CString dcfolders();
    // True when the path lies in a cloud drive; *cloudRoot gets the path up to and including the
    // first marker of the list that it contains, in the path's own case.
    static bool dxisdc(const wchar_t* path, CString* cloudRoot = nullptr);
    // Project key (tag) or project name (no tag) of a folder path; empty for short non-cloud paths.
    static CString kvkey(const wchar_t* path, bool tag);
    // The folder of a kind for a drawing path (kinds 1, 2 and 11 to 17).
    [[nodiscard]] static bool kvfolder(CString* result, const wchar_t* path, const wchar_t* tracked, edirt kind);
    // Splits "first;second;third"; true when first begins with second, false whenever third is not
    // empty and second and third contain one another.
    static bool kvfn_repos(const CString& item, CString* first, CString* second, CString* third,
                           bool unused = false);
    // The path that a file of a tracked folder has inside its project repository.
    [[nodiscard]] static bool kvfile(CString* result, CString* folder, const wchar_t* path, const wchar_t* tracked);
    // The working sub-folder of a kind for a drawing, created on request (writes the working folder's
    // "config" once).
    [[nodiscard]] static bool dxfolder(CString* result, const wchar_t* drawing, edirt kind, bool create, bool verbose);

    // ---- File names, hashes and caches -----------------------------------------------------------
    // Lower-case hex MD5 (or SHA-1) of a file or of memory, cut to its first cut characters when cut
    // is not 0. 0 on success, else the system error code (122 for more than 2147483647 bytes).
    [[nodiscard]] static unsigned long hash(CString* result, const wchar_t* path, int cut = 0, bool sha1 = false);
    [[nodiscard]] static unsigned long hashmem(const void* data, unsigned __int64 size, CString* result, int cut = 0,
                                 bool sha1 = false);
    // Full name of a file of a kind for a drawing (extension and base name may override the kind's).
    [[nodiscard]] static bool dxfilename(CString* result, const wchar_t* drawing, edirt kind, const wchar_t* ext,
                           const wchar_t* base, bool remove, bool create, bool verbose);
    // The same with the kind's extension and the drawing's base name; empty on failure.
    static CString dxfilename(const wchar_t* drawing, edirt kind, bool createVerbose);
    // Prepares the working folder of a drawing and names its DXF and exchange snapshot.
    [[nodiscard]] static bool init(const wchar_t* drawing, CString* dxf = nullptr, CString* dxg = nullptr, bool verbose = true);
    // The drawing and DXF names of a DXF inside a working folder; true.
    [[nodiscard]] static bool initdxf(const wchar_t* dxfPath, CString* drawing = nullptr, CString* dxf = nullptr);
    // Exports a drawing to the DXF of its working folder, reusing an unchanged earlier export.
    [[nodiscard]] static bool dxout(const wchar_t* drawing, CString* dxf);
    // Saves the exchange snapshot of a DXF through the host and remembers it; true.
    [[nodiscard]] static bool dxdxgs(const wchar_t* dxfPath, const IRbl& header, const IRbl& columns, const IRbl& rows);
    // Reads the remembered exchange snapshot of a DXF through the host; false when none fits.
    [[nodiscard]] static bool dxdxgl(const wchar_t* dxfPath, IRbl* header, IRbl* columns, IRbl* rows);
    // Forgets the remembered working folder and handle seeds, with all also the remembered hashes.
    static void clear(bool all);
    // True when there is something for the working-folder cleanup.
    static bool dxcache();
    // "plan-0a1b2-3c4d5" style names of a kind from versioned files.
    static bool verdwpfn(CString* result, CString* base, const CString& drawing, const CString& first,
                         const CString* second, edirt kind);
    // Splits "plan-0a1b2.dwg" into "plan.dwg" and "0a1b2"; a plain name passes with acceptPlain.
    static bool verfnu(CString* plain, CString* version, const CString& name, bool acceptPlain);
    // Files a cloud listing leaves out.
    static bool dcfn_ignore(const wchar_t* path);
    // Adds an existing file (or one kept in the "_D\" sub-folder of its folder) to the list.
    static bool DcGetFilename(CStringArray* list, const CString& path);
    // Lists the drawings (or all files) of a cloud folder; false when the scan hit its limit.
    static bool DcGetFilenames(CStringArray* paths, CStringArray* names, int* countD, int* size, FILETIME* newest,
                               const CString& folder, bool allFiles, const CString& baseFolder, bool subFolders,
                               bool keepCache);

    // ---- Tracked projects -------------------------------------------------------------------------
    // Scans the local repository root for projects (mode 0: tracked folders not looked up; 1: they
    // must exist; 2: also leave out disabled projects). items: the project items "line;tracked[;central]"
    // (header lines included unless firstOnly). A project whose file is malformed is skipped and
    // reported; the others are still returned. True when at least one project folder is returned.
    static bool kvrepos(CStringArray* folders, CStringArray* items, CStringArray* tracked, bool warn, int mode,
                        bool ask, bool firstOnly);
    // The workshared, enabled projects: repository folders, tracked folders and centrals in parallel.
    static bool kvreposws(CStringArray* folders, CStringArray* tracked, CStringArray* centrals);
    // The unresolved conflicts of a project (".git\project.conflicts"): whole lines and their four
    // fields, unescaped; a malformed line is skipped and reported. dotted: include "." lines.
    static bool kvconflicts(const wchar_t* folder, CString* file, CStringArray* lines, CStringArray* codes,
                            CStringArray* targets, CStringArray* sources, CStringArray* texts, bool dotted);
    // The tracked and project folders of the last scan that asked for items, in parallel.
    static CStringArray m_asTracked;
    static CStringArray m_asProjects;
    // A change that needs a restart is pending (set by the account refresh and the drawing agent).
    static bool m_bRebootPending;

    // Remembered files of the process.
    static CString m_sdwg;       // last drawing exported by dxout
    static CString m_shdwg;      // its MD5
    static CString m_sdxf;       // last DXF remembered
    static CString m_shdxf;      // its MD5
    static CString m_shdxfmdwg;  // MD5 of the drawing the remembered DXF was made from
    static CString m_sdxfolder;  // working folder prepared by the last init
    static unsigned __int64 m_nIDhsdwg; // handle seeds kept for the drawing and its DXF
    static unsigned __int64 m_nIDhsdxf;

protected:
    // Working sub-folder ("dxf\" ...) and extension (".dxf" ...) of a kind; "" and null otherwise.
    static const wchar_t* dxfr(edirt kind);
    static const wchar_t* dxext(edirt kind);

private:
    CiDxRepo() = delete;
};
