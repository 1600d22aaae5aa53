/*
 * Writes touch lines as text and reads such text back, checking it on the way. parse goes line by
 * line and keeps the set of fingers that are down and the last time, so the lines it returns are
 * in time order and no finger moves or lifts without having landed. The first bad line ends the
 * reading with no lines, a reason and that line's number. Fingers still down at the end are
 * accepted.
 */
#include "shell/zutouchrecording.h"

#include "core/zucoordinate.h"

#include <charconv>
#include <cmath>
#include <set>
#include <sstream>

namespace {

bool parsePhase(const std::string& w, ZuTouchPhase* p)
{
    // The words must stay the same as those of phaseName, or format would write lines that parse
    // refuses.
    static const struct {
        const char* name;
        ZuTouchPhase phase;
    } names[] = {{"down", ZuTouchPhase::Down}, {"move", ZuTouchPhase::Move}, {"up", ZuTouchPhase::Up},
                 {"cancel", ZuTouchPhase::Cancel}};
    for (const auto& n : names) {
        if (w == n.name) {
            *p = n.phase;
            return true;
        }
    }
    return false;
}

// The whole word has to be a number: 12ms fails, and so does +5, since from_chars takes no plus
// sign.
template <typename T> bool parseNumber(const std::string& w, T* v)
{
    const char* end = w.data() + w.size();
    auto r = std::from_chars(w.data(), end, *v);
    return r.ec == std::errc() && r.ptr == end;
}

std::string formatFloat(float v)
{
    // Without a precision, to_chars writes the shortest text that reads back as the same float,
    // which fits in 32 bytes.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A word of a bad line as the error quotes it: at most about 40 bytes, cut
// at a character boundary, so a line of megabytes gives a short message.
std::string quoted(const std::string& w)
{
    constexpr size_t kMax = 40;
    if (w.size() <= kMax)
        return "\"" + w + "\"";
    size_t cut = kMax;
    // w[cut] is the first byte dropped, and in UTF-8 a byte of the form 10xxxxxx continues a
    // character. If a two-byte character starts at byte 39, cut goes from 40 to 39 and the
    // character is left out whole.
    while (cut > 0 && (static_cast<unsigned char>(w[cut]) & 0xC0) == 0x80)
        --cut;
    return "\"" + w.substr(0, cut) + "\u2026\"";
}

} // namespace

const char* ZuTouchRecording::phaseName(ZuTouchPhase p)
{
    switch (p) {
    case ZuTouchPhase::Down:
        return "down";
    case ZuTouchPhase::Move:
        return "move";
    case ZuTouchPhase::Up:
        return "up";
    case ZuTouchPhase::Cancel:
        return "cancel";
    }
    return "?";
}

std::string ZuTouchRecording::format(const ZuTouchLine& l)
{
    std::string text = std::to_string(l.time_ms) + " " + phaseName(l.phase) + " " + std::to_string(l.finger) +
                       " " + formatFloat(l.x) + " " + formatFloat(l.y);
    if (l.pressure)
        text += " " + formatFloat(*l.pressure);
    return text;
}

ZuTouchRecording ZuTouchRecording::parse(const std::string& text)
{
    ZuTouchRecording rec;
    std::set<int> down;
    int64_t last_time = 0;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    auto fail = [&](const std::string& why) {
        rec.lines.clear();
        rec.error = why;
        rec.error_line = number;
        return rec;
    };
    while (std::getline(in, raw)) {
        // Blank lines and # lines count too, so error_line is the number an editor shows.
        ++number;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        if (w.empty() || w[0][0] == '#')
            continue;
        if (w.size() != 5 && w.size() != 6)
            return fail("expected \"time_ms phase finger x y\" and maybe a pressure");
        ZuTouchLine l;
        if (!parseNumber(w[0], &l.time_ms) || l.time_ms < 0)
            return fail("bad time " + quoted(w[0]));
        if (!parsePhase(w[1], &l.phase))
            return fail("bad phase " + quoted(w[1]) + " (down, move, up or cancel)");
        if (!parseNumber(w[2], &l.finger) || l.finger < 0)
            return fail("bad finger " + quoted(w[2]));
        // from_chars also reads inf and nan, hence the test for a finite value.
        if (!parseNumber(w[3], &l.x) || !std::isfinite(l.x))
            return fail("bad x " + quoted(w[3]));
        if (!parseNumber(w[4], &l.y) || !std::isfinite(l.y))
            return fail("bad y " + quoted(w[4]));
        if (w.size() == 6) {
            float p = 0.0f;
            // Written as a negated range so that nan, which fails both comparisons, is refused.
            if (!parseNumber(w[5], &p) || !(p >= 0.0f && p <= 1.0f))
                return fail("bad pressure " + quoted(w[5]) + " (0 to 1)");
            l.pressure = p;
        }
        // Finite but far off any screen (1e30, 2147483647): kept, pulled in.
        l.x = zuClampCoordinate(l.x);
        l.y = zuClampCoordinate(l.y);
        // Equal times are fine: the fingers of one event share theirs.
        if (l.time_ms < last_time)
            return fail("time runs backwards");
        last_time = l.time_ms;
        const bool isDown = down.count(l.finger) != 0;
        if (l.phase == ZuTouchPhase::Down) {
            if (isDown)
                return fail("finger " + std::to_string(l.finger) + " is already down");
            down.insert(l.finger);
        } else {
            if (!isDown)
                return fail("finger " + std::to_string(l.finger) + " is not down");
            // A lift and a cancellation both free the finger's number, which may then land again.
            if (l.phase != ZuTouchPhase::Move)
                down.erase(l.finger);
        }
        rec.lines.push_back(l);
    }
    return rec;
}
