// The safe-save file over real files: saves through a mirror that replaces the target in one step,
// saves cut off at every step, new files, and the archive protocol's plain header and packed
// blocks read back byte for byte.
#include <gtest/gtest.h>
#include "CiCompress.h"
#include "CiCompressMirrorFile.h"
#include "FolderNames.h"
#include "TestSupport.h"

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

using kvtest::readFileBytes;
using kvtest::TempFolder;
using kvtest::writeFileBytes;

namespace {

constexpr UINT kSave = CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive;
constexpr UINT kLoad = CFile::modeRead | CFile::shareDenyWrite;

std::string randomText(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, 0);
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

std::string dxfText()
{
    std::string s = readFileBytes(kvtest::samplesFolder() + L"ezdxf\\integration_tests\\data\\recover01.dxf");
    EXPECT_FALSE(s.empty()) << "sample missing";
    return s;
}

std::vector<std::wstring> namesIn(const TempFolder& folder)
{
    return kvtest::namesInFolder(folder.path(), true);
}

// How far a save gets before it stops.
enum class Stop {
    Opened,        // the mirror is open, nothing written
    HeaderWritten, // the plain header is out
    HalfWritten,   // blocks written, the last one still buffered
    Flushed,       // every block out, not closed
    None,          // closed
};

// The grid document's save: header plain, then the body packed in blocks of word KB (word 0:
// all plain), written in the archive's 4,096-byte pieces. Until `stop`; then Abort or just drop.
std::unique_ptr<CiCompressMirrorFile> save(const std::wstring& path, UINT word, const std::string& header,
    const std::string& body, Stop stop = Stop::None, bool abort = false)
{
    auto f = std::make_unique<CiCompressMirrorFile>(static_cast<uint16_t>(word * 1024));
    EXPECT_TRUE(f->Open(path.c_str(), kSave));
    EXPECT_TRUE(f->m_bSaving);
    auto finish = [&]() {
        if (abort)
            f->Abort();
        return std::move(f);
    };
    if (stop == Stop::Opened)
        return finish();
    f->Write(header.data(), static_cast<UINT>(header.size()));
    if (word) {
        f->Flush();
        f->SetCompression(true, word);
    }
    if (stop == Stop::HeaderWritten)
        return finish();
    const size_t half = body.size() / 2;
    for (size_t at = 0; at < body.size(); at += 4096) {
        if (stop == Stop::HalfWritten && at >= half)
            return finish();
        f->Write(body.data() + at, static_cast<UINT>(std::min<size_t>(4096, body.size() - at)));
    }
    f->Flush();
    if (stop == Stop::Flushed)
        return finish();
    f->Close();
    return f;
}

// The grid document's load: the archive reads ahead 4,096 bytes and keeps the header; before packed
// data it gives the rest back by seeking and this object gives back its own read-ahead on Flush.
// The body is then read in pieces of `piece` bytes until the file answers 0.
std::string load(const std::wstring& path, UINT word, size_t headerSize, std::string* header, UINT piece = 4096)
{
    CiCompressMirrorFile f(60 * 1024);
    EXPECT_TRUE(f.Open(path.c_str(), kLoad));
    EXPECT_FALSE(f.m_bSaving);
    std::string ahead(4096, 0);
    const UINT got = f.Read(ahead.data(), 4096);
    EXPECT_GE(got, headerSize);
    *header = ahead.substr(0, headerSize);
    std::string body;
    if (word) {
        f.Seek(-static_cast<LONGLONG>(got - headerSize), CFile::current);
        f.Flush();
        f.SetCompression(true, word);
    } else {
        body = ahead.substr(headerSize, got - headerSize); // a plain archive reads on from its buffer
    }
    std::string buffer(piece, 0);
    for (UINT n; (n = f.Read(buffer.data(), piece)) > 0;)
        body.append(buffer.data(), n);
    f.Close();
    return body;
}

TEST(SafeSave, ArchivesRoundTrip)
{
    const std::string header = "KVG header\r\n";
    const std::string dxf = dxfText();
    const struct {
        const char* name;
        UINT word;
        std::string body;
    } cases[] = {
        {"DXF text, 60 KB blocks", 60, dxf},
        {"DXF text, plain", 0, dxf},
        {"DXF text, 4 KB blocks", 4, dxf},
        {"random, 60 KB blocks", 60, randomText(200000, 5)},
        {"two whole blocks", 60, std::string(2 * 61440, 'z')},
        {"empty body", 60, std::string()},
        {"last block too small to shrink", 60, std::string(61440, 'a') + "xyz"},
    };
    TempFolder dir;
    const std::wstring path = dir / L"grid.kvg";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        save(path, c.word, header, c.body);
        const std::string stored = readFileBytes(path);
        if (c.word == 0) {
            EXPECT_EQ(stored, header + c.body) << "plain saves store the archive's bytes";
        } else {
            ASSERT_EQ(stored.compare(0, header.size(), header), 0);
            if (c.body.size() % (c.word * 1024) == 0) {
                EXPECT_EQ(stored.substr(stored.size() - 4), std::string(4, '\0')) << "an empty last block";
            }
        }
        for (UINT piece : {4096u, 1000u, 7u}) {
            std::string readHeader;
            const std::string body = load(path, c.word, header.size(), &readHeader, piece);
            EXPECT_TRUE(body == c.body) << "piece " << piece << ": " << body.size() << " of " << c.body.size()
                                        << " bytes, first difference at "
                                        << std::mismatch(body.begin(), body.end(), c.body.begin(), c.body.end()).first - body.begin();
            EXPECT_EQ(readHeader, header);
        }
    }
    EXPECT_EQ(namesIn(dir), std::vector<std::wstring>{L"grid.kvg"});
}

TEST(SafeSave, SaveOverAFileGoesThroughAMirror)
{
    TempFolder dir;
    const std::wstring path = dir / L"grid.kvg";
    const std::string old = "old contents";
    ASSERT_TRUE(writeFileBytes(path, old));

    CiCompressMirrorFile f(60 * 1024);
    ASSERT_TRUE(f.Open(path.c_str(), kSave));
    const std::wstring mirror = f.m_strMirror.GetString();
    ASSERT_EQ(mirror.compare(0, dir.path().size(), dir.path()), 0) << "beside the target";
    const std::wstring name = mirror.substr(dir.path().size());
    EXPECT_EQ(name.substr(0, 3), L"MFC");
    EXPECT_EQ(name.substr(name.size() - 4), L".tmp");
    EXPECT_EQ(name.find_first_not_of(L"0123456789ABCDEF", 3), name.size() - 4);
    EXPECT_STREQ(f.GetFilePath(), path.c_str()) << "the file path names the target";

    const std::string body = dxfText();
    f.Write("head", 4);
    f.Flush();
    f.SetCompression(true, 60);
    f.Write(body.data(), static_cast<UINT>(body.size()));
    f.Flush();
    EXPECT_EQ(readFileBytes(path), old) << "the target is never written in place";
    f.Close();
    EXPECT_EQ(namesIn(dir), std::vector<std::wstring>{L"grid.kvg"});
    std::string header;
    EXPECT_TRUE(load(path, 60, 4, &header) == body);
    EXPECT_EQ(header, "head");


    EXPECT_THROW(f.SetFilePath(nullptr), CInvalidArgException*);
}

TEST(SafeSave, CutOffSavesLeaveTheOldFile)
{
    const std::string old = dxfText();
    const std::string body = randomText(150000, 9);
    const struct {
        const char* name;
        Stop stop;
        bool abort;
        bool mirrorStays; // a save that was never closed nor aborted leaves its mirror, as a crash does
    } cases[] = {
        {"dropped after open", Stop::Opened, false, true},
        {"dropped after the header", Stop::HeaderWritten, false, true},
        {"dropped half written", Stop::HalfWritten, false, true},
        {"dropped before the replace", Stop::Flushed, false, true},
        {"aborted after open", Stop::Opened, true, false},
        {"aborted half written", Stop::HalfWritten, true, false},
        {"aborted before the replace", Stop::Flushed, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::wstring path = dir / L"grid.kvg";
        ASSERT_TRUE(writeFileBytes(path, old));
        std::wstring mirror;
        {
            auto f = save(path, 60, "head", body, c.stop, c.abort);
            mirror = f->m_strMirror.GetString();
            EXPECT_EQ(mirror.empty(), c.abort);
        }
        EXPECT_TRUE(readFileBytes(path) == old);
        EXPECT_EQ(namesIn(dir).size(), c.mirrorStays ? 2u : 1u);
    }

    // The replace fails (another program holds the target without sharing it for deletion): Close
    // throws, the target keeps its old contents and the mirror is gone.
    TempFolder dir;
    const std::wstring path = dir / L"grid.kvg";
    ASSERT_TRUE(writeFileBytes(path, old));
    auto f = save(path, 60, "head", body, Stop::Flushed);
    HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    CFileException* error = nullptr;
    try {
        f->Close();
    } catch (CFileException* e) {
        error = e;
    }
    CloseHandle(holder);
    ASSERT_NE(error, nullptr) << "a failed replace reaches the save";
    EXPECT_STREQ(error->m_strFileName, path.c_str());
    error->Delete();
    EXPECT_TRUE(readFileBytes(path) == old);
    EXPECT_EQ(namesIn(dir), std::vector<std::wstring>{L"grid.kvg"});
}

TEST(SafeSave, NewFilesAreWrittenDirectly)
{
    TempFolder dir;
    const std::wstring path = dir / L"new.kvg";
    const std::string body = dxfText();
    auto f = save(path, 60, "head", body, Stop::Flushed);
    EXPECT_TRUE(f->m_strMirror.IsEmpty());
    EXPECT_EQ(namesIn(dir), std::vector<std::wstring>{L"new.kvg"});
    f->Close();
    std::string header;
    EXPECT_TRUE(load(path, 60, 4, &header) == body);

    // Opened for reading, or without create, nothing goes through a mirror.
    CiCompressMirrorFile r(4096);
    ASSERT_TRUE(r.Open(path.c_str(), kLoad));
    EXPECT_TRUE(r.m_strMirror.IsEmpty());
    r.Close();
}

TEST(SafeSave, FileLargerThanTheFreeSpaceStillGetsAMirror)
{
    // A sparse target that claims more than the volume's free space: the save still goes through
    // a mirror and the target is replaced whole.
    TempFolder dir;
    const std::wstring path = dir / L"huge.kvg";
    ULARGE_INTEGER freeBytes = {};
    ASSERT_TRUE(GetDiskFreeSpaceExW(dir.path().c_str(), &freeBytes, nullptr, nullptr));
    {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        LARGE_INTEGER size;
        size.QuadPart = static_cast<LONGLONG>(freeBytes.QuadPart + 4096);
        ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(h));
        CloseHandle(h);
    }
    auto f = save(path, 60, "head", "small body", Stop::Flushed);
    EXPECT_FALSE(f->m_strMirror.IsEmpty());
    f->Close();
    std::string header;
    EXPECT_EQ(load(path, 60, 4, &header), "small body");
}

TEST(SafeSave, BlocksNeverPassTheCompressorLimit)
{
    // 63 KB blocks fed in pieces that are not whole 4,096-byte pieces: every block is cut at the
    // block size, stored raw when it does not shrink, and reads back.
    TempFolder dir;
    const std::wstring path = dir / L"odd.kvg";
    const std::string body = randomText(300000, 4);
    {
        CiCompressMirrorFile f(0);
        ASSERT_TRUE(f.Open(path.c_str(), kSave));
        f.Flush();
        f.SetCompression(true, 63);
        for (size_t at = 0; at < body.size(); at += 4000)
            f.WriteBuffered(body.data() + at, static_cast<UINT>(std::min<size_t>(4000, body.size() - at)));
        f.Flush();
        f.Close();
    }
    const std::string stored = readFileBytes(path);
    std::vector<unsigned> raws;
    for (size_t at = 0; at + 4 <= stored.size();) {
        const auto u16 = [&](size_t i) { return static_cast<uint8_t>(stored[i]) | (static_cast<uint8_t>(stored[i + 1]) << 8); };
        raws.push_back(static_cast<unsigned>(u16(at)));
        at += 4 + static_cast<unsigned>(u16(at + 2));
    }
    const unsigned block = 63 * 1024;
    EXPECT_EQ(raws, (std::vector<unsigned>{block, block, block, block, static_cast<unsigned>(body.size() - 4 * block)}));

    CiCompressMirrorFile f(block);
    ASSERT_TRUE(f.Open(path.c_str(), kLoad));
    f.SetCompression(true, 63);
    std::string back(body.size() + 10, 0);
    size_t got = 0;
    for (UINT n; (n = f.Read(back.data() + got, 4096)) > 0;)
        got += n;
    back.resize(got);
    EXPECT_TRUE(back == body);
}

TEST(SafeSave, BlocksPackedInOrderAsOnOneThread)
{
    // Enough blocks to keep every packing thread busy: each stored block is the single-threaded
    // packer's answer for the same bytes, in the order of the body.
    std::string body;
    for (unsigned i = 0; body.size() < 20 * 61440; ++i)
        body += i % 4 == 3 ? randomText(30000, i) : dxfText();
    TempFolder dir;
    const std::wstring path = dir / L"many.kvg";
    save(path, 60, "head", body);
    const std::string stored = readFileBytes(path);
    std::vector<uint16_t> work(65500 / 2);
    std::vector<uint8_t> packed(61440 + kvzSlack);
    size_t at = 4, consumed = 0;
    for (; consumed < body.size(); consumed += 61440) {
        const auto n = static_cast<unsigned>(std::min<size_t>(61440, body.size() - consumed));
        const auto* raw = reinterpret_cast<const uint8_t*>(body.data() + consumed);
        unsigned r = PackBlock(3, packed.data(), n, raw, n, reinterpret_cast<uint8_t*>(work.data()), 65500);
        const std::string expected = r >= n ? std::string(body, consumed, n)
                                            : std::string(reinterpret_cast<const char*>(packed.data()), r);
        r = std::min(r, n);
        const char sizes[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(r), static_cast<char>(r >> 8)};
        ASSERT_EQ(stored.compare(at, 4, sizes, 4), 0) << "sizes of the block at " << consumed;
        ASSERT_EQ(stored.compare(at + 4, r, expected), 0) << "bytes of the block at " << consumed;
        at += 4 + r;
    }
    EXPECT_EQ(stored.size(), at + (body.size() % 61440 == 0 ? 4 : 0));
}

TEST(SafeSave, CorruptBlockReadsAsEnd)
{
    TempFolder dir;
    const std::wstring path = dir / L"bad.kvg";
    save(path, 60, "head", dxfText());
    std::string stored = readFileBytes(path);
    for (size_t i = 12; i < 40; ++i)
        stored[i] = static_cast<char>(0xFF);
    ASSERT_TRUE(writeFileBytes(path, stored));
    CiCompressMirrorFile f(60 * 1024);
    ASSERT_TRUE(f.Open(path.c_str(), kLoad));
    char head[4];
    ASSERT_EQ(f.Read(head, 4), 4u);
    f.Flush();
    f.SetCompression(true, 60);
    char buffer[4096];
    EXPECT_EQ(f.Read(buffer, sizeof buffer), 0u);
    f.Close();
}

// Blocks after the one being read are unpacked ahead: a damaged or cut block further on still ends
// the data only where it stands, after every whole block before it.
TEST(SafeSave, DamageAfterWholeBlocksEndsTheDataThere)
{
    std::string body;
    while (body.size() < 5 * 61440)
        body += dxfText();
    TempFolder dir;
    const std::wstring path = dir / L"later.kvg";
    save(path, 60, "head", body);
    const std::string stored = readFileBytes(path);
    // The third block's place in the file, from the sizes before it.
    size_t third = 4;
    for (int i = 0; i < 2; ++i)
        third += 4 + (static_cast<uint8_t>(stored[third + 2]) | static_cast<uint8_t>(stored[third + 3]) << 8);
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string damaged = stored;
    for (size_t i = third + 8; i < third + 40; ++i)
        damaged[i] = static_cast<char>(0xFF);
    const Case cases[] = {{"damaged", damaged}, {"cut", stored.substr(0, third + 100)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFileBytes(path, c.bytes));
        std::string header;
        const std::string back = load(path, 60, 4, &header, 1024);
        EXPECT_EQ(header, "head");
        EXPECT_EQ(back, body.substr(0, 2 * 61440));
    }
}

} // namespace
