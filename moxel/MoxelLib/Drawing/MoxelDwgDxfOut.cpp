// DXF output of a snapshot grid: the rows' groups in their ".ordinals" order become the text lines of
// a DXF file (code line, value lines), either as an array of lines or straight as the file's bytes.
#include "CiMoxelDwgEngine.h"
#include "ExportGuard.h"
#include "MoxelDwgDxfBytes.h"
#include "MoxelDwgDxfText.h"
#include "MoxelDwgGrid.h"
#include "MoxelDwgRing.h"
#include "PrintMessage.h"
#include "ProgressPoll.h"
#include "rbprivate.h"
#include "rbutil.h"
#include "strmfc.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using kvdwg::isVoidCell;

using kvdwg::isTextCell;

// An ordinals text resolved against a column list: per group, the column that holds it and the
// value's number in that column; per column, the number of its values.
struct Resolution {
    std::vector<int> columns, values, counts;
};

// The last resolution of dxfgco; consecutive rows of one object type share their ordinals text.
struct OrdinalsCache {
    bool valid = false;
    CString text;
    CArray<short, short> codes; // the columns the text was resolved against
    Resolution resolved;

    void reset()
    {
        valid = false;
        text.Empty();
        codes.RemoveAll();
        resolved = Resolution();
    }
};
OrdinalsCache g_gco;

// The columns of each group code in their order, for the column list dxfgco resolves against: an
// ordinals item finds its code's columns at once instead of scanning every column.
struct CodeColumns {
    CArray<short, short> codes;
    std::unordered_map<short, size_t> slot; // code -> its entry in columns
    std::vector<std::vector<int>> columns;

    void build(const CArray<short, short>& from)
    {
        clear();
        codes.Copy(from);
        for (int c = 0; c < static_cast<int>(from.GetSize()); ++c) {
            auto entry = slot.emplace(from[c], columns.size());
            if (entry.second)
                columns.emplace_back();
            columns[entry.first->second].push_back(c);
        }
    }
    void clear()
    {
        codes.RemoveAll();
        slot.clear();
        columns.clear();
    }
};
CodeColumns g_codeColumns;

bool sameCodes(const CArray<short, short>& a, const CArray<short, short>& b)
{
    if (a.GetSize() != b.GetSize())
        return false;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

void appendAll(CArray<int, int>& to, const std::vector<int>& from)
{
    for (int value : from)
        to.Add(value);
}

// Resolves an ordinals text (see dxfgco) into out; false after reporting.
bool resolveOrdinals(Resolution* out, const CArray<short, short>& codes, const wchar_t* ordinals)
{
    const int ncols = static_cast<int>(codes.GetSize());
    std::vector<int> cols, vals, uses(static_cast<size_t>(ncols), 0);
    if (!sameCodes(g_codeColumns.codes, codes))
        g_codeColumns.build(codes);
    // Per code: where the search for a column not yet used resumes.
    std::vector<size_t> fresh(g_codeColumns.columns.size(), 0);

    int items = 0;
    const wchar_t* at = ordinals;
    while (*at) {
        const wchar_t* end = at;
        while (*end && *end != L',')
            ++end;
        CString item(at, static_cast<int>(end - at) > 15 ? 15 : static_cast<int>(end - at));
        at = *end ? end + 1 : end;
        item.Trim();
        wchar_t* stop = nullptr;
        long value = wcstol(item, &stop, 10);
        short code = value == 0 ? static_cast<short>(RTDXF0) : static_cast<short>(value);
        if (item.IsEmpty() || *stop || value < 0 || value > SHRT_MAX || dxftypebasic(code) == RTNONE) {
            PrintMessage(strformat(L"Unrecognized DXF group code: %s in %s", item.GetString(), ordinals), true, false, true);
            return false;
        }
        ++items;
        if (items % 250 == 0 && Userbrk(items, 250, L"Writing drawing file: (%d codes)", -1, false))
            return false;
        // The Y and Z groups of a point travel in the point's X column.
        if (dxfispoint(code) && !dxfispoint(code, true))
            continue;
        auto found = g_codeColumns.slot.find(code);
        if (found == g_codeColumns.slot.end()) {
            PrintMessage(strformat(L"DXF column %s not found.", item.GetString()), true, false, true);
            return false;
        }
        // The first column of the code not yet used (and not column 0) takes a value 1; once all
        // are used, the first column takes every further value. Use counts only grow, so a column
        // passed over once stays passed over.
        const std::vector<int>& of = g_codeColumns.columns[found->second];
        size_t& next = fresh[found->second];
        while (next < of.size() && (uses[of[next]] != 0 || of[next] == 0))
            ++next;
        int taker = next < of.size() ? of[next] : of[0];
        cols.push_back(taker);
        vals.push_back(++uses[static_cast<size_t>(taker)]);
    }
    if (items > 250 && Userbrk(items, 1, L"Writing drawing file: (%d codes)", items, false))
        return false;
    out->columns = std::move(cols);
    out->values = std::move(vals);
    out->counts = std::move(uses);
    return true;
}

// The resolutions of the ordinals texts met in one write against one column list, by text: a
// drawing's rows repeat a few texts (one per kind of object and count of vertices), often in turn,
// so that each is resolved once rather than whenever the kind changes.
class OrdinalsTable {
public:
    // The text's resolution; null after reporting.
    const Resolution* resolve(const CArray<short, short>& codes, const wchar_t* ordinals)
    {
        const std::wstring_view text(ordinals);
        // Rows of one kind follow each other: the last text is compared before any is hashed.
        if (m_last && m_last->first == text)
            return &m_last->second;
        auto found = m_resolved.find(text);
        if (found != m_resolved.end()) {
            m_last = &*found;
            return &found->second;
        }
        // A drawing of ever new texts must not keep them all.
        if (m_resolved.size() >= 4096) {
            m_resolved.clear();
            m_last = nullptr;
        }
        Resolution resolution;
        if (!resolveOrdinals(&resolution, codes, ordinals))
            return nullptr;
        m_last = &*m_resolved.emplace(std::wstring(text), std::move(resolution)).first;
        return &m_last->second;
    }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::wstring_view text) const { return std::hash<std::wstring_view>()(text); }
    };
    std::unordered_map<std::wstring, Resolution, Hash, std::equal_to<>> m_resolved;
    // The entry of the text last asked about; the map's nodes stay where they are until cleared.
    const std::pair<const std::wstring, Resolution>* m_last = nullptr;
};

// What the lines of a group code's values need to know of the code, looked up once per column: the
// type lookups remember only the last code asked about, and a row's columns change it at every value.
struct GroupFacts {
    short code = 0;
    short basic = RTNONE;         // dxftypebasic(code)
    int group = 0;                // the number on the code line
    bool point = false;           // a point's coordinates go one per line, under group + 10 k
    const wchar_t* delims = L","; // the fields' delimiters in a combined cell (dxfcdelim)
    // The basic type of the type last met in the column's cells: a column's cells share their type.
    short cellType = SHRT_MIN, cellBasic = RTNONE; // SHRT_MIN: none met yet

    GroupFacts() = default;
    explicit GroupFacts(short c)
        : code(c), basic(dxftypebasic(c)), group(c == RTDXF0 ? 0 : c),
          point(dxfispoint(static_cast<short>(group), true)), delims(dxfcdelim(c))
    {
    }
    short basicOf(const resbuf* cell)
    {
        if (cell->type != cellType) {
            cellType = cell->type;
            cellBasic = dxftypebasic(cellType);
        }
        return cellBasic;
    }
};

// The end of the field that starts at text: its first delimiter or its terminating zero. Fields are
// split by one character (the run time's wcscspn tries every delimiter at every character).
const wchar_t* fieldEnd(const wchar_t* text, const wchar_t* delims)
{
    if (!delims[0] || delims[1])
        return text + wcscspn(text, delims);
    const wchar_t delim = delims[0];
    while (*text && *text != delim)
        ++text;
    return text;
}

// The values of one cell in a row, taken in turn: a column's value numbers grow along the row, so
// the next field of a combined cell begins where the last one ended and the cell is read once.
class CellCursor {
public:
    void start(const resbuf* cell, const GroupFacts& g)
    {
        m_cell = cell;
        m_delims = g.delims;
        m_combined = dxfiscdelim(cell, m_delims);
        m_at = m_combined ? cell->value.text : nullptr;
        m_next = 0;
    }
    const resbuf* cell() const { return m_cell; }
    bool combined() const { return m_combined; }
    // Field n (0-based) split at any of the code's delimiters, as the range [*begin, *end) of the
    // cell's text; false when the cell has fewer fields. An earlier field than the last one taken
    // starts the walk again.
    bool field(int n, const wchar_t** begin, const wchar_t** end)
    {
        if (n < m_next) {
            m_at = m_cell->value.text;
            m_next = 0;
        }
        for (; m_at; ++m_next) {
            const wchar_t* stop = fieldEnd(m_at, m_delims);
            const wchar_t* from = m_at;
            m_at = *stop ? stop + 1 : nullptr;
            if (m_next == n) {
                ++m_next;
                *begin = from;
                *end = stop;
                return true;
            }
        }
        return false;
    }

private:
    const resbuf* m_cell = nullptr;
    const wchar_t* m_delims = L",";
    bool m_combined = false;
    const wchar_t* m_at = nullptr; // start of field m_next; null past the last field
    int m_next = 0;
};

// True when a cell's text holds a value's escaped delimiter (dxfcescape).
bool hasMarks(const wchar_t* begin, const wchar_t* end)
{
    for (const wchar_t* p = begin; p < end; ++p)
        if (*p == kDxfcDelimMark || *p == kDxfcEscape)
            return true;
    return false;
}

// Reused buffers of the value lines: a row of many values allocates nothing per value.
struct Scratch {
    std::wstring text, number;
};

// A value taken from a cell as the drawing has it: the cell's text itself, or its unescaped copy in
// scratch.
std::wstring_view plainText(const wchar_t* begin, const wchar_t* end, short code, std::wstring& scratch)
{
    if (!hasMarks(begin, end))
        return {begin, static_cast<size_t>(end - begin)};
    scratch.assign(begin, end);
    return {scratch.data(), dxfcunescape(scratch.data(), code)};
}

// The code line of a group: "%3d", into line's kCodeRoom characters. Codes of a drawing have three
// digits at most and are written at once.
constexpr size_t kCodeRoom = 12;
size_t codeLine(char* line, int code)
{
    if (code >= 0 && code < 1000) {
        line[0] = code >= 100 ? static_cast<char>('0' + code / 100) : ' ';
        line[1] = code >= 10 ? static_cast<char>('0' + code / 10 % 10) : ' ';
        line[2] = static_cast<char>('0' + code % 10);
        return 3;
    }
    char digits[12];
    const size_t n = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, code).ptr - digits);
    const size_t pad = n < 3 ? 3 - n : 0;
    memset(line, ' ', pad);
    memcpy(line + pad, digits, n);
    return pad + n;
}

bool isAscii(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

// What became of a value's or a grid's lines.
enum class Written {
    ok,          // every line is in the sink
    invalid,     // a value does not fit its group (reported when it has a reason to give)
    unencodable, // a text holds a character the file's encoding cannot hold (not reported yet)
};

// Lines as framework strings, the exported line form; without code lines for a value's lines alone.
class LineSink {
public:
    LineSink(CStringArray* out, bool codes) : m_out(out), m_codes(codes) {}
    void code(int code)
    {
        if (!m_codes)
            return;
        char line[kCodeRoom];
        m_out->Add(CString(line, static_cast<int>(codeLine(line, code))));
    }
    bool put(const char* ascii, size_t length)
    {
        m_out->Add(CString(ascii, static_cast<int>(length)));
        return true;
    }
    bool put(const wchar_t* text, size_t length)
    {
        m_out->Add(CString(text, static_cast<int>(length)));
        return true;
    }

private:
    CStringArray* m_out;
    bool m_codes;
};

// Lines as a file's bytes: each in the encoding and ended by CR LF, counted. They are written in place
// into the output, which is cut to its length by finish: a line costs no call and an ASCII text no
// conversion. Fresh memory is dear (each page faults in when first touched), so the output starts
// with room for the bytes expected, touched only as it is written, and doubles only past them.
class ByteSink {
public:
    ByteSink(std::string* out, UINT encoding, size_t expected) : m_out(out), m_encoding(encoding)
    {
        m_out->clear();
        m_out->reserve(expected);
    }
    // Lines are a few bytes each: a code line is written in place (room for the longest, the rest
    // given back by endLine) and a value's copied by copytext inline, where a loop became a call to
    // the run time's memcpy.
    void code(int code)
    {
        char* to = room(kCodeRoom + 2);
        endLine(to + codeLine(to, code));
    }
    bool put(const char* ascii, size_t length)
    {
        char* to = room(length + 2);
        copytext(to, ascii, length);
        endLine(to + length);
        return true;
    }
    bool put(const wchar_t* text, size_t length)
    {
        char* to = room(length + 2);
        for (size_t k = 0; k < length; ++k) {
            if (text[k] >= 0x80) {
                m_at = to; // the line is encoded as a whole instead
                return putEncoded(text, length);
            }
            to[k] = static_cast<char>(text[k]);
        }
        endLine(to + length);
        return true;
    }
    // Cuts the output to the bytes written.
    void finish() { m_out->resize(m_at ? written() : 0); }
    int lines() const { return m_lines; }

private:
    size_t written() const { return static_cast<size_t>(m_at - m_out->data()); }
    char* room(size_t n)
    {
        if (n > static_cast<size_t>(m_end - m_at))
            grow(n);
        char* to = m_at;
        m_at += n;
        return to;
    }
    // The capacity doubles, but the length (whose growth fills with zeros) grows by a step at a time
    // just ahead of the writes: no page of the capacity is touched before it is written.
    void grow(size_t n)
    {
        const size_t at = m_out->empty() ? 0 : written();
        const size_t length = at + std::max<size_t>(n, kStep);
        if (length > m_out->capacity())
            m_out->reserve(std::max(length, 2 * m_out->capacity()));
        m_out->resize(length);
        m_at = m_out->data() + at;
        m_end = m_out->data() + length;
    }
    void endLine(char* at)
    {
        at[0] = '\r';
        at[1] = '\n';
        m_at = at + 2;
        ++m_lines;
    }
    bool putEncoded(const wchar_t* text, size_t length)
    {
        m_line.clear();
        if (!kvdwg::appendDxfLine(&m_line, text, static_cast<int>(length), m_encoding))
            return false;
        char* to = room(m_line.size());
        memcpy(to, m_line.data(), m_line.size());
        ++m_lines;
        return true;
    }

    static constexpr size_t kStep = 256 * 1024;

    std::string* m_out;
    char* m_at = nullptr;  // where the next byte goes
    char* m_end = nullptr; // the end of the room
    std::string m_line;    // a line that is not ASCII, encoded
    UINT m_encoding;
    int m_lines = 0;
};

// The lines of one value's text as its group wants them, each after its code line: a point one line
// per coordinate (the k-th under code + 10 k), a long binary in lines of 254 characters, anything else
// one line of at most maxLength characters.
template <class Sink, class Char>
Written valueText(Sink& sink, const Char* text, size_t length, const GroupFacts& g, size_t maxLength)
{
    const short basic = g.basic;
    const int group = g.group;
    const bool point = g.point;
    int line = 0;
    auto emit = [&](const Char* from, size_t n) {
        sink.code(point ? group + 10 * line : group);
        ++line;
        return sink.put(from, n);
    };
    if (basic == RTPOINT || basic == RT3DPOINT) {
        for (size_t start = 0;;) {
            size_t comma = start;
            while (comma < length && text[comma] != ',')
                ++comma;
            if (!emit(text + start, comma - start))
                return Written::unencodable;
            if (comma == length)
                return Written::ok;
            start = comma + 1;
        }
    }
    if (basic == RTBINARY && length > 254) {
        for (size_t at = 0; at < length; at += 254)
            if (!emit(text + at, std::min<size_t>(254, length - at)))
                return Written::unencodable;
        return Written::ok;
    }
    if (length > maxLength)
        return Written::invalid;
    return emit(text, length) ? Written::ok : Written::unencodable;
}

// The text of a combined cell's integer field as its group holds it; false when it holds none.
bool integerText(std::wstring_view field, short basic, std::wstring& scratch, char (&out)[24], size_t* length)
{
    size_t begin = 0, end = field.size();
    while (end > 0 && iswspace(field[end - 1]))
        --end;
    while (begin < end && iswspace(field[begin]))
        ++begin;
    if (begin == end)
        return false;
    scratch.assign(field.substr(begin, end - begin));
    wchar_t* stop = nullptr;
    errno = 0;
    const long long v = wcstoll(scratch.c_str(), &stop, 10);
    if (*stop || errno == ERANGE || (basic == RTSHORT && (v < SHRT_MIN || v > SHRT_MAX)) ||
        (basic == RTLONG && (v < INT_MIN || v > INT_MAX)))
        return false;
    *length = static_cast<size_t>(std::to_chars(out, out + sizeof out, v).ptr - out);
    return true;
}

// The lines of a value that is no text: its text as rbstring gives it, formatted in place when it is
// bound to fit.
template <class Sink>
Written formattedValue(Sink& sink, const resbuf* cell, GroupFacts& g)
{
    if (g.basicOf(cell) == RTNONE || cell->type == RBVOIDRUN)
        return valueText(sink, "", 0, g, 2049);
    if (sprintrb1sizemax(cell) < 1024) {
        char text[1024];
        const int n = rbfmt1(text, sizeof text, cell, 3, -1, "", false, true);
        if (isAscii(text, static_cast<size_t>(n)))
            return valueText(sink, text, static_cast<size_t>(n), g, 2049);
    }
    const CString text = rbstring(cell);
    return valueText(sink, text.GetString(), static_cast<size_t>(text.GetLength()), g, 2049);
}

Written invalidValue(short code, int n)
{
    const int shown = code == RTDXF0 ? 0 : code;
    CString name = n == 1 ? strformat(L"%d", shown) : strformat(L"%d-%d", shown, n);
    PrintMessage(strformat(L"Value not valid for DXF group: %s", name.GetString()), true, false, true);
    return Written::invalid;
}

// The lines of value n (1-based) of the cursor's cell.
template <class Sink>
Written valueLines(Sink& sink, CellCursor& cursor, GroupFacts& g, int n, Scratch& scratch)
{
    const resbuf* cell = cursor.cell();
    if (n < 1 || !cell)
        return Written::invalid;
    Written written;
    if (cursor.combined()) {
        const wchar_t *begin = nullptr, *end = nullptr;
        if (!cursor.field(n - 1, &begin, &end))
            return invalidValue(g.code, n);
        // A lone line break stands for an empty value in a joined cell.
        const std::wstring_view field =
            end - begin == 1 && *begin == L'\n' ? std::wstring_view() : plainText(begin, end, g.code, scratch.text);
        const short basic = g.basic;
        if (basic == RTSHORT || basic == RTLONG || basic == RTINT64) {
            char digits[24];
            size_t length = 0;
            if (!integerText(field, basic, scratch.number, digits, &length))
                return invalidValue(g.code, n);
            written = valueText(sink, digits, length, g, 10240);
        } else {
            written = valueText(sink, field.data(), field.size(), g, 10240);
        }
    } else if (g.basicOf(cell) == RTSTR) {
        const wchar_t* text = cell->value.text ? cell->value.text : L"";
        const std::wstring_view plain = plainText(text, text + wcslen(text), g.code, scratch.text);
        written = valueText(sink, plain.data(), plain.size(), g, 10240);
    } else {
        written = formattedValue(sink, cell, g);
    }
    return written == Written::invalid ? invalidValue(g.code, n) : written;
}

// The cells of the rows by position, row after row: a void run stands at each position it covers, and
// positions past a row's end hold null. The cells of a grid lie scattered over the heap, and a walk
// along one row waits for each in turn; so the rows are gathered some at a time with their chains
// walked side by side, which lets those waits overlap, and their texts are fetched ahead.
class RowCells {
public:
    RowCells(const IRbl* rows, int width)
        : m_head(rows->getrbl()), m_next(m_head), m_width(static_cast<size_t>(width)),
          m_cells(kBatch * m_width, nullptr)
    {
    }
    // The next row's cells, width of them; null past the last row.
    const resbuf* const* next()
    {
        if (m_taken == m_gathered && !gather())
            return nullptr;
        return m_cells.data() + m_width * m_taken++;
    }

private:
    static constexpr size_t kBatch = 16;

    bool gather()
    {
        m_taken = m_gathered = 0;
        const resbuf* at[kBatch];
        size_t filled[kBatch];
        for (; m_next && m_gathered < kBatch; ++m_gathered) {
            at[m_gathered] = m_next->rb;
            __builtin_prefetch(m_next->rb);
            filled[m_gathered] = 0;
            m_next = m_next->next != m_head ? m_next->next : nullptr;
        }
        for (bool walking = true; walking;) {
            walking = false;
            for (size_t i = 0; i < m_gathered; ++i) {
                const resbuf* rb = at[i];
                if (!rb || filled[i] == m_width)
                    continue;
                walking = true;
                const resbuf** row = m_cells.data() + m_width * i;
                for (int n = rbcellspan(rb);
                     n > 0 && filled[i] < m_width; --n)
                    row[filled[i]++] = rb;
                // The row's next cell is asked for now and read on the next round.
                at[i] = rb->next;
                __builtin_prefetch(rb->next);
                // (Not every text type: a hint needs no type lookup.)
                if (rb->type == RTSTR || rb->type == RBWSTR)
                    __builtin_prefetch(rb->value.text);
            }
        }
        for (size_t i = 0; i < m_gathered; ++i)
            std::fill(m_cells.begin() + static_cast<std::ptrdiff_t>(m_width * i + filled[i]),
                      m_cells.begin() + static_cast<std::ptrdiff_t>(m_width * (i + 1)), nullptr);
        return m_gathered > 0;
    }

    const rblist* m_head;
    const rblist* m_next; // the first row not gathered yet; null past the last
    size_t m_width;
    std::vector<const resbuf*> m_cells; // kBatch rows of width cells
    size_t m_gathered = 0, m_taken = 0;
};

// The DXF lines of the grid's rows into the sink. An invalid value or ordinals text is reported here;
// a character the sink's encoding cannot hold is left to the caller.
template <class Sink>
Written gridLines(Sink& sink, const IRbl* rows, const IRbl* cols)
{
    // Column facts by position.
    const int ncols = cols->count();
    CArray<short, short> codes;
    CArray<int, int> ordinals;
    std::vector<GroupFacts> facts(static_cast<size_t>(ncols));
    codes.SetSize(ncols);
    ordinals.SetSize(ncols);
    int ordPos = -1;
    const rblist* node = cols->getrbl();
    for (int c = 0; c < ncols; ++c, node = node->next) {
        const resbuf* code = rbfind(node->rb, 95);
        const resbuf* ordinal = rbfind(node->rb, 90);
        const resbuf* name = rbfind(node->rb, 1);
        codes[c] = static_cast<short>(code ? rbint(code, 0) : 0);
        ordinals[c] = ordinal ? rbint(ordinal, 0) : 0;
        facts[static_cast<size_t>(c)] = GroupFacts(codes[c]);
        if (isTextCell(name) && name->value.text && wcscmp(name->value.text, L".ordinals") == 0)
            ordPos = c;
    }

    CString message;
    Written written = Written::ok;
    bool wrote = false;
    Scratch scratch;
    // One cursor per column, started on the column's cell at its first value in a row.
    std::vector<CellCursor> cursors(static_cast<size_t>(ncols));
    std::vector<int> cursorRow(static_cast<size_t>(ncols), -1);
    g_gco.reset();
    g_codeColumns.clear();
    OrdinalsTable ordinalsTable;
    if (ordPos < 0) {
        message = L"Missing group code ordinals.";
        written = Written::invalid;
    }
    RowCells rowCells(rows, ncols);
    int nrows = 0;
    ULONGLONG lastPoll = GetTickCount64();
    for (int r = 0; written == Written::ok; ++r) {
        const resbuf* const* cells = rowCells.next();
        if (!cells)
            break;
        nrows = r + 1;
        const resbuf* ordCell = cells[ordPos];
        const wchar_t* ordText = isTextCell(ordCell) && ordCell->value.text ? ordCell->value.text : L"";
        const Resolution* resolution = ordinalsTable.resolve(codes, ordText);
        if (!resolution) {
            message = strformat(L"(%d, %d): .ordinals=%s", r + 1, ordPos + 1, ordText);
            written = Written::invalid;
            break;
        }
        const std::vector<int>& pairCols = resolution->columns;
        const std::vector<int>& pairVals = resolution->values;
        for (size_t k = 0; k < pairCols.size(); ++k) {
            int c = pairCols[k];
            if (c < 0 || c >= ncols) {
                written = Written::invalid;
                break;
            }
            const resbuf* cell = cells[c];
            if (ordinals[c] < 1 || isVoidCell(cell))
                continue;
            CellCursor& cursor = cursors[static_cast<size_t>(c)];
            if (cursorRow[static_cast<size_t>(c)] != r) {
                cursor.start(cell, facts[static_cast<size_t>(c)]);
                cursorRow[static_cast<size_t>(c)] = r;
            }
            written = valueLines(sink, cursor, facts[static_cast<size_t>(c)], pairVals[k], scratch);
            if (written == Written::invalid)
                message = strformat(L"(%d, %d): %s", r + 1, c + 1, rbstring(cell).GetString());
            if (written != Written::ok)
                break;
            wrote = true;
        }
        if (written != Written::ok)
            break;
        // The row count is not known until the last row: the final poll below stands for the end.
        if (kvcore::progressPollDue(&lastPoll, static_cast<size_t>(r) + 1, 0, 5000) &&
            Userbrk(r + 1, 5000, L"Writing drawing file: %d objects", -1, false)) {
            message = L"DXF file write cancelled.";
            written = Written::invalid;
        }
    }
    if (written == Written::ok && Userbrk(nrows, 1, L"Writing drawing file: %d objects", nrows, false)) {
        message = L"DXF file write cancelled.";
        written = Written::invalid;
    }
    if (written == Written::ok && !wrote) {
        message = L"No data columns found.";
        written = Written::invalid;
    }
    g_gco.reset();
    g_codeColumns.clear();
    if (written == Written::invalid) {
        if (!message.IsEmpty())
            PrintMessage(message, true, false, true);
        PrintMessage(L"Could not create DXF output.", true, false, true);
    }
    return written;
}

} // namespace

bool CiMoxelDwgEngine::dxfgco(CArray<int, int>& columns, CArray<int, int>& values, CArray<int, int>& counts,
                              const CArray<short, short>& codes, const wchar_t* ordinals)
{
    const wchar_t* text = ordinals ? ordinals : L"";
    if (!g_gco.valid || g_gco.text != text || !sameCodes(g_gco.codes, codes)) {
        g_gco.reset();
        if (!resolveOrdinals(&g_gco.resolved, codes, text))
            return false;
        g_gco.text = text;
        g_gco.codes.Copy(codes);
        g_gco.valid = true;
    }
    appendAll(columns, g_gco.resolved.columns);
    appendAll(values, g_gco.resolved.values);
    counts.RemoveAll();
    appendAll(counts, g_gco.resolved.counts);
    return true;
}

bool CiMoxelDwgEngine::dxStringChunk(CStringArray* lines, const resbuf* cell, short code, int n)
{
    if (!lines)
        return false;
    GroupFacts g(code);
    CellCursor cursor;
    cursor.start(cell, g);
    Scratch scratch;
    // The value's lines are appended only when all of them are valid.
    CStringArray part;
    LineSink partSink(&part, false);
    if (valueLines(partSink, cursor, g, n, scratch) != Written::ok)
        return false;
    lines->Append(part);
    return true;
}

bool CiMoxelDwgEngine::dataDxfLines(CStringArray* out, const IRbl* rows, const IRbl* cols)
{
    return kvguard::guarded(L"dataDxfLines", false, [&]() -> bool {
        if (!out || out->GetSize() != 0 || !rows || !cols || rows->isempty() || cols->count() == 0)
            return false;
        // Lines go straight to the output (a failure empties it), which grows geometrically.
        out->SetSize(0, 0);
        LineSink sink(out, true);
        if (gridLines(sink, rows, cols) == Written::ok)
            return true;
        // A partial drawing must never reach a file.
        out->RemoveAll();
        return false;
    });
}

bool kvdwg::gridFileBytes(std::string* bytes, int* lines, const IRbl* rows, const IRbl* cols, UINT encoding)
{
    if (!bytes)
        return false;
    bytes->clear();
    if (lines)
        *lines = 0;
    if (!rows || !cols || rows->isempty() || cols->count() == 0)
        return false;
    // Rows of a drawing take some 150 bytes of the file; room that is not used is never touched.
    ByteSink sink(bytes, encoding, 256 * static_cast<size_t>(rows->count()));
    const Written written = gridLines(sink, rows, cols);
    if (written == Written::ok) {
        sink.finish();
        if (lines)
            *lines = sink.lines();
        return true;
    }
    std::string().swap(*bytes);
    if (written != Written::unencodable)
        return false;
    // The line form names the object that holds the character (and fails as this write does).
    CStringArray form;
    return CiMoxelDwgEngine::dataDxfLines(&form, rows, cols) && dxfFileBytes(bytes, form, encoding);
}

bool kvdwg::dxfGridBytes(std::string* bytes, const IRbl* rows, const IRbl* cols)
{
    return kvguard::guarded(L"dxfGridBytes", false, [&]() -> bool {
        if (!bytes)
            return false;
        bytes->clear();
        if (!rows || !cols || rows->isempty() || cols->count() == 0)
            return false;
        return gridFileBytes(bytes, nullptr, rows, cols, dxfTextEncoding(rows, cols));
    });
}

// ---- Preparing a grid for writing ----------------------------------------------------------------

namespace {

// Sets a 32-bit item of a column description, appending it when the description lacks it.
void setDescInt(resbuf* desc, short code, int value)
{
    resbuf* item = rbfind(desc, code);
    if (!item) {
        resbuf* last = desc;
        while (last->next)
            last = last->next;
        item = iads_newrb(code);
        last->next = item;
    }
    item->value.i32 = value;
}

CString cellText(const resbuf* row, int pos)
{
    if (pos < 0)
        return CString();
    const resbuf* cell = rbfindnth(row, static_cast<unsigned>(pos), true);
    return isVoidCell(cell) ? CString() : rbstring(cell);
}

} // namespace

bool CiMoxelDwgEngine::prepareGridForWrite(IRbl* rows, IRbl* cols, bool rekey)
{
    if (!rows || !cols)
        return false;
    bool ok = true, unnumbered = false;
    const int ncols = cols->count();
    CMap<CString, LPCWSTR, int, int> byName;
    rblist* node = cols->getrbl();
    for (int c = 0; c < ncols; ++c, node = node->next) {
        resbuf* desc = node->rb;
        const resbuf* nameItem = rbfind(desc, 1);
        CString name = nameItem ? rbstring(nameItem) : CString();
        if (!byName.PLookup(name))
            byName[name] = c;
        const resbuf* ordinalItem = rbfind(desc, 90);
        int ordinal = ordinalItem ? rbint(ordinalItem, 0) : -1;
        if (!ordinalItem)
            unnumbered = true;
        if (ordinal < 1 && ordinal != -1)
            continue; // the special columns
        int code = static_cast<int>(wcstol(name, nullptr, 10));
        const resbuf* idItem = rbfind(desc, 95);
        int idProp = idItem ? rbint(idItem, 0) : 0;
        if (code != 0 && idProp != code) {
            setDescInt(desc, 95, code);
            idProp = code;
        }
        if (idProp != code) {
            PrintMessage(strformat(L"Unexpected name (%s) vs. DXF code (%d).", name.GetString(), idProp), true, false, true);
            ok = false;
        }
    }

    if (unnumbered) {
        int next = 0;
        node = cols->getrbl();
        for (int c = 0; c < ncols; ++c, node = node->next) {
            resbuf* desc = node->rb;
            const resbuf* ordinalItem = rbfind(desc, 90);
            int ordinal = ordinalItem ? rbint(ordinalItem, 0) : -1;
            const resbuf* nameItem = rbfind(desc, 1);
            CString name = nameItem ? rbstring(nameItem) : CString();
            if ((ordinal == -1 || ordinal > 0) && !name.IsEmpty() && name[0] != L'.')
                setDescInt(desc, 90, ++next);
        }
    }
    if (!rekey)
        return ok;

    auto position = [&](const wchar_t* name) {
        int p = -1;
        return byName.Lookup(name, p) ? p : -1;
    };
    int pKey = position(L".key"), p9 = position(L"9"), pType = position(L"5020"), p2 = position(L"2"),
        p5 = position(L"5"), p105 = position(L"105"), p320 = position(L"320"), p1 = position(L"1");
    if (pKey < 0 || pType < 0 || p2 < 0 || p5 < 0) {
        PrintMessage(L"Required columns: .key, 0, 2, 5", true, false, true);
        ok = false;
    }

    CString section, table;
    const int nrows = rows->count();
    node = rows->getrbl();
    for (int r = 0; r < nrows; ++r, node = node->next) {
        resbuf* row = node->rb;
        CString type = cellText(row, pType);
        CString name = cellText(row, p2);
        if (type.CompareNoCase(L"SECTION") == 0) {
            section = name;
            table.Empty();
        } else if (type.CompareNoCase(L"TABLE") == 0 && section.CompareNoCase(L"TABLES") == 0) {
            table = name;
        }
        CString context = section + L"," + table;
        CString handle = cellText(row, p5);
        CString variable, text1, handle105, owner;
        if (handle.IsEmpty() || type.CompareNoCase(L"DIMSTYLE") == 0 || context.CompareNoCase(L"HEADER,") == 0) {
            variable = cellText(row, p9);
            text1 = cellText(row, p1);
            handle105 = cellText(row, p105);
            owner = cellText(row, p320);
        }
        CString key = dxfpkval(handle, variable, name, text1, handle105, type, context, owner);
        if (pKey >= 0 && key != cellText(row, pKey))
            rbsetats(row, pKey, key, RTSTR, true);
    }
    return ok;
}

// ---- Re-laying rows between column layouts -------------------------------------------------------

int CiMoxelDwgEngine::matchColumn(const IRb& desc, const IRbl* cols)
{
    const resbuf* nameItem = rbfind(static_cast<resbuf*>(desc), 1);
    if (!nameItem || !cols || cols->count() == 0)
        return -1;
    CString name = rbstring(nameItem);
    // Counted once: counting walks the ring.
    const int ncols = cols->count();
    const rblist* node = cols->getrbl();
    for (int c = 0; c < ncols; ++c, node = node->next) {
        const resbuf* other = rbfind(node->rb, 1);
        if (other && rbstring(other).CompareNoCase(name) == 0)
            return c;
    }
    return -1;
}

int CiMoxelDwgEngine::matchColumns(CArray<int, int>* map, const IRbl* a, const IRbl* b)
{
    if (!map || !a)
        return 0;
    map->RemoveAll();
    int found = 0;
    const int ncols = a->count();
    const rblist* node = a->getrbl();
    for (int c = 0; c < ncols; ++c, node = node->next) {
        int p = matchColumn(IRb(node->rb), b);
        map->Add(p);
        if (p >= 0)
            ++found;
    }
    return found;
}

bool CiMoxelDwgEngine::mergerow(IRb* result, const IRbl* targetCols, const IRb& source, const IRbl* sourceCols,
                                CArray<int, int>* map)
{
    if (!result || !targetCols || !sourceCols || !map || targetCols->count() == 0)
        return false;
    const int width = targetCols->count();
    resbuf* row = rbvoid(width, true);
    *result = &row;
    if (map->GetSize() == 0 && matchColumns(map, targetCols, sourceCols) != sourceCols->count()) {
        map->RemoveAll(); // a partial map must not serve the next row
        PrintMessage(L"Cannot merge columns in the entity section with the DXF template.", true, false, true);
        return false;
    }
    // The source walked once, the result built in order: a row of many columns costs no more than
    // its length.
    std::vector<const resbuf*> cells;
    for (const resbuf* rb = static_cast<resbuf*>(source); rb; rb = rb->next)
        for (int n = rbcellspan(rb); n > 0; --n)
            cells.push_back(rb);
    resbuf *head = nullptr, *tail = nullptr;
    int voids = 0;
    auto add = [&](resbuf* rb) {
        if (tail)
            tail->next = rb;
        else
            head = rb;
        tail = rb;
    };
    for (int c = 0; c < width; ++c) {
        int p = c < map->GetSize() ? (*map)[c] : -1;
        const resbuf* value = p >= 0 && p < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(p)] : nullptr;
        if (!value || isVoidCell(value)) {
            ++voids;
            continue;
        }
        if (voids > 0)
            add(rbvoid(voids, true));
        voids = 0;
        add(rbdup1(value));
    }
    if (voids > 0)
        add(rbvoid(voids, true));
    *result = &head;
    return true;
}

// ---- Joining a partial grid into its template -------------------------------------------------------

namespace {

// One block of the grid (SECTION .. ENDSEC, TABLE .. ENDTAB, BLOCK .. ENDBLK) and where the template
// holds it.
struct TemplateBlock {
    CString opener, closer;       // the marker types
    CString openKey, closeKey;    // the markers' keys
    int gridOpen = -1, gridClose = -1;
    int tplOpen = -1, tplClose = -1;
};

int columnNamed(const IRbl& cols, const wchar_t* name)
{
    IRb probe(1, name, 0);
    return CiMoxelDwgEngine::matchColumn(probe, &cols);
}

// The closer that ends a block opened by a row of this type, or empty for no opener.
CString closerOf(const CString& type)
{
    if (type.CompareNoCase(L"SECTION") == 0)
        return L"ENDSEC";
    if (type.CompareNoCase(L"TABLE") == 0)
        return L"ENDTAB";
    if (type.CompareNoCase(L"BLOCK") == 0)
        return L"ENDBLK";
    return CString();
}

// The grid's blocks; false with the message when the grid is not made of whole blocks.
bool gridBlocks(std::vector<TemplateBlock>* blocks, bool* hasHeader, const std::vector<rblist*>& rows, int typeCol,
                int keyCol, CString* message)
{
    TemplateBlock open;
    bool inside = false;
    for (size_t r = 0; r < rows.size(); ++r) {
        CString type = cellText(rows[r]->rb, typeCol);
        CString key = cellText(rows[r]->rb, keyCol);
        if (!inside) {
            open = TemplateBlock();
            open.closer = closerOf(type);
            if (open.closer.IsEmpty()) {
                *message = strformat(L"SECTION, TABLE, or BLOCK expected at row: %d", static_cast<int>(r) + 1);
                return false;
            }
            open.opener = type;
            open.openKey = key;
            open.gridOpen = static_cast<int>(r);
            inside = true;
        } else if (type.CompareNoCase(open.closer) == 0) {
            if (open.openKey.IsEmpty() || key.IsEmpty()) {
                *message = L"Cannot merge with template. DXF line numbers are required for section markers.";
                return false;
            }
            open.closeKey = key;
            open.gridClose = static_cast<int>(r);
            if (open.openKey == L"SHEADER")
                *hasHeader = true;
            blocks->push_back(open);
            inside = false;
        }
    }
    if (inside) {
        *message = strformat(L"%s expected at row: %d", open.closer.GetString(), static_cast<int>(rows.size()));
        return false;
    }
    return true;
}

// Finds the grid's blocks in the template in order; the template's $HANDSEED row goes to handseed.
bool templateBlocks(std::vector<TemplateBlock>* blocks, rblist** handseed, const std::vector<rblist*>& rows,
                    int typeCol, int keyCol, CString* message)
{
    const CString unmatched =
        L"Cannot merge with template. DXF line numbers must match for all section markers (SECTION and ENDSEC).";
    size_t current = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        CString key = cellText(rows[r]->rb, keyCol);
        if (key == L"$HANDSEED")
            *handseed = rows[r];
        if (current >= blocks->size() || key.IsEmpty())
            continue;
        TemplateBlock& block = (*blocks)[current];
        CString type = cellText(rows[r]->rb, typeCol);
        if (key == block.openKey) {
            if (type.CompareNoCase(block.opener) != 0) {
                *message = strformat(L"Matching %s expected at line: %s", block.opener.GetString(), key.GetString());
                return false;
            }
            block.tplOpen = static_cast<int>(r);
        } else if (key == block.closeKey) {
            if (block.tplOpen < 0) {
                *message = unmatched;
                return false;
            }
            if (type.CompareNoCase(block.closer) != 0) {
                *message = strformat(L"Matching %s expected at line: %s", block.closer.GetString(), key.GetString());
                return false;
            }
            block.tplClose = static_cast<int>(r);
            ++current;
        }
    }
    if (current == 0 || current < blocks->size()) {
        *message = unmatched;
        return false;
    }
    return true;
}

} // namespace

bool CiMoxelDwgEngine::dxfApplyTemplate(IRbl* templateRows, IRbl* templateCols, const IRbl& gridRows,
                                        const IRbl& gridCols, const IRbl& link, const CArray<int, int>& gridKeys,
                                        const CArray<int, int>& templateKeys)
{
    if (!templateRows || !templateCols || gridKeys.GetSize() == 0 || templateKeys.GetSize() == 0)
        return false;
    // 1. Marker types and keys on both sides.
    const int gridType = columnNamed(gridCols, L"5020");
    const int tplType = columnNamed(*templateCols, L"5020");
    const int tplHandle = columnNamed(*templateCols, L"5");
    if (gridType < 0 || tplType < 0 || tplHandle < 0)
        return false;
    const std::vector<rblist*> grid = kvdwg::ringNodes(gridRows);
    const std::vector<rblist*> tpl = kvdwg::ringNodes(*templateRows);

    // 2. to 5. The grid's blocks and their places in the template; messages are printed at the end.
    CString message;
    std::vector<TemplateBlock> blocks;
    bool hasHeader = false;
    rblist* handseedRow = nullptr;
    bool ok = gridBlocks(&blocks, &hasHeader, grid, gridType, gridKeys[0], &message);
    if (ok)
        PrintMessage(strformat(L"Joining %d sections with template.", static_cast<int>(blocks.size())), true, false, true);
    if (ok)
        ok = templateBlocks(&blocks, &handseedRow, tpl, tplType, templateKeys[0], &message);

    // 6. The template's columns grow by the grid's columns they lack, matched by name: snapshot
    // labels repeat (330 and 330-2 share "330"), so a match by label would drop columns.
    int added = 0;
    if (ok) {
        for (rblist* node : kvdwg::ringNodes(gridCols)) {
            IRb desc(node->rb);
            if (matchColumn(desc, templateCols) >= 0)
                continue;
            desc.del(96);
            templateCols->append(&desc);
            ++added;
        }
    }
    // Re-lay every grid row first, so that a failure leaves the template as it was.
    std::vector<IRb> laid(grid.size());
    CArray<int, int> map;
    for (size_t b = 0; ok && b < blocks.size(); ++b)
        for (int r = blocks[b].gridOpen + 1; ok && r < blocks[b].gridClose; ++r)
            ok = mergerow(&laid[static_cast<size_t>(r)], templateCols, IRb(grid[static_cast<size_t>(r)]->rb),
                          &gridCols, &map);
    if (!ok) {
        for (int k = 0; k < added; ++k)
            templateCols->delat(templateCols->count() - 1);
        if (!message.IsEmpty())
            PrintMessage(message, true, false, true);
        return false;
    }

    IRbl joined;
    rblist* keptHandseed = nullptr;
    size_t b = 0;
    for (size_t r = 0; r < tpl.size(); ++r) {
        const bool interior = b < blocks.size() && static_cast<int>(r) > blocks[b].tplOpen &&
                              static_cast<int>(r) < blocks[b].tplClose;
        if (b < blocks.size() && static_cast<int>(r) == blocks[b].tplClose)
            ++b;
        if (interior)
            continue;
        resbuf* row = tpl[r]->rb;
        tpl[r]->rb = nullptr;
        if (added > 0) {
            resbuf* voids = rbvoid(added, false);
            rbadd(&row, &voids);
        }
        joined.append(&row);
        if (tpl[r] == handseedRow)
            keptHandseed = joined.getrbl()->prev;
        for (const TemplateBlock& block : blocks)
            if (block.tplOpen == static_cast<int>(r))
                for (int g = block.gridOpen + 1; g < block.gridClose; ++g) {
                    resbuf* chain = laid[static_cast<size_t>(g)].getrb(true);
                    joined.append(&chain);
                }
    }
    templateRows->empty();
    templateRows->attach(&joined);

    // 7. Without the grid's header the template's $HANDSEED takes the grid's seed.
    if (!hasHeader && keptHandseed) {
        CString seed = HANDSEED;
        if (seed.IsEmpty()) {
            const resbuf* linkRow = link.getrbl() ? link.getrbl()->rb : nullptr;
            const resbuf* item = rbfind(linkRow, 5);
            seed = item ? rbstring(item) : CString();
        }
        rbsetats(keptHandseed->rb, tplHandle, seed, 5, true);
    }
    return true;
}
