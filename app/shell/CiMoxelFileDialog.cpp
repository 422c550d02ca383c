// The shell's file dialogs.
#include "CiMoxelFileDialog.h"
#include "CiMoxelApp.h"
#include "CiDxRepo.h"

IMPLEMENT_DYNAMIC(CiMoxelFileDialog, CFileDialog)
IMPLEMENT_DYNAMIC(CiMoxelAgentFileDialog, CFileDialog)

namespace {

// The folder part of a path (without the trailing backslash), or empty for a bare name.
CString dialogFolderOf(const CString& path)
{
    // The test is above 0, not 0, so a path whose only backslash is its first character, such as
    // "\a.qvt", counts as having no folder.
    int slash = path.ReverseFind(L'\\');
    return slash > 0 ? path.Left(slash) : CString();
}

CString dialogNameOf(const CString& path)
{
    // For a bare name ReverseFind gives -1, so Mid starts at 0 and returns the whole text.
    return path.Mid(path.ReverseFind(L'\\') + 1);
}

// Replaces the path the dialog holds in m_ofn.lpstrFile, which is both its input before the
// platform call and its result after it.
void setFileBuffer(CFileDialog& dlg, const CString& text)
{
    DWORD size = dlg.m_ofn.nMaxFile ? dlg.m_ofn.nMaxFile : (DWORD)MAX_PATH;
    // wcsncpy writes no terminator when the text fills the count, so the last character is set to
    // null separately; a longer text is cut to size - 1 characters.
    wcsncpy(dlg.m_ofn.lpstrFile, text.GetString(), size - 1);
    dlg.m_ofn.lpstrFile[size - 1] = 0;
}

} // namespace

// ---- CiMoxelFileDialog -----------------------------------------------------------------------

CiMoxelFileDialog::CiMoxelFileDialog(BOOL bOpenFileDialog, LPCWSTR lpszDefExt, LPCWSTR lpszFileName, DWORD dwFlags,
                                     LPCWSTR lpszFilter, CWnd* pParentWnd)
    : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd)
{
}

CString CiMoxelFileDialog::StartFolder(const CString& folder)
{
    // Both texts are compared in upper case, and the probe gets a closing backslash so that the
    // working folder itself matches as well as a folder below it. With ".dx" as dxdir,
    // "C:\work\.dx" is probed as "C:\WORK\.DX\", the marker is found at 7, and Left(7) gives
    // "C:\work".
    CString marker = CString(L"\\") + CiDxRepo::dxdir + L"\\";
    CString probe = folder;
    if (probe.Right(1) != L"\\")
        probe += L"\\";
    CString upper = probe;
    upper.MakeUpper();
    marker.MakeUpper();
    int at = upper.Find(marker);
    // The first match counts, so with nested working folders the result lies outside the outermost
    // one. The cut is made in the caller's text, which keeps its case.
    return at < 0 ? folder : folder.Left(at);
}

CString CiMoxelFileDialog::TypedUrl(const CString& path, const CString& folder)
{
    if (path.Find(L"://") < 0)
        return path;
    return path.Mid(folder.GetLength() + 1);
}

BOOL CiMoxelFileDialog::OnFileNameOK()
{
    // The folder has to be read while the dialog window still exists; DoModal needs it after the
    // window has closed, to strip it from a typed URL.
    m_strFolder = GetFolderPath();
    return CFileDialog::OnFileNameOK();
}

INT_PTR CiMoxelFileDialog::DoModal()
{
    // The dialog starts in the file name's folder, else in the initial folder, else in the current one.
    CString name(m_ofn.lpstrFile ? m_ofn.lpstrFile : L"");
    CString start = dialogFolderOf(name);
    bool fromName = !start.IsEmpty();
    if (!fromName && m_ofn.lpstrInitialDir)
        start = m_ofn.lpstrInitialDir;
    // The current folder serves only the working folder test here. Unless that test redirects the
    // start, m_ofn keeps what the caller set.
    if (start.IsEmpty()) {
        wchar_t current[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, current);
        start = current;
    }
    CString outside = StartFolder(start);
    CString initialDir; // must outlive the platform call
    // m_strFolder is filled once the user has confirmed, so the redirection applies only while
    // this object has no confirmed folder yet.
    if (m_strFolder.IsEmpty() && outside != start) {
        // A working folder is the engine's, not the user's: start in the folder that holds it.
        initialDir = outside;
        m_ofn.lpstrInitialDir = initialDir.GetString();
        // A folder in the file name would take precedence over lpstrInitialDir, so only the bare
        // name is left in the buffer.
        if (fromName)
            setFileBuffer(*this, dialogNameOf(name));
    }
    INT_PTR result = CFileDialog::DoModal();
    if (result == IDOK) {
        CString chosen(m_ofn.lpstrFile);
        if (chosen.Find(L"://") >= 0)
            setFileBuffer(*this, TypedUrl(chosen, m_strFolder));
    }
    return result;
}

// ---- CiMoxelAgentFileDialog ------------------------------------------------------------------

CiMoxelAgentFileDialog::CiMoxelAgentFileDialog(BOOL bOpenFileDialog, LPCWSTR lpszDefExt, LPCWSTR lpszFileName,
                                               DWORD dwFlags, LPCWSTR lpszFilter, CWnd* pParentWnd)
    : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd)
{
}

BOOL CiMoxelAgentFileDialog::OnFileNameOK()
{
    // Name and folder are kept while the window can still be asked; DoModal falls back on the name
    // when the platform returns an empty path.
    m_strFileName = GetFileName();
    m_strFolder = GetFolderPath();
    return CFileDialog::OnFileNameOK();
}

void CiMoxelAgentFileDialog::OnTypeChange()
{
    // Another type may name a source that is not a file (a connection text): let it through.
    m_ofn.Flags |= OFN_NOVALIDATE;
}

INT_PTR CiMoxelAgentFileDialog::DoModal()
{
    INT_PTR result = CFileDialog::DoModal();
    if (result == IDOK && (!m_ofn.lpstrFile || !m_ofn.lpstrFile[0])) {
        setFileBuffer(*this, m_strFileName);
        // The name now stands alone as the path, for example a connection text, so no folder
        // belongs to it.
        m_strFolder.Empty();
    }
    return result;
}

void CiMoxelAgentFileDialog::ChosenEntry(int entry, const CStringArray& extensions, const CStringArray& agentNames,
                                         bool typeWordGiven, CString* pattern, CString* agentName)
{
    // With no entries, or an entry out of range, the outputs keep what the caller put in them.
    // Either output pointer may be null.
    if (extensions.GetSize() == 0)
        return;
    CString defaultPattern = typeWordGiven ? L"*." + extensions[0] : CString();
    if (entry < 1 || entry > extensions.GetSize())
        return;
    CString chosen = L"*." + extensions[entry - 1];
    // With the extensions "mdb" and "*", entry 2 makes "*.*", which is replaced by "*.mdb" when a
    // type word was given and by an empty pattern otherwise. Entry 1 gives "*.mdb" in both cases.
    if (pattern)
        *pattern = chosen == L"*.*" ? defaultPattern : chosen;
    // The agent list may be shorter than the extension list; an entry beyond its end leaves the
    // agent name unchanged.
    if (agentName && entry <= agentNames.GetSize())
        *agentName = agentNames[entry - 1];
}

namespace {

// The agents' filter for a type word, with the extension and agent of each entry.
struct AgentFilter {
    CString filter;
    // Parallel to agentNames and in the order of the filter's entries: the dialog's 1-based filter
    // index less 1 selects from both.
    CStringArray extensions;
    CStringArray agentNames;
    CString title;
    CString defaultType;
};

void buildAgentFilter(const CString& typeWord, AgentFilter& f)
{
    CiMoxelApp* app = CiMoxelApp::Get();
    // Without the application the filter stays empty after the message. The callers carry on with
    // it, and ChosenEntry then leaves their outputs alone.
    if (!app) {
        AfxMessageBox(L"The agents' file types are not available: the program is not running.", MB_ICONERROR);
        return;
    }
    f.filter = app->BuildFileDialogFilter(false, &f.extensions, &f.agentNames, nullptr,
                                          typeWord.IsEmpty() ? nullptr : typeWord.GetString(), &f.title,
                                          &f.defaultType);
}

} // namespace

bool CiMoxelAgentFileDialog::AgentOpenFileDialog(CString* path, CString* type, CString* agentName,
                                                 const wchar_t* typeWord, CString* title)
{
    CString word(typeWord ? typeWord : L"");
    // The agents are looked up under "ACCESS", while the caller's type is set to "MDB" before any
    // dialog, so it stays set even when the user cancels.
    if (word.CompareNoCase(L"MDB") == 0) {
        word = L"ACCESS";
        if (type)
            *type = L"MDB";
    }
    AgentFilter f;
    buildAgentFilter(word, f);
    if (title)
        *title = f.title;

    if (!path) {
        // Only an empty type is filled in, so the "MDB" set above is not overwritten with the
        // lookup word "ACCESS".
        if (type && type->IsEmpty())
            *type = word;
        if (agentName && f.agentNames.GetSize() > 0)
            *agentName = f.agentNames[0];
        return !f.title.IsEmpty();
    }

    CiMoxelAgentFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, f.filter);
    // The dialog structure holds only a pointer to this text, so the string has to live until
    // DoModal returns.
    CString caption = L"Open: " + f.title;
    if (!f.title.IsEmpty())
        dlg.m_ofn.lpstrTitle = caption.GetString();
    if (dlg.DoModal() != IDOK)
        return false;
    *path = dlg.m_ofn.lpstrFile;
    ChosenEntry((int)dlg.m_ofn.nFilterIndex, f.extensions, f.agentNames, !word.IsEmpty(), type, agentName);
    return true;
}

bool CiMoxelAgentFileDialog::AgentNewFileDialog(CString* path, CString* extension, CString* agentName,
                                                const wchar_t* typeWord)
{
    CString word(typeWord ? typeWord : L"");
    // The lower-case word is also the dialog's default extension. For "MDB" only the filter lookup
    // changes to "ACCESS"; the extension stays "mdb".
    word.MakeLower();
    AgentFilter f;
    buildAgentFilter(word.CompareNoCase(L"MDB") == 0 ? CString(L"ACCESS") : word, f);

    CiMoxelAgentFileDialog dlg(FALSE, word, L"new", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, f.filter);
    CString caption = L"New: " + f.title;
    if (!f.title.IsEmpty())
        dlg.m_ofn.lpstrTitle = caption.GetString();
    if (dlg.DoModal() != IDOK)
        return false;
    CString chosen(dlg.m_ofn.lpstrFile);
    chosen.MakeLower();
    if (path)
        *path = chosen;
    ChosenEntry((int)dlg.m_ofn.nFilterIndex, f.extensions, f.agentNames, !word.IsEmpty(), extension, agentName);
    return true;
}
