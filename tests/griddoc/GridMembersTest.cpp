// The grid document's own automation members (ids 1 to 20 after the document's), reached through
// VBScript and JScript over a real grid: the same answers as the Grid object, cells out of the grid
// refused for reading and writing alike, and what is not built yet said to the script.
#include <gtest/gtest.h>

#include "DispatchIds.h"
#include "GridDocFixture.h"
#include "ScriptRun.h"

using griddoc::Grid;

namespace {

struct DocScript {
    DocScript() { g.fill({L"Name", L"Count"}, {{L"door", L"1"}, {L"wall", L"2"}}); }

    std::wstring run(const wchar_t* language, const std::wstring& statements, const std::wstring& expression)
    {
        ScriptRun script(language);
        if (!script.ok())
            return L"<no engine>";
        script.add(L"Doc", g.doc.GetIDispatch(FALSE));
        return script(statements, expression);
    }

    Grid g;
};

struct MemberCase {
    const wchar_t* language;
    const wchar_t* statements;
    const wchar_t* expression;
    const wchar_t* expected;
    const wchar_t* row0; // afterwards
};

} // namespace

TEST(GridDocMembers, ScriptsReachTheDocumentsOwnMembers)
{
    const MemberCase cases[] = {
        {L"VBScript", L"", L"Doc.NumRows & Doc.NumCols & Doc.Cell(1, 2) & Doc.CellText(\"count\", 1) & Doc.CurrentRow",
         L"22wall1-1", L"door|1"},
        {L"VBScript", L"Doc.Cell(\"Name\", 1) = \"gate\"", L"Doc.Cell(1, 1) & (Doc.Name <> \"\")", L"gateTrue", L"gate|1"},
        {L"VBScript", L"On Error Resume Next\nDoc.Cell(0, 1) = \"x\"", L"Err.Number", L"65210", L"door|1"},
        {L"VBScript", L"On Error Resume Next\nDoc.Cell(1, 0) = \"x\"", L"Err.Number", L"65210", L"door|1"},
        // Without a grid window the table operations leave the rows alone, quietly.
        {L"VBScript", L"On Error Resume Next\nDoc.Group 1", L"Err.Number <> 0", L"False", L"door|1"},
        {L"JScript", L"", L"Doc.NumRows + '|' + Doc.Cell(2, 2) + '|' + Doc.CellText(1, 2) + '|' + Doc.CurrentCol",
         L"2|2|wall|-1", L"door|1"},
        {L"JScript", L"var n = 0; try { Doc.Cell(0, 1); } catch (e) { n = e.number & 0xFFFF; }", L"n", L"65210",
         L"door|1"},
        {L"JScript", L"var n = 0; try { Doc.Sort(1); } catch (e) { n = 1; }", L"n", L"0", L"door|1"},
        {L"JScript", L"var p = Doc.Properties;", L"p.Count > 0", L"True", L"door|1"},
    };
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(c.statements);
        DocScript s;
        EXPECT_EQ(s.run(c.language, c.statements, c.expression), c.expected);
        EXPECT_EQ(s.g.row(0), c.row0);
    }
}

// The document's members and the grid members it shares with the Grid object answer with the type
// library's ids.
TEST(GridDocMembers, IdsAreTheTypeLibrarys)
{
    Grid g;
    EXPECT_EQ(kvtest::dispatchIdsDifferingFromTypeLib(g.doc.GetIDispatch(FALSE), L"IBrevantaGridDoc"), L"");
}
