/*
 * Checks that coordinates of type float, double and int32_t are pulled into the range from
 * -kZuCoordinateLimit to kZuCoordinateLimit, and that squared distances hold up for the longest
 * int32_t differences. The tests are tables of input and wanted result that take the limit from
 * the header, so they follow it if it changes. No state passes between them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "core/zucoordinate.h"

namespace {

constexpr float kLim = float(kZuCoordinateLimit);

TEST(Coordinate, FloatsArePulledIntoTheLimitAndNaNReadsZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    // NaN needs a row of its own because it compares false with both bounds. The -0.0 row cannot
    // tell the sign of the result, as -0.0 == 0.0.
    const struct {
        float in, want;
    } cases[] = {
        {0.0f, 0.0f},         {-0.0f, 0.0f},         {479.5f, 479.5f},   {-12.25f, -12.25f},
        {kLim, kLim},         {-kLim, -kLim},        {kLim + 1, kLim},   {-kLim - 1, -kLim},
        {3.4e38f, kLim},      {-3.4e38f, -kLim},     {inf, kLim},        {-inf, -kLim},
        {float(INT_MAX), kLim}, {float(INT_MIN), -kLim},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(zuClampCoordinate(c.in), c.want);
    }
}

TEST(Coordinate, DoublesArePulledInBeforeTheyAreNarrowed)
{
    const double inf = std::numeric_limits<double>::infinity();
    // 1e300 does not fit a float, and narrowing it first would be undefined behavior, so the clamp
    // has to work on the double.
    const struct {
        double in;
        float want;
    } cases[] = {
        {-0.0, 0.0f}, {319.75, 319.75f}, {1e300, kLim}, {-1e300, -kLim}, {inf, kLim}, {-inf, -kLim},
        {std::numeric_limits<double>::quiet_NaN(), 0.0f}, {double(kZuCoordinateLimit) + 0.5, kLim},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(zuClampCoordinate(c.in), c.want);
    }
}

TEST(Coordinate, IntegersArePulledIntoTheLimit)
{
    // INT_MIN has no positive counterpart in int32_t, so a clamp that went through the absolute
    // value would overflow on it.
    const struct {
        int32_t in, want;
    } cases[] = {
        {0, 0}, {319, 319}, {-5, -5}, {kZuCoordinateLimit, kZuCoordinateLimit},
        {kZuCoordinateLimit + 1, kZuCoordinateLimit}, {INT_MAX, kZuCoordinateLimit},
        {INT_MIN, -kZuCoordinateLimit}, {INT_MIN + 1, -kZuCoordinateLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(zuClampCoordinate(c.in), c.want);
    }
    // Each axis is clamped on its own: the 7 stays although x is far outside.
    EXPECT_EQ(zuClampPoint(ZuPair(INT_MIN, 7)), ZuPair(-kZuCoordinateLimit, 7));
}

// The jump filter compares squared distances with 20000; the square must be
// exact below that and never overflow (or turn small) above it.
TEST(Coordinate, SquaredDistanceIsExactWhenShortAndNeverWrapsWhenLong)
{
    const int64_t span = int64_t(INT_MAX) - int64_t(INT_MIN); // the widest int32_t difference
    // (100, -100) hits 20000 exactly and (-141, 0) falls just short with 19881. The last row needs
    // more than 32 bits to be exact.
    const struct {
        int64_t dx, dy, want;
    } exact[] = {
        {0, 0, 0}, {3, 4, 25}, {-3, 4, 25}, {100, -100, 20000}, {100, 101, 20201}, {-141, 0, 19881},
        {int64_t(1) << 21, 0, int64_t(1) << 42},
    };
    for (const auto& c : exact)
        EXPECT_EQ(zuSquaredDistance(c.dx, c.dy), c.want) << c.dx << ", " << c.dy;
    // span is 2^32 - 1, whose square alone exceeds int64_t, so these rows ask only for a large
    // positive result and not for an exact one.
    const int64_t far[][2] = {{span, span}, {-span, span}, {span, 0}, {0, -span}, {INT_MAX, INT_MIN}};
    for (const auto& d : far) {
        const int64_t sq = zuSquaredDistance(d[0], d[1]);
        EXPECT_GE(sq, int64_t(1) << 60) << d[0] << ", " << d[1];
        EXPECT_GT(sq, 0);
    }
}

} // namespace
