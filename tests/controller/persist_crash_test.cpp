#include <signal.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>

#include "controller/persist_defaults.h"
#include "controller/persist_state.h"
#include "tests/controller/killed_child.h"
#include "tests/controller/persist_fixture.h"

namespace {

constexpr int kW = 240, kH = 160, kLayers = 4;

// Generation g of layer i: every pixel tells both, and the method and
// opacity follow g, so a layer whose entries come from two saves shows.
uint16_t pixelOf(int g, int i)
{
    return uint16_t(((g << 3) | i) << 1);
}

void paintLayer(Screen& s, int i, int g)
{
    SketchPainter& L = s.layer(i);
    std::fill(L.buf, L.buf + size_t(L.width) * size_t(L.height), pixelOf(g, i));
    L.composition_method = g % 10;
    L.alpha = uint32_t(g % 256);
}

void paintGeneration(Screen& s, int g)
{
    for (int i = 0; i < kLayers; ++i)
        paintLayer(s, i, g);
    for (ZuPen* p : {&s.c->pencil_pen, &s.c->brush_pen, &s.c->eraser_pen, &s.c->cloud_pen})
        p->setColor(ZuColor(g & 0xFF, g >> 8, 0));
    s.stack().setLayer(g % kLayers);
}

// Saves forever: full saves, and in between single layers as the autosave
// writes them. One byte down the pipe after each save.
[[noreturn]] void saveForever(int progress)
{
    Screen s(kW, kH);
    for (int g = 1;; ++g) {
        if (g % 3 == 0) {
            const int i = (g / 3) % kLayers;
            s.stack().current = uint32_t(i);
            paintLayer(s, i, g);
            s.c->saveDefaultsForCurrentLayer();
        } else {
            paintGeneration(s, g);
            s.c->saveDefaults();
        }
        if (write(progress, "x", 1) != 1)
            _exit(1);
    }
}

} // namespace

TEST_F(PersistTest, KillingTheProgramDuringSavesLeavesAWorkingStateThatLoads)
{
    {
        Screen s(kW, kH);
        while (s.stack().numOfLayers() < kLayers)
            s.stack().createLayer();
        paintGeneration(s, 0);
        s.c->saveDefaults();
    }
    std::mt19937 rng(20261215);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int rounds = 0, highest = 0;
    while (rounds < 8 || (std::chrono::steady_clock::now() < deadline && rounds < 60)) {
        ++rounds;
        const WorkingChild child = startWorkingChild(saveForever);
        ASSERT_GT(child.pid, 0);
        // Let it finish a random number of saves, then kill it a random
        // moment into the next one.
        const int marks = 1 + int(rng() % 3);
        char mark;
        for (int k = 0; k < marks && read(child.progress, &mark, 1) == 1; ++k) {
        }
        const bool killed = killAtRandom(child, rng);
        close(child.progress);
        ASSERT_TRUE(killed) << "the saving child ended on its own";

        auto d = prefs();
        persist::DefaultsEntrySource source(*d);
        persist::StoredState st;
        const auto r = persist::readWorkingState(source, kW, kH, &st);
        ASSERT_TRUE(r.ok) << "round " << rounds << ": " << r.error;
        ASSERT_EQ(st.picture.layers.size(), size_t(kLayers));
        // The pens and the current layer come from one full save...
        const int full = st.pencil_pen.red | st.pencil_pen.green << 8;
        for (const ZuPen* p : {&st.brush_pen, &st.eraser_pen, &st.cloud_pen})
            ASSERT_EQ(p->color(), st.pencil_pen.color()) << "round " << rounds;
        ASSERT_EQ(st.current_index, full % kLayers) << "round " << rounds;
        for (int i = 0; i < kLayers; ++i) {
            const persist::StoredLayer& L = st.picture.layers[size_t(i)];
            const uint16_t first = L.pixels[0];
            const int g = first >> 4;
            ASSERT_EQ(first, pixelOf(g, i)) << "round " << rounds << " layer " << i;
            for (size_t j = 0; j < L.pixels.size(); ++j)
                ASSERT_EQ(L.pixels[j], first) << "round " << rounds << " layer " << i << " pixel " << j;
            ASSERT_EQ(L.composition_method, g % 10) << "round " << rounds << " layer " << i;
            ASSERT_EQ(L.alpha, uint32_t(g % 256)) << "round " << rounds << " layer " << i;
            // ...and every layer is from that save or from an autosave after it.
            ASSERT_TRUE(g == full || (g > full && g % 3 == 0))
                << "round " << rounds << " layer " << i << ": generation " << g << " beside a full save of " << full;
            highest = std::max(highest, g);
        }
        const auto png = fileBytes(root + "/data/Default.png");
        if (!png.empty()) {
            ASSERT_GE(png.size(), 12u);
            EXPECT_EQ(std::memcmp(png.data(), "\x89PNG", 4), 0) << "round " << rounds;
            EXPECT_EQ(std::memcmp(png.data() + png.size() - 8, "IEND", 4), 0) << "a launch image is whole";
        }
    }
    EXPECT_GT(highest, 0) << "the saves went on between the kills";

    UserDefaults::resetStandardUserDefaults();
    Screen s(kW, kH);
    EXPECT_TRUE(s.c->alerts.empty());
    EXPECT_EQ(s.stack().numOfLayers(), kLayers);
}
