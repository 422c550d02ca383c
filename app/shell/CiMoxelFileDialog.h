// The file dialogs of the shell: CiMoxelFileDialog, the document manager's open and save dialog, and
// CiMoxelAgentFileDialog, which asks for a data file to open or create with a filter built from the
// agents' file types and reports which filter entry (agent and extension) the user chose.
#pragma once

#include "kvafx.h"

class CiMoxelFileDialog : public CFileDialog {
    DECLARE_DYNAMIC(CiMoxelFileDialog)
public:
    explicit CiMoxelFileDialog(BOOL bOpenFileDialog, LPCWSTR lpszDefExt = nullptr, LPCWSTR lpszFileName = nullptr,
                               DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR lpszFilter = nullptr,
                               CWnd* pParentWnd = nullptr);

    // Never starts inside a hidden ".dx" working folder; a URL typed as the file name comes back as
    // typed, without the folder the dialog put before it.
    INT_PTR DoModal() override;

    CString m_strFolder; // the folder when the user confirmed

    // The folder to start in instead of `folder`: the part before "\.dx\" when it has one.
    static CString StartFolder(const CString& folder);
    // A chosen path holding "://" is a URL the dialog prefixed with its folder: the typed URL.
    static CString TypedUrl(const CString& path, const CString& folder);

protected:
    BOOL OnFileNameOK() override;
};

class CiMoxelAgentFileDialog : public CFileDialog {
    DECLARE_DYNAMIC(CiMoxelAgentFileDialog)
public:
    explicit CiMoxelAgentFileDialog(BOOL bOpenFileDialog, LPCWSTR lpszDefExt = nullptr,
                                    LPCWSTR lpszFileName = nullptr,
                                    DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                                    LPCWSTR lpszFilter = nullptr, CWnd* pParentWnd = nullptr);

    // OK with an empty path (a name the dialog did not validate): the stored name becomes the path.
    INT_PTR DoModal() override;

    CString m_strFolder;   // the folder when the user confirmed
    CString m_strFileName; // the file name when the user confirmed

    // Asks for a data file of the type word's agents. path null: no dialog, the outputs are filled
    // from the filter alone and the result says whether the type has a title. type in/out: the
    // chosen entry's pattern ("*.ext"); agentName: the chosen entry's agent class name.
    static bool AgentOpenFileDialog(CString* path, CString* type, CString* agentName, const wchar_t* typeWord,
                                    CString* title);
    // Asks for a new data file of the type word (save dialog, "new.<type>"); the path comes back in
    // lower case.
    static bool AgentNewFileDialog(CString* path, CString* extension, CString* agentName, const wchar_t* typeWord);

    // The chosen entry's outputs: entry (1-based) of the parallel lists; "*.*" becomes the default
    // pattern ("*." + the first entry's extension when a type word was given).
    static void ChosenEntry(int entry, const CStringArray& extensions, const CStringArray& agentNames,
                            bool typeWordGiven, CString* pattern, CString* agentName);

protected:
    BOOL OnFileNameOK() override;
    void OnTypeChange() override;
};
