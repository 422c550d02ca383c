// CiMoxelAgentLoader: finds, checks and loads the agent modules ("*.ULK") of an agents folder and
// makes one object of each agent class they bring. Every refusal is one message box and skips the
// module (or the agent); only a module that damages the class registry ends the program.
#pragma once

#include "kvafx.h"

class CiMoxelAgent;

class CiMoxelAgentLoader {
public:
    // The program's API version; a module is accepted when its "AgentApiVersion" reads as 3.
    static constexpr const wchar_t* apiVersion = L"3.0";
    // Per-user approval of agent folders outside the install folder: profile section and entry,
    // a list of folders separated by ";".
    static constexpr const wchar_t* approvalSection = L"Agents";
    static constexpr const wchar_t* approvalEntry = L"ApprovedFolders";

    // Reads "\StringFileInfo\040904b0\AgentApiVersion" and the debug flag of a module file; false
    // when the file has no readable version resource.
    static bool ReadVersion(const CString& path, CString* apiVersionText, bool* debug);
    // The path with links and relative parts resolved (as the file system names it); the path
    // itself when it cannot be opened.
    static CString RealPath(const CString& path);
    // The install folder's agents folder: the running program's folder + "Agent".
    static CString InstallAgentFolder();
    // True when modules in the folder may be loaded: it is the install folder's agents folder, or
    // the user approved it (compared after resolving, ignoring case and a trailing backslash).
    static bool IsFolderTrusted(const CString& folder);

    // Checks and loads every "*.ULK" of the folder; the loaded modules are added to `modules`.
    static void LoadModules(const CString& folder, CArray<HINSTANCE, HINSTANCE>& modules);
    // One object of each agent class of the given modules, added at the head of the list in
    // collection order (the program's own classes first, then each module's). A class of the
    // program itself or of any module that was not loaded from an agents folder is reported and
    // not used.
    static void CreateAgents(const CArray<HINSTANCE, HINSTANCE>& modules, CObList& agents);
};
