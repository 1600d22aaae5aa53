// The history kept in the state store: a restart, with or without a save
// before it, brings back the picture and every step to undo and redo; a
// damaged journal gives back everything up to its last whole record.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controller/historyjournal.h"
#include "layers/historycodec.h"
#include "platform/keyedarchive.h"
#include "layers/layeredpainter.h"
#include "tests/controller/persist_fixture.h"
#include "tests/layers/history_check.h"
#include "tests/platform/faultvfs.h"

namespace {

constexpr int kW = 160, kH = 240;

// A few strokes on two layers and a cleared layer between them.
void paint(Screen& s)
{
    const size_t before = s.stack().history.end();
    s.stroke({{10, 60}, {60, 80}, {90, 70}});
    s.stack().setLayer(2);
    s.stroke({{5, 100}, {50, 70}, {80, 120}});
    s.c->clearCurrentLayer();
    s.stroke({{20, 60}, {70, 65}});
    s.stack().setLayer(0);
    s.stroke({{30, 60}, {32, 110}, {35, 200}});
    EXPECT_EQ(s.stack().history.end(), before + 5);
}

StackPicture shown(Screen& s)
{
    StackPicture p = pictureOf(s.stack());
    p.current = 0;
    return p;
}

// Every picture along the history, from its start to its end.
std::vector<StackPicture> walk(Screen& s)
{
    LayeredPainter& p = s.stack();
    const size_t at = p.history.cursor();
    p.seekHistory(p.history.floor());
    std::vector<StackPicture> out{shown(s)};
    while (p.redo())
        out.push_back(shown(s));
    p.seekHistory(at);
    return out;
}

void exec(const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(UserDefaults::storagePath().c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

TEST_F(PersistTest, RestartBringsBackThePictureAndItsHistory)
{
    for (bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "saved before leaving" : "left without a save");
        clearPreferences();
        std::vector<StackPicture> along;
        StackPicture before;
        size_t cursor = 0;
        {
            Screen a(kW, kH);
            paint(a);
            if (saved) {
                ASSERT_TRUE(a.c->saveDefaults());
            }
            // Steps after the checkpoint, and an undo, are kept too.
            a.stack().setLayer(1);
            a.stroke({{50, 60}, {52, 120}, {60, 200}});
            a.c->undoOneStep();
            before = shown(a);
            cursor = a.stack().history.cursor();
            along = walk(a);
            EXPECT_TRUE(a.c->alerts.empty());
        }
        Screen b(kW, kH);
        EXPECT_TRUE(b.c->alerts.empty());
        EXPECT_TRUE(shown(b) == before);
        EXPECT_EQ(b.stack().history.cursor(), cursor);
        EXPECT_TRUE(walk(b) == along) << "every step undoes and redoes as before";
        b.c->redoOneStep();
        EXPECT_EQ(b.view.btn_info_string.value_or(""), "redo: stroke");
        EXPECT_TRUE(shown(b) == along.back());
    }
}

// Damage of every kind: everything up to the last whole record comes back,
// the rest is set aside with one alert, never a crash.
TEST_F(PersistTest, DamagedJournalsGiveBackEverythingUpToTheLastWholeRecord)
{
    struct Case {
        const char* name;
        std::function<void()> spoil;
        int lost;  // strokes of the last three that cannot come back
        size_t alerts = 1;
    } cases[] = {
        {"the last step's body cut short",
         [] { exec("UPDATE history_steps SET body = substr(body, 1, 5) WHERE id = (SELECT max(id) FROM history_steps)"); },
         1},
        {"a step missing", [] { exec("DELETE FROM history_steps WHERE id = (SELECT max(id) - 1 FROM history_steps)"); },
         2},
        {"an event naming another step",
         [] { exec("UPDATE history_events SET step = step + 100 WHERE n = (SELECT max(n) FROM history_events)"); }, 1},
        // A picture written past the journal holds what it says: no alarm.
        {"the journal of a picture kept without it", [] { exec("UPDATE defaults SET value = 0 WHERE key = 'HistoryEpoch'"); },
         3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearPreferences();
        std::vector<StackPicture> kept;
        {
            Screen a(kW, kH);
            a.stroke({{10, 60}, {40, 62}, {80, 64}, {120, 60}});
            ASSERT_TRUE(a.c->saveDefaults());
            kept.push_back(shown(a));
            for (int i = 1; i <= 3; ++i) {
                a.stroke({{10, 60 + 40 * i}, {40, 70 + 40 * i}, {80, 62 + 40 * i}, {120, 75 + 40 * i}});
                kept.push_back(shown(a));
            }
            ASSERT_EQ(a.stack().history.end(), 5u) << "the picture it began with, and four strokes";
        }
        c.spoil();
        Screen b(kW, kH);
        EXPECT_TRUE(shown(b) == kept[size_t(3 - c.lost)]);
        EXPECT_EQ(b.c->alerts.size(), c.alerts);
        // The picture brought back is the checkpoint of the next start.
        const StackPicture now = shown(b);
        b.stroke({{5, 220}, {50, 225}, {90, 221}, {130, 226}});
        b.c->undoOneStep();
        EXPECT_TRUE(shown(b) == now);
    }
}

// A save is the picture and where the history stands, in one transaction;
// the journal's writer then drops the steps cut from the line in one of its
// own. A kill between the two leaves those rows behind: the next start must
// still show the line as it was, and the start after it too.
TEST_F(PersistTest, CutStepsStayCutWhenAKillLandsBetweenASaveAndTheJournalsPart)
{
    const struct {
        const char* name;
        bool whole;            // the save on leaving, else the autosave of the changed layers
        bool cut_after_save;   // the cut step was on the line of an earlier save, in its redo branch
        int saves = 1;         // saves while the writer is held up
    } cases[] = {
        {"autosave, the step undone and cut since the last save", false, false},
        {"save on leaving, the step undone and cut since the last save", true, false},
        {"autosave, the step saved in the redo branch and cut after", false, true},
        {"save on leaving, the step saved in the redo branch and cut after", true, true},
        {"two autosaves while the writer is held up", false, false, 2},
        {"two saves on leaving while the writer is held up", true, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearPreferences();
        std::vector<uint64_t> line;
        size_t cursor = 0;
        uint64_t cut = 0;
        StackPicture last, undone;
        {
            // Only the journal's writer goes through the fault layer: it
            // opens its connection while the layer is registered, and the
            // preferences open theirs again once it is not.
            std::optional<FaultVfs> vfs(std::in_place);
            Screen a(kW, kH);
            vfs.reset();
            UserDefaults::resetStandardUserDefaults();
            HistoryStore* store = a.c->journal ? a.c->journal->store() : nullptr;
            ASSERT_NE(store, nullptr);
            PictureHistory& h = a.stack().history;
            const auto save = [&] {
                if (c.whole) {
                    ASSERT_TRUE(a.c->saveDefaults());
                } else {
                    a.c->saveDefaultsForCurrentLayer();
                }
            };
            // A whole picture stored, as at every start but a store's first.
            ASSERT_TRUE(a.c->saveDefaults());
            a.stroke({{10, 60}, {60, 80}, {90, 70}});
            undone = shown(a);
            a.stroke({{20, 100}, {70, 90}, {120, 140}});
            cut = h.at(h.cursor() - 1).id;
            a.c->undoOneStep();
            if (c.cut_after_save)
                save();
            a.stack().setLayer(1);
            a.stroke({{30, 180}, {60, 120}, {100, 200}});
            ASSERT_TRUE(store->waitIdle());
            for (size_t i = 0; i < h.end(); ++i)
                ASSERT_NE(h.at(i).id, cut) << "the stroke after the undo cut the undone step";

            // The save reaches the disk; the writer's part of it never does.
            FaultVfs::fail(FaultVfs::Mode::WriteAfterBytes, 0, SQLITE_FULL);
            for (int i = 0; i < c.saves; ++i)
                save();
            ASSERT_FALSE(store->waitIdle()) << "the writer's part is still queued";
            ASSERT_TRUE(store->parked());
            for (size_t i = 0; i < h.end(); ++i)
                line.push_back(h.at(i).id);
            cursor = h.cursor();
            last = shown(a);
        }
        FaultVfs::heal();

        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            Screen b(kW, kH);
            EXPECT_TRUE(b.c->alerts.empty()) << (b.c->alerts.empty() ? "" : b.c->alerts[0].message);
            const PictureHistory& h = b.stack().history;
            std::vector<uint64_t> now;
            for (size_t i = 0; i < h.end(); ++i)
                now.push_back(h.at(i).id);
            EXPECT_EQ(now, line);
            EXPECT_EQ(h.cursor(), cursor);
            EXPECT_TRUE(shown(b) == last);
            EXPECT_FALSE(h.canRedo());
            b.c->undoOneStep();
            EXPECT_TRUE(shown(b) == undone) << "one undo takes back the stroke that cut the step";
            b.c->redoOneStep();
            EXPECT_TRUE(shown(b) == last);
            // The start's own checkpoint drops the row left behind.
            b.c->journal->store()->waitIdle();
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open_v2(UserDefaults::storagePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
            sqlite3_stmt* st = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM history_steps WHERE id = ?1", -1, &st, nullptr), SQLITE_OK);
            sqlite3_bind_int64(st, 1, int64_t(cut));
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
            EXPECT_EQ(sqlite3_column_int64(st, 0), 0) << "step " << cut << " is still stored";
            sqlite3_finalize(st);
            sqlite3_close(db);
        }
    }
}

TEST_F(PersistTest, AJournalOfAnotherCanvasSizeIsSetAsideWithOneAlert)
{
    {
        Screen a(kW, kH);
        a.stroke({{10, 60}, {40, 62}, {80, 64}, {120, 60}});
        ASSERT_TRUE(a.stack().history.canUndo());
    }
    Screen b(kW + 16, kH);
    EXPECT_EQ(b.c->alerts.size(), 1u);
    EXPECT_FALSE(b.stack().history.canUndo());
    b.stroke({{10, 60}, {40, 62}, {80, 64}, {120, 60}});
    EXPECT_TRUE(b.stack().history.canUndo());
}

// A saved picture carries how it was made: its records, replayed from the
// whole picture they start with, draw it again. Readers pass the entry by,
// so the picture opens as any other.
TEST_F(PersistTest, ASavedPictureCarriesItsMakingAndOpensAsBefore)
{
    std::string path;
    StackPicture made;
    {
        Screen a(kW, kH);
        paint(a);
        a.stack().addLayers(1);
        a.stack().setLayerAlpha(3, 60);
        a.stack().setLayer(3);
        a.stroke({{40, 60}, {90, 150}, {140, 100}});
        a.c->undoOneStep();  // undone steps are no part of the making
        made = shown(a);
        a.c->saveImage();
        ASSERT_TRUE(a.c->alerts.empty());
        for (const std::string& name : entries(documents()))
            if (name.size() > 6 && name.compare(name.size() - 6, 6, ".plist") == 0)
                path = documents() + "/" + name;
        ASSERT_FALSE(path.empty());

        const std::vector<uint8_t> bytes = fileBytes(path);
        KeyedUnarchiver archive(bytes);
        size_t n = 0;
        const uint8_t* block = archive.decodeBytes("History", &n);
        ASSERT_NE(block, nullptr);
        std::optional<std::vector<HistoryStep>> steps = historycodec::decodeMaking(block, n);
        ASSERT_TRUE(steps.has_value());
        LayeredPainter replayed(kW, kH);
        ASSERT_TRUE(replayed.setPicture(*steps->front().picture_after));
        for (size_t i = 1; i < steps->size(); ++i)
            ASSERT_TRUE(replayed.replayStep(std::move((*steps)[i]))) << "step " << i;
        StackPicture drawn = pictureOf(replayed);
        drawn.current = 0;
        EXPECT_TRUE(drawn == made);
        for (size_t cut = 0; cut < n; cut += std::max<size_t>(1, n / 97))
            EXPECT_FALSE(historycodec::decodeMaking(block, cut).has_value()) << "cut at " << cut;
    }
    clearPreferences();
    Screen b(kW, kH);
    b.c->loadImage(path);
    EXPECT_TRUE(b.c->alerts.empty());
    EXPECT_TRUE(shown(b) == made);
    b.c->undoOneStep();
    EXPECT_EQ(b.view.btn_info_string.value_or(""), "undo: open picture");
}

// A disk that fills (at once, or part way into a commit) or fails to sync
// while strokes are being kept: one alert, drawing and undo go on in memory,
// the writer catches up once the disk is back, and a restart has it all.
TEST_F(PersistTest, FullDiskTellsOnceAndDrawingGoesOn)
{
    FaultVfs vfs;  // before the store is opened, so the journal's connection goes through it
    const struct {
        const char* name;
        FaultVfs::Mode mode;
        sqlite3_int64 budget;
        int code;
        const char* why;
    } faults[] = {
        {"full", FaultVfs::Mode::WriteAfterBytes, 0, SQLITE_FULL, "the disk is full"},
        {"full part way into a commit", FaultVfs::Mode::WriteAfterBytes, 1500, SQLITE_FULL, "the disk is full"},
        {"sync fails", FaultVfs::Mode::Sync, 0, SQLITE_IOERR_FSYNC, "the disk reported an error"},
    };
    const auto line = [](int i) {
        return std::vector<ZuPair>{{10 + 7 * i, 60 + 11 * i}, {60, 70 + 13 * i}, {110 - 5 * i, 200 - 9 * i}};
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        clearPreferences();
        StackPicture last;
        size_t steps = 0;
        {
            Screen a(kW, kH);
            HistoryStore* store = a.c->journal ? a.c->journal->store() : nullptr;
            ASSERT_NE(store, nullptr);
            const size_t began = a.stack().history.end();
            a.stroke(line(0));
            store->waitIdle();
            ASSERT_FALSE(store->parked());

            // The fault's state is plain memory: changed only while the writer rests.
            FaultVfs::fail(f.mode, f.budget, f.code);
            for (int i = 1; i <= 4; ++i) {
                a.stack().setLayer(i % 2);
                const StackPicture before = shown(a);
                a.stroke(line(i));
                EXPECT_FALSE(shown(a) == before) << "stroke " << i << " was drawn";
                store->waitIdle();
            }
            EXPECT_TRUE(store->parked());
            ASSERT_EQ(a.c->alerts.size(), 1u) << "told once, not at every stroke";
            const std::string& told = a.c->alerts[0].message;
            EXPECT_NE(told.find("recent strokes are not being kept"), std::string::npos) << told;
            EXPECT_NE(told.find(f.why), std::string::npos) << told;

            // Undo and redo go on in memory.
            const StackPicture drawnSoFar = shown(a);
            a.c->undoOneStep();
            EXPECT_FALSE(shown(a) == drawnSoFar);
            a.c->redoOneStep();
            EXPECT_TRUE(shown(a) == drawnSoFar);
            store->waitIdle();

            FaultVfs::heal();
            store->retryNow();
            store->waitIdle();
            EXPECT_FALSE(store->parked());
            a.stroke(line(5));
            a.c->update_info_string(false);
            EXPECT_EQ(a.view.info_string.value_or(""), "strokes are kept again");
            EXPECT_EQ(a.c->alerts.size(), 1u);
            last = shown(a);
            steps = a.stack().history.end();
            EXPECT_EQ(steps, began + 6);
        }
        Screen b(kW, kH);
        EXPECT_TRUE(b.c->alerts.empty());
        EXPECT_TRUE(shown(b) == last) << "every stroke is there after a restart";
        EXPECT_EQ(b.stack().history.cursor(), steps);
        EXPECT_EQ(walk(b).size(), 7u) << "and every one of them undoes";
    }
}

// The first start of a store keeps no picture until a save writes one whole;
// an autosave before it (the changed layers alone, which no start reads)
// must not fold the strokes into a checkpoint: the next start, after a
// kill, brings every stroke back from the journal onto the new picture.
TEST_F(PersistTest, AnAutosaveBeforeAnyWholeSaveLosesNoStroke)
{
    std::vector<StackPicture> along;
    {
        Screen a(kW, kH);
        along.push_back(shown(a));
        a.stroke({{10, 60}, {60, 80}, {90, 70}});
        along.push_back(shown(a));
        a.stack().setLayer(1);
        a.stroke({{20, 100}, {70, 90}, {120, 140}});
        along.push_back(shown(a));
        a.c->saveDefaultsForCurrentLayer();
        a.stroke({{30, 180}, {60, 120}, {100, 200}});
        along.push_back(shown(a));
        // Left without the save on leaving, as a kill leaves it.
    }
    Screen b(kW, kH);
    EXPECT_TRUE(b.c->alerts.empty());
    EXPECT_TRUE(shown(b) == along.back());
    // Not walk(): undoing to the start and redoing would draw every stroke
    // again and hide a picture that lacks some.
    for (size_t i = along.size() - 1; i-- > 0;) {
        b.c->undoOneStep();
        EXPECT_TRUE(shown(b) == along[i]) << "after undoing back to " << i << " strokes";
    }
    EXPECT_FALSE(b.stack().history.canUndo());
}

}  // namespace
