// Input points far outside any screen, as a broken driver or a hand-edited
// recording could give, handed straight to the controller in every mode
// whose geometry differs. The test build stops at the first overflow.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "controller_fixture.h"
#include "core/zucoordinate.h"

namespace {

struct Mode {
    const char* name;
    std::function<void(CanvasController&)> enter;
};

const Mode kModes[] = {
    {"pencil", [](CanvasController&) {}},
    {"zoomed_in", [](CanvasController& c) { c.setZoom(3, 160, 240); }},
    {"zoomed_out", [](CanvasController& c) { c.setZoom(-4, 160, 240); }},
    {"shift", [](CanvasController& c) {
         c.setZoom(1, 160, 240);
         c.set_shift_mode();
     }},
    {"layer_shift", [](CanvasController& c) { c.set_layer_shift_mode(); }},
    {"loupe_panel", [](CanvasController& c) { c.set_loupe_panel(); }},
    {"color_pick", [](CanvasController& c) {
         interaction::State st = c.interaction();
         st.pick = true;
         c.setInteractionForTesting(st);
     }},
    {"select", [](CanvasController& c) { c.set_select_mode(); }},
};

// Each pair is a far value and one far the other way, so moves cross the
// whole int range (the widest difference an int can hold twice over).
const struct Far {
    int a, b;
} kFar[] = {
    {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}, {INT_MAX - 1, -INT_MAX},
    {1 << 24, -(1 << 24)}, {kZuCoordinateLimit + 1, 0},
};

void run(Screen& s, int a, int b)
{
    s.press(160, 240);
    s.move(a, a);
    s.move(a, b);
    s.move(b, a);
    s.move(160, 240);
    s.release(a, a);
    s.press(a, b);
    s.move(b, b);
    s.move(170, 250);
    s.release(b, a);
}

class FarPoints : public ::testing::TestWithParam<Mode> {};

// A point beyond the limit acts exactly as the point at the limit.
TEST_P(FarPoints, ActAsThePointAtTheLimit)
{
    for (const Far& f : kFar) {
        SCOPED_TRACE(std::to_string(f.a) + ", " + std::to_string(f.b));
        Screen far(320, 480), limit(320, 480);
        GetParam().enter(*far.c);
        GetParam().enter(*limit.c);
        run(far, f.a, f.b);
        run(limit, zuClampCoordinate(f.a), zuClampCoordinate(f.b));
        EXPECT_EQ(firstDifference(pixels(far.currentLayer()), pixels(limit.currentLayer()), 320), "");
        EXPECT_EQ(firstDifference(far.shown(), limit.shown(), 320), "") << "the screen";
        EXPECT_EQ(far.c->zoom, limit.c->zoom);
        EXPECT_EQ(far.c->shift_x, limit.c->shift_x);
        EXPECT_EQ(far.c->shift_y, limit.c->shift_y);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FarPoints, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

// A far point is a jump: no line is drawn across the canvas towards it
// (only, as for any point off the canvas, the last stretch at its edge).
TEST(FarPoints, DrawNoLineAcrossTheCanvas)
{
    Screen tap(320, 480);
    tap.press(160, 240);
    tap.release(160, 240);
    const std::vector<uint16_t> want = pixels(tap.currentLayer());
    for (const Far& f : kFar) {
        SCOPED_TRACE(std::to_string(f.a) + ", " + std::to_string(f.b));
        Screen s(320, 480);
        s.press(160, 240);
        s.move(f.a, f.a);
        s.move(f.b, f.b);
        s.move(160, 240);
        s.release(160, 240);
        const std::vector<uint16_t> got = pixels(s.currentLayer());
        for (int y = 8; y < 480 - 8; ++y)
            for (int x = 8; x < 320 - 8; ++x)
                ASSERT_EQ(got[size_t(y) * 320 + size_t(x)], want[size_t(y) * 320 + size_t(x)])
                    << "at (" << x << ", " << y << ")";
    }
}

// The zoom and shift entry points take numbers worked out by the touch view.
TEST(FarPoints, ZoomAndShiftStayWithinTheirRanges)
{
    Screen s(320, 480);
    s.c->setZoom(INT_MAX, INT_MAX, INT_MIN);
    EXPECT_EQ(s.c->zoom, 3);
    s.c->setShift(INT_MAX, INT_MIN);
    EXPECT_GT(s.c->shift_x, 0);
    EXPECT_LT(s.c->shift_y, 1);
    s.c->setZoom(INT_MIN, INT_MIN, INT_MAX);
    EXPECT_EQ(s.c->zoom, 0) << "zooming out from a zoomed-in view stops at the whole picture";
    s.c->setZoom(INT_MIN, 0, 0);
    EXPECT_EQ(s.c->zoom, -4);
}

} // namespace
