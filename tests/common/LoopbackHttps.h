// Host programs for the tests: a shell command run on the host (through Wine's "start /unix"), and
// the loopback HTTPS services of tests/servers/loopback_https.py (a git smart-HTTP central with basic
// authentication, the account profile service) with a test CA that this process trusts.
#pragma once

#include <string>

namespace kvtest {

// The host's path of a Windows path; empty when there is none.
std::string unixPath(const std::wstring& path);
// Runs a shell script on the host and waits for it (at most a minute); its exit code (-1 when it did
// not end), its standard output and error in *output.
int hostShell(const std::string& script, std::string* output = nullptr);
// Runs the host's git in a repository folder (a Windows path) through hostShell.
int hostGit(const std::wstring& repository, const std::string& arguments, std::string* output = nullptr);

// Makes the test CA and the server certificate (once per Wine prefix) and adds the CA to the current
// user's trusted roots; false when that failed.
bool trustTestCa();

// "127.0.0.1:PORT" of a loopback port that this process holds bound, without listening, for its
// whole life: a connection there is refused at once. A service the product would reach by a name
// (the account profile service) is pointed there, so that it fails on this machine, with no name
// looked up and nothing leaving it. Empty when no port could be had.
std::wstring refusingAddress();

class LoopbackHttps {
public:
    // A git central serving the bare repositories below root (a Windows folder) to user:password.
    static LoopbackHttps git(const std::wstring& root, const std::string& user, const std::string& password);
    // The account profile service.
    static LoopbackHttps profile();
    LoopbackHttps(LoopbackHttps&& other) noexcept;
    ~LoopbackHttps();
    LoopbackHttps(const LoopbackHttps&) = delete;
    LoopbackHttps& operator=(const LoopbackHttps&) = delete;

    // 0 when the service did not start.
    int port() const { return m_port; }
    // "https://127.0.0.1:<port>/"
    std::string url() const;
    // The request lines the profile service received.
    std::string requests() const;

private:
    LoopbackHttps(const std::string& mode, const std::string& arguments);
    std::wstring m_folder;
    std::string m_mode;
    int m_port = 0;
};

} // namespace kvtest
