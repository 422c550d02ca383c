// The host programs' script reading, AutoLISP forms and switches, in process.
#include <gtest/gtest.h>

#include "HostCommandLine.h"
#include "HostLisp.h"
#include "HostScript.h"

using namespace kvhost;

namespace {

// Flattens every answer of a script into one string, so a single vector comparison checks kind,
// text and termination together: "L:" marks an expression, "Q:" a quoted text, a plain answer has
// no prefix, and a trailing "!" means the closing mark was not found. A bare Enter shows as an
// empty string. The raw tokens go to all for fields the strings leave out, such as line.
std::vector<std::wstring> tokens(const std::wstring& script, std::vector<ScriptToken>* all = nullptr)
{
    ScriptReader reader(script);
    std::vector<std::wstring> out;
    // One token object serves every call, so next() has to reset it fully. In "\"abc\nD (setq a" a
    // stale unterminated flag from the first answer would turn the expected "D" into "D!".
    for (ScriptToken token; reader.next(token);) {
        const wchar_t* kind = token.kind == ScriptToken::Lisp ? L"L:" : token.kind == ScriptToken::Quoted ? L"Q:" : L"";
        out.push_back(kind + token.text + (token.unterminated ? L"!" : L""));
        if (all)
            all->push_back(token);
    }
    return out;
}

} // namespace

TEST(ScriptReader, AnswersAsTheCommandLineTakesThem)
{
    struct Case {
        const wchar_t* script;
        std::vector<std::wstring> expected;
    };
    // In the second script the first blank ends A and the second is an Enter, hence the empty
    // string before B. The CR LF after C ends C, and the last CR LF is again an Enter. A single
    // separator after a closing parenthesis or quote adds nothing.
    const Case cases[] = {
        // The export script: quoted paths with spaces, expressions over a line end, trailing space.
        {L"(setq kv_crx (arxload \"C:/a b/k.crx\")) (if kv_crx (command \"_-HANDSEED\" 0))\n"
         L"_.DXFOUT \"C:/a b/p.dxf\" _V 2018 16\n_.DELAY 1000 ",
         {L"L:(setq kv_crx (arxload \"C:/a b/k.crx\"))", L"L:(if kv_crx (command \"_-HANDSEED\" 0))", L"_.DXFOUT",
          L"Q:C:/a b/p.dxf", L"_V", L"2018", L"16", L"_.DELAY", L"1000"}},
        // Each further separator is an Enter of its own; CR LF is one line end.
        {L"A  B\r\nC\r\n\r\n", {L"A", L"", L"B", L"C", L""}},
        // A parenthesis inside a text does not close the expression; a line end inside it is kept.
        {L"(princ \")(\"\n) X", {L"L:(princ \")(\"\n)", L"X"}},
        // Malformed ends: a quote the line ends before, an expression the script ends in.
        {L"\"abc\nD (setq a", {L"Q:abc!", L"D", L"L:(setq a!"}},
        {L"", {}},
    };
    // The failure message narrows character by character, which keeps the text intact because
    // these scripts are plain ASCII.
    for (const Case& c : cases)
        EXPECT_EQ(tokens(c.script), c.expected) << std::string(c.script, c.script + wcslen(c.script));

    std::vector<ScriptToken> all;
    tokens(L"A\n\"B\"\n(c\n)\nD", &all);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3].line, 5); // line numbers count the line ends inside an expression
}

// At a prompt that takes blanks an unquoted answer runs to its line end; a quoted one stays as it was.
TEST(ScriptReader, AnswerWithBlanksStaysWholeWhereThePromptTakesThem)
{
    ScriptReader reader(L"-KVMERGE C:\\my patches\\fix 1.dwp\r\nM \"C:\\a b.dwp\" x\nlast one");
    ScriptToken token;
    ASSERT_TRUE(reader.next(token));
    EXPECT_EQ(token.text, L"-KVMERGE");
    // The flag belongs to the single call, so the caller chooses for each prompt. Without it this
    // path would stop at "C:\my".
    ASSERT_TRUE(reader.next(token, true));
    EXPECT_EQ(token.text, L"C:\\my patches\\fix 1.dwp");
    ASSERT_TRUE(reader.next(token));
    EXPECT_EQ(token.text, L"M");
    // A quoted answer ends at its closing quote even in this mode, and the blank behind it is used
    // up as separator: the next answer is "x", not " x".
    ASSERT_TRUE(reader.next(token, true));
    EXPECT_EQ(token.kind, ScriptToken::Quoted);
    EXPECT_EQ(token.text, L"C:\\a b.dwp");
    ASSERT_TRUE(reader.next(token, true));
    EXPECT_EQ(token.text, L"x");
    // The script ends without a line end here; the rest still counts as an answer, and the call
    // after it reports the end.
    ASSERT_TRUE(reader.next(token, true));
    EXPECT_EQ(token.text, L"last one");
    EXPECT_FALSE(reader.next(token, true));
}

TEST(ScriptReader, PeekLeavesTheAnswer)
{
    ScriptReader reader(L"_YES _.QUIT");
    ScriptToken token;
    ASSERT_TRUE(reader.peek(token));
    EXPECT_EQ(token.text, L"_YES");
    // Had peek advanced the reader, this would already give "_.QUIT".
    ASSERT_TRUE(reader.next(token));
    EXPECT_EQ(token.text, L"_YES");
    ASSERT_TRUE(reader.next(token));
    EXPECT_EQ(token.text, L"_.QUIT");
    EXPECT_FALSE(reader.next(token));
}

// In the first script the byte order mark is dropped and C3 A4 becomes one character. In the
// second, E4 would open a multi-byte UTF-8 sequence but a plain "n" follows, which forces the
// fallback.
TEST(ScriptReader, DecodesUtf8ElseTheAnsiCodePage)
{
    EXPECT_EQ(decodeScript("\xEF\xBB\xBF_.OPEN \"C:/Pl\xC3\xA4ne.dxf\""), L"_.OPEN \"C:/Pl\u00E4ne.dxf\"");
    // Not UTF-8: read in the ANSI code page (Windows-1252 here), nothing dropped.
    EXPECT_EQ(decodeScript("Pl\xE4ne"), L"Pl\u00E4ne");
}

namespace {

// Stands in for the program behind the evaluator: it runs nothing, keeps what it was asked to do,
// and lets a test choose whether module loads succeed.
class RecordingHost : public LispHost {
public:
    bool arxload(const std::wstring& path, std::wstring& reason) override
    {
        loads.push_back(path);
        // Filled in on success too, so the evaluator has to go by the returned bool and not by
        // whether a reason is present.
        reason = L"arxload of \"" + path + L"\" failed";
        return loadable;
    }
    void command(const std::vector<std::wstring>& answers) override { commands.push_back(answers); }
    // False tells the evaluator that the host has no such function, which is how (princ "x") ends
    // in "no function definition: PRINC".
    bool callFunction(const std::wstring&, const std::vector<LispValue>&, LispValue&) override { return false; }

    bool loadable = true;
    std::vector<std::wstring> loads;
    std::vector<std::vector<std::wstring>> commands;
};

} // namespace

TEST(ScriptLisp, ModuleLoadDecidesTheCommand)
{
    for (bool loadable : {true, false}) {
        RecordingHost host;
        host.loadable = loadable;
        // New for each pass, so kv_crx from the successful load cannot leak into the failing one,
        // yet shared by both expressions of a pass because the second reads what the first set.
        LispEvaluator lisp;
        LispValue value;
        std::wstring error;
        bool ok = lisp.evaluate(L"(setq kv_crx (arxload \"C:/k/korvane25.crx\"))", host, value, error);
        EXPECT_EQ(ok, loadable);
        EXPECT_EQ(lispPrint(value), loadable ? L"\"C:/k/korvane25.crx\"" : L"nil");
        if (!loadable) {
            EXPECT_EQ(error, L"arxload of \"C:/k/korvane25.crx\" failed");
        }
        ASSERT_TRUE(lisp.evaluate(L"(if kv_crx (command \"_-HANDSEED\" 0))", host, value, error));
        // Both outcomes print nil, since command returns nil and so does an if whose condition
        // fails without an else. The recorded commands are what tells them apart.
        EXPECT_EQ(lispPrint(value), L"nil");
        if (loadable)
            EXPECT_EQ(host.commands, (std::vector<std::vector<std::wstring>>{{L"_-HANDSEED", L"0"}}));
        else
            EXPECT_TRUE(host.commands.empty());
    }
}

TEST(ScriptLisp, ReportsWhatItCannotRun)
{
    struct Case {
        const wchar_t* source;
        const wchar_t* error;
    };
    const Case cases[] = {
        {L"(princ \"x\")", L"no function definition: PRINC"},
        {L"(setq a)", L"too few arguments"},
        {L"(setq \"a\" 1)", L"bad argument type: symbolp \"a\""},
        {L"(arxload 12)", L"bad argument type: stringp 12"},
        {L"(if)", L"too few arguments"},
        {L"(setq a \"x", L"malformed string on input"},
        {L"(setq a 1))", L"extra right paren on input"},
        {L"(1 2)", L"bad function: 1"},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        LispEvaluator lisp;
        LispValue value;
        std::wstring error;
        EXPECT_FALSE(lisp.evaluate(c.source, host, value, error));
        EXPECT_EQ(error, c.error);
    }
    // Nesting deep enough to exhaust the stack of a naive reader ends in a message.
    RecordingHost host;
    LispEvaluator lisp;
    LispValue value;
    std::wstring error;
    // The parentheses balance, so the refusal has to come from a depth limit and not from a
    // malformed list.
    EXPECT_FALSE(lisp.evaluate(std::wstring(100000, L'(') + std::wstring(100000, L')'), host, value, error));
    EXPECT_EQ(error, L"too deeply nested");
    // An answer given by an expression: texts lose their quotes, numbers print.
    ASSERT_TRUE(lisp.evaluate(L"(setq a 12 b \"t\\\"x\" c nil)", host, value, error));
    EXPECT_EQ(lispAnswer(*lisp.symbol(L"b")), L"t\"x");
    // The symbol was set as "a" and is looked up as "A": names ignore case.
    EXPECT_EQ(lispAnswer(*lisp.symbol(L"A")), L"12");
    // Nil answers with empty text, the same as a bare Enter in a script.
    EXPECT_EQ(lispAnswer(*lisp.symbol(L"c")), L"");
}

TEST(HostSwitches, AsTheProductPassesThem)
{
    HostOptions console;
    std::wstring error;
    // /readonly takes no value, so the /s behind it must still be read as a switch.
    ASSERT_TRUE(parseHostOptions({L"/i", L"C:/w/plan.dwg", L"/readonly", L"/s", L"C:\\w\\kv-dxfout.scr", L"/product",
                                  L"ACAD", L"/p", L"KORVANE"},
                                 HostMode::Console, console, error));
    EXPECT_EQ(console.drawing, L"C:/w/plan.dwg");
    EXPECT_EQ(console.script, L"C:\\w\\kv-dxfout.scr");
    EXPECT_EQ(console.product, L"ACAD");
    EXPECT_EQ(console.profile, L"KORVANE");
    EXPECT_TRUE(console.readOnly);

    HostOptions full;
    ASSERT_TRUE(parseHostOptions({L"C:\\w\\plan.dwg", L"/b", L"C:\\w\\kv-open.scr", L"/p", L"KORVANE", L"/product",
                                  L"C3D", L"/nologo", L"/nossm", L"/l", L"en-US"},
                                 HostMode::Full, full, error));
    EXPECT_EQ(full.drawing, L"C:\\w\\plan.dwg");
    EXPECT_EQ(full.script, L"C:\\w\\kv-open.scr");
    EXPECT_TRUE(full.noLogo && full.noSsm);
    // The profile-making start of the full program: /s names support folders there.
    HostOptions making;
    // The value has to be consumed along with /s, because a bare argument in full mode is taken as
    // the drawing.
    ASSERT_TRUE(parseHostOptions({L"/product", L"ACAD", L"/p", L"KORVANE", L"/s", L"nul.scr"}, HostMode::Full, making,
                                 error));
    EXPECT_TRUE(making.script.empty());

    struct Bad {
        std::vector<std::wstring> args;
        HostMode mode;
        const wchar_t* error;
    };
    // The mode decides several rows: /b is known to the full program but not to the console, and a
    // bare drawing is refused by the console at once, by the full program from the second on. A
    // word that is itself a switch does not serve as a value, hence the /p row.
    const Bad bad[] = {
        {{L"/x"}, HostMode::Console, L"Unknown switch: /x"},
        {{L"/b", L"s.scr"}, HostMode::Console, L"Unknown switch: /b"},
        {{L"/s"}, HostMode::Console, L"The switch /s needs a value."},
        {{L"/p", L"/s", L"a.scr"}, HostMode::Console, L"The switch /p needs a value."},
        {{L"plan.dwg"}, HostMode::Console, L"Unexpected argument: plan.dwg"},
        {{L"a.dwg", L"b.dwg"}, HostMode::Full, L"Unexpected argument: b.dwg"},
        {{L"/i", L"a.dwg", L"/i", L"b.dwg"}, HostMode::Console, L"Only one drawing can be opened: b.dwg"},
    };
    for (const Bad& b : bad) {
        // Fresh for each row, so a drawing left from an earlier one cannot cause a refusal; error
        // is shared, so each failure must overwrite it.
        HostOptions options;
        EXPECT_FALSE(parseHostOptions(b.args, b.mode, options, error));
        EXPECT_EQ(error, b.error);
    }
}
