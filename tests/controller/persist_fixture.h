/*
 * Gives each save test its own place on disk and the means to compare a picture before and after a
 * save. PersistTest points the data, documents and pictures folders at a fresh temporary folder
 * through environment variables, and empties the preferences before and after the test. A test can
 * fill a Screen with makeVariedPicture, take layersOf before the save and hand both sides to
 * expectSameLayers once another Screen has loaded it. The copies own their pixels, so they outlive
 * the Screen they came from. Environment, clock and keep_preferences belong to the whole process,
 * so TearDown has to undo them.
 */
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "controller/canvascontroller.h"
#include "core/constants.h"
#include "platform/platformtime.h"
#include "platform/userdefaults.h"
#include "tests/controller/controller_fixture.h"

namespace fs = std::filesystem;

// Each test gets empty preferences and its own data, documents and album
// folders, and a fixed wall clock for the names of saved pictures.
class PersistTest : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override
    {
        // This must come before clearPreferences, which deletes whatever files lie at the current
        // storage path.
        Screen::usePrivatePreferences();
        Screen::keep_preferences = true;
        clearPreferences();
        // mkdtemp writes the final name over the six X, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/quillmoss-persist-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // Only the names are set here; the folders are not created, and a test that needs one
        // beforehand makes it itself.
        setenv("QM_DATA_DIR", (root + "/data").c_str(), 1);
        setenv("QM_DOCUMENTS_DIR", (root + "/documents").c_str(), 1);
        setenv("QM_PICTURES_DIR", (root + "/pictures").c_str(), 1);
        // The time is 2026-12-15 02:49:13 UTC, and the second number is the offset from UTC in
        // seconds. The clock stands still, so two exports in one test would get the same name but
        // for a suffix such as "-2".
        platform::setWallTimeSourceForTesting([] { return platform::WallTime{1797302953, 0}; });
    }

    void TearDown() override
    {
        platform::setWallTimeSourceForTesting({});
        unsetenv("QM_DATA_DIR");
        unsetenv("QM_DOCUMENTS_DIR");
        unsetenv("QM_PICTURES_DIR");
        clearPreferences();
        Screen::keep_preferences = false;
        // With an error code a failed removal does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    static void clearPreferences()
    {
        // The shared store is let go before its files are deleted, since an open database would go
        // on using the deleted ones.
        UserDefaults::resetStandardUserDefaults();
        const std::string db = UserDefaults::storagePath();
        // SQLite can leave a write-ahead log, its shared memory file and a rollback journal beside
        // the database; an old one must not meet a new database of the same name. Removing a file
        // that does not exist is no error.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            fs::remove(db + suffix);
    }

    static std::shared_ptr<UserDefaults> prefs() { return UserDefaults::standardUserDefaults(); }

    std::string documents() const { return root + "/documents"; }

    // A folder that does not exist gives an empty list, so a test can ask for "nothing saved"
    // without creating it. The names are sorted because a directory is listed in no fixed order.
    static std::vector<std::string> entries(const std::string& folder)
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // A file that cannot be opened gives no bytes, so callers check for an empty result where the
    // file must exist.
    static std::vector<uint8_t> fileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // Replaces the whole content of an existing file; the folder must already be there.
    static void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

// A picture that differs in everything a save keeps: four layers with their
// own method, opacity, paper and pixels, four pens with their own fields, and
// a current layer that is neither the bottom nor the top.
inline void makeVariedPicture(Screen& s)
{
    LayeredPainter& p = s.stack();
    while (p.numOfLayers() < 4)
        p.createLayer();
    const struct {
        int method, alpha;
        ZuColor paper;
    } settings[4] = {
        {kCompMin, 255, ZuColor(255, 255, 255)},
        {kCompMul, 200, ZuColor(250, 240, 200)},
        {kCompScreen, 77, ZuColor(0, 0, 64)},
        {kCompNormal, 128, ZuColor(30, 200, 90)},
    };
    for (int i = 0; i < 4; ++i) {
        p.setCompositionMethod(i, settings[i].method);
        p.setLayerAlpha(i, settings[i].alpha);
        p.setPaperColor(i, settings[i].paper);
        SketchPainter& L = s.layer(i);
        // The layer number shifts the pattern, so swapped layers show. At x 1, y 2 on layer 3 the
        // sum is 7 + 26 + 303 = 336, stored as 672. The mask keeps 15 bits, so the shift still
        // fits 16 and leaves the lowest bit clear.
        for (int y = 0; y < L.height; ++y)
            for (int x = 0; x < L.width; ++x)
                L.buf[y * L.width + x] = uint16_t(((x * 7 + y * 13 + i * 101) & 0x7FFF) << 1);
    }
    CanvasController& c = *s.c;
    // Assigning a new pen replaces every field, so the single fields are set after it. The values
    // differ from pen to pen, so one restored in another's place is noticed.
    c.pencil_pen = ZuPen(ZuColor(10, 20, 30), 3);
    c.pencil_pen.brush_method = kPencilMethod;
    c.pencil_pen.antialias = false;
    c.pencil_pen.density = 17;
    c.pencil_pen.pressure = true;
    c.brush_pen = ZuPen(ZuColor(200, 100, 0), 21);
    c.brush_pen.brush_method = kBrushMethod;
    // 256 here and the cloud density of 255 below are the highest values that saneStoredPen lets
    // through unchanged.
    c.brush_pen.density = 256;
    c.brush_pen.setPaperColor(ZuColor(1, 2, 3));
    c.eraser_pen = ZuPen(ZuColor(250, 250, 240), 44);
    c.eraser_pen.brush_method = kEraserMethod;
    c.eraser_pen.antialias = true;
    c.eraser_pen.pressure = true;
    c.cloud_pen = ZuPen(ZuColor(90, 90, 90), 50);
    c.cloud_pen.brush_method = kCloudWideMethod;
    c.cloud_pen.cloud_density = 255;
    c.cloud_pen.antialias = false;
    p.setLayer(2);
    // The pixels were written straight into the layer buffers, so the whole canvas has to be
    // composed and shown again.
    p.updateRect(p.wholeCanvas());
    c.full_refresh();
}

inline void expectSamePen(const ZuPen& got, const ZuPen& want, const char* which)
{
    EXPECT_EQ(got.d_width, want.d_width) << which;
    EXPECT_EQ(got.color(), want.color()) << which;
    EXPECT_EQ(got.paperColor(), want.paperColor()) << which;
    EXPECT_EQ(got.brush_method, want.brush_method) << which;
    EXPECT_EQ(got.density, want.density) << which;
    EXPECT_EQ(got.cloud_density, want.cloud_density) << which;
    EXPECT_EQ(got.antialias, want.antialias) << which;
    EXPECT_EQ(got.pressure, want.pressure) << which;
}

// Everything a layer brings into a save.
struct LayerCopy {
    int32_t method;
    uint32_t alpha;
    ZuColor paper;
    bool showing;
    std::vector<uint16_t> pixels;
};

inline std::vector<LayerCopy> layersOf(Screen& s)
{
    std::vector<LayerCopy> out;
    for (int i = 0; i < s.stack().numOfLayers(); ++i) {
        const SketchPainter& L = s.layer(i);
        out.push_back({L.composition_method, L.alpha, L.paper_color, L.showing, pixels(L)});
    }
    return out;
}

inline void expectSameLayers(const std::vector<LayerCopy>& got, const std::vector<LayerCopy>& want, int width)
{
    // The loop reads both lists by the length of the first, so unequal lengths must stop here.
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].method, want[i].method) << "layer " << i;
        EXPECT_EQ(got[i].alpha, want[i].alpha) << "layer " << i;
        EXPECT_EQ(got[i].paper, want[i].paper) << "layer " << i;
        EXPECT_EQ(firstDifference(got[i].pixels, want[i].pixels, width), "") << "layer " << i;
    }
}
