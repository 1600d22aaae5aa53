// Touch coordinates at the limits of float and int: where they enter (a
// platform event, a recording line) they are held to the coordinate limit or
// refused, and nothing downstream overflows. The test build stops at the
// first overflow.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointingDevice>

#include <cmath>
#include <limits>
#include <string>

#include "core/zucoordinate.h"
#include "shell/qt/zureplay.h"
#include "shell/qt/zutouchwidget.h"
#include "shell/zutouchinput.h"
#include "shell/zutouchrecording.h"
#include "shell/zutouchview.h"
#include "tests/shell/fakes.h"

namespace {

using Calls = std::vector<std::string>;
constexpr float kLim = float(kZuCoordinateLimit);
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

std::string replaced(std::string text, const std::string& a, const std::string& b)
{
    std::string out;
    for (char ch : text) {
        if (ch == 'A')
            out += a;
        else if (ch == 'B')
            out += b;
        else
            out += ch;
    }
    return out;
}

TEST(TouchRecordingLimits, FarCoordinatesAreHeldAtTheLimitAndNonNumbersRefused)
{
    const struct {
        const char* text;
        float want; // ignored when refused
        bool refused;
    } cases[] = {
        {"2147483647", kLim, false}, {"-2147483648", -kLim, false}, {"3.4e38", kLim, false},
        {"-3.4e38", -kLim, false},   {"1048577", kLim, false},      {"-0.0", 0.0f, false},
        {"1048575.5", 1048575.5f, false},
        {"nan", 0, true},            {"inf", 0, true},              {"-inf", 0, true},
        {"3.5e38", 0, true}, // beyond float: not a number the recording can hold
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string v = c.text;
        for (const bool asX : {true, false}) {
            const std::string line = asX ? "0 down 0 " + v + " 5\n" : "0 down 0 5 " + v + "\n";
            const ZuTouchRecording rec = ZuTouchRecording::parse("# far\n" + line);
            if (c.refused) {
                EXPECT_FALSE(rec.ok());
                EXPECT_EQ(rec.error_line, 2);
                EXPECT_NE(rec.error.find(asX ? "bad x" : "bad y"), std::string::npos) << rec.error;
                continue;
            }
            ASSERT_TRUE(rec.ok()) << rec.error;
            EXPECT_EQ(asX ? rec.lines[0].x : rec.lines[0].y, c.want);
            EXPECT_EQ(asX ? rec.lines[0].y : rec.lines[0].x, 5.0f);
        }
    }
}

// A stroke, a pinch, a tap and a three-finger swipe through far-off points,
// replayed through the whole program: the picture is the one the same
// recording gives at the limit.
TEST(TouchRecordingLimits, ReplayOfFarPointsEqualsTheReplayAtTheLimit)
{
    const std::string recording = "0 down 0 160 240\n"
                                  "16 move 0 A A\n"
                                  "32 move 0 A B\n"
                                  "48 move 0 200 300\n"
                                  "64 up 0 B A\n"
                                  "100 down 0 100 300\n"
                                  "100 down 1 A 300\n"
                                  "116 move 0 B 310\n"
                                  "116 move 1 A B\n"
                                  "132 up 0 B 310\n"
                                  "132 up 1 A B\n"
                                  "200 down 0 50 400\n"
                                  "216 move 0 60 410\n"
                                  "232 up 0 A A\n"
                                  "300 down 0 A B\n"
                                  "300 down 1 B A\n"
                                  "300 down 2 A A\n"
                                  "316 move 0 B B\n"
                                  "332 up 0 B B\n"
                                  "332 up 1 B A\n"
                                  "332 up 2 A A\n"
                                  "400 down 0 B 200\n"
                                  "416 move 0 120 200\n"
                                  "432 up 0 130 210\n";
    std::string error;
    const struct {
        const char *a, *b, *limitA, *limitB;
    } far[] = {{"2147483647", "-2147483648", "1048576", "-1048576"},
               {"-2147483648", "2147483647", "-1048576", "1048576"},
               {"3.4e38", "-3.4e38", "1048576", "-1048576"},
               {"-3.4028235e38", "3.4028235e38", "-1048576", "1048576"}};
    for (const auto& f : far) {
        SCOPED_TRACE(std::string(f.a) + " " + f.b);
        const QImage atLimit = ZuReplay::play(replaced(recording, f.limitA, f.limitB), ZuPair(320, 480), &error);
        ASSERT_FALSE(atLimit.isNull()) << error;
        const QImage got = ZuReplay::play(replaced(recording, f.a, f.b), ZuPair(320, 480), &error);
        ASSERT_FALSE(got.isNull()) << error;
        EXPECT_TRUE(got == atLimit);
    }
    // Negative zero is zero.
    const std::string zeros = "0 down 0 0 10\n16 move 0 40 0\n32 up 0 0 0\n";
    const QImage plain = ZuReplay::play(zeros, ZuPair(320, 480), &error);
    const QImage negative =
        ZuReplay::play("0 down 0 -0.0 10\n16 move 0 40 -0\n32 up 0 -0.0 -0.0\n", ZuPair(320, 480), &error);
    ASSERT_FALSE(plain.isNull());
    EXPECT_TRUE(negative == plain);
    for (const char* bad : {"nan", "inf", "-inf"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(ZuReplay::play(replaced(recording, bad, "0"), ZuPair(320, 480), &error).isNull());
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

// The live path: platform events go through the touch input, which holds
// them at the limit before the touch view, the controller or the recorder
// see them. A NaN (no number at all) reads 0.
TEST(TouchInputLimits, PlatformEventsAreHeldAtTheLimit)
{
    ZuTouchView view;
    RecordingCanvas canvas;
    view.setup(320, 480, &canvas, nullptr, nullptr);
    ZuTouchInput input(&view, 400, 10);
    std::string recorded;
    input.setRecorder([&](const ZuTouchLine& l) { recorded += ZuTouchRecording::format(l) + "\n"; });
    input.handle(0, {{0, ZuTouchPhase::Down, 0, 3.4e38f, -kInf}});
    input.handle(16, {{0, ZuTouchPhase::Move, 0, kNaN, float(INT_MIN)}});
    input.handle(32, {{0, ZuTouchPhase::Move, 0, -0.0f, float(INT_MAX)}});
    input.handle(48, {{0, ZuTouchPhase::Up, 0, kInf, kNaN}});
    EXPECT_EQ(canvas.calls, (Calls{"press 1048576 -1048576", "move 0 -1048576", "move 0 1048576",
                                   "release 1048576 0"}));
    EXPECT_EQ(recorded, "0 down 0 1048576 -1048576\n"
                        "16 move 0 0 -1048576\n"
                        "32 move 0 -0 1048576\n"
                        "48 up 0 1048576 0\n");
    // What was recorded replays as it was acted on.
    EXPECT_TRUE(ZuTouchRecording::parse(recorded).ok());
}

// The window system's positions are doubles; far ones (a broken driver)
// are held at the limit before they are narrowed to float.
TEST(TouchInputLimits, MousePositionsFromTheWindowSystemAreHeldAtTheLimit)
{
    ZuTouchView view;
    RecordingCanvas canvas;
    ZuTouchWidget widget(&view);
    widget.resize(320, 480);
    widget.setClock([] { return int64_t(1000); });
    view.setup(320, 480, &canvas, nullptr, nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto send = [&](QEvent::Type type, QPointF p) {
        QMouseEvent e(type, p, p, p, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier, QPointingDevice::primaryPointingDevice());
        QCoreApplication::sendEvent(&widget, &e);
    };
    send(QEvent::MouseButtonPress, QPointF(1e300, -1e300));
    send(QEvent::MouseMove, QPointF(nan, 1e40));
    send(QEvent::MouseButtonRelease, QPointF(-std::numeric_limits<double>::infinity(), 12.5));
    EXPECT_EQ(canvas.calls, (Calls{"press 1048576 -1048576", "move 0 1048576", "release -1048576 12"}));
}

// Touch records handed straight to the view (as a platform port might):
// every gesture that measures distances or converts to int, with far values.
TEST(TouchViewLimits, GesturesWithFarPointsStayWithinRange)
{
    const float far[] = {kNaN, kInf, -kInf, 3.4e38f, -3.4e38f, float(INT_MAX), float(INT_MIN)};
    for (const float v : far) {
        SCOPED_TRACE(v);
        ZuTouchView view;
        RecordingCanvas canvas;
        RecordingPreview preview;
        view.setup(320, 480, &canvas, &preview, nullptr);
        auto touch = [](ZuTouchId id, float x, float y, int taps = 1) {
            ZuTouch t;
            t.id = id;
            t.location = {x, y};
            t.previous = {-x, -y};
            t.tapCount = taps;
            return t;
        };
        // One finger, with a double tap whose previous tap is far away.
        view.touchesBegan({touch(1, v, 100, 2)});
        view.touchesMoved({touch(1, 100, v)});
        view.touchesEnded({touch(1, v, v)}, 1);
        // Two fingers: a pinch, then a drag, both with one far finger.
        view.touchesBegan({touch(2, 100, 100), touch(3, v, 200)});
        view.touchesMoved({touch(2, -v, 100), touch(3, v, v)});
        view.touchesEnded({touch(2, -v, 100), touch(3, v, v)}, 2);
        // Two fingers on the tool panel change the pen width.
        view.touchesBegan({touch(4, 250, 50), touch(5, 260, 60)});
        view.touchesMoved({touch(4, v, -v), touch(5, -v, v)});
        view.touchesEnded({touch(4, v, -v), touch(5, -v, v)}, 2);
        // Three fingers: a swipe measured from far points.
        view.touchesBegan({touch(6, 10, 10), touch(7, 20, 20), touch(8, v, 30)});
        view.touchesMoved({touch(6, -v, 10), touch(7, v, -v), touch(8, 30, v)});
        view.touchesEnded({touch(6, -v, 10), touch(7, v, -v), touch(8, 30, v)}, 3);
        ASSERT_FALSE(canvas.calls.empty());
        EXPECT_EQ(canvas.calls.front().rfind("press", 0), 0u) << "a far previous tap is no double tap";
        for (const std::string& call : canvas.calls) {
            // Every number the canvas got is within the limit (zoom steps,
            // shifts in canvas pixels and widths are far smaller).
            size_t pos = call.find(' ');
            while (pos != std::string::npos) {
                const long n = std::stol(call.substr(pos + 1));
                EXPECT_LE(std::labs(n), long(kZuCoordinateLimit) * 32) << call;
                pos = call.find(' ', pos + 1);
            }
        }
        for (const ZuAffine& t : preview.transforms)
            EXPECT_TRUE(std::isfinite(t.tx) && std::isfinite(t.ty) && std::isfinite(t.a)) << "preview transform";
    }
}

} // namespace
