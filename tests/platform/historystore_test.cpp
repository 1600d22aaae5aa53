#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/historystore.h"
#include "platform/userdefaults.h"
#include "tests/platform/faultvfs.h"
#include "tests/platform/scratchfolder.h"

namespace {

std::vector<uint8_t> bytes(size_t n, uint64_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed * 31 + i * 7 + (i >> 8));
    return v;
}

HistoryStepRow step(uint64_t id, size_t undoSize = 64, size_t bodySize = 40)
{
    HistoryStepRow row;
    row.id = id;
    row.kind = int(id % 5) + 1;
    row.body = bytes(bodySize, id);
    if (undoSize > 0)
        row.undo = bytes(undoSize, id + 1000);
    return row;
}

// No timed retry in tests: a parked writer tries again only when told.
HistoryStore::Options explicitRetries()
{
    HistoryStore::Options options;
    options.retryInterval = std::chrono::hours(24);
    return options;
}

const HistoryStepRow* find(const HistoryLoaded& loaded, uint64_t id)
{
    for (const HistoryStepRow& row : loaded.steps)
        if (row.id == id)
            return &row;
    return nullptr;
}

std::vector<uint64_t> ids(const HistoryLoaded& loaded)
{
    std::vector<uint64_t> out;
    for (const HistoryStepRow& row : loaded.steps)
        out.push_back(row.id);
    return out;
}

std::vector<std::pair<HistoryEvent, uint64_t>> events(const HistoryLoaded& loaded)
{
    std::vector<std::pair<HistoryEvent, uint64_t>> out;
    for (const HistoryLoaded::Event& e : loaded.events)
        out.emplace_back(e.what, e.step);
    return out;
}

// Every event and step reads back whole.
void expectWhole(const HistoryLoaded& loaded)
{
    EXPECT_TRUE(loaded.bad_steps.empty()) << "first bad step " << loaded.bad_steps.front();
    for (const HistoryLoaded::Event& e : loaded.events)
        EXPECT_TRUE(e.sum_ok) << "event " << e.n;
}

// A connection of the test's own, for looking at and damaging the rows.
class Raw {
public:
    explicit Raw(const std::string& path)
    {
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 5000);
    }
    ~Raw() { sqlite3_close_v2(db); }
    void exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
    int64_t count(const std::string& sql)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        const int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    }
    std::string text(const std::string& sql)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        std::string out;
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return out;
    }
    // Flips one bit of a stored block in place.
    void flip(const std::string& table, const std::string& column, const std::string& where, int at)
    {
        sqlite3_blob* blob = nullptr;
        const int64_t row = count("SELECT rowid FROM " + table + " WHERE " + where);
        ASSERT_EQ(sqlite3_blob_open(db, "main", table.c_str(), column.c_str(), row, 1, &blob), SQLITE_OK);
        uint8_t b = 0;
        sqlite3_blob_read(blob, &b, 1, at);
        b ^= 0x04;
        sqlite3_blob_write(blob, &b, 1, at);
        sqlite3_blob_close(blob);
    }

    sqlite3* db = nullptr;
};

class HistoryStoreTest : public ::testing::Test {
protected:
    ScratchFolder scratch;
    std::string path = scratch.path("state.sqlite3");
};

} // namespace

// Steps, amends and events read back in order, whole, after a restart; the
// callback reports the newest step on disk.
TEST_F(HistoryStoreTest, JournalReadsBackInOrderAfterARestart)
{
    {
        HistoryStore store(path, explicitRetries());
        ASSERT_TRUE(store.ok()) << store.status().why;
        std::vector<uint64_t> committed;
        store.setOnCommitted([&](uint64_t last) { committed.push_back(last); });
        store.append(step(1));
        store.append(step(2, 0)); // a step without undo
        store.append(step(3, 0, 0)); // and one with nothing at all in it
        store.event(HistoryEvent::Undo, 3);
        HistoryStepRow amended = step(2, 500, 90);
        amended.body[0] = 0xAB;
        store.amend(amended);
        store.event(HistoryEvent::Redo, 3);
        store.event(HistoryEvent::Retract, 3);
        store.waitIdle();
        ASSERT_FALSE(committed.empty());
        EXPECT_EQ(committed.back(), 3u);
        EXPECT_TRUE(store.status().ok);
    }
    HistoryStore store(path, explicitRetries());
    const std::optional<HistoryLoaded> loaded = store.load(size_t(1) << 30);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->epoch, 0u) << "no checkpoint yet";
    EXPECT_EQ(loaded->format, 0);
    EXPECT_EQ(ids(*loaded), (std::vector<uint64_t>{1, 2, 3}));
    using E = HistoryEvent;
    EXPECT_EQ(events(*loaded), (std::vector<std::pair<E, uint64_t>>{
                                   {E::Do, 1}, {E::Do, 2}, {E::Do, 3}, {E::Undo, 3}, {E::Amend, 2}, {E::Redo, 3},
                                   {E::Retract, 3}}));
    for (size_t i = 1; i < loaded->events.size(); ++i)
        EXPECT_GT(loaded->events[i].n, loaded->events[i - 1].n);
    expectWhole(*loaded);

    const HistoryStepRow expected[] = {step(1), step(2, 500, 90), step(3, 0, 0)};
    for (HistoryStepRow want : expected) {
        if (want.id == 2)
            want.body[0] = 0xAB;
        const HistoryStepRow* got = find(*loaded, want.id);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->kind, want.kind) << want.id;
        EXPECT_EQ(got->body, want.body) << want.id;
        EXPECT_EQ(got->undo, want.undo) << want.id;
    }
}

// The checkpoint folds the journal into the working state: events go, killed
// steps go, steps below the floor lose their undo but stay whole, and its
// keys read through the preferences. Events after it carry its epoch.
TEST_F(HistoryStoreTest, CheckpointCompactsTheJournal)
{
    {
        UserDefaults defaults(path);
        defaults.setInteger(9, "Gone");
        defaults.setInteger(1, "NumOfLayers");
    }
    HistoryStore store(path, explicitRetries());
    for (uint64_t id = 1; id <= 4; ++id)
        store.append(step(id, 300));
    store.event(HistoryEvent::Undo, 4);
    HistoryCheckpoint cp;
    cp.entries = {{"PixelsKey:0", bytes(5000, 9)}, {"NumOfLayers", int64_t(2)}, {"Gone", std::monostate{}},
                  {"EmptyBlock", std::vector<uint8_t>{}}};
    cp.epoch = 0xF00000000000002Aull; // the top bit set: kept bit for bit
    cp.last = 3;
    cp.cursor = 3;
    cp.floor = 3;
    cp.width = 16;
    cp.height = 8;
    cp.killed = {4};
    store.checkpoint(cp);
    store.append(step(5, 300));
    store.event(HistoryEvent::Undo, 5);
    store.waitIdle();
    ASSERT_TRUE(store.status().ok) << store.status().why;

    UserDefaults defaults(path);
    EXPECT_EQ(defaults.dataForKey("PixelsKey:0"), bytes(5000, 9));
    EXPECT_EQ(defaults.dataForKey("EmptyBlock"), std::vector<uint8_t>{});
    EXPECT_EQ(defaults.integerForKey("NumOfLayers"), 2);
    EXPECT_FALSE(defaults.contains("Gone"));
    EXPECT_EQ(uint64_t(defaults.integerForKey("HistoryEpoch")), cp.epoch);
    const std::pair<const char*, int64_t> meta[] = {{"HistoryLast", 3},  {"HistoryCursor", 3}, {"HistoryFloor", 3},
                                                    {"HistoryFormat", 1}, {"HistoryWidth", 16}, {"HistoryHeight", 8}};
    for (const auto& [key, value] : meta)
        EXPECT_EQ(defaults.integerForKey(key), value) << key;

    const std::optional<HistoryLoaded> loaded = store.load(size_t(1) << 30);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->epoch, cp.epoch);
    EXPECT_EQ(loaded->last, 3u);
    EXPECT_EQ(loaded->cursor, 3u);
    EXPECT_EQ(loaded->floor, 3u);
    EXPECT_EQ(loaded->format, 1);
    EXPECT_EQ(loaded->width, 16);
    EXPECT_EQ(loaded->height, 8);
    EXPECT_EQ(ids(*loaded), (std::vector<uint64_t>{1, 2, 3, 5})) << "the killed step is gone";
    for (uint64_t id : {1, 2})
        EXPECT_FALSE(find(*loaded, id)->undo) << "below the floor: " << id;
    for (uint64_t id : {3, 5})
        EXPECT_EQ(find(*loaded, id)->undo, step(id, 300).undo) << id;
    using E = HistoryEvent;
    EXPECT_EQ(events(*loaded), (std::vector<std::pair<E, uint64_t>>{{E::Do, 5}, {E::Undo, 5}}));
    expectWhole(*loaded);
}

// Undo blocks are loaded newest first while they fit; the first that does
// not ends it, so the steps that keep theirs are always the newest ones.
TEST_F(HistoryStoreTest, LoadKeepsTheNewestUndoWithinTheBudget)
{
    HistoryStore store(path, explicitRetries());
    const std::map<uint64_t, size_t> undoSizes = {{1, 500}, {2, 500}, {3, 2000}, {4, 0}, {5, 500}, {6, 500}};
    for (const auto& [id, size] : undoSizes)
        store.append(step(id, size));

    const struct {
        size_t budget;
        std::set<uint64_t> withUndo;
    } cases[] = {
        {0, {}},
        {999, {6}},
        {1000, {5, 6}},
        {2999, {5, 6}}, // step 3 does not fit; 1 and 2 would, but are older
        {3000, {3, 5, 6}},
        {size_t(1) << 30, {1, 2, 3, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("budget " + std::to_string(c.budget));
        const std::optional<HistoryLoaded> loaded = store.load(c.budget);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->steps.size(), undoSizes.size()) << "every step comes, with or without undo";
        std::set<uint64_t> withUndo;
        for (const HistoryStepRow& row : loaded->steps) {
            EXPECT_EQ(row.body, step(row.id).body);
            if (row.undo) {
                withUndo.insert(row.id);
                EXPECT_EQ(row.undo, step(row.id, undoSizes.at(row.id)).undo);
            }
        }
        EXPECT_EQ(withUndo, c.withUndo);
        EXPECT_TRUE(loaded->bad_steps.empty()) << "steps whose undo stays on disk are still checked whole";
    }
}

// Damage to any part of a row is found, and pinned on the row it hits.
TEST_F(HistoryStoreTest, DamagedRowsAreFlagged)
{
    const struct {
        const char* what;
        std::string sql;               // run on a raw connection, or empty
        const char* flipColumn;        // a bit flipped in this column of step 2, or null
        std::vector<uint64_t> bad;     // expected bad steps
        std::set<uint64_t> badEvents;  // numbers of the events that fail
    } cases[] = {
        {"a body byte", "", "body", {2}, {}},
        {"an undo byte", "", "undo", {2}, {}},
        {"a step's kind", "UPDATE history_steps SET kind = kind + 1 WHERE id = 3", nullptr, {3}, {}},
        {"a step's sum", "UPDATE history_steps SET sum = sum + 1 WHERE id = 2", nullptr, {2}, {2, 4}},
        {"an event's step", "UPDATE history_events SET step = 1 WHERE n = 4", nullptr, {}, {4}},
        {"an event's kind", "UPDATE history_events SET what = 3 WHERE n = 4", nullptr, {}, {4}},
        {"an unknown event", "UPDATE history_events SET what = 9 WHERE n = 1", nullptr, {}, {1}},
        {"a missing step", "DELETE FROM history_steps WHERE id = 3", nullptr, {}, {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(path.c_str());
        std::remove((path + "-wal").c_str());
        std::remove((path + "-shm").c_str());
        HistoryStore store(path, explicitRetries());
        store.append(step(1));
        store.append(step(2));
        store.append(step(3));
        store.event(HistoryEvent::Undo, 2);
        store.waitIdle();
        {
            Raw raw(path);
            if (!c.sql.empty())
                raw.exec(c.sql);
            if (c.flipColumn)
                raw.flip("history_steps", c.flipColumn, "id = 2", 7);
        }
        const std::optional<HistoryLoaded> loaded = store.load(size_t(1) << 30);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->bad_steps, c.bad);
        std::set<uint64_t> badEvents;
        for (const HistoryLoaded::Event& e : loaded->events)
            if (!e.sum_ok)
                badEvents.insert(e.n);
        EXPECT_EQ(badEvents, c.badEvents);
    }
}

// An amend rewrites the row; the Do before it still matches the row, and a
// step that was damaged before a checkpoint stays flagged after it.
TEST_F(HistoryStoreTest, AmendAndCheckpointKeepSumsHonest)
{
    HistoryStore store(path, explicitRetries());
    store.append(step(1));
    store.append(step(2));
    store.amend(step(2, 80, 12));
    store.waitIdle();
    {
        Raw raw(path);
        raw.flip("history_steps", "body", "id = 1", 3);
    }
    HistoryCheckpoint cp;
    cp.epoch = 3;
    cp.last = 2;
    cp.cursor = 2;
    cp.floor = 3; // both lose their undo
    store.checkpoint(cp);
    store.append(step(3));
    store.amend(step(3, 10, 10));
    const std::optional<HistoryLoaded> loaded = store.load(size_t(1) << 30);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->bad_steps, std::vector<uint64_t>{1});
    EXPECT_EQ(loaded->events.size(), 2u);
    for (const HistoryLoaded::Event& e : loaded->events)
        EXPECT_TRUE(e.sum_ok) << "event " << e.n << " names step " << e.step;
    EXPECT_EQ(find(*loaded, 3)->body, step(3, 10, 10).body);
}

// Setting aside moves the tail of the journal, and the steps only it names,
// to history_aside with the reason; setting all aside empties the journal
// and forgets the checkpoint keys.
TEST_F(HistoryStoreTest, SetAsideMovesRows)
{
    HistoryStore store(path, explicitRetries());
    store.append(step(1));
    store.append(step(2));
    HistoryCheckpoint cp;
    cp.epoch = 5;
    cp.last = 2;
    cp.cursor = 2;
    cp.width = 4;
    cp.height = 4;
    store.checkpoint(cp);
    store.append(step(3));                  // n 1
    store.append(step(4));                  // n 2
    store.event(HistoryEvent::Undo, 4);     // n 3
    store.event(HistoryEvent::Undo, 3);     // n 4
    store.event(HistoryEvent::Undo, 2);     // n 5
    store.waitIdle();
    std::optional<HistoryLoaded> loaded = store.load(size_t(1) << 30);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->events.size(), 5u);
    const uint64_t from = loaded->events[1].n;

    store.setAside(from, "the step after it was cut short");
    loaded = store.load(size_t(1) << 30);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(ids(*loaded), (std::vector<uint64_t>{1, 2, 3})) << "3 is named before the cut, 1 and 2 are the line";
    EXPECT_EQ(events(*loaded), (std::vector<std::pair<HistoryEvent, uint64_t>>{{HistoryEvent::Do, 3}}));
    EXPECT_EQ(loaded->epoch, 5u);
    {
        Raw raw(path);
        EXPECT_EQ(raw.count("SELECT count(*) FROM history_aside WHERE why = 'the step after it was cut short'"), 5);
        EXPECT_EQ(raw.count("SELECT count(*) FROM history_aside WHERE kind IS NOT NULL AND step = 4 AND undo IS NOT NULL"), 1);
        EXPECT_EQ(raw.text("SELECT group_concat(what || ':' || step, ',') FROM (SELECT what, step FROM history_aside"
                           " WHERE what IS NOT NULL ORDER BY rowid)"),
                  "1:4,2:4,2:3,2:2");
        EXPECT_EQ(raw.count("SELECT count(*) FROM history_aside WHERE at LIKE '____-__-__T__:__:__Z'"), 5);
    }

    store.setAsideAll("a journal of another canvas");
    loaded = store.load(size_t(1) << 30);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->steps.empty());
    EXPECT_TRUE(loaded->events.empty());
    EXPECT_EQ(loaded->epoch, 0u);
    EXPECT_EQ(loaded->last, 0u);
    EXPECT_EQ(loaded->width, 0);
    UserDefaults defaults(path);
    EXPECT_FALSE(defaults.contains("HistoryEpoch"));
    EXPECT_FALSE(defaults.contains("HistoryHeight"));
    Raw raw(path);
    EXPECT_EQ(raw.count("SELECT count(*) FROM history_aside WHERE why = 'a journal of another canvas'"), 4);
}

// The caller writes a checkpoint's keys with its picture, the writer deletes
// the steps it dropped from the line later. Until then the keys name those
// steps: a load leaves them off the line (and says they linger), but not an
// id beyond the line's last, which a step made after the checkpoint may
// carry again.
TEST_F(HistoryStoreTest, StepsTheKeysNameAsCutStayOffTheLine)
{
    constexpr uint64_t kEpoch = 77;
    HistoryStore store(path, explicitRetries());
    for (uint64_t id = 1; id <= 5; ++id)
        store.append(step(id));
    for (uint64_t id : {5, 4, 3})
        store.event(HistoryEvent::Undo, id);
    store.append(step(6));
    ASSERT_TRUE(store.waitIdle());
    {
        // The line is 1 2 6 now: the caller's transaction.
        UserDefaults defaults(path);
        UserDefaults::Batch batch(defaults);
        const std::pair<const char*, int64_t> keys[] = {{"HistoryEpoch", kEpoch}, {"HistoryLast", 6}, {"HistoryCursor", 3},
                                                        {"HistoryFloor", 0},      {"HistoryFormat", 1}, {"HistoryWidth", 16},
                                                        {"HistoryHeight", 8}};
        for (const auto& [key, value] : keys)
            defaults.setInteger(value, key);
        std::vector<uint8_t> cut = historykeys::packIds({3, 4, 5, 9});
        cut.insert(cut.end(), {1, 2, 3});  // a cut-short tail names nothing
        defaults.setData(cut.data(), cut.size(), "HistoryCut");
        ASSERT_TRUE(batch.commit());
    }
    EXPECT_EQ(historykeys::unpackIds(historykeys::packIds({0, 1, 0x8000000000000001ull})),
              (std::vector<uint64_t>{0, 1, 0x8000000000000001ull}));
    // The next start gave 9 again, to a step of its own.
    store.setEpoch(kEpoch);
    store.append(step(9));
    store.event(HistoryEvent::Undo, 9);
    ASSERT_TRUE(store.waitIdle());

    std::optional<HistoryLoaded> loaded = store.load(size_t(1) << 30);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(ids(*loaded), (std::vector<uint64_t>{1, 2, 6, 9}));
    EXPECT_EQ(loaded->lingering, (std::vector<uint64_t>{3, 4, 5}));
    using E = HistoryEvent;
    EXPECT_EQ(events(*loaded), (std::vector<std::pair<E, uint64_t>>{{E::Do, 9}, {E::Undo, 9}}));
    expectWhole(*loaded);

    // The writer's part, late: the rows go, and the keys stay the caller's.
    HistoryCheckpoint late;
    late.epoch = 76;
    late.last = 5;
    late.cursor = 2;
    late.killed = {3, 4, 5};
    late.keys_written = true;
    store.checkpoint(late);
    ASSERT_TRUE(store.waitIdle());
    loaded = store.load(size_t(1) << 30);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->epoch, kEpoch);
    EXPECT_EQ(loaded->last, 6u);
    EXPECT_EQ(loaded->cursor, 3u);
    EXPECT_TRUE(loaded->lingering.empty());
    EXPECT_EQ(ids(*loaded), (std::vector<uint64_t>{1, 2, 6}));
    Raw raw(path);
    EXPECT_EQ(raw.count("SELECT count(*) FROM history_steps WHERE id BETWEEN 3 AND 5"), 0);

    // A checkpoint that writes its own keys deletes its killed steps in the
    // same transaction: nothing is left to name.
    HistoryCheckpoint whole;
    whole.epoch = 78;
    whole.last = 6;
    whole.cursor = 3;
    whole.width = 16;
    whole.height = 8;
    store.checkpoint(whole);
    ASSERT_TRUE(store.waitIdle());
    EXPECT_EQ(raw.count("SELECT count(*) FROM defaults WHERE key = 'HistoryCut'"), 0);
    EXPECT_EQ(raw.count("SELECT value FROM defaults WHERE key = 'HistoryEpoch'"), 78);

    // Setting the journal aside forgets them with the other keys.
    raw.exec("INSERT INTO defaults(key, value) VALUES('HistoryCut', x'0300000000000000')");
    store.setAsideAll("a journal of another canvas");
    ASSERT_TRUE(store.waitIdle());
    EXPECT_EQ(raw.count("SELECT count(*) FROM defaults WHERE key LIKE 'History%'"), 0);
}

// The preferences connection and the journal's writer share the file: each
// waits for the other, neither fails.
TEST_F(HistoryStoreTest, PreferencesAndJournalWriteTheSameFile)
{
    UserDefaults defaults(path);
    HistoryStore store(path, explicitRetries());
    for (uint64_t id = 1; id <= 60; ++id) {
        store.append(step(id, 2000));
        ASSERT_TRUE(defaults.setInteger(int64_t(id), "Count")) << defaults.error();
        if (id % 10 == 0) {
            UserDefaults::Batch batch(defaults);
            defaults.setObject(bytes(20000, id), "PixelsKey:0");
            defaults.setInteger(int64_t(id), "BatchCount");
            ASSERT_TRUE(batch.commit()) << defaults.error();
        }
    }
    store.waitIdle();
    EXPECT_TRUE(store.status().ok) << store.status().why;
    const std::optional<HistoryLoaded> loaded = store.load(size_t(1) << 30);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->steps.size(), 60u);
    EXPECT_EQ(loaded->events.size(), 60u);
    expectWhole(*loaded);
    EXPECT_EQ(defaults.integerForKey("Count"), 60);
    EXPECT_EQ(defaults.integerForKey("BatchCount"), 60);
}

// Where no journal can be written there is none: every call does nothing,
// nothing crashes or waits.
TEST_F(HistoryStoreTest, UnwritablePlacesGiveNoJournal)
{
    {
        std::ofstream(scratch.path("a file")) << "not a folder";
    }
    const std::string readOnly = scratch.path("readonly.sqlite3");
    {
        UserDefaults d(readOnly);
        d.setInteger(1, "Kept");
    }
    {
        // A newer write version in the header: SQLite only reads such a file.
        std::fstream f(readOnly, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(18);
        f.put(char(3));
    }
    for (const std::string& where :
         {scratch.path("a file/state.sqlite3"), scratch.path(), readOnly, scratch.path("missing/state.sqlite3")}) {
        SCOPED_TRACE(where);
        HistoryStore store(where, explicitRetries());
        EXPECT_FALSE(store.ok());
        EXPECT_FALSE(store.status().ok);
        EXPECT_FALSE(store.status().why.empty());
        store.append(step(1));
        store.amend(step(1));
        store.event(HistoryEvent::Undo, 1);
        store.checkpoint({});
        store.setAside(1, "x");
        store.setAsideAll("x");
        store.retryNow();
        store.waitIdle();
        EXPECT_FALSE(store.parked());
        EXPECT_FALSE(store.load(1000));
    }
}

namespace {

// The file layer fails like a full or failing disk while the store runs.
class HistoryStoreFaultTest : public HistoryStoreTest {
protected:
    FaultVfs vfs; // before any store opens, so every one goes through it
};

} // namespace

// A burst queued while the writer cannot write reaches disk in one commit.
TEST_F(HistoryStoreFaultTest, QueuedJobsCommitAsOne)
{
    HistoryStore store(path, explicitRetries());
    std::vector<uint64_t> committed;
    store.setOnCommitted([&](uint64_t last) { committed.push_back(last); });
    store.waitIdle();
    FaultVfs::fail(FaultVfs::Mode::WriteAfterBytes, 0, SQLITE_FULL);
    for (uint64_t id = 1; id <= 5; ++id) {
        store.append(step(id));
        store.event(HistoryEvent::Undo, id);
    }
    store.waitIdle();
    ASSERT_TRUE(store.parked());
    EXPECT_TRUE(committed.empty());
    FaultVfs::heal();
    store.retryNow();
    store.waitIdle();
    EXPECT_EQ(committed, std::vector<uint64_t>{5});
    const std::optional<HistoryLoaded> loaded = store.load(size_t(1) << 30);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->events.size(), 10u);
}

// While the disk fails the jobs stay queued in order and the status says
// why; a checkpoint that fails leaves nothing of itself; once there is room
// again everything reaches disk as it would have.
TEST_F(HistoryStoreFaultTest, FullDiskKeepsJobsAndResumes)
{
    const struct {
        const char* what;
        FaultVfs::Mode mode;
        sqlite3_int64 budget;
        int code;
        bool full;
        const char* why;
    } cases[] = {
        {"full at once", FaultVfs::Mode::WriteAfterBytes, 0, SQLITE_FULL, true, "the disk is full"},
        {"full inside the checkpoint", FaultVfs::Mode::WriteAfterBytes, 48 * 1024, SQLITE_FULL, true,
         "the disk is full"},
        {"failing sync", FaultVfs::Mode::Sync, 0, SQLITE_IOERR_FSYNC, false, "the disk reported an error"},
        {"failing write", FaultVfs::Mode::WriteAfterBytes, 0, SQLITE_IOERR_WRITE, false, "the disk reported an error"},
    };
    const std::vector<uint8_t> pixels = bytes(256 * 1024, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(path.c_str());
        std::remove((path + "-wal").c_str());
        std::remove((path + "-shm").c_str());
        HistoryStore store(path, explicitRetries());
        UserDefaults defaults(path);
        store.append(step(1));
        store.waitIdle();

        FaultVfs::fail(c.mode, c.budget, c.code);
        store.append(step(2));
        store.append(step(3));
        HistoryCheckpoint cp;
        cp.entries = {{"PixelsKey:0", pixels}};
        cp.epoch = 11;
        cp.last = 3;
        cp.cursor = 3;
        cp.floor = 3;
        store.checkpoint(cp);
        store.append(step(4));
        store.event(HistoryEvent::Undo, 4);
        store.waitIdle();
        ASSERT_TRUE(store.parked());
        const HistoryStatus failed = store.status();
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.full, c.full);
        EXPECT_EQ(failed.why, c.why);
        EXPECT_FALSE(defaults.contains("PixelsKey:0")) << "nothing of the failed checkpoint";
        EXPECT_FALSE(defaults.contains("HistoryEpoch")) << "nothing of the failed checkpoint";

        FaultVfs::heal();
        store.retryNow();
        store.waitIdle();
        EXPECT_FALSE(store.parked());
        EXPECT_TRUE(store.status().ok);
        EXPECT_TRUE(store.status().why.empty());
        EXPECT_EQ(defaults.dataForKey("PixelsKey:0"), pixels);
        const std::optional<HistoryLoaded> loaded = store.load(size_t(1) << 30);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->epoch, 11u);
        EXPECT_EQ(ids(*loaded), (std::vector<uint64_t>{1, 2, 3, 4}));
        EXPECT_EQ(events(*loaded),
                  (std::vector<std::pair<HistoryEvent, uint64_t>>{{HistoryEvent::Do, 4}, {HistoryEvent::Undo, 4}}));
        expectWhole(*loaded);
        EXPECT_FALSE(find(*loaded, 2)->undo);
        EXPECT_EQ(find(*loaded, 4)->undo, step(4).undo);
    }
}

// A writer parked for long drops the undo of its oldest queued steps beyond
// the limit, never their bodies, and the rows stay whole.
TEST_F(HistoryStoreFaultTest, ParkedQueueDropsTheOldestUndoBeyondItsLimit)
{
    HistoryStore::Options options = explicitRetries();
    options.parkedUndoLimit = 10000;
    HistoryStore store(path, options);
    store.waitIdle();
    FaultVfs::fail(FaultVfs::Mode::WriteAfterBytes, 0, SQLITE_FULL);
    for (uint64_t id = 1; id <= 5; ++id)
        store.append(step(id, 4000));
    store.waitIdle();
    FaultVfs::heal();
    store.retryNow();
    store.waitIdle();
    const std::optional<HistoryLoaded> loaded = store.load(size_t(1) << 30);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(ids(*loaded), (std::vector<uint64_t>{1, 2, 3, 4, 5}));
    for (const HistoryStepRow& row : loaded->steps) {
        EXPECT_EQ(row.body, step(row.id).body);
        EXPECT_EQ(row.undo.has_value(), row.id >= 4) << row.id;
    }
    expectWhole(*loaded);
}

// Closing writes what is still queued; closing while the disk still fails
// gives up after one more try instead of waiting for room.
TEST_F(HistoryStoreFaultTest, ClosingWritesTheQueue)
{
    for (bool healed : {true, false}) {
        SCOPED_TRACE(healed ? "room again before closing" : "still full when closing");
        std::remove(path.c_str());
        std::remove((path + "-wal").c_str());
        std::remove((path + "-shm").c_str());
        {
            HistoryStore store(path, explicitRetries());
            store.append(step(1));
            store.waitIdle();
            FaultVfs::fail(FaultVfs::Mode::WriteAfterBytes, 0, SQLITE_FULL);
            store.append(step(2));
            store.event(HistoryEvent::Undo, 2);
            store.waitIdle();
            ASSERT_TRUE(store.parked());
            if (healed)
                FaultVfs::heal();
        }
        FaultVfs::heal();
        HistoryStore store(path, explicitRetries());
        const std::optional<HistoryLoaded> loaded = store.load(size_t(1) << 30);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(ids(*loaded), (healed ? std::vector<uint64_t>{1, 2} : std::vector<uint64_t>{1}));
        EXPECT_EQ(loaded->events.size(), healed ? 3u : 1u);
        expectWhole(*loaded);
    }
}

namespace {

// A process forked from one with a writer has no writer thread of its own:
// there the store does nothing, and waiting for it never hangs.
TEST(HistoryStoreFork, AForkedChildNeitherWritesNorWaits)
{
    char pattern[] = "/tmp/quillmoss-fork-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/state.sqlite3";
    HistoryStore store(path);
    ASSERT_TRUE(store.ok());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HistoryStepRow row;
        row.id = 1;
        row.kind = 1;
        row.body = {1, 2, 3};
        store.append(row);
        store.waitIdle();
        _exit(store.ok() || store.status().ok ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto loaded = store.load(0);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->steps.empty()) << "the child wrote nothing";
}

}  // namespace
