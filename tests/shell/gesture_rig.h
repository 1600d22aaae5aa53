#pragma once

// The whole touch path without a window: the view controller with its
// controller and touch view, fed touch records through the same input as
// live fingers and replays, on the recording's own clock. Touches builds the
// records a gesture at a time.

#include <cstdio>
#include <QGuiApplication>
#include <QImage>
#include <QStyleHints>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/userdefaults.h"
#include "controller/canvascontroller.h"
#include "controller/zuview.h"
#include "layers/layeredpainter.h"
#include "panels/toolpanel.h"
#include "platform/platformimage.h"
#include "platform/platformimage_qt.h"
#include "shell/quillmossViewController.h"
#include "shell/zutouchinput.h"
#include "shell/zutouchrecording.h"
#include "shell/zutouchview.h"
#include "tests/shell/fakes.h"

class Touches {
public:
    int64_t t = 0;
    std::vector<ZuTouchLine> lines;

    Touches& at(ZuTouchPhase phase, int finger, float x, float y)
    {
        lines.push_back(ZuTouchLine{t, phase, finger, x, y});
        return *this;
    }
    Touches& down(int finger, float x, float y) { return at(ZuTouchPhase::Down, finger, x, y); }
    Touches& move(int finger, float x, float y) { return at(ZuTouchPhase::Move, finger, x, y); }
    Touches& up(int finger, float x, float y) { return at(ZuTouchPhase::Up, finger, x, y); }
    Touches& wait(int64_t ms)
    {
        t += ms;
        return *this;
    }

    // One finger from a to b in eight moves, then a pause longer than a double tap.
    Touches& stroke(float x0, float y0, float x1, float y1)
    {
        down(0, x0, y0);
        for (int i = 1; i <= 8; ++i)
            wait(16).move(0, x0 + (x1 - x0) * float(i) / 8, y0 + (y1 - y0) * float(i) / 8);
        return wait(16).up(0, x1, y1).wait(600);
    }
    Touches& tap(float x, float y) { return down(0, x, y).wait(40).up(0, x, y); }
    Touches& doubleTap(float x, float y) { return tap(x, y).wait(120).tap(x, y).wait(600); }

    // Three fingers across the screen: left undoes, right redoes.
    Touches& swipe(bool left, float width)
    {
        const float from = left ? width * 0.85f : width * 0.15f, to = left ? width * 0.15f : width * 0.85f;
        for (int f = 0; f < 3; ++f)
            down(f, from, 300.0f + 100.0f * float(f));
        for (int i = 1; i <= 6; ++i) {
            wait(16);
            for (int f = 0; f < 3; ++f)
                move(f, from + (to - from) * float(i) / 6, 300.0f + 100.0f * float(f));
        }
        wait(16);
        for (int f = 0; f < 3; ++f)
            up(f, to, 300.0f + 100.0f * float(f));
        return wait(600);
    }

    // A first finger at (x, y), a second 100 pixels below it that moves on
    // by `spread` pixels, then both lift: a width pinch on the tool panel,
    // a zoom or a shift elsewhere.
    Touches& pinch(float x, float y, float spread)
    {
        down(0, x, y).wait(30).down(1, x, y + 100);
        for (int i = 1; i <= 4; ++i)
            wait(16).move(1, x, y + 100 + spread * float(i) / 4);
        return wait(16).up(1, x, y + 100 + spread).up(0, x, y).wait(600);
    }

    // `fingers` fingers land together 60 pixels apart; all but the last lift
    // after half of `hold`, the last after all of it, having slid `slide`
    // pixels to the right.
    Touches& fingersTap(int fingers, float x, float y, int64_t hold, float slide = 0.0f)
    {
        const int64_t start = t;
        for (int f = 0; f < fingers; ++f)
            down(f, x + 60.0f * float(f), y);
        const float last = x + 60.0f * float(fingers - 1);
        wait(hold / 2);
        if (slide != 0.0f)
            move(fingers - 1, last + slide, y);
        for (int f = 0; f + 1 < fingers; ++f)
            up(f, x + 60.0f * float(f), y);
        t = start + hold;
        return up(fingers - 1, last + slide, y).wait(600);
    }

    std::string text() const
    {
        std::string s;
        for (const ZuTouchLine& l : lines)
            s += ZuTouchRecording::format(l) + "\n";
        return s;
    }
};

class GestureRig {
public:
    explicit GestureRig(ZuPair size = ZuPair(480, 800))
        : vc(float(size.x), float(size.y))
    {
        // Each rig starts a new picture: the journal would otherwise bring
        // back the last rig's.
        UserDefaults::resetStandardUserDefaults();
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::remove((UserDefaults::storagePath() + suffix).c_str());
        vc.loadView(nullptr, &dialogs);
        vc.controller->clock = [this] { return now; };
        vc.viewDidLoad();
        const QStyleHints* hints = QGuiApplication::styleHints();
        input = std::make_unique<ZuTouchInput>(vc.touchview.get(), hints->mouseDoubleClickInterval(),
                                               hints->touchDoubleTapDistance());
    }

    void play(const Touches& touches)
    {
        input->replay(touches.lines, [this](int64_t ms) { now = double(ms) / 1000.0; });
    }

    CanvasController& c() { return *vc.controller; }
    LayeredPainter& stack() { return *vc.controller->painter; }

    QImage picture()
    {
        LayeredPainter& p = stack();
        const PlatformImage img = p.getUIImage(ZuRect(0, 0, p.width, p.height));
        return img.impl()->image.convertToFormat(QImage::Format_RGB32);
    }

    // The middle of a tool-panel button, in screen pixels; -1, -1 for none.
    ZuPair cellCentre(int cell)
    {
        const std::vector<ZuRect>& cells = c().tool_panel->cells;
        if (cell < 0 || size_t(cell) >= cells.size() || cells[size_t(cell)].isEmpty())
            return ZuPair(-1, -1);
        const ZuRect r = cells[size_t(cell)];
        return ZuPair(c().tools_rect.x + r.x + r.w / 2, c().tools_rect.y + r.y + r.h / 2);
    }

    // A point of the tool panel on no button, on the row of `cell`.
    ZuPair gapBeside(int cell)
    {
        const ZuPair m = cellCentre(cell);
        const ZuRect r = c().tools_rect;
        for (int x = m.x; x < r.x + r.w; ++x)
            if (c().tool_panel->getIndex(x - r.x, m.y - r.y) < 0)
                return ZuPair(x, m.y);
        return ZuPair(-1, -1);
    }

    RecordingDialogs dialogs;
    quillmossViewController vc;
    double now = 0.0;
    std::unique_ptr<ZuTouchInput> input;
};
