// The test script host: IActiveScriptSite over a list of named items.
#include "ScriptHost.h"

#include <utility>
#include <vector>

namespace {

// Missing from MinGW's import library.
const IID kIID_IActiveScriptParse64 = {0xc7ef7658, 0xe1ee, 0x480e, {0x97, 0xea, 0xd5, 0x2c, 0xb4, 0xd7, 0x6d, 0x17}};

// Moves the text out of the string, frees it and leaves null behind, so a later free of the same
// field does nothing. The length comes from SysStringLen, so embedded null characters survive; a
// null string gives empty text.
std::wstring takeBstr(BSTR& s)
{
    std::wstring text = s ? std::wstring(s, SysStringLen(s)) : std::wstring();
    SysFreeString(s);
    s = nullptr;
    return text;
}

} // namespace

// Answers the engine's requests for named items and hands its errors to the host. It is reference
// counted because the engine keeps a reference of its own and may let go of it later than the host
// does.
class ScriptHost::Site : public IActiveScriptSite {
public:
    explicit Site(ScriptHost* host) : m_host(host) {}

    void add(const wchar_t* name, IDispatch* object)
    {
        // One reference per list entry, given back in clear().
        object->AddRef();
        m_items.emplace_back(name, object);
    }
    // Also cuts the link to the host, so an error reported after this is ignored instead of
    // reaching a host that may be gone. The destructor calls it again, by then usually on an empty
    // list.
    void clear()
    {
        for (auto& item : m_items) item.second->Release();
        m_items.clear();
        m_host = nullptr;
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IActiveScriptSite)) {
            *ppv = static_cast<IActiveScriptSite*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_ref); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG n = InterlockedDecrement(&m_ref);
        if (n == 0) delete this;
        return (ULONG)n;
    }

    STDMETHODIMP GetLCID(LCID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** ppunk, ITypeInfo** ppti) override
    {
        // Both outputs are nulled before the lookup, so the caller finds no stray pointer when the
        // name is unknown.
        if (ppunk) *ppunk = nullptr;
        if (ppti) *ppti = nullptr;
        IDispatch* object = find(name);
        if (!object) return TYPE_E_ELEMENTNOTFOUND;
        if ((mask & SCRIPTINFO_IUNKNOWN) && ppunk) {
            object->AddRef();
            *ppunk = object;
        }
        if ((mask & SCRIPTINFO_ITYPEINFO) && ppti) {
            // The class's type information (with its event interface) comes from IProvideClassInfo.
            IProvideClassInfo* pci = nullptr;
            HRESULT hr = object->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&pci));
            if (SUCCEEDED(hr)) {
                hr = pci->GetClassInfo(ppti);
                pci->Release();
            }
            // If both were asked for, an object without class information still counts as found,
            // because its pointer is already handed out with a reference. If only the type
            // information was asked for, the failure is returned.
            if (FAILED(hr) && (mask & SCRIPTINFO_IUNKNOWN) && ppunk && *ppunk) return S_OK;
            return hr;
        }
        return S_OK;
    }
    STDMETHODIMP GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    STDMETHODIMP OnStateChange(SCRIPTSTATE) override { return S_OK; }
    STDMETHODIMP OnScriptError(IActiveScriptError* error) override
    {
        if (!m_host || !error) return S_OK;
        ScriptError& e = m_host->m_error;
        EXCEPINFO ei = {};
        if (SUCCEEDED(error->GetExceptionInfo(&ei))) {
            // An engine may leave the strings to be filled in later; they have to be there before
            // they are read below.
            if (ei.pfnDeferredFillIn) ei.pfnDeferredFillIn(&ei);
            e.scode = ei.scode;
            e.wCode = ei.wCode;
            e.source = takeBstr(ei.bstrSource);
            e.description = takeBstr(ei.bstrDescription);
            SysFreeString(ei.bstrHelpFile);
        }
        DWORD context = 0;
        error->GetSourcePosition(&context, &e.line, &e.column);
        // run() turns this flag into SCRIPT_E_REPORTED when the engine's own calls succeeded.
        e.reported = true;
        return S_OK;
    }
    STDMETHODIMP OnEnterScript() override { return S_OK; }
    STDMETHODIMP OnLeaveScript() override { return S_OK; }

private:
    // Private, so the site can be destroyed only through Release().
    virtual ~Site() { clear(); }
    // Exact, case-sensitive match; of two items with one name the first wins. The pointer comes
    // back without a reference, which GetItemInfo adds.
    IDispatch* find(LPCOLESTR name) const
    {
        for (const auto& item : m_items)
            if (item.first == name) return item.second;
        return nullptr;
    }

    // Starts with the host's own reference, released in ScriptHost::close().
    LONG m_ref = 1;
    ScriptHost* m_host;
    std::vector<std::pair<std::wstring, IDispatch*>> m_items;
};

// Needs COM initialised on the calling thread. Whichever step fails, m_script ends up null and
// ok() is false: the early failures return before a site exists, the later ones go through
// close().
ScriptHost::ScriptHost(const wchar_t* language)
{
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(language, &clsid))) return;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript,
                                reinterpret_cast<void**>(&m_script))))
        return;
    m_site = new Site(this);
    if (FAILED(m_script->QueryInterface(kIID_IActiveScriptParse64, reinterpret_cast<void**>(&m_parse))) ||
        FAILED(m_script->SetScriptSite(m_site)) || FAILED(m_parse->InitNew()))
        close();
}

ScriptHost::~ScriptHost()
{
    close();
}

// The engine is closed while the site and items still exist, since closing may call back into
// them. The site is emptied before its release, so the items are let go even if someone else still
// holds it. Nulled pointers make a second call, such as the destructor's, do nothing.
void ScriptHost::close()
{
    if (m_script) m_script->Close();
    if (m_parse) m_parse->Release();
    if (m_script) m_script->Release();
    m_parse = nullptr;
    m_script = nullptr;
    if (m_site) {
        m_site->clear();
        m_site->Release();
        m_site = nullptr;
    }
}

HRESULT ScriptHost::addItem(const wchar_t* name, IDispatch* object, bool events)
{
    if (!m_script) return E_UNEXPECTED;
    if (!object) return E_POINTER;
    // Listed before the engine learns the name, so that GetItemInfo can find the item whenever the
    // engine asks for it.
    m_site->add(name, object);
    return m_script->AddNamedItem(name, SCRIPTITEM_ISVISIBLE | (events ? SCRIPTITEM_ISSOURCE : 0));
}

HRESULT ScriptHost::run(const std::wstring& text)
{
    if (!m_script) return E_UNEXPECTED;
    // Cleared for each run, so that a reported error belongs to this text.
    m_error = ScriptError();
    EXCEPINFO ei = {};
    HRESULT hr = m_parse->ParseScriptText(text.c_str(), nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISVISIBLE, nullptr, &ei);
    SCRIPTSTATE state = SCRIPTSTATE_UNINITIALIZED;
    m_script->GetScriptState(&state);
    // The first text runs when the engine connects (which also connects the named items' events).
    if (SUCCEEDED(hr) && state != SCRIPTSTATE_CONNECTED) hr = m_script->SetScriptState(SCRIPTSTATE_CONNECTED);
    if (SUCCEEDED(hr) && m_error.reported) hr = SCRIPT_E_REPORTED; // an error inside the run
    SysFreeString(ei.bstrSource);
    SysFreeString(ei.bstrDescription);
    SysFreeString(ei.bstrHelpFile);
    m_error.hr = hr;
    return hr;
}

HRESULT ScriptHost::eval(const std::wstring& expression, VARIANT* result)
{
    if (!m_script) return E_UNEXPECTED;
    // Overwrites result without freeing what it held, so pass a variant that owns nothing.
    VariantInit(result);
    m_error = ScriptError();
    SCRIPTSTATE state = SCRIPTSTATE_UNINITIALIZED;
    m_script->GetScriptState(&state);
    // run() parses first and connects afterwards; here the engine is connected first, because the
    // parse call itself has to deliver the value.
    HRESULT hr = state == SCRIPTSTATE_CONNECTED ? S_OK : m_script->SetScriptState(SCRIPTSTATE_CONNECTED);
    EXCEPINFO ei = {};
    if (SUCCEEDED(hr))
        hr = m_parse->ParseScriptText(expression.c_str(), nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISEXPRESSION,
                                      result, &ei);
    SysFreeString(ei.bstrSource);
    SysFreeString(ei.bstrDescription);
    SysFreeString(ei.bstrHelpFile);
    m_error.hr = hr;
    return hr;
}

// Null if the engine never came up or is already closed.
IDispatch* ScriptHost::scriptDispatch()
{
    IDispatch* dispatch = nullptr;
    if (m_script) m_script->GetScriptDispatch(nullptr, &dispatch);
    return dispatch;
}
