#include "Targets.h"

#include "ACCOUNT.h"
#include "StandinTargets.h"
#include "ArchiveSupport.h"
#include "CGarble.h"
#include "CiMoxelDwgEngine.h"
#include "MoxelDwgPatchRecords.h"
#include "DxfFileAgent.h"
#include "Guard.h"
#include "GridCells.h"
#include "PATCHINFO.h"
#include "ifu.h"
#include "irbl.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace kvfuzz {

std::string readBytes(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD n = 0;
    if (!bytes.empty() && (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) || n != bytes.size()))
        bytes.clear();
    CloseHandle(file);
    return bytes;
}

bool writeBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD n = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
    CloseHandle(file);
    return ok;
}

namespace {

// Seeds above this size run as they are, not mutated: each mutation would take too long to read.
const size_t kMutatedSeedMax = 32 * 1024;

// The files of a folder that match a pattern ("*.dwp"), sorted by name so that seeds keep their order.
std::vector<std::wstring> filesIn(const std::wstring& folder, const wchar_t* pattern)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(data.cFileName);
    while (FindNextFileW(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

std::string narrow(const std::wstring& text)
{
    return std::string(CW2A(text.c_str(), CP_UTF8));
}

// Adds a file as a seed; false after printing when it cannot be read. A reproducer of a known fault
// runs only as it is: its mutations would mostly meet the same fault again.
bool addSeed(std::vector<Seed>& seeds, const std::wstring& path, bool reproducer,
             const std::wstring& base = std::wstring())
{
    Seed seed;
    seed.name = narrow(path);
    seed.bytes = readBytes(path);
    if (seed.bytes.empty()) {
        fprintf(stderr, "fuzz: cannot read the seed %s\n", seed.name.c_str());
        return false;
    }
    seed.mutated = !reproducer && seed.bytes.size() <= kMutatedSeedMax;
    seed.base = base;
    seeds.push_back(seed);
    return true;
}

// Small ASCII drawings of the shared samples and the reader's fixtures (one holds \U+XXXX escapes).
std::vector<std::wstring> smallDrawings(const Folders& f)
{
    const std::wstring data = f.shared + L"dxf-samples\\ezdxf\\integration_tests\\data\\";
    const std::wstring fixtures = f.source + L"tests\\fixtures\\dxfreader\\";
    return {data + L"AC1003_LINE_Example.dxf", data + L"small_r14.dxf", data + L"small_r13.dxf",
            fixtures + L"text_cp1252_R2000.dxf", fixtures + L"text_utf8_R2018.dxf",
            f.source + L"tests\\fixtures\\dxfout\\text_escapes_ANSI_1252_R2000.dxf",
            f.shared + L"fuzz-repro\\base-demo-A.dxf"};
}

struct Grid {
    IRbl links, rows, cols;
};

// The table stored and loaded back must hold the same cells, bit for bit.
std::string archiveRoundTrip(IRbl& table, const char* what)
{
    IRbl back;
    if (loadBytes(back, storeBytes(table)) != -1)
        return std::string("the archive of the ") + what + " does not load back";
    std::string diff = kvtest::firstDifference(table, back);
    return diff.empty() ? diff : std::string("the archive of the ") + what + " loads back different: " + diff;
}

// A patch as the engine reads a patch file.
CStringArray& patchLines(const std::wstring& work, const std::string& input)
{
    static CStringArray lines;
    lines.RemoveAll();
    std::wstring path = work + L"input.dwp";
    if (writeBytes(path, input))
        ifureadfile(&lines, path.c_str(), true, false);
    return lines;
}

// ---- DXF reader ---------------------------------------------------------------------------------

class DxfTarget : public Target {
public:
    const char* name() const override { return "dxf"; }
    const wchar_t* extension() const override { return L".dxf"; }
    bool prepare(const Folders& f) override
    {
        m_path = f.work + L"input.dxf";
        for (const std::wstring& path : smallDrawings(f))
            if (!addSeed(seeds, path, false))
                return false;
        // The reproducers, and the other base drawing there (the demonstration's is a small drawing).
        for (const std::wstring& name : filesIn(f.shared + L"fuzz-repro\\", L"*.dxf")) {
            bool base = name.rfind(L"base-", 0) == 0;
            if (name != L"base-demo-A.dxf" && !addSeed(seeds, f.shared + L"fuzz-repro\\" + name, !base))
                return false;
        }
        return true;
    }
    // A drawing that reads must keep every cell through the archive form of its grid. (Checked for
    // the mutated sizes: the large reproducers time the reader alone.)
    std::string run(const std::string& input, const Seed&) override
    {
        Grid g;
        if (!writeBytes(m_path, input))
            return "cannot write the input file";
        bool read = DxfFileAgent::readDxf(m_path.c_str(), &g.links, &g.rows, &g.cols);
        checkHeaps("after the DXF read");
        if (!read || input.size() > 4 * kMutatedSeedMax)
            return std::string();
        std::string why = archiveRoundTrip(g.rows, "grid");
        return why.empty() ? archiveRoundTrip(g.cols, "column table") : why;
    }

private:
    std::wstring m_path;
};

// ---- Patch reader -------------------------------------------------------------------------------

// The patches the engine made between drawing versions (committed), then the reproducers.
bool addPatches(std::vector<Seed>& seeds, const Folders& f)
{
    const std::wstring corpus = f.source + L"tests\\fuzz\\corpus\\";
    const std::wstring repro = f.shared + L"fuzz-repro\\";
    for (const std::wstring& name : filesIn(corpus, L"*.dwp"))
        if (!addSeed(seeds, corpus + name, false, repro + L"base-demo-A.dxf"))
            return false;
    for (const std::wstring& name : filesIn(repro, L"*.dwp")) {
        // The fuzzed reproducer was found against the hatch drawing, the others against the demo's.
        bool hatch = name.find(L"fuzzed") != std::wstring::npos;
        if (!addSeed(seeds, repro + name, true, repro + (hatch ? L"base-hatch2017-A.dxf" : L"base-demo-A.dxf")))
            return false;
    }
    return true;
}

class PatchTarget : public Target {
public:
    const char* name() const override { return "patch"; }
    const wchar_t* extension() const override { return L".dwp"; }
    bool prepare(const Folders& f) override
    {
        m_work = f.work;
        return addPatches(seeds, f);
    }
    std::string run(const std::string& input, const Seed&) override
    {
        CStringArray& lines = patchLines(m_work, input);
        PATCHINFO info;
        // Any verdict will do: the run must only hold.
        (void)CiMoxelDwgEngine::patchProperties(lines, &info, true, true, false);
        int del = -1, app = -1, upd = -1, eof = -1, seed = -1;
        CString error;
        if (!CiMoxelDwgEngine::patchIndex(lines, del, app, upd, eof, seed, error))
            return std::string();
        DWPRECORDS records;
        records.read(lines, del, app, upd, eof, error);
        return std::string();
    }

private:
    std::wstring m_work;
};

// ---- Merge --------------------------------------------------------------------------------------

class MergeTarget : public Target {
public:
    const char* name() const override { return "merge"; }
    const wchar_t* extension() const override { return L".dwp"; }
    bool prepare(const Folders& f) override
    {
        m_work = f.work;
        if (!addPatches(seeds, f))
            return false;
        for (const Seed& s : seeds)
            if (!base(s.base))
                return false;
        return true;
    }
    // The merge reads its base through a const reference: the base must come out as it went in.
    std::string run(const std::string& input, const Seed& seed) override
    {
        CStringArray& lines = patchLines(m_work, input);
        Grid* b = base(seed.base);
        if (!b)
            return "the base drawing cannot be read";
        Grid merged;
        CStringArray messages;
        CiMoxelDwgEngine::clearData();
        CiMoxelDwgEngine::m_fui |= 1; // a patch of tables or header variables only is merged too
        // Any verdict will do: the base must come through unchanged.
        (void)CiMoxelDwgEngine::merge(&merged.rows, &merged.cols, &merged.links, lines, b->rows, b->cols, b->links,
                                      &messages);
        CiMoxelDwgEngine::clearData();
        checkHeaps("after the merge");
        if (storeBytes(b->rows) != m_stored[seed.base])
            return "the merge changed its base grid";
        return std::string();
    }
    std::string replayArgs(const Seed& seed) const override { return " --base " + hostPath(seed.base.c_str()); }

private:
    // The grid of a base drawing, read on first use; null after printing when it cannot be read.
    Grid* base(const std::wstring& path)
    {
        auto found = m_bases.find(path);
        if (found != m_bases.end())
            return &found->second;
        Grid& g = m_bases[path];
        if (!DxfFileAgent::readDxf(path.c_str(), &g.links, &g.rows, &g.cols)) {
            fprintf(stderr, "fuzz: cannot read the base drawing %s\n", narrow(path).c_str());
            m_bases.erase(path);
            return nullptr;
        }
        m_stored[path] = storeBytes(g.rows);
        return &g;
    }

    std::wstring m_work;
    std::map<std::wstring, Grid> m_bases;
    std::map<std::wstring, std::string> m_stored;
};

// ---- Archive form of row tables -----------------------------------------------------------------

// A table of the values that need the escaped form, beside void runs and an empty row.
std::string escapedTable()
{
    IRbl t;
    t.append(IRb(2, L"LAYOUT", RBVOID, RBVOID, 1, L"\n\tModel", RTLONG, 1, 0));
    t.append(IRb());
    t.append(IRb(RTSTR, L"a\r\n[5B]\\P", RBVOID, RTSTR, L"\xD800", 40, 2.5, 310, 2, "\x01\xFF", 0));
    return storeBytes(t);
}

class ArchiveTarget : public Target {
public:
    const char* name() const override { return "archive"; }
    const wchar_t* extension() const override { return L".kva"; }
    // The snapshot grids of the small drawings, stored.
    bool prepare(const Folders& f) override
    {
        for (const std::wstring& path : smallDrawings(f)) {
            Grid g;
            if (!DxfFileAgent::readDxf(path.c_str(), &g.links, &g.rows, &g.cols)) {
                fprintf(stderr, "fuzz: cannot read the drawing %s\n", narrow(path).c_str());
                return false;
            }
            seeds.push_back({narrow(path) + " (grid)", storeBytes(g.rows), true, std::wstring()});
            seeds.back().mutated = seeds.back().bytes.size() <= 4 * kMutatedSeedMax;
        }
        seeds.push_back({"escaped values", escapedTable(), true, std::wstring()});
        return true;
    }
    // What loads must store, load back and store again to the same bytes. (Void runs stay runs: one
    // read from a damaged archive may be of any length.)
    std::string run(const std::string& input, const Seed&) override
    {
        IRbl table;
        if (loadBytes(table, input) != -1)
            return std::string(); // refused: fine
        std::string once = storeBytes(table);
        IRbl back;
        if (loadBytes(back, once) != -1)
            return "a loaded table, stored, does not load back";
        if (storeBytes(back) != once)
            return "a loaded table, stored and loaded back, stores different bytes";
        return std::string();
    }
};

// ---- Stored settings: the account record -----------------------------------------------------

// The record as the settings write it: 22 tab-separated fields (version, server, account id, the two
// times, projects, workshare and the user's profile).
std::string accountRecord(const char* aid, const char* refresh, const char* failfirst, const char* user)
{
    std::string line = std::string("3.2.1.15\t1.4\t") + aid + "\t" + refresh + "\t" + failfirst +
                       "\t\tP1;P2\tW\t\t\t\t\t" + user +
                       "\tName\tuser\tme@example.org\ttrue\tfalse\tfalse\tfalse\tCompany\t";
    return line;
}


class SettingsTarget : public Target {
public:
    const char* name() const override { return "settings"; }
    const wchar_t* extension() const override { return L".txt"; }
    bool prepare(const Folders&) override
    {
        useOwnProfile();
        seeds.push_back({"account", accountRecord("U1", "1700000000", "0", "U1"), true, std::wstring()});
        seeds.push_back({"account, 64-bit times", accountRecord("U7", "4102444800", "-3000000000", "U7"), true,
                         std::wstring()});
        seeds.push_back({"signed out", accountRecord("U2", "5", "6", ""), true, std::wstring()});
        return true;
    }
    // The input is the deciphered record. An account that loads must store and load back unchanged.
    std::string run(const std::string& input, const Seed&) override
    {
        store(input);
        CiMoxelDwgEngine::ACCOUNT = ACCOUNT();
        CiMoxelDwgEngine::LoadStdProfileSettings(0);
        if (CiMoxelDwgEngine::ACCOUNT.adsk_userid.IsEmpty())
            return std::string(); // signed out: fine
        const std::string once = accountFields(CiMoxelDwgEngine::ACCOUNT);
        CiMoxelDwgEngine::settingsChanged(true, true);
        if (accountFields(CiMoxelDwgEngine::ACCOUNT) != once)
            return "a loaded account, stored and loaded back, differs";
        return std::string();
    }

private:
    static void store(const std::string& record)
    {
        CGarble garble;
        garble.SetKey(CGarble::SystemKey());
        garble.SetMode(CGarbleEncipher);
        garble.SetInput(CStringA(record.data(), static_cast<int>(record.size())));
        CStringA out;
        if (garble.Garble())
            garble.GetOutput(&out);
        AfxGetApp()->WriteProfileBinary(L"DxSettings", L"KvProfile", reinterpret_cast<LPBYTE>(out.GetBuffer()),
                                        static_cast<UINT>(out.GetLength()));
        out.ReleaseBuffer();
    }
};

} // namespace

void useOwnProfile()
{
    static CWinApp* app = [] {
        CWinApp* a = new CWinApp(L"fuzz_check");
        a->SetRegistryKey(L"KorvaneFuzzCheck");
        return a;
    }();
    (void)app;
}

std::string accountFields(const ACCOUNT& a)
{
    const CStringA* texts[] = {&a.aid,          &a.server_ver,           &a.projects,
                               &a.workshare,    &a.adsk_userid,          &a.adsk_email,
                               &a.adsk_name,    &a.adsk_username,        &a.adsk_email_verified,
                               &a.adsk_phone_number_verified,            &a.adsk_is_2fa_enabled,
                               &a.adsk_ldap_enabled, &a.adsk_company,    &a.adsk_ldap_domain};
    std::string out = std::to_string(a.refresh);
    out += '|';
    out += std::to_string(a.failfirst);
    for (const CStringA* t : texts) {
        out += '|';
        out.append(t->GetString(), static_cast<size_t>(t->GetLength()));
    }
    return out;
}

std::vector<std::wstring> smallSeedDrawings(const Folders& f)
{
    return smallDrawings(f);
}

std::unique_ptr<Target> makeTarget(const std::string& name)
{
    if (name == "dxf")
        return std::make_unique<DxfTarget>();
    if (name == "patch")
        return std::make_unique<PatchTarget>();
    if (name == "merge")
        return std::make_unique<MergeTarget>();
    if (name == "archive")
        return std::make_unique<ArchiveTarget>();
    if (name == "settings")
        return std::make_unique<SettingsTarget>();
    if (name == "acaddxf")
        return makeStandinDxfTarget();
    if (name == "acaddwg")
        return makeStandinDwgTarget();
    if (name == "script")
        return makeScriptTarget();
    if (name == "blocks")
        return makeCompressTarget();
    if (name == "package")
        return makePackageTarget();
    if (name == "griddoc")
        return makeGridDocTarget();
    if (name == "conflicts")
        return makeConflictsTarget();
    if (name == "reply")
        return makeReplyTarget();
    if (name == "paste")
        return makePasteTarget();
    return nullptr;
}

const std::vector<std::string>& targetNames()
{
    static const std::vector<std::string> names = {"dxf", "patch", "merge", "archive", "settings", "acaddxf", "acaddwg", "script", "blocks", "package", "griddoc",
                                                    "conflicts", "reply", "paste"};
    return names;
}

} // namespace kvfuzz
