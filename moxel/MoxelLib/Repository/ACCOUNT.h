// ACCOUNT: the signed-in user's record as the account profile service answered it, with the times
// of the last refresh and of the first failed refresh. The core library keeps one process-wide
// instance (CiMoxelDwgEngine::ACCOUNT); the engine settings store it enciphered. Every text is UTF-8
// (as the service sends it), in memory, in the stored record and wherever it is read.
#pragma once

#include "kvlibapi.h"
#include "kvafx.h"

struct KVLIB_API ACCOUNT {
    ACCOUNT();
    ACCOUNT(const ACCOUNT& other);
    ACCOUNT(ACCOUNT&& other);
    ACCOUNT& operator=(const ACCOUNT& other);
    ACCOUNT& operator=(ACCOUNT&& other);
    ~ACCOUNT();

    // Empties the account id unless keepAid; zeroes the two times, the HTTP status and the last
    // error unless keepTimes; always empties every other text (the user is then signed out).
    void clear(bool keepAid, bool keepTimes);

    __int64 refresh = 0;     // last successful refresh, seconds since 1970
    __int64 failfirst = 0;   // first failed refresh since the last success (0 none); 0 or 1 count sign-in prompts
    int http_status = 0;     // status of the last request (0: no answer)
    int last_error = 0;      // system error code of the last request
    CStringA aid;            // account id, the key of every request
    CStringA server_ver;
    CStringA projects;       // ';'-separated folder markers managed by an administrator
    CStringA workshare;
    CStringA adsk_userid;    // empty: signed out
    CStringA adsk_email;
    CStringA adsk_name;
    CStringA adsk_username;
    CStringA adsk_email_verified;
    CStringA adsk_phone_number_verified;
    CStringA adsk_is_2fa_enabled;
    CStringA adsk_ldap_enabled;
    CStringA adsk_company;
    CStringA adsk_ldap_domain;

    void assign(const ACCOUNT& other);
};
