// Properties objects through the system's script engines: values by code, items by position, the
// text form, enumeration, and the dispatch exceptions scripts see in Err.
#include <gtest/gtest.h>

#include "OleEnvironment.h"
#include "CiXProperties.h"
#include "ScriptRun.h"

namespace {

// A Properties object with {1 "name", 70 5, 40 1.5}, released when the case ends.
struct Props {
    CiXProperties* p = new CiXProperties(IRb(1, L"name", 70, 5, 40, 1.5, 0));
    ~Props() { p->ExternalRelease(); }
};

struct ScriptCase {
    const wchar_t* language;
    const wchar_t* statements;
    const wchar_t* expression;
    const wchar_t* expected;
};

} // namespace

TEST(Properties, ScriptsReadAndChangeTheList)
{
    const ScriptCase cases[] = {
        {L"VBScript", L"", L"P.Value(1) & \"|\" & TypeName(P.Value(70)) & \"|\" & P.Value(40) & \"|\" & P.Count",
         L"name|Integer|1.5|3"},
        // A value takes its code's type; Empty removes the code; a new code is appended.
        {L"VBScript", L"P.Value(70) = \"12\"\nP.Value(1) = Empty\nP.Value(999) = \"new\"",
         L"TypeName(P.Value(70)) & P.Value(70) & \"|\" & IsEmpty(P.Value(1)) & IsEmpty(P.Value(5)) & \"|\" & P.Count & P.Item(3)",
         L"Integer12|TrueTrue|3new"},
        // An item keeps its code when its value is replaced.
        {L"VBScript", L"P.Item(2) = \"7\"", L"TypeName(P.Item(2)) & P.Item(2) & \"|\" & P.Value(70)", L"Integer7|7"},
        {L"VBScript", L"P.AddItem \"x\"\nP.RemoveItem 1\nP.Remove 40", L"P.Count & \"|\" & P.Item(2)", L"2|x"},
        {L"VBScript", L"", L"P.String(\"|\")", L"1|name|70|5|40|1.5|"},
        {L"VBScript", L"P.String(\"|\") = \"1|abc|70|9|\"", L"P.Count & P.Value(1) & P.Value(70)", L"2abc9"},
        {L"VBScript", L"P.String = \"\"", L"\"[\" & P.String & \"]\" & P.Count", L"[]0"},
        // Text that does not parse raises 65206 and keeps the list as it was.
        {L"VBScript", L"On Error Resume Next\nP.String = \"not a list\"\nn = Err.Number",
         L"n & \"|\" & P.Count & \"|\" & P.Value(1)", L"65206|3|name"},
        {L"VBScript", L"On Error Resume Next\nx = P.Item(0)\na = Err.Number\nErr.Clear\nP.RemoveItem 4\nb = Err.Number\n"
                      L"Err.Clear\nP.Item(9) = 1\nc = Err.Number",
         L"a & \"|\" & b & \"|\" & c & \"|\" & P.Count", L"65210|65210|65210|3"},
        {L"VBScript", L"For Each v In P\n s = s & v & \";\"\nNext", L"s", L"name;5;1.5;"},
        {L"VBScript", L"", L"P.Object.Count", L"3"},
        {L"JScript", L"", L"P.Value(1) + '|' + P.Value(70) + '|' + P.Count", L"name|5|3"},
        {L"JScript", L"var n; try { P.String = 'not a list'; } catch (e) { n = e.number & 0xFFFF; }",
         L"n + '|' + P.Count + '|' + P.String('|')", L"65206|3|1|name|70|5|40|1.5|"},
        {L"JScript", L"var n; try { P.Item(0); } catch (e) { n = e.number & 0xFFFF; }", L"n", L"65210"},
        {L"JScript", L"var s = ''; for (var e = new Enumerator(P); !e.atEnd(); e.moveNext()) s += e.item() + ';';",
         L"s", L"name;5;1.5;"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(std::wstring(c.language) + L": " + c.statements + L" => " + c.expression);
        Props props;
        ScriptRun run(c.language);
        ASSERT_TRUE(run.ok());
        run.add(L"P", props.p->GetIDispatch(FALSE));
        EXPECT_EQ(run(c.statements, c.expression), c.expected);
    }
}

// Text beyond ASCII survives the text form both ways.
TEST(Properties, TextFormKeepsUnicode)
{
    CiXProperties* p = new CiXProperties(IRb(1, L"\u00e4\u4e2d", 70, 5, 0));
    {
        ScriptRun run(L"VBScript");
        ASSERT_TRUE(run.ok());
        run.add(L"P", p->GetIDispatch(FALSE));
        EXPECT_EQ(run(L"s = P.String\nP.String = s", L"Len(s) & P.Count"), L"102");
    }
    EXPECT_EQ(CString(p->m_rb.find(1)), L"\u00e4\u4e2d");
    p->ExternalRelease();
}

TEST(Properties, ParseTakesWholeTextsOnly)
{
    const struct {
        const wchar_t* text;
        const wchar_t* delimiter;
        bool ok;
        int count;
    } cases[] = {
        {L"", L"\n", true, 0},
        {L"1\nabc\n70\n5\n", L"\n", true, 2},
        {L"1\nabc\n70\n5", L"\n", true, 2},
        {L"1\nabc\n5000\n", L"\n", true, 1},   // an end code closes the list
        {L"1|abc|70|5|", L"|", true, 2},
        {L"hello", L"\n", false, 0},
        {L"1\nabc\n70\n", L"\n", false, 0},    // a code without its value
        {L"1\nabc\nxyz\n5\n", L"\n", false, 0},
        {L"1\nabc\n5000\n70\n5\n", L"\n", false, 0}, // nothing may follow the end code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        IRb list(1, L"kept", 0);
        EXPECT_EQ(CiXProperties::ParseList(c.text, c.delimiter, &list), c.ok);
        if (c.ok) {
            EXPECT_EQ(list.length(), c.count);
        } else {
            EXPECT_EQ(CString(list.find(1)), L"kept");
        }
    }
}

TEST(Properties, EnumeratorSkipsAndDoesNotClone)
{
    Props props;
    IUnknown* unknown = nullptr;
    IDispatch* dispatch = props.p->GetIDispatch(FALSE);
    DISPPARAMS none = {};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(dispatch->Invoke(DISPID_NEWENUM, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    ASSERT_EQ(V_VT(&result), VT_UNKNOWN);
    unknown = V_UNKNOWN(&result);
    IEnumVARIANT* e = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e)), S_OK);
    EXPECT_EQ(e->Skip(2), S_OK);
    VARIANT items[2];
    ULONG fetched = 9;
    EXPECT_EQ(e->Next(2, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(V_VT(&items[0]), VT_R8);
    VariantClear(&items[0]);
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Skip(4), S_FALSE); // only three to skip
    EXPECT_EQ(e->Next(1, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    IEnumVARIANT* clone = reinterpret_cast<IEnumVARIANT*>(1);
    EXPECT_EQ(e->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, nullptr);
    e->Release();
    VariantClear(&result);
    EXPECT_EQ(props.p->m_dwRef, 1); // the enumerator's references all went back
}
