// A forward-only rowset over a row source, with accessors, long data as streams and row changes.
#pragma once
#include "AccessorTable.h"
#include "ComObject.h"
#include "OdbcConnection.h"
#include "PropertyStore.h"
#include "RowSource.h"
#include "RowWriter.h"
#include <oledb.h>
#include <memory>

namespace kvoledb {

// The rowset properties a command or an open request may ask for.
void defineRowsetProperties(PropertyStore* props);

class Rowset final : public IRowset, public IAccessor, public IColumnsInfo, public IRowsetInfo, public IConvertType,
                     public IRowsetUpdate, public ISupportErrorInfo, private ModuleObject {
    KV_OLEDB_REFCOUNT
public:
    // creator: the session or command the rowset came from; writer: null for rowsets not of one table.
    Rowset(IUnknown* creator, std::unique_ptr<RowSource> source, const PropertyStore& props,
           std::unique_ptr<RowWriter> writer);
    ~Rowset() override;
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;

    // IRowset
    STDMETHODIMP AddRefRows(DBCOUNTITEM count, const HROW rows[], DBREFCOUNT refs[], DBROWSTATUS status[]) override;
    STDMETHODIMP GetData(HROW row, HACCESSOR accessor, void* data) override;
    STDMETHODIMP GetNextRows(HCHAPTER chapter, DBROWOFFSET offset, DBROWCOUNT count, DBCOUNTITEM* obtained,
                             HROW** rows) override;
    STDMETHODIMP ReleaseRows(DBCOUNTITEM count, const HROW rows[], DBROWOPTIONS options[], DBREFCOUNT refs[],
                             DBROWSTATUS status[]) override;
    STDMETHODIMP RestartPosition(HCHAPTER chapter) override;
    // IAccessor
    STDMETHODIMP AddRefAccessor(HACCESSOR accessor, DBREFCOUNT* refs) override;
    STDMETHODIMP CreateAccessor(DBACCESSORFLAGS flags, DBCOUNTITEM count, const DBBINDING bindings[], DBLENGTH rowSize,
                                HACCESSOR* accessor, DBBINDSTATUS status[]) override;
    STDMETHODIMP GetBindings(HACCESSOR accessor, DBACCESSORFLAGS* flags, DBCOUNTITEM* count, DBBINDING** bindings) override;
    STDMETHODIMP ReleaseAccessor(HACCESSOR accessor, DBREFCOUNT* refs) override;
    // IColumnsInfo
    STDMETHODIMP GetColumnInfo(DBORDINAL* count, DBCOLUMNINFO** info, OLECHAR** strings) override;
    STDMETHODIMP MapColumnIDs(DBORDINAL count, const DBID ids[], DBORDINAL ordinals[]) override;
    // IRowsetInfo
    STDMETHODIMP GetProperties(const ULONG setCount, const DBPROPIDSET sets[], ULONG* outCount, DBPROPSET** out) override;
    STDMETHODIMP GetReferencedRowset(DBORDINAL ordinal, REFIID riid, IUnknown** rowset) override;
    STDMETHODIMP GetSpecification(REFIID riid, IUnknown** specification) override;
    // IConvertType
    STDMETHODIMP CanConvert(DBTYPE from, DBTYPE to, DBCONVERTFLAGS flags) override;
    // IRowsetChange
    STDMETHODIMP DeleteRows(HCHAPTER chapter, DBCOUNTITEM count, const HROW rows[], DBROWSTATUS status[]) override;
    STDMETHODIMP SetData(HROW row, HACCESSOR accessor, void* data) override;
    STDMETHODIMP InsertRow(HCHAPTER chapter, HACCESSOR accessor, void* data, HROW* row) override;
    // IRowsetUpdate
    STDMETHODIMP GetOriginalData(HROW row, HACCESSOR accessor, void* data) override;
    STDMETHODIMP GetPendingRows(HCHAPTER chapter, DBPENDINGSTATUS wanted, DBCOUNTITEM* count, HROW** rows,
                                DBPENDINGSTATUS** status) override;
    STDMETHODIMP GetRowStatus(HCHAPTER chapter, DBCOUNTITEM count, const HROW rows[], DBPENDINGSTATUS status[]) override;
    STDMETHODIMP Undo(HCHAPTER chapter, DBCOUNTITEM count, const HROW rows[], DBCOUNTITEM* undone, HROW** undoneRows,
                      DBROWSTATUS** status) override;
    STDMETHODIMP Update(HCHAPTER chapter, DBCOUNTITEM count, const HROW rows[], DBCOUNTITEM* updated, HROW** updatedRows,
                        DBROWSTATUS** status) override;
    // ISupportErrorInfo
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

private:
    enum class Pending { None, Changed, New, Deleted };
    struct Slot {
        Row row;        // the values as read (or as inserted)
        Row changed;    // pending values of a changed or new row
        std::vector<bool> set;
        Pending pending = Pending::None;
        ULONG refs = 0;
        bool live = false;  // in use: referenced, or held by a pending change
    };
    Slot* slot(HROW row);
    HROW allocate();
    void freeSlot(HROW row);
    HRESULT writeData(const Row& row, const Accessor& accessor, void* data);
    HRESULT readData(Slot* slot, const Accessor& accessor, void* data, bool inserting);
    // stored: an inserted row takes the values the table stored, where the product hands them back.
    HRESULT send(Slot* slot, bool stored = false);
    bool changeable() const { return m_changeable; }
    bool deferred() const { return m_deferred; }
    long timeout() const { return m_timeout; }

    ComPtr<IUnknown> m_creator;
    std::unique_ptr<RowSource> m_source;
    PropertyStore m_props;
    std::unique_ptr<RowWriter> m_writer;
    AccessorTable m_accessors;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::vector<size_t> m_free;
    bool m_atEnd = false;
    // The rowset's properties are fixed once it is made: those asked at every row change are read
    // then, not looked up per row.
    bool m_changeable = false;
    bool m_deferred = false;
    bool m_serverDataOnInsert = false;
    long m_timeout = 0;
    long m_updatability = 0;
};

} // namespace kvoledb
