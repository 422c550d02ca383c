// The records of what scripts reach of objects: events, methods and properties read from a type
// library this program carries (ShapeTypes.idl) and from the platform's stdole2, at the level of an
// interface, a coclass and a live object (with one, several or no class descriptions).
#include "QSTypeInfo.h"

#include "ShapeTypes_ids.h"
#include "TestObject.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// The enumeration and the alias of a long in ShapeTypes.idl.
const GUID kShapeKind = {0x3daae0a6, 0xef34, 0x4cce, {0x8d, 0xd2, 0xec, 0x9c, 0x01, 0x45, 0xcb, 0xbb}};
const GUID kColour = {0xff12ed64, 0x4ec2, 0x4d5e, {0x91, 0x0c, 0x90, 0xd4, 0xc5, 0xb3, 0xcb, 0x6b}};

std::string utf8(const CString& s)
{
    return std::string(CW2A(s, CP_UTF8));
}

// A reference that is released at the end of the scope.
template <class T>
struct Ref {
    T* p = nullptr;
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref()
    {
        if (p)
            p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    operator T*() const { return p; }
};

// An argument as "name:vt[:byref][:opt]".
std::string argText(const QSARGINFO& arg)
{
    std::string s = utf8(arg.sName) + ":" + std::to_string(arg.vt);
    if (!arg.bByVal)
        s += ":byref";
    if (arg.bOptional)
        s += ":opt";
    return s;
}

std::string argsText(const CQSARGINFOArray& args)
{
    std::string s;
    for (const QSARGINFO& arg : args)
    {
        if (!s.empty())
            s += ",";
        s += argText(arg);
    }
    return s;
}

std::map<std::string, QSPROPERTYINFO> byName(const CQSPROPERTYINFOArray& properties)
{
    std::map<std::string, QSPROPERTYINFO> out;
    for (const QSPROPERTYINFO& p : properties)
        out[utf8(p.sName)] = p;
    return out;
}

class TypeInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_EQ(scripttest::loadOwnTypeLib(&m_lib), S_OK);
        ASSERT_EQ(m_lib->GetTypeInfoOfGuid(CLSID_Shape, &m_shape), S_OK);
        ASSERT_EQ(m_lib->GetTypeInfoOfGuid(CLSID_Data, &m_data), S_OK);
        ASSERT_EQ(m_lib->GetTypeInfoOfGuid(IID_IShape, &m_shapeDispatch), S_OK);
        HREFTYPE vtable = 0;
        ASSERT_EQ(m_shapeDispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtable), S_OK);
        ASSERT_EQ(m_shapeDispatch->GetRefTypeInfo(vtable, &m_shapeVtable), S_OK);
    }
    void TearDown() override
    {
        for (ITypeInfo** p : {&m_shape, &m_data, &m_shapeDispatch, &m_shapeVtable})
            if (*p) {
                (*p)->Release();
                *p = nullptr;
            }
        if (m_lib)
            m_lib->Release();
        m_lib = nullptr;
        CoUninitialize();
    }

    // One field of the type's attributes, read and handed back at once.
    template <class T>
    static T attrOf(ITypeInfo* p, T TYPEATTR::*field)
    {
        TYPEATTR* attr = nullptr;
        p->GetTypeAttr(&attr);
        T value = attr->*field;
        p->ReleaseTypeAttr(attr);
        return value;
    }
    static TYPEKIND kindOf(ITypeInfo* p) { return attrOf(p, &TYPEATTR::typekind); }
    static GUID guidOf(ITypeInfo* p) { return attrOf(p, &TYPEATTR::guid); }

    ITypeLib* m_lib = nullptr;
    ITypeInfo* m_shape = nullptr;         // coclass Shape
    ITypeInfo* m_data = nullptr;          // coclass Data
    ITypeInfo* m_shapeDispatch = nullptr; // IShape as scripts call it
    ITypeInfo* m_shapeVtable = nullptr;   // IShape's own vtable part
};

TEST_F(TypeInfoTest, EventsOfTheSourceInterface)
{
    CQSEVENTINFOArray events;
    ASSERT_EQ(GetCoclassEvents(m_shape, events), S_OK);
    std::vector<std::string> got;
    for (const QSEVENTINFO& e : events)
        got.push_back(std::to_string(e.memid) + " " + utf8(e.sName) + "(" + argsText(e.aArgs) + ")");
    // The hidden event is skipped, the restricted one listed; a by-reference VARIANT and an
    // enumeration argument resolved.
    EXPECT_EQ(got, (std::vector<std::string>{"1 Moved(X:3,Y:3)", "3 Internal(Sender:9)",
                                             "4 Changed(Value:12:byref,Kind:3)"}));
    ASSERT_EQ(events.GetSize(), 3);
    EXPECT_TRUE(IsEqualGUID(events[2].aArgs[1].guidType, kShapeKind));
    EXPECT_TRUE(IsEqualGUID(events[2].aArgs[0].guidType, GUID_NULL));

    // A filter keeps the first match only, case-blind unless asked.
    CQSEVENTINFOArray one;
    EXPECT_EQ(GetCoclassEvents(m_shape, one, L"changed"), S_OK);
    ASSERT_EQ(one.GetSize(), 1);
    EXPECT_EQ(utf8(one[0].sName), "Changed");
    one.RemoveAll();
    EXPECT_EQ(GetCoclassEvents(m_shape, one, L"changed", TRUE), S_OK);
    EXPECT_EQ(one.GetSize(), 0);

    // A coclass without a source interface.
    CQSEVENTINFOArray none;
    EXPECT_EQ(GetCoclassEvents(m_data, none), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_TRUE(CoclassHasEvents(m_shape));
    EXPECT_FALSE(CoclassHasEvents(m_data));
}

TEST_F(TypeInfoTest, MethodsOfTheDispatchAndVtableParts)
{
    for (ITypeInfo* info : {m_shapeDispatch, m_shapeVtable}) {
        SCOPED_TRACE(kindOf(info) == TKIND_INTERFACE ? "vtable part" : "dispatch part");
        CQSMETHODINFOArray methods;
        ASSERT_EQ(GetTypeInfoMethods(info, methods), S_OK);
        std::vector<std::string> got;
        for (const QSMETHODINFO& m : methods)
            got.push_back(std::to_string(m.memid) + " " + utf8(m.sName) + "(" + argsText(m.aArgs) + ") " +
                          std::to_string(m.vtReturn));
        // Property accessors, the hidden, the restricted and the "_" methods are left out; the
        // result comes through the return value and is no argument; an optional VARIANT and
        // default values are optional; aliases resolve to an enumeration and to a long.
        EXPECT_EQ(got, (std::vector<std::string>{"20 Move(X:3,Y:3,Animate:12:opt) 11", "21 Clear() 24",
                                                 "24 Clone() 9", "25 Scale(Factor:5,Steps:3:opt,Delay:3:opt) 24",
                                                 "26 SetKind(Kind:3,Colour:3) 24"}));
        ASSERT_EQ(methods.GetSize(), 5);
        EXPECT_EQ(utf8(methods[0].sDescription), "Moves the shape");
        EXPECT_EQ(methods[0].dwHelpContext, 120u);
        EXPECT_TRUE(IsEqualGUID(methods[2].guidReturn, IID_IShape));
        // An alias of an enumeration names the enumeration; an alias of a long names itself.
        EXPECT_TRUE(IsEqualGUID(methods[4].aArgs[0].guidType, kShapeKind));
        EXPECT_TRUE(IsEqualGUID(methods[4].aArgs[1].guidType, kColour));
    }

    // Filters, and the coclass level on the default interface.
    CQSMETHODINFOArray methods;
    EXPECT_EQ(GetCoclassMethods(m_shape, methods, L"CLONE"), S_OK);
    ASSERT_EQ(methods.GetSize(), 1);
    EXPECT_EQ(methods[0].memid, 24);
    EXPECT_EQ(GetCoclassMethods(m_data, methods), S_OK);
    EXPECT_EQ(utf8(methods[methods.GetSize() - 1].sName), "Reset");

    EXPECT_EQ(CoclassIsMethod(m_shape, 20), S_OK);
    EXPECT_EQ(CoclassIsMethod(m_shape, 1), S_FALSE);  // a property
    EXPECT_EQ(CoclassIsMethod(m_shape, 6), S_FALSE);  // restricted
    EXPECT_EQ(CoclassIsMethod(m_shape, 99), S_FALSE); // none
}

TEST_F(TypeInfoTest, PropertiesWithTheirAccess)
{
    CQSPROPERTYINFOArray properties;
    ASSERT_EQ(GetCoclassProperties(m_shape, properties, nullptr, FALSE, TRUE), S_OK);
    auto p = byName(properties);
    std::vector<std::string> names;
    for (const QSPROPERTYINFO& each : properties)
        names.push_back(utf8(each.sName));
    // One record per member id; the hidden property listed, the restricted one not.
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "Area", "Width", "Kind", "Tag", "Point", "Parent", "Fill",
                                               "Picture"}));
    struct Expected {
        const char* name;
        VARTYPE vt;
        DWORD access;
        const char* args;
    };
    const Expected expected[] = {
        {"Name", VT_BSTR, 3, ""},          {"Area", VT_R8, 2, ""},
        // A put accessor first: its value parameter gives type and arguments (the platform names no
        // put accessor's value parameter).
        {"Width", VT_I4, 3, ":3"},
        {"Kind", VT_I4, 3, ""},            {"Tag", VT_VARIANT, 2, ""},
        {"Point", VT_I4, 2, "Index:3"},    {"Parent", VT_DISPATCH, 2, ""},
        {"Fill", VT_I4, 2, ""},            {"Picture", VT_DISPATCH, 0, ":9"}, // by reference adds nothing
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        ASSERT_EQ(p.count(e.name), 1u);
        EXPECT_EQ(p[e.name].vt, e.vt);
        EXPECT_EQ(p[e.name].dwAccess, e.access);
        EXPECT_EQ(argsText(p[e.name].aArgs), e.args);
    }
    EXPECT_EQ(utf8(p["Name"].sDescription), "Name of the shape");
    EXPECT_EQ(p["Name"].dwHelpContext, 101u);
    EXPECT_TRUE(IsEqualGUID(p["Parent"].guidType, IID_IShape));
    EXPECT_TRUE(IsEqualGUID(p["Fill"].guidType, kColour));
    EXPECT_TRUE(IsEqualGUID(p["Kind"].guidType, kShapeKind));

    // The enumeration's constants, collected only when asked for.
    std::vector<std::string> constants;
    for (const QSPROPENUMINFO& c : p["Kind"].aEnumValues)
        constants.push_back(utf8(c.sName) + "=" + std::to_string(V_I4(&c.varValue)));
    EXPECT_EQ(constants, (std::vector<std::string>{"skNone=0", "skLine=1", "skArc=5"}));
    CQSPROPERTYINFOArray plain;
    ASSERT_EQ(GetCoclassProperties(m_shape, plain, L"kind"), S_OK);
    ASSERT_EQ(plain.GetSize(), 1);
    EXPECT_EQ(plain[0].vt, VT_I4);
    EXPECT_EQ(plain[0].aEnumValues.GetSize(), 0);
    EXPECT_TRUE(IsEqualGUID(plain[0].guidType, p["Kind"].guidType));

    // Data members of a dispinterface: assignable; a "_" name left out.
    CQSPROPERTYINFOArray data;
    ASSERT_EQ(GetCoclassProperties(m_data, data, nullptr, FALSE, TRUE), S_OK);
    auto d = byName(data);
    EXPECT_EQ(data.GetSize(), 3);
    EXPECT_EQ(d.count("_Internal"), 0u);
    EXPECT_EQ(d["Count"].vt, VT_I4);
    EXPECT_EQ(d["Count"].dwAccess, 1u);
    EXPECT_EQ(d["Kind"].aEnumValues.GetSize(), 3);
    EXPECT_EQ(d["Shape"].vt, VT_DISPATCH);

    // Records copy by value, the constants' values included.
    QSPROPERTYINFO copy;
    {
        CQSPROPERTYINFOArray temporary;
        GetCoclassProperties(m_shape, temporary, L"Kind", FALSE, TRUE);
        copy = temporary[0];
    }
    ASSERT_EQ(copy.aEnumValues.GetSize(), 3);
    EXPECT_EQ(V_I4(&copy.aEnumValues[2].varValue), 5);
}

TEST_F(TypeInfoTest, MemberTypesHelpAndCoclasses)
{
    Ref<ITypeInfo> type;
    EXPECT_EQ(GetCoclassMemberType(m_shape, L"parent", &type), S_OK);
    ASSERT_NE(type.p, nullptr);
    EXPECT_TRUE(IsEqualGUID(guidOf(type), IID_IShape));
    Ref<ITypeInfo> cloned;
    EXPECT_EQ(GetCoclassMemberType(m_shape, L"Clone", &cloned), S_OK);
    Ref<ITypeInfo> none;
    EXPECT_EQ(GetCoclassMemberType(m_shape, L"Name", &none), S_FALSE); // a string
    EXPECT_EQ(GetCoclassMemberType(m_shape, L"parent", &none, TRUE), S_FALSE);
    EXPECT_EQ(none.p, nullptr);
    Ref<ITypeInfo> member;
    EXPECT_EQ(GetCoclassMemberType(m_data, L"Shape", &member), S_OK); // a data member
    Ref<ITypeInfo> enumType;
    EXPECT_EQ(GetCoclassMemberType(m_data, L"Kind", &enumType), S_OK);
    EXPECT_EQ(kindOf(enumType), TKIND_ENUM);

    CString file;
    DWORD context = 0;
    EXPECT_EQ(GetCoclassHelpFile(m_shape, file, context), S_OK);
    EXPECT_NE(file.Find(L"shapes.chm"), -1) << utf8(file);
    EXPECT_EQ(context, 7u);

    Ref<ITypeInfo> found;
    EXPECT_EQ(FindCoclass(m_lib, L"shape", &found), S_OK);
    EXPECT_TRUE(IsEqualGUID(guidOf(found), CLSID_Shape));
    Ref<ITypeInfo> missing;
    EXPECT_EQ(FindCoclass(m_lib, L"shape", &missing, TRUE), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(FindCoclass(m_lib, L"IShape", &missing), TYPE_E_ELEMENTNOTFOUND); // not a coclass
    CStringArray names;
    names.Add(L"kept"); // appended to
    ASSERT_EQ(ListCoclasses(m_lib, names), S_OK);
    ASSERT_EQ(names.GetSize(), 3);
    EXPECT_EQ(utf8(names[1]), "Shape");
    EXPECT_EQ(utf8(names[2]), "Data");

    Ref<ITypeInfo> dispatchPart;
    EXPECT_EQ(GetDefaultInterface(m_shape, &dispatchPart, FALSE), S_OK);
    EXPECT_EQ(kindOf(dispatchPart), TKIND_DISPATCH);
    Ref<ITypeInfo> noSource;
    EXPECT_EQ(GetDefaultInterface(m_data, &noSource, TRUE), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(TypeInfoTest, PlatformLibrary)
{
    Ref<ITypeLib> stdole;
    ASSERT_EQ(LoadTypeLibEx(L"stdole2.tlb", REGKIND_NONE, &stdole), S_OK);
    Ref<ITypeInfo> font;
    ASSERT_EQ(FindCoclass(stdole, L"StdFont", &font), S_OK);
    CQSPROPERTYINFOArray properties;
    ASSERT_EQ(GetCoclassProperties(font, properties), S_OK);
    auto p = byName(properties);
    EXPECT_EQ(p["Name"].vt, VT_BSTR);
    EXPECT_EQ(p["Size"].vt, VT_CY);
    EXPECT_EQ(p["Bold"].vt, VT_BOOL);

    EXPECT_EQ(ViewTypeLib(nullptr), E_POINTER);
    EXPECT_EQ(ViewTypeInfo(nullptr), E_POINTER);
    // This prefix has no viewer component: the failure comes back, never success.
    EXPECT_TRUE(FAILED(ViewTypeLib(stdole)));
}

// ---------------------------------------------------------------------------------------------
// Live objects

using scripttest::TestObject;

TEST_F(TypeInfoTest, ObjectWithOnlyIDispatchHasMembersButNoEvents)
{
    TestObject object(m_shapeDispatch, {}, false);
    EXPECT_EQ(GetClassInfoCount(object.unknown()), 0);
    CQSMETHODINFOArray methods;
    EXPECT_EQ(GetObjectMethods(object.unknown(), methods), S_OK);
    EXPECT_EQ(methods.GetSize(), 5);
    CQSPROPERTYINFOArray properties;
    EXPECT_EQ(GetObjectProperties(object.unknown(), properties), S_OK);
    EXPECT_EQ(properties.GetSize(), 9);
    CQSEVENTINFOArray events;
    EXPECT_EQ(GetObjectEvents(object.unknown(), events), E_NOINTERFACE);
    EXPECT_FALSE(ObjectHasEvents(object.unknown()));
    EXPECT_EQ(ObjectIsMethod(object.unknown(), 21), S_OK);
    Ref<ITypeInfo> parent;
    EXPECT_EQ(GetObjectMemberType(object.unknown(), L"Parent", &parent), S_OK);
    EXPECT_EQ(object.m_refs, 1u);
}

TEST_F(TypeInfoTest, ObjectWithOneClassDescription)
{
    TestObject object(m_shapeDispatch, {m_shape}, false);
    EXPECT_EQ(GetClassInfoCount(object.unknown()), 1);
    Ref<ITypeInfo> coclass;
    ASSERT_EQ(GetClassTypeInfo(object.unknown(), &coclass, 0), S_OK);
    EXPECT_TRUE(IsEqualGUID(guidOf(coclass), CLSID_Shape));
    CQSEVENTINFOArray events;
    EXPECT_EQ(GetObjectEvents(object.unknown(), events, L"Moved"), S_OK);
    ASSERT_EQ(events.GetSize(), 1);
    EXPECT_EQ(argsText(events[0].aArgs), "X:3,Y:3");
    EXPECT_TRUE(ObjectHasEvents(object.unknown()));
    CString file;
    DWORD context = 0;
    EXPECT_EQ(GetObjectHelpFile(object.unknown(), file, context), S_OK);
    EXPECT_EQ(context, 7u);
    EXPECT_EQ(object.m_refs, 1u);
}

TEST_F(TypeInfoTest, ObjectWithSeveralClassDescriptions)
{
    // Data has no events and no Parent; Shape has both.
    TestObject object(m_shapeDispatch, {m_data, m_shape}, true);
    EXPECT_EQ(GetClassInfoCount(object.unknown()), 2);
    CQSEVENTINFOArray events;
    EXPECT_EQ(GetObjectEvents(object.unknown(), events), S_OK);
    EXPECT_EQ(events.GetSize(), 3);
    EXPECT_TRUE(ObjectHasEvents(object.unknown()));
    CQSMETHODINFOArray methods;
    EXPECT_EQ(GetObjectMethods(object.unknown(), methods), S_OK);
    ASSERT_EQ(methods.GetSize(), 6); // Reset, then the shape's five
    EXPECT_EQ(utf8(methods[0].sName), "Reset");
    Ref<ITypeInfo> parent;
    EXPECT_EQ(GetObjectMemberType(object.unknown(), L"Parent", &parent), S_OK);
    EXPECT_TRUE(IsEqualGUID(guidOf(parent), IID_IShape));
    // A method of the first description stays a method although the second lacks it.
    EXPECT_EQ(ObjectIsMethod(object.unknown(), 10), S_OK);
    EXPECT_EQ(ObjectIsMethod(object.unknown(), 20), S_OK);
    EXPECT_EQ(ObjectIsMethod(object.unknown(), 99), S_FALSE);
    EXPECT_EQ(object.m_refs, 1u);
}

} // namespace
