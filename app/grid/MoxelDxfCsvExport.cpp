// The DXF-CSV export: columns chosen, rows built and simplified, rows and columns dropped in the
// filtered mode, lines and metadata made, the file written and shown.
#include "MoxelDxfCsvExport.h"
#include "CiMoxelDwgEngine.h"
#include "CiMoxelEngine.h"
#include "CiMoxelState.h"
#include "ExportGuard.h"
#include "PrintMessage.h"
#include "getfn.h"
#include "imsg.h"
#include "iwnd.h"
#include "rbutil.h"
#include "strmfc.h"
#include "copytext.h"
#include "kvmodal.h"
#include "uni.h"
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// The published description of the form, named in every filtered export.
const char kDxfCsvDescription[] = "https://docs.tarnwick.example/korvane/dxf-csv-v1";

const resbuf* element(const resbuf* chain, short code)
{
    for (; chain; chain = chain->next)
        if (chain->type == code)
            return chain;
    return nullptr;
}

CString textOf(const resbuf* chain, short code)
{
    const resbuf* e = element(chain, code);
    return e ? rbstring(e) : CString();
}

// The rows after the rules, their non-empty cells packed in one buffer: a table of a hundred thousand
// rows of a hundred cells held as strings each costs more in the heap than the export itself.
class PackedTable {
public:
    void add(const DxfCsvRow& row)
    {
        // One pass over the row's cells, most of them empty; the copies go over the others only.
        m_filled.clear();
        size_t need = 0;
        for (size_t c = 0; c < row.size(); ++c) {
            const int length = row[c].GetLength();
            if (length == 0)
                continue;
            m_filled.push_back({static_cast<uint32_t>(c), static_cast<uint32_t>(length)});
            need += sizeof(Head) + static_cast<size_t>(length);
        }
        char* at = room(need);
        const char* begin = at;
        for (const Head& head : m_filled) {
            memcpy(at, &head, sizeof head);
            copytext(at + sizeof head, row[head.column].GetString(), head.length);
            at += sizeof head + head.length;
        }
        m_rows.push_back({begin, at});
        m_bytes += need;
    }
    size_t size() const { return m_rows.size(); }
    size_t bytes() const { return m_bytes; }
    // Calls f(column, text) for each non-empty cell of a row, in column order.
    template <typename F> void forEach(size_t row, F f) const
    {
        const Span span = m_rows[row];
        for (const char* at = span.begin; at < span.end;) {
            Head head;
            memcpy(&head, at, sizeof head);
            at += sizeof head;
            f(static_cast<size_t>(head.column), std::string_view(at, head.length));
            at += head.length;
        }
    }
    // A row's cell; empty when the row has none in that column.
    std::string_view cell(size_t row, int column) const
    {
        std::string_view found;
        if (column >= 0)
            forEach(row, [&](size_t c, std::string_view text) {
                if (c == static_cast<size_t>(column))
                    found = text;
            });
        return found;
    }
    void reserve(size_t rows) { m_rows.reserve(rows); }

private:
    struct Head {
        uint32_t column, length;
    };
    struct Span {
        const char* begin;
        const char* end;
    };
    // Rows go into chunks that never move: one buffer grown by doubling copied the cells again and
    // again and touched twice their pages.
    static constexpr size_t kChunk = size_t(1) << 20;
    char* room(size_t need)
    {
        if (need > m_left) {
            const size_t size = std::max(need, kChunk);
            m_chunks.emplace_back(new char[size]); // left unset: every byte used is written
            m_next = m_chunks.back().get();
            m_left = size;
        }
        char* at = m_next;
        m_next += need;
        m_left -= need;
        return at;
    }
    std::vector<Head> m_filled; // the non-empty cells of the row being added
    std::vector<std::unique_ptr<char[]>> m_chunks;
    char* m_next = nullptr;
    size_t m_left = 0;
    size_t m_bytes = 0;
    std::vector<Span> m_rows;
};

// ---- Columns -----------------------------------------------------------------------------------

struct Columns {
    std::vector<int> position; // per column definition: its exported position, -1 when left out
    std::vector<short> codes;  // per exported column: its group code
    DxfCsvRow titles;
};

// The group code at the start of a column name ("10-2" gives 10); -1 without a name.
short nameCode(const resbuf* definition)
{
    const resbuf* name = element(definition, 1);
    if (!name)
        return -1;
    long code = wcstol(rbstring(name), nullptr, 10);
    return code < SHRT_MIN || code > SHRT_MAX ? -1 : static_cast<short>(code);
}

Columns chooseColumns(const IRbl& columns, const DxfCsvMode& mode)
{
    Columns c;
    const rblist* n = columns.getrbl();
    const int count = columns.count(); // counting walks the ring
    for (int i = 0; i < count; ++i, n = n->next) {
        c.position.push_back(-1);
        short code = nameCode(n->rb);
        if (code == 0 && !mode.allColumns)
            continue;
        bool leftOut = false;
        const char* title = DxfCsvColumnTitle(code, &leftOut);
        if (!title || (leftOut && !mode.raw))
            continue;
        CStringA label = UniToUtf8(textOf(n->rb, 6));
        c.position.back() = static_cast<int>(c.codes.size());
        c.codes.push_back(code);
        c.titles.push_back(label == "0" ? CStringA("type") : CStringA(title) + "[" + label + "]");
    }
    return c;
}

// ---- Rows --------------------------------------------------------------------------------------

// Empties a cell but keeps its buffer for the next row's value.
void clearCell(CStringA* cell)
{
    if (!cell->IsEmpty()) {
        cell->GetBuffer();
        cell->ReleaseBuffer(0);
    }
}

// One grid row as cells of the exported columns; a void run stands for as many columns as it counts.
// The row is reused from one grid row to the next, and so are its cells' buffers.
void buildRow(const resbuf* chain, const Columns& c, DxfCsvRow* row)
{
    for (CStringA& cell : *row)
        clearCell(&cell);
    size_t column = 0;
    for (const resbuf* e = chain; e && column < c.position.size(); e = e->next) {
        if (e->type == RBVOIDRUN) {
            column += e->value.i32 > 0 ? static_cast<size_t>(e->value.i32) : 0;
            continue;
        }
        int at = c.position[column++];
        if (at >= 0 && !rbisvoid(e))
            sprintrb1into(&(*row)[static_cast<size_t>(at)], e, 3, -1, "", true);
    }
}

// The filtered mode's dropped rows: table markers, the UCS, VPORT and APPID tables, the HEADER section,
// empty blocks and anonymous blocks other than *U.
std::vector<bool> droppedRows(const PackedTable& table, int typePos, int namePos)
{
    std::vector<bool> drop(table.size(), false);
    if (typePos < 0)
        return drop;
    enum { other, header, blocks } section = other;
    bool anonymous = false;
    // A name as a C string reads it: up to a NUL.
    auto name = [&](size_t i) {
        std::string_view text = table.cell(i, namePos);
        return text.substr(0, strnlen(text.data(), text.size()));
    };
    // A row's type is looked for once, however many names it is compared with.
    size_t typeRow = SIZE_MAX;
    std::string_view typeText;
    auto is = [&](size_t i, const char* type) {
        if (i != typeRow) {
            typeRow = i;
            typeText = table.cell(i, typePos);
        }
        return DxfCsvNameIs(typeText, type);
    };
    for (size_t i = 1; i < table.size(); ++i) {
        if (section == header) {
            drop[i] = true;
            if (is(i, "ENDSEC"))
                section = other;
        } else if (is(i, "SECTION")) {
            std::string_view sectionName = name(i);
            section = sectionName == "HEADER" ? header : sectionName == "BLOCKS" ? blocks : other;
            drop[i] = section == header;
        } else if (is(i, "ENDSEC")) {
            section = other;
            anonymous = false;
        } else if (is(i, "TABLE") || is(i, "ENDTAB") || is(i, "EOF") ||
                   is(i, "UCS") || is(i, "VPORT") || is(i, "APPID")) {
            drop[i] = true;
        } else if (section == blocks && anonymous) {
            drop[i] = true;
            anonymous = !is(i, "ENDBLK");
        } else if (section == blocks && is(i, "BLOCK")) {
            std::string_view blockName = name(i);
            if (!blockName.empty() && blockName[0] == '*' && (blockName.size() < 2 || blockName[1] != 'U')) {
                drop[i] = true;
                anonymous = true;
            } else if (i + 1 < table.size() && is(i + 1, "ENDBLK")) {
                drop[i] = drop[i + 1] = true;
                ++i;
            }
        }
    }
    return drop;
}

// The filtered mode's written columns: those with a value in a row that stays, but the first code-3
// column only when a 3 value is no copy of its name (or when it is the first column).
std::vector<bool> writtenColumns(const PackedTable& table, const std::vector<bool>& drop,
                                 const std::vector<short>& codes, DWORD flags)
{
    std::vector<bool> written(codes.size(), false);
    bool anyRow = false;
    for (size_t i = 1; i < table.size(); ++i) {
        if (drop[i])
            continue;
        anyRow = true;
        table.forEach(i, [&](size_t c, std::string_view) { written[c] = true; });
    }
    // Without a data row the title keeps every column, so that the table's shape stays readable.
    if (!anyRow)
        return std::vector<bool>(codes.size(), true);
    if (!(flags & eDxfCsvCode3))
        for (size_t c = 0; c < codes.size(); ++c)
            if (codes[c] == 3) {
                if (c != 0)
                    written[c] = false;
                break;
            }
    return written;
}

// ---- Lines -------------------------------------------------------------------------------------

// Where the lines go, a buffer at a time: the file itself, or a string for a caller that wants the text.
class LineSink {
public:
    virtual ~LineSink() = default;
    // False once the bytes could not go; later writes are not tried.
    virtual bool write(const char* p, size_t n) = 0;
    // A guess at the whole text, for a sink that holds it.
    virtual void expect(size_t) {}
};

class StringSink : public LineSink {
public:
    bool write(const char* p, size_t n) override
    {
        m_text.append(p, n);
        return true;
    }
    void expect(size_t bytes) override { m_text.reserve(bytes); }
    std::string take() { return std::move(m_text); }

private:
    std::string m_text;
};

// The lines' text written through a cursor into one reused buffer, which goes to the sink a buffer
// at a time: appending a cell or a run of separators to a std::string called the run-time's memcpy or
// memset for every few bytes. Written to the file as it is made, the text is never held whole: its
// pages were touched once more than the table's (each first touch a fault, dear under Wine) and
// copied once more.
class LineWriter {
public:
    explicit LineWriter(LineSink& sink) : m_sink(sink), m_buffer(kBuffer) {}
    void expect(size_t bytes) { m_sink.expect(bytes); }
    // Room for n bytes at the cursor.
    char* room(size_t n)
    {
        if (m_used + n > m_buffer.size()) {
            flush();
            if (n > m_buffer.size())
                m_buffer.resize(n);
        }
        return m_buffer.data() + m_used;
    }
    void commit(size_t n) { m_used += n; }
    void put(std::string_view text)
    {
        copytext(room(text.size()), text.data(), text.size());
        m_used += text.size();
    }
    void separators(size_t n)
    {
        static const char commas[] = ",,,,,,,,,,,,,,,,";
        char* at = room(n);
        for (size_t done = 0; done < n; done += 16)
            copytext(at + done, commas, std::min<size_t>(16, n - done));
        m_used += n;
    }
    // False when some of the text could not go to the sink.
    bool finish()
    {
        flush();
        return m_ok;
    }

private:
    void flush()
    {
        m_ok = m_ok && m_sink.write(m_buffer.data(), m_used);
        m_used = 0;
    }
    static constexpr size_t kBuffer = size_t(1) << 16;
    LineSink& m_sink;
    std::vector<char> m_buffer;
    size_t m_used = 0;
    bool m_ok = true;
};

// A cell holding a separator, a double quote or a line break goes in double quotes, its quotes doubled.
// The quoted form ends at a NUL, as a C string does.
void appendCell(LineWriter* out, std::string_view cell)
{
    static constexpr auto quoted = [] {
        std::array<bool, 256> q{};
        for (unsigned char c : {',', '"', '\n', '\r', '\0'})
            q[c] = true;
        return q;
    }();
    const char* p = cell.data();
    const char* end = p + cell.size();
    while (p < end && !quoted[static_cast<unsigned char>(*p)])
        ++p;
    // Nothing to quote before the end or a NUL: the cell goes as it is.
    if (p == end || !*p) {
        out->put(cell);
        return;
    }
    const std::string_view text = cell.substr(0, strnlen(cell.data(), cell.size()));
    char* at = out->room(2 * text.size() + 2);
    size_t n = 0;
    at[n++] = '"';
    for (char ch : text) {
        if (ch == '"')
            at[n++] = '"';
        at[n++] = ch;
    }
    at[n++] = '"';
    out->commit(n);
}

// A row as it comes from the rules, when every column is written: its non-empty cells, separated.
void appendRow(LineWriter* out, const DxfCsvRow& row)
{
    size_t done = 0;
    for (size_t c = 0; c < row.size(); ++c) {
        const int length = row[c].GetLength();
        if (length == 0)
            continue;
        out->separators(c - done);
        done = c;
        appendCell(out, std::string_view(row[c].GetString(), static_cast<size_t>(length)));
    }
    out->separators((row.empty() ? 0 : row.size() - 1) - done);
    out->put("\r\n");
}

void appendLine(LineWriter* out, const char* line)
{
    out->put(line);
    out->put("\r\n");
}

// The written columns' cells of a row, separated; a column is a separator's place even when empty.
void appendRow(LineWriter* out, const PackedTable& table, size_t row, const std::vector<bool>& written,
               const std::vector<size_t>& place)
{
    size_t done = 0; // separators written so far
    table.forEach(row, [&](size_t c, std::string_view text) {
        if (!written[c])
            return;
        out->separators(place[c] - done);
        done = place[c];
        appendCell(out, text);
    });
    out->separators(place.back() - done);
    out->put("\r\n");
}

void appendMetadata(LineWriter* out, const DxfCsvLinkInfo& link, DWORD flags, CStringAArray* proxyNames)
{
    CStringA first, condition;
    MakeDxfCsvHeaderLines(flags, DxfCsvUnitsName(link.units), link.drawing, &first, &condition);
    appendLine(out, "");
    appendLine(out, first);
    appendLine(out, condition);
    CStringA zombies;
    if (proxyNames->GetSize()) {
        strsort(proxyNames, false);
        zombies = "#zombies:";
        for (int i = 0; i < proxyNames->GetSize(); ++i)
            zombies += " " + (*proxyNames)[i];
    }
    appendLine(out, zombies);
}

// The linked drawing's name for the "source:" field, in single quotes when it holds a blank or a quote.
CStringA sourceName(const wchar_t* drawing)
{
    CStringA name = UniToUtf8(fngetpbe(drawing, FN_BASE | FN_EXT));
    if (name.FindOneOf(" '") < 0)
        return name;
    return "'" + strtrans(name, "''", "'") + "'";
}

CStringA blobPrefix(const wchar_t* drawing)
{
    unsigned char id[20] = {};
    if (!drawing || !*drawing || !CiMoxelDwgEngine::hashfile(id, drawing))
        return "000000000000";
    return CStringA(id_str(id, 0, 12));
}

// ---- File --------------------------------------------------------------------------------------

// The file the lines go to; on failure the system's error code is left in error().
class FileSink : public LineSink {
public:
    explicit FileSink(HANDLE file) : m_file(file) {}
    bool write(const char* p, size_t n) override
    {
        for (size_t done = 0; done < n;) {
            DWORD chunk = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 24)), written = 0;
            if (!WriteFile(m_file, p + done, chunk, &written, nullptr) || written != chunk) {
                m_error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
                return false;
            }
            done += written;
        }
        return true;
    }
    DWORD error() const { return m_error; }

private:
    HANDLE m_file;
    DWORD m_error = 0;
};

// The file made and its lines written by produce; on failure the system's error code is left in
// *error. A file cut off, or left by an exception while its lines were made, would read as a shorter
// drawing: it goes (a device stays as it is).
template <typename Produce> bool writeFile(const wchar_t* path, Produce produce, DWORD* error)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return false;
    }
    struct Written {
        HANDLE file;
        const wchar_t* path;
        bool disk;
        bool ok = false;
        ~Written()
        {
            if (file != INVALID_HANDLE_VALUE)
                CloseHandle(file);
            if (!ok && disk)
                DeleteFileW(path);
        }
    } written{file, path, GetFileType(file) == FILE_TYPE_DISK};
    FileSink sink(file);
    LineWriter lines(sink);
    produce(&lines);
    bool ok = lines.finish();
    *error = sink.error();
    if (ok && !FlushFileBuffers(file)) {
        *error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
        ok = false;
    }
    written.file = INVALID_HANDLE_VALUE;
    if (!CloseHandle(file) && ok) {
        *error = GetLastError();
        ok = false;
    }
    written.ok = ok;
    return ok;
}

} // namespace

// ---- Link facts and mode -----------------------------------------------------------------------

void GetDxfCsvLinkInfo(const IRbl& links, DxfCsvLinkInfo* info)
{
    const rblist* first = links.getrbl();
    const resbuf* link = first && links.count() ? first->rb : nullptr;
    const resbuf* r12 = element(link, 296);
    info->r12 = r12 && rbint(r12, 0) != 0;
    const resbuf* units = element(link, 70);
    info->units = units ? static_cast<short>(rbint(units, 0)) : 0;
    info->classNames.RemoveAll();
    strparsefld(&info->classNames, UniToUtf8(textOf(link, 301)), ",");
    info->drawing = textOf(link, 2);
    info->sections = textOf(link, 300);
}

DxfCsvMode GetDxfCsvMode(const DxfCsvLinkInfo& link, const DxfCsvExportOptions& options)
{
    DxfCsvMode mode;
    mode.raw = link.sections.IsEmpty();
    mode.flags = link.r12 ? DWORD(eDxfCsvR12) : 0;
    if (options.interactive) {
        if (options.ctrl && !options.eKey)
            mode.raw = mode.allColumns = true;
        if (options.shift)
            mode.flags |= eDxfCsvR12;
    }
    return mode;
}

const char* DxfCsvUnitsName(int units)
{
    static const char* const names[] = {"unitless", "in", "ft", "mi", "mm", "cm", "m", "km", "uin",
                                        "mil", "yd", "angstrom", "nm", "um", "dm", "dam", "hm", "Gm",
                                        "AU", "ly", "pc", "us-ft", "us-in", "us-yd", "us-mi"};
    return units >= 0 && units < static_cast<int>(sizeof names / sizeof names[0]) ? names[units] : "drawing";
}

void MakeDxfCsvHeaderLines(DWORD flags, const char* units, const wchar_t* drawing, CStringA* first, CStringA* condition)
{
    CStringA f = "#DXF-CSV v1.0 | audience:ai";
    f += " | source:" + sourceName(drawing);
    f += " | sha1:" + blobPrefix(drawing);
    f += (flags & eDxfCsvR12) ? " | codes:dxf-r12" : " | codes:dxf-2018";
    f += CStringA(" | dxfcsv:") + kDxfCsvDescription;
    f += " | last-updated:" + CiMoxelEngine::m_sLastUpdated;
    f += CStringA(" | units:") + units;
    f += " | coords:xyz z-absent=truly-2D | design:r12-extended | color:aci absent=BYLAYER";
    f += " | missing:linetype=BYLAYER color=BYBLOCK lwt=-3";
    *first = f;

    struct Field {
        DWORD flag;
        const char* text;
    };
    static const Field before[] = {{eDxfCsvBlocks, "blocks:inline"}};
    static const Field after[] = {{eDxfCsvPaper, "paper[67]:paper-space"},
                                  {eDxfCsvExtrusion, "ext[210]:ocs-normal absent=0 0 1"},
                                  {eDxfCsvMesh, "mesh:MxN"},
                                  {eDxfCsvAttdef | eDxfCsvAttrib, "attrib:tag=name[2]"},
                                  {eDxfCsvAngle, "angle[51]:arc-end or text-oblique"},
                                  {eDxfCsvBulge, "bulge:tan(theta/4) in real[42]"},
                                  {eDxfCsvSequence, "seq[66]:sequence-follows"}};
    CStringA c = "#DXF-CSV-cond";
    for (const Field& field : before)
        if (flags & field.flag)
            c += CStringA(" | ") + field.text;
    c += (flags & eDxfCsvPaper) ? " | space:model-and-paper" : " | space:model";
    for (const Field& field : after)
        if (flags & field.flag)
            c += CStringA(" | ") + field.text;
    *condition = c;
}

// ---- Table and text ----------------------------------------------------------------------------

namespace {

// Raw mode drops no row and no column, so each row goes out as soon as the rules have passed over
// it: no table of all the rows is held, and its pages are never touched.
void rawText(const IRbl& rows, const Columns& c, const DxfCsvLinkInfo& link, DWORD* flags, CStringAArray* proxyNames,
             int* gridRows, LineWriter* lines)
{
    const int count = rows.count(); // counting walks the ring: once
    // A guess at the text: the separators, and as many bytes of cells again.
    lines->expect((static_cast<size_t>(count) + 1) * (2 * c.codes.size() + 2) + 4096);
    DxfCsvRowState state;
    DxfCsvRow row = c.titles;
    SimplifyDxfCsvRow(&row, c.codes, flags, link.classNames, proxyNames, &state);
    appendRow(lines, row);
    const rblist* n = rows.getrbl();
    for (int i = 0; i < count; ++i, n = n->next) {
        buildRow(n->rb, c, &row);
        SimplifyDxfCsvRow(&row, c.codes, flags, link.classNames, proxyNames, &state);
        appendRow(lines, row);
    }
    if (gridRows)
        *gridRows = count;
}

// The title row and one row per grid row, each passed through the rules as it is made; the flags
// and the proxies' class names are gathered on the way.
PackedTable buildTable(const IRbl& rows, const Columns& c, const DxfCsvLinkInfo& link, DWORD* flags,
                       CStringAArray* proxyNames)
{
    PackedTable table;
    const int count = rows.count(); // counting walks the ring: once
    table.reserve(static_cast<size_t>(count) + 1);
    DxfCsvRowState state;
    DxfCsvRow row = c.titles;
    SimplifyDxfCsvRow(&row, c.codes, flags, link.classNames, proxyNames, &state);
    table.add(row);
    const rblist* n = rows.getrbl();
    for (int i = 0; i < count; ++i, n = n->next) {
        buildRow(n->rb, c, &row);
        SimplifyDxfCsvRow(&row, c.codes, flags, link.classNames, proxyNames, &state);
        table.add(row);
    }
    return table;
}

// Per column: the separators written before its cell; last, the separators of a whole line.
std::vector<size_t> places(const std::vector<bool>& written)
{
    std::vector<size_t> place(written.size() + 1, 0);
    size_t count = 0;
    for (size_t c = 0; c < written.size(); ++c) {
        place[c] = count;
        if (written[c])
            ++count;
    }
    place.back() = count > 0 ? count - 1 : 0;
    return place;
}

// The file's lines for the grid's lists; *gridRows receives the number of data rows of the grid.
void dxfCsvLines(const IRbl& rows, const IRbl& columns, const DxfCsvLinkInfo& link, const DxfCsvMode& mode,
                 int* gridRows, LineWriter* lines)
{
    Columns c = chooseColumns(columns, mode);
    DWORD flags = mode.flags;
    CStringAArray proxyNames;
    if (mode.raw) {
        rawText(rows, c, link, &flags, &proxyNames, gridRows, lines);
        return;
    }
    const PackedTable table = buildTable(rows, c, link, &flags, &proxyNames);
    if (gridRows)
        *gridRows = static_cast<int>(table.size()) - 1;

    DxfCsvRowState positions;
    positions.lookup(c.codes);
    const std::vector<bool> drop = droppedRows(table, positions.at(RTDXF0), positions.at(2));
    const std::vector<bool> written = writtenColumns(table, drop, c.codes, flags);

    const std::vector<size_t> place = places(written);
    // Room for every cell and separator: a string grown by doubling copied the text and touched
    // twice its pages.
    lines->expect(table.bytes() + table.size() * (place.back() + 2) + 4096);
    for (size_t i = 0; i < table.size(); ++i)
        if (!drop[i])
            appendRow(lines, table, i, written, place);
    appendMetadata(lines, link, flags, &proxyNames);
}

// The file written by produce; a failure is reported with the path. Interactive, a failure asks
// whether to try again (the lines are made again); otherwise it answers false at once.
template <typename Produce> bool writeCsvFile(const wchar_t* path, Produce produce, bool interactive)
{
    for (;;) {
        DWORD error = 0;
        if (writeFile(path, produce, &error))
            return true;
        bool ask = interactive && !KvModal::IsBatch();
        if (ask && AfxMessageBox(CString(L"Could not write CSV file: \n\n") + path +
                                     L" \n\nIt may be open in another application. Try again?",
                                 MB_YESNOCANCEL) == IDYES)
            continue;
        CString reason = sComErrorMsg(static_cast<HRESULT>(error));
        reason.TrimRight();
        PrintError(CString(L"Could not write CSV file: ") + path + (reason.IsEmpty() ? L"" : L" (" + reason + L")"));
        return false;
    }
}

} // namespace

std::string MakeDxfCsvText(const IRbl& rows, const IRbl& columns, const DxfCsvLinkInfo& link, const DxfCsvMode& mode,
                           int* gridRows)
{
    StringSink text;
    LineWriter lines(text);
    dxfCsvLines(rows, columns, link, mode, gridRows, &lines);
    lines.finish();
    return text.take();
}

// ---- Writing and showing -----------------------------------------------------------------------

bool WriteDxfCsvFile(const wchar_t* path, const std::string& bytes, bool interactive)
{
    return writeCsvFile(path, [&](LineWriter* lines) { lines->put(bytes); }, interactive);
}

bool WriteDxfCsv(const wchar_t* path, const IRbl& rows, const IRbl& columns, const DxfCsvLinkInfo& link,
                 const DxfCsvMode& mode, int* gridRows, bool interactive)
{
    return writeCsvFile(path, [&](LineWriter* lines) { dxfCsvLines(rows, columns, link, mode, gridRows, lines); },
                        interactive);
}

bool ShowDxfCsvFile(const wchar_t* path)
{
    CString folder = fngetpbe(path, FN_FOLDER);
    if (folder.IsEmpty() || folder.Right(1) != L"\\")
        return false;
    folder = folder.Left(folder.GetLength() - 1);
    CString base = fngetpbe(folder, FN_BASE);
    if (!base.IsEmpty() && iwndfindtitle(base, true))
        return iwndsetfocus(base) != 0;
    if (iwndfindtitle(folder, true))
        return iwndsetfocus(folder) != 0;
    // Explorer by its full path: a bare name would also be looked for in the current folder.
    wchar_t windows[MAX_PATH];
    UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return false;
    CString explorer = fnpathset(windows, true) + L"explorer.exe";
    return iWinExec(explorer, CString(L"/select,\"") + path + L"\"", nullptr, 0);
}

bool ExportDxfCsv(const IRbl& rows, const IRbl& columns, const IRbl& links, const DxfCsvExportOptions& options)
{
    return kvguard::guarded(L"ExportDxfCsv", false, [&]() -> bool {
        DxfCsvLinkInfo link;
        GetDxfCsvLinkInfo(links, &link);
        int gridRows = 0;
        if (!WriteDxfCsv(options.path, rows, columns, link, GetDxfCsvMode(link, options), &gridRows, options.interactive))
            return false;
        PrintMessage(strformat(L"Exported to CSV: %d rows.", gridRows), true, false, true, false);
        if (options.startedByAutoCAD || !(CiMoxelState::m_fState & CiMoxelState::eStateInitInstance))
            ShowDxfCsvFile(options.path);
        return true;
    });
}
