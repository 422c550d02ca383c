// The platform's OLE DB service components (data initialisation, data-link dialogs, root enumerator)
// and the small steps every open shares. Private to the data engine.
#pragma once

#include "kvafx.h"
#include <oledb.h>
#include <oledberr.h>
#include <msdasc.h>

namespace oledbsvc {

// The data-initialisation service, created and run; on failure the missing component is printed
// and null returned (hr, when given, gets the result).
IDataInitialize* initService(HRESULT* hr = nullptr);
// The data-link dialogs, created and run; null with the failure printed.
IDBPromptInitialize* dataLinks(HRESULT* hr = nullptr);
// The root enumerator's interface iid; null with the failure printed.
IUnknown* rootEnumerator(const IID& iid, HRESULT* hr = nullptr);
// Prints "This action requires ..." for a component that could not be had.
void reportMissing(HRESULT hr, const CLSID& clsid, const wchar_t* name);
// A failing call of a data-link dialog that the platform does not carry names the call.
void reportDialogFailure(HRESULT hr, const wchar_t* call);

// Detects the provider anew for the data source; afterPrompt also applies the password policy to
// its properties as after a data-link dialog.
void refreshProvider(IUnknown* dataSource, bool afterPrompt);
// Detects the provider of the data source unless the current facts were detected from that very
// source (null: the current facts stay): a step on one connection never speaks another's dialect,
// and a step inside another on the same source keeps what the outer one set up.
void speakDialectOf(IUnknown* dataSource);
// The text as it may be shown, recorded or written (the password policy applied).
CString shown(const wchar_t* connectString);
// Records and prints a failed open (nothing for a cancel).
void reportOpenFailure(HRESULT hr);

// After a provider's refusal to open a database file that is not there (failed, the result of
// IDBInitialize::Initialize): for a provider that can make it on request, asks the user through the
// modal seam. Yes lets the provider make it (true: initialise again); No gives DB_E_CANCELED in
// *failed. False, *failed unchanged, for any other failure or provider.
bool askCreateMissing(IUnknown* dataSource, HRESULT* failed);
// Lets the provider make the data source's database file when it is not there (the caller means to
// create it); false for a provider that does not offer it.
bool allowCreateMissing(IUnknown* dataSource);

// Keeps the window with the keyboard focus and gives the focus back at the end of a prompt.
class FocusKeeper {
public:
    FocusKeeper() : m_focus(GetFocus()) {}
    // True when the focus had moved (a prompt was shown); gives it back.
    bool restore();

private:
    HWND m_focus;
};

} // namespace oledbsvc
