// A command: SQL text with parameters, run for a rowset or for the rows it changes.
#pragma once
#include "AccessorTable.h"
#include "ComObject.h"
#include "OdbcConnection.h"
#include "PropertyStore.h"
#include "RowData.h"
#include <oledb.h>
#include <memory>

namespace kvoledb {

// The interfaces are facets of one object, so the text, parameter descriptions, properties and
// accessors set through one of them are state that the others work on. The class is final and its
// module base is private, so neither is part of what a client can reach.
class Command final : public ICommandText, public ICommandWithParameters, public ICommandProperties,
                      public ICommandPrepare, public IColumnsInfo, public IAccessor, public IConvertType,
                      public ISupportErrorInfo, private ModuleObject {
    KV_OLEDB_REFCOUNT
public:
    Command(IUnknown* session, std::shared_ptr<OdbcConnection> connection);
    // Each base interface brings its own IUnknown, and this single override answers for all of
    // them. A plain cast of a Command to IUnknown is ambiguous, so it has to go through one chosen
    // base.
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;

    // ICommand
    STDMETHODIMP Cancel() override;
    STDMETHODIMP Execute(IUnknown* outer, REFIID riid, DBPARAMS* params, DBROWCOUNT* rowsAffected, IUnknown** rowset) override;
    STDMETHODIMP GetDBSession(REFIID riid, IUnknown** session) override;
    // ICommandText
    STDMETHODIMP GetCommandText(GUID* dialect, LPOLESTR* text) override;
    STDMETHODIMP SetCommandText(REFGUID dialect, LPCOLESTR text) override;
    // ICommandWithParameters
    STDMETHODIMP GetParameterInfo(DB_UPARAMS* count, DBPARAMINFO** info, OLECHAR** names) override;
    STDMETHODIMP MapParameterNames(DB_UPARAMS count, LPCWSTR names[], DB_LPARAMS ordinals[]) override;
    STDMETHODIMP SetParameterInfo(DB_UPARAMS count, const DB_UPARAMS ordinals[], const DBPARAMBINDINFO info[]) override;
    // ICommandProperties
    STDMETHODIMP GetProperties(const ULONG setCount, const DBPROPIDSET sets[], ULONG* outCount, DBPROPSET** out) override;
    STDMETHODIMP SetProperties(ULONG setCount, DBPROPSET sets[]) override;
    // ICommandPrepare
    STDMETHODIMP Prepare(ULONG expectedRuns) override;
    STDMETHODIMP Unprepare() override;
    // IColumnsInfo
    STDMETHODIMP GetColumnInfo(DBORDINAL* count, DBCOLUMNINFO** info, OLECHAR** strings) override;
    STDMETHODIMP MapColumnIDs(DBORDINAL count, const DBID ids[], DBORDINAL ordinals[]) override;
    // IAccessor
    STDMETHODIMP AddRefAccessor(HACCESSOR accessor, DBREFCOUNT* refs) override;
    STDMETHODIMP CreateAccessor(DBACCESSORFLAGS flags, DBCOUNTITEM count, const DBBINDING bindings[], DBLENGTH rowSize,
                                HACCESSOR* accessor, DBBINDSTATUS status[]) override;
    STDMETHODIMP GetBindings(HACCESSOR accessor, DBACCESSORFLAGS* flags, DBCOUNTITEM* count, DBBINDING** bindings) override;
    STDMETHODIMP ReleaseAccessor(HACCESSOR accessor, DBREFCOUNT* refs) override;
    // IConvertType
    STDMETHODIMP CanConvert(DBTYPE from, DBTYPE to, DBCONVERTFLAGS flags) override;
    // ISupportErrorInfo
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

private:
    // The fields match those of DBPARAMBINDINFO, but the strings are owned here, so an entry stays
    // valid after the caller's array is gone.
    struct ParamInfo {
        std::wstring typeName;
        std::wstring name;
        DBLENGTH size = 0;
        DBPARAMFLAGS flags = 0;
        BYTE precision = 0;
        BYTE scale = 0;
    };
    // DBPARAMS can carry several parameter sets in one buffer; set picks the one whose values go
    // into the row.
    HRESULT readParams(const DBPARAMS& params, size_t set, Row* values);
    HRESULT describe(std::vector<ColumnDesc>* columns);

    ComPtr<IUnknown> m_session;
    // Ownership is shared, so the connection stays alive for this command even when its other
    // holders let go.
    std::shared_ptr<OdbcConnection> m_connection;
    std::wstring m_text;
    // Tells a command without text from one whose text is an empty string, which m_text alone
    // cannot do.
    bool m_hasText = false;
    bool m_prepared = false;
    // Pairs keyed by parameter ordinal, so descriptions can exist for some parameters and not for
    // others; a position in the vector is not an ordinal.
    std::vector<std::pair<DB_UPARAMS, ParamInfo>> m_paramInfo;
    PropertyStore m_props;
    AccessorTable m_accessors;
    SQLHSTMT m_running = SQL_NULL_HSTMT;  // the statement Cancel reaches
};

} // namespace kvoledb
