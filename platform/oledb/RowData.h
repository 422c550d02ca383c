// Rows as the provider holds them: one cell per column, variable data in the row's own storage.
#pragma once
#include <windows.h>
#include <oledb.h>
#include <sql.h>
#include <sqlext.h>
#include <cstdint>
#include <string>
#include <vector>

namespace kvoledb {

enum class CellKind : uint8_t {
    Null,
    Int,        // 64-bit integer
    Bool,       // 0 or 1 in i
    Real,       // double
    Text,       // UTF-16 in the row's storage, terminated
    Decimal,    // exact number as invariant text in the row's storage
    Bytes,      // binary in the row's storage
    Date,
    Time,
    Timestamp,
    Guid,
};

struct Cell {
    CellKind kind = CellKind::Null;
    uint32_t offset = 0;  // Text, Decimal, Bytes: where in the row's storage
    uint32_t length = 0;  // their length in bytes (text without its terminator)
    union {
        int64_t i;
        double r;
        SQL_DATE_STRUCT date;
        SQL_TIME_STRUCT time;
        SQL_TIMESTAMP_STRUCT stamp;
        GUID guid;
    };
    Cell() : i(0) {}
};

struct Row {
    std::vector<Cell> cells;
    std::vector<uint8_t> storage;

    void reset(size_t columns) {
        cells.assign(columns, Cell());
        storage.clear();
    }
    const uint8_t* data(const Cell& c) const { return storage.data() + c.offset; }
    const wchar_t* text(const Cell& c) const { return reinterpret_cast<const wchar_t*>(data(c)); }
    std::wstring textOf(size_t column) const {
        const Cell& c = cells[column];
        return std::wstring(text(c), c.length / sizeof(wchar_t));
    }
    // Stores bytes for cell (text gets a terminator beyond its length).
    void put(size_t column, CellKind kind, const void* bytes, size_t length);
    void putText(size_t column, const std::wstring& text) { put(column, CellKind::Text, text.data(), text.size() * 2); }
    // Copies a cell of another row (with its stored bytes) into column.
    void copyFrom(const Row& from, size_t fromColumn, size_t column) {
        if (fromColumn >= from.cells.size()) return;
        const Cell& c = from.cells[fromColumn];
        if (c.kind == CellKind::Text || c.kind == CellKind::Decimal || c.kind == CellKind::Bytes)
            put(column, c.kind, from.data(c), c.length);
        else
            cells[column] = c;
    }
    void putInt(size_t column, int64_t value) { cells[column].kind = CellKind::Int; cells[column].i = value; }
};

inline void Row::put(size_t column, CellKind kind, const void* bytes, size_t length) {
    Cell& c = cells[column];
    c.kind = kind;
    c.offset = static_cast<uint32_t>(storage.size());
    c.length = static_cast<uint32_t>(length);
    const auto* b = static_cast<const uint8_t*>(bytes);
    storage.insert(storage.end(), b, b + length);
    storage.push_back(0);
    storage.push_back(0);
}

// One column of a rowset as its clients see it, with where it came from.
struct ColumnDesc {
    std::wstring name;
    DBTYPE type = DBTYPE_WSTR;
    DBLENGTH size = 0;           // characters for text, bytes for binary, else the type's size
    BYTE precision = ~BYTE(0);
    BYTE scale = ~BYTE(0);
    DBCOLUMNFLAGS flags = 0;
    SQLSMALLINT sqlType = SQL_UNKNOWN_TYPE;
    std::wstring baseTable;      // for row changes; empty for computed columns
    std::wstring baseColumn;
};

} // namespace kvoledb
