// Remote credentials: the git engine asks for a user name and password of a remote central; they
// come from the credentials the user chose to remember, from a just-accepted invitation's password
// or from the sign-in dialog. Remembered credentials are kept per user with the Windows data
// protection API, one registry value per address, each value a length-prefixed record (no separators
// that a password could contain). The older single value "KvRemote" (TAB/LF separated, enciphered
// with the settings' key) is read once, rewritten in the new form and removed.
#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

#include "CGarble.h"
#include "CiDxRepo.h"
#include "CiMoxelAuthDlg.h"
#include "CiMoxelDwgEngine.h"
#include "ExportGuard.h"
#include "RepoShared.h"
#include "RepoUrl.h"
#include "strmfc.h"

namespace {

const wchar_t* const kSection = L"DxSettings";
const wchar_t* const kStoreSection = L"DxSettings\\KvRemoteCredentials";
const wchar_t* const kOldValue = L"KvRemote";
const char kRecordTag[4] = {'K', 'V', 'C', '1'};
// The sample workshare that every installation may read without credentials.
const wchar_t* const kSampleWorkshare = L"https://sample.korvane.invalid/workshare.git";

struct Credential {
    CString url;
    CString user;
    CString password;
};

using kvrepo::utf8;

CString wide(const char* text)
{
    return CString(CA2W(text ? text : "", CP_UTF8));
}

void putField(std::string* out, const CString& text)
{
    std::string bytes = utf8(text);
    uint32_t n = static_cast<uint32_t>(bytes.size());
    out->append(reinterpret_cast<const char*>(&n), 4);
    out->append(bytes);
}

bool getField(const std::string& in, size_t* at, CString* text)
{
    uint32_t n = 0;
    if (in.size() - *at < 4)
        return false;
    memcpy(&n, in.data() + *at, 4);
    *at += 4;
    if (in.size() - *at < n)
        return false;
    *text = CString(CA2W(in.substr(*at, n).c_str(), CP_UTF8));
    *at += n;
    return true;
}

std::string protect(const std::string& plain)
{
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Korvane remote credential", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::string();
    std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return bytes;
}

bool unprotect(const std::vector<BYTE>& data, std::string* plain)
{
    DATA_BLOB in{static_cast<DWORD>(data.size()), const_cast<BYTE*>(data.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    plain->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

bool decode(const std::vector<BYTE>& data, Credential* c)
{
    std::string plain;
    if (!unprotect(data, &plain) || plain.size() < 4 || plain.compare(0, 4, kRecordTag, 4) != 0)
        return false;
    size_t at = 4;
    bool ok = getField(plain, &at, &c->url) && getField(plain, &at, &c->user) && getField(plain, &at, &c->password) &&
              at == plain.size();
    SecureZeroMemory(plain.data(), plain.size());
    return ok;
}

// The value name of an address: its exact spelling decides (lookups are case-sensitive, registry
// value names are not), so the name is a digest of the address's bytes. Empty when the digest
// failed: one shared name would let the entries overwrite each other.
CString valueName(const CString& url)
{
    std::string bytes = utf8(url);
    CString digest;
    if (CiDxRepo::hashmem(bytes.data(), bytes.size(), &digest) != 0 || digest.IsEmpty())
        return CString();
    return L"R" + digest;
}

class Store {
public:
    Store() : m_key(AfxGetApp() ? AfxGetApp()->GetSectionKey(kStoreSection) : nullptr) {}
    ~Store()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    std::vector<Credential> read() const
    {
        std::vector<Credential> all;
        for (DWORD i = 0; m_key; i++) {
            wchar_t name[256];
            DWORD nameSize = 256, type = 0, size = 0;
            if (RegEnumValueW(m_key, i, name, &nameSize, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
                break;
            std::vector<BYTE> data(size);
            nameSize = 256;
            Credential c;
            if (type == REG_BINARY &&
                RegEnumValueW(m_key, i, name, &nameSize, nullptr, &type, data.data(), &size) == ERROR_SUCCESS &&
                decode(data, &c))
                all.push_back(c);
        }
        return all;
    }

    // Makes the store hold exactly these entries.
    void write(const std::vector<Credential>& entries) const
    {
        if (!m_key)
            return;
        for (const Credential& old : read()) {
            const CString name = valueName(old.url);
            if (!name.IsEmpty())
                RegDeleteValueW(m_key, name);
        }
        for (const Credential& c : entries) {
            const CString name = valueName(c.url);
            if (name.IsEmpty()) {
                PrintMessage(L"Could not store the sign-in for " + c.url, false, false, true);
                continue;
            }
            std::string plain(kRecordTag, 4);
            putField(&plain, c.url);
            putField(&plain, c.user);
            putField(&plain, c.password);
            std::string sealed = protect(plain);
            SecureZeroMemory(plain.data(), plain.size());
            if (!sealed.empty())
                RegSetValueExW(m_key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(sealed.data()),
                               static_cast<DWORD>(sealed.size()));
        }
    }

private:
    HKEY m_key;
};

// Entries of the old value: "address TAB user TAB password" lines, enciphered with the settings'
// key; lines that do not split into three fields are skipped.
std::vector<Credential> readOldValue()
{
    std::vector<Credential> all;
    LPBYTE data = nullptr;
    UINT size = 0;
    if (!AfxGetApp() || !AfxGetApp()->GetProfileBinary(kSection, kOldValue, &data, &size) || !data)
        return all;
    CGarble garble;
    garble.SetKey(CGarble::SystemKey());
    garble.SetMode(CGarbleDecipher);
    garble.SetInput(CStringA(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    delete[] data;
    CStringA text;
    if (garble.Garble())
        garble.GetOutput(&text);
    CStringArray lines;
    strparsefld(&lines, CString(CA2W(text, CP_UTF8)), L"\n");
    for (int i = 0; i < lines.GetSize(); i++) {
        CStringArray f;
        strparsefld(&f, lines[i], L"\t");
        if (f.GetSize() == 3)
            all.push_back({f[0], f[1], f[2]});
    }
    return all;
}

void removeOldValue()
{
    HKEY key = AfxGetApp() ? AfxGetApp()->GetSectionKey(kSection) : nullptr;
    if (key) {
        RegDeleteValueW(key, kOldValue);
        RegCloseKey(key);
    }
}

// The remembered credentials; an old value is moved into the store first.
std::vector<Credential> remembered(const Store& store)
{
    std::vector<Credential> all = store.read();
    std::vector<Credential> old = readOldValue();
    if (old.empty())
        return all;
    for (const Credential& c : old) {
        bool known = false;
        for (const Credential& k : all)
            known = known || k.url == c.url;
        if (!known)
            all.push_back(c);
    }
    store.write(all);
    removeOldValue();
    return all;
}

// The invitation's address names this central: the same scheme, host, port and path.
bool isInvitation(const CString& url)
{
    const CString& next = CiMoxelDwgEngine::m_sUrlNext;
    return !next.IsEmpty() && (url == next || kvurl::normalised(url) == kvurl::normalised(next));
}

// Stores the dialog's answer when it changed anything; an address turned to "don't remember" is
// removed in every spelling.
void storeAnswer(const Store& store, std::vector<Credential> entries, const CiMoxelAuthDlg& dlg, bool stored)
{
    bool found = false, changed = false;
    for (Credential& c : entries)
        if (!found && c.url == dlg.m_sWorkshare) {
            found = true;
            if (c.user != dlg.m_sUserName || c.password != dlg.m_sPassword || bool(dlg.m_bRemember) != stored) {
                c.user = dlg.m_sUserName;
                c.password = dlg.m_sPassword;
                changed = true;
            }
        }
    if (!found) {
        entries.push_back({dlg.m_sWorkshare, dlg.m_sUserName, dlg.m_sPassword});
        changed = true;
    }
    if (!changed)
        return;
    CiMoxelDwgEngine::m_sPwNext.Empty();
    std::vector<Credential> kept;
    for (const Credential& c : entries)
        if (dlg.m_bRemember || c.url.CompareNoCase(dlg.m_sWorkshare) != 0)
            kept.push_back(c);
    store.write(kept);
}

// New C run-time copies for the engine, which frees them; 1 when a copy could not be made.
int handOver(const CString& name, const CString& secret, char** user, char** password)
{
    *user = _strdup(utf8(name).c_str());
    *password = _strdup(utf8(secret).c_str());
    if (*user && *password)
        return 0;
    free(*user);
    free(*password);
    *user = *password = nullptr;
    return 1;
}

} // namespace

int CiMoxelDwgEngine::RemoteCredentialCallback(int attempt, const char* url, const char* userFromUrl, char** user,
                                               char** password)
{
    return kvguard::guarded(L"RemoteCredentialCallback", 1, [&]() -> int {
        CString address = wide(url);
        if (address == kSampleWorkshare || !user || !password)
            return 1;
        Store store;
        std::vector<Credential> entries = remembered(store);
        bool stored = !entries.empty();
        CString name = wide(userFromUrl), secret;
        bool next = isInvitation(address);
        for (const Credential& c : entries)
            if (c.url == address) {
                if (m_sPwNext.IsEmpty() || !next) {
                    name = c.user;
                    secret = c.password;
                }
                break;
            }
        if (attempt <= 1 && !name.IsEmpty() && !secret.IsEmpty())
            return handOver(name, secret, user, password);
        CiMoxelAuthDlg dlg;
        dlg.m_sWorkshare = address;
        dlg.m_sUserName = name;
        dlg.m_sPassword = secret;
        dlg.m_bRemember = stored;
        dlg.m_bUserNameFixed = userFromUrl && *userFromUrl;
        if (secret.IsEmpty() && !m_sPwNext.IsEmpty() && next) {
            dlg.m_sPassword = m_sPwNext;
            dlg.m_bRemember = TRUE;
        }
        if (attempt > 1 || dlg.m_sUserName.IsEmpty() || dlg.m_sPassword.IsEmpty()) {
            if (dlg.DoModal() != IDOK)
                return -1;
            if (dlg.m_sPassword.IsEmpty())
                return 1;
        }
        storeAnswer(store, entries, dlg, stored);
        return handOver(dlg.m_sUserName, dlg.m_sPassword, user, password);
    });
}
