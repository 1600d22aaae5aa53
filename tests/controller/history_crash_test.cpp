// A painter killed at random moments while it draws, undoes and redoes:
// the next start shows a state the painter went through, no older than the
// last step the journal said was on disk, and its history still undoes.

#include <gtest/gtest.h>

#include <signal.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "controller/historyjournal.h"
#include "layers/layeredpainter.h"
#include "tests/controller/killed_child.h"
#include "tests/controller/persist_fixture.h"
#include "tests/layers/history_check.h"

namespace {

constexpr int kW = 160, kH = 240;

uint64_t mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Action k of the script draws stroke variant 0 on a layer of its own
// choosing; every eleventh takes it back and draws variant 1 instead.
bool replaces(uint64_t k)
{
    return k % 11 == 5;
}
// Every seventh first undoes and redoes the step before it.
bool rewinds(uint64_t k)
{
    return k % 7 == 3;
}

void drawStroke(Screen& s, uint64_t k, int variant)
{
    uint64_t h = mix(k * 2 + uint64_t(variant));
    s.stack().setLayer(int(h % uint64_t(s.stack().numOfLayers())));
    std::vector<ZuPair> pts;
    const int n = 2 + int((h >> 8) % 4);
    for (int i = 0; i < n; ++i) {
        h = mix(h);
        pts.emplace_back(5 + int(h % 126), 60 + int((h >> 20) % 166));
    }
    s.stroke(pts);
}

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One line, written whole (well under PIPE_BUF) from whichever thread.
void say(int fd, const std::string& line)
{
    const std::string l = line + "\n";
    if (write(fd, l.data(), l.size()) != ssize_t(l.size()))
        _exit(3);
}

// The child: starts from what the last one kept and plays the script from
// the action after the steps it finds applied (the history begins with the
// picture it started from, below the floor), forever. It tells
//   M cursor end floor alerts   what it started with
//   W id k variant              a stroke about to be drawn as step id
//   D id time                   its finger lifted
//   L k                         action k finished
//   K id time                   every step up to id is on disk
[[noreturn]] void paintForever(int fd)
{
    Screen s(kW, kH);
    PictureHistory& h = s.stack().history;
    say(fd, "M " + std::to_string(h.cursor()) + " " + std::to_string(h.end()) + " " + std::to_string(h.floor()) +
                " " + std::to_string(s.c->alerts.size()));
    if (!s.c->journal || !s.c->journal->store())
        _exit(4);
    s.c->journal->store()->setOnCommitted(
        [fd](uint64_t id) { say(fd, "K " + std::to_string(id) + " " + std::to_string(nowNs())); });
    const auto stroke = [&](uint64_t k, int variant) {
        const uint64_t id = h.nextId();
        say(fd, "W " + std::to_string(id) + " " + std::to_string(k) + " " + std::to_string(variant));
        drawStroke(s, k, variant);
        if (h.cursor() == 0 || h.at(h.cursor() - 1).id != id) {
            say(fd, "E " + std::to_string(h.cursor()) + " " + std::to_string(h.end()) + " " +
                        std::to_string(h.cursor() ? h.at(h.cursor() - 1).id : 0) + " " + std::to_string(h.nextId()));
            _exit(5);
        }
        say(fd, "D " + std::to_string(id) + " " + std::to_string(nowNs()));
    };
    for (uint64_t k = h.cursor() - h.floor();; ++k) {
        // Checkpoints now and then, as the autosave and the save on leaving
        // write them, so a kill also lands in the middle of one.
        if (k % 13 == 12)
            s.c->saveDefaultsForCurrentLayer();
        else if (k % 29 == 20)
            s.c->saveDefaults();
        if (rewinds(k) && h.canUndo()) {
            s.c->undoOneStep();
            s.c->redoOneStep();
        }
        stroke(k, 0);
        if (replaces(k)) {
            s.c->undoOneStep();
            stroke(k, 1);
        }
        say(fd, "L " + std::to_string(k));
    }
}

struct Message {
    char what = 0;
    uint64_t a = 0, b = 0, c = 0, d = 0;
};

// Where the history stands: the ids of its line and how many are applied.
struct Line {
    std::vector<uint64_t> ids;
    size_t cursor = 0;
    bool operator==(const Line&) const = default;
};

std::string describe(const Line& l)
{
    std::string s = "cursor " + std::to_string(l.cursor) + " of [";
    for (size_t i = 0; i < l.ids.size(); ++i)
        s += (i ? " " : "") + std::to_string(l.ids[i]);
    return s + "]";
}

Line lineOf(const PictureHistory& h)
{
    Line l;
    for (size_t i = 0; i < h.end(); ++i)
        l.ids.push_back(h.at(i).id);
    l.cursor = h.cursor();
    return l;
}

StackPicture shown(Screen& s)
{
    StackPicture p = pictureOf(s.stack());
    p.current = 0;
    return p;
}

// What one round found after the kill, checked against fresh drawings at the end.
struct Found {
    std::vector<std::pair<uint64_t, int>> strokes;  // the applied steps, as script actions
    StackPicture picture, undone;
};

// Empty when the two agree, else where they first differ.
std::string difference(const StackPicture& got, const StackPicture& want)
{
    if (got.pixels.size() != want.pixels.size())
        return "layer counts differ";
    for (size_t i = 0; i < got.pixels.size(); ++i) {
        if (!(got.states[i] == want.states[i]))
            return "layer " + std::to_string(i) + ": settings differ";
        const std::string d = firstDifference(got.pixels[i], want.pixels[i], got.width);
        if (!d.empty())
            return "layer " + std::to_string(i) + ": " + d;
    }
    return "";
}

// The picture of drawing these strokes on a new canvas (the store emptied first).
StackPicture drawn(const std::vector<std::pair<uint64_t, int>>& strokes)
{
    Screen s(kW, kH);
    for (const auto& [k, variant] : strokes)
        drawStroke(s, k, variant);
    return shown(s);
}

} // namespace

TEST_F(PersistTest, KillingWhileDrawingKeepsEveryKeptStroke)
{
    std::mt19937 rng(20261216);
    std::map<uint64_t, std::pair<uint64_t, int>> actionOf;  // step id -> (k, variant), every round
    Line start;  // what the last round left
    size_t floor = 0;  // the picture the history begins with
    {
        Screen s(kW, kH);
        start = lineOf(s.stack().history);
        floor = s.stack().history.floor();
        ASSERT_EQ(start.cursor, floor);
    }
    std::vector<Found> found;
    int64_t widest_gap_ns = 0;
    for (int round = 1; round <= 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const WorkingChild child = startWorkingChild(paintForever);
        ASSERT_GT(child.pid, 0);

        std::vector<Message> got;
        std::string pending;
        const auto readSome = [&]() {
            char buf[4096];
            const ssize_t n = read(child.progress, buf, sizeof buf);
            if (n <= 0)
                return false;
            pending.append(buf, size_t(n));
            size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                std::istringstream in(pending.substr(0, nl));
                pending.erase(0, nl + 1);
                Message m;
                in >> m.what >> m.a >> m.b >> m.c >> m.d;
                got.push_back(m);
            }
            return true;
        };
        const auto actionsDone = [&] {
            return std::count_if(got.begin(), got.end(), [](const Message& m) { return m.what == 'L'; });
        };
        // Let it finish a random number of actions, then kill it a random
        // moment into the next one.
        const long actions = 1 + long(rng() % 8);
        while (actionsDone() < actions && readSome()) {
        }
        const bool killed = killAtRandom(child, rng);
        while (readSome()) {
        }
        close(child.progress);
        for (const Message& m : got)
            ASSERT_NE(m.what, 'E') << "the child's stroke made no step: cursor " << m.a << " end " << m.b << " top "
                                   << m.c << " next id " << m.d;
        ASSERT_TRUE(killed) << "the painting child ended on its own";
        ASSERT_FALSE(got.empty());
        ASSERT_EQ(got[0].what, 'M');
        EXPECT_EQ(got[0].a, start.cursor) << "the child started where the last start left";
        EXPECT_EQ(got[0].b, start.ids.size());
        EXPECT_EQ(got[0].c, floor);
        EXPECT_EQ(got[0].d, 0u) << "the child's start raised an alert";

        // Every state the child went through, in order, from the strokes it
        // announced: the script again, with the ids it gave.
        std::vector<Message> announced;
        uint64_t kept = 0;
        std::vector<const Message*> lifts, kepts;
        for (const Message& m : got) {
            if (m.what == 'W') {
                announced.push_back(m);
                actionOf[m.a] = {m.b, int(m.c)};
            } else if (m.what == 'D') {
                lifts.push_back(&m);
            } else if (m.what == 'K') {
                kept = std::max(kept, m.a);
                kepts.push_back(&m);
            }
        }
        // From a finger lifting to the first commit that holds its step (a
        // commit may come before the lift is told).
        for (const Message* d : lifts)
            for (const Message* k : kepts)
                if (k->a >= d->a) {
                    widest_gap_ns = std::max(widest_gap_ns, int64_t(k->b) - int64_t(d->b));
                    break;
                }
        std::vector<Line> states{start};
        std::map<uint64_t, size_t> stateAfter;  // step id -> the state its stroke made
        {
            Line l = start;
            size_t next = 0;
            const auto doStroke = [&](uint64_t k, int variant) {
                if (next == announced.size())
                    return false;
                const Message& w = announced[next++];
                EXPECT_EQ(w.b, k);
                EXPECT_EQ(int(w.c), variant);
                l.ids.resize(l.cursor);
                l.ids.push_back(w.a);
                ++l.cursor;
                states.push_back(l);
                stateAfter[w.a] = states.size() - 1;
                return true;
            };
            const auto move = [&](int by) {
                l.cursor = size_t(int64_t(l.cursor) + by);
                states.push_back(l);
            };
            for (uint64_t k = start.cursor - floor;; ++k) {
                if (rewinds(k) && l.cursor > floor) {
                    move(-1);
                    move(+1);
                }
                if (!doStroke(k, 0))
                    break;
                if (replaces(k)) {
                    move(-1);
                    if (!doStroke(k, 1))
                        break;
                }
            }
        }
        // Everything up to the last stroke the journal reported on disk is
        // there; steps of earlier rounds were on disk when the round began.
        const size_t lowest = stateAfter.count(kept) ? stateAfter[kept] : 0;
        const uint64_t before = start.ids.empty() ? 0 : *std::max_element(start.ids.begin(), start.ids.end());
        ASSERT_TRUE(stateAfter.count(kept) || kept <= before) << "kept " << kept << " is no step this round drew";

        Screen s(kW, kH);
        EXPECT_TRUE(s.c->alerts.empty()) << (s.c->alerts.empty() ? "" : s.c->alerts[0].message);
        PictureHistory& h = s.stack().history;
        const Line now = lineOf(h);
        size_t at = states.size();
        for (size_t j = lowest; j < states.size() && at == states.size(); ++j)
            if (states[j] == now)
                at = j;
        ASSERT_LT(at, states.size()) << "the start shows " << describe(now) << ", none of the "
                                     << states.size() - lowest << " states from the last kept stroke ("
                                     << describe(states[lowest]) << ") to the last one begun ("
                                     << describe(states.back()) << ")";
        ASSERT_EQ(h.floor(), floor);

        Found f;
        for (size_t i = floor; i < h.cursor(); ++i) {
            ASSERT_TRUE(actionOf.count(h.at(i).id)) << "step " << h.at(i).id;
            f.strokes.push_back(actionOf[h.at(i).id]);
            EXPECT_EQ(f.strokes.back().first, i - floor) << "action " << i - floor << " is at its own place in the line";
        }
        f.picture = shown(s);
        if (h.cursor() > floor) {
            s.c->undoOneStep();
            EXPECT_EQ(h.cursor(), now.cursor - 1);
            f.undone = shown(s);
            s.c->redoOneStep();
            EXPECT_EQ(difference(shown(s), f.picture), "") << "after the redo";
        }
        EXPECT_TRUE(s.c->alerts.empty());
        found.push_back(std::move(f));
        start = lineOf(h);
    }
    EXPECT_GT(start.cursor, floor + 7) << "the rounds went on from each other";
    RecordProperty("widest_lift_to_kept_ms", std::to_string(widest_gap_ns / 1000000));

    // The pictures each start showed are those of drawing its applied
    // strokes afresh, and one undo gives that without the last of them.
    Screen::keep_preferences = false;
    for (size_t r = 0; r < found.size(); ++r) {
        SCOPED_TRACE("round " + std::to_string(r + 1));
        const Found& f = found[r];
        EXPECT_EQ(difference(f.picture, drawn(f.strokes)), "") << f.strokes.size() << " strokes";
        if (!f.strokes.empty()) {
            EXPECT_EQ(difference(f.undone, drawn({f.strokes.begin(), f.strokes.end() - 1})), "") << "after one undo";
        }
    }
}
