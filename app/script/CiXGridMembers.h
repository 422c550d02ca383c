// The grid members that the Grid object (CiXGrid) and a grid document (IBrevantaGridDoc, the grid
// documents' dispatch map) both answer, written once with the ids of the type library: each of the two
// maps expands this list with its own class and member functions, so that a member cannot take one
// id in one map and another in the other, nor move when an entry is added to either.
//
// Each entry names the member, its id, then the Grid object's functions and the grid document's:
//   PROP(cls, name, id, objectGet, objectSet, documentGet, documentSet, type)
//   PARAM(cls, name, id, objectGet, objectSet, documentGet, documentSet, type, parameters)
//   FUNC(cls, name, id, objectFunction, documentFunction, result, parameters)
#pragma once

#include "kvafx.h"

#define KV_GRID_DISPATCH_MEMBERS(cls, PROP, PARAM, FUNC)                                                           \
    PROP(cls, "NumRows", 1, GetNumRows, SetNumRows, GetNumRows, SetNumRows, VT_I4)                                 \
    PROP(cls, "NumCols", 2, GetNumCols, SetNumCols, GetNumCols, SetNumCols, VT_I4)                                 \
    FUNC(cls, "DataRead", 3, DataRead, DataRead, VT_BOOL, VTS_VARIANT)                                             \
    FUNC(cls, "DataWrite", 4, DataWrite, DataWrite, VT_EMPTY, VTS_VARIANT)                                         \
    PARAM(cls, "Cell", 5, GetCell, SetCell, GetCell, SetCell, VT_VARIANT, VTS_VARIANT VTS_I4)                      \
    FUNC(cls, "CellText", 6, CellText, DispCellText, VT_BSTR, VTS_VARIANT VTS_I4)                                  \
    FUNC(cls, "CellProperties", 7, CellProperties, GetCellProperties, VT_DISPATCH, VTS_VARIANT VTS_I4)             \
    PROP(cls, "Columns", 8, GetColumns, SetNotSupported, GetColumns, SetNotSupported, VT_DISPATCH)                 \
    PROP(cls, "Rows", 9, GetRows, SetNotSupported, GetRows, SetNotSupported, VT_DISPATCH)                          \
    FUNC(cls, "Refresh", 10, Refresh, Refresh, VT_EMPTY, VTS_NONE)                                                 \
    PROP(cls, "Properties", 11, GetProperties, SetProperties, GetProperties, SetNotSupported, VT_DISPATCH)         \
    PROP(cls, "CurrentRow", 12, GetCurrentRow, SetCurrentRow, GetCurrentRow, SetCurrentRow, VT_I4)                 \
    PROP(cls, "CurrentCol", 13, GetCurrentCol, SetCurrentCol, GetCurrentCol, SetCurrentCol, VT_I4)                 \
    FUNC(cls, "Sort", 14, Sort, Sort, VT_EMPTY, VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT)                   \
    FUNC(cls, "Group", 15, Group, Collate, VT_EMPTY, VTS_VARIANT VTS_VARIANT VTS_VARIANT)                           \
    FUNC(cls, "Join", 16, Join, Join, VT_EMPTY,                                                                    \
         VTS_BSTR VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT)  \
    PROP(cls, "LinkProperties", 17, GetLinkProperties, SetLinkProperties, GetLinkProperties, SetLinkProperties,    \
         VT_DISPATCH)                                                                                              \
    PROP(cls, "TableProperties", 18, GetTableProperties, SetTableProperties, GetTableProperties,                   \
         SetTableProperties, VT_DISPATCH)                                                                          \
    FUNC(cls, "Copy", 19, Copy, Copy, VT_EMPTY,                                                                    \
         VTS_BSTR VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT)                         \
    FUNC(cls, "Filter", 20, Filter, Filter, VT_EMPTY, VTS_VARIANT VTS_BSTR VTS_VARIANT VTS_VARIANT VTS_VARIANT)

// The Grid object's entries of the list.
#define KV_GRID_OBJECT_PROP(cls, name, id, get, set, documentGet, documentSet, type) \
    DISP_PROPERTY_EX_ID(cls, name, id, get, set, type)
#define KV_GRID_OBJECT_PARAM(cls, name, id, get, set, documentGet, documentSet, type, parameters) \
    DISP_PROPERTY_PARAM_ID(cls, name, id, get, set, type, parameters)
#define KV_GRID_OBJECT_FUNC(cls, name, id, function, documentFunction, result, parameters) \
    DISP_FUNCTION_ID(cls, name, id, function, result, parameters)
#define KV_GRID_OBJECT_DISPATCH_MEMBERS(cls) \
    KV_GRID_DISPATCH_MEMBERS(cls, KV_GRID_OBJECT_PROP, KV_GRID_OBJECT_PARAM, KV_GRID_OBJECT_FUNC)

// A grid document's entries of the list.
#define KV_GRID_DOCUMENT_PROP(cls, name, id, objectGet, objectSet, get, set, type) \
    DISP_PROPERTY_EX_ID(cls, name, id, get, set, type)
#define KV_GRID_DOCUMENT_PARAM(cls, name, id, objectGet, objectSet, get, set, type, parameters) \
    DISP_PROPERTY_PARAM_ID(cls, name, id, get, set, type, parameters)
#define KV_GRID_DOCUMENT_FUNC(cls, name, id, objectFunction, function, result, parameters) \
    DISP_FUNCTION_ID(cls, name, id, function, result, parameters)
#define KV_GRID_DOCUMENT_DISPATCH_MEMBERS(cls) \
    KV_GRID_DISPATCH_MEMBERS(cls, KV_GRID_DOCUMENT_PROP, KV_GRID_DOCUMENT_PARAM, KV_GRID_DOCUMENT_FUNC)
