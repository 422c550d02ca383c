/*
 * Builds small DXF drawings in memory, loads them as tables of rows and columns, and runs the
 * patch engine on a base and a changed drawing. A Drawing becomes text, which readSnapshot()
 * writes to disk and loads through the reader. Two snapshots then go either straight to the
 * engine's own entry point or first through alignByKey(), which pairs their rows and may widen the
 * base snapshot. Reader and engine keep their settings in static members, so runs must not
 * overlap, and the engine is cleared before each patch. The resulting lines are joined into one
 * text fit for comparison.
 */
#include "PatchFixture.h"

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

#include "CiMoxelEngine.h"
#include "MoxelDxfReader.h"
#include "MoxelDwgPatchFormat.h"
#include "TestSupport.h"
#include "rbutil.h"

namespace kvpatch {

namespace {

// Splits at white space, so a group value cannot contain a blank. Empty text gives no words.
std::vector<std::string> words(const std::string& groups)
{
    std::vector<std::string> out;
    std::istringstream in(groups);
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

void emitObject(std::string& text, const Obj& o)
{
    text += "0\r\n" + o.type + "\r\n";
    for (const std::string& w : words(o.groups)) {
        size_t eq = w.find('=');
        text += w.substr(0, eq) + "\r\n" + w.substr(eq + 1) + "\r\n";
    }
}

void emitSection(std::string& text, const char* name, const std::vector<Obj>& objects)
{
    emitObject(text, Obj{"SECTION", std::string("2=") + name});
    for (const Obj& o : objects)
        emitObject(text, o);
    emitObject(text, Obj{"ENDSEC", ""});
}

// Searching backwards from position 0 tests only the start of the word, so "15=2" is not taken for
// a handle. Objects without one, such as ENDTAB, give an empty string; an empty handle passed to
// replace() or remove() therefore matches the first of these.
std::string handleOf(const Obj& o)
{
    for (const std::string& w : words(o.groups))
        if (w.rfind("5=", 0) == 0 || w.rfind("105=", 0) == 0) // a dimension style's handle is a 105
            return w.substr(w.find('=') + 1);
    return std::string();
}

std::string u8(const CString& s)
{
    CW2A utf8(s, CP_UTF8);
    // The converter's buffer dies with this function; the return value is a copy made before that.
    return static_cast<const char*>(utf8);
}

CString columnName(const resbuf* desc)
{
    const resbuf* name = rbfind(desc, 1);
    return name ? rbstring(name) : CString();
}

// The list is circular: the walk ends on coming back to the head, and a null head means no rows.
// The pointers still belong to the table and are good only while it keeps these rows.
std::vector<const resbuf*> rowsOf(const IRbl& table)
{
    std::vector<const resbuf*> rows;
    const rblist* head = table.getrbl();
    const rblist* node = head;
    if (head)
        do {
            rows.push_back(node->rb);
            node = node->next;
        } while (node != head);
    return rows;
}

// Cells of a row spread over the columns (void runs counted by their length).
std::vector<const resbuf*> cellsOf(const resbuf* row, size_t width)
{
    // A row of a, a void run of 3 and b gives five cells, the run's node standing in three of
    // them. The resize pads a short row with nulls, which isVoid() treats as void, and cuts a long
    // one.
    std::vector<const resbuf*> cells;
    for (const resbuf* rb = row; rb; rb = rb->next)
        for (int w = rb->type == RBVOIDRUN && rb->value.i32 > 1 ? rb->value.i32 : 1; w > 0; --w)
            cells.push_back(rb);
    cells.resize(width, nullptr);
    return cells;
}

bool isVoid(const resbuf* rb)
{
    return !rb || rb->type == RBVOID || rb->type == RBVOIDRUN;
}

// The update cell of a pair: null when equal; combined texts keep only their differing fields.
resbuf* difference(const resbuf* now, const resbuf* before, const CString& column)
{
    // A value missing from the drawing gives no update, just like an equal one.
    if (isVoid(now))
        return nullptr;
    const CString a = rbstring(now), b = isVoid(before) ? CString() : rbstring(before);
    // The equality counts only if the base has a value, so an empty text over a void cell is still
    // a change.
    if (!isVoid(before) && a == b)
        return nullptr;
    // Column names are group codes as text, and the code decides which character separates
    // combined fields.
    const wchar_t* delim = dxfcdelim((short)_wtoi(column));
    if (now->type == RTSTR && !isVoid(before) && before->type == RTSTR && a.Find(delim) >= 0) {
        CStringArray fa, fb;
        // Keeps empty fields, so positions stay comparable: with ";" as separator, "a;;b" gives a,
        // an empty field and b. Stepping on by one relies on a separator of one character.
        auto split = [&](const CString& t, CStringArray& f) {
            int start = 0;
            for (;;) {
                int at = t.Find(delim, start);
                f.Add(at < 0 ? t.Mid(start) : t.Mid(start, at - start));
                if (at < 0) break;
                start = at + 1;
            }
        };
        split(a, fa);
        // A base text without a separator counts as a first field followed by an empty one.
        split(b.Find(delim) >= 0 ? b : b + delim, fb);
        CString out;
        // With ";" as separator, "1;2;" against "1;3;4" gives an empty field, then 2, then a line
        // feed. An empty field thus means unchanged and a line feed means emptied, which is why
        // equality is tested first.
        for (INT_PTR k = 0; k < fa.GetSize(); k++) {
            CString f = fa[k];
            if (k < fb.GetSize() && fa[k] == fb[k])
                f.Empty();
            else if (f.IsEmpty())
                f = L"\n";
            out += (k ? CString(delim) : CString()) + f;
        }
        resbuf* rb = iads_newrb(RTSTR);
        rb->value.text = iads_strdup(out);
        return rb;
    }
    // A duplicate is needed because the cell still belongs to the drawing's row, and chainOf
    // relinks the nodes it is given.
    return rbdup1(now);
}

} // namespace

std::string Drawing::dxf() const
{
    std::string text;
    emitObject(text, Obj{"SECTION", "2=HEADER"});
    // Header variables have no type line, so their groups are written directly instead of through
    // emitObject().
    for (const std::string& item : header)
        for (const std::string& w : words(item)) {
            size_t eq = w.find('=');
            text += w.substr(0, eq) + "\r\n" + w.substr(eq + 1) + "\r\n";
        }
    emitObject(text, Obj{"ENDSEC", ""});
    // An empty CLASSES section is left out; the sections below are written even when empty.
    if (!classes.empty())
        emitSection(text, "CLASSES", classes);
    emitSection(text, "TABLES", tables);
    emitSection(text, "BLOCKS", blocks);
    emitSection(text, "ENTITIES", entities);
    emitSection(text, "OBJECTS", objects);
    emitObject(text, Obj{"EOF", ""});
    return text;
}

// Only the first match in the order tables, blocks, entities, objects is replaced; classes and
// header variables are not searched. The new object may carry another handle or type, as nothing
// compares them.
bool Drawing::replace(const std::string& handle, const Obj& object)
{
    for (std::vector<Obj>* list : {&tables, &blocks, &entities, &objects})
        for (Obj& o : *list)
            if (handleOf(o) == handle) {
                o = object;
                return true;
            }
    return false;
}

bool Drawing::remove(const std::string& handle)
{
    for (std::vector<Obj>* list : {&tables, &blocks, &entities, &objects})
        for (size_t k = 0; k < list->size(); k++)
            if (handleOf((*list)[k]) == handle) {
                // The erase shifts the later elements, so the loop is left at once.
                list->erase(list->begin() + k);
                return true;
            }
    return false;
}

// The first word, such as "9=$HANDSEED", identifies the variable; its whole item is replaced, or
// appended if new. The item must hold at least one word.
void Drawing::variable(const std::string& item)
{
    const std::string name = words(item)[0];
    for (std::string& h : header)
        if (words(h)[0] == name) {
            h = item;
            return;
        }
    header.push_back(item);
}

// Handles are hexadecimal and must stay unique, as replace() and remove() go by them. The highest
// here is 31, below the seed of 40, and the block's objects name their record 1F as owner in group
// 330.
Drawing baseDrawing()
{
    Drawing d;
    d.header = {"9=$ACADVER 1=AC1027", "9=$HANDSEED 5=40", "9=$TDINDWG 40=0.0104166667", "9=$TDUPDATE 40=2460000.5"};
    d.tables = {
        {"TABLE", "2=BLOCK_RECORD 5=1 330=0 100=AcDbSymbolTable 70=1"},
        {"BLOCK_RECORD", "5=1F 330=1 100=AcDbSymbolTableRecord 100=AcDbBlockTableRecord 2=DOOR"},
        {"ENDTAB", ""},
    };
    d.blocks = {
        {"BLOCK", "5=20 330=1F 100=AcDbEntity 8=0 100=AcDbBlockBegin 2=DOOR 70=0 10=0.0 20=0.0 30=0.0 3=DOOR"},
        {"LINE", "5=21 330=1F 100=AcDbEntity 8=0 100=AcDbLine 10=0.0 20=0.0 30=0.0 11=0.0 21=2.0 31=0.0"},
        {"ENDBLK", "5=22 330=1F 100=AcDbEntity 8=0 100=AcDbBlockEnd"},
    };
    d.entities = {
        {"LINE", "5=30 100=AcDbEntity 8=0 100=AcDbLine 10=0.0 20=0.0 30=0.0 11=10.0 21=0.0 31=0.0"},
        {"CIRCLE", "5=31 100=AcDbEntity 8=0 100=AcDbCircle 10=5.0 20=5.0 30=0.0 40=2.0"},
    };
    d.objects = {{"DICTIONARY", "5=C 330=0 100=AcDbDictionary 281=1"}};
    return d;
}

// The name is appended directly, so folder must end with a separator. If the file cannot be
// written, the snapshot stays as it was.
bool readSnapshot(Snapshot* s, const std::string& dxfText, const std::wstring& folder, const wchar_t* name)
{
    const std::wstring path = folder + name;
    if (!kvtest::writeFileBytes(path, dxfText))
        return false;
    // Keeps the settings of an earlier load from affecting this one.
    CiMoxelDxfReader::resetSettings();
    CiMoxelDxfReader::m_sCurrentFile = path.c_str();
    IRb link;
    s->ok = CiMoxelDxfReader::DataLoadDxf(&s->rows, &s->cols, &link);
    s->props.append(link);
    return s->ok;
}

// Gives one update row per base row, in base order, with matchDrawing in step, and one append row
// per unpaired drawing row, with matchAppend in step. Both match lists point into the drawing's
// rows, so the drawing must outlive the result. The key lists are not filled here.
void alignByKey(Aligned* out, Snapshot& base, const Snapshot& drawing)
{
    // Columns: the base's, then the drawing's that the base lacks.
    std::vector<CString> names;
    for (const resbuf* desc : rowsOf(base.cols))
        names.push_back(columnName(desc));
    // With base columns A, B and drawing columns B, C, the names become A, B, C and this width
    // stays 2, marking where the new columns begin.
    const size_t baseWidth = names.size();
    std::vector<CString> drawingNames;
    for (const resbuf* desc : rowsOf(drawing.cols)) {
        CString name = columnName(desc);
        drawingNames.push_back(name);
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
            base.cols.append(IRb(desc));
        }
    }
    // Base rows get void cells for the new columns.
    if (names.size() > baseWidth) {
        // The rows are rebuilt as longer copies that replace the table's contents, so row pointers
        // taken earlier must not be used afterwards; the pairing below fetches them again.
        IRbl widened;
        for (const resbuf* row : rowsOf(base.rows)) {
            IRb copy(row);
            resbuf* chain = copy.getrb(true);
            resbuf* tail = chain;
            while (tail && tail->next) tail = tail->next;
            for (size_t k = baseWidth; k < names.size(); k++) {
                resbuf* v = iads_newrb(RBVOID);
                if (tail) tail->next = v; else chain = v;
                tail = v;
            }
            widened.append(&chain);
        }
        base.rows.attach(&widened);
    }
    std::map<CString, size_t> position;
    for (size_t k = 0; k < names.size(); k++) position[names[k]] = k;
    // Both tables are expected to have this column: for a missing name the map would answer 0, the
    // first column.
    const size_t keyAt = position[L".key"];

    // A drawing row laid out in the extended base columns.
    auto relay = [&](const resbuf* row) {
        // With the columns above, a drawing row B=5, C=6 is laid out as null, 5, 6.
        std::vector<const resbuf*> cells = cellsOf(row, drawingNames.size());
        std::vector<const resbuf*> laid(names.size(), nullptr);
        for (size_t k = 0; k < drawingNames.size(); k++) laid[position[drawingNames[k]]] = cells[k];
        return laid;
    };
    // Takes over the given nodes and fills gaps with void cells, so each row ends up with one node
    // per column.
    auto chainOf = [](const std::vector<resbuf*>& cells) {
        resbuf* head = nullptr;
        resbuf* tail = nullptr;
        for (resbuf* c : cells) {
            resbuf* rb = c ? c : iads_newrb(RBVOID);
            if (tail) tail->next = rb; else head = rb;
            tail = rb;
        }
        return head;
    };

    std::vector<const resbuf*> drawingRows = rowsOf(drawing.rows);
    std::map<CString, size_t> byKey;
    for (size_t r = 0; r < drawingRows.size(); r++) {
        std::vector<const resbuf*> laid = relay(drawingRows[r]);
        // Of several drawing rows with one key the last is paired; the others, like rows without a
        // key, end up as appended rows.
        if (!isVoid(laid[keyAt])) byKey[rbstring(laid[keyAt])] = r;
    }
    std::vector<bool> matched(drawingRows.size(), false);
    for (const resbuf* row : rowsOf(base.rows)) {
        std::vector<const resbuf*> cells = cellsOf(row, names.size());
        auto found = isVoid(cells[keyAt]) ? byKey.end() : byKey.find(rbstring(cells[keyAt]));
        std::vector<resbuf*> update(names.size(), nullptr);
        if (found == byKey.end()) {
            // An unpaired base row still gets a null match and an all-void update row, which keeps
            // the indexes in step.
            out->matchDrawing.Add(nullptr);
        } else {
            matched[found->second] = true;
            out->matchDrawing.Add(drawingRows[found->second]);
            std::vector<const resbuf*> laid = relay(drawingRows[found->second]);
            // Columns whose names start with a dot, the key among them, are not compared;
            // .ordinals is the one exception.
            for (size_t k = 0; k < names.size(); k++)
                if (names[k] == L".ordinals" || names[k].Left(1) != L".")
                    update[k] = difference(laid[k], cells[k], names[k]);
        }
        resbuf* chain = chainOf(update);
        out->update.append(&chain);
    }
    for (size_t r = 0; r < drawingRows.size(); r++) {
        if (matched[r]) continue;
        std::vector<const resbuf*> laid = relay(drawingRows[r]);
        // Appended rows carry whole values, as there is no base row to take a difference from.
        std::vector<resbuf*> copy(names.size(), nullptr);
        for (size_t k = 0; k < names.size(); k++)
            if (!isVoid(laid[k])) copy[k] = rbdup1(laid[k]);
        resbuf* chain = chainOf(copy);
        out->append.append(&chain);
        out->matchAppend.Add(drawingRows[r]);
    }
}

namespace {

// Clears the engine as a caller does before a patch, keeping the header's file names it has set.
void prepareEngine(CStringArray* lines, unsigned __int64 flags)
{
    const CString drawingFile = CiMoxelDwgEngine::m_sDrawingFile, gridFile = CiMoxelDwgEngine::m_sGridFile,
                  baseFile = CiMoxelDwgEngine::m_sBaseFile;
    CiMoxelDwgEngine::clearData();
    CiMoxelDwgEngine::m_sDrawingFile = drawingFile;
    CiMoxelDwgEngine::m_sGridFile = gridFile;
    CiMoxelDwgEngine::m_sBaseFile = baseFile;
    // Set after the clearing. The engine only borrows the caller's array, so both write functions
    // put null back once the patch is done.
    CiMoxelDwgEngine::m_pasCmd = lines;
    CiMoxelEngine::m_iPatchFlag = flags;
}

} // namespace

// Leaves the pairing of rows to the engine instead of using alignByKey().
bool writePatchEntry(CStringArray* lines, Snapshot& base, Snapshot& drawing, unsigned __int64 flags)
{
    prepareEngine(lines, flags);
    bool ok = CiMoxelDwgEngine::patch_dxg(base.rows, base.cols, base.props, drawing.rows, drawing.cols, drawing.props);
    CiMoxelDwgEngine::m_pasCmd = nullptr;
    return ok;
}

bool writePatch(CStringArray* lines, Snapshot& base, Snapshot& drawing, unsigned __int64 flags)
{
    prepareEngine(lines, flags);
    // A failed header marks the test as failed but does not stop the patch.
    EXPECT_TRUE(CiMoxelDwgEngine::dxg_header(&drawing.rows, &drawing.cols, &drawing.props, false));
    CiMoxelDwgEngine::clearIDs();
    Aligned a;
    alignByKey(&a, base, drawing);
    bool ok = CiMoxelDwgEngine::patch(a.update, a.append, base.rows, base.cols, base.props, a.keysDrawing, a.keysBase,
                                      a.matchDrawing, a.matchAppend, drawing.rows, drawing.cols, drawing.props);
    CiMoxelDwgEngine::m_pasCmd = nullptr;
    return ok;
}

std::string text(const CStringArray& lines)
{
    // Static, so the pattern is compiled only once. The day is padded with a blank, as in " 5".
    static const std::regex created("; Created with Korvane 3\\.2\\.1\\.15 on "
                                    "(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                    "[ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] [0-9]{4}");
    std::string all;
    for (INT_PTR i = 0; i < lines.GetSize(); i++) {
        std::string line = u8(lines[i]);
        // The creation time changes with each run and would spoil a comparison. The whole line has
        // to match, so one in any other form stays visible in the result.
        if (std::regex_match(line, created))
            line = "; Created with Korvane 3.2.1.15 on <time>";
        all += line + "\n";
    }
    return all;
}

} // namespace kvpatch
