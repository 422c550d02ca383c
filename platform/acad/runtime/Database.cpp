// The drawing database: DXF text held pair by pair, objects indexed by handle, the header
// variables the write settings live in, and the reads and writes of DXF and the container.
#include <algorithm>
#include <map>
#include "Container.h"
#include "DbState.h"
#include "Documents.h"
#include "DxfText.h"
#include "Runtime.h"

using kvrt::DxfMessage;
using kvrt::DxfPair;
using kvrt::DxfText;

namespace {

// Holds a drawing as an ordered list of DXF pairs, with an index beside it from handle to pair
// position. Reads parse into a separate state and replace the held one only when the checks have
// passed; writes flush pending edits, encode a copy for the target format and reach the disk
// through a temporary file. Content changes call keepForUndo before they touch anything, so that a
// waiting undo state gets its copy in time. Code that inserts pairs must rebuild the index,
// because the positions behind them shift.
constexpr size_t npos = std::string::npos;

// An empty drawing: the tables, the two layout blocks and the root dictionary.
const char kEmptyDrawing[] =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1032\n9\n$DWGCODEPAGE\n3\nANSI_1252\n9\n$HANDSEED\n5\n2A\n"
    "0\nENDSEC\n0\nSECTION\n2\nCLASSES\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n"
    "0\nTABLE\n2\nVPORT\n5\n8\n330\n0\n100\nAcDbSymbolTable\n70\n1\n"
    "0\nVPORT\n5\n29\n330\n8\n100\nAcDbSymbolTableRecord\n100\nAcDbViewportTableRecord\n2\n*Active\n70\n0\n0\nENDTAB\n"
    "0\nTABLE\n2\nLTYPE\n5\n5\n330\n0\n100\nAcDbSymbolTable\n70\n3\n"
    "0\nLTYPE\n5\n14\n330\n5\n100\nAcDbSymbolTableRecord\n100\nAcDbLinetypeTableRecord\n2\nByBlock\n70\n0\n3\n\n72\n65\n73\n0\n40\n0.0\n"
    "0\nLTYPE\n5\n15\n330\n5\n100\nAcDbSymbolTableRecord\n100\nAcDbLinetypeTableRecord\n2\nByLayer\n70\n0\n3\n\n72\n65\n73\n0\n40\n0.0\n"
    "0\nLTYPE\n5\n16\n330\n5\n100\nAcDbSymbolTableRecord\n100\nAcDbLinetypeTableRecord\n2\nContinuous\n70\n0\n3\nSolid line\n72\n65\n73\n0\n40\n0.0\n"
    "0\nENDTAB\n0\nTABLE\n2\nLAYER\n5\n2\n330\n0\n100\nAcDbSymbolTable\n70\n1\n"
    "0\nLAYER\n5\n10\n330\n2\n100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n2\n0\n70\n0\n62\n7\n6\nContinuous\n"
    "0\nENDTAB\n0\nTABLE\n2\nSTYLE\n5\n3\n330\n0\n100\nAcDbSymbolTable\n70\n1\n"
    "0\nSTYLE\n5\n11\n330\n3\n100\nAcDbSymbolTableRecord\n100\nAcDbTextStyleTableRecord\n2\nStandard\n70\n0\n40\n0.0\n41\n1.0\n50\n0.0\n71\n0\n42\n2.5\n3\narial.ttf\n4\n\n"
    "0\nENDTAB\n0\nTABLE\n2\nVIEW\n5\n6\n330\n0\n100\nAcDbSymbolTable\n70\n0\n0\nENDTAB\n"
    "0\nTABLE\n2\nUCS\n5\n7\n330\n0\n100\nAcDbSymbolTable\n70\n0\n0\nENDTAB\n"
    "0\nTABLE\n2\nAPPID\n5\n9\n330\n0\n100\nAcDbSymbolTable\n70\n1\n"
    "0\nAPPID\n5\n12\n330\n9\n100\nAcDbSymbolTableRecord\n100\nAcDbRegAppTableRecord\n2\nACAD\n70\n0\n0\nENDTAB\n"
    "0\nTABLE\n2\nDIMSTYLE\n5\nA\n330\n0\n100\nAcDbSymbolTable\n70\n1\n100\nAcDbDimStyleTable\n71\n0\n"
    "0\nDIMSTYLE\n105\n27\n330\nA\n100\nAcDbSymbolTableRecord\n100\nAcDbDimStyleTableRecord\n2\nStandard\n70\n0\n0\nENDTAB\n"
    "0\nTABLE\n2\nBLOCK_RECORD\n5\n1\n330\n0\n100\nAcDbSymbolTable\n70\n2\n"
    "0\nBLOCK_RECORD\n5\n1F\n330\n1\n100\nAcDbSymbolTableRecord\n100\nAcDbBlockTableRecord\n2\n*Model_Space\n"
    "0\nBLOCK_RECORD\n5\n1B\n330\n1\n100\nAcDbSymbolTableRecord\n100\nAcDbBlockTableRecord\n2\n*Paper_Space\n"
    "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n"
    "0\nBLOCK\n5\n20\n330\n1F\n100\nAcDbEntity\n8\n0\n100\nAcDbBlockBegin\n2\n*Model_Space\n70\n0\n10\n0.0\n20\n0.0\n30\n0.0\n3\n*Model_Space\n1\n\n"
    "0\nENDBLK\n5\n21\n330\n1F\n100\nAcDbEntity\n8\n0\n100\nAcDbBlockEnd\n"
    "0\nBLOCK\n5\n1C\n330\n1B\n100\nAcDbEntity\n67\n1\n8\n0\n100\nAcDbBlockBegin\n2\n*Paper_Space\n70\n0\n10\n0.0\n20\n0.0\n30\n0.0\n3\n*Paper_Space\n1\n\n"
    "0\nENDBLK\n5\n1D\n330\n1B\n100\nAcDbEntity\n67\n1\n8\n0\n100\nAcDbBlockEnd\n"
    "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nSECTION\n2\nOBJECTS\n"
    "0\nDICTIONARY\n5\nC\n330\n0\n100\nAcDbDictionary\n281\n1\n3\nACAD_GROUP\n350\nD\n"
    "0\nDICTIONARY\n5\nD\n330\nC\n100\nAcDbDictionary\n281\n1\n"
    "0\nENDSEC\n0\nEOF\n";

// Class names whose objects need an object enabler, and the module AutoCAD would ask its host for.
struct EnablerClass {
    const char* dxfName;
    const wchar_t* module;
};
const EnablerClass kEnablerClasses[] = {
    {"PLANESURFACE", L"AcGeomentObj.dbx"},    {"EXTRUDEDSURFACE", L"AcGeomentObj.dbx"},
    {"LOFTEDSURFACE", L"AcGeomentObj.dbx"},   {"REVOLVEDSURFACE", L"AcGeomentObj.dbx"},
    {"SWEPTSURFACE", L"AcGeomentObj.dbx"},    {"NURBSURFACE", L"AcGeomentObj.dbx"},
    {"ACSH_HISTORY_CLASS", L"acismobj25.dbx"}, {"ACSH_BOX_CLASS", L"acismobj25.dbx"},
    {"ACSH_BREP_CLASS", L"acismobj25.dbx"},    {"ACSH_EXTRUSION_CLASS", L"acismobj25.dbx"},
    {"ACSH_SWEEP_CLASS", L"acismobj25.dbx"},   {"ACSH_LOFT_CLASS", L"acismobj25.dbx"},
};

// Header variables of the write settings, and the values a drawing without them has.
using kvrt::Setting;
constexpr Setting kProxyGraphics{"$PROXYGRAPHICS", 70, 1};
constexpr Setting kIndexCtl{"$INDEXCTL", 280, 0};
constexpr Setting kSortEnts{"$SORTENTS", 280, 127};

// A drawing format by its $ACADVER code: its number (1032 for AC1032), or 0 when not one.
int formatNumber(const std::string& acadver)
{
    // The exact length of six leaves four digits, which stoi can always hold. "AC1032" gives 1032;
    // "AC12" and "ac1032" give 0.
    if (acadver.size() != 6 || acadver.compare(0, 2, "AC") != 0) return 0;
    for (size_t i = 2; i < 6; ++i)
        if (acadver[i] < '0' || acadver[i] > '9') return 0;
    return std::stoi(acadver.substr(2));
}

// The newest format this release reads and writes: 2018's from release 22 on, 2013's before.
int newestFormat() { return kvstandin::release() >= 22 ? 1032 : 1027; }

// A version outside the list gives an empty string, which textFor turns into eInvalidDwgVersion.
std::string formatOfVersion(AcDb::AcDbDwgVersion version)
{
    switch (version) {
    case AcDb::kDHL_1009: return "AC1009";
    case AcDb::kDHL_1027: return "AC1027";
    case AcDb::kDHL_1032: return "AC1032";
    default: return {};
    }
}

// The first call measures, the second fills. Without the strict flag malformed bytes do not stop
// the conversion, which suits message text; convert refuses such input instead.
std::wstring widen(const std::string& text, UINT codePage = CP_UTF8)
{
    int n = MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), nullptr, 0);
    std::wstring out((size_t)n, L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), out.data(), n);
    return out;
}

// Converts text between code pages; false when a character has no place in the target.
bool convert(const std::string& in, UINT from, UINT to, std::string& out)
{
    // MultiByteToWideChar answers 0 for a length of zero, which the test below would take for a
    // failure; an empty value is valid and common.
    if (in.empty()) {
        out.clear();
        return true;
    }
    // The strict flag makes a byte sequence that is invalid in the source page fail here, instead
    // of being replaced unnoticed.
    int n = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), (int)in.size(), nullptr, 0);
    if (n <= 0) return false;
    std::wstring wide((size_t)n, L'\0');
    MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), (int)in.size(), wide.data(), n);
    BOOL lost = FALSE;
    // For UTF-8 the API demands a null pointer here and fails otherwise. For other targets the
    // flag tells that a character was replaced by the default one, which counts as a failed
    // conversion.
    BOOL* lostFlag = to == CP_UTF8 ? nullptr : &lost;
    int m = WideCharToMultiByte(to, 0, wide.data(), n, nullptr, 0, nullptr, lostFlag);
    if (m <= 0 || lost) return false;
    out.assign((size_t)m, '\0');
    WideCharToMultiByte(to, 0, wide.data(), n, out.data(), m, nullptr, lostFlag);
    return !lost;
}

// The code page of a $DWGCODEPAGE name ("ANSI_1252", "DOS850"); 0 when unknown.
UINT codePageOfName(const std::string& name)
{
    std::string upper;
    for (char c : name) upper.push_back((char)toupper((unsigned char)c));
    // At most five digits are taken, so stoul cannot overflow. "ANSI_1252" gives 1252 and "DOS850"
    // gives 850; "ANSI_" without digits gives 0, the same as an unknown name.
    auto number = [](const std::string& digits) -> UINT {
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != npos) return 0;
        return (UINT)std::stoul(digits);
    };
    if (upper.rfind("ANSI_", 0) == 0) return number(upper.substr(5));
    if (upper.rfind("DOS", 0) == 0) return number(upper.substr(3));
    if (upper == "MAC-ROMAN") return 10000;
    if (upper == "BIG5") return 950;
    if (upper == "GB2312") return 936;
    if (upper == "KSC5601") return 949;
    if (upper == "JOHAB") return 1361;
    if (upper == "UTF8" || upper == "UTF-8") return CP_UTF8;
    return 0;
}

bool readFile(const std::wstring& path, std::string& bytes)
{
    // Sharing for write lets a file be read while another program still has it open for writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    // The limit of 2 GiB keeps the size within the DWORD of a single ReadFile call.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (1LL << 31);
    if (ok) {
        bytes.assign((size_t)size.QuadPart, '\0');
        DWORD got = 0;
        // An empty file is a successful read of nothing; the parser or the container check judges
        // it later. A short read counts as a failure.
        ok = bytes.empty() || (ReadFile(file, bytes.data(), (DWORD)bytes.size(), &got, nullptr) && got == bytes.size());
    }
    CloseHandle(file);
    return ok;
}

bool isFolder(const wchar_t* path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Writes through a temporary file beside the target, so that a failed write leaves the old file.
// With a backup path, an existing target becomes the backup (an older backup is replaced).
Acad::ErrorStatus writeFile(const std::wstring& path, const std::string& bytes, const std::wstring& backup = {})
{
    std::wstring temp = path + L".kvtmp";
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Acad::eFileAccessErr;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr) && written == bytes.size();
    // CloseHandle stands first so that the handle is closed even after a failed write; an open
    // handle would block the moves and the deletion below.
    ok = CloseHandle(file) && ok;
    // A drawing saved over its own backup name has no older copy to keep.
    bool keep = !backup.empty() && exists(path) && !kvrt::sameName(path, backup);
    // The old drawing moves away only after the new bytes are completely in the temporary file.
    bool moved = ok && keep && MoveFileExW(path.c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING);
    // The new file takes the target's name only when no backup was wanted or the backup move
    // succeeded; a failed backup therefore leaves the old drawing where it was.
    ok = ok && (moved || !keep) && MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!ok) {
        // The old drawing goes back to its name when the new one could not take it.
        if (moved) MoveFileExW(backup.c_str(), path.c_str(), 0);
        DeleteFileW(temp.c_str());
    }
    return ok ? Acad::eOk : Acad::eFileAccessErr;
}

// The ".bak" beside a drawing: its extension replaced.
std::wstring backupPath(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    size_t dot = path.find_last_of(L'.');
    // A dot before the last separator belongs to a folder name: "a.b/plan" becomes "a.b/plan.bak",
    // while "a.b/plan.dwg" also becomes "a.b/plan.bak".
    if (dot == npos || (slash != npos && dot < slash)) return path + L".bak";
    return path.substr(0, dot) + L".bak";
}

} // namespace


using kvrt::DbState;

// Deriving from DbState lets the functions here work alike on a database's content and on a
// free-standing state, such as the probe of readText.
struct AcDbDatabase::Impl : DbState {};

namespace {

// Each object with a handle, as the audit and the index see it.
struct ObjectRef {
    size_t at; // pair index of the type
    std::string type;
    Adesk::UInt64 handle;
    // Kept apart from owner because 0 is a real owner value: the symbol tables of the empty
    // drawing carry a 330 of 0.
    bool hasOwner;
    Adesk::UInt64 owner;
};

// An empty name, which objectsOf uses between sections, matches none of the four, so stray records
// there are passed over.
bool holdsObjects(const std::string& section)
{
    return section == "TABLES" || section == "BLOCKS" || section == "ENTITIES" || section == "OBJECTS";
}

// The handle (group 5, 105 for DIMSTYLE) and owner (the first 330 outside the 102 groups) of the
// object starting at pair i.
ObjectRef describe(const std::vector<DxfPair>& pairs, size_t i)
{
    ObjectRef ref{i, kvrt::trimmed(pairs[i].value), 0, false, 0};
    // A DIMSTYLE record carries its handle in group 105, so a group 5 met there must not be taken
    // for it.
    int handleCode = ref.type == "DIMSTYLE" ? 105 : 5;
    bool haveHandle = false;
    int depth = 0;
    for (size_t j = i + 1; j < pairs.size() && pairs[j].code != 0; ++j) {
        const DxfPair& p = pairs[j];
        if (p.code == 102) {
            std::string brace = kvrt::trimmed(p.value);
            // Counts open 102 groups, so that a 330 inside one is not taken for the owner. With
            // 102 "{ACAD_REACTORS", 330 "A", 102 "}", 330 "1F" the depth goes 1, then 0, and the
            // owner is 1F. A closing brace without an opening one leaves the depth at 0.
            depth += brace.rfind("{", 0) == 0 ? 1 : (brace == "}" && depth > 0 ? -1 : 0);
        } else if (!haveHandle && p.code == handleCode) {
            // Only a value that parses ends the search, so a later pair of the same group can
            // still supply the handle.
            haveHandle = kvrt::parseHandle(p.value, ref.handle);
        } else if (!ref.hasOwner && depth == 0 && p.code == 330) {
            ref.hasOwner = kvrt::parseHandle(p.value, ref.owner);
        }
    }
    // Whatever a failed parse left in the field, 0 marks an object without a handle, and objectsOf
    // drops it.
    if (!haveHandle) ref.handle = 0;
    return ref;
}

std::vector<ObjectRef> objectsOf(const DxfText& text)
{
    // Keeps file order and duplicate handles; audit needs both to name the first user of a handle
    // and the later ones.
    std::vector<ObjectRef> list;
    std::string section;
    const auto& pairs = text.pairs;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].code != 0) continue;
        std::string type = kvrt::trimmed(pairs[i].value);
        if (type == "SECTION") {
            // The section's name is the value of the pair right after SECTION. That pair is not a
            // group 0, so the loop passes it by itself.
            section = i + 1 < pairs.size() ? kvrt::trimmed(pairs[i + 1].value) : std::string();
            continue;
        }
        if (type == "ENDSEC") {
            section.clear();
            continue;
        }
        if (!holdsObjects(section)) continue;
        ObjectRef ref = describe(pairs, i);
        if (ref.handle != 0) list.push_back(ref);
    }
    return list;
}

} // namespace

// On success first is the SECTION pair and end the ENDSEC pair, so the content runs from first + 2
// up to, but not including, end. A section without ENDSEC counts as not found.
bool DbState::sectionRange(const char* name, size_t& first, size_t& end) const
{
    const auto& pairs = text.pairs;
    for (size_t i = 0; i + 1 < pairs.size(); ++i) {
        if (pairs[i].code != 0 || kvrt::trimmed(pairs[i].value) != "SECTION" || kvrt::trimmed(pairs[i + 1].value) != name)
            continue;
        first = i;
        for (end = i + 2; end < pairs.size(); ++end)
            if (pairs[end].code == 0 && kvrt::trimmed(pairs[end].value) == "ENDSEC") return true;
        return false;
    }
    return false;
}

// Gives the position of the value pair, not of the name. The first variable of that name decides:
// if its value stands in another group, the answer is npos, as if it were absent.
// checkHeaderVariables keeps such drawings from being loaded for the names it knows.
size_t DbState::headerValue(const char* name, int code) const
{
    size_t first = 0, end = 0;
    if (!sectionRange("HEADER", first, end)) return npos;
    for (size_t i = first + 2; i + 1 < end; ++i)
        if (text.pairs[i].code == 9 && kvrt::trimmed(text.pairs[i].value) == name)
            return text.pairs[i + 1].code == code ? i + 1 : npos;
    return npos;
}

void DbState::setHeaderValue(const char* name, int code, const std::string& value)
{
    // Must come before the first change, since a waiting undo state copies the content as it is at
    // this moment.
    keepForUndo();
    size_t at = headerValue(name, code);
    if (at != npos) {
        // Replacing a value in place moves no pair, so the index stays valid without a rebuild.
        text.pairs[at].value = value;
        return;
    }
    size_t first = 0, end = 0;
    if (!sectionRange("HEADER", first, end)) {
        // Without a HEADER section a new one goes to the front: SECTION at 0, HEADER at 1, ENDSEC
        // at 2. That is why end becomes 2, and the variable is then inserted before the ENDSEC.
        text.pairs.insert(text.pairs.begin(), {{0, kvrt::codeLine(0), "SECTION"}, {2, kvrt::codeLine(2), "HEADER"},
                                                {0, kvrt::codeLine(0), "ENDSEC"}});
        end = 2;
    }
    text.pairs.insert(text.pairs.begin() + (ptrdiff_t)end, {{9, kvrt::codeLine(9), name}, {code, kvrt::codeLine(code), value}});
    // The insertion moved each object behind the header, so the stored positions no longer fit.
    reindex();
}

int DbState::setting(const Setting& s) const
{
    size_t at = headerValue(s);
    if (at == npos) return s.defaultValue;
    return atoi(kvrt::trimmed(text.pairs[at].value).c_str());
}

Acad::ErrorStatus DbState::setSetting(const Setting& s, int value, int low, int high)
{
    // The range is tested first, so a refused value leaves both the text and the undo state
    // untouched.
    if (value < low || value > high) return Acad::eInvalidInput;
    // A drawing without the variable has its default: setting that adds nothing to the text.
    if (headerValue(s) == npos && value == s.defaultValue) return Acad::eOk;
    // Right-aligned in six columns, as AutoCAD writes integers.
    std::string digits = std::to_string(value);
    // 7 becomes five blanks and the digit. The min keeps the subtraction from going below zero,
    // where the unsigned count would wrap to a huge one.
    setHeaderValue(s.name, s.code, std::string(6 - std::min<size_t>(6, digits.size()), ' ') + digits);
    return Acad::eOk;
}

std::string DbState::acadver() const
{
    size_t at = headerValue("$ACADVER", 1);
    return at == npos ? std::string() : kvrt::trimmed(text.pairs[at].value);
}

void DbState::takeSessionHandles(Adesk::UInt64 count)
{
    // A seed of 2A with a count of 2 becomes 2C. 0 means that there is no readable seed, and then
    // none is invented.
    Adesk::UInt64 seed = handseed();
    // A seed with no room left stays where it is: past FFFFFFFFFFFFFFFF it would wrap round.
    if (seed != 0 && kvstandin::sessionHandles())
        setHeaderValue("$HANDSEED", 5, kvrt::handleText(seed > ~Adesk::UInt64(0) - count ? ~Adesk::UInt64(0) : seed + count));
}

// 0 stands for a missing seed as well as for an unreadable one; audit treats both as a seed that
// is too low.
Adesk::UInt64 DbState::handseed() const
{
    size_t at = headerValue("$HANDSEED", 5);
    Adesk::UInt64 seed = 0;
    if (at != npos && kvrt::parseHandle(text.pairs[at].value, seed)) return seed;
    return 0;
}

void DbState::reindex()
{
    // The index is rebuilt whole from the text rather than adjusted, so it depends on nothing but
    // the pairs as they now stand.
    objects.clear();
    for (const ObjectRef& ref : objectsOf(text)) objects.emplace(ref.handle, ref.at);
}

void DbState::load(DxfText&& read)
{
    // The old content is offered to a waiting undo state before it goes, and pending edits are
    // dropped because they belong to the text being replaced.
    keepForUndo();
    dropEdits();
    text = std::move(read);
    std::string version = acadver();
    codePage = CP_UTF8;
    // Formats before AC1021 hold text in the page that $DWGCODEPAGE names, or 1252 without that
    // variable. A missing $ACADVER counts as format 0 and takes this path too. An unknown page
    // name gives 0, which encodeFor refuses once it has to convert.
    if (formatNumber(version) < 1021) {
        size_t at = headerValue("$DWGCODEPAGE", 3);
        codePage = at == npos ? 1252 : codePageOfName(kvrt::trimmed(text.pairs[at].value));
    }
    reindex();
}

void DbState::requestEnablers(AcDbDatabase* database) const
{
    AcDbHostApplicationServices* services = acdbHostApplicationServices();
    size_t first = 0, end = 0;
    if (!services || !sectionRange("CLASSES", first, end)) return;
    std::vector<const wchar_t*> asked;
    // A class record is recognised by CLASS with its DXF name in group 1 directly after it. The
    // loop stops one short of end so that the following pair is still inside the section.
    for (size_t i = first + 2; i + 1 < end; ++i) {
        if (text.pairs[i].code != 0 || kvrt::trimmed(text.pairs[i].value) != "CLASS" || text.pairs[i + 1].code != 1)
            continue;
        std::string name = kvrt::trimmed(text.pairs[i + 1].value);
        for (const EnablerClass& c : kEnablerClasses) {
            if (name != c.dxfName || std::find(asked.begin(), asked.end(), c.module) != asked.end()) continue;
            asked.push_back(c.module);
            wchar_t found[MAX_PATH * 4];
            // The stand-in loads no enabler: the objects are held as read whatever the answer.
            services->findFile(found, MAX_PATH * 4, c.module, database, 0);
        }
    }
}

// The held pairs re-encoded for a format's text: UTF-8 from 2007 on, else the held code page.
Acad::ErrorStatus DbState::encodeFor(const std::string& format, DxfText& out) const
{
    // The copy brings along codes, order and line ends; only the values are converted below. When
    // one fails, out is left half converted, and textFor returns the error without using it.
    out = text;
    // A drawing held in page 1252 and written as AC1032 is converted to UTF-8; one held in UTF-8
    // and written as AC1027 stays as it is, because both formats use UTF-8.
    UINT target = formatNumber(format) >= 1021 ? CP_UTF8 : codePage;
    if (target == codePage) return Acad::eOk;
    if (codePage == 0) {
        acutPrintf(L"\nThe drawing's code page is unknown: its text cannot be written as %S.", format.c_str());
        return Acad::eInvalidInput;
    }
    for (size_t i = 0; i < out.pairs.size(); ++i) {
        // Reads from the held pairs and writes to the same position of the copy, so the two lists
        // stay parallel. The message counts pairs from 1.
        if (!convert(text.pairs[i].value, codePage, target, out.pairs[i].value)) {
            acutPrintf(L"\nThe value of pair %u (group %d) has no form in %S text.", (unsigned)i + 1, text.pairs[i].code,
                       format.c_str());
            return Acad::eInvalidInput;
        }
    }
    return Acad::eOk;
}

Acad::ErrorStatus DbState::textFor(AcDb::AcDbDwgVersion version, std::string& format, std::string& out) const
{
    format = formatOfVersion(version);
    if (format.empty()) return Acad::eInvalidDwgVersion;
    // kDHL_CURRENT is one value with kDHL_1032 in the declarations; before release 22 it means the
    // release's own current format, 2013's, as the default argument of every write.
    if (version == AcDb::kDHL_CURRENT && newestFormat() < 1032) format = "AC1027";
    // Refuses a format newer than the release writes: 1032 is above 1027 when the release is below
    // 22.
    if (formatNumber(format) > newestFormat()) {
        acutPrintf(L"\nRelease %d does not write the %S format.", kvstandin::release(), format.c_str());
        return Acad::eInvalidDwgVersion;
    }
    std::string held = acadver();
    // Release 12 text differs from the newer formats in more than its header: only a drawing held
    // in that format is written in it.
    if (version == AcDb::kDHL_1009 && held != "AC1009") {
        acutPrintf(L"\nA drawing in format %S is not written as Release 12 by this stand-in.",
                   held.empty() ? "(none)" : held.c_str());
        return Acad::eInvalidDwgVersion;
    }
    // The new version goes into a scratch state, so writing AC1027 from a held AC1032 drawing
    // changes $ACADVER in the output only and never in the open drawing.
    DbState copy;
    Acad::ErrorStatus status = encodeFor(format, copy.text);
    if (status != Acad::eOk) return status;
    if (held != format) copy.setHeaderValue("$ACADVER", 1, format);
    out = kvrt::writeDxf(copy.text);
    return Acad::eOk;
}

namespace {

// Writes the DXF-in messages to the log file (UTF-8) and to the command line.
void report(const std::vector<DxfMessage>& messages, const wchar_t* logFilename)
{
    std::string log;
    for (const DxfMessage& m : messages) {
        log += m.text + "\r\n";
        acutPrintf(L"\n%s", widen(m.text).c_str());
    }
    // The result of the log write is not passed on: a log that cannot be written does not change
    // the status of the read.
    if (logFilename && *logFilename) writeFile(logFilename, log);
}

Acad::ErrorStatus checkVersion(const std::string& acadver, std::vector<DxfMessage>& messages)
{
    // A text without $ACADVER is accepted here; load then picks its code page as for an old
    // format.
    if (acadver.empty()) return Acad::eOk;
    int number = formatNumber(acadver);
    if (number == 0) {
        messages.push_back({"Unknown value \"" + acadver + "\" for $ACADVER: ERROR, not a drawing format", true});
        return Acad::eInvalidDwgVersion;
    }
    // The two refusals differ for the caller: a malformed code gives eInvalidDwgVersion, while a
    // well-formed but too new one gives eNotImplementedYet.
    if (number > newestFormat()) {
        messages.push_back({"Unknown value \"" + acadver + "\" for $ACADVER: the drawing format is newer than release " +
                                std::to_string(kvstandin::release()) + " reads",
                            true});
        return Acad::eNotImplementedYet;
    }
    return Acad::eOk;
}

// The header variables the database reads and writes must have their value in their own group:
// one in another group would be neither read nor replaced, and a write would add a second one.
Acad::ErrorStatus checkHeaderVariables(const DbState& state, std::vector<DxfMessage>& messages)
{
    // The third value of an entry is a setting's default, which this check does not use; only name
    // and group are compared.
    static const Setting known[] = {{"$ACADVER", 1, 0}, {"$HANDSEED", 5, 0}, {"$DWGCODEPAGE", 3, 0},
                                    kProxyGraphics,      kIndexCtl,           kSortEnts};
    size_t first = 0, end = 0;
    if (!state.sectionRange("HEADER", first, end)) return Acad::eOk;
    for (size_t i = first + 2; i < end; ++i) {
        if (state.text.pairs[i].code != 9) continue;
        std::string name = kvrt::trimmed(state.text.pairs[i].value);
        for (const Setting& s : known) {
            // A name at the very end of the section, with no value after it, is refused as well.
            // $HANDSEED followed by a group 70 fails, because its value must stand in group 5.
            if (name != s.name || (i + 1 < end && state.text.pairs[i + 1].code == s.code)) continue;
            messages.push_back({"INVALID header variable " + name + ": its value must be GROUP " + std::to_string(s.code) +
                                    " (pair " + std::to_string(i + 1) + ")",
                                true});
            return Acad::eInvalidInput;
        }
    }
    return Acad::eOk;
}

// Parses DXF text into the database's form; the messages say what was met.
Acad::ErrorStatus readText(DbState& impl, const std::string& bytes, std::vector<DxfMessage>& messages)
{
    DxfText read;
    Acad::ErrorStatus status = kvrt::parseDxf(bytes, read, messages);
    if (status != Acad::eOk) return status;
    // The header lookups are methods of DbState, so the parsed text is wrapped in one for the
    // checks. impl is first touched by load, after all of them have passed; a refused text leaves
    // the open drawing as it was.
    DbState probe;
    probe.text = std::move(read);
    status = checkHeaderVariables(probe, messages);
    if (status != Acad::eOk) return status;
    status = checkVersion(probe.acadver(), messages);
    if (status != Acad::eOk) return status;
    impl.load(std::move(probe.text));
    return Acad::eOk;
}

const char* statusName(Acad::ErrorStatus status)
{
// The status list expands into one case per code, so a code added there gets its name here without
// further work. FileNotFound yields "drawing database fault: eFileNotFound".
#define KV_ACAD_STATUS_NAME(name, code) \
    case Acad::e##name: return "drawing database fault: e" #name;
    switch (status) {
        KV_ACAD_ERROR_STATUSES(KV_ACAD_STATUS_NAME)
    }
#undef KV_ACAD_STATUS_NAME
    // Reached only by a value outside the list, such as an integer cast to the enumeration.
    return "drawing database fault";
}

} // namespace

// The text is a string literal, so nothing is allocated and the pointer outlives the exception.
const char* AcDbStandinFault::what() const noexcept { return statusName(m_status); }

AcDbDatabase::AcDbDatabase(bool buildDefaultDrawing, bool) : m_impl(new Impl)
{
    // Without the default drawing the database stays empty: no pairs, no header and no tables
    // until a read fills it.
    if (!buildDefaultDrawing) return;
    std::vector<DxfMessage> messages;
    DxfText text;
    kvrt::parseDxf(kEmptyDrawing, text, messages);
    // Written as AutoCAD writes DXF: codes right-aligned, CR LF.
    for (DxfPair& pair : text.pairs) pair.codeText = kvrt::codeLine(pair.code);
    text.eol = "\r\n";
    // The session's handles are not added here as the two read functions do, so a new drawing
    // keeps the seed of the text above, 2A.
    m_impl->load(std::move(text));
}

AcDbDatabase::~AcDbDatabase() { delete m_impl; }

Acad::ErrorStatus AcDbDatabase::readDxfFile(const wchar_t* path, const wchar_t* logFilename)
{
    if (!path || !*path) return Acad::eInvalidInput;
    std::string bytes;
    // readFile gives only success or failure; the second look at the path tells a file that cannot
    // be read from one that is not there.
    if (!readFile(path, bytes)) return exists(path) ? Acad::eFileAccessErr : Acad::eFileNotFound;
    std::vector<DxfMessage> messages;
    Acad::ErrorStatus status;
    try {
        status = readText(*m_impl, bytes, messages);
    } catch (const AcDbStandinFault&) {
        // The messages gathered before the fault reach the log and the command line first; the
        // fault then goes on to the caller unchanged.
        report(messages, logFilename);
        throw;
    }
    report(messages, logFilename);
    if (status == Acad::eOk) {
        // Runs only after a successful read, so a refused file does not raise the seed of the
        // drawing still held.
        m_impl->takeSessionHandles(2);
        m_impl->requestEnablers(this);
    }
    return status;
}

Acad::ErrorStatus AcDbDatabase::dxfOut(const wchar_t* path, int precision, AcDb::AcDbDwgVersion version, bool)
{
    if (!path || !*path || precision < 0 || precision > 16) return Acad::eInvalidInput;
    // A folder as target is reported by an exception, not by a status, here and in saveAs; callers
    // have to expect both.
    if (isFolder(path)) throw AcDbStandinFault(Acad::eFileAccessErr);
    std::string format, text;
    // The order matters: pending edits enter the text first, then the seed is raised, and only
    // then is the text built, so the file carries both. The raised seed stays in the open drawing
    // as well.
    m_impl->flushEdits();
    m_impl->takeSessionHandles(1);
    Acad::ErrorStatus status = m_impl->textFor(version, format, text);
    if (status != Acad::eOk) return status;
    return writeFile(path, text);
}

Acad::ErrorStatus AcDbDatabase::readDwgFile(const wchar_t* path, int, bool, const wchar_t*)
{
    if (!path || !*path) return Acad::eInvalidInput;
    std::string bytes;
    if (!readFile(path, bytes)) return exists(path) ? Acad::eFileAccessErr : Acad::eFileNotFound;
    kvrt::ContainerHeader header;
    std::string dxf;
    kvrt::Unpack unpacked = kvrt::unpackContainer(bytes, header, dxf);
    // A file without the container's magic throws, while a damaged container answers with a
    // status.
    if (unpacked == kvrt::Unpack::NotContainer) throw AcDbStandinFault(Acad::eInvalidDwgVersion);
    if (unpacked == kvrt::Unpack::Truncated) {
        acutPrintf(L"\n%s is damaged: the drawing data is incomplete.", path);
        return Acad::eDwgCRCError;
    }
    int format = formatNumber(header.format);
    if (format == 0) {
        acutPrintf(L"\n%s names no drawing format.", path);
        return Acad::eInvalidDwgVersion;
    }
    // Tested before the checksum question, so the host is not asked about a drawing that could not
    // be read anyway.
    if (format > newestFormat()) {
        acutPrintf(L"\n%s is in format %S, newer than release %d reads.", path, header.format.c_str(), kvstandin::release());
        return Acad::eNotImplementedYet;
    }
    if (unpacked == kvrt::Unpack::BadCrc) {
        AcDbHostApplicationServices* services = acdbHostApplicationServices();
        // Only a checksum mismatch can be overridden, since the whole text was inflated in that
        // case. Without host services the answer counts as no.
        bool goOn = services && services->notifyCorruptDrawingFoundOnOpen(AcDbObjectId{}, Acad::eDwgCRCError);
        if (!goOn) return Acad::eDwgCRCError;
    }
    std::vector<DxfMessage> messages;
    // Reads into a state of its own because one check is still to come after readText: the text
    // and its container must name the same format.
    DbState read;
    Acad::ErrorStatus status = readText(read, dxf, messages);
    // A text without $ACADVER fails here too, because an empty string never equals the container's
    // format.
    if (status == Acad::eOk && read.acadver() != header.format) {
        messages.push_back({"ERROR: the drawing text says " + read.acadver() + ", its container " + header.format, true});
        status = Acad::eInvalidDwgVersion;
    }
    if (status != Acad::eOk) {
        report(messages, nullptr);
        return status;
    }
    // From here on nothing is refused. The old content goes to a waiting undo state before the
    // moves replace it.
    m_impl->keepForUndo();
    m_impl->dropEdits();
    m_impl->text = std::move(read.text);
    m_impl->codePage = read.codePage;
    // The index comes along with the text it was built from; the positions in it fit no other
    // text.
    m_impl->objects = std::move(read.objects);
    m_impl->thumbnail = header.thumbnail;
    // Comes after the moves, so that the new drawing's seed is raised and not that of the one
    // replaced.
    m_impl->takeSessionHandles(2);
    report(messages, nullptr);
    m_impl->requestEnablers(this);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbDatabase::saveAs(const wchar_t* path, bool bakAndRename, AcDb::AcDbDwgVersion version,
                                       const void* security)
{
    if (!path || !*path) return Acad::eInvalidInput;
    if (security) {
        acutPrintf(L"\nThis stand-in writes no password-protected drawings.");
        return Acad::eNotImplementedYet;
    }
    if (isFolder(path)) throw AcDbStandinFault(Acad::eFileAccessErr);
    kvrt::ContainerHeader header;
    std::string text;
    m_impl->flushEdits();
    // Also fills header.format with the format really chosen, which can be older than the version
    // asked for when the default is used on a release before 22. Unlike dxfOut, this path does not
    // raise the seed.
    Acad::ErrorStatus status = m_impl->textFor(version, header.format, text);
    if (status != Acad::eOk) return status;
    header.writerRelease = (uint16_t)kvstandin::release();
    header.thumbnail = m_impl->thumbnail;
    // The lengths and the checksum are left unset in the header here: packContainer works them out
    // from the text itself.
    return writeFile(path, kvrt::packContainer(header, text), bakAndRename ? backupPath(path) : std::wstring());
}

int AcDbDatabase::audit(bool fix)
{
    m_impl->flushEdits();
    std::vector<ObjectRef> list = objectsOf(m_impl->text);
    // Maps each handle to its first user. The pointers go into list, which must not grow or move
    // while seen is in use.
    std::map<Adesk::UInt64, const ObjectRef*> seen;
    int errors = 0, fixed = 0;
    Adesk::UInt64 largest = 0;
    // A full first pass gathers the handles, so that the second one also finds owners that stand
    // later in the text than the objects they own.
    for (const ObjectRef& ref : list) {
        largest = std::max(largest, ref.handle);
        auto [it, fresh] = seen.emplace(ref.handle, &ref);
        if (!fresh) {
            ++errors;
            acutPrintf(L"\n%S %I64X: handle already used by %S; not fixed", ref.type.c_str(), ref.handle,
                       it->second->type.c_str());
        }
    }
    for (const ObjectRef& ref : list) {
        // An owner of 0 means the drawing itself and refers to no object, so it is not looked up.
        if (!ref.hasOwner || ref.owner == 0 || seen.count(ref.owner)) continue;
        ++errors;
        acutPrintf(L"\n%S %I64X: owner %I64X does not exist; not fixed", ref.type.c_str(), ref.handle, ref.owner);
    }
    Adesk::UInt64 seed = m_impl->handseed();
    // The seed is the next handle to give out, so it has to be above the largest one. Seed 2A with
    // largest handle 2A is an error and becomes 2B when fixing; a missing seed reads as 0 and is
    // caught too.
    if (seed <= largest) {
        ++errors;
        acutPrintf(L"\n$HANDSEED %I64X is not above the largest handle %I64X", seed, largest);
        // The largest handle there is leaves no seed above it: raising would wrap round to 0.
        if (largest == ~Adesk::UInt64(0)) {
            acutPrintf(L"; not fixed");
        } else if (fix) {
            m_impl->setHeaderValue("$HANDSEED", 5, kvrt::handleText(largest + 1));
            ++fixed;
            acutPrintf(L"; raised to %I64X", largest + 1);
        }
    }
    acutPrintf(L"\nTotal errors found %d fixed %d\n", errors, fixed);
    // The count includes the error that was repaired. The seed is the only thing ever changed;
    // duplicates and missing owners are just reported.
    return errors;
}

AcDbHandle AcDbDatabase::handseed() const { return m_impl->handseed(); }

Acad::ErrorStatus AcDbDatabase::setHandseed(const AcDbHandle& seed)
{
    Adesk::UInt64 value = seed;
    // Pending edits may hold objects the index does not know yet; the test below takes the index's
    // last key as the largest handle.
    m_impl->flushEdits();
    // A seed at or below an existing handle would hand out that handle again.
    if (value == 0 || (!m_impl->objects.empty() && value <= m_impl->objects.rbegin()->first)) return Acad::eInvalidInput;
    m_impl->setHeaderValue("$HANDSEED", 5, kvrt::handleText(value));
    kvrt::noteDatabaseChange(this);
    return Acad::eOk;
}

Adesk::Int16 AcDbDatabase::saveproxygraphics() const { return (Adesk::Int16)m_impl->setting(kProxyGraphics); }

Acad::ErrorStatus AcDbDatabase::setSaveproxygraphics(Adesk::Int16 value)
{
    // The range is the setting's own, and setSetting answers eInvalidInput outside it without
    // changing anything.
    return m_impl->setSetting(kProxyGraphics, value, 0, 1);
}

Adesk::UInt8 AcDbDatabase::indexctl() const { return (Adesk::UInt8)m_impl->setting(kIndexCtl); }

Acad::ErrorStatus AcDbDatabase::setIndexctl(Adesk::UInt8 value) { return m_impl->setSetting(kIndexCtl, value, 0, 3); }

Adesk::UInt8 AcDbDatabase::drawOrderCtl() const { return (Adesk::UInt8)m_impl->setting(kSortEnts); }

Acad::ErrorStatus AcDbDatabase::setDrawOrderCtl(Adesk::UInt8 value) { return m_impl->setSetting(kSortEnts, value, 0, 127); }

Adesk::UInt8 AcDbDatabase::updateThumbnail() const { return m_impl->thumbnail; }

Acad::ErrorStatus AcDbDatabase::setUpdateThumbnail(Adesk::UInt8 value)
{
    if (value > 15) return Acad::eInvalidInput;
    // The thumbnail setting is part of an undo state although it is not in the DXF text, so it
    // needs the same call before a change.
    m_impl->keepForUndo();
    m_impl->thumbnail = value;
    return Acad::eOk;
}

int AcDbDatabase::objectCount() const
{
    // Applies waiting edits even though the method is const, so the number covers objects made
    // since the last flush.
    m_impl->flushEdits();
    return (int)m_impl->objects.size();
}

bool AcDbDatabase::hasObject(const AcDbHandle& handle) const
{
    m_impl->flushEdits();
    return m_impl->objects.count(handle) != 0;
}

kvrt::DbState& kvrt::DatabaseAccess::state(AcDbDatabase* database) { return *database->m_impl; }

// The undo of the stand-in keeps whole copies of a database's content, taken when it first changes.
std::shared_ptr<const void> kvrt::DbAccess::save(const AcDbDatabase& db)
{
    // Edits made before the save belong to the state being saved, so they must be in the text
    // before any later change triggers the copy.
    db.m_impl->flushEdits();
    auto undo = std::make_shared<UndoState>();
    // The state starts out empty and just waits; a group in which nothing changes costs no copy.
    // It takes the place of any state that was still waiting, whose content is the same as that of
    // the new one.
    db.m_impl->undoWaiting = undo;
    return undo;
}

// States are restored newest first: one that was never taken holds what the next newer one held.
void kvrt::DbAccess::restore(AcDbDatabase& db, const std::shared_ptr<const void>& state)
{
    DbState& impl = *db.m_impl;
    const UndoState& undo = *static_cast<const UndoState*>(state.get());
    // When a newer state is waiting, it takes the present content before that is overwritten. When
    // this state itself is still waiting, nothing has changed since it was saved and no copy is
    // needed.
    if (impl.undoWaiting.get() != &undo) impl.keepForUndo();
    impl.undoWaiting.reset();
    // Edits still pending were made after the save, and a later flush would otherwise bring them
    // back into the restored text.
    impl.dropEdits();
    if (!undo.taken) return;
    impl.text = undo.text;
    impl.codePage = undo.codePage;
    impl.thumbnail = undo.thumbnail;
    // The index is not part of an undo state, so it is built again from the restored pairs.
    impl.reindex();
}
