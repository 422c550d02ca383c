// The data source object: initialisation properties, the ODBC connection, its facts, sessions.
#pragma once
#include "ComObject.h"
#include "OdbcConnection.h"
#include "PropertyStore.h"
#include <oledb.h>
#include <memory>

namespace kvoledb {

class DataSource final : public IDBInitialize, public IDBProperties, public IDBCreateSession, public IPersist,
                         public IDBInfo, public ISupportErrorInfo, private ModuleObject {
    KV_OLEDB_REFCOUNT
public:
    DataSource();
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;

    // IDBInitialize
    STDMETHODIMP Initialize() override;
    STDMETHODIMP Uninitialize() override;
    // IDBProperties
    STDMETHODIMP GetProperties(ULONG setCount, const DBPROPIDSET sets[], ULONG* outCount, DBPROPSET** out) override;
    STDMETHODIMP GetPropertyInfo(ULONG setCount, const DBPROPIDSET sets[], ULONG* outCount, DBPROPINFOSET** out,
                                 OLECHAR** strings) override;
    STDMETHODIMP SetProperties(ULONG setCount, DBPROPSET sets[]) override;
    // IDBCreateSession
    STDMETHODIMP CreateSession(IUnknown* outer, REFIID riid, IUnknown** session) override;
    // IPersist
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    // IDBInfo
    STDMETHODIMP GetKeywords(LPOLESTR* keywords) override;
    STDMETHODIMP GetLiteralInfo(ULONG count, const DBLITERAL literals[], ULONG* outCount, DBLITERALINFO** info,
                                OLECHAR** strings) override;
    // ISupportErrorInfo
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

    // Sessions end before the data source may be uninitialised.
    void sessionOpened() { ++m_sessions; }
    void sessionClosed() { --m_sessions; }

private:
    // The ODBC string of the initialisation properties; *driver names its driver (else its data source).
    HRESULT connectString(std::wstring* out, bool createMissing, std::wstring* driver);
    HRESULT initPropertiesForService(ULONG* outCount, DBPROPSET** out);
    void readFacts();
    void defineInitProperties();
    PropertyStore m_props;
    std::shared_ptr<OdbcConnection> m_connection;
    long m_sessions = 0;
};

} // namespace kvoledb
