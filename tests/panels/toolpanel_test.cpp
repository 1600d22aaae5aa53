/*
 * Tests the tool panel from its cell grid up to its composed 16-bit picture. Geometry and hit
 * tests read the 32 cells directly; the drawing tests set flags or a pen, call infoImage() through
 * compose() and compare pixels, often against the panel's base picture in buf. A change of state
 * shows only in a picture composed afterwards, so tests compose again after each change. The
 * palette slots and the SketchPainter stroke mask are shared by the whole class, so the fixture
 * restores the former and the tests watch the latter.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/constants.h"
#include "engine/sketchpainter.h"
#include "panels/colorpalette.h"
#include "panels/toolpanel.h"
#include "platform/resourceimage.h"

namespace {

// Panels share the palette's class-level slots; leave them as found.
class ToolPanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        saved_colors = ColorPalette::colors;
        saved_changeds = ColorPalette::changeds;
        saved_img = ColorPalette::img;
    }
    // Runs even when a fatal assertion ends the test body early, so the slots are restored after a
    // failure too.
    void TearDown() override
    {
        ColorPalette::colors = saved_colors;
        ColorPalette::changeds = saved_changeds;
        ColorPalette::img = saved_img;
    }

    static std::vector<uint16_t> compose(ToolPanel& panel)
    {
        // Copies the pixels out, so that a picture taken earlier can still be compared after the
        // panel has composed another one.
        const uint16_t* p = panel.infoImage();
        return std::vector<uint16_t>(p, p + size_t(panel.width) * size_t(panel.height));
    }
    static uint16_t at(const std::vector<uint16_t>& pic, const ToolPanel& panel, int x, int y)
    {
        return pic[size_t(y) * size_t(panel.width) + size_t(x)];
    }

    std::vector<uint16_t> saved_colors;
    std::vector<bool> saved_changeds;
    std::optional<ResourceImage> saved_img;
};

struct CellCase {
    int index;
    ZuRect rect;
};

void expect_cells(const ToolPanel& panel, const std::vector<CellCase>& cases)
{
    // Stops before any index is used on a list that is too short. A fatal failure in a helper
    // returns from the helper only; the calling test goes on.
    ASSERT_EQ(panel.cells.size(), 32u);
    for (const CellCase& c : cases) {
        const ZuRect& r = panel.cells[c.index];
        EXPECT_EQ(r, c.rect) << "cell " << c.index << " is (" << r.x << ", " << r.y << ", " << r.w << ", " << r.h
                             << ")";
    }
}

TEST_F(ToolPanelTest, CellsAtFullWidthAreTheDesignGrid)
{
    ToolPanel panel(480);
    EXPECT_EQ(panel.size(), ZuPair(480, 60));
    EXPECT_DOUBLE_EQ(panel.ratio, 1.0);

    // The cell numbers used throughout: 0 is the palette, 1 to 9 the buttons, 10 the preview and
    // 11 the layer column. Cells 12 to 25 are the left and right halves of buttons 3 to 9, and 26
    // to 31 the layer indicators, counted from the bottom up in steps of 8.
    std::vector<CellCase> cases = {
        {0, {0, 0, 460, 29}},     {1, {1, 32, 44, 24}},     {2, {49, 32, 44, 24}},
        {10, {432, 30, 29, 29}},  {11, {461, 0, 19, 60}},   {26, {461, 52, 19, 8}},
        {31, {461, 12, 19, 8}},   {12, {97, 32, 22, 24}},   {13, {119, 32, 22, 24}},
        {24, {385, 32, 22, 24}},  {25, {407, 32, 22, 24}},
    };
    // Buttons repeat every 48 pixels, so button 9 starts at 1 + 48 * 8 = 385, the same x as its
    // left half, cell 24.
    for (int i = 1; i <= 9; ++i)
        cases.push_back({i, {1 + 48 * (i - 1), 32, 44, 24}});
    expect_cells(panel, cases);
}

TEST_F(ToolPanelTest, CellsScaleToANarrowScreen)
{
    ToolPanel panel(320);
    EXPECT_EQ(panel.size(), ZuPair(320, 60));
    // The ratio is the design width over the panel width, 480 / 320. Widths are divided by it and
    // cut down, so 44 becomes 29 and 22 becomes 14; heights stay as designed. The step between
    // buttons becomes 32 while the first still starts at 1, which puts button 9 at 1 + 32 * 8 =
    // 257.
    EXPECT_DOUBLE_EQ(panel.ratio, 1.5);
    expect_cells(panel, {
                            {0, {0, 0, 306, 29}},    {1, {1, 32, 29, 24}},    {2, {33, 32, 29, 24}},
                            {3, {65, 32, 29, 24}},   {5, {129, 32, 29, 24}},  {8, {225, 32, 29, 24}},
                            {9, {257, 32, 29, 24}},  {12, {65, 32, 14, 24}},  {13, {79, 32, 14, 24}},
                            {14, {97, 32, 14, 24}},  {15, {111, 32, 14, 24}}, {24, {257, 32, 14, 24}},
                            {25, {271, 32, 14, 24}}, {10, {288, 30, 19, 29}}, {11, {308, 0, 12, 60}},
                            {26, {308, 52, 12, 8}},  {29, {308, 28, 12, 8}},  {31, {308, 12, 12, 8}},
                        });
}

// Every cell's centre answers the lowest cell that holds it: halves belong to
// their button, indicators to the layer column.
TEST_F(ToolPanelTest, HitTestsOverEveryCell)
{
    for (int w : {480, 320}) {
        ToolPanel panel(w);
        for (int i = 0; i < 32; ++i) {
            const ZuRect& r = panel.cells[i];
            // For a button with halves, the centre is the first column of its right half: button 5
            // at full width starts at 193, and 193 + 22 is where cell 17 begins.
            const int x = r.x + r.w / 2, y = r.y + r.h / 2;
            int want = i;
            // Two neighboring halves map to one button through integer division: 12 and 13 give 3,
            // 24 and 25 give 9.
            if (i >= 12 && i <= 25)
                want = (i - 6) / 2;
            else if (i >= 26)
                want = 11;
            EXPECT_EQ(panel.getIndex(x, y), want) << "width " << w << " cell " << i;
            // Only the left halves of buttons 5 to 9 answer true. Cells 12 and 14 are left halves
            // as well, of buttons 3 and 4, but are not reported as such.
            const bool left = i == 16 || i == 18 || i == 20 || i == 22 || i == 24;
            EXPECT_EQ(panel.isLeftside(x, y), left) << "width " << w << " cell " << i;
        }
    }
}

TEST_F(ToolPanelTest, HitTestsBetweenAndAtTheEdgesOfCells)
{
    struct Case {
        int width, x, y, index;
    };
    // Cells include their first pixel and exclude x + w: Pencil starts at 385 and is 44 wide, so
    // 428 is inside and 429 is not. Gaps and points off the panel answer -1.
    const Case cases[] = {
        {480, 46, 40, -1},   // between Undo and Panel
        {480, 429, 40, -1},  // just right of Pencil
        {480, 428, 40, 9},   // Pencil's last column
        {480, 200, 31, -1},  // the row between the palette and the buttons
        {480, 200, 28, 0},   // the palette's last row
        {480, 200, 56, -1},  // below the buttons
        {480, 460, 10, -1},  // between the palette and the layer column
        {480, 479, 59, 11},  // the layer column's last pixel
        {480, -1, 0, -1},
        {320, 31, 40, -1},   // between Undo and Panel
        {320, 30, 40, -1},   // Undo ends at 29
        {320, 29, 40, 1},
        {320, 306, 10, -1},  // past the palette
        {320, 307, 40, -1},  // between the preview and the layer column
        {320, 320, 40, -1},  // off the panel
    };
    for (const Case& c : cases) {
        ToolPanel panel(c.width);
        EXPECT_EQ(panel.getIndex(c.x, c.y), c.index) << c.width << ": (" << c.x << ", " << c.y << ")";
        // Holds for the points that hit a button too: 428 is in Pencil's right half, and Undo has
        // no halves.
        EXPECT_FALSE(panel.isLeftside(c.x, c.y)) << c.width << ": (" << c.x << ", " << c.y << ")";
    }

    // The two halves of the zoom button tell apart at their boundary.
    ToolPanel panel(480);
    // Button 5 starts at 193 and its halves are 22 wide, so 214 is the last column on the left and
    // 215 the first on the right. Both belong to the same button.
    EXPECT_TRUE(panel.isLeftside(193 + 21, 40));
    EXPECT_FALSE(panel.isLeftside(193 + 22, 40));
    EXPECT_EQ(panel.getIndex(193 + 22, 40), 5);
}

TEST_F(ToolPanelTest, SetActiveIgnoresIndicesOutsideTheCells)
{
    ToolPanel panel(320);
    // Taken before the bad calls, so the pictures can show a change that the two flag lists would
    // not.
    const auto before = compose(panel);
    panel.setActive(32, true);
    panel.setActive(-1, true);
    panel.setShowLayer(6, true);
    panel.setShowLayer(-1, true);
    EXPECT_EQ(panel.actives, std::vector<bool>(32, false));
    EXPECT_EQ(panel.showings, std::vector<bool>(6, false));
    EXPECT_EQ(compose(panel), before);

    // The last and the first valid index, to show that the range check does not cut off either
    // end.
    panel.setActive(31, true);
    panel.setActive(0, true);
    EXPECT_TRUE(panel.actives[31]);
    EXPECT_TRUE(panel.actives[0]);
}

TEST_F(ToolPanelTest, ClearingSelectionsLeavesTheOtherKindLit)
{
    // The cells each call must turn off. Button 5 and its halves, 16 and 17, are in neither list,
    // so they stay lit through both calls.
    const std::vector<int> whole = {3, 6, 7, 8, 9};
    const std::vector<int> halves = {12, 13, 14, 15, 18, 19, 20, 21, 22, 23, 24, 25};

    ToolPanel panel(480);
    for (int i = 0; i < 32; ++i)
        panel.setActive(i, true);
    panel.clearSelection();
    // The expected flag is true exactly when the cell is missing from the list, so this checks
    // both that the listed cells went dark and that the others stayed lit.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(panel.actives[i], std::count(whole.begin(), whole.end(), i) == 0) << "cell " << i;

    // Lights everything again, because the first call has already turned off some of the cells
    // that the second must leave alone.
    for (int i = 0; i < 32; ++i)
        panel.setActive(i, true);
    panel.clearSelectionHalf();
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(panel.actives[i], std::count(halves.begin(), halves.end(), i) == 0) << "cell " << i;
}

// Checks every pixel of rectangle r of the composed picture.
template <typename Want>
void expect_rect(const std::vector<uint16_t>& pic, const ToolPanel& panel, const ZuRect& r, Want want,
                 const char* what)
{
    // The callback gets panel coordinates, not offsets within the rectangle. The first wrong pixel
    // ends the check of this rectangle, and a rectangle of zero size passes without checking
    // anything.
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            const uint16_t got = pic[size_t(y) * size_t(panel.width) + size_t(x)];
            const uint16_t expected = want(x, y);
            ASSERT_EQ(got, expected) << what << " at (" << x << ", " << y << "): got " << std::hex << got
                                     << " want " << expected;
        }
}

TEST_F(ToolPanelTest, IndicatorsShowVisibleLayersPaleYellowOthersWhite)
{
    ToolPanel panel(320);
    panel.setShowLayer(1, true);
    panel.setShowLayer(2, false);
    panel.setShowLayer(4, true);
    auto pic = compose(panel);
    // Layers 0, 3 and 5 were never set and layer 2 was set to false; both cases must give the same
    // white.
    for (int k = 0; k < 6; ++k) {
        const uint16_t want = (k == 1 || k == 4) ? 0xFFE0 : 0xFFFF;
        expect_rect(pic, panel, panel.cells[26 + k], [&](int, int) { return want; }, "indicator");
    }

    // The current layer's indicator is lit: inverted.
    panel.setActive(26, true);
    panel.setActive(27, true);
    pic = compose(panel);
    expect_rect(pic, panel, panel.cells[26], [](int, int) { return uint16_t(0x0000); }, "lit hidden layer");
    // Inverting 0xFFE0 gives 0x001F, and the 0xFFFF of a hidden layer gives 0x0000, so a lit
    // indicator still tells whether its layer is shown.
    expect_rect(pic, panel, panel.cells[27], [](int, int) { return uint16_t(0x001F); }, "lit shown layer");
}

TEST_F(ToolPanelTest, LitCellsAndHalvesAreInvertedAndNothingElse)
{
    ToolPanel panel(480);
    // Copied before anything is lit, as the reference for both the untouched and the inverted
    // pixels.
    const std::vector<uint16_t> pristine(panel.buf, panel.buf + size_t(panel.width) * panel.height);
    panel.setActive(3, true);  // Select, whole
    panel.setActive(24, true); // Pencil, left half only

    const auto pic = compose(panel);
    const ZuRect select = panel.cells[3];
    const ZuRect pencil_left = panel.cells[24];
    const ZuRect preview = panel.cells[10];
    const ZuRect column = panel.cells[11];
    for (int y = 0; y < panel.height; ++y)
        for (int x = 0; x < panel.width; ++x) {
            if (preview.contains(x, y) || column.contains(x, y))
                continue; // composed anew each time
            const uint16_t p = pristine[size_t(y) * panel.width + x];
            const bool lit = select.contains(x, y) || pencil_left.contains(x, y);
            // The cast is needed because ~ works on int: without it the inverted value would have
            // its upper bits set and would never equal a 16-bit pixel.
            ASSERT_EQ(at(pic, panel, x, y), lit ? uint16_t(~p) : p) << "at (" << x << ", " << y << ")";
        }
}

TEST_F(ToolPanelTest, PreviewShowsThePenDotOnStripes)
{
    ToolPanel panel(480);
    ZuPen pen(ZuColor(255, 0, 0), 9);
    pen.brush_method = kPencilMethod;
    // Without smoothing, the pixels well inside the dot have exactly the pen color and can be
    // compared with one value.
    pen.antialias = false;
    panel.setPen(pen);
    const auto pic = compose(panel);

    const ZuRect r = panel.cells[10]; // (432, 30, 29, 29), centre (446, 44)
    const int cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    // A width-9 disc: radius 4 around the centre in pen red, stripes elsewhere
    // (black in even columns, white in odd ones).
    expect_rect(pic, panel, r,
                [&](int x, int y) {
                    const int dx = x - cx, dy = y - cy;
                    // Squared distances avoid a root: up to 9 means within 3 pixels of the centre,
                    // surely inside the disc, and above 36 means more than 6 away, surely outside.
                    if (dx * dx + dy * dy <= 9)
                        return uint16_t(0xF800);
                    if (dx * dx + dy * dy > 36)
                        return uint16_t(x % 2 ? 0xFFFF : 0x0000);
                    // Returning the picture's own pixel makes the comparison pass for the ring in
                    // between.
                    return at(pic, panel, x, y); // the disc's rim: not the point here
                },
                "preview");
    // Distance 4 has the square 16 and so falls in the ring passed over above; the dot's left edge
    // is therefore checked by itself.
    EXPECT_EQ(at(pic, panel, cx - 4, cy), 0xF800);
    EXPECT_EQ(at(pic, panel, cx + 3, cy), 0xF800);

    // The dot leaves no stroke mask behind.
    for (uint32_t i = 0; i < SketchPainter::mask->size; ++i)
        ASSERT_FALSE(SketchPainter::mask->get(i)) << "mask bit " << i;
}

TEST_F(ToolPanelTest, PenSettersFeedThePreview)
{
    ToolPanel panel(320);
    ZuPen pen(ZuColor(0, 0, 255), 5);
    pen.brush_method = kPencilMethod;
    panel.setPen(pen);
    panel.setPenDensity(77);
    EXPECT_EQ(panel.density, 77);
    // The density must arrive both in the panel's field and in the pen of the painter that draws
    // the preview.
    EXPECT_EQ(panel.painter->pen.density, 77u);

    const ZuRect r = panel.cells[10];
    const int cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    // Full blue packs to 0x003E: blue has five bits, 31, placed one bit up, and the lowest bit
    // stays clear.
    EXPECT_EQ(at(compose(panel), panel, cx, cy), 0x003E);

    // A method that draws nothing leaves the bare stripes; the panel's own
    // copy of the pen keeps the method it was given.
    panel.setPenMethod(99);
    EXPECT_EQ(panel.pen.brush_method, kPencilMethod);
    const auto pic = compose(panel);
    expect_rect(pic, panel, r, [](int x, int) { return uint16_t(x % 2 ? 0xFFFF : 0x0000); }, "bare preview");
}

TEST_F(ToolPanelTest, ArmedPickerInvertsOnlyTheTopHalfOfThePreview)
{
    for (int w : {480, 320}) {
        ToolPanel panel(w);
        ZuPen pen(ZuColor(0, 160, 0), 7);
        pen.brush_method = kPencilMethod;
        panel.setPen(pen);
        // Composed with the same pen before the picker is armed, so the two pictures can differ
        // only through cell 10.
        const auto plain = compose(panel);
        panel.setActive(10, true);
        const auto armed = compose(panel);

        const ZuRect r = panel.cells[10];
        // The cell is 29 high, so 14 rows are inverted and the middle row, the 15th, stays plain.
        const int top = r.h / 2;
        expect_rect(armed, panel, r,
                    [&](int x, int y) {
                        const uint16_t p = at(plain, panel, x, y);
                        return y < r.y + top ? uint16_t(~p) : p;
                    },
                    "armed preview");
        // Outside the preview nothing changed.
        for (int y = 0; y < panel.height; ++y) {
            for (int x = 0; x < panel.width; ++x) {
                if (r.contains(x, y))
                    continue;
                ASSERT_EQ(at(armed, panel, x, y), at(plain, panel, x, y)) << "(" << x << ", " << y << ")";
            }
        }
    }
}

// A 480 x 48 image whose pixels say where they came from.
ResourceImage coded_image(int width, int height)
{
    ResourceImage image;
    image.width = width;
    image.height = height;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            // The column is split over two channels: column 45 gives red (45 & 31) << 3 = 104 and
            // green (45 >> 5) << 3 = 8. The shift by 3 keeps the values in the upper five bits,
            // which survive packing. Blue carries the row and stays below 256 for rows up to 63.
            image.rgb.push_back(uint8_t((col & 31) << 3));
            image.rgb.push_back(uint8_t((col >> 5) << 3));
            image.rgb.push_back(uint8_t(row << 2));
        }
    return image;
}

uint16_t coded_pixel(int col, int row)
{
    // Has to use the same formula as coded_image, and packs the result the way the painter does,
    // so it can be compared directly with pixels in buf.
    return SketchPainter::pack_color(ZuColor((col & 31) << 3, (col >> 5) << 3, row << 2));
}

TEST_F(ToolPanelTest, PictureIsTheImageScaledByColumnsBelowTwelveRows)
{
    ToolPanel panel(480);
    // Loads a new image into a panel already built for 480, so width, cells and picture must all
    // be rebuilt. The height is the image's 48 rows plus 12 above it.
    panel.initialize(coded_image(480, 48), 320);
    ASSERT_EQ(panel.size(), ZuPair(320, 60));

    const ZuRect strip = panel.cells[0];
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint16_t got = panel.buf[size_t(y) * 320 + x];
            // The palette covers rows 0 to 28, so it hides part of the artwork as well as the
            // margin above it.
            if (strip.contains(x, y))
                continue; // the palette
            if (y < 12) {
                // Above the artwork: one constant color.
                ASSERT_EQ(got, panel.buf[319]) << "(" << x << ", " << y << ")";
                continue;
            }
            // Each pixel takes one source column, cut down and not blended: x = 1 reads column 1,
            // x = 2 column 3 and x = 3 column 4.
            const int col = int(x * 1.5);
            ASSERT_EQ(got, coded_pixel(col, y - 12)) << "(" << x << ", " << y << ") from column " << col;
        }
}

TEST_F(ToolPanelTest, OddImageWidthLosesOneColumn)
{
    ToolPanel panel(480);
    // The screen is wider than the image, so the image sets the width, lowered from 481 to the
    // even 480. The ratio still uses the full 481 columns and ends up slightly above 1.
    panel.initialize(coded_image(481, 48), 1000);
    EXPECT_EQ(panel.width, 480);
    EXPECT_EQ(panel.height, 60);
    EXPECT_GT(panel.ratio, 1.0);
    EXPECT_DOUBLE_EQ(panel.ratio, 481.0 / 480.0);

    panel.initialize(coded_image(479, 50), 1000);
    EXPECT_EQ(panel.width, 478);
    EXPECT_EQ(panel.height, 62);
    EXPECT_DOUBLE_EQ(panel.ratio, 479.0 / 478.0);
    // The design width of 19 divided by 479 / 478 is 18.96, cut down to 18. The column stays 60
    // high although the panel is now 62.
    EXPECT_EQ(panel.cells[11], ZuRect(461, 0, 18, 60));
}

TEST_F(ToolPanelTest, PaletteStripIsDrawnIntoCellZero)
{
    ToolPanel panel(320);
    panel.palette->setColor(0u, uint16_t(0x07C0));
    panel.setColorPalette(""); // what the controller does after a palette change
    const ZuRect r = panel.cells[0];
    // At this width the strip is 306 wide and the first color takes 306 / 20 = 15 columns, over
    // the strip's full height.
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = 0; x < r.w / 20; ++x)
            ASSERT_EQ(panel.buf[size_t(y) * 320 + x], 0x07C0) << "(" << x << ", " << y << ")";
    // The strip's last column belongs to another entry, so the new color must not have spread over
    // the whole strip.
    EXPECT_NE(panel.buf[r.w - 1], 0x07C0);

    // No name: nothing happens.
    panel.palette->setColor(0u, uint16_t(0xF800));
    panel.setColorPalette(nullptr);
    // Entry 0 has already changed, yet buf keeps the earlier color: setColor() does not draw, and
    // a null name skips the drawing.
    EXPECT_EQ(panel.buf[0], 0x07C0);
}

TEST_F(ToolPanelTest, MissingImageStillGivesAUsablePanel)
{
    ToolPanel panel(480);
    testing::internal::CaptureStderr();
    panel.initialize("no_such_panel.tiff", 320);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("cannot open image no_such_panel.tiff"), std::string::npos) << log;

    // A panel built the usual way at the same width. A failed load must lead to the same size,
    // ratio and cells, so that hit tests work without the picture.
    ToolPanel shipped(320);
    EXPECT_EQ(panel.size(), shipped.size());
    EXPECT_EQ(panel.ratio, shipped.ratio);
    EXPECT_EQ(panel.cells, shipped.cells);

    // Plain faces: every button stands out from the panel's background.
    const uint16_t background = panel.buf[size_t(58) * 320 + 2];
    for (int i = 1; i <= 9; ++i) {
        const ZuRect& r = panel.cells[i];
        EXPECT_NE(panel.buf[size_t(r.y + r.h / 2) * 320 + r.x + r.w / 2], background) << "button " << i;
    }
    panel.setActive(9, true);
    EXPECT_NE(panel.infoImage(), nullptr);
}

// A screen too narrow for a single pixel column still gives a panel, one
// that has no cells and composes nothing.
TEST_F(ToolPanelTest, ScreenNarrowerThanTwoPixelsGivesAnEmptyPanel)
{
    for (int w : {0, 1}) {
        ToolPanel panel(w);
        // Widths are lowered to an even number, so a screen of 1 gives 0, just like a screen of 0;
        // the height does not depend on it.
        EXPECT_EQ(panel.size(), ZuPair(0, 60)) << "w " << w;
        EXPECT_EQ(panel.getIndex(0, 40), -1) << "w " << w;
        for (int i = 0; i < 32; ++i)
            panel.setActive(i, true);
        panel.setShowLayer(0, true);
        // The return value is not checked: with all cells lit, the call just has to come back
        // without touching pixels that do not exist.
        panel.infoImage();
    }
}

// Every raster sizes the shared stroke mask when it is built; a panel built
// after the canvas must leave the canvas's mask as large as it was.
TEST_F(ToolPanelTest, BuildingThePanelKeepsTheCanvasStrokeMask)
{
    SketchPainter canvas(480, 800, 0);
    // The size is read before the panel exists, as the mask is one static object that both
    // painters use.
    const uint32_t bits = SketchPainter::mask->size;
    ToolPanel panel(480);
    EXPECT_EQ(SketchPainter::mask->size, bits);
    panel.infoImage();

    // An antialiased stroke low on the canvas marks its edges in the mask.
    ZuPen pen(ZuColor(0, 0, 0), 3);
    pen.brush_method = kPencilMethod;
    pen.antialias = true;
    canvas.setPen(pen);
    canvas.drawLine(0, 700, 479, 700);
    // A stroke 3 wide at y = 700 has its upper edge on row 699. The mask is indexed by canvas
    // rows, so the bit is 699 * 480 + 100 = 335620, far beyond the 480 * 60 = 28800 pixels of the
    // panel.
    EXPECT_TRUE(SketchPainter::mask->get(699 * 480 + 100));
    // The mask outlives this test, and the preview test expects to find no bit set in it.
    SketchPainter::clearMask();
}

TEST_F(ToolPanelTest, ShippedArtworkGivesEveryButtonAFace)
{
    ToolPanel panel(480);
    // A face is more than a flat patch, and it differs from the background
    // that surrounds it.
    const uint16_t background = panel.buf[size_t(58) * 480 + 2];
    for (int i = 1; i <= 9; ++i) {
        const ZuRect& r = panel.cells[i];
        std::vector<uint16_t> colors;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                colors.push_back(panel.buf[size_t(y) * 480 + x]);
        // std::unique removes only neighboring duplicates, so the colors must be sorted before the
        // distinct ones can be counted.
        std::sort(colors.begin(), colors.end());
        colors.erase(std::unique(colors.begin(), colors.end()), colors.end());
        EXPECT_GT(colors.size(), 4u) << "button " << i;
        // A second check at one point, near the top of the button and halfway across its 44
        // columns: many colors alone would not show that the face stands out there.
        EXPECT_NE(panel.buf[size_t(r.y + 3) * 480 + r.x + 22], background) << "button " << i;
    }
}

} // namespace
