// The platform's OLE DB service components and the steps every open shares.
#include "OleDbServices.h"

#include "OleDbIds.h"
#include "PrintMessage.h"
#include "iOleDbError.h"
#include "iOleDbProvider.h"

// Ids OLE DB publishes that the import libraries do not carry (selectany: others may define them).
__declspec(selectany) extern const IID IID_IDBPromptInitialize = {
    0x2206ccb0, 0x19c1, 0x11d1, {0x89, 0xe0, 0x00, 0xc0, 0x4f, 0xd7, 0xa8, 0x29}};
__declspec(selectany) extern const CLSID CLSID_OLEDB_ENUMERATOR = {
    0xc8b522d0, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};

namespace oledbsvc {

namespace {

// Creates the component in any server context, runs it and asks it for iid.
HRESULT create(const CLSID& clsid, const IID& iid, void** out)
{
    *out = nullptr;
    IUnknown* unknown = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (SUCCEEDED(hr)) hr = OleRun(unknown);
    if (SUCCEEDED(hr)) hr = unknown->QueryInterface(iid, out);
    if (unknown) unknown->Release();
    return hr;
}

} // namespace

void reportMissing(HRESULT hr, const CLSID& clsid, const wchar_t* name)
{
    // The registered ProgID when there is one; else the component's own name, so that the text
    // always says what is missing.
    CString progId = name;
    LPOLESTR registered = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &registered)) && registered && *registered) progId = registered;
    CoTaskMemFree(registered);
    CString text;
    text.Format(L"This action requires \"%s\", which is part of MDAC.", progId.GetString());
    PrintError(hr, text);
}

IDataInitialize* initService(HRESULT* hr)
{
    IDataInitialize* service = nullptr;
    const HRESULT result = create(CLSID_MSDAINITIALIZE, IID_IDataInitialize, reinterpret_cast<void**>(&service));
    if (FAILED(result)) reportMissing(result, CLSID_MSDAINITIALIZE, L"MSDAINITIALIZE");
    if (hr) *hr = result;
    return service;
}

IDBPromptInitialize* dataLinks(HRESULT* hr)
{
    IDBPromptInitialize* links = nullptr;
    const HRESULT result = create(CLSID_DataLinks, IID_IDBPromptInitialize, reinterpret_cast<void**>(&links));
    if (FAILED(result)) PrintError(result, L"Microsoft Data Access Components (MDAC) are not installed.");
    if (hr) *hr = result;
    return links;
}

IUnknown* rootEnumerator(const IID& iid, HRESULT* hr)
{
    IUnknown* enumerator = nullptr;
    const HRESULT result = create(CLSID_OLEDB_ENUMERATOR, iid, reinterpret_cast<void**>(&enumerator));
    if (FAILED(result)) reportMissing(result, CLSID_OLEDB_ENUMERATOR, L"OLE DB root enumerator");
    if (hr) *hr = result;
    return enumerator;
}

void reportDialogFailure(HRESULT hr, const wchar_t* call)
{
    if (hr == DB_E_CANCELED || hr == S_FALSE || SUCCEEDED(hr)) return;
    // A platform without the dialog answers "not implemented": say which dialog is missing.
    if (hr == E_NOTIMPL) {
        CString text;
        text.Format(L"The data-link dialog (%s) is not available on this system.", call);
        PrintError(hr, text);
        return;
    }
    PrintError(hr, nullptr);
}

void refreshProvider(IUnknown* dataSource, bool afterPrompt)
{
    iOleDbProvider::Clear();
    iOleDbProvider::Set(dataSource, nullptr);
    if (afterPrompt) iOleDbProvider::TweakPwProperties(dataSource, true, false);
    iOleDbProvider::TweakInitProperties(dataSource);
}

CString shown(const wchar_t* connectString)
{
    return iOleDbProvider::SettingConnectString(connectString);
}

void reportOpenFailure(HRESULT hr)
{
    if (hr == DB_E_CANCELED || SUCCEEDED(hr)) return;
    iOleDbSetError(hr);
    CString text = gsiOleDbErrorMessage;
    if (text.IsEmpty()) text.Format(L"The data source could not be opened (0x%08lX).", static_cast<unsigned long>(hr));
    PrintError(0, text);
}

namespace {

// Whether the object knows the provider's property that lets it make a missing file.
bool offersCreateMissing(IUnknown* dataSource)
{
    oledbid::Ref<IDBProperties> properties;
    if (!dataSource || FAILED(dataSource->QueryInterface(IID_IDBProperties, properties.out()))) return false;
    DBPROPID id = oledbid::kPropCreateMissingFile;
    DBPROPIDSET ask{&id, 1, oledbid::kPropsetProviderInit};
    ULONG count = 0;
    DBPROPSET* sets = nullptr;
    const HRESULT hr = properties->GetProperties(1, &ask, &count, &sets);
    const bool known = hr == S_OK && count == 1 && sets[0].cProperties == 1 &&
                       sets[0].rgProperties[0].dwStatus == DBPROPSTATUS_OK;
    for (ULONG s = 0; s < count; ++s) {
        for (ULONG p = 0; p < sets[s].cProperties; ++p) VariantClear(&sets[s].rgProperties[p].vValue);
        CoTaskMemFree(sets[s].rgProperties);
    }
    CoTaskMemFree(sets);
    return known;
}

} // namespace

bool askCreateMissing(IUnknown* dataSource, HRESULT* failed)
{
    if (*failed != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return false;
    // Taken before the property call below, which clears it; given back when there is no question.
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
    if (!offersCreateMissing(dataSource)) {
        SetErrorInfo(0, info);
        if (info) info->Release();
        return false;
    }
    // The provider's own words name the file.
    CString question = L"The database file does not exist.";
    if (info) {
        BSTR description = nullptr;
        if (SUCCEEDED(info->GetDescription(&description)) && description && *description) question = description;
        SysFreeString(description);
        info->Release();
    }
    // No is the default: a batch run does not make a database under a mistyped name.
    if (AfxMessageBox(question + L"\n\nCreate it?", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
        *failed = DB_E_CANCELED;
        return false;
    }
    return allowCreateMissing(dataSource);
}

bool allowCreateMissing(IUnknown* dataSource)
{
    oledbid::Ref<IDBProperties> properties;
    if (!dataSource || FAILED(dataSource->QueryInterface(IID_IDBProperties, properties.out()))) return false;
    DBPROP prop = {};
    prop.dwPropertyID = oledbid::kPropCreateMissingFile;
    prop.dwOptions = DBPROPOPTIONS_REQUIRED;
    prop.vValue.vt = VT_BOOL;
    prop.vValue.boolVal = VARIANT_TRUE;
    DBPROPSET set{&prop, 1, oledbid::kPropsetProviderInit};
    return properties->SetProperties(1, &set) == S_OK;
}

bool FocusKeeper::restore()
{
    const HWND now = GetFocus();
    if (now == m_focus) return false;
    if (m_focus && IsWindow(m_focus)) SetFocus(m_focus);
    return true;
}

} // namespace oledbsvc
