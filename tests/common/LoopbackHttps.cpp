/*
 * Starts programs on the Wine host from a Windows test process and exchanges results with them
 * through files. Scripts go out through startOnHost, which does not wait for them, so their
 * answers are polled for with waitUntil and waitForFile. A LoopbackHttps object needs trustTestCa
 * to succeed first; it then starts the Python service on a folder of its own, learns the port from
 * a file there, and asks for the stop by writing another.
 */
#include "LoopbackHttps.h"

#include <windows.h>
#include <wincrypt.h>

#include "TestSupport.h"

namespace kvtest {

namespace {

std::wstring wide(const std::string& text)
{
    // The first call only measures. The length is passed explicitly, so n counts no terminator and
    // out holds exactly the converted text.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), n);
    return out;
}

// Starts a host script without waiting for it.
void startOnHost(const std::string& script)
{
    // The script sits between double quotes here, which is why the callers quote their paths with
    // single ones.
    runProgram(L"start.exe /unix /bin/sh -c \"" + wide(script) + L"\"");
}

template <typename Done>
bool waitUntil(Done done, int milliseconds)
{
    // Time is counted in sleeps, not by a clock: 15000 means 300 tries, and whatever done() itself
    // takes comes on top.
    for (int waited = 0; waited < milliseconds; waited += 50) {
        if (done())
            return true;
        Sleep(50);
    }
    return false;
}

// Waits for a file that its writer ends with a line break.
bool waitForFile(const std::wstring& path, int milliseconds)
{
    // The closing line break tells a finished file from a half-written one; a file that does not
    // exist yet reads as empty and keeps the wait going.
    return waitUntil([&] {
        std::string text = readFileBytes(path);
        return !text.empty() && text.back() == '\n';
    }, milliseconds);
}

// The certificates, kept per Wine prefix so that one CA stays trusted.
std::wstring certFolder()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"kvtest-https\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::string script()
{
    return unixPath(testData(L"tests\\servers\\loopback_https.py"));
}

} // namespace

std::wstring refusingAddress()
{
    // The lambda runs once per process, so later calls get the same address, or the same empty
    // text if the first try failed.
    static const std::wstring address = [] {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            return std::wstring();
        SOCKET held = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof at;
        // The port was left zero, so bind lets the system pick a free one and getsockname reads it
        // back.
        if (held == INVALID_SOCKET || bind(held, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            getsockname(held, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            return std::wstring();
        return L"127.0.0.1:" + std::to_wstring(ntohs(at.sin_port)); // the socket stays bound, never closed
    }();
    return address;
}

std::string unixPath(const std::wstring& path)
{
    typedef char* (*ToUnix)(const wchar_t*);
    // Only Wine's kernel32 exports this function, so it is looked up at run time; elsewhere the
    // pointer is null and the result empty.
    static ToUnix toUnix = procAddress<ToUnix>(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    char* unix = toUnix ? toUnix(path.c_str()) : nullptr;
    if (!unix)
        return std::string();
    std::string out(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

int hostShell(const std::string& command, std::string* output)
{
    // "start /unix" does not wait for the host program: its exit code file ends the wait. On a loaded
    // machine the host shell now and then never starts (no output file appears): start it again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        TempFolder io;
        std::wstring out = io / L"out.txt", rc = io / L"rc.txt";
        // The parentheses send the output of the whole command to out.txt. The shell creates that
        // file before the command runs, so its appearance shows that the shell started; rc.txt is
        // written only after the command has ended.
        startOnHost("(" + command + ") > '" + unixPath(out) + "' 2>&1; echo $? > '" + unixPath(rc) + "'");
        if (!waitUntil([&] { return GetFileAttributesW(out.c_str()) != INVALID_FILE_ATTRIBUTES; }, 15000))
            continue;
        // Once the shell has started there is no further attempt, so a slow command is not run
        // twice.
        bool ended = waitForFile(rc, 60000);
        if (output)
            *output = readFileBytes(out) + (ended ? "" : "\n(the host command did not end within a minute)");
        return ended ? atoi(readFileBytes(rc).c_str()) : -1;
    }
    if (output)
        *output = "(the host shell did not start: " + command + ")";
    return -1;
}

int hostGit(const std::wstring& repository, const std::string& arguments, std::string* output)
{
    std::string repo = unixPath(repository);
    // A path without a host form gives -1 and leaves *output untouched.
    return repo.empty() ? -1 : hostShell("git -C '" + repo + "' " + arguments, output);
}

bool trustTestCa()
{
    std::wstring folder = certFolder();
    std::string log;
    // A CA certificate already in the folder is reused; the script runs only when there is none.
    if (readFileBytes(folder + L"ca.der").empty() &&
        hostShell("python3 '" + script() + "' certs '" + unixPath(folder) + "'", &log) != 0)
        return false;
    std::string der = readFileBytes(folder + L"ca.der");
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (!root || der.empty())
        return false;
    BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING,
                                                  reinterpret_cast<const BYTE*>(der.data()), DWORD(der.size()),
                                                  CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(root, 0);
    return added;
}

LoopbackHttps::LoopbackHttps(const std::string& mode, const std::string& arguments) : m_mode(mode)
{
    // Without a trusted CA the folder stays empty and the port 0, and the destructor then writes
    // nothing.
    if (!trustTestCa())
        return;
    static int serial = 0;
    // Process id and serial keep services apart: the first one of process 1234 in git mode gets
    // "git1234-1\".
    m_folder = certFolder() + wide(mode) + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(++serial) + L"\\";
    CreateDirectoryW(m_folder.c_str(), nullptr);
    for (const wchar_t* name : {L"ca.pem", L"server.pem", L"server.key"})
        CopyFileW((certFolder() + name).c_str(), (m_folder + name).c_str(), FALSE);
    std::wstring portFile = m_folder + wide(mode) + L".port";
    // Must happen before the start: a port file left by an earlier process with the same id would
    // end the wait below with a stale port.
    DeleteFileW(portFile.c_str());
    DeleteFileW((m_folder + wide(mode) + L".stop").c_str());
    startOnHost("exec python3 '" + script() + "' " + mode + " '" + unixPath(m_folder) + "' " + arguments + " > '" +
                unixPath(m_folder + L"log.txt") + "' 2>&1");
    // If no port appears in 20 seconds m_port stays 0, but the folder is kept, so the destructor
    // still leaves a stop file.
    if (waitForFile(portFile, 20000))
        m_port = atoi(readFileBytes(portFile).c_str());
}

LoopbackHttps LoopbackHttps::git(const std::wstring& root, const std::string& user, const std::string& password)
{
    std::string arguments;
    for (const std::string& part : {unixPath(root), user, password})
        arguments.append(arguments.empty() ? "'" : " '").append(part).append("'");
    return LoopbackHttps("git", arguments);
}

LoopbackHttps LoopbackHttps::profile()
{
    return LoopbackHttps("profile", "");
}

LoopbackHttps::LoopbackHttps(LoopbackHttps&& other) noexcept
    : m_folder(std::move(other.m_folder)), m_mode(std::move(other.m_mode)), m_port(other.m_port)
{
    // An empty folder keeps the moved-from object's destructor from stopping the service that now
    // belongs to this one.
    other.m_folder.clear();
    other.m_port = 0;
}

LoopbackHttps::~LoopbackHttps()
{
    // This only leaves the request; it neither waits for the service to end nor removes the
    // folder.
    if (!m_folder.empty())
        writeFileBytes(m_folder + wide(m_mode) + L".stop", "stop\n");
}

std::string LoopbackHttps::url() const
{
    return "https://127.0.0.1:" + std::to_string(m_port) + "/";
}

std::string LoopbackHttps::requests() const
{
    return readFileBytes(m_folder + L"requests.txt");
}

} // namespace kvtest
