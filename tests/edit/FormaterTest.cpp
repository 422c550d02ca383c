// The language formatters: tokens and their classes, block-comment markers, the expression before
// the caret, keyword case, built-in names and declarations, each as a table of texts and answers.
#include "QSJScriptFormater.h"
#include "QSVBScriptFormater.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the VBScript and JScript formatters by handing them short texts and comparing the results
// with literal answers. Most tests walk a table whose rows name a language, and formatter() turns
// that name into one of two long-lived objects used through their common base class. Token classes
// come back as one WORD per character and are turned into a string of letters, so a row can be
// read against its text. Because the two objects are shared by the tests, cases that add or remove
// words, clear names or set templates work on a local CQSGenericFormater instead.
enum class Lang { VB, JS };

// Both objects are built on the first call and live until the program ends, so a change made to
// one would carry over into later tests; callers here only query them. The cast gives both
// branches of the conditional the base type, so the result is a reference to the object and not a
// copy.
CQSGenericFormater& formatter(Lang lang)
{
    static CQSVBScriptFormater vb;
    static CQSJScriptFormater js;
    return lang == Lang::VB ? static_cast<CQSGenericFormater&>(vb) : js;
}

// One letter per character: . default, k keyword, c comment, o operator, n number, s string,
// C constant, f function.
std::string classLetters(CQSFormater& f, const std::wstring& text)
{
    // One element more than the text, all preset to 0xFFFF. The last must keep that value, which
    // shows that the parser stayed within the length it was given; one left inside the text comes
    // out as '?', a letter no expected string contains.
    std::vector<WORD> classes(text.size() + 1, 0xFFFF);
    // EXPECT and not ASSERT: the fatal macros return without a value, which a function returning a
    // string can't do.
    EXPECT_TRUE(f.ParseLine(text.c_str(), (int)text.size(), classes.data()));
    EXPECT_EQ(0xFFFF, classes[text.size()]) << "wrote past the end";
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        switch (classes[i]) {
        case 0: out += '.'; break;
        case QSTC_KEYWORD: out += 'k'; break;
        case QSTC_COMMENT: out += 'c'; break;
        case QSTC_OPERATOR: out += 'o'; break;
        case QSTC_NUMBER: out += 'n'; break;
        case QSTC_STRING: out += 's'; break;
        case QSTC_CONSTANT: out += 'C'; break;
        case QSTC_FUNCTION: out += 'f'; break;
        default: out += '?';
        }
    }
    return out;
}

// The class string needs exactly one letter per character of the text, with quotes, CR and LF
// counted too: "x ' note\r\ny" has 11 characters and so 11 letters.
struct TokenCase {
    Lang lang;
    const wchar_t* text;
    const char* classes;
};

TEST(Formater, TokenClassesOfTexts)
{
    // Rows are easiest to check by index. In "1.2.3" the number takes "1.2", the second point is
    // left in the default class and "3" starts a new number, hence "nnn.n". In "x=0x" no hex digit
    // follows, so the number is the 0 alone and the x is plain.
    const TokenCase cases[] = {
        // REM is a comment only as a whole word, in any case.
        {Lang::VB, L"REMARK = 1", ".......o.n"},
        {Lang::VB, L"REM x", "ccccc"},
        {Lang::VB, L"rem x", "ccccc"},
        {Lang::VB, L"x ' note\r\ny", "..cccccc..."},
        // An open string ends at its line's end, not in the next line.
        {Lang::VB, L"s = \"ab\r\nDim", "..o.sss..kkk"},
        {Lang::VB, L"Dim a: a = \"x\"\"y\"", "kkk......o.ssssss"},
        // Block comments run to their closer, or to the end without one.
        {Lang::JS, L"x /* c */", "..ccccccc"},
        {Lang::JS, L"x /* c", "..cccc"},
        {Lang::JS, L"/* a\r\nb */ y", "cccccccccc.."},
        // Numbers: one '-' and one '.' (one more after the exponent) belong to the number.
        {Lang::VB, L"10-2", "nnnn"},
        {Lang::VB, L"10 - 2", "nn.o.n"},
        {Lang::VB, L"1.5e3.2", "nnnnnnn"},
        {Lang::VB, L"1.2.3", "nnn.n"},
        {Lang::VB, L"&HFF&", "nnnnn"},
        {Lang::VB, L"a & b", "..o.."},
        {Lang::VB, L"&O17", "o..."},
        {Lang::JS, L"0x1F", "nnnn"},
        {Lang::JS, L"x=0x", ".on."},
        // Word classes, later lists winning over earlier ones.
        {Lang::JS, L"new typeof null true", "ooo.oooooo.CCCC.kkkk"},
        {Lang::VB, L"a Is b Mod c", "..oo...ooo.."},
        {Lang::VB, L"x = left(s, 1)", "..o.ffff....n."},
        {Lang::VB, L"Set o = Nothing", "kkk...o.CCCCCCC"},
        {Lang::JS, L"@if (x) @end", "kkk.....kkkk"},
        {Lang::JS, L"If x", "...."},
        // An escaped escape character does not hide the closing quote.
        {Lang::JS, L"\"a\\\"b\" + 1", "ssssss.o.n"},
        {Lang::JS, L"\"C:\\\\\" + 1", "ssssss.o.n"},
    };
    // The comparison is by content, since one side is a std::string, and a failure prints both
    // letter strings. The converted text is a temporary that lasts to the end of the statement,
    // long enough to be streamed into the message.
    for (const TokenCase& c : cases)
        EXPECT_EQ(c.classes, classLetters(formatter(c.lang), c.text)) << (int)c.lang << ' '
                                                                       << (const char*)CW2A(c.text);
}

TEST(Formater, LongWordsStayPlainAndDoNotStopTheScan)
{
    // Nothing but the 300 letters' class is plain: the keyword and the number after them must
    // still be found, at 301 and 305.
    std::wstring text = std::wstring(300, L'A') + L" Dim 1";
    std::string expected = std::string(300, '.') + ".kkk.n";
    EXPECT_EQ(expected, classLetters(formatter(Lang::VB), text));
    // A long line has no fixed limit either.
    std::wstring longLine = L"x = \"" + std::wstring(5000, L'z') + L"\" ' end";
    // The opening quote stands at 4 and the 5000 letters at 5 to 5004, so index 5004 is the last
    // character inside the string. The final character is a comment only if the string was closed
    // at 5005 and the scan went on.
    std::string classes = classLetters(formatter(Lang::VB), longLine);
    EXPECT_EQ('s', classes[5004]);
    EXPECT_EQ('c', classes.back());
}

TEST(Formater, ClassifyWordsFillsOnlyUnclassedWords)
{
    // Here the caller supplies the classes: zero means not classed yet, and the call fills in the
    // words it knows.
    CQSGenericFormater& vb = formatter(Lang::VB);
    std::wstring text = L"dim x, ' end";
    std::vector<WORD> classes(text.size(), 0);
    // Position 7 is the apostrophe, so the word "end" at 9 to 11 lies in the part classed
    // beforehand.
    for (size_t i = 7; i < text.size(); i++) classes[i] = QSTC_COMMENT;
    vb.ClassifyWords(text.c_str(), (int)text.size(), classes.data());
    EXPECT_EQ(QSTC_KEYWORD, classes[0]);
    EXPECT_EQ(QSTC_KEYWORD, classes[2]);
    EXPECT_EQ(0, classes[4]);
    EXPECT_EQ(QSTC_COMMENT, classes[9]); // "end" is a keyword, but already classed
}

// Markers are listed in text order, each with its position, its length of 2 and 1 for an opener or
// 0 for a closer.
struct MarkerCase {
    Lang lang;
    const wchar_t* text;
    std::vector<QSMLCOMMENTPOS> markers;
};

TEST(Formater, BlockCommentMarkers)
{
    const MarkerCase cases[] = {
        {Lang::JS, L"/* a */ b /* c", {{0, 2, 1, 0}, {5, 2, 0, 0}, {10, 2, 1, 0}}},
        {Lang::JS, L"// /* x\r\n*/", {{9, 2, 0, 0}}},
        {Lang::JS, L"s = \"/*\"; /* x */", {{10, 2, 1, 0}, {15, 2, 0, 0}}},
        // Inside a comment a line-comment marker or a quote is text: the closer still counts.
        {Lang::JS, L"/* // */ x", {{0, 2, 1, 0}, {6, 2, 0, 0}}},
        {Lang::JS, L"/* \"q */", {{0, 2, 1, 0}, {6, 2, 0, 0}}},
        {Lang::JS, L"/* /* */", {{0, 2, 1, 0}, {3, 2, 1, 0}, {6, 2, 0, 0}}},
        {Lang::VB, L"' /* */", {}},
    };
    for (const MarkerCase& c : cases) {
        // A new array for each text, so that the count is that of this text alone.
        CQSMLCOMMENTPOSArray found;
        formatter(c.lang).FindCommentMarkers(c.text, (int)wcslen(c.text), found);
        // Fatal, because the loop below indexes found by the expected count.
        ASSERT_EQ(c.markers.size(), (size_t)found.GetSize()) << (const char*)CW2A(c.text);
        for (size_t i = 0; i < c.markers.size(); i++) {
            EXPECT_EQ(c.markers[i].nPos, found[i].nPos) << (const char*)CW2A(c.text);
            EXPECT_EQ(c.markers[i].nLength, found[i].nLength);
            EXPECT_EQ(c.markers[i].nOpening, found[i].nOpening);
            EXPECT_EQ(0, found[i].nState);
        }
    }
}

// A start of -1 means there is no such part. An empty member can still have a start: after "y =
// obj." it is 8, the caret itself. The result alone doesn't tell these apart, since "x = " gives
// FALSE with a member start of 4.
struct ExpressionCase {
    Lang lang;
    const wchar_t* text;
    int pos; // -1: the end
    BOOL result;
    const wchar_t* object;
    const wchar_t* member;
    int objectStart;
    int memberStart;
};

TEST(Formater, ExpressionBeforeTheCaret)
{
    // In the first row the bracket at 18 is inside quotes, so the call runs from 13 to 20; its
    // arguments are left out of the object, and the member starts at 22, after the point. With the
    // caret at 5 in "obj.Na" the member is still the whole word, so the scan also reads on past
    // the caret.
    const ExpressionCase cases[] = {
        {Lang::VB, L"x = obj.Items(1, \")\").Na", -1, TRUE, L"obj.Items", L"Na", 4, 22},
        {Lang::VB, L"a.b.c", -1, TRUE, L"a.b", L"c", 0, 4},
        {Lang::JS, L"x = f(1).m", -1, TRUE, L"f", L"m", 4, 9},
        {Lang::JS, L"obj.Na", 5, TRUE, L"obj", L"Na", 0, 4},
        {Lang::JS, L"y = obj.", -1, TRUE, L"obj", L"", 4, 8},
        {Lang::VB, L"MsgBox", -1, TRUE, L"", L"MsgBox", -1, 0},
        {Lang::VB, L"x = ", -1, FALSE, L"", L"", -1, 4},
        // An unbalanced call: no object.
        {Lang::JS, L"x = a(1)).m", -1, TRUE, L"", L"m", 0, 10},
        // Inside an open string the scan stops at the quote.
        {Lang::JS, L"f(\"a.b", -1, TRUE, L"a", L"b", 3, 5},
        // The caret right after a comment character.
        {Lang::VB, L"' obj.x", -1, FALSE, L"", L"", -1, -1},
        {Lang::JS, L"a // b.c", -1, FALSE, L"", L"", -1, -1},
    };
    for (const ExpressionCase& c : cases) {
        CString text(c.text);
        QSEXPRINFO info;
        // Taken before GetBuffer, as the length must not be asked for while the buffer is handed
        // out; ReleaseBuffer then sets it again from the terminating null.
        int pos = c.pos < 0 ? text.GetLength() : c.pos;
        BOOL result = formatter(c.lang).ParseExpression(text.GetBuffer(), pos, info);
        text.ReleaseBuffer();
        // Copied into a string because the converter is gone after this statement, while the
        // checks below use the text several times.
        std::string where = (const char*)CW2A(c.text);
        EXPECT_EQ(c.result, result) << where;
        EXPECT_STREQ(c.object, info.sObject) << where;
        EXPECT_STREQ(c.member, info.sMember) << where;
        EXPECT_EQ(c.objectStart, info.nObjectStart) << where;
        EXPECT_EQ(c.memberStart, info.nMemberStart) << where;
        EXPECT_EQ(-1, info.nArgument);
    }
}

TEST(Formater, VBScriptCaseCorrection)
{
    // The corrected word keeps its length. A lower-case "vb" prefix stays and the letter after it
    // is raised, but "VBCRLF" is treated like any other word, and "vb" with nothing after it
    // becomes "Vb". The flag tells whether the word was altered, so "Dim" gives FALSE.
    struct {
        const wchar_t* word;
        WORD cls;
        const wchar_t* corrected;
        BOOL changed;
    } cases[] = {
        {L"dim", QSTC_KEYWORD, L"Dim", TRUE},
        {L"ELSEIF", QSTC_KEYWORD, L"Elseif", TRUE},
        {L"vbcrlf", QSTC_CONSTANT, L"vbCrlf", TRUE},
        {L"VBCRLF", QSTC_CONSTANT, L"Vbcrlf", TRUE},
        {L"mod", QSTC_OPERATOR, L"Mod", TRUE},
        {L"Dim", QSTC_KEYWORD, L"Dim", FALSE},
        {L"left", QSTC_FUNCTION, L"left", FALSE},
        {L"vb", QSTC_CONSTANT, L"Vb", TRUE},
    };
    for (auto& c : cases) {
        // The word is corrected in place, which a literal would not allow; the longest row needs 7
        // of the 32 characters.
        WCHAR word[32];
        wcscpy(word, c.word);
        EXPECT_EQ(c.changed, formatter(Lang::VB).FixWordCase(word, c.cls)) << (const char*)CW2A(c.word);
        EXPECT_STREQ(c.corrected, word);
    }
    WCHAR js[] = L"var";
    EXPECT_FALSE(formatter(Lang::JS).FixWordCase(js, QSTC_KEYWORD));
}

TEST(Formater, BuiltInNamesAndDescriptions)
{
    // VBScript names are found in any case, JScript names only in their exact case. A member is
    // looked up by object and name apart: "abs" with "Math" is found, "Math.abs" with "Math" is
    // not.
    CQSGenericFormater& vb = formatter(Lang::VB);
    CQSGenericFormater& js = formatter(Lang::JS);
    EXPECT_STREQ(L"Function Left(String, Length As Long)", vb.GetNameDescription(L"LEFT", L""));
    EXPECT_STREQ(L"Function Now()", vb.GetNameDescription(L"now", nullptr));
    EXPECT_STREQ(L"", vb.GetNameDescription(L"abs", L"Math"));
    EXPECT_STREQ(L"Math.abs(number) as number", js.GetNameDescription(L"abs", L"Math"));
    EXPECT_STREQ(L"", js.GetNameDescription(L"abs", L"math"));
    EXPECT_STREQ(L"", js.GetNameDescription(L"Math.abs", L"Math"));
    EXPECT_STREQ(L"isNaN(object) as boolean", js.GetNameDescription(L"isNaN", L""));
    EXPECT_STREQ(L"", js.GetNameDescription(L"isnan", L""));

    CStringArray names;
    vb.GetNames(names);
    // Stops here on an empty list, where the last index below would be -1.
    ASSERT_FALSE(names.IsEmpty());
    EXPECT_STREQ(L"Abs", names[0]);
    EXPECT_STREQ(L"Year", names[names.GetSize() - 1]);
    // The same array is passed again and must start with "Array", so the call replaces the earlier
    // names and doesn't append to them.
    js.GetNames(names);
    EXPECT_STREQ(L"Array", names[0]);
    EXPECT_STREQ(L"String.toUpperCase", names[names.GetSize() - 1]);
    // "String" is a VBScript keyword and a function: the later list wins.
    EXPECT_EQ(QSTC_FUNCTION, vb.LookupWord(L"STRING"));
    EXPECT_EQ(0, vb.LookupWord(L"String")); // the map holds VBScript words upper-cased

    // Word lists per class, in the case the editor corrects to; signs are no list entries.
    CStringArray words;
    vb.GetWords(QSTC_OPERATOR, words);
    ASSERT_EQ(8, words.GetSize());
    EXPECT_STREQ(L"And", words[0]);
    EXPECT_STREQ(L"Xor", words[7]);
    vb.GetWords(QSTC_CONSTANT, words);
    EXPECT_STREQ(L"Empty", words[0]);
    js.GetWords(QSTC_OPERATOR, words);
    ASSERT_EQ(4, words.GetSize());
    EXPECT_STREQ(L"delete", words[0]);
    EXPECT_STREQ(L"void", words[3]);

    CQSGenericFormater own;
    own.AddName(L"Go", L"Sub Go()");
    own.ClearNames();
    own.GetNames(names);
    EXPECT_TRUE(names.IsEmpty());
    EXPECT_STREQ(L"", own.GetNameDescription(L"Go", L""));
}

TEST(Formater, Declarations)
{
    CQSGenericFormater& vb = formatter(Lang::VB);
    CQSGenericFormater& js = formatter(Lang::JS);
    // The results are computed while the table is built, so all the calls have run before the
    // first comparison. VT_EMPTY and VT_VOID give a Sub, other return types a Function; an event
    // handler's header leaves the return type out.
    struct {
        CString actual;
        const wchar_t* expected;
    } cases[] = {
        {vb.FormatProcedure(L"Go", L"a, b", VT_EMPTY, nullptr), L"Sub Go(a, b)"},
        {vb.FormatProcedure(L"Go", L"a", VT_I4, nullptr), L"Function Go(a) Long"},
        {vb.FormatEventHandler(L"Btn", L"Click", L"", VT_VOID), L"Sub Btn_Click()"},
        {vb.FormatEventHandler(L"Btn", L"Click", L"x", VT_BOOL), L"Function Btn_Click(x)"},
        {vb.FormatProcedureEnd(L"Btn", L"Click", VT_VOID), L"End Sub"},
        {vb.FormatProcedureEnd(L"Btn", L"Click", VT_BSTR), L"End Function"},
        {vb.FormatParameter(L"n", nullptr, VT_R8, nullptr), L"n As Double"},
        {vb.FormatParameter(L"n", L"", VT_CY, nullptr), L"n As Currency"},
        {vb.FormatParameter(L"arr", L"1 To 3", VT_VARIANT, nullptr), L"arr(1 To 3) As Variant"},
        {vb.FormatArgument(L"x", VT_VARIANT, TRUE, TRUE, TRUE, nullptr), L"ByVal Optional x As Variant"},
        {vb.FormatArgument(L"x", VT_I4, FALSE, TRUE, FALSE, nullptr), L"x"},
        {vb.FormatArgument(L"o", VT_DISPATCH, FALSE, FALSE, TRUE, &GUID_NULL), L"o As Object"},
        {vb.GetTypeName(VT_DATE, nullptr), L"Unknown"},
        {vb.GetTypeName(VT_UI1, nullptr), L"Boolean"},
        {js.FormatEventHandler(L"Btn", L"Click", L"e", VT_EMPTY), L"function Btn::Click(e) {"},
        {js.FormatProcedure(L"go", L"a", VT_EMPTY, nullptr), L"function go(a)"},
        {js.FormatProcedureEnd(L"a", L"b", VT_I4), L"}"},
        {js.FormatArgument(L"x", VT_VARIANT, TRUE, TRUE, TRUE, nullptr), L"x"},
        {js.GetTypeName(VT_I4, nullptr), L""},
    };
    for (auto& c : cases) EXPECT_STREQ(c.expected, c.actual);

    // An interface's registered name, read without asking for write access.
    CString name = vb.GetTypeName(VT_DISPATCH, &IID_IDispatch);
    EXPECT_STREQ(L"IDispatch", name);

    // Templates are data: only %s and %% are filled, so a stray directive cannot read garbage.
    CQSGenericFormater own;
    // Traced: the first two %s take "Go" and "a", %d stays as it is, the third %s takes the empty
    // return type and %% becomes a single percent sign.
    own.SetProcedureTemplate(L"Sub %s(%s) %d %s%%");
    EXPECT_STREQ(L"Sub Go(a) %d %", own.FormatProcedure(L"Go", L"a", VT_EMPTY, nullptr));
}

TEST(Formater, WordMapKeepsItsFormThroughAnArchive)
{
    CQSGenericFormater source;
    // The double and the trailing blank are there on purpose: they must not leave a word behind.
    // The next two calls reclass one word and drop another, so the archive has to hold the final
    // state.
    source.AddWords(L"alpha beta  gamma ", QSTC_KEYWORD);
    source.AddWord(L"beta", QSTC_CONSTANT);
    source.RemoveWord(L"gamma");
    CMemFile file;
    {
        // The inner block matters: the archive buffers its output and flushes it to the file when
        // destroyed, which has to happen before the file is read.
        CArchive ar(&file, CArchive::store);
        source.Serialize(ar);
    }
    // Storing leaves the position at the end of the data, where loading would find nothing.
    file.SeekToBegin();
    CQSGenericFormater copy;
    {
        CArchive ar(&file, CArchive::load);
        copy.Serialize(ar);
    }
    EXPECT_EQ(QSTC_KEYWORD, copy.LookupWord(L"alpha"));
    EXPECT_EQ(QSTC_CONSTANT, copy.LookupWord(L"beta"));
    EXPECT_EQ(0, copy.LookupWord(L"gamma"));
    EXPECT_EQ(0, copy.LookupWord(L""));
}

} // namespace
