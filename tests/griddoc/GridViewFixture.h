// The grid view tests' fixture: the program's .dxg snapshot template in the grid tests' MDI frame under Xvfb,
// snapshots written and opened in their windows, the frame pumped and captured.
#pragma once

#include <gtest/gtest.h>

#include "CiMoxelCug.h"
#include "CiMoxelGridDocIds.h"
#include "CiMoxelGridView.h"
#include "FramePump.h"
#include "GridDocFixture.h"
#include "MdiGridFixture.h"
#include "MoxelDxfReader.h"
#include "QSScriptApp.h"
#include "WindowCapture.h"

namespace {

class GridViewTest : public griddoc::MdiGridTest {
protected:
    GridViewTest() : MdiGridTest(L"tarnwick-gridview") {}

    void addTemplates() override
    {
        m_template = new CMultiDocTemplate(IDR_KV_DXGRID_TEMPLATE, RUNTIME_CLASS(CiMoxelGridDoc),
                                           RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CiMoxelGridView));
        m_app.AddDocTemplate(m_template);
    }

    void capture(const wchar_t* name)
    {
        pump();
        kvtest::WindowCapture shot = kvtest::captureWindow(m_main->m_hWnd, name);
        EXPECT_FALSE(shot.path.empty());
        EXPECT_FALSE(shot.blank) << shot.why;
    }

    // The sample drawing's snapshot written as a .dxg file; false when the reader made no grid.
    bool writeSnapshot(const std::wstring& dxf, const std::wstring& path)
    {
        griddoc::Grid g(L".dxg");
        CiMoxelDxfReader::resetSettings();
        CiMoxelDxfReader::m_sCurrentFile = dxf.c_str();
        IRb link;
        if (!CiMoxelDxfReader::DataLoadDxf(&g.doc.m_rows, &g.doc.m_columns, &link))
            return false;
        g.doc.m_links.append(link);
        g.doc.RefreshGrid(false, true, false, false);
        return g.doc.OnSaveDocument(path.c_str()) != FALSE;
    }

    // A grid of the labels and rows saved under the name and opened in its window; null on failure.
    CiMoxelGridDoc* openSmall(const std::vector<const wchar_t*>& labels,
                              const std::vector<std::vector<const wchar_t*>>& rows, const wchar_t* name)
    {
        griddoc::Grid g(L".dxg");
        g.fill(labels, rows);
        const std::wstring path = m_folder / name;
        if (!g.doc.OnSaveDocument(path.c_str()))
            return nullptr;
        CiMoxelGridDoc* doc = open(path);
        return doc && doc->GetGridCtrl() ? doc : nullptr;
    }

    CiMoxelGridDoc* open(const std::wstring& path)
    {
        auto* doc = dynamic_cast<CiMoxelGridDoc*>(m_template->OpenDocumentFile(path.c_str(), TRUE));
        pump();
        return doc;
    }

    CMultiDocTemplate* m_template = nullptr;
    kvtest::TempFolder m_folder;
};

} // namespace
