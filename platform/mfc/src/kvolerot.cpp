#include "kvolerot.h"

#include <oleauto.h>

namespace {

// What the table holds in the object's place: its own identity (so the table's references stay on
// it), every other interface answered by the object while it is there.
class StandIn final : public IUnknown {
public:
    explicit StandIn(IUnknown* pTarget) : m_pTarget(pTarget) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        // The table asks whether it may keep the entry in a marshalled form only (IMarshal and
        // kin): the stand-in is an ordinary object, so those are not offered.
        if (riid == IID_IMarshal || riid == IID_IStdMarshalInfo || riid == IID_IExternalConnection) return E_NOINTERFACE;
        if (!m_pTarget) return CO_E_OBJNOTCONNECTED;
        return m_pTarget->QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_nRef); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG n = InterlockedDecrement(&m_nRef);
        if (n == 0) delete this;
        return (ULONG)n;
    }

    void disconnect() { m_pTarget = nullptr; }

private:
    ~StandIn() = default;
    IUnknown* m_pTarget;
    LONG m_nRef = 1;
};

} // namespace

KvRunningObject::~KvRunningObject()
{
    Revoke();
}

HRESULT KvRunningObject::RegisterActive(IUnknown* pUnk, REFCLSID clsid)
{
    wchar_t text[40];
    if (!StringFromGUID2(clsid, text, _countof(text))) return E_INVALIDARG;
    IMoniker* pMoniker = nullptr;
    HRESULT hr = CreateItemMoniker(L"!", text, &pMoniker);
    if (FAILED(hr)) return hr;
    hr = registerMoniker(pUnk, pMoniker);
    pMoniker->Release();
    return hr;
}

HRESULT KvRunningObject::RegisterPath(IUnknown* pUnk, LPCWSTR lpszPathName)
{
    if (!lpszPathName || !*lpszPathName) return E_INVALIDARG;
    IMoniker* pMoniker = nullptr;
    HRESULT hr = CreateFileMoniker(lpszPathName, &pMoniker);
    if (FAILED(hr)) return hr;
    hr = registerMoniker(pUnk, pMoniker);
    pMoniker->Release();
    return hr;
}

HRESULT KvRunningObject::registerMoniker(IUnknown* pUnk, IMoniker* pMoniker)
{
    if (!pUnk) return E_POINTER;
    Revoke();
    IRunningObjectTable* pTable = nullptr;
    HRESULT hr = GetRunningObjectTable(0, &pTable);
    if (FAILED(hr)) return hr;
    auto* pStandIn = new StandIn(pUnk);
    hr = pTable->Register(0, pStandIn, pMoniker, &m_dwRegister);
    pTable->Release();
    if (FAILED(hr)) {
        m_dwRegister = 0;
        pStandIn->Release();
        return hr;
    }
    m_pStandIn = pStandIn;
    return hr; // S_OK, or MK_S_MONIKERALREADYREGISTERED when another object has the name too
}

void KvRunningObject::Revoke()
{
    if (m_dwRegister) {
        IRunningObjectTable* pTable = nullptr;
        if (SUCCEEDED(GetRunningObjectTable(0, &pTable))) {
            pTable->Revoke(m_dwRegister);
            pTable->Release();
        }
        m_dwRegister = 0;
    }
    if (m_pStandIn) {
        static_cast<StandIn*>(m_pStandIn)->disconnect();
        m_pStandIn->Release();
        m_pStandIn = nullptr;
    }
}
