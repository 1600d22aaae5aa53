/*
 * Reads a steady and a wall clock and turns a wall-clock instant into text. Either clock asks a
 * replaceable function first and the system only when none is set. The text is worked out from the
 * instant and its own offset alone, so it does not depend on the zone of the machine that formats
 * it.
 */
#include "platform/platformtime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform {

namespace {

std::function<double()>& absoluteTimeSource()
{
    static std::function<double()> source;
    return source;
}

std::function<WallTime()>& wallTimeSource()
{
    static std::function<WallTime()> source;
    return source;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    // Eras are 400 years of 146097 days counted from 1 March of year 0, which puts the leap day
    // last in its year. Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10: 1 January, with
    // the year raised from 1969 to 1970.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2)
        ++y;
}

int64_t floorDiv(int64_t a, int64_t b)
{
    // Division truncates toward zero, so instants before 1970 need the step down: -1 second is day
    // -1 with 86399 seconds, 23:59:59.
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

double absoluteTime()
{
    if (absoluteTimeSource())
        return absoluteTimeSource()();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

WallTime currentWallTime()
{
    if (wallTimeSource())
        return wallTimeSource()();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The offset the local zone had at that instant, daylight saving included.
    if (!localtime_r(&now, &local))
        return WallTime{int64_t(now), 0};
    return WallTime{int64_t(now), int(local.tm_gmtoff)};
}

std::string dateText()
{
    return dateText(currentWallTime());
}

std::string dateText(const WallTime& when)
{
    const int64_t local = when.unixSeconds + when.utcOffsetSeconds;
    const int64_t days = floorDiv(local, 86400);
    const int64_t secs = local - days * 86400;
    int64_t year;
    unsigned month, day;
    civilFromDays(days, year, month, day);
    // The sign is printed apart, so the split works on the magnitude: -12600 gives 210 minutes,
    // shown as -0330.
    const int offsetMinutes = std::abs(when.utcOffsetSeconds) / 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02d:%02d:%02d %c%02d%02d", static_cast<long long>(year),
                  month, day, int(secs / 3600), int(secs / 60 % 60), int(secs % 60),
                  when.utcOffsetSeconds < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
    return buf;
}

std::string documentBaseName(const std::string& text)
{
    std::string name;
    name.reserve(text.size());
    for (char c : text) {
        if (c == ':')
            continue;
        name.push_back(c == ' ' ? '_' : c);
    }
    return name;
}

void setAbsoluteTimeSourceForTesting(std::function<double()> source)
{
    absoluteTimeSource() = std::move(source);
}

void setWallTimeSourceForTesting(std::function<WallTime()> source)
{
    wallTimeSource() = std::move(source);
}

} // namespace platform
