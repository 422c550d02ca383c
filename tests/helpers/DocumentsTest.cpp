// The open documents of the application's templates and the grids of the grid documents.
#include <gtest/gtest.h>
#include <map>
#include <vector>
#include "CiMoxelAgent.h"
#include "shelludoc.h"

namespace {

// Stands in for the grid window of a grid document.
class StandInGrid : public CWnd {};

std::map<CDocument*, StandInGrid*> g_grids;

CiMoxelCug* gridOf(CDocument* doc)
{
    auto it = g_grids.find(doc);
    return it == g_grids.end() ? nullptr : reinterpret_cast<CiMoxelCug*>(static_cast<CObject*>(it->second));
}

CiMoxelCug* cug(StandInGrid* grid)
{
    return grid ? reinterpret_cast<CiMoxelCug*>(static_cast<CObject*>(grid)) : nullptr;
}

// An application with a grid template and another template, their documents each with a view
// window (visible or hidden), and the manager's grid callback.
struct Fixture {
    // One shown frame holds the view windows (showing and hiding top-level windows is slow in Wine).
    CWnd frame;
    CWinApp app{L"documents"};
    CDocTemplate* grids = new CDocTemplate(0, nullptr, nullptr, nullptr);
    CDocTemplate* others = new CDocTemplate(0, nullptr, nullptr, nullptr);
    StandInGrid gridA, gridB, gridH, gridC;

    Fixture()
    {
        frame.CreateEx(0, nullptr, L"frame", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr);
        grids->m_strDocStrings = L"\nDrawing database snapshot\nSnapshot";
        others->m_strDocStrings = L"\nText\nText";
        app.AddDocTemplate(others);
        app.AddDocTemplate(grids);
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
        CiMoxelAgent::GetManager()->m_pfnGetGridCtrl = gridOf;
    }
    ~Fixture()
    {
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
        g_grids.clear();
    }

    CDocument* add(CDocTemplate* tmpl, const wchar_t* title, bool visible, StandInGrid* grid = nullptr)
    {
        CDocument* doc = new CDocument;
        doc->SetTitle(title);
        tmpl->AddDocument(doc);
        CView* view = new CView;
        doc->AddView(view);
        view->CreateEx(0, nullptr, title, WS_CHILD | (visible ? WS_VISIBLE : 0), 0, 0, 50, 50, frame.m_hWnd, nullptr);
        if (grid) g_grids[doc] = grid;
        return doc;
    }
};

std::vector<CObject*> items(const CObList& list)
{
    std::vector<CObject*> v;
    for (POSITION pos = list.GetHeadPosition(); pos;) v.push_back(list.GetNext(pos));
    return v;
}

TEST(Documents, ListsByTemplateAndVisibility)
{
    Fixture f;
    CDocument* text = f.add(f.others, L"text", true);
    CDocument* a = f.add(f.grids, L"a", true, &f.gridA);
    CDocument* hidden = f.add(f.grids, L"hidden", false, &f.gridH);
    CDocument* noGrid = f.add(f.grids, L"no grid", true);
    // A document whose first view has no window is never listed, even when a later view has one.
    CDocument* windowless = new CDocument;
    f.grids->AddDocument(windowless);
    windowless->AddView(new CView);
    CView* second = new CView;
    windowless->AddView(second);
    second->CreateEx(0, nullptr, L"second", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, f.frame.m_hWnd, nullptr);
    g_grids[windowless] = &f.gridC;

    CObList list;
    list.AddTail(&f.gridC); // emptied first
    struct Case {
        const wchar_t* name;
        bool hidden;
        std::vector<CObject*> expected;
    } cases[] = {
        {nullptr, false, {text, a, noGrid}},
        {nullptr, true, {text, a, hidden, noGrid}},
        {L"Drawing database snapshot", false, {a, noGrid}},
        {L"Drawing database snapshot", true, {a, hidden, noGrid}},
        {L"drawing database snapshot", true, {}}, // names compare exactly
        {L"Snapshot", true, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExAfxGetDocumentList(&list, c.name, c.hidden), !c.expected.empty());
        EXPECT_EQ(items(list), c.expected) << (c.name ? c.name : L"(all)") << " " << c.hidden;
    }

    // Grids: only grid documents, only those with a grid control.
    EXPECT_TRUE(ExAfxGetGridList(&list, false));
    EXPECT_EQ(items(list), (std::vector<CObject*>{&f.gridA}));
    EXPECT_TRUE(ExAfxGetGridList(&list, true));
    EXPECT_EQ(items(list), (std::vector<CObject*>{&f.gridA, &f.gridH}));
    CiMoxelAgent::GetManager()->m_pfnGetGridCtrl = nullptr; // no program: no grids
    EXPECT_FALSE(ExAfxGetGridList(&list, true));
    EXPECT_TRUE(list.IsEmpty());
}

TEST(Documents, NextGrid)
{
    Fixture f;
    f.add(f.grids, L"a", true, &f.gridA);
    f.add(f.grids, L"b", true, &f.gridB);
    f.add(f.grids, L"hidden", false, &f.gridH);
    f.add(f.grids, L"c", true, &f.gridC);
    StandInGrid stranger;
    struct Case {
        StandInGrid* current;
        bool wrap;
        StandInGrid* next;
    } cases[] = {
        {&f.gridA, false, &f.gridB},  {&f.gridB, false, &f.gridC}, // the hidden grid is skipped
        {&f.gridC, false, nullptr},   {&f.gridC, true, &f.gridA},  {nullptr, false, &f.gridA},
        {nullptr, true, nullptr},     {&f.gridH, false, nullptr},  {&stranger, true, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExAfxGetNextGrid(cug(c.current), c.wrap), cug(c.next))
            << (c.current ? c.current->GetSafeHwnd() : nullptr) << " " << c.wrap;
}

TEST(Documents, NoTemplatesNoDocuments)
{
    CWinApp app(L"empty");
    CObList list;
    EXPECT_FALSE(ExAfxGetDocumentList(&list, nullptr, true));
    EXPECT_FALSE(ExAfxGetDocumentList(nullptr, nullptr, true));
    EXPECT_EQ(ExAfxGetNextGrid(nullptr, true), nullptr);
    EXPECT_EQ(ExAfxGetNextGrid(nullptr, false), nullptr);
}

} // namespace
