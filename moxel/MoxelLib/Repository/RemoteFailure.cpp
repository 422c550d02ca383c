// Why a remote central could not be used.
#include "RemoteFailure.h"
#include "KvGit.h"

#include <winhttp.h>

namespace {

const DWORD kProbeTimeoutMs = 8000;

class Handle {
public:
    explicit Handle(HINTERNET handle) : m_handle(handle) {}
    ~Handle()
    {
        if (m_handle)
            WinHttpCloseHandle(m_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HINTERNET get() const { return m_handle; }

private:
    HINTERNET m_handle;
};

// The WinHTTP error of one request to the central (0 when the server answered); *server receives
// "host:port" without any user part.
DWORD probe(const CString& central, CString* server)
{
    wchar_t host[256] = {}, path[2048] = {};
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = ARRAYSIZE(host);
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = ARRAYSIZE(path);
    if (!WinHttpCrackUrl(central, 0, 0, &parts))
        return GetLastError();
    server->Format(L"%s:%u", host, static_cast<unsigned>(parts.nPort));
    Handle session(WinHttpOpen(L"Korvane", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session.get())
        return GetLastError();
    WinHttpSetTimeouts(session.get(), kProbeTimeoutMs, kProbeTimeoutMs, kProbeTimeoutMs, kProbeTimeoutMs);
    Handle connection(WinHttpConnect(session.get(), host, parts.nPort, 0));
    if (!connection.get())
        return GetLastError();
    DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    Handle request(WinHttpOpenRequest(connection.get(), L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
    if (!request.get())
        return GetLastError();
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr))
        return GetLastError();
    return 0;
}

bool isCertificateError(DWORD code)
{
    switch (code) {
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        return true;
    default:
        return false;
    }
}

CString connectionReason(DWORD code, const CString& server)
{
    CString text;
    if (code == ERROR_WINHTTP_NAME_NOT_RESOLVED)
        text.Format(L"The server %s was not found: check the workshare address and the network connection.",
                    server.GetString());
    else if (code == ERROR_WINHTTP_CANNOT_CONNECT || code == ERROR_WINHTTP_CONNECTION_ERROR)
        text.Format(L"The server could not be reached at %s: it is down or refuses connections, or a firewall "
                    L"blocks them. Sync again later, or ask the workshare's administrator.",
                    server.GetString());
    else if (code == ERROR_WINHTTP_TIMEOUT)
        text.Format(L"The server at %s did not answer in time. Sync again later, or ask the workshare's "
                    L"administrator.",
                    server.GetString());
    else if (isCertificateError(code))
        text.Format(L"The certificate of the server at %s is not trusted or not valid for that address, so no "
                    L"connection was made. Ask the workshare's administrator.",
                    server.GetString());
    else if (code)
        text.Format(L"The connection to the server at %s failed (WinHTTP error %lu).", server.GetString(), code);
    return text;
}

} // namespace

namespace kvremote {

CString failureReason(int errorClass, const CString& central)
{
    // The only callback that cancels an engine call is the credential callback: the user name and
    // password were refused, or none was given.
    if (errorClass == KVGIT_ERROR_CALLBACK)
        return L"The workshare did not accept the user name and password, or none was given. Sync again and "
               L"sign in with the user name and password of the workshare.";
    if (errorClass != KVGIT_ERROR_OS && errorClass != KVGIT_ERROR_NET)
        return CString();
    CString server;
    return connectionReason(probe(central, &server), server);
}

} // namespace kvremote
