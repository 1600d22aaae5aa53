#include "panels/colorpanel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/rgb_hsv.h"
#include "core/signalpool.h"
#include "engine/sketchpainter.h"
#include "panels/colorpalette.h"
#include "panels/hueline.h"
#include "panels/satlum.h"

namespace {

// Points inside each part of a 240 x 240 panel.
const ZuPair kOk(210, 190);
const ZuPair kCancel(210, 120);
const ZuPair kDialog(220, 60);
const ZuPair kCell3(3 * 12 + 6, 230);
const ZuPair kCell5(5 * 12 + 6, 230);
const ZuPair kSquare(95, 125);
const ZuPair kNowhere(185, 215);

// The hub prints one notice per signal meant for a missing controller, which
// lets these tests count what the panel sent without one.
int countNotices(const std::string& out)
{
    int n = 0;
    for (size_t at = out.find("canvas = 0\n"); at != std::string::npos; at = out.find("canvas = 0\n", at + 1))
        ++n;
    return n;
}

class ColorPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SignalPool::canvas = {};
        // Slots are shared by every palette: start each test from the unedited strip.
        ColorPalette reset(240, 20);
        for (unsigned i = 0; i < 20; ++i)
            reset.setChanged(i, false);
        panel = std::make_unique<ColorPanel>(240, 240, ZuColor(255, 0, 0));
        original_strip = strip();
    }

    uint16_t at(int x, int y) const { return panel->buf[y * 240 + x]; }
    uint16_t okColor() const { return at(panel->ok_btn.x, panel->ok_btn.y); }
    std::vector<uint16_t> strip() const
    {
        return std::vector<uint16_t>(panel->buf + 220 * 240, panel->buf + 240 * 240);
    }
    uint16_t stripAt(const std::vector<uint16_t>& s, const ZuPair& p) const { return s[(p.y - 220) * 240 + p.x]; }

    std::unique_ptr<ColorPanel> panel;
    std::vector<uint16_t> original_strip;
};

TEST_F(ColorPanelTest, RectanglesOfA240Panel)
{
    EXPECT_EQ(panel->size(), ZuPair(240, 240));
    EXPECT_EQ(panel->hue_rect, ZuRect(0, 10, 240, 20));
    EXPECT_EQ(panel->satlum_rect, ZuRect(10, 40, 171, 171));
    EXPECT_EQ(panel->dlg_btn, ZuRect(210, 50, 20, 20));
    EXPECT_EQ(panel->cancel_btn, ZuRect(190, 100, 40, 40));
    EXPECT_EQ(panel->ok_btn, ZuRect(190, 170, 40, 40));
    EXPECT_EQ(panel->palette_rect, ZuRect(0, 220, 240, 20));
    EXPECT_EQ(SignalPool::colorpanel.owner, panel.get());
    EXPECT_EQ(panel->mode, 0);
}

TEST_F(ColorPanelTest, NewPanelShowsItsColorInCancelAndOkLeavingAGap)
{
    for (const ZuRect& r : {panel->cancel_btn, panel->ok_btn}) {
        for (int y = r.y; y < r.y + r.h; ++y) {
            for (int x = r.x; x < r.x + r.w; ++x) {
                const bool colored = x < r.x + r.w - 1 && y < r.y + r.h - 1;
                // The last column and row keep the striped background.
                const uint16_t stripe = ((y * 240 + x) & 1) ? 0x0000 : 0xFFFF;
                ASSERT_EQ(at(x, y), colored ? 0xF800 : stripe) << "at " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(panel->sat_lum->hue, 256u) << "red's hue";
    EXPECT_EQ(panel->sat_num, 255);
    EXPECT_EQ(panel->lum_num, int32_t(RGB_HSV::luminance(255, 0, 0)));
}

TEST_F(ColorPanelTest, HueStripAndSquareAreCopiedIntoThePicture)
{
    uint16_t* image = panel->infoImage();
    ASSERT_EQ(image, panel->buf);
    for (int y = 10; y < 30; ++y)
        for (int x = 0; x < 240; ++x)
            ASSERT_EQ(at(x, y), panel->hue->buf[(y - 10) * 240 + x]) << "at " << x << "," << y;
    for (int r = 0; r < 171; ++r)
        for (int i = 0; i < 171; ++i)
            ASSERT_EQ(at(10 + i, 40 + r), panel->sat_lum->buf[r * 171 + i]) << "square " << i << "," << r;

    // Red, green and blue lead at the quarters of their sectors.
    RGB_HSV c;
    c.setPacked(at(40, 20));
    EXPECT_GT(c.red, c.green);
    EXPECT_EQ(c.green, c.blue);
    c.setPacked(at(120, 20));
    EXPECT_GT(c.green, c.red);
    EXPECT_EQ(c.red, c.blue);
    c.setPacked(at(200, 20));
    EXPECT_GT(c.blue, c.green);
    EXPECT_EQ(c.red, c.green);
    // The square has no chroma in its top row and is black at its top-left.
    EXPECT_EQ(at(10, 40), 0x0000);
    for (int i = 0; i < 171; i += 17) {
        c.setPacked(at(10 + i, 40));
        EXPECT_EQ(c.chroma(), 0u) << "column " << i;
    }
}

// Pixels worked out by hand from the hue, chroma and luminance arithmetic:
// they pin which hue each column gets and which chroma and luminance each
// square pixel gets.
TEST_F(ColorPanelTest, HueStripAndSquarePixelsHaveTheirWorkedOutValues)
{
    const struct {
        int column;
        uint16_t pixel;
    } strip[] = {
        {0, 0xF93E},   // hue 0: magenta, chroma cut back to reach luminance 128
        {100, 0x5540}, // hue 640: (87, 174, 0)
        {120, 0x06C0}, // hue 768: (0, 218, 0)
    };
    for (const auto& c : strip)
        for (int row : {0, 19})
            EXPECT_EQ(panel->hue->buf[row * 240 + c.column], c.pixel) << "column " << c.column << " row " << row;

    // The square for red, (column i, row r): luminance 3i/2, chroma 3r/2.
    ASSERT_EQ(panel->sat_lum->hue, 256u);
    const struct {
        int i, r;
        uint16_t pixel;
    } square[] = {
        {0, 0, 0x0000},     // no luminance
        {170, 170, 0xFFFE}, // chroma 255 at luminance 255 leaves white
        {60, 100, 0x99CE},  // chroma 150, luminance 90: (153, 63, 63)
    };
    for (const auto& c : square)
        EXPECT_EQ(panel->sat_lum->buf[c.r * 171 + c.i], c.pixel) << "square " << c.i << "," << c.r;
}

TEST_F(ColorPanelTest, PaletteStripIsDrawnWhenThePanelIsBuilt)
{
    EXPECT_TRUE(panel->user_palette);
    ColorPalette reference(240, 20);
    std::vector<uint16_t> expected(240 * 20);
    reference.infoImage(expected.data());
    EXPECT_EQ(strip(), expected);
}

TEST_F(ColorPanelTest, HueStripGivesHue768AtTheMiddleAndFollowsADrag)
{
    panel->clicked(120, 20, false);
    EXPECT_EQ(panel->sat_lum->hue, 768u);
    EXPECT_EQ(panel->mode, 0);
    panel->clicked(40, 25, true);
    EXPECT_EQ(panel->sat_lum->hue, 256u);
    panel->clicked(200, 12, true);
    EXPECT_EQ(panel->sat_lum->hue, 1280u);
    panel->released(200, 12);

    // A touch that began on OK does not change the hue when it crosses the strip.
    const uint16_t before = okColor();
    panel->clicked(kOk.x, kOk.y, false);
    panel->clicked(120, 20, true);
    EXPECT_EQ(okColor(), before);
    EXPECT_EQ(panel->sat_lum->hue, 1280u);
}

TEST_F(ColorPanelTest, SquareCornersGiveChromaAndLuminance0And254)
{
    panel->clicked(10 + 170, 40 + 170, false);
    EXPECT_EQ(panel->mode, 3);
    EXPECT_EQ(panel->sat_num, 254);
    EXPECT_EQ(panel->lum_num, 254);
    panel->released(10 + 170, 40 + 170);

    panel->clicked(10, 40, false);
    EXPECT_EQ(panel->sat_num, 0);
    EXPECT_EQ(panel->lum_num, 0);
    EXPECT_EQ(okColor(), 0x0000);
}

TEST_F(ColorPanelTest, DragInTheSquarePausesOutsideItAndResumesBackInside)
{
    panel->clicked(kSquare.x, kSquare.y, false);
    ASSERT_EQ(panel->mode, 3);
    panel->clicked(10 + 100, 40 + 50, true);
    const int s = (50 * 256) / 171, l = (100 * 256) / 171;
    EXPECT_EQ(panel->sat_num, s);
    EXPECT_EQ(panel->lum_num, l);

    panel->clicked(200, 60, true); // beside the square
    panel->clicked(100, 20, true); // over the hue strip: mode 3 ignores it
    EXPECT_EQ(panel->sat_num, s);
    EXPECT_EQ(panel->lum_num, l);
    EXPECT_EQ(panel->mode, 3);

    panel->clicked(10 + 20, 40 + 150, true);
    EXPECT_EQ(panel->sat_num, (150 * 256) / 171);
    EXPECT_EQ(panel->lum_num, (20 * 256) / 171);
    panel->released(kNowhere.x, kNowhere.y);
    EXPECT_EQ(panel->mode, 0);
}

TEST_F(ColorPanelTest, SetHueKeepsTheRequestedChromaAndLuminance)
{
    // So dark that the color itself has far less chroma than asked for.
    testing::internal::CaptureStdout();
    panel->setHueSatLum(300, 200, 10);
    RGB_HSV dark;
    dark.setHCL(300, 200, 10);
    const ZuColor dark_color = dark.getColor();
    RGB_HSV check;
    check.setColor(dark_color);
    ASSERT_NE(check.chroma(), 200u) << "the case needs a color whose own chroma differs";
    EXPECT_EQ(okColor(), SketchPainter::pack_color(dark_color));
    EXPECT_EQ(panel->sat_num, 200);
    EXPECT_EQ(panel->lum_num, 10);

    SignalPool::hueChanged(1000);
    RGB_HSV expected;
    expected.setHCL(1000, 200, 10);
    EXPECT_EQ(okColor(), SketchPainter::pack_color(expected.getColor()));
    EXPECT_EQ(panel->sat_num, 200);
    EXPECT_EQ(panel->lum_num, 10);
    // Each change reports the new color to the controller.
    EXPECT_EQ(countNotices(testing::internal::GetCapturedStdout()), 2);
}

TEST_F(ColorPanelTest, SetInitColorFillsCancelAndOk)
{
    panel->setInitColor(ZuColor(0, 0, 255));
    EXPECT_EQ(at(panel->cancel_btn.x, panel->cancel_btn.y), 0x003E);
    EXPECT_EQ(okColor(), 0x003E);
    EXPECT_EQ(panel->sat_lum->hue, 1280u);

    panel->setColor(ZuColor(0, 255, 0));
    EXPECT_EQ(okColor(), 0x07C0);
    EXPECT_EQ(at(panel->cancel_btn.x + 38, panel->cancel_btn.y + 38), 0x003E) << "Cancel keeps the opening color";
}

// Press somewhere, release somewhere: what the release does.
enum class Effect {
    None,        // nothing sent, nothing changed
    Finish,      // a color and the finish sent (OK, Cancel) or finish and dialog
    Store,       // the OK color went into cell 3
    Reset,       // cell 3 shows the palette image again
    Pick,        // the color under the release became the color being picked
};

struct GestureCase {
    const char* name;
    ZuPair press;
    ZuPair release;
    int mode_after_press;
    Effect effect;
    int notices;
};

class ColorPanelGestureTest : public ColorPanelTest, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(ColorPanelGestureTest, ReleaseRule)
{
    const GestureCase& c = GetParam();
    // A user color in cell 3 and a picked color unlike any cell, so every effect shows.
    ColorPalette(240, 20).setColor(3u, uint16_t(0x1234));
    panel->setUserPalette("");
    panel->setColor(ZuColor(40, 200, 120));

    panel->clicked(c.press.x, c.press.y, false);
    EXPECT_EQ(panel->mode, c.mode_after_press);
    // A press in the square picks a color already.
    const uint16_t picked = okColor();
    const std::vector<uint16_t> before = strip();
    testing::internal::CaptureStdout();
    panel->released(c.release.x, c.release.y);
    EXPECT_EQ(countNotices(testing::internal::GetCapturedStdout()), c.notices);
    EXPECT_EQ(panel->mode, 0);

    const std::vector<uint16_t> after = strip();
    switch (c.effect) {
    case Effect::None:
    case Effect::Finish:
        EXPECT_EQ(after, before);
        EXPECT_EQ(okColor(), picked);
        break;
    case Effect::Store:
        EXPECT_EQ(stripAt(after, kCell3), picked);
        EXPECT_EQ(stripAt(after, ZuPair(36, 239)), picked) << "the whole cell";
        EXPECT_EQ(stripAt(after, kCell5), stripAt(before, kCell5));
        EXPECT_EQ(ColorPalette::colors[3], picked);
        break;
    case Effect::Reset:
        EXPECT_EQ(stripAt(after, kCell3), stripAt(original_strip, kCell3));
        EXPECT_EQ(okColor(), picked);
        break;
    case Effect::Pick:
        EXPECT_EQ(okColor(), SketchPainter::pack_color(SketchPainter::unpack_color(stripAt(before, c.release))));
        EXPECT_EQ(after, before);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    PressAndRelease, ColorPanelGestureTest,
    ::testing::Values(
        GestureCase{"OkOnOk", kOk, kOk, 1, Effect::Finish, 2},
        GestureCase{"OkOnNothing", kOk, kNowhere, 1, Effect::None, 0},
        GestureCase{"OkOnCell", kOk, kCell3, 1, Effect::Store, 1},
        GestureCase{"OkOnCancel", kOk, kCancel, 1, Effect::Finish, 2},
        GestureCase{"CellOnOk", kCell3, kOk, 2, Effect::Reset, 1},
        GestureCase{"CellOnCancel", kCell3, kCancel, 2, Effect::Reset, 1},
        GestureCase{"CellOnSameCell", kCell3, kCell3, 2, Effect::Pick, 1},
        GestureCase{"CellOnOtherCell", kCell3, kCell5, 2, Effect::Pick, 1},
        GestureCase{"CellOnNothing", kCell3, kNowhere, 2, Effect::None, 0},
        GestureCase{"CellOnDialog", kCell3, kDialog, 2, Effect::Finish, 2},
        GestureCase{"CancelOnCancel", kCancel, kCancel, 0, Effect::Finish, 2},
        GestureCase{"CancelOnNothing", kCancel, kNowhere, 0, Effect::None, 0},
        GestureCase{"NothingOnOk", kNowhere, kOk, 0, Effect::Finish, 2},
        GestureCase{"NothingOnCell", kNowhere, kCell3, 0, Effect::None, 0},
        GestureCase{"DialogOnDialog", kDialog, kDialog, 0, Effect::Finish, 2},
        GestureCase{"DialogOnNothing", kDialog, kNowhere, 0, Effect::None, 0},
        GestureCase{"SquareOnOk", kSquare, kOk, 3, Effect::Finish, 2}),
    [](const ::testing::TestParamInfo<GestureCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST(ColorPanelSize, APanelSmallerThanItsLayoutClipsInsteadOfOverrunning)
{
    // The buttons and the square sit at fixed places; a small panel must neither
    // draw nor read beyond its own picture.
    SignalPool::canvas = {};
    testing::internal::CaptureStdout();
    {
        ColorPanel small(100, 60, ZuColor(0, 0, 255));
        EXPECT_EQ(small.size(), ZuPair(100, 60));
        EXPECT_EQ(small.hue_rect, ZuRect(0, 10, 100, 20));
        small.infoImage();
        small.setInitColor(ZuColor(10, 20, 30));
        for (const ZuPair& p : {ZuPair(50, 20), ZuPair(50, 50), ZuPair(210, 190), ZuPair(42, 230), ZuPair(220, 60)}) {
            small.clicked(p.x, p.y, false);
            small.clicked(p.x, p.y, true);
            small.released(p.x, p.y);
        }
        small.clicked(42, 230, false);
        small.released(60, 230);
        EXPECT_EQ(small.mode, 0);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(SignalPool::colorpanel.owner, nullptr) << "a panel that goes away leaves the hub";
}

} // namespace
