// Entity access at the level of DXF groups, selection sets and the objects a module opens by id.
// A chain is a list of result buffers in AutoCAD's layout: the next pointer, a 16-bit type (a DXF
// group code, or a result type from 5000) and a 24-byte value. The stand-in's values by group:
// text (0-9, 100-105, 300-309, 410-419, 430-439, 470-479, 999, 1000-1003), 3-D point (10-37 with
// their Y and Z in one item, 110-139, 210-239, 1010-1013), real (38-59, 140-149, 460-469,
// 1040-1042), 16-bit (60-79, 170-179, 270-299, 370-389, 400-409, 1070), 32-bit (90-99, 420-429,
// 440-459, 1071), 64-bit (160-169), binary (310-319, 1004), object reference as a 64-bit handle
// (-1, -2, 320-369, 390-399, 480-481; 5, 105 and 1005 are handle text). The type item is group 0
// (group 5020 is accepted in its place). Chains the runtime hands out are freed with acutRelRb; it
// reads the caller's chains and never keeps or frees them.
#pragma once

#include <cstdint>
#include "acdb.h"
#include "aced.h"

struct resbuf; // the caller's own declaration has the layout above

// An entity name: [0] the object's handle; a selection set name: [0] its number, [1] its mark.
typedef long long ads_name[2];

// Result codes and types beyond those of the command line (aced.h).
constexpr int RTKWORD = -5005;
#if !defined(KV_SHARED_STATIC) && !defined(KVLIB_BUILD)
constexpr int RTDXF0 = 5020;
#endif

// Makes an object from a chain: an entity in the current space (model space), or in the block
// definition that a BLOCK chain opened (until its ENDBLK); a symbol-table record; a VERTEX, ATTRIB or
// SEQEND after the POLYLINE or INSERT (66 = 1) it belongs to. A free handle in group 5 is kept, else
// the next one from the seed. RTNORM; RTKWORD when an ENDBLK completes an anonymous ("*") block;
// RTREJ for a chain without a known type or out of its place (ENDBLK without BLOCK, a table record
// whose name exists) and when the seed has no handle left (FFFFFFFFFFFFFFFF); RTERROR without a
// working database.
KV_ACAPI int acdbEntMake(const resbuf* chain);
// Replaces the object named by group -1 with the chain (its handle and owner kept). RTNORM, RTERROR,
// or RTREJ for an entity on a locked layer (flag 4 of its LAYER's group 70).
KV_ACAPI int acdbEntMod(const resbuf* chain);
// Erases an entity (with the sub-entities of a complex one); RTERROR for an unknown name or an object
// that is not an entity, RTREJ for an entity on a locked layer.
KV_ACAPI int acdbEntDel(const ads_name entity);
// The object's chain (group -1 its name, 0 its type, then its groups as held), or null.
KV_ACAPI resbuf* acdbEntGet(const ads_name entity);
// The last main entity of the drawing (not a VERTEX, ATTRIB or SEQEND); RTNORM or RTERROR.
KV_ACAPI int acdbEntLast(ads_name entity);
// The object of a hexadecimal handle; RTNORM or RTERROR (no such object, or erased).
KV_ACAPI int acdbHandEnt(const wchar_t* handle, ads_name entity);
// The record of a symbol table ("LAYER", "BLOCK", ...) by name, case-blind, as a chain; null when
// absent. next is not used.
KV_ACAPI resbuf* acdbTblSearch(const wchar_t* table, const wchar_t* name, int next);
KV_ACAPI int acdbGetObjectId(AcDbObjectId& id, const ads_name entity);
KV_ACAPI int acdbGetAdsName(ads_name entity, AcDbObjectId id);
// Frees a chain the runtime handed out (and the texts and bytes it holds).
KV_ACAPI int acutRelRb(resbuf* chain);

// With neither entity nor set: a new empty set in result. Else adds the entity to the set (result
// names the set). RTNORM or RTERROR.
KV_ACAPI int acedSSAdd(const ads_name entity, const ads_name set, ads_name result);
KV_ACAPI int acedSSLength(const ads_name set, int32_t* length);
KV_ACAPI int acedSSName(const ads_name set, int32_t index, ads_name entity);
KV_ACAPI int acedSSFree(const ads_name set);
