// Grid document files (.kvg) read by the grid document's archive. A file that loads must hold a valid
// grid and store and load back to the same cells, properties and link list; a file that is refused
// must leave the document without rows or columns.
#include "Targets.h"

#include "FuzzGridDoc.h"

#include <GridCells.h>

namespace kvfuzz {

namespace {

// Columns of several kinds of value (text, long, real, point, handle, binary) and rows that use them,
// with void runs and texts that need the escaped form.
void fillSeedGrid(CiMoxelGridDoc& doc)
{
    const wchar_t* labels[] = {L"0", L"5", L"Count", L"Scale", L"10", L"310"};
    for (int i = 0; i < 6; ++i)
        doc.m_columns.append(IRb(96, i, 6, labels[i], 70, i == 2 ? 3 : 0, 0));
    const double point[3] = {1.5, -2.0, 0.25};
    const char bytes[] = {0, 1, '[', 'z'};
    for (int r = 0; r < 6; ++r) {
        IRb row(RTDXF0, r % 2 ? L"LINE" : L"LAYER", 5, L"1F", RTLONG, r, RTREAL, r / 3.0, 0);
        row.append(IRb(const_cast<double*>(point)));
        resbuf* binary = iads_buildlist(RTBINARY, 4, bytes, 0);
        row.append(&binary);
        if (r == 2)
            row = IRb(RTSTR, L"two\r\nlines", 0);
        if (r == 2)
            for (int i = 1; i < 6; ++i)
                row.appendvoid(true);
        doc.m_rows.append(row);
    }
    doc.NormalizeGrid(false);
}

class GridDocTarget : public Target {
public:
    const char* name() const override { return "griddoc"; }
    const wchar_t* extension() const override { return L".kvg"; }
    bool prepare(const Folders& folders) override
    {
        m_root = folders.work + L"griddoc\\";
        CreateDirectoryW(m_root.c_str(), nullptr);
        for (const wchar_t* name : {L"small-plain.kvg", L"small-packed.kvg"}) {
            std::string bytes = readBytes(folders.source + L"tests\\fixtures\\griddoc\\" + name);
            if (bytes.empty()) {
                fprintf(stderr, "griddoc: the golden file %ls cannot be read\n", name);
                return false;
            }
            seeds.push_back({static_cast<const char*>(CW2A(name)), bytes, true, std::wstring()});
        }
        for (const WORD word : {WORD(0), WORD(60)}) {
            GridFile grid;
            fillSeedGrid(grid.doc);
            grid.doc.m_wCompression = word;
            const std::wstring path = m_root + L"seed.kvg";
            if (!grid.doc.OnSaveDocument(path.c_str())) {
                fprintf(stderr, "griddoc: the seed grid cannot be saved\n");
                return false;
            }
            seeds.push_back({word ? "typed grid, packed" : "typed grid, plain", readBytes(path), true, std::wstring()});
        }
        // A linked grid carries the record of its table's read after its rows.
        GridFile linked;
        fillSeedGrid(linked.doc);
        linked.doc.m_wCompression = 0;
        IRbl record;
        record.append(IRb(1, L"kv_table", 2, L"ReadBase", 70, 1, 3, L"Name", 0));
        record.append(IRb(160, static_cast<__int64>(-7), 0));
        linked.doc.m_rows.setorigin(std::make_shared<IRblStoredOrigin>(&record));
        const std::wstring path = m_root + L"seed.kvg";
        if (!linked.doc.OnSaveDocument(path.c_str())) {
            fprintf(stderr, "griddoc: the linked seed grid cannot be saved\n");
            return false;
        }
        seeds.push_back({"grid with the record of its read", readBytes(path), true, std::wstring()});
        return true;
    }
    std::string run(const std::string& input, const Seed&) override
    {
        const std::wstring path = m_root + L"input.kvg";
        if (!writeBytes(path, input))
            return "the input cannot be written";
        GridFile first;
        if (!first.doc.OnOpenDocument(path.c_str())) {
            if (first.doc.m_rows.count() || first.doc.m_columns.count())
                return "a refused file left rows or columns in the document";
            return std::string();
        }
        if (!first.doc.ValidateGrid(true))
            return "a file that loaded holds no valid grid";
        const std::wstring again = m_root + L"again.kvg";
        if (!first.doc.OnSaveDocument(again.c_str()))
            return "a grid that loaded cannot be saved";
        GridFile second;
        if (!second.doc.OnOpenDocument(again.c_str()))
            return "a grid saved from a loaded file does not load";
        std::string diff = kvtest::firstDifference(first.doc.m_rows, second.doc.m_rows);
        if (diff.empty())
            diff = kvtest::firstDifference(first.doc.m_columns, second.doc.m_columns);
        if (diff.empty())
            diff = kvtest::firstDifference(first.doc.m_links, second.doc.m_links);
        if (diff.empty()) {
            // The record of the rows' read comes back as it went.
            IRbl a, b;
            const bool had = first.doc.m_rows.origin() && first.doc.m_rows.origin()->store(&a);
            const bool has = second.doc.m_rows.origin() && second.doc.m_rows.origin()->store(&b);
            if (had != has || !kvtest::firstDifference(a, b).empty())
                diff = "the record of the read differs";
        }
        if (diff.empty()) {
            // Bit for bit, as the cells: a point read from one coordinate keeps NaN in the others.
            IRbl a, b;
            a.append(first.doc.m_properties);
            b.append(second.doc.m_properties);
            if (!kvtest::firstDifference(a, b).empty())
                diff = "the properties differ: " + kvtest::firstDifference(a, b);
        }
        return diff.empty() ? diff : "stored and loaded back: " + diff;
    }

private:
    std::wstring m_root;
};

} // namespace

std::unique_ptr<Target> makeGridDocTarget()
{
    return std::make_unique<GridDocTarget>();
}

} // namespace kvfuzz
