// Class factories' registry entries and class-object registration, type library registration, and
// the weak entries of the running-object table.
#include <gtest/gtest.h>
#include "kvafx.h"
#include "OleFactSupport.h"

namespace {

// {6E0C4F4A-5B1D-4E57-9A8C-3D2F1B0A9C11}
const CLSID kRegistryClsid = {0x6e0c4f4a, 0x5b1d, 0x4e57, {0x9a, 0x8c, 0x3d, 0x2f, 0x1b, 0x0a, 0x9c, 0x11}};
// {6E0C4F4A-5B1D-4E57-9A8C-3D2F1B0A9C12}
const CLSID kOtherClsid = {0x6e0c4f4a, 0x5b1d, 0x4e57, {0x9a, 0x8c, 0x3d, 0x2f, 0x1b, 0x0a, 0x9c, 0x12}};
const wchar_t kProgID[] = L"KvOleTest.Registry.1";
const wchar_t kIndependentProgID[] = L"KvOleTest.Registry"; // the ProgID without its version

// A class of this test program: its factory registers the program as a local server.
class CRegistryTarget : public CCmdTarget {
    // Run-time class information lets RUNTIME_CLASS name this type when a factory is built; the
    // tests here never need an instance of it.
    DECLARE_DYNCREATE(CRegistryTarget)
};
IMPLEMENT_DYNCREATE(CRegistryTarget, CCmdTarget)

class FactoryRegistry : public testing::Test {
protected:
    // Each test enters and leaves OLE on its own, because class-object registration and
    // CoGetClassObject need COM initialized on the calling thread.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override { OleUninitialize(); }
};

// Holds the registry switch for one scope, so an ASSERT that returns early still puts it back. The
// destructor sets FALSE rather than the earlier value, so an inner PerUser would end the setting
// for the outer one too.
struct PerUser {
    PerUser() { AfxSetPerUserRegistration(TRUE); }
    ~PerUser() { AfxSetPerUserRegistration(FALSE); }
};

TEST_F(FactoryRegistry, LocalServerEntriesGoAndLeaveNothing)
{
    // Must come before UpdateRegistry: the expected keys are looked up under HKEY_CURRENT_USER.
    PerUser perUser;
    COleObjectFactory factory(kRegistryClsid, RUNTIME_CLASS(CRegistryTarget), FALSE, kProgID);
    const std::wstring clsid = kvtest::guidText(kRegistryClsid);
    const std::wstring classes = L"Software\\Classes\\";
    ASSERT_TRUE(factory.UpdateRegistry(TRUE));

    // The module path is quoted so that a folder name with spaces stays one argument; the switch
    // follows outside the quotes.
    const std::wstring self = L"\"" + kvtest::modulePath(nullptr) + L"\" /Automation";
    // Keys are relative to Software\Classes and values are the keys' default values. The two
    // ProgIDs lead to each other and to the class: KvOleTest.Registry has CurVer
    // KvOleTest.Registry.1, and both have a CLSID subkey with the same id.
    const struct {
        std::wstring key;
        std::wstring value;
    } expected[] = {
        {L"CLSID\\" + clsid, kProgID},
        {L"CLSID\\" + clsid + L"\\LocalServer32", self},
        {L"CLSID\\" + clsid + L"\\ProgID", kProgID},
        {kProgID, kProgID},
        {std::wstring(kProgID) + L"\\CLSID", clsid},
        {L"CLSID\\" + clsid + L"\\VersionIndependentProgID", kIndependentProgID},
        {std::wstring(kIndependentProgID) + L"\\CLSID", clsid},
        {std::wstring(kIndependentProgID) + L"\\CurVer", kProgID},
    };
    for (const auto& e : expected)
        EXPECT_EQ(kvtest::regDefault(HKEY_CURRENT_USER, classes + e.key), e.value) << e.key;
    // Nothing of it lands in the machine's classes.
    EXPECT_FALSE(kvtest::regKeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + clsid));

    ASSERT_TRUE(factory.Unregister());
    // Checking the three top keys is enough, since a registry key that is gone has no subkeys
    // left.
    EXPECT_FALSE(kvtest::regKeyExists(HKEY_CURRENT_USER, classes + L"CLSID\\" + clsid));
    EXPECT_FALSE(kvtest::regKeyExists(HKEY_CURRENT_USER, classes + kProgID));
    EXPECT_FALSE(kvtest::regKeyExists(HKEY_CURRENT_USER, classes + kIndependentProgID));
    // Removing what is already gone is no failure.
    EXPECT_TRUE(factory.Unregister());
}

TEST_F(FactoryRegistry, RemovalKeepsAProgIDThatNamesAnotherClass)
{
    PerUser perUser;
    COleObjectFactory factory(kRegistryClsid, RUNTIME_CLASS(CRegistryTarget), FALSE, kProgID);
    ASSERT_TRUE(factory.UpdateRegistry(TRUE));
    const std::wstring progKey = std::wstring(L"Software\\Classes\\") + kProgID;
    // Plays another program that has taken over the ProgID: the key stays, but its CLSID subkey
    // now names kOtherClsid.
    ASSERT_TRUE(kvtest::regSetDefault(HKEY_CURRENT_USER, progKey + L"\\CLSID", kvtest::guidText(kOtherClsid)));

    EXPECT_TRUE(factory.UpdateRegistry(FALSE));
    EXPECT_EQ(kvtest::regDefault(HKEY_CURRENT_USER, progKey + L"\\CLSID"), kvtest::guidText(kOtherClsid));
    EXPECT_FALSE(kvtest::regKeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\" + kvtest::guidText(kRegistryClsid)));
    // The removal left this key on purpose, so the test deletes it itself; otherwise it would stay
    // in the user's registry after the run.
    kvtest::regDeleteTree(HKEY_CURRENT_USER, progKey);
}

TEST_F(FactoryRegistry, ClassObjectRegistrationFollowsRegisterAndRevoke)
{
    COleObjectFactory factory(kRegistryClsid, RUNTIME_CLASS(CRegistryTarget), FALSE, kProgID);
    EXPECT_FALSE(factory.IsRegistered());
    ASSERT_TRUE(factory.Register());
    EXPECT_TRUE(factory.IsRegistered());
    // COM finds the registered class object (this process's own class table).
    IClassFactory* pClassFactory = nullptr;
    ASSERT_EQ(CoGetClassObject(kRegistryClsid, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&pClassFactory)),
              S_OK);
    pClassFactory->Release();
    factory.Revoke();
    EXPECT_FALSE(factory.IsRegistered());
    // With the factory revoked and no registry entry written by this test, COM has nowhere left to
    // find the class, so the same call must now fail.
    EXPECT_NE(CoGetClassObject(kRegistryClsid, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&pClassFactory)),
              S_OK);
}

} // namespace

namespace {

// A document with automation, counted so the test sees it go.
int g_liveDocs = 0;
class CAutoDoc : public CDocument {
    DECLARE_DYNCREATE(CAutoDoc)
public:
    CAutoDoc()
    {
        // Without automation the document would have no IDispatch for CreateInstance to return.
        EnableAutomation();
        ++g_liveDocs;
    }
    ~CAutoDoc() override { --g_liveDocs; }
};
IMPLEMENT_DYNCREATE(CAutoDoc, CDocument)

// A template that makes its documents without frames (enough for the server's part).
class CFramelessTemplate : public CMultiDocTemplate {
public:
    CFramelessTemplate() : CMultiDocTemplate(0, RUNTIME_CLASS(CAutoDoc), nullptr, nullptr)
    {
        // The template has resource id 0, so its strings are set here. Fields are split at
        // newlines and counted from 0: field 5, KvOleTest.AutoDoc, is the one the server later
        // reports as its ProgID.
        m_strDocStrings = L"\nAuto\nAuto\n\n\nKvOleTest.AutoDoc\nAuto document";
    }
    CDocument* OpenDocumentFile(LPCWSTR, BOOL, BOOL bMakeVisible) override
    {
        visibleAsked = bMakeVisible;
        CDocument* doc = CreateNewDocument();
        // No frame owns the document yet, so when OnNewDocument fails it has to be deleted here.
        if (doc && !doc->OnNewDocument()) {
            delete doc;
            return nullptr;
        }
        return doc;
    }
    // Starts as TRUE so that reading FALSE later proves the server called OpenDocumentFile and
    // asked for a hidden document.
    BOOL visibleAsked = TRUE;
};

TEST_F(FactoryRegistry, TemplateServerHandsOutANewHiddenDocumentThatClosesOnRelease)
{
    // Declared before the server, which is given its address, so that the template is destroyed
    // after it.
    CFramelessTemplate docTemplate;
    COleTemplateServer server;
    server.ConnectTemplate(kOtherClsid, &docTemplate, FALSE);
    EXPECT_STREQ(server.GetProgID(), L"KvOleTest.AutoDoc");
    EXPECT_TRUE(IsEqualCLSID(server.GetClassID(), kOtherClsid));

    IClassFactory* pClassFactory = server.GetClassFactory();
    IDispatch* pDoc = nullptr;
    // The class factory reaches OpenDocumentFile of the connected template, and the new document
    // comes back as its IDispatch, whose reference now belongs to the test.
    ASSERT_EQ(pClassFactory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&pDoc)), S_OK);
    pClassFactory->Release();
    EXPECT_EQ(g_liveDocs, 1);
    EXPECT_FALSE(docTemplate.visibleAsked);
    POSITION pos = docTemplate.GetFirstDocPosition();
    ASSERT_NE(pos, nullptr);
    // The pointer the client holds and the first document in the template's list must be the same
    // object, not a copy or a wrapper.
    EXPECT_EQ(CCmdTarget::FromIDispatch(pDoc), docTemplate.GetNextDoc(pos));

    // The client's release closes the document: it leaves its template and is deleted.
    pDoc->Release();
    EXPECT_EQ(g_liveDocs, 0);
    EXPECT_EQ(docTemplate.GetFirstDocPosition(), nullptr);
}

} // namespace
