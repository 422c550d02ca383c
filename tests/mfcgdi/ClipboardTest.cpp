// The clipboard as the editors use it: Unicode text beside a registered private format, written
// and read back through a window's OpenClipboard; and the OLE data source that a drag carries,
// read through COleDataObject.
#include "kvafx.h"
#include <gtest/gtest.h>
#include <string>

namespace {

HGLOBAL globalOf(const void* bytes, size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, size);
    memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    return block;
}

std::string bytesOf(HGLOBAL block)
{
    std::string bytes(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
    GlobalUnlock(block);
    return bytes;
}

const wchar_t kText[] = L"Grid row\t\x00FC\x00DF \x6C49\x5B57\r\n5000";
const char kPrivate[] = "\x01\x00\x00\x00\x18\x00\x00\x00private-bytes";

TEST(ClipboardTest, UnicodeTextAndPrivateFormatRoundTrip)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, L"clipboard owner", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr));
    const UINT cfPrivate = RegisterClipboardFormatW(L"TextBlock Attributes");
    ASSERT_NE(0u, cfPrivate);

    ASSERT_TRUE(owner.OpenClipboard());
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_NE(nullptr, SetClipboardData(cfPrivate, globalOf(kPrivate, sizeof kPrivate)));
    ASSERT_NE(nullptr, SetClipboardData(CF_UNICODETEXT, globalOf(kText, sizeof kText)));
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(owner.m_hWnd, GetClipboardOwner());

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(cfPrivate));
    // A reader of ANSI text gets the Unicode text converted by the system.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));

    ASSERT_TRUE(owner.OpenClipboard());
    HANDLE text = GetClipboardData(CF_UNICODETEXT);
    HANDLE priv = GetClipboardData(cfPrivate);
    ASSERT_NE(nullptr, text);
    ASSERT_NE(nullptr, priv);
    EXPECT_EQ(std::wstring(kText), std::wstring(static_cast<const wchar_t*>(GlobalLock(text))));
    GlobalUnlock(text);
    EXPECT_EQ(std::string(kPrivate, sizeof kPrivate), bytesOf(priv).substr(0, sizeof kPrivate));
    HANDLE ansi = GetClipboardData(CF_TEXT);
    ASSERT_NE(nullptr, ansi);
    EXPECT_EQ(0, strncmp("Grid row\t", static_cast<const char*>(GlobalLock(ansi)), 9));
    GlobalUnlock(ansi);
    CloseClipboard();
    owner.DestroyWindow();
}

// What a drop target sees of a data source: the offered formats, each read as a copy that the
// reader owns, a format offered again replacing the first block, nothing for a format not offered.
TEST(ClipboardTest, DataSourceOffersCopiesOfItsBlocks)
{
    const CLIPFORMAT cfPrivate = (CLIPFORMAT)RegisterClipboardFormatW(L"TextBlock Attributes");
    COleDataSource source;
    source.CacheGlobalData(CF_UNICODETEXT, globalOf(L"first", sizeof L"first"));
    source.CacheGlobalData(CF_UNICODETEXT, globalOf(kText, sizeof kText));
    source.CacheGlobalData(cfPrivate, globalOf(kPrivate, sizeof kPrivate));

    COleDataObject data;
    source.GetDataObject()->AddRef();
    data.Attach(source.GetDataObject());
    EXPECT_TRUE(data.IsDataAvailable(CF_UNICODETEXT));
    EXPECT_TRUE(data.IsDataAvailable(cfPrivate));
    EXPECT_FALSE(data.IsDataAvailable(CF_TEXT));
    EXPECT_EQ(nullptr, data.GetGlobalData(CF_TEXT));

    HGLOBAL copy = data.GetGlobalData(CF_UNICODETEXT);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(std::wstring(kText), std::wstring(static_cast<const wchar_t*>(GlobalLock(copy))));
    static_cast<wchar_t*>(GlobalLock(copy))[0] = L'X'; // the reader's own block
    GlobalUnlock(copy);
    GlobalUnlock(copy);
    GlobalFree(copy);
    HGLOBAL again = data.GetGlobalData(CF_UNICODETEXT);
    EXPECT_EQ(std::wstring(kText), std::wstring(static_cast<const wchar_t*>(GlobalLock(again))));
    GlobalUnlock(again);
    GlobalFree(again);

    std::vector<CLIPFORMAT> formats;
    FORMATETC format;
    data.BeginEnumFormats();
    while (data.GetNextFormat(&format)) formats.push_back(format.cfFormat);
    EXPECT_EQ((std::vector<CLIPFORMAT>{CF_UNICODETEXT, cfPrivate}), formats);

    source.Empty();
    EXPECT_FALSE(data.IsDataAvailable(CF_UNICODETEXT));
}

} // namespace
