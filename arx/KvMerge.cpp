// The merge commands: KVMERGE and -KVMERGE (passes and options asked), DXIMPORT and its alias CSVIN
// (append only), KVMERGEAPP (the merge handed to the desktop program), and the patch-file prompt.
#include "KvMerge.h"
#include "KvCommands.h"
#include "KvDrawingState.h"
#include "KvLaunch.h"
#include "KvLaunchLine.h"
#include "KvPatchMerge.h"
#include "rb.h"
#include "aced.h"

namespace {

// Kept while the plug-in is loaded; offered as the default of the next command-line prompt.
CString g_lastPatchFile;

constexpr size_t kAnswerLength = 260; // a path of at most 259 characters

// The drawing's folder and full path, for the defaults of the prompts (an untitled drawing has
// them too).
void drawingPath(CString& folder, CString& full)
{
    std::wstring dir, path;
    bool untitled = false;
    GetCurrentDrawingPath(&dir, nullptr, nullptr, &path, false, &untitled);
    folder = dir.c_str();
    full = path.c_str();
}

CString withExtension(const CString& path, const wchar_t* extension)
{
    int dot = path.ReverseFind(L'.');
    int slash = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
    return (dot > slash ? path.Left(dot) : path) + extension;
}

bool fileDialog(CString& file, bool csv, const CString& folder, const CString& full)
{
    if (csv) {
        CFileDialog dialog(FALSE, L"csv", withExtension(full, L".csv"), OFN_OVERWRITEPROMPT,
                           L"Comma separated values (*.csv)|*.csv||", nullptr, 0, TRUE);
        if (dialog.DoModal() != IDOK) return false;
        file = dialog.GetPathName();
        return true;
    }
    CFileDialog dialog(TRUE, L"dwp", folder + L"*.dwp", OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                       L"Drawing patch (*.dwp)|*.dwp||", nullptr, 0, TRUE);
    if (dialog.DoModal() != IDOK) return false;
    file = dialog.GetPathName();
    g_lastPatchFile = file;
    return true;
}

// Asks for the passes and options; false when the prompt was cancelled.
bool askMergeOptions(unsigned& options)
{
    options = 0;
    CString prompt = L"\nEnter merge options or import [Import/Merge/Update/Delete/Entities/dryRun/Select] <Merge>: ";
    for (;;) {
        wchar_t answer[kAnswerLength] = L"";
        if (acedGetString(0, prompt, answer, kAnswerLength) != RTNORM) return false;
        switch (towupper(answer[0])) {
        case L'I': options |= kMergeAppend; return true;
        case L'M': case 0: options |= kMergeAll; return true;
        case L'U': options |= kMergeUpdate; return true;
        case L'D': options |= kMergeDelete; return true;
        case L'R':
            options |= kMergeDryRun;
            acutPrintf(L"\nList (dry run).\nPatch objects are listed, but the drawing is not modified.");
            break;
        case L'E':
            options |= kMergeEntitiesOnly;
            acutPrintf(L"\nEntities-only.\nTables are not modified. ");
            break;
        case L'S':
            options |= kMergeSelect;
            acutPrintf(L"\nSelection enabled.\nAppended and updated entities are selected. For a dry run, updated and "
                       L"deleted entites are selected. ");
            break;
        default: acutPrintf(L"\nInvalid option keyword."); break;
        }
        prompt.Format(L"\nEnter merge options or import [Import/Merge/Update/Delete%s%s%s] <Merge>: ",
                      (options & kMergeDryRun) ? L"" : L"/dryRun", (options & kMergeEntitiesOnly) ? L"" : L"/Entities",
                      (options & kMergeSelect) ? L"" : L"/Select");
    }
}

void RunMergeCommand(bool commandLine)
{
    CString file;
    if (!PromptPatchFile(file, commandLine, L"dwp")) return;
    acutPrintf(L"\nMerging from DWP drawing patch: %s", file.GetString());
    acutPrintf(L"\nImport does not require a common version history. Merge, Update, and Delete options require "
               L"that the DWP patch base is a previous version of the current drawing.\n");
    unsigned options = 0;
    if (!askMergeOptions(options)) return;
    MergeDrawingPatch(options, file);
}

} // namespace

bool PromptPatchFile(CString& file, bool commandLine, const wchar_t* mode)
{
    bool csv = mode && wcscmp(mode, L"c") == 0;
    CString folder, full;
    drawingPath(folder, full);
    if (commandLine) {
        CString prompt = L"\nEnter drawing patch filename ";
        CString fallback = csv ? withExtension(full, L".csv") : CString();
        if (csv) prompt = L"\nEnter CSV filename <" + fallback + L">";
        else if (!g_lastPatchFile.IsEmpty()) prompt += L"<" + g_lastPatchFile + L">";
        prompt += L": ";
        wchar_t answer[kAnswerLength] = L"";
        int status = acedGetString(1, prompt, answer, kAnswerLength);
        if (status == RTINPUTTRUNCATED) {
            // A cut name could name another file: refused.
            acutPrintf(L"\nThe file name is longer than %d characters.", (int)kAnswerLength - 1);
            return false;
        }
        CString typed = status == RTNORM ? answer : L"";
        if (csv && typed.IsEmpty()) typed = fallback;
        bool toDialog = !typed.IsEmpty() && (typed[0] == L'~' || typed[0] == L' ');
        if (!csv && typed.IsEmpty()) {
            if (g_lastPatchFile.IsEmpty()) toDialog = true;
            else typed = g_lastPatchFile;
        }
        if (!toDialog) {
            if (!csv) g_lastPatchFile = typed;
            file = typed;
            return true;
        }
    }
    return fileDialog(file, csv, folder, full);
}

void cmdKVMERGE() { RunMergeCommand(false); }

void cmdKVMERGEPrompt() { RunMergeCommand(true); }

// DXIMPORT: a DWP patch's objects appended to the drawing.
void cmdDXIMPORT()
{
    CString file;
    if (PromptPatchFile(file, false, L"dwp")) MergeDrawingPatch(kMergeAppend, file);
}

// CSVIN is DXIMPORT under an older name; its name suggests a CSV file, so it says what it reads.
void cmdCSVIN()
{
    acutPrintf(L"\nCSVIN imports the objects of a DWP drawing patch, as DXIMPORT does; it does not read a CSV file.");
    cmdDXIMPORT();
}

// The drawing closed and handed to the desktop program with the patch, which merges them into a new
// merged grid document.
void cmdKVMERGEAPP()
{
    acutPrintf(L"\nSelect a DWP drawing patch that was created from a previous version of the current drawing. "
               L"Unless previously resolved in the patch, merge conflicts are ignored.");
    CString patch;
    if (!PromptPatchFile(patch, false, L"dwp") || !SaveDrawingSnapshot(0, true, false, nullptr, false)) return;
    std::wstring drawing;
    GetCurrentDrawingPath(nullptr, nullptr, nullptr, &drawing, false, nullptr);
    // The close is queued (it runs once this command has ended) only after the program started:
    // a failed start leaves the drawing open.
    if (LaunchDesktopApp(kvlaunch::MergeAppArgs(drawing, patch.GetString()))) CloseCurrentDrawing();
}
