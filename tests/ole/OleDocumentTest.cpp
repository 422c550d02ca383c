// OLE documents: an open document of a test template is in the running-object table under the
// file moniker of its path (found by display name from C++ and by VBScript's GetObject("path")),
// follows its path when renamed or saved under another name, and leaves the table when it closes;
// its IPersistFile loads and saves it. And the application's EnableModeless over real windows.
#include <gtest/gtest.h>
#include "kvafx.h"
#include "OleFactSupport.h"
#include "ScriptHost.h"
#include "TestSupport.h"
#include "WindowCapture.h"

#include <memory>
#include <string>

// Named, as the unity build puts this file beside the other tests' own helpers.
namespace oledoc_test {
namespace {

// {6B1D7E44-2C3A-4F5B-9E8D-7A6C5B4D3E21}
constexpr CLSID CLSID_KvOleTestNote = {0x6b1d7e44, 0x2c3a, 0x4f5b, {0x9e, 0x8d, 0x7a, 0x6c, 0x5b, 0x4d, 0x3e, 0x21}};

// A document of one text, with an automation property Text.
class OleNoteDoc : public COleLinkingDoc {
    DECLARE_DYNCREATE(OleNoteDoc)
public:
    OleNoteDoc() { EnableAutomation(); }
    CString m_strText;

    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) ar << m_strText;
        else ar >> m_strText;
    }
    void DeleteContents() override
    {
        m_strText.Empty();
        COleLinkingDoc::DeleteContents();
    }
    DECLARE_DISPATCH_MAP()
};
IMPLEMENT_DYNCREATE(OleNoteDoc, COleLinkingDoc)
BEGIN_DISPATCH_MAP(OleNoteDoc, COleLinkingDoc)
    DISP_PROPERTY(OleNoteDoc, "Text", m_strText, VT_BSTR)
END_DISPATCH_MAP()

std::wstring workFolder()
{
    std::wstring folder = kvtest::binFolder() + L"ole_doc\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// The document found under the path, or null; the reference the lookup took is given back.
CCmdTarget* findByPath(const std::wstring& path)
{
    IDispatch* pDisp = kvtest::boundByDisplayName(path);
    if (!pDisp) return nullptr;
    CCmdTarget* pTarget = CCmdTarget::FromIDispatch(pDisp);
    pDisp->Release();
    return pTarget;
}

std::wstring upper(std::wstring s)
{
    CharUpperW(s.data());
    return s;
}

class OleDocument : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        m_path = workFolder() + L"note.kvn";
        OleNoteDoc writer;
        writer.m_bAutoDelete = FALSE;
        writer.m_strText = L"hello";
        ASSERT_TRUE(writer.OnSaveDocument(m_path.c_str()));
    }
    void TearDown() override
    {
        m_template.reset();
        OleUninitialize();
    }
    // A document of the template opened from the file, as the template opens one (read, then named).
    OleNoteDoc* open(const std::wstring& path)
    {
        auto* doc = static_cast<OleNoteDoc*>(m_template->CreateNewDocument());
        if (!doc->OnOpenDocument(path.c_str())) {
            doc->OnCloseDocument();
            return nullptr;
        }
        doc->SetPathName(path.c_str(), FALSE);
        return doc;
    }

    std::wstring m_path;
    std::unique_ptr<CMultiDocTemplate> m_template{
        new CMultiDocTemplate(0, RUNTIME_CLASS(OleNoteDoc), nullptr, nullptr)};
};

TEST_F(OleDocument, FoundByItsPathUntilItCloses)
{
    OleNoteDoc* doc = open(m_path);
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc->m_strText, L"hello");
    EXPECT_TRUE(doc->IsRegistered());
    EXPECT_EQ(findByPath(upper(m_path)), doc) << "any case of the path finds the document";
    EXPECT_EQ(doc->m_dwRef, 1) << "the table must not keep the document alive";

    // Renamed: found under the new name only.
    const std::wstring renamed = workFolder() + L"renamed.kvn";
    doc->SetPathName(renamed.c_str(), FALSE);
    EXPECT_EQ(findByPath(m_path), nullptr);
    EXPECT_EQ(findByPath(renamed), doc);

    // A new document has no name to be found by.
    OleNoteDoc* untitled = static_cast<OleNoteDoc*>(m_template->CreateNewDocument());
    ASSERT_TRUE(untitled->OnNewDocument());
    EXPECT_FALSE(untitled->IsRegistered());
    untitled->OnCloseDocument();

    doc->OnCloseDocument(); // deletes it
    EXPECT_EQ(findByPath(renamed), nullptr);
    EXPECT_EQ(m_template->GetFirstDocPosition(), nullptr);
}

// VBScript's GetObject("path") binds the file moniker, which the table answers with the document.
TEST_F(OleDocument, ScriptGetObjectFindsTheOpenDocument)
{
    OleNoteDoc* doc = open(m_path);
    ASSERT_NE(doc, nullptr);
    {
        ScriptHost vbs(L"VBScript");
        ASSERT_TRUE(vbs.ok());
        ASSERT_EQ(vbs.run(L"Set d = GetObject(\"" + upper(m_path) + L"\") : d.Text = d.Text & \" world\""), S_OK)
            << vbs.lastError().description;
        EXPECT_STREQ(doc->m_strText, L"hello world");
        EXPECT_NE(vbs.run(L"Set e = GetObject(\"" + workFolder() + L"not-open.kvn\")"), S_OK)
            << "a file that no document has open is not found";
    }
    // Wine's VBScript GetObject keeps a reference to what it bound; a document still referenced
    // must not be deleted under it, so it is closed (and leaves the table) but kept then.
    if (doc->m_dwRef != 1) doc->m_bAutoDelete = FALSE;
    doc->OnCloseDocument();
    EXPECT_EQ(findByPath(m_path), nullptr);
}

TEST_F(OleDocument, PersistFileLoadsAndSaves)
{
    COleTemplateServer server;
    server.ConnectTemplate(CLSID_KvOleTestNote, m_template.get(), FALSE);
    auto* doc = static_cast<OleNoteDoc*>(m_template->CreateNewDocument());
    ASSERT_TRUE(doc->OnNewDocument());
    doc->SetTitle(L"Note1");
    IPersistFile* pFile = nullptr;
    ASSERT_EQ(doc->GetInterface(&IID_IUnknown)->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pFile)), S_OK);
    CLSID clsid{};
    EXPECT_EQ(pFile->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_KvOleTestNote)) << "the class of the template's server";

    auto curFile = [&](HRESULT expected) {
        LPOLESTR name = nullptr;
        EXPECT_EQ(pFile->GetCurFile(&name), expected);
        std::wstring r = name ? name : L"";
        CoTaskMemFree(name);
        return r;
    };
    EXPECT_EQ(curFile(S_FALSE), L"Note1") << "without a file: the name a save would propose";
    EXPECT_EQ(pFile->Save(nullptr, TRUE), E_INVALIDARG) << "no file to save to";

    const std::wstring missing = workFolder() + L"missing.kvn";
    EXPECT_EQ(pFile->Load(missing.c_str(), STGM_READ), STG_E_FILENOTFOUND);
    ASSERT_EQ(pFile->Load(m_path.c_str(), STGM_READ), S_OK);
    EXPECT_STREQ(doc->m_strText, L"hello");
    EXPECT_EQ(curFile(S_OK), m_path);
    EXPECT_EQ(pFile->IsDirty(), S_FALSE);
    EXPECT_EQ(findByPath(m_path), doc) << "a loaded document is found by its file";

    doc->m_strText = L"changed";
    doc->SetModifiedFlag();
    EXPECT_EQ(pFile->IsDirty(), S_OK);

    // A copy elsewhere: the document keeps its file, its name and its changes.
    const std::wstring copy = workFolder() + L"copy.kvn";
    ASSERT_EQ(pFile->Save(copy.c_str(), FALSE), S_OK);
    EXPECT_EQ(curFile(S_OK), m_path);
    EXPECT_EQ(pFile->IsDirty(), S_OK);
    EXPECT_EQ(findByPath(copy), nullptr);

    // Saved as another file: the document takes it and is found by it alone.
    const std::wstring saved = workFolder() + L"saved.kvn";
    ASSERT_EQ(pFile->Save(saved.c_str(), TRUE), S_OK);
    EXPECT_EQ(pFile->SaveCompleted(saved.c_str()), S_OK);
    EXPECT_EQ(curFile(S_OK), saved);
    EXPECT_EQ(pFile->IsDirty(), S_FALSE);
    EXPECT_EQ(findByPath(saved), doc);
    EXPECT_EQ(findByPath(m_path), nullptr);
    pFile->Release();
    doc->OnCloseDocument();
    EXPECT_EQ(findByPath(saved), nullptr);

    // What was written reads back.
    for (const std::wstring& path : {copy, saved}) {
        OleNoteDoc* reread = open(path);
        ASSERT_NE(reread, nullptr);
        EXPECT_STREQ(reread->m_strText, L"changed") << std::string(path.begin(), path.end());
        reread->OnCloseDocument();
    }

    // A document of a template without a server has no class to give.
    CMultiDocTemplate plain(0, RUNTIME_CLASS(OleNoteDoc), nullptr, nullptr);
    auto* orphan = static_cast<OleNoteDoc*>(plain.CreateNewDocument());
    IPersistFile* pOrphan = nullptr;
    ASSERT_EQ(orphan->GetInterface(&IID_IUnknown)->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pOrphan)), S_OK);
    EXPECT_EQ(pOrphan->GetClassID(&clsid), E_FAIL);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_NULL));
    pOrphan->Release();
    orphan->OnCloseDocument();
}

// A file that does not read as the document: Load fails and leaves nothing in the table.
TEST_F(OleDocument, PersistFileLoadOfABrokenFileFails)
{
    const std::wstring broken = workFolder() + L"broken.kvn";
    ASSERT_TRUE(kvtest::writeFileBytes(broken, std::string("\xff\xff\xff\xff\xff", 5)));
    auto* doc = static_cast<OleNoteDoc*>(m_template->CreateNewDocument());
    ASSERT_TRUE(doc->OnNewDocument());
    IPersistFile* pFile = nullptr;
    ASSERT_EQ(doc->GetInterface(&IID_IUnknown)->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pFile)), S_OK);
    KvModal::Install();
    EXPECT_EQ(pFile->Load(broken.c_str(), STGM_READ), E_FAIL);
    EXPECT_EQ(KvModal::GetCount(), 1) << "the failure is reported once";
    KvModal::Remove();
    EXPECT_FALSE(doc->IsRegistered());
    EXPECT_EQ(findByPath(broken), nullptr);
    pFile->Release();
    doc->OnCloseDocument();
}

// EnableModeless over real windows: the main window and the windows it owns go off with the first
// FALSE and on with the matching TRUE; a window that was off already, or is not the application's,
// is left as it was.
TEST(OleApp, EnableModelessNests)
{
    CWinApp* app = AfxGetApp();
    HWND hMain = CreateWindowExW(0, L"STATIC", L"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 320, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    HWND hTool = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"Modeless", WS_POPUP | WS_CAPTION | WS_VISIBLE, 80, 80,
                                 160, 90, hMain, nullptr, nullptr, nullptr);
    HWND hToolOfTool = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"Nested", WS_POPUP | WS_CAPTION | WS_VISIBLE, 120,
                                       120, 120, 70, hTool, nullptr, nullptr, nullptr);
    HWND hOff = CreateWindowExW(0, L"STATIC", L"Off", WS_POPUP | WS_CAPTION | WS_VISIBLE | WS_DISABLED, 200, 60, 120,
                                70, hMain, nullptr, nullptr, nullptr);
    HWND hOther = CreateWindowExW(0, L"STATIC", L"Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 40, 200, 120,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(hMain && hTool && hToolOfTool && hOff && hOther)
        << hMain << " " << hTool << " " << hToolOfTool << " " << hOff << " " << hOther << " " << GetLastError();
    CWnd main;
    main.Attach(hMain);
    CWnd* previousMain = app->m_pMainWnd;
    app->m_pMainWnd = &main;

    auto states = [&] {
        std::wstring s;
        for (HWND h : {hMain, hTool, hToolOfTool, hOff, hOther}) s += IsWindowEnabled(h) ? L'1' : L'0';
        return s;
    };
    EXPECT_EQ(states(), L"11101");
    app->EnableModeless(FALSE);
    EXPECT_EQ(states(), L"00001");
    app->EnableModeless(FALSE);
    kvtest::pumpMessages(50);
    kvtest::WindowCapture shot = kvtest::captureWindow(hMain, L"ole_enable_modeless_off");
    EXPECT_FALSE(shot.path.empty());
    EXPECT_FALSE(shot.blank);
    app->EnableModeless(TRUE);
    EXPECT_EQ(states(), L"00001") << "an inner TRUE leaves them off";
    app->EnableModeless(TRUE);
    EXPECT_EQ(states(), L"11101");
    app->EnableModeless(TRUE);
    EXPECT_EQ(states(), L"11101") << "a TRUE without its FALSE changes nothing";
    EXPECT_EQ(app->m_nModelessDisableCount, 0);

    // A window that went while they were off is passed over when they come back.
    app->EnableModeless(FALSE);
    DestroyWindow(hToolOfTool);
    app->EnableModeless(TRUE);
    EXPECT_TRUE(IsWindowEnabled(hTool));

    app->m_pMainWnd = previousMain;
    main.Detach();
    for (HWND h : {hOther, hOff, hTool, hMain}) DestroyWindow(h);
}

} // namespace
} // namespace oledoc_test
