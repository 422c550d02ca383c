// Grid documents for the tests: a document of the .kvg (or another) template without a window, its
// rows and columns built from short texts, and every message the grid prints collected.
#pragma once

#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelGridDoc.h"
#include "FolderNames.h"
#include "MessageCapture.h"
#include "TestSupport.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace griddoc {

// A template that makes no frames: it gives a document its type word (the extension).
inline std::unique_ptr<CMultiDocTemplate> gridTemplate(const wchar_t* extension)
{
    auto tpl = std::make_unique<CMultiDocTemplate>(0, RUNTIME_CLASS(CiMoxelGridDoc), nullptr, nullptr);
    tpl->m_strDocStrings = CString(L"\nGrid\nGrid\nGrid (*") + extension + L")\n" + extension + L"\nkorvane.test.grid\nGrid";
    return tpl;
}

// A document of the template's type; it lives in its test (no frame, no automation release deletes it).
struct TestGridDoc : CiMoxelGridDoc {
    void OnFinalRelease() override {}
    // Formula keys as running formulas would compute them: column -> row number -> text.
    std::map<int, std::map<int, CString>> computed;
    void CollectFormulaKeyTexts(int column, std::unordered_map<const resbuf*, CString>& texts) override
    {
        for (const auto& [row, text] : computed[column])
            texts[rblat(m_rows.m_rbl, row)->rb] = text;
    }
};

// The recorded statements and the language the recorder answers with.
struct Recorder {
    static inline std::vector<std::wstring> lines;
    static inline bool js = false;
    Recorder()
    {
        lines.clear();
        previous = CiMoxelAgent::GetManager()->m_pfnCommand;
        CiMoxelAgent::GetManager()->m_pfnCommand = [](const wchar_t* line) {
            if (line)
                lines.push_back(line);
            return js;
        };
    }
    ~Recorder() { CiMoxelAgent::GetManager()->m_pfnCommand = previous; }
    CiMoxelAgentManager::PFNCOMMAND previous;
};

struct Grid {
    explicit Grid(const wchar_t* extension = L".kvg") : tpl(gridTemplate(extension))
    {
        doc.m_pDocTemplate = tpl.get();
    }
    ~Grid() { doc.m_pDocTemplate = nullptr; }

    // Columns labelled as given (indexes 0, 1, ...), rows of texts (one cell each, "" a void), then
    // the counts set.
    void fill(const std::vector<const wchar_t*>& labels, const std::vector<std::vector<const wchar_t*>>& rows)
    {
        doc.m_columns.empty();
        doc.m_rows.empty();
        for (size_t i = 0; i < labels.size(); ++i)
            doc.m_columns.append(IRb(CiMoxelGridDoc::colIndex, static_cast<int>(i), CiMoxelGridDoc::colLabel, labels[i], 0));
        for (const auto& cells : rows) {
            IRb row;
            for (const wchar_t* cell : cells) {
                if (*cell)
                    row.append(IRb(cell));
                else
                    row.appendvoid(false);
            }
            doc.m_rows.append(row);
        }
        doc.NormalizeGrid(false);
    }

    // The texts of a row's cells joined by "|" (voids empty, a void run as "~N").
    std::wstring row(int n)
    {
        std::wstring s;
        const resbuf* rb = rblat(doc.m_rows.m_rbl, n)->rb;
        for (bool first = true; rb; rb = rb->next, first = false) {
            if (!first)
                s += L"|";
            s += rb->type == RBVOIDRUN ? L"~" + std::to_wstring(rb->value.i32) : std::wstring(rbstring(rb).GetString());
        }
        return s;
    }

    // Every row as row() gives it, joined by "/".
    std::wstring rows()
    {
        std::wstring s;
        for (int i = 0; i < doc.m_rows.count(); ++i)
            s += (i ? L"/" : L"") + row(i);
        return s;
    }

    // The labels in column order, joined by ",".
    std::wstring labels()
    {
        std::wstring s;
        for (int i = 0; i < doc.m_columns.count(); ++i)
            s += (i ? L"," : L"") + std::wstring(rbstring(rbfind(rblat(doc.m_columns.m_rbl, i)->rb, 6)).GetString());
        return s;
    }

    kvtest::MessageCapture messages;
    std::unique_ptr<CMultiDocTemplate> tpl;
    TestGridDoc doc;
};

// Every DXF file under the shared samples folder, its sub-folders included.
inline std::vector<std::wstring> sampleDrawings()
{
    std::vector<std::wstring> files;
    std::vector<std::wstring> folders = {kvtest::samplesFolder()};
    while (!folders.empty()) {
        const std::wstring folder = folders.back();
        folders.pop_back();
        for (const std::wstring& name : kvtest::namesInFolder(folder, true)) {
            if (GetFileAttributesW((folder + name).c_str()) & FILE_ATTRIBUTE_DIRECTORY)
                folders.push_back(folder + name + L"\\");
            else if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".dxf") == 0)
                files.push_back(folder + name);
        }
    }
    return files;
}

} // namespace griddoc
