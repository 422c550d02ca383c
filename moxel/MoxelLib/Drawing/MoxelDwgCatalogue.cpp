/*
 * Tells a DXF type's structural kind and class bits from its name, draws new handles from a seed
 * and builds sample objects as resbuf chains. The lookups share one fixed table of rows: the first
 * one builds a hash index over it, and later ones just read that index. A type with a non-ASCII
 * character is searched for row by row instead. get_entity_istbl and get_entity_new both rely on
 * getting a row back even for an unknown type. get_entity_new builds a common head, then a Sample
 * appends the type's template items behind it, leaving out the bracketed ones for the short form.
 * VERTEX samples depend on a counter kept between calls, so the order of requests matters for
 * them.
 */
#include "MoxelDwgCatalogue.h"
#include "stringu.h"

#include <cmath>
#include <cwchar>
#include <cwctype>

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

// Every row of an id scan, an audit and a patch looks its type up here: the comparisons skip the
// run-time's locale lookup.
bool equalNoCase(const wchar_t* a, const wchar_t* b) { return wcsicmpfast(a, b) == 0; }

// Walks the list from the top and stops at the first match or at the null name, so a miss returns
// the terminating row and not null. The type must not be null; get_entity_info filters that out
// before it gets here.
const entity_info* searchCatalogue(const wchar_t* type)
{
    const entity_info* row = g_catalogue;
    while (row->name && !equalNoCase(row->name, type))
        ++row;
    return row;
}

// The catalogue by name: an open hash table of its rows made once, read by any thread. Names are
// ASCII and compare as equalNoCase does, which folds ASCII letters alone; a type with any other
// character is left to the search of the list, which hands it to the run-time as before.
class CatalogueIndex {
public:
    // Enters each row by linear probing: starting at the hashed slot, it steps on until it meets
    // an empty slot or a row of the same name. The slots hold pointers into g_catalogue, so no row
    // is copied.
    CatalogueIndex()
    {
        for (const entity_info* row = g_catalogue; row->name; ++row) {
            size_t at = 0;
            // The result can be ignored because the catalogue names are ASCII. On a false return
            // the slot would stay 0 and the row would be probed from there, while find() would
            // still look such a name up in the list.
            hashOf(row->name, &at);
            while (m_slots[at] && !equalNoCase(m_slots[at]->name, row->name))
                at = (at + 1) & kMask;
            if (!m_slots[at]) // a name listed twice: the first row answers, as in the list
                m_slots[at] = row;
        }
    }

    // The row of type; the terminating row when the catalogue lacks it.
    const entity_info* find(const wchar_t* type) const
    {
        size_t at = 0;
        // A false return means that no slot was computed. The linear search takes over so that
        // characters outside ASCII are compared by equalNoCase itself and not by the hash's
        // simpler folding.
        if (!hashOf(type, &at))
            return searchCatalogue(type);
        // Probes in the same order as the constructor did, so an empty slot proves that the name
        // is not in the table. Rows must therefore never be removed from the slots, as a gap would
        // hide the names that were pushed past it.
        for (; m_slots[at]; at = (at + 1) & kMask)
            if (equalNoCase(m_slots[at]->name, type))
                return m_slots[at];
        return terminator();
    }

    // The last array element, which has to remain the row with the null name. searchCatalogue
    // stops at the first null name, so both ways of missing give the same row only while no other
    // null name stands before it.
    static const entity_info* terminator() { return &g_catalogue[sizeof g_catalogue / sizeof g_catalogue[0] - 1]; }

private:
    static constexpr size_t kSlots = 1024; // a power of two, over four times the rows
    // Because kSlots is a power of two, "& kMask" equals the remainder by kSlots: a probe at slot
    // 1023 goes on at (1023 + 1) & 1023 = 0.
    static constexpr size_t kMask = kSlots - 1;
    // Keeps the table less than a quarter full. Besides keeping the probes short, this guarantees
    // empty slots, without which the loop in find() would not end for an unknown name. When rows
    // push past the limit, double kSlots.
    static_assert(sizeof g_catalogue / sizeof g_catalogue[0] * 4 < kSlots, "the catalogue outgrew its index");

    // The slot a name hashes to, its ASCII letters folded; false for a name with another character.
    static bool hashOf(const wchar_t* name, size_t* slot)
    {
        unsigned h = 2166136261u; // FNV-1a
        for (; *name; ++name) {
            wchar_t c = *name;
            if (c >= 0x80)
                return false;
            // The folding has to agree with equalNoCase: 'L' (76) becomes 'l' (108), so "Line" and
            // "LINE" start at the same slot. Without it, a type in another case would start its
            // probe elsewhere and be reported as missing.
            if (c >= L'A' && c <= L'Z')
                c = static_cast<wchar_t>(c + 32);
            h = (h ^ c) * 16777619u;
        }
        *slot = (h ^ (h >> 15)) & kMask;
        return true;
    }

    // Null marks an empty slot, so the zero initialisation is required: it takes place before the
    // constructor body, which already tests the slots.
    const entity_info* m_slots[kSlots] = {};
};

} // namespace

// The returned pointer refers to the static catalogue: it stays valid for the life of the process
// and must not be freed. Callers can read kind and flags without a null test, but must test name
// before using it as a string.
const entity_info* get_entity_info(const wchar_t* type, const wchar_t* /*section*/)
{
    // Built on the first call. The language makes threads that arrive meanwhile wait until the
    // constructor has finished, and since the index is const afterwards, the lookups need no lock.
    static const CatalogueIndex index;
    // Header variable names are answered without hashing. The null test has to come first, because
    // the second test reads the first character.
    if (!type || type[0] == L'$')
        return CatalogueIndex::terminator();
    return index.find(type);
}

// Decides by the row's kind alone. "layer" has kind 5 and gives true in either mode, "TABLE" has
// kind 4 and needs tableMarkers, and "BLOCK" has kind 7 and gives false although "BLOCK_RECORD"
// gives true. An unknown or null type has kind 0 and gives false.
bool get_entity_istbl(const wchar_t* type, const wchar_t* section, bool tableMarkers)
{
    const entity_info* info = get_entity_info(type, section ? section : L"TABLES");
    return info->kind == kEntityTableRecord || (tableMarkers && info->kind == kEntityTableMarker);
}

// ---- Handle allocation ------------------------------------------------------------------------

namespace {

// The seed as "%I64X" reads it: blanks, an optional 0x, then at least one hexadecimal digit.
bool readSeed(const wchar_t* text, unsigned __int64* value)
{
    while (*text == L' ' || *text == L'\t' || *text == L'\r' || *text == L'\n')
        ++text;
    // The prefix is skipped only when a hexadecimal digit follows it. A bare "0x" is thus read as
    // the digit 0, with the reading ending at the x.
    if (text[0] == L'0' && (text[1] == L'x' || text[1] == L'X') && iswxdigit(text[2]))
        text += 2;
    if (!iswxdigit(*text))
        return false;
    unsigned __int64 v = 0;
    // Reads up to the first character that is not a hexadecimal digit; whatever follows is
    // ignored. Each digit shifts the value by four bits, so beyond 16 significant digits the
    // leading ones drop out of the 64 bits.
    for (; iswxdigit(*text); ++text) {
        wchar_t c = *text;
        // "| 0x20" turns an upper-case letter into lower case, so one formula serves both: 'F'
        // (0x46) becomes 'f' (0x66), and 0x66 - 0x61 + 10 = 15.
        v = (v << 4) | static_cast<unsigned>(c <= L'9' ? c - L'0' : (c | 0x20) - L'a' + 10);
    }
    *value = v;
    return true;
}

} // namespace

// Reads the seed into a number first and writes the strings only after every test has passed,
// which is why a failed call leaves them and id untouched. With the seed "2F", the handle becomes
// "2F", the seed "30" and id 47.
bool assign_entity_handle(CString* handle, CString* seed, __int64* id)
{
    if (!handle || !seed || seed->IsEmpty())
        return false;
    unsigned __int64 value = 0;
    // Zero is refused as well as unreadable text, since 0 stands for "no handle" in a drawing.
    if (!readSeed(seed->GetString(), &value) || value == 0)
        return false;
    // Formatting from the number normalises the text: a seed of "0x00ab" gives the handle "AB" and
    // the new seed "AC", in upper case and without prefix or leading zeros.
    handle->Format(L"%I64X", value);
    // After the highest value, FFFFFFFFFFFFFFFF, the unsigned sum wraps to 0. The seed then reads
    // "0", and the next call refuses it instead of starting the handles over.
    seed->Format(L"%I64X", value + 1);
    if (id)
        *id = static_cast<__int64>(value);
    return true;
}

// ---- Sample objects ---------------------------------------------------------------------------

namespace {

// Appends template items; items between open() and close() belong to the full template only.
class Sample {
public:
    // Takes over an existing chain and looks up its end once, so the head must be complete before
    // the Sample is made. Items appended to the chain by other means later on would not be
    // noticed.
    explicit Sample(resbuf* head, bool full) : m_head(head), m_tail(rblast(head)), m_full(full) {}

    // Sets a flag and not a depth: brackets do not nest, and a single close() ends them however
    // many open() calls came before. The flag outlasts the statement, so a helper that opens a
    // bracket has to close it before it returns.
    Sample& open() { m_bracket = true; return *this; }
    Sample& close() { m_bracket = false; return *this; }

    // A number stored as the group's value class holds it (real or integer).
    Sample& n(short code, double v)
    {
        // add() returns null when the item is left out of the short form; the call then does
        // nothing, and the chained calls carry on. The double parameter lets one method serve the
        // real and the integer groups, the value being converted to the type dxftypebasic reports
        // for the code.
        if (resbuf* rb = add(code)) {
            switch (dxftypebasic(code)) {
            case RTREAL: rb->value.real = v; break;
            case RTSHORT: rb->value.i16 = static_cast<short>(v); break;
            case RTLONG: rb->value.i32 = static_cast<int>(v); break;
            default: rb->value.i64 = static_cast<__int64>(v); break;
            }
        }
        return *this;
    }
    Sample& p(short code, double x, double y, double z)
    {
        if (resbuf* rb = add(code)) {
            rb->value.point[0] = x;
            rb->value.point[1] = y;
            rb->value.point[2] = z;
        }
        return *this;
    }
    Sample& s(short code, const wchar_t* text)
    {
        // The item gets its own copy of the text, because the templates pass string literals,
        // which must not end up being released along with the chain.
        if (resbuf* rb = add(code))
            rb->value.text = iads_strdup(text);
        return *this;
    }

    // Hands the chain to the caller. Sample has no destructor and frees nothing, so the chain
    // outlives it.
    resbuf* chain() const { return m_head; }

private:
    // The single place where items are created and linked, so the short form is filtered here for
    // n(), p() and s() alike. Items keep the order of the calls, which matters because the
    // templates repeat codes whose meaning depends on their position.
    resbuf* add(short code)
    {
        if (m_bracket && !m_full)
            return nullptr;
        resbuf* rb = iads_newrb(code);
        if (m_tail)
            m_tail->next = rb;
        else
            m_head = rb;
        m_tail = rb;
        return rb;
    }

    resbuf* m_head;
    resbuf* m_tail;
    bool m_full;
    bool m_bracket = false;
};

// Corner of the next VERTEX sample; a POLYLINE sample starts the square again.
int g_vertexCounter = 0;

// Corners in order round the unit square, shared by LWPOLYLINE, which writes all four at once, and
// VERTEX, which takes one per call.
const double kSquare[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// Body shared by SPLINE and HELIX. The counts are written ahead of the data and must match it:
// degree 3 (71), 24 knots (72) and 20 control points (73), where 24 = 20 + 3 + 1 as a cubic
// B-spline requires.
void splineBody(Sample& t)
{
    t.n(70, 0).n(71, 3).n(72, 24).n(73, 20).n(74, 0).n(42, 0.0).n(43, 0.0);
    static const double inner[] = {0.434448, 1.17519, 1.91593, 2.65667, 3.39741, 4.13815, 4.87889, 5.61963};
    for (int i = 0; i < 4; ++i)
        t.n(40, 0.0);
    // Each of the eight inner knots is written twice. Together with the four equal knots at either
    // end, that makes 4 + 8 * 2 + 4 = 24, the count announced in group 72.
    for (double k : inner)
        t.n(40, k).n(40, k);
    for (int i = 0; i < 4; ++i)
        t.n(40, 6.28319);
    // A rising turn: from (0.5,0,0) round the axis up to (0,0,1).
    t.p(10, 0.5, 0, 0);
    // Gives 18 points between the two written separately, 20 in all as group 73 says. For i = 1
    // the angle is a nineteenth of a turn and the height 1/19.
    for (int i = 1; i <= 18; ++i) {
        double a = 6.283185307179586 * i / 19.0;
        t.p(10, 0.5 * cos(a), 0.5 * sin(a), i / 19.0);
    }
    t.p(10, 0, 0, 1);
}

// Text part shared by ATTDEF and ATTRIB, which append their own subclass marker and groups after
// it. It leaves the bracket closed, so the caller's next items belong to both forms.
void textHead(Sample& t)
{
    t.p(10, 0, 0, 0).n(40, 0.2).s(1, L"-");
    t.open().n(50, 0.0).n(41, 1.0).n(51, 0.0).s(7, L"Standard").n(71, 0).n(72, 0).p(11, 0, 0, 0).p(210, 0, 0, 1).close();
}

// Expects the name in upper case, as the comparisons respect case; get_entity_new sees to that. A
// type without a branch gets no items, so its sample consists of the common head alone.
void appendTemplate(Sample& t, const CString& type)
{
    if (type == L"ARC") {
        // The head already carries the catalogue's marker AcDbCircle, under which centre and
        // radius belong. The second marker opens the arc's own part with the angles, in degrees.
        // ATTDEF, ATTRIB, HELIX and VERTEX add a second marker in the same way.
        t.p(10, 0, 0, 0).n(40, 1.0).open().p(210, 0, 0, 1).close().s(100, L"AcDbArc").n(50, 0.0).n(51, 180.0);
    } else if (type == L"3DFACE") {
        t.p(10, 0, 0, 0).p(11, 1, 0, 0).p(12, 1, 1, 1).p(13, 0, 1, 1).n(70, 0);
    } else if (type == L"ATTDEF") {
        textHead(t);
        t.s(100, L"AcDbAttributeDefinition").open().n(280, 0).close().s(3, L"prompt").s(2, L"TAG").n(70, 0);
        t.open().n(73, 0).n(74, 0).n(280, 1).close();
    } else if (type == L"ATTRIB") {
        textHead(t);
        t.s(100, L"AcDbAttribute").n(280, 0).s(2, L"TAG").n(70, 0).open().n(73, 0).n(74, 0).close().n(280, 0);
    } else if (type == L"BLOCK_RECORD") {
        t.s(2, L"blockname").open().n(70, 0).n(280, 1).n(281, 0).close();
    } else if (type == L"BLOCK") {
        t.s(2, L"blockname").open().n(70, 0).close().p(10, 0, 0, 0).open().s(3, L"blockname").s(1, L"").close();
    } else if (type == L"CIRCLE") {
        t.p(10, 0, 0, 0).n(40, 0.5).open().p(210, 0, 0, 1).close();
    } else if (type == L"DIMENSION") {
        t.n(280, 0).p(10, 1, 1, 0).p(11, 0.5, 1, 0).p(12, 0, 0, 0).n(70, 32).s(1, L"").n(71, 5).n(72, 1);
        t.n(41, 1.0).n(42, 1.0).n(73, 0).n(74, 0).n(75, 0);
        t.open().n(52, 0.0).n(53, 0.0).n(54, 0.0).n(51, 0.0).p(210, 0, 0, 1).close();
        // A rotated dimension carries two markers in DXF: the aligned part with the measured
        // points 13 and 14 comes first, and the rotated marker closes the object. The points lie
        // one unit apart, matching the measurement of 1.0 in group 42.
        t.s(3, L"Standard").s(100, L"AcDbAlignedDimension").p(13, 0, 0, 0).p(14, 1, 0, 0);
        t.open().p(15, 0, 0, 0).p(16, 0, 0, 0).n(40, 0.0).close().n(50, 0.0).s(100, L"AcDbRotatedDimension");
    } else if (type == L"ELLIPSE") {
        // The major axis ends at (2,0,0) relative to the centre, and the ratio of 0.5 makes the
        // minor half-axis 1. Unlike an ARC's angles, the parameters 41 and 42 are in radians, so 0
        // to 2 * pi is the full ellipse.
        t.p(10, 0, 0, 0).p(11, 2, 0, 0).open().p(210, 0, 0, 1).close().n(40, 0.5).n(41, 0.0).n(42, 6.283185307179586);
    } else if (type == L"HATCH") {
        t.p(10, 0, 0, 0).p(210, 0, 0, 1).s(2, L"ANSI31").n(70, 0).n(71, 0).n(91, 1).n(92, 7).n(72, 0).n(73, 1);
        // Group 93 announces the four boundary vertices that follow as 10 groups. The first 10 of
        // the template is the elevation point and the last one the seed point counted by 98, so
        // only the order tells them apart.
        t.n(93, 4).p(10, 1, 1, 0).p(10, 0, 1, 0).p(10, 0, 0, 0).p(10, 1, 0, 0).n(97, 0).n(75, 1).n(76, 1);
        t.n(52, 0.0).n(41, 1.0).n(77, 0).n(78, 1).n(53, 45.0).n(43, 0.0).n(44, 0.0);
        // Offset between the lines of the pattern. The vector (-0.08839, 0.08839) is perpendicular
        // to the 45 degree lines and has the length 0.08839 * 1.41421 = 0.125, the spacing.
        t.n(45, -0.0883883476483185).n(46, 0.0883883476483185).n(79, 0).n(47, 0.0015077629172792).n(98, 1);
        t.p(10, 0.5, 0.5, 0);
    } else if (type == L"HELIX") {
        splineBody(t);
        t.s(100, L"AcDbHelix").n(90, 33).n(91, 174).p(10, 0, 0, 0).p(11, 0.5, 0, 0).p(12, 0, 0, 1);
        t.n(40, 0.0).n(41, 1.0).n(42, 1.0).n(290, 1).n(280, 1);
    } else if (type == L"INSERT") {
        t.n(66, 1).s(2, L"blockname").p(10, 0, 0, 0);
        t.open().n(41, 1.0).n(43, 1.0).n(50, 0.0).n(70, 0).n(71, 0).n(44, 0.0).n(45, 0.0).p(210, 0, 0, 1).close();
    } else if (type == L"LWPOLYLINE") {
        // The count in group 90 has to equal the number of corners in kSquare, which the loop
        // writes out one by one.
        t.n(90, 4).open().n(70, 1).n(43, 0.0).n(38, 0.0).n(39, 0.0).close();
        for (const double* c : kSquare)
            t.p(10, c[0], c[1], c[2]).open().n(40, 0.0).n(41, 0.0).n(42, 0.0).n(91, 0).close();
        t.open().p(210, 0, 0, 1).close();
    } else if (type == L"LEADER") {
        t.s(3, L"Standard").open().n(71, 1).n(72, 0).n(73, 3).n(74, 0).n(75, 0).n(40, 0.0).n(41, 0.0).close();
        t.n(76, 3).p(10, 0, 0, 0).p(10, 0.5, 0.5, 0).p(10, 1, 0.5, 0).p(211, 1, 0, 0);
        t.open().p(210, 0, 0, 1).close().p(212, 0, 0, 0).p(213, 0, 0, 0);
    } else if (type == L"LINE") {
        t.p(10, 0, 0, 0).p(11, 1, 0, 0).open().n(39, 0.0).p(210, 0, 0, 1).close();
    } else if (type == L"MESH") {
        t.n(71, 2).n(72, 0).n(91, 0).n(92, 5);
        t.p(10, -0.5, 0.866025, 0).p(10, -0.5, -0.866025, 0).p(10, 1, 0, 0).p(10, 0, 0, 0).p(10, 0, 0, 1);
        // Six triangles, each written as its corner count 3 and three indices into the five
        // vertices above. That makes 6 * 4 = 24 numbers, the value of group 93, which counts the
        // list entries and not the faces.
        static const int faces[] = {3, 3, 1, 0, 3, 3, 2, 1, 3, 3, 0, 2, 3, 4, 0, 1, 3, 4, 1, 2, 3, 4, 2, 0};
        t.n(93, 24);
        for (int v : faces)
            t.n(90, v);
        // Nine edges as pairs of vertex indices: group 94 counts the pairs, so there are twice as
        // many 90 groups.
        static const int edges[] = {1, 3, 0, 1, 0, 3, 2, 3, 1, 2, 0, 2, 0, 4, 1, 4, 2, 4};
        t.n(94, 9);
        for (int v : edges)
            t.n(90, v);
        t.n(95, 9).open();
        for (int i = 0; i < 9; ++i)
            t.n(140, 0.0);
        t.close().n(90, 0);
    } else if (type == L"MLINE") {
        // Group 72 announces three vertices and 73 two line elements. Each vertex below therefore
        // has one set of 11, 12 and 13 and two runs starting with 74, one per element.
        t.s(2, L"STANDARD").open().n(340, 0).close().n(40, 0.25).n(70, 0).n(71, 1).n(72, 3).n(73, 2);
        t.p(10, 0, 0, 0).open().p(210, 0, 0, 1).close();
        t.p(11, 0, 0, 0).p(12, 1, 0, 0).p(13, 0, 1, 0);
        t.n(74, 2).n(41, 0.0).n(41, 0.0).n(75, 0).n(74, 2).n(41, -0.25).n(41, 0.0).n(75, 0);
        t.p(11, 1, 0, 0).p(12, 0, 1, 0).p(13, -0.7071067811865475, 0.7071067811865475, 0);
        // At the corner, the element's offset is measured along the mitre, which runs at 45
        // degrees, so 0.25 grows to 0.25 * 1.41421 = 0.353553. At both ends the mitre is square to
        // the line and the offset stays at 0.25.
        t.n(74, 2).n(41, 0.0).n(41, 0.0).n(75, 0).n(74, 2).n(41, -0.353553).n(41, 0.0).n(75, 0);
        t.p(11, 1, 1, 0).p(12, 0, 1, 0).p(13, -1, 0, 0);
        t.n(74, 2).n(41, 0.0).n(41, 0.0).n(75, 0).n(74, 2).n(41, -0.25).n(41, 0.0).n(75, 0);
    } else if (type == L"MTEXT") {
        t.p(10, 0, 1, 0).n(40, 0.2).n(41, 1.0).n(46, 0.0).open().n(71, 1).n(72, 5).close();
        t.s(1, L"line1\\Pline2").s(7, L"Standard");
        t.open().p(210, 0, 0, 1).p(11, 1, 0, 0).n(42, 0.7).n(43, 0.533333).n(50, 0.0).n(73, 1).n(44, 1.0).close();
    } else if (type == L"POINT") {
        t.p(10, 0, 0, 0).open().p(210, 0, 0, 1).n(50, 0.0).close();
    } else if (type == L"POLYLINE") {
        // Starts the square again, so the VERTEX samples requested next begin at (0,0,0). The
        // reset takes place for the short and the full form alike.
        g_vertexCounter = 0;
        t.n(66, 1).open().p(10, 0, 0, 0).n(70, 9).n(40, 0.0).n(41, 0.0).p(210, 0, 0, 1);
        t.n(71, 0).n(72, 0).n(73, 0).n(74, 0).n(75, 0).close();
    } else if (type == L"RAY") {
        t.p(10, 0, 0, 0).p(11, 1, 1, 0);
    } else if (type == L"SOLID") {
        // Repeating the third corner as the fourth is how DXF describes a three-cornered SOLID.
        t.p(10, 0, 0, 0).p(11, 1, 0, 0).p(12, 1, 1, 0).p(13, 1, 1, 0).open().n(39, 0.0).p(210, 0, 0, 1).close();
    } else if (type == L"SPLINE") {
        splineBody(t);
    } else if (type == L"TEXT") {
        t.p(10, 0, 0, 0).n(40, 0.2).s(1, L"text").open().n(50, 0.0).n(41, 1.0).n(51, 0.0).close();
        t.s(7, L"Standard").open().n(71, 0).n(72, 0).p(11, 0, 0, 0).p(210, 0, 0, 1).close();
        t.s(100, L"AcDbText").open().n(73, 0).close();
    } else if (type == L"TRACE") {
        t.p(10, 0, 0.025, 0).p(11, 0, -0.025, 0).p(12, 1, 0.025, 0).p(13, 1, -0.025, 0);
        t.open().n(39, 0.0).p(210, 0, 0, 1).close();
    } else if (type == L"VERTEX") {
        // The remainder keeps the index within kSquare: after a POLYLINE, the fourth VERTEX gets
        // (0,1,0) and the fifth is back at (0,0,0).
        const double* c = kSquare[g_vertexCounter % 4];
        ++g_vertexCounter;
        t.s(100, L"AcDb3dPolylineVertex").p(10, c[0], c[1], c[2]);
        t.open().n(40, 0.0).n(41, 0.0).n(42, 0.0).n(70, 32).n(50, 0.0).n(71, 0).n(72, 0).n(73, 0).n(74, 0).close();
    } else if (type == L"WIPEOUT") {
        t.open().n(90, 0).close().p(10, 0, 0, 0).p(11, 1, 0, 0).p(12, 0, 1, 0).p(13, 1, 1, 0);
        t.open().n(70, 7).n(280, 1).n(281, 50).n(282, 50).n(283, 0).n(290, 0).close().n(71, 2);
        t.open().n(91, 5).close();
        t.p(14, -0.5, 0.5, 0).p(14, 0.5, 0.5, 0).p(14, 0.5, -0.5, 0).p(14, -0.5, -0.5, 0).p(14, -0.5, 0.5, 0);
    } else if (type == L"XLINE") {
        t.p(10, 0, 0, 0).p(11, 1, 0, 0);
    }
}

} // namespace

// Works in two steps: the common head is built from the catalogue row, then the template is
// appended to it. The lookup ignores case, so "line" and "LINE" give the same sample.
resbuf* get_entity_new(const wchar_t* type, bool full)
{
    const entity_info* info = get_entity_info(type, L"ENTITIES");
    // A known type takes the catalogue's spelling. An unknown one keeps its own name in upper
    // case, and a null type becomes an empty name, so a chain is built in each case.
    CString name = info->name ? CString(info->name) : CString(type ? type : L"");
    if (!info->name)
        name.MakeUpper();
    // The terminating row has a null marker, which must not reach wcscmp below.
    const wchar_t* marker = info->marker ? info->marker : L"";

    resbuf* head;
    // A symbol table record needs AcDbSymbolTableRecord where entities have AcDbEntity, so this
    // head is written out whole. It does not depend on full; just the template items after it do.
    if (name == L"BLOCK_RECORD") {
        head = iads_buildlist(RTDXF0, L"BLOCK_RECORD", 5, L"", 100, L"AcDbSymbolTableRecord", 8, L"0", 100,
                              L"AcDbBlockTableRecord", RTNONE);
    } else {
        head = iads_buildlist(RTDXF0, name.GetString(), 5, L"", 100, L"AcDbEntity", RTNONE);
        resbuf* rest = full ? iads_buildlist(67, 0, 8, L"0", RTNONE) : iads_buildlist(8, L"0", RTNONE);
        // SEQEND's own marker is the entity marker already.
        if (wcscmp(marker, L"AcDbEntity") != 0)
            rblast(rest)->next = iads_buildlist(100, marker, RTNONE);
        rbadd(&head, &rest);
    }
    // Made only now that the head is joined, because the constructor fixes the place where the
    // template items are appended.
    Sample t(head, full);
    appendTemplate(t, name);
    return t.chain();
}
