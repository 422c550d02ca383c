// iOleDbProvider: what the data engine knows of the one data source it works with (static members
// only). Held so far: the product's default-value texts, which the columns dialog proposes for an
// empty default value, and whether the source is open read-only; detecting the product fills them.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "iOleDbDriver.h"

class KVLIB_API iOleDbProvider {
public:
    iOleDbProvider() = delete;

    static CString m_sDefaultString;                 // sample default value of a text column
    static CString m_sDefaultCurrentDate;            // "now" as a date
    static CString m_sDefaultCurrentTime;            // "now" as a time of day
    static CString m_sDefaultCurrentTimestamp;       // "now" as a date and time
    static CString m_sDefaultCurrentTimeStampOffset; // "now" as a date and time with its zone offset
    static bool m_bReadonly;                         // the source is opened read-only

    // Settings kept in the program's profile (read by CiMoxelOleDbEngine::LoadStdProfileSettings).
    static bool m_bDefaultSchemaOnly;          // "DefaultSchemaOnly"
    static bool m_bSqlTableIdBracketSettings;  // "SqlTableIdBracket"
    static bool m_bSqlColumnIdBracketSettings; // "SqlColumnIdBracket"
    static bool m_bSqlPreferCaseSettings;      // "SqlPreferCaseSettings"
    static int m_fSavePasswords;               // "SavePasswords": 0 never, 1 per connection, 2 always
    static int m_nDefaultUnknownLongLen;       // "DefaultUnknownLongLen"
    static int m_fIgnoreColReadOnly;           // "AssumeWritableColumns": 1 on, anything else off

    // ---- Product facts that error texts and notices read (set by the product detection) ----------
    static bool m_bMsSql;  // SQL Server of any kind
    static bool m_bAccess; // Access (Jet or ACE)
    static bool m_bACE;    // the ACE provider or driver
    static bool m_bOdbc;   // reached through the OLE DB provider for ODBC
    static bool m_bSQLite; // SQLite
    static CString m_sDBMS; // product name

    // ---- Error texts -----------------------------------------------------------------------------
    // text with the detected product's long provider prefixes shortened.
    static CString CleanErrorString(const CString& text);

    // ---- Data-link task notices (profile section "Confirmation") ---------------------------------
    // Each answers the button chosen, or its fixed answer when the user asked not to see it again.
    static int TaskInfoDataLinkConfirmDrivers(); // 6 Yes, 7 No, 2 Cancel; 6 when not shown
    static int TaskInfoDataLinkPreferOdbc();     // 1 OK, 2 Cancel; 1 when not shown
    static int TaskWarnCrashTest();              // 6 Yes, 7 No; 6 when not shown (one key per product)
    static int TaskWarnDataLinkPw(const wchar_t* connectString); // 6 Yes, 7 No; 6 when not shown

    // The recognised providers and drivers (CiMoxelOleDbDrivers.cpp), their installed flags found at
    // the first call. Null name: the whole table. Else the first installed row of that product
    // (case-blind), or its last row when none is installed, or null when the table has no such row.
    static iOleDbDriver* GetDrivers(const wchar_t* productName);
    // The version texts of the first installed row of each family, filled by GetDrivers.
    static CString m_sVerSqlServerCE;
    static CString m_sVerSqlServerNativeODBC;
    static CString m_sVerSqlServerNativeOLEDB;
    static CString m_sVerMySql;
    static CString m_sVerOracleODBC;
    static CString m_sVerOracleOLEDB;
    static CString m_sVerVfp;
    static CString m_sVerAccess;
    static CString m_sVerExcel;
    // How a row's installed flag is found: by default an OLE DB row by its class key in the registry,
    // an ODBC row by its name among the drivers ODBC lists. Setting it forgets the flags found so far
    // (null: the default), so that the next call asks again; for tests.
    using DriverProbe = bool (*)(const iOleDbDriver& row);
    static void SetDriverProbe(DriverProbe probe);
};
