// The table facts, type list and transaction that table, column and index definition share.
#include "OleDbDdl.h"

#include "CiMoxelOleDbEngine.h"
#include "PrintMessage.h"
#include "iOleDbError.h"
#include "iOleDbProvider.h"


namespace oledbddl {

bool tableColumns(IUnknown* dataSource, const CString& table, IRbl* columns)
{
    // Only a failed column read fails the call. A provider that cannot list its types still leaves
    // usable columns, just without assigned type names.
    if (!CiMoxelOleDbEngine::GetTable(nullptr, columns, dataSource, table, nullptr, 0)) return false;
    IRbl typeRows;
    if (CiMoxelOleDbEngine::GetDataTypes(&typeRows, dataSource, true, nullptr))
        CiMoxelOleDbEngine::AssignDataTypes(columns, typeRows);
    return true;
}

void TypeList::read(IUnknown* dataSource)
{
    // The fallback fills the same six lists, so callers need not know which source answered.
    if (!CiMoxelOleDbEngine::GetDataTypes(&types, &names, &localNames, &flags, &sizes, &params, dataSource))
        iOleDbProvider::GetDataTypes(&types, &names, &localNames, &flags, &sizes, &params);
}

Transaction::Transaction(IUnknown* dataSource, eUpdateFlag mode)
{
    // With no session opened, active() stays false and commit() reports success without doing
    // anything.
    if (mode & (ufPreview | ufScript)) return;
    if (!CiMoxelOleDbEngine::CreateSession(dataSource, &m_session, false) || !m_session) return;
    ITransactionLocal* local = nullptr;
    // When this or the next step fails, m_session stays set and is released by the destructor, but
    // it is never made the shared session.
    if (FAILED(m_session->QueryInterface(IID_ITransactionLocal, reinterpret_cast<void**>(&local)))) return;
    if (FAILED(local->StartTransaction(ISOLATIONLEVEL_READCOMMITTED, 0, nullptr, nullptr))) {
        local->Release();
        return;
    }
    m_transaction = local;
    // The session in use before is remembered and put back by end(), so transactions must end in
    // the reverse order of their start.
    m_previousSingle = CiMoxelOleDbEngine::m_pSessionSingle;
    CiMoxelOleDbEngine::m_pSessionSingle = m_session;
}

Transaction::~Transaction()
{
    // After a commit() m_transaction is already null and this does nothing; otherwise it rolls
    // back. It has to run before the session is released, because the shared pointer still refers
    // to that session.
    end(false);
    if (m_session) m_session->Release();
}

bool Transaction::commit()
{
    // Without a transaction each statement has already taken effect by itself, so there is nothing
    // left that could fail.
    if (!m_transaction) return true;
    const HRESULT hr = m_transaction->Commit(FALSE, XACTTC_SYNC, 0);
    if (FAILED(hr)) {
        iOleDbSetError(hr);
        PrintError(hr, L"Could not commit the table's changes. " + gsiOleDbErrorMessage);
    }
    // A failed commit is aborted here, and the previous shared session comes back either way.
    end(SUCCEEDED(hr));
    return SUCCEEDED(hr);
}

void Transaction::end(bool committed)
{
    if (!m_transaction) return;
    if (!committed) m_transaction->Abort(nullptr, FALSE, FALSE);
    m_transaction->Release();
    m_transaction = nullptr;
    CiMoxelOleDbEngine::m_pSessionSingle = m_previousSingle;
}

} // namespace oledbddl
