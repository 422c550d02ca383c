// The grid document template's server: a client's document is made invisible, marked modified,
// under the creation flag and the shell's hidden request, with the user-control state put back;
// a failing template leaves flag and request as they were before.
#include <gtest/gtest.h>
#include "kvafx.h"
#include "CiMoxelOleTemplateServer.h"
#include "Brevanta_ids.h"

#include <string>
#include <vector>

namespace {

// What the creation flag said while each document was made.
std::vector<int> g_flagSeenByDocs;
int g_liveDocs = 0;

class CClientDoc : public CDocument {
    DECLARE_DYNCREATE(CClientDoc)
public:
    CClientDoc()
    {
        EnableAutomation();
        g_flagSeenByDocs.push_back(CiMoxelOleTemplateServer::s_bTemplateServerCreating);
        ++g_liveDocs;
    }
    ~CClientDoc() override { --g_liveDocs; }
};
IMPLEMENT_DYNCREATE(CClientDoc, CDocument)

// Makes documents without frames; records whether it was asked to show them, and changes the
// user-control state as starting a server would.
class CClientTemplate : public CMultiDocTemplate {
public:
    CClientTemplate() : CMultiDocTemplate(0, RUNTIME_CLASS(CClientDoc), nullptr, nullptr)
    {
        m_strDocStrings = L"\nGrid\nGrid\n\n\nKvScriptTest.GridDoc\nGrid document";
    }
    CDocument* OpenDocumentFile(LPCWSTR, BOOL, BOOL bMakeVisible) override
    {
        visibleAsked = bMakeVisible;
        AfxOleSetUserCtrl(FALSE);
        if (fail) AfxThrowOleException(E_ACCESSDENIED);
        CDocument* doc = CreateNewDocument();
        if (doc && !doc->OnNewDocument()) {
            delete doc;
            return nullptr;
        }
        return doc;
    }
    BOOL visibleAsked = TRUE;
    bool fail = false;
};

std::vector<std::wstring> g_hookCalls;
void recordHook(BOOL bBegin, LPARAM lContext)
{
    g_hookCalls.push_back((bBegin ? L"begin " : L"end ") + std::to_wstring(lContext) +
                          (CiMoxelOleTemplateServer::s_bTemplateServerCreating ? L" flagged" : L""));
}

class TemplateServer : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        g_flagSeenByDocs.clear();
        g_hookCalls.clear();
        AfxOleSetUserCtrl(TRUE);
        server.SetRequestHook(recordHook, 77);
        server.ConnectTemplate(CLSID_GridDoc, &docTemplate, FALSE);
    }
    void TearDown() override
    {
        server.SetRequestHook(nullptr, 0);
        AfxOleSetUserCtrl(TRUE);
        OleUninitialize();
    }
    HRESULT create(IDispatch** ppDoc)
    {
        IClassFactory* pClassFactory = server.GetClassFactory();
        HRESULT hr = pClassFactory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(ppDoc));
        pClassFactory->Release();
        return hr;
    }
    CClientTemplate docTemplate;
    CiMoxelOleTemplateServer server;
};

TEST_F(TemplateServer, ClientGetsAHiddenModifiedDocumentMadeUnderTheFlagAndRequest)
{
    IDispatch* pDoc = nullptr;
    ASSERT_EQ(create(&pDoc), S_OK);
    EXPECT_FALSE(docTemplate.visibleAsked);
    auto* doc = static_cast<CDocument*>(CCmdTarget::FromIDispatch(pDoc));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(g_flagSeenByDocs, std::vector<int>{TRUE});
    EXPECT_FALSE(CiMoxelOleTemplateServer::s_bTemplateServerCreating);
    // The request is marked hidden before the flag goes up and reset after it is down.
    EXPECT_EQ(g_hookCalls, (std::vector<std::wstring>{L"begin 77", L"end 77"}));
    EXPECT_TRUE(AfxOleGetUserCtrl());
    EXPECT_STREQ(server.GetProgID(), L"KvScriptTest.GridDoc");

    // The client's release ends the document.
    pDoc->Release();
    EXPECT_EQ(g_liveDocs, 0);
}

TEST_F(TemplateServer, FailingTemplateLeavesFlagRequestAndUserControlAsBefore)
{
    docTemplate.fail = true;
    IDispatch* pDoc = nullptr;
    EXPECT_EQ(create(&pDoc), E_ACCESSDENIED);
    EXPECT_EQ(pDoc, nullptr);
    EXPECT_FALSE(CiMoxelOleTemplateServer::s_bTemplateServerCreating);
    EXPECT_EQ(g_hookCalls, (std::vector<std::wstring>{L"begin 77", L"end 77"}));
    EXPECT_TRUE(AfxOleGetUserCtrl());

    // Without a hook a document is still made, invisible.
    docTemplate.fail = false;
    server.SetRequestHook(nullptr, 0);
    ASSERT_EQ(create(&pDoc), S_OK);
    EXPECT_FALSE(docTemplate.visibleAsked);
    EXPECT_EQ(g_hookCalls.size(), 2u);
    pDoc->Release();
}

} // namespace
