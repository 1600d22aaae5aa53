/*
 * Checks two timers that run a callback once after a delay: one whose clock moves when the test
 * advances it, and one driven by the Qt event loop.
 */
#include <string>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "platform/oneshottimer.h"
#include "platform/qt/qtoneshottimer.h"

TEST(ManualOneShotTimer, FiresOnceWhenDueInDueOrder)
{
    ManualOneShotTimer timer;
    std::string fired;
    timer.schedule(0.5, [&] { fired += "a"; });
    timer.schedule(0.2, [&] { fired += "b"; });
    timer.schedule(0.5, [&] { fired += "c"; }); // same moment as "a": scheduled later, runs later
    EXPECT_EQ(timer.pending(), 3u);

    timer.advance(0.1);
    EXPECT_EQ(fired, "");
    // The clock now stands at 0.2, which shows that a callback due at exactly the current time
    // runs.
    timer.advance(0.1);
    EXPECT_EQ(fired, "b");
    timer.advance(0.3);
    EXPECT_EQ(fired, "bac");
    EXPECT_EQ(timer.pending(), 0u);
    timer.advance(10);
    EXPECT_EQ(fired, "bac") << "one-shot: nothing fires twice";
}

TEST(ManualOneShotTimer, CallbacksMayScheduleAgain)
{
    ManualOneShotTimer timer;
    int count = 0;
    std::function<void()> again = [&] {
        if (++count < 3)
            timer.schedule(1.0, again);
    };
    timer.schedule(1.0, again);
    // Runs the callbacks due at 1.0 and 2.0; the third waits for 3.0. The second counts from the
    // first one's due time, not from 2.5.
    timer.advance(2.5);
    EXPECT_EQ(count, 2);
    EXPECT_DOUBLE_EQ(timer.now(), 2.5);
    timer.fireAll();
    EXPECT_EQ(count, 3);
    EXPECT_EQ(timer.pending(), 0u);
}

TEST(QtOneShotTimer, FiresFromTheEventLoopAndNotAfterItsOwnerIsGone)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    int fired = 0;
    int orphan = 0;
    {
        QtOneShotTimer timer;
        timer.schedule(0.0, [&] { ++fired; });
        EXPECT_EQ(fired, 0) << "never runs inside schedule()";
        // The bounded loop lets a timer that never fires fail the test instead of hanging it.
        for (int i = 0; i < 100 && fired == 0; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(fired, 1);

        auto gone = std::make_unique<QtOneShotTimer>();
        gone->schedule(0.0, [&] { ++orphan; });
        gone.reset();
    }
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(orphan, 0);
}
