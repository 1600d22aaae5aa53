#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controller/canvascontroller.h"
#include "controller/historyjournal.h"
#include "controller/zuloupe.h"
#include "controller/zuview.h"
#include "engine/sketchpainter.h"
#include "layers/layeredpainter.h"
#include "panels/toolpanel.h"
#include "platform/userdefaults.h"

// A canvas view of the given size with its controller set up as at start-up,
// a loupe, a clock the test moves by hand and a counter of autosaves.
class Screen {
public:
    ZuView view;
    ZuLoupe loupe;
    std::unique_ptr<CanvasController> controller;
    CanvasController* c = nullptr;
    double now = 5000.0;
    int saves = 0;

    Screen(int w, int h) : view(w, h)
    {
        usePrivatePreferences();
        // The journal keeps every stroke: a screen of another test would
        // otherwise start with the last one's picture.
        if (!keep_preferences) {
            UserDefaults::resetStandardUserDefaults();
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                std::filesystem::remove(UserDefaults::storagePath() + suffix);
        }
        SketchPainter::clipboard.floating = false;
        loupe.setup(&view);
        controller = std::make_unique<CanvasController>(&view);
        c = controller.get();
        c->loupe = &loupe;
        c->clock = [this] { return now; };
        c->save_current_layer = [this] { ++saves; };
        c->setupPainter();
        view.setNeedsDisplay();
    }

    // Before a test forks: the journal's writer thread must not be inside
    // the database (holding its locks) at that moment, or the child hangs on
    // the first database call it makes.
    void settleJournal()
    {
        if (c->journal && c->journal->store())
            c->journal->store()->waitIdle();
    }
    void press(int x, int y) { c->mousePressEvent(ZuPair(x, y)); }
    void move(int x, int y) { c->mouseMoveEvent(ZuPair(x, y)); }
    void release(int x, int y) { c->mouseReleaseEvent(ZuPair(x, y)); }
    // Press at the first point, move through the rest, release at the last.
    void stroke(const std::vector<ZuPair>& pts)
    {
        press(pts.front().x, pts.front().y);
        for (size_t i = 1; i < pts.size(); ++i)
            move(pts[i].x, pts[i].y);
        release(pts.back().x, pts.back().y);
    }

    LayeredPainter& stack() { return *c->painter; }
    SketchPainter& layer(int i) { return *c->painter->layers[size_t(i)]; }
    SketchPainter& currentLayer() { return layer(int(c->painter->current)); }

    // Screen point at the centre of a tool-panel cell (or of its left or right quarter).
    ZuPair cellPoint(int cell, int quarter = 0) const
    {
        ZuRect r = c->tool_panel->cells[size_t(cell)];
        int x = r.x + r.w / 2;
        if (quarter < 0)
            x = r.x + r.w / 4;
        if (quarter > 0)
            x = r.x + r.w * 3 / 4;
        return ZuPair(c->tools_rect.x + x, c->tools_rect.y + r.y + r.h / 2);
    }
    // The Zoom button dragged off the panel to `to`: the loupe panel opens
    // (or, open already, magnifies more).
    void dragZoomTo(ZuPair to)
    {
        const ZuPair z = cellPoint(ToolPanel::kZoomCell);
        press(z.x, z.y);
        move(to.x, to.y);
        release(to.x, to.y);
    }
    void tapCell(int cell, int quarter = 0)
    {
        ZuPair p = cellPoint(cell, quarter);
        press(p.x, p.y);
        release(p.x, p.y);
    }

    std::string info() const { return view.info_string.value_or(std::string("<none>")); }
    // The whole screen as the view composes it now.
    std::vector<uint16_t> shown() const { return view.screenPixels(); }

    // Set by tests of restarts: a new screen starts from what the last one kept.
    static inline bool keep_preferences = false;

    // Every start begins with a new picture, whatever the user's own
    // preferences hold.
    static void usePrivatePreferences()
    {
        static const std::string path = [] {
            std::filesystem::path p = std::filesystem::temp_directory_path() /
                                      ("quillmoss-controller-test-" + std::to_string(getpid()) + ".sqlite3");
            std::filesystem::remove(p);
            return p.string();
        }();
        static const struct Cleanup {
            ~Cleanup() { std::filesystem::remove(path); }
        } cleanup;
        if (UserDefaults::storagePath() != path) {
            UserDefaults::setStoragePath(path);
            UserDefaults::resetStandardUserDefaults();
        }
    }
};

// What a window that keeps its pixels shows: redrawn only where the view
// asked for it since the last look, as the widget does.
class RetainedScreen {
public:
    explicit RetainedScreen(ZuView& v) : view(v)
    {
        view.takeDirtyRects(nullptr);
        pixels = view.screenPixels();
    }
    // Redraws what was asked for; returns the pixels shown now.
    const std::vector<uint16_t>& look()
    {
        bool whole = false;
        const std::vector<ZuRectF> rects = view.takeDirtyRects(&whole);
        const int W = view.viewSize().x;
        if (whole) {
            pixels = view.screenPixels();
            return pixels;
        }
        for (const ZuRectF& f : rects) {
            // Every pixel the rectangle touches, as the widget rounds it.
            const int x0 = int(std::floor(f.x)), y0 = int(std::floor(f.y));
            const ZuRect r(x0, y0, int(std::ceil(f.x + f.w)) - x0, int(std::ceil(f.y + f.h)) - y0);
            std::vector<uint16_t> part(size_t(std::max(r.w, 0)) * size_t(std::max(r.h, 0)));
            const ZuRect got = view.composeScreen(r, part.data(), size_t(std::max(r.w, 1)));
            for (int y = 0; y < got.h; ++y)
                std::copy_n(part.begin() + std::ptrdiff_t(size_t(y) * size_t(r.w)), got.w,
                            pixels.begin() + std::ptrdiff_t(size_t(got.y + y) * size_t(W) + size_t(got.x)));
        }
        return pixels;
    }

private:
    ZuView& view;
    std::vector<uint16_t> pixels;
};

// A view whose screen shows `pixels`, a whole view's worth, as the
// controller's composing would; `pixels` must outlive the view's use of it.
inline void showPixels(ZuView& view, const std::vector<uint16_t>& pixels)
{
    const size_t w = size_t(view.viewSize().x);
    view.setScreenSource([&pixels, w](const ZuRect& r, uint16_t* out, size_t stride) {
        for (int y = 0; y < r.h; ++y)
            std::copy_n(pixels.begin() + std::ptrdiff_t(size_t(r.y + y) * w + size_t(r.x)), r.w,
                        out + size_t(y) * stride);
    });
}

inline std::vector<uint16_t> pixels(const SketchPainter& s)
{
    return std::vector<uint16_t>(s.buf, s.buf + size_t(s.width) * size_t(s.height));
}

// First differing pixel, as text, or empty when the two rasters agree.
inline std::string firstDifference(const std::vector<uint16_t>& got, const std::vector<uint16_t>& want, int width)
{
    if (got.size() != want.size())
        return "sizes differ: " + std::to_string(got.size()) + " vs " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "pixel (%d, %d): got 0x%04X, want 0x%04X", int(i % size_t(width)),
                          int(i / size_t(width)), got[i], want[i]);
            return text;
        }
    }
    return "";
}
