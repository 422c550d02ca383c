// A data source object that answers properties from a table the test fills: what an OLE DB
// provider would report (DBMS name, version, driver, initialisation properties), and a record of
// the properties written to it.
#pragma once

#include <windows.h>
#include <oledb.h>
#include <oledberr.h>

#include <map>
#include <utility>
#include <vector>

class FakeDataSource : public IDBProperties, public IPersist {
public:
    explicit FakeDataSource(const CLSID& clsid);
    ~FakeDataSource();

    // Sets a text, integer or boolean property of the DBINIT (init) or DATASOURCEINFO set.
    void text(bool init, DBPROPID id, const wchar_t* value);
    void integer(bool init, DBPROPID id, long value);
    void boolean(bool init, DBPROPID id, bool value);
    // The property as it stands now (VT_EMPTY when absent or emptied).
    VARIANT value(bool init, DBPROPID id) const;
    bool has(bool init, DBPROPID id) const;
    int writes() const { return m_writes; }
    IUnknown* unknown() { return static_cast<IDBProperties*>(this); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; } // lives on the test's stack
    STDMETHODIMP GetProperties(ULONG cSets, const DBPROPIDSET rgSets[], ULONG* pcSets, DBPROPSET** prgSets) override;
    STDMETHODIMP GetPropertyInfo(ULONG, const DBPROPIDSET[], ULONG*, DBPROPINFOSET**, OLECHAR**) override;
    STDMETHODIMP SetProperties(ULONG cSets, DBPROPSET rgSets[]) override;
    STDMETHODIMP GetClassID(CLSID* pClassID) override;

private:
    using Key = std::pair<bool, DBPROPID>;
    void put(bool init, DBPROPID id, const VARIANT& v);
    CLSID m_clsid;
    std::map<Key, VARIANT> m_props;
    ULONG m_refs = 1;
    int m_writes = 0;
};

// The provider for ODBC's class, as the program creates it.
extern const CLSID kClsidMsdasql;
extern const GUID kDbInit;
extern const GUID kDataSourceInfo;
