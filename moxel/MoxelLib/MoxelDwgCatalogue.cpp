/*
 * Looks up a DXF record type name in a fixed table and returns the row that describes it. A small
 * cache stands before the linear search: the slot that hit last is tried first, then the other
 * slots, and a miss searches the table and overwrites the slots in turn. The cache is global state
 * shared by both entry points, while the rows are constant, so a returned pointer stays valid for
 * the life of the module. A type that the table lacks gives the terminating row rather than null,
 * so callers read its fields without a check. The table question is answered from the kind of the
 * row found.
 */
#include "MoxelDwgCatalogue.h"

#include <cwchar>

namespace {

// In catalogue order; the terminating row ends it.
const entity_info g_catalogue[] = {
    {L"APPID", L"AcDbRegAppTableRecord", 5, 0x01},
    {L"BLOCK_RECORD", L"AcDbBlockTableRecord", 5, 0x01},
    {L"DIMSTYLE", L"AcDbDimStyleTableRecord", 5, 0x01},
    {L"LAYER", L"AcDbLayerTableRecord", 5, 0x01},
    {L"LTYPE", L"AcDbLinetypeTableRecord", 5, 0x01},
    {L"STYLE", L"AcDbTextStyleTableRecord", 5, 0x01},
    {L"UCS", L"AcDbUCSTableRecord", 5, 0x01},
    {L"VIEW", L"AcDbViewTableRecord", 5, 0x01},
    {L"VPORT", L"AcDbViewportTableRecord", 5, 0x01},
    {L"TABLE", L"AcDbSymbolTable", 4, 0x01},
    {L"ENDTAB", L"", 4, 0x01},
    {L"TABLES", L"", 4, 0},
    {L"SECTION", L"", 2, 0},
    {L"ENDSEC", L"", 3, 0},
    {L"CLASS", L"", 9, 0},
    {L"EOF", L"", 12, 0},
    {L"BLOCK", L"AcDbBlockBegin", 7, 0x01},
    {L"ENDBLK", L"AcDbBlockEnd", 8, 0x01},
    {L"3DFACE", L"AcDbFace", 1, 0x01},
    {L"ARC", L"AcDbCircle", 1, 0x01},
    {L"ATTDEF", L"AcDbText", 1, 0x01},
    {L"ATTRIB", L"AcDbText", 1, 0x01},
    {L"CIRCLE", L"AcDbCircle", 1, 0x01},
    {L"DIMENSION", L"AcDbDimension", 1, 0x01},
    {L"HATCH", L"AcDbHatch", 1, 0x01},
    {L"INSERT", L"AcDbBlockReference", 1, 0x01},
    {L"LEADER", L"AcDbLeader", 1, 0x01},
    {L"LINE", L"AcDbLine", 1, 0x01},
    {L"LWPOLYLINE", L"AcDbPolyline", 1, 0x01},
    {L"MESH", L"AcDbSubDMesh", 1, 0x01},
    {L"MLINE", L"AcDbMline", 1, 0x01},
    {L"MLEADER", L"", 1, 0x01},
    {L"MULTILEADER", L"", 1, 0x01},
    {L"MTEXT", L"AcDbMText", 1, 0x01},
    {L"POINT", L"AcDbPoint", 1, 0x01},
    {L"POLYLINE", L"AcDb3dPolyline", 1, 0x01},
    {L"RAY", L"AcDbRay", 1, 0x01},
    {L"SEQEND", L"AcDbEntity", 1, 0x01},
    {L"SHAPE", L"", 1, 0x01},
    {L"SOLID", L"AcDbTrace", 1, 0x01},
    {L"SPLINE", L"AcDbSpline", 1, 0x01},
    {L"TEXT", L"AcDbText", 1, 0x01},
    {L"VERTEX", L"AcDbVertex", 1, 0x01},
    {L"VIEWPORT", L"", 1, 0x01},
    {L"XLINE", L"AcDbXline", 1, 0x01},
    {L"3DSOLID", L"AcDbModelerGeometry", 1, 0},
    {L"ACAD_TABLE", L"AcDbTable", 1, 0},
    {L"ARCALIGNEDTEXT", L"AcDbArcAlignedText", 1, 0},
    {L"BODY", L"", 1, 0},
    {L"ELLIPSE", L"AcDbEllipse", 1, 0},
    {L"EXTRUDEDSURFACE", L"AcDbExtrudedSurface", 1, 0},
    {L"HELIX", L"AcDbSpline", 1, 0},
    {L"IMAGE", L"", 1, 0},
    {L"LIGHT", L"", 1, 0},
    {L"OLEFRAME", L"", 1, 0},
    {L"OLE2FRAME", L"", 1, 0},
    {L"PDFUNDERLAY", L"AcDbPdfReference", 1, 0},
    {L"PLANESURFACE", L"AcDbSurface", 1, 0},
    {L"RTEXT", L"RText", 1, 0},
    {L"SUN", L"", 1, 0},
    {L"SURFACE", L"", 1, 0},
    {L"TOLERANCE", L"", 1, 0},
    {L"TRACE", L"AcDbTrace", 1, 0},
    {L"UNDERLAY", L"", 1, 0},
    {L"WIPEOUT", L"AcDbWipeout", 1, 0},
    {L"ACAD_PROXY_ENTITY", L"AcDbProxyEntity", 1, 0x11},
    {L"REGION", L"", 1, 0x40},
    {L"DICTIONARY", L"AcDbDictionary", 10, 0x01},
    {L"XRECORD", L"AcDbXrecord", 10, 0x01},
    {L"FIELD", L"AcDbField", 10, 0x08},
    {L"FIELDLIST", L"AcDbFieldList", 10, 0x08},
    {L"ACAD_PROXY_OBJECT", L"AcDbProxyObject", 10, 0x11},
    {L"ACSH_SPHERE_CLASS", L"AcDbShSphere", 10, 0x40},
    {L"ACSH_TORUS_CLASS", L"AcDbShTorus", 10, 0x40},
    {L"ASTANCHORPATTERN", L"AstAnchorPattern", 10, 0x40},
    {L"ASTBEAMSTRAIGHT", L"AstBeamStraight", 10, 0x40},
    {L"ASTBUILDINGSTRUCTUREMANAGER", L"AstBuildingStructureManager", 10, 0x40},
    {L"ASTBUILDINGSTRUCTUREMANAGERLISTOBJECT", L"AstBuildingStructureManagerListObject", 10, 0x40},
    {L"ASTBUILDINGSTRUCTUREOBJECT", L"AstBuildingStructureObject", 10, 0x40},
    {L"ASTBUILDINGSTRUCTURETREEOBJECT", L"AstBuildingStructureTreeObject", 10, 0x40},
    {L"ASTCOMPOUNDBEAMSTRAIGHT", L"AstCompoundBeamStraight", 10, 0x40},
    {L"ASTCOMPOUNDCONOBJ", L"AstCompoundConObj", 10, 0x40},
    {L"ASTCONNCONOBJ", L"AstConnConObj", 10, 0x40},
    {L"ASTCONNECTION", L"AstConnection", 10, 0x40},
    {L"ASTCONOBJTRANSFER", L"AstConobjTransfer", 10, 0x40},
    {L"ASTCOUNTER", L"AstCounter", 10, 0x40},
    {L"ASTDBCLASSREGIST", L"AstDbClassRegist", 10, 0x40},
    {L"ASTDBUNITS", L"AstDbUnits", 10, 0x40},
    {L"ASTDWGID", L"AstDwgId", 10, 0x40},
    {L"ASTDWGTABLE", L"AstDwgTable", 10, 0x40},
    {L"ASTDWGTABLEROW", L"AstDwgTableRow", 10, 0x40},
    {L"ASTGRID1D", L"AstGrid1D", 10, 0x40},
    {L"ASTMAINPARTCONTROLLERMANAGER", L"AstMainPartControllerManager", 10, 0x40},
    {L"ASTMODELVIEWSTATEMAN", L"AstModelViewStateMan", 10, 0x40},
    {L"ASTPLATEFIL", L"AstPlate", 10, 0x40},
    {L"ASTPROJECTDATA", L"AstProjectData", 10, 0x40},
    {L"ASTRULEPARAMETERSET", L"AstRuleParameterSet", 10, 0x40},
    {L"ASTSINGLEPARTCONTROLLERMANAGER", L"AstSinglePartControllerManager", 10, 0x40},
    {L"BINRECORD", L"AcAecBinRecord", 10, 0x40},
    {L"GRADIENT_BACKGROUND", L"AcDbGradientBackground", 10, 0x40},
    {L"RAPIDRTRENDERSETTINGS", L"AcDbRapidRTRenderSettings", 10, 0x40},
    {L"SKYLIGHT_BACKGROUND", L"AcDbSkyBackground", 10, 0x40},
    {L"SOLID_BACKGROUND", L"AcDbSolidBackground", 10, 0x40},
    {L"ACAD_EVALUATION_GRAPH", L"AcDbEvalGraph", 10, 0},
    {L"ACDBDICTIONARYWDFLT", L"AcDbDictionaryWithDefault", 10, 0},
    {L"ACDBDETAILVIEWSTYLE", L"AcDbDetailViewStyle", 10, 0},
    {L"ACDBPLACEHOLDER", L"AcDbPlaceHolder", 10, 0},
    {L"ACDBSECTIONVIEWSTYLE", L"AcDbSectionViewStyle", 10, 0},
    {L"CELLSTYLEMAP", L"AcDbCellStyleMap", 10, 0},
    {L"DATATABLE", L"AcDbDataTable", 10, 0},
    {L"DICTIONARYVAR", L"AcDbDictionaryVar", 10, 0},
    {L"DIMASSOC", L"AcDbDimAssoc", 10, 0},
    {L"IDBUFFER", L"AcDbIdBuffer", 10, 0},
    {L"IMAGEDEF", L"AcDbRasterImageDef", 10, 0},
    {L"IMAGEDEF_REACTOR", L"AcDbRasterImageDefReactor", 10, 0},
    {L"GEODATA", L"AcDbGeoData", 10, 0},
    {L"GROUP", L"AcDbGroup", 10, 0},
    {L"LAYER_INDEX", L"AcDbLayerIndex", 10, 0},
    {L"LAYOUT", L"AcDbLayout", 10, 0},
    {L"MATERIAL", L"AcDbMaterial", 10, 0},
    {L"MENTALRAYRENDERSETTINGS", L"AcDbMentalRayRenderSettings", 10, 0},
    {L"MLEADERSTYLE", L"AcDbMLeaderStyle", 10, 0},
    {L"MLINESTYLE", L"AcDbMlineStyle", 10, 0},
    {L"OBJECT_PTR", L"CAseDLPNTableRecord", 10, 0},
    {L"PDFDEFINITION", L"AcDbPdfDefinition", 10, 0},
    {L"PLOTSETTINGS", L"AcDbPlotSettings", 10, 0},
    {L"RASTERVARIABLES", L"AcDbRasterVariables", 10, 0},
    {L"SCALE", L"AcDbScale", 10, 0},
    {L"SORTENTSTABLE", L"AcDbSortentsTable", 10, 0},
    {L"SPATIAL_INDEX", L"AcDbSpatialIndex", 10, 0},
    {L"SPATIAL_FILTER", L"AcDbSpatialFilter", 10, 0},
    {L"TABLECONTENT", L"AcDbTableContent", 10, 0},
    {L"TABLEGEOMETRY", L"AcDbTableGeometry", 10, 0},
    {L"TABLESTYLE", L"AcDbTableStyle", 10, 0},
    {L"VISUALSTYLE", L"AcDbVisualStyle", 10, 0},
    {L"WIPEOUTVARIABLES", L"AcDbWipeoutVariables", 10, 0},
    {L"ACDBASSOC2DCONSTRAINTGROUP", L"AcDbAssoc2dConstraintGroup", 10, 0},
    {L"ACDBASSOCACTION", L"AcDbAssocAction", 10, 0},
    {L"ACDBASSOCDEPENDENCY", L"AcDbAssocDependency", 10, 0},
    {L"ACDBASSOCGEOMDEPENDENCY", L"AcDbAssocGeomDependency", 10, 0},
    {L"ACDBASSOCNETWORK", L"AcDbAssocNetwork", 10, 0},
    {L"ACDBASSOCPERSSUBENTMANAGER", L"AcDbAssocPersSubentManager", 10, 0},
    {L"ACDBASSOCVALUEDEPENDENCY", L"AcDbAssocValueDependency", 10, 0},
    {L"ACDBASSOCVARIABLE", L"AcDbAssocVariable", 10, 0},
    {L"ACDBPERSSUBENTMANAGER", L"AcDbPersSubentManager", 10, 0},
    {L"ACDB_ALDIMOBJECTCONTEXTDATA_CLASS", L"AcDbAlignedDimensionObjectContextData", 10, 0},
    {L"ACDB_ANNOTSCALEOBJECTCONTEXTDATA_CLASS", L"AcDbAnnotScaleObjectContextData", 10, 0},
    {L"ACDB_BLOCKREPRESENTATION_DATA", L"AcDbBlockRepresentationData", 10, 0},
    {L"ACDB_DYNAMICBLOCKPROXYNODE", L"AcDbDynamicBlockProxyNode", 10, 0},
    {L"ACDB_DYNAMICBLOCKPURGEPREVENTER_VERSION", L"AcDbDynamicBlockPurgePreventer", 10, 0},
    {L"ACDB_MLEADEROBJECTCONTEXTDATA_CLASS", L"AcDbMLeaderObjectContextData", 10, 0},
    {L"ACDB_MTEXTATTRIBUTEOBJECTCONTEXTDATA_CLASS", L"AcDbMTextAttributeObjectContextData", 10, 0},
    {L"ACDB_PROXY_ENTITY_DATA", L"AcDbProxyEntityData", 10, 0},
    {L"ACDB_BLKREFOBJECTCONTEXTDATA_CLASS", L"AcDbBlkRefObjectContextData", 10, 0},
    {L"ACSH_HISTORY_CLASS", L"AcDbShHistory", 10, 0},
    {L"ASSOCDIMDEPENDENCYBODY", L"AcDbAssocDimDependencyBody", 10, 0},
    {L"BLOCKALIGNEDCONSTRAINTPARAMETER", L"AcDbBlockAlignedConstraintParameter", 10, 0},
    {L"BLOCKALIGNMENTGRIP", L"AcDbBlockAlignmentGrip", 10, 0},
    {L"BLOCKALIGNMENTPARAMETER", L"AcDbBlockAlignmentParameter", 10, 0},
    {L"BLOCKARRAYACTION", L"AcDbBlockArrayAction", 10, 0},
    {L"BLOCKBASEPOINTPARAMETER", L"AcDbBlockBasepointParameter", 10, 0},
    {L"BLOCKFLIPACTION", L"AcDbBlockFlipAction", 10, 0},
    {L"BLOCKFLIPGRIP", L"AcDbBlockFlipGrip", 10, 0},
    {L"BLOCKFLIPPARAMETER", L"AcDbBlockFlipParameter", 10, 0},
    {L"BLOCKGRIPLOCATIONCOMPONENT", L"AcDbBlockGripExpr", 10, 0},
    {L"BLOCKHORIZONTALCONSTRAINTPARAMETER", L"AcDbBlockHorizontalConstraintParameter", 10, 0},
    {L"BLOCKLINEARGRIP", L"AcDbBlockLinearGrip", 10, 0},
    {L"BLOCKLINEARPARAMETER", L"AcDbBlockLinearParameter", 10, 0},
    {L"BLOCKLOOKUPACTION", L"AcDbBlockLookupAction", 10, 0},
    {L"BLOCKLOOKUPGRIP", L"AcDbBlockLookupGrip", 10, 0},
    {L"BLOCKLOOKUPPARAMETER", L"AcDbBlockLookupParameter", 10, 0},
    {L"BLOCKMOVEACTION", L"AcDbBlockMoveAction", 10, 0},
    {L"BLOCKPARAMDEPENDENCYBODY", L"AcDbBlockParameterDependencyBody", 10, 0},
    {L"BLOCKPOINTPARAMETER", L"AcDbBlockPointParameter", 10, 0},
    {L"BLOCKPROPERTIESTABLE", L"AcDbBlockPropertiesTable", 10, 0},
    {L"BLOCKPROPERTIESTABLEENTITY", L"AcDbBlockPropertiesTableEntity", 10, 0},
    {L"BLOCKPROPERTIESTABLEGRIP", L"AcDbBlockPropertiesTableGrip", 10, 0},
    {L"BLOCKPROPERTIESTABLEGRIPENTITY", L"AcDbBlockPropertiesTableGripEntity", 10, 0},
    {L"BLOCKROTATEACTION", L"AcDbBlockRotateAction", 10, 0},
    {L"BLOCKROTATIONGRIP", L"AcDbBlockRotationGrip", 10, 0},
    {L"BLOCKROTATIONPARAMETER", L"AcDbBlockRotationParameter", 10, 0},
    {L"BLOCKSCALEACTION", L"AcDbBlockScaleAction", 10, 0},
    {L"BLOCKSTRETCHACTION", L"AcDbBlockStretchAction", 10, 0},
    {L"BLOCKVERTICALCONSTRAINTPARAMETER", L"AcDbBlockVerticalConstraintParameter", 10, 0},
    {L"BLOCKVISIBILITYGRIP", L"AcDbBlockVisibilityGrip", 10, 0},
    {L"BLOCKVISIBILITYPARAMETER", L"AcDbBlockVisibilityParameter", 10, 0},
    {L"BLOCKXYGRIP", L"AcDbBlockXYGrip", 10, 0},
    {L"DBCOLOR", L"AcDbColor", 10, 0},
    {L"ACDSSCHEMA", L"", 11, 0},
    {L"ACDSRECORD", L"", 11, 0},
    {nullptr, nullptr, 0, 0},
};

// Number of slots searched on a miss of the last hit; the write position wraps at this number.
constexpr int kCacheSlots = 10;
// Longest section text a slot keeps. A longer one is stored cut, so it does not compare equal to
// the full text on the next call; the row is then found by the search again, with the same result.
constexpr size_t kCacheSectionChars = 286;

// One remembered answer. The info pointer refers to a row of the constant table and is not owned;
// null marks a slot that has not been written yet.
struct CacheSlot {
    const entity_info* info = nullptr;
    wchar_t section[kCacheSectionChars + 1] = {};
};

CacheSlot g_cache[kCacheSlots];
// Slot tried before the others, so that a run of records of one type in one section costs a single
// comparison.
int g_lastHit = 0;
// Starts at the last slot so that the first write, which steps on before it stores, lands in slot
// 0: (9 + 1) % 10 = 0.
int g_lastWritten = kCacheSlots - 1;

// Compares without regard to case and takes null as empty text, so a null section matches a slot
// stored with an empty one.
bool sameText(const wchar_t* a, const wchar_t* b)
{
    return _wcsicmp(a ? a : L"", b ? b : L"") == 0;
}

// Type and section must both match, although the row depends on the type alone: the same type in
// two sections takes two slots. The type must not be null here; get_entity_info turns null away
// before it asks. The info test stands first because an unwritten slot has no row to read a name
// from.
bool slotHits(const CacheSlot& slot, const wchar_t* type, const wchar_t* section)
{
    // A slot holding the terminating row never hits: its name is null.
    return slot.info && slot.info->name && _wcsicmp(slot.info->name, type) == 0 && sameText(slot.section, section);
}

// Walks the rows in order and ignores case; the first row with the name wins. The null name of the
// terminating row is what ends the loop, so that row must stay last in the table. An unknown type
// therefore gives the terminating row and not null.
const entity_info* searchCatalogue(const wchar_t* type)
{
    const entity_info* row = g_catalogue;
    while (row->name && _wcsicmp(row->name, type) != 0)
        ++row;
    return row;
}

} // namespace

// The result is never null. A null type, a name that starts with "$" and a type without a row give
// the terminating row, whose name is null; a caller that must tell known from unknown can test
// that name. The section serves as part of the cache key and does not change which row is found.
const entity_info* get_entity_info(const wchar_t* type, const wchar_t* section)
{
    // The element count less one is the index of the last row, the same row at which
    // searchCatalogue stops.
    const entity_info* terminator = &g_catalogue[sizeof g_catalogue / sizeof g_catalogue[0] - 1];
    // These are answered before the cache is touched, so a run of header variables does not push
    // out the slots of real record types.
    if (!type || type[0] == L'$')
        return terminator;
    if (slotHits(g_cache[g_lastHit], type, section))
        return g_cache[g_lastHit].info;
    for (int i = 0; i < kCacheSlots; ++i) {
        if (slotHits(g_cache[i], type, section)) {
            // Remembers the slot for the next call; its contents and the write order stay as they
            // are.
            g_lastHit = i;
            return g_cache[i].info;
        }
    }
    const entity_info* found = searchCatalogue(type);
    // Slots are replaced in the order they were written, however often they hit since: after slot
    // 9 comes slot 0 again. With ten slots, the eleventh new pair of type and section takes the
    // place of the first.
    g_lastWritten = (g_lastWritten + 1) % kCacheSlots;
    CacheSlot& slot = g_cache[g_lastWritten];
    // An unknown type is stored as well, with the terminating row. slotHits refuses such a slot,
    // so the next question about that type goes through the search again.
    slot.info = found;
    // wcsncpy writes no terminator when the source has 286 characters or more, hence the explicit
    // one on the next line. A shorter text is padded with zeros, so nothing of the slot's former
    // section remains.
    wcsncpy(slot.section, section ? section : L"", kCacheSectionChars);
    slot.section[kCacheSectionChars] = L'\0';
    // The fresh slot becomes the first one tried, so asking the same question again ends at the
    // first comparison.
    g_lastHit = g_lastWritten;
    return found;
}

// True for a table record and, with tableMarkers, also for a table marker. For example, LAYER has
// the kind of the other table record rows, while TABLE and ENDTAB share another kind.
bool get_entity_istbl(const wchar_t* type, const wchar_t* section, bool tableMarkers)
{
    // A missing section is replaced by "TABLES", which affects just the cache key and not the row.
    // The result needs no null check because get_entity_info falls back to the terminating row.
    const entity_info* info = get_entity_info(type, section ? section : L"TABLES");
    return info->kind == kEntityTableRecord || (tableMarkers && info->kind == kEntityTableMarker);
}
