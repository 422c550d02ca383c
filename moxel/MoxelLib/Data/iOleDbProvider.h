// iOleDbProvider: what the data engine knows of the one data source it works with (static members
// only). Held so far: the product's default-value texts, which the columns dialog proposes for an
// empty default value, and whether the source is open read-only; detecting the product fills them.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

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
};
