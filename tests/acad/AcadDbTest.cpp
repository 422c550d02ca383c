// The stand-in drawing database: DXF in and out, the container, handle seed and audit, the write
// settings, and the faults each reader reports.
#include <gtest/gtest.h>
#include <functional>
#include "RtCapture.h"
#include "TestSupport.h"
#include "acdb.h"
#include "acdbobj.h"
#include "acedads.h"
#include "acstandin.h"

namespace {

using kvtest::readFileBytes;
using kvtest::writeFileBytes;

// DXF text from "code value" pairs given one per line as "code|value".
std::string dxf(std::initializer_list<const char*> pairs)
{
    // Each pair becomes two lines, so "5|2A" gives "5\r\n2A\r\n". Only the first bar divides, and
    // "70|" gives an empty value line, which the fault cases below use.
    std::string text;
    for (const char* pair : pairs) {
        std::string p = pair;
        size_t bar = p.find('|');
        text += p.substr(0, bar) + "\r\n" + p.substr(bar + 1) + "\r\n";
    }
    return text;
}

// A drawing with a block record 1F owning a line 2A and a circle 2B owned by a missing 99, and a
// second object with handle 2A; the seed 2A is not above the handles.
std::string faultyDrawing()
{
    // The reactor's 330 stands inside the 102 braces and before the line's owner 330, so a reader
    // that simply took the first 330 would report 77 as the owner.
    return dxf({"0|SECTION", "2|HEADER", "9|$ACADVER", "1|AC1032", "9|$HANDSEED", "5|2A", "0|ENDSEC",
                "0|SECTION", "2|TABLES", "0|TABLE", "2|BLOCK_RECORD", "5|1", "330|0", "0|BLOCK_RECORD", "5|1F",
                "330|1", "2|*Model_Space", "0|ENDTAB", "0|ENDSEC", "0|SECTION", "2|ENTITIES", "0|LINE", "5|2A",
                "102|{ACAD_REACTORS", "330|77", "102|}", "330|1F", "8|0", "0|CIRCLE", "5|2B", "330|99", "8|0",
                "0|POINT", "5|2A", "330|1F", "0|ENDSEC", "0|EOF"});
}

// Writes to a temporary file and returns its bytes. A failed write is recorded by EXPECT_EQ but
// does not stop the caller, which goes on with whatever was read.
std::string dxfOutText(AcDbDatabase& db, AcDb::AcDbDwgVersion version = AcDb::kDHL_CURRENT)
{
    kvtest::TempFolder temp;
    std::wstring out = temp / L"out.dxf";
    EXPECT_EQ(Acad::eOk, db.dxfOut(out.c_str(), 16, version));
    return readFileBytes(out);
}

// A database read from DXF text.
std::unique_ptr<AcDbDatabase> fromText(const std::string& text, Acad::ErrorStatus expected = Acad::eOk)
{
    kvtest::TempFolder temp;
    std::wstring in = temp / L"in.dxf";
    writeFileBytes(in, text);
    // These arguments give a database without the default drawing's objects, so whatever it holds
    // afterwards came from the text.
    auto db = std::make_unique<AcDbDatabase>(false, true);
    EXPECT_EQ(expected, db->readDxfFile(in.c_str()));
    return db;
}

// Host services that record the files asked for and answer the corrupt-drawing question.
class RecordingHost : public AcDbHostApplicationServices {
public:
    Acad::ErrorStatus findFile(wchar_t* out, int length, const wchar_t* name, AcDbDatabase*, int) override
    {
        asked.push_back(name);
        // The buffer is made an empty string when it has room for one, so a caller that ignores
        // the status finds no stale path.
        if (length > 0) out[0] = L'\0';
        return Acad::eFileNotFound;
    }
    bool notifyCorruptDrawingFoundOnOpen(AcDbObjectId, Acad::ErrorStatus status) override
    {
        corrupt.push_back(status);
        return goOnWhenCorrupt;
    }
    std::vector<std::wstring> asked;
    std::vector<Acad::ErrorStatus> corrupt;
    bool goOnWhenCorrupt = false;
};

// Installs a host for one test and takes it away after.
struct HostScope {
    HostScope() { acdbSetHostApplicationServices(&host); }
    ~HostScope() { acdbSetHostApplicationServices(&base); }
    RecordingHost host;
    AcDbHostApplicationServices base;
};

// ---- Shared samples ---------------------------------------------------------------------------

std::vector<std::wstring> samples(const std::wstring& folder)
{
    // The folder must end with a backslash, since names are appended to it directly. A folder that
    // cannot be listed gives an empty list rather than a failure, so the caller has to check the
    // count.
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return found;
    do {
        std::wstring name = data.cFileName;
        // Following "." or ".." would make the recursion below run without end.
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            for (const std::wstring& inner : samples(folder + name + L"\\")) found.push_back(inner);
        } else if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".dxf") == 0) {
            found.push_back(folder + name);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return found;
}

std::string headerValue(const std::string& text, const std::string& name)
{
    // The name must fill a whole line, so a longer variable name that begins the same way does not
    // match. CRLF text is tried first, then text with bare line feeds.
    size_t at = text.find("\n" + name + "\r\n");
    if (at == std::string::npos) at = text.find("\n" + name + "\n");
    if (at == std::string::npos) return {};
    // From the line break before the name, the first inner find ends the name line and the second
    // ends the group code line, so the value starts just after that.
    size_t valueLine = text.find('\n', text.find('\n', at + 1) + 1) + 1;
    std::string value = text.substr(valueLine, text.find('\n', valueLine) - valueLine);
    if (!value.empty() && value.back() == '\r') value.pop_back();
    // Numbers are padded on the left in DXF: "     3" is answered as "3".
    return value.substr(value.find_first_not_of(' '));
}

// What a write as 2018 must give for an older drawing: the text in UTF-8 with $ACADVER AC1032.
std::string expectedAs2018(const std::string& source)
{
    std::string version = headerValue(source, "$ACADVER");
    std::string text = source;
    // Version names have equal length, so comparing them as text orders them: AC1015 is below
    // AC1021, the first format with UTF-8 text, and is converted.
    if (version < "AC1021") {
        std::string page = headerValue(source, "$DWGCODEPAGE");
        // Takes the number out of a name such as ANSI_1252, whose first digit is at 5, giving
        // 1252. Without the variable 1252 is assumed.
        UINT cp = page.empty() ? 1252 : (UINT)atoi(page.c_str() + page.find_first_of("0123456789"));
        // One wide character for each source byte is the most the conversion can give; resize then
        // cuts the text to the count returned.
        std::wstring wide(source.size(), L'\0');
        wide.resize(MultiByteToWideChar(cp, 0, source.data(), (int)source.size(), wide.data(), (int)wide.size()));
        // A UTF-16 unit needs at most three bytes in UTF-8, and a surrogate pair four for its two
        // units, so three times the length is enough.
        text.assign(wide.size() * 3, '\0');
        text.resize(WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), text.data(), (int)text.size(),
                                        nullptr, nullptr));
    }
    size_t at = text.find("\n$ACADVER");
    size_t valueLine = text.find('\n', text.find('\n', at + 1) + 1) + 1;
    // Old and new version names are both six characters long, so the rest of the text does not
    // move.
    return text.replace(valueLine, 6, "AC1032");
}

// These tests check the database as a store of DXF text; the handles an AutoCAD session takes
// (the seed raised by reads and DXF writes) have a test of their own.
struct StoreOnly : testing::Environment {
    void SetUp() override { kvstandin::setSessionHandles(false); }
};
// The initializer registers the environment before main runs, as googletest needs it before
// RUN_ALL_TESTS. Googletest then owns the object, so nothing here deletes it.
const testing::Environment* const storeOnly = testing::AddGlobalTestEnvironment(new StoreOnly);

TEST(AcadDatabase, SharedSamplesRoundTripThroughDxfAndTheContainer)
{
    kvrttest::Console quiet;
    kvtest::TempFolder temp;
    std::vector<std::wstring> files = samples(kvtest::samplesFolder());
    // samples returns an empty list for a folder it cannot read, and the loop would then pass
    // without testing anything.
    ASSERT_GT(files.size(), 20u);
    for (const std::wstring& file : files) {
        SCOPED_TRACE(testing::PrintToString(file));
        std::string source = readFileBytes(file);
        AcDbDatabase db(false, true);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        if (source.rfind("AutoCAD Binary DXF", 0) == 0) {
            EXPECT_EQ(Acad::eInvalidInput, db.readDxfFile(file.c_str()));
            continue;
        }
        if (file.find(L"recover01") != std::wstring::npos) { // damaged: its EOF is missing
            EXPECT_EQ(Acad::eBadDxfSequence, db.readDxfFile(file.c_str()));
            continue;
        }
        // Cleared for each drawing, so a failure message shows only what this one printed.
        quiet.printed.clear();
        ASSERT_EQ(Acad::eOk, db.readDxfFile(file.c_str())) << testing::PrintToString(quiet.printed);
        std::string version = headerValue(source, "$ACADVER");
        // Drawings in these three formats are written in their own format and must match the
        // source byte for byte. Other versions, AC1015 for example, are written as 2018 and
        // compared with the converted source.
        AcDb::AcDbDwgVersion as = version == "AC1009" ? AcDb::kDHL_1009
                                  : version == "AC1027" ? AcDb::kDHL_1027
                                                        : AcDb::kDHL_1032;
        std::string written = dxfOutText(db, as);
        bool sameFormat = version == "AC1009" || version == "AC1027" || version == "AC1032";
        // EXPECT_TRUE on the comparison keeps a failure from printing two whole drawings.
        EXPECT_TRUE(written == (sameFormat ? source : expectedAs2018(source))) << "DXF written differs";

        std::wstring dwg = temp / L"sample.dwg";
        ASSERT_EQ(Acad::eOk, db.saveAs(dwg.c_str(), false, as));
        AcDbDatabase back(false, true);
        ASSERT_EQ(Acad::eOk, back.readDwgFile(dwg.c_str()));
        // Comparing with the DXF already written shows that the container loses nothing, whatever
        // the first half of the test found.
        EXPECT_TRUE(dxfOutText(back, as) == written) << "DXF of the container differs";
        EXPECT_EQ(db.objectCount(), back.objectCount());
        EXPECT_EQ(db.handseed(), back.handseed());
    }
}

// ---- Handle seed and audit ----------------------------------------------------------------------

TEST(AcadDatabase, AuditFindsHandleFaultsAndFixRaisesTheSeed)
{
    kvrttest::Console console;
    auto db = fromText(faultyDrawing());
    // The two objects with handle 2A count once.
    EXPECT_EQ(4, db->objectCount()); // 1, 1F, 2A (twice), 2B
    EXPECT_TRUE(db->hasObject(0x2B));
    EXPECT_FALSE(db->hasObject(0x99));
    EXPECT_EQ(0x2Aull, (Adesk::UInt64)db->handseed());
    // Duplicate 2A, missing owner 99 (the reactor 77 is no owner), seed not above 2B.
    EXPECT_EQ(3, db->audit(false));
    EXPECT_NE(std::wstring::npos, console.printed.find(L"owner 99 does not exist"));
    EXPECT_EQ(std::wstring::npos, console.printed.find(L"owner 77"));
    EXPECT_EQ(0x2Aull, (Adesk::UInt64)db->handseed());
    // The result counts the faults found, including the one being fixed: 3 again, while the seed
    // rises to 2C, one above the highest handle 2B. The next audit finds only the duplicate and
    // the missing owner.
    EXPECT_EQ(3, db->audit(true));
    EXPECT_EQ(0x2Cull, (Adesk::UInt64)db->handseed());
    EXPECT_EQ("2C", headerValue(dxfOutText(*db), "$HANDSEED"));
    EXPECT_EQ(2, db->audit(true)); // what it cannot fix stays
    // The largest handle there is leaves no seed above it: the fix keeps the seed rather than wrap to 0.
    auto full = fromText(dxf({"0|SECTION", "2|HEADER", "9|$HANDSEED", "5|2A", "0|ENDSEC", "0|SECTION", "2|ENTITIES",
                              "0|LINE", "5|FFFFFFFFFFFFFFFF", "0|ENDSEC", "0|EOF"}));
    // The seed 2A below the line's handle is the only fault here.
    EXPECT_EQ(1, full->audit(true));
    EXPECT_EQ(0x2Aull, (Adesk::UInt64)full->handseed());
    EXPECT_NE(std::wstring::npos, console.printed.find(L"FFFFFFFFFFFFFFFF; not fixed"));
}

TEST(AcadDatabase, ASessionTakesTwoHandlesOnReadingAndOneForEachDxfWrite)
{
    // The destructor turns the setting off again even when an ASSERT leaves the test early;
    // otherwise the tests that follow would see their seeds move.
    struct SessionHandles {
        SessionHandles() { kvstandin::setSessionHandles(true); }
        ~SessionHandles() { kvstandin::setSessionHandles(false); }
    } on;
    kvrttest::Console quiet;
    kvtest::TempFolder temp;
    auto db = fromText(dxf({"0|SECTION", "2|HEADER", "9|$ACADVER", "1|AC1032", "9|$HANDSEED", "5|2A", "0|ENDSEC",
                            "0|SECTION", "2|ENTITIES", "0|LINE", "5|29", "0|ENDSEC", "0|EOF"}));
    // Reading takes two handles: 2A becomes 2C. The line's handle 29 lies below the seed, so
    // nothing else moves it.
    EXPECT_EQ(0x2Cull, (Adesk::UInt64)db->handseed());
    EXPECT_EQ("2D", headerValue(dxfOutText(*db), "$HANDSEED")) << "the seed written is the one the write raised";
    EXPECT_EQ(0x2Dull, (Adesk::UInt64)db->handseed());
    // A drawing saved and opened again: the saved seed, two more for the new session.
    std::wstring dwg = temp / L"s.dwg";
    // Unlike a DXF write, saving the container takes no handle: 2D is stored, and the two taken on
    // reading make 2F.
    ASSERT_EQ(Acad::eOk, db->saveAs(dwg.c_str(), false));
    AcDbDatabase back(false, true);
    ASSERT_EQ(Acad::eOk, back.readDwgFile(dwg.c_str()));
    EXPECT_EQ(0x2Full, (Adesk::UInt64)back.handseed());
    EXPECT_TRUE(back.hasObject(0x29));
    // A drawing without a seed gets none from a session.
    auto bare = fromText(dxf({"0|SECTION", "2|ENTITIES", "0|LINE", "5|A", "0|ENDSEC", "0|EOF"}));
    EXPECT_EQ(0ull, (Adesk::UInt64)bare->handseed());
}

TEST(AcadDatabase, HandseedMovesOnlyAboveEveryHandle)
{
    auto db = fromText(faultyDrawing());
    // 2B is itself in use, and the seed must lie above the highest handle, not on it.
    EXPECT_EQ(Acad::eInvalidInput, db->setHandseed(0x2B));
    EXPECT_EQ(Acad::eInvalidInput, db->setHandseed(0));
    EXPECT_EQ(Acad::eOk, db->setHandseed(0x1000));
    EXPECT_EQ(0x1000ull, (Adesk::UInt64)db->handseed());
    EXPECT_EQ("1000", headerValue(dxfOutText(*db), "$HANDSEED"));
    // A drawing without $HANDSEED gets one in its header.
    auto bare = fromText(dxf({"0|SECTION", "2|ENTITIES", "0|LINE", "5|A", "0|ENDSEC", "0|EOF"}));
    EXPECT_EQ(0ull, (Adesk::UInt64)bare->handseed());
    // B is the lowest seed allowed above the only handle, A, which checks the limit from its other
    // side.
    EXPECT_EQ(Acad::eOk, bare->setHandseed(0xB));
    EXPECT_EQ("B", headerValue(dxfOutText(*bare), "$HANDSEED"));
}

TEST(AcadDatabase, DefaultDrawingIsSoundAndWritable)
{
    kvrttest::Console console;
    AcDbDatabase db;
    EXPECT_EQ(0, db.audit(false)) << testing::PrintToString(console.printed);
    EXPECT_GT(db.objectCount(), 10);
    // The contrast to the database above: the default constructor fills in a drawing, while these
    // arguments leave it without objects.
    AcDbDatabase empty(false, true);
    EXPECT_EQ(0, empty.objectCount());
    auto back = fromText(dxfOutText(db));
    EXPECT_EQ(db.objectCount(), back->objectCount());
}

// ---- Write settings -----------------------------------------------------------------------------

TEST(AcadDatabase, WriteSettingsLiveInTheHeaderVariables)
{
    AcDbDatabase db;
    // Defaults of a drawing without the variables; setting a default adds nothing.
    EXPECT_EQ(1, db.saveproxygraphics());
    EXPECT_EQ(0, db.indexctl());
    EXPECT_EQ(127, db.drawOrderCtl());
    // Kept to show that setting a value equal to the default leaves the written text exactly the
    // same, with no variable added.
    std::string before = dxfOutText(db);
    EXPECT_EQ(Acad::eOk, db.setSaveproxygraphics(1));
    EXPECT_EQ(before, dxfOutText(db));

    // The first three values differ from the defaults checked above, so finding them again in the
    // DXF and the container shows that they were really stored.
    EXPECT_EQ(Acad::eOk, db.setSaveproxygraphics(0));
    EXPECT_EQ(Acad::eOk, db.setIndexctl(3));
    EXPECT_EQ(Acad::eOk, db.setDrawOrderCtl(0));
    EXPECT_EQ(Acad::eOk, db.setUpdateThumbnail(0));
    // The refused values must leave the earlier settings alone: the text written next still holds
    // 0, 3 and 0.
    EXPECT_EQ(Acad::eInvalidInput, db.setSaveproxygraphics(2));
    EXPECT_EQ(Acad::eInvalidInput, db.setIndexctl(4));
    EXPECT_EQ(Acad::eInvalidInput, db.setDrawOrderCtl(128));
    EXPECT_EQ(Acad::eInvalidInput, db.setUpdateThumbnail(16));
    std::string text = dxfOutText(db);
    EXPECT_EQ("0", headerValue(text, "$PROXYGRAPHICS"));
    EXPECT_EQ("3", headerValue(text, "$INDEXCTL"));
    EXPECT_EQ("0", headerValue(text, "$SORTENTS"));
    // Checks the layout as well as the value: the group code is padded to three columns and the
    // integer to six. headerValue strips such blanks and would not notice a difference.
    EXPECT_NE(std::string::npos, text.find("  9\r\n$INDEXCTL\r\n280\r\n     3\r\n")) << "not written as AutoCAD writes";

    // The thumbnail setting has no DXF variable: the container carries it.
    kvtest::TempFolder temp;
    ASSERT_EQ(Acad::eOk, db.saveAs((temp / L"s.dwg").c_str()));
    AcDbDatabase back(false, true);
    ASSERT_EQ(Acad::eOk, back.readDwgFile((temp / L"s.dwg").c_str()));
    EXPECT_EQ(0, back.updateThumbnail());
    EXPECT_EQ(0, back.saveproxygraphics());
    EXPECT_EQ(3, back.indexctl());
    EXPECT_EQ(0, back.drawOrderCtl());
}

// ---- Formats and encodings ------------------------------------------------------------------------

TEST(AcadDatabase, WritesTheFormatsItCanHonestly)
{
    kvrttest::Console console;
    kvtest::TempFolder temp;
    AcDbDatabase db;
    std::wstring out = temp / L"o.dxf";
    // Release 12 is refused for this new drawing, although the sample test writes that format for
    // drawings that were read from it.
    EXPECT_EQ(Acad::eInvalidDwgVersion, db.dxfOut(out.c_str(), 16, AcDb::kDHL_1009));
    EXPECT_NE(std::wstring::npos, console.printed.find(L"Release 12"));
    EXPECT_EQ(Acad::eInvalidDwgVersion, db.saveAs(out.c_str(), false, AcDb::kDHL_1009));
    EXPECT_EQ(Acad::eInvalidDwgVersion, db.dxfOut(out.c_str(), 16, (AcDb::AcDbDwgVersion)25));
    // 16 is the precision the helper above writes with; 17 is the first value past it.
    EXPECT_EQ(Acad::eInvalidInput, db.dxfOut(out.c_str(), 17));
    EXPECT_EQ(Acad::eNotImplementedYet, db.saveAs(out.c_str(), false, AcDb::kDHL_1032, &db));
    // None of the refused calls may leave a file behind, so a caller's target stays as it was.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(out.c_str()));
    EXPECT_EQ("AC1027", headerValue(dxfOutText(db, AcDb::kDHL_1027), "$ACADVER"));
    // A folder as the target cannot be reported by status.
    EXPECT_THROW(db.dxfOut(temp.path().c_str()), AcDbStandinFault);
    EXPECT_THROW(db.saveAs(temp.path().c_str()), AcDbStandinFault);
}

TEST(AcadDatabase, OlderTextIsReadInItsCodePageAndWrittenAsUtf8)
{
    auto db = fromText(dxf({"0|SECTION", "2|HEADER", "9|$ACADVER", "1|AC1015", "9|$DWGCODEPAGE", "3|ANSI_1252",
                            "0|ENDSEC", "0|SECTION", "2|ENTITIES", "0|TEXT", "5|A", "1|caf\xE9", "0|ENDSEC", "0|EOF"}));
    // Byte E9 is the letter é in code page 1252, and UTF-8 writes it as C3 A9. The version must
    // change with the encoding, or a reader would decode the text by the old code page.
    std::string text = dxfOutText(*db);
    EXPECT_NE(std::string::npos, text.find("caf\xC3\xA9\r\n"));
    EXPECT_EQ("AC1032", headerValue(text, "$ACADVER"));
    // An unknown code page is held as read and refused where it would have to be converted.
    kvrttest::Console console;
    // fromText expects eOk, so reading alone is no error; the status appears only when the text
    // has to be written in another encoding.
    auto unknown = fromText(dxf({"0|SECTION", "2|HEADER", "9|$ACADVER", "1|AC1015", "9|$DWGCODEPAGE", "3|KLINGON",
                                 "0|ENDSEC", "0|EOF"}));
    kvtest::TempFolder temp;
    EXPECT_EQ(Acad::eInvalidInput, unknown->dxfOut((temp / L"u.dxf").c_str()));
}

TEST(AcadDatabase, CarriageReturnsBeforeALineEndAreNoPartOfTheValue)
{
    // Written back with its own line end, a kept CR would read as part of the line end next time.
    auto db = fromText("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1.0\r\r\n0\nENDSEC\n0\nEOF\n");
    std::string once = dxfOutText(*db);
    // Both carriage returns are gone, and the output keeps the bare line feeds of its source. The
    // second round trip then has nothing left to change.
    EXPECT_NE(std::string::npos, once.find("\n10\n1.0\n"));
    EXPECT_EQ(once, dxfOutText(*fromText(once)));
}

// ---- DXF-in messages and faults ---------------------------------------------------------------------

TEST(AcadDatabase, DxfInMessagesNameWhatWasMet)
{
    kvrttest::Console console;
    // Closes the section and the drawing, so that in the cases using it the fault under test is
    // the only one.
    const std::string tail = dxf({"0|ENDSEC", "0|EOF"});
    // Each case gives the text, the status the read must return and a fragment its log must
    // contain. The "after EOF" case has to stay last, since the check after the loop takes it by
    // position.
    struct Case {
        const char* what;
        // A std::string and not a char pointer: the binary case contains a zero byte, which is why
        // its length, 22, is given explicitly.
        std::string text;
        Acad::ErrorStatus status;
        const char* logged;
    } cases[] = {
        {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22), Acad::eInvalidInput, "ERROR"},
        {"no EOF", dxf({"0|SECTION", "2|ENTITIES", "0|ENDSEC"}), Acad::eBadDxfSequence, "ERROR"},
        {"empty", "\r\n", Acad::eBadDxfSequence, "ERROR"},
        {"value missing", "0\r\nSECTION\r\n2\r\n", Acad::eBadDxfSequence, "ERROR"},
        {"no ENDSEC", dxf({"0|SECTION", "2|ENTITIES", "0|SECTION", "2|OBJECTS"}) + tail, Acad::eBadDxfSequence, "ERROR"},
        {"outside", dxf({"8|0", "0|EOF"}), Acad::eBadDxfSequence, "GROUP 8"},
        {"section name", dxf({"0|SECTION", "8|X"}) + tail, Acad::eBadDxfSequence, "GROUP 2"},
        {"number", dxf({"0|SECTION", "2|ENTITIES", "0|LINE", "10|1.5x"}) + tail, Acad::eInvalidInput, "INVALID"},
        {"integer", dxf({"0|SECTION", "2|ENTITIES", "0|LINE", "70|"}) + tail, Acad::eInvalidInput, "INVALID"},
        {"handle", dxf({"0|SECTION", "2|ENTITIES", "0|LINE", "5|G1"}) + tail, Acad::eInvalidInput, "INVALID"},
        {"undefined code", dxf({"0|SECTION", "2|ENTITIES", "0|LINE", "85|1"}) + tail, Acad::eInvalidDxfCode, "GROUP code 85"},
        {"newer", dxf({"0|SECTION", "2|HEADER", "9|$ACADVER", "1|AC1040"}) + tail, Acad::eNotImplementedYet,
         "Unknown value \"AC1040\""},
        {"not a format", dxf({"0|SECTION", "2|HEADER", "9|$ACADVER", "1|R2018"}) + tail, Acad::eInvalidDwgVersion,
         "ERROR"},
        // A variable the database keeps in step must hold its value in its own group.
        {"variable group", dxf({"0|SECTION", "2|HEADER", "9|$HANDSEED", "1|2A"}) + tail, Acad::eInvalidInput,
         "INVALID header variable $HANDSEED"},
        {"variable last", dxf({"0|SECTION", "2|HEADER", "9|$ACADVER"}) + tail, Acad::eInvalidInput, "INVALID"},
        {"after EOF", dxf({"0|SECTION", "2|ENTITIES", "0|ENDSEC", "0|EOF"}) + "junk\r\n", Acad::eOk, "IGNORED"},
    };
    kvtest::TempFolder temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring in = temp / L"in.dxf", log = temp / L"in.log";
        writeFileBytes(in, c.text);
        // A new database for each case, so nothing from a failed read carries over to the next.
        AcDbDatabase db(false, true);
        EXPECT_EQ(c.status, db.readDxfFile(in.c_str(), log.c_str()));
        EXPECT_NE(std::string::npos, readFileBytes(log).find(c.logged)) << readFileBytes(log);
    }
    // Text after EOF is not kept.
    auto db = fromText(cases[std::size(cases) - 1].text);
    EXPECT_EQ(std::string::npos, dxfOutText(*db).find("junk"));
}

TEST(AcadDatabase, GroupCodeThatIsNoNumberThrowsAfterLogging)
{
    kvrttest::Console console;
    kvtest::TempFolder temp;
    std::wstring in = temp / L"in.dxf", log = temp / L"in.log";
    writeFileBytes(in, dxf({"0|SECTION", "2|ENTITIES", "x|LINE", "0|ENDSEC", "0|EOF"}));
    AcDbDatabase db(false, true);
    // Caught by hand rather than with EXPECT_THROW, because the status and message of the fault
    // are checked as well; ADD_FAILURE covers a read that returns.
    try {
        db.readDxfFile(in.c_str(), log.c_str());
        ADD_FAILURE() << "no fault thrown";
    } catch (const AcDbStandinFault& fault) {
        EXPECT_EQ(Acad::eInvalidDxfCode, fault.status());
        EXPECT_STREQ("drawing database fault: eInvalidDxfCode", fault.what());
    }
    EXPECT_NE(std::string::npos, readFileBytes(log).find("ERROR: invalid GROUP code \"x\" on line 5"));
    EXPECT_EQ(Acad::eFileNotFound, db.readDxfFile((temp / L"none.dxf").c_str()));
}

// ---- The container ----------------------------------------------------------------------------------

class AcadContainer : public ::testing::Test {
protected:
    // Every test starts from its own container of a default drawing. A fatal failure here keeps
    // the test body from running on bytes that are not a container.
    void SetUp() override
    {
        AcDbDatabase db;
        ASSERT_EQ(Acad::eOk, db.saveAs(dwg.c_str(), false));
        good = readFileBytes(dwg);
        ASSERT_EQ("AC1032KVSTDWG1", good.substr(0, 14));
    }
    Acad::ErrorStatus read(const std::string& bytes)
    {
        // Overwrites the fixture's drawing, so afterwards dwg holds the bytes last tried, while
        // good keeps the sound ones.
        writeFileBytes(dwg, bytes);
        AcDbDatabase db(false, true);
        return db.readDwgFile(dwg.c_str());
    }
    kvrttest::Console console;
    // Must stay declared before dwg, whose initializer builds its path from this folder.
    kvtest::TempFolder temp;
    std::wstring dwg = temp / L"d.dwg";
    std::string good;
};

TEST_F(AcadContainer, ReportsNewerTruncatedAndForeignFiles)
{
    std::string newer = good;
    // The replacement has the same length, so only the version name changes and the other fields
    // keep their places. AC1040 has the form of a version and counts as newer; ACxyz1 does not and
    // is no version at all.
    newer.replace(0, 6, "AC1040");
    EXPECT_EQ(Acad::eNotImplementedYet, read(newer));
    std::string garbled = good;
    garbled.replace(0, 6, "ACxyz1");
    EXPECT_EQ(Acad::eInvalidDwgVersion, read(garbled));
    // From one byte short to cuts near the start; even the shortest, 20, keeps the 14-byte mark
    // checked in SetUp, so the data is still recognized as a container.
    for (size_t keep : {good.size() - 1, good.size() / 2, (size_t)39, (size_t)20}) {
        SCOPED_TRACE(keep);
        EXPECT_EQ(Acad::eDwgCRCError, read(good.substr(0, keep)));
    }
    // Extra data is refused as well: the length must agree exactly, not merely be sufficient.
    EXPECT_EQ(Acad::eDwgCRCError, read(good + "x"));
    // A length field that asks for far more than the data can hold.
    std::string huge = good;
    huge[23] = '\x7f';
    EXPECT_EQ(Acad::eDwgCRCError, read(huge));
    // A known version name without the container's mark is a foreign drawing and throws, as does
    // an empty one, whereas damage to a recognized container returns a status.
    EXPECT_THROW(read("AC1032 but not a container at all"), AcDbStandinFault);
    EXPECT_THROW(read(""), AcDbStandinFault);
}

TEST_F(AcadContainer, BadChecksumAsksTheHost)
{
    std::string bad = good;
    // Flips a single bit and leaves the length alone, so the reader gets as far as the checksum.
    bad[28] ^= 0x01;
    EXPECT_EQ(Acad::eDwgCRCError, read(bad)); // the base host says stop
    HostScope scope;
    // The status is the same as with the base host, so the recorded question is what shows that
    // the installed host was asked.
    EXPECT_EQ(Acad::eDwgCRCError, read(bad));
    EXPECT_EQ(std::vector<Acad::ErrorStatus>{Acad::eDwgCRCError}, scope.host.corrupt);
    // With the host's consent the same bytes now read as eOk, and the question is recorded a
    // second time. The sound drawing that follows must add no third.
    scope.host.goOnWhenCorrupt = true;
    EXPECT_EQ(Acad::eOk, read(bad));
    EXPECT_EQ(2u, scope.host.corrupt.size());
    EXPECT_EQ(Acad::eOk, read(good));
    EXPECT_EQ(2u, scope.host.corrupt.size());
}

TEST_F(AcadContainer, SaveKeepsTheReplacedDrawingAsBak)
{
    AcDbDatabase db;
    // The new seed makes this drawing differ from the one it replaces, so the .bak and the saved
    // drawing cannot be confused.
    ASSERT_EQ(Acad::eOk, db.setHandseed(0x500));
    ASSERT_EQ(Acad::eOk, db.saveAs(dwg.c_str(), true));
    EXPECT_EQ(good, readFileBytes(temp / L"d.bak"));
    AcDbDatabase back(false, true);
    ASSERT_EQ(Acad::eOk, back.readDwgFile(dwg.c_str()));
    EXPECT_EQ(0x500ull, (Adesk::UInt64)back.handseed());
    // Without the flag, the old drawing is replaced and the .bak left alone.
    ASSERT_EQ(Acad::eOk, AcDbDatabase().saveAs(dwg.c_str(), false));
    EXPECT_EQ(good, readFileBytes(temp / L"d.bak"));
    EXPECT_EQ(Acad::eFileNotFound, back.readDwgFile((temp / L"none.dwg").c_str()));
    // A drawing held open elsewhere cannot be replaced: the save fails and both files stay.
    std::string saved = readFileBytes(dwg);
    // Share mode 0 denies every other open while the handle lives, which makes the replacement
    // fail.
    HANDLE held = CreateFileW(dwg.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_EQ(Acad::eFileAccessErr, db.saveAs(dwg.c_str(), true));
    // Closed before the comparison, because reading the drawing back would be denied too.
    CloseHandle(held);
    EXPECT_EQ(saved, readFileBytes(dwg));
    EXPECT_EQ(good, readFileBytes(temp / L"d.bak"));
    // The failed save must also clear away its temporary file, which stands beside the target
    // under this name.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((dwg + L".kvtmp").c_str()));
}

// ---- Object enablers ------------------------------------------------------------------------------

TEST(AcadDatabase, ClassesThatNeedAnEnablerAskTheHostOnce)
{
    // Must be installed before the drawing is read, since the requests are made during the read.
    HostScope scope;
    auto db = fromText(dxf({"0|SECTION", "2|CLASSES", "0|CLASS", "1|ACSH_HISTORY_CLASS", "2|AcDbShHistory",
                            "0|CLASS", "1|ACSH_BOX_CLASS", "2|AcDbShBox", "0|CLASS", "1|PLANESURFACE",
                            "2|AcDbPlaneSurface", "0|CLASS", "1|DICTIONARYVAR", "2|AcDbDictionaryVar", "0|ENDSEC",
                            "0|EOF"}));
    // Four classes lead to two requests. Comparing the whole list fixes their order too, and a
    // repeated request would fail.
    EXPECT_EQ((std::vector<std::wstring>{L"acismobj25.dbx", L"AcGeomentObj.dbx"}), scope.host.asked);
}

// ---- Entity functions ------------------------------------------------------------------------------

// A drawing with the layers 0 and LOCKED (flag 4), a line 20 on LOCKED and a line 21 on 0.
std::string lockedLayerDrawing(const char* seed)
{
    // The string built from the seed is a temporary that lives until the end of the return
    // statement, so its c_str stays valid while dxf copies it.
    return dxf({"0|SECTION", "2|HEADER", "9|$ACADVER", "1|AC1032", "9|$HANDSEED", std::string("5|").append(seed).c_str(),
                "0|ENDSEC", "0|SECTION", "2|TABLES", "0|TABLE", "2|LAYER", "5|2", "330|0", "0|LAYER", "5|10", "330|2",
                "2|0", "70|0", "0|LAYER", "5|11", "330|2", "2|LOCKED", "70|4", "0|ENDTAB", "0|TABLE", "2|BLOCK_RECORD",
                "5|1", "330|0", "0|BLOCK_RECORD", "5|1F", "330|1", "2|*Model_Space", "0|ENDTAB", "0|ENDSEC",
                "0|SECTION", "2|ENTITIES", "0|LINE", "5|20", "330|1F", "8|LOCKED", "10|0.0", "0|LINE", "5|21",
                "330|1F", "8|0", "10|1.0", "0|ENDSEC", "0|EOF"});
}

// What AutoCAD keeps: entities on a locked layer are neither changed, deleted nor opened for write.
TEST(AcadEntities, EntitiesOnALockedLayerAreRefused)
{
    HostScope scope;
    auto db = fromText(lockedLayerDrawing("30"));
    // The entity functions take no database argument and work on the host's working database.
    scope.host.setWorkingDatabase(db.get());
    ads_name locked{0x20, 0}, free{0x21, 0};
    resbuf* chain = acdbEntGet(locked);
    ASSERT_NE(nullptr, chain);
    // The chain goes back unaltered, so the refusal can only come from the layer. Reading the
    // entity was allowed, as acdbEntGet has just shown.
    EXPECT_EQ(RTREJ, acdbEntMod(chain));
    acutRelRb(chain);
    EXPECT_EQ(RTREJ, acdbEntDel(locked));
    AcDbObjectId id;
    ASSERT_EQ(RTNORM, acdbGetObjectId(id, locked));
    AcDbObject* object = nullptr;
    EXPECT_EQ(Acad::eOnLockedLayer, acdbOpenObject(object, id, AcDb::kForWrite));
    ASSERT_EQ(Acad::eOk, acdbOpenObject(object, id, AcDb::kForRead));
    object->close();
    // The same calls on layer 0 succeed, which shows that the lock and not the sequence of calls
    // caused the refusals.
    chain = acdbEntGet(free);
    EXPECT_EQ(RTNORM, acdbEntMod(chain));
    acutRelRb(chain);
    EXPECT_EQ(RTNORM, acdbEntDel(free));
    EXPECT_TRUE(db->hasObject(0x20));
    // db is destroyed before scope, being declared after it; clearing the pointer keeps the host
    // from holding a destroyed database meanwhile.
    scope.host.setWorkingDatabase(nullptr);
}

// A seed of FFFFFFFFFFFFFFFF has no handle left: no object is made, and a session's handles do not
// wrap it round to 1.
TEST(AcadEntities, SeedWithNoHandleLeftMakesNothingAndStays)
{
    // Has to be on before the drawing is read, because reading is one of the steps that would
    // raise the seed; the DXF write below is the other.
    struct SessionHandles {
        SessionHandles() { kvstandin::setSessionHandles(true); }
        ~SessionHandles() { kvstandin::setSessionHandles(false); }
    } on;
    HostScope scope;
    auto db = fromText(lockedLayerDrawing("FFFFFFFFFFFFFFFF"));
    EXPECT_EQ(~0ull, (Adesk::UInt64)db->handseed());
    EXPECT_EQ("FFFFFFFFFFFFFFFF", headerValue(dxfOutText(*db), "$HANDSEED"));
    scope.host.setWorkingDatabase(db.get());
    const int objects = db->objectCount();
    ads_name line{0x21, 0};
    resbuf* chain = acdbEntGet(line); // its handle is taken: the copy would need a new one
    EXPECT_EQ(RTREJ, acdbEntMake(chain));
    acutRelRb(chain);
    EXPECT_EQ(~0ull, (Adesk::UInt64)db->handseed());
    EXPECT_EQ(objects, db->objectCount());
    // One handle before the end: the last object is made, then none.
    ASSERT_EQ(Acad::eOk, db->setHandseed(AcDbHandle(~0ull - 1)));
    chain = acdbEntGet(line);
    // Takes handle FFFFFFFFFFFFFFFE and moves the seed to the end. The second call with the same
    // chain finds none left, so the count grows by one only.
    EXPECT_EQ(RTNORM, acdbEntMake(chain));
    EXPECT_EQ(RTREJ, acdbEntMake(chain));
    acutRelRb(chain);
    EXPECT_EQ(~0ull, (Adesk::UInt64)db->handseed());
    EXPECT_EQ(objects + 1, db->objectCount());
    scope.host.setWorkingDatabase(nullptr);
}

// A block's entities in their order, its complex entities' sub-entities left out, an entity appended
// since among them.
TEST(AcadEntities, BlockIteratorWalksTheDefinition)
{
    HostScope scope;
    auto db = fromText(dxf({"0|SECTION", "2|HEADER", "9|$ACADVER", "1|AC1032", "9|$HANDSEED", "5|40", "0|ENDSEC",
                            "0|SECTION", "2|TABLES", "0|TABLE", "2|BLOCK_RECORD", "5|1", "330|0", "0|BLOCK_RECORD",
                            "5|1F", "330|1", "2|*Model_Space", "0|BLOCK_RECORD", "5|2F", "330|1", "2|DOOR", "0|ENDTAB",
                            "0|ENDSEC", "0|SECTION", "2|BLOCKS", "0|BLOCK", "5|30", "330|2F", "2|DOOR", "0|LINE",
                            "5|32", "330|2F", "8|0", "0|POLYLINE", "5|31", "330|2F", "8|0", "0|VERTEX", "5|33",
                            "330|31", "0|SEQEND", "5|34", "330|31", "0|ENDBLK", "5|35", "330|2F", "0|ENDSEC",
                            "0|SECTION", "2|ENTITIES", "0|LINE", "5|20", "330|1F", "8|0", "0|ENDSEC", "0|EOF"}));
    scope.host.setWorkingDatabase(db.get());
    auto walk = [](AcDbBlockTableRecord& block) {
        std::vector<Adesk::UInt64> ids;
        AcDbBlockTableRecordIterator* it = nullptr;
        EXPECT_EQ(Acad::eOk, block.newIterator(it));
        for (it->start(); !it->done(); it->step()) {
            AcDbObjectId id;
            EXPECT_EQ(Acad::eOk, it->getEntityId(id));
            ids.push_back(id.handle);
        }
        // Once the walk is done the iterator stands on no entity, and asking for one must fail
        // rather than repeat the last.
        AcDbObjectId past;
        EXPECT_EQ(Acad::eInvalidInput, it->getEntityId(past));
        // newIterator hands the iterator over to its caller.
        delete it;
        return ids;
    };
    AcDbObject* record = nullptr;
    // Opened for writing because an entity is appended to the block further down.
    ASSERT_EQ(Acad::eOk, acdbOpenObject(record, AcDbObjectId{0x2F}, AcDb::kForWrite));
    auto* door = dynamic_cast<AcDbBlockTableRecord*>(record);
    ASSERT_NE(nullptr, door);
    EXPECT_EQ((std::vector<Adesk::UInt64>{0x32, 0x31}), walk(*door));
    AcDbObject* line = nullptr;
    ASSERT_EQ(Acad::eOk, acdbOpenObject(line, AcDbObjectId{0x20}, AcDb::kForRead));
    auto* copy = dynamic_cast<AcDbEntity*>(line->clone());
    // The clone is an object of its own, so its source can be closed before the copy is appended.
    line->close();
    ASSERT_EQ(Acad::eOk, door->appendAcDbEntity(copy));
    EXPECT_EQ((std::vector<Adesk::UInt64>{0x32, 0x31, copy->objectId().handle}), walk(*door));
    // Appending leaves the copy open, so it is closed here like an opened object, after its new
    // handle has been read for the comparison.
    copy->close();
    door->close();
    scope.host.setWorkingDatabase(nullptr);
}

TEST(AcadHostServices, BaseFindsFilesInTheCurrentAndProgramFolders)
{
    AcDbHostApplicationServices base;
    wchar_t found[MAX_PATH];
    // The test program's own folder holds the runtime copy.
    ASSERT_EQ(Acad::eOk, base.findFile(found, MAX_PATH, L"\\acdb26.dll"));
    // The name was given with a leading backslash and is still found.
    EXPECT_NE(nullptr, wcsstr(found, L"acdb26.dll"));
    EXPECT_EQ(Acad::eBufferTooSmall, base.findFile(found, 4, L"acdb26.dll"));
    EXPECT_EQ(Acad::eFileNotFound, base.findFile(found, MAX_PATH, L"acismobj25.dbx"));
    // A failed search empties the buffer, so no earlier path is left to be taken for a result.
    EXPECT_EQ(L'\0', found[0]);
    EXPECT_EQ(Acad::eInvalidInput, acdbSetHostApplicationServices(nullptr));
}

} // namespace
