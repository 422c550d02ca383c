/*
 * Writes the open drawing to a snapshot file and starts the desktop program with arguments that
 * name it. The commands lead to ExportForDesktopApp, some after prompting for sections, a CSV file
 * or patch flags. It checks the drawing, works out its paths, prepares the earlier version for a
 * comparison, writes the snapshot and only then launches. Two file-level values outlive a command:
 * the custom-object switch, which decides between DXF and DWG snapshots, and the last typed
 * section filter.
 */
#include "KvExport.h"

#include <cwctype>
#include <memory>

#include "KvCommands.h"
#include "KvEntry.h"
#include "KvDrawingState.h"
#include "KvLaunch.h"
#include "KvLaunchLine.h"
#include "KvMerge.h"
#include "KvWorkingFiles.h"
#include "acap.h"
#include "aced.h"
#include "rb.h"

namespace {

// Set by cmdDXCUSTOM and kept only in memory. SnapshotPath and WriteSnapshot both read it, so it
// must not change between the two, or the file's extension and its format would disagree.
bool g_customObjects = false;
// The filter offered as the default in cmdDXEDITPrompt; a newly typed one replaces it for the next
// time.
std::wstring g_sections = L"TABLES(LAYER),BLOCKS,ENTITIES";

// The current drawing's file as the commands use it.
struct DrawingPath {
    // The folder ends with its separator and the extension starts with its dot, so the parts join
    // without adding either.
    std::wstring folder, name, extension, full; // name without its extension
};

bool IsDxf(const DrawingPath& p)
{
    return _wcsicmp(p.extension.c_str(), L".DXF") == 0;
}

// Writing a copy leaves the drawing's saved state (DBMOD) as it was.
class DbmodKept {
public:
    // The document is remembered rather than looked up again, so the pop in the destructor goes to
    // the same document as the push. With no current document both are skipped.
    DbmodKept() : m_document(acDocManagerPtr() ? acDocManagerPtr()->curDocument() : nullptr)
    {
        if (m_document)
            m_document->pushDbmod();
    }
    ~DbmodKept()
    {
        if (m_document)
            m_document->popDbmod();
    }
    // A copy would pop a second time for a single push and unbalance the document's DBMOD stack.
    DbmodKept(const DbmodKept&) = delete;
    DbmodKept& operator=(const DbmodKept&) = delete;

private:
    AcApDocument* m_document;
};

// Asks a prompt; the upper-cased answer, false on a cancel or an answer longer than room - 1.
bool Ask(const std::wstring& prompt, size_t room, std::wstring* answer)
{
    std::wstring buffer(room, L'\0');
    // The zero lets a space end the answer as well as Enter.
    if (acedGetString(0, prompt.c_str(), buffer.data(), room) != RTNORM)
        return false;
    // Cuts the buffer at the terminator; otherwise a bare Enter would give a string of null
    // characters that does not count as empty.
    buffer.resize(wcslen(buffer.c_str()));
    for (wchar_t& c : buffer)
        c = wchar_t(std::towupper(c));
    *answer = buffer;
    return true;
}

// Gives 0 for a bare Enter, which the callers treat as the default choice. Ask has already
// upper-cased the text, so one comparison per letter is enough.
wchar_t First(const std::wstring& answer)
{
    return answer.empty() ? 0 : answer[0];
}

// The earlier version written as DXF beside the drawing, for custom-object mode; its seed in *seed.
bool WriteEarlierAsDxf(const std::wstring& earlier, const std::wstring& dxf, uint64_t* seed)
{
    // The first argument leaves the database empty, as readDwgFile requires, and the second keeps
    // it apart from any document. The pointer frees it on each return.
    auto database = std::make_unique<AcDbDatabase>(false, true);
    Acad::ErrorStatus read = database->readDwgFile(earlier.c_str(), AcDb::kTryForReadShare, false, nullptr);
    *seed = uint64_t(database->handseed());
    bool written = false;
    if (read == Acad::eOk)
        written = DxfOutDatabase(database.get(), dxf) == Acad::eOk;
    else
        acutPrintf(L"\nCould not read previous save %s.", earlier.c_str());
    acutPrintf(L"\nPrevious HANDSEED %I64X (%I64X).\n", uint64_t(database->handseed()), *seed);
    if (!written) {
        acutPrintf(L"\nCould not DXFOUT to %s.", dxf.c_str());
        return false;
    }
    return true;
}

// The snapshot's path: in custom-object mode the working folder's DXF (a DXF drawing's own file is
// never written over), else the "-s" DWG copy there.
std::wstring SnapshotPath(const DrawingPath& p)
{
    return g_customObjects ? WorkingFileName(p.full, L"", L".dxf", false) : WorkingFileName(p.full, L"-s", L".dwg", true);
}

bool WriteSnapshot(AcDbDatabase* database, const std::wstring& snapshot)
{
    if (g_customObjects) {
        DxfOutDatabase(database, snapshot);
    } else {
        // Needed in this branch only, because DxfOutDatabase holds its own guard.
        DbmodKept kept;
        database->saveAs(snapshot.c_str(), false, AcDb::kDHL_1032, nullptr);
    }
    if (!FileExists(snapshot)) {
        acutPrintf(L"\nCould not create %s.", snapshot.c_str());
        return false;
    }
    return true;
}

} // namespace

Acad::ErrorStatus DxfOutDatabase(AcDbDatabase* database, const std::wstring& path)
{
    // Declared outside the try block, so DBMOD is restored after a normal return and after an
    // exception alike.
    DbmodKept kept;
    try {
        return database->dxfOut(path.c_str(), 16, AcDb::kDHL_1032, false);
    } catch (...) {
        return Acad::eNoInputFiler;
    }
}

bool ExportForDesktopApp(bool compare, bool previousSave, unsigned patchFlags, const wchar_t* sections,
                         const wchar_t* csv)
{
    // The -1 leaves a modified drawing unquestioned. The previous save is demanded only when it is
    // the earlier side, and the file check is skipped for a plain export, which has no earlier
    // side to read.
    if (!SaveDrawingSnapshot(-1, false, previousSave, nullptr, !compare))
        return false;
    DrawingPath p;
    // Passing this flag lets an untitled drawing through, which the path lookup would otherwise
    // refuse for having no file.
    bool untitled = true;
    if (!GetCurrentDrawingPath(&p.folder, &p.name, &p.extension, &p.full, true, &untitled))
        return false;
    AcDbDatabase* working = workingDatabase();
    std::wstring snapshot = SnapshotPath(p);
    if (!working || snapshot.empty()) {
        // An empty snapshot path would say nothing in the message, so the drawing's own path is
        // printed instead.
        acutPrintf(L"\nCould not create %s.", snapshot.empty() ? p.full.c_str() : snapshot.c_str());
        return false;
    }
    // The earlier version: the drawing's BAK or its file as last saved (a DXF drawing's own file).
    std::wstring earlier = previousSave && !IsDxf(p) ? p.folder + p.name + L".bak" : p.full;
    uint64_t previousSeed = 0;
    // In custom-object mode a DWG earlier version is converted to DXF as well. For
    // C:\Jobs\Plan.dwg with the previous save, Plan.bak is read and Plan-bak.dxf, in the same
    // folder, becomes the earlier file. Otherwise the seed stays 0.
    if (compare && !IsDxf(p) && g_customObjects) {
        std::wstring dxf = p.folder + p.name + L"-bak.dxf";
        if (!WriteEarlierAsDxf(earlier, dxf, &previousSeed))
            return false;
        earlier = dxf;
    }
    uint64_t currentSeed = uint64_t(working->handseed());
    if (!WriteSnapshot(working, snapshot))
        return false;
    std::wstring central = IsCloudOrCentral(p.full) ? p.full : std::wstring();
    // A comparison ignores sections and csv; a plain export ignores the patch flags and the
    // earlier file. Null texts become empty strings here, so callers may pass null.
    std::wstring args = compare ? kvlaunch::CompareArgs(snapshot, patchFlags, g_customObjects, previousSeed,
                                                        currentSeed, earlier, central)
                                : kvlaunch::ExportArgs(snapshot, sections ? sections : L"", currentSeed, central,
                                                       csv ? csv : L"");
    LaunchDesktopApp(args);
    acedCommandC(nullptr, nullptr, RTNONE);
    return true;
}

void cmdDXEDIT()
{
    ExportForDesktopApp(false, false, 0, nullptr, nullptr);
}

void cmdCSVOUT()
{
    CString csv;
    if (PromptPatchFile(csv, false, L"c"))
        ExportForDesktopApp(false, false, 0, kvlaunch::kCsvSections, csv.GetString());
}

void cmdDXEDITPrompt()
{
    bool r12 = false, csvOn = false;
    CString csv;
    std::wstring filter;
    for (;;) {
        std::wstring prompt = L"\nSpecify sections or export options [Entities/Blocks/Tables/Filter";
        prompt += std::wstring(r12 ? L"" : L"/R12") + (csvOn ? L"" : L"/CSV") + L"] <Entities>: ";
        std::wstring answer;
        if (!Ask(prompt, 1024, &answer))
            return;
        wchar_t letter = First(answer);
        // R and C or V are switches: each flips its option and asks again. An option that is on
        // disappears from the prompt, but its letter still turns it off.
        if (letter == L'R') {
            r12 = !r12;
            continue;
        }
        if (letter == L'C' || letter == L'V') {
            csvOn = !csvOn;
            // Clears the file with each flip, so a name chosen before CSV was turned off is not
            // carried over.
            csv.Empty();
            if (csvOn && !PromptPatchFile(csv, true, L"c"))
                return;
            continue;
        }
        if (letter == 0 || letter == L'E')
            filter = L"ENTITIES";
        else if (letter == L'B')
            filter = L"ENTITIES,BLOCKS";
        else if (letter == L'T')
            filter = L"ENTITIES,BLOCKS,TABLES";
        else if (letter == L'F') {
            acutPrintf(L"\nA section filter is one or more of HEADER,CLASSES,TABLES,BLOCKS,ENTITIES,OBJECTS,ACDSDATA."
                       L"\nOptionally specify a single table type or block as TABLES(LINETYPE) or BLOCKS(\"blockname\").");
            std::wstring ask = L"\nEnter sections separated by a comma";
            if (!g_sections.empty())
                ask += L" <" + g_sections + L">";
            std::wstring typed(1024, L'\0');
            // Read directly instead of through Ask, which would upper-case the text; the filter
            // keeps its case as typed, block names included.
            if (acedGetString(0, (ask + L": ").c_str(), typed.data(), 1024) != RTNORM)
                return;
            typed.resize(wcslen(typed.c_str()));
            // A bare Enter keeps the remembered filter.
            if (!typed.empty())
                g_sections = typed;
            filter = g_sections;
        } else
            return;
        break;
    }
    std::wstring sections = kvlaunch::DxEditSections(filter, r12, csvOn);
    ExportForDesktopApp(false, false, 0, sections.c_str(), csvOn ? csv.GetString() : nullptr);
}

void cmdDXCOMPARE()
{
    // Flag 1 is the same value that the Compare answer gives in RunPatchCommand.
    ExportForDesktopApp(true, true, 1, nullptr, nullptr);
}

void cmdDXSESSION()
{
    // Without the previous save, the earlier side is the drawing's file on disk, so the comparison
    // shows what changed since it was last saved.
    ExportForDesktopApp(true, false, 0, nullptr, nullptr);
}

void cmdDXPATCH()
{
    ExportForDesktopApp(true, true, 0, nullptr, nullptr);
}

void cmdDXPATCHPrompt()
{
    RunPatchCommand();
}

void RunPatchCommand()
{
    std::wstring answer;
    if (!Ask(L"\nCreate a DWP patch for the current session, or previous save [Session/Previous] <Session>: ", 16,
             &answer))
        return;
    wchar_t letter = First(answer);
    if (letter != 0 && letter != L'S' && letter != L'P')
        return;
    bool previous = letter == L'P';
    // Checked before the remaining questions, so a drawing that cannot be compared stops here.
    // ExportForDesktopApp repeats the check.
    if (!SaveDrawingSnapshot(-1, false, previous, nullptr, false))
        return;
    // Bit 0 of the setting changes only the wording of the prompt; the D answer below is accepted
    // either way.
    bool details = (ReadSettingDword(L"KvDev") & 1) != 0;
    if (!Ask(details ? L"\nCreate a patch, commented compare patch, or specify details to compare [Patch/Compare/Detail] <Patch>: "
                     : L"\nCreate a patch or commented compare patch [Patch/Compare] <Patch>: ",
             1024, &answer))
        return;
    unsigned flags = First(answer) == L'C' ? 1 : 0;
    if (First(answer) == L'D') {
        if (!Ask(L"\nDetail level [All/Jetsam/Flotsam/Compare/Patch/Raw] <Patch>: ", 1024, &answer))
            return;
        // The detail letter is turned into flags before the next question, because that answer
        // overwrites this one. WithExclusion then builds on these flags.
        flags = kvlaunch::DetailPatchFlags(First(answer));
        if (!Ask(L"\nExcluded objects [Comment/Remove] <Remove>: ", 1024, &answer))
            return;
        flags = kvlaunch::WithExclusion(flags, First(answer));
    }
    ExportForDesktopApp(true, previous, flags, nullptr, nullptr);
}

void cmdDXCUSTOM()
{
    std::wstring answer;
    std::wstring prompt = std::wstring(L"\nEnter the object type Korvane reads [Custom/Proxy] <") +
                          (g_customObjects ? L"Custom" : L"Proxy") + L">: ";
    if (!Ask(prompt, 16, &answer))
        return;
    // Any other answer, a bare Enter included, keeps the current mode, and the message below then
    // restates it.
    if (First(answer) == L'C')
        g_customObjects = true;
    else if (First(answer) == L'P')
        g_customObjects = false;
    acutPrintf(g_customObjects ? L"\nIf DXF is supported by the object enabler, Korvane now reads custom objects. "
                                 L"Architecture, MEP, and Civil 3D objects are not supported."
                               : L"\nKorvane now reads AutoCAD core and proxy objects.");
}
