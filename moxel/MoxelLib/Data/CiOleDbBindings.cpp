// Row bindings: the row buffer and its accessor, moving through a rowset, converting a fetched row
// into a chain and a chain into the buffer.
#include "CiOleDbBindings.h"
#include "CiOleDbColumnInfo.h"
#include "CiMoxelOleDbEngine.h"
#include "OleDbIds.h"
#include "iOleDbError.h"
#include "iOleDbProvider.h"
#include "iOleDbTypes.h"
#include "PrintMessage.h"
#include "imsg.h"
#include "OleDbWriteRows.h"
#include "strmfc.h"
#include "rb.h"
#include <oledberr.h>

#include <climits>
#include <cstring>


// Half the address range a 32-bit length can name: beyond it a value is cut.
int CiOleDbBindings::m_nMaxLongLen = INT_MAX / 2;

namespace {

constexpr DWORD kIsLong = DBCOLUMNFLAGS_ISLONG;
constexpr DWORD kIsFixed = DBCOLUMNFLAGS_ISFIXEDLENGTH;
constexpr DWORD kIsNullable = DBCOLUMNFLAGS_ISNULLABLE;
// A column declared at least this large is bound as long data. The same number is the buffer size
// when the provider default for long data is 0.
constexpr int kLongColumnSize = 32768;
// Grow-and-read-again rounds per row: a provider reports the whole length with the first cut, so a
// value still cut after these is cut for good.
constexpr int kGrowRounds = 3;

// Rounds up to the next multiple of 8, so that each part of the row buffer starts on an 8-byte
// boundary: 13 becomes 16, and 16 stays 16.
size_t round8(size_t n) { return (n + 7) & ~size_t(7); }

// Strips the modifier bits, so a column bound as DBTYPE_WSTR | DBTYPE_BYREF is still handled as
// DBTYPE_WSTR in the type switches.
DBTYPE baseType(DBTYPE type) { return type & ~(DBTYPE_BYREF | DBTYPE_ARRAY | DBTYPE_VECTOR); }

// Copies by count and adds the terminator itself, so the source needs none. Length 0 gives an
// empty string; null means that the allocation failed.
wchar_t* newText(const wchar_t* text, size_t length)
{
    wchar_t* copy = static_cast<wchar_t*>(iads_malloc((length + 1) * sizeof(wchar_t)));
    if (!copy) return nullptr;
    if (length) memcpy(copy, text, length * sizeof(wchar_t));
    copy[length] = 0;
    return copy;
}

wchar_t* newTextFromAnsi(const char* text, size_t length)
{
    // The first call only asks for the number of wide characters. Given an explicit length, the
    // conversion writes no terminator, so it is added by hand below. Length 0 skips both calls,
    // because the function treats it as an error.
    const int n = length ? MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0) : 0;
    wchar_t* copy = static_cast<wchar_t*>(iads_malloc((static_cast<size_t>(n) + 1) * sizeof(wchar_t)));
    if (!copy) return nullptr;
    if (n) MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), copy, n);
    copy[n] = 0;
    return copy;
}

// Whether SetColumn writes the type's value as wide text (WSTR and every type bound as text).
bool carriedAsText(DBTYPE type)
{
    // This list has to stay in step with the switch in SetColumn: a type that returns true here
    // must reach its default branch, which copies text. BSTR, VARIANT and object types also return
    // true, but SetColumn refuses them before it asks.
    switch (type) {
    case DBTYPE_EMPTY: case DBTYPE_NULL: case DBTYPE_I2: case DBTYPE_UI2: case DBTYPE_BOOL: case DBTYPE_I4:
    case DBTYPE_ERROR: case DBTYPE_UI4: case DBTYPE_HCHAPTER: case DBTYPE_R4: case DBTYPE_R8: case DBTYPE_CY:
    case DBTYPE_I1: case DBTYPE_UI1: case DBTYPE_I8: case DBTYPE_UI8: case DBTYPE_BYTES: case DBTYPE_STR:
        return false;
    default: return true;
    }
}

// The text element a value becomes; code 5062 for narrow text, 5059 otherwise.
resbuf* textElement(short code, wchar_t* text)
{
    // Takes ownership of the text: it ends up in the element or is freed when no element can be
    // made. A null text stands for a failed allocation and is passed on as a null element.
    if (!text) return nullptr;
    resbuf* rb = iads_newrb(code);
    if (!rb) {
        ifree(text);
        return nullptr;
    }
    rb->value.text = text;
    return rb;
}

// Whether a chain holds a void element (a value the row does not give).
bool hasVoid(const resbuf* row)
{
    for (const resbuf* rb = row; rb; rb = rb->next)
        if (rb->type == RBVOID || rb->type == RBVOIDRUN) return true;
    return false;
}

} // namespace

// Works out how each column is bound from the column information alone; no rowset is needed until
// Bind.
CiOleDbBindings::CiOleDbBindings(const CiOleDbColumnInfo& columns)
{
    m_nColumns = columns.m_nColumns > 0 ? columns.m_nColumns : 0;
    if (!m_nColumns) return;
    // The trailing parentheses zero the array. The destructor relies on it, since it deletes
    // pObject for each column and only some columns get one.
    m_pBindings = new DBBINDING[static_cast<size_t>(m_nColumns)]();
    m_adwFlags.SetSize(m_nColumns);
    m_asNames.SetSize(m_nColumns);
    for (int i = 0; i < m_nColumns; ++i) {
        bindColumn(i, columns[i]);
        m_adwFlags[i] = columns[i].dwFlags;
        m_asNames[i] = columns[i].pwszName ? columns[i].pwszName : L"";
    }
    // Offsets depend on the size and parts of the columns before them, so this runs once all
    // columns are bound.
    layout();
}

// Rows go back first, while the rowset pointer is still held; ReleaseAccessor then drops it. The
// handles in m_aHeld carry a reference of their own, taken in Fetch, so releasing the current row
// does not cover them.
CiOleDbBindings::~CiOleDbBindings()
{
    Move(mvRelease, 0, DB_NULL_HCHAPTER);
    if (!m_aHeld.empty() && m_pIRowset)
        m_pIRowset->ReleaseRows(static_cast<DBCOUNTITEM>(m_aHeld.size()), m_aHeld.data(), nullptr, nullptr, nullptr);
    ReleaseAccessor();
    for (int i = 0; i < m_nColumns; ++i) delete m_pBindings[i].pObject;
    delete[] m_pBindings;
}

// Chooses the type asked of the provider, the buffer size and the parts delivered. A column takes
// one of three shapes: a pointer to provider memory, a variable-length value stored in the row
// buffer with its length, or a fixed-size value without one.
void CiOleDbBindings::bindColumn(int index, const DBCOLUMNINFO& column)
{
    DBBINDING& b = m_pBindings[index];
    b.iOrdinal = column.iOrdinal;
    b.bPrecision = column.bPrecision;
    b.bScale = column.bScale;
    b.eParamIO = DBPARAMIO_NOTPARAM;
    b.dwMemOwner = DBMEMOWNER_CLIENTOWNED;
    DBTYPE type = baseType(column.wType);
    const IOLEDBINFO* info = iOleDbTypeGetInfo(static_cast<DBTYPEENUM>(type), false);
    size_t width = 0;
    // Types flagged itfAsText are requested as wide text, so the provider does the conversion.
    // Their width must be taken before info is replaced by the entry for DBTYPE_WSTR, whose
    // element size and terminator flag then set the buffer size.
    if (info->typeFlags & itfAsText) {
        width = static_cast<size_t>(info->width);
        type = DBTYPE_WSTR;
        info = iOleDbTypeGetInfo(DBTYPE_WSTR, false);
    }
    b.wType = type;
    // Only a pointer lands in the row buffer, hence 8 bytes however long the value is. The memory
    // stays the provider's: freeClientValues passes over such columns, growTruncated never
    // enlarges them and SetColumn refuses to write them.
    if (info->typeFlags & itfByReference) {
        b.wType = type | DBTYPE_BYREF;
        b.dwMemOwner = DBMEMOWNER_PROVIDEROWNED;
        b.cbMaxLen = 8;
        b.dwPart = DBPART_VALUE | DBPART_STATUS | ((info->typeFlags & itfVariableLength) ? DBPART_LENGTH : 0);
    } else if (info->typeFlags & itfVariableLength) {
        const size_t elements = width ? width : column.ulColumnSize;
        // A size the provider does not know (0) is read as long data rather than bound to nothing.
        const bool isLong = (column.dwFlags & kIsLong) || column.ulColumnSize >= kLongColumnSize || elements == 0;
        // The size is in bytes. With 2-byte elements and a terminator, a column of 50 characters
        // gets 2 * 50 + 2 = 102. Long data starts with the provider default and is enlarged by
        // growTruncated when a value turns out longer.
        b.cbMaxLen = isLong ? static_cast<DBLENGTH>(iOleDbProvider::m_nDefaultUnknownLongLen)
                            : info->size * elements + ((info->typeFlags & itfTerminated) ? info->size : 0);
        if (b.cbMaxLen == 0) b.cbMaxLen = kLongColumnSize;
        b.dwPart = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS;
    } else {
        // A type of size 0 has only its status bound. newElement then returns a void element for
        // it, and SetColumn refuses it.
        b.cbMaxLen = info->size;
        b.dwPart = b.cbMaxLen ? (DBPART_VALUE | DBPART_STATUS) : DBPART_STATUS;
    }
    // Tells the provider which interface to hand over and that it is opened for reading. The
    // DBOBJECT belongs to this class and is deleted in the destructor.
    if (type == DBTYPE_IUNKNOWN) {
        b.pObject = new DBOBJECT;
        b.pObject->dwFlags = STGM_READ;
        b.pObject->iid = IID_IUnknown;
    }
}

// Places each column as value, status and, if bound, length, one after another. A 4-byte column
// has its value at 0 and status at 8; a following 102-byte text has its value at 16, status at 120
// and length at 128, and the row is 136 bytes. GrowColumn depends on the status coming straight
// after the rounded value.
void CiOleDbBindings::layout()
{
    size_t offset = 0;
    for (int i = 0; i < m_nColumns; ++i) {
        DBBINDING& b = m_pBindings[i];
        if (b.dwPart & DBPART_VALUE) {
            b.obValue = offset;
            offset += round8(b.cbMaxLen);
        }
        b.obStatus = offset;
        offset += 8;
        if (b.dwPart & DBPART_LENGTH) {
            b.obLength = offset;
            offset += 8;
        }
    }
    m_nRowSize = static_cast<int>(offset);
}

// Addresses are computed from m_pRow on each call and need a bound row buffer. GrowColumn replaces
// that buffer, so a pointer or reference obtained before it must not be used afterwards.
BYTE* CiOleDbBindings::valueOf(int column) const { return m_pRow + m_pBindings[column].obValue; }
DBSTATUS& CiOleDbBindings::statusOf(int column) const
{
    return *reinterpret_cast<DBSTATUS*>(m_pRow + m_pBindings[column].obStatus);
}
// Returns null for a column bound without a length, so callers test the result before they read
// it.
DBLENGTH* CiOleDbBindings::lengthOf(int column) const
{
    return (m_pBindings[column].dwPart & DBPART_LENGTH)
               ? reinterpret_cast<DBLENGTH*>(m_pRow + m_pBindings[column].obLength)
               : nullptr;
}

// An accessor describes the offsets and sizes in m_pBindings at the moment it is created. After
// any change to them a new one is needed, which is why GrowColumn ends with this call.
bool CiOleDbBindings::createAccessor()
{
    oledbid::Ref<IAccessor> accessor;
    HRESULT hr = m_pRowset->QueryInterface(IID_IAccessor, accessor.out());
    if (FAILED(hr)) {
        iOleDbSetError(hr, L"IAccessor: ");
        return false;
    }
    CArray<DBBINDSTATUS> status;
    status.SetSize(m_nColumns);
    try {
        hr = accessor->CreateAccessor(DBACCESSOR_ROWDATA, static_cast<DBCOUNTITEM>(m_nColumns), m_pBindings, 0,
                                      &m_hAccessor, status.GetData());
    } catch (...) {
        // A provider that throws is treated like one that returns a failure. The handle is cleared
        // on both paths, so that ReleaseAccessor does not try to give back an accessor that was
        // never made.
        PrintError(L"Exception thrown in IAccessor::CreateAccessor.");
        m_hAccessor = 0;
        return false;
    }
    if (FAILED(hr)) {
        m_hAccessor = 0;
        ReportBindStatus(hr, status.GetData());
        return false;
    }
    return true;
}

// Ties the bindings to a rowset, dropping the previous one first. It keeps its own reference to
// the rowset until ReleaseAccessor. A missing IRowset is not an error here; reading and moving
// check for it later. When the buffer or the accessor cannot be made, everything taken so far is
// given back.
bool CiOleDbBindings::Bind(IUnknown* rowset)
{
    if (!rowset) return false;
    ReleaseAccessor();
    m_pRowset = rowset;
    m_pRowset->AddRef();
    if (FAILED(rowset->QueryInterface(IID_IRowset, reinterpret_cast<void**>(&m_pIRowset)))) m_pIRowset = nullptr;
    // With no columns the row size is 0, and calloc may return null for that, which the next line
    // would take for a failure; hence the minimum of 8 bytes.
    m_pRow = static_cast<BYTE*>(calloc(static_cast<size_t>(m_nRowSize ? m_nRowSize : 8), 1));
    if (!m_pRow || !createAccessor()) {
        ReleaseAccessor();
        return false;
    }
    VARIANT value;
    VariantInit(&value);
    // Read once per binding. changeOf checks these bits before an update or delete, and
    // moveForward uses them to recognise an empty table.
    if (CiMoxelOleDbEngine::GetProperty(&value, rowset, iptRowset, oledbid::kPropsetRowset, DBPROP_UPDATABILITY, false) &&
        SUCCEEDED(VariantChangeType(&value, &value, 0, VT_I4)))
        m_dwUpdatability = static_cast<DWORD>(value.lVal);
    VariantClear(&value);
    return true;
}

// Adds each rejected column to the error text with its zero-based index, bound type and status. A
// null status array leaves just the text for the result code.
void CiOleDbBindings::ReportBindStatus(HRESULT hr, const DBBINDSTATUS* status)
{
    iOleDbSetError(hr);
    for (int i = 0; status && i < m_nColumns; ++i)
        if (status[i] != DBBINDSTATUS_OK)
            gsiOleDbErrorMessage.AppendFormat(L"(%d:%s:%s)", i, idbuNameOfOleDbType(static_cast<DBTYPEENUM>(m_pBindings[i].wType), false),
                                              idbuNameOfDbBindStatus(static_cast<DBBINDSTATUSENUM>(status[i]), false));
}

// The accessor has to be released through the rowset, so it goes before the rowset references. All
// members are cleared, so a second call does nothing. Row handles are not touched here and must be
// released beforehand, as the destructor does.
bool CiOleDbBindings::ReleaseAccessor()
{
    if (m_pRowset) {
        if (m_hAccessor) {
            oledbid::Ref<IAccessor> accessor;
            if (SUCCEEDED(m_pRowset->QueryInterface(IID_IAccessor, accessor.out())))
                accessor->ReleaseAccessor(m_hAccessor, nullptr);
        }
        if (m_pIRowset) m_pIRowset->Release();
        m_pRowset->Release();
    }
    m_pIRowset = nullptr;
    m_hAccessor = 0;
    m_pRowset = nullptr;
    free(m_pRow);
    m_pRow = nullptr;
    return true;
}

// Widens one column's value inside the row buffer, keeping what the buffer holds. Going from 102
// to 300 bytes, the rounded sizes are 104 and 304, so the column's own status and length and
// everything after them move by 200. False means that memory ran out or the new accessor was
// refused.
bool CiOleDbBindings::GrowColumn(int column, int length)
{
    DBBINDING& grown = m_pBindings[column];
    // Buffers only grow: a column keeps the size of the longest value met so far, and shorter ones
    // reuse it.
    if (length <= static_cast<int>(grown.cbMaxLen)) return true;
    const size_t oldValue = round8(grown.cbMaxLen);
    const size_t delta = round8(static_cast<size_t>(length)) - oldValue;
    const size_t valueEnd = grown.obValue + oldValue;
    BYTE* row = static_cast<BYTE*>(calloc(static_cast<size_t>(m_nRowSize) + delta, 1));
    if (!row) return false;
    // The old contents around the gap: everything up to the end of the old value, then the rest.
    memcpy(row, m_pRow, valueEnd);
    memcpy(row + valueEnd + delta, m_pRow + valueEnd, static_cast<size_t>(m_nRowSize) - valueEnd);
    free(m_pRow);
    m_pRow = row;
    m_nRowSize += static_cast<int>(delta);
    grown.cbMaxLen = static_cast<DBLENGTH>(length);
    grown.obStatus += delta;
    if (grown.dwPart & DBPART_LENGTH) grown.obLength += delta;
    for (int i = column + 1; i < m_nColumns; ++i) {
        m_pBindings[i].obValue += delta;
        m_pBindings[i].obStatus += delta;
        // Shifted even for a column without a length; lengthOf looks at dwPart first and never
        // uses the offset then.
        m_pBindings[i].obLength += delta;
    }
    oledbid::Ref<IAccessor> accessor;
    if (m_hAccessor && SUCCEEDED(m_pRowset->QueryInterface(IID_IAccessor, accessor.out())))
        accessor->ReleaseAccessor(m_hAccessor, nullptr);
    // The old accessor still describes the old offsets, so it must not be used with the new
    // buffer. Clearing the handle first also leaves none behind if creating the next one fails.
    m_hAccessor = 0;
    return createAccessor();
}

// Long data: a cut value's buffer grows to the length the provider reported and the row is read
// again, with no limit on how often (up to m_nMaxLongLen).
bool CiOleDbBindings::growTruncated()
{
    // The result tells readRow whether a buffer changed, and so whether reading the row again can
    // bring more data.
    bool grew = false;
    for (int i = 0; i < m_nColumns; ++i) {
        const DBBINDING& b = m_pBindings[i];
        if ((b.wType & DBTYPE_BYREF) || statusOf(i) != DBSTATUS_S_TRUNCATED || !lengthOf(i)) continue;
        const IOLEDBINFO* info = iOleDbTypeGetInfo(static_cast<DBTYPEENUM>(baseType(b.wType)), false);
        // The reported length leaves out the terminator, so its size is added: text of 40000 bytes
        // with a 2-byte terminator needs 40002.
        const DBLENGTH needed = *lengthOf(i) + ((info->typeFlags & itfTerminated) ? info->size : 0);
        dprintf(L"\nColumn %d of length %d truncated (type=%s cbMaxLen=%d).", i, static_cast<int>(*lengthOf(i)),
                idbuNameOfOleDbType(static_cast<DBTYPEENUM>(b.wType), false), static_cast<int>(b.cbMaxLen));
        // Growing cannot help when the buffer is already large enough, and is not allowed above
        // the limit. In both cases the status stays truncated, and newElement leaves the value
        // out.
        if (needed <= b.cbMaxLen || needed > static_cast<DBLENGTH>(m_nMaxLongLen)) continue;
        if (!GrowColumn(i, static_cast<int>(needed))) return grew;
        grew = true;
    }
    return grew;
}

// Reads the row into the buffer and repeats the read while growTruncated enlarges something.
// Rounds 0 to 3 give at most four reads with three enlargements between them; a value still cut
// after the last read keeps its truncated status and does not fail the row.
bool CiOleDbBindings::readRow(HROW row)
{
    HRESULT hr = m_pIRowset ? S_OK : E_NOINTERFACE;
    for (int round = 0; SUCCEEDED(hr); ++round) {
        hr = m_pIRowset->GetData(row, m_hAccessor, m_pRow);
        if (FAILED(hr) || round == kGrowRounds || !growTruncated()) break;
    }
    if (SUCCEEDED(hr)) return true;
    iOleDbSetError(hr);
    for (int i = 0; i < m_nColumns; ++i)
        if (statusOf(i) != DBSTATUS_S_OK)
            gsiOleDbErrorMessage.AppendFormat(L"(%d:%s:%s)", i, idbuNameOfOleDbType(static_cast<DBTYPEENUM>(m_pBindings[i].wType), false),
                                              idbuNameOfDbStatus(static_cast<DBSTATUSENUM>(statusOf(i)), false));
    return false;
}

// Releases m_hRow only when m_bHaveRow says that it is owned. UpdateRows puts handles from m_aHeld
// into m_hRow with the flag off, and those must survive this call.
void CiOleDbBindings::releaseRow()
{
    if (!m_bHaveRow) return;
    if (m_pIRowset) m_pIRowset->ReleaseRows(1, &m_hRow, nullptr, nullptr, nullptr);
    m_bHaveRow = false;
    m_hRow = 0;
}

// Position 0 means before the first row. On failure the position is left as it was.
bool CiOleDbBindings::restart()
{
    const HRESULT hr = m_pIRowset ? m_pIRowset->RestartPosition(DB_NULL_HCHAPTER) : E_NOINTERFACE;
    if (FAILED(hr)) {
        iOleDbSetError(hr);
        PrintError(hr, L"IRowset::RestartPosition failed.");
        return false;
    }
    m_nPosition = 0;
    m_bAtEnd = false;
    return true;
}

// Moves forward by count rows (at least one) and holds the row reached.
bool CiOleDbBindings::moveForward(int count, HCHAPTER chapter)
{
    // The caller must have released the previous row, because m_hRow is overwritten. From position
    // 2 a count of 3 skips two rows, fetches one and ends at position 5. With m_bStepOneByOne the
    // same move takes three calls, each fetching a row.
    if (!m_pIRowset) return false;
    while (count > 0) {
        const int skip = m_bStepOneByOne ? 0 : count - 1;
        DBCOUNTITEM obtained = 0;
        // Pointing at m_hRow makes the provider write the handle there instead of allocating an
        // array that would have to be freed.
        HROW* rows = &m_hRow;
        const HRESULT hr = m_pIRowset->GetNextRows(chapter, skip, 1, &obtained, &rows);
        // A plain failure at the very start of a rowset that accepts inserts is read as "no rows"
        // and not reported as an error.
        const bool emptyTable = hr == E_FAIL && m_nPosition == 0 && (m_dwUpdatability & DBPROPVAL_UP_INSERT);
        // A negative position means that the place in the rowset is unknown, and it stays so until
        // restart sets it to 0.
        if (m_nPosition >= 0) m_nPosition += skip + static_cast<int>(obtained);
        if (hr == DB_S_ENDOFROWSET || emptyTable || (obtained == 0 && SUCCEEDED(hr))) {
            if (m_nPosition >= 0) m_nRowCount = m_nPosition;
            m_bAtEnd = true;
            return false;
        }
        if (FAILED(hr)) {
            iOleDbSetError(hr);
            PrintError(hr, L"IRowset::GetNextRows failed.");
            return false;
        }
        m_bHaveRow = true;
        count -= skip + 1;
        // Only the row finally reached is kept; those passed on the way are given back before the
        // next fetch.
        if (count > 0) releaseRow();
    }
    return true;
}

// Releases the current row in every mode but mvReread, then moves and reads the row reached into
// the buffer. For mvRelease, mvUpdate and mvCount, true does not mean that a row is held.
bool CiOleDbBindings::Move(int mode, int row, HCHAPTER chapter)
{
    if (!m_pRowset) return false;
    if (mode != mvReread) releaseRow();
    switch (mode) {
    case mvReread: break;
    case mvRelease: return true;
    // Sends changes the rowset has kept back, if it offers IRowsetUpdate, and goes on to the start
    // in either case.
    case mvUpdate: {
        oledbid::Ref<IRowsetUpdate> update;
        if (SUCCEEDED(m_pRowset->QueryInterface(IID_IRowsetUpdate, update.out()))) {
            const HRESULT hr = update->Update(DB_NULL_HCHAPTER, 0, nullptr, nullptr, nullptr, nullptr);
            if (FAILED(hr)) {
                iOleDbSetError(hr);
                return false;
            }
        }
        return restart();
    }
    case mvFirst:
        // At position 0 no restart is requested, so a newly opened rowset that cannot be rewound
        // can still be read once.
        if (m_nPosition != 0 && !restart()) return false;
        m_bAtEnd = false;
        if (!moveForward(1, chapter)) return false;
        break;
    case mvNext:
        if (!moveForward(1, chapter)) return false;
        break;
    case mvCount: {
        // Steps to the end one row at a time without reading values, so the final position is the
        // number of rows. Stopping for any other reason than the end is a failure.
        if (m_nPosition < 0 && !restart()) return false;
        while (moveForward(1, chapter)) releaseRow();
        if (!m_bAtEnd) return false;
        m_nRowCount = m_nPosition;
        return true;
    }
    case mvGoto:
        // Rows are numbered from 1 and the walk only goes forward. From position 5, row 8 is three
        // steps on, while row 3 needs a restart and three steps. Row 5 also restarts, since its
        // handle has just been released.
        if (m_nPosition < 0 || row <= m_nPosition) {
            if (!restart()) return false;
        }
        // Row 0 or less only rewinds: the result is true, but no row is held.
        if (row - m_nPosition <= 0) return true;
        if (!moveForward(row - m_nPosition, chapter)) return false;
        break;
    default: return false;
    }
    return m_bHaveRow && readRow(m_hRow);
}

// A value still cut is left out (void) with the problem told once per read: a part must never be
// written back as though it were the whole.
void CiOleDbBindings::markCut(int column)
{
    // Later cut values just raise the count, so the message names the first column concerned.
    if (m_nCutValues++ == 0) {
        m_hrError = DB_E_DATAOVERFLOW;
        m_sMessage.Format(L"Column \"%s\" holds a value longer than %d bytes; such values are left empty and "
                          L"are never written back.",
                          m_asNames[column].GetString(), m_nMaxLongLen);
        PrintMessage(m_sMessage, true, false, true, true);
    }
}

// Copies one value of the row in the buffer into an element. False can still come with an element:
// a column with an error status adds a void one, so a chain built by appending keeps its columns
// in place.
bool CiOleDbBindings::GetColumn(IRb* value, int column, bool append)
{
    if (!append) value->empty();
    if (column < 0 || column >= m_nColumns || !m_pRow) return false;
    bool ok = true;
    resbuf* rb = newElement(column, &ok);
    if (!rb) return false;
    value->append(&rb);
    return ok;
}

// Makes a new element that the caller owns, independent of the row buffer. NULL becomes RBNIL, and
// a value that was cut or not delivered becomes RBVOID. Null is returned only when no element
// could be made.
resbuf* CiOleDbBindings::newElement(int column, bool* good)
{
    const DBBINDING& b = m_pBindings[column];
    const DBSTATUS status = statusOf(column);
    resbuf* rb = nullptr;
    bool ok = true;
    if (status == DBSTATUS_S_ISNULL) {
        rb = iads_newrb(RBNIL);
    } else if (status == DBSTATUS_S_TRUNCATED || (status != DBSTATUS_S_OK) || !(b.dwPart & DBPART_VALUE)) {
        if (status == DBSTATUS_S_TRUNCATED) markCut(column);
        // A cut value or a column without a value part does not count as a failure; any other
        // status except OK does.
        ok = status == DBSTATUS_S_TRUNCATED || (status == DBSTATUS_S_OK);
        rb = iads_newrb(RBVOID);
    } else {
        const DBTYPE type = baseType(b.wType);
        const bool byRef = (b.wType & DBTYPE_BYREF) != 0;
        // By reference, the buffer holds the address of the value; otherwise it holds the value
        // itself.
        const BYTE* data = byRef ? *reinterpret_cast<BYTE* const*>(valueOf(column)) : valueOf(column);
        const DBLENGTH length = lengthOf(column) ? *lengthOf(column) : b.cbMaxLen;
        const IOLEDBINFO* info = iOleDbTypeGetInfo(static_cast<DBTYPEENUM>(type), false);
        switch (type) {
        case DBTYPE_WSTR: {
            size_t n = length / sizeof(wchar_t);
            // Keeps the count inside the buffer, with room for the terminator. In a buffer of 102
            // bytes a length of 102 would be 51 characters, so it is cut back to 50.
            if (!byRef && n * sizeof(wchar_t) + sizeof(wchar_t) > b.cbMaxLen) n = (b.cbMaxLen / sizeof(wchar_t)) - 1;
            rb = textElement(info->rbType, newText(reinterpret_cast<const wchar_t*>(data), n));
            break;
        }
        case DBTYPE_STR: {
            size_t n = length;
            if (!byRef && n + 1 > b.cbMaxLen) n = b.cbMaxLen - 1;
            const char* text = reinterpret_cast<const char*>(data);
            // A fixed-length column pads with blanks that are no part of the value.
            if ((m_adwFlags[column] & kIsFixed) && n == length)
                while (n && text[n - 1] == ' ') --n;
            rb = textElement(RBASTR, newTextFromAnsi(text, n));
            break;
        }
        case DBTYPE_BSTR: {
            const BSTR text = *reinterpret_cast<const BSTR*>(data);
            // A null BSTR is a valid empty string. The length comes from SysStringLen, not from a
            // search for the terminator.
            rb = textElement(RBWSTR, newText(text ? text : L"", text ? SysStringLen(text) : 0));
            break;
        }
        case DBTYPE_BYTES: {
            size_t n = length;
            if (!byRef && n > b.cbMaxLen) n = b.cbMaxLen;
            rb = iads_newrb(RTBINARY);
            if (rb) {
                // At least one byte is copied, so an empty value does not ask for a block of size
                // 0; len still says 0.
                rb->value.bin.data = static_cast<char*>(iads_memdup(data, n ? n : 1));
                rb->value.bin.len = static_cast<int>(n);
                // clen is a short and cannot hold more than 32767. A longer value gets -1 there
                // and has its real size in len.
                rb->value.bin.clen = n <= 0x7FFF ? static_cast<short>(n) : static_cast<short>(-1);
            }
            break;
        }
        case DBTYPE_VARIANT: {
            IRb converted(*reinterpret_cast<const VARIANT*>(data));
            rb = converted.getrb(true);
            if (!rb) rb = iads_newrb(RBNIL);
            break;
        }
        case DBTYPE_IUNKNOWN:
        case DBTYPE_IDISPATCH: {
            IUnknown* object = *reinterpret_cast<IUnknown* const*>(data);
            rb = iads_newrb(object ? RBIFACE : RBNIL);
            if (rb && object) {
                // The element needs its own reference, because freeClientValues releases the one
                // in the row buffer.
                object->AddRef();
                rb->value.iface = object;
            }
            break;
        }
        default: {
            rb = iads_newrb(info->rbType);
            if (!rb) break;
            switch (type) {
            case DBTYPE_I2: rb->value.i16 = *reinterpret_cast<const short*>(data); break;
            case DBTYPE_UI2: rb->value.i16 = *reinterpret_cast<const short*>(data); break;
            // VARIANT_TRUE is -1; the chain carries 1 instead, and SetColumn turns it back.
            case DBTYPE_BOOL: rb->value.i16 = *reinterpret_cast<const VARIANT_BOOL*>(data) ? 1 : 0; break;
            // The signed type keeps its sign and the unsigned one does not: the byte 0xFF gives -1
            // here and 255 in the next case.
            case DBTYPE_I1: rb->value.i16 = *reinterpret_cast<const signed char*>(data); break;
            case DBTYPE_UI1: rb->value.i16 = *data; break;
            case DBTYPE_I4:
            case DBTYPE_UI4:
            case DBTYPE_ERROR:
            case DBTYPE_HCHAPTER: rb->value.i32 = *reinterpret_cast<const int*>(data); break;
            case DBTYPE_I8:
            case DBTYPE_UI8:
            // A currency value is carried as its raw integer in ten-thousandths: 12.50 is 125000.
            // SetColumn takes 64-bit elements back on the same scale.
            case DBTYPE_CY: rb->value.i64 = *reinterpret_cast<const __int64*>(data); break;
            case DBTYPE_R8: memcpy(&rb->value.real, data, sizeof(double)); break;
            case DBTYPE_R4: memcpy(&rb->value.f32, data, sizeof(float)); break;
            case DBTYPE_NULL:
            case DBTYPE_EMPTY: rb->type = RBNIL; break;
            default: rb->type = RBVOID; ok = false; break;
            }
        }
        }
    }
    *good = ok;
    return rb;
}

// Turns the row in the buffer into a chain with its elements in column order. A bad column does
// not stop it, so later columns are still read; badColumn ends up with the last one that failed.
bool CiOleDbBindings::GetRow(IRb* row, int* badColumn)
{
    // The chain is built in place: a read of a million rows makes one element per cell and no more.
    resbuf* head = nullptr;
    resbuf** tail = &head;
    bool ok = true;
    for (int i = 0; i < m_nColumns && m_pRow; ++i) {
        bool good = true;
        *tail = newElement(i, &good);
        if (!good || !*tail) {
            ok = false;
            if (badColumn) *badColumn = i;
        }
        while (*tail) tail = &(*tail)->next;
    }
    row->append(&head);
    return ok;
}

// Frees the strings, variants and objects the provider left in the row buffer for this side to
// own. It must run after GetRow has copied them and before the next row overwrites them. Each slot
// is cleared, so a second call frees nothing twice.
void CiOleDbBindings::freeClientValues()
{
    for (int i = 0; i < m_nColumns; ++i) {
        const DBBINDING& b = m_pBindings[i];
        if (!(b.dwPart & DBPART_VALUE) || b.dwMemOwner != DBMEMOWNER_CLIENTOWNED) continue;
        const DBSTATUS status = statusOf(i);
        // With any other status, NULL included, the slot holds no value to free.
        if (status != DBSTATUS_S_OK && status != DBSTATUS_S_TRUNCATED) continue;
        switch (baseType(b.wType)) {
        case DBTYPE_BSTR: {
            BSTR& text = *reinterpret_cast<BSTR*>(valueOf(i));
            SysFreeString(text);
            text = nullptr;
            break;
        }
        case DBTYPE_VARIANT: VariantClear(reinterpret_cast<VARIANT*>(valueOf(i))); break;
        case DBTYPE_IUNKNOWN:
        case DBTYPE_IDISPATCH: {
            IUnknown*& object = *reinterpret_cast<IUnknown**>(valueOf(i));
            if (object) object->Release();
            object = nullptr;
            break;
        }
        default: break;
        }
    }
}

// Reads the whole rowset, adding one chain per row. Row n of the result is row n of the rowset, an
// order that UpdateRows counts on. Rows read before a failure or a cancel stay in the list.
bool CiOleDbBindings::Fetch(IRbl* rows, IUnknown* rowset, HCHAPTER chapter, bool (*progress)(int), bool atStart)
{
    if (!rows || !rowset) return false;
    if (rowset != m_pRowset && !Bind(rowset)) return false;
    // Position 0 lets mvFirst read without a restart; -1 marks the position as unknown and forces
    // one.
    m_nPosition = atStart ? 0 : -1;
    m_bAtEnd = false;
    int count = 0;
    for (bool moved = Move(mvFirst, 0, chapter); moved; moved = Move(mvNext, 0, chapter)) {
        IRb row;
        int bad = -1;
        // A field that cannot be read is reported, but the row is still added, which keeps the
        // numbering in step with the rowset.
        if (!GetRow(&row, &bad)) {
            CString text;
            text.Format(L"Could not get field %d.", bad);
            PrintError(text);
        }
        rows->append(&row);
        freeClientValues();
        ++count;
        // The next Move releases the current row, so a second reference keeps the handle usable.
        // It stays in m_aHeld, in reading order, until the destructor gives it back.
        if (m_bHoldRows && m_bHaveRow && SUCCEEDED(m_pIRowset->AddRefRows(1, &m_hRow, nullptr, nullptr)))
            m_aHeld.push_back(m_hRow);
        if (progress && progress(count)) {
            releaseRow();
            return false;
        }
    }
    releaseRow();
    // The loop ends in the same way at the last row and on an error; this flag tells the two
    // apart.
    return m_bAtEnd;
}

// Puts one value into the row buffer with its status and length. Nothing reaches the database
// until InsertRow or SetData sends the buffer.
bool CiOleDbBindings::SetColumn(const IRb& value, int column)
{
    if (column < 0 || column >= m_nColumns || !m_pRow) return false;
    DBBINDING& b = m_pBindings[column];
    if ((b.dwPart & (DBPART_VALUE | DBPART_STATUS)) != (DBPART_VALUE | DBPART_STATUS) || (b.wType & DBTYPE_BYREF))
        return false;
    if (value.type() == RBNIL) {
        statusOf(column) = DBSTATUS_S_ISNULL;
        return true;
    }
    const DBTYPE type = baseType(b.wType);
    // Values whose buffer holds a pointer the provider reads (BSTR, VARIANT, objects) are not written
    // from a chain: text there would be taken for an address.
    if (type == DBTYPE_BSTR || type == DBTYPE_VARIANT || type == DBTYPE_IUNKNOWN || type == DBTYPE_IDISPATCH)
        return false;
    // The text may point into this string or into the element itself, so both must live until the
    // copy at the end.
    CStringW wide;
    const wchar_t* text = nullptr;
    CStringA narrow;
    size_t bytes = 0;
    const resbuf* rb = value;
    if (carriedAsText(type)) {
        // A text element is copied from its own string, any other is formatted first.
        text = rbstring_ufq(&wide, rb);
        bytes = wcslen(text) * sizeof(wchar_t);
    } else if (type == DBTYPE_STR) {
        narrow = static_cast<CStringA>(value);
        bytes = static_cast<size_t>(narrow.GetLength());
    } else if (type == DBTYPE_BYTES) {
        // Anything but a binary element is written to a binary column as a value of length 0.
        bytes = (rb && rb->type == RTBINARY) ? static_cast<size_t>(rb->value.bin.len) : 0;
    }
    // Room includes the terminator, but the length stored at the end does not: "abc" as wide text
    // needs 8 bytes and reports 6, as narrow text 4 and 3.
    const size_t room = bytes + (carriedAsText(type) ? sizeof(wchar_t) : (type == DBTYPE_STR ? 1 : 0));
    // Growing moves the buffer and replaces the accessor. That is why the data address is taken
    // only after this line, and why m_hAccessor is to be read only once the whole row is set.
    if (room > b.cbMaxLen && !GrowColumn(column, static_cast<int>(room))) return false;
    BYTE* data = valueOf(column);
    statusOf(column) = DBSTATUS_S_OK;
    switch (type) {
    case DBTYPE_EMPTY:
    case DBTYPE_NULL:
    case DBTYPE_I2:
    case DBTYPE_UI2: *reinterpret_cast<short*>(data) = static_cast<short>(value); break;
    case DBTYPE_BOOL: *reinterpret_cast<VARIANT_BOOL*>(data) = static_cast<short>(value) ? VARIANT_TRUE : VARIANT_FALSE; break;
    case DBTYPE_I4:
    case DBTYPE_ERROR:
    case DBTYPE_UI4:
    case DBTYPE_HCHAPTER: *reinterpret_cast<long*>(data) = static_cast<long>(value); break;
    case DBTYPE_R4: { const float f = static_cast<float>(value); memcpy(data, &f, sizeof f); break; }
    case DBTYPE_R8: { const double d = static_cast<double>(value); memcpy(data, &d, sizeof d); break; }
    case DBTYPE_CY: {
        CY cy{};
        // A 64-bit element is taken as already scaled, so 125000 means 12.5. Any other value is
        // converted: the text "12.5" becomes 125000 here.
        if (rb && (rb->type == RTINT64 || rb->type == RBINT64B)) {
            cy.int64 = rb->value.i64;
        } else {
            VARIANT v = static_cast<VARIANT>(value);
            const bool converted = SUCCEEDED(VariantChangeType(&v, &v, 0, VT_CY));
            if (converted) cy = v.cyVal;
            VariantClear(&v);
            // A value that is no amount is refused, never written as 0.
            if (!converted) {
                // The status lets markRow show which cell was refused; the code and message are
                // picked up by insertOne, InsertRows and updateOne.
                statusOf(column) = DBSTATUS_E_CANTCONVERTVALUE;
                m_hrError = DB_E_CANTCONVERTVALUE;
                m_sMessage.Format(L"Column \"%s\": \"%s\" is no amount of money (currency), so the row was not "
                                  L"written.",
                                  m_asNames[column].GetString(), rbstring(rb, 0).GetString());
                return false;
            }
        }
        *reinterpret_cast<CY*>(data) = cy;
        break;
    }
    case DBTYPE_I1:
    case DBTYPE_UI1: *data = static_cast<BYTE>(static_cast<short>(value)); break;
    case DBTYPE_I8:
    case DBTYPE_UI8: *reinterpret_cast<__int64*>(data) = static_cast<__int64>(value); break;
    case DBTYPE_BYTES:
        if (bytes) memcpy(data, rb->value.bin.data, bytes);
        break;
    case DBTYPE_STR: memcpy(data, narrow.GetString(), bytes + 1); break;
    default: memcpy(data, text, bytes + sizeof(wchar_t)); break;
    }
    if (DBLENGTH* length = lengthOf(column)) *length = bytes;
    return true;
}

int CiOleDbBindings::PrepareRow(const IRb& row, int* badColumn)
{
    return prepareChain(row, badColumn);
}

namespace {

// One element of a row seen as a value of its own without copying it: a shallow copy of the record,
// cut from the rest of the row, that the view never frees.
class ElementView {
public:
    // The copied record still shares its strings and data with the row, so the row must outlive
    // the view. Clearing next affects the copy only and keeps comparisons from running on into the
    // following columns.
    explicit ElementView(const resbuf* element) : m_record(*element)
    {
        m_record.next = nullptr;
        m_view.m_rb = &m_record;
    }
    // Detaches the record before the destructor of m_view runs, which would otherwise free a
    // record that is part of this object.
    ~ElementView() { m_view.m_rb = nullptr; }
    // A copy would have its m_view pointing at the record inside the other object.
    ElementView(const ElementView&) = delete;
    ElementView& operator=(const ElementView&) = delete;
    const IRb& value() const { return m_view; }

private:
    resbuf m_record;
    IRb m_view;
};

} // namespace

// Fills the row buffer from a chain and returns how many columns are to be written: of one void,
// one unchanged and one changed value, 1. The result is 0 when nothing changed or the chain has
// not one element per column, and -1 when a value is refused.
int CiOleDbBindings::prepareChain(const resbuf* row, int* badColumn)
{
    int length = 0;
    for (const resbuf* rb = row; rb; rb = rb->next) ++length;
    if (length != m_nColumns) return 0;
    int set = 0;
    IRb current;
    const resbuf* rb = row;
    for (int i = 0; i < m_nColumns; ++i, rb = rb->next) {
        if (rb->type == RBVOID) {
            // A void element means that no value is given; the ignore status keeps the provider
            // from touching the column.
            statusOf(i) = DBSTATUS_S_IGNORE;
            continue;
        }
        // Every row passes here: its elements are read in place, not copied.
        const ElementView view(rb);
        const IRb& value = view.value();
        // For an update the buffer must hold the row just read, and an equal value is not written
        // again. For an insert it still holds the previous row, so there is nothing to compare
        // with.
        if (!m_bInserting) {
            if (!GetColumn(&current, i, false)) {
                // A current value that cannot be read is no reason to drop the new one: it is
                // written without the comparison.
                iprintf(L"Error: could not get field %d.", i);
            } else if (current == value) {
                statusOf(i) = DBSTATUS_S_IGNORE;
                continue;
            }
        }
        if (!SetColumn(value, i)) {
            if (badColumn) *badColumn = i;
            return -1;
        }
        ++set;
    }
    return set;
}

// The return value says whether the property could be read, while value holds the answer and is
// false when it could not.
bool CiOleDbBindings::rowsetFlag(DBPROPID id, bool* value) const
{
    VARIANT v;
    VariantInit(&v);
    const bool read = CiMoxelOleDbEngine::GetProperty(&v, m_pRowset, iptRowset, oledbid::kPropsetRowset, id, false) &&
                      SUCCEEDED(VariantChangeType(&v, &v, 0, VT_BOOL));
    *value = read && v.boolVal != VARIANT_FALSE;
    VariantClear(&v);
    return read;
}

// Stores the raw status of each column in line row of the marks. A null marks pointer means that
// the caller wants none.
void CiOleDbBindings::markRow(CiScreenDWord* marks, int row) const
{
    if (!marks) return;
    for (int i = 0; i < m_nColumns; ++i) marks->Set(row, i, statusOf(i));
}

// Fills the buffer from one chain and inserts it. When wantRow is set, newRow receives a handle
// that the caller has to release.
HRESULT CiOleDbBindings::insertOne(IRowsetChange* change, const resbuf* row, HCHAPTER chapter, bool wantRow,
                                   HROW* newRow)
{
    int bad = -1;
    if (prepareChain(row, &bad) < 0) return FAILED(m_hrError) ? m_hrError : E_FAIL;
    bool anySet = false;
    for (int i = 0; i < m_nColumns; ++i) {
        // Columns without a value are normally left to the data source. With m_bUnsetMeansNull the
        // nullable ones are sent as an explicit NULL, and then count as set in the test below.
        if (m_bUnsetMeansNull && statusOf(i) == DBSTATUS_S_IGNORE && (m_adwFlags[i] & kIsNullable))
            statusOf(i) = DBSTATUS_S_ISNULL;
        anySet = anySet || statusOf(i) != DBSTATUS_S_IGNORE;
    }
    if (iOleDbProvider::m_bOracleDriver && !anySet) {
        m_sMessage = L"Row must have at least one column value set.";
        return E_FAIL;
    }
    HRESULT hr = change->InsertRow(chapter, m_hAccessor, m_pRow, wantRow ? newRow : nullptr);
    if (hr == DB_S_ERRORSOCCURRED) {
        bool allOk = true;
        for (int i = 0; i < m_nColumns; ++i) {
            const DBSTATUS s = statusOf(i);
            allOk = allOk && (s == DBSTATUS_S_OK || s == DBSTATUS_S_IGNORE || s == DBSTATUS_S_ISNULL);
        }
        // The provider reported errors, but no column shows one, so the row counts as fully
        // inserted and is not marked.
        if (allOk) hr = S_OK;
    }
    return hr;
}

// Expects the new rows at the end of the rowset: with 10 rows before and 3 inserted, it reads rows
// 11, 12 and 13. The initial mvUpdate sends pending rows and rewinds, which mvGoto then counts
// from.
bool CiOleDbBindings::readBackAppended(IRbl* newRows, int firstCount)
{
    PrintMessage(L"Reading default values from new rows.");
    if (!Move(mvUpdate, 0, DB_NULL_HCHAPTER)) return false;
    if (iOleDbProvider::m_bMsSql && !iOleDbProvider::m_bOdbc && m_nRowCount - firstCount > 1) m_bStepOneByOne = true;
    for (int n = firstCount + 1; n <= m_nRowCount; ++n) {
        if (!Move(mvGoto, n, DB_NULL_HCHAPTER)) {
            PrintError(L"Cannot read appended rows.");
            // The rows are already inserted, so failing to read them back is not a failed insert:
            // a partial list is discarded and the result stays true.
            newRows->empty();
            Move(mvRelease, 0, DB_NULL_HCHAPTER);
            return true;
        }
        IRb row;
        GetRow(&row, nullptr);
        newRows->append(&row);
    }
    // One more step must run off the end. If it finds a row, the count does not match and the rows
    // just read may not be the new ones.
    const bool extra = Move(mvNext, 0, DB_NULL_HCHAPTER);
    Move(mvRelease, 0, DB_NULL_HCHAPTER);
    if (extra || !m_bAtEnd) {
        PrintError(L"Unexpected number of rows after append.");
        return false;
    }
    return true;
}

// Inserts the rows in order and stops at the first failure. If newRows is given, it receives the
// rows as stored, either from the handle of each insert or, when the rowset offers no server data
// on insert, by reading the end of the rowset afterwards.
bool CiOleDbBindings::InsertRows(const IRbl& rows, IUnknown* rowset, HCHAPTER chapter, bool (*progress)(int),
                                 CiScreenDWord* marks, IRbl* newRows)
{
    if (newRows) newRows->empty();
    if (!rowset || (rowset != m_pRowset && !Bind(rowset))) return false;
    bool serverData = false;
    rowsetFlag(DBPROP_SERVERDATAONINSERT, &serverData);
    if (iOleDbProvider::m_bExcel) serverData = false;
    oledbid::Ref<IRowsetChange> change;
    HRESULT hr = m_pRowset->QueryInterface(IID_IRowsetChange, change.out());
    if (FAILED(hr)) {
        iOleDbSetError(hr, L"IRowsetChange: ");
        return false;
    }
    // The count has to be taken before the first insert, because it later separates the old rows
    // from the new ones. A count already known is used as it is.
    if (!serverData && newRows && m_nRowCount < 0) Move(mvCount, 0, chapter);
    const int firstCount = m_nRowCount;
    // Switches off the comparison in prepareChain. The loop below leaves by break and not by
    // return, so the flag is always reset at the end.
    m_bInserting = true;
    bool ok = true;
    // One walk over the row ring: a row found by its number would cost a walk from the start each.
    const std::vector<rblist*> nodes = kvrbl::nodesOf(rows);
    for (int r = 0; r < static_cast<int>(nodes.size()); ++r) {
        const resbuf* row = nodes[static_cast<size_t>(r)]->rb;
        HROW newRow = 0;
        const bool wantRow = newRows && serverData;
        hr = insertOne(change.p, row, chapter, wantRow, &newRow);
        if (FAILED(hr)) {
            iOleDbSetError(hr);
            if (!m_sMessage.IsEmpty()) gsiOleDbErrorMessage += L" " + m_sMessage;
        } else if (m_nRowCount >= 0) {
            ++m_nRowCount;
        }
        if (SUCCEEDED(hr) && wantRow && newRow) {
            // Makes the new row the current one, so that mvReread reads it and mvRelease gives its
            // handle back.
            m_hRow = newRow;
            m_bHaveRow = true;
            IRb back;
            if (Move(mvReread, 0, chapter) && GetRow(&back, nullptr)) newRows->append(&back);
            Move(mvRelease, 0, chapter);
        }
        // A partial success is marked too, but only a failure ends the loop.
        if (hr != S_OK) {
            markRow(marks, r);
            if (!row || hasVoid(row))
                if (gsiOleDbErrorMessage.IsEmpty()) gsiOleDbErrorMessage += L" (Row contains NULL values)";
            if (FAILED(hr)) {
                ok = false;
                break;
            }
        }
        // A cancel leaves ok true: rows already inserted stay and are still read back.
        if (progress && progress(r)) {
            PrintError(L"Cancelled.");
            break;
        }
    }
    if (ok && newRows && !serverData && !(iOleDbProvider::m_bOracle && iOleDbProvider::m_bOdbc) && firstCount >= 0)
        ok = readBackAppended(newRows, firstCount);
    m_bInserting = false;
    return ok;
}

// Checks the updatability bit before asking for the interface, so a refusal is told in plain
// words. On success the caller owns the reference returned.
bool CiOleDbBindings::changeOf(DWORD updatability, const wchar_t* refusal, IRowsetChange** change)
{
    if (!(m_dwUpdatability & updatability)) {
        iprintf(L"%s", refusal);
        return false;
    }
    const HRESULT hr = m_pRowset->QueryInterface(IID_IRowsetChange, reinterpret_cast<void**>(change));
    if (FAILED(hr)) {
        *change = nullptr;
        iOleDbPrintError(hr);
        return false;
    }
    return true;
}

// Matches rows to the rowset by position: chain r belongs to rowset row r + 1, so the list must
// keep the order in which it was fetched. Writing ends at the first row that fails; rows before it
// stay written.
bool CiOleDbBindings::UpdateRows(const IRbl& rows, IUnknown* rowset, bool (*progress)(int), CiScreenDWord* marks,
                                 int* updated)
{
    if (updated) *updated = 0;
    if (!rowset || (rowset != m_pRowset && !Bind(rowset))) return false;
    bool canChange = false;
    if (!rowsetFlag(DBPROP_IRowsetChange, &canChange) || !canChange) {
        PrintError(L"IRowsetChange is not avilable.  Cannot update rowset.");
        return false;
    }
    oledbid::Ref<IRowsetChange> change;
    if (!changeOf(DBPROPVAL_UP_CHANGE, L"Error: DBPROP_UPDATABILITY not DBPROPVAL_UP_CHANGE.", &change.p)) return false;
    // Only rows with a value to write are fetched; the rowset's rows between them are skipped unread.
    const std::vector<rblist*> nodes = kvrbl::nodesOf(rows);
    // With rows held from Fetch, each one is addressed directly through its handle and the rowset
    // position does not matter. Otherwise the walk starts from position 0.
    const bool held = !m_aHeld.empty();
    if (!held && m_nPosition != 0 && !restart()) return false;
    m_bAtEnd = false;
    int count = 0;
    bool warned = false;
    bool ok = true;
    for (int r = 0; ok && r < static_cast<int>(nodes.size()); ++r) {
        const resbuf* row = nodes[static_cast<size_t>(r)]->rb;
        if (kvdata::rowHasValue(row)) {
            releaseRow();
            if (held) {
                // A held row is not ours to release: m_bHaveRow stays false.
                m_bAtEnd = r >= static_cast<int>(m_aHeld.size());
                if (!m_bAtEnd) m_hRow = m_aHeld[static_cast<size_t>(r)];
            }
            // At position 2, with r = 4 as the next row to write, it moves by 3 and skips two
            // rows. The row is then read even though it is about to be written, because
            // prepareChain compares against its current values.
            if ((held ? m_bAtEnd : !moveForward(r + 1 - m_nPosition, DB_NULL_HCHAPTER)) || !readRow(m_hRow)) {
                if (m_bAtEnd) PrintError(strformat(L"Row %d to update is not in the table any more.", r + 1));
                ok = false;
                break;
            }
            ok = updateOne(change.p, row, r, marks, &count, &warned);
        }
        if (ok && progress && progress(r + 1)) {
            PrintError(L"Cancelled.");
            break;
        }
    }
    Move(mvRelease, 0, DB_NULL_HCHAPTER);
    if (updated) *updated = count;
    return ok;
}

// Writes the changed values of one row into the rowset's current row; a concurrency warning is told
// and the walk goes on, any other failure ends it.
bool CiOleDbBindings::updateOne(IRowsetChange* change, const resbuf* row, int r, CiScreenDWord* marks, int* count,
                                bool* warned)
{
    int bad = -1;
    const int set = prepareChain(row, &bad);
    if (set < 0) {
        // A value the column cannot take: the row's cells are listed and the write ends.
        markRow(marks, r);
        iOleDbSetError(FAILED(m_hrError) ? m_hrError : E_FAIL);
        if (!m_sMessage.IsEmpty()) gsiOleDbErrorMessage += L" " + m_sMessage;
        return false;
    }
    // Nothing differs from what the table holds, so the row is neither sent nor counted.
    if (set == 0) return true;
    // SetData may overwrite the statuses, so the ignored columns are remembered and put back
    // before the statuses are judged or marked. The vector is a member so that its memory is
    // reused from row to row.
    std::vector<DBSTATUS>& ignored = m_aIgnored;
    ignored.resize(static_cast<size_t>(m_nColumns));
    for (int i = 0; i < m_nColumns; ++i) ignored[static_cast<size_t>(i)] = statusOf(i);
    HRESULT hr = change->SetData(m_hRow, m_hAccessor, m_pRow);
    for (int i = 0; i < m_nColumns; ++i)
        if (ignored[static_cast<size_t>(i)] == DBSTATUS_S_IGNORE) statusOf(i) = DBSTATUS_S_IGNORE;
    if (hr == DB_S_ERRORSOCCURRED) {
        bool allOk = true;
        for (int i = 0; i < m_nColumns; ++i)
            allOk = allOk && (statusOf(i) == DBSTATUS_S_OK || statusOf(i) == DBSTATUS_S_IGNORE);
        if (allOk) hr = S_OK;
    }
    if (FAILED(hr)) iOleDbSetError(hr);
    ++*count;
    if (hr != S_OK) markRow(marks, r);
    if (hr == DB_E_CONCURRENCYVIOLATION) {
        CString text;
        text.Format(L"Concurrency warning reported when Setting Data for Row (%d).", r + 1);
        PrintError(text);
        // The flag lives in UpdateRows, so the advice is printed once per call while the warning
        // itself appears for each row.
        if (!*warned) {
            PrintError(L"This problem is common when the database accepts data, but changes format.");
            PrintError(L"It is recommended that you Reload Update from the data source.  This will allow "
                       L"Brevanta to avoid updating records unnecessarily.");
            *warned = true;
        }
        return true;
    }
    return SUCCEEDED(hr);
}

// Walks the rowset from its first row in step with the flags: remove[i] decides about row i + 1. A
// failed deletion ends the walk, and rows deleted before it stay deleted.
bool CiOleDbBindings::DeleteRows(const CArray<bool>& remove, IUnknown* rowset, HCHAPTER chapter, bool (*progress)(int))
{
    if (remove.IsEmpty()) return true;
    if (!rowset || (rowset != m_pRowset && !Bind(rowset))) return false;
    bool canChange = false;
    if (!rowsetFlag(DBPROP_IRowsetChange, &canChange)) return false;
    if (!canChange) {
        iprintf(L"Error: DBPROP_IRowsetChange false.");
        return false;
    }
    oledbid::Ref<IRowsetChange> change;
    if (!changeOf(DBPROPVAL_UP_DELETE, L"Error: DBPROP_UPDATABILITY not DBPROPVAL_UP_DELETE.", &change.p)) return false;
    HRESULT hr = S_OK;
    bool moved = Move(mvFirst, 0, chapter);
    for (int i = 0; moved && i < remove.GetSize(); ++i, moved = Move(mvNext, 0, chapter)) {
        if (remove[i]) {
            DBROWSTATUS status = 0;
            hr = change->DeleteRows(chapter, 1, &m_hRow, &status);
            if (FAILED(hr)) {
                iOleDbSetError(hr);
                CString text;
                text.Format(L"Could not Delete (External) Row %d.", i + 1);
                PrintError(hr, text);
                Move(mvRelease, 0, chapter);
                return false;
            }
            // Keeps a known row count in step; a negative count means unknown and is left alone.
            if (m_nRowCount >= 0) --m_nRowCount;
        }
        if (progress && progress(i + 1)) {
            PrintError(L"Cancelled.");
            break;
        }
    }
    Move(mvRelease, 0, chapter);
    // The move after the last flag has to run off the end: five flags for five rows give true,
    // three flags for five rows give false, and so does a cancel.
    return m_bAtEnd;
}
