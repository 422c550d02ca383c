// The automation type library Brevanta as the program carries it (resource TYPELIB 1): its
// attributes, its entries in order with their kinds and flags, every member of every dispatch
// interface (id, name, kind, types, optional arguments), the help strings and the application's
// event interface. The expected tables are written from the object model's documentation, not from
// the IDL, so a wrong id, a lost flag or a dropped attribute of the build fails here.
#include <gtest/gtest.h>
#include "kvafx.h"
#include "Brevanta_ids.h"
#include "TestSupport.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Passing null asks for the path of the running program itself, which is how the fixture finds the
// library bound into this test. The string is built from the returned length, so a failed call,
// which returns 0, gives an empty path and the load that follows fails instead.
std::wstring modulePath(HMODULE hModule)
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(hModule, path, MAX_PATH);
    return std::wstring(path, n);
}

// Takes over the string: it is freed here, so the caller must not use or free it afterwards. Null
// becomes an empty text, which lets the tables write a missing help string as "". The length comes
// from SysStringLen rather than from a terminating zero.
std::wstring bstrText(BSTR text)
{
    std::wstring r = text ? std::wstring(text, SysStringLen(text)) : L"";
    SysFreeString(text);
    return r;
}

// MEMBERID_NIL asks for the documentation of the type itself instead of one of its members. If the
// call fails, name stays null and the result is empty.
std::wstring typeName(ITypeInfo* pInfo)
{
    BSTR name = nullptr;
    pInfo->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    return bstrText(name);
}

// Spells a type as the expected tables do, by recursion: for a pointer to IBrevantaApp the VT_PTR
// case calls itself, the VT_USERDEFINED case yields the name, and the star is added on return,
// giving "IBrevantaApp*". A reference number has meaning only within the type information it was
// read from, so the same pInfo has to be handed down.
std::wstring typeText(ITypeInfo* pInfo, const TYPEDESC& desc)
{
    switch (desc.vt) {
    case VT_PTR: return typeText(pInfo, *desc.lptdesc) + L"*";
    // The name is taken from the referenced type as it stands. An alias would therefore appear
    // under its own name, not under that of the type behind it.
    case VT_USERDEFINED: {
        ITypeInfo* pRef = nullptr;
        if (FAILED(pInfo->GetRefTypeInfo(desc.hreftype, &pRef))) return L"<unresolved>";
        std::wstring name = typeName(pRef);
        pRef->Release();
        return name;
    }
    case VT_BSTR: return L"BSTR";
    case VT_I4: return L"long";
    case VT_I2: return L"short";
    // The one-byte integer and VARIANT_BOOL keep separate names, so a member changed from one to
    // the other fails the comparison although both may serve as a yes/no value.
    case VT_I1: return L"char";
    case VT_BOOL: return L"VARIANT_BOOL";
    case VT_VARIANT: return L"VARIANT";
    // Automation's VT_DISPATCH and VT_UNKNOWN already mean interface pointers and come without a
    // VT_PTR around them, so the star is part of the text here.
    case VT_DISPATCH: return L"IDispatch*";
    case VT_UNKNOWN: return L"IUnknown*";
    case VT_VOID: return L"void";
    // A type the tables do not use still gets a distinct text, such as "vt5" for VT_R8, so it
    // shows up in a failure message instead of being lost.
    default: return L"vt" + std::to_wstring(desc.vt);
    }
}

// Ids from 0x10000 up are written in hexadecimal, smaller ones in decimal: 65546 becomes "0x1000a"
// and 23 stays "23". MEMBERID is signed, so the negative standard ids fall below the limit and
// read "-4" or "-5".
std::wstring idText(MEMBERID id)
{
    if (id >= 0x10000) {
        wchar_t text[16];
        swprintf(text, 16, L"0x%x", static_cast<unsigned>(id));
        return text;
    }
    return std::to_wstring(id);
}

// Looks the name up by id, not by position. The get and put accessors of one property share an id
// and therefore a name, as with both Cell lines under id 5.
std::wstring memberName(ITypeInfo* pInfo, MEMBERID id)
{
    BSTR name = nullptr;
    pInfo->GetDocumentation(id, &name, nullptr, nullptr, nullptr);
    return bstrText(name);
}

// One line per member: "id name kind type" for properties, "id name kind result(arguments)" for
// functions, optional arguments in brackets; sorted, since properties and functions are kept apart.
std::vector<std::wstring> members(ITypeInfo* pInfo)
{
    std::vector<std::wstring> lines;
    TYPEATTR* pAttr = nullptr;
    // Without attributes the list stays empty, and the comparison then reports each expected line
    // as lacking.
    if (FAILED(pInfo->GetTypeAttr(&pAttr))) return lines;
    // Properties declared as data members of a dispatch interface are counted in cVars, while
    // methods and properties with accessor functions are counted in cFuncs. Both loops are needed
    // for the full member list.
    for (UINT i = 0; i < pAttr->cVars; ++i) {
        VARDESC* pVar = nullptr;
        if (FAILED(pInfo->GetVarDesc(i, &pVar))) continue;
        // The read-only flag is part of the line, so a property that loses it changes from "ro" to
        // "prop" and no longer matches its table entry.
        lines.push_back(idText(pVar->memid) + L" " + memberName(pInfo, pVar->memid) +
                        ((pVar->wVarFlags & VARFLAG_FREADONLY) ? L" ro " : L" prop ") +
                        typeText(pInfo, pVar->elemdescVar.tdesc));
        pInfo->ReleaseVarDesc(pVar);
    }
    for (UINT i = 0; i < pAttr->cFuncs; ++i) {
        FUNCDESC* pFunc = nullptr;
        if (FAILED(pInfo->GetFuncDesc(i, &pFunc))) continue;
        // Four invocation kinds exist; what is neither get, put nor a plain function is the
        // by-reference put, so it takes the last branch.
        std::wstring kind = pFunc->invkind == INVOKE_PROPERTYGET   ? L"get"
                            : pFunc->invkind == INVOKE_PROPERTYPUT ? L"put"
                            : pFunc->invkind == INVOKE_FUNC        ? L"method"
                                                                   : L"putref";
        // Restriction becomes part of the kind, as in "-4 _NewEnum get restricted IUnknown*()", so
        // dropping the attribute from the library changes the line.
        if (pFunc->wFuncFlags & FUNCFLAG_FRESTRICTED) kind += L" restricted";
        std::wstring args;
        // Arguments keep their declared order, with a comma before each but the first. For a
        // method taking a BSTR and an optional VARIANT the text grows from "BSTR" to
        // "BSTR,[VARIANT]".
        for (SHORT a = 0; a < pFunc->cParams; ++a) {
            const ELEMDESC& e = pFunc->lprgelemdescParam[a];
            std::wstring t = typeText(pInfo, e.tdesc);
            if (e.paramdesc.wParamFlags & PARAMFLAG_FOPT) t = L"[" + t + L"]";
            args += (a ? L"," : L"") + t;
        }
        // The result type comes from elemdescFunc and is not among the cParams arguments. A put
        // accessor thus reads "5 Cell put void(VARIANT,long,VARIANT)", with the new value as its
        // last argument.
        lines.push_back(idText(pFunc->memid) + L" " + memberName(pInfo, pFunc->memid) + L" " + kind + L" " +
                        typeText(pInfo, pFunc->elemdescFunc.tdesc) + L"(" + args + L")");
        pInfo->ReleaseFuncDesc(pFunc);
    }
    pInfo->ReleaseTypeAttr(pAttr);
    // The order is that of the text, not of the ids: "10 Refresh" comes before "2 NumCols".
    // Expected lines must be sorted the same way before the two lists are set side by side.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Each flag that is set adds a space and its name, so the result can be appended straight to the
// kind, and no flags give an empty text. The order follows the table below, not the caller: the
// Application coclass gives " appobject creatable predeclid". Reordering the table would change
// the expected entry lines.
std::wstring flagsText(WORD flags)
{
    static const struct {
        WORD flag;
        const wchar_t* name;
    } names[] = {{TYPEFLAG_FAPPOBJECT, L"appobject"},   {TYPEFLAG_FCANCREATE, L"creatable"},
                 {TYPEFLAG_FPREDECLID, L"predeclid"},   {TYPEFLAG_FHIDDEN, L"hidden"},
                 {TYPEFLAG_FDISPATCHABLE, L"dispatchable"}, {TYPEFLAG_FRESTRICTED, L"restricted"},
                 {TYPEFLAG_FDUAL, L"dual"}};
    std::wstring text;
    for (const auto& n : names)
        if (flags & n.flag) text += L" " + std::wstring(n.name);
    return text;
}

// A coclass's interfaces: " default X" and " source Y".
std::wstring implText(ITypeInfo* pInfo, UINT count)
{
    std::wstring text;
    for (UINT i = 0; i < count; ++i) {
        HREFTYPE ref = 0;
        INT flags = 0;
        ITypeInfo* pImpl = nullptr;
        // The calls run from left to right because the last one needs the reference the first one
        // fills in. At the first failure the text so far is returned with a marker; pImpl holds
        // nothing then, so there is nothing to release.
        if (FAILED(pInfo->GetRefTypeOfImplType(i, &ref)) || FAILED(pInfo->GetImplTypeFlags(i, &flags)) ||
            FAILED(pInfo->GetRefTypeInfo(ref, &pImpl)))
            return text + L" <unresolved>";
        // Default and source are independent flags and can both be set. For Application the first
        // round adds " default IBrevantaApp" and the second " default source IBrevantaAppEvents";
        // an interface with neither flag gets just a space and its name.
        text += (flags & IMPLTYPEFLAG_FDEFAULT) ? L" default" : L"";
        text += (flags & IMPLTYPEFLAG_FSOURCE) ? L" source " : L" ";
        text += typeName(pImpl);
        pImpl->Release();
    }
    return text;
}

// Loads the library of the running test program once and shares it among the tests, which only
// read from it. Type information obtained through it is counted separately, and each test releases
// what it took.
class TypeLib : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // REGKIND_NONE loads the library without registering it, so running the tests leaves the
        // machine's registration alone.
        ASSERT_EQ(LoadTypeLibEx(modulePath(nullptr).c_str(), REGKIND_NONE, &s_pLib), S_OK);
    }
    static void TearDownTestSuite()
    {
        // The pointer is still null if loading failed, hence the check.
        if (s_pLib) s_pLib->Release();
        s_pLib = nullptr;
    }
    // The caller owns the returned reference and must release it; null means no entry has that
    // name. Names are compared exactly, including case, and the first match in library order wins.
    static ITypeInfo* find(const std::wstring& name)
    {
        for (UINT i = 0; i < s_pLib->GetTypeInfoCount(); ++i) {
            ITypeInfo* pInfo = nullptr;
            // On a match the reference goes to the caller unreleased. An entry with another name
            // is released on the next line, and a failed call leaves pInfo null, so that release
            // is skipped.
            if (SUCCEEDED(s_pLib->GetTypeInfo(i, &pInfo)) && typeName(pInfo) == name) return pInfo;
            if (pInfo) pInfo->Release();
        }
        return nullptr;
    }
    // Owned by the suite from its set-up to its tear-down; a test must not release it.
    static ITypeLib* s_pLib;
};
ITypeLib* TypeLib::s_pLib = nullptr;

// The test program and the desktop program carry the same library as resource 1.
TEST_F(TypeLib, LoadsFromTheProgramsResourceWithItsAttributes)
{
    // The file name is appended directly, so the folder has to end with its separator.
    const std::wstring program = kvtest::binFolder() + L"korvane.exe";
    // Each path is loaded afresh instead of using the shared library, so both programs go through
    // the same checks. The path is added to several messages to tell which program differs.
    for (const std::wstring& path : {modulePath(nullptr), program}) {
        ITypeLib* pLib = nullptr;
        ASSERT_EQ(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &pLib), S_OK) << path;
        TLIBATTR* pAttr = nullptr;
        ASSERT_EQ(pLib->GetLibAttr(&pAttr), S_OK);
        EXPECT_TRUE(IsEqualGUID(pAttr->guid, LIBID_Brevanta)) << path;
        EXPECT_EQ(pAttr->wMajorVerNum, 3);
        EXPECT_EQ(pAttr->wMinorVerNum, 2);
        // 1033 is 0x409, the locale id of US English.
        EXPECT_EQ(pAttr->lcid, 1033u);
        EXPECT_EQ(pAttr->syskind, SYS_WIN64);
        // The attributes belong to the library that handed them out and go back to it before its
        // last release.
        pLib->ReleaseTLibAttr(pAttr);
        BSTR name = nullptr, doc = nullptr;
        // Index -1 asks for the name and help string of the library itself, not of one of its
        // entries.
        ASSERT_EQ(pLib->GetDocumentation(-1, &name, &doc, nullptr, nullptr), S_OK);
        EXPECT_EQ(bstrText(name), L"Brevanta");
        EXPECT_EQ(bstrText(doc), L"Tarnwick Korvane 3.2 Type Library");
        pLib->Release();
    }
}

// Builds one line per entry from name, kind, flags and, for a coclass, its interfaces, then
// compares the whole list at once. An added, missing or moved entry fails, as does a changed flag.
// Ids are checked apart from the lines, against the constants of the header.
TEST_F(TypeLib, EntriesInOrderWithKindsFlagsAndIds)
{
    // The enumeration behind LibVer has no name of its own and comes right after its alias.
    const std::vector<std::wstring> expected = {
        L"IBrevantaHistory dispatch dispatchable",
        L"IBrevantaLog dispatch dispatchable",
        L"IBrevantaDocuments dispatch dispatchable",
        L"IBrevantaDoc dispatch dispatchable",
        L"IBrevantaApp dispatch dispatchable",
        L"IBrevantaGridDoc dispatch dispatchable",
        L"IBrevantaProperties dispatch dispatchable",
        L"IBrevantaColumns dispatch dispatchable",
        L"IBrevantaRows dispatch dispatchable",
        L"IBrevantaUtilities dispatch dispatchable",
        L"LibVer alias",
        L"(unnamed) enum",
        L"IBrevantaEdit dispatch dispatchable",
        L"Edit coclass default IBrevantaEdit",
        L"IBrevantaScript dispatch dispatchable",
        L"Script coclass default IBrevantaScript",
        L"Doc coclass default IBrevantaDoc",
        L"GridDoc coclass creatable default IBrevantaGridDoc",
        L"IBrevantaGrid dispatch dispatchable",
        L"Grid coclass hidden default IBrevantaGrid",
        L"IBrevantaAppEvents dispatch dispatchable",
        L"Application coclass appobject creatable predeclid default IBrevantaApp default source IBrevantaAppEvents",
        L"Log coclass default IBrevantaLog",
        L"Documents coclass default IBrevantaDocuments",
        L"History coclass default IBrevantaHistory",
        L"Utility coclass default IBrevantaUtilities",
        L"Properties coclass default IBrevantaProperties",
        L"IHost dispatch dispatchable",
        L"Host coclass default IHost",
        L"Columns coclass default IBrevantaColumns",
        L"Rows coclass default IBrevantaRows",
    };
    // The alias LibVer and the enumeration behind it are not listed, so their ids go unchecked.
    // Interface and class ids share the GUID type, which lets one map hold both.
    const std::map<std::wstring, const IID*> ids = {
        {L"IBrevantaHistory", &DIID_IBrevantaHistory}, {L"IBrevantaLog", &DIID_IBrevantaLog},
        {L"IBrevantaDocuments", &DIID_IBrevantaDocuments}, {L"IBrevantaDoc", &DIID_IBrevantaDoc},
        {L"IBrevantaApp", &DIID_IBrevantaApp}, {L"IBrevantaGridDoc", &DIID_IBrevantaGridDoc},
        {L"IBrevantaProperties", &DIID_IBrevantaProperties}, {L"IBrevantaColumns", &DIID_IBrevantaColumns},
        {L"IBrevantaRows", &DIID_IBrevantaRows}, {L"IBrevantaUtilities", &DIID_IBrevantaUtilities},
        {L"IBrevantaEdit", &DIID_IBrevantaEdit}, {L"Edit", &CLSID_Edit},
        {L"IBrevantaScript", &DIID_IBrevantaScript}, {L"Script", &CLSID_Script}, {L"Doc", &CLSID_Doc},
        {L"GridDoc", &CLSID_GridDoc}, {L"IBrevantaGrid", &DIID_IBrevantaGrid}, {L"Grid", &CLSID_Grid},
        {L"IBrevantaAppEvents", &DIID_IBrevantaAppEvents}, {L"Application", &CLSID_Application},
        {L"Log", &CLSID_Log}, {L"Documents", &CLSID_Documents}, {L"History", &CLSID_History},
        {L"Utility", &CLSID_Utility}, {L"Properties", &CLSID_Properties}, {L"IHost", &DIID_IHost},
        {L"Host", &CLSID_Host}, {L"Columns", &CLSID_Columns}, {L"Rows", &CLSID_Rows},
    };
    std::vector<std::wstring> entries;
    // Entries are read by index, which keeps the library's own order; the expected list depends on
    // it.
    for (UINT i = 0; i < s_pLib->GetTypeInfoCount(); ++i) {
        ITypeInfo* pInfo = nullptr;
        ASSERT_EQ(s_pLib->GetTypeInfo(i, &pInfo), S_OK);
        TYPEATTR* pAttr = nullptr;
        ASSERT_EQ(pInfo->GetTypeAttr(&pAttr), S_OK);
        std::wstring name = typeName(pInfo);
        // Indexed directly by TYPEKIND, whose values run from TKIND_ENUM at 0 to TKIND_UNION at 7.
        // The names must stay in that order: a dispatch interface is 4, a coclass 5.
        static const wchar_t* const kinds[] = {L"enum",     L"record", L"module", L"interface",
                                               L"dispatch", L"coclass", L"alias", L"union"};
        // An enumeration whose name starts with two underscores is written as "(unnamed)", so the
        // table does not depend on the rest of that name. Searching backwards from position 0 can
        // match only at the very start, which makes rfind a prefix test.
        std::wstring line = (pAttr->typekind == TKIND_ENUM && name.rfind(L"__", 0) == 0 ? L"(unnamed)" : name) +
                            L" " + kinds[pAttr->typekind] + flagsText(pAttr->wTypeFlags);
        // Only coclasses list their interfaces. For an interface type the implemented types are
        // what it inherits from, which the expected lines do not mention.
        if (pAttr->typekind == TKIND_COCLASS) line += implText(pInfo, pAttr->cImplTypes);
        auto id = ids.find(name);
        if (id != ids.end()) {
            // A differing id is reported without ending the test, so the remaining entries and the
            // final list comparison still run.
            EXPECT_TRUE(IsEqualGUID(pAttr->guid, *id->second)) << name << ": id differs from the header's";
        }
        entries.push_back(line);
        pInfo->ReleaseTypeAttr(pAttr);
        pInfo->Release();
    }
    EXPECT_EQ(entries, expected);
}

TEST_F(TypeLib, LibVerIsAnAliasOfTheVersionEnumeration)
{
    ITypeInfo* pAlias = find(L"LibVer");
    ASSERT_NE(pAlias, nullptr);
    TYPEATTR* pAttr = nullptr;
    ASSERT_EQ(pAlias->GetTypeAttr(&pAttr), S_OK);
    // hreftype shares its storage with other members of the type description and is meaningful
    // only for VT_USERDEFINED, so the kind is asserted before the reference is followed.
    ASSERT_EQ(pAttr->tdescAlias.vt, VT_USERDEFINED);
    ITypeInfo* pEnum = nullptr;
    ASSERT_EQ(pAlias->GetRefTypeInfo(pAttr->tdescAlias.hreftype, &pEnum), S_OK);
    // Handed back only after the reference has been read from it; the same variable then receives
    // the enumeration's attributes.
    pAlias->ReleaseTypeAttr(pAttr);
    ASSERT_EQ(pEnum->GetTypeAttr(&pAttr), S_OK);
    EXPECT_EQ(pAttr->typekind, TKIND_ENUM);
    std::vector<std::wstring> constants;
    // The constants of an enumeration are its variables, and lpvarValue holds the value of each.
    for (UINT i = 0; i < pAttr->cVars; ++i) {
        VARDESC* pVar = nullptr;
        ASSERT_EQ(pEnum->GetVarDesc(i, &pVar), S_OK);
        VARIANT v;
        VariantInit(&v);
        // Converting to text makes the comparison independent of the integer type in which the
        // constant is stored.
        VariantChangeType(&v, pVar->lpvarValue, 0, VT_BSTR);
        // bstrText frees the string held by v, so the variant must not be cleared afterwards; that
        // would free it a second time.
        constants.push_back(memberName(pEnum, pVar->memid) + L"=" + bstrText(V_BSTR(&v)));
        pEnum->ReleaseVarDesc(pVar);
    }
    pEnum->ReleaseTypeAttr(pAttr);
    pEnum->Release();
    pAlias->Release();
    // The constants are expected in declaration order, and their values agree with the version 3.2
    // checked in the library's attributes.
    EXPECT_EQ(constants, (std::vector<std::wstring>{L"_wVerMajor=3", L"_wVerMinor=2"}));
}

// Each interface is found by name, its members are turned into lines, and the lines are compared
// in both directions. A changed member therefore fails twice, once as lacking in its expected form
// and once as surplus in its present one.
TEST_F(TypeLib, MembersOfEveryDispatchInterface)
{
    // Every document's members, and the grid's that the grid document adds to them.
    const std::vector<std::wstring> docMembers = {
    L"0x10000 _Name prop BSTR",
    L"0x10001 Name prop BSTR",
    L"0x10002 FullName prop BSTR",
    L"0x10003 Path prop BSTR",
    L"0x10004 DocType ro BSTR",
    L"0x10005 ReadOnly prop char",
    L"0x10006 Saved ro char",
    L"0x10007 Visible prop char",
    L"0x10008 Left prop long",
    L"0x10009 Width prop long",
    L"0x1000a Top prop long",
    L"0x1000b Height prop long",
    L"0x1000c Activate method void([VARIANT])",
    L"0x1000d Close method void()",
    L"0x1000e Print method void(VARIANT,VARIANT,VARIANT)",
    L"0x1000f PrintPreview method void()",
    L"0x10010 RevertToSaved method void()",
    L"0x10011 Save method void()",
    L"0x10012 SaveAs method void(BSTR)",
    L"0x10013 Application ro IBrevantaApp*",
    };
    // These ids run from 1 to 20, while the document members start at 0x10000, so the two lists
    // can be joined in one interface without a clash. The grid interface continues with 21 and 22.
    const std::vector<std::wstring> gridMembers = {
    L"1 NumRows prop long",
    L"2 NumCols prop long",
    L"3 DataRead method char([VARIANT])",
    L"4 DataWrite method char([VARIANT])",
    L"5 Cell get VARIANT(VARIANT,long)",
    L"5 Cell put void(VARIANT,long,VARIANT)",
    L"6 CellText method BSTR(VARIANT,long)",
    L"7 CellProperties method IBrevantaProperties*(VARIANT,long)",
    L"8 Columns get IBrevantaColumns*()",
    L"9 Rows get IBrevantaRows*()",
    L"10 Refresh method void()",
    L"11 Properties ro IBrevantaProperties*",
    L"12 CurrentRow prop long",
    L"13 CurrentCol prop long",
    L"14 Sort method void(VARIANT,[VARIANT],[VARIANT],[VARIANT])",
    L"15 Group method void(VARIANT,[VARIANT],[VARIANT])",
    L"16 Join method void(BSTR,[VARIANT],[VARIANT],[VARIANT],[VARIANT],[VARIANT],[VARIANT],[VARIANT],[VARIANT])",
    L"17 LinkProperties method IBrevantaProperties*()",
    L"18 TableProperties method IBrevantaProperties*()",
    L"19 Copy method void(BSTR,[VARIANT],[VARIANT],[VARIANT],[VARIANT],[VARIANT],[VARIANT])",
    L"20 Filter method void(VARIANT,BSTR,[VARIANT],[VARIANT],[VARIANT])",
    };
    // The first list is taken by value, so the appending changes a copy and the shared lists can
    // be used again for another interface.
    auto joined = [](std::vector<std::wstring> a, const std::vector<std::wstring>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Some ids have a fixed meaning in automation and cannot be renumbered freely: 0 is the
    // default member, -4 the enumerator behind For Each loops and -5 the evaluate member. Two
    // names may stand for similar values, as _Name and Name do, but each needs its own line.
    const std::map<std::wstring, std::vector<std::wstring>> expected = {
    {L"IBrevantaHistory", {
        L"0 _Results prop IBrevantaLog*",
        L"1 Results prop IBrevantaLog*",
        L"2 Log prop IBrevantaLog*",
        L"3 Debug prop IBrevantaLog*",
        L"4 Visible prop char",
    }},
    {L"IBrevantaLog", {
        L"0 Value ro BSTR",
        L"1 LogFilename prop BSTR",
        L"2 rgbTextColor prop long",
        L"3 rgbTextBackColor prop long",
        L"4 bTimeStamp prop char",
        L"5 Clear method void()",
        L"6 Prompt method void(BSTR,[VARIANT])",
        L"7 Activate method void()",
        L"8 EnableLogFile method void(VARIANT_BOOL)",
    }},
    {L"IBrevantaDocuments", {
        L"0 Item get IDispatch*(VARIANT)",
        L"1 Count prop long",
        L"2 New method IBrevantaDoc*([VARIANT],[VARIANT],[VARIANT],[VARIANT],[VARIANT],[VARIANT])",
        L"3 Close method void([VARIANT])",
        L"4 Open method IBrevantaDoc*(BSTR,[VARIANT],[VARIANT],[VARIANT])",
        L"5 Use method IBrevantaGridDoc*(BSTR,[VARIANT],[VARIANT])",
        L"-4 _NewEnum get restricted IUnknown*()",
        L"-5 Evaluate get restricted IDispatch*(VARIANT)",
    }},
    {L"IBrevantaDoc", docMembers},
    {L"IBrevantaApp", {
        L"0 _Name prop BSTR",
        L"1 TimerInterval prop long",
        L"2 Version prop BSTR",
        L"3 Visible prop char",
        L"4 Documents prop IBrevantaDocuments*",
        L"5 ActiveDocument prop IBrevantaDoc*",
        L"6 DefaultFilePath prop BSTR",
        L"7 FullName prop BSTR",
        L"8 Path prop BSTR",
        L"9 Name prop BSTR",
        L"10 StatusBar prop BSTR",
        L"11 Left prop long",
        L"12 Width prop long",
        L"13 Top prop long",
        L"14 Height prop long",
        L"15 History prop IBrevantaHistory*",
        L"16 ActiveGridDocument prop IBrevantaGridDoc*",
        L"17 ShowWindow method char(long)",
        L"18 Sleep method void(long)",
        L"19 Quit method void([VARIANT])",
        L"20 Caption prop BSTR",
        L"21 Utility ro IBrevantaUtilities*",
        L"22 Flash method void()",
        L"23 Agent method VARIANT(BSTR,BSTR,[VARIANT],[VARIANT])",
    }},
    {L"IBrevantaProperties", {
        L"0 Value get VARIANT(short)",
        L"0 Value put void(short,VARIANT)",
        L"1 Item get VARIANT(long)",
        L"2 Count prop long",
        L"3 AddItem method void(VARIANT)",
        L"4 RemoveItem method void(long)",
        L"5 String method BSTR([VARIANT])",
        L"6 Remove method void(short)",
        L"-4 _NewEnum get restricted IUnknown*()",
    }},
    {L"IBrevantaColumns", {
        L"0 Item get IBrevantaProperties*(VARIANT)",
        L"1 Count prop long",
        L"2 Add method void(IBrevantaProperties*,[VARIANT])",
        L"3 Remove method void(VARIANT)",
        L"4 Assign method void(VARIANT,IBrevantaProperties*)",
        L"5 Exchange method void(VARIANT,VARIANT)",
        L"-4 _NewEnum get restricted IUnknown*()",
    }},
    {L"IBrevantaRows", {
        L"0 Item get IBrevantaProperties*(long)",
        L"1 Count prop long",
        L"2 Add method void(IBrevantaProperties*,[VARIANT])",
        L"3 Remove method void(long)",
        L"4 Assign method void(long,IBrevantaProperties*)",
        L"5 Exchange method void(long,long)",
        L"-4 _NewEnum get restricted IUnknown*()",
    }},
    {L"IBrevantaUtilities", {
        L"1 Properties method IBrevantaProperties*()",
        L"2 Sbin method BSTR(BSTR)",
        L"3 SbinConv method BSTR(BSTR)",
        L"4 Clipboard prop BSTR",
    }},
    {L"IBrevantaEdit", {
        L"0 _Value prop BSTR",
        L"1 Value prop BSTR",
    }},
    {L"IBrevantaScript", {
        L"1 Value prop BSTR",
    }},
    {L"IBrevantaGrid", joined(gridMembers, {
        L"21 Selected prop BSTR",
        L"22 Document ro IBrevantaGridDoc*",
    })},
    {L"IBrevantaAppEvents", {
        L"1 Exit method void()",
        L"2 Timer method void()",
        L"3 Load method void()",
    }},
    {L"IHost", {
        L"0 Name ro BSTR",
        L"1 Application ro IBrevantaApp*",
        L"2 Arguments ro IBrevantaProperties*",
        L"3 FullName ro BSTR",
        L"4 Path ro BSTR",
        L"5 ScriptName ro BSTR",
        L"6 ScriptFullName ro BSTR",
        L"7 Version ro BSTR",
        L"8 BuildVersion ro BSTR",
        L"9 Interactive ro char",
        L"10 Timeout prop long",
        L"11 CreateObject method IDispatch*(BSTR,[VARIANT])",
        L"12 DisconnectObject method void(IDispatch*)",
        L"13 ConnectObject method void(IDispatch*,BSTR)",
        L"14 Echo method void(VARIANT)",
        L"15 GetObject method IDispatch*(BSTR,[VARIANT],[VARIANT])",
        L"16 Quit method void([VARIANT])",
        L"17 Sleep method void(long)",
    }},
    {L"IBrevantaGridDoc", joined(docMembers, gridMembers)},
    };
    for (const auto& [name, lines] : expected) {
        ITypeInfo* pInfo = find(name);
        // Ends the test at the first interface that is not found, since there would be nothing to
        // read members from.
        ASSERT_NE(pInfo, nullptr) << name;
        std::vector<std::wstring> want = lines;
        std::sort(want.begin(), want.end());
        std::vector<std::wstring> have = members(pInfo);
        pInfo->Release();
        // Checking line by line names the exact member in the message instead of printing two long
        // lists. The second loop is needed to notice members that the table does not have.
        for (const auto& line : want)
            EXPECT_TRUE(std::count(have.begin(), have.end(), line)) << name << " lacks: " << testing::PrintToString(line);
        for (const auto& line : have)
            EXPECT_TRUE(std::count(want.begin(), want.end(), line)) << name << " has more: " << testing::PrintToString(line);
    }
}

// Help strings of properties, accessors, methods and a coclass, as clients' member lists show them.
TEST_F(TypeLib, HelpStrings)
{
    // MEMBERID_NIL stands for the help string of the type itself, as for Log. An empty text means
    // that no help string is expected, and it is checked like the others, so adding one to the
    // library fails here.
    const struct {
        const wchar_t* type;
        MEMBERID id;
        const wchar_t* text;
    } cases[] = {
        {L"IBrevantaApp", 1, L"Specifies the timer value, in milliseconds."},
        {L"IBrevantaApp", 17, L"True if the Application was previously visible.  False if the Application was previously hidden."},
        {L"IBrevantaApp", 18, L"Delay for nmsDuration milliseconds unless interrupted by the mouse or keyboard."},
        {L"IBrevantaApp", 2, L""},
        {L"IBrevantaUtilities", 1, L"Provides an empty property object"},
        {L"IBrevantaUtilities", 2, L"Convert to SBin"},
        {L"IBrevantaUtilities", 3, L"Convert from SBin"},
        {L"IBrevantaUtilities", 4, L""},
        {L"IBrevantaGrid", 21, L"Document name or '*' for Active."},
        {L"IBrevantaGrid", 22, L""},
        {L"IBrevantaProperties", 0, L"Property value"},
        {L"IBrevantaProperties", 1, L"Indexed value"},
        {L"IBrevantaProperties", 3, L"Adds an indexed value"},
        {L"IBrevantaProperties", 4, L"Remove an indexed value"},
        {L"IBrevantaProperties", 5, L"Values in a delimited string.  Default delimiter is VbCr"},
        {L"IBrevantaProperties", 6, L"Remove property"},
        {L"IHost", 0, L"Friendly host name"},
        {L"IHost", 1, L""},
        {L"IHost", 2, L"Parameters collection"},
        {L"IHost", 3, L"Full path to the host executable"},
        {L"IHost", 4, L"Name of the directory where host executable resides"},
        {L"IHost", 5, L"File name of the script being run by the script host"},
        {L"IHost", 6, L"File name of the script being run by the script host"},
        {L"IHost", 7, L"A version string for the script host"},
        {L"IHost", 8, L""},
        {L"IHost", 11, L"Creates an object and establishes its event handling"},
        {L"IHost", 12, L"Disconnects a connected object's event sources"},
        {L"IHost", 13, L"Connects the object's event sources to functions with a given prefix"},
        {L"IHost", 14, L"Prints in the results window and a MsgBox if Interactive"},
        {L"IHost", 15, L"Retrieves an Automation object from a file"},
        {L"IHost", 16, L"Quits execution with a specified error code"},
        {L"IHost", 17, L"Suspends script execution for a specified length of time (in milliseconds), then continues execution"},
        {L"Log", MEMBERID_NIL, L"History window page."},
        {L"Application", MEMBERID_NIL, L""},
    };
    for (const auto& c : cases) {
        ITypeInfo* pInfo = find(c.type);
        ASSERT_NE(pInfo, nullptr) << c.type;
        BSTR doc = nullptr;
        // A member without a help string must still answer S_OK; doc then stays null and bstrText
        // turns it into the empty text of the table.
        EXPECT_EQ(pInfo->GetDocumentation(c.id, nullptr, &doc, nullptr, nullptr), S_OK) << c.type << " " << c.id;
        EXPECT_EQ(bstrText(doc), c.text) << c.type << " " << c.id;
        pInfo->Release();
    }
}

// Clients find the application's event interface through the class information of its coclass.
TEST_F(TypeLib, ApplicationEventsAreTheDefaultSource)
{
    ITypeInfo* pClass = nullptr;
    ASSERT_EQ(s_pLib->GetTypeInfoOfGuid(CLSID_Application, &pClass), S_OK);
    TYPEATTR* pAttr = nullptr;
    ASSERT_EQ(pClass->GetTypeAttr(&pAttr), S_OK);
    // Stays null unless a matching interface is found, so a missing event source fails the
    // comparison after the loop.
    GUID source = GUID_NULL;
    for (UINT i = 0; i < pAttr->cImplTypes; ++i) {
        INT flags = 0;
        HREFTYPE ref = 0;
        ITypeInfo* pImpl = nullptr;
        ASSERT_EQ(pClass->GetImplTypeFlags(i, &flags), S_OK);
        ASSERT_EQ(pClass->GetRefTypeOfImplType(i, &ref), S_OK);
        ASSERT_EQ(pClass->GetRefTypeInfo(ref, &pImpl), S_OK);
        TYPEATTR* pImplAttr = nullptr;
        ASSERT_EQ(pImpl->GetTypeAttr(&pImplAttr), S_OK);
        // The flags must be exactly these two. The main interface has only the default flag, value
        // 1, and is passed over; the event interface has 1 and 2 together, value 3, and its id is
        // kept.
        if (flags == (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) source = pImplAttr->guid;
        pImpl->ReleaseTypeAttr(pImplAttr);
        pImpl->Release();
    }
    pClass->ReleaseTypeAttr(pAttr);
    pClass->Release();
    EXPECT_TRUE(IsEqualGUID(source, DIID_IBrevantaAppEvents));

    // The events are methods without arguments with ids 1 to 3; names resolve case-insensitively.
    ITypeInfo* pEvents = nullptr;
    ASSERT_EQ(s_pLib->GetTypeInfoOfGuid(DIID_IBrevantaAppEvents, &pEvents), S_OK);
    // Two of the spellings differ in case from the library's Exit and Timer. Their positions
    // matter, since the loop expects id 1 for the first, 2 for the second and 3 for the third.
    const wchar_t* names[] = {L"exit", L"TIMER", L"Load"};
    for (int i = 0; i < 3; ++i) {
        // GetIDsOfNames takes pointers to non-const text although the names are input only, so the
        // cast is needed to pass literals.
        LPOLESTR name = const_cast<LPOLESTR>(names[i]);
        // Starting from MEMBERID_NIL, which is -1, keeps a failed lookup from looking like one of
        // the expected ids.
        MEMBERID id = MEMBERID_NIL;
        EXPECT_EQ(pEvents->GetIDsOfNames(&name, 1, &id), S_OK) << names[i];
        EXPECT_EQ(id, i + 1) << names[i];
    }
    pEvents->Release();
}

} // namespace
