// Random gestures through the real touch logic and controller, with the
// promises checked after every one of them:
//  (a) the current layer is its history's first picture with exactly the
//      records the history counts as applied drawn on it;
//  (b) no completed stroke leaves the picture except by an undo route;
//  (c) the pens change only through a pen control.
// QM_GESTURE_SEED and QM_GESTURE_COUNT run it with another seed or longer.
// A failure prints the shortest sequence found that still shows it, as a
// recording for quillmoss --replay (keyboard steps as comments).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/layers/history_check.h"
#include "tests/shell/gesture_rig.h"

namespace {

enum class Kind {
    Stroke,
    Tap,
    DoubleTapCanvas,
    DoubleTapTools,
    DoubleTapOptional,
    Pinch,
    TwoFingerDrag,
    WidthPinch,
    Swipe,
    CellTap,
    CellDrag,
    PaletteTap,
    OptionalTap,
    OptionalDrag,
    StrokeCutBySecondFinger,
    StrokeCancelled,
    KeyUndo,
    KeyRedo,
    FingersTap,
    kCount
};

struct Gesture {
    Kind kind;
    int a, b, c, d;  // points, cell, direction: read by kind
};

bool isUndoRoute(const Gesture& g)
{
    switch (g.kind) {
    case Kind::KeyUndo:
    case Kind::KeyRedo:
    case Kind::Swipe:
        return true;
    case Kind::CellTap:
    case Kind::CellDrag:
    case Kind::DoubleTapTools:  // its first tap is a tap on the button
        return g.c == ToolPanel::kUndoCell;
    default:
        return false;
    }
}

// Gestures that may change a pen: the tool panel (its buttons, the palette,
// the picker and a width pinch on it) and the color panel.
bool isPenControl(const Gesture& g)
{
    switch (g.kind) {
    case Kind::CellTap:
    case Kind::CellDrag:
    case Kind::PaletteTap:
    case Kind::WidthPinch:
    case Kind::OptionalTap:
    case Kind::OptionalDrag:
    case Kind::DoubleTapTools:
    case Kind::DoubleTapOptional:
        return true;
    default:
        return false;
    }
}

const char* kindName(Kind k)
{
    static const char* const names[] = {"stroke",       "tap",        "double tap on the canvas", "double tap on the panel",
                                        "double tap on the optional panel", "pinch", "two-finger drag",
                                        "width pinch",  "swipe",      "button tap",   "button drag",
                                        "palette tap",  "optional panel tap", "optional panel drag",
                                        "stroke cut by a second finger", "stroke cancelled", "keyboard undo",
                                        "keyboard redo", "two- or three-finger tap"};
    return names[int(k)];
}

Gesture randomGesture(std::mt19937& rng)
{
    auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
    // Strokes and undo routes more often than the rest.
    static const Kind weighted[] = {Kind::Stroke,       Kind::Stroke,          Kind::Stroke,      Kind::Tap,
                                    Kind::DoubleTapCanvas, Kind::DoubleTapTools, Kind::DoubleTapOptional,
                                    Kind::Pinch,        Kind::TwoFingerDrag,   Kind::WidthPinch,  Kind::Swipe,
                                    Kind::Swipe,        Kind::CellTap,         Kind::CellTap,     Kind::CellDrag,
                                    Kind::CellDrag,     Kind::PaletteTap,      Kind::OptionalTap, Kind::OptionalDrag,
                                    Kind::StrokeCutBySecondFinger, Kind::StrokeCancelled, Kind::KeyUndo,
                                    Kind::KeyRedo,      Kind::FingersTap};
    Gesture g{weighted[pick(int(sizeof weighted / sizeof weighted[0]))], 0, 0, 0, 0};
    g.a = 20 + pick(280);
    g.b = 80 + pick(380);
    g.c = pick(12);  // a cell, or a direction
    g.d = pick(280) - 140;
    if (g.kind == Kind::Swipe)
        g.c = pick(4);
    return g;
}

// Two or three fingers down together, each staying within the tap distance
// of where it landed and all lifted within the double-tap interval of the
// first landing: a tap, which undoes or redoes a step. Judged from the
// records, so a short pinch or drag counts too.
bool isFingersTap(const Touches& t)
{
    const QStyleHints* hints = QGuiApplication::styleHints();
    const double distance = hints->touchDoubleTapDistance();
    std::map<int, ZuTouchLine> landed;
    size_t down = 0, most = 0;
    int64_t first = -1, last = -1;
    for (const ZuTouchLine& l : t.lines) {
        if (l.phase == ZuTouchPhase::Cancel)
            return false;
        if (l.phase == ZuTouchPhase::Down) {
            landed[l.finger] = l;
            most = std::max(most, ++down);
            if (first < 0)
                first = l.time_ms;
            continue;
        }
        const ZuTouchLine& from = landed[l.finger];
        if (std::hypot(double(l.x) - from.x, double(l.y) - from.y) >= distance)
            return false;
        if (l.phase == ZuTouchPhase::Up) {
            --down;
            last = l.time_ms;
        }
    }
    return most >= 2 && last - first <= hints->mouseDoubleClickInterval();
}

class Session {
public:
    GestureRig rig{ZuPair(320, 480)};
    Touches touches;
    std::string script;  // the recording, with keyboard steps as comments
    // The last gesture put a finger down on a panel: the tool panel and the
    // color panel are pen controls wherever they happen to be.
    bool touched_panels = false;
    // It put a finger down on Undo first: an undo route, whatever its kind.
    bool touched_undo = false;
    // It was a tap of two or three fingers: an undo or redo route too.
    bool tapped = false;

    void play(const Gesture& g)
    {
        Touches t;
        t.t = touches.t + 100;
        const float x = float(g.a), y = float(g.b), dx = float(g.d);
        auto cell = [&](int c, int side) {
            const ZuPair m = rig.cellCentre(c);
            return ZuPair(m.x + side * 8, m.y);
        };
        const ZuRect opt = rig.c().optional_rect;
        switch (g.kind) {
        case Kind::Stroke:
            t.stroke(x, y, x + dx, y + float(g.c * 10 - 55));
            break;
        case Kind::Tap:
            t.tap(x, y).wait(600);
            break;
        case Kind::DoubleTapCanvas:
            t.doubleTap(x, y);
            break;
        case Kind::DoubleTapTools: {
            const ZuPair p = cell(g.c, 0);
            if (p.x >= 0)
                t.doubleTap(float(p.x), float(p.y));
            break;
        }
        case Kind::DoubleTapOptional:
            if (!opt.isEmpty())
                t.doubleTap(float(opt.x + opt.w / 2), float(opt.y + 8 + (g.c % 4) * 16));
            break;
        case Kind::Pinch:
            t.pinch(x, std::min(y, 360.0f), dx);
            break;
        case Kind::TwoFingerDrag:
            t.down(0, x, y).wait(30).down(1, x + 40, y);
            for (int i = 1; i <= 4; ++i)
                t.wait(16).move(0, x + dx * float(i) / 4, y).move(1, x + 40 + dx * float(i) / 4, y);
            t.wait(16).up(0, x + dx, y).up(1, x + 40 + dx, y).wait(600);
            break;
        case Kind::WidthPinch: {
            const ZuPair p = cell(g.c, 0);
            if (p.x >= 0)
                t.pinch(float(p.x), float(p.y), dx);
            break;
        }
        case Kind::Swipe:
            if (g.c < 2) {
                t.swipe(g.c == 0, 320);
            } else {
                // Up or down: three fingers along the height.
                const float from = g.c == 2 ? 420.0f : 100.0f, to = g.c == 2 ? 60.0f : 460.0f;
                for (int f = 0; f < 3; ++f)
                    t.down(f, 80.0f + 80.0f * float(f), from);
                for (int i = 1; i <= 6; ++i) {
                    t.wait(16);
                    for (int f = 0; f < 3; ++f)
                        t.move(f, 80.0f + 80.0f * float(f), from + (to - from) * float(i) / 6);
                }
                t.wait(16);
                for (int f = 0; f < 3; ++f)
                    t.up(f, 80.0f + 80.0f * float(f), to);
                t.wait(600);
            }
            break;
        case Kind::CellTap: {
            const ZuPair p = cell(g.c, g.d < 0 ? -1 : 1);
            if (p.x >= 0)
                t.tap(float(p.x), float(p.y)).wait(600);
            break;
        }
        case Kind::CellDrag: {
            const ZuPair p = cell(g.c, 0);
            if (p.x >= 0)
                t.stroke(float(p.x), float(p.y), x, y);
            break;
        }
        case Kind::PaletteTap: {
            const ZuPair p = cell(ToolPanel::kPaletteCell, 0);
            const ZuRect r = rig.c().tool_panel->cells[ToolPanel::kPaletteCell];
            if (p.x >= 0)
                t.tap(float(rig.c().tools_rect.x + r.x + (g.a % std::max(r.w, 1))), float(p.y)).wait(600);
            break;
        }
        case Kind::OptionalTap:
            if (!opt.isEmpty())
                t.tap(float(opt.x + g.a % std::max(opt.w, 1)), float(opt.y + g.b % std::max(opt.h, 1))).wait(600);
            break;
        case Kind::OptionalDrag:
            if (!opt.isEmpty())
                t.stroke(float(opt.x + g.a % std::max(opt.w, 1)), float(opt.y + g.b % std::max(opt.h, 1)), x, y);
            break;
        case Kind::StrokeCutBySecondFinger:
            t.down(0, x, y);
            for (int i = 1; i <= 4; ++i)
                t.wait(16).move(0, x + dx * float(i) / 8, y);
            t.wait(16).down(1, x, y + 60).wait(16).move(1, x, y + 90);
            t.wait(16).up(1, x, y + 90).up(0, x + dx / 2, y).wait(600);
            break;
        case Kind::StrokeCancelled:
            t.down(0, x, y);
            for (int i = 1; i <= 4; ++i)
                t.wait(16).move(0, x + dx * float(i) / 4, y);
            t.wait(16).at(ZuTouchPhase::Cancel, 0, x + dx, y).wait(600);
            break;
        case Kind::FingersTap: {
            // Fingers 60 apart, each wandering by less than the tap distance.
            const int fingers = 2 + g.c % 2;
            const float jitter = float(g.d % 5);
            for (int f = 0; f < fingers; ++f)
                t.down(f, x + 60.0f * float(f), y).wait(10);
            t.wait(30);
            for (int f = 0; f < fingers; ++f)
                t.move(f, x + 60.0f * float(f) + jitter, y - jitter);
            t.wait(30);
            for (int f = 0; f < fingers; ++f)
                t.up(f, x + 60.0f * float(f) + jitter, y - jitter);
            t.wait(600);
            break;
        }
        case Kind::KeyUndo:
        case Kind::KeyRedo:
            break;
        case Kind::kCount:
            break;
        }
        script += std::string("# ") + kindName(g.kind);
        if (g.kind == Kind::CellTap || g.kind == Kind::CellDrag || g.kind == Kind::WidthPinch ||
            g.kind == Kind::DoubleTapTools)
            script += " on cell " + std::to_string(g.c);
        script += "\n";
        if (g.kind == Kind::KeyUndo) {
            script += "# keyboard: undo\n";
            rig.c().undoOneStep();
        } else if (g.kind == Kind::KeyRedo) {
            script += "# keyboard: redo\n";
            rig.c().redoOneStep();
        } else {
            touched_panels = false;
            touched_undo = false;
            tapped = isFingersTap(t);
            if (!t.lines.empty()) {
                const ZuPair u = rig.cellCentre(ToolPanel::kUndoCell);
                const ZuRect cell = rig.c().tool_panel->cells[ToolPanel::kUndoCell];
                const ZuTouchLine& first = t.lines.front();
                touched_undo = rig.c().tools_mode != 0 && u.x >= 0 &&
                               std::abs(int(first.x) - u.x) <= cell.w / 2 && std::abs(int(first.y) - u.y) <= cell.h / 2;
            }
            for (const ZuTouchLine& l : t.lines)
                if (l.phase == ZuTouchPhase::Down &&
                    (rig.c().tools_rect.contains(int(l.x), int(l.y)) ||
                     rig.c().optional_rect.contains(int(l.x), int(l.y))))
                    touched_panels = true;
            rig.play(t);
            script += t.text();
        }
        touches.t = t.t;
        rig.now = double(touches.t) / 1000.0;
        // Where the gesture left things, to read a failure by.
        const interaction::State& st = rig.c().interaction();
        const PictureHistory& h = rig.stack().history;
        script += "#   -> selection " + std::to_string(int(st.selection)) + ", pick " + std::to_string(st.pick) +
                  ", move " + std::to_string(int(st.picture_move)) + ", panel " +
                  std::to_string(rig.c().optional_panel) + ", layer " + std::to_string(rig.stack().current) +
                  ", history " + std::to_string(h.cursor()) + " of " + std::to_string(h.end()) + ", floor " +
                  std::to_string(h.floor()) +
                  ", zoom " + std::to_string(rig.c().zoom) + "\n";
    }
};

struct PenSet {
    ZuPen pens[4];
    const ZuPen* current;
    bool operator==(const PenSet& o) const
    {
        if (current != o.current)
            return false;
        for (int i = 0; i < 4; ++i)
            if (pens[i].width() != o.pens[i].width() || !(pens[i].color() == o.pens[i].color()) ||
                pens[i].density != o.pens[i].density || pens[i].cloud_density != o.pens[i].cloud_density ||
                pens[i].antialias != o.pens[i].antialias)
                return false;
        return true;
    }
};

PenSet pensOf(CanvasController& c)
{
    return PenSet{{c.pencil_pen, c.brush_pen, c.eraser_pen, c.cloud_pen}, c.current_pen};
}

struct History {
    uint32_t current_layer;
    std::vector<uint64_t> applied;  // the ids of the steps applied
    bool last_is_setting = false;   // the last applied step changed a layer setting
};

History historyOf(GestureRig& rig)
{
    const PictureHistory& h = rig.stack().history;
    History out{rig.stack().current, {}};
    for (size_t i = 0; i < h.cursor(); ++i)
        out.applied.push_back(h.at(i).id);
    out.last_is_setting = h.cursor() > 0 && h.at(h.cursor() - 1).kind == StepKind::LayerSetting;
    return out;
}

// What is wrong after gesture g, or "" when every promise holds.
std::string check(GestureRig& rig, const Gesture& g, bool pen_control, bool undo_route, const PenSet& pens_before,
                  const History& before)
{
    CanvasController& c = rig.c();
    LayeredPainter& s = rig.stack();
    SketchPainter& layer = *s.layers[s.current];

    // (a) The picture is what the history draws (its last steps undone and
    // redone by replay); a layer being moved joins it when the move ends.
    if (layer.shift.x == 0 && layer.shift.y == 0 && !SketchPainter::clipboard.floating) {
        const ::testing::AssertionResult drawn = historyDrawsPicture(s, 6);
        if (!drawn)
            return std::string("the picture is not what its history draws: ") + drawn.message();
    }
    // (b) The steps applied before are still applied, unless the gesture
    // went back through the history, or set a layer setting back to where its
    // last step found it (that step then goes: the picture is as before it).
    const History after = historyOf(rig);
    if (!isUndoRoute(g) && !undo_route) {
        const bool kept = after.applied.size() >= before.applied.size() &&
                          std::equal(before.applied.begin(), before.applied.end(), after.applied.begin());
        const bool set_back = before.last_is_setting && after.applied.size() + 1 == before.applied.size() &&
                              std::equal(after.applied.begin(), after.applied.end(), before.applied.begin());
        if (!kept && !set_back)
            return "a step left the history (" + std::to_string(before.applied.size()) + " -> " +
                   std::to_string(after.applied.size()) + " applied)";
    }
    // (c)
    // An armed picker makes the next touch a pen control too.
    if (!isPenControl(g) && !pen_control && !(pensOf(c) == pens_before)) {
        const PenSet now = pensOf(c);
        static const char* const names[] = {"pencil", "brush", "eraser", "cloud"};
        std::string which = now.current != pens_before.current ? " (the current pen)" : "";
        for (int i = 0; i < 4; ++i) {
            const ZuPen &a = pens_before.pens[i], &b = now.pens[i];
            if (a.width() != b.width())
                which += std::string(" (") + names[i] + " width " + std::to_string(a.width()) + " -> " +
                         std::to_string(b.width()) + ")";
            if (!(a.color() == b.color()))
                which += std::string(" (") + names[i] + " color)";
            if (a.density != b.density || a.cloud_density != b.cloud_density || a.antialias != b.antialias)
                which += std::string(" (") + names[i] + " density or antialias)";
        }
        return "a pen changed without a pen control" + which;
    }
    return "";
}

// Plays the gestures from a fresh picture; the index of the first that
// breaks a promise, or -1, and what broke.
int run(const std::vector<Gesture>& gestures, std::string* what, std::string* script)
{
    Session session;
    for (size_t i = 0; i < gestures.size(); ++i) {
        const PenSet pens = pensOf(session.rig.c());
        const History before = historyOf(session.rig);
        const bool armed_pick = session.rig.c().interaction().pick;
        session.play(gestures[i]);
        *what = check(session.rig, gestures[i], armed_pick || session.touched_panels,
                      session.touched_undo || session.tapped, pens, before);
        if (!what->empty()) {
            *script = session.script;
            return int(i);
        }
    }
    return -1;
}

// The fewest gestures that still break a promise: drops one gesture at a
// time while the failure stays.
std::vector<Gesture> shrink(std::vector<Gesture> gestures)
{
    std::string what, script;
    bool dropped = true;
    while (dropped) {
        dropped = false;
        for (size_t i = 0; i < gestures.size(); ++i) {
            std::vector<Gesture> fewer = gestures;
            fewer.erase(fewer.begin() + long(i));
            const int at = run(fewer, &what, &script);
            if (at >= 0) {
                fewer.resize(size_t(at) + 1);
                gestures = fewer;
                dropped = true;
                break;
            }
        }
    }
    return gestures;
}

unsigned envNumber(const char* name, unsigned fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? unsigned(std::strtoul(v, nullptr, 10)) : fallback;
}

TEST(GestureProperty, RandomSequencesKeepEveryPromise)
{
    const unsigned seed = envNumber("QM_GESTURE_SEED", 20261215);
    const unsigned count = envNumber("QM_GESTURE_COUNT", 150);
    std::mt19937 rng(seed);
    for (unsigned k = 0; k < count; ++k) {
        std::vector<Gesture> gestures;
        const int length = 4 + int(rng() % 12u);
        for (int i = 0; i < length; ++i)
            gestures.push_back(randomGesture(rng));
        std::string what, script;
        const int at = run(gestures, &what, &script);
        if (at < 0)
            continue;
        gestures.resize(size_t(at) + 1);
        const std::vector<Gesture> shortest = shrink(gestures);
        run(shortest, &what, &script);
        ADD_FAILURE() << "sequence " << k << " of seed " << seed << ": after the last of " << shortest.size()
                      << " gestures " << what << ".\nRecording (320 x 480):\n"
                      << script;
        return;
    }
}

} // namespace
