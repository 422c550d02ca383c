// Stand-ins for what Wine's script engines and debugging services do not do, so that the host's
// own rules can be seen: an engine that really disconnects and loads type libraries (registered
// for this process under its own class id), and a process debug manager with debug documents that
// record the text and script blocks they are given.
#pragma once

#include <windows.h>
#include <activscp.h>
#include <activdbg.h>

#include <string>
#include <vector>

namespace scripttest {

// {6C1E0F52-3B0A-4D1C-9E57-2F4A8B9C7D31}
inline const CLSID kClsidFakeEngine = {0x6c1e0f52, 0x3b0a, 0x4d1c, {0x9e, 0x57, 0x2f, 0x4a, 0x8b, 0x9c, 0x7d, 0x31}};

// A script error at a fixed place; by default the text "raise" stands for a failing statement.
class FakeScriptError : public IActiveScriptError {
public:
    // The position that GetSourcePosition hands out. A test can change it through the engine's
    // public error member before the failing text runs.
    DWORD context = 0;
    ULONG line = 0;
    LONG column = 0;
    const wchar_t* description = L"Raised on purpose";
    const wchar_t* sourceLine = L"raise";
    // Gives out the pointer without counting it. AddRef and Release return fixed numbers because
    // the object is a member of FakeEngine and lives exactly as long as that engine, so a pointer
    // to it must not be used after the engine is gone.
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override
    {
        *ppv = (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IActiveScriptError)) ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Clears the whole structure first, so the fields not set here, the deferred fill-in callback
    // among them, are null for the caller. The description is a new BSTR that the caller has to
    // free.
    STDMETHODIMP GetExceptionInfo(EXCEPINFO* ei) override
    {
        *ei = EXCEPINFO();
        ei->bstrDescription = SysAllocString(description);
        return S_OK;
    }
    STDMETHODIMP GetSourcePosition(DWORD* pContext, ULONG* pLine, LONG* pColumn) override
    {
        *pContext = context;
        *pLine = line;
        *pColumn = column;
        return S_OK;
    }
    STDMETHODIMP GetSourceLineText(BSTR* text) override
    {
        *text = SysAllocString(sourceLine);
        return S_OK;
    }
};

// Runs no code: it records what the host passes in and calls the site back the way an engine
// would. ParseScriptText either executes a text at once or queues it until SetScriptState starts
// the engine, and execute reports enter, an error if the text contains "raise", and leave. It
// starts with one reference and deletes itself when the last is released, so a test must read its
// records before that.
class FakeEngine final : public IActiveScript, public IActiveScriptParse64 {
public:
    static inline FakeEngine* last = nullptr; // the engine the host created last
    std::vector<GUID> knownLibraries;         // AddTypeLib succeeds for these
    std::vector<GUID> typeLibsAdded;
    // Holds each library asked for, the refused ones too; typeLibsAdded holds only those that were
    // accepted.
    std::vector<GUID> typeLibsAsked;
    std::vector<std::wstring> items;
    std::vector<std::wstring> parsed;
    // Runs parallel to parsed: contexts[i] is the context that came with parsed[i].
    std::vector<DWORDLONG> contexts;
    // Texts parsed before the engine runs, in order; the next start takes them all out.
    std::vector<std::wstring> queued;
    std::vector<int> interrupts; // flags of InterruptScriptThread
    SCRIPTSTATE state = SCRIPTSTATE_UNINITIALIZED;
    // A counted reference, taken by SetScriptSite and given back when the site is replaced or the
    // engine is closed.
    IActiveScriptSite* site = nullptr;
    LONG refs = 1;
    FakeScriptError error;

    FakeEngine() { last = this; }
    virtual ~FakeEngine()
    {
        // Clears the pointer only if it is still this engine's, so an older engine that goes away
        // late does not hide a newer one.
        if (last == this) last = nullptr;
    }

    // IUnknown, shared by both interfaces.
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override
    {
        // Both bases derive from IUnknown, so the cast has to name one. IUnknown is answered
        // through IActiveScript each time, since COM compares that pointer to tell whether two
        // interfaces belong to one object.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IActiveScript)) *ppv = static_cast<IActiveScript*>(this);
        else if (IsEqualIID(iid, __uuidof(IActiveScriptParse64))) *ppv = static_cast<IActiveScriptParse64*>(this);
        else *ppv = nullptr;
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&refs); }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is kept in a local because refs no longer exists after delete.
        LONG n = InterlockedDecrement(&refs);
        if (n == 0) delete this;
        return (ULONG)n;
    }

    // IActiveScript
    STDMETHODIMP SetScriptSite(IActiveScriptSite* pSite) override
    {
        // A null site is allowed and just drops the current one, which is how Close uses this
        // method.
        if (site) site->Release();
        site = pSite;
        if (site) site->AddRef();
        return S_OK;
    }
    STDMETHODIMP GetScriptSite(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetScriptState(SCRIPTSTATE ss) override
    {
        if (ss == SCRIPTSTATE_CONNECTED || ss == SCRIPTSTATE_STARTED) {
            std::vector<std::wstring> code;
            // Takes the queue out before any callback runs, so each text runs once and the loop
            // below walks a vector that a callback cannot change.
            code.swap(queued);
            // The state changes before the queued code runs. The site hears of the start before
            // the first OnEnterScript, and text added from a callback finds a running engine and
            // executes at once.
            change(ss);
            for (const auto& text : code) execute(text);
            return S_OK;
        }
        // Other states leave the queue as it is, so text parsed earlier waits for the next start.
        change(ss);
        return S_OK;
    }
    STDMETHODIMP GetScriptState(SCRIPTSTATE* pss) override
    {
        *pss = state;
        return S_OK;
    }
    STDMETHODIMP Close() override
    {
        // The closed state has to be reported before the site is dropped; after that there would
        // be nobody to tell.
        change(SCRIPTSTATE_CLOSED);
        SetScriptSite(nullptr);
        return S_OK;
    }
    STDMETHODIMP AddNamedItem(LPCOLESTR name, DWORD) override
    {
        items.push_back(name);
        return S_OK;
    }
    STDMETHODIMP AddTypeLib(REFGUID libid, DWORD, DWORD, DWORD) override
    {
        // Recorded before the lookup, so a test also sees the requests that fail. With
        // knownLibraries empty, as it is at first, each one fails.
        typeLibsAsked.push_back(libid);
        for (const GUID& known : knownLibraries)
            if (IsEqualGUID(known, libid)) {
                typeLibsAdded.push_back(libid);
                return S_OK;
            }
        return TYPE_E_CANTLOADLIBRARY;
    }
    STDMETHODIMP GetScriptDispatch(LPCOLESTR, IDispatch** ppdisp) override
    {
        *ppdisp = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetCurrentScriptThreadID(SCRIPTTHREADID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetScriptThreadID(DWORD, SCRIPTTHREADID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetScriptThreadState(SCRIPTTHREADID, SCRIPTTHREADSTATE*) override { return E_NOTIMPL; }
    STDMETHODIMP InterruptScriptThread(SCRIPTTHREADID, const EXCEPINFO*, DWORD flags) override
    {
        // Only the flags are kept; the thread id and the exception are ignored and nothing is
        // stopped.
        interrupts.push_back((int)flags);
        return S_OK;
    }
    STDMETHODIMP Clone(IActiveScript**) override { return E_NOTIMPL; }

    // IActiveScriptParse64
    STDMETHODIMP InitNew() override
    {
        // The site hears of this only if it was set before InitNew; the state changes either way.
        change(SCRIPTSTATE_INITIALIZED);
        return S_OK;
    }
    STDMETHODIMP AddScriptlet(LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR, DWORDLONG, ULONG, DWORD,
                              BSTR*, EXCEPINFO*) override
    {
        return E_NOTIMPL;
    }
    // Returns S_OK even for a text that fails, because the failure goes to the site's
    // OnScriptError. In the initialized state "raise" is only queued and its error comes during
    // SetScriptState(SCRIPTSTATE_CONNECTED); in a running or disconnected engine it comes within
    // this call.
    STDMETHODIMP ParseScriptText(LPCOLESTR code, LPCOLESTR, IUnknown*, LPCOLESTR, DWORDLONG context, ULONG, DWORD,
                                 VARIANT*, EXCEPINFO*) override
    {
        parsed.push_back(code);
        contexts.push_back(context);
        // Code runs at once in a running engine, else when it starts.
        if (state == SCRIPTSTATE_CONNECTED || state == SCRIPTSTATE_STARTED || state == SCRIPTSTATE_DISCONNECTED)
            execute(code);
        else queued.push_back(code);
        return S_OK;
    }

private:
    void change(SCRIPTSTATE ss)
    {
        // Stored before the callback, so a site that asks GetScriptState from OnStateChange gets
        // the new state.
        state = ss;
        if (site) site->OnStateChange(ss);
    }
    void execute(const std::wstring& text)
    {
        if (!site) return;
        site->OnEnterScript();
        if (text.find(L"raise") != std::wstring::npos) site->OnScriptError(&error);
        // Tested again because the host may close the engine from within OnScriptError, which sets
        // site to null.
        if (site) site->OnLeaveScript();
    }
};

// Uses fixed reference counts, as it is a member of FakeEngineClass and is not deleted by its
// clients.
class FakeEngineFactory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override
    {
        *ppv = (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override
    {
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* engine = new FakeEngine;
        HRESULT hr = engine->QueryInterface(iid, ppv);
        // Drops the creator's reference. After a successful query the caller's is the only one
        // left; after a failed query this deletes the engine.
        engine->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

// Registers the fake engine's class for this process while it lives.
class FakeEngineClass {
public:
    FakeEngineClass()
    {
        // Lets COM find m_factory by the class id without a registry entry. COM must already be
        // initialized on this thread; if registration fails, hr keeps the error and the destructor
        // revokes nothing.
        hr = CoRegisterClassObject(kClsidFakeEngine, &m_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
    }
    ~FakeEngineClass()
    {
        if (SUCCEEDED(hr)) CoRevokeClassObject(m_cookie);
    }
    // A copy would revoke the same cookie a second time.
    FakeEngineClass(const FakeEngineClass&) = delete;
    FakeEngineClass& operator=(const FakeEngineClass&) = delete;
    HRESULT hr;

private:
    FakeEngineFactory m_factory;
    DWORD m_cookie = 0;
};

// A debug document that records its text and script blocks.
class FakeDebugDocument : public IDebugDocumentHelper64 {
public:
    std::wstring text;
    // A block as DefineScriptBlock received it, with the context number handed back for it, which
    // is the key GetScriptBlockInfo searches by.
    struct Block {
        ULONG offset;
        ULONG chars;
        DWORDLONG context;
    };
    std::vector<Block> blocks;
    std::wstring shortName, longName;
    bool attached = false;
    std::vector<ULONG> contextsMade; // character positions of CreateDebugDocumentContext
    // Starts at one for the owner. Release counts down but never deletes, because the document is
    // a member of FakeDebugManager, so a test can still read the count and the records after the
    // host has let go.
    LONG refs = 1;

    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override
    {
        *ppv = (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IDebugDocumentHelper64))) ? this : nullptr;
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&refs); }
    STDMETHODIMP_(ULONG) Release() override { return (ULONG)InterlockedDecrement(&refs); }
    STDMETHODIMP Init(IDebugApplication64*, LPCOLESTR pszShort, LPCOLESTR pszLong, TEXT_DOC_ATTR) override
    {
        shortName = pszShort;
        longName = pszLong;
        return S_OK;
    }
    STDMETHODIMP Attach(IDebugDocumentHelper64*) override
    {
        attached = true;
        return S_OK;
    }
    STDMETHODIMP Detach() override
    {
        attached = false;
        return S_OK;
    }
    STDMETHODIMP AddUnicodeText(LPCOLESTR pszText) override
    {
        // Appends, so several calls build one text and later blocks lie at higher offsets.
        text += pszText;
        return S_OK;
    }
    STDMETHODIMP AddDBCSText(LPCSTR) override { return E_NOTIMPL; }
    STDMETHODIMP SetDebugDocumentHost(IDebugDocumentHost*) override { return E_NOTIMPL; }
    STDMETHODIMP AddDeferredText(ULONG, DWORD) override { return E_NOTIMPL; }
    // Numbers the contexts by block: the first gets 100, the second 101. The size is read before
    // the block is stored.
    STDMETHODIMP DefineScriptBlock(ULONG offset, ULONG chars, IActiveScript*, WINBOOL, DWORDLONG* context) override
    {
        *context = 100 + blocks.size();
        blocks.push_back({offset, chars, *context});
        return S_OK;
    }
    STDMETHODIMP SetDefaultTextAttr(SOURCE_TEXT_ATTR) override { return E_NOTIMPL; }
    STDMETHODIMP SetTextAttributes(ULONG, ULONG, SOURCE_TEXT_ATTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SetLongName(LPCOLESTR name) override
    {
        longName = name;
        return S_OK;
    }
    STDMETHODIMP SetShortName(LPCOLESTR name) override
    {
        shortName = name;
        return S_OK;
    }
    STDMETHODIMP SetDocumentAttr(TEXT_DOC_ATTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetDebugApplicationNode(IDebugApplicationNode**) override { return E_NOTIMPL; }
    STDMETHODIMP GetScriptBlockInfo(DWORDLONG context, IActiveScript** script, ULONG* pos, ULONG* chars) override
    {
        // The document does not keep the engine given with a block, so the script comes back as
        // null. Each output pointer may be null, and for an unknown context pos and chars stay
        // untouched.
        if (script) *script = nullptr;
        for (const Block& b : blocks)
            if (b.context == context) {
                if (pos) *pos = b.offset;
                if (chars) *chars = b.chars;
                return S_OK;
            }
        return E_INVALIDARG;
    }
    STDMETHODIMP CreateDebugDocumentContext(ULONG pos, ULONG, IDebugDocumentContext** ppContext) override
    {
        // Noted before the call fails, so a test can see which position the host asked for.
        contextsMade.push_back(pos);
        *ppContext = nullptr;
        return E_NOTIMPL; // no debugger: the host falls back
    }
    STDMETHODIMP BringDocumentToTop() override { return E_NOTIMPL; }
    STDMETHODIMP BringDocumentContextToTop(IDebugDocumentContext*) override { return E_NOTIMPL; }
};

// A process debug manager that hands out one FakeDebugDocument.
class FakeDebugManager : public IProcessDebugManager64 {
public:
    FakeDebugDocument document;
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override
    {
        *ppv = (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IProcessDebugManager64))) ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateApplication(IDebugApplication64**) override { return E_NOTIMPL; }
    STDMETHODIMP GetDefaultApplication(IDebugApplication64**) override { return E_NOTIMPL; }
    STDMETHODIMP AddApplication(IDebugApplication64*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveApplication(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP CreateDebugDocumentHelper(IUnknown*, IDebugDocumentHelper64** ppDocument) override
    {
        // The reference belongs to the caller. Repeated calls give the same object, so the texts
        // and blocks of several scripts add up in one record.
        document.AddRef();
        *ppDocument = &document;
        return S_OK;
    }
};

} // namespace scripttest
