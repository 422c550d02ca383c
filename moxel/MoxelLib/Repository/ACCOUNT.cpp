/*
 * Copies and empties the account record. Construction and assignment, in their copy and move forms
 * alike, go through assign, which copies field by field, so a record that was moved from keeps its
 * contents. Clearing can spare the account id and the times, but the profile texts go in any case.
 */
#include "ACCOUNT.h"
#include "CiMoxelDwgEngine.h"

// The engine's process-wide account record.
ACCOUNT CiMoxelDwgEngine::ACCOUNT;

ACCOUNT::ACCOUNT() = default;

ACCOUNT::ACCOUNT(const ACCOUNT& other)
{
    assign(other);
}

ACCOUNT::ACCOUNT(ACCOUNT&& other)
{
    assign(other);
}

ACCOUNT& ACCOUNT::operator=(const ACCOUNT& other)
{
    assign(other);
    return *this;
}

ACCOUNT& ACCOUNT::operator=(ACCOUNT&& other)
{
    assign(other);
    return *this;
}

ACCOUNT::~ACCOUNT() = default;

void ACCOUNT::assign(const ACCOUNT& other)
{
    if (this == &other)
        return;
    // A field added to the struct needs a line here and one in clear; without them copies would
    // lack it and a sign-out would leave its old value behind.
    refresh = other.refresh;
    failfirst = other.failfirst;
    http_status = other.http_status;
    last_error = other.last_error;
    aid = other.aid;
    server_ver = other.server_ver;
    projects = other.projects;
    workshare = other.workshare;
    adsk_userid = other.adsk_userid;
    adsk_email = other.adsk_email;
    adsk_name = other.adsk_name;
    adsk_username = other.adsk_username;
    adsk_email_verified = other.adsk_email_verified;
    adsk_phone_number_verified = other.adsk_phone_number_verified;
    adsk_is_2fa_enabled = other.adsk_is_2fa_enabled;
    adsk_ldap_enabled = other.adsk_ldap_enabled;
    adsk_company = other.adsk_company;
    adsk_ldap_domain = other.adsk_ldap_domain;
}

void ACCOUNT::clear(bool keepAid, bool keepTimes)
{
    if (!keepAid)
        aid.Empty();
    if (!keepTimes) {
        refresh = 0;
        failfirst = 0;
        http_status = 0;
        last_error = 0;
    }
    server_ver.Empty();
    projects.Empty();
    workshare.Empty();
    // An empty adsk_userid is what marks the user as signed out, so this happens whatever the two
    // flags say.
    adsk_userid.Empty();
    adsk_email.Empty();
    adsk_name.Empty();
    adsk_username.Empty();
    adsk_email_verified.Empty();
    adsk_phone_number_verified.Empty();
    adsk_is_2fa_enabled.Empty();
    adsk_ldap_enabled.Empty();
    adsk_company.Empty();
    adsk_ldap_domain.Empty();
}
