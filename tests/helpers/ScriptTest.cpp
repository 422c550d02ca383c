// Recorded script statements in VBScript and JScript; every statement is compiled by the real script
// engine of its language.
#include <gtest/gtest.h>
#include "CiMoxelAgent.h"
#include "CiMoxelPropDesc.h"
#include "MoxelHelperScript.h"
#include "irb.h"
#include "irbl.h"
#include "rb.h"
#include <activscp.h>
#include <string>
#include <vector>

namespace {

// IActiveScriptParse for 64-bit engines (missing from the import libraries).
const IID kIID_IActiveScriptParse64 = {0xc7ef7658, 0xe1ee, 0x480e, {0x97, 0xea, 0xd5, 0x2c, 0xb4, 0xd7, 0x6d, 0x17}};

// The smallest host that an engine accepts. It has no named objects to offer, which is enough
// because the compiled code is never run.
struct Site : IActiveScriptSite {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IActiveScriptSite) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The site lives on the stack of compile(), so the counts are constants and Release never
    // deletes it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetLCID(LCID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetItemInfo(LPCOLESTR, DWORD, IUnknown**, ITypeInfo**) override
    {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnStateChange(SCRIPTSTATE) override { return S_OK; }
    // Nothing is kept here, since compile() takes the outcome from the result of ParseScriptText.
    HRESULT STDMETHODCALLTYPE OnScriptError(IActiveScriptError*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnEnterScript() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLeaveScript() override { return S_OK; }
};

// Compiles the statements inside a procedure that is never called: the engine checks the syntax
// without needing the program's objects.
HRESULT compile(const wchar_t* language, const std::vector<CString>& statements)
{
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(language, &clsid);
    if (FAILED(hr))
        return hr;
    IActiveScript* script = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript, reinterpret_cast<void**>(&script));
    if (FAILED(hr))
        return hr;
    IActiveScriptParse* parse = nullptr;
    hr = script->QueryInterface(kIID_IActiveScriptParse64, reinterpret_cast<void**>(&parse));
    Site site;
    // The statements must stand inside a procedure, because code at the top level would run as
    // soon as the engine is connected. JScript needs braces where VBScript needs Sub and End Sub.
    std::wstring code = wcscmp(language, L"JScript") ? L"Sub Recorded()\r\n" : L"function recorded() {\r\n";
    for (const CString& s : statements)
        code += std::wstring(s.GetString()) + L"\r\n";
    code += wcscmp(language, L"JScript") ? L"End Sub\r\n" : L"}\r\n";
    if (SUCCEEDED(hr)) {
        // The site has to be set and InitNew called before any text is parsed.
        script->SetScriptSite(&site);
        parse->InitNew();
        EXCEPINFO info = {};
        hr = parse->ParseScriptText(code.c_str(), nullptr, nullptr, nullptr, 0, 1, 0, nullptr, &info);
        // The caller owns the strings of the exception record. They are null when nothing was
        // reported, which SysFreeString accepts.
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        parse->Release();
    }
    // Close makes the engine let go of the site, which must happen before the local site goes out
    // of scope.
    script->Close();
    script->Release();
    return hr;
}

// The command callback installed by Recorder captures nothing, so it reaches the list and the
// language through these globals.
std::vector<CString> g_recorded;
bool g_jscript = false;

// Puts a recording callback into the shared agent manager for the length of a test. The manager is
// reset to a fresh state both before and after, so no callback or setting leaks into the next
// test. COM is started here because compile() creates the engines through it.
struct Recorder {
    explicit Recorder(bool jscript)
    {
        g_recorded.clear();
        g_jscript = jscript;
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
        // The return value tells the code that records which language to write, true for JScript.
        // A null line adds nothing to the list but still gets that answer.
        CiMoxelAgent::GetManager()->m_pfnCommand = [](const wchar_t* line) {
            if (line)
                g_recorded.push_back(line);
            return g_jscript;
        };
        CoInitialize(nullptr);
    }
    ~Recorder()
    {
        *CiMoxelAgent::GetManager() = CiMoxelAgentManager();
        CoUninitialize();
    }
};

// Builds one column as a property list of key and value pairs, each run ended by a key of 0. Key
// 97 is the text color, as the recorded statement in ColumnListChanges shows.
IRb column(const wchar_t* name, const wchar_t* label, long color)
{
    IRb c;
    c.append(IRb(1, name, 6, label, 0));
    IRb textColor(97, color, 0);
    c.append(textColor);
    return c;
}

TEST(Script, VBScriptLiterals)
{
    Recorder recorder(false);
    EXPECT_EQ(sScriptBool(true), CString(L"True"));
    EXPECT_EQ(sScriptLiteralStr(L"say \"hi\"", true), CString(L"\"say \"\"hi\"\"\""));
    EXPECT_EQ(sScriptLiteralStr(L"\r\n", true), CString(L"vbCrLf"));
    EXPECT_EQ(sScriptLiteralStr(L"[0A]", true), CString(L"vbLf"));
    // A VBScript string cannot hold a line break, so the text is cut there and joined with
    // constants by "&". Quotes are doubled instead.
    EXPECT_EQ(sScriptLiteralStr(L"a\r\nb", true), CString(L"\"a\" & vbCrLf & \"b\""));
    EXPECT_EQ(sScriptLiteralStr(L"a\r\n\r\nb\tc", true), CString(L"\"a\" & vbCrLf & vbCrLf & \"b\" & vbTab & \"c\""));
    EXPECT_EQ(sScriptLiteral(IRb(2.5), true), CString(L"2.5"));
    EXPECT_EQ(sScriptLiteral(IRb(short(7)), true), CString(L"7"));
    EXPECT_EQ(sScriptLiteral(IRb(true), true), CString(L"True"));
    // The low byte is red, so 255 becomes RGB(255,0,0). 16777216 is 2^24, one more than three
    // color bytes can hold, and is therefore written as a plain number.
    EXPECT_EQ(sVbsColor(IRb(255L)), CString(L"RGB(255,0,0)"));
    EXPECT_EQ(sVbsColor(IRb(16777216L)), CString(L"16777216"));
    EXPECT_EQ(sVbsHex(IRb(255L)), CString(L"&hff"));
    // Rows and columns count from 0 in the call and from 1 in the script, so (0, 2) is written as
    // Cell(1, 3).
    EXPECT_EQ(MoxelHelperScriptSetCell(0, 2, RTSTR, L"abc"), CString(L"Grid.Cell(1, 3) = \"abc\""));
    EXPECT_EQ(MoxelHelperScriptSetCell(4, 0, RBVOID, L""), CString(L"Grid.Cell(5, 1) = Null"));
    EXPECT_EQ(MoxelHelperScriptSetCell(0, 0, RBBOOL, L"0"), CString(L"Grid.Cell(1, 1) = False"));
    // Text of this length is replaced by a marker, which keeps the recorded statement short.
    CString big(L'x', 70000);
    EXPECT_EQ(MoxelHelperScriptSetCell(0, 0, RTSTR, big), CString(L"Grid.Cell(1, 1) = \"<oversized>\""));
    // A type that is a property number gives a property object with that one entry, and the object
    // is then assigned to the cell.
    EXPECT_EQ(MoxelHelperScriptSetCell(1, 1, 8, L"0"),
              CString(L"Set prop=App.Utility.Properties: prop(8)=\"0\": Set Grid.Cell(2, 2)=prop"));
}

TEST(Script, JScriptLiterals)
{
    Recorder recorder(true);
    EXPECT_EQ(sScriptBool(false), CString(L"false"));
    // JScript escapes with a backslash, so the backslash itself must be doubled too, and control
    // characters stay inside the quotes. Whole cell statements also end in a semicolon.
    EXPECT_EQ(sScriptLiteralStr(L"C:\\p \"x\"", true), CString(L"\"C:\\\\p \\\"x\\\"\""));
    EXPECT_EQ(sScriptLiteralStr(L"a\r\nb\t", true), CString(L"\"a\\r\\nb\\t\""));
    EXPECT_EQ(sScriptLiteralStr(L"\r\n", true), CString(L"\"\\r\\n\""));
    EXPECT_EQ(sVbsHex(IRb(255L)), CString(L"0xff"));
    EXPECT_EQ(MoxelHelperScriptSetCell(0, 2, RTSTR, L"abc"), CString(L"Grid.Cell(1, 3) = \"abc\";"));
    EXPECT_EQ(MoxelHelperScriptSetCell(0, 0, RBVOID, L""), CString(L"Grid.Cell(1, 1) = undefined;"));
}

TEST(Script, RecordedStatementsCompile)
{
    for (bool js : {false, true}) {
        Recorder recorder(js);
        std::vector<CString> statements;
        // The values are the ones likely to break a literal: quotes, line breaks, backslashes and
        // a control character. U+2028 is here because JScript takes it for a line end, which would
        // leave the string unterminated.
        for (const wchar_t* value : {L"abc", L"say \"hi\"", L"a\r\nb", L"\r\n", L"tab\there", L"\\\\server\\x",
                                     L"line\x2028sep", L"\x01"})
            statements.push_back(MoxelHelperScriptSetCell(2, 3, RTSTR, value));
        statements.push_back(MoxelHelperScriptSetCell(0, 0, 8, L"a \"b\"\r\n"));
        statements.push_back(MoxelHelperScriptSetCell(0, 0, RBVOID, L""));
        statements.push_back(MoxelHelperScriptSetCell(0, 0, RBNIL, L""));
        statements.push_back(MoxelHelperScriptSetCell(0, 0, RBBOOL, L"1"));

        IRbl before, after;
        before.append(column(L"A", L"first", 0));
        before.append(column(L"B", L"second", 0));
        before.append(column(L"C", L"third", 0));
        // The second list reverses the order, changes the label and color of B and adds D, so
        // moves, edits and an insertion are all recorded in one pass.
        after.append(column(L"C", L"third", 0));
        after.append(column(L"B", L"second \"2\"", 255));
        after.append(column(L"A", L"first", 0));
        after.append(column(L"D", L"new\tone", 0x10));
        LogPropertyList(after, before, 1, Moxel::apdColumn);
        ASSERT_FALSE(g_recorded.empty());
        // The two lists share no key: 97 and 77 are only in the old one and 98 only in the new
        // one, so both removal and setting are recorded.
        IRb oldProps(97, 1L, 77, short(2), 0), newProps(98, 0x00FF00L, 0);
        IRb excluded;
        // The header defines the variable col, which the statements after it use.
        EXPECT_TRUE(LogProperty(newProps, oldProps, js ? L"var col = Grid.Columns(1)" : L"Set col = Grid.Columns(1)",
                                L"col", nullptr, Moxel::apdColumn, true, excluded));
        for (const CString& s : g_recorded)
            statements.push_back(s);
        HRESULT hr = compile(js ? L"JScript" : L"VBScript", statements);
        std::wstring all;
        for (const CString& s : statements)
            all += std::wstring(s.GetString()) + L"\n";
        EXPECT_EQ(hr, S_OK) << (js ? "JScript" : "VBScript") << "\n" << std::string(all.begin(), all.end());
    }
}

TEST(Script, ColumnListChanges)
{
    Recorder recorder(false);
    IRbl before, after;
    before.append(column(L"A", L"a", 0));
    before.append(column(L"B", L"b", 0));
    before.append(column(L"C", L"c", 0));
    // Swapping the first and third columns must give a single Exchange with positions counted from
    // 1. B stays in place and adds nothing.
    after.append(column(L"C", L"c", 0));
    after.append(column(L"B", L"b", 0));
    after.append(column(L"A", L"a", 0));
    LogPropertyList(after, before, 1, Moxel::apdColumn);
    ASSERT_EQ(g_recorded.size(), 1u);
    EXPECT_EQ(g_recorded[0], CString(L"Grid.Columns.Exchange  3, 1"));

    g_recorded.clear();
    LogPropertyList(before, before, 1, Moxel::apdColumn);
    EXPECT_TRUE(g_recorded.empty());

    g_recorded.clear();
    IRb same(97, 255L, 0);
    // With no difference the result is false, and the header must not be recorded either.
    EXPECT_FALSE(LogProperty(same, same, L"header", L"col", nullptr, Moxel::apdColumn, true, IRb()));
    EXPECT_TRUE(g_recorded.empty());
    IRb red(97, 255L, 0), none;
    EXPECT_TRUE(LogProperty(red, none, L"Set col = Grid.Columns(1)", L"col", nullptr, Moxel::apdColumn, true, none));
    ASSERT_EQ(g_recorded.size(), 2u);
    EXPECT_EQ(g_recorded[1], CString(L"col(97) = RGB(255,0,0) 'Text color"));
    g_recorded.clear();
    // Key 97 is missing from the new list, so it is removed by number. Without a header the
    // removal is the first statement recorded.
    EXPECT_TRUE(LogProperty(none, red, nullptr, L"col", nullptr, Moxel::apdColumn, true, none));
    EXPECT_EQ(g_recorded[0], CString(L"col.Remove 97"));

    IRbl props;
    props.append(IRb(96, 1L, 0));
    props.append(IRb(96, 4L, 0));
    props.append(IRb(6, L"no index", 0));
    // Adds 10 to the indexes under key 96 from 2 on: 1 lies before that and stays, 4 becomes 14.
    // An entry without the key must not gain one.
    propChangeIndex(2, 10, &props, 96);
    EXPECT_EQ(static_cast<int>(props.getat(0).find(96)), 1);
    EXPECT_EQ(static_cast<int>(props.getat(1).find(96)), 14);
    EXPECT_TRUE(props.getat(2).find(96).isempty());
}

} // namespace
