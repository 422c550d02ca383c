// Running one SQL statement on a data source, with its text output, the write preview and the
// replayable automation lines.
#include "CiMoxelOleDbEngine.h"
#include "CStringStream.h"
#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "CiMoxelEngine.h"
#include "MoxelHelperScript.h"
#include "OleDbIds.h"
#include "iOleDbDataSource.h"
#include "iOleDbError.h"
#include "iOleDbProvider.h"
#include "PrintMessage.h"
#include "imsg.h"
#include <oledberr.h>


namespace {

// The connection string of the data source of the last recorded statement.
CString& lastRecordedSource()
{
    static CString source;
    return source;
}

void record(IUnknown* dataSource, const CString& sql)
{
    CString full;
    iOleDbGetConnectString(&full, dataSource);
    // The lines are a script kept as text: the string goes in as it may be stored, under the password
    // policy, never with a password the policy does not keep.
    const CString connectString = iOleDbProvider::SettingConnectString(full);
    CiMoxelAgentManager* manager = CiMoxelAgent::GetManager();
    if (connectString != lastRecordedSource())
        manager->Command(L"sDs = " + sScriptLiteralStr(connectString, true));
    manager->Command(L"App.Agent \"OleDb\", \"Execute\", sDs, " + sScriptLiteralStr(sql, true));
    lastRecordedSource() = connectString;
}

// Executes the command, asking for its text output through the stream when one is given.
HRESULT run(ICommandText* command, CStringStream* stream, CString* output)
{
    if (!stream) return command->Execute(nullptr, IID_NULL, nullptr, nullptr, nullptr);
    oledbid::Ref<ICommandProperties> properties;
    HRESULT hr = command->QueryInterface(IID_ICommandProperties, properties.out());
    if (FAILED(hr)) {
        PrintError(hr, L"Could not acquire ICommandProperties.");
        return hr;
    }
    DBPROP prop{};
    prop.dwPropertyID = DBPROP_OUTPUTSTREAM;
    prop.dwOptions = DBPROPOPTIONS_REQUIRED;
    prop.colid = DBID(); // no column: a rowset property
    prop.vValue.vt = VT_UNKNOWN;
    prop.vValue.punkVal = static_cast<IUnknown*>(stream);
    DBPROPSET set{&prop, 1, oledbid::kPropsetStream};
    if (FAILED(properties->SetProperties(1, &set)))
        return command->Execute(nullptr, IID_NULL, nullptr, nullptr, nullptr);
    oledbid::Ref<IUnknown> result;
    hr = command->Execute(nullptr, IID_ISequentialStream, nullptr, nullptr, result.unk());
    *output = CString(stream->Text());
    return hr;
}

} // namespace

bool CiMoxelOleDbEngine::Execute(IUnknown* dataSource, const CString& sql, CString* output, bool recordIt,
                                 bool quiet, eUpdateFlag mode)
{
    if (mode & (ufPreview | ufScript)) {
        if (m_pasSql) m_pasSql->Add(sql);
        return true;
    }
    oledbid::Ref<IUnknown> session;
    if (!CreateSession(dataSource, session.unk(), false)) return false;
    oledbid::Ref<ICommandText> command;
    if (!createCommand(session.p, &command.p, L"Could not acquire ICommandText.")) return false;
    HRESULT hr = command->SetCommandText(oledbid::kDialectDefault, sql.GetString());
    if (FAILED(hr)) {
        PrintError(hr, L"ICommandText::SetCommandText failed.");
        return false;
    }
    // The stream owns what it collects; a provider that keeps it past this call writes nowhere else.
    CStringStream* stream = output ? new CStringStream : nullptr;
    hr = run(command.p, stream, output);
    if (stream) stream->Release();
    if (FAILED(hr) || hr == DB_S_ERRORSOCCURRED) {
        iOleDbSetError(FAILED(hr) ? hr : DB_S_ERRORSOCCURRED);
        if (!quiet) {
            PrintError(hr, L"SQL - \"" + sql + L"\".");
            CiMoxelEngine::m_sDelayedErrorMessage = gsiOleDbErrorMessage;
        }
        return false;
    }
    if (recordIt) record(dataSource, sql);
    return true;
}
