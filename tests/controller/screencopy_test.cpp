// The picture as the screen shows it at every zoom level, checked pixel by
// pixel against a plain reference of the mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "controller_fixture.h"

namespace {

constexpr uint16_t kUncovered = 0x8420;

int wrap(int v, int n)
{
    return ((v % n) + n) % n;
}

// A composite whose every pixel differs from its neighbours, bit 0 clear.
void paintPattern(SketchPainter& comp)
{
    for (int y = 0; y < comp.height; ++y)
        for (int x = 0; x < comp.width; ++x)
            comp.buf[size_t(y) * size_t(comp.width) + size_t(x)] =
                uint16_t((((x * 7 + y * 3) & 31) << 11) | (((x * 5 + y * 11) & 31) << 6) | (((x ^ y) & 31) << 1));
}

// What screen pixel (x, y) must show.
uint16_t expected(const SketchPainter& comp, int z, int sx, int sy, int x, int y)
{
    const int cw = comp.width, ch = comp.height;
    auto at = [&](int cx, int cy) { return comp.buf[size_t(cy) * size_t(cw) + size_t(cx)]; };
    if (z == 0) {
        if (x >= cw || y >= ch)
            return kUncovered;
        return at(wrap(x + (sx & ~1), cw), wrap(y + sy, ch));
    }
    if (z > 0) {
        int cx = x / (1 << z) + sx, cy = y / (1 << z) + sy;
        if (cx < 0 || cy < 0 || cx >= cw || cy >= ch)
            return (x % 2 == 0) ? 0xFFFF : 0x0000;
        return at(cx, cy);
    }
    int k = 1 << -z;
    if (x > (cw - 1) / k || y > (ch - 1) / k)
        return kUncovered;
    int bx = wrap(k * x + (sx - wrap(sx, 2 * k)), cw);
    int by = wrap(k * y + (sy - wrap(sy, k)), ch);
    unsigned r = 0, g = 0, b = 0;
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
            uint16_t p = at(wrap(bx + i, cw), wrap(by + j, ch));
            r += (p >> 11) & 31;
            g += (p >> 6) & 31;
            b += (p >> 1) & 31;
        }
    unsigned n = unsigned(k * k);
    return uint16_t((r / n) << 11 | (g / n) << 6 | (b / n) << 1);
}

struct CopyCase {
    int zoom;
    int sx, sy;
    bool shift_mode;
};

std::string describe(const CopyCase& k)
{
    return "zoom " + std::to_string(k.zoom) + " origin (" + std::to_string(k.sx) + ", " + std::to_string(k.sy) +
           ")" + (k.shift_mode ? " shift mode" : "");
}

void checkWholeScreen(Screen& s, const CopyCase& k)
{
    s.c->tools_mode = 0;
    s.c->zoom = k.zoom;
    s.c->shift_x = k.sx;
    s.c->shift_y = k.sy;
    interaction::State moving;
    if (k.shift_mode)
        moving.picture_move = interaction::PictureMove::Picture;
    s.c->setInteractionForTesting(moving);
    SketchPainter& comp = s.stack();
    paintPattern(comp);
    const std::vector<uint16_t> screen = s.shown();
    const int W = s.c->view_width, H = s.c->view_height;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint16_t want = expected(comp, k.zoom, k.sx, k.sy, x, y);
            uint16_t got = screen[size_t(y) * size_t(W) + size_t(x)];
            ASSERT_EQ(got, want) << describe(k) << " at (" << x << ", " << y << ")";
        }
}

std::vector<CopyCase> allCases()
{
    std::vector<CopyCase> cases;
    for (int z = -4; z <= 3; ++z) {
        cases.push_back({z, 0, 0, false});
        if (z > 0) {
            cases.push_back({z, 37, 55, false});
            cases.push_back({z, -150, -300, false});  // canvas pushed right and down
        } else {
            cases.push_back({z, 320 - 7, 13, true});  // a pending picture shift
            cases.push_back({z, 101, 477, true});
        }
    }
    return cases;
}

class ScreenCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(ScreenCopy, MatchesTheReferenceOnTheWholeScreen)
{
    Screen s(320, 480);
    checkWholeScreen(s, GetParam());
}

// A screen whose size is not a multiple of 8 (the last magnified cells are cut)
// and canvases of another size than the screen must stay inside both buffers.
TEST_P(ScreenCopy, StaysInsideBothBuffersWhenSizesDiffer)
{
    const CopyCase& k = GetParam();
    {
        Screen s(324, 490);
        checkWholeScreen(s, k);
    }
    for (ZuPair canvas : {ZuPair(256, 400), ZuPair(352, 512)}) {
        Screen s(320, 480);
        s.stack().setSize(canvas.x, canvas.y, 0);
        CopyCase c = k;
        if (c.shift_mode) {
            c.sx %= canvas.x;
            c.sy %= canvas.y;
        }
        checkWholeScreen(s, c);
    }
}

INSTANTIATE_TEST_SUITE_P(AllZooms, ScreenCopy, ::testing::ValuesIn(allCases()));

// The screen is composed a band or a rectangle at a time: any rectangle,
// odd edges and single pixels included, holds what the whole screen does
// there, at every zoom, over the panels and the loupe panel too.
TEST(ScreenCopyRect, AnyRectangleMatchesTheWholeScreen)
{
    const ZuRect rects[] = {ZuRect(11, 20, 5, 3), ZuRect(0, 0, 1, 1), ZuRect(319, 479, 1, 1), ZuRect(7, 0, 301, 480),
                            ZuRect(155, 59, 9, 5), ZuRect(160, 299, 160, 3), ZuRect(313, 101, 7, 200)};
    for (int z = -4; z <= 3; ++z) {
        SCOPED_TRACE("zoom " + std::to_string(z));
        Screen s(320, 480);
        s.c->zoom = z;
        s.c->shift_x = z > 0 ? 37 : 0;
        s.c->shift_y = z > 0 ? 55 : 0;
        paintPattern(s.stack());
        if (z == 1)
            s.dragZoomTo(ZuPair(100, 300));  // the loupe panel under the tool panel
        const std::vector<uint16_t> whole = s.shown();
        for (const ZuRect& r : rects) {
            std::vector<uint16_t> part(size_t(r.w) * size_t(r.h) + 1, 0x1234);
            ASSERT_EQ(s.view.composeScreen(r, part.data(), size_t(r.w)), r);
            EXPECT_EQ(part.back(), 0x1234) << "written past the rectangle";
            for (int y = 0; y < r.h; ++y)
                for (int x = 0; x < r.w; ++x)
                    ASSERT_EQ(part[size_t(y) * size_t(r.w) + size_t(x)], whole[size_t(r.y + y) * 320 + size_t(r.x + x)])
                        << "(" << r.x + x << ", " << r.y + y << ") in " << r.x << "," << r.y << " " << r.w << "x" << r.h;
        }
    }
}

// The view is made before its controller and goes after it: once the
// controller is gone there is nothing to compose from.
TEST(ScreenCopyRect, AViewOutlivingItsControllerShowsNothing)
{
    Screen s(64, 48);
    ASSERT_TRUE(s.view.hasScreen());
    s.controller.reset();
    EXPECT_FALSE(s.view.hasScreen());
    EXPECT_TRUE(s.view.screenPixels().empty());
    EXPECT_EQ(s.view.getColorAtX(1, 1), ZuColor(255, 255, 255));
}

TEST(ScreenCopyRect, UniformColorsSurviveEveryReduction)
{
    for (ZuColor c : {ZuColor(255, 255, 255), ZuColor(128, 0, 0)}) {
        Screen s(320, 480);
        s.c->tools_mode = 0;
        uint16_t px = SketchPainter::pack_color(c);
        std::fill(s.stack().buf, s.stack().buf + 320 * 480, px);
        for (int z = -4; z < 0; ++z) {
            s.c->zoom = z;
            EXPECT_EQ(s.view.getColorAtX(0, 0), SketchPainter::unpack_color(px)) << "zoom " << z;
        }
    }
}

TEST(Geometry, ScreenAndCanvasPointsMapBothWays)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    c.zoom = 2;
    c.shift_x = 10;
    c.shift_y = 20;
    int x = 9, y = 9;
    c.convert_geometry(&x, &y);
    EXPECT_EQ(ZuPair(x, y), ZuPair(12, 22));
    c.disconvert_geometry(&x, &y);
    EXPECT_EQ(ZuPair(x, y), ZuPair(8, 8));
    c.zoom = -2;
    c.shift_x = c.shift_y = 0;
    x = 3, y = 5;
    c.convert_geometry(&x, &y);
    EXPECT_EQ(ZuPair(x, y), ZuPair(12, 20));
}

TEST(Geometry, ZoomStepsStopAtTheirLimits)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    for (int i = 0; i < 5; ++i)
        c.set_unzoom();
    EXPECT_EQ(c.zoom, -4);
    c.zoom = -3;
    c.set_zoom(100, 100);
    EXPECT_EQ(c.zoom, 0);
    EXPECT_EQ(ZuPair(c.shift_x, c.shift_y), ZuPair(0, 0));
    c.zoom = 3;
    c.set_zoom(100, 100);
    EXPECT_EQ(c.zoom, 3);
    EXPECT_EQ(ZuPair(c.shift_x, c.shift_y), ZuPair(100 - (320 >> 4), 100 - (480 >> 4)));

    struct {
        int from, steps, to;
    } pinches[] = {{0, 10, 3}, {2, -10, 0}, {0, -10, -4}};
    for (auto& p : pinches) {
        c.zoom = p.from;
        c.setZoom(p.steps, 160, 240);
        EXPECT_EQ(c.zoom, p.to) << p.from << " by " << p.steps;
    }
    c.zoom = 0;
    c.setShift(30, 40);
    EXPECT_EQ(ZuPair(c.shift_x, c.shift_y), ZuPair(0, 0));
}

TEST(Geometry, ZoomTextAppearsOnceThePanelsAreLaidOut)
{
    Screen s(320, 480);
    interaction::State armed;
    armed.zoom_tap = true;
    s.c->setInteractionForTesting(armed);
    s.press(100, 300);
    s.release(100, 300);
    EXPECT_EQ(s.c->zoom, 1);
    EXPECT_EQ(s.info(), "zoom in");
}

TEST(ShiftMode, DragMovesThePictureAndLeavingCommitsIt)
{
    Screen s(320, 480);
    s.stroke({{50, 200}, {51, 200}});
    std::vector<uint16_t> before = pixels(s.currentLayer());
    s.c->set_shift_mode();
    s.press(100, 300);
    EXPECT_EQ(pixels(s.currentLayer()), before) << "a press in shift mode draws nothing";
    s.move(107, 300);
    s.release(107, 300);
    EXPECT_EQ(s.c->shift_x, 320 - 7);
    // The preview moves in whole pairs: 8 pixels to the right.
    EXPECT_EQ(s.shown()[200 * 320 + 58], s.stack().buf[200 * 320 + 50]);
    s.c->set_shift_mode();
    EXPECT_EQ(ZuPair(s.c->shift_x, s.c->shift_y), ZuPair(0, 0));
    const SketchPainter& l = s.currentLayer();
    for (int x = 0; x < 320; ++x)
        ASSERT_EQ(l.buf[200 * 320 + size_t(x)], before[200 * 320 + size_t(wrap(x - 7, 320))]) << x;
}

}  // namespace

namespace {

// Drags the move button off the panel (layer shift mode), then drags the
// current layer 10 pixels to the right.
void shiftLayerRight(Screen& s)
{
    ZuPair m = s.cellPoint(4);
    s.press(m.x, m.y);
    s.move(100, 300);
    s.release(100, 300);
    ASSERT_EQ(s.c->interaction().picture_move, interaction::PictureMove::Layer);
    s.press(100, 300);
    s.move(110, 300);
    s.release(110, 300);
}

TEST(LayerShiftMode, MoveButtonKeepsTheShiftAnotherButtonRevertsIt)
{
    for (bool keep : {true, false}) {
        Screen s(320, 480);
        s.stroke({{50, 200}, {60, 200}});
        std::vector<uint16_t> before = pixels(s.currentLayer());
        std::vector<uint16_t> other = pixels(s.layer(1));
        shiftLayerRight(s);
        s.tapCell(keep ? 4 : 9);
        EXPECT_EQ(s.c->interaction().picture_move, interaction::PictureMove::None);
        const SketchPainter& l = s.currentLayer();
        for (int x = 0; x < 320; ++x) {
            uint16_t want = before[200 * 320 + size_t(keep ? wrap(x - 10, 320) : x)];
            ASSERT_EQ(l.buf[200 * 320 + size_t(x)], want) << (keep ? "kept" : "reverted") << " at x " << x;
        }
        EXPECT_EQ(pixels(s.layer(1)), other) << "only the current layer moves";
        EXPECT_EQ(s.shown()[200 * 320 + 55 + (keep ? 10 : 0)], s.stack().buf[200 * 320 + 55 + (keep ? 10 : 0)]);
    }
}

}  // namespace

// After a stroke a window that redraws only what the controller asked for
// shows what the composite holds, at every zoom: the rectangle the stack
// recomposited reaches the screen whole, however the finger sits inside a
// magnified pixel.
TEST(Geometry, StrokeLeavesTheScreenAsAFullRefreshWould)
{
    for (int steps : {-2, -1, 0, 1, 2, 3})
    for (int width : {9, 10}) {
        SCOPED_TRACE(steps * 100 + width);
        Screen s(320, 480);
        s.c->hideInfo();
        s.c->setZoom(steps, 160, 240);
        // Finger points at odd offsets inside magnified pixels, a wide pen.
        s.c->set_pen_width(width);
        RetainedScreen window(s.view);
        const std::vector<uint16_t> before = window.look();
        s.press(61, 203);
        for (const ZuPair p : {ZuPair(130, 251), ZuPair(197, 255), ZuPair(250, 330), ZuPair(251, 331)}) {
            s.move(p.x, p.y);
            EXPECT_EQ(firstDifference(window.look(), s.shown(), 320), "") << "after the move to " << p.x << ", " << p.y;
        }
        s.release(251, 331);
        EXPECT_EQ(firstDifference(window.look(), s.shown(), 320), "") << "after the release";
        EXPECT_NE(before, s.shown()) << "the stroke drew nothing";
    }
}

namespace {

// What screen pixel (x, y) shows, worked out plainly from the controller's
// state: the picture at the view's zoom, the tool panel's and the color
// panel's pictures at their corners, the loupe panel's magnified picture in
// its frame with the close cell.
uint16_t referencePixel(CanvasController& c, const uint16_t* tools, const uint16_t* colors, int x, int y)
{
    const SketchPainter& comp = *c.painter;
    if (c.tools_mode != 0) {
        const ZuRect t = c.tools_rect;
        if (t.contains(x, y))
            return tools[size_t(y - t.y) * size_t(t.w) + size_t(x - t.x)];
        const ZuRect g = c.optional_rect;
        if (c.optional_panel == CanvasController::kColorPanelShown) {
            const ZuPair size = c.color_panel.size();
            const int top = c.tools_mode == 1 ? t.h : c.view_height - t.h - size.y;
            const ZuRect r(c.tools_mode == 1 ? c.view_width - size.x : 0, top, size.x, size.y);
            if (r.contains(x, y))
                return colors[size_t(y - r.y) * size_t(r.w) + size_t(x - r.x)];
        }
        if (c.optional_panel == CanvasController::kLoupePanelShown && g.contains(x, y)) {
            const int ex = std::min(x - g.x, g.x + g.w - 1 - x), ey = std::min(y - g.y, g.y + g.h - 1 - y);
            if (std::min(ex, ey) == 0)
                return 0x0000;
            const ZuRect cell = c.loupe_close_rect();
            if (cell.contains(x, y)) {
                const int i = x - cell.x, j = y - cell.y, m = cell.w / 4, n = cell.w - 2 * m;
                if (i == 0 || j == 0 || i == cell.w - 1 || j == cell.h - 1)
                    return 0x0000;
                const int k = j - m;  // the cross's row
                const bool cross = k >= 0 && k < n && ((i - m - k == 0 || i - m - k == 1) ||
                                                       (i - (cell.w - m - 2 - k) == 0 || i - (cell.w - m - 2 - k) == 1));
                return cross ? 0x0000 : 0xFFFE;
            }
            if (std::min(ex, ey) == 1)
                return 0xFFFE;
            return expected(comp, c.loupe_zoom, c.loupe_shift_x, c.loupe_shift_y, x, y);
        }
    }
    return expected(comp, c.zoom, c.shift_x, c.shift_y, x, y);
}

struct ViewCase {
    const char* name;
    int tools;  // 0 hidden, 1 along the top, 2 along the bottom
    int zoom_steps;
    ZuPair pan;
    int panel;  // CanvasController::OptionalPanel
    int loupe_zoom;
};

// The screen is composed as a plain reading of the controller's state says,
// for views reached the way the user reaches them.
TEST(ScreenWithPanels, MatchesAPlainReference)
{
    const ViewCase cases[] = {
        {"panels hidden", 0, 0, {0, 0}, CanvasController::kNoPanel, 1},
        {"tools along the top", 1, 0, {0, 0}, CanvasController::kNoPanel, 1},
        {"zoomed in and moved", 1, 2, {-30, 17}, CanvasController::kNoPanel, 1},
        {"zoomed in past the edge", 2, 1, {-400, -600}, CanvasController::kNoPanel, 1},
        {"zoomed out", 2, -2, {0, 0}, CanvasController::kNoPanel, 1},
        {"color panel at the top", 1, 0, {0, 0}, CanvasController::kColorPanelShown, 1},
        {"color panel at the bottom, zoomed", 2, 3, {12, 40}, CanvasController::kColorPanelShown, 1},
        {"loupe panel", 1, 0, {0, 0}, CanvasController::kLoupePanelShown, 1},
        {"loupe panel at the bottom, zoomed", 2, 1, {5, 9}, CanvasController::kLoupePanelShown, 3},
        {"loupe panel over a smaller view", 1, -1, {0, 0}, CanvasController::kLoupePanelShown, 2},
    };
    for (const ViewCase& k : cases) {
        SCOPED_TRACE(k.name);
        Screen s(320, 480);
        CanvasController& c = *s.c;
        s.stroke({{40, 200}, {200, 330}});
        if (k.panel == CanvasController::kLoupePanelShown) {
            s.dragZoomTo(ZuPair(100, 300));
            while (c.loupe_zoom != k.loupe_zoom)
                s.dragZoomTo(ZuPair(100, 300));
        } else if (k.panel == CanvasController::kColorPanelShown) {
            c.set_color_panel();
        }
        if (k.tools != c.tools_mode)
            c.show_hide_tools(k.tools == 0 ? c.tools_mode : k.tools);
        ASSERT_EQ(c.tools_mode, k.tools);
        ASSERT_EQ(c.optional_panel, k.panel);
        c.setZoom(k.zoom_steps, 160, 240);
        c.setShift(k.pan.x, k.pan.y);
        c.update_panels();
        paintPattern(s.stack());

        const uint16_t* tools = c.tool_panel->infoImage();
        const uint16_t* colors = c.color_panel.infoImage();
        const std::vector<uint16_t> screen = s.shown();
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(screen[size_t(y) * 320 + size_t(x)], referencePixel(c, tools, colors, x, y))
                    << "(" << x << ", " << y << ") at zoom " << c.zoom << " origin " << c.shift_x << ", " << c.shift_y;
    }
}

}  // namespace
