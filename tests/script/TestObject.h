// A live object for the tests of type information and of the script editor's member lists, and the
// test type library they describe it with.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <oleauto.h>

#include <utility>
#include <vector>

namespace scripttest {

// An object that answers IDispatch with given type information, and optionally one class
// description (IProvideClassInfo) or several (IProvideMultipleClassInfo). It has no members a
// script could call; its reference count shows who still holds it.
class TestObject : public IDispatch, public IProvideMultipleClassInfo {
public:
    TestObject(ITypeInfo* dispatchInfo, std::vector<ITypeInfo*> classes, bool multiple)
        : m_dispatchInfo(dispatchInfo), m_classes(std::move(classes)), m_multiple(multiple)
    {
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch)
            *ppv = static_cast<IDispatch*>(this);
        else if ((riid == IID_IProvideClassInfo && !m_classes.empty()) ||
                 (m_multiple && (riid == IID_IProvideClassInfo2 || riid == IID_IProvideMultipleClassInfo)))
            *ppv = static_cast<IProvideMultipleClassInfo*>(this);
        if (!*ppv)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; }

    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        *count = 1;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override
    {
        if (index != 0)
            return DISP_E_BADINDEX;
        m_dispatchInfo->AddRef();
        *info = m_dispatchInfo;
        return S_OK;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }

    STDMETHODIMP GetClassInfo(ITypeInfo** info) override
    {
        m_classes[0]->AddRef();
        *info = m_classes[0];
        return S_OK;
    }
    STDMETHODIMP GetGUID(DWORD, GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMultiTypeInfoCount(ULONG* count) override
    {
        *count = static_cast<ULONG>(m_classes.size());
        return S_OK;
    }
    STDMETHODIMP GetInfoOfIndex(ULONG index, DWORD flags, ITypeInfo** info, DWORD*, ULONG*, GUID*, GUID*) override
    {
        if (index >= m_classes.size() || !(flags & MULTICLASSINFO_GETTYPEINFO))
            return E_INVALIDARG;
        m_classes[index]->AddRef();
        *info = m_classes[index];
        return S_OK;
    }

    IUnknown* unknown() { return static_cast<IDispatch*>(this); }

    ULONG m_refs = 1;

private:
    ITypeInfo* m_dispatchInfo;
    std::vector<ITypeInfo*> m_classes;
    bool m_multiple;
};

// The test type library bound into the running test program (kv_typelib); the caller releases it.
inline HRESULT loadOwnTypeLib(ITypeLib** lib)
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return LoadTypeLibEx(path, REGKIND_NONE, lib);
}

} // namespace scripttest
