// Data link files: a UTF-16 text with a byte-order mark, the line "[oledb]", comment lines beginning
// with ";" and one connection string. Read and written by the data-initialisation service; the
// engine checks a file before the service reads it, so that a damaged file is refused whole.
#include "CiMoxelOleDbEngine.h"

#include "OleDbConnectText.h"
#include "OleDbServices.h"
#include "PrintMessage.h"
#include "iOleDbDataSource.h"

#include <vector>

namespace {

// Inclusive limit: a file of exactly 1,048,576 bytes still passes. It also keeps the later casts
// of the size to DWORD and int within range.
constexpr size_t kMaxUdlBytes = 1 << 20; // far above any connection string

// Reads the whole file or fails: a missing, oversized or partly read file gives false. An empty
// file gives true with no bytes, and damage() then refuses it for want of the mark.
bool readBytes(const CString& path, std::vector<char>* bytes)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart <= static_cast<LONGLONG>(kMaxUdlBytes);
    if (ok) {
        bytes->resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        // An empty vector may have no buffer to hand to ReadFile, so a size of zero counts as read
        // without a call.
        ok = bytes->empty() ||
             (ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) && read == bytes->size());
    }
    CloseHandle(file);
    return ok;
}

// Tab is the one character below 0x20 that is let through.
bool hasControlCharacter(const CString& text)
{
    for (int i = 0; i < text.GetLength(); i++)
        if (text[i] < 0x20 && text[i] != L'\t') return true;
    return false;
}

// The reason the file's text is no data link, empty when it is one (its string then in *found).
CString damage(const std::vector<char>& bytes, CString* found)
{
    // The mark is FF FE, the little-endian order in which wchar_t stands in memory here, so the
    // bytes after it can be taken as characters without conversion. An odd size would leave half a
    // character.
    if (bytes.size() < 2 || bytes.size() % 2 != 0 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xFE)
        return L"it is not a UTF-16 text with a byte-order mark";
    // The buffer has no terminator, so the length is passed explicitly: 24 bytes are 12 units,
    // less the mark 11 characters.
    const CString text(reinterpret_cast<const wchar_t*>(bytes.data() + 2), static_cast<int>(bytes.size() / 2 - 1));
    int pos = 0;
    bool header = false;
    // Tokenize sets pos to -1 only on the call after the last token, so a last line without a line
    // break is still examined.
    for (CString line = text.Tokenize(L"\n", pos); pos >= 0; line = text.Tokenize(L"\n", pos)) {
        line.TrimRight(L"\r");
        // Trim changes the line itself, so the tests below and the string kept are free of outer
        // blanks. A ";" line counts as a comment only after the header; before it, it fails as a
        // wrong first line.
        if (line.Trim().IsEmpty() || (header && line[0] == L';')) continue;
        if (!header) {
            if (line.CompareNoCase(L"[oledb]") != 0) return L"its first line is not \"[oledb]\"";
            header = true;
            continue;
        }
        // Relies on the caller passing *found empty; a string left in it would count as a first
        // one.
        if (!found->IsEmpty()) return L"it holds more than one connection string";
        *found = line;
    }
    // Reached without a header only when every line was blank.
    if (!header) return L"its first line is not \"[oledb]\"";
    if (found->IsEmpty()) return L"it holds no connection string";
    if (hasControlCharacter(*found)) return L"its connection string holds a control character";
    // The items are thrown away: the split serves only to prove that the string parses.
    std::vector<oledbconn::Item> items;
    CString reason;
    if (!oledbconn::split(*found, &items, &reason)) return L"its connection string cannot be read: " + reason;
    return CString();
}

// The connection string of a checked data link file, through the service.
bool loadString(IDataInitialize* service, const CString& path, CString* connectString)
{
    std::vector<char> bytes;
    if (!readBytes(path, &bytes)) {
        PrintError(HRESULT_FROM_WIN32(GetLastError()), L"Could not read the data link file \"" + path + L"\".");
        return false;
    }
    // Must start empty for damage(), and is kept as the fallback for a service that returns
    // E_NOTIMPL.
    CString checked;
    const CString reason = damage(bytes, &checked);
    if (!reason.IsEmpty()) {
        PrintError(L"The data link file \"" + path + L"\" is damaged: " + reason + L".");
        return false;
    }
    LPOLESTR text = nullptr;
    HRESULT hr = service->LoadStringFromStorage(path, &text);
    if (SUCCEEDED(hr)) *connectString = text ? text : L"";
    // The service allocates the text with the COM task allocator, so it is freed here, after the
    // copy; a null pointer is allowed.
    CoTaskMemFree(text);
    // A service without file support: the checked file's own string is the same text.
    if (hr == E_NOTIMPL) {
        *connectString = checked;
        // Turns the fallback into a success, so that the error report below is passed over.
        hr = S_OK;
    }
    if (FAILED(hr)) PrintError(hr, L"Could not read the data link file \"" + path + L"\".");
    return SUCCEEDED(hr);
}

// True only with a data source in hand: a call that succeeds but leaves *dataSource null counts as
// a failure.
bool openFile(IDataInitialize* service, const CString& path, IUnknown** dataSource)
{
    CString connectString;
    if (!loadString(service, path, &connectString)) return false;
    return iOleDbGetDataSource(dataSource, connectString) && *dataSource;
}

// The file as the service writes it, for a service that cannot: anew, UTF-16 with its mark.
HRESULT writeFile(const CString& path, const CString& connectString)
{
    // The layout is one damage() accepts: mark, header, a comment line, then the string on a line
    // of its own.
    const CString text = L"\xFEFF[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n" + connectString +
                         L"\r\n";
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    // Bytes, not characters, and without the terminating null, which therefore never reaches the
    // file.
    const DWORD size = static_cast<DWORD>(text.GetLength() * sizeof(wchar_t));
    DWORD written = 0;
    const bool ok = WriteFile(file, text.GetString(), size, &written, nullptr) && written == size;
    // The error code is taken before CloseHandle, which could replace it.
    const HRESULT hr = ok ? S_OK : HRESULT_FROM_WIN32(GetLastError());
    CloseHandle(file);
    return hr;
}

bool readOnly(const CString& path)
{
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false; // a new file
    if (attributes & FILE_ATTRIBUTE_READONLY) return true;
    // A trial opening for writing finds what the attribute does not show, such as denied access or
    // another program's lock. OPEN_EXISTING leaves the contents untouched.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return true;
    CloseHandle(file);
    return false;
}

// The file the user names in the data-link file dialog; false on cancel or failure.
bool promptFile(IDBPromptInitialize* links, CWnd* parent, DBPROMPTOPTIONS options, const wchar_t* fileName,
                CString* path)
{
    oledbsvc::FocusKeeper focus;
    LPOLESTR chosen = nullptr;
    const HRESULT hr = links->PromptFileName(parent ? parent->GetSafeHwnd() : nullptr, options, nullptr,
                                             fileName, &chosen);
    focus.restore();
    oledbsvc::reportDialogFailure(hr, L"IDBPromptInitialize::PromptFileName");
    // Tests for S_OK itself, since a cancelled dialog returns another code and must leave *path as
    // it was.
    if (hr == S_OK && chosen) *path = chosen;
    CoTaskMemFree(chosen);
    // The callers pass an empty path, so an S_OK without a name also ends as false.
    return hr == S_OK && !path->IsEmpty();
}

} // namespace

bool CiMoxelOleDbEngine::UdlOpen(CString path, IUnknown** dataSource)
{
    if (!dataSource) return false;
    *dataSource = nullptr;
    IDataInitialize* service = oledbsvc::initService();
    if (!service) return false;
    const bool ok = openFile(service, path, dataSource);
    service->Release();
    return ok;
}

// Once a file is picked, *path holds its name even if opening it then fails; on cancel it is
// unchanged.
bool CiMoxelOleDbEngine::UdlLoad(IUnknown** dataSource, CWnd* parent, CString* path)
{
    if (!dataSource || !path) return false;
    *dataSource = nullptr;
    IDBPromptInitialize* links = oledbsvc::dataLinks();
    if (!links) return false;
    IDataInitialize* service = oledbsvc::initService();
    CString chosen;
    // Without the service no dialog is shown, as the chosen file could not be opened.
    bool ok = service && promptFile(links, parent, DBPROMPTOPTIONS_BROWSEONLY, nullptr, &chosen);
    links->Release();
    if (ok) {
        *path = chosen;
        ok = openFile(service, chosen, dataSource);
    }
    if (service) service->Release();
    return ok;
}

bool CiMoxelOleDbEngine::UdlSave(IUnknown* dataSource, CWnd* parent, CString* path, const wchar_t* fileName,
                                 CString* connectString)
{
    IDBPromptInitialize* links = oledbsvc::dataLinks();
    if (!links) return false;
    CString chosen;
    const bool picked = promptFile(links, parent, DBPROMPTOPTIONS_NONE, fileName, &chosen);
    links->Release();
    if (!picked) return false;
    // Tested before *path is set, so a refused file leaves the caller's path alone. UdlWrite
    // repeats the test for calls that come to it directly.
    if (readOnly(chosen)) {
        PrintMessage(L"File is Read-only", true, true, true);
        return false;
    }
    if (path) *path = chosen;
    return UdlWrite(dataSource, chosen, connectString);
}

bool CiMoxelOleDbEngine::UdlWrite(IUnknown* dataSource, const CString& path, CString* connectString)
{
    if (readOnly(path)) {
        PrintMessage(L"File is Read-only", true, true, true);
        return false;
    }
    // A non-empty *connectString takes precedence; dataSource is asked for its string only when
    // there is none.
    CString text = connectString ? *connectString : CString();
    if (text.IsEmpty() && !iOleDbGetConnectString(&text, dataSource)) return false;
    // The file is stored: the password goes in only as the policy allows.
    const CString stored = oledbsvc::shown(text);
    if (stored.IsEmpty()) return false;
    IDataInitialize* service = oledbsvc::initService();
    if (!service) return false;
    HRESULT hr = service->WriteStringToStorage(path, stored, CREATE_ALWAYS);
    service->Release();
    // Only E_NOTIMPL leads to the engine's own writer; any other failure of the service is
    // reported as it is.
    if (hr == E_NOTIMPL) hr = writeFile(path, stored);
    if (FAILED(hr)) {
        PrintError(hr, L"Could not write the data link file \"" + path + L"\".");
        return false;
    }
    // The caller gets back the text as stored, which may differ from the one passed in; after a
    // failure its string is unchanged.
    if (connectString) *connectString = stored;
    return true;
}
