// The script text model: modules split into objects and procedures by the VBScript and JScript
// parsers, joined back into one text, breakpoint offsets in that text, the archive form, and the
// encodings in which script files are read.
#include "ArchiveSupport.h"
#include "QSJScriptTextParser.h"
#include "QSScriptEncoding.h"
#include "QSScriptText.h"
#include "QSVBScriptTextParser.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Checks the script text model by flattening it to plain strings: a CQSScriptText becomes one
// UTF-8 record per procedure, so a failed comparison prints readable text. The VBScript table goes
// from text to records to joined text and back through the parser, while a separate walk compares
// the stored lengths and the sort order with the strings. The later model tests start from one
// shared sample of four procedures and look at lookup offsets, breakpoint offsets, stored bytes
// and copies. The last tests turn raw file bytes into text and end with a parse of the result. No
// test leaves state for another.
std::string narrow(const CString& s)
{
    // The converter's buffer lives until the end of this expression, so the characters must be
    // copied into the string here. The copy stops at the first zero character.
    return std::string(CW2A(s, CP_UTF8));
}

// CR LF shown as "|" so that a record reads as one line; any other break is shown as it is, and
// checkBreaks fails on it where only CR LF may occur.
std::string bars(const CString& s)
{
    CString t(s);
    t.Replace(L"\r\n", L"|");
    return narrow(t);
}

// One record per procedure: "object/procedure [header][body][footer]".
std::vector<std::string> dump(const CQSScriptText& code)
{
    // Nothing is sorted here: records come out in the model's own order, so comparing two dumps
    // checks the order too. An object without procedures leaves no record.
    std::vector<std::string> out;
    for (const QSOBJECTCODEINFO& object : code)
        for (const QSEVENTCODEINFO& p : object.aProcedures)
            out.push_back(narrow(object.sName) + "/" + narrow(p.sName) + " [" + bars(p.sHeader) + "][" +
                          bars(p.sBody) + "][" + bars(p.sFooter) + "]");
    return out;
}

// Lengths and totals in step with the texts, objects and procedures in sorted order.
void checkConsistent(const CQSScriptText& code)
{
    int total = 0;
    for (INT_PTR i = 0; i < code.GetSize(); ++i) {
        const QSOBJECTCODEINFO& object = code[i];
        // Strictly less, ignoring case: two names that differ only in case fail here just as a
        // wrong order does.
        if (i) {
            EXPECT_LT(_wcsicmp(code[i - 1].sName, object.sName), 0) << narrow(object.sName);
        }
        int body = 0, headerFooter = 0;
        for (INT_PTR j = 0; j < object.aProcedures.GetSize(); ++j) {
            const QSEVENTCODEINFO& p = object.aProcedures[j];
            if (j) {
                EXPECT_LT(_wcsicmp(object.aProcedures[j - 1].sName, p.sName), 0) << narrow(p.sName);
            }
            // The lengths are stored beside the strings, so code that assigns a string directly
            // has to refresh them (UpdateLengths), and then the object's totals.
            EXPECT_EQ(p.nHeaderLen, p.sHeader.GetLength());
            EXPECT_EQ(p.nBodyLen, p.sBody.GetLength());
            EXPECT_EQ(p.nFooterLen, p.sFooter.GetLength());
            body += p.nBodyLen;
            headerFooter += p.nHeaderLen + p.nFooterLen;
        }
        EXPECT_EQ(object.nBodyTotal, body) << narrow(object.sName);
        EXPECT_EQ(object.nHeaderFooterTotal, headerFooter) << narrow(object.sName);
        total += body + headerFooter;
    }
    // The joined text puts nothing between procedures. Blank lines between them belong to a
    // footer, which is why the plain sum of lengths must match.
    EXPECT_EQ(code.GetText().GetLength(), total);
}

// No CR or LF outside a CR LF pair.
void checkBreaks(const CString& text)
{
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] == L'\r') {
            // The bound is tested first, so a CR as the last character is reported and not read
            // past.
            EXPECT_TRUE(i + 1 < text.GetLength() && text[i + 1] == L'\n') << "lone CR at " << i;
        } else if (text[i] == L'\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == L'\r') << "lone LF at " << i;
        }
    }
}

// One row of the parser table. The records are listed in the model's sorted order, which may
// differ from the order in the text.
struct ParseCase {
    const char* name;
    const wchar_t* text;
    std::vector<std::string> records;
    const char* joined; // GetText with CR LF as "|"
};

// ---------------------------------------------------------------------------------------------
// VBScript

TEST(VBScriptTextParser, SplitsModulesIntoProceduresAndJoinsThemBack)
{
    // In the first row two empty lines follow A's End Sub, yet its footer comes back as "End
    // Sub||", with one empty line, and none reaches the declarations. In the second row "d = 3"
    // stands after M's end line but joins the other lines outside procedures, so in the joined
    // text it moves ahead of M.
    const std::vector<ParseCase> cases = {
        {"declarations, procedures and blank lines between them",
         L"x = 1\r\nSub A()\r\n  y\r\nEnd Sub\r\n\r\n\r\nSub B()\r\nEnd Sub",
         {"(General)/(Declarations) [][x = 1|][]", "(General)/A [Sub A()|][  y|][End Sub||]",
          "(General)/B [Sub B()|][][End Sub||]"},
         "x = 1|Sub A()|  y|End Sub||Sub B()|End Sub||"},
        {"lone LF, lone CR and a last line without a break come back with CR LF",
         L"a = 1\nb = 2\rSub M()\n  c\rEnd Sub\nd = 3",
         {"(General)/(Declarations) [][a = 1|b = 2|d = 3|][]", "(General)/M [Sub M()|][  c|][End Sub||]"},
         "a = 1|b = 2|d = 3|Sub M()|  c|End Sub||"},
        {"a missing end line: every body line kept, the language's end line added",
         L"Function F(a)\r\n  F = a\r\n  last",
         {"(General)/F [Function F(a)|][  F = a|  last|][End Function||]"},
         "Function F(a)|  F = a|  last|End Function||"},
        {"End Function inside a Sub and a Sub line inside an open Sub are body",
         L"Sub A()\r\n  End Function\r\nSub B()\r\nEnd Sub\r\n",
         {"(General)/A [Sub A()|][  End Function|Sub B()|][End Sub||]"},
         "Sub A()|  End Function|Sub B()|End Sub||"},
        {"an object name with no event opens nothing: its lines stay outside procedures",
         L"Sub Grid_()\r\n  z\r\nEnd Sub\r\n",
         {"(General)/(Declarations) [][Sub Grid_()|  z|End Sub|][]"},
         "Sub Grid_()|  z|End Sub|"},
        {"procedures come back sorted whatever their order in the text",
         L"Sub Z()\r\nEnd Sub\r\nSub A()\r\nEnd Sub\r\n",
         {"(General)/A [Sub A()|][][End Sub||]", "(General)/Z [Sub Z()|][][End Sub||]"},
         "Sub A()|End Sub||Sub Z()|End Sub||"},
        {"event procedures go to their object; further underscores belong to the event",
         L"Sub Grid_Cell_Changed(r, c)\r\n  a\r\nEnd Sub\r\nSub Grid_Cell_Added(r)\r\n  b\r\nEnd Sub\r\n"
         L"Function App_Query(s)\r\nEnd Function\r\nSub Grid_Load()\r\nEnd Sub\r\n",
         {"App/Query [Function App_Query(s)|][][End Function||]",
          "Grid/Cell_Added [Sub Grid_Cell_Added(r)|][  b|][End Sub||]",
          "Grid/Cell_Changed [Sub Grid_Cell_Changed(r, c)|][  a|][End Sub||]",
          "Grid/Load [Sub Grid_Load()|][][End Sub||]"},
         "Function App_Query(s)|End Function||Sub Grid_Cell_Added(r)|  b|End Sub||"
         "Sub Grid_Cell_Changed(r, c)|  a|End Sub||Sub Grid_Load()|End Sub||"},
        {"keywords in comments and strings; end lines with comments; any case",
         L"' Sub Hidden()\r\nPrivate Sub P()\r\nEnd Sub\r\nSUB main ' start\r\n  s = \"End Sub\"\r\n"
         L"  Rem End Sub\r\n  End Subroutine\r\n  end\t sub ' done\r\n",
         {"(General)/(Declarations) [][' Sub Hidden()|Private Sub P()|End Sub|][]",
          "(General)/main [SUB main ' start|][  s = \"End Sub\"|  Rem End Sub|  End Subroutine|]"
          "[  end\t sub ' done||]"},
         "' Sub Hidden()|Private Sub P()|End Sub|SUB main ' start|  s = \"End Sub\"|  Rem End Sub|"
         "  End Subroutine|  end\t sub ' done||"},
        {"an empty text is one empty line", L"", {"(General)/(Declarations) [][|][]"}, "|"},
    };
    // The same parser object serves the whole table, so a row would also show state left over from
    // the row before it.
    CQSVBScriptTextParser parser;
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        CQSScriptText code;
        EXPECT_TRUE(code.Parse(c.text, &parser));
        EXPECT_EQ(dump(code), c.records);
        CString joined = code.GetText();
        EXPECT_EQ(bars(joined), c.joined);
        checkBreaks(joined);
        checkConsistent(code);
        // The joined text is the module's stable form: it parses into the same records.
        CQSScriptText again;
        again.Parse(joined, &parser);
        // A footer's empty line must not grow: "End Sub||" has to come back as "End Sub||", not
        // with a third break, or a module would lengthen with repeated parsing and joining.
        EXPECT_EQ(dump(again), c.records);
    }
}

TEST(VBScriptTextParser, NullTextAddsNothingAndParseAppends)
{
    CQSVBScriptTextParser parser;
    CQSScriptText code;
    // Null differs from an empty text: L"" gives a declarations record with one empty line in the
    // table above, while null succeeds and makes no object.
    EXPECT_TRUE(code.Parse(nullptr, &parser));
    EXPECT_EQ(code.GetSize(), 0);

    code.Parse(L"x = 1\r\nSub B()\r\nEnd Sub\r\n", &parser);
    code.Parse(L"y = 2\r\nSub A()\r\nEnd Sub\r\n", &parser);
    // The second text's outside line goes behind "x = 1" in the same declarations record, and A
    // takes its place before B although it was parsed later.
    EXPECT_EQ(dump(code), (std::vector<std::string>{"(General)/(Declarations) [][x = 1|y = 2|][]",
                                                    "(General)/A [Sub A()|][][End Sub||]",
                                                    "(General)/B [Sub B()|][][End Sub||]"}));
    checkConsistent(code);
}

TEST(VBScriptTextParser, SecondDefinitionOfAProcedureIsKeptInTheText)
{
    // The engine reports the name defined twice; the model must not lose the second body meanwhile.
    CQSVBScriptTextParser parser;
    CQSScriptText code;
    code.Parse(L"Sub A()\r\n  one\r\nEnd Sub\r\nsub a()\r\n  two\r\nEnd Sub\r\n", &parser);
    // The taken name is matched without regard to case. The second header, its body and its end
    // line are then treated as lines outside procedures, so they land in the declarations and A
    // keeps its first body.
    EXPECT_EQ(dump(code), (std::vector<std::string>{"(General)/(Declarations) [][sub a()|  two|End Sub|][]",
                                                    "(General)/A [Sub A()|][  one|][End Sub||]"}));
    checkConsistent(code);
}

TEST(VBScriptTextParser, ProcedureHeadersAndEndLines)
{
    struct HeaderCase {
        const wchar_t* line;
        bool header;
        const wchar_t* object;
        const wchar_t* procedure;
        BOOL function;
    };
    // The object name ends at the first underscore: "Grid_Cell_Changed" gives Grid and
    // Cell_Changed, and "Doc2_Save_" keeps its last underscore in the event. An event part that is
    // empty or begins with an underscore is refused, and so is a line whose first word is not the
    // bare keyword.
    const HeaderCase headers[] = {
        {L"Sub Main()", true, L"", L"Main", FALSE},
        {L" \tfunction\tCalc(a)", true, L"", L"Calc", TRUE},
        {L"SUB Grid_Load()", true, L"Grid", L"Load", FALSE},
        {L"Sub Grid_Cell_Changed(r, c)", true, L"Grid", L"Cell_Changed", FALSE},
        {L"Function Doc2_Save_", true, L"Doc2", L"Save_", TRUE},
        {L"Sub A1", true, L"", L"A1", FALSE},
        {L"Sub Grid_()", false, L"", L"", FALSE},
        {L"Sub Grid__X()", false, L"", L"", FALSE},
        {L"Private Sub X()", false, L"", L"", FALSE},
        {L"Subroutine()", false, L"", L"", FALSE},
        {L"Sub 1x()", false, L"", L"", FALSE},
        {L"Sub", false, L"", L"", FALSE},
        {L"' Sub A()", false, L"", L"", FALSE},
        {L"x = Sub", false, L"", L"", FALSE},
    };
    CQSVBScriptTextParser parser;
    for (const HeaderCase& h : headers) {
        SCOPED_TRACE(narrow(h.line));
        // Start values that no header in the table yields, so an output the parser forgets to set
        // shows up as a mismatch. An empty object name in particular must be written, not left
        // over.
        CString object = L"?", procedure = L"?";
        BOOL function = 2;
        EXPECT_EQ(parser.ParseProcedureHeader(h.line, object, procedure, function) != FALSE, h.header);
        // The outputs are compared for accepted lines; what they hold after a refusal is left open
        // here.
        if (h.header) {
            EXPECT_EQ(narrow(object), narrow(h.object));
            EXPECT_EQ(narrow(procedure), narrow(h.procedure));
            EXPECT_EQ(function, h.function);
        }
    }

    struct EndCase {
        const wchar_t* line;
        BOOL function;
        bool end;
    };
    // The keyword must end at a word boundary: "End Sub(" closes a Sub, while "End Sub2" and "End
    // Subroutine" do not. The kind must match as well, which is what leaves an End Function inside
    // an open Sub as a body line.
    const EndCase ends[] = {
        {L"End Sub", FALSE, true},      {L"  end \t SUB ' c", FALSE, true}, {L"End Sub(", FALSE, true},
        {L"End Subroutine", FALSE, false}, {L"End Sub2", FALSE, false},    {L"EndSub", FALSE, false},
        {L"End Function", FALSE, false}, {L"End Function", TRUE, true},    {L"End Sub", TRUE, false},
        {L"x End Sub", FALSE, false},
    };
    for (const EndCase& e : ends)
        EXPECT_EQ(CQSVBScriptTextParser::IsEndLine(e.line, e.function) != FALSE, e.end) << narrow(e.line);

    CString line;
    parser.GetEndLine(line, FALSE);
    EXPECT_EQ(narrow(line), "End Sub");
    // The same string is passed again, so GetEndLine has to replace its content and not append to
    // it.
    parser.GetEndLine(line, TRUE);
    EXPECT_EQ(narrow(line), "End Function");
}

// ---------------------------------------------------------------------------------------------
// JScript

TEST(JScriptTextParser, KeepsTheModuleWholeWithItsLineBreaks)
{
    CQSJScriptTextParser parser;
    // LF, CR LF and a lone CR are mixed on purpose. The JScript parser leaves breaks as they
    // stand, unlike the VBScript one, so the text is compared unchanged and checkBreaks would fail
    // on it.
    const wchar_t* text = L"var n = 0;\nfunction App::Timer() {\r\n  n++; // function x()\n}\rfunction f() { return \"}\"; }";
    CQSScriptText code;
    code.Parse(text, &parser);
    ASSERT_EQ(code.GetSize(), 1);
    // Two lines of the text are function headers, yet it stays one record: ParseProcedureHeader
    // can recognise such lines, but Parse does not split at them.
    ASSERT_EQ(code[0].aProcedures.GetSize(), 1);
    EXPECT_EQ(narrow(code[0].sName), "(General)");
    EXPECT_EQ(narrow(code[0].aProcedures[0].sName), "(Declarations)");
    EXPECT_EQ(narrow(code.GetText()), narrow(text));
    checkConsistent(code);

    CQSScriptText empty;
    empty.Parse(L"", &parser);
    // An empty JScript module makes no object at all, where the VBScript parser makes a
    // declarations record with one empty line.
    EXPECT_EQ(empty.GetSize(), 0);
}

TEST(JScriptTextParser, ProcedureHeaders)
{
    struct HeaderCase {
        const wchar_t* line;
        bool header;
        const wchar_t* object;
        const wchar_t* procedure;
    };
    // Here "::" parts object and procedure, so underscores stay inside names: "Doc_1::Save" gives
    // Doc_1 and Save. The keyword is case-sensitive, so "Function main()" is refused, as are a
    // missing name after "::" and a name that begins with an underscore.
    const HeaderCase headers[] = {
        {L"function App::Timer() {", true, L"App", L"Timer"},
        {L"\t function  main(a, b)", true, L"", L"main"},
        {L"function my_func2()", true, L"", L"my_func2"},
        {L"function Grid::Cell_Changed(r)", true, L"Grid", L"Cell_Changed"},
        {L"function Doc_1::Save", true, L"Doc_1", L"Save"},
        {L"function App::() {", false, L"", L""},
        {L"Function main()", false, L"", L""},
        {L"functionmain()", false, L"", L""},
        {L"function _hidden()", false, L"", L""},
        {L"var f = function g() {", false, L"", L""},
        {L"// function a()", false, L"", L""},
    };
    CQSJScriptTextParser parser;
    for (const HeaderCase& h : headers) {
        SCOPED_TRACE(narrow(h.line));
        CString object = L"?", procedure = L"?";
        // Set to FALSE beforehand so that the TRUE expected below must come from the parser; an
        // accepted JScript header counts as a function.
        BOOL function = FALSE;
        EXPECT_EQ(parser.ParseProcedureHeader(h.line, object, procedure, function) != FALSE, h.header);
        if (h.header) {
            EXPECT_EQ(narrow(object), narrow(h.object));
            EXPECT_EQ(narrow(procedure), narrow(h.procedure));
            EXPECT_TRUE(function);
        }
    }
    CString line;
    parser.GetEndLine(line, TRUE);
    EXPECT_EQ(narrow(line), "}");
}

// ---------------------------------------------------------------------------------------------
// Adding, finding and offsets

// Two objects with two procedures each, added out of order.
void fillSample(CQSScriptText& code)
{
    // A failed ASSERT in a helper leaves the helper, not the test that called it, so the test
    // would go on with a partly filled model.
    ASSERT_TRUE(code.AddProcedure(L"Grid", L"Load", L"Sub Grid_Load()\r\n", L"  a\r\n", L"End Sub\r\n"));
    ASSERT_TRUE(code.AddProcedure(L"(General)", L"Main", L"Sub Main()\r\n", L"  b\r\n  c\r\n", L"End Sub\r\n"));
    ASSERT_TRUE(code.AddProcedure(L"Grid", L"Click", L"Sub Grid_Click()\r\n", L"", L"End Sub\r\n"));
    ASSERT_TRUE(code.AddProcedure(L"(General)", L"(Declarations)", L"", L"Dim x\r\n", L""));
}

TEST(ScriptText, AddProcedureKeepsOrderAndRefusesATakenName)
{
    CQSScriptText code;
    fillSample(code);
    // The footers went in with one break and show two here: AddProcedure adds an empty line after
    // the end line. The empty footer of the declarations stays empty, so "Dim x|" is followed
    // directly by Sub Main.
    EXPECT_EQ(dump(code), (std::vector<std::string>{"(General)/(Declarations) [][Dim x|][]",
                                                    "(General)/Main [Sub Main()|][  b|  c|][End Sub||]",
                                                    "Grid/Click [Sub Grid_Click()|][][End Sub||]",
                                                    "Grid/Load [Sub Grid_Load()|][  a|][End Sub||]"}));
    checkConsistent(code);

    CString before = code.GetText();
    // Both names differ from Grid and Load in case alone, which is enough to be refused. The
    // refusal must not touch the text or leave a new "grid" object behind.
    EXPECT_FALSE(code.AddProcedure(L"grid", L"LOAD", L"Sub x()\r\n", L"", L"End Sub"));
    EXPECT_EQ(code.GetText(), before);
    EXPECT_EQ(code.GetSize(), 2);
    // A new object is made in its sorted place.
    EXPECT_TRUE(code.AddProcedure(L"App", L"Quit", L"Sub App_Quit()\r\n", L"", L"End Sub"));
    // "(" sorts before the letters, so (General) keeps index 0 and App comes between it and Grid.
    EXPECT_EQ(narrow(code[1].sName), "App");
    checkConsistent(code);
}

TEST(ScriptText, FindProcedureGivesOffsetsIntoTheTextAndCreatesInPlace)
{
    CQSScriptText code;
    fillSample(code);
    CString text = code.GetText();
    // The loop walks a temporary copy, which lives as long as the loop, while the lookups run on
    // the original through a call that can also insert.
    for (const QSOBJECTCODEINFO& object : CQSScriptText(code))
        for (const QSEVENTCODEINFO& p : object.aProcedures) {
            SCOPED_TRACE(narrow(object.sName + L"/" + p.sName));
            QSOBJECTCODEINFO* pObject = nullptr;
            QSEVENTCODEINFO* pProcedure = nullptr;
            int objectOffset = -1, procedureOffset = -1;
            // The object offset counts from the start of the text, the procedure offset from the
            // start of its object. For Grid/Load, (General) is 7 + 33 = 40 characters and Click is
            // 18 + 0 + 11 = 29, so Load begins at 40 + 29 = 69.
            ASSERT_TRUE(code.FindProcedure(object.sName, p.sName, FALSE, TRUE, &pObject, &pProcedure, &objectOffset,
                                           &procedureOffset));
            EXPECT_EQ(narrow(pProcedure->sName), narrow(p.sName));
            EXPECT_EQ(narrow(text.Mid(objectOffset, pObject->GetLength())), narrow(CQSScriptText::GetObjectText(*pObject)));
            EXPECT_EQ(narrow(text.Mid(objectOffset + procedureOffset, pProcedure->GetLength())),
                      narrow(pProcedure->sHeader + pProcedure->sBody + pProcedure->sFooter));
        }

    QSOBJECTCODEINFO* pObject = nullptr;
    QSEVENTCODEINFO* pProcedure = nullptr;
    // Case: the flag decides.
    EXPECT_TRUE(code.FindProcedure(L"grid", L"load", FALSE, FALSE, &pObject, &pProcedure));
    EXPECT_FALSE(code.FindProcedure(L"grid", L"load", FALSE, TRUE, &pObject, &pProcedure));
    // Both pointers still held results from the call before, so null here means that a failed
    // lookup clears them.
    EXPECT_EQ(pObject, nullptr);
    EXPECT_EQ(pProcedure, nullptr);
    // A missing procedure of an existing object: the object is found, nothing is made.
    EXPECT_FALSE(code.FindProcedure(L"Grid", L"Edit", FALSE, FALSE, &pObject, &pProcedure));
    // FALSE alone does not tell whether the object was missing or just its procedure; the object
    // pointer does.
    ASSERT_NE(pObject, nullptr);
    EXPECT_EQ(narrow(pObject->sName), "Grid");
    EXPECT_EQ(pProcedure, nullptr);
    EXPECT_EQ(code[1].aProcedures.GetSize(), 2);
    // With the create flag: FALSE (it did not exist), made empty in sorted place, offsets where it
    // would begin.
    int objectOffset = -1, procedureOffset = -1;
    EXPECT_FALSE(code.FindProcedure(L"Grid", L"Edit", TRUE, FALSE, &pObject, &pProcedure, &objectOffset,
                                    &procedureOffset));
    ASSERT_NE(pProcedure, nullptr);
    EXPECT_EQ(pProcedure->GetLength(), 0);
    EXPECT_EQ(pProcedure->aLineFlags.GetSize(), 0);
    EXPECT_EQ(narrow(code[1].aProcedures[1].sName), "Edit");
    // Edit sorts between Click and Load and has no text, so it begins at 69, the very place where
    // Load begins. The text taken before the insertion can still be searched because nothing in it
    // moved.
    EXPECT_EQ(objectOffset + procedureOffset, text.Find(L"Sub Grid_Load"));
    EXPECT_FALSE(code.FindProcedure(L"Doc", L"Save", TRUE, FALSE, &pObject, &pProcedure, &objectOffset));
    // Doc goes before Grid, so Grid moves from index 1 to 2. Doc's offset is 40, where Grid's text
    // begins.
    EXPECT_EQ(narrow(code[1].sName), "Doc");
    EXPECT_EQ(objectOffset, text.Find(L"Sub Grid_Click"));
    // Entries created by a lookup are empty and add no characters, not even an end line.
    EXPECT_EQ(code.GetText(), text);
    checkConsistent(code);
}

TEST(ScriptText, BreakpointOffsetsFollowTheJoinedText)
{
    CQSScriptText code;
    fillSample(code);
    CString text = code.GetText();
    QSOBJECTCODEINFO* pObject = nullptr;
    QSEVENTCODEINFO* pMain = nullptr;
    QSEVENTCODEINFO* pLoad = nullptr;
    code.FindProcedure(L"(General)", L"Main", FALSE, FALSE, &pObject, &pMain);
    int cLine = pMain->sHeader.GetLength() + pMain->sBody.Find(L"  c");
    pMain->aLineFlags.Add(QSLINEFLAGS{2, cLine, QSLF_BREAKPOINT | QSLF_BOOKMARK});
    // A bookmark without the breakpoint bit must yield no offset, while the combined flags above
    // must. That leaves two offsets from three flags.
    pMain->aLineFlags.Add(QSLINEFLAGS{0, 0, QSLF_BOOKMARK});
    code.FindProcedure(L"Grid", L"Load", FALSE, FALSE, &pObject, &pLoad);
    pLoad->aLineFlags.Add(QSLINEFLAGS{0, 0, QSLF_BREAKPOINT});

    CDWordArray offsets;
    offsets.Add(99); // emptied first
    code.GetBreakpointOffsets(offsets);
    ASSERT_EQ(offsets.GetSize(), 2);
    // Main begins after the 7 characters of "Dim x" and its break, so the first offset is 7 + 17 =
    // 24. The second is 69, the start of Grid/Load.
    EXPECT_EQ(narrow(text.Mid(offsets[0], 3)), "  c");
    EXPECT_EQ(narrow(text.Mid(offsets[1], 15)), "Sub Grid_Load()");

    // Inside the object, position 0 of the second procedure is the first one's length.
    CQSScriptText::GetObjectBreakpointOffsets(code[1], offsets);
    // The array came in with the two offsets of the whole text; a single entry shows that this
    // call empties it too.
    ASSERT_EQ(offsets.GetSize(), 1);
    EXPECT_EQ(static_cast<int>(offsets[0]), code[1].aProcedures[0].GetLength());
}

// ---------------------------------------------------------------------------------------------
// Archive form

std::string le32(DWORD v)
{
    // Copies the value as it lies in memory, which is the low byte first on Windows.
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// A UTF-16 archive string of fewer than 255 characters.
std::string wideString(const std::wstring& s)
{
    // Three marker bytes, one length byte, then the characters. The length counts characters, not
    // bytes, so L"Go" becomes FF FE FF 02 47 00 6F 00. From 255 characters on, the length byte no
    // longer holds the count and this helper does not apply.
    std::string out = "\xFF\xFE\xFF";
    out += static_cast<char>(s.size());
    out.append(reinterpret_cast<const char*>(s.data()), s.size() * 2);
    return out;
}

TEST(ScriptText, ArchiveFormRoundTripsByteExact)
{
    CQSScriptText code;
    fillSample(code);
    // A body of 300 characters takes the longer length form.
    QSOBJECTCODEINFO* pObject = nullptr;
    QSEVENTCODEINFO* pLoad = nullptr;
    code.FindProcedure(L"Grid", L"Load", FALSE, FALSE, &pObject, &pLoad);
    // 298 + 2 = 300 characters, which is 0x012C; hence the bytes 2C 01 after the 0xFF that are
    // looked for below.
    pLoad->sBody = CString(L'x', 298) + L"\r\n";
    pLoad->UpdateLengths();
    // Assigning a body by hand leaves the object's total stale. Click's body is empty, so Load's
    // length is the whole total for Grid.
    pObject->nBodyTotal = pLoad->nBodyLen;
    // From here on, fields get values other than their defaults, so that the loaded model can show
    // they are not part of the archive form.
    pLoad->aLineFlags.Add(QSLINEFLAGS{1, 20, QSLF_BREAKPOINT});
    pLoad->bShown = TRUE;
    pLoad->nUserValue = 7;
    pObject->bCodeOnly = TRUE;

    std::string bytes = storeBytes(code);
    // The layout is the object count, then per object its name and procedure count, then per
    // procedure its name, header, body and footer. Lengths and totals are not stored.
    std::string expectedStart = le32(2) + wideString(L"(General)") + le32(2) + wideString(L"(Declarations)") +
                                wideString(L"") + wideString(L"Dim x\r\n") + wideString(L"");
    EXPECT_EQ(bytes.substr(0, expectedStart.size()), expectedStart);
    // The long body: marker, then 0xFF and a 16-bit length.
    EXPECT_NE(bytes.find(std::string("\xFF\xFE\xFF\xFF\x2C\x01", 6)), std::string::npos);

    CQSScriptText loaded;
    EXPECT_EQ(loadBytes(loaded, bytes), -1);
    EXPECT_EQ(dump(loaded), dump(code));
    EXPECT_EQ(loaded.GetText(), code.GetText());
    checkConsistent(loaded);
    // Line flags, the shown and code-only states and the user value come back at their defaults
    // although the stored model had them set.
    for (const QSOBJECTCODEINFO& object : loaded) {
        EXPECT_FALSE(object.bCodeOnly);
        for (const QSEVENTCODEINFO& p : object.aProcedures) {
            EXPECT_EQ(p.aLineFlags.GetSize(), 0);
            EXPECT_FALSE(p.bShown);
            EXPECT_EQ(p.nUserValue, 0);
        }
    }
    // The two models differ in those fields and still give the same bytes.
    EXPECT_EQ(storeBytes(loaded), bytes);
}

TEST(ScriptText, LoadingKeepsStoredOrderReadsNarrowStringsAndFailsOnTruncation)
{
    // Objects out of order, the second one's strings in the 8-bit form.
    std::string bytes = le32(2) + wideString(L"Zed") + le32(1) + wideString(L"Go") + wideString(L"Sub Zed_Go()\r\n") +
                        wideString(L"") + wideString(L"End Sub\r\n\r\n") + "\x01" "A" + le32(1) + "\x01" "B" +
                        "\x0B" "Sub A_B()\r\n" + "\x03" "\t\r\n" + "\x09" "End Sub\r\n";
    // The literals above are split because a hex escape takes in the hex digits that follow it:
    // "\x01A" would be one character. In the 8-bit form the first byte is the length, as 0x0B for
    // the 11 characters of "Sub A_B()" and its break.
    CQSScriptText code;
    ASSERT_EQ(loadBytes(code, bytes), -1);
    // Loading does not sort, so checkConsistent, which expects sorted names, is left out here. A's
    // footer also keeps its single break: the empty line that AddProcedure adds is not added on
    // loading.
    EXPECT_EQ(dump(code), (std::vector<std::string>{"Zed/Go [Sub Zed_Go()|][][End Sub||]",
                                                    "A/B [Sub A_B()|][\t|][End Sub|]"}));
    EXPECT_EQ(code[1].nBodyTotal, 3);
    // The totals are worked out from the strings read: 11 for the header and 9 for the footer,
    // beside the 3 of the body.
    EXPECT_EQ(code[1].nHeaderFooterTotal, 20);

    // The cuts fall inside the first count, after the "Z" of "Zed" (4 + 4 + 2 = 10 bytes), and one
    // byte before the end of the last footer.
    for (size_t cut : {size_t(2), size_t(10), bytes.size() - 1}) {
        CQSScriptText partial;
        EXPECT_EQ(loadBytes(partial, bytes.substr(0, cut)), CArchiveException::endOfFile) << cut;
    }
    // A count far beyond the data ends in the same error, not in an allocation of that size.
    CQSScriptText huge;
    // Both counts are huge, but the data ends right after the second one, so reading the first
    // procedure must run out of bytes.
    EXPECT_EQ(loadBytes(huge, le32(0xFFFFFFF0) + wideString(L"A") + le32(0xFFFFFFF0)), CArchiveException::endOfFile);
}

TEST(ScriptText, RecordsCopyByValue)
{
    CQSScriptText code;
    fillSample(code);
    // Index 1, 0 is Grid/Click, whose body is empty in the sample.
    code[1].aProcedures[0].aLineFlags.Add(QSLINEFLAGS{0, 0, QSLF_BREAKPOINT});
    code[1].bChanged = TRUE;
    CQSScriptText copy(code);
    code[1].aProcedures[0].sBody = L"changed\r\n";
    code[1].aProcedures[0].aLineFlags.RemoveAll();
    // The copy was taken before the edits, so it must still have the empty body and the one flag.
    // Strings and nested arrays have to be copied, not shared.
    EXPECT_EQ(narrow(copy[1].aProcedures[0].sBody), "");
    EXPECT_EQ(copy[1].aProcedures[0].aLineFlags.GetSize(), 1);
    EXPECT_TRUE(copy[1].bChanged);
    // Clear must reset the totals and the changed flag along with the procedures; GetLength would
    // otherwise still report the old size.
    copy[1].Clear();
    EXPECT_EQ(copy[1].aProcedures.GetSize(), 0);
    EXPECT_EQ(copy[1].GetLength(), 0);
    EXPECT_FALSE(copy[1].bChanged);
}

// ---------------------------------------------------------------------------------------------
// Script file encodings

TEST(ScriptEncoding, DetectsMarksUtf16WithoutMarkUtf8AndTheAnsiCodePage)
{
    // What byte E9 means depends on the machine's ANSI code page, so the system is asked for the
    // expected character instead of fixing one in the table.
    wchar_t ansiE9 = 0;
    MultiByteToWideChar(CP_ACP, 0, "\xE9", 1, &ansiE9, 1);
    struct EncodingCase {
        const char* name;
        std::string bytes;
        int encoding;
        std::wstring text;
    };
    // Rows with zero bytes give their length, since a string built from a bare literal would stop
    // at the first zero. The UTF-32 mark FF FE 00 00 begins with the UTF-16 mark FF FE, so the
    // longer one has to win. In that row 00 F6 01 00 is U+1F600, which takes two UTF-16 units in
    // the expected text. A lone last byte of UTF-16 becomes U+FFFD.
    const std::vector<EncodingCase> cases = {
        {"UTF-8 with mark", "\xEF\xBB\xBFs = \"\xC3\xA9\"", eUniUtf8, L"s = \"\u00E9\""},
        {"UTF-16 with mark", std::string("\xFF\xFEx\0=\0\x01\x04", 8), eUniUtf16, L"x=\u0401"},
        {"UTF-16 big endian with mark", std::string("\xFE\xFF\0x\x04\x01", 6), eUniUtf16BE, L"x\u0401"},
        {"UTF-32 with mark, beyond the basic plane",
         std::string("\xFF\xFE\0\0x\0\0\0\x00\xF6\x01\0", 12), eUniUtf32, L"x\U0001F600"},
        {"UTF-32 big endian with mark", std::string("\0\0\xFE\xFF\0\0\0y", 8), eUniUtf32BE, L"y"},
        {"UTF-16 without mark, as the program writes it", std::string("S\0u\0b\0\r\0\n\0", 10), eUniUtf16,
         L"Sub\r\n"},
        {"UTF-16 big endian without mark", std::string("\0S\0u\x04\x01", 6), eUniUtf16BE, L"Su\u0401"},
        {"UTF-8 without mark", "s = \"\xC3\xA9\xE2\x82\xAC\"\r\n", eUniUtf8, L"s = \"\u00E9\u20AC\"\r\n"},
        {"ANSI with a byte that is not UTF-8, odd length", "s = \"\xE9\"", eUniNone,
         std::wstring(L"s = \"") + ansiE9 + L"\""},
        {"plain ASCII of odd length keeps every byte", "x = 1\r\nSub A()\r\nEnd Sub\r\n", eUniNone,
         L"x = 1\r\nSub A()\r\nEnd Sub\r\n"},
        {"UTF-16 with mark and a stray last byte", std::string("\xFF\xFEx\0y", 5), eUniUtf16, L"x\uFFFD"},
        {"empty", "", eUniNone, L""},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BYTE* data = reinterpret_cast<const BYTE*>(c.bytes.data());
        int encoding = -1;
        CString text = QSScriptBytesToText(data, c.bytes.size(), &encoding);
        EXPECT_EQ(encoding, c.encoding);
        // Built with the explicit length, so that a stray zero character in the result would count
        // as a difference.
        EXPECT_EQ(std::wstring(text.GetString(), text.GetLength()), c.text);
        // Asking for the encoding alone must agree with what the conversion used on the same
        // bytes.
        EXPECT_EQ(QSGetScriptEncoding(data, c.bytes.size()), c.encoding);
    }
}

TEST(ScriptEncoding, AnOrdinaryScriptFileParsesIntoItsProcedures)
{
    // What a text editor saves: UTF-8 without mark, LF line ends.
    std::string file = "' caf\xC3\xA9\nSub Grid_Load()\n  MsgBox \"d\xC3\xA9j\xC3\xA0\"\nEnd Sub\n";
    // The encoding output is left out here; a caller that needs just the text may omit it.
    CString text = QSScriptBytesToText(reinterpret_cast<const BYTE*>(file.data()), file.size());
    CQSVBScriptTextParser parser;
    CQSScriptText code;
    code.Parse(text, &parser);
    // The LF ends come back as CR LF, shown as "|", and the accented letters survive both in the
    // comment outside procedures and in the string inside the body.
    EXPECT_EQ(dump(code), (std::vector<std::string>{"(General)/(Declarations) [][' caf\xC3\xA9|][]",
                                                    "Grid/Load [Sub Grid_Load()|][  MsgBox \"d\xC3\xA9j\xC3\xA0\"|][End Sub||]"}));
}

} // namespace
