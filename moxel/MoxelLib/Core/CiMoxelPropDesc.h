// Property-descriptor tables of columns and grids (code, name, flag; each table ends with code 0),
// the formula kinds, and the script editor's font.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

class KVLIB_API CiMoxelPropDesc {
public:
    enum eFlag : int {
        eFlagPlain = 0,
        eFlagNoScript = 1,   // never recorded as a script statement
        eFlagColor = 2,      // a colour value
        eFlagHex = 4,        // a value recorded in hexadecimal
        eFlagIndex = 8,      // an index attribute of a data column
        eFlagDataSource = 16, // a data-source attribute of a data column
    };

    // The name of the first row whose code equals code or, with bitMatch, shares a bit with it; empty
    // when none; NULL for a NULL table.
    static const wchar_t* Desc(const CiMoxelPropDesc* table, int code, bool bitMatch = false);
    // The flag of the row with that code; 0 when none.
    static int Flag(const CiMoxelPropDesc* table, int code);
    // The code of the row whose name equals name ignoring case; 0 when none.
    static int Key(const CiMoxelPropDesc* table, const wchar_t* name);

    int m_nCode;            // the property's group code in a property row table
    const wchar_t* m_pszName;
    int m_eFlag;
};

class KVLIB_API CiMoxelFormulaInfo {
public:
    const wchar_t* m_pszName;
    int m_nType;

    static const wchar_t* skReservedGlobal; // "'$Global"
    static const wchar_t* skReservedColumn; // "'$Column"
    static const wchar_t* skReservedCell;   // "'$Cell"
};

namespace Moxel {
enum eFormulaType : int {
    eFormulaUnknown = -1,
    eFormulaNone = 0,
    eFormulaGlobal = 1,
    eFormulaColumn = 2,
    eFormulaCell = 3,
    eFormulaEval = 4,
};
// The properties of a grid column and of a grid.
extern KVLIB_API const CiMoxelPropDesc apdColumn[];
extern KVLIB_API const CiMoxelPropDesc apdGrid[];
} // namespace Moxel

// The formula kinds with their display names, ended by a row with a NULL name.
extern KVLIB_API const CiMoxelFormulaInfo grFormulaInfo[];

// The formula type of a display name (-1 for any other text) and the display name of a type (NULL).
KVLIB_API int gMoxelFormulaInfoType(const wchar_t* name);
KVLIB_API const wchar_t* gMoxelFormulaInfoType(int type);
// 1, 2 or 3 for exactly "'$Global", "'$Column", "'$Cell"; 4 (Eval) otherwise.
KVLIB_API int gMoxelFormulaInfoReservedType(const wchar_t* text);
// The reserved name of types 1 to 3; NULL otherwise.
KVLIB_API const wchar_t* gMoxelFormulaInfoReservedType(int type);
// The script editor's font as "%s,%d" (face, height): the profile value "Font" of "ScriptEditor", or
// Consolas at -13 pixels (-20 when that is 8 points or less on this screen).
KVLIB_API CString gMoxelFontFH();
