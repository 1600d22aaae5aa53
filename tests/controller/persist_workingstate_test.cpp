#include <sys/stat.h>

#include <cstring>
#include <optional>

#include <sqlite3.h>

#include "controller/persist_keys.h"
#include "controller/persist_penblock.h"
#include "platform/imagefile.h"
#include "tests/controller/persist_fixture.h"

using persist::layerKey;

namespace {

std::vector<uint16_t> storedPixels(int layer)
{
    auto block = UserDefaults::standardUserDefaults()->dataForKey(layerKey(persist::kPixelsKeyI, layer));
    std::vector<uint16_t> px;
    if (block)
        for (size_t i = 0; i + 1 < block->size(); i += 2)
            px.push_back(uint16_t((*block)[i] | (*block)[i + 1] << 8));
    return px;
}

// Every stored layer of a fresh start: three white layers, the bottom one current.
void expectNewPicture(Screen& s)
{
    ASSERT_EQ(s.stack().numOfLayers(), 3);
    EXPECT_EQ(s.stack().current, 0u);
    const std::vector<uint16_t> white(size_t(s.stack().width) * size_t(s.stack().height), 0xFFFE);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(firstDifference(pixels(s.layer(i)), white, s.stack().width), "") << "layer " << i;
}

} // namespace

TEST_F(PersistTest, WorkingStateRoundTripRestoresLayersPensAndCurrentLayer)
{
    std::vector<LayerCopy> saved;
    std::vector<uint16_t> composite;
    ZuPen pens[4];
    {
        Screen a(64, 48);
        makeVariedPicture(a);
        saved = layersOf(a);
        composite = pixels(a.stack());
        pens[0] = a.c->pencil_pen;
        pens[1] = a.c->brush_pen;
        pens[2] = a.c->eraser_pen;
        pens[3] = a.c->cloud_pen;
        a.c->saveDefaults();
        EXPECT_TRUE(a.c->alerts.empty());
        EXPECT_EQ(a.stack().current, 2u);
    }
    UserDefaults::resetStandardUserDefaults();  // as at a new start
    Screen b(64, 48);
    EXPECT_TRUE(b.c->alerts.empty());
    expectSameLayers(layersOf(b), saved, 64);
    EXPECT_EQ(b.stack().current, 2u);
    EXPECT_EQ(firstDifference(pixels(b.stack()), composite, 64), "");
    expectSamePen(b.c->pencil_pen, pens[0], "pencil");
    expectSamePen(b.c->brush_pen, pens[1], "brush");
    expectSamePen(b.c->eraser_pen, pens[2], "eraser");
    expectSamePen(b.c->cloud_pen, pens[3], "cloud");
    EXPECT_EQ(b.c->current_pen, &b.c->pencil_pen) << "the pencil is chosen again";
}

TEST_F(PersistTest, SaveDefaultsWritesTheLaunchImageAndDropsEntriesOfDeletedLayers)
{
    Screen a(64, 48);
    makeVariedPicture(a);
    a.c->saveDefaults();
    const std::string png = root + "/data/Default.png";
    const auto bytes = fileBytes(png);
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG", 4), 0);
    EXPECT_EQ(bytes[16] << 24 | bytes[17] << 16 | bytes[18] << 8 | bytes[19], 64) << "width of the screen";
    EXPECT_EQ(bytes[20] << 24 | bytes[21] << 16 | bytes[22] << 8 | bytes[23], 48) << "height of the screen";
    // It holds what the screen shows, panels and all.
    const platform::ImageReadResult launch = platform::readImageFile(png, {64, 64 * 48});
    ASSERT_TRUE(launch.ok) << launch.error;
    const std::vector<uint16_t> screen = a.shown();
    for (size_t i = 0; i < screen.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            const unsigned v = (screen[i] >> (11 - 5 * c)) & 31u;
            ASSERT_EQ(launch.image.rgba[4 * i + size_t(c)], (v << 3) | (v >> 2))
                << "channel " << c << " of pixel (" << i % 64 << ", " << i / 64 << ")";
        }
    struct stat st {};
    ASSERT_EQ(stat(png.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IWOTH, 0u) << "not writable by everybody";

    auto d = prefs();
    EXPECT_TRUE(d->contains("PixelsKey:3"));
    a.stack().deleteLayer(1);
    a.c->saveDefaults();
    EXPECT_EQ(d->integerForKey("NumOfLayers"), 3);
    for (const char* k : {"CompositionMethod:3", "PaperAlpha:3", "PaperRed:3", "PaperGreen:3", "PaperBlue:3",
                          "PixelsKey:3"})
        EXPECT_FALSE(d->contains(k)) << k;
    EXPECT_EQ(firstDifference(storedPixels(2), pixels(a.layer(2)), 64), "");
}

// A saved state that cannot be used is left in storage as it is; the program
// starts a new picture and says why.
// As the window closes, the composite gives its memory to the save and is
// composed again: the picture on screen, the pen box drawn over it and the
// launch image are as a save in the middle of work leaves them, whether the
// save worked or not.
TEST_F(PersistTest, SaveAsTheWindowClosesLeavesTheScreenAsItWas)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "stored");
        Screen a(320, 240); // rasters of many whole pages, so the memory is really given back
        makeVariedPicture(a);
        LayeredPainter& p = a.stack();
        p.updateRect(p.wholeCanvas());
        p.setShowingTools(false); // the pen box shows on the picture while the tools are hidden
        p.showPenInfo();
        ASSERT_TRUE(p.info_showing);
        const std::vector<uint16_t> shown = pixels(p);
        const std::string png = root + "/data/Default.png";
        ASSERT_TRUE(a.c->saveWorkingState());
        const std::vector<uint8_t> launch = fileBytes(png);
        std::filesystem::remove(png);
        if (refused)
            UserDefaults::useReadOnlyStandardUserDefaults();

        EXPECT_EQ(a.c->saveWorkingState(true), !refused) << a.c->last_save_error;
        EXPECT_EQ(firstDifference(pixels(p), shown, p.width), "");
        EXPECT_EQ(fileBytes(png), launch);
        UserDefaults::resetStandardUserDefaults();
    }
}

TEST_F(PersistTest, DamagedWorkingStateStartsANewPictureAndKeepsTheStoredEntries)
{
    {
        Screen a(64, 48);
        makeVariedPicture(a);
        a.c->saveDefaults();
    }
    const struct {
        const char* what;
        const char* key;
        void (*spoil)(UserDefaults&);
    } cases[] = {
        {"raster one byte short", "PixelsKey:1",
         [](UserDefaults& d) {
             auto b = *d.dataForKey("PixelsKey:1");
             b.pop_back();
             d.setObject(b, "PixelsKey:1");
         }},
        {"raster missing", "PixelsKey:3", [](UserDefaults& d) { d.removeObjectForKey("PixelsKey:3"); }},
        {"raster stored as an integer", "PixelsKey:0", [](UserDefaults& d) { d.setInteger(7, "PixelsKey:0"); }},
        {"pen block of 27 bytes", "PencilKey",
         [](UserDefaults& d) {
             auto b = *d.dataForKey("PencilKey");
             b.resize(27);
             d.setObject(b, "PencilKey");
         }},
        {"pen block missing", "CloudKey", [](UserDefaults& d) { d.removeObjectForKey("CloudKey"); }},
        {"zero width", "ImageWidth", [](UserDefaults& d) { d.setInteger(0, "ImageWidth"); }},
        {"negative height", "ImageHeight", [](UserDefaults& d) { d.setInteger(-48, "ImageHeight"); }},
        {"height above 16384", "ImageHeight", [](UserDefaults& d) { d.setInteger(16385, "ImageHeight"); }},
        {"absurd layer count", "NumOfLayers", [](UserDefaults& d) { d.setInteger(int64_t(1) << 33, "NumOfLayers"); }},
        {"more layers than stored", "NumOfLayers", [](UserDefaults& d) { d.setInteger(5, "NumOfLayers"); }},
    };
    for (const auto& c : cases) {
        // Each case starts from the good state.
        UserDefaults::resetStandardUserDefaults();
        {
            Screen a(64, 48);
            makeVariedPicture(a);
            a.c->saveDefaults();
        }
        auto d = prefs();
        c.spoil(*d);
        const auto spoiledInt = d->integerForKey(c.key);
        const auto spoiledData = d->dataForKey(c.key);
        const auto others = d->dataForKey("PixelsKey:2");
        UserDefaults::resetStandardUserDefaults();

        Screen b(64, 48);
        ASSERT_EQ(b.c->alerts.size(), 1u) << c.what;
        EXPECT_EQ(b.c->alerts[0].title, "file error") << c.what;
        expectNewPicture(b);
        auto after = prefs();
        EXPECT_EQ(after->integerForKey(c.key), spoiledInt) << c.what;
        EXPECT_EQ(after->dataForKey(c.key), spoiledData) << c.what;
        EXPECT_EQ(after->dataForKey("PixelsKey:2"), others) << c.what;
    }
}

// The working state follows the same budget as documents: layers that
// cannot be allocated refuse it with the reason, the picture as it was.
TEST_F(PersistTest, WorkingStateWithoutMemoryForItsLayersIsRefused)
{
    {
        Screen a(64, 48);
        makeVariedPicture(a);
        a.c->saveDefaults();
    }
    UserDefaults::resetStandardUserDefaults();
    Screen b(64, 48);
    ASSERT_EQ(b.stack().numOfLayers(), 4);
    b.stack().deleteLayer(3);
    b.stack().deleteLayer(2);
    const auto layers = layersOf(b);
    SketchPainter::allocations_left_for_testing = 1;
    EXPECT_FALSE(b.c->loadDefaults());
    SketchPainter::allocations_left_for_testing = -1;
    ASSERT_EQ(b.c->alerts.size(), 1u);
    EXPECT_NE(b.c->alerts[0].message.find("not enough memory to open this picture"), std::string::npos)
        << b.c->alerts[0].message;
    expectSameLayers(layersOf(b), layers, 64);
    EXPECT_TRUE(b.c->loadDefaults());
    EXPECT_EQ(b.stack().numOfLayers(), 4);
}

TEST_F(PersistTest, NoWorkingStateStartsANewPictureSilently)
{
    Screen b(64, 48);
    EXPECT_TRUE(b.c->alerts.empty());
    expectNewPicture(b);
}

// The autosave at a stroke end writes the current layer's entries and nothing
// else, at most once a minute.
TEST_F(PersistTest, AutosaveStoresTheCurrentLayerAtStrokeEnds)
{
    Screen s(320, 480);
    s.c->save_current_layer = [c = s.c] { c->saveDefaultsForCurrentLayer(); };
    s.stack().setLayer(1);
    s.stack().setCompositionMethod(kCompMul);
    s.now = 1000.0;
    s.stroke({{40, 200}, {60, 220}});
    EXPECT_FALSE(prefs()->contains("PixelsKey:1")) << "the first stroke end only records the time";
    s.now = 1060.0;
    s.stroke({{40, 300}, {60, 320}});
    const auto first = pixels(s.layer(1));
    EXPECT_EQ(firstDifference(storedPixels(1), first, 320), "");
    EXPECT_EQ(prefs()->integerForKey("CompositionMethod:1"), kCompMul);
    EXPECT_FALSE(prefs()->contains("NumOfLayers")) << "layer count, size and pens only by a full save";
    EXPECT_FALSE(prefs()->contains("PencilKey"));
    EXPECT_FALSE(prefs()->contains("PixelsKey:0"));
    s.now = 1119.0;
    s.stroke({{40, 350}, {60, 370}});
    EXPECT_EQ(firstDifference(storedPixels(1), first, 320), "") << "within the minute nothing is stored";
    s.now = 1120.0;
    s.stroke({{40, 400}, {60, 420}});
    EXPECT_EQ(firstDifference(storedPixels(1), pixels(s.layer(1)), 320), "");
}

// A working state from a screen of another size opens at its own size, and
// autosaves and saves keep that size: nothing is cut, nothing is added.
TEST_F(PersistTest, WorkingStateOfAnotherScreenSizeKeepsItsOwnSize)
{
    std::vector<LayerCopy> saved;
    {
        Screen a(48, 40);
        makeVariedPicture(a);
        saved = layersOf(a);
        a.c->saveDefaults();
    }
    for (const ZuPair screen : {ZuPair(64, 32), ZuPair(32, 64), ZuPair(16, 16)}) {
        SCOPED_TRACE(std::to_string(screen.x) + "x" + std::to_string(screen.y));
        UserDefaults::resetStandardUserDefaults();
        Screen b(screen.x, screen.y);
        ASSERT_TRUE(b.c->alerts.empty());
        EXPECT_EQ(b.stack().width, 48);
        EXPECT_EQ(b.stack().height, 40);
        expectSameLayers(layersOf(b), saved, 48);
        b.c->saveDefaultsForCurrentLayer();
        EXPECT_TRUE(b.c->saveDefaults());
        EXPECT_EQ(prefs()->integerForKey("ImageWidth"), 48);
        EXPECT_EQ(prefs()->integerForKey("ImageHeight"), 40);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(firstDifference(storedPixels(i), saved[size_t(i)].pixels, 48), "") << "layer " << i;
    }
}

// Where the picture lies on a screen of another size: screen pixel (x, y)
// at the controller's zoom and shift, or nothing when it is off the screen.
static std::optional<ZuPair> screenPointOf(const CanvasController& c, int x, int y)
{
    c.disconvert_geometry(&x, &y);
    if (x < 0 || y < 0 || x >= c.view_width || y >= c.view_height)
        return std::nullopt;
    return ZuPair(x, y);
}

// A picture of 480 x 800 restored in a 320 x 480 window, and one of 320 x 480
// in a 480 x 800 window: zoomed in, a two-finger pan brings each corner onto
// the screen, where it shows and takes a stroke; saved again, the stored
// picture has its own size and, apart from those strokes, its own pixels.
TEST_F(PersistTest, APictureLargerOrSmallerThanTheWindowIsReachedWholeAndSavedWhole)
{
    const struct {
        ZuPair picture, window;
    } cases[] = {{ZuPair(480, 800), ZuPair(320, 480)}, {ZuPair(320, 480), ZuPair(480, 800)}};
    for (const auto& k : cases) {
        const int pw = k.picture.x, ph = k.picture.y;
        SCOPED_TRACE(std::to_string(pw) + "x" + std::to_string(ph) + " in " + std::to_string(k.window.x) + "x" +
                     std::to_string(k.window.y));
        clearPreferences();
        std::vector<LayerCopy> saved;
        {
            Screen a(pw, ph);
            makeVariedPicture(a);
            saved = layersOf(a);
            ASSERT_TRUE(a.c->saveDefaults());
        }
        UserDefaults::resetStandardUserDefaults();
        Screen b(k.window.x, k.window.y);
        ASSERT_TRUE(b.c->alerts.empty());
        ASSERT_EQ(b.stack().width, pw);
        ASSERT_EQ(b.stack().height, ph);
        expectSameLayers(layersOf(b), saved, pw);

        // Unzoomed, the screen shows the picture's top-left part, and past a
        // smaller picture's edges the uncovered pattern.
        for (const ZuPair p : {ZuPair(0, 0), ZuPair(k.window.x - 1, k.window.y - 1), ZuPair(k.window.x - 1, 0)}) {
            if (b.c->tools_rect.contains(p.x, p.y))
                continue;
            const uint16_t shown = b.shown()[size_t(p.y) * size_t(k.window.x) + size_t(p.x)];
            if (p.x < pw && p.y < ph)
                EXPECT_EQ(shown, b.stack().buf[p.y * pw + p.x]) << p.x << ", " << p.y;
            else
                EXPECT_EQ(shown, 0x8420) << p.x << ", " << p.y;
        }

        b.c->setZoom(1, 0, 0);
        ASSERT_EQ(b.c->zoom, 1);
        b.stack().setLayer(0);
        b.c->current_pen->setColor(ZuColor(255, 0, 255));
        const int vw = k.window.x, vh = k.window.y;
        for (const ZuPair corner : {ZuPair(0, 0), ZuPair(pw - 1, 0), ZuPair(0, ph - 1), ZuPair(pw - 1, ph - 1)}) {
            SCOPED_TRACE("corner " + std::to_string(corner.x) + ", " + std::to_string(corner.y));
            // Pan (in canvas pixels) so that the corner lies mid-screen.
            b.c->setShift(corner.x - (vw / 4) - b.c->shift_x, corner.y - (vh / 4) - b.c->shift_y);
            const std::optional<ZuPair> at = screenPointOf(*b.c, corner.x, corner.y);
            ASSERT_TRUE(at.has_value());
            ASSERT_FALSE(b.c->tools_rect.contains(at->x, at->y));
            EXPECT_EQ(b.shown()[size_t(at->y) * size_t(vw) + size_t(at->x)], b.stack().buf[corner.y * pw + corner.x]);
            // The stroke is judged one pixel in from the corner: strokes do not
            // reach a canvas's last row and column at any size.
            const int nx = corner.x == 0 ? 1 : pw - 2, ny = corner.y == 0 ? 1 : ph - 2;
            const uint16_t before = b.layer(0).buf[ny * pw + nx];
            // From the corner inwards: a stroke that stays on one pixel draws nothing.
            b.stroke({*at, ZuPair(at->x + (corner.x == 0 ? 6 : -6), at->y + (corner.y == 0 ? 6 : -6))});
            EXPECT_NE(b.layer(0).buf[ny * pw + nx], before) << "the stroke reached the corner";
        }

        ASSERT_TRUE(b.c->saveDefaults());
        EXPECT_EQ(prefs()->integerForKey("ImageWidth"), pw);
        EXPECT_EQ(prefs()->integerForKey("ImageHeight"), ph);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(firstDifference(storedPixels(i), pixels(b.layer(i)), pw), "") << "layer " << i;
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(firstDifference(storedPixels(i), saved[size_t(i)].pixels, pw), "") << "layer " << i;
    }
}

// The names under which the working state is stored are a file format: an
// upgrade must read what an earlier version wrote. They are spelt out here,
// not taken from the code, so that renaming one fails this test.
TEST_F(PersistTest, WorkingStateKeyNamesArePinned)
{
    {
        Screen a(16, 8);
        a.stack().createLayer();
        ASSERT_EQ(a.stack().numOfLayers(), 4);
        ASSERT_TRUE(a.c->saveDefaults());
    }
    std::vector<std::string> keys;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(UserDefaults::storagePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT key FROM defaults ORDER BY key", -1, &st, nullptr), SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW)
            keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    std::vector<std::string> expected = {"BrushKey",       "CloudKey",      "CurrentLayerIndex", "EraserKey",
                                         "ImageHeight",    "ImageWidth",    "NumOfLayers",       "PencilKey",
                                         "HistoryCursor",  "HistoryEpoch",  "HistoryFloor",      "HistoryFormat",
                                         "HistoryHeight",  "HistoryLast",   "HistoryWidth"};
    for (int i = 0; i < 4; ++i)
        for (const char* k : {"CompositionMethod:", "PaperAlpha:", "PaperRed:", "PaperGreen:", "PaperBlue:", "PixelsKey:"})
            expected.push_back(k + std::to_string(i));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);

    // A state written entry by entry under those names, as an earlier
    // version left it, loads.
    clearPreferences();
    {
        auto d = prefs();
        d->setInteger(1, "NumOfLayers");
        d->setInteger(16, "ImageWidth");
        d->setInteger(8, "ImageHeight");
        d->setInteger(kCompMul, "CompositionMethod:0");
        d->setInteger(90, "PaperAlpha:0");
        d->setInteger(207, "PaperRed:0");
        d->setInteger(127, "PaperGreen:0");
        d->setInteger(47, "PaperBlue:0");
        std::vector<uint8_t> raster(16 * 8 * 2);
        for (size_t i = 0; i < raster.size(); i += 2)
            raster[i] = uint8_t(i);
        d->setObject(raster, "PixelsKey:0");
        for (const char* pen : {"PencilKey", "BrushKey", "EraserKey", "CloudKey"}) {
            const auto block = persist::encodePenBlock(ZuPen(ZuColor(1, 2, 3), 7));
            d->setData(block.data(), block.size(), pen);
        }
        d->setInteger(0, "CurrentLayerIndex");
    }
    UserDefaults::resetStandardUserDefaults();
    Screen b(16, 8);
    EXPECT_TRUE(b.c->alerts.empty());
    ASSERT_EQ(b.stack().numOfLayers(), 1);
    EXPECT_EQ(b.layer(0).composition_method, kCompMul);
    EXPECT_EQ(b.layer(0).alpha, 90u);
    EXPECT_EQ(b.layer(0).paper_color, ZuColor(207, 127, 47));
    EXPECT_EQ(b.layer(0).buf[1], 2);
    EXPECT_EQ(b.c->pencil_pen.width(), 7u);
}

// The pressure switch is kept with each pen; a working state written by an
// earlier version, whose pen blocks end after 28 bytes, starts with it off
// and everything else as stored.
TEST_F(PersistTest, PressureSwitchIsKeptWithEachPenAndOffInAnEarlierState)
{
    const char* keys[] = {"PencilKey", "BrushKey", "EraserKey", "CloudKey"};
    ZuPen pens[4];
    {
        Screen a(32, 24);
        ZuPen* own[] = {&a.c->pencil_pen, &a.c->brush_pen, &a.c->eraser_pen, &a.c->cloud_pen};
        for (int i = 0; i < 4; ++i) {
            own[i]->setWidth(unsigned(5 + i));
            own[i]->pressure = i != 1;
            pens[i] = *own[i];
        }
        ASSERT_TRUE(a.c->saveDefaults());
    }
    for (bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "blocks of an earlier version" : "blocks as written");
        if (earlier)
            for (const char* key : keys) {
                auto block = prefs()->dataForKey(key);
                ASSERT_TRUE(block);
                ASSERT_EQ(block->size(), persist::kPenBlockWrittenSize);
                block->resize(persist::kPenBlockSize);
                ASSERT_TRUE(prefs()->setData(block->data(), block->size(), key));
            }
        UserDefaults::resetStandardUserDefaults();
        Screen b(32, 24);
        EXPECT_TRUE(b.c->alerts.empty());
        const ZuPen* got[] = {&b.c->pencil_pen, &b.c->brush_pen, &b.c->eraser_pen, &b.c->cloud_pen};
        for (int i = 0; i < 4; ++i) {
            ZuPen want = pens[i];
            if (earlier)
                want.pressure = false;
            expectSamePen(*got[i], want, keys[i]);
        }
    }
}
