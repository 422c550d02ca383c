// COleDispatchDriver against a recording IDispatch: what InvokeHelper hands to Invoke (order,
// types, by-reference arguments, the property-put argument), how results come back, and how a
// failing call is thrown.
#include <gtest/gtest.h>
#include "kvafx.h"

#include <functional>
#include <vector>

namespace {

// Keeps a copy of each call's arguments (in the caller's order) and answers with a set result.
class Recorder final : public IDispatch {
public:
    // The recorded copies own strings and references, which nothing else would free.
    ~Recorder() { clearCalls(); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    // Only counts and never deletes, because the tests keep the recorder on the stack. The count
    // starts at 1 for the test itself.
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override { *pctinfo = 0; return S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                        UINT*) override
    {
        // Only the latest call is kept, so the tests check args before they make the next one.
        clearCalls();
        lastId = id;
        lastFlags = flags;
        namedPut = params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
        // Invoke receives the last argument first, so walking down restores the caller's order:
        // with 7 arguments rgvarg[6] becomes args[0]. Testing before the decrement ends the loop
        // after index 0 although i is unsigned.
        for (UINT i = params->cArgs; i-- > 0;) {
            VARIANT copy;
            VariantInit(&copy);
            // VariantCopy duplicates strings and adds a reference to objects, so args can still be
            // read after the caller has cleared its own arguments.
            VariantCopy(&copy, &params->rgvarg[i]);
            args.push_back(copy);
        }
        // The hook gets the original arguments, not the copies, so what it writes through
        // by-reference ones reaches the caller's variables.
        if (onInvoke) onInvoke(params);
        if (answer == DISP_E_EXCEPTION && info) {
            // EXCEPINFO carries either wCode or scode, the other being zero: a code of 65210
            // forces scode to 0, a code of 0 lets excepScode through.
            info->wCode = excepCode;
            info->scode = excepCode ? 0 : excepScode;
            // Allocated anew for each failing call, since the caller of Invoke takes over the
            // strings and frees them.
            info->bstrDescription = SysAllocString(L"Index out of range");
            info->bstrSource = SysAllocString(L"Recorder");
        }
        if (SUCCEEDED(answer) && result) VariantCopy(result, &value);
        return answer;
    }

    void clearCalls()
    {
        for (VARIANT& v : args) VariantClear(&v);
        args.clear();
    }

    ULONG refs = 1;
    DISPID lastId = 0;
    WORD lastFlags = 0;
    bool namedPut = false;
    std::vector<VARIANT> args;
    std::function<void(DISPPARAMS*)> onInvoke;
    HRESULT answer = S_OK;
    WORD excepCode = 0;
    SCODE excepScode = 0;
    // Zeroed, which makes it VT_EMPTY. The recorder never clears it, so a test that stores a
    // string here must do so.
    VARIANT value{};
};

TEST(DispatchDriver, ArgumentsArriveInOrderWithTheirTypes)
{
    Recorder rec;
    // FALSE leaves the recorder's reference with the test; the driver won't release it when it
    // goes.
    COleDispatchDriver driver(&rec, FALSE);
    // The VTS_ literals join into one zero-terminated string with a byte for each argument, and
    // must match the variable arguments in order and type.
    static const BYTE params[] = VTS_I2 VTS_I4 VTS_R8 VTS_BSTR VTS_BOOL VTS_DISPATCH VTS_VARIANT;
    VARIANT optional;
    V_VT(&optional) = VT_ERROR;
    V_ERROR(&optional) = DISP_E_PARAMNOTFOUND;
    // The short reaches the variable arguments as an int and has to be narrowed again to VT_I2;
    // 70000 needs more than 16 bits, so a shortened long would show.
    driver.InvokeHelper(7, DISPATCH_METHOD, VT_EMPTY, nullptr, params, (short)-3, 70000L, 2.5, L"text", TRUE,
                        static_cast<IDispatch*>(&rec), &optional);

    EXPECT_EQ(rec.lastId, 7);
    EXPECT_EQ(rec.lastFlags, DISPATCH_METHOD);
    EXPECT_FALSE(rec.namedPut);
    ASSERT_EQ(rec.args.size(), 7u);
    EXPECT_EQ(V_VT(&rec.args[0]), VT_I2);
    EXPECT_EQ(V_I2(&rec.args[0]), -3);
    EXPECT_EQ(V_I4(&rec.args[1]), 70000);
    EXPECT_EQ(V_R8(&rec.args[2]), 2.5);
    EXPECT_STREQ(V_BSTR(&rec.args[3]), L"text");
    EXPECT_EQ(V_VT(&rec.args[4]), VT_BOOL);
    // TRUE is 1 but VARIANT_TRUE is -1, so the value has to be translated, not just copied.
    EXPECT_EQ(V_BOOL(&rec.args[4]), VARIANT_TRUE);
    EXPECT_EQ(V_DISPATCH(&rec.args[5]), static_cast<IDispatch*>(&rec));
    EXPECT_EQ(V_VT(&rec.args[6]), VT_ERROR); // a missing optional argument travels as it is
    // The copy of the VT_DISPATCH argument holds a reference to the recorder itself, which must go
    // before the count is compared with 1.
    rec.clearCalls();
    EXPECT_EQ(rec.refs, 1u); // the driver neither kept nor dropped a reference of the argument
}

TEST(DispatchDriver, ByReferenceArgumentsAreWrittenBack)
{
    Recorder rec;
    rec.onInvoke = [](DISPPARAMS* p) {
        // rgvarg is last-first: [1] is the long, [0] the string.
        *V_I4REF(&p->rgvarg[1]) += 1;
        // A by-reference string belongs to the variable it sits in, so the old one is freed before
        // its pointer is overwritten.
        SysFreeString(*V_BSTRREF(&p->rgvarg[0]));
        *V_BSTRREF(&p->rgvarg[0]) = SysAllocString(L"changed");
    };
    COleDispatchDriver driver(&rec, FALSE);
    static const BYTE params[] = VTS_PI4 VTS_PBSTR;
    long count = 41;
    BSTR text = SysAllocString(L"before");
    driver.InvokeHelper(3, DISPATCH_METHOD, VT_EMPTY, nullptr, params, &count, &text);
    EXPECT_EQ(count, 42);
    EXPECT_STREQ(text, L"changed");
    // Frees the replacement; the string allocated above was already freed in the hook.
    SysFreeString(text);
}

TEST(DispatchDriver, PropertiesPutWithTheNamedArgumentAndGetConverted)
{
    Recorder rec;
    COleDispatchDriver driver(&rec, FALSE);
    driver.SetProperty(5, VT_BSTR, L"Plan");
    EXPECT_EQ(rec.lastFlags, DISPATCH_PROPERTYPUT);
    EXPECT_TRUE(rec.namedPut);
    ASSERT_EQ(rec.args.size(), 1u);
    EXPECT_STREQ(V_BSTR(&rec.args[0]), L"Plan");

    // Results are converted to the type asked for.
    V_VT(&rec.value) = VT_I4;
    V_I4(&rec.value) = 12;
    CString text;
    driver.GetProperty(5, VT_BSTR, &text);
    EXPECT_EQ(rec.lastFlags, DISPATCH_PROPERTYGET);
    EXPECT_STREQ(text, L"12");
    BOOL flag = FALSE;
    driver.GetProperty(5, VT_BOOL, &flag);
    EXPECT_EQ(flag, TRUE);
    double number = 0;
    driver.GetProperty(5, VT_R8, &number);
    EXPECT_EQ(number, 12.0);
    VARIANT any;
    VariantInit(&any);
    // VT_VARIANT asks for no conversion, so the value keeps its own type, VT_I4.
    driver.GetProperty(5, VT_VARIANT, &any);
    EXPECT_EQ(V_VT(&any), VT_I4);
    VariantClear(&any);
    // A value that cannot become the type asked for is a failure, not a silent zero.
    V_VT(&rec.value) = VT_BSTR;
    V_BSTR(&rec.value) = SysAllocString(L"not a number");
    long n = 99;
    // The exception arrives as a pointer that the handler has to delete. Throwing an int
    // afterwards shows EXPECT_THROW that this handler ran.
    EXPECT_THROW(
        try { driver.GetProperty(5, VT_I4, &n); } catch (COleException* e) {
            EXPECT_EQ(e->m_sc, DISP_E_TYPEMISMATCH);
            e->Delete();
            throw 1;
        },
        int);
    // A failed conversion leaves the caller's variable as it was.
    EXPECT_EQ(n, 99);
    VariantClear(&rec.value);
}

TEST(DispatchDriver, FailuresAreThrownAsTheirExceptions)
{
    Recorder rec;
    COleDispatchDriver driver(&rec, FALSE);
    // DISP_E_EXCEPTION comes with an EXCEPINFO and is expected as a COleDispatchException, once
    // with a code and once with an scode; the other failures are expected as a COleException
    // holding the HRESULT itself.
    const struct {
        HRESULT answer;
        WORD code;
        SCODE scode;
        bool dispatchException;
    } cases[] = {
        {DISP_E_EXCEPTION, 65210, 0, true},
        {DISP_E_EXCEPTION, 0, E_ACCESSDENIED, true},
        {DISP_E_MEMBERNOTFOUND, 0, 0, false},
        {E_FAIL, 0, 0, false},
    };
    for (const auto& c : cases) {
        rec.answer = c.answer;
        rec.excepCode = c.code;
        rec.excepScode = c.scode;
        bool thrown = false;
        try {
            driver.InvokeHelper(1, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
        } catch (COleDispatchException* e) {
            thrown = true;
            EXPECT_TRUE(c.dispatchException);
            EXPECT_EQ(e->m_wCode, c.code);
            EXPECT_EQ(e->m_scError, c.code ? 0 : c.scode);
            EXPECT_STREQ(e->m_strDescription, L"Index out of range");
            EXPECT_STREQ(e->m_strSource, L"Recorder");
            e->Delete();
        } catch (COleException* e) {
            thrown = true;
            EXPECT_FALSE(c.dispatchException);
            EXPECT_EQ(e->m_sc, c.answer);
            e->Delete();
        }
        EXPECT_TRUE(thrown) << std::hex << c.answer;
    }
    // No object: a failure too, not a crash.
    COleDispatchDriver empty;
    EXPECT_THROW(
        try { empty.InvokeHelper(1, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr); } catch (COleException* e) {
            e->Delete();
            throw 1;
        },
        int);
}

TEST(DispatchDriver, ReferencesFollowAttachDetachAndCopies)
{
    Recorder rec;
    rec.AddRef(); // the reference the first driver owns
    {
        COleDispatchDriver owner(&rec);
        COleDispatchDriver copy(owner);
        // The count was 2 after the AddRef above. The first driver takes over that reference
        // without adding one, and the copy adds its own, giving 3.
        EXPECT_EQ(rec.refs, 3u);
        COleDispatchDriver other;
        other = copy;
        EXPECT_EQ(rec.refs, 4u);
        // Detaching hands the reference over without changing the count of 4, so the Release below
        // brings it to 3.
        LPDISPATCH detached = other.DetachDispatch();
        EXPECT_EQ(other.m_lpDispatch, nullptr);
        detached->Release();
        COleDispatchDriver borrowed(&rec, FALSE);
        // A borrowed pointer is let go without a Release, so the count stays at 3.
        borrowed.ReleaseDispatch();
        EXPECT_EQ(rec.refs, 3u);
    }
    // The two drivers still attached, owner and copy, each released one on leaving the block: 3 -
    // 2 = 1.
    EXPECT_EQ(rec.refs, 1u);
}

TEST(DispatchDriver, CreateDispatchReportsAnUnknownClass)
{
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    COleDispatchDriver driver;
    COleException error;
    EXPECT_FALSE(driver.CreateDispatch(L"KvOleTest.NoSuchClass", &error));
    // The name has no registered class, so the lookup fails before any object is created. The
    // reason comes back in the exception object passed in, with FALSE as the result.
    EXPECT_EQ(error.m_sc, CO_E_CLASSSTRING);
    EXPECT_EQ(driver.m_lpDispatch, nullptr);
    OleUninitialize();
}

} // namespace
