/*
 * Replays short scripted sessions into ZuFrameStats and checks the waits and frame count it sums
 * up. Times are plain numbers handed in by the script, so no clock or window is involved and the
 * results are the same on every run. The second test checks how such a summary is worded.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/zuframestats.h"

namespace {

// One step of a session as the overlay sees it, at a time in milliseconds.
struct Step {
    // The two Handled kinds pass no time on, so rows leave their time at 0; the other three use
    // it.
    enum Kind { Arrive, Handled, HandledNoRepaint, Paint, OverlayPaint } kind;
    double at = 0;
};

// The summary is asked for at now, which may lie long after the last step. An empty last or median
// means there is no such wait to report.
struct Case {
    const char* name;
    std::vector<Step> steps;
    double now;
    std::optional<double> last, median;
    int fps;
};

TEST(FrameStats, WaitRunsFromTheOldestUnshownInputToTheEndOfThePaint)
{
    using S = Step;
    // Worked through: moves at 10 and 12 painted at 13 give one wait of 13 - 10 = 3. Waits 1, 2, 3
    // and 4 have the median 3, the upper of the two middle ones. A paint at 12 no longer counts at
    // 1012, so exactly 1000 ms is already too old. The fps figure is a count of paints still
    // inside that second, not a rate worked out from their spacing: paints at 5 and 21 give 2.
    const Case cases[] = {
        {"one move, one paint", {{S::Arrive, 10}, {S::Handled}, {S::Paint, 10.5}}, 11, 0.5, 0.5, 1},
        {"two moves shown by one paint count once, from the older",
         {{S::Arrive, 10}, {S::Handled}, {S::Arrive, 12}, {S::Handled}, {S::Paint, 13}},
         14, 3.0, 3.0, 1},
        {"a move painted later still waits from its own arrival",
         {{S::Arrive, 10}, {S::Handled}, {S::Paint, 11}, {S::Arrive, 20}, {S::Handled}, {S::Paint, 24}},
         25, 4.0, 4.0, 2},
        {"an input that asks for no repaint waits for nothing",
         {{S::Arrive, 10}, {S::HandledNoRepaint}, {S::Paint, 500}}, 501, std::nullopt, std::nullopt, 1},
        {"a waiting move is not undone by a later input that asks nothing",
         {{S::Arrive, 10}, {S::Handled}, {S::Arrive, 11}, {S::HandledNoRepaint}, {S::Paint, 12}},
         13, 2.0, 2.0, 1},
        {"the overlay's own refresh is no frame and shows no input",
         {{S::Arrive, 10}, {S::Handled}, {S::OverlayPaint, 11}, {S::Paint, 14}}, 15, 4.0, 4.0, 1},
        {"a second later the frames and waits are gone, the latest wait stays",
         {{S::Arrive, 10}, {S::Handled}, {S::Paint, 12}}, 1012, 2.0, std::nullopt, 0},
        {"the median of an odd count is the middle wait",
         {{S::Arrive, 0}, {S::Handled}, {S::Paint, 1},
          {S::Arrive, 10}, {S::Handled}, {S::Paint, 15},
          {S::Arrive, 20}, {S::Handled}, {S::Paint, 23}},
         30, 3.0, 3.0, 3},
        {"the median of an even count is the upper middle wait",
         {{S::Arrive, 0}, {S::Handled}, {S::Paint, 1},
          {S::Arrive, 10}, {S::Handled}, {S::Paint, 12},
          {S::Arrive, 20}, {S::Handled}, {S::Paint, 23},
          {S::Arrive, 30}, {S::Handled}, {S::Paint, 34}},
         40, 4.0, 3.0, 4},
        {"a paint without input is a frame", {{S::Paint, 5}, {S::Paint, 21}}, 30, std::nullopt, std::nullopt, 2},
    };
    for (const Case& c : cases) {
        // Expectations do not stop the loop, so the row's name is attached to tell which one
        // failed.
        SCOPED_TRACE(c.name);
        // A fresh object for each row, or frames from the row before would be counted too.
        ZuFrameStats stats;
        for (const Step& s : c.steps) {
            switch (s.kind) {
            case Step::Arrive:
                stats.inputArrived(s.at);
                break;
            case Step::Handled:
                stats.inputHandled(true);
                break;
            case Step::HandledNoRepaint:
                stats.inputHandled(false);
                break;
            case Step::Paint:
                stats.framePainted(s.at);
                break;
            case Step::OverlayPaint:
                // The flag marks the overlay's own paint, which must neither end a pending wait
                // nor count as a frame.
                stats.framePainted(s.at, true);
                break;
            }
        }
        const ZuFrameStats::Summary got = stats.summary(c.now);
        // Compared exactly, without tolerance; the times in the table are whole or half
        // milliseconds, whose differences a double holds exactly.
        EXPECT_EQ(got.last_ms, c.last);
        EXPECT_EQ(got.median_ms, c.median);
        EXPECT_EQ(got.fps, c.fps);
    }
}

TEST(FrameStats, LineSaysWhatIsNotKnownYet)
{
    EXPECT_EQ(ZuFrameStats::text({}), "touch to screen -, median -, 0 fps");
    // Waits are rounded to two decimals and padded: 0.4234 becomes 0.42 and 0.4 becomes 0.40.
    EXPECT_EQ(ZuFrameStats::text({0.4234, 0.4, 60}), "touch to screen 0.42 ms, median 0.40 ms, 60 fps");
    // A last wait without a median is a real state: it arises once the recent waits have aged out.
    EXPECT_EQ(ZuFrameStats::text({12.5, std::nullopt, 0}), "touch to screen 12.50 ms, median -, 0 fps");
}

} // namespace
