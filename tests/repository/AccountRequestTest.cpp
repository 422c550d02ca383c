// The account profile request: the reply reader, the folder-list merge, and the GET itself against a
// loopback service that answers 200, 404, 500, slowly or with no HTTP at all.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "MessageCapture.h"
#include "RepoSupport.h"

namespace {

using E = CiMoxelDwgEngine;

// A quoted value runs to its closing quote, so the comma in "Anna, A." belongs to it, and an empty
// quoted value counts as found. A bare value ends at a comma or the closing brace, as false and 42
// do. Refused are a quote that is never closed, a bare value with nothing in it, and a text that
// does not begin with the brace, even if only a space comes first.
TEST(AccountReply, ValuesAreQuotedTextsOrBareValues)
{
    const CStringA reply = "{\"adsk_name\":\"Anna, A.\",\"adsk_ldap_enabled\":false,\"empty\":\"\",\"last\":42}";
    struct Case {
        const char* reply;
        const char* key;
        bool found;
        const char* value;
    } cases[] = {
        {reply, "adsk_name", true, "Anna, A."},
        {reply, "adsk_ldap_enabled", true, "false"},
        {reply, "empty", true, ""},
        {reply, "last", true, "42"},
        {reply, "missing", false, ""},
        {"{\"a\":\"open", "a", false, ""},
        {"{\"a\":,\"b\":1}", "a", false, ""},
        {" {\"a\":1}", "a", false, ""},
        {"[{\"a\":1}]", "a", false, ""},
    };
    for (const Case& c : cases) {
        CStringA value = "unchanged";
        EXPECT_EQ(E::ProfileValueReader(c.reply, c.key, &value), c.found) << c.reply << " " << c.key;
        // The value is compared only on success; what a refused lookup leaves in it is not settled
        // here.
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.key;
        }
    }
}

TEST(AccountReply, AdministratorFoldersMergeIntoTheList)
{
    // A target equal to this list is replaced, not merged: ADrive, Fusion and OneDrive are gone
    // from the first result although replace is false.
    const char* defaults = "\\DC\\ACCDocs\\;\\DC\\ADrive\\;\\DC\\Fusion\\;\\OneDrive\\";
    struct Case {
        const char* target;
        const char* incoming;
        bool replace;
        const char* result;
        bool changed;
    } cases[] = {
        {defaults, "\\DC\\ACCDocs\\;\\Team\\", false, "\\DC\\ACCDocs\\;\\Team\\", true},
        {"\\A\\;\\B\\", "\\b\\;;\\C\\", false, "\\A\\;\\B\\;\\C\\", true},
        {"\\A\\", "\\a\\", false, "\\a\\", false},
        {"\\A\\", "\\X\\", true, "\\X\\", false},
        {"\\A\\;\\B\\", "\\A\\", false, "\\A\\;\\B\\", false},
    };
    for (const Case& c : cases) {
        CStringA target = c.target;
        EXPECT_EQ(E::MergeProfileList(&target, c.incoming, c.replace), c.changed) << c.target << " + " << c.incoming;
        EXPECT_EQ(target, c.result) << c.target << " + " << c.incoming;
    }
}

// Replies read into a signed-in account, stored, and the settings loaded again: a refused reply leaves
// the account as it was; a reply taken is what the account holds after the load.
TEST(AccountReply, WhatIsTakenIsWhatLoadsBack)
{
    repotest::freshProfile();
    // The account is static state that outlives the test, so this copy is put back at the end.
    const ACCOUNT saved = E::ACCOUNT;
    // The company is a std::string because one case carries a zero byte in it; the other two texts
    // end at their terminator.
    const auto reply = [](const std::string& company, const char* user, const char* workshare) {
        const std::string text = "{\"adsk_name\":\"Anna\",\"adsk_username\":\"anna\",\"adsk_email\":\"a@x\",\"adsk_userid\":\"" +
                                 std::string(user) + "\",\"adsk_ldap_enabled\":false,\"adsk_email_verified\":true,"
                                 "\"adsk_phone_number_verified\":false,\"adsk_company\":\"" + company +
                                 "\",\"workshare\":\"" + workshare + "\",\"server_ver\":\"1.4\",\"max_ver\":\"3.2.1.15\"}";
        // The length is passed along so that a zero byte inside the text does not cut the reply
        // short.
        return CStringA(text.data(), static_cast<int>(text.size()));
    };
    struct Case {
        const char* name;
        CStringA reply;
        bool taken;
        // A refused reply leaves U1, the user signed in before it. The empty user belongs to a
        // reply that is taken.
        const char* user; // after the load
    } cases[] = {
        {"a profile", reply("Co", "U1", "h/c.git;"), true, "U1"},
        {"a tab in a text would split the stored record", reply("C\to", "U1", "h/c.git;"), false, "U1"},
        {"a zero byte in a text would cut the stored record", reply(std::string("C\0o", 3), "U1", "h/c.git;"), false, "U1"},
        {"a hexadecimal workshare that decodes to a tab", reply("Co", "U1", "_6109"), false, "U1"},
        {"no user signs out and stays signed out", reply("Co", "", "h/c.git;"), true, ""},
    };
    for (const Case& c : cases) {
        E::ACCOUNT = ACCOUNT();
        E::ACCOUNT.aid = E::ACCOUNT.adsk_userid = "U1";
        E::ACCOUNT.adsk_company = "Old";
        // Stores the signed-in account first, so that the load after a refused reply has the old
        // record to find.
        E::settingsChanged(true, true);
        EXPECT_EQ(E::StoreProfileReply(c.reply, 200, 1800000000), c.taken) << c.name;
        const CStringA company = E::ACCOUNT.adsk_company;
        // With the account emptied in memory, the values compared below can only come from the
        // load.
        E::ACCOUNT = ACCOUNT();
        E::LoadStdProfileSettings(0);
        EXPECT_EQ(E::ACCOUNT.adsk_userid, c.user) << c.name;
        EXPECT_EQ(E::ACCOUNT.adsk_company, company) << c.name;
        // A refusal must be complete: the company is still Old even when it is the workshare,
        // another field, that is bad.
        EXPECT_EQ(E::ACCOUNT.adsk_company, c.taken ? "Co" : "Old") << c.name;
    }
    E::ACCOUNT = saved;
    repotest::freshProfile();
}

// A loopback HTTP service: each connection gets the reply of the request's path, or none (slow).
class Service {
public:
    // Listens before the thread starts, so a client can connect as soon as the constructor
    // returns. The address is zero-filled, and port 0 lets the system choose a free port, which
    // getsockname then reads back.
    Service()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listen, 8);
        int length = sizeof address;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // The order matters: m_stop ends the loops, closing the listening socket makes a waiting
    // accept fail, and the thread is joined before WSACleanup because it uses sockets until it
    // ends.
    ~Service()
    {
        m_stop = true;
        closesocket(m_listen);
        m_thread.join();
        WSACleanup();
    }
    int port = 0;
    // The service thread fills this before it answers, so a test reads it after HttpGet has
    // returned.
    std::string lastRequest;

private:
    // Chooses the answer by searching for the start of the request line, so a query behind the
    // path, as in ok?aid=1, makes no difference. An empty result tells serve() to send nothing.
    static std::string reply(const std::string& request)
    {
        // Content-Length follows from the body, and the connection is announced as closing because
        // serve() handles one request per connection.
        auto status = [](const char* line, const std::string& body) {
            return std::string("HTTP/1.1 ") + line + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        };
        if (request.find("GET /ok") != std::string::npos)
            return status("200 OK", "{\"adsk_name\":\"Anna\"}");
        if (request.find("GET /missing") != std::string::npos)
            return status("404 Not Found", "no such account");
        // The body is empty, but the header lines keep this answer from being taken for the slow
        // case.
        if (request.find("GET /broken") != std::string::npos)
            return status("500 Internal Server Error", "");
        if (request.find("GET /garbage") != std::string::npos)
            return "this is not HTTP at all\r\n\r\n";
        return std::string(); // slow: never answers
    }
    // Connections are served one after another, so a slow one that is held open keeps the next
    // client waiting until it ends.
    void serve()
    {
        while (!m_stop) {
            SOCKET client = accept(m_listen, nullptr, nullptr);
            if (client == INVALID_SOCKET)
                return;
            std::string request;
            char buffer[4096];
            int got;
            // recv may deliver the request in pieces, so they are collected up to the blank line
            // that ends the header; a GET has no body to wait for. A closed or failed connection
            // ends the loop as well.
            while (request.find("\r\n\r\n") == std::string::npos && (got = recv(client, buffer, sizeof buffer, 0)) > 0)
                request.append(buffer, got);
            lastRequest = request;
            std::string answer = reply(request);
            if (answer.empty()) {
                // Hold the connection until the client gives up (or the service ends).
                while (!m_stop && recv(client, buffer, sizeof buffer, 0) > 0) {
                }
            } else {
                send(client, answer.data(), static_cast<int>(answer.size()), 0);
                // Ends the sending side behind the answer, so the client sees the end of the data
                // before the socket is closed.
                shutdown(client, SD_SEND);
            }
            closesocket(client);
        }
    }
    SOCKET m_listen;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(AccountRequest, StatusesBodiesAndAnAnswerThatNeverComes)
{
    Service service;
    struct Case {
        const wchar_t* path;
        bool ok;
        int status;
        // For an error status the caller gets the code as text, not what the service sent: "no
        // such account" does not come through.
        const char* body;
    } cases[] = {
        {L"ok?aid=1", true, 200, "{\"adsk_name\":\"Anna\"}"},
        {L"missing", false, 404, "HTTP_STATUS_CODE: 404"},
        {L"broken", false, 500, "HTTP_STATUS_CODE: 500"},
    };
    for (const Case& c : cases) {
        CStringA body;
        int status = -1;
        unsigned int error = 1;
        EXPECT_EQ(E::HttpGet(L"127.0.0.1", c.path, &body, service.port, false, &status, &error), c.ok)
            << repotest::utf8(c.path);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(body, c.body);
    }
    // This is the request for broken, the last of the three cases.
    EXPECT_NE(service.lastRequest.find("Accept: text/*"), std::string::npos) << service.lastRequest;
    EXPECT_NE(service.lastRequest.find("User-Agent: korvane"), std::string::npos) << service.lastRequest;

    // A reply without a status line passes as a bare body; the reply reader refuses it.
    CStringA body, value;
    int status = -1;
    EXPECT_TRUE(E::HttpGet(L"127.0.0.1", L"garbage", &body, service.port, false, &status, nullptr));
    EXPECT_FALSE(E::ProfileValueReader(body, "adsk_name", &value)) << body.GetString();

    // The service holds this connection open, so the call can only end through the client's own
    // time limit, which must be below 30000 milliseconds.
    ULONGLONG start = GetTickCount64();
    unsigned int error = 0;
    EXPECT_FALSE(E::HttpGet(L"127.0.0.1", L"slow", &body, service.port, false, &status, &error));
    EXPECT_LT(GetTickCount64() - start, 30000u) << "the request gives up on its own";
    EXPECT_NE(error, 0u);
    EXPECT_FALSE(body.IsEmpty()) << "the system's text for the failure";
}

TEST(AccountRequest, NoAccountIdMeansNoRequest)
{
    kvtest::MessageCapture capture;
    repotest::freshProfile();
    ACCOUNT saved = E::ACCOUNT;
    E::ACCOUNT.aid.Empty();
    // Starts as true, so the false expected below must have been written by the call.
    bool hasAid = true;
    EXPECT_FALSE(E::Teams(false, false, &hasAid));
    EXPECT_FALSE(hasAid);
    EXPECT_FALSE(capture.has(L"To complete installation"));
    // With both flags true the call fails in the same way but also tells the user; with both false
    // it stays silent.
    EXPECT_FALSE(E::Teams(true, true, &hasAid));
    EXPECT_TRUE(capture.has(L"To complete installation, start Korvane from AutoCAD."));
    E::ACCOUNT = saved;
}

} // namespace
