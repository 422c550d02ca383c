// The account profile request: identifies the user and the machine, asks the account profile service
// for the user's profile over one HTTPS GET, stores the answer in the account record, leads a
// signed-out user to the sign-in page and merges the administrator's folders into the folder list.
#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <future>
#include <thread>

#include "ACCOUNT.h"
#include "CiDxRepo.h"
#include "CiMoxelDwgEngine.h"
#include "ExportGuard.h"
#include "PrintMessage.h"
#include "strmfc.h"

namespace {

// Fetches the signed-in user's profile and keeps the account record and folder list in step with
// it. Teams drives the work: identify and requestPath build the query, HttpGet runs it on a worker
// thread under a deadline, and StoreProfileReply or recordFailure updates the shared ACCOUNT. A
// 404 can lead through signIn to another round. At the end mergeAdminFolders joins the profile's
// projects into sKvCentrals. An empty adsk_userid means signed out, and failfirst holds the time
// of the first failure since the last stored reply, or 0.
const wchar_t* const kSection = L"DxSettings";
// Sent as "appver" and compared with the reply's "max_ver".
const char* const kVersion = "3.2.1.15";
// The service's address, "host[:port]"; a setting so that an installation (or a test) can point the
// request at another service that answers the same requests.
const wchar_t* const kServiceSetting = L"KvProfileService";
const wchar_t* const kDefaultService = L"profile.korvane.com";
// MergeProfileList removes these from the user's list when the administrator's list does not name
// them.
const wchar_t* const kDefaultFolders = L"\\DC\\ACCDocs\\;\\DC\\ADrive\\;\\DC\\Fusion\\;\\OneDrive\\";
// A request never holds the caller longer than these: connect, each send or receive, and the whole
// exchange.
const DWORD kConnectTimeoutMs = 5000;
const DWORD kTransferTimeoutMs = 5000;
const int kRequestDeadlineMs = 15000;

bool g_versionNoticeShown = false;

// The common reflected CRC-32, one bit at a time. The inner mask is all ones when the low bit is
// set and zero otherwise, which applies the polynomial without a branch.
uint32_t crc32(const CStringA& text)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (int i = 0; i < text.GetLength(); i++) {
        crc ^= static_cast<unsigned char>(text[i]);
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Every query value is percent-encoded (UTF-8 bytes; only the unreserved characters stay).
CString urlEncode(const CStringA& value)
{
    CString out;
    for (int i = 0; i < value.GetLength(); i++) {
        // The cast keeps bytes from 0x80 up positive; isalnum is undefined for other negative
        // values. A space becomes "%20".
        unsigned char c = static_cast<unsigned char>(value[i]);
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += static_cast<wchar_t>(c);
        else
            out.AppendFormat(L"%%%02X", c);
    }
    return out;
}

// The service's host and port from the setting.
void serviceAddress(CString* host, int* port)
{
    CString service = AfxGetApp() ? AfxGetApp()->GetProfileString(kSection, kServiceSetting, kDefaultService)
                                  : CString(kDefaultService);
    // "localhost:8443" gives port 8443. Without a port the result is 0, which HttpGet turns into
    // 443 and signIn leaves out of the page address.
    int colon = service.ReverseFind(L':');
    *host = colon > 0 ? service.Left(colon) : service;
    *port = colon > 0 ? _wtoi(service.Mid(colon + 1)) : 0;
}

// Dotted versions compare component by component ("3.2.10.0" is newer than "3.2.9.9").
bool isNewerVersion(const CStringA& offered, const CStringA& current)
{
    CStringArray a, b;
    strparsefld(&a, CString(offered), L".");
    strparsefld(&b, CString(current), L".");
    for (int i = 0; i < a.GetSize() || i < b.GetSize(); i++) {
        long x = i < a.GetSize() ? _wtol(a[i]) : 0;
        long y = i < b.GetSize() ? _wtol(b[i]) : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

// A "workshare" value that begins with "_" carries its text as hexadecimal digits, so that the list
// passes any proxy that rewrites texts; digits that do not pair up end it.
CStringA fromHex(const CStringA& digits)
{
    CStringA out;
    // "4142" gives "AB" and "414" gives "A". The end pointer must have passed both characters, so
    // a pair such as "4G" stops the decoding.
    for (int i = 0; i + 1 < digits.GetLength(); i += 2) {
        char pair[3] = {digits[i], digits[i + 1], 0};
        char* end = nullptr;
        long byte = strtol(pair, &end, 16);
        if (end != pair + 2)
            break;
        out += static_cast<char>(byte);
    }
    return out;
}

struct Identity {
    CStringA aid;
    CString deviceText;
    CString combinedText;
};

Identity identify()
{
    Identity id;
    id.aid = CiMoxelDwgEngine::ACCOUNT.aid;
    CStringA machine = CiMoxelDwgEngine::GetMachineGuid();
    uint32_t user = crc32(id.aid), device = crc32(machine), combined = crc32(id.aid + machine);
    CWinApp* app = AfxGetApp();
    uint32_t storedUser = app ? app->GetProfileInt(kSection, L"KvProfileUser", 0) : 0;
    uint32_t storedDevice = app ? app->GetProfileInt(kSection, L"KvProfileDevice", 0) : 0;
    uint32_t storedSession = app ? app->GetProfileInt(kSection, L"KvProfileSession", 0) : 0;
    // Only the user checksum is written back; the device and session values are just read.
    if (app && (id.aid.IsEmpty() || storedUser != user))
        app->WriteProfileInt(kSection, L"KvProfileUser", static_cast<int>(user));
    // A checksum is sent only when the stored one still matches this user and machine, otherwise
    // "0". Settings carried over from another machine therefore do not present that machine's
    // values.
    id.deviceText.Format(L"%X", storedDevice == device ? device : 0u);
    id.combinedText.Format(L"%X", storedSession == combined ? combined : 0u);
    return id;
}

CString requestPath(const Identity& id)
{
    return L"api/userprofile?aid=" + urlEncode(id.aid) + L"&did=" + urlEncode(CStringA(id.deviceText)) +
           L"&sid=" + urlEncode(CStringA(id.combinedText)) + L"&appver=" + urlEncode(kVersion);
}

} // namespace

bool CiMoxelDwgEngine::StoreProfileReply(const CStringA& reply, int status, __int64 now)
{
    return kvguard::guarded(L"StoreProfileReply", false, [&]() -> bool {
        ::ACCOUNT& a = ACCOUNT;
        struct Key {
            const char* name;
            bool required;
            CStringA* target;
        };
        ::ACCOUNT next = a;
        // All values go into the copy "next", and ACCOUNT is replaced in one assignment after the
        // last check. A reply rejected on the way leaves the current record untouched.
        CStringA email, maxVer;
        const Key keys[] = {{"adsk_name", true, &next.adsk_name},
                            {"adsk_username", true, &next.adsk_username},
                            {"adsk_email", true, &next.adsk_email},
                            {"adsk_userid", true, &next.adsk_userid},
                            {"adsk_ldap_enabled", true, &next.adsk_ldap_enabled},
                            {"adsk_ldap_domain", false, &next.adsk_ldap_domain},
                            {"adsk_is_2fa_enabled", false, &next.adsk_is_2fa_enabled},
                            {"adsk_email_verified", true, &next.adsk_email_verified},
                            {"adsk_phone_number_verified", true, &next.adsk_phone_number_verified},
                            {"adsk_company", true, &next.adsk_company},
                            {"email", false, &email},
                            {"projects", false, &next.projects},
                            {"workshare", false, &next.workshare},
                            {"server_ver", true, &next.server_ver},
                            {"max_ver", true, &maxVer}};
        for (const Key& k : keys) {
            // Starts empty for each key, so an optional key missing from the reply clears the old
            // value instead of keeping it.
            CStringA value;
            bool found = CiMoxelDwgEngine::ProfileValueReader(reply, k.name, &value);
            if (!found && k.required)
                return false;
            *k.target = value;
        }
        // Decoded before the check below, because the digits can spell any byte: "_09" turns into
        // a tab and must be rejected there.
        if (next.workshare.Left(1) == "_")
            next.workshare = fromHex(next.workshare.Mid(1));
        // The stored record separates its fields by tabs and takes a zero byte for damage: a value that
        // holds either (no well-formed reply does) would store a record that loads signed out.
        for (const CStringA* text : {&next.adsk_name, &next.adsk_username, &next.adsk_email, &next.adsk_userid,
                                     &next.adsk_ldap_enabled, &next.adsk_ldap_domain, &next.adsk_is_2fa_enabled,
                                     &next.adsk_email_verified, &next.adsk_phone_number_verified, &next.adsk_company,
                                     &next.projects, &next.workshare, &next.server_ver})
            if (text->Find('\t') >= 0 || memchr(text->GetString(), 0, static_cast<size_t>(text->GetLength())))
                return false;
        next.refresh = now;
        // Ends the failure period, so the next call to Teams sends a request again.
        next.failfirst = 0;
        next.http_status = status;
        next.last_error = 0;
        a = next;
        // Shown at most once per process, and only after the record has been accepted.
        if (!maxVer.IsEmpty() && maxVer != kVersion && isNewerVersion(maxVer, kVersion) && !g_versionNoticeShown) {
            g_versionNoticeShown = true;
            PrintMessage(L"A newer version of Korvane is available.", true, false, true);
        }
        // Stored even for a reply without a user: the settings reload would otherwise bring back the
        // user of the record stored before.
        CiMoxelDwgEngine::settingsChanged(true, true);
        return true;
    });
}

namespace {

void recordFailure(int status, unsigned int error, __int64 now)
{
    ACCOUNT& a = CiMoxelDwgEngine::ACCOUNT;
    // Only the first failure in a row sets the time; later ones leave it, so the day counted in
    // Teams runs from the first.
    if (a.failfirst == 0) {
        a.failfirst = now;
        CiMoxelDwgEngine::settingsChanged(true, false);
    }
    // A single 404 does not sign the user out. If it comes at time 1000, failfirst becomes 1000
    // and 1000 > 1000 is false; another 404 in a later call, at 1001 or after, clears the record.
    // Other statuses keep the user.
    if (!a.adsk_userid.IsEmpty() && status == 404 && now > a.failfirst) {
        a.clear(true, true);
        CiMoxelDwgEngine::settingsChanged(true, true);
    }
    a.http_status = status;
    a.last_error = static_cast<int>(error);
}

void mergeAdminFolders()
{
    ACCOUNT& a = CiMoxelDwgEngine::ACCOUNT;
    CString& folders = CiMoxelDwgEngine::sKvCentrals;
    // An empty list must not be merged: it names none of the default folders, so MergeProfileList
    // would remove them all from the user's list.
    if (!a.adsk_userid.IsEmpty() && !a.projects.IsEmpty()) {
        // Goes through UTF-8 so that folder names outside the ANSI code page survive, and both
        // lists get backslashes so that the same folder compares equal.
        CStringA list(CW2A(folders, CP_UTF8)), projects = a.projects;
        list.Replace('/', '\\');
        projects.Replace('/', '\\');
        CStringA old = list;
        if (CiMoxelDwgEngine::MergeProfileList(&list, projects, false)) {
            CString now(CA2W(list, CP_UTF8));
            PrintMessage(L"Admin managed project settings have been modified to: \n\n" + now + L"\n\n from \n\n" +
                             CString(CA2W(old, CP_UTF8)),
                         true, true, true);
            PrintMessage(L"Please exit and restart Korvane to apply these changes. ", true, false, true);
            CiDxRepo::m_bRebootPending = true;
            folders = now;
            if (AfxGetApp())
                AfxGetApp()->WriteProfileString(kSection, L"KvCentrals", folders);
        }
    }
    // Done for signed-out users too, but only in memory; the setting is written just when the
    // merge changed something.
    folders.Replace(L'/', L'\\');
}

// Leads a signed-out user to the sign-in page; false when the user declines.
bool signIn(const CString& host, int port)
{
    ACCOUNT& a = CiMoxelDwgEngine::ACCOUNT;
    const wchar_t* ask =
        a.failfirst == 1
            ? L"Sign-in not recognized. Do you want to try again?\n\nSign in to the same account as your AutoCAD subscription."
            : L"Korvane requires occasional sign-in to your Autodesk account to manage workshares and accept "
              L"invitations. \n\nDo you want to sign in now? Click Yes to open a browser window and sign in.";
    if (AfxMessageBox(ask, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return false;
    CString page = L"https://" + host;
    if (port && port != 443)
        page.AppendFormat(L":%d", port);
    ShellExecuteW(nullptr, L"open", page + L"/signin", nullptr, nullptr, SW_SHOWNORMAL);
    // Holds the caller until the user has finished in the browser. A true result says only that
    // the box was closed; whether the sign-in worked shows in the next request.
    AfxMessageBox(L"In your browser window, please sign-in and authorize the Korvane application to view your "
                  L"profile info.\n\nAfter signing in, click OK.",
                  MB_OK | MB_ICONQUESTION);
    a.failfirst += 1;
    return true;
}

// What one request's exchange learnt. The worker that runs the exchange owns it until it hands it
// back through its future; the caller reads it only from there.
struct Reply {
    CStringA text;
    int code = 0;
    // A Windows error code, filled in when the request could not be sent or ran out of time; an
    // HTTP error leaves it 0 and shows in "code".
    DWORD failure = 0;
    bool sent = false;
};

void setTimeouts(HINTERNET handle)
{
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT}) {
        DWORD ms = option == INTERNET_OPTION_CONNECT_TIMEOUT ? kConnectTimeoutMs : kTransferTimeoutMs;
        InternetSetOptionW(handle, option, &ms, sizeof ms);
    }
}

// Runs on the worker. It gets the request handle by value and prints nothing; the only state it
// shares with the caller is the cancel flag.
Reply runExchange(HINTERNET request, const std::atomic<bool>* cancelled)
{
    Reply r;
    r.sent = HttpSendRequestW(request, nullptr, 0, nullptr, 0);
    if (!r.sent) {
        // Read at once, before another call can overwrite the thread's last error.
        r.failure = GetLastError();
        return r;
    }
    DWORD value = 0, size = sizeof value;
    // If the query fails, value stays 0, which is handled below like any status other than 200.
    HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &value, &size, nullptr);
    r.code = static_cast<int>(value);
    if (r.code != 200) {
        r.text.Format("HTTP_STATUS_CODE: %d", r.code);
        return r;
    }
    char piece[4096];
    DWORD read = 0;
    // The flag is looked at between pieces, so a service that keeps sending slowly cannot hold the
    // worker past the deadline. A read of zero bytes marks the end.
    while (!*cancelled && InternetReadFile(request, piece, sizeof piece, &read) && read)
        r.text.Append(piece, static_cast<int>(read));
    return r;
}

// Runs the exchange on a worker, so that the caller's wait has a hard limit even where the
// platform's own time-outs do not cover a service that accepts and then never answers. Past the
// deadline the caller closes the request (*request becomes null), which ends a blocked call, and the
// request counts as timed out. *request belongs to the calling thread throughout.
Reply runWithDeadline(HINTERNET* request)
{
    // Lives on this stack frame while the worker holds its address, so both ways out must join the
    // worker before returning.
    std::atomic<bool> cancelled{false};
    std::packaged_task<Reply()> task([handle = *request, &cancelled] { return runExchange(handle, &cancelled); });
    std::future<Reply> done = task.get_future();
    std::thread worker(std::move(task));
    if (done.wait_for(std::chrono::milliseconds(kRequestDeadlineMs)) == std::future_status::ready) {
        worker.join();
        return done.get();
    }
    // The order matters. The flag stops the read loop, closing the handle wakes a blocked call,
    // and only then can the join end soon; joining first could wait as long as the service stays
    // silent.
    cancelled = true;
    InternetCloseHandle(*request);
    *request = nullptr;
    // The worker's own result is dropped, even if it finished just after the deadline.
    worker.join();
    Reply timedOut;
    timedOut.failure = ERROR_INTERNET_TIMEOUT;
    return timedOut;
}

CStringA systemText(DWORD failure)
{
    wchar_t* message = nullptr;
    // WinINet's error texts are in wininet.dll and not in the system table, so both are searched.
    // The buffer is allocated by the call and must be released with LocalFree.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   GetModuleHandleW(L"wininet.dll"), failure, 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    CStringA text = message ? CStringA(CW2A(message, CP_UTF8)) : CStringA();
    LocalFree(message);
    text.TrimRight("\r\n");
    // An unknown code still gives a readable text, such as "Error: 12345".
    if (text.IsEmpty())
        text.Format("Error: %lu", failure);
    return text;
}

} // namespace

// True does not mean signed in: without prompt it is returned even after a failed request. A
// caller that needs a user must look at ACCOUNT.adsk_userid.
bool CiMoxelDwgEngine::Teams(bool force, bool prompt, bool* hasAid)
{
    return kvguard::guarded(L"Teams", false, [&]() -> bool {
        Identity id = identify();
        if (hasAid)
            *hasAid = false;
        if (id.aid.IsEmpty()) {
            if (prompt)
                PrintMessage(L"To complete installation, start Korvane from AutoCAD.\n\nIn AutoCAD click use the "
                             L"Korvane panel on the ribbon, or enter KVAPP on the Command line.",
                             true, true, true);
            return false;
        }
        if (hasAid)
            *hasAid = true;
        CString path = requestPath(id), host;
        int port = 0;
        serviceAddress(&host, &port);
        // Taken once for all rounds, so a failure recorded in this call is not older than "now" in
        // a later round.
        __int64 now = static_cast<__int64>(time(nullptr));
        // Spares a known user repeated requests for a day after a failure. With failfirst 50000
        // seconds ago the request is skipped; with failfirst 0 the difference is the whole clock
        // value, so it is sent.
        bool skip = !ACCOUNT.adsk_userid.IsEmpty() && !force && now - ACCOUNT.failfirst < 86400;
        for (;;) {
            int status = 0;
            unsigned int error = 0;
            if (!skip) {
                CStringA body;
                if (HttpGet(host, path, &body, port, true, &status, &error)) {
                    // A 200 reply that cannot be stored ends the call without being recorded as a
                    // failure.
                    if (!StoreProfileReply(body, status, now))
                        return false;
                } else {
                    recordFailure(status, error, now);
                }
            }
            if (!prompt || !ACCOUNT.adsk_userid.IsEmpty()) {
                mergeAdminFolders();
                return true;
            }
            // Another round needs a 404, failfirst below 2 and the user's consent; any other
            // failure ends here.
            if (ACCOUNT.failfirst >= 2 || status != 404 || !signIn(host, port))
                return false;
            skip = false;
        }
    });
}

bool CiMoxelDwgEngine::HttpGet(const wchar_t* host, const wchar_t* pathAndQuery, CStringA* body, int port, bool secure,
                               int* status, unsigned int* error)
{
    return kvguard::guarded(L"HttpGet", false, [&]() -> bool {
        Reply x;
        HINTERNET request = nullptr;
        // Connects directly, without the configured proxy.
        HINTERNET session = InternetOpenW(L"korvane", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        HINTERNET connection = nullptr;
        if (session) {
            setTimeouts(session);
            connection = InternetConnectW(session, host, static_cast<INTERNET_PORT>(port ? port : 443), nullptr,
                                          nullptr, INTERNET_SERVICE_HTTP, 0, 0);
        }
        if (connection) {
            const wchar_t* accept[] = {L"text/*", nullptr};
            DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI |
                          (secure ? INTERNET_FLAG_SECURE : 0);
            request = HttpOpenRequestW(connection, L"GET", pathAndQuery, nullptr, nullptr, accept, flags, 0);
        }
        if (request) {
            setTimeouts(request);
            // May set request to null after a timeout, which keeps the loop below from closing the
            // handle twice.
            x = runWithDeadline(&request);
        } else {
            x.failure = GetLastError();
        }
        // The body then carries the system's error text, and after an HTTP error the status text,
        // so callers must go by the return value before treating it as a reply.
        if (!x.sent)
            x.text = systemText(x.failure);
        // Closed from the innermost handle outwards.
        for (HINTERNET h : {request, connection, session})
            if (h)
                InternetCloseHandle(h);
        if (body)
            *body = x.text;
        if (status)
            *status = x.code;
        if (error)
            *error = x.failure;
        return x.sent && x.code == 200;
    });
}

bool CiMoxelDwgEngine::ProfileValueReader(const CStringA& reply, const char* key, CStringA* value)
{
    return kvguard::guarded(L"ProfileValueReader", false, [&]() -> bool {
        if (reply.IsEmpty() || reply[0] != '{' || !value)
            return false;
        value->Empty();
        // A plain text search, not a JSON parser. The opening quote in the pattern keeps "email"
        // from matching inside "adsk_email", and the value must follow the colon without a space.
        CStringA pattern = CStringA("\"") + key + "\":";
        int at = reply.Find(pattern);
        if (at < 0)
            return false;
        int start = at + pattern.GetLength();
        if (start < reply.GetLength() && reply[start] == '"') {
            // Ends at the next quote; backslash escapes are not interpreted.
            int close = reply.Find('"', start + 1);
            if (close < 0)
                return false;
            *value = reply.Mid(start + 1, close - start - 1);
            return true;
        }
        // A bare value such as true or 12 runs to the next comma or, as the last member, to the
        // closing brace.
        int end = reply.Find(',', start);
        if (end < 0)
            end = reply.Find('}', start);
        if (end <= start)
            return false;
        *value = reply.Mid(start, end - start);
        return true;
    });
}

bool CiMoxelDwgEngine::MergeProfileList(CStringA* target, const CStringA& incoming, bool replace)
{
    return kvguard::guarded(L"MergeProfileList", false, [&]() -> bool {
        // Both cases report no change, so mergeAdminFolders shows no notice and writes nothing.
        if (replace || target->CompareNoCase(incoming) == 0) {
            *target = incoming;
            return false;
        }
        CStringAArray items, in, defaults;
        strparsespn(&items, *target, ";");
        strparsespn(&in, incoming, ";");
        strparsespn(&defaults, CStringA(kDefaultFolders), ";");
        auto has = [](const CStringAArray& list, const CStringA& item) {
            for (int i = 0; i < list.GetSize(); i++)
                if (list[i].CompareNoCase(item) == 0)
                    return true;
            return false;
        };
        for (int i = 0; i < in.GetSize(); i++)
            if (!has(items, in[i]))
                items.Add(in[i]);
        // Merging "X:\B\" into "\DC\Fusion\;X:\A\" first adds "X:\B\", then drops "\DC\Fusion\" as
        // a default the incoming list lacks, and leaves "X:\A\;X:\B\". The removal runs backwards
        // because RemoveAt shifts the later entries down.
        for (int d = 0; d < defaults.GetSize(); d++)
            if (has(items, defaults[d]) && !has(in, defaults[d]))
                for (int i = static_cast<int>(items.GetSize()) - 1; i >= 0; i--)
                    if (items[i].CompareNoCase(defaults[d]) == 0)
                        items.RemoveAt(i);
        CStringA joined;
        for (int i = 0; i < items.GetSize(); i++)
            joined += (i ? ";" : "") + items[i];
        bool changed = joined.CompareNoCase(*target) != 0;
        *target = joined;
        return changed;
    });
}

CStringA CiMoxelDwgEngine::GetMachineGuid()
{
    return kvguard::guarded(L"GetMachineGuid", CStringA(), [&]() -> CStringA {
        char buffer[128] = {0};
        DWORD size = sizeof buffer;
        // The flag selects the 64-bit registry view, so a 32-bit process reads the same value as a
        // 64-bit one and the device checksum agrees between them. On failure the result is empty.
        if (RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid",
                         RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, buffer, &size) != ERROR_SUCCESS)
            return CStringA();
        return CStringA(buffer);
    });
}
