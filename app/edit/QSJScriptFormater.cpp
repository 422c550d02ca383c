#include "QSJScriptFormater.h"

IMPLEMENT_DYNAMIC(CQSJScriptFormater, CQSGenericFormater)

namespace {

// One built-in: the name is both the word that gets the function class and the key of its
// description, and members are written with their object, as in "Array.join".
struct JsNameRow {
    LPCWSTR name;
    LPCWSTR description;
};

// The literals are joined by the compiler without a separator, so each line but the last must end
// in a space; otherwise "return" and "var" would become the single word "returnvar". Words are
// case sensitive, hence "NaN" and "Infinity" in their exact spelling.
const WCHAR kJsKeywords[] =
    L"break false in this void continue for new true while delete function null typeof with else if return "
    L"var case debugger export super catch default extends switch class do finally throw const enum import "
    L"try NaN Infinity @cc_on @if @elif @else @end @set";

// "null" is also in kJsKeywords. This list is added after that one, so "null" ends up as a
// constant.
const WCHAR kJsConstants[] = L"null undefined";

// Split at spaces like the word lists, so each operator is an entry of its own, "," included. The
// four words at the end are in kJsKeywords too and take the operator class, because this list is
// added later.
const WCHAR kJsOperators[] =
    L"+ - * / % ++ -- = += -= *= /= %= == === != !== > < >= <= && || ! & | ~ ^ << >> >>> ? : , new delete "
    L"typeof void";

// Objects whose members are described as Object.member.
const LPCWSTR kJsBuiltInObjects[] = {L"Array", L"Boolean", L"Date", L"Math", L"Number", L"String", L"RegExp", L"Global"};

// In the signatures, square brackets mark optional arguments and "as" introduces the result type.
// A dotted row is reached from a separate object and member only if its object is in
// kJsBuiltInObjects, so a new object with members needs an entry there as well. "Object" has no
// member rows and is not in that list.
const JsNameRow kJsFunctions[] = {
    {L"Array", L"new Array([size] | [element0, [element1, [...]]]) as Array"},
    {L"Array.length", L"Array.length as number"},
    {L"Array.concat", L"Array.concat(array2, [array3, [...]]) as Array"},
    {L"Array.indexOf", L"Array.indexOf(searchElement, [fromIndex]) as number"},
    {L"Array.join", L"Array.join([separator]) as String"},
    {L"Array.lastIndexOf", L"Array.lastIndexOf(searchElement, [fromIndex]) as number"},
    {L"Array.pop", L"Array.pop() as object"},
    {L"Array.push", L"Array.push([item1, [item2, [...]]]) as number"},
    {L"Array.reverse", L"Array.reverse() as Array"},
    {L"Array.shift", L"Array.shift() as object"},
    {L"Array.slice", L"Array.slice(start, [end]) as Array"},
    {L"Array.sort", L"Array.sort([sortFunction]) as Array"},
    {L"Array.splice", L"Array.splice(start, deleteCount, [item1, [item2, [...]]]) as Array"},
    {L"Array.toString", L"Array.toString() as String"},
    {L"Array.unshift", L"Array.unshift([item1, [item2, [...]]]) as number"},
    {L"Boolean", L"new Boolean([value]) as Boolean"},
    {L"Date", L"new Date([dateValue] | [year, month, [date, [hours, [minutes, [seconds, [ms]]]]]]) as Date"},
    {L"Date.getDate", L"Date.getDate() as number (1 - 31)"},
    {L"Date.getDay", L"Date.getDay() as number (0 - 6)"},
    {L"Date.getFullYear", L"Date.getFullYear() as number"},
    {L"Date.getHours", L"Date.getHours() as number (0 - 23)"},
    {L"Date.getMilliseconds", L"Date.getMilliseconds() as number (0 - 999)"},
    {L"Date.getMinutes", L"Date.getMinutes() as number (0 - 59)"},
    {L"Date.getMonth", L"Date.getMonth() as number (0 - 11)"},
    {L"Date.getSeconds", L"Date.getSeconds() as number (0 - 59)"},
    {L"Date.getTime", L"Date.getTime() as number"},
    {L"Date.getTimezoneOffset", L"Date.getTimezoneOffset() as number"},
    {L"Date.getUTCDate", L"Date.getUTCDate() as number (1 - 31)"},
    {L"Date.getUTCDay", L"Date.getUTCDay() as number (0 - 6)"},
    {L"Date.getUTCFullYear", L"Date.getUTCFullYear() as number"},
    {L"Date.getUTCHours", L"Date.getUTCHours() as number (0 - 23)"},
    {L"Date.getUTCMilliseconds", L"Date.getUTCMilliseconds() as number (0 - 999)"},
    {L"Date.getUTCMinutes", L"Date.getUTCMinutes() as number (0 - 59)"},
    {L"Date.getUTCMonth", L"Date.getUTCMonth() as number (0 - 11)"},
    {L"Date.getUTCSeconds", L"Date.getUTCSeconds() as number (0 - 59)"},
    {L"Date.parse", L"Date.parse(dateString) as number"},
    {L"Date.setDate", L"Date.setDate(date) as number"},
    {L"Date.setFullYear", L"Date.setFullYear(year, [month, [date]]) as number"},
    {L"Date.setHours", L"Date.setHours(hours, [minutes, [seconds, [ms]]]) as number"},
    {L"Date.setMilliseconds", L"Date.setMilliseconds(ms) as number"},
    {L"Date.setMinutes", L"Date.setMinutes(minutes, [seconds, [ms]]) as number"},
    {L"Date.setMonth", L"Date.setMonth(month, [date]) as number"},
    {L"Date.setSeconds", L"Date.setSeconds(seconds, [ms]) as number"},
    {L"Date.setTime", L"Date.setTime(milliseconds) as number"},
    {L"Date.setUTCDate", L"Date.setUTCDate(date) as number"},
    {L"Date.setUTCFullYear", L"Date.setUTCFullYear(year, [month, [date]]) as number"},
    {L"Date.setUTCHours", L"Date.setUTCHours(hours, [minutes, [seconds, [ms]]]) as number"},
    {L"Date.setUTCMilliseconds", L"Date.setUTCMilliseconds(ms) as number"},
    {L"Date.setUTCMinutes", L"Date.setUTCMinutes(minutes, [seconds, [ms]]) as number"},
    {L"Date.setUTCMonth", L"Date.setUTCMonth(month, [date]) as number"},
    {L"Date.setUTCSeconds", L"Date.setUTCSeconds(seconds, [ms]) as number"},
    {L"Date.toDateString", L"Date.toDateString() as String"},
    {L"Date.toISOString", L"Date.toISOString() as String"},
    {L"Date.toJSON", L"Date.toJSON() as String"},
    {L"Date.toLocaleDateString", L"Date.toLocaleDateString() as String"},
    {L"Date.toLocaleTimeString", L"Date.toLocaleTimeString() as String"},
    {L"Date.toLocaleString", L"Date.toLocaleString() as String"},
    {L"Date.toString", L"Date.toString() as String"},
    {L"Date.toTimeString", L"Date.toTimeString() as String"},
    {L"Date.toUTCString", L"Date.toUTCString() as String"},
    {L"Date.UTC", L"Date.UTC(year, month, [date, [hours, [minutes, [seconds, [ms]]]]]) as number"},
    {L"GetObject", L"Function GetObject([pathname] [, class]) as Automation Object"},
    {L"Global.global", L"Global.global as boolean"},
    {L"Global.ignoreCase", L"Global.ignoreCase as boolean"},
    {L"Global.lastIndex", L"Global.lastIndex as number"},
    {L"Global.multiline", L"Global.multiline as boolean"},
    {L"Global.source", L"Global.source as String"},
    {L"Global.exec", L"Global.exec(string) as Array"},
    {L"Global.test", L"Global.test(string) as boolean"},
    {L"isNaN", L"isNaN(object) as boolean"},
    {L"Math", L"Math (built-in object of constants and functions)"},
    {L"Math.E", L"Math.E as number (2.718...)"},
    {L"Math.LN2", L"Math.LN2 as number (0.693...)"},
    {L"Math.LN10", L"Math.LN10 as number (2.302...)"},
    {L"Math.LOG2E", L"Math.LOG2E as number (1.442...)"},
    {L"Math.LOG10E", L"Math.LOG10E as number (0.434...)"},
    {L"Math.PI", L"Math.PI as number (3.14159...)"},
    {L"Math.SQRT1_2", L"Math.SQRT1_2 as number (0.707...)"},
    {L"Math.SQRT2", L"Math.SQRT2 as number (1.414...)"},
    {L"Math.abs", L"Math.abs(number) as number"},
    {L"Math.acos", L"Math.acos(number) as number"},
    {L"Math.asin", L"Math.asin(number) as number"},
    {L"Math.atan", L"Math.atan(number) as number"},
    {L"Math.atan2", L"Math.atan2(y, x) as number"},
    {L"Math.ceil", L"Math.ceil(number) as number"},
    {L"Math.cos", L"Math.cos(number) as number"},
    {L"Math.exp", L"Math.exp(number) as number"},
    {L"Math.floor", L"Math.floor(number) as number"},
    {L"Math.log", L"Math.log(number) as number"},
    {L"Math.max", L"Math.max([number1, [number2, [...]]]) as number"},
    {L"Math.min", L"Math.min([number1, [number2, [...]]]) as number"},
    {L"Math.pow", L"Math.pow(base, exponent) as number"},
    {L"Math.random", L"Math.random() as number (0.0 - 1.0)"},
    {L"Math.round", L"Math.round(number) as number"},
    {L"Math.sin", L"Math.sin(number) as number"},
    {L"Math.sqrt", L"Math.sqrt(number) as number"},
    {L"Math.tan", L"Math.tan(number) as number"},
    {L"Object", L"new Object([value]) as Object"},
    {L"Number", L"new Number(value) as Number"},
    {L"Number.MAX_VALUE", L"Number.MAX_VALUE as number"},
    {L"Number.MIN_VALUE", L"Number.MIN_VALUE as number"},
    {L"Number.NEGATIVE_INFINITY", L"Number.NEGATIVE_INFINITY as number"},
    {L"Number.POSITIVE_INFINITY", L"Number.POSITIVE_INFINITY as number"},
    {L"Number.NaN", L"Number.NaN as number"},
    {L"Number.toExponential", L"Number.toExponential([fractionDigits]) as String"},
    {L"Number.toFixed", L"Number.toFixed([fractionDigits]) as String"},
    {L"Number.toPrecision", L"Number.toPrecision([precision]) as String"},
    {L"Number.toString", L"Number.toString([radix]) as String"},
    {L"RegExp", L"new RegExp(pattern, [flags]) as RegExp"},
    {L"RegExp.global", L"RegExp.global as boolean"},
    {L"RegExp.ignoreCase", L"RegExp.ignoreCase as boolean"},
    {L"RegExp.lastIndex", L"RegExp.lastIndex as number"},
    {L"RegExp.multiline", L"RegExp.multiline as boolean"},
    {L"RegExp.source", L"RegExp.source as String"},
    {L"RegExp.exec", L"RegExp.exec(string) as Array"},
    {L"RegExp.test", L"RegExp.test(string) as boolean"},
    {L"ScriptEngine", L"ScriptEngine() as String"},
    {L"ScriptEngineBuildVersion", L"ScriptEngineBuildVersion() as number"},
    {L"ScriptEngineMajorVersion", L"ScriptEngineMajorVersion() as number"},
    {L"ScriptEngineMinorVersion", L"ScriptEngineMinorVersion() as number"},
    {L"String", L"new String([value]) as String"},
    {L"String.length", L"String.length as number"},
    {L"String.charAt", L"String.charAt(index) as String"},
    {L"String.charCodeAt", L"String.charCodeAt(index) as number"},
    {L"String.concat", L"String.concat(string2, [string3, [...]]) as String"},
    {L"String.fromCharCode", L"String.fromCharCode([code1, [code2, [...]]]) as String"},
    {L"String.indexOf", L"String.indexOf(subString, [startIndex]) as number"},
    {L"String.lastIndexOf", L"String.lastIndexOf(subString, [startIndex]) as number"},
    {L"String.match", L"String.match(regExp) as Array"},
    {L"String.replace", L"String.replace(regExp | subString, replaceText | function) as String"},
    {L"String.search", L"String.search(regExp) as number"},
    {L"String.slice", L"String.slice(start, [end]) as String"},
    {L"String.split", L"String.split([separator, [limit]]) as Array"},
    {L"String.substr", L"String.substr(start, [length]) as String"},
    {L"String.substring", L"String.substring(start, [end]) as String"},
    {L"String.toLowerCase", L"String.toLowerCase() as String"},
    {L"String.toUpperCase", L"String.toUpperCase() as String"},
};

// Accepts the ASCII digits and letters alone, so the scan of a 0x number stops at anything else,
// such as the "g" in "0x1fg".
BOOL jsIsHexDigit(WCHAR c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

} // namespace

// The setters come first and the word lists after them, from general to specific, since a later
// AddWord replaces the class of an earlier one.
CQSJScriptFormater::CQSJScriptFormater()
{
    // Has to precede the AddName calls: with the flag still FALSE, "Math.abs" would be keyed in
    // upper case and a case-sensitive lookup would miss it.
    SetCaseSensitive(TRUE);
    SetLineComment(L"//");
    SetBlockComment(L"/*", L"*/");
    SetStringDelimiters(L"\"");
    // One backslash; the source doubles it because C++ uses the same escape.
    SetEscapeChar(L'\\');
    // A set of single characters, not a list of operators. It holds every character used by the
    // symbolic entries of kJsOperators, so keep the two in step when adding an operator.
    SetOperators(L"+-*/^%&|!~?:<>=,");
    // Lets the conditional compilation words of kJsKeywords, such as "@cc_on" and "@if", start
    // with their "@".
    SetIdentifierChars(L"@");
    // Two placeholders, name and parameters: "Add" and "a, b" give "function Add(a, b)". The
    // function form below has a third one at its end.
    SetProcedureTemplate(L"function %s(%s)");
    SetFunctionTemplate(L"function %s(%s) %s");
    // Object, event and parameters: "button1", "Click" and "x" give "function button1::Click(x)
    // {". Unlike the procedure templates, both event templates include the opening brace, which
    // the "}" of the end templates closes.
    SetEventTemplate(L"function %s::%s(%s) {");
    SetEventFunctionTemplate(L"function %s::%s(%s) {");
    SetProcedureEndTemplate(L"}");
    SetFunctionEndTemplate(L"}");
    SetParameterTemplate(L"%s %s");
    SetArrayParameterTemplate(L"%s(%s) %s");

    // The order of these three calls is significant: "null" goes from keyword to constant, and
    // "new", "delete", "typeof" and "void" go from keyword to operator.
    AddWords(kJsKeywords, QSTC_KEYWORD);
    AddWords(kJsConstants, QSTC_CONSTANT);
    AddWords(kJsOperators, QSTC_OPERATOR);
    for (const JsNameRow& row : kJsFunctions) {
        // The whole dotted name is stored as one word, so the row for "Math.abs" gives no class to
        // a bare "abs".
        AddWord(row.name, QSTC_FUNCTION);
        AddName(row.name, row.description);
    }
}

// Handles the 0x form here and passes everything else on with *pos untouched. For "0x1F;" at
// position 0 the scan starts at 2, stops at the ";" and leaves *tokenStart 0 and *pos 4. The
// caller must pass a *pos below length, because the character there is read before any check.
WORD CQSJScriptFormater::ScanNumber(LPCWSTR text, int length, int* tokenStart, int* pos)
{
    int p = *pos;
    // The length test stands before the reads of the next character, which keeps them inside the
    // text. It also demands one character after the "x": a bare "0x" at the end of the text goes
    // to the base scanner.
    if (text[p] != L'0' || p + 2 >= length || (text[p + 1] != L'x' && text[p + 1] != L'X'))
        return CQSGenericFormater::ScanNumber(text, length, tokenStart, pos);
    *tokenStart = p;
    // Steps over "0x", so that the loop sees digits only; the "x" itself would end it at once.
    p += 2;
    while (p < length && jsIsHexDigit(text[p])) p++;
    *pos = p;
    return QSTC_NUMBER;
}

// Members of the built-in objects are described under Object.member (Math.abs).
CString CQSJScriptFormater::GetNameDescription(LPCWSTR member, LPCWSTR object)
{
    // A null or empty object leaves nothing to join, and a member that already has a dot is taken
    // as a full name; joining again would turn "Math.abs" into "Math.Math.abs".
    if (member && object && *object && !wcschr(member, L'.')) {
        for (LPCWSTR builtIn : kJsBuiltInObjects) {
            if (_wcsicmp(object, builtIn) == 0)
                return CQSGenericFormater::GetNameDescription(CString(object) + L"." + member, L"");
        }
    }
    // Reached for plain names such as "isNaN" and for objects that are not built in, with both
    // arguments passed on unchanged.
    return CQSGenericFormater::GetNameDescription(member, object);
}
