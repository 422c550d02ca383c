// The data source's product facts, empty until a product is detected.
#include "iOleDbProvider.h"

CString iOleDbProvider::m_sDefaultString;
CString iOleDbProvider::m_sDefaultCurrentDate;
CString iOleDbProvider::m_sDefaultCurrentTime;
CString iOleDbProvider::m_sDefaultCurrentTimestamp;
CString iOleDbProvider::m_sDefaultCurrentTimeStampOffset;
bool iOleDbProvider::m_bReadonly = false;

bool iOleDbProvider::m_bMsSql = false;
bool iOleDbProvider::m_bAccess = false;
bool iOleDbProvider::m_bACE = false;
bool iOleDbProvider::m_bOdbc = false;
bool iOleDbProvider::m_bSQLite = false;
CString iOleDbProvider::m_sDBMS;
