#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "controller/canvascontroller.h"
#include "controller/persist_openraster.h"
#include "core/constants.h"
#include "engine/sketchpainter.h"
#include "layers/layeredpainter.h"
#include "platform/openraster.h"
#include "platform/platformtime.h"
#include "tests/controller/persist_fixture.h"

namespace {

const std::string kTool = std::string(QM_SOURCE_DIR) + "/tests/controller/ora_tool.py";

// What a command printed; the tests use python3's own zip reader this way.
std::string run(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return "<popen failed>";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

uint16_t px(int r, int g, int b)
{
    return SketchPainter::pack_color(ZuColor(r, g, b));
}

struct LayerSetting {
    int method;
    int alpha;
    ZuColor paper;
    bool showing;
};

// One layer for every method OpenRaster has an operator for, plus a hidden
// one: their pixels a pattern with the paper color in places.
const LayerSetting kCarried[] = {
    {kCompNormal, 255, ZuColor(255, 255, 255), true}, {kCompMul, 200, ZuColor(250, 240, 200), true},
    {kCompScreen, 77, ZuColor(0, 0, 64), true},        {kCompMin, 10, ZuColor(255, 255, 255), true},
    {kCompMax, 128, ZuColor(0, 0, 0), true},           {kCompDodge, 255, ZuColor(10, 20, 30), true},
    {kCompColor, 90, ZuColor(200, 200, 200), true},    {kCompSat, 30, ZuColor(255, 0, 0), true},
    {kCompNormal, 128, ZuColor(30, 200, 90), true},    {kCompNormal, 66, ZuColor(255, 255, 255), false},
};

void paint(Screen& s, const std::vector<LayerSetting>& settings)
{
    LayeredPainter& p = s.stack();
    while (p.numOfLayers() < int(settings.size()))
        ASSERT_TRUE(p.createLayer());
    while (p.numOfLayers() > int(settings.size()))
        p.deleteLayer(p.numOfLayers() - 1);
    for (int i = 0; i < int(settings.size()); ++i) {
        p.setCompositionMethod(i, settings[size_t(i)].method);
        p.setLayerAlpha(i, settings[size_t(i)].alpha);
        p.setPaperColor(i, settings[size_t(i)].paper);
        p.setShowing(i, settings[size_t(i)].showing);
        SketchPainter& L = s.layer(i);
        const uint16_t paper = SketchPainter::pack_color(L.paper_color);
        for (int y = 0; y < L.height; ++y)
            for (int x = 0; x < L.width; ++x)
                L.buf[y * L.width + x] =
                    (x + y + i) % 3 == 0 ? paper : uint16_t(((x * 7 + y * 13 + i * 101) & 0x7FFF) << 1);
    }
    p.updateRect(p.wholeCanvas());
}

std::vector<uint16_t> composite(Screen& s)
{
    LayeredPainter& p = s.stack();
    return std::vector<uint16_t>(p.buf, p.buf + size_t(p.width) * size_t(p.height));
}

class OpenRasterTest : public PersistTest {
protected:
    std::string path(const std::string& name) const { return root + "/" + name; }
};

} // namespace

TEST(OpenRasterOperators, EachCarriedMethodMapsToItsOperatorAndBack)
{
    const struct {
        int method;
        const char* op;
    } table[] = {
        {kCompNormal, "svg:src-over"}, {kCompMul, "svg:multiply"},    {kCompScreen, "svg:screen"},
        {kCompMin, "svg:darken"},      {kCompMax, "svg:lighten"},     {kCompDodge, "svg:color-dodge"},
        {kCompColor, "svg:color"},     {kCompSat, "svg:saturation"},  {kCompMask, ""},
        {kCompAlpha, ""},
    };
    for (const auto& row : table) {
        EXPECT_EQ(persist::openRasterOperator(row.method), row.op) << row.method;
        if (*row.op) {
            EXPECT_EQ(persist::methodOfOpenRasterOperator(row.op), row.method) << row.op;
        }
    }
    for (const char* other : {"svg:overlay", "svg:hard-light", "", "svg:src-over "})
        EXPECT_EQ(persist::methodOfOpenRasterOperator(other), -1) << other;
}

// Export, then open in a picture of another size: the same layers with the
// same settings and pixels, at the file's size; undo brings the old back.
// A mask comes back baked into a normal layer, and the layer it showed
// through keeps its own settings and pixels, hidden; a method the stack does
// not know comes back as it was.
TEST_F(OpenRasterTest, RoundTripKeepsLayersSettingsAndPixels)
{
    std::vector<LayerSetting> settings(std::begin(kCarried), std::end(kCarried));
    const int mask = int(settings.size()), masked = mask + 1;
    settings.push_back({kCompMask, 200, ZuColor(255, 255, 255), true});
    settings.push_back({kCompNormal, 160, ZuColor(240, 250, 200), true});
    settings.push_back({12, 99, ZuColor(20, 40, 60), true});
    Screen a(64, 48);
    paint(a, settings);
    std::string why;
    ASSERT_TRUE(a.c->exportOpenRasterTo(path("round.ora"), &why)) << why;
    const std::vector<uint16_t> shown = composite(a);

    Screen b(32, 16);
    b.c->alerts.clear(); // the history of the other size, set aside
    const std::vector<uint16_t> before = composite(b);
    const int layers_before = b.stack().numOfLayers();
    ASSERT_TRUE(b.c->openOpenRaster(path("round.ora"), &why)) << why;
    EXPECT_TRUE(b.c->alerts.empty()) << b.c->alerts.front().message;
    ASSERT_EQ(b.stack().width, 64);
    ASSERT_EQ(b.stack().height, 48);
    ASSERT_EQ(b.stack().numOfLayers(), int(settings.size()));
    for (int i = 0; i < int(settings.size()); ++i) {
        SCOPED_TRACE("layer " + std::to_string(i));
        const SketchPainter& A = a.layer(i);
        const SketchPainter& B = b.layer(i);
        if (i == mask) {
            EXPECT_EQ(B.composition_method, kCompNormal);
            EXPECT_EQ(B.alpha, 255u);
            EXPECT_TRUE(B.showing);
            continue;
        }
        EXPECT_EQ(B.composition_method, A.composition_method);
        EXPECT_EQ(B.alpha, A.alpha);
        EXPECT_EQ(B.paper_color, A.paper_color);
        EXPECT_EQ(B.showing, i == masked ? false : A.showing);
        EXPECT_TRUE(std::equal(A.buf, A.buf + 64 * 48, B.buf));
    }
    EXPECT_EQ(composite(b), shown);

    b.c->undoOneStep();
    EXPECT_EQ(b.stack().width, 32);
    EXPECT_EQ(b.stack().numOfLayers(), layers_before);
    EXPECT_EQ(composite(b), before);
}

// The layer panel and the tool panel's layer marks follow the file's
// visibility, both for layers the open adds and for layers it reuses.
TEST_F(OpenRasterTest, OpeningTellsThePanelsWhichLayersAreHidden)
{
    std::string why;
    {
        Screen a(40, 24);
        paint(a, {kCarried[0], {kCompNormal, 90, ZuColor(255, 255, 255), false}, kCarried[1],
                  {kCompMul, 90, ZuColor(255, 255, 255), false}});
        ASSERT_TRUE(a.c->exportOpenRasterTo(path("hidden.ora"), &why)) << why;
    }
    const bool want[] = {true, false, true, false};
    Screen b(32, 16);
    b.stack().setShowing(0, false); // reused by the open: the file says visible
    ASSERT_TRUE(b.c->openOpenRaster(path("hidden.ora"), &why)) << why;
    ASSERT_EQ(b.stack().numOfLayers(), 4);
    ASSERT_GE(b.c->layer_panel.showings.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("layer " + std::to_string(i));
        EXPECT_EQ(b.layer(i).showing, want[i]);
        EXPECT_EQ(b.c->layer_panel.showings[size_t(i)], want[i]);
        EXPECT_EQ(b.c->tool_panel->showings[size_t(i)], want[i]);
    }
}

// An export that runs out of memory at any point leaves every layer's
// visibility and the picture on screen as they were, masks being baked or not.
TEST_F(OpenRasterTest, AnExportOutOfMemoryLeavesThePictureAsItWas)
{
    Screen a(40, 24);
    paint(a, {kCarried[0], {kCompMask, 255, ZuColor(255, 255, 255), true}, kCarried[8], kCarried[9],
              {kCompAlpha, 255, ZuColor(0, 0, 0), true}, {kCompNormal, 200, ZuColor(255, 255, 255), false}});
    const std::vector<uint16_t> shown = composite(a);
    std::vector<bool> showing;
    for (int i = 0; i < a.stack().numOfLayers(); ++i)
        showing.push_back(a.layer(i).showing);
    int failures = 0;
    for (int64_t left = 0;; ++left) {
        SCOPED_TRACE("buffers left " + std::to_string(left));
        std::string why;
        persist::export_buffers_left_for_testing = left;
        const bool ok = a.c->exportOpenRasterTo(path("low.ora"), &why);
        persist::export_buffers_left_for_testing = -1;
        for (int i = 0; i < a.stack().numOfLayers(); ++i)
            EXPECT_EQ(a.layer(i).showing, showing[size_t(i)]) << "layer " << i;
        EXPECT_EQ(composite(a), shown);
        if (ok)
            break;
        ++failures;
        EXPECT_NE(why.find("not enough memory"), std::string::npos) << why;
        ASSERT_LT(left, 100) << "the export never succeeds";
    }
    // Each of the six layers and each of the four composites takes a buffer.
    EXPECT_GE(failures, 10);
}

// A look with python3's zip reader: the entries in order, the mimetype
// first and stored, stack.xml well-formed, every PNG at its size; and
// mergedimage.png is byte for byte the PNG the picture exports.
TEST_F(OpenRasterTest, ExportedFileHasTheLayoutOtherReadersExpect)
{
    Screen a(300, 200);
    paint(a, {kCarried[0], kCarried[1], kCarried[9]});
    std::string why;
    ASSERT_TRUE(a.c->exportOpenRasterTo(path("look.ora"), &why)) << why;
    EXPECT_EQ(run("python3 " + kTool + " check " + path("look.ora") + " 2>&1"), "ok");

    ASSERT_EQ(run("python3 " + kTool + " merged " + path("look.ora") + " " + path("merged.png") + " 2>&1"), "");
    a.c->exportToPhotosAlbum();
    const auto album = entries(root + "/pictures");
    ASSERT_EQ(album.size(), 1u);
    EXPECT_EQ(fileBytes(path("merged.png")), fileBytes(root + "/pictures/" + album[0]));
}

// Into the pictures folder under the name a PNG export would get, with the
// same notice.
TEST_F(OpenRasterTest, ExportToThePicturesFolderSaysWhere)
{
    Screen a(64, 48);
    a.c->exportOpenRaster();
    a.c->exportOpenRaster();
    const std::string base = platform::documentBaseName(platform::dateText());
    EXPECT_TRUE(a.c->alerts.empty());
    EXPECT_NE(a.view.notice_string.value_or("").find("/pictures/" + base + "-2.ora"), std::string::npos)
        << a.view.notice_string.value_or("<none>");
    EXPECT_EQ(entries(root + "/pictures"), (std::vector<std::string>{base + "-2.ora", base + ".ora"}));

    // A file where the folder should be: an alert, nothing written.
    fs::remove_all(root + "/pictures");
    writeBytes(root + "/pictures", {'x'});
    a.c->exportOpenRaster();
    ASSERT_EQ(a.c->alerts.size(), 1u);
    EXPECT_EQ(a.view.notice_string.value_or("").rfind("not exported: ", 0), 0u);
}

// What a reader that composites the stack with the operators shows: the
// paper of normal layers see-through, their weight as opacity, a mask
// baked. Checked here with a plain source-over over the exported layers.
TEST_F(OpenRasterTest, ACompositingReaderSeesTheMergedPicture)
{
    const std::vector<std::vector<LayerSetting>> stacks = {
        {{kCompMin, 255, ZuColor(255, 255, 255), true}, {kCompNormal, 200, ZuColor(255, 255, 255), true}},
        {{kCompNormal, 40, ZuColor(0, 0, 0), false}, {kCompNormal, 128, ZuColor(30, 200, 90), true},
         {kCompMask, 128, ZuColor(255, 255, 255), true}, {kCompNormal, 255, ZuColor(255, 255, 255), false},
         {kCompNormal, 100, ZuColor(10, 10, 10), true}},
        {{kCompNormal, 255, ZuColor(255, 255, 255), true}, {kCompAlpha, 255, ZuColor(0, 0, 0), true},
         {kCompNormal, 255, ZuColor(255, 255, 255), true}, {kCompMask, 255, ZuColor(0, 0, 0), true}},
    };
    for (size_t t = 0; t < stacks.size(); ++t) {
        SCOPED_TRACE("stack " + std::to_string(t));
        Screen a(40, 24);
        paint(a, stacks[t]);
        // The mask takes the brightness of its own pixels: give it a ramp.
        for (int i = 0; i < a.stack().numOfLayers(); ++i)
            if (a.layer(i).composition_method == kCompMask || a.layer(i).composition_method == kCompAlpha)
                for (int k = 0; k < 40 * 24; ++k)
                    a.layer(i).buf[k] = px((k % 40) * 6, (k % 40) * 6, (k % 40) * 6);
        a.stack().updateRect(a.stack().wholeCanvas());
        const std::vector<uint16_t> shown = composite(a);
        std::string why;
        ASSERT_TRUE(a.c->exportOpenRasterTo(path("reader.ora"), &why)) << why;
        EXPECT_EQ(composite(a), shown) << "the export changed the picture";

        platform::OraPicture ora;
        const platform::OraReadResult r = platform::readOpenRaster(path("reader.ora"), persist::openRasterLimits(), &ora);
        ASSERT_TRUE(r.ok) << r.error;
        std::vector<double> rgb(size_t(40 * 24 * 3), 0.0);
        for (const platform::OraLayer& L : ora.layers) {
            // Over nothing, any operator leaves the bottom layer as it is.
            if (&L != &ora.layers.front()) {
                ASSERT_EQ(L.composite_op, "svg:src-over") << L.name;
            }
            if (!L.visible)
                continue;
            for (size_t k = 0; k < size_t(40 * 24); ++k) {
                const double a8 = L.rgba[k * 4 + 3] / 255.0 * L.opacity;
                for (int c = 0; c < 3; ++c)
                    rgb[k * 3 + size_t(c)] = rgb[k * 3 + size_t(c)] * (1 - a8) + L.rgba[k * 4 + size_t(c)] * a8;
            }
        }
        int worst = 0;
        for (size_t k = 0; k < size_t(40 * 24); ++k) {
            const ZuColor app = SketchPainter::unpack_color(shown[k]);
            const int ch[3] = {app.red, app.green, app.blue};
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(std::lround(rgb[k * 3 + size_t(c)])) - ch[c]));
        }
        // Five bits a channel: a step is 8.
        EXPECT_LE(worst, 8);
    }
}

// A layer's pixels carry the very colors the PNG export (and the merged
// image) shows, the darkest included, so a reader stacking the layers does not
// lighten the shadows.
TEST_F(OpenRasterTest, LayerPixelsHaveTheExportsColors)
{
    Screen a(40, 24);
    paint(a, {{kCompNormal, 255, ZuColor(255, 255, 255), true}});
    SketchPainter& L = a.layer(0);
    for (int k = 0; k < 40 * 24; ++k)
        L.buf[k] = px((k * 8) % 256, (k * 40) % 256, 255 - (k * 8) % 256);
    L.buf[1] = px(0, 0, 0);
    a.stack().updateRect(a.stack().wholeCanvas());
    std::string why;
    ASSERT_TRUE(a.c->exportOpenRasterTo(path("colors.ora"), &why)) << why;
    platform::OraPicture ora;
    const platform::OraReadResult r = platform::readOpenRaster(path("colors.ora"), persist::openRasterLimits(), &ora);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(ora.layers.size(), 1u);
    const PlatformImage shown = a.stack().getUIImage(ZuRect());
    for (int k = 0; k < 40 * 24; ++k) {
        if (L.buf[k] == SketchPainter::pack_color(L.paper_color))
            continue; // see-through there
        const ZuColor c = shown.pixel(k % 40, k / 40);
        const uint8_t* got = &ora.layers[0].rgba[size_t(k) * 4];
        ASSERT_EQ(ZuColor(got[0], got[1], got[2]), c) << "pixel " << k;
    }
}

// A file from elsewhere: operators the picture lacks become normal with a
// notice, half-covered pixels of a normal layer are drawn and the rest is
// paper, the bottom layer lies on white, an offset layer is placed.
TEST_F(OpenRasterTest, ForeignLayersAreMappedWithANotice)
{
    platform::OraPicture ora;
    ora.width = 4;
    ora.height = 2;
    auto layer = [](const char* op, int x, int y, int w, int h, std::vector<uint8_t> rgba) {
        platform::OraLayer L;
        L.composite_op = op;
        L.x = x;
        L.y = y;
        L.width = w;
        L.height = h;
        L.rgba = std::move(rgba);
        L.opacity = 0.5;
        return L;
    };
    // Bottom: half-transparent black over white gives mid grey.
    ora.layers.push_back(layer("svg:src-over", 0, 0, 4, 2, std::vector<uint8_t>(4 * 2 * 4, 0)));
    for (size_t k = 0; k < 8; ++k)
        ora.layers[0].rgba[k * 4 + 3] = 128;
    // Above: an overlay layer, 2 x 1 at (1, 1): one pixel drawn, one faint.
    ora.layers.push_back(layer("svg:overlay", 1, 1, 2, 1, {255, 0, 0, 200, 0, 255, 0, 100}));
    std::vector<uint16_t> blank(8, px(255, 255, 255));
    std::vector<uint8_t> bytes;
    std::string why;
    ASSERT_TRUE(platform::encodeOpenRaster(ora, PlatformImage::fromPixels16(blank.data(), 4, 0, 0, 4, 2), &bytes, &why))
        << why;
    writeBytes(path("foreign.ora"), bytes);

    Screen b(32, 16);
    ASSERT_TRUE(b.c->openOpenRaster(path("foreign.ora"), &why)) << why;
    EXPECT_NE(b.view.notice_string.value_or("").find("svg:overlay"), std::string::npos)
        << b.view.notice_string.value_or("<none>");
    ASSERT_EQ(b.stack().numOfLayers(), 2);
    EXPECT_EQ(b.layer(1).composition_method, kCompNormal);
    EXPECT_EQ(b.layer(1).alpha, 128u);
    EXPECT_EQ(b.layer(0).buf[0], px(127, 127, 127));
    const uint16_t paper = px(255, 255, 255);
    EXPECT_EQ(std::vector<uint16_t>(b.layer(1).buf, b.layer(1).buf + 8),
              (std::vector<uint16_t>{paper, paper, paper, paper, paper, px(255, 0, 0), paper, paper}));
}

// Every kind of damage is refused with a reason; the picture on screen
// stays as it was and nothing is written beside the file.
TEST_F(OpenRasterTest, DamagedFilesAreRefusedAndThePictureStays)
{
    {
        Screen a(64, 48);
        paint(a, {kCarried[0], kCarried[8]});
        std::string why;
        ASSERT_TRUE(a.c->exportOpenRasterTo(path("good.ora"), &why)) << why;
    }
    fs::create_directory(path("bad"));
    ASSERT_EQ(run("python3 " + kTool + " fixtures " + path("good.ora") + " " + path("bad") + " 2>&1"), "ok");

    const struct {
        const char* file;
        const char* says; // a part of the reason given
    } table[] = {
        {"not_a_zip", "not a readable zip"},
        {"truncated", "not a readable zip"},
        {"empty", "not a readable zip"},
        {"corrupt_layer", "damaged"},
        {"no_mimetype", "no mimetype"},
        {"mimetype_not_first", "no mimetype"},
        {"mimetype_compressed", "compressed"},
        {"mimetype_wrong", "mimetype is not"},
        {"mimetype_twice", "entry name twice"},
        {"no_stack", "no stack.xml"},
        {"stack_not_xml", "not well-formed"},
        {"stack_no_image", "does not describe an image"},
        {"stack_bad_size", "picture size"},
        {"stack_huge_size", "picture size"},
        {"stack_dangling", "data/gone.png"},
        {"stack_no_layers", "no layers"},
        {"dotdot", "outside"},
        {"dotdot_inside", "outside"},
        {"absolute", "outside"},
        {"layer_not_png", "not a PNG"},
        {"layer_absurd_size", "1000000 x 1000000"},
        {"layer_large_header", "far larger than the picture"},
        {"layers_past_budget", "do not fit in memory"},
        {"too_many_layers", "more than 16384 layers"},
        {"bomb_stated", "more than a picture can hold"},
        {"bomb_lying", "data/layer0.png"},
    };
    Screen b(32, 16);
    paint(b, {kCarried[1], kCarried[2]});
    const std::vector<uint16_t> before = composite(b);
    const int layers_before = b.stack().numOfLayers();
    const auto folder = entries(path("bad"));
    for (const auto& row : table) {
        SCOPED_TRACE(row.file);
        b.c->alerts.clear();
        std::string why;
        EXPECT_FALSE(b.c->openOpenRaster(path("bad/") + row.file + ".ora", &why));
        EXPECT_NE(why.find(row.says), std::string::npos) << why;
        ASSERT_EQ(b.c->alerts.size(), 1u);
        EXPECT_NE(b.c->alerts[0].message.find(why), std::string::npos);
        EXPECT_EQ(b.stack().width, 32);
        EXPECT_EQ(b.stack().numOfLayers(), layers_before);
        EXPECT_EQ(composite(b), before);
    }
    EXPECT_EQ(entries(path("bad")), folder);
    EXPECT_FALSE(fs::exists("/tmp/layer0.png") && fs::file_size("/tmp/layer0.png") == 0);
    std::string why;
    EXPECT_FALSE(b.c->openOpenRaster(path("missing.ora"), &why));
    EXPECT_FALSE(why.empty());
}
