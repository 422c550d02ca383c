// The providers and drivers the data engine recognises (iOleDbDriverTable.cpp), which of them are
// installed on this machine, and which kinds of data source the open-data commands can serve with them.
#include "CiMoxelOleDbEngine.h"
#include "iOleDbDriverTable.h"
#include "iOleDbOdbcList.h"
#include "iOleDbProvider.h"

CString iOleDbProvider::m_sVerSqlServerCE;
CString iOleDbProvider::m_sVerSqlServerNativeODBC;
CString iOleDbProvider::m_sVerSqlServerNativeOLEDB;
CString iOleDbProvider::m_sVerMySql;
CString iOleDbProvider::m_sVerOracleODBC;
CString iOleDbProvider::m_sVerOracleOLEDB;
CString iOleDbProvider::m_sVerVfp;
CString iOleDbProvider::m_sVerAccess;
CString iOleDbProvider::m_sVerExcel;

namespace {

// An OLE DB provider is installed when its class key under the machine's classes names it.
bool registeredProvider(const wchar_t* progId)
{
    wchar_t value[256] = {};
    DWORD size = sizeof value;
    CString key = CString(L"SOFTWARE\\Classes\\") + progId;
    return RegGetValueW(HKEY_LOCAL_MACHINE, key, nullptr, RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS &&
           value[0] != 0;
}

// The drivers ODBC lists, asked once for the whole table (none when ODBC cannot be asked).
CStringArray s_odbcDrivers;

bool installedHere(const iOleDbDriver& row)
{
    if (!row.bOdbc)
        return registeredProvider(row.sName);
    for (INT_PTR i = 0; i < s_odbcDrivers.GetSize(); i++)
        if (s_odbcDrivers[i].CompareNoCase(row.sName) == 0)
            return true;
    return false;
}

void findInstalled()
{
    static bool known = false;
    if (known)
        return;
    known = true;
    iOleDbOdbcDrivers(&s_odbcDrivers);
    iOleDbDriverMarkInstalled(installedHere);
    s_odbcDrivers.RemoveAll();
}

struct KnownType {
    unsigned int id;
    const wchar_t* kind;
};

const KnownType s_knownTypes[] = {
    {41110, L"ACCESS"}, {41111, L"EXCEL"},   {41112, L"UDL"},    {41113, L"DBASE"},   {41114, L"SQLITE"},
    {41115, L"SDF"},    {41116, L"TXT"},     {41117, L"HTM"},    {41118, L"BIN"},     {41119, L"_MSSQL"},
    {41120, L"_MYSQL"}, {41121, L"_POSTGRE"}, {41122, L"_ORACLE"}, {41123, L"_SP"},    {41124, L"_AZURE"},
    {41125, L"_ODBC"},  {41126, L"_UDL"},
};

} // namespace

iOleDbDriver* iOleDbProvider::GetDrivers(const wchar_t* productName)
{
    findInstalled();
    return productName ? iOleDbDriverOfProduct(productName) : iOleDbDriverRows();
}

const wchar_t* CiMoxelOleDbEngine::driverKnownType(unsigned int commandId)
{
    for (const KnownType& known : s_knownTypes)
        if (known.id == commandId)
            return known.kind;
    return nullptr;
}

CiMoxelOleDbEngine::eDsInstalled CiMoxelOleDbEngine::driverInstalled(const wchar_t* kind)
{
    findInstalled();
    return static_cast<eDsInstalled>(iOleDbDriverServedKinds(kind));
}
