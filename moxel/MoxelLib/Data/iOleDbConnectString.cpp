// Connection strings as they may be shown or stored (default properties and passwords taken out),
// and the initialisation properties of a data source reconciled with its ODBC string.
#include "iOleDbProvider.h"

#include "OleDbConnectText.h"
#include "OleDbPropAccess.h"
#include "PrintMessage.h"

#include <initializer_list>
#include <vector>

namespace {

using P = iOleDbProvider;

// ";" + each property; an "(empty)" property is written NAME="" by the caller.
CString fragment(std::initializer_list<const wchar_t*> properties)
{
    // The leading semicolon ties each property to the one before it, so a fragment matches only
    // after some earlier item; fragment({L"SSLmode=disable", L"ReadOnly=0"}) gives
    // ";SSLmode=disable;ReadOnly=0".
    CString text;
    for (const wchar_t* p : properties) text += CString(L";") + p;
    return text;
}

// Picks the list by the provider flags, first match wins. The properties of one fragment are
// matched as a single run in exactly this order, so a property that can change or appear
// independently of its neighbours needs a fragment of its own.
std::vector<CString> defaultFragments()
{
    if (P::m_bMsSql) {
        std::vector<CString> f{
            fragment({L"Use Procedure for Prepare=1", L"Auto Translate=True", L"Packet Size=4096"}),
            fragment({L"Use Encryption for Data=False", L"Tag with column collation when possible=False",
                      L"MARS Connection=False", L"DataTypeCompatibility=0", L"Trust Server Certificate=False"})};
        // Added one property per fragment, so each goes whether or not the others stand beside it.
        if (P::m_bMsSqlNative)
            for (const wchar_t* p : {L"Integrated Security=\"\"", L"Persist Security Info=False", L"Initial Catalog=\"\"",
                                     L"Initial File Name=\"\"", L"Server SPN=\"\"", L"User ID=\"\""})
                f.push_back(fragment({p}));
        return f;
    }
    if (P::m_bPostgre)
        return {fragment({L"PORT=5432"}), fragment({L"SSLmode=disable", L"ReadOnly=0"}),
                fragment({L"FakeOidIndex=0", L"ShowOidColumn=0", L"RowVersioning=0", L"ShowSystemTables=0",
                          L"ConnSettings=", L"Fetch=100", L"Socket=4096", L"UnknownSizes=0", L"MaxVarcharSize=255",
                          L"MaxLongVarcharSize=8190", L"Debug=0", L"CommLog=0", L"Optimizer=0", L"Ksqo=1",
                          L"UseDeclareFetch=0", L"TextAsLongVarchar=1", L"UnknownsAsLongVarchar=0", L"BoolsAsChar=1",
                          L"Parse=0", L"CancelAsFreeStmt=0", L"ExtraSysTablePrefixes=dd_;", L"LFConversion=1",
                          L"UpdatableCursors=1", L"DisallowPremature=0", L"TrueIsMinus1=0", L"BI=0",
                          L"ByteaAsLongVarBinary=0", L"UseServerSidePrepare=0", L"LowerCaseIdentifier=0"}),
                fragment({L"GssAuthUseGSS=0"}), fragment({L"XaOpt=1"})};
    if (P::m_bSQLite)
        return {fragment({L"StepAPI=0", L"SyncPragma=", L"NoTXN=0", L"Timeout=", L"ShortNames=0", L"LongNames=0",
                          L"NoCreat=0", L"NoWCHAR=0", L"FKSupport=0", L"JournalMode=", L"LoadExt="})};
    if (P::m_bVfp)
        return {fragment({L"Mode=Share Deny None", L"Extended Properties=\"\"", L"User ID=\"\"", L"Password=\"\"",
                          L"Mask Password=False", L"Cache Authentication=False", L"Encrypt Password=False",
                          L"Collating Sequence=Machine", L"DSN=\"\"", L"DELETED=True", L"CODEPAGE=1252",
                          L"MVCOUNT=16384", L"ENGINEBEHAVIOR=90", L"TABLEVALIDATE=3", L"REFRESH=5",
                          L"VARCHARMAPPING=False", L"ANSI=True", L"REPROCESS=5"})};
    // No defaults are listed for MySQL, so CleanConnectString returns its text unchanged, as it
    // does for a provider that matches none of the flags.
    if (P::m_bMySql) return {};
    if (P::m_bOracleDriver)
        return {fragment({L"DBA=W", L"APA=T", L"EXC=F", L"XSM=Default", L"FEN=T", L"QTO=T", L"FRC=10", L"FDL=10",
                          L"LOB=T", L"RST=T", L"BTD=F", L"BNF=F", L"BAM=IfAllSuccessful", L"NUM=NLS", L"DPM=F",
                          L"MTS=T", L"MDI=Me", L"CSR=F", L"FWC=F", L"FBS=60000", L"TLO=O", L"MLD=0", L"ODA=F"})};
    if (P::m_bAccess)
        return {fragment({L"Mode=Share Deny None", L"Extended Properties=\"\"", L"Jet OLEDB:System database=\"\"",
                          L"Jet OLEDB:Registry Path=\"\"", L"Jet OLEDB:Database Password=\"\"",
                          L"Jet OLEDB:Engine Type=0", L"Jet OLEDB:Database Locking Mode=1",
                          L"Jet OLEDB:Global Partial Bulk Ops=2", L"Jet OLEDB:Global Bulk Transactions=1",
                          L"Jet OLEDB:New Database Password=\"\"", L"Jet OLEDB:Create System Database=False",
                          L"Jet OLEDB:Encrypt Database=False", L"Jet OLEDB:Don't Copy Locale on Compact=False",
                          L"Jet OLEDB:Compact Without Replica Repair=False", L"Jet OLEDB:SFP=False",
                          L"Jet OLEDB:Support Complex Data=False", L"Jet OLEDB:Bypass UserInfo Validation=False"})};
    return {};
}

// Whether the string's own persist-security-information setting keeps its password.
bool persistsPassword(const CString& text)
{
    CString persist;
    // A string without the setting counts as not persisting, so at level 1 of m_fSavePasswords its
    // password is taken out.
    return oledbconn::value(text, L"Persist Security Info", &persist) && oledbconn::isYes(persist);
}

// The text without its password items, also inside quoted values that are connection strings of
// their own (an ODBC string in "Extended Properties"). False when the text does not read.
bool withoutPasswords(const CString& text, CString* out, CString* error)
{
    // Works on parsed items rather than by text search, so a semicolon inside a quoted value does
    // not end a password early and leave its tail behind.
    std::vector<oledbconn::Item> items;
    if (!oledbconn::split(text, &items, error)) return false;
    out->Empty();
    bool first = true;
    for (const oledbconn::Item& item : items) {
        // Only a key with a value is dropped; a bare word that happens to be a password key stays.
        if (item.hasValue && oledbconn::isPasswordKey(item.key)) continue;
        // Copied from the source text by position, which keeps the original spacing and quoting of
        // every item that is not rewritten.
        CString piece = text.Mid(item.begin, item.end - item.begin);
        // Only a quoted value that contains an equals sign and mentions a password is read as a
        // nested string; other values are not parsed and so cannot make the call fail.
        if (item.quote && item.value.Find(L'=') >= 0 && oledbconn::mentionsPassword(item.value)) {
            CString inner;
            // A nested value that does not read fails the whole call, because a password could be
            // hidden in it.
            if (!withoutPasswords(item.value, &inner, error)) return false;
            // Rewritten only on a real change: the key up to and including the first equals sign
            // is kept, and the shortened value is put back in the same kind of quote. Extended
            // Properties="DSN=a;PWD=b" keeps DSN=a as its value.
            if (inner != item.value)
                piece = text.Mid(item.begin, piece.Find(L'=') + 1) + oledbconn::quoted(inner, item.quote);
        }
        if (!first) *out += L';';
        *out += piece;
        first = false;
    }
    // Keeps a closing semicolon the source had, unless nothing is left: "A=1;PWD=x;" becomes
    // "A=1;", while "PWD=x;" becomes empty.
    if (text.Right(1) == L";" && !out->IsEmpty()) *out += L';';
    return true;
}

// Second look at the result of withoutPasswords, parsing it afresh and descending into every
// quoted value with an equals sign. Text that does not parse is judged by the coarser
// mentionsPassword, so doubt counts as a password.
bool stillHasPassword(const CString& text)
{
    std::vector<oledbconn::Item> items;
    if (!oledbconn::split(text, &items, nullptr)) return oledbconn::mentionsPassword(text);
    for (const oledbconn::Item& item : items) {
        if (item.hasValue && oledbconn::isPasswordKey(item.key)) return true;
        if (item.quote && item.value.Find(L'=') >= 0 && stillHasPassword(item.value)) return true;
    }
    return false;
}

// Replaces every occurrence of what, ignoring case.
void replaceNoCase(CString* text, const CString& what, const CString& with)
{
    // An empty search text would be found at every position and the loop would not end.
    if (what.IsEmpty()) return;
    // Searching runs on an upper-case copy that gets the same deletions and insertions as the
    // text, so a position found in one is valid in the other.
    CString upper = *text;
    upper.MakeUpper();
    CString wanted = what;
    wanted.MakeUpper();
    CString replacement = with;
    replacement.MakeUpper();
    // Resumes behind the inserted text, so a replacement that contains the search text is not
    // replaced again, as when ";DATABASE=a" becomes ";DATABASE=ab".
    for (int at = upper.Find(wanted); at >= 0; at = upper.Find(wanted, at + with.GetLength())) {
        text->Delete(at, what.GetLength());
        text->Insert(at, with);
        upper.Delete(at, what.GetLength());
        upper.Insert(at, replacement);
    }
}

void removeNoCase(CString* text, const CString& what)
{
    replaceNoCase(text, what, CString());
}

// Reconciles the ODBC string with the catalog, user and password properties. Edits a copy of
// m_sPROVIDERSTRING and sets it on the source only if something changed; the member itself is left
// alone.
void tweakOdbcString(IUnknown* source, const CString& catalog)
{
    CString ps = P::m_sPROVIDERSTRING;
    const bool serverSide = P::m_bPostgre || P::m_bMySql;
    CString database;
    const bool hadDatabase = oledbconn::value(ps, L"DATABASE", &database);
    if (!catalog.IsEmpty()) {
        if (serverSide && !hadDatabase) {
            // Braces are needed only when the name holds a semicolon or a brace, which would
            // otherwise break up the string; a plain catalog "sales" gives "DATABASE=sales;" in
            // front.
            ps = L"DATABASE=" + oledbconn::quoted(catalog, catalog.FindOneOf(L";{}") >= 0 ? L'{' : 0) + L";" + ps;
        } else if (hadDatabase && database.IsEmpty() && !serverSide) {
            removeNoCase(&ps, L"DATABASE=;");
        } else if (hadDatabase && !database.IsEmpty()) {
            // The catalog property wins over the string: PostgreSQL and MySQL get its name written
            // in, the other drivers lose the item and keep the property.
            replaceNoCase(&ps, L";DATABASE=" + database, serverSide ? L";DATABASE=" + catalog : CString());
        }
    }
    if (P::m_bPw) {
        CString user = oledbprop::text(source, DBPROPSET_DATASOURCEINFO, DBPROP_USERNAME);
        // The login name reported by the data source comes first; the user id property is used
        // only when that is empty.
        if (user.IsEmpty()) user = oledbprop::text(source, DBPROPSET_DBINIT, DBPROP_AUTH_USERID);
        const CString password = oledbprop::text(source, DBPROPSET_DBINIT, DBPROP_AUTH_PASSWORD);
        if (!password.IsEmpty()) {
            // An item equal to the property is redundant and goes. Any PWD= that remains is
            // treated as a mismatch, which is reported but left in the string; UID below is
            // handled alike.
            removeNoCase(&ps, L"PWD=" + password + L";");
            if (oledbconn::containsNoCase(ps, L"PWD=")) PrintMessage(L"WARNING: The Password and PWD do not match.");
        }
        if (!user.IsEmpty()) {
            removeNoCase(&ps, L"UID=" + user + L";");
            if (oledbconn::containsNoCase(ps, L"UID=")) PrintMessage(L"WARNING: The Username and UID do not match.");
        }
    }
    if (ps != P::m_sPROVIDERSTRING) oledbprop::putText(source, DBPROPSET_DBINIT, DBPROP_INIT_PROVIDERSTRING, ps);
    if (serverSide) oledbprop::putEmpty(source, DBPROPSET_DBINIT, DBPROP_INIT_CATALOG);
}

} // namespace

// Matching is exact, including case and order. With PostgreSQL,
// "DSN=x;PORT=5432;SSLmode=disable;ReadOnly=1" loses only the port, since ReadOnly=1 breaks the
// second run. Null gives an empty text.
CString iOleDbProvider::CleanConnectString(const wchar_t* connectString)
{
    CString text = connectString ? connectString : L"";
    for (const CString& f : defaultFragments()) text.Replace(f, L"");
    return text;
}

// The result points into a static buffer that the next call overwrites, so a caller that needs it
// longer must copy it.
const wchar_t* iOleDbProvider::SettingConnectString(const wchar_t* connectString)
{
    static CString buffer;
    buffer = connectString ? connectString : L"";
    // Level 2 and above keeps passwords, level 1 keeps them only if the string itself asks for
    // persistence, and anything lower strips them.
    const bool keep = m_fSavePasswords >= 2 || (m_fSavePasswords == 1 && persistsPassword(buffer));
    if (keep || !oledbconn::mentionsPassword(buffer)) return buffer;
    CString stripped, error;
    if (!withoutPasswords(buffer, &stripped, &error) || stillHasPassword(stripped)) {
        // Never hand on a text whose password could not be found for certain.
        buffer.Empty();
        CString message = L"ERROR: Could not remove password from connection string.\n";
        if (!error.IsEmpty()) message += error + L"\n";
        PrintMessage(message, false, true, false);
        return buffer;
    }
    buffer = stripped;
    return buffer;
}

void iOleDbProvider::TweakInitProperties(IUnknown* dataSource)
{
    if (m_bInitialized || !dataSource) return;
    // Read before tweakOdbcString, which empties this property for PostgreSQL and MySQL.
    const CString catalog = oledbprop::text(dataSource, DBPROPSET_DBINIT, DBPROP_INIT_CATALOG);
    if (m_bMsSqlNative) {
        VARIANT v;
        // Only a blank string value is reset; a filled one such as SSPI stays as it is.
        if (oledbprop::get(dataSource, DBPROPSET_DBINIT, DBPROP_AUTH_INTEGRATED, &v) && v.vt == VT_BSTR &&
            (!v.bstrVal || !*v.bstrVal))
            oledbprop::putEmpty(dataSource, DBPROPSET_DBINIT, DBPROP_AUTH_INTEGRATED);
        VariantClear(&v);
    }
    if (m_bOdbc) tweakOdbcString(dataSource, catalog);
    CString dir;
    // With a catalog set, DEFAULTDIR is taken out of the string so that the two cannot name
    // different places.
    if (m_bVfp && !catalog.IsEmpty() && oledbconn::value(m_sPROVIDERSTRING, L"DEFAULTDIR", &dir)) {
        CString ps = m_sPROVIDERSTRING;
        removeNoCase(&ps, dir.IsEmpty() ? CString(L";DEFAULTDIR") : L";DEFAULTDIR=" + dir);
        oledbprop::putText(dataSource, DBPROPSET_DBINIT, DBPROP_INIT_PROVIDERSTRING, ps);
    }
}

// Level 2 and above can raise the persist property, level 0 and below can empty the password,
// level 1 does neither. Emptying it before TweakInitProperties would make that method skip its PWD
// comparison, as it then finds no password to compare.
void iOleDbProvider::TweakPwProperties(IUnknown* dataSource, bool persistWhenKept, bool dropPassword)
{
    if (m_bInitialized || !dataSource) return;
    bool persist = false;
    // Sets the property only when it cannot be read or is false, sparing a needless write.
    if (persistWhenKept && m_fSavePasswords >= 2 &&
        (!oledbprop::boolean(dataSource, DBPROPSET_DBINIT, DBPROP_AUTH_PERSIST_SENSITIVE_AUTHINFO, &persist) || !persist)) {
        VARIANT v;
        v.vt = VT_BOOL;
        v.boolVal = VARIANT_TRUE;
        oledbprop::put(dataSource, DBPROPSET_DBINIT, DBPROP_AUTH_PERSIST_SENSITIVE_AUTHINFO, v);
    }
    if (dropPassword && m_fSavePasswords <= 0) oledbprop::putEmpty(dataSource, DBPROPSET_DBINIT, DBPROP_AUTH_PASSWORD);
}
