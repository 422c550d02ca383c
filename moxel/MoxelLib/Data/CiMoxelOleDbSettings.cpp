// The data engine's settings in the program's profile. Passwords are never saved unless the user
// chooses otherwise.
#include "CiMoxelOleDbEngine.h"
#include "iOleDbProvider.h"

bool CiMoxelOleDbEngine::m_bPreferODBCDrivers = false;
bool CiMoxelOleDbEngine::m_bPreferMSDrivers = false;
bool CiMoxelOleDbEngine::m_bPreferOledbInterfaces = false;
bool CiMoxelOleDbEngine::m_bConfirmDrivers = false;
bool CiMoxelOleDbEngine::m_bNamedConstraints = false;
bool CiMoxelOleDbEngine::m_bTableConstraints = false;
bool CiMoxelOleDbEngine::m_bListTablesOnly = false;

bool iOleDbProvider::m_bDefaultSchemaOnly = false;
bool iOleDbProvider::m_bSqlTableIdBracketSettings = false;
bool iOleDbProvider::m_bSqlColumnIdBracketSettings = false;
bool iOleDbProvider::m_bSqlPreferCaseSettings = false;
int iOleDbProvider::m_fSavePasswords = 0;
int iOleDbProvider::m_nDefaultUnknownLongLen = 0;
int iOleDbProvider::m_fIgnoreColReadOnly = 0;

void CiMoxelOleDbEngine::LoadStdProfileSettings()
{
    CWinApp* app = AfxGetApp();
    if (!app) return;
    const wchar_t* const section = L"Settings";
    auto flag = [&](const wchar_t* name, bool current) {
        return app->GetProfileInt(section, name, current ? 1 : 0) != 0;
    };
    m_bPreferODBCDrivers = flag(L"PreferOdbcDrivers", m_bPreferODBCDrivers);
    m_bPreferMSDrivers = flag(L"PreferMSDrivers", m_bPreferMSDrivers);
    m_bPreferOledbInterfaces = flag(L"PreferOledbInterfaces", m_bPreferOledbInterfaces);
    m_bConfirmDrivers = flag(L"ConfirmDrivers", m_bConfirmDrivers);
    m_bNamedConstraints = flag(L"ConstraintsNamed", m_bNamedConstraints);
    iOleDbProvider::m_bDefaultSchemaOnly = flag(L"DefaultSchemaOnly", iOleDbProvider::m_bDefaultSchemaOnly);
    m_bTableConstraints = flag(L"ConstraintsTable", m_bTableConstraints);
    m_bListTablesOnly = flag(L"ListTablesOnly", m_bListTablesOnly);
    const int policy = (int)app->GetProfileInt(section, L"SavePasswords", iOleDbProvider::m_fSavePasswords);
    iOleDbProvider::m_fSavePasswords = policy >= 0 && policy <= 2 ? policy : 0;
    iOleDbProvider::m_nDefaultUnknownLongLen =
        (int)app->GetProfileInt(section, L"DefaultUnknownLongLen", iOleDbProvider::m_nDefaultUnknownLongLen);
    iOleDbProvider::m_fIgnoreColReadOnly =
        app->GetProfileInt(section, L"AssumeWritableColumns", iOleDbProvider::m_fIgnoreColReadOnly) == 1 ? 1 : 0;
    iOleDbProvider::m_bSqlTableIdBracketSettings =
        flag(L"SqlTableIdBracket", iOleDbProvider::m_bSqlTableIdBracketSettings);
    iOleDbProvider::m_bSqlColumnIdBracketSettings =
        flag(L"SqlColumnIdBracket", iOleDbProvider::m_bSqlColumnIdBracketSettings);
    iOleDbProvider::m_bSqlPreferCaseSettings = flag(L"SqlPreferCaseSettings", iOleDbProvider::m_bSqlPreferCaseSettings);
}
