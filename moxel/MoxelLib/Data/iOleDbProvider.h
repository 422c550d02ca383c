// iOleDbProvider: what the data engine knows of the one data source it works with (static members
// only): which product it is, which SQL dialect it speaks, and the texts built from that (identifiers,
// literals, connection strings). Set detects the product; every SQL writer reads the result.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"
#include "irb.h"
#include "irbl.h"
#include "iOleDbDriver.h"
#include <oledb.h>

// One row of the engine's own type tables, used when no data source can list its types; a row with
// type 0 ends a table.
struct iOleDbProviderType {
    DBTYPEENUM type;
    const wchar_t* name;
    unsigned size;             // the largest column size the type takes
    const wchar_t* params;     // create parameters, empty when none
    DBCOLUMNFLAGSENUM flags;
};

class KVLIB_API iOleDbProvider {
public:
    iOleDbProvider() = delete;

    // ---- Detection -----------------------------------------------------------------------------

    // Detects the product from a data source or, with none, from a connection string (null or empty:
    // none). Missing facts stay empty; nothing is reported.
    static void Set(IUnknown* dataSource, const wchar_t* connectString);
    // Back to the state before any detection (settings and driver versions untouched).
    static void Clear();
    static bool IsSet();
    // SQL Server (not Compact), MySQL, Oracle or PostgreSQL. *atServerRoot (when given) tells whether
    // the connection points at the server rather than at a user database.
    static bool IsDatabaseServer(bool* atServerRoot = nullptr);
    // Whether rows of a query may be updated (not on SQL Server Compact and SQLite).
    static bool IsQueryUpdatable();

    static bool m_bset;                // a detection has run
    static bool m_bInitialized;        // the data source answered its DBMS name

    // Product flags (several may be set at once).
    static bool m_bAccess;
    static bool m_bACE;
    static bool m_bExcel;
    static bool m_bSharePoint;
    static bool m_bVfp;
    static bool m_bVfpDbc;
    static bool m_bMsSql;
    static bool m_bMsSqlCe;
    static bool m_bMsSqlNative;
    static bool m_bMsSqlAzure;
    static bool m_bMySql;              // MySQL and MariaDB
    static bool m_bPostgre;
    static bool m_bSQLite;
    static int m_bSQLiteVer;           // 2 or 3
    static bool m_bOracle;
    static bool m_bOracleDriver;
    static bool m_bOdbc;               // reached through the OLE DB provider for ODBC
    static bool m_bOsp;
    static bool m_bUnknownDbms;        // ODBC source of a product not recognised
    static bool m_bSearch;

    // Connection facts.
    static CString m_sDBMS;            // product name
    static CString m_sDBMSDisplay;     // product name for display
    static CString m_sTitle;           // short name for captions and file names
    static CString m_sDRIVER;          // ODBC driver file, else the provider identifier
    static CString m_sSERVER;
    static CString m_sDATABASE;
    static CString m_sDATASOURCE;
    static CString m_sPROVIDERSTRING;  // ends with ";" when not empty
    static CString m_sUserid;
    static bool m_bPw;                 // a password is known and security information is persisted
    static bool m_bReadonly;           // the source is opened read-only
    static bool m_bNamedColumns;       // false for an Excel source read without a header row
    static bool m_bAllText;            // Excel read as all-text

    // SQL dialect.
    static CString m_sQuoteIdOpen;
    static CString m_sQuoteIdClose;
    static CString m_sStrcat;          // concatenation operator between literals
    static CString m_sStrcatfunc;      // concatenation function around a joined literal, or empty
    static CString m_sChar;            // character-from-code function
    static bool m_bSlashEscape;        // a backslash in a literal is written as its code
    static bool m_bSqlColumnIdBracketProvider; // column names may always be quoted
    static CString m_sRecno;           // row-number pseudo column
    static CString m_sSequence;        // value written for an auto-increment column
    static CString m_sSequenceStart;   // first value of a new sequence
    static CString m_sSequenceUsedCol;
    static CString m_sDefaultString;                 // sample default value of a text column
    static CString m_sDefaultCurrentDate;            // "now" as a date
    static CString m_sDefaultCurrentTime;            // "now" as a time of day
    static CString m_sDefaultCurrentTimestamp;       // "now" as a date and time
    static CString m_sDefaultCurrentTimeStampOffset; // "now" as a date and time with its zone offset
    static bool m_bAppendNull;         // appended rows start with every column NULL
    static bool m_bSimpleProvider;

    // ---- Identifiers and literals ----------------------------------------------------------------

    // The name as an SQL identifier. Names that are not plain (letters, digits, "_") are always
    // quoted with the quote character doubled; settings decide for plain names. Empty, with the
    // reason in *refusal, for an empty name or one holding a control character.
    static CString sqlIdLiteral(const CString& name, bool isTable, CString* refusal = nullptr);
    // Applies the product's preferred case in place.
    static void setIdCase(CString* name);
    // The first element of value as an SQL literal for a column of columnType. Empty, with the reason
    // in *refusal, for a value that cannot be written safely (a text that is no invariant number for
    // a numeric column, a number that is not finite).
    static CString sqlValLiteral(const IRb& value, DBTYPEENUM columnType, bool quoteAlways,
                                 CString* refusal = nullptr);
    // The starting text of a new query; both pointers may be null.
    static const wchar_t* sqlDefaultQuery(CString* title, bool* isSharePoint);
    static CString getDefaultSchema();
    // The schema of a possibly qualified table name; the bare name in *table when given.
    static CString getTableSchema(const wchar_t* name, CString* table);
    // Sets m_sSequenceStart above the largest auto-increment value about to be written (Oracle and
    // PostgreSQL only).
    static void DataSeeds(const IRbl& rows, const IRbl& columns);

    // ---- Connection strings ----------------------------------------------------------------------

    // The connection string without the current product's default properties.
    static CString CleanConnectString(const wchar_t* connectString);
    // The connection string as it may be stored, shown or written: without its passwords unless the
    // policy (m_fSavePasswords, and with 1 the string's own persist setting) keeps them. The text
    // stays valid until the next call; empty when a password could not be taken out.
    static const wchar_t* SettingConnectString(const wchar_t* connectString);
    // Reconciles the initialisation properties of a data source not yet initialised with its ODBC
    // string.
    static void TweakInitProperties(IUnknown* dataSource);
    // Applies the password policy to the initialisation properties of a data source not yet
    // initialised.
    static void TweakPwProperties(IUnknown* dataSource, bool persistWhenKept, bool dropPassword);

    // Settings kept in the program's profile (read by CiMoxelOleDbEngine::LoadStdProfileSettings).
    static bool m_bDefaultSchemaOnly;          // "DefaultSchemaOnly"
    static bool m_bSqlTableIdBracketSettings;  // "SqlTableIdBracket"
    static bool m_bSqlColumnIdBracketSettings; // "SqlColumnIdBracket"
    static bool m_bSqlPreferCaseSettings;      // "SqlPreferCaseSettings"
    static int m_fSavePasswords;               // "SavePasswords": 0 never, 1 per connection, 2 always
    static int m_nDefaultUnknownLongLen;       // "DefaultUnknownLongLen"
    static int m_fIgnoreColReadOnly;           // "AssumeWritableColumns": 1 on, anything else off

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
    // the first call (an OLE DB row by its class key in the registry, an ODBC row by its
    // name among the drivers ODBC lists). Null name: the whole table. Else the first installed row of that product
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

    // ---- Type lists -------------------------------------------------------------------------------
    // The engine's own type table of the recognised product and its preferred type names, each
    // followed by "|"; null and empty when no product with a table is recognised.
    static const iOleDbProviderType* m_pProviderTypes;
    static CString m_sProviderTypesBestMatch;
    // The arrays from the table in force, emptied first (each pointer may be null); local names are
    // empty. False, nothing changed, when no table is in force.
    static bool GetDataTypes(CArray<DBTYPEENUM>* types, CStringArray* names, CStringArray* localNames,
                             CArray<DBCOLUMNFLAGSENUM>* flags, CDWordArray* sizes, CStringArray* params);
};

// Detects the product when no detection has run yet, then gives the connection's short name.
KVLIB_API CString iOleDbDisplayName(IUnknown* dataSource, const wchar_t* connectString);
