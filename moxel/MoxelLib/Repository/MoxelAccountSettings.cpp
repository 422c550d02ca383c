// The account record in the engine's settings: its stored form (22 tab-separated fields, enciphered
// with the system key, in the entry "KvProfile" of the engine's profile section), installed for the
// engine's settings when the library loads, and the engine's taking of an account id.
#include "ACCOUNT.h"
#include "CGarble.h"
#include "CiMoxelDwgEngine.h"
#include "RepositoryConnections.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

const char* const kRecordVersion = "3.2.1.15";

// Every tab-separated field, empty ones kept. The record's bytes are split as they are: its texts
// are UTF-8, and a round trip through a code page would change those outside it.
std::vector<CStringA> splitTabs(const CStringA& line)
{
    std::vector<CStringA> fields;
    int start = 0;
    for (;;) {
        int tab = line.Find('\t', start);
        if (tab < 0) {
            fields.push_back(line.Mid(start));
            return fields;
        }
        fields.push_back(line.Mid(start, tab - start));
        start = tab + 1;
    }
}

// The signed-in account as the stored record: 22 tab-separated fields.
CStringA accountLine(const ACCOUNT& a)
{
    CStringA part1, part2, part3;
    part1.Format("%s\t%s\t%s\t%I64d\t%I64d\t", kRecordVersion, a.server_ver.GetString(), a.aid.GetString(),
                 a.refresh, a.failfirst);
    part2.Format("%s\t%s\t%s\t%s\t%s\t%s\t%s\t", "", a.projects.GetString(), a.workshare.GetString(), "", "", "",
                 "");
    part3.Format("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s", a.adsk_userid.GetString(), a.adsk_name.GetString(),
                 a.adsk_username.GetString(), a.adsk_email.GetString(), a.adsk_email_verified.GetString(),
                 a.adsk_phone_number_verified.GetString(), a.adsk_is_2fa_enabled.GetString(),
                 a.adsk_ldap_enabled.GetString(), a.adsk_company.GetString(), a.adsk_ldap_domain.GetString());
    return part1 + part2 + part3;
}

// A stored time: the whole field one decimal number of 64 bits, as the record is written. A damaged
// field read as far as it goes would give a wrong time rather than a refused record.
bool timeField(const CStringA& text, __int64* out)
{
    const char* s = text.GetString();
    if (!(isdigit(static_cast<unsigned char>(s[0])) || (s[0] == '-' && isdigit(static_cast<unsigned char>(s[1])))))
        return false;
    char* end = nullptr;
    errno = 0;
    const long long value = strtoll(s, &end, 10);
    if (*end || errno == ERANGE)
        return false;
    *out = value;
    return true;
}

// Reads the stored account record into the engine's account; a record that does not split into 22
// fields, whose times are no numbers, that holds a zero byte, or whose user belongs to another
// account id, signs the user out.
void loadAccount(const wchar_t* section)
{
    ::ACCOUNT& account = CiMoxelDwgEngine::ACCOUNT;
    LPBYTE data = nullptr;
    UINT size = 0;
    if (!AfxGetApp()->GetProfileBinary(section, L"KvProfile", &data, &size) || !data)
        return;
    CStringA stored(reinterpret_cast<const char*>(data), (int)size);
    delete[] data;

    CGarble garble;
    garble.SetKey(CGarble::SystemKey());
    garble.SetMode(CGarbleDecipher);
    garble.SetInput(stored);
    CStringA line;
    if (garble.Garble())
        garble.GetOutput(&line);
    // A zero byte is damage: no field the record is written from holds one, and a field holding it
    // would be stored back cut short.
    const bool damaged = memchr(line.GetString(), 0, static_cast<size_t>(line.GetLength())) != nullptr;
    std::vector<CStringA> f = splitTabs(line);
    __int64 refresh = 0, failfirst = 0;
    if (!damaged && f.size() == 22 && timeField(f[3], &refresh) && timeField(f[4], &failfirst)) {
        // The texts by their field, byte for byte.
        using Record = ::ACCOUNT;
        const std::pair<CStringA Record::*, size_t> texts[] = {
            {&Record::server_ver, 1},
            {&Record::aid, 2},
            {&Record::projects, 6},
            {&Record::workshare, 7},
            {&Record::adsk_userid, 12},
            {&Record::adsk_name, 13},
            {&Record::adsk_username, 14},
            {&Record::adsk_email, 15},
            {&Record::adsk_email_verified, 16},
            {&Record::adsk_phone_number_verified, 17},
            {&Record::adsk_is_2fa_enabled, 18},
            {&Record::adsk_ldap_enabled, 19},
            {&Record::adsk_company, 20},
            {&Record::adsk_ldap_domain, 21}};
        for (const auto& [text, field] : texts)
            account.*text = f[field];
        // Times are 64-bit seconds; they are read back at their full width.
        account.refresh = refresh;
        account.failfirst = failfirst;
    } else {
        account.clear(true, false);
    }
    if (account.aid != account.adsk_userid && !account.adsk_userid.IsEmpty())
        account.clear(true, false);
}

// Stores the account record enciphered when a user is signed in, or when asked to even without one.
void saveAccount(const wchar_t* section, bool always)
{
    const ::ACCOUNT& account = CiMoxelDwgEngine::ACCOUNT;
    if (account.adsk_userid.IsEmpty() && !always)
        return;
    CGarble garble;
    garble.SetKey(CGarble::SystemKey());
    garble.SetMode(CGarbleEncipher);
    garble.SetInput(accountLine(account));
    CStringA enciphered;
    if (garble.Garble()) {
        garble.GetOutput(&enciphered);
        AfxGetApp()->WriteProfileBinary(section, L"KvProfile",
                                        reinterpret_cast<LPBYTE>(const_cast<char*>(enciphered.GetString())),
                                        (UINT)enciphered.GetLength());
    }
}

} // namespace

const kvdwg::AccountStore& kvrepo::drawingConnection()
{
    struct ForDrawing final : kvdwg::AccountStore {
        void load(const wchar_t* section) const override { loadAccount(section); }
        void save(const wchar_t* section, bool always) const override { saveAccount(section, always); }
    };
    static const ForDrawing connection;
    return connection;
}

void CiMoxelDwgEngine::takeAccountId(const CStringA& aid)
{
    if (ACCOUNT.aid != aid)
        ACCOUNT.clear(false, false);
    const bool bFirst = ACCOUNT.aid.IsEmpty() && !aid.IsEmpty();
    ACCOUNT.aid = aid;
    if (bFirst)
        settingsChanged(true, true);
}
