// The Documents collection through real windows and the system's VBScript and JScript engines:
// scripts create, open, use, list (For Each, new Enumerator), find, save and close documents;
// failures arrive in Err with the object model's numbers; the enumerator follows the documents
// that are open at each call.
#include "DocTestApp.h"

#include "Brevanta_ids.h"

namespace doctest {
namespace {

std::string narrowText(const std::wstring& s)
{
    return std::string(s.begin(), s.end());
}

std::wstring jsPath(std::wstring path)
{
    for (size_t at = 0; (at = path.find(L'\\', at)) != std::wstring::npos; at += 2) path.insert(at, 1, L'\\');
    return path;
}

HRESULT invoke(IDispatch* object, DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result)
{
    DISPPARAMS params = {args.empty() ? nullptr : args.data(), nullptr, (UINT)args.size(), 0};
    EXCEPINFO info = {};
    HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &info, nullptr);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);
    return hr;
}

// The documents' names an enumerator gives, fetched one at a time (n at most).
std::wstring nextNames(IEnumVARIANT* e, ULONG n, HRESULT* last = nullptr)
{
    std::wstring names;
    VARIANT v[4];
    ULONG fetched = 0;
    HRESULT hr = e->Next(n, v, &fetched);
    if (last) *last = hr;
    for (ULONG i = 0; i < fetched; i++) {
        CCmdTarget* target = CCmdTarget::FromIDispatch(V_DISPATCH(&v[i]));
        auto* doc = DYNAMIC_DOWNCAST(CiMoxelDoc, target);
        names += doc ? std::wstring(doc->GetDocName(TRUE)) + L"," : L"?,";
        VariantClear(&v[i]);
    }
    return names;
}

class Documents : public DocFixture {};

// Scripts make, open, use, list, find, save and close documents of the test type, in both
// languages; listing goes through the collection's IEnumVARIANT (VBScript For Each, JScript new
// Enumerator).
TEST_F(Documents, ScriptsMakeOpenUseListFindSaveAndClose)
{
    const std::wstring made = m_folder / L"made";
    const std::wstring stored = m_folder / L"stored.kvg";
    const std::wstring data = m_folder / L"input.dat";
    ASSERT_TRUE(kvtest::writeFileBytes(data, "rows"));
    const std::wstring vbs =
        L"Set docs = App.Documents\n"
        L"Set a = docs.New(\"KVG\", \"plan\")\n"
        L"Set b = docs.New(\"Plan\", \"" + made + L"\")\n"
        L"Set c = docs.Open(\"" + stored + L"\")\n"
        L"Set u = docs.Use(\"" + data + L"\", \"T1\", \"KVG\")\n"
        L"r = docs.Count & \"|\"\n"
        L"For Each d In docs : r = r & d.Name & \",\" : Next\n"
        L"r = r & \"|\" & docs(0).Name & \"|\" & docs.Item(\"plan\").Name & \"|\" & docs.Item(\"stored\").Name & \"|\" & "
        L"docs.Item(-1).Name & \"|\" & c.Text & \"|\" & u.Text & \"|\" & b.FullName\n"
        L"c.Text = \"changed\" : c.Save\n"
        L"docs.Close \"plan.kvg\"\n"
        L"r = r & \"|\" & docs.Count & \"|\" & (docs.Item(9) Is Nothing) & \"|\" & (docs.Item(\"plan\") Is Nothing)\n";
    const std::wstring js =
        L"var docs = App.Documents;\n"
        L"var a = docs.New('KVG', 'plan');\n"
        L"var b = docs.New('Plan', '" + jsPath(made) + L"');\n"
        L"var c = docs.Open('" + jsPath(stored) + L"');\n"
        L"var u = docs.Use('" + jsPath(data) + L"', 'T1', 'KVG');\n"
        L"var r = docs.Count + '|';\n"
        L"for (var e = new Enumerator(docs); !e.atEnd(); e.moveNext()) r += e.item().Name + ',';\n"
        L"r += '|' + docs.Item(0).Name + '|' + docs.Item('plan').Name + '|' + docs.Item('stored').Name + '|' + "
        L"docs.Item(-1).Name + '|' + c.Text + '|' + u.Text + '|' + b.FullName;\n"
        L"c.Text = 'changed'; c.Save();\n"
        L"docs.Close('plan.kvg');\n"
        L"r += '|' + docs.Count + '|' + (docs.Item(9) == null ? 'True' : 'False') + '|' + "
        L"(docs.Item('plan') == null ? 'True' : 'False');\n";
    const std::wstring expected = L"4|plan.kvg,made,stored.kvg,T1.kvg,|plan.kvg|plan.kvg|stored.kvg|T1.kvg|stored|" +
                                  data + L"|T1|KVG|" + made + L"|3|True|True";

    for (const auto& [language, text] : {std::pair{L"VBScript", vbs}, std::pair{L"JScript", js}}) {
        planFile(L"stored.kvg", L"stored");
        EXPECT_EQ(runForResult(language, text), expected) << narrowText(language);
        PlanDoc reread;
        reread.m_bAutoDelete = FALSE;
        ASSERT_TRUE(reread.OnOpenDocument(stored.c_str()));
        EXPECT_STREQ(reread.m_strText, L"changed") << narrowText(language) << ": Save wrote the file";
        if (wcscmp(language, L"JScript") == 0) capture(L"Documents-scripted");
        m_app.CloseAllDocuments(FALSE);
        pump();
        EXPECT_EQ(openCount(), 0);
    }
}

// Failures of the collection's members arrive in Err (VBScript) and in the exception (JScript)
// with the object model's numbers; Item never fails, it answers Nothing.
TEST_F(Documents, FailuresArriveInErrWithTheirNumbers)
{
    newPlan(L"plan");
    ASSERT_TRUE(kvtest::writeFileBytes(m_folder / L"broken.kvg", std::string("\xff\xff\xff\xff\xff\xff", 6)));
    const std::wstring missing = m_folder / L"missing.kvg";
    const std::wstring broken = m_folder / L"broken.kvg";
    const std::wstring strange = m_folder / L"input.zzz";
    ASSERT_TRUE(kvtest::writeFileBytes(strange, "?"));
    struct Case {
        std::wstring vbs, js;
        const wchar_t* number;
    } cases[] = {
        {L"App.Documents.Close \"nope.kvg\"", L"App.Documents.Close('nope.kvg')", L"65210"},
        {L"App.Documents.Open \"" + missing + L"\"", L"App.Documents.Open('" + jsPath(missing) + L"')", L"65210"},
        {L"App.Documents.New \"XYZ\"", L"App.Documents.New('XYZ')", L"65209"},
        {L"App.Documents.New , , , App.ActiveDocument", L"App.Documents.New(null, null, null, App.ActiveDocument)",
         L"65209"},
        {L"App.Documents.Use \"" + strange + L"\"", L"App.Documents.Use('" + jsPath(strange) + L"')", L"65209"},
        {L"App.Documents.New \"KVG\", \"plan\"", L"App.Documents.New('KVG', 'plan')", L"61839"},
        {L"App.Documents.Open \"" + broken + L"\"", L"App.Documents.Open('" + jsPath(broken) + L"')", L"61839"},
        {L"r0 = App.Documents.Item(\"nope\") Is Nothing", L"var r0 = App.Documents.Item('nope') == null;", L"0"},
    };
    for (const Case& c : cases) {
        m_services.m_messages.clear();
        EXPECT_EQ(runForResult(L"VBScript", L"On Error Resume Next : " + c.vbs + L" : r = Err.Number"), c.number)
            << narrowText(c.vbs);
        EXPECT_EQ(runForResult(L"JScript", L"var r = 0; try { " + c.js + L"; } catch (e) { r = e.number & 0xFFFF; }"),
                  c.number)
            << narrowText(c.js);
    }
    EXPECT_EQ(openCount(), 1) << "no failure left a document behind";
    m_services.m_messages.clear();
    runForResult(L"VBScript", L"On Error Resume Next : App.Documents.Close \"nope.kvg\" : r = 1");
    ASSERT_FALSE(m_services.m_messages.empty());
    EXPECT_EQ(m_services.m_messages.front(), CString(L"Could not close document."));
}

// The enumerator looks its next document up among the open ones at every call: closing one it
// returned already changes nothing, closing the next in line ends it. Hidden documents are open
// documents. Close without an index closes the active document without a question.
TEST_F(Documents, TheEnumeratorFollowsTheOpenDocuments)
{
    PlanDoc* a = newPlan(L"a");
    newPlan(L"b");
    PlanDoc* c = newPlan(L"c");
    auto* hidden = static_cast<PlanDoc*>(m_plans->OpenDocumentFile(nullptr, FALSE));
    ASSERT_NE(hidden, nullptr);
    hidden->SetTitle(L"d");

    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(invoke(m_services.m_pApp, 1, DISPATCH_PROPERTYGET, {}, &v), S_OK); // App.Documents
    IDispatch* docs = V_DISPATCH(&v);
    VariantInit(&v);
    ASSERT_EQ(invoke(docs, 1, DISPATCH_PROPERTYGET, {}, &v), S_OK);
    EXPECT_EQ(V_I4(&v), 4) << "Count holds the hidden document";
    ASSERT_EQ(invoke(docs, DISPID_NEWENUM, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &v), S_OK);
    IEnumVARIANT* e = nullptr;
    ASSERT_EQ(V_UNKNOWN(&v)->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e)), S_OK);
    VariantClear(&v);

    EXPECT_EQ(nextNames(e, 1), L"a.kvg,");
    a->OnCloseDocument();
    EXPECT_EQ(nextNames(e, 1), L"b.kvg,") << "a returned document's closing does not disturb it";
    IEnumVARIANT* clone = nullptr;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    c->OnCloseDocument();
    HRESULT hr = S_OK;
    EXPECT_EQ(nextNames(e, 1, &hr), L"") << "the next in line closed: the end";
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(nextNames(clone, 2, &hr), L"");
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Skip(1), S_OK);
    EXPECT_EQ(nextNames(e, 3, &hr), L"d.kvg,");
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Skip(5), S_FALSE);
    EXPECT_EQ(nextNames(e, 1, &hr), L"");
    clone->Release();
    e->Release();

    // The restricted Evaluate of the library is not answered; the class is the Documents coclass.
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(L"Evaluate");
    EXPECT_EQ(docs->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(invoke(docs, -5, DISPATCH_PROPERTYGET, {}, &v), DISP_E_MEMBERNOTFOUND);
    IProvideClassInfo2* classInfo = nullptr;
    ASSERT_EQ(docs->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&classInfo)), S_OK);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(classInfo->GetClassInfo(&info), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualCLSID(attr->guid, CLSID_Documents));
    info->ReleaseTypeAttr(attr);
    info->Release();
    classInfo->Release();

    // Close with no index: the active document, modified, goes without a question.
    PlanDoc* active = newPlan(L"active");
    active->SetModifiedFlag();
    const int boxes = KvModal::GetCount();
    ASSERT_EQ(invoke(docs, 3, DISPATCH_METHOD, {}, nullptr), S_OK);
    pump();
    EXPECT_EQ(KvModal::GetCount(), boxes);
    EXPECT_EQ(openCount(), 2);
    docs->Release();
    capture(L"Documents-enumerated");
}

} // namespace
} // namespace doctest
