// Error objects as a provider leaves them: a thread error object with OLE DB error records, each
// record with its own error object and, when given, an SQL state and native error.
#pragma once

#include <windows.h>
#include <oledb.h>
#include <oledberr.h>
#include <string>
#include <vector>

namespace detest {

// One error object (IErrorInfo), and for a record its SQL information (ISQLErrorInfo).
class FakeErrorInfo : public IErrorInfo, public ISQLErrorInfo {
public:
    // The default empty state marks an object without SQL information: QueryInterface then refuses
    // ISQLErrorInfo, so a native error given with an empty state can't be reached through it.
    FakeErrorInfo(std::wstring source, std::wstring description, std::wstring state = L"", long native = 0)
        : m_source(std::move(source)), m_description(std::move(description)), m_state(std::move(state)),
          m_native(native)
    {
    }
    virtual ~FakeErrorInfo() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override
    {
        // Both bases derive from IUnknown, so the cast must name one of them. Going through
        // IErrorInfo each time gives the single IUnknown pointer that COM identity requires.
        if (riid == IID_IUnknown || riid == IID_IErrorInfo)
            *out = static_cast<IErrorInfo*>(this);
        else if (riid == IID_ISQLErrorInfo && !m_state.empty())
            *out = static_cast<ISQLErrorInfo*>(this);
        else
            return (*out = nullptr), E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is kept in a local because the members are gone after delete. The object must
        // therefore come from new.
        const ULONG left = --m_refs;
        if (!left)
            delete this;
        return left;
    }
    STDMETHODIMP GetGUID(GUID* guid) override { return (*guid = GUID_NULL), S_OK; }
    // Each call allocates a fresh BSTR, which the caller frees, so the stored text stays
    // untouched.
    STDMETHODIMP GetSource(BSTR* source) override { return (*source = SysAllocString(m_source.c_str())), S_OK; }
    STDMETHODIMP GetDescription(BSTR* text) override { return (*text = SysAllocString(m_description.c_str())), S_OK; }
    STDMETHODIMP GetHelpFile(BSTR* file) override { return (*file = nullptr), S_OK; }
    STDMETHODIMP GetHelpContext(DWORD* context) override { return (*context = 0), S_OK; }
    STDMETHODIMP GetSQLInfo(BSTR* state, LONG* native) override
    {
        *state = SysAllocString(m_state.c_str());
        *native = m_native;
        return S_OK;
    }

private:
    // The creator holds this first reference. Putting the object into a FakeErrorRecords hands
    // that reference over.
    ULONG m_refs = 1;
    std::wstring m_source, m_description, m_state;
    long m_native;
};

// The thread error object of an OLE DB call: the records, in order.
class FakeErrorRecords : public IErrorInfo, public IErrorRecords {
public:
    // Takes over one reference to each record without calling AddRef, so a caller that goes on
    // using a record needs its own reference, and a record listed twice needs two.
    explicit FakeErrorRecords(std::vector<FakeErrorInfo*> records) : m_records(std::move(records)) {}
    virtual ~FakeErrorRecords()
    {
        // Gives up the references taken over at construction. A record that a client still holds
        // from GetErrorInfo outlives this object.
        for (FakeErrorInfo* record : m_records)
            record->Release();
    }
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override
    {
        // IUnknown is answered through the IErrorInfo base here too, as both bases carry one.
        // IErrorRecords is how a caller gets from the thread's error object to the single records.
        if (riid == IID_IUnknown || riid == IID_IErrorInfo)
            *out = static_cast<IErrorInfo*>(this);
        else if (riid == IID_IErrorRecords)
            *out = static_cast<IErrorRecords*>(this);
        else
            return (*out = nullptr), E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = --m_refs;
        if (!left)
            delete this;
        return left;
    }
    STDMETHODIMP GetGUID(GUID* guid) override { return (*guid = GUID_NULL), S_OK; }
    // The collection has no texts of its own and answers success with null. Source and description
    // come from the single records through GetErrorInfo.
    STDMETHODIMP GetSource(BSTR* source) override { return (*source = nullptr), S_OK; }
    STDMETHODIMP GetDescription(BSTR* text) override { return (*text = nullptr), S_OK; }
    STDMETHODIMP GetHelpFile(BSTR* file) override { return (*file = nullptr), S_OK; }
    STDMETHODIMP GetHelpContext(DWORD* context) override { return (*context = 0), S_OK; }
    // The list is fixed at construction, so nothing can be added through the interface.
    STDMETHODIMP AddErrorRecord(ERRORINFO*, DWORD, DISPPARAMS*, IUnknown*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetBasicErrorInfo(ULONG, ERRORINFO*) override { return E_NOTIMPL; }
    STDMETHODIMP GetCustomErrorObject(ULONG record, REFIID riid, IUnknown** out) override
    {
        *out = nullptr;
        // Records are numbered from zero: with two records, 0 and 1 are valid and 2 gives
        // DB_E_BADRECORDNUM.
        if (record >= m_records.size())
            return DB_E_BADRECORDNUM;
        void* found = nullptr;
        // The reference that QueryInterface adds passes to the caller with the pointer. For
        // ISQLErrorInfo this succeeds only when the record has a state.
        if (SUCCEEDED(m_records[record]->QueryInterface(riid, &found)))
            *out = static_cast<IUnknown*>(static_cast<ISQLErrorInfo*>(found));
        return S_OK; // a record without a custom object answers S_OK and null
    }
    STDMETHODIMP GetErrorInfo(ULONG record, LCID, IErrorInfo** out) override
    {
        if (record >= m_records.size())
            return (*out = nullptr), DB_E_BADRECORDNUM;
        // The caller releases what it gets, while the list keeps its own reference for the
        // destructor, hence the extra count.
        m_records[record]->AddRef();
        *out = m_records[record];
        return S_OK;
    }
    STDMETHODIMP GetErrorParameters(ULONG, DISPPARAMS*) override { return E_NOTIMPL; }
    STDMETHODIMP GetRecordCount(ULONG* count) override { return (*count = static_cast<ULONG>(m_records.size())), S_OK; }

private:
    ULONG m_refs = 1;
    std::vector<FakeErrorInfo*> m_records;
};

// Leaves the records as the thread's error object, as a failing provider call does.
inline void setThreadRecords(std::vector<FakeErrorInfo*> records)
{
    FakeErrorRecords* object = new FakeErrorRecords(std::move(records));
    // SetErrorInfo takes its own reference and replaces the thread's previous error object. The
    // count goes from 1 to 2, and the Release below brings it back to 1, leaving the thread as the
    // owner.
    SetErrorInfo(0, object);
    object->Release();
}

} // namespace detest
