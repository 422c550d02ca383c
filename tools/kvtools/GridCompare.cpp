/*
 * Reduces each grid to a map from row key to the texts of its filled cells and compares the two
 * maps. rowsByKey pairs a row's cells with the names from columnNames by position and also lists
 * the keys in grid order. gridDiff looks first at the rows of the first grid, then at those only
 * in the second, and compares the order only when nothing else was reported. Since void cells are
 * left out, a void cell and a missing column look the same.
 */
#include "GridCompare.h"

#include "rbutil.h"

#include <map>

namespace kvmain {

namespace {

std::string u8(const CString& s)
{
    CW2A utf8(s, CP_UTF8);
    return static_cast<const char*>(utf8);
}

std::vector<CString> columnNames(const IRbl& columns)
{
    std::vector<CString> names;
    const rblist* n = columns.getrbl();
    const int count = columns.count(); // counting walks the ring
    for (int i = 0; i < count; ++i, n = n->next) {
        // A missing name still takes a place as an empty string, because rowsByKey finds a cell's
        // column by its position in this list.
        const resbuf* name = rbfind(n->rb, 1);
        names.push_back(name ? rbstring(name) : CString());
    }
    return names;
}

using Cells = std::map<std::string, std::string>;

// Rows by key in grid order; a cell counts when it is not void. The bookmark is a position, no value.
void rowsByKey(const IRbl& rows, const IRbl& columns, std::vector<std::string>* order, std::map<std::string, Cells>* byKey)
{
    std::vector<CString> names = columnNames(columns);
    const rblist* n = rows.getrbl();
    const int count = rows.count(); // counting walks the ring
    for (int r = 0; r < count; ++r, n = n->next) {
        Cells cells;
        size_t c = 0;
        for (const resbuf* rb = n->rb; rb && c < names.size(); rb = rb->next) {
            // One run entry stands for several void columns: with c at 2, a run of 5 moves c to 7.
            // A count below 1 still moves it by one.
            if (rb->type == RBVOIDRUN) {
                c += rb->value.i32 > 1 ? static_cast<size_t>(rb->value.i32) : 1;
                continue;
            }
            if (rb->type != RBVOID && names[c] != L".bookmark")
                cells[u8(names[c])] = u8(rbstring(rb));
            ++c;
        }
        // A row without a key goes by its position, so the third becomes "(row 3)". If a key
        // repeats, the later row replaces the earlier one in byKey while order holds both.
        std::string key = cells.count(".key") ? cells[".key"] : "(row " + std::to_string(r + 1) + ")";
        order->push_back(key);
        (*byKey)[key] = std::move(cells);
    }
}

} // namespace

std::vector<std::string> gridDiff(const IRbl& rowsA, const IRbl& colsA, const IRbl& rowsB, const IRbl& colsB,
                                  size_t limit, const std::vector<Ignored>& ignored)
{
    std::vector<std::string> orderA, orderB, out;
    std::map<std::string, Cells> a, b;
    rowsByKey(rowsA, colsA, &orderA, &a);
    rowsByKey(rowsB, colsB, &orderB, &b);
    auto add = [&](const std::string& s) {
        if (out.size() < limit)
            out.push_back(s);
    };
    auto skip = [&](const Cells& cells, const std::string& column) {
        auto type = cells.find("5020");
        auto key = cells.find(".key");
        // Asked with "*" for a whole row, only an entry whose own column is "*" fits; one for
        // column "70" hides that cell but keeps the row in the comparison.
        for (const Ignored& i : ignored)
            if ((i.column == "*" || i.column == column) &&
                (i.type.empty() || (type != cells.end() && type->second == i.type)) &&
                (i.key.empty() || (key != cells.end() && key->second == i.key)))
                return true;
        return false;
    };
    for (const auto& [key, cells] : a) {
        auto other = b.find(key);
        if (other == b.end()) {
            if (!skip(cells, "*"))
                add("row " + key + " only in the first grid");
            continue;
        }
        for (const auto& [name, text] : cells) {
            auto cell = other->second.find(name);
            if (skip(cells, name))
                continue;
            if (cell == other->second.end())
                add("row " + key + " column " + name + ": '" + text + "' became empty");
            else if (cell->second != text)
                add("row " + key + " column " + name + ": '" + text + "' became '" + cell->second + "'");
        }
        // The loop above sees only cells that the first grid fills; this one finds those filled
        // only in the second, and tests the ignored entries against the second grid's row.
        for (const auto& [name, text] : other->second)
            if (!cells.count(name) && !skip(other->second, name))
                add("row " + key + " column " + name + ": empty became '" + text + "'");
    }
    for (const auto& [key, cells] : b)
        if (!a.count(key) && !skip(cells, "*"))
            add("row " + key + " only in the second grid");
    if (out.empty()) {
        // Order counts among the records of one owner (a layout's draw order, a table's records).
        std::map<std::string, std::vector<std::string>> byOwnerA, byOwnerB;
        auto owner = [](const Cells& cells) {
            auto o = cells.find("330");
            // The owner is the text before the first comma: "1F,2" gives "1F". Without a comma
            // find returns npos and substr takes the whole text.
            return o == cells.end() ? std::string() : o->second.substr(0, o->second.find(','));
        };
        // A row ignored whole (a housekeeping variable that one side lacks) takes no place in the order.
        for (const std::string& key : orderA)
            if (!skip(a[key], "*"))
                byOwnerA[owner(a[key])].push_back(key);
        for (const std::string& key : orderB)
            if (!skip(b[key], "*"))
                byOwnerB[owner(b[key])].push_back(key);
        for (const auto& [o, keys] : byOwnerA)
            if (byOwnerB[o] != keys)
                add("order of the records owned by '" + o + "' differs");
    }
    return out;
}

} // namespace kvmain
