// The account profile service's reply read into the account (CiMoxelDwgEngine::StoreProfileReply),
// over a signed-in account stored in the profile. A reply that lacks a required key must leave the
// account as it was; a reply that is taken must leave the account holding what the reply said, and
// that account must store and load back the same.
#include "Targets.h"

#include "ACCOUNT.h"
#include "CiMoxelDwgEngine.h"

namespace kvfuzz {

namespace {

using E = CiMoxelDwgEngine;

// Every field of the account that the reply or the stored record carries.
std::string fieldsOf(const ACCOUNT& a)
{
    return accountFields(a) + '|' + std::to_string(a.http_status) + '|' + std::to_string(a.last_error);
}

// The account the reply arrives over: signed in as U1, stored.
ACCOUNT signedIn()
{
    ACCOUNT a;
    a.aid = a.adsk_userid = "U1";
    a.refresh = 1700000000;
    a.failfirst = 1700000100;
    a.http_status = 500;
    a.last_error = 12002;
    a.server_ver = "1.3";
    a.projects = "\\Old\\";
    a.workshare = "old.example.org/c.git;";
    a.adsk_email = "old@example.org";
    a.adsk_name = "Old Name";
    a.adsk_username = "old";
    a.adsk_email_verified = a.adsk_phone_number_verified = a.adsk_is_2fa_enabled = a.adsk_ldap_enabled = "false";
    a.adsk_company = "Old Co";
    return a;
}

std::string reply(const char* user, const char* workshare)
{
    return std::string("{\"adsk_name\":\"Anna Lind\",\"adsk_username\":\"anna\",\"adsk_email\":\"anna@example.org\","
                       "\"adsk_userid\":\"") + user + "\",\"adsk_ldap_enabled\":false,\"adsk_ldap_domain\":\"\","
                       "\"adsk_is_2fa_enabled\":true,\"adsk_email_verified\":true,\"adsk_phone_number_verified\":false,"
                       "\"adsk_company\":\"Lind, Berg & Co\",\"email\":\"anna@example.org\",\"projects\":\"\\\\Team\\\\Share\\\\\","
                       "\"workshare\":\"" + workshare + "\",\"server_ver\":\"1.4\",\"max_ver\":\"3.2.10.0\"}";
}

class ReplyTarget : public Target {
public:
    const char* name() const override { return "reply"; }
    const wchar_t* extension() const override { return L".txt"; }
    bool prepare(const Folders&) override
    {
        useOwnProfile();
        seeds.push_back({"profile", reply("U1", "127.0.0.1/c.git;"), true, std::wstring()});
        // "_" + hexadecimal: "a.example.org/p.git;b/q.git;"
        seeds.push_back({"hex workshare", reply("U1", "_612e6578616d706c652e6f72672f702e6769743b622f712e6769743b"), true,
                         std::wstring()});
        seeds.push_back({"bare values, no optional keys",
                         "{\"adsk_name\":\"B\",\"adsk_username\":\"b\",\"adsk_email\":\"b@x\",\"adsk_userid\":\"U1\","
                         "\"adsk_ldap_enabled\":0,\"adsk_email_verified\":1,\"adsk_phone_number_verified\":0,"
                         "\"adsk_company\":\"\",\"server_ver\":2,\"max_ver\":\"3.2.1.15\"}",
                         true, std::wstring()});
        seeds.push_back({"signed out", reply("", "127.0.0.1/c.git;"), true, std::wstring()});
        return true;
    }
    std::string run(const std::string& input, const Seed&) override
    {
        E::ACCOUNT = signedIn();
        E::settingsChanged(true, true);
        const std::string before = fieldsOf(E::ACCOUNT);
        const CStringA text(input.data(), static_cast<int>(input.size()));
        const __int64 now = 1800000000;
        if (!E::StoreProfileReply(text, 200, now))
            return fieldsOf(E::ACCOUNT) == before ? std::string() : "a refused reply changed the account";
        // The plain texts as the reply gave them (the workshare may come in hexadecimal).
        const std::pair<const char*, CStringA ACCOUNT::*> plain[] = {
            {"adsk_name", &ACCOUNT::adsk_name},
            {"adsk_username", &ACCOUNT::adsk_username},
            {"adsk_email", &ACCOUNT::adsk_email},
            {"adsk_userid", &ACCOUNT::adsk_userid},
            {"adsk_ldap_enabled", &ACCOUNT::adsk_ldap_enabled},
            {"adsk_ldap_domain", &ACCOUNT::adsk_ldap_domain},
            {"adsk_is_2fa_enabled", &ACCOUNT::adsk_is_2fa_enabled},
            {"adsk_email_verified", &ACCOUNT::adsk_email_verified},
            {"adsk_phone_number_verified", &ACCOUNT::adsk_phone_number_verified},
            {"adsk_company", &ACCOUNT::adsk_company},
            {"projects", &ACCOUNT::projects},
            {"server_ver", &ACCOUNT::server_ver}};
        CStringA user;
        E::ProfileValueReader(text, "adsk_userid", &user);
        // A reply for another user than the account id signs out: the stored record keeps one id's user.
        if (user != "U1")
            return E::ACCOUNT.adsk_userid.IsEmpty() ? std::string() : "a reply for another user left a user signed in";
        for (const auto& [key, field] : plain) {
                CStringA value;
                E::ProfileValueReader(text, key, &value);
                if (E::ACCOUNT.*field != value)
                    return std::string("the account taken from the reply holds another ") + key + ": \"" +
                           std::string((E::ACCOUNT.*field).GetString()) + "\" for \"" + value.GetString() + "\"";
            }
        if (E::ACCOUNT.refresh != now || E::ACCOUNT.http_status != 200)
            return "the account taken from the reply lost its refresh time or status";
        const std::string taken = fieldsOf(E::ACCOUNT);
        E::ACCOUNT = ACCOUNT();
        E::LoadStdProfileSettings(0);
        // The status and error of the last request are not stored.
        ACCOUNT loaded = E::ACCOUNT;
        loaded.http_status = 200;
        return fieldsOf(loaded) == taken ? std::string() : "the account taken from the reply stores and loads back different";
    }
};

} // namespace

std::unique_ptr<Target> makeReplyTarget()
{
    return std::make_unique<ReplyTarget>();
}

} // namespace kvfuzz
