// CiMoxelMacroList: the user's 16 macros. An entry is a procedure name (a local macro: a procedure
// of the current script) or "name (path)" (a global macro: a procedure of that script file). The
// list lives in the user profile (section "Macro List", values "Macro1" ... "Macro16", a slot
// keeping its number), fills the Macro menu, and runs its entries through the script documents.
// The application's macro commands (Macros..., New Macro..., the menu items) are carried out here.
#pragma once

#include "kvafx.h"

class CiMoxelScriptEditorDoc;

// Command ids of the Macro menu.
#define ID_MACRO_MACROS 41056
#define ID_MACRO_NEW 41075
#ifndef ID_MACRO_FIRST
#define ID_MACRO_FIRST 41488
#define ID_MACRO_LAST 41503
#endif

class CiMoxelMacroList {
public:
    enum { nMacros = 16 };

    CiMoxelMacroList();

    CString m_aEntries[nMacros]; // empty: a free slot
    CString m_strSection;        // "Macro List"
    CString m_strEntryFormat;    // "Macro%d"

    // Rewrites an entry equal to it (any case) in place, else takes the first free slot; false
    // (dropped) when every slot is taken.
    BOOL Add(LPCWSTR lpszEntry);
    void Remove(int nIndex);
    void ReadList();
    void WriteList();
    // On the first macro item's update: rebuilds the Macro menu's items at its place. Another
    // item's update (outside that menu) is enabled as its menu item would be.
    void UpdateMenu(CCmdUI* pCmdUI);

    // "name (file)": the name is the text before the first " (", the file what lies between it and
    // the last character.
    static CString MacroEntryName(LPCWSTR lpszEntry);
    static CString MacroEntryFile(LPCWSTR lpszEntry);
    static CString MakeGlobalMacroEntry(LPCWSTR lpszName, LPCWSTR lpszFile);
    // A menu item's text: the accelerator prefix of position n (from 1) and the entry, "&" doubled.
    static CString MenuItemText(int n, LPCWSTR lpszEntry);
    // A name the New Macro dialog accepts: not empty, not "Formula" or "Main", no blank.
    static BOOL IsValidNewMacroName(LPCWSTR lpszName);
    // The body of a new macro procedure in the language.
    static CString NewMacroBody(LPCWSTR lpszName, BOOL bJavaScript);

    // The application's commands.
    // Runs an entry: a global one in its script file, a local one in the active script or grid;
    // with neither it is stored as the application's pending procedure.
    void RunMacroEntry(LPCWSTR lpszEntry);
    void OnMacro(UINT nID);
    void OnMacros();
    void OnNewMacro();
    void OnUpdateMacros(CCmdUI* pCmdUI);
    void OnUpdateNewMacro(CCmdUI* pCmdUI);

protected:
    // The active script editor document, or the active grid's formula script.
    CiMoxelScriptEditorDoc* CurrentScript(bool bCreate);
    // The script's procedure names of "(General)" without the reserved ones.
    static void ListProcedures(CiMoxelScriptEditorDoc* pDoc, CStringArray& aNames);
    // Shows the procedure of "(General)" in the script's first view and focuses it.
    static BOOL ShowProcedure(CiMoxelScriptEditorDoc* pDoc, LPCWSTR lpszName);
    // The number of menu items this list inserted last (removed before the next rebuild).
    int m_nMenuItems = 0;
};
