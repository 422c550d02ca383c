// Entity access at the level of DXF groups. Changes are held beside the text (objects replaced or
// erased by handle, objects appended per place) and written into it in one pass when a reader of the
// text needs it (flushEdits), so that a merge of many objects into a large drawing costs a lookup
// per object, not a move of the text.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include "AdsValue.h"
#include "DbState.h"
#include "Documents.h"
#include "acdbobj.h"
#include "acedads.h"


namespace kvrt {

using Pairs = std::vector<DxfPair>;

// Makes, changes, erases and reads drawing objects as DXF groups, for the ads calls and for
// objects opened by id. A resbuf chain becomes pairs through bodyPairs and objectPairs, and pairs
// become a chain through chainOf. New pairs wait in EntityEdits, which currentPairs and exists ask
// before the text; flushEdits then merges them into the text and builds the index again. A Session
// per database caches table records, the last entity and the seed's place, and holds an open block
// until its ENDBLK. Changing calls run changing() before they store anything.
struct HeldObject {
    uint64_t handle = 0;
    Pairs pairs;
};

// Where an appended object waits: model space, a table (by name), the block definitions.
enum class Place { Model, Table, Blocks, InBlock };

// The changes waiting to be merged. An appended object that is later changed or erased stays in
// its list and also gets an entry in replaced, so replaced has to be asked first. The lists only
// grow until the flush, which keeps the indexes in appended valid.
struct EntityEdits {
    std::unordered_map<uint64_t, Pairs> replaced; // empty: erased
    std::vector<HeldObject> model;
    std::map<std::string, std::vector<HeldObject>> tables;
    std::vector<HeldObject> blocks;
    std::map<uint64_t, std::vector<HeldObject>> inBlocks; // by block record: entities added to a block
    struct Where {
        Place place;
        // The table's name, or for InBlock the handle of the block record in decimal digits.
        std::string table;
        size_t index;
    };
    std::unordered_map<uint64_t, Where> appended;
};

} // namespace kvrt

namespace {

using kvrt::DbState;
using kvrt::DxfPair;
using kvrt::EntityEdits;
using kvrt::HeldObject;
using kvrt::Pairs;
using kvrt::Place;

constexpr size_t npos = std::string::npos;

// Per database: the table records by type and name, the last main entity, an open block definition
// and an open complex entity. Kept while the database lives (keyed by its address).
struct Session {
    std::unordered_map<std::string, uint64_t> records; // "TYPE\tNAME" (upper case) -> handle
    std::unordered_map<std::string, uint64_t> tableObjects; // table name -> TABLE object's handle
    bool recordsBuilt = false;
    uint64_t lastMain = 0;
    // Kept apart from lastMain because 0 there also means that the drawing has no entity.
    bool lastKnown = false;
    bool blockOpen = false;
    std::string blockName;
    uint64_t blockRecord = 0;
    // The BLOCK and its entities wait here, outside the edits, so a definition without its ENDBLK
    // adds no objects to the drawing.
    std::vector<HeldObject> blockObjects;
    uint64_t complexParent = 0; // POLYLINE or INSERT whose VERTEX/ATTRIB run is open
    size_t seedAt = std::string::npos; // pair index of $HANDSEED's value
};
// Keyed by address, so the destructor and dropEdits remove the entry; a later state at the same
// address would otherwise inherit it.
std::unordered_map<const DbState*, Session> g_sessions;

struct SelectionSet {
    std::vector<uint64_t> handles;
};
// A set holds handles, not contents, in the order they were added.
std::map<long long, SelectionSet> g_sets;
long long g_nextSet = 1;
// Tells the name of a set from that of an entity, whose [1] is 0 in the names given out here.
constexpr long long kSetMark = 0x5353; // [1] of a selection set's name

std::string upper(std::string text)
{
    for (char& c : text) c = (char)toupper((unsigned char)c);
    return text;
}

std::string narrow(const wchar_t* text, UINT codePage)
{
    if (!text || !*text) return {};
    // The length counts the terminating null, which the string must not hold as a character, hence
    // n - 1.
    int n = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out((size_t)std::max(n - 1, 0), '\0');
    WideCharToMultiByte(codePage, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

wchar_t* wideCopy(const std::string& text, UINT codePage)
{
    int n = MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), nullptr, 0);
    // Taken with malloc because freeChain releases strings with free. The given length leaves out
    // the null, so it is added by hand.
    auto* out = (wchar_t*)malloc(sizeof(wchar_t) * (size_t)(n + 1));
    MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), out, n);
    out[n] = 0;
    return out;
}

DbState* workingState()
{
    AcDbHostApplicationServices* services = acdbHostApplicationServices();
    AcDbDatabase* database = services ? services->workingDatabase() : nullptr;
    return database ? &kvrt::DatabaseAccess::state(database) : nullptr;
}

AcDbDatabase* workingDatabase()
{
    AcDbHostApplicationServices* services = acdbHostApplicationServices();
    return services ? services->workingDatabase() : nullptr;
}

// Every change marks the document modified (DBMOD) and lets its undo keep the content before it.
void changing() { kvrt::noteDatabaseChange(workingDatabase()); }

// ---- Values ---------------------------------------------------------------------------------------

enum class Kind { None, Text, Point, Real, Short, Long, Int64, Binary, Reference, HandleText };

// Each range names just its last code, so the first one that reaches the code wins and their order
// matters. Code 38 passes 37 and falls in the range up to 59, a real; 62 falls in the one up to
// 79, a short. Handles are taken out first, since 5 and 105 lie inside text ranges.
Kind kindOf(int code)
{
    if (code == -1 || code == -2) return Kind::Reference;
    if (code == 5 || code == 105 || code == 1005) return Kind::HandleText;
    if (code >= 1000) {
        if (code == 1071) return Kind::Long;
        if (code == 1004) return Kind::Binary;
        if (code >= 1010 && code <= 1013) return Kind::Point;
        if (code >= 1040 && code <= 1042) return Kind::Real;
        if (code == 1070) return Kind::Short;
        return code <= 1003 ? Kind::Text : Kind::None;
    }
    struct Range {
        int last;
        Kind kind;
    };
    static const Range ranges[] = {
        {9, Kind::Text},      {37, Kind::Point},      {59, Kind::Real},       {79, Kind::Short},
        {89, Kind::None},     {99, Kind::Long},       {105, Kind::Text},      {109, Kind::None},
        {139, Kind::Point},   {149, Kind::Real},      {159, Kind::None},      {169, Kind::Int64},
        {179, Kind::Short},   {209, Kind::None},      {239, Kind::Point},     {269, Kind::None},
        {299, Kind::Short},   {309, Kind::Text},      {319, Kind::Binary},    {369, Kind::Reference},
        {389, Kind::Short},   {399, Kind::Reference}, {409, Kind::Short},     {419, Kind::Text},
        {429, Kind::Long},    {439, Kind::Text},      {459, Kind::Long},      {469, Kind::Real},
        {479, Kind::Text},    {481, Kind::Reference}, {998, Kind::None},     {999, Kind::Text},
    };
    if (code < 0) return Kind::None;
    for (const Range& r : ranges)
        if (code <= r.last) return r.kind;
    return Kind::None;
}

// The X group of a point: its Y is code + 10, its Z code + 20.
bool isPointX(int code)
{
    return (code >= 10 && code <= 18) || (code >= 110 && code <= 112) || code == 210 || (code >= 1010 && code <= 1013);
}

// Shortest text that reads back as the same real, in plain notation but for very large or small
// values (as AutoCAD writes them: 20.0, not 2e+01).
std::string realText(double value)
{
    char buffer[400];
    double size = std::fabs(value);
    // 20 prints as 20 and gets .0 below, 0.5 stays 0.5, and 1e15 is the first large value in
    // scientific form. The n in the search below also keeps .0 off nan and inf.
    bool plain = size == 0.0 || (size >= 1e-6 && size < 1e15);
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value,
                             plain ? std::chars_format::fixed : std::chars_format::scientific).ptr;
    std::string text(buffer, end);
    if (text.find_first_of(".eEn") == npos) text += ".0";
    return text;
}

resbuf* newItem(short type)
{
    // Zeroed memory gives a null rbnext and null pointers, so an item is a proper chain end from
    // the start.
    auto* rb = (resbuf*)calloc(1, sizeof(resbuf));
    rb->restype = type;
    return rb;
}

double number(const std::string& text) { return strtod(kvrt::trimmed(text).c_str(), nullptr); }

// The chain of an object's pairs (group -1 first, with the handle).
resbuf* chainOf(const Pairs& pairs, uint64_t handle, UINT codePage)
{
    // Walks the pairs once and appends through tail. Strings and binary buffers get memory of
    // their own, so the whole chain belongs to the caller, who gives it back through acutRelRb.
    resbuf* head = newItem(-1);
    head->resval.rlname[0] = (long long)handle;
    resbuf* tail = head;
    auto append = [&](resbuf* rb) { tail = tail->rbnext = rb; };
    for (size_t i = 0; i < pairs.size(); ++i) {
        const DxfPair& p = pairs[i];
        // Extended data gets one -3 item ahead of its first application name. For a second 1001
        // the tail is already an extended data item, so no further -3 is added.
        if (p.code == 1001 && tail->restype != -3 && !(tail->restype >= 1000)) append(newItem(-3));
        resbuf* rb = newItem((short)p.code);
        switch (kindOf(p.code)) {
        case Kind::Point: {
            // A point without its Z pair is a 2-D point: its Z is NaN, and stays unwritten.
            rb->resval.rpoint[0] = number(p.value);
            rb->resval.rpoint[2] = NAN;
            // Pairs 10, 20 and 30 become one item of code 10, and i moves past the pairs used.
            // With 10 and 20 alone the Z stays NaN, which bodyPairs reads as no Z.
            for (int axis = 1; axis <= 2 && isPointX(p.code); ++axis)
                if (i + 1 < pairs.size() && pairs[i + 1].code == p.code + 10 * axis)
                    rb->resval.rpoint[axis] = number(pairs[++i].value);
            break;
        }
        case Kind::Real: rb->resval.rreal = number(p.value); break;
        case Kind::Short: rb->resval.rint = (short)atoi(kvrt::trimmed(p.value).c_str()); break;
        case Kind::Long: rb->resval.rlong = (int)strtol(kvrt::trimmed(p.value).c_str(), nullptr, 10); break;
        case Kind::Int64: rb->resval.mnLong = strtoll(kvrt::trimmed(p.value).c_str(), nullptr, 10); break;
        case Kind::Reference: {
            uint64_t h = 0;
            kvrt::parseHandle(p.value, h);
            rb->resval.rlname[0] = (long long)h;
            break;
        }
        case Kind::Binary: {
            std::string hex = kvrt::trimmed(p.value);
            // Two hex digits make a byte: 0AFF gives the two bytes 0A and FF. An empty value still
            // gets a buffer of one byte, with length 0.
            size_t n = hex.size() / 2;
            rb->resval.rbinary.buf = (char*)malloc(n ? n : 1);
            for (size_t k = 0; k < n; ++k)
                rb->resval.rbinary.buf[k] = (char)strtol(hex.substr(2 * k, 2).c_str(), nullptr, 16);
            rb->resval.rbinary.clen = (short)std::min<size_t>(n, 0x7FFF);
            break;
        }
        default: rb->resval.rstring = wideCopy(p.code == 0 ? kvrt::trimmed(p.value) : p.value, codePage); break;
        }
        append(rb);
    }
    return head;
}

void freeChain(resbuf* chain)
{
    while (chain) {
        resbuf* next = chain->rbnext;
        // Whether an item owns memory follows from its code, by the same kindOf that chose the
        // member when chainOf filled it. The two string types above 5000 are named here because
        // kindOf does not know them as text.
        Kind kind = chain->restype == RTSTR || chain->restype == RTDXF0 ? Kind::Text : kindOf(chain->restype);
        if (chain->restype >= 5000 && chain->restype != RTSTR && chain->restype != RTDXF0) kind = Kind::None;
        if (kind == Kind::Text || kind == Kind::HandleText) free(chain->resval.rstring);
        if (kind == Kind::Binary) free(chain->resval.rbinary.buf);
        free(chain);
        chain = next;
    }
}

void addPair(Pairs& pairs, int code, std::string value) { pairs.push_back({code, kvrt::codeLine(code), std::move(value)}); }

// The type of a chain: its group 0 (or 5020) text, upper case; empty when none.
std::string typeOf(const resbuf* chain, UINT codePage)
{
    // Accepts both spellings of the type group and gives upper case, so callers can compare with
    // plain constants.
    for (const resbuf* rb = chain; rb; rb = rb->rbnext)
        if ((rb->restype == 0 || rb->restype == RTDXF0) && rb->resval.rstring) return upper(narrow(rb->resval.rstring, codePage));
    return {};
}

const resbuf* item(const resbuf* chain, int code)
{
    for (const resbuf* rb = chain; rb; rb = rb->rbnext)
        if (rb->restype == code) return rb;
    return nullptr;
}

std::string textOf(const resbuf* chain, int code, UINT codePage)
{
    const resbuf* rb = item(chain, code);
    return rb && rb->resval.rstring ? narrow(rb->resval.rstring, codePage) : std::string();
}

// The pairs of a chain's groups other than type, name, handle and owner, in chain order; a point
// whose Z is NaN is a 2-D point.
void bodyPairs(const resbuf* chain, const std::string& type, UINT codePage, Pairs& out)
{
    // Type, handle and owner are left out because objectPairs writes them itself; passing them on
    // would put them in the object twice.
    bool ownerSkipped = false;
    int depth = 0;
    for (const resbuf* rb = chain; rb; rb = rb->rbnext) {
        int code = rb->restype;
        if (code == 0 || code == RTDXF0 || code == -1 || code == -3 || code == 5 || code == 105) continue;
        // Depth counts open 102 groups. A 330 inside one is a reactor or dictionary reference and
        // is kept, while the first 330 outside is the owner and is dropped; later ones are
        // ordinary references.
        if (code == 102 && rb->resval.rstring) depth += rb->resval.rstring[0] == L'{' ? 1 : (depth > 0 ? -1 : 0);
        if (code == 330 && depth == 0 && !ownerSkipped) {
            ownerSkipped = true;
            continue;
        }
        switch (kindOf(code)) {
        case Kind::Point:
            addPair(out, code, realText(rb->resval.rpoint[0]));
            if (isPointX(code)) {
                addPair(out, code + 10, realText(rb->resval.rpoint[1]));
                // A point 1, 2 with a Z of NaN gives pairs 10 and 20 only; with a Z of 0 it also
                // gives pair 30 with 0.0.
                if (!std::isnan(rb->resval.rpoint[2])) addPair(out, code + 20, realText(rb->resval.rpoint[2]));
            }
            break;
        case Kind::Real: addPair(out, code, realText(rb->resval.rreal)); break;
        case Kind::Short: addPair(out, code, std::to_string(rb->resval.rint)); break;
        case Kind::Long: addPair(out, code, std::to_string(rb->resval.rlong)); break;
        case Kind::Int64: addPair(out, code, std::to_string(rb->resval.mnLong)); break;
        case Kind::Reference: addPair(out, code, kvrt::handleText((uint64_t)rb->resval.rlname[0])); break;
        case Kind::Binary: {
            std::string hex;
            char digits[3];
            for (int k = 0; k < rb->resval.rbinary.clen; ++k) {
                snprintf(digits, sizeof digits, "%02X", (unsigned char)rb->resval.rbinary.buf[k]);
                hex += digits;
            }
            addPair(out, code, hex);
            break;
        }
        case Kind::None: break;
        default: addPair(out, code, narrow(rb->resval.rstring, codePage)); break;
        }
    }
}

// The groups of an entity's common data, in the order AutoCAD writes them.
const int kCommonOrder[] = {67, 410, 8, 6, 62, 420, 430, 440, 370, 48, 60, 347, 348, 380, 390, 284};

// The place in kCommonOrder, or -1 for a group that is not common data.
int commonRank(int code)
{
    const int* at = std::find(std::begin(kCommonOrder), std::end(kCommonOrder), code);
    return at == std::end(kCommonOrder) ? -1 : (int)(at - std::begin(kCommonOrder));
}

// AutoCAD keeps an entity's common data in its AcDbEntity part whatever the order of the chain: a
// common group that a changed chain carries after a later part goes back into that part.
void placeCommonGroups(Pairs& pairs)
{
    // Finds the part between the AcDbEntity marker and the next 100 group, then moves common
    // groups from behind it to their rank. With 8 in that part and 62 after AcDbLine, 62 has rank
    // 4 against 2 for 8, so it lands right behind the 8. Without the marker the pairs stay as they
    // are.
    size_t marker = 0;
    while (marker < pairs.size() && !(pairs[marker].code == 100 && kvrt::trimmed(pairs[marker].value) == "AcDbEntity")) ++marker;
    if (marker == pairs.size()) return;
    size_t end = marker + 1;
    while (end < pairs.size() && pairs[end].code != 100) ++end;
    for (size_t i = end; i < pairs.size(); ++i) {
        int rank = commonRank(pairs[i].code);
        if (rank < 0) continue;
        DxfPair moved = pairs[i];
        pairs.erase(pairs.begin() + (ptrdiff_t)i);
        size_t at = marker + 1;
        while (at < end && commonRank(pairs[at].code) <= rank) ++at;
        pairs.insert(pairs.begin() + (ptrdiff_t)at, moved);
        // The part grew by the moved pair. Its removal and its insertion further up cancel out for
        // the pairs behind i, so the loop goes on without skipping one.
        ++end;
    }
}

// ---- The held objects ------------------------------------------------------------------------------

EntityEdits& editsOf(DbState& state)
{
    // Created at the first change, so a null edits means that the text alone is the truth.
    if (!state.edits) state.edits = new EntityEdits;
    return *state.edits;
}

// The pairs of an object in the text, from its type pair to the next 0 group.
Pairs textPairs(const DbState& state, size_t at)
{
    const auto& pairs = state.text.pairs;
    size_t end = at + 1;
    while (end < pairs.size() && pairs[end].code != 0) ++end;
    return Pairs(pairs.begin() + (ptrdiff_t)at, pairs.begin() + (ptrdiff_t)end);
}

HeldObject* appendedObject(EntityEdits& edits, uint64_t handle)
{
    auto it = edits.appended.find(handle);
    // The pointer goes into a vector and holds until the next object is appended to that list.
    if (it == edits.appended.end()) return nullptr;
    const EntityEdits::Where& w = it->second;
    if (w.place == Place::Model) return &edits.model[w.index];
    if (w.place == Place::Blocks) return &edits.blocks[w.index];
    if (w.place == Place::InBlock) return &edits.inBlocks[std::stoull(w.table)][w.index];
    return &edits.tables[w.table][w.index];
}

// The object's current pairs; false when there is none (or it was erased).
bool currentPairs(DbState& state, uint64_t handle, Pairs& out)
{
    // The order matters: a changed or erased object is also still in the text or in an appended
    // list, and those hold its old pairs. Empty pairs in replaced mean erased, so true promises at
    // least the type pair, and callers read index 0 on that ground.
    if (state.edits) {
        auto it = state.edits->replaced.find(handle);
        if (it != state.edits->replaced.end()) {
            out = it->second;
            return !out.empty();
        }
        if (HeldObject* held = appendedObject(*state.edits, handle)) {
            out = held->pairs;
            return true;
        }
    }
    auto it = state.objects.find(handle);
    if (it == state.objects.end()) return false;
    out = textPairs(state, it->second);
    return true;
}

bool exists(DbState& state, uint64_t handle)
{
    // Same order as currentPairs but without copying the pairs, as takeHandle asks this for each
    // handle a chain brings.
    if (state.edits) {
        auto it = state.edits->replaced.find(handle);
        if (it != state.edits->replaced.end()) return !it->second.empty();
        if (state.edits->appended.count(handle)) return true;
    }
    return state.objects.count(handle) != 0;
}

bool isSubEntity(const std::string& type) { return type == "VERTEX" || type == "ATTRIB" || type == "SEQEND"; }

const char* const kTableTypes[] = {"APPID", "BLOCK_RECORD", "DIMSTYLE", "LAYER", "LTYPE", "STYLE", "UCS", "VIEW", "VPORT"};

bool isTableType(const std::string& type)
{
    return std::find_if(std::begin(kTableTypes), std::end(kTableTypes), [&](const char* t) { return type == t; }) !=
           std::end(kTableTypes);
}

Session& sessionOf(DbState& state)
{
    Session& s = g_sessions[&state];
    // The tables are read once after each flush. In between, makeTableRecord and closeBlock add
    // their new records to the map, which the text does not show yet.
    if (s.recordsBuilt) return s;
    s.records.clear();
    s.tableObjects.clear();
    size_t first = 0, end = 0;
    const auto& pairs = state.text.pairs;
    if (state.sectionRange("TABLES", first, end)) {
        std::string table;
        for (size_t i = first; i < end; ++i) {
            if (pairs[i].code != 0) continue;
            std::string type = kvrt::trimmed(pairs[i].value);
            Pairs obj = textPairs(state, i);
            if (type == "TABLE") {
                table.clear();
                uint64_t h = 0;
                for (const DxfPair& p : obj) {
                    if (p.code == 2) table = upper(kvrt::trimmed(p.value));
                    if (p.code == 5) kvrt::parseHandle(p.value, h);
                }
                // The handle of the table itself is what its new records name as owner.
                s.tableObjects[table] = h;
                continue;
            }
            uint64_t h = 0;
            std::string name;
            for (const DxfPair& p : obj) {
                // In a DIMSTYLE the handle is group 105, since its group 5 is the name of a block.
                if (p.code == (type == "DIMSTYLE" ? 105 : 5)) kvrt::parseHandle(p.value, h);
                if (p.code == 2 && name.empty()) name = upper(kvrt::trimmed(p.value));
            }
            if (h && !name.empty()) s.records[type + "\t" + name] = h;
        }
    }
    s.recordsBuilt = true;
    return s;
}

uint64_t recordHandle(DbState& state, const std::string& type, const std::string& name)
{
    Session& s = sessionOf(state);
    auto it = s.records.find(type + "\t" + upper(name));
    // An erased record stays in the map, so its object is asked for too. The name of an erased
    // record is thereby free again.
    if (it == s.records.end() || !exists(state, it->second)) return 0;
    return it->second;
}

// An object on a locked layer (flag 4 of the LAYER record's group 70): AutoCAD refuses to change,
// delete or open it for write.
bool onLockedLayer(DbState& state, const Pairs& pairs)
{
    // Table records are not on a layer. Leaving them out here also keeps the lock from stopping
    // changes to the LAYER record that carries it.
    if (pairs.empty() || isTableType(upper(kvrt::trimmed(pairs[0].value)))) return false;
    auto layer = std::find_if(pairs.begin(), pairs.end(), [](const DxfPair& p) { return p.code == 8; });
    if (layer == pairs.end()) return false;
    uint64_t handle = recordHandle(state, "LAYER", kvrt::trimmed(layer->value));
    Pairs record;
    if (!handle || !currentPairs(state, handle, record)) return false;
    for (const DxfPair& p : record)
        if (p.code == 70) return (strtol(kvrt::trimmed(p.value).c_str(), nullptr, 10) & 4) != 0;
    return false;
}

// The last main entity of the ENTITIES section, found once from its end.
uint64_t lastMainEntity(DbState& state)
{
    Session& s = sessionOf(state);
    if (s.lastKnown) return s.lastMain;
    size_t first = 0, end = 0;
    s.lastMain = 0;
    if (state.sectionRange("ENTITIES", first, end)) {
        // Goes backwards and stops at the first main entity with a handle. VERTEX, ATTRIB and
        // SEQEND are passed over, so the answer for a polyline at the end is the POLYLINE itself.
        for (size_t i = end; i-- > first + 2;) {
            if (state.text.pairs[i].code != 0 || isSubEntity(kvrt::trimmed(state.text.pairs[i].value))) continue;
            for (size_t j = i + 1; j < end && state.text.pairs[j].code != 0; ++j)
                if (state.text.pairs[j].code == 5 && kvrt::parseHandle(state.text.pairs[j].value, s.lastMain)) break;
            if (s.lastMain) break;
        }
    }
    s.lastKnown = true;
    return s.lastMain;
}

// Whether the seed can hand out count more handles: a seed of FFFFFFFFFFFFFFFF has none left, and
// moving past it would wrap round to handles the drawing holds. An object that finds no handle is
// not made (RTREJ, eHandleExists).
bool seedRoom(const DbState& state, uint64_t count)
{
    uint64_t seed = state.handseed();
    // Written as a subtraction because seed + count could itself wrap. With the seed at
    // FFFFFFFFFFFFFFFE there is room for 1 but not for 2.
    return seed <= ~uint64_t(0) - count;
}

// A new handle: the chain's own when it is free, else the seed's (the seed then moves past it).
// The seed's value pair is found once per session of edits: the held text does not move meanwhile.
uint64_t takeHandle(DbState& state, const resbuf* chain, int handleCode)
{
    Session& s = sessionOf(state);
    const auto& pairs = state.text.pairs;
    // A header variable added since (a write setting) moves the pair: checked, not trusted.
    bool valid = s.seedAt != npos && s.seedAt < pairs.size() && s.seedAt > 0 && pairs[s.seedAt - 1].code == 9 &&
                 kvrt::trimmed(pairs[s.seedAt - 1].value) == "$HANDSEED";
    if (!valid) s.seedAt = state.headerValue("$HANDSEED", 5);
    if (s.seedAt == npos) {
        state.setHeaderValue("$HANDSEED", 5, "1");
        s.seedAt = state.headerValue("$HANDSEED", 5);
        s.recordsBuilt = false;
    }
    uint64_t seed = 0;
    kvrt::parseHandle(state.text.pairs[s.seedAt].value, seed);
    uint64_t handle = 0;
    const resbuf* given = item(chain, handleCode);
    if (given && given->resval.rstring) {
        std::string text = narrow(given->resval.rstring, CP_UTF8);
        // A handle that is unreadable, zero or in use does not fail the call; the object gets one
        // from the seed instead.
        if (!kvrt::parseHandle(text, handle) || handle == 0 || exists(state, handle)) handle = 0;
    }
    if (handle == 0) handle = seed;
    // With the seed at 2F, a chain without a handle gets 2F and the seed becomes 30. A free 40 is
    // taken as asked and moves the seed to 41, and a free 10 leaves it at 2F.
    if (handle >= seed) {
        // The seed is written straight into the text, so a waiting undo state has to copy the text
        // before this line.
        state.keepForUndo();
        state.text.pairs[s.seedAt].value = kvrt::handleText(handle + 1);
    }
    return handle;
}

// An object's pairs: type, handle, its reactor and extension dictionary groups, owner, the rest.
Pairs objectPairs(const std::string& type, int handleCode, uint64_t handle, uint64_t owner, const Pairs& body)
{
    Pairs pairs;
    addPair(pairs, 0, type);
    addPair(pairs, handleCode, kvrt::handleText(handle));
    size_t lead = 0;
    // Counts the 102 groups at the front of the body, braces included. For 102 {ACAD_REACTORS,
    // 330, 102 } and then 100, lead stops at 3, and the owner goes in between the closing brace
    // and the 100.
    for (int depth = 0; lead < body.size() && (body[lead].code == 102 || depth > 0); ++lead)
        if (body[lead].code == 102) depth += kvrt::trimmed(body[lead].value).rfind("{", 0) == 0 ? 1 : -1;
    pairs.insert(pairs.end(), body.begin(), body.begin() + (ptrdiff_t)lead);
    addPair(pairs, 330, kvrt::handleText(owner));
    pairs.insert(pairs.end(), body.begin() + (ptrdiff_t)lead, body.end());
    return pairs;
}

void place(DbState& state, Place where, const std::string& table, uint64_t handle, Pairs pairs)
{
    EntityEdits& edits = editsOf(state);
    std::vector<HeldObject>& list = where == Place::Model    ? edits.model
                                    : where == Place::Blocks ? edits.blocks
                                    : where == Place::InBlock ? edits.inBlocks[std::stoull(table)]
                                                              : edits.tables[table];
    // The index is noted before the push, when the size of the list is the position the object
    // will get.
    edits.appended[handle] = {where, table, list.size()};
    list.push_back({handle, std::move(pairs)});
}

int makeTableRecord(DbState& state, const resbuf* chain, const std::string& type)
{
    std::string name = textOf(chain, 2, state.codePage);
    Session& s = sessionOf(state);
    auto table = s.tableObjects.find(type);
    // A name already in the table, a missing table or an empty name is refused before changing(),
    // so a refused call does not mark the drawing as modified.
    if (name.empty() || table == s.tableObjects.end() || recordHandle(state, type, name) || !seedRoom(state, 1))
        return RTREJ;
    int handleCode = type == "DIMSTYLE" ? 105 : 5;
    changing();
    uint64_t handle = takeHandle(state, chain, handleCode);
    Pairs body;
    bodyPairs(chain, type, state.codePage, body);
    place(state, Place::Table, type, handle, objectPairs(type, handleCode, handle, table->second, body));
    // Entered at once so that a second record of this name is refused before any flush.
    s.records[type + "\t" + upper(name)] = handle;
    return RTNORM;
}

int closeBlock(DbState& state, Session& s, const resbuf* chain)
{
    auto table = s.tableObjects.find("BLOCK_RECORD");
    if (table == s.tableObjects.end() || !seedRoom(state, 1)) return RTREJ;
    changing();
    uint64_t endHandle = takeHandle(state, chain, 5);
    Pairs body;
    bodyPairs(chain, "ENDBLK", state.codePage, body);
    // ENDBLK goes last into the waiting list, which is written out in this order: BLOCK, its
    // entities, ENDBLK.
    s.blockObjects.push_back({endHandle, objectPairs("ENDBLK", 5, endHandle, s.blockRecord, body)});
    Pairs record;
    addPair(record, 0, "BLOCK_RECORD");
    addPair(record, 5, kvrt::handleText(s.blockRecord));
    addPair(record, 330, kvrt::handleText(table->second));
    addPair(record, 100, "AcDbSymbolTableRecord");
    addPair(record, 100, "AcDbBlockTableRecord");
    addPair(record, 2, s.blockName);
    // The record goes to the table and the definition to the BLOCKS section. Both are placed in
    // this call, so the edits do not hold one without the other.
    place(state, Place::Table, "BLOCK_RECORD", s.blockRecord, std::move(record));
    for (HeldObject& obj : s.blockObjects) place(state, Place::Blocks, {}, obj.handle, std::move(obj.pairs));
    s.records["BLOCK_RECORD\t" + upper(s.blockName)] = s.blockRecord;
    s.records["BLOCK\t" + upper(s.blockName)] = s.blockRecord;
    bool anonymous = !s.blockName.empty() && s.blockName[0] == '*';
    s.blockOpen = false;
    s.blockObjects.clear();
    // A block whose name begins with an asterisk is reported with RTKWORD, a named one with
    // RTNORM.
    return anonymous ? RTKWORD : RTNORM;
}

int openBlock(DbState& state, Session& s, const resbuf* chain)
{
    std::string name = textOf(chain, 2, state.codePage);
    // Definitions do not nest, and an existing name is not redefined. Two handles are needed, one
    // for the BLOCK and one for its record.
    if (s.blockOpen || name.empty() || recordHandle(state, "BLOCK_RECORD", name) || !seedRoom(state, 2)) return RTREJ;
    uint64_t handle = takeHandle(state, chain, 5);
    // The record's handle is drawn now although the record is written at ENDBLK, because the BLOCK
    // and its entities name it as their owner.
    s.blockRecord = takeHandle(state, nullptr, 5);
    s.blockOpen = true;
    s.blockName = name;
    Pairs body;
    bodyPairs(chain, "BLOCK", state.codePage, body);
    s.blockObjects.assign(1, {handle, objectPairs("BLOCK", 5, handle, s.blockRecord, body)});
    return RTNORM;
}

uint64_t modelSpaceRecord(DbState& state) { return recordHandle(state, "BLOCK_RECORD", "*MODEL_SPACE"); }

int makeEntity(DbState& state, Session& s, const resbuf* chain, const std::string& type)
{
    bool sub = isSubEntity(type);
    if (sub && s.complexParent == 0) return RTREJ;
    // A sub-entity belongs to its POLYLINE or INSERT, a main entity to the open block or else to
    // model space. A drawing without a model space record gives 0 and the entity is refused.
    uint64_t owner = sub ? s.complexParent : (s.blockOpen ? s.blockRecord : modelSpaceRecord(state));
    if (owner == 0 || !seedRoom(state, 1)) return RTREJ;
    changing();
    uint64_t handle = takeHandle(state, chain, 5);
    Pairs body;
    bodyPairs(chain, type, state.codePage, body);
    Pairs pairs = objectPairs(type, 5, handle, owner, body);
    if (s.blockOpen)
        s.blockObjects.push_back({handle, std::move(pairs)});
    else
        place(state, Place::Model, {}, handle, std::move(pairs));
    if (sub) {
        if (type == "SEQEND") s.complexParent = 0;
        return RTNORM;
    }
    const resbuf* follows = item(chain, 66);
    // A POLYLINE opens a run of sub-entities, and so does an INSERT whose group 66 is 1. A
    // different main entity sets this to 0, so a VERTEX after a LINE is refused.
    s.complexParent = (type == "POLYLINE" || (type == "INSERT" && follows && follows->resval.rint == 1)) ? handle : 0;
    // Entities of a block definition are not the drawing's last entity, and sub-entities have
    // returned above.
    if (!s.blockOpen) {
        s.lastMain = handle;
        s.lastKnown = true;
    }
    return RTNORM;
}

// Moves the held objects into the text being written (the edits are dropped after).
void writeTail(Pairs& out, std::vector<HeldObject>& list, EntityEdits& edits)
{
    for (HeldObject& obj : list) {
        auto it = edits.replaced.find(obj.handle);
        // The later version wins. For an object appended and then erased the entry in replaced is
        // empty, so nothing is written.
        Pairs& pairs = it == edits.replaced.end() ? obj.pairs : it->second;
        out.insert(out.end(), std::make_move_iterator(pairs.begin()), std::make_move_iterator(pairs.end()));
    }
}

uint64_t handleOfName(const ads_name name) { return name ? (uint64_t)name[0] : 0; }

} // namespace

// ---- The database's side ---------------------------------------------------------------------------

kvrt::DbState::DbState(const DbState& other)
    : text(other.text), codePage(other.codePage), objects(other.objects), thumbnail(other.thumbnail)
{
}

// Takes the text of other as it stands; changes still held beside that text do not come along. The
// own text goes to a waiting undo state first, and the own edits are dropped because they refer to
// the text being replaced.
kvrt::DbState& kvrt::DbState::operator=(const DbState& other)
{
    if (this == &other) return *this;
    keepForUndo();
    dropEdits();
    text = other.text;
    codePage = other.codePage;
    objects = other.objects;
    thumbnail = other.thumbnail;
    return *this;
}

kvrt::DbState::~DbState()
{
    // This state alone owns its edits; the copy constructor leaves them out, as two owners would
    // delete them twice.
    delete edits;
    g_sessions.erase(this);
}

void kvrt::DbState::dropEdits()
{
    delete edits;
    edits = nullptr;
    g_sessions.erase(this);
}

void kvrt::DbState::keepForUndo()
{
    // Runs once per waiting state: the reset at the end makes later calls return here, so the undo
    // keeps the text from before the first change.
    if (!undoWaiting) return;
    UndoState& undo = *undoWaiting;
    undo.text = text;
    undo.codePage = codePage;
    undo.thumbnail = thumbnail;
    undo.taken = true;
    undoWaiting.reset();
}

// Merges the held changes in one pass over the text. Replaced objects are swapped at their type
// pair and appended ones are written just before the marker that ends their place. Afterwards
// edits is null, and positions in the old text no longer hold.
void kvrt::DbState::flushEdits()
{
    if (!edits) return;
    EntityEdits& e = *edits;
    std::unordered_map<size_t, Pairs*> replacedAt;
    for (auto& [handle, pairs] : e.replaced) {
        // An appended object has no place in the text and is skipped here; writeTail asks replaced
        // for it.
        auto it = objects.find(handle);
        if (it != objects.end()) replacedAt[it->second] = &pairs;
    }
    // The old text goes to a waiting undo state whole; otherwise it is dropped after the pass, and
    // its pairs are moved, not copied.
    const bool keepOld = undoWaiting != nullptr;
    Pairs& in = text.pairs;
    Pairs out;
    // An estimate to spare regrowth; the vector still grows when objects are longer.
    out.reserve(in.size() + e.model.size() * 16);
    std::string section, table;
    for (size_t i = 0; i < in.size();) {
        DxfPair& p = in[i];
        if (p.code == 0) {
            // The lookups below read from i onwards, since pairs behind i may already have been
            // moved out.
            std::string type = trimmed(p.value);
            if (type == "SECTION" && i + 1 < in.size()) section = trimmed(in[i + 1].value);
            if (type == "TABLE" && i + 1 < in.size()) table = upper(trimmed(in[i + 1].value));
            if (type == "ENDTAB") {
                auto t = e.tables.find(table);
                // A new LAYER record thus comes right before the ENDTAB of the LAYER table, behind
                // the records already there.
                if (t != e.tables.end()) writeTail(out, t->second, e);
            }
            if (type == "ENDSEC" && section == "BLOCKS") writeTail(out, e.blocks, e);
            // Entities added to an existing block go before its ENDBLK, which is matched by the
            // block record it names as owner in group 330.
            if (type == "ENDBLK" && !e.inBlocks.empty()) {
                uint64_t owner = 0;
                for (size_t j = i + 1; j < in.size() && in[j].code != 0; ++j)
                    if (in[j].code == 330 && parseHandle(in[j].value, owner)) break;
                auto added = e.inBlocks.find(owner);
                if (added != e.inBlocks.end()) writeTail(out, added->second, e);
            }
            if (type == "ENDSEC" && section == "ENTITIES") writeTail(out, e.model, e);
            auto r = replacedAt.find(i);
            if (r != replacedAt.end()) {
                out.insert(out.end(), std::make_move_iterator(r->second->begin()),
                           std::make_move_iterator(r->second->end()));
                // Passes over the old version up to the next type pair. An erased object has empty
                // pairs, so it simply vanishes.
                for (++i; i < in.size() && in[i].code != 0; ++i) {}
                continue;
            }
        }
        if (keepOld)
            out.push_back(p);
        else
            out.push_back(std::move(p));
        ++i;
    }
    if (keepOld) {
        UndoState& undo = *undoWaiting;
        // The old pairs can be moved here because out was filled with copies in this case.
        undo.text.pairs = std::move(text.pairs);
        undo.text.eol = text.eol;
        undo.text.bom = text.bom;
        undo.text.finalEol = text.finalEol;
        undo.codePage = codePage;
        undo.thumbnail = thumbnail;
        undo.taken = true;
        undoWaiting.reset();
    }
    text.pairs = std::move(out);
    delete edits;
    edits = nullptr;
    // Only the caches that depend on the text are reset. An open block or an open run of
    // sub-entities in the session outlives the flush.
    g_sessions[this].recordsBuilt = false;
    g_sessions[this].lastKnown = false;
    g_sessions[this].seedAt = std::string::npos;
    reindex();
}

// ---- The entity functions ------------------------------------------------------------------------

int acdbEntMake(const resbuf* chain)
{
    DbState* state = workingState();
    if (!state) return RTERROR;
    std::string type = typeOf(chain, state->codePage);
    if (type.empty()) return RTREJ;
    // Decided by type: BLOCK opens a definition, ENDBLK ends it, a table type makes a record, and
    // the rest is taken as an entity. A block is therefore made by several calls in a row, joined
    // by the session.
    Session& s = sessionOf(*state);
    if (type == "BLOCK") return openBlock(*state, s, chain);
    if (type == "ENDBLK") return s.blockOpen ? closeBlock(*state, s, chain) : RTREJ;
    if (isTableType(type)) return makeTableRecord(*state, chain, type);
    return makeEntity(*state, s, chain, type);
}

// Replaces the object with what the chain says, so a group missing from the chain is gone
// afterwards. Handle and owner come from the object itself, and the chain's own are ignored.
int acdbEntMod(const resbuf* chain)
{
    DbState* state = workingState();
    const resbuf* name = item(chain, -1);
    Pairs old;
    if (!state || !name || !currentPairs(*state, (uint64_t)name->resval.rlname[0], old)) return RTERROR;
    // The object's present layer counts, not the one the chain would move it to.
    if (onLockedLayer(*state, old)) return RTREJ;
    uint64_t handle = (uint64_t)name->resval.rlname[0];
    std::string type = typeOf(chain, state->codePage);
    if (type.empty()) type = upper(kvrt::trimmed(old[0].value));
    int handleCode = type == "DIMSTYLE" ? 105 : 5;
    uint64_t owner = 0;
    int depth = 0;
    for (const DxfPair& p : old) {
        if (p.code == 102) depth += kvrt::trimmed(p.value).rfind("{", 0) == 0 ? 1 : (depth > 0 ? -1 : 0);
        // Stops at the first 330 outside the 102 groups, with depth guarded against a closing
        // brace that has no opening one.
        if (p.code == 330 && depth == 0 && kvrt::parseHandle(p.value, owner)) break;
    }
    changing();
    Pairs body;
    bodyPairs(chain, type, state->codePage, body);
    Pairs pairs = objectPairs(type, handleCode, handle, owner, body);
    placeCommonGroups(pairs);
    // Works for objects in the text and appended ones alike, since replaced is asked before
    // either.
    editsOf(*state).replaced[handle] = std::move(pairs);
    return RTNORM;
}

int acdbEntDel(const ads_name entity)
{
    DbState* state = workingState();
    uint64_t handle = handleOfName(entity);
    Pairs pairs;
    if (!state || !currentPairs(*state, handle, pairs)) return RTERROR;
    std::string type = upper(kvrt::trimmed(pairs[0].value));
    // Table records and the frame of a block are refused, as other objects depend on them.
    if (isTableType(type) || type == "BLOCK" || type == "ENDBLK") return RTERROR;
    if (onLockedLayer(*state, pairs)) return RTREJ;
    bool graphical = false;
    auto it = state->objects.find(handle);
    if (it != state->objects.end()) {
        // An object in the text is graphical when it lies in ENTITIES or BLOCKS. One not in the
        // text yet is judged by the place where it waits.
        size_t first = 0, end = 0;
        graphical = (state->sectionRange("ENTITIES", first, end) && it->second > first && it->second < end) ||
                 (state->sectionRange("BLOCKS", first, end) && it->second > first && it->second < end);
    } else {
        graphical = editsOf(*state).appended.count(handle) && editsOf(*state).appended[handle].place != Place::Table;
    }
    if (!graphical) return RTERROR;
    changing();
    EntityEdits& edits = editsOf(*state);
    // The index operator makes the entry when there is none, and an empty entry is the mark for
    // erased.
    edits.replaced[handle].clear();
    // The sub-entities of a complex entity go with it.
    if (type != "POLYLINE" && type != "INSERT") return RTNORM;
    if (it != state->objects.end()) {
        const auto& text = state->text.pairs;
        // Sub-entities follow their parent directly in the text, so the walk ends at SEQEND or at
        // the first object of another kind.
        for (size_t i = it->second + 1; i < text.size(); ++i) {
            if (text[i].code != 0) continue;
            std::string sub = kvrt::trimmed(text[i].value);
            if (!isSubEntity(sub)) break;
            for (size_t j = i + 1; j < text.size() && text[j].code != 0; ++j) {
                uint64_t h = 0;
                if (text[j].code == 5 && kvrt::parseHandle(text[j].value, h)) edits.replaced[h].clear();
            }
            if (sub == "SEQEND") break;
        }
    }
    return RTNORM;
}

resbuf* acdbEntGet(const ads_name entity)
{
    DbState* state = workingState();
    Pairs pairs;
    // An erased or unknown handle gives null. The chain is a copy, so changes to it reach the
    // drawing only through acdbEntMod.
    if (!state || !currentPairs(*state, handleOfName(entity), pairs)) return nullptr;
    return chainOf(pairs, handleOfName(entity), state->codePage);
}

int acdbEntLast(ads_name entity)
{
    DbState* state = workingState();
    if (!state || !entity) return RTERROR;
    uint64_t last = lastMainEntity(*state);
    if (!last) return RTERROR;
    entity[0] = (long long)last;
    entity[1] = 0;
    return RTNORM;
}

int acdbHandEnt(const wchar_t* handle, ads_name entity)
{
    DbState* state = workingState();
    uint64_t h = 0;
    // The handle must belong to an object that still exists; on failure the caller's name is left
    // untouched.
    if (!state || !handle || !entity || !kvrt::parseHandle(narrow(handle, CP_UTF8), h) || !exists(*state, h)) return RTERROR;
    entity[0] = (long long)h;
    entity[1] = 0;
    return RTNORM;
}

resbuf* acdbTblSearch(const wchar_t* table, const wchar_t* name, int)
{
    DbState* state = workingState();
    if (!state || !table || !name) return nullptr;
    std::string type = upper(narrow(table, CP_UTF8));
    // A block is looked up by its table record, so a search in BLOCK returns the chain of the
    // BLOCK_RECORD.
    uint64_t handle = recordHandle(*state, type == "BLOCK" ? "BLOCK_RECORD" : type, narrow(name, state->codePage));
    Pairs pairs;
    if (!handle || !currentPairs(*state, handle, pairs)) return nullptr;
    return chainOf(pairs, handle, state->codePage);
}

int acdbGetObjectId(AcDbObjectId& id, const ads_name entity)
{
    if (!entity) return RTERROR;
    // A plain conversion: whether the object exists shows when the id is opened.
    id.handle = handleOfName(entity);
    return RTNORM;
}

int acdbGetAdsName(ads_name entity, AcDbObjectId id)
{
    if (!entity) return RTERROR;
    entity[0] = (long long)id.handle;
    entity[1] = 0;
    return RTNORM;
}

int acutRelRb(resbuf* chain)
{
    freeChain(chain);
    return RTNORM;
}

// Three uses: neither name makes an empty set, an entity alone makes a new set holding it, and
// both add the entity to the given set.
int acedSSAdd(const ads_name entity, const ads_name set, ads_name result)
{
    if (!result) return RTERROR;
    if (!entity && !set) {
        g_sets[g_nextSet] = {};
        result[0] = g_nextSet++;
        result[1] = kSetMark;
        return RTNORM;
    }
    DbState* state = workingState();
    if (!entity || !state || !exists(*state, handleOfName(entity))) return RTERROR;
    long long number = set ? set[0] : 0;
    if (!set) {
        number = g_nextSet++;
        g_sets[number] = {};
    }
    auto it = g_sets.find(number);
    if (it == g_sets.end() || (set && set[1] != kSetMark)) return RTERROR;
    std::vector<uint64_t>& handles = it->second.handles;
    // An entity already in the set is not added again, yet the call succeeds.
    if (std::find(handles.begin(), handles.end(), handleOfName(entity)) == handles.end()) handles.push_back(handleOfName(entity));
    result[0] = number;
    result[1] = kSetMark;
    return RTNORM;
}

int acedSSLength(const ads_name set, int32_t* length)
{
    // A name without the mark, such as that of an entity, is treated like an unknown set, even if
    // its number matches one.
    auto it = set && set[1] == kSetMark ? g_sets.find(set[0]) : g_sets.end();
    if (it == g_sets.end() || !length) return RTERROR;
    *length = (int32_t)it->second.handles.size();
    return RTNORM;
}

int acedSSName(const ads_name set, int32_t index, ads_name entity)
{
    auto it = set && set[1] == kSetMark ? g_sets.find(set[0]) : g_sets.end();
    // Valid indexes run from 0 to the length less 1. Negative ones are tested before the cast,
    // which would turn them into huge numbers.
    if (it == g_sets.end() || !entity || index < 0 || (size_t)index >= it->second.handles.size()) return RTERROR;
    entity[0] = (long long)it->second.handles[(size_t)index];
    entity[1] = 0;
    return RTNORM;
}

int acedSSFree(const ads_name set)
{
    if (!set || set[1] != kSetMark || !g_sets.erase(set[0])) return RTERROR;
    return RTNORM;
}

// ---- Objects opened by id --------------------------------------------------------------------------

namespace kvrt {

// The contents of an object made by clone, which has no handle or database until it is appended.
struct HeldCopy {
    Pairs pairs;
};

// Gives the code here its access to the members of AcDbObject. It checks nothing: callers make
// sure first that the object exists and may be written.
struct ObjectAccess {
    static AcDbObject* open(AcDbDatabase* database, uint64_t handle, bool write, const std::string& type)
    {
        // The class follows the type, so that a caller's cast to a block record or entity fits.
        // BLOCK_TABLE is a tag that getSymbolTable passes, while a type that is not listed becomes
        // an entity.
        AcDbObject* object = type == "BLOCK_RECORD" ? new AcDbBlockTableRecord
                             : type == "BLOCK_TABLE" ? new AcDbBlockTable
                             : (isTableType(type) || type == "DICTIONARY") ? new AcDbObject
                                                                           : new AcDbEntity;
        object->m_database = database;
        object->m_id.handle = handle;
        object->m_write = write;
        return object;
    }
    static AcDbDatabase* database(const AcDbObject& o) { return o.m_database; }
    static bool write(const AcDbObject& o) { return o.m_write; }
    static HeldCopy*& copy(AcDbObject& o) { return o.m_copy; }
    static void adopt(AcDbObject& o, AcDbDatabase* database, uint64_t handle)
    {
        o.m_database = database;
        o.m_id.handle = handle;
        o.m_write = true;
        // Once the object is in the drawing its pairs are read by handle, and a kept copy would go
        // stale.
        delete o.m_copy;
        o.m_copy = nullptr;
    }
};

} // namespace kvrt

using kvrt::ObjectAccess;

AcDbObject::~AcDbObject() { delete m_copy; }

namespace {

// The layer "0" and the drawing's current layer ($CLAYER) stay: AutoCAD refuses to erase either.
bool keptLayer(DbState& state, uint64_t handle)
{
    Pairs pairs;
    if (!currentPairs(state, handle, pairs) || upper(kvrt::trimmed(pairs[0].value)) != "LAYER") return false;
    std::string name;
    for (const DxfPair& p : pairs)
        if (p.code == 2) {
            name = upper(kvrt::trimmed(p.value));
            break;
        }
    // A drawing without $CLAYER counts as having layer 0 current.
    size_t at = state.headerValue("$CLAYER", 8);
    std::string current = at == std::string::npos ? "0" : upper(kvrt::trimmed(state.text.pairs[at].value));
    return name == "0" || name == current;
}

} // namespace

Acad::ErrorStatus AcDbObject::erase(bool erasing)
{
    if (!m_database) return Acad::eNoDatabase;
    // Refusals come before changing(), so an erase that fails leaves DBMOD and the undo state
    // alone.
    if (!m_write) return Acad::eNotOpenForWrite;
    DbState& state = kvrt::DatabaseAccess::state(m_database);
    if (!erasing) return Acad::eNotImplementedYet; // the stand-in keeps no erased objects to bring back
    if (!exists(state, m_id.handle)) return Acad::eKeyNotFound;
    if (keptLayer(state, m_id.handle)) return Acad::eCannotBeErasedByCaller;
    changing();
    editsOf(state).replaced[m_id.handle].clear();
    return Acad::eOk;
}

Acad::ErrorStatus AcDbObject::close()
{
    // Opened objects are made with new and freed here; the caller must not use the pointer after
    // this call.
    delete this;
    return Acad::eOk;
}

AcRxObject* AcDbObject::clone() const
{
    Pairs pairs;
    // A clone that is not in a drawing yet has its contents in m_copy alone, so that is asked
    // first. An object whose handle is unknown or erased gives null.
    if (m_copy) {
        pairs = m_copy->pairs;
    } else if (!m_database || !currentPairs(kvrt::DatabaseAccess::state(m_database), m_id.handle, pairs)) {
        return nullptr;
    }
    AcDbObject* copy = dynamic_cast<const AcDbEntity*>(this) ? new AcDbEntity : new AcDbObject;
    ObjectAccess::copy(*copy) = new kvrt::HeldCopy{std::move(pairs)};
    return copy;
}

// Puts a cloned entity into this block: its pairs are copied, given a new handle and this record
// as owner, and held under the block until the flush. The caller's object then stands for the new
// entity, open for write.
Acad::ErrorStatus AcDbBlockTableRecord::appendAcDbEntity(AcDbEntity* entity)
{
    AcDbDatabase* database = ObjectAccess::database(*this);
    if (!database) return Acad::eNoDatabase;
    if (!ObjectAccess::write(*this)) return Acad::eNotOpenForWrite;
    kvrt::HeldCopy* held = entity ? ObjectAccess::copy(*entity) : nullptr;
    // Only a clone carries a copy. A second append of the same object is refused here, because
    // adopt has taken the copy away.
    if (!held || held->pairs.empty()) return Acad::eInvalidInput;
    DbState& state = kvrt::DatabaseAccess::state(database);
    if (!seedRoom(state, 1)) return Acad::eHandleExists;
    changing();
    uint64_t handle = takeHandle(state, nullptr, 5);
    uint64_t owner = objectId().handle;
    Pairs pairs = held->pairs;
    bool handleSet = false, ownerSet = false;
    int depth = 0;
    for (DxfPair& p : pairs) {
        // A 330 within a 102 group is a reactor or dictionary reference and must not be mistaken
        // for the owner.
        if (p.code == 102) depth += kvrt::trimmed(p.value).rfind("{", 0) == 0 ? 1 : (depth > 0 ? -1 : 0);
        if (p.code == 5 && !handleSet) {
            p.value = kvrt::handleText(handle);
            handleSet = true;
        } else if (p.code == 330 && depth == 0 && !ownerSet) {
            p.value = kvrt::handleText(owner);
            ownerSet = true;
        }
    }
    place(state, Place::InBlock, std::to_string(owner), handle, std::move(pairs));
    ObjectAccess::adopt(*entity, database, handle);
    return Acad::eOk;
}

namespace {

// The owner of an object: its first 330 outside the 102 groups (reactors, extension dictionary).
uint64_t ownerOf(const Pairs& pairs)
{
    uint64_t owner = 0;
    int depth = 0;
    for (const DxfPair& p : pairs) {
        if (p.code == 102) depth += kvrt::trimmed(p.value).rfind("{", 0) == 0 ? 1 : (depth > 0 ? -1 : 0);
        if (p.code == 330 && depth == 0 && kvrt::parseHandle(p.value, owner)) break;
    }
    return owner;
}

} // namespace

Acad::ErrorStatus AcDbBlockTableRecord::newIterator(AcDbBlockTableRecordIterator*& iterator) const
{
    iterator = nullptr;
    AcDbDatabase* database = ObjectAccess::database(*this);
    if (!database) return Acad::eNoDatabase;
    DbState& state = kvrt::DatabaseAccess::state(database);
    state.flushEdits(); // the held changes first: then the text holds every entity in its place
    std::vector<std::pair<size_t, uint64_t>> found;
    for (const auto& [handle, at] : state.objects) {
        Pairs pairs = textPairs(state, at);
        std::string type = upper(kvrt::trimmed(pairs[0].value));
        // Blocks are recognised by owner alone. A VERTEX made by makeEntity names its POLYLINE as
        // owner, so it is not listed with the block's entities.
        if (type != "BLOCK" && type != "ENDBLK" && !isTableType(type) && ownerOf(pairs) == objectId().handle)
            found.push_back({at, handle});
    }
    // Sorted by position in the text, so the entities come in drawing order whatever order the
    // index gives.
    std::sort(found.begin(), found.end());
    iterator = new AcDbBlockTableRecordIterator;
    // The handles are copied, so the iterator keeps its list when the drawing changes later.
    for (const auto& entity : found) iterator->m_ids.push_back(entity.second);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbBlockTableRecordIterator::getEntityId(AcDbObjectId& id) const
{
    if (done()) return Acad::eInvalidInput;
    id.handle = m_ids[m_at];
    return Acad::eOk;
}

Acad::ErrorStatus AcDbBlockTable::getIdAt(const wchar_t* name, AcDbObjectId& id) const
{
    AcDbDatabase* database = ObjectAccess::database(*this);
    if (!database) return Acad::eNoDatabase;
    if (!name) return Acad::eInvalidInput;
    DbState& state = kvrt::DatabaseAccess::state(database);
    // The name is compared in upper case, and an erased block counts as not found.
    uint64_t handle = recordHandle(state, "BLOCK_RECORD", narrow(name, state.codePage));
    if (!handle) return Acad::eKeyNotFound;
    id.handle = handle;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbDatabase::getSymbolTable(AcDbBlockTable*& table, AcDb::OpenMode mode)
{
    DbState& state = kvrt::DatabaseAccess::state(this);
    Session& s = sessionOf(state);
    auto it = s.tableObjects.find("BLOCK_RECORD");
    if (it == s.tableObjects.end()) return Acad::eKeyNotFound;
    // The caller owns the opened table and ends its use with close.
    table = static_cast<AcDbBlockTable*>(ObjectAccess::open(this, it->second, mode == AcDb::kForWrite, "BLOCK_TABLE"));
    return Acad::eOk;
}

Acad::ErrorStatus acdbOpenObject(AcDbObject*& object, AcDbObjectId id, AcDb::OpenMode mode, bool)
{
    object = nullptr;
    AcDbDatabase* database = workingDatabase();
    if (!database) return Acad::eNoDatabase;
    DbState& state = kvrt::DatabaseAccess::state(database);
    Pairs pairs;
    if (!currentPairs(state, id.handle, pairs)) return Acad::eKeyNotFound;
    // A locked layer stops opening for write only; reading its objects stays possible.
    if (mode == AcDb::kForWrite && onLockedLayer(state, pairs)) return Acad::eOnLockedLayer;
    object = ObjectAccess::open(database, id.handle, mode == AcDb::kForWrite, upper(kvrt::trimmed(pairs[0].value)));
    return Acad::eOk;
}
