/*
 * Checks the layer panel first as numbers, then as pixels. The layout and row tests build their
 * own LayerPanel and read its public vectors after calling setters or SignalPool reports; the
 * image tests share a fixture with three differing rows and row 1 as the current one. Pixels are
 * read back either from getImage(), as colors, or from an OffscreenPicture passed to drawImage(),
 * as 32-bit values with alpha in the top byte. Row numbers count from the bottom, so layer 0 has
 * the largest y.
 */
#include "panels/layerpanel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/signalpool.h"
#include "platform/offscreenpicture.h"

namespace {

// The four columns start at x 0, 24, 48 and 84 and together fill the width of 96. With n = 3,
// layer 0 lies at y = 16 * 2 = 32 and layer 2 at y = 0.
TEST(LayerPanelLayout, RowsRunFromTheTopLayerDownForOneToEightLayers)
{
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE("layers " + std::to_string(n));
        LayerPanel panel(n);
        EXPECT_EQ(panel.size(), ZuPair(96, 16 * n));
        // Fatal on a mismatch, because the loop below indexes the rectangles up to n - 1.
        ASSERT_EQ(panel.showing_rects.size(), size_t(n));
        for (int i = 0; i < n; ++i) {
            const int y = 16 * (n - 1 - i);
            EXPECT_EQ(panel.showing_rects[i], ZuRect(0, y, 24, 16)) << "layer " << i;
            EXPECT_EQ(panel.composition_rects[i], ZuRect(24, y, 24, 16)) << "layer " << i;
            EXPECT_EQ(panel.alpha_rects[i], ZuRect(48, y, 36, 16)) << "layer " << i;
            EXPECT_EQ(panel.tab_rects[i], ZuRect(84, y, 12, 16)) << "layer " << i;
        }
    }
}

TEST(LayerPanelLayout, LayerAndColumnUnderAPoint)
{
    LayerPanel panel(3);
    const struct {
        int y;
        int layer;
    } rows[] = {{0, 2}, {15, 2}, {16, 1}, {31, 1}, {32, 0}, {40, 0}, {47, 0},
                // Below the panel is the bottom layer, above it no layer at all.
                {100, 0}, {-1, 3}};
    // With three layers, y 15 is still in the top row and gives layer 2, while y 16 starts the
    // next row down and gives layer 1. A point above the panel gives 3, one past the last layer
    // index, so a caller has to check the result before indexing with it.
    for (const auto& r : rows)
        EXPECT_EQ(panel.layerNum(r.y), r.layer) << "y " << r.y;

    // Columns clamp on both sides, unlike layers: x = -5 still answers column 0 and x = 500
    // answers column 3.
    const struct {
        int x;
        int column;
    } columns[] = {{-5, 0}, {0, 0}, {23, 0}, {24, 1}, {47, 1}, {48, 2}, {83, 2}, {84, 3}, {95, 3}, {500, 3}};
    for (const auto& c : columns)
        EXPECT_EQ(panel.typeNum(c.x), c.column) << "x " << c.x;
}

TEST(LayerPanelLayout, HiddenPanelHasAnEmptyRectangle)
{
    LayerPanel panel(2);
    ZuPair at(30, 50);
    // The position is set while the panel is still hidden and must survive until setShow(true);
    // rect() reports zeros instead of the stored position as long as the panel is not shown.
    panel.setTopLeft(at);
    EXPECT_EQ(panel.rect(), ZuRect(0, 0, 0, 0));
    panel.setShow(true);
    EXPECT_EQ(panel.rect(), ZuRect(30, 50, 96, 32));
    panel.setShow(false);
    EXPECT_EQ(panel.rect(), ZuRect(0, 0, 0, 0));
}

TEST(LayerPanelRows, GrowingKeepsExistingRowsAndStartsNewOnesBlank)
{
    // Both rows get values that differ from the blank state of false, 0 and 0, so a row that was
    // reset or swapped while growing would show up.
    LayerPanel panel(2);
    panel.setShowing(0, true);
    panel.setComposition(0, 4);
    panel.setAlpha(0, 100);
    panel.setShowing(1, true);
    panel.setComposition(1, 8);
    panel.setAlpha(1, 55);

    panel.setNumOfLayers(3);
    EXPECT_EQ(panel.size(), ZuPair(96, 48));
    EXPECT_TRUE(panel.showings[0]);
    EXPECT_EQ(panel.compositions[0], 4);
    EXPECT_EQ(panel.alphas[0], 100);
    EXPECT_TRUE(panel.showings[1]);
    EXPECT_EQ(panel.compositions[1], 8);
    EXPECT_EQ(panel.alphas[1], 55);
    EXPECT_FALSE(panel.showings[2]);
    EXPECT_EQ(panel.compositions[2], 0);
    EXPECT_EQ(panel.alphas[2], 0);
    // Layer 0 moved down a row to make room for the new top layer.
    EXPECT_EQ(panel.showing_rects[0].y, 32);
    EXPECT_EQ(panel.showing_rects[2].y, 0);
}

TEST(LayerPanelRows, ReportsForRowsThatDoNotExistAreIgnored)
{
    LayerPanel panel(2);
    // Index 2 is one past the end of a two-row panel, the nearest wrong index above; -1 and 7
    // cover the negative and the distant case.
    panel.setShowing(2, true);
    panel.setComposition(-1, 5);
    panel.setAlpha(7, 9);
    EXPECT_EQ(panel.showings.size(), 2u);
    // Comparing whole vectors checks the length as well as the contents, so a report that appended
    // a row would fail too.
    EXPECT_EQ(panel.compositions, (std::vector<int32_t>{0, 0}));

    // A negative count empties the panel instead of asking for billions of rows.
    panel.setNumOfLayers(-4);
    EXPECT_EQ(panel.num_of_layers, 0u);
    EXPECT_TRUE(panel.showing_rects.empty());
    // With no rows to divide the height among, the lookup still answers 0, which is not a valid
    // index here.
    EXPECT_EQ(panel.layerNum(0), 0);
}

TEST(LayerPanelRows, HubReportsReachTheRegisteredPanel)
{
    LayerPanel panel(1);
    // The constructor alone registers the panel with the hub. The reports below name no panel, so
    // they would go elsewhere if another one were the owner.
    ASSERT_EQ(SignalPool::layerpanel.owner, &panel);
    // The count has to be reported first: the panel starts with one row, and reports for row 2
    // would be dropped until that row exists.
    SignalPool::numOfLayersChanged(3);
    SignalPool::showingChanged(2, true);
    SignalPool::compositionChanged(2, 9);
    SignalPool::alphaChanged(2, 77);
    SignalPool::currentChanged(2);
    EXPECT_EQ(panel.num_of_layers, 3u);
    EXPECT_TRUE(panel.showings[2]);
    EXPECT_EQ(panel.compositions[2], 9);
    EXPECT_EQ(panel.alphas[2], 77);
    EXPECT_EQ(panel.current, 2);
}

TEST(LayerPanelText, CompositionLettersAndAnUnknownCodeRepeatsTheLastOne)
{
    const char* letters[] = {"_", "*", "S", "C", "N", "^", "M", "A", "/", "D"};
    for (int m = 0; m < 10; ++m)
        EXPECT_EQ(LayerPanel::compositionString(m), letters[m]) << "method " << m;

    // The result for an unknown code depends on the call before it, so the order of these lines
    // matters. Code 4 gives "N", which 12 and -1 then repeat; code 7 gives "A", which 10 repeats.
    // The remembered letter belongs to the class, as the function is called without a panel.
    EXPECT_EQ(LayerPanel::compositionString(4), "N");
    EXPECT_EQ(LayerPanel::compositionString(12), "N");
    EXPECT_EQ(LayerPanel::compositionString(-1), "N");
    EXPECT_EQ(LayerPanel::compositionString(7), "A");
    EXPECT_EQ(LayerPanel::compositionString(10), "A");
}

// The rendered panel, read back through the image the canvas view gets.
class LayerPanelImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        OffscreenPicture::ensureApplication();
        panel.setNumOfLayers(3);
        // Gives each row its own texts: layer 0 is shown with method 0 and alpha 100, layer 1
        // hidden with method 3 and alpha 60, layer 2 shown with method 6 and alpha 20.
        for (int i = 0; i < 3; ++i) {
            panel.setShowing(i, i != 1);
            panel.setComposition(i, i * 3);
            panel.setAlpha(i, 100 - 40 * i);
        }
        panel.current = 1;
    }

    static bool isDark(const ZuColor& c) { return c.red < 96 && c.green < 96 && c.blue < 96; }
    // Exact comparison, here and in isRed, so a pixel blended with a plate or with text counts as
    // neither row color.
    static bool isLight(const ZuColor& c) { return c.red == 255 && c.green == 255 && c.blue == 255; }
    static bool isRed(const ZuColor& c) { return c.red == 255 && c.green == 0 && c.blue == 0; }

    // Counts the pixels of r (a cell) that pass test.
    template <typename Test>
    static int count(const PlatformImage& image, const ZuRect& r, Test test)
    {
        int n = 0;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                n += test(image.pixel(x, y)) ? 1 : 0;
        return n;
    }

    // Built with one row before SetUp() runs and grown to three there. Each test gets a new
    // fixture object, so changes to the panel do not carry over.
    LayerPanel panel{1};
};

// Every text stands on a dark plate in light type, so it reads on the light
// rows, on the red one and on whatever picture shows through; around the
// plates each row keeps its own color.
TEST_F(LayerPanelImage, EveryCellHasLightTextOnADarkPlateInsideItsRowsColor)
{
    const PlatformImage image = panel.getImage();
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), 96);
    ASSERT_EQ(image.height(), 48);
    // The limits for plate and type leave a gap from 64 to 200, so the smoothed edges of letters
    // count as neither.
    auto plate = [](const ZuColor& c) { return c.red < 64 && c.green < 64 && c.blue < 64; };
    auto type = [](const ZuColor& c) { return c.red > 200 && c.green > 200 && c.blue > 200; };

    for (int i = 0; i < 3; ++i) {
        const ZuRect cells[] = {panel.showing_rects[i], panel.composition_rects[i], panel.alpha_rects[i],
                                panel.tab_rects[i]};
        for (int column = 0; column < 4; ++column) {
            const ZuRect& cell = cells[column];
            SCOPED_TRACE("layer " + std::to_string(i) + " column " + std::to_string(column));
            // The plate's middle band, clear of its rounded corners, is dark
            // but for the text.
            const ZuRect band(cell.x + 1, cell.y + 4, std::min(cell.w - 1, 10), cell.h - 8);
            // Leaves out the cell's first column and its top and bottom lines, which belong to the
            // row: a 24 x 16 cell gives 23 x 14.
            const ZuRect inside(cell.x + 1, cell.y + 1, cell.w - 1, cell.h - 2);
            EXPECT_GE(count(image, inside, type), 4) << "no text";
            // The band is 10 x 8 pixels in each column, as even the 12-wide one leaves 11 to
            // choose from. A quarter of it, 20 pixels, must be dark, which leaves room for the
            // letters.
            EXPECT_GE(count(image, band, plate), band.w * band.h / 4) << "no plate";
            EXPECT_EQ(count(image, band, [&](const ZuColor& c) { return isLight(c) || isRed(c); }), 0)
                << "the row shows through the plate";
            // The plate leaves the row's top and bottom lines to the row.
            for (int x = cell.x; x < cell.x + cell.w; ++x)
                for (int y : {cell.y, cell.y + cell.h - 1}) {
                    const ZuColor c = image.pixel(x, y);
                    EXPECT_TRUE(i == 1 ? isRed(c) : isLight(c)) << x << "," << y;
                }
        }
    }
}

TEST_F(LayerPanelImage, BackgroundIsSeventyPercentWhiteAndTheCurrentRowThirtyPercentRed)
{
    OffscreenPicture picture(96, 48);
    panel.drawImage(picture);
    // The last pixel of a row's handle column lies below the text.
    const uint32_t light = picture.pixel(95, 15);
    const uint32_t red = picture.pixel(95, 31);
    // 0.7 * 255 is 178.5 and 0.3 * 255 is 76.5, so the tolerance of 1 accepts rounding either way.
    // The color bits are full white and full red despite the partial alpha, so pixels are not
    // premultiplied.
    EXPECT_NEAR(double(light >> 24), 0.7 * 255, 1.0) << std::hex << light;
    EXPECT_EQ(light & 0xFFFFFF, 0xFFFFFFu) << std::hex << light;
    EXPECT_NEAR(double(red >> 24), 0.3 * 255, 1.0) << std::hex << red;
    EXPECT_EQ(red & 0xFFFFFF, 0xFF0000u) << std::hex << red;
}

TEST_F(LayerPanelImage, NoRowIsTintedWhenTheCurrentRowIsOutsideThePanel)
{
    // The valid rows are 0 to 2; -1 and 3 are the nearest values outside on either side.
    for (int current : {-1, 3}) {
        panel.current = current;
        const PlatformImage image = panel.getImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(count(image, ZuRect(0, 0, 96, 48), isRed), 0) << "current " << current;
    }
}

TEST_F(LayerPanelImage, EachRowShowsItsFourTexts)
{
    OffscreenPicture picture(96, 48);
    panel.drawImage(picture);

    // Row by row against the same texts drawn alone on the row's background.
    const struct {
        int layer;
        const char* texts[4];
    } rows[] = {{0, {"S", "_", "100", "@"}}, {1, {"H", "C", "60", "@"}}, {2, {"S", "M", "20", "@"}}};
    for (const auto& row : rows) {
        OffscreenPicture expected(96, 16);
        expected.setFillColor(1, 1, 1, 0.7);
        expected.fillRect(ZuRect(0, 0, 96, 16));
        if (row.layer == panel.current) {
            // Xor keeps the source only where the destination is transparent. Opaque red over
            // white of alpha 0.7 therefore leaves red with alpha 0.3 and no white at all.
            expected.setBlendMode(OffscreenPicture::kBlendXor);
            expected.setFillColor(1, 0, 0, 1);
            expected.fillRect(ZuRect(0, 0, 96, 16));
            // Without the return to normal blending, the labels would be combined with the row by
            // Xor too.
            expected.setBlendMode(OffscreenPicture::kBlendNormal);
        }
        const ZuRect cells[4] = {ZuRect(0, 0, 24, 16), ZuRect(24, 0, 24, 16), ZuRect(48, 0, 36, 16),
                                 ZuRect(84, 0, 12, 16)};
        for (int column = 0; column < 4; ++column)
            LayerPanel::drawLabel(expected, row.texts[column], cells[column]);

        // The expected picture holds a single row starting at y 0, so its line y is compared with
        // line top + y of the panel; for layer 0, top is 32.
        const int top = panel.showing_rects[row.layer].y;
        int differing = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 96; ++x) {
                const uint32_t got = picture.pixel(x, top + y);
                const uint32_t want = expected.pixel(x, y);
                // Counts each differing pixel but prints only the first three, so a shifted letter
                // does not flood the log.
                if (got != want && ++differing <= 3)
                    ADD_FAILURE() << "layer " << row.layer << " at " << x << "," << top + y << ": " << std::hex
                                  << got << " instead of " << want;
            }
        }
        EXPECT_EQ(differing, 0) << "layer " << row.layer;
    }
}

// The longest texts still fit their cells: nothing of a plate or its text
// spills into the next column or off the panel.
TEST(LayerPanelLabel, TheWidestTextsStayInsideTheirCells)
{
    OffscreenPicture::ensureApplication();
    const struct {
        const char* text;
        ZuRect cell;
    } cases[] = {{"H", ZuRect(0, 0, 24, 16)}, {"^", ZuRect(24, 0, 24, 16)}, {"255", ZuRect(48, 0, 36, 16)},
                 {"@", ZuRect(84, 0, 12, 16)}};
    for (const auto& k : cases) {
        OffscreenPicture picture(96, 16);
        LayerPanel::drawLabel(picture, k.text, k.cell);
        int inside = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 96; ++x) {
                // A new picture has to start fully transparent for this: any alpha above zero
                // counts as drawn.
                const bool drawn = (picture.pixel(x, y) >> 24) != 0;
                const bool in = k.cell.contains(x, y);
                inside += drawn && in;
                EXPECT_FALSE(drawn && !in) << k.text << " at " << x << "," << y;
            }
        // Guards against a pass by drawing nothing, since an empty picture has no pixel outside
        // the cell either.
        EXPECT_GT(inside, 20) << k.text;
    }
}

TEST(LayerPanelImageSize, AnEmptyPanelGivesNoImage)
{
    LayerPanel panel(0);
    // The width collapses to 0 along with the height, instead of staying at 96.
    EXPECT_EQ(panel.size(), ZuPair(0, 0));
    EXPECT_TRUE(panel.getImage().isNull());
}

} // namespace
