// The data engine's settings in the program's profile. Passwords are never saved unless the user
// chooses otherwise.
#include "CiMoxelOleDbEngine.h"
#include "iOleDbProvider.h"

// Values before loading; with no saved settings the keys' own defaults below apply.
bool CiMoxelOleDbEngine::m_bPreferODBCDrivers = false;
bool CiMoxelOleDbEngine::m_bPreferMSDrivers = false;
bool CiMoxelOleDbEngine::m_bPreferOledbInterfaces = false;
bool CiMoxelOleDbEngine::m_bConfirmDrivers = false;
bool CiMoxelOleDbEngine::m_bNamedConstraints = true;
bool CiMoxelOleDbEngine::m_bTableConstraints = true;
bool CiMoxelOleDbEngine::m_bListTablesOnly = false;

bool iOleDbProvider::m_bDefaultSchemaOnly = false;
bool iOleDbProvider::m_bSqlTableIdBracketSettings = false;
bool iOleDbProvider::m_bSqlColumnIdBracketSettings = false;
bool iOleDbProvider::m_bSqlPreferCaseSettings = true;
int iOleDbProvider::m_fSavePasswords = 1;
int iOleDbProvider::m_nDefaultUnknownLongLen = 32768;
int iOleDbProvider::m_fIgnoreColReadOnly = 0;

void CiMoxelOleDbEngine::LoadStdProfileSettings()
{
    CWinApp* app = AfxGetApp();
    if (!app) return;
    const wchar_t* const section = L"Settings";
    auto flag = [&](const wchar_t* name, bool byDefault) {
        return app->GetProfileInt(section, name, byDefault ? 1 : 0) != 0;
    };
    m_bPreferODBCDrivers = flag(L"PreferOdbcDrivers", false);
    m_bPreferMSDrivers = flag(L"PreferMSDrivers", false);
    m_bPreferOledbInterfaces = flag(L"PreferOledbInterfaces", false);
    m_bConfirmDrivers = flag(L"ConfirmDrivers", false);
    m_bNamedConstraints = flag(L"ConstraintsNamed", true);
    m_bTableConstraints = flag(L"ConstraintsTable", true);
    m_bListTablesOnly = flag(L"ListTablesOnly", false);
    iOleDbProvider::m_bDefaultSchemaOnly = flag(L"DefaultSchemaOnly", false);
    iOleDbProvider::m_bSqlTableIdBracketSettings = flag(L"SqlTableIdBracket", true);
    iOleDbProvider::m_bSqlColumnIdBracketSettings = flag(L"SqlColumnIdBracket", true);
    iOleDbProvider::m_bSqlPreferCaseSettings = flag(L"SqlPreferCaseSettings", true);
    // An unknown policy falls back to never saving a password.
    const int policy = (int)app->GetProfileInt(section, L"SavePasswords", 0);
    iOleDbProvider::m_fSavePasswords = policy >= 0 && policy <= 2 ? policy : 0;
    // A length set before loading survives when the key is absent.
    iOleDbProvider::m_nDefaultUnknownLongLen =
        (int)app->GetProfileInt(section, L"DefaultUnknownLongLen", iOleDbProvider::m_nDefaultUnknownLongLen);
    // Only 0 and 1 are ever saved; 2 is the program's own one-write override.
    iOleDbProvider::m_fIgnoreColReadOnly = app->GetProfileInt(section, L"AssumeWritableColumns", 0) == 1 ? 1 : 0;
}
