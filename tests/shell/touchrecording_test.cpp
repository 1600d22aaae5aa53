#include <gtest/gtest.h>

#include <cmath>

#include "shell/zutouchinput.h"
#include "shell/zutouchrecording.h"
#include "shell/zutouchview.h"
#include "tests/shell/fakes.h"

namespace {

TEST(TouchRecording, WrittenLinesReadBackExactly)
{
    // A stylus's lines carry its pressure, a finger's none.
    const ZuTouchLine lines[] = {
        {0, ZuTouchPhase::Down, 0, 12.5f, 300.0f, 0.0f},
        {16, ZuTouchPhase::Move, 0, 13.333333f, 299.75f, 0.33333334f},
        {16, ZuTouchPhase::Down, 1, 0.1f, 479.9f},
        {40, ZuTouchPhase::Up, 0, 14.0f, 298.0f, 1.0f},
        {41, ZuTouchPhase::Cancel, 1, 0.0f, 0.0f},
    };
    std::string text = "# a comment, then a blank line\n\n";
    for (const auto& l : lines)
        text += ZuTouchRecording::format(l) + "\n";
    const ZuTouchRecording rec = ZuTouchRecording::parse(text);
    ASSERT_TRUE(rec.ok()) << rec.error;
    ASSERT_EQ(rec.lines.size(), std::size(lines));
    for (size_t i = 0; i < rec.lines.size(); ++i) {
        EXPECT_EQ(rec.lines[i].time_ms, lines[i].time_ms);
        EXPECT_EQ(rec.lines[i].phase, lines[i].phase);
        EXPECT_EQ(rec.lines[i].finger, lines[i].finger);
        EXPECT_EQ(rec.lines[i].x, lines[i].x) << "line " << i;
        EXPECT_EQ(rec.lines[i].y, lines[i].y) << "line " << i;
        EXPECT_EQ(rec.lines[i].pressure, lines[i].pressure) << "line " << i;
    }
}

TEST(TouchRecording, RefusesTheFirstBadLineWithItsNumber)
{
    struct Case {
        const char* text;
        int line;
        const char* says;
    } cases[] = {
        {"0 down 0 1 2\n5 move 0 1\n", 2, "expected"},
        {"0 down 0 1 2\nx move 0 1 2\n", 2, "bad time"},
        {"0 press 0 1 2\n", 1, "bad phase"},
        {"0 down -1 1 2\n", 1, "bad finger"},
        {"0 down 0 1 nan\n", 1, "bad y"},
        {"0 down 0 1e99 2\n", 1, "bad x"},
        {"\n# c\n10 down 0 1 2\n5 up 0 1 2\n", 4, "backwards"},
        {"0 down 0 1 2\n1 down 0 1 2\n", 2, "already down"},
        {"0 move 3 1 2\n", 1, "not down"},
        {"0 down 0 1 2\n1 up 0 1 2\n2 up 0 1 2\n", 3, "not down"},
        {"0 down 0 1 2 0.5 extra\n", 1, "expected"},
        {"0 down 0 1 2 firm\n", 1, "bad pressure"},
        {"0 down 0 1 2 1.5\n", 1, "bad pressure"},
        {"0 down 0 1 2 -0.25\n", 1, "bad pressure"},
        {"0 down 0 1 2 nan\n", 1, "bad pressure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ZuTouchRecording rec = ZuTouchRecording::parse(c.text);
        EXPECT_FALSE(rec.ok());
        EXPECT_EQ(rec.error_line, c.line);
        EXPECT_NE(rec.error.find(c.says), std::string::npos) << rec.error;
        EXPECT_TRUE(rec.lines.empty());
    }
    // A bad word of any length is quoted short, cut with an ellipsis.
    for (const std::string& text : {"0 down 0 " + std::string(100000, '7') + "x 2\n",
                                    std::string(5000, 'q') + " down 0 1 2\n",
                                    "0 down 0 1 y" + [] {
                                        std::string accents;
                                        for (int i = 0; i < 40; ++i)
                                            accents += "\u00e9";
                                        return accents;
                                    }() + "\n"}) {
        const ZuTouchRecording rec = ZuTouchRecording::parse(text);
        EXPECT_FALSE(rec.ok());
        EXPECT_LT(rec.error.size(), 80u) << rec.error;
        EXPECT_NE(rec.error.find("\u2026"), std::string::npos) << rec.error;
        EXPECT_EQ(rec.error.find("\xC3\u2026"), std::string::npos) << "cut inside a character";
    }
}

// Lines of one time and phase arrive as one event: two fingers landing
// together fill both slots before any press is sent, so the controller sees
// only the cancel of the second finger, never a press.
TEST(TouchRecording, ReplayGroupsLinesOfOneTimeAndPhase)
{
    ZuTouchView view;
    RecordingCanvas canvas;
    RecordingPreview preview;
    view.setup(320, 480, &canvas, &preview, nullptr);
    ZuTouchInput input(&view, 400, 10);
    const ZuTouchRecording rec = ZuTouchRecording::parse("0 down 0 60 300\n"
                                                         "0 down 1 260 300\n"
                                                         "10 move 0 15 300\n"
                                                         "10 move 1 305 300\n"
                                                         "20 up 0 15 300\n"
                                                         "20 up 1 305 300\n");
    ASSERT_TRUE(rec.ok());
    input.replay(rec.lines);
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"cancel", "zoom 1 160 300"}));
    EXPECT_EQ(input.fingersDown(), 0u);
}

// A cancelled finger is lifted: its number may land again, and may not
// move before it does. The input gives the new landing a press of its own.
TEST(TouchRecording, AFingerCancelledMayLandAgain)
{
    const ZuTouchRecording reused = ZuTouchRecording::parse("0 down 0 60 300\n"
                                                            "10 cancel 0 60 300\n"
                                                            "20 down 0 80 320\n"
                                                            "30 up 0 80 320\n");
    ASSERT_TRUE(reused.ok()) << reused.error << " at line " << reused.error_line;
    const ZuTouchRecording moved = ZuTouchRecording::parse("0 down 0 60 300\n"
                                                           "10 cancel 0 60 300\n"
                                                           "20 move 0 80 320\n");
    EXPECT_FALSE(moved.ok());
    EXPECT_EQ(moved.error_line, 3);

    ZuTouchView view;
    RecordingCanvas canvas;
    view.setup(320, 480, &canvas, nullptr, nullptr);
    ZuTouchInput input(&view, 400, 10);
    input.replay(reused.lines);
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"press 60 300", "cancel", "press 80 320", "release 80 320"}));
    EXPECT_EQ(input.fingersDown(), 0u);
}

// The recorder sees what the input was given, so recording a replay gives
// the same lines back.
TEST(TouchRecording, RecorderWritesWhatItIsGiven)
{
    ZuTouchView view;
    RecordingCanvas canvas;
    view.setup(320, 480, &canvas, nullptr, nullptr);
    ZuTouchInput input(&view, 400, 10);
    std::string out;
    input.setRecorder([&](const ZuTouchLine& l) { out += ZuTouchRecording::format(l) + "\n"; });
    const std::string text = "0 down 0 10 20\n16 move 0 11.5 21\n33 up 0 12 22\n";
    input.replay(ZuTouchRecording::parse(text).lines);
    EXPECT_EQ(out, text);
}

// A stylus's pressure reaches the canvas, and the recording, only while the
// pen follows it: a pressure that changed nothing is left out, so a replay
// whose pens all follow pressure draws what the session drew.
TEST(TouchRecording, PressureIsPassedOnAndRecordedOnlyWhereThePenFollowsIt)
{
    const std::string text = "0 down 0 10 20 0.25\n16 move 0 11.5 21 0.75\n33 up 0 12 22 0\n40 down 1 50 60\n"
                             "56 move 1 51 61\n70 up 1 52 62\n";
    for (bool follows : {true, false}) {
        SCOPED_TRACE(follows ? "pen follows pressure" : "pen ignores pressure");
        ZuTouchView view;
        RecordingCanvas canvas;
        canvas.follows_pressure = follows;
        view.setup(320, 480, &canvas, nullptr, nullptr);
        ZuTouchInput input(&view, 400, 10);
        std::string out;
        input.setRecorder([&](const ZuTouchLine& l) { out += ZuTouchRecording::format(l) + "\n"; });
        input.replay(ZuTouchRecording::parse(text).lines);
        const std::vector<ZuPressure> stylus = {0.25f, 0.75f, 0.0f}, none(3);
        std::vector<ZuPressure> want = follows ? stylus : none;
        want.insert(want.end(), none.begin(), none.end()); // the finger's stroke
        EXPECT_EQ(canvas.pressures, want);
        EXPECT_EQ(out, follows ? text
                               : "0 down 0 10 20\n16 move 0 11.5 21\n33 up 0 12 22\n40 down 1 50 60\n"
                                 "56 move 1 51 61\n70 up 1 52 62\n");
    }
}

// What a platform reports as pressure is held to 0..1, and one that is no
// number counts as none, so every recorded line reads back.
TEST(TouchRecording, PlatformPressuresAreHeldToZeroToOne)
{
    const struct {
        float given;
        ZuPressure passed;
    } cases[] = {
        {0.5f, 0.5f}, {1.7f, 1.0f}, {-0.5f, 0.0f}, {NAN, std::nullopt}, {INFINITY, std::nullopt},
    };
    ZuTouchView view;
    RecordingCanvas canvas;
    canvas.follows_pressure = true;
    view.setup(320, 480, &canvas, nullptr, nullptr);
    ZuTouchInput input(&view, 400, 10);
    std::string out;
    input.setRecorder([&](const ZuTouchLine& l) { out += ZuTouchRecording::format(l) + "\n"; });
    int64_t t = 0;
    ZuTouchLine down{t, ZuTouchPhase::Down, 0, 10.0f, 20.0f};
    input.handle(t, {down});
    for (const auto& c : cases) {
        t += 16;
        ZuTouchLine move{t, ZuTouchPhase::Move, 0, 10.0f + float(t), 20.0f};
        move.pressure = c.given;
        input.handle(t, {move});
        EXPECT_EQ(canvas.pressures.back(), c.passed) << "given " << c.given;
    }
    const ZuTouchRecording back = ZuTouchRecording::parse(out);
    ASSERT_TRUE(back.ok()) << back.error << " at line " << back.error_line;
    ASSERT_EQ(back.lines.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(back.lines[i + 1].pressure, cases[i].passed) << "line " << i + 1;
}

} // namespace
