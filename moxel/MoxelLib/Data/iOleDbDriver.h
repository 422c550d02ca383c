// iOleDbDriver: one row of the data engine's table of the OLE DB providers and ODBC drivers it
// recognises (iOleDbProvider::GetDrivers); a row with a null product name ends the table.
#pragma once

struct iOleDbDriver {
    bool bInstalled;        // found on this machine
    const wchar_t* sTitle;  // display text with the file patterns
    const wchar_t* sName;   // the provider's ProgID, or the ODBC driver's name
    const wchar_t* sConnect; // connection-string part the kind needs, empty when none
    const wchar_t* sDBMS;   // product name
    bool bOdbc;             // an ODBC driver, else an OLE DB provider
    const wchar_t* sVersion; // version text, or null
};
