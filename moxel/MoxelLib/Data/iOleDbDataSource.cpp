// Data sources through the data-initialisation service: creating, opening, prompting, and the
// connection string and class of a data source.
#include "iOleDbDataSource.h"

#include "OleDbConnectText.h"
#include "OleDbServices.h"
#include "PrintMessage.h"
#include "iOleDbError.h"
#include "iOleDbProvider.h"

#include <algorithm>
#include <vector>

using oledbsvc::FocusKeeper;

namespace {

// The reason when a connection string cannot be read item by item (an unclosed quote or brace).
bool unreadable(const CString& text, CString* reason)
{
    std::vector<oledbconn::Item> items;
    return !oledbconn::split(text, &items, reason);
}

// The failure is this string's own: its product is named (not the one of the source touched before)
// and it is recorded as the last data-access failure, so that no earlier failure is taken for it.
void reportUnavailable(HRESULT hr, const CString& connectString, const CString& reason)
{
    const CString recorded = iOleDbError(hr); // the error object is taken either way
    const CString error = reason.IsEmpty() ? recorded : reason;
    // Set has to run before the message is built, because the next statement reads m_sDBMS for the
    // product name.
    iOleDbProvider::Set(nullptr, connectString);
    CString text = L"Data source not available for " + iOleDbProvider::m_sDBMS + L" (" +
                   oledbsvc::shown(connectString) + L").";
    if (!error.IsEmpty()) text += L"\n" + error;
    PrintError(text);
    // Code and message are recorded only after PrintError, so whatever was recorded while printing
    // gives way to this failure. With no error text to record, the whole message is kept instead,
    // so the global text is not left empty.
    iOleDbClearError();
    ghriOleDbError = hr;
    gsiOleDbErrorMessage = error.IsEmpty() ? text : error;
}

// An ODBC connection string given as it stands (its first key DRIVER, DSN or FILEDSN, no provider
// named) is the provider for ODBC's: the string becomes that provider's, its ODBC part whole.
CString asInitString(const CString& text)
{
    std::vector<oledbconn::Item> items;
    CString error;
    if (!oledbconn::split(text, &items, &error) || items.empty()) return text;
    for (const oledbconn::Item& item : items)
        if (item.key.CompareNoCase(L"Provider") == 0) return text;
    const CString& first = items[0].key;
    if (first.CompareNoCase(L"DRIVER") != 0 && first.CompareNoCase(L"DSN") != 0 && first.CompareNoCase(L"FILEDSN") != 0)
        return text;
    // DSN=Sales;UID=joe becomes Provider=MSDASQL;Extended Properties="DSN=Sales;UID=joe". Without
    // the quotes the first semicolon would end Extended Properties, and UID would be read as a key
    // of its own.
    return L"Provider=MSDASQL;Extended Properties=" + oledbconn::quoted(text, L'"');
}

// Initialises the object with the prompt properties; an object already initialised counts.
HRESULT initialize(IUnknown* object, HWND parent, short prompt)
{
    // The prompt properties must be in place before Initialize, which is when the provider uses
    // them. They are a help only: an object without IDBProperties, or one that refuses them, is
    // initialised all the same.
    IDBProperties* properties = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IDBProperties, reinterpret_cast<void**>(&properties)))) {
        iOleDbSetPromptCompleteProperties(properties, parent, prompt);
        properties->Release();
    }
    IDBInitialize* init = nullptr;
    HRESULT hr = object->QueryInterface(IID_IDBInitialize, reinterpret_cast<void**>(&init));
    if (FAILED(hr)) return hr;
    hr = init->Initialize();
    // A file source that is not there: the provider makes it only when the user agrees.
    if (prompt != DBPROMPT_NOPROMPT && oledbsvc::askCreateMissing(object, &hr)) hr = init->Initialize();
    init->Release();
    return hr == DB_E_ALREADYINITIALIZED ? S_OK : hr;
}

void uninitialize(IUnknown* object)
{
    IDBInitialize* init = nullptr;
    if (FAILED(object->QueryInterface(IID_IDBInitialize, reinterpret_cast<void**>(&init)))) return;
    init->Uninitialize();
    init->Release();
}

// Step 1: an object given.
bool openObject(IUnknown* object, CString* work, bool keepInitialized, HWND parent, short prompt, HRESULT* hr)
{
    *hr = initialize(object, parent, prompt);
    if (FAILED(*hr)) return false;
    // The object is initialised even when the caller does not want it so, which shows that it
    // opens; only then is it closed again. The string is read last, so that it can hold what the
    // user entered at the prompt. A failed read leaves work unchanged and still counts as opened.
    if (!keepInitialized) uninitialize(object);
    iOleDbGetConnectString(work, object);
    return true;
}

// Step 2, empty string: the data-link dialog makes a new data source; its string goes on to step 3.
bool promptNew(CString* work, HWND parent, HRESULT* hr)
{
    // Null on entry, which makes iOleDbPromptDataSource leave the provider choice open in the
    // dialog.
    IUnknown* created = nullptr;
    long result = 0;
    const bool ok = iOleDbPromptDataSource(&created, parent, &result);
    *hr = result;
    if (!ok || !created) return false;
    oledbsvc::refreshProvider(created, true);
    const bool read = iOleDbGetConnectString(work, created);
    created->Release();
    // The dialog's code says success at this point, so E_FAIL replaces it when the string cannot
    // be read.
    if (!read) *hr = E_FAIL;
    return read;
}

// Step 2, a provider's class id: an instance through the service, its completed string only.
bool openClassId(CString* work, bool keepInitialized, HWND parent, short prompt, HRESULT* hr, bool* reported)
{
    CLSID clsid;
    *hr = CLSIDFromString(work->GetString(), &clsid);
    if (FAILED(*hr)) return false;
    IDataInitialize* service = oledbsvc::initService(hr);
    // The comma expression sets *reported and returns false: the service has told of its own
    // failure, and iOleDbOpenDataSource must not print a second one.
    if (!service) return *reported = true, false;
    IUnknown* instance = nullptr;
    *hr = service->CreateDBInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown, &instance);
    service->Release();
    if (FAILED(*hr)) return false;
    const bool ok = openObject(instance, work, keepInitialized, parent, prompt, hr);
    instance->Release();
    return ok;
}

// Step 3: a connection string.
bool openString(IUnknown** out, CString* work, bool keepInitialized, HWND parent, short prompt, HRESULT* hr,
                bool* reported)
{
    IUnknown* created = nullptr;
    // iOleDbGetDataSource returns no code and its failure has been told by then, so it is marked
    // as reported and DB_E_BADINITSTRING stands for it whatever the cause.
    if (!iOleDbGetDataSource(&created, *work)) {
        *reported = true;
        *hr = DB_E_BADINITSTRING;
        return false;
    }
    // Without keepInitialized the new object is handed over untried and work stays as given; a
    // wrong server or password then shows only when the caller initialises it.
    if (keepInitialized) {
        *hr = initialize(created, parent, prompt);
        if (FAILED(*hr)) {
            created->Release();
            return false;
        }
        iOleDbGetConnectString(work, created);
    }
    *out = created;
    return true;
}


// One "key=value" item of a connection string.
struct InitItem {
    CString key;
    // Bare text: joinItems does the quoting, so quotes stored here would be quoted once more.
    CString value;
};

CString joinItems(const std::vector<InitItem>& items)
{
    CString text;
    for (const InitItem& item : items) {
        // A value goes out bare only when it has no separator, quote, brace or equals sign and no
        // blank at either end. Trim changes its string in place, hence the copy. Data Source with
        // a;b and User ID with sa give Data Source="a;b";User ID=sa.
        const bool plain = item.value.FindOneOf(L";\"'{}=") < 0 && CString(item.value).Trim() == item.value;
        text += item.key + L"=" + (plain ? item.value : oledbconn::quoted(item.value, L'"')) + L";";
    }
    return text.IsEmpty() ? text : text.Left(text.GetLength() - 1);
}

CString propertyText(const VARIANT& value)
{
    // Booleans are handled first, since VariantChangeType would turn them into "-1" and "0". Other
    // types go through it, and a value that it cannot convert comes back as an empty string.
    if (value.vt == VT_BOOL) return value.boolVal ? L"True" : L"False";
    VARIANT text;
    VariantInit(&text);
    CString result;
    if (SUCCEEDED(VariantChangeType(&text, const_cast<VARIANT*>(&value), 0, VT_BSTR)) && text.bstrVal)
        result = text.bstrVal;
    VariantClear(&text);
    return result;
}

const wchar_t* descriptionOf(const DBPROPINFOSET* infos, ULONG infoCount, DBPROPID id)
{
    // The pointer returned lies in the descriptions block that GetPropertyInfo allocated, so it is
    // good only until freeInfos runs. Null means that the property has no entry, and the caller
    // then skips it.
    for (ULONG s = 0; s < infoCount; s++)
        for (ULONG p = 0; p < infos[s].cPropertyInfos; p++)
            if (infos[s].rgPropertyInfos[p].dwPropertyID == id) return infos[s].rgPropertyInfos[p].pwszDescription;
    return nullptr;
}

void freeInfos(ULONG infoCount, DBPROPINFOSET* infos, OLECHAR* descriptions)
{
    // Inner memory goes first: the values, then each property array, then the set array that leads
    // to them. The descriptions are one block for all properties and are freed once.
    for (ULONG s = 0; s < infoCount; s++) {
        for (ULONG p = 0; p < infos[s].cPropertyInfos; p++) VariantClear(&infos[s].rgPropertyInfos[p].vValues);
        CoTaskMemFree(infos[s].rgPropertyInfos);
    }
    CoTaskMemFree(infos);
    CoTaskMemFree(descriptions);
}

// A service that leaves initialisation properties out of the string (an empty "Password=" for a set
// password, no "Extended Properties"): every DBINIT property with a value that the string lacks is
// added under its description, so that the string opens the same data source again.
CString completeFromProperties(const CString& serviceText, IUnknown* dataSource)
{
    std::vector<oledbconn::Item> read;
    CString error;
    IDBProperties* properties = nullptr;
    // Split comes first, so an unreadable string returns before an interface is obtained and there
    // is nothing to release. In either case the service's own text is used unchanged.
    if (!oledbconn::split(serviceText, &read, &error) ||
        FAILED(dataSource->QueryInterface(IID_IDBProperties, reinterpret_cast<void**>(&properties))))
        return serviceText;
    // No ids with a count of zero asks for every property of the set.
    DBPROPIDSET all{nullptr, 0, DBPROPSET_DBINIT};
    ULONG infoCount = 0, count = 0;
    DBPROPINFOSET* infos = nullptr;
    OLECHAR* descriptions = nullptr;
    DBPROPSET* sets = nullptr;
    properties->GetPropertyInfo(1, &all, &infoCount, &infos, &descriptions);
    properties->GetProperties(1, &all, &count, &sets);
    properties->Release();
    std::vector<InitItem> items;
    for (const oledbconn::Item& item : read)
        if (item.hasValue) items.push_back({item.key, item.value});
    for (ULONG s = 0; s < count; s++) {
        for (ULONG p = 0; p < sets[s].cProperties; p++) {
            const DBPROP& prop = sets[s].rgProperties[p];
            const wchar_t* key = descriptionOf(infos, infoCount, prop.dwPropertyID);
            // A property without a description has no key to be written under. The window and the
            // prompt mode belong to the current call and mean nothing to a later opening, so they
            // stay out of the string.
            if (!key || prop.dwStatus != DBPROPSTATUS_OK || prop.vValue.vt == VT_EMPTY ||
                prop.dwPropertyID == DBPROP_INIT_HWND || prop.dwPropertyID == DBPROP_INIT_PROMPT)
                continue;
            const CString value = propertyText(prop.vValue);
            // Keys are compared case-blind and a value already in the string wins; only an empty
            // one is filled. Provider=X;Password= with the properties Password abc and Extended
            // Properties DSN=Sales gives Provider=X;Password=abc;Extended Properties="DSN=Sales".
            auto same = std::find_if(items.begin(), items.end(), [&](const InitItem& i) { return i.key.CompareNoCase(key) == 0; });
            if (same == items.end())
                items.push_back({key, value});
            else if (same->value.IsEmpty())
                same->value = value;
        }
    }
    iOleDbFreeProp(count, &sets);
    freeInfos(infoCount, infos, descriptions);
    return joinItems(items);
}

} // namespace

bool iOleDbGetDataSource(IUnknown** dataSource, const wchar_t* connectString)
{
    if (!dataSource) return false;
    *dataSource = nullptr;
    const CString text = asInitString(connectString ? connectString : L"");
    CString reason;
    if (unreadable(text, &reason)) {
        reportUnavailable(DB_E_BADINITSTRING, text, reason);
        return false;
    }
    IDataInitialize* service = oledbsvc::initService();
    if (!service) return false;
    const HRESULT hr = service->GetDataSource(nullptr, CLSCTX_INPROC_SERVER, text.GetString(), IID_IUnknown,
                                              dataSource);
    service->Release();
    if (SUCCEEDED(hr) && *dataSource) return true;
    *dataSource = nullptr;
    reportUnavailable(hr, text, CString());
    return false;
}

bool iOleDbGetConnectString(CString* connectString, IUnknown* dataSource)
{
    if (!connectString || !dataSource) return false;
    IDBInitialize* init = nullptr;
    if (FAILED(dataSource->QueryInterface(IID_IDBInitialize, reinterpret_cast<void**>(&init)))) return false;
    // The interface was only asked for as a test that this is a data source; nothing is called on
    // it.
    init->Release();
    IDataInitialize* service = oledbsvc::initService();
    if (!service) return false;
    LPOLESTR text = nullptr;
    const HRESULT hr = service->GetInitializationString(dataSource, TRUE, &text);
    service->Release();
    // The caller's string is written only on success, and from a copy, so the service's buffer can
    // be freed below in either case.
    if (SUCCEEDED(hr)) *connectString = completeFromProperties(text ? text : L"", dataSource);
    CoTaskMemFree(text);
    return SUCCEEDED(hr);
}

CString iOleDbGetClassId(IUnknown* dataSource)
{
    IPersist* persist = nullptr;
    if (!dataSource || FAILED(dataSource->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist))))
        return L"<unknown>";
    CLSID clsid = CLSID_NULL;
    persist->GetClassID(&clsid);
    persist->Release();
    CString result;
    LPOLESTR progId = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)) && progId) result = progId;
    CoTaskMemFree(progId);
    if (result.IsEmpty()) {
        // The registry form takes 38 characters with its braces and hyphens, 39 with the closing
        // null, so 40 is enough.
        wchar_t text[40] = {};
        StringFromGUID2(clsid, text, 40);
        result = text;
    }
    return result;
}

bool iOleDbOpenDataSource(IUnknown** dataSource, CString* connectString, bool initialize, HWND parent,
                          long* result, short prompt)
{
    CString work = connectString ? *connectString : CString();
    HRESULT hr = S_OK;
    bool ok = false;
    bool reported = false; // the service itself failed and said so
    try {
        // The order of the tests matters: a given object wins over the string, a blank string
        // opens the dialog, other text without "=" is taken for a class id, and the rest is a
        // connection string. So "  " leads to the dialog and Provider=X to openString.
        if (dataSource && *dataSource) {
            ok = openObject(*dataSource, &work, initialize, parent, prompt, &hr);
        } else if (work.Find(L'=') < 0 && CString(work).Trim().IsEmpty()) {
            ok = promptNew(&work, parent, &hr) && dataSource &&
                 openString(dataSource, &work, initialize, parent, prompt, &hr, &reported);
        } else if (work.Find(L'=') < 0) {
            ok = openClassId(&work, initialize, parent, prompt, &hr, &reported);
        } else if (dataSource) {
            ok = openString(dataSource, &work, initialize, parent, prompt, &hr, &reported);
        } else {
            hr = E_POINTER;
        }
    } catch (...) {
        hr = E_UNEXPECTED;
        ok = false;
    }
    if (result) *result = hr;
    if (!ok && !reported) oledbsvc::reportOpenFailure(FAILED(hr) ? hr : E_FAIL);
    if (connectString) *connectString = work;
    return ok;
}

bool iOleDbPromptDataSource(IUnknown** dataSource, HWND parent, long* result)
{
    if (result) *result = E_POINTER;
    if (!dataSource) return false;
    HRESULT hr = S_OK;
    IDBPromptInitialize* links = oledbsvc::dataLinks(&hr);
    if (result) *result = hr;
    if (!links) return false;
    DBPROMPTOPTIONS options = DBPROMPTOPTIONS_PROPERTYSHEET;
    // An existing data source keeps its provider; only its settings can be changed in the dialog.
    if (*dataSource) options |= DBPROMPTOPTIONS_DISABLE_PROVIDER_SELECTION;
    if (iOleDbProvider::m_fSavePasswords < 1) options |= DBPROMPTOPTIONS_DISABLESAVEPASSWORD;
    hr = links->PromptDataSource(nullptr, parent ? parent : GetDesktopWindow(), options, 0, nullptr, nullptr,
                                 IID_IUnknown, dataSource);
    links->Release();
    if (result) *result = hr;
    oledbsvc::reportDialogFailure(hr, L"IDBPromptInitialize::PromptDataSource");
    // Only S_OK counts, not every success code, so a dialog that ended otherwise yields false even
    // if an object is there.
    return hr == S_OK && *dataSource;
}

bool iOleDbSetPromptCompleteProperties(IDBProperties* properties, HWND parent, short prompt)
{
    if (!properties) return false;
    DBPROP props[2] = {};
    props[0].dwPropertyID = DBPROP_INIT_PROMPT;
    props[0].dwOptions = DBPROPOPTIONS_REQUIRED;
    props[0].vValue.vt = VT_I2;
    props[0].vValue.iVal = prompt;
    props[1].dwPropertyID = DBPROP_INIT_HWND;
    props[1].dwOptions = DBPROPOPTIONS_REQUIRED;
    props[1].vValue.vt = VT_I8;
    props[1].vValue.llVal = reinterpret_cast<INT_PTR>(parent ? parent : GetDesktopWindow());
    DBPROPSET set{props, 2, DBPROPSET_DBINIT};
    const HRESULT hr = properties->SetProperties(1, &set);
    // Failure here is only traced and returned; initialize goes on without looking at the result.
    if (FAILED(hr)) OutputDebugStringW(L"Data engine: the prompt properties could not be set.\n");
    return SUCCEEDED(hr);
}
