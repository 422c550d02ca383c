// A write sees the four write settings zeroed unless they are kept, and the drawing has its own
// values again afterwards, also when the write throws.
#include <gtest/gtest.h>
#include <stdexcept>
#include "DrawingWrite.h"

namespace {

// Holds the four settings in plain fields behind the getters and setters a drawing offers, so each
// case can compare what the callback saw with what is left afterwards. The four defaults are
// non-zero and all different, so a value left at zero or put back into the wrong field shows.
struct FakeDrawing {
    short proxy = 1;
    unsigned char index = 2, order = 127, thumbnail = 15;
    short saveproxygraphics() const { return proxy; }
    unsigned char indexctl() const { return index; }
    unsigned char drawOrderCtl() const { return order; }
    unsigned char updateThumbnail() const { return thumbnail; }
    Acad::ErrorStatus setSaveproxygraphics(short v) { proxy = v; return Acad::eOk; }
    Acad::ErrorStatus setIndexctl(unsigned char v) { index = v; return Acad::eOk; }
    Acad::ErrorStatus setDrawOrderCtl(unsigned char v) { order = v; return Acad::eOk; }
    Acad::ErrorStatus setUpdateThumbnail(unsigned char v) { thumbnail = v; return Acad::eOk; }
    // One number tells both states apart: the defaults give 1 + 2 + 127 + 15 = 145, the zeroed
    // settings 0.
    int sum() const { return proxy + index + order + thumbnail; }
};

TEST(WriteSettings, ZeroedForTheWriteUnlessKeptAndRestoredAfterAThrow)
{
    struct Case {
        bool keep;
        bool throws;
        // What the callback returns; a throwing case never gets that far, so its eOk is not the
        // expected status.
        Acad::ErrorStatus answer;
        int sumDuringWrite;
        Acad::ErrorStatus expected;
    } cases[] = {
        {false, false, Acad::eOk, 0, Acad::eOk},
        {false, false, Acad::eFileAccessErr, 0, Acad::eFileAccessErr},
        {false, true, Acad::eOk, 0, Acad::eNoInputFiler},
        {true, false, Acad::eOk, 145, Acad::eOk},
        {true, true, Acad::eOk, 145, Acad::eNoInputFiler},
    };
    for (const Case& c : cases) {
        FakeDrawing drawing;
        // No case expects -1, so a callback that is never run fails the comparison.
        int seen = -1;
        Acad::ErrorStatus status = kvdbx::writeDrawing(drawing, c.keep, [&](FakeDrawing& d) {
            seen = d.sum();
            if (c.throws)
                throw std::runtime_error("write fault");
            return c.answer;
        });
        EXPECT_EQ(seen, c.sumDuringWrite) << c.keep << c.throws;
        EXPECT_EQ(status, c.expected) << c.keep << c.throws;
        EXPECT_EQ(drawing.proxy, 1);
        EXPECT_EQ(drawing.index, 2);
        EXPECT_EQ(drawing.order, 127);
        EXPECT_EQ(drawing.thumbnail, 15);
    }
}

} // namespace
