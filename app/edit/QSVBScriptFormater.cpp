/*
 * Adapts the generic formatter to VBScript and writes VBScript declarations. The constructor fills
 * the base class with comment marks, operators, declaration templates, word lists and function
 * signatures. The overrides then work on single items: ScanNumber settles what an ampersand means,
 * FixWordCase rewrites a word in place according to its class, and FormatArgument builds one
 * parameter, asking GetTypeName for the type. For object types GetTypeName goes on to the
 * registry, so the result depends on the interfaces registered on the machine.
 */
#include "QSVBScriptFormater.h"

IMPLEMENT_DYNAMIC(CQSVBScriptFormater, CQSGenericFormater)

namespace {

struct VbsNameRow {
    LPCWSTR name;
    LPCWSTR description;
};

// One string of words parted by spaces, handed whole to AddWords. A piece followed by another
// needs its closing space: without it ERROR and RESUME would become ERRORRESUME. REM is a keyword
// here and also the second comment mark set in the constructor.
const WCHAR kVbsKeywords[] =
    L"CALL CONST DIM DO LOOP ERASE EXIT FOR TO STEP NEXT EACH IN FUNCTION IF THEN ELSE ELSEIF ON ERROR "
    L"RESUME OPTION EXPLICIT PRIVATE PUBLIC RANDOMIZE REDIM REM SELECT CASE SET SUB END WHILE WEND AS "
    L"INTEGER LONG SINGLE DOUBLE STRING OBJECT VARIANT CVAR BYVAL ";

// In capitals like the other lists, so the usual mixed spelling can't be recovered from here;
// FixWordCase has only the letters of the word it is given.
const WCHAR kVbsConstants[] =
    L"EMPTY FALSE TRUE NOTHING NULL VBBLACK VBRED VBGREEN VBYELLOW VBBLUE VBMAGENTA VBCYAN VBWHITE "
    L"VBBINARYCOMPARE VBTEXTCOMPARE VBDATABASECOMPARE VBGENERALDATE VBLONGDATE VBSHORTDATE VBLONGTIME "
    L"VBSHORTTIME VBSUNDAY VBMONDAY VBTUESDAY VBWEDNESDAY VBTHURSDAY VBFRIDAY VBSATURDAY VBFIRSTJAN1 "
    L"VBFIRSTFOURDAYS VBFIRSTFULLWEEK VBUSESYSTEM VBUSESYSTEMDAYOFWEEK VBOBJECTERROR VBOKONLY VBOKCANCEL "
    L"VBABORTRETRYIGNORE VBYESNOCANCEL VBYESNO VBRETRYCANCEL VBCRITICAL VBQUESTION VBEXCLAMATION "
    L"VBINFORMATION VBDEFAULTBUTTON1 VBDEFAULTBUTTON2 VBDEFAULTBUTTON3 VBDEFAULTBUTTON4 VBAPPLICATIONMODAL "
    L"VBSYSTEMMODAL VBCR VBCRLF VBFORMFEED VBLF VBNEWLINE VBNULLCHAR VBNULLSTRING VBTAB VBVERTICALTAB "
    L"VBEMPTY VBNULL VBINTEGER VBLONG VBSINGLE VBDOUBLE VBCURRENCY VBDATE VBSTRING VBOBJECT VBERROR "
    L"VBBOOLEAN VBVARIANT VBDATAOBJECT VBDECIMAL VBBYTE VBARRAY";

const WCHAR kVbsOperatorWords[] = L"AND EQV IMP IS MOD NOT OR XOR";

// A macro and not a constant, because only literal tokens join at compile time: FormatCurrency,
// FormatNumber and FormatPercent splice it in before their closing parenthesis. It starts without
// a comma, since the text before it already ends with one.
#define VB_FORMAT_ARGS                                                                                 \
    L"[NumDigitsAfterDecimal As Long = -1], [IncludeLeadingDigit As VbTriState = vbUseDefault], "      \
    L"[UseParensForNegativeNumbers As VbTriState = vbUseDefault], [GroupDigits As VbTriState = vbUseDefault]"

const VbsNameRow kVbsFunctions[] = {
    {L"Abs", L"Function Abs(Number)"},
    {L"Array", L"Function Array(ArgList)"},
    {L"Asc", L"Function Asc(String) As Integer"},
    {L"Atn", L"Function Atn(Number As Double) As Double"},
    {L"CBool", L"Function CBool(Expression) As Boolean"},
    {L"CByte", L"Function CByte(Expression) As Byte"},
    {L"CCur", L"Function CCur(Expression) As Currency"},
    {L"CDate", L"Function CDate(Expression) As Date"},
    {L"CDbl", L"Function CDbl(Expression) As Double"},
    {L"Chr", L"Function Chr(CharCode As Long) As String"},
    {L"CInt", L"Function CInt(Expression) As Integer"},
    {L"CLng", L"Function CLng(Expression) As Long"},
    {L"Cos", L"Function Cos(Number As Double) As Double"},
    {L"CreateObject", L"Function CreateObject(Class As String, [ServerName As String])"},
    {L"CSng", L"Function CSng(Expression) As Single"},
    {L"CStr", L"Function CStr(Expression) As String"},
    {L"Date", L"Function Date()"},
    {L"DateAdd", L"Function DateAdd(Interval As String, Number As Double, Date)"},
    {L"DateDiff", L"Function DateDiff(Interval As String, Date1, Date2, [FirstDayOfWeek As VbDayOfWeek = vbSunday], "
                  L"[FirstWeekOfYear As VbFirstWeekOfYear = vbFirstJan1])"},
    {L"DatePart", L"Function DatePart(Interval As String, Date, [FirstDayOfWeek As VbDayOfWeek = vbSunday], "
                  L"[FirstWeekOfYear As VbFirstWeekOfYear = vbFirstJan1])"},
    {L"DateSerial", L"Function DateSerial(Year As Integer, Month As Integer, Day As Integer)"},
    {L"DateValue", L"Function DateValue(Date As String)"},
    {L"Day", L"Function Day(Date)"},
    {L"Eval", L"Function Eval(Expression As String)"},
    {L"Exp", L"Function Exp(Number As Double) As Double"},
    {L"Filter", L"Function Filter(InputStrings, Value As String, [Include As Boolean = True], "
                L"[Compare As VbCompareMethod = vbBinaryCompare])"},
    {L"Fix", L"Function Fix(Number)"},
    {L"FormatCurrency", L"Function FormatCurrency(Expression, " VB_FORMAT_ARGS L") As String"},
    {L"FormatDateTime", L"Function FormatDateTime(Date, [NamedFormat As VbDateTimeFormat = vbGeneralDate]) As String"},
    {L"FormatNumber", L"Function FormatNumber(Expression, " VB_FORMAT_ARGS L") As String"},
    {L"FormatPercent", L"Function FormatPercent(Expression, " VB_FORMAT_ARGS L") As String"},
    {L"GetObject", L"Function GetObject([PathName As String], [Class As String])"},
    {L"Hex", L"Function Hex(Number) As String"},
    {L"Hour", L"Function Hour(Time)"},
    {L"InputBox", L"Function InputBox(Prompt, [Title], [Default], [XPos], [YPos], [HelpFile], [Context]) As String"},
    {L"InStr", L"Function InStr([Start], String1, String2, [Compare As VbCompareMethod = vbBinaryCompare])"},
    {L"InStrRev", L"Function InStrRev(StringCheck As String, StringMatch As String, [Start As Long = -1], "
                  L"[Compare As VbCompareMethod = vbBinaryCompare]) As Long"},
    {L"Int", L"Function Int(Number)"},
    {L"IsArray", L"Function IsArray(VarName) As Boolean"},
    {L"IsDate", L"Function IsDate(Expression) As Boolean"},
    {L"IsEmpty", L"Function IsEmpty(Expression) As Boolean"},
    {L"IsNull", L"Function IsNull(Expression) As Boolean"},
    {L"IsNumeric", L"Function IsNumeric(Expression) As Boolean"},
    {L"IsObject", L"Function IsObject(Expression) As Boolean"},
    {L"Join", L"Function Join(SourceArray, [Delimiter As String = \" \"]) As String"},
    {L"LBound", L"Function LBound(ArrayName, [Dimension As Long = 1]) As Long"},
    {L"LCase", L"Function LCase(String)"},
    {L"Left", L"Function Left(String, Length As Long)"},
    {L"Len", L"Function Len(Expression)"},
    {L"LoadPicture", L"Function LoadPicture([FileName]) As Object"},
    {L"Log", L"Function Log(Number As Double) As Double"},
    {L"LTrim", L"Function LTrim(String)"},
    {L"Mid", L"Function Mid(String, Start As Long, [Length])"},
    {L"Minute", L"Function Minute(Time)"},
    {L"Month", L"Function Month(Date)"},
    {L"MonthName", L"Function MonthName(Month As Long, [Abbreviate As Boolean = False]) As String"},
    {L"MsgBox", L"Function MsgBox(Prompt, [Buttons As VbMsgBoxStyle = vbOKOnly], [Title], [HelpFile], [Context]) "
                L"As VbMsgBoxResult"},
    {L"Now", L"Function Now()"},
    {L"Oct", L"Function Oct(Number) As String"},
    {L"Replace", L"Function Replace(Expression As String, Find As String, Replace As String, [Start As Long = 1], "
                 L"[Count As Long = -1], [Compare As VbCompareMethod = vbBinaryCompare]) As String"},
    {L"Right", L"Function Right(String, Length As Long)"},
    {L"Rnd", L"Function Rnd([Number]) As Single"},
    {L"RGB", L"Function RGB(Red As Integer, Green As Integer, Blue As Integer) As Long"},
    {L"Round", L"Function Round(Number, [NumDigitsAfterDecimal As Long = 0])"},
    {L"RTrim", L"Function RTrim(String)"},
    {L"ScriptEngine", L"Function ScriptEngine() As String"},
    {L"ScriptEngineBuildVersion", L"Function ScriptEngineBuildVersion() As Long"},
    {L"ScriptEngineMajorVersion", L"Function ScriptEngineMajorVersion() As Long"},
    {L"ScriptEngineMinorVersion", L"Function ScriptEngineMinorVersion() As Long"},
    {L"Second", L"Function Second(Time)"},
    {L"Sgn", L"Function Sgn(Number) As Integer"},
    {L"Sin", L"Function Sin(Number As Double) As Double"},
    {L"Space", L"Function Space(Number As Long) As String"},
    {L"Split", L"Function Split(Expression As String, [Delimiter As String = \" \"], [Limit As Long = -1], "
               L"[Compare As VbCompareMethod = vbBinaryCompare])"},
    {L"Sqr", L"Function Sqr(Number As Double) As Double"},
    {L"StrComp", L"Function StrComp(String1, String2, [Compare As VbCompareMethod = vbBinaryCompare])"},
    {L"String", L"Function String(Number As Long, Character)"},
    {L"StrReverse", L"Function StrReverse(Expression As String) As String"},
    {L"Tan", L"Function Tan(Number As Double) As Double"},
    {L"Time", L"Function Time()"},
    {L"TimeSerial", L"Function TimeSerial(Hour As Integer, Minute As Integer, Second As Integer)"},
    {L"TimeValue", L"Function TimeValue(Time As String)"},
    {L"Trim", L"Function Trim(String)"},
    {L"TypeName", L"Function TypeName(VarName) As String"},
    {L"UBound", L"Function UBound(ArrayName, [Dimension As Long = 1]) As Long"},
    {L"UCase", L"Function UCase(String)"},
    {L"VarType", L"Function VarType(VarName) As VbVarType"},
    {L"Weekday", L"Function Weekday(Date, [FirstDayOfWeek As VbDayOfWeek = vbSunday]) As VbDayOfWeek"},
    {L"WeekdayName", L"Function WeekdayName(Weekday As Long, [Abbreviate As Boolean = False], "
                     L"[FirstDayOfWeek As VbDayOfWeek = vbUseSystemDayOfWeek]) As String"},
    {L"Year", L"Function Year(Date)"},
};

BOOL vbsIsHexDigit(WCHAR c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// CharLowerW and CharUpperW take a single character in place of a pointer when the high part of
// the argument is zero, and return it the same way; widening through ULONG_PTR ensures that.
WCHAR vbsLowerChar(WCHAR c) { return (WCHAR)(ULONG_PTR)CharLowerW((LPWSTR)(ULONG_PTR)c); }
WCHAR vbsUpperChar(WCHAR c) { return (WCHAR)(ULONG_PTR)CharUpperW((LPWSTR)(ULONG_PTR)c); }

// The registered name of an interface, empty when the registry has none.
CString vbsInterfaceName(const GUID* iid)
{
    // A null pointer or GUID_NULL ends here without touching the registry.
    if (!iid || IsEqualGUID(*iid, GUID_NULL)) return CString();
    // A GUID in text form is 38 characters with braces and hyphens, 39 with its null.
    WCHAR guid[40] = {};
    if (!StringFromGUID2(*iid, guid, 40)) return CString();
    HKEY key = nullptr;
    // Reading needs no more than read access (write access fails for an ordinary user).
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, CString(L"Interface\\") + guid, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return CString();
    CString name;
    DWORD type = 0, bytes = 0;
    // This call passes no buffer and only learns the type and size of the key's default value. A
    // missing value, a type that isn't a string or less than one character leaves name empty.
    if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && bytes >= sizeof(WCHAR)) {
        // One more character than the value, zeroed: a stored value need not end in a null.
        DWORD chars = bytes / sizeof(WCHAR);
        // IFoo stored with its null is 10 bytes, so chars is 5 and the buffer holds 6. In the
        // second call bytes still says 10 and bounds what is written.
        LPWSTR buffer = name.GetBuffer((int)chars + 1);
        ZeroMemory(buffer, (chars + 1) * sizeof(WCHAR));
        BOOL read = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) ==
                    ERROR_SUCCESS;
        // -1 makes CString measure up to the first null, dropping the spare characters; 0 empties
        // it when the second read failed, for example because the value had grown in between.
        name.ReleaseBuffer(read ? -1 : 0);
    }
    // The returns above all come before the key is open, so this one close is enough.
    RegCloseKey(key);
    return name;
}

} // namespace

CQSVBScriptFormater::CQSVBScriptFormater()
{
    SetCaseSensitive(FALSE);
    SetLineComment(L"'");
    SetLineComment2(L"REM");
    SetStringDelimiters(L"\"");
    SetOperators(L"+-*/&^\\<>=");
    // The ampersand is given both as an operator and as a number character, because &HFF starts
    // with it; ScanNumber decides between the two.
    SetNumberChars(L"&");
    SetProcedureTemplate(L"Sub %s(%s)");
    SetFunctionTemplate(L"Function %s(%s) %s");
    // The number and order of the slots matter: two names joined by an underscore, then the
    // arguments. Button1, Click and an empty list give Sub Button1_Click(). The plain function
    // template has a slot after the parenthesis, the event function template has none.
    SetEventTemplate(L"Sub %s_%s(%s)");
    SetEventFunctionTemplate(L"Function %s_%s(%s)");
    SetProcedureEndTemplate(L"End Sub");
    SetFunctionEndTemplate(L"End Function");
    SetParameterTemplate(L"%s As %s");
    SetArrayParameterTemplate(L"%s(%s) As %s");

    AddWords(kVbsKeywords, QSTC_KEYWORD);
    AddWords(kVbsConstants, QSTC_CONSTANT);
    AddWords(kVbsOperatorWords, QSTC_OPERATOR);
    for (const VbsNameRow& row : kVbsFunctions) {
        // The word goes in as capitals, matching the lists above, while the name keeps the case of
        // the table.
        AddWord(CString(row.name).MakeUpper(), QSTC_FUNCTION);
        AddName(row.name, row.description);
    }
}

// Works in the caller's buffer letter for letter, so the length stays the same, and returns TRUE
// only if a letter changed. A null word, or one with none of the keyword, operator and constant
// bits, is left alone. DIM becomes Dim; vbcrlf as a constant has capital at 2 and becomes vbCrlf.
BOOL CQSVBScriptFormater::FixWordCase(LPWSTR word, WORD wordClass)
{
    if (!word || !(wordClass & (QSTC_KEYWORD | QSTC_OPERATOR | QSTC_CONSTANT))) return FALSE;
    int length = (int)wcslen(word);
    // vbCrLf style: the constants named vb... keep the prefix small and capitalise what follows.
    int capital = ((wordClass & QSTC_CONSTANT) && length > 2 && word[0] == L'v' && word[1] == L'b') ? 2 : 0;
    BOOL changed = FALSE;
    for (int i = 0; i < length; i++) {
        WCHAR c = i == capital ? vbsUpperChar(word[i]) : vbsLowerChar(word[i]);
        if (c != word[i]) {
            word[i] = c;
            changed = TRUE;
        }
    }
    return changed;
}

// Scans the token at *pos, moves *pos past it and returns its class. *pos must be below length,
// since the first character is read before any check. What doesn't begin with an ampersand goes to
// the base class.
WORD CQSVBScriptFormater::ScanNumber(LPCWSTR text, int length, int* tokenStart, int* pos)
{
    int p = *pos;
    if (text[p] != L'&') return CQSGenericFormater::ScanNumber(text, length, tokenStart, pos);
    *tokenStart = p;
    // The length is tested first, so an ampersand that ends the text causes no read past it. In a
    // & b the next character is a space, so *pos moves by 1.
    if (p + 1 >= length || (text[p + 1] != L'H' && text[p + 1] != L'h')) {
        *pos = p + 1; // a lone & is the concatenation operator
        return QSTC_OPERATOR;
    }
    // For &HFF& at index 0, p starts at 2, the digits bring it to 4 and the closing ampersand to
    // 5. Without that last step the ampersand would be left over and scanned as an operator.
    p += 2;
    while (p < length && vbsIsHexDigit(text[p])) p++;
    if (p < length && text[p] == L'&') p++;
    *pos = p;
    return QSTC_NUMBER;
}

// Builds one parameter in the order ByVal, Optional, name, type. Name x with VT_I4, byVal and
// typed gives ByVal x As Long; with typed and m_bTypedDeclarations both FALSE it gives ByVal x. A
// null name adds nothing.
CString CQSVBScriptFormater::FormatArgument(LPCWSTR name, VARTYPE type, BOOL byVal, BOOL optional, BOOL typed,
                                           const GUID* iid)
{
    CString text;
    if (byVal) text += L"ByVal ";
    if (optional && type == VT_VARIANT) text += L"Optional ";
    text += name ? name : L"";
    // The type is asked for only when it will be written, which spares object types a registry
    // lookup.
    if (m_bTypedDeclarations || typed) text += L" As " + GetTypeName(type, iid);
    return text;
}

CString CQSVBScriptFormater::GetTypeName(VARTYPE type, const GUID* iid)
{
    // The whole value is compared, so a type combined with a flag such as VT_BYREF or VT_ARRAY
    // matches no case and ends as Unknown.
    switch (type) {
    case VT_I2: case VT_UI2: case VT_INT: case VT_UINT: return L"Integer";
    case VT_I4: case VT_UI4: return L"Long";
    case VT_R4: return L"Single";
    case VT_R8: return L"Double";
    case VT_CY: return L"Currency";
    case VT_BSTR: case VT_LPSTR: return L"String";
    // An object takes the registered name of its interface; a null iid or an interface without a
    // name gives Object.
    case VT_DISPATCH: case VT_UNKNOWN: case VT_USERDEFINED: {
        CString name = vbsInterfaceName(iid);
        return name.IsEmpty() ? CString(L"Object") : name;
    }
    case VT_BOOL: case VT_I1: case VT_UI1: return L"Boolean";
    case VT_VARIANT: return L"Variant";
    default: return L"Unknown";
    }
}
