/*
 * Hands out the rows of a forward-read source as numbered handles and turns a client's edits into
 * changes of single table rows. A fetch fills a slot from the source; a read copies the slot's
 * cells into the client's buffer by an accessor's bindings; an edit goes the other way, into a
 * second copy of the row beside a mark of what is pending. The writer carries out that mark within
 * the same call or, in deferred mode, once Update is called, while Undo clears it. The constructor
 * settles the properties first, because later calls go by the members it derives from them.
 */
#include "Rowset.h"
#include "ColumnInfo.h"
#include "DataConvert.h"
#include "ProviderError.h"
#include "ProviderIds.h"
#include <oledberr.h>
#include <cstring>
#include <utility>

namespace kvoledb {

namespace {

constexpr DBPROPFLAGS kRowsetRead = DBPROPFLAGS_ROWSET | DBPROPFLAGS_READ;
// DBPROPFLAGS_WRITE marks what a consumer may set; a property defined with kRowsetRead is only
// reported.
constexpr DBPROPFLAGS kRowsetWrite = DBPROPFLAGS_ROWSET | DBPROPFLAGS_READ | DBPROPFLAGS_WRITE;

PropertyDef rowsetDef(DBPROPID id, VARTYPE type, DBPROPFLAGS flags, const wchar_t* description) {
    return PropertyDef{&DBPROPSET_ROWSET, id, type, flags, description};
}

} // namespace

// The value after each definition is its default, and its C++ type goes with the VARTYPE beside
// it: bool for VT_BOOL, long for VT_I4, text for VT_BSTR. Left alone, the defaults describe a
// rowset that reads forward and takes no changes.
void defineRowsetProperties(PropertyStore* p) {
    p->define(rowsetDef(DBPROP_IRowset, VT_BOOL, kRowsetRead, L"IRowset"), true);
    p->define(rowsetDef(DBPROP_IAccessor, VT_BOOL, kRowsetRead, L"IAccessor"), true);
    p->define(rowsetDef(DBPROP_IColumnsInfo, VT_BOOL, kRowsetRead, L"IColumnsInfo"), true);
    p->define(rowsetDef(DBPROP_IRowsetInfo, VT_BOOL, kRowsetRead, L"IRowsetInfo"), true);
    p->define(rowsetDef(DBPROP_IConvertType, VT_BOOL, kRowsetRead, L"IConvertType"), true);
    p->define(rowsetDef(DBPROP_ISequentialStream, VT_BOOL, kRowsetRead, L"ISequentialStream"), true);
    p->define(rowsetDef(DBPROP_IRowsetChange, VT_BOOL, kRowsetWrite, L"IRowsetChange"), false);
    p->define(rowsetDef(DBPROP_IRowsetUpdate, VT_BOOL, kRowsetWrite, L"IRowsetUpdate"), false);
    // 0 stands for nothing asked: the constructor replaces it with all three kinds of change when
    // IRowsetChange is requested.
    p->define(rowsetDef(DBPROP_UPDATABILITY, VT_I4, kRowsetWrite, L"Updatability"), 0L);
    p->define(rowsetDef(DBPROP_SERVERDATAONINSERT, VT_BOOL, kRowsetWrite, L"Server Data on Insert"), false);
    p->define(rowsetDef(DBPROP_BOOKMARKS, VT_BOOL, kRowsetRead, L"Use Bookmarks"), false);
    // Each fetched row has a slot of its own, so rows of earlier fetches stay readable while later
    // ones are read.
    p->define(rowsetDef(DBPROP_CANHOLDROWS, VT_BOOL, kRowsetRead, L"Hold Rows"), true);
    // A source can skip, read on or start over but not step back, which is why GetNextRows turns
    // down a negative offset or count.
    p->define(rowsetDef(DBPROP_CANFETCHBACKWARDS, VT_BOOL, kRowsetRead, L"Fetch Backwards"), false);
    p->define(rowsetDef(DBPROP_CANSCROLLBACKWARDS, VT_BOOL, kRowsetRead, L"Scroll Backwards"), false);
    p->define(rowsetDef(DBPROP_OWNINSERT, VT_BOOL, kRowsetRead, L"Own Inserts Visible"), false);
    p->define(rowsetDef(DBPROP_COMMANDTIMEOUT, VT_I4, kRowsetWrite, L"Command Time Out"), 0L);
    p->define(rowsetDef(DBPROP_MAXROWS, VT_I4, kRowsetRead, L"Maximum Rows"), 0L);
    // Single-row locking: a table opened inside a transaction locks the rows it reads until the
    // transaction ends, so that no other writer changes them between the read and the changes.
    p->define(rowsetDef(DBPROP_LOCKMODE, VT_I4, kRowsetWrite, L"Lock Mode"), static_cast<long>(DBPROPVAL_LM_NONE));
    // Built without rowsetDef, because it belongs to the provider's own property set and not to
    // DBPROPSET_ROWSET.
    p->define(PropertyDef{&PROPSET_ProviderRowset, kPropRowFilter, VT_BSTR, kRowsetWrite, L"Row Filter"},
              L"");
}

// The steps depend on their order, as each reads what the one before may have assigned: deferred
// updates switch on changes, changes fill in the updatability, and only then are the members
// copied from the settled properties.
Rowset::Rowset(IUnknown* creator, std::unique_ptr<RowSource> source, const PropertyStore& props,
               std::unique_ptr<RowWriter> writer)
    : m_creator(creator, true), m_source(std::move(source)), m_props(props), m_writer(std::move(writer)) {
    // Asking for deferred updates asks for changes too.
    if (m_props.flag(DBPROPSET_ROWSET, DBPROP_IRowsetUpdate, false)) {
        VARIANT t;
        VariantInit(&t);
        t.vt = VT_BOOL;
        t.boolVal = VARIANT_TRUE;
        m_props.assign(DBPROPSET_ROWSET, DBPROP_IRowsetChange, t);
    }
    // Only a 0 is filled in, so a consumer that asked for DBPROPVAL_UP_CHANGE alone keeps just
    // that: SetData goes ahead, while InsertRow and DeleteRows return DB_E_NOTSUPPORTED.
    if (m_props.flag(DBPROPSET_ROWSET, DBPROP_IRowsetChange, false) &&
        m_props.number(DBPROPSET_ROWSET, DBPROP_UPDATABILITY, 0) == 0)
        m_props.assign(DBPROPSET_ROWSET, DBPROP_UPDATABILITY,
                       static_cast<long>(DBPROPVAL_UP_CHANGE | DBPROPVAL_UP_DELETE | DBPROPVAL_UP_INSERT));
    // An inserted row's stored values come back only from an insert sent at once, on a product
    // whose INSERT hands them back.
    m_deferred = m_props.flag(DBPROPSET_ROWSET, DBPROP_IRowsetUpdate, false);
    // canReturn comes last because it may prepare a probe statement on the connection, which a
    // rowset without a writer or with deferred updates has no use for. The property is switched
    // back off so that a consumer reading it learns what it will really get.
    if (m_props.flag(DBPROPSET_ROWSET, DBPROP_SERVERDATAONINSERT, false) &&
        (!m_writer || m_deferred || !m_writer->canReturn()))
        m_props.assign(DBPROPSET_ROWSET, DBPROP_SERVERDATAONINSERT, 0L);
    // Closed to changes from here on: the members below are copied once and would not follow a
    // later change of a property.
    m_props.setWritable(DBPROPSET_ROWSET, false);
    m_changeable = m_props.flag(DBPROPSET_ROWSET, DBPROP_IRowsetChange, false);
    m_serverDataOnInsert = m_props.flag(DBPROPSET_ROWSET, DBPROP_SERVERDATAONINSERT, false);
    m_timeout = m_props.number(DBPROPSET_ROWSET, DBPROP_COMMANDTIMEOUT, 0);
    m_updatability = m_props.number(DBPROPSET_ROWSET, DBPROP_UPDATABILITY, 0);
}

Rowset::~Rowset() = default;

STDMETHODIMP Rowset::QueryInterface(REFIID riid, void** out) {
    // The class implements both change interfaces whatever was asked, so they are held back here
    // to agree with the properties. A changeable rowset without a writer still offers
    // IRowsetChange; its methods then fail with an error text that says why.
    if ((IsEqualIID(riid, IID_IRowsetChange) && !changeable()) || (IsEqualIID(riid, IID_IRowsetUpdate) && !deferred())) {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    return queryInterfaceTable(riid, out, {{&IID_IRowset, static_cast<IRowset*>(this)},
                                           {&IID_IAccessor, static_cast<IAccessor*>(this)},
                                           {&IID_IColumnsInfo, static_cast<IColumnsInfo*>(this)},
                                           {&IID_IRowsetInfo, static_cast<IRowsetInfo*>(this)},
                                           {&IID_IConvertType, static_cast<IConvertType*>(this)},
                                           {&IID_IRowsetChange, static_cast<IRowsetChange*>(this)},
                                           {&IID_IRowsetUpdate, static_cast<IRowsetUpdate*>(this)},
                                           {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}});
}

// A handle is the slot's index plus one, which keeps 0 free for DB_NULL_HROW: handle 3 is
// m_slots[2]. The result is null for a handle out of range or a slot that was freed. Numbers are
// used again, so a handle means nothing after its last release.
Rowset::Slot* Rowset::slot(HROW row) {
    if (row == DB_NULL_HROW || row > m_slots.size()) return nullptr;
    Slot* s = m_slots[row - 1].get();
    return s->live ? s : nullptr;
}

// Takes the slot freed last before making a new one, so a loop that fetches and releases stays on
// few slots. The row's old cells are left in place, and the caller has to overwrite them. Slots
// are held by pointer, so a Slot* stays good when m_slots grows.
HROW Rowset::allocate() {
    size_t index;
    if (!m_free.empty()) {
        index = m_free.back();
        m_free.pop_back();
    } else {
        index = m_slots.size();
        m_slots.push_back(std::make_unique<Slot>());
    }
    Slot& s = *m_slots[index];
    s.refs = 1;
    s.live = true;
    s.pending = Pending::None;
    return index + 1;
}

// Keeps the Slot object for the next allocate. It must run once for a live slot: a second call
// would put the index on m_free twice, and two rows would then share one slot.
void Rowset::freeSlot(HROW row) {
    Slot& s = *m_slots[row - 1];
    s.refs = 0;
    s.live = false;
    s.pending = Pending::None;
    m_free.push_back(row - 1);
}

// IRowset

STDMETHODIMP Rowset::GetNextRows(HCHAPTER, DBROWOFFSET offset, DBROWCOUNT count, DBCOUNTITEM* obtained, HROW** rows) {
    clearError();
    if (!obtained || !rows) return E_INVALIDARG;
    *obtained = 0;
    if (offset < 0) return DB_E_CANTSCROLLBACKWARDS;
    if (count < 0) return DB_E_CANTFETCHBACKWARDS;
    // Returns before the offset is applied, so a call for no rows does not move the position.
    if (count == 0) return S_OK;
    // Skipped rows take no slot. If the rows run out here, obtained stays 0 and the caller's array
    // pointer is not touched.
    for (DBROWOFFSET i = 0; i < offset; ++i) {
        HRESULT hr = m_source->skip();
        if (FAILED(hr)) return hr;
        if (hr == S_FALSE) return DB_S_ENDOFROWSET;
    }
    bool allocated = false;
    // A caller may bring its own array with room for count handles; only an array made here is
    // freed again below.
    if (!*rows) {
        *rows = static_cast<HROW*>(CoTaskMemAlloc(static_cast<size_t>(count) * sizeof(HROW)));
        if (!*rows) return E_OUTOFMEMORY;
        allocated = true;
    }
    DBCOUNTITEM n = 0;
    HRESULT hr = S_OK;
    while (n < static_cast<DBCOUNTITEM>(count)) {
        // The slot is taken before it is known whether a row is left, because next writes straight
        // into it; at the end or on a failure it goes back.
        HROW h = allocate();
        hr = m_source->next(&m_slots[h - 1]->row);
        if (hr != S_OK) { freeSlot(h); break; }
        (*rows)[n++] = h;
    }
    // The rows this call had already read are given up as well, so the caller never has to release
    // handles from a failed fetch.
    if (FAILED(hr)) {
        for (DBCOUNTITEM i = 0; i < n; ++i) freeSlot((*rows)[i]);
        if (allocated) { CoTaskMemFree(*rows); *rows = nullptr; }
        return hr;
    }
    *obtained = n;
    if (n == 0 && allocated) { CoTaskMemFree(*rows); *rows = nullptr; }
    // With 4 rows left and 10 asked for, the caller gets 4 good handles and DB_S_ENDOFROWSET. With
    // exactly 10 left it gets S_OK, and the next call reports the end with no rows.
    return n < static_cast<DBCOUNTITEM>(count) ? DB_S_ENDOFROWSET : S_OK;
}

// A bad handle does not stop the others: it gets a count of 0 and DBROWSTATUS_E_INVALID in its own
// place, and the result is made from the numbers of good and bad ones.
STDMETHODIMP Rowset::AddRefRows(DBCOUNTITEM count, const HROW rows[], DBREFCOUNT refs[], DBROWSTATUS status[]) {
    clearError();
    if (count && !rows) return E_INVALIDARG;
    size_t bad = 0;
    for (DBCOUNTITEM i = 0; i < count; ++i) {
        Slot* s = slot(rows[i]);
        if (s) ++s->refs; else ++bad;
        if (refs) refs[i] = s ? s->refs : 0;
        if (status) status[i] = s ? DBROWSTATUS_S_OK : DBROWSTATUS_E_INVALID;
    }
    return partialResult(count - bad, bad);
}

STDMETHODIMP Rowset::ReleaseRows(DBCOUNTITEM count, const HROW rows[], DBROWOPTIONS[], DBREFCOUNT refs[],
                                 DBROWSTATUS status[]) {
    clearError();
    if (count && !rows) return E_INVALIDARG;
    size_t bad = 0;
    for (DBCOUNTITEM i = 0; i < count; ++i) {
        Slot* s = slot(rows[i]);
        ULONG left = 0;
        // A row with pending changes can be live with no references left. Releasing it once more
        // counts as an invalid handle; without this test its count would drop below zero.
        if (s && s->refs > 0) {
            left = --s->refs;
            // A row with pending changes stays until they are sent or undone.
            if (left == 0 && s->pending == Pending::None) freeSlot(rows[i]);
        } else {
            s = nullptr;
            ++bad;
        }
        if (refs) refs[i] = left;
        if (status) status[i] = s ? DBROWSTATUS_S_OK : DBROWSTATUS_E_INVALID;
    }
    return partialResult(count - bad, bad);
}

// Only the source goes back to its start: rows already handed out keep their slots, references and
// pending changes.
STDMETHODIMP Rowset::RestartPosition(HCHAPTER) {
    clearError();
    return m_source->restart();
}

// Every binding is tried even after one has failed, so the client finds a length and status for
// each one that has room for them.
HRESULT Rowset::writeData(const Row& row, const Accessor& accessor, void* data) {
    size_t bad = 0, truncated = 0;
    for (const DBBINDING& b : accessor.bindings) {
        // Ordinals count from 1 and cells from 0: ordinal 3 reads cell 2.
        size_t column = b.iOrdinal - 1;
        DBLENGTH length = 0;
        // A binding may ask for the length or status alone; the conversion is then called with no
        // place for the value.
        void* value = (b.dwPart & DBPART_VALUE) ? bindingPart<void>(data, b.obValue) : nullptr;
        DBSTATUS st = cellToClient(row, column, b.wType, value, b.cbMaxLen, &length, b.dwMemOwner);
        if (b.dwPart & DBPART_LENGTH) *bindingPart<DBLENGTH>(data, b.obLength) = length;
        if (b.dwPart & DBPART_STATUS) *bindingPart<DBSTATUS>(data, b.obStatus) = st;
        if (st == DBSTATUS_S_TRUNCATED) ++truncated;
        else if (st != DBSTATUS_S_OK && st != DBSTATUS_S_ISNULL) ++bad;
        else if (st == DBSTATUS_S_ISNULL && !(b.dwPart & DBPART_STATUS)) ++bad;  // a null with nowhere to say so
    }
    // A value cut to its buffer is a warning: the caller has its whole length and may grow the buffer.
    if (bad == 0 && truncated) return DB_S_ERRORSOCCURRED;
    // Once something is bad, cut values count among the good ones: of 4 bindings with one cut and
    // one bad, partialResult gets 3 and 1.
    return partialResult(accessor.bindings.size() - bad, bad);
}

STDMETHODIMP Rowset::GetData(HROW row, HACCESSOR accessor, void* data) {
    clearError();
    Slot* s = slot(row);
    if (!s) return DB_E_BADROWHANDLE;
    const Accessor* a = m_accessors.find(accessor);
    if (!a) return DB_E_BADACCESSORHANDLE;
    if (!(a->flags & DBACCESSOR_ROWDATA)) return DB_E_BADACCESSORTYPE;
    if (!data && !a->bindings.empty()) return E_INVALIDARG;
    if (s->pending == Pending::Deleted) return DB_E_DELETEDROW;
    // While a change is pending the client sees its own new values, sent or not. Without one,
    // changed may hold leftovers of an earlier edit and must not be read.
    return writeData(s->pending == Pending::None ? s->row : s->changed, *a, data);
}

// IAccessor

STDMETHODIMP Rowset::AddRefAccessor(HACCESSOR accessor, DBREFCOUNT* refs) {
    clearError();
    return m_accessors.addRef(accessor, refs);
}

STDMETHODIMP Rowset::CreateAccessor(DBACCESSORFLAGS flags, DBCOUNTITEM count, const DBBINDING bindings[],
                                    DBLENGTH rowSize, HACCESSOR* accessor, DBBINDSTATUS status[]) {
    clearError();
    HRESULT hr = m_accessors.create(flags, count, bindings, rowSize, accessor, status, m_source->columns().size(), false);
    if (FAILED(hr)) return setError(hr, IID_IAccessor, L"The accessor's bindings do not fit the rowset's columns.");
    return hr;
}

STDMETHODIMP Rowset::GetBindings(HACCESSOR accessor, DBACCESSORFLAGS* flags, DBCOUNTITEM* count, DBBINDING** bindings) {
    clearError();
    return m_accessors.getBindings(accessor, flags, count, bindings);
}

STDMETHODIMP Rowset::ReleaseAccessor(HACCESSOR accessor, DBREFCOUNT* refs) {
    clearError();
    return m_accessors.release(accessor, refs);
}

// IColumnsInfo

STDMETHODIMP Rowset::GetColumnInfo(DBORDINAL* count, DBCOLUMNINFO** info, OLECHAR** strings) {
    clearError();
    return columnInfo(m_source->columns(), count, info, strings);
}

STDMETHODIMP Rowset::MapColumnIDs(DBORDINAL count, const DBID ids[], DBORDINAL ordinals[]) {
    clearError();
    return mapColumnIds(m_source->columns(), count, ids, ordinals);
}

// IRowsetInfo

STDMETHODIMP Rowset::GetProperties(const ULONG setCount, const DBPROPIDSET sets[], ULONG* outCount, DBPROPSET** out) {
    clearError();
    return m_props.getProperties(setCount, sets, outCount, out);
}

STDMETHODIMP Rowset::GetReferencedRowset(DBORDINAL ordinal, REFIID, IUnknown** rowset) {
    clearError();
    if (!rowset) return E_INVALIDARG;
    *rowset = nullptr;
    // The ordinal is checked first so that a wrong one is told apart from a column that merely
    // refers to no other rowset, which is the answer for every valid one.
    if (ordinal == 0 || ordinal > m_source->columns().size()) return DB_E_BADORDINAL;
    return DB_E_NOTAREFERENCECOLUMN;
}

STDMETHODIMP Rowset::GetSpecification(REFIID riid, IUnknown** specification) {
    clearError();
    if (!specification) return E_INVALIDARG;
    *specification = nullptr;
    // Without a creator there is nothing to name, which is S_FALSE with a null pointer and not an
    // error. Otherwise QueryInterface adds a reference that the caller has to release.
    if (!m_creator) return S_FALSE;
    return m_creator->QueryInterface(riid, reinterpret_cast<void**>(specification));
}

// IConvertType

STDMETHODIMP Rowset::CanConvert(DBTYPE from, DBTYPE to, DBCONVERTFLAGS flags) {
    clearError();
    if (flags & ~(DBCONVERTFLAGS_COLUMN | DBCONVERTFLAGS_PARAMETER | DBCONVERTFLAGS_ISLONG | DBCONVERTFLAGS_ISFIXEDLENGTH |
                  DBCONVERTFLAGS_FROMVARIANT))
        return DB_E_BADCONVERTFLAG;
    if (flags & DBCONVERTFLAGS_PARAMETER) return DB_E_BADCONVERTFLAG;  // a rowset has no parameters
    // S_FALSE is the answer no, not a failure. The flags accepted above do not change the answer,
    // which rests on the two types alone.
    return AccessorTable::canConvert(from, to) ? S_OK : S_FALSE;
}

// Row changes

HRESULT Rowset::readData(Slot* s, const Accessor& accessor, void* data, bool inserting) {
    // Takes the client's values into s->changed and marks their columns in s->set. s->row is left
    // alone, because an update or delete finds the table's row by the values in it.
    const size_t columns = m_source->columns().size();
    // The first edit starts from a copy of the row with no column marked. Later edits add to it
    // until it is sent: in deferred mode, setting column 1 and then column 3 ends in one UPDATE of
    // both.
    if (s->pending == Pending::None) {
        s->changed = s->row;
        s->set.assign(columns, false);
    }
    size_t bad = 0;
    for (const DBBINDING& b : accessor.bindings) {
        size_t column = b.iOrdinal - 1;
        DBSTATUS st = (b.dwPart & DBPART_STATUS) ? *bindingPart<DBSTATUS>(data, b.obStatus) : DBSTATUS(DBSTATUS_S_OK);
        // A column passed over stays unmarked, so the statement does not name it and an INSERT
        // leaves it to the table's default. In SetData a default status is not passed over: it
        // falls to the next test and is refused as a bad status.
        if (st == DBSTATUS_S_IGNORE || (st == DBSTATUS_S_DEFAULT && inserting)) continue;
        if (st != DBSTATUS_S_OK && st != DBSTATUS_S_ISNULL) {
            if (b.dwPart & DBPART_STATUS) *bindingPart<DBSTATUS>(data, b.obStatus) = DBSTATUS_E_BADSTATUS;
            ++bad;
            continue;
        }
        // A missing length is passed as all ones and not as 0, which would read as an empty value.
        DBLENGTH length = (b.dwPart & DBPART_LENGTH) ? *bindingPart<DBLENGTH>(data, b.obLength) : ~DBLENGTH(0);
        const void* value = (b.dwPart & DBPART_VALUE) ? bindingPart<void>(data, b.obValue) : nullptr;
        // A null can be given by its status alone; anything else needs the value part.
        if (!value && st == DBSTATUS_S_OK) { ++bad; continue; }
        DBSTATUS result = clientToCell(b.wType, value, length, st, &s->changed, column);
        if (result != DBSTATUS_S_OK) {
            if (b.dwPart & DBPART_STATUS) *bindingPart<DBSTATUS>(data, b.obStatus) = result;
            ++bad;
            continue;
        }
        s->set[column] = true;
    }
    // The pending mark is left to the callers, which set it only after success. A row that had
    // nothing pending therefore starts over from its stored values at the next edit, whatever was
    // taken before the failure.
    if (bad) return setError(DB_E_ERRORSOCCURRED, IID_IRowsetChange, L"Some values could not be taken: see their status.");
    return S_OK;
}

// Carries out the pending change and, on success, makes s->row the row as it now stands. On
// failure it leaves the mark and both copies as they were, so that a deferred change can be sent
// again; callers that send at once put the mark back themselves.
HRESULT Rowset::send(Slot* s, bool stored) {
    HRESULT hr = S_OK;
    Row back;
    // Only an insert can fill back. For any other change stored is cleared, or an empty row would
    // be moved over s->row below.
    stored = stored && s->pending == Pending::New && m_serverDataOnInsert;
    switch (s->pending) {
    case Pending::None: return S_OK;
    case Pending::Changed: hr = m_writer->update(s->row, s->changed, s->set, timeout()); break;
    case Pending::New: hr = m_writer->insert(s->changed, s->set, timeout(), stored ? &back : nullptr); break;
    case Pending::Deleted: hr = m_writer->remove(s->row, timeout()); break;
    }
    if (FAILED(hr)) return hr;
    // The stored row may hold values the client never gave, such as a generated key, and a later
    // update or delete of this row needs them in its WHERE clause.
    if (stored) s->row = std::move(back);
    // changed is read only while a change is pending, and is made anew from row at the next one.
    else if (s->pending != Pending::Deleted) std::swap(s->row, s->changed);
    s->pending = Pending::None;
    return S_OK;
}

STDMETHODIMP Rowset::SetData(HROW row, HACCESSOR accessor, void* data) {
    clearError();
    if (!changeable()) return E_NOINTERFACE;
    if (!m_writer) return setError(DB_E_NOTSUPPORTED, IID_IRowsetChange, L"The rows of this rowset come from no single table and cannot be changed.");
    if (!(m_updatability & DBPROPVAL_UP_CHANGE)) return DB_E_NOTSUPPORTED;
    Slot* s = slot(row);
    if (!s) return DB_E_BADROWHANDLE;
    if (s->pending == Pending::Deleted) return DB_E_DELETEDROW;
    const Accessor* a = m_accessors.find(accessor);
    if (!a) return DB_E_BADACCESSORHANDLE;
    if (!data && !a->bindings.empty()) return E_INVALIDARG;
    // Kept for two reasons: readData must still see the old mark to know whether to start from a
    // fresh copy, and a failed send has to restore it.
    Pending before = s->pending;
    HRESULT hr = readData(s, *a, data, false);
    if (FAILED(hr)) return hr;
    // A row the table has never seen stays New however often it is edited, since it needs one
    // INSERT with the latest values and not an UPDATE that would find nothing.
    s->pending = before == Pending::New ? Pending::New : Pending::Changed;
    if (deferred()) return S_OK;
    hr = send(s);
    // When changes are sent at once nothing was pending before, so this drops the failed edit and
    // GetData shows the stored values again.
    if (FAILED(hr)) s->pending = before;
    return hr;
}

STDMETHODIMP Rowset::InsertRow(HCHAPTER, HACCESSOR accessor, void* data, HROW* row) {
    clearError();
    if (row) *row = DB_NULL_HROW;
    if (!changeable()) return E_NOINTERFACE;
    if (!m_writer) return setError(DB_E_NOTSUPPORTED, IID_IRowsetChange, L"The rows of this rowset come from no single table and cannot be changed.");
    if (!(m_updatability & DBPROPVAL_UP_INSERT)) return DB_E_NOTSUPPORTED;
    const Accessor* a = m_accessors.find(accessor);
    if (!a) return DB_E_BADACCESSORHANDLE;
    if (!data && !a->bindings.empty()) return E_INVALIDARG;
    HROW h = allocate();
    Slot* s = m_slots[h - 1].get();
    // The slot may have held another row, so it is sized anew before readData copies it into
    // changed.
    s->row.reset(m_source->columns().size());
    HRESULT hr = readData(s, *a, data, true);
    if (SUCCEEDED(hr)) {
        s->pending = Pending::New;
        // The stored values are asked for only when the caller takes the handle; without one
        // nobody could read them, and reading them back may cost a further query.
        if (!deferred()) hr = send(s, row != nullptr);
    }
    if (FAILED(hr)) {
        s->pending = Pending::None;
        freeSlot(h);
        return hr;
    }
    if (row) {
        *row = h;
    } else {
        s->refs = 0;  // the caller holds no handle
        // A deferred insert keeps its slot although nobody refers to it: Update sends it or Undo
        // drops it, and either one can then free it.
        if (s->pending == Pending::None) freeSlot(h);
    }
    return S_OK;
}

STDMETHODIMP Rowset::DeleteRows(HCHAPTER, DBCOUNTITEM count, const HROW rows[], DBROWSTATUS status[]) {
    clearError();
    if (!changeable()) return E_NOINTERFACE;
    if (count && !rows) return E_INVALIDARG;
    if (!m_writer) return setError(DB_E_NOTSUPPORTED, IID_IRowsetChange, L"The rows of this rowset come from no single table and cannot be changed.");
    if (!(m_updatability & DBPROPVAL_UP_DELETE)) return DB_E_NOTSUPPORTED;
    size_t bad = 0;
    // Rows are handled one by one and a failure does not stop the rest, so some may be deleted
    // while others report an error in their status.
    for (DBCOUNTITEM i = 0; i < count; ++i) {
        Slot* s = slot(rows[i]);
        DBROWSTATUS st = DBROWSTATUS_S_OK;
        if (!s) st = DBROWSTATUS_E_INVALID;
        else if (s->pending == Pending::Deleted) st = DBROWSTATUS_E_DELETED;
        else if (s->pending == Pending::New) s->pending = Pending::None;  // never sent: nothing to delete
        else {
            // The mark replaces an edit that was still waiting, and its values are never sent:
            // remove looks for the row by s->row, the values as last read or stored.
            s->pending = Pending::Deleted;
            if (!deferred() && FAILED(send(s))) { s->pending = Pending::None; st = DBROWSTATUS_E_FAIL; }
        }
        if (status) status[i] = st;
        if (st != DBROWSTATUS_S_OK) ++bad;
    }
    return partialResult(count - bad, bad);
}

STDMETHODIMP Rowset::GetOriginalData(HROW row, HACCESSOR accessor, void* data) {
    clearError();
    Slot* s = slot(row);
    if (!s) return DB_E_BADROWHANDLE;
    const Accessor* a = m_accessors.find(accessor);
    if (!a) return DB_E_BADACCESSORHANDLE;
    // s->row changes only when a change has been sent, so this gives the values from before the
    // pending edit. Unlike GetData, it also answers for a row marked as deleted.
    return writeData(s->row, *a, data);
}

STDMETHODIMP Rowset::GetPendingRows(HCHAPTER, DBPENDINGSTATUS wanted, DBCOUNTITEM* count, HROW** rows,
                                    DBPENDINGSTATUS** status) {
    clearError();
    if (!count) return E_INVALIDARG;
    std::vector<HROW> found;
    std::vector<DBPENDINGSTATUS> states;
    // The slots are walked rather than a list of handles, so rows that the client has released, or
    // inserted without taking a handle, are found too.
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const Slot& s = *m_slots[i];
        if (!s.live || s.pending == Pending::None) continue;
        DBPENDINGSTATUS st = s.pending == Pending::New ? DBPENDINGSTATUS_NEW
                           : s.pending == Pending::Changed ? DBPENDINGSTATUS_CHANGED : DBPENDINGSTATUS_DELETED;
        // wanted is a bit mask: DBPENDINGSTATUS_NEW | DBPENDINGSTATUS_CHANGED leaves out the
        // deletions.
        if (!(wanted & st)) continue;
        found.push_back(i + 1);
        states.push_back(st);
    }
    *count = found.size();
    if (rows) *rows = nullptr;
    if (status) *status = nullptr;
    if (found.empty()) return S_FALSE;
    if (rows) {
        *rows = static_cast<HROW*>(CoTaskMemAlloc(found.size() * sizeof(HROW)));
        memcpy(*rows, found.data(), found.size() * sizeof(HROW));
        // Each handle given out carries a reference that the caller has to release. A row inserted
        // without a handle goes from 0 to 1 here and can be reached again.
        for (HROW h : found) ++m_slots[h - 1]->refs;
    }
    if (status) {
        *status = static_cast<DBPENDINGSTATUS*>(CoTaskMemAlloc(states.size() * sizeof(DBPENDINGSTATUS)));
        memcpy(*status, states.data(), states.size() * sizeof(DBPENDINGSTATUS));
    }
    return S_OK;
}

STDMETHODIMP Rowset::GetRowStatus(HCHAPTER, DBCOUNTITEM count, const HROW rows[], DBPENDINGSTATUS status[]) {
    clearError();
    if (count && (!rows || !status)) return E_INVALIDARG;
    size_t bad = 0;
    for (DBCOUNTITEM i = 0; i < count; ++i) {
        Slot* s = slot(rows[i]);
        // An unknown handle is reported in its own place, and the others still get their answer.
        if (!s) { status[i] = DBPENDINGSTATUS_INVALIDROW; ++bad; continue; }
        status[i] = s->pending == Pending::New ? DBPENDINGSTATUS_NEW
                  : s->pending == Pending::Changed ? DBPENDINGSTATUS_CHANGED
                  : s->pending == Pending::Deleted ? DBPENDINGSTATUS_DELETED : DBPENDINGSTATUS_UNCHANGED;
    }
    return partialResult(count - bad, bad);
}

STDMETHODIMP Rowset::Undo(HCHAPTER, DBCOUNTITEM count, const HROW rows[], DBCOUNTITEM* undone, HROW** undoneRows,
                          DBROWSTATUS** status) {
    clearError();
    if (undone) *undone = 0;
    if (undoneRows) *undoneRows = nullptr;
    if (status) *status = nullptr;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        Slot& s = *m_slots[i];
        if (!s.live || s.pending == Pending::None) continue;
        // A count of 0 means every row with a pending change.
        bool listed = count == 0;
        for (DBCOUNTITEM k = 0; k < count && !listed; ++k) listed = rows[k] == i + 1;
        if (!listed) continue;
        // Clearing the mark is enough, because the edit never touched s->row: GetData reads that
        // copy again, and the next edit makes changed anew from it.
        s.pending = Pending::None;
        // A row without references was kept only for its change, and nothing else would free it
        // now.
        if (s.refs == 0) freeSlot(i + 1);
        if (undone) ++*undone;
    }
    return S_OK;
}

// Sends the pending changes one by one, in the order of the slots and not of the caller's list. A
// failure does not stop the ones after it, and nothing already sent is taken back.
STDMETHODIMP Rowset::Update(HCHAPTER, DBCOUNTITEM count, const HROW rows[], DBCOUNTITEM* updated, HROW** updatedRows,
                            DBROWSTATUS** status) {
    clearError();
    if (updated) *updated = 0;
    if (updatedRows) *updatedRows = nullptr;
    if (status) *status = nullptr;
    if (count && !rows) return E_INVALIDARG;
    std::vector<HROW> sent;
    std::vector<DBROWSTATUS> states;
    HRESULT first = S_OK;
    ComPtr<IErrorInfo> firstInfo;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        Slot& s = *m_slots[i];
        if (!s.live || s.pending == Pending::None) continue;
        bool listed = count == 0;
        for (DBCOUNTITEM k = 0; k < count && !listed; ++k) listed = rows[k] == i + 1;
        if (!listed) continue;
        HRESULT hr = send(&s);
        // Nobody refers to this row and no handle to it is asked for, so its slot is free as soon
        // as the change is sent. With updatedRows it has to live on until the caller gets its
        // reference below.
        if (SUCCEEDED(hr) && s.refs == 0 && !updatedRows) {
            sent.push_back(i + 1);
            states.push_back(DBROWSTATUS_S_OK);
            freeSlot(i + 1);
            continue;
        }
        // The first failure's error info is kept aside, so that later ones do not replace it.
        if (FAILED(hr) && SUCCEEDED(first)) {
            first = hr;
            // GetErrorInfo also takes the information off the thread, which is why it is set again
            // before the return.
            GetErrorInfo(0, firstInfo.out());
        }
        // Rows that failed are listed as well, so that handles and statuses match index by index.
        // They keep their mark and can be sent again or undone.
        sent.push_back(i + 1);
        states.push_back(SUCCEEDED(hr) ? DBROWSTATUS_S_OK
                                       : hr == DB_E_CONCURRENCYVIOLATION ? DBROWSTATUS_E_CONCURRENCYVIOLATION
                                                                         : DBROWSTATUS_E_FAIL);
    }
    if (updated) *updated = sent.size();
    if (updatedRows && !sent.empty()) {
        *updatedRows = static_cast<HROW*>(CoTaskMemAlloc(sent.size() * sizeof(HROW)));
        memcpy(*updatedRows, sent.data(), sent.size() * sizeof(HROW));
        for (HROW h : sent) ++m_slots[h - 1]->refs;
    }
    // Some of these slots were already freed in the loop above, hence the test of live: freeing
    // one twice would put its index on m_free twice. Rows whose change failed stay, even without
    // references.
    for (HROW h : sent)
        if (m_slots[h - 1]->live && m_slots[h - 1]->refs == 0 && m_slots[h - 1]->pending == Pending::None) freeSlot(h);
    if (status && !states.empty()) {
        *status = static_cast<DBROWSTATUS*>(CoTaskMemAlloc(states.size() * sizeof(DBROWSTATUS)));
        memcpy(*status, states.data(), states.size() * sizeof(DBROWSTATUS));
    }
    size_t bad = static_cast<size_t>(std::count_if(states.begin(), states.end(), [](DBROWSTATUS st) { return st != DBROWSTATUS_S_OK; }));
    if (bad == 0) return S_OK;
    // The error info of the first failure stays for the caller.
    SetErrorInfo(0, firstInfo.get());
    // One failure among three rows is the warning DB_S_ERRORSOCCURRED; three out of three is the
    // error DB_E_ERRORSOCCURRED.
    return bad < states.size() ? DB_S_ERRORSOCCURRED : DB_E_ERRORSOCCURRED;
}

} // namespace kvoledb
