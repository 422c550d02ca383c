// Package files: members written and read back byte-exact, the header's items, the format version
// table, and damaged or unsafe packages refused before any file is written.
#include "PackageTestSupport.h"

#include <MessageCapture.h>
#include <TestSupport.h>
#include <gtest/gtest.h>

using kvtest::TempFolder;
using namespace pkgtest;

namespace {

// The CW2A object lives only to the end of the statement, so its text is copied into a string
// before it goes.
std::string narrowOf(const CString& s)
{
    return std::string(CW2A(s.GetString()));
}

// A package file written from a hand-made header and member streams.
std::wstring writeRaw(const TempFolder& dir, const Header& h, const std::vector<std::string>& streams)
{
    // The streams follow the header directly and in member order. Nothing here compares their
    // number or content with the header, which is what lets the tests pair a sound header with
    // damaged streams.
    std::string bytes = headerBytes(h);
    for (const std::string& s : streams)
        bytes += s;
    std::wstring path = dir / L"made.qvz";
    EXPECT_TRUE(kvtest::writeFileBytes(path, bytes));
    return path;
}

// A hand-made package whose header is sound for these contents.
Header soundHeader(const std::vector<std::wstring>& names, const std::vector<std::string>& contents)
{
    // Names and contents must run in parallel, one content for each name. The digests are taken
    // from the unpacked bytes, one per member, while the checksum is a single value for the
    // header. It is computed here, so a caller that changes the names, key or stamp afterwards has
    // to compute it again.
    Header h;
    h.names = names;
    uint32_t total = 0;
    for (const std::string& c : contents) {
        h.digests.push_back(sha256(c));
        total += static_cast<uint32_t>(c.size());
    }
    h.checksum = checksumOf(h, total);
    return h;
}

} // namespace

TEST(PackageFile, MembersComeBackByteExactWithTheHeaderItems)
{
    TempFolder dir;
    struct Member {
        std::wstring name;
        std::string bytes;
    };
    // The 96000 bytes being two full blocks, a block holds 48000. The 150001 bytes of noise thus
    // make three full blocks and a last one of 6001.
    std::vector<Member> members = {
        {L"notes.txt", "one short line\r\n"},
        {L"table.kvg", textBytes(96000)},       // two full blocks, no empty third one
        {L"noise.bin", noiseBytes(150001, 7)},  // does not shrink: stored raw
        {L"empty.dat", std::string()},
        {L"drawing.dxf", kvtest::readFileBytes(kvtest::samplesFolder() + L"ezdxf\\examples_dxf\\uncommon.dxf")},
    };
    // readFileBytes gives an empty string for a file that is not there, so a missing sample would
    // otherwise pass as a second empty member.
    ASSERT_FALSE(members.back().bytes.empty());
    CreateDirectoryW((dir / L"in").c_str(), nullptr);
    CStringArray paths;
    uint32_t total = 0;
    CiMoxelPackageChecksum sum;
    for (const Member& m : members) {
        std::wstring path = dir / (L"in\\" + m.name);
        ASSERT_TRUE(kvtest::writeFileBytes(path, m.bytes));
        paths.Add(path.c_str());
        sum.AddText(m.name.c_str());
        total += static_cast<uint32_t>(m.bytes.size());
    }
    // After the names come the key, the empty second text and the stamp, then the total, in the
    // same order as in the dialog test's makePackage.
    sum.AddText(CStringA("Secret"));
    sum.AddText(CStringA());
    sum.AddText(CStringA("2026-12-14 22:30:00"));
    sum.AddTotal(total);

    kvtest::MessageCapture capture;
    std::wstring package = dir / L"out.qvz";
    // The startup file is handed over as a full path but is stored by name only, as the check for
    // table.kvg below shows.
    ASSERT_TRUE(WritePackage(package.c_str(), paths, paths[1], "Secret", "", "2026-12-14 22:30:00", sum.Value()));

    PackageRead read;
    ASSERT_TRUE(read.from(package));
    // A fatal check, because the loop below indexes the names that were read by the count of those
    // written.
    ASSERT_EQ(members.size(), static_cast<size_t>(read.names.GetSize()));
    for (size_t i = 0; i < members.size(); ++i)
        EXPECT_EQ(members[i].name, std::wstring(read.names[static_cast<INT_PTR>(i)].GetString()));
    EXPECT_EQ(L"table.kvg", std::wstring(read.startup.GetString()));
    EXPECT_EQ("Secret", std::string(read.key.GetString()));
    EXPECT_TRUE(read.second.IsEmpty());
    EXPECT_EQ("2026-12-14 22:30:00", std::string(read.stamp.GetString()));
    EXPECT_EQ(sum.Value(), read.checksum);
    EXPECT_EQ(total, read.total);

    // The folder comes back with its trailing backslash, so member names are appended to it
    // directly.
    std::wstring out = outFolder(dir);
    ASSERT_TRUE(UnpackPackage(package.c_str(), out.c_str()));
    for (const Member& m : members)
        EXPECT_TRUE(kvtest::readFileBytes(out + m.name) == m.bytes) << narrowOf(m.name.c_str());
    // The count also vouches for empty.dat: reading a missing file gives an empty string too, so
    // the comparison above could not tell that it was never created.
    EXPECT_EQ(members.size(), filesIn(out).size()) << "no temporary file is left";
}

TEST(PackageFile, WithoutKeyOrStartupTheItemsStayEmpty)
{
    TempFolder dir;
    std::wstring member = dir / L"only.txt";
    ASSERT_TRUE(kvtest::writeFileBytes(member, "abc"));
    CStringArray paths;
    paths.Add(member.c_str());
    std::wstring package = dir / L"p.qvz";
    // The checksum is written as given and read back without complaint although 0x1234 was not
    // computed from anything. Comparing it with the contents is left to the Open dialog.
    ASSERT_TRUE(WritePackage(package.c_str(), paths, L"", "", "", "", 0x1234));
    // An item is a code line followed by a value line, so an empty value shows as the code and two
    // line ends. The raw bytes prove that the item is present, which an empty string read back
    // would not.
    std::string bytes = kvtest::readFileBytes(package);
    // The older items stay where older readers look: empty key and second text, no startup.
    EXPECT_NE(std::string::npos, bytes.find("4\r\n\r\n")) << bytes.substr(0, 200);
    EXPECT_NE(std::string::npos, bytes.find("310\r\n\r\n")) << bytes.substr(0, 300);
    EXPECT_NE(std::string::npos, bytes.find("311\r\n\r\n"));
    PackageRead read;
    ASSERT_TRUE(read.from(package));
    EXPECT_EQ(1, read.names.GetSize());
    EXPECT_TRUE(read.startup.IsEmpty());
    EXPECT_TRUE(read.key.IsEmpty());
    EXPECT_EQ(0x1234u, read.checksum);
    EXPECT_EQ(3u, read.total);
}

// The high byte is the major version and the low byte the minor, so 0x0201 is 2.1. Major 0 is a
// beta whatever its minor. Within major 1 the minors 0 and 1 can be read and 2 is newer. 0x0200 is
// newer although its minor is below 1, because minors count only when the majors are equal.
TEST(PackageFile, FormatVersionsCompareMajorThenMinor)
{
    const struct {
        WORD format;
        CiMoxelPackageVersion expected;
    } cases[] = {
        {0x0101, CiMoxelPackageVersion::readable}, {0x0100, CiMoxelPackageVersion::readable},
        {0x0055, CiMoxelPackageVersion::beta},     {0x0000, CiMoxelPackageVersion::beta},
        {0x0102, CiMoxelPackageVersion::newer},    {0x0201, CiMoxelPackageVersion::newer},
        {0x0200, CiMoxelPackageVersion::newer},    {0x0202, CiMoxelPackageVersion::newer},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, PackageVersionCheck(c.format)) << std::hex << c.format;

    // The message names the version that was compared, not the program's.
    const struct {
        WORD format;
        const wchar_t* message;
    } refused[] = {
        {0x0201, L"File is from a newer version (2.1) of Korvane and cannot be read."},
        {0x0102, L"File is from a newer version (1.2) of Korvane and cannot be read."},
        {0x0055, L"File is from a BETA version of Korvane and cannot be read."},
    };
    for (const auto& r : refused) {
        TempFolder dir;
        Header h = soundHeader({L"a.txt"}, {"abc"});
        // Only the format is changed after the header was made sound, so the version is the one
        // reason left for refusing the package.
        h.format = r.format;
        std::wstring package = writeRaw(dir, h, {packedStream("abc")});
        kvtest::MessageCapture capture;
        PackageRead read;
        EXPECT_FALSE(read.from(package));
        EXPECT_TRUE(capture.hasExactly(r.message)) << std::hex << r.format;
    }
}

TEST(PackageFile, MemberNamesThatAreNotPlainFileNamesAreRefused)
{
    // Refused are separators, and any colon, which covers drives, drive-relative paths such as
    // C:a.txt and alternate streams. So are the reserved device names, which Windows reserves with
    // an extension too, and a trailing dot, which Windows drops so that "a." would name the file
    // "a". Leading dots alone do no harm, as "..x" shows.
    const struct {
        const wchar_t* name;
        bool plain;
    } cases[] = {
        {L"drawing.dxf", true}, {L"a b.kvg", true}, {L"..x", true},
        {L"..\\evil.txt", false}, {L"../evil.txt", false}, {L"sub\\a.txt", false}, {L"C:\\Windows\\a.txt", false},
        {L"C:a.txt", false}, {L"\\\\server\\share\\a", false}, {L"..", false}, {L".", false}, {L"", false},
        {L"a.txt:stream", false}, {L"CON", false}, {L"nul.txt", false}, {L"COM1", false}, {L"a.", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.plain, IsPlainMemberName(c.name)) << narrowOf(c.name);

    TempFolder dir;
    std::wstring out = outFolder(dir);
    // The bad name comes second, behind a member with nothing wrong, so the refusal must come
    // before the first member is written.
    Header h = soundHeader({L"ok.txt", L"..\\evil.txt"}, {"fine", "evil"});
    std::wstring package = writeRaw(dir, h, {packedStream("fine"), packedStream("evil")});
    kvtest::MessageCapture capture;
    PackageRead read;
    EXPECT_FALSE(read.from(package));
    EXPECT_TRUE(capture.has(L"is not a plain file name")) << "read";
    // Unpacking checks the names by itself and does not depend on the caller having read the
    // header first.
    EXPECT_FALSE(UnpackPackage(package.c_str(), out.c_str()));
    ASSERT_GE(KvModal::GetCount(), 1);
    EXPECT_NE(-1, KvModal::GetRecord(KvModal::GetCount() - 1).text.Find(L"..\\evil.txt"));
    EXPECT_TRUE(filesIn(out).empty());
    // One level up from the output folder is where the name would have led.
    EXPECT_TRUE(kvtest::readFileBytes(dir / L"evil.txt").empty());
}

// In each case the first member is sound and the damage sits in the second, so a package unpacked
// member by member straight into place would leave first.txt behind.
TEST(PackageFile, DamagedPackagesAreRefusedBeforeAnyFileIsWritten)
{
    const std::string first = textBytes(5000), second = noiseBytes(3000, 3);
    struct Case {
        const char* what;
        std::vector<std::string> streams;
        const wchar_t* message;
    };
    // A raw block keeps its bytes as they are: one changed byte is only seen by the digest.
    std::string changed = rawStream({second});
    // Flips a single bit and keeps the length, so the stream still reads to its end and only the
    // digest comparison can notice.
    changed[100] ^= 0x20;
    std::string truncated = packedStream(second);
    // The last stream loses its final 10 bytes, so the file ends before the member does.
    truncated.resize(truncated.size() - 10);
    // In the second case the 3000 bytes are cut into blocks of 10 and 2990. Joined they equal the
    // original content and the digest would match, so the refusal rests on the block sizes alone:
    // a larger block may not follow a smaller one.
    std::vector<Case> cases = {
        {"changed byte", {packedStream(first), changed}, L"does not match its checksum"},
        {"small block then a larger one", {packedStream(first), rawStream({second.substr(0, 10), second.substr(10)})},
         L"corrupt"},
        {"truncated stream", {packedStream(first), truncated}, L"corrupt"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        std::wstring out = outFolder(dir);
        ASSERT_TRUE(kvtest::writeFileBytes(out + L"keep.txt", "older"));
        Header h = soundHeader({L"first.txt", L"second.bin"}, {first, second});
        std::wstring package = writeRaw(dir, h, c.streams);
        kvtest::MessageCapture capture;
        EXPECT_FALSE(UnpackPackage(package.c_str(), out.c_str())) << c.what;
        ASSERT_GE(KvModal::GetCount(), 1) << c.what;
        EXPECT_NE(-1, KvModal::GetRecord(KvModal::GetCount() - 1).text.Find(c.message)) << c.what;
        // Only the file that was there before may remain, which rules out first.txt as well as any
        // temporary file.
        EXPECT_EQ(std::vector<std::wstring>{L"keep.txt"}, filesIn(out)) << c.what;
    }
}

// Placing the members must be all or nothing. What was replaced has to be kept until the last
// member is in place, so that it can be put back, and a member that was new has to be removed
// again.
TEST(PackageFile, MemberThatCannotTakeItsPlaceUndoesTheMembersPlacedBeforeIt)
{
    // Every member unpacks whole; the last then cannot be put in place, after the first has replaced
    // an older file of its name and the second has taken a new one.
    const struct {
        // NTFS takes at most 255 characters in one name, so 300 fail only when the file is to be
        // created. In the other case the name belongs to the folder made below, which a file
        // cannot replace.
        const char* what;
        std::wstring last;
    } cases[] = {
        {"name longer than the file system takes", std::wstring(300, L'x')},
        {"a folder of that name", L"sub"},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        std::wstring out = outFolder(dir);
        ASSERT_TRUE(kvtest::writeFileBytes(out + L"first.txt", "older"));
        ASSERT_TRUE(CreateDirectoryW((out + L"sub").c_str(), nullptr));
        Header h = soundHeader({L"first.txt", L"new.txt", c.last}, {"newer", "new", "last"});
        std::wstring package = writeRaw(dir, h, {packedStream("newer"), packedStream("new"), packedStream("last")});
        kvtest::MessageCapture capture;
        EXPECT_FALSE(UnpackPackage(package.c_str(), out.c_str())) << c.what;
        // The folder sub is there in both cases and does not appear, since filesIn gives files
        // only. The missing new.txt shows that the second member was taken back.
        EXPECT_EQ(std::vector<std::wstring>{L"first.txt"}, filesIn(out)) << c.what;
        EXPECT_EQ("older", kvtest::readFileBytes(out + L"first.txt")) << c.what;
    }
}

TEST(PackageFile, PackagesOfOlderWritersWithoutDigestsStillUnpack)
{
    TempFolder dir;
    std::wstring out = outFolder(dir);
    Header h = soundHeader({L"a.txt"}, {"older writer"});
    // With no digests in the header there is nothing to hold the contents against, and the member
    // is accepted as it unpacks.
    h.digests.clear();
    std::wstring package = writeRaw(dir, h, {packedStream("older writer")});
    ASSERT_TRUE(UnpackPackage(package.c_str(), out.c_str()));
    EXPECT_EQ("older writer", kvtest::readFileBytes(out + L"a.txt"));
}

TEST(PackageFile, PackageWithoutMembersIsNotReadAndSaysNothing)
{
    TempFolder dir;
    Header h;
    std::wstring package = writeRaw(dir, h, {});
    kvtest::MessageCapture capture;
    PackageRead read;
    EXPECT_FALSE(read.from(package));
    // False is the whole answer for a package without members. This has to be checked before the
    // next calls, whose messages go to the same capture.
    EXPECT_TRUE(kvtest::MessageCapture::messages().empty());
    EXPECT_FALSE(read.from(dir / L"missing.qvz"));
    EXPECT_TRUE(capture.hasPrefix(L"Could not open: "));
    // The extension is right but the content is not, so a package is recognized by what it holds
    // and not by its name.
    ASSERT_TRUE(kvtest::writeFileBytes(dir / L"text.qvz", "2\r\ntxt\r\n5000\r\n"));
    EXPECT_FALSE(read.from(dir / L"text.qvz"));
    EXPECT_TRUE(capture.hasExactly(L"File not recognized as a Package file."));
}

TEST(PackageFile, MemberThatCannotBeOpenedLeavesNoPackage)
{
    TempFolder dir;
    CStringArray paths;
    paths.Add((dir / L"missing.txt").c_str());
    kvtest::MessageCapture capture;
    std::wstring package = dir / L"p.qvz";
    EXPECT_FALSE(WritePackage(package.c_str(), paths, L"", "", "", "", 0));
    ASSERT_GE(KvModal::GetCount(), 1);
    // Find returns 0 only when the text begins with the phrase. No dialog is shown in this test,
    // so record 0 is already the message.
    EXPECT_EQ(0, KvModal::GetRecord(0).text.Find(L"Could not open: "));
    // The member is found missing during writing, and the destination must not be left with a
    // partial package.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(package.c_str()));
}
