// The platform's OLE DB service components and the steps every open shares.
#include "OleDbServices.h"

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

bool FocusKeeper::restore()
{
    const HWND now = GetFocus();
    if (now == m_focus) return false;
    if (m_focus && IsWindow(m_focus)) SetFocus(m_focus);
    return true;
}

} // namespace oledbsvc
