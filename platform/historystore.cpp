/*
 * Keeps an undo history in SQLite tables: steps with their undo data, and the events that act on
 * them, each row with a checksum. Calls on the store put jobs in a queue, and one writer thread,
 * the owner of the write connection, applies them in order in transactions. A batch that fails
 * goes back to the front of the queue and the writer parks until a new job, a retry call or a
 * timeout. The mutex guards the queue, the flags and the status that both sides share. A
 * checkpoint makes the steps so far the base, clears the events and drops old undo data; loading
 * reads that base plus the events of the current epoch over a connection of its own.
 */
#include "platform/historystore.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include <sqlite3.h>
#include <unistd.h>

#include "platform/platformlog.h"

namespace {

constexpr const char* kEpochKey = historykeys::kEpoch;
constexpr const char* kLastKey = historykeys::kLast;
constexpr const char* kCursorKey = historykeys::kCursor;
constexpr const char* kFloorKey = historykeys::kFloor;
constexpr const char* kFormatKey = historykeys::kFormat;
constexpr const char* kWidthKey = historykeys::kWidth;
constexpr const char* kHeightKey = historykeys::kHeight;
constexpr const char* kCutKey = historykeys::kCut;
// The keys that setting everything aside deletes. A key added to the history must be listed here
// too, or its value outlives the rows it describes.
constexpr const char* const kMetaKeys[] = {kEpochKey,  kLastKey,  kCursorKey, kFloorKey,
                                           kFormatKey, kWidthKey, kHeightKey, kCutKey};
// Written with the other keys at a checkpoint. Loading hands the stored number back without
// comparing it to this one.
constexpr int64_t kFormat = 1;

// Run at each open, hence IF NOT EXISTS. The column n of history_events is the rowid, so SQLite
// numbers events by itself, one above the highest present; after a checkpoint empties the table
// the numbers begin at 1 again.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS defaults(key TEXT PRIMARY KEY NOT NULL, value);"
    "CREATE TABLE IF NOT EXISTS history_steps(id INTEGER PRIMARY KEY, kind INTEGER NOT NULL,"
    " body BLOB NOT NULL, undo BLOB, sum INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS history_events(n INTEGER PRIMARY KEY, epoch INTEGER NOT NULL,"
    " what INTEGER NOT NULL, step INTEGER NOT NULL, sum INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS history_aside(at TEXT, why TEXT, what INTEGER, step INTEGER,"
    " kind INTEGER, body BLOB, undo BLOB);";

// FNV-1a, 64 bits: cheap enough to run over every row at a restart, and
// enough to tell a damaged or cut row from a whole one.
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// Takes the running hash, so blocks can be chained by passing the last result back in. With n = 0
// it returns h unchanged and does not touch data, which may then be null.
uint64_t fnv(uint64_t h, const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= kFnvPrime;
    }
    return h;
}

// Feeds the low byte first by shifting, so the sum does not depend on the machine's byte order:
// 0x0102 goes in as 02, 01 and six zero bytes.
uint64_t fnvWord(uint64_t h, uint64_t v)
{
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(v >> (8 * i));
    return fnv(h, bytes, sizeof(bytes));
}

// Hashes one byte of kind, then the body, then the undo. A missing undo and an empty one add
// nothing and so give the same sum; the checkpoint relies on this when it retakes a sum with the
// undo gone.
uint64_t stepSum(int kind, const void* body, size_t bodySize, const void* undo, size_t undoSize)
{
    const uint8_t k = uint8_t(kind);
    uint64_t h = fnv(kFnvOffset, &k, 1);
    h = fnv(h, body, bodySize);
    return fnv(h, undo, undoSize);
}

uint64_t stepSum(const HistoryStepRow& row)
{
    return stepSum(row.kind, row.body.data(), row.body.size(), row.undo ? row.undo->data() : nullptr,
                   row.undo ? row.undo->size() : 0);
}

// Ties an event to the content of its step and not just to the id: once the step's row gets
// another sum, the event's sum no longer matches. Whoever changes a step's sum must therefore
// rewrite or delete the events that name it.
uint64_t eventSum(int what, uint64_t step, uint64_t stepSum)
{
    const uint8_t w = uint8_t(what);
    return fnvWord(fnvWord(fnv(kFnvOffset, &w, 1), step), stepSum);
}

// SQLite keeps signed integers; ids, epochs and sums go in bit for bit.
int64_t stored(uint64_t v)
{
    // The largest uint64_t is stored as -1, for example. Comparisons and ORDER BY in SQL see the
    // signed value, so ids sort as expected below 2^63.
    return std::bit_cast<int64_t>(v);
}

uint64_t unstored(int64_t v)
{
    return std::bit_cast<uint64_t>(v);
}

bool succeeded(int rc)
{
    return rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW;
}

// A zero-length block bound as a null pointer would read back as NULL.
void bindBytes(sqlite3_stmt* st, int at, const std::vector<uint8_t>& bytes)
{
    // SQLITE_STATIC means SQLite keeps the pointer and makes no copy, so the vector must stay
    // alive and unchanged until the statement has run. The static byte gives empty vectors an
    // address that is not null.
    static const uint8_t empty = 0;
    sqlite3_bind_blob64(st, at, bytes.empty() ? &empty : bytes.data(), bytes.size(), SQLITE_STATIC);
}

std::vector<uint8_t> columnBytes(sqlite3_stmt* st, int at)
{
    // SQLite's pointer is good only until the next step or reset, hence the copy. A block of
    // length zero comes back as a null pointer and becomes an empty vector, so a caller who must
    // tell it from NULL has to check the column type.
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, at));
    const int n = sqlite3_column_bytes(st, at);
    return p && n > 0 ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

// The common causes in the user's words; SQLite's own text for the rest.
std::string plainWords(sqlite3* db, int rc)
{
    // Extended result codes carry the basic code in their low byte: SQLITE_IOERR_WRITE is 778, and
    // 778 & 0xff is 10, SQLITE_IOERR.
    switch (rc & 0xff) {
    case SQLITE_FULL:
        return "the disk is full";
    case SQLITE_IOERR:
        return "the disk reported an error";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "another writer held the file for too long";
    case SQLITE_READONLY:
        return "the file can only be read";
    default:
        return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    }
}

// Serves both new and rewritten steps. The job owns its row, because it may have to be applied
// again after a failed transaction.
struct AppendJob {
    HistoryStepRow row;
    bool amend = false;
    std::optional<uint64_t> epoch;  // given by setEpoch; else the stored one
};
struct EventJob {
    HistoryEvent what;
    uint64_t step;
    std::optional<uint64_t> epoch;
};
struct CheckpointJob {
    HistoryCheckpoint cp;
};
// With all set, from is ignored; otherwise from is the number n of the first event to move.
struct AsideJob {
    bool all = false;
    uint64_t from = 0;
    std::string why;
};
using Job = std::variant<AppendJob, EventJob, CheckpointJob, AsideJob>;

// Statements prepared once per connection, looked up by their text.
class Statements {
public:
    // The connection is borrowed and must outlive this object, since the destructor still
    // finalizes statements on it.
    explicit Statements(sqlite3* db) : db(db) {}
    ~Statements()
    {
        for (auto& [sql, st] : cache)
            sqlite3_finalize(st);
    }
    Statements(const Statements&) = delete;
    Statements& operator=(const Statements&) = delete;

    // Null when it cannot be prepared (the error is on the connection).
    sqlite3_stmt* get(const char* sql)
    {
        // The map is keyed by the address of the text, not by its characters. Pass string
        // literals, whose address lasts; the buffer of a temporary string could be reused for
        // other SQL and would then find the wrong statement.
        sqlite3_stmt*& st = cache[sql];
        if (!st && sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            // The slot stays in the map as null, so the next call with this text tries to prepare
            // it again.
            st = nullptr;
            return nullptr;
        }
        sqlite3_reset(st);
        // Reset alone keeps the old bindings. Clearing them makes a parameter left unbound read as
        // NULL, which is how a step without undo gets a NULL column.
        sqlite3_clear_bindings(st);
        return st;
    }

private:
    sqlite3* db;
    std::unordered_map<const char*, sqlite3_stmt*> cache;
};

// Runs a statement that returns no rows; the statement is left reset.
int run(sqlite3_stmt* st)
{
    // The result is kept before the reset, which ends the statement so that it holds no lock or
    // cursor open. A row counts as success too and is thrown away.
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// A missing key or a value that is not an integer gives 0 without an error. rc is written only on
// failure, so a caller can start with SQLITE_OK, do several reads in a row and check once at the
// end.
int64_t readInteger(Statements& sql, const char* key, int& rc)
{
    sqlite3_stmt* st = sql.get("SELECT value FROM defaults WHERE key = ?1");
    if (!st) {
        rc = SQLITE_ERROR;
        return 0;
    }
    sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
    int64_t value = 0;
    const int r = sqlite3_step(st);
    if (r == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_INTEGER)
        value = sqlite3_column_int64(st, 0);
    else if (r != SQLITE_ROW && r != SQLITE_DONE)
        rc = r;
    sqlite3_reset(st);
    return value;
}

// The value of a key as a byte block; empty when absent or not a block.
std::vector<uint8_t> readBytes(Statements& sql, const char* key, int& rc)
{
    sqlite3_stmt* st = sql.get("SELECT value FROM defaults WHERE key = ?1");
    if (!st) {
        rc = SQLITE_ERROR;
        return {};
    }
    sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
    std::vector<uint8_t> value;
    const int r = sqlite3_step(st);
    if (r == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_BLOB)
        value = columnBytes(st, 0);
    else if (r != SQLITE_ROW && r != SQLITE_DONE)
        rc = r;
    sqlite3_reset(st);
    return value;
}

} // namespace

// Eight bytes for each id, lowest first: 258 becomes 02 01 and six zero bytes. unpackIds reads the
// same layout back.
std::vector<uint8_t> historykeys::packIds(const std::vector<uint64_t>& ids)
{
    std::vector<uint8_t> out;
    out.reserve(ids.size() * 8);
    for (uint64_t id : ids)
        for (int i = 0; i < 8; ++i)
            out.push_back(uint8_t(id >> (8 * i)));
    return out;
}

std::vector<uint64_t> historykeys::unpackIds(const std::vector<uint8_t>& bytes)
{
    // A cut-short tail names no id.
    std::vector<uint64_t> out;
    // A block of 20 bytes gives two ids; the last four bytes are ignored.
    for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        uint64_t id = 0;
        for (int i = 0; i < 8; ++i)
            id |= uint64_t(bytes[at + size_t(i)]) << (8 * i);
        out.push_back(id);
    }
    return out;
}

// State shared by the store's methods and the writer thread. The queue, the flags below it, the
// status and the callback are guarded by m; the connection, its statements and committedMax belong
// to the writer thread and need no lock.
struct HistoryStore::Writer {
    std::string path;
    Options options;

    // Only the writer thread touches these.
    sqlite3* db = nullptr;
    std::unique_ptr<Statements> sql;
    // Highest step id known to be on disk, handed to the commit callback. Read from the table at
    // open and raised only after a successful COMMIT; a checkpoint that deletes steps does not
    // lower it.
    uint64_t committedMax = 0;

    std::thread thread;
    // The constructor waits until this is settled before it returns, which is why enqueue() can
    // read it without the lock.
    bool opened = false; // set before the thread runs jobs, then constant

    mutable std::mutex m;
    std::condition_variable wake;   // jobs, a retry or the end
    std::condition_variable idle;   // the queue drained or the writer parked
    std::deque<Job> queue;
    bool busy = false;              // a batch is out of the queue being written
    // The last batch failed and its jobs are back in the queue. Clearing the flag under the lock
    // is the signal to try again.
    bool parkedFlag = false;
    bool stopping = false;
    bool opening = true;
    HistoryStatus state;
    std::function<void(uint64_t)> onCommitted;
    // Only the calling (main) thread touches this.
    std::optional<uint64_t> givenEpoch;
    // The process the writer runs in: a child forked from it has no writer
    // thread (and maybe a lock held by one), so there the store does nothing.
    const pid_t owner = getpid();
    // A fork copies only the calling thread, so in a child nobody would drain the queue or release
    // a mutex the writer held at that moment. Callers test this before they take the lock.
    bool forked() const { return getpid() != owner; }

    bool open(std::string& reason);
    void close();
    void loop();
    bool commit(std::deque<Job>& batch, int& rc, std::string& why);
    int apply(Job& job, uint64_t& epoch);
    int applyStep(AppendJob& job, uint64_t epoch);
    int applyEvent(HistoryEvent what, uint64_t step, uint64_t epoch);
    int applyCheckpoint(const HistoryCheckpoint& cp);
    int applyAside(const AsideJob& job);
    int setMeta(const char* key, int64_t value);
    void limitParkedUndo();
    void enqueue(Job job);
};

// Runs on the writer thread. On failure it sets reason and leaves db null; on success the schema
// exists and committedMax is filled in.
bool HistoryStore::Writer::open(std::string& reason)
{
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto failed = [&](int code) {
        // The message belongs to the connection, so it must be read before close(). A failed open
        // usually still yields a handle, which has to be closed as well.
        reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
        close();
        return false;
    };
    if (rc != SQLITE_OK)
        return failed(rc);
    // From here on codes can carry extra detail in the higher bits, so compare them with a basic
    // code only after & 0xff.
    sqlite3_extended_result_codes(db, 1);
    // The main preferences connection writes to the same file; each waits
    // for the other rather than failing.
    sqlite3_busy_timeout(db, 5000);
    // The journal's rows are small and written once: a small page cache
    // does, and keeps the pages of the layers' blocks out of this process.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                               "PRAGMA journal_size_limit=8388608", "PRAGMA cache_size=-256"}) {
        // WAL lets readers work while a write is going on, and FULL syncs the log at each commit,
        // so a step reported as committed is meant to survive a power cut. A negative cache_size
        // counts KiB, so this is 256 KiB; the log limit is 8 MiB.
        if ((rc = sqlite3_exec(db, pragma, nullptr, nullptr, nullptr)) != SQLITE_OK)
            return failed(rc);
    }
    if ((rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr)) != SQLITE_OK)
        return failed(rc);
    // SQLite opens a write-protected file for reading even when asked for read and write, and the
    // statements above can pass if they have nothing to change. Without this check the trouble
    // would first show at the first job.
    if (sqlite3_db_readonly(db, "main") == 1) {
        reason = "it can only be read";
        close();
        return false;
    }
    sql = std::make_unique<Statements>(db);
    sqlite3_stmt* st = sql->get("SELECT max(id) FROM history_steps");
    if (!st)
        return failed(SQLITE_ERROR);
    if ((rc = sqlite3_step(st)) != SQLITE_ROW)
        return failed(rc);
    // On an empty table max(id) still gives one row, holding NULL, which reads as 0.
    committedMax = unstored(sqlite3_column_int64(st, 0));
    sqlite3_reset(st);
    return true;
}

void HistoryStore::Writer::close()
{
    // Statements are finalized before their connection is closed. Calling this twice does no harm,
    // as both pointers are cleared.
    sql.reset();
    if (db)
        sqlite3_close_v2(db);
    db = nullptr;
}

// Takes the job over and returns without waiting for the disk. If the journal could not be opened
// the job is dropped, since no thread would ever take it.
void HistoryStore::Writer::enqueue(Job job)
{
    if (!opened)
        return;
    {
        std::lock_guard lock(m);
        queue.push_back(std::move(job));
        if (parkedFlag) {
            // The queue just grew while writing fails, so the memory limit is applied again before
            // the retry.
            limitParkedUndo();
            parkedFlag = false; // a new job is the moment to try again
        }
    }
    wake.notify_one();
}

// Needs m held. Gives up undo data from the oldest step on until the rest fits the limit; the
// steps themselves stay queued and are written with a NULL undo. With a limit of 100 and undos of
// 60, 50 and 30, the total of 140 falls to 80 once the 60 is dropped, and the other two stay.
void HistoryStore::Writer::limitParkedUndo()
{
    size_t total = 0;
    for (const Job& job : queue)
        if (const auto* a = std::get_if<AppendJob>(&job); a && a->row.undo)
            total += a->row.undo->size();
    for (Job& job : queue) {
        if (total <= options.parkedUndoLimit)
            break;
        if (auto* a = std::get_if<AppendJob>(&job); a && a->row.undo) {
            total -= a->row.undo->size();
            a->row.undo.reset();
        }
    }
}

void HistoryStore::Writer::loop()
{
    // Held throughout the loop except during waits, the commit and the callback, so that callers
    // can go on queueing while the disk is slow.
    std::unique_lock lock(m);
    // Set once a parked writer has been told to stop: the queue then gets one more attempt, and
    // the next failure ends the loop instead of waiting again.
    bool lastTry = false;
    for (;;) {
        if (queue.empty()) {
            // Stopping is honoured here only with an empty queue, so work still queued at shutdown
            // is written first.
            if (stopping)
                break;
            idle.notify_all();
            wake.wait(lock, [&] { return stopping || !queue.empty(); });
            continue;
        }
        if (parkedFlag) {
            // Ends early when enqueue() or retryNow() clears the flag, or when the store is
            // closing; otherwise the timeout starts the retry.
            if (!stopping)
                wake.wait_for(lock, options.retryInterval, [&] { return stopping || !parkedFlag; });
            // Tested again because the request to stop may have come during the wait.
            if (stopping) {
                if (lastTry) {
                    platform::nslog("history: " + std::to_string(queue.size()) +
                                    " changes could not be written before closing: " + state.why);
                    queue.clear();
                    break;
                }
                lastTry = true;
            }
            parkedFlag = false;
        }

        // Everything queued goes in one transaction, but a checkpoint goes
        // alone: when it fails it must not hold back the strokes before it.
        std::deque<Job> batch;
        // Takes jobs strictly in order. A queue of step, step, checkpoint, event becomes three
        // batches: both steps, the checkpoint, the event.
        while (!queue.empty()) {
            const bool solo = std::holds_alternative<CheckpointJob>(queue.front());
            if (solo && !batch.empty())
                break;
            batch.push_back(std::move(queue.front()));
            queue.pop_front();
            if (solo)
                break;
        }
        // Set before the lock is let go: the queue may be empty now, and waitIdle() would
        // otherwise take the batch for written.
        busy = true;
        lock.unlock();
        int rc = SQLITE_OK;
        std::string why;
        const bool done = commit(batch, rc, why);
        lock.lock();

        if (!done) {
            // Pushed back in reverse, so the batch stands in its old order ahead of jobs queued
            // meanwhile. This works because commit() leaves the jobs intact and its transaction is
            // rolled back, so a retry starts from the beginning.
            for (auto it = batch.rbegin(); it != batch.rend(); ++it)
                queue.push_front(std::move(*it));
            // Logged when things turn bad, not at each failed retry.
            if (state.ok)
                platform::nslog("history: changes are not being kept: " + why);
            state = {false, (rc & 0xff) == SQLITE_FULL, why};
            parkedFlag = true;
            limitParkedUndo();
            busy = false;
            idle.notify_all();
            continue;
        }
        if (!state.ok)
            platform::nslog("history: changes are kept again");
        state = {};
        // Still busy while the callback runs, so waitIdle() returns after it.
        const std::function<void(uint64_t)> callback = onCommitted;
        // Both values are copied so that the callback can run without the lock and may queue jobs
        // or ask for the status. It runs on this thread and must not call waitIdle() or load():
        // they wait for busy to clear, which happens only after it returns.
        const uint64_t last = committedMax;
        lock.unlock();
        if (callback)
            callback(last);
        lock.lock();
        busy = false;
    }
    busy = false;
    idle.notify_all();
    lock.unlock();
    // The connection is closed on the thread that used it, after the last job; the destructor's
    // join waits for this.
    close();
}

// Applies the batch in one transaction, whole or not at all. On failure rc and why tell the cause,
// and committedMax and the jobs are left as they were.
bool HistoryStore::Writer::commit(std::deque<Job>& batch, int& rc, std::string& why)
{
    // IMMEDIATE takes the write lock at once, so waiting for another writer happens here under the
    // busy timeout, and not halfway through after the epoch was read.
    sqlite3_stmt* begin = sql->get("BEGIN IMMEDIATE");
    rc = begin ? run(begin) : sqlite3_extended_errcode(db);
    if (rc != SQLITE_OK) {
        why = plainWords(db, rc);
        return false;
    }
    // Events carry the epoch of the checkpoint they follow; another writer of
    // the working state may have changed it since our last commit.
    uint64_t epoch = unstored(readInteger(*sql, kEpochKey, rc));
    // Kept apart until COMMIT succeeds, so that a rolled-back step is not reported as saved.
    uint64_t batchMax = committedMax;
    if (succeeded(rc)) {
        rc = SQLITE_OK;
        for (Job& job : batch) {
            // apply() may change epoch for the jobs behind it: a step queued after setting
            // everything aside gets epoch 0 unless it carries its own.
            if ((rc = apply(job, epoch)) != SQLITE_OK)
                break;
            if (const auto* a = std::get_if<AppendJob>(&job))
                batchMax = std::max(batchMax, a->row.id);
        }
    }
    if (rc == SQLITE_OK) {
        sqlite3_stmt* end = sql->get("COMMIT");
        rc = end ? run(end) : sqlite3_extended_errcode(db);
    }
    if (rc != SQLITE_OK) {
        // The message is taken before the rollback, which would replace it on the connection.
        why = plainWords(db, rc);
        // After some errors, such as a full disk, SQLite may already have rolled back by itself.
        // Autocommit is off only while the transaction is still open.
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    committedMax = batchMax;
    return true;
}

// Sends the job to its handler inside the open transaction. An epoch carried by the job wins over
// the one read from the file.
int HistoryStore::Writer::apply(Job& job, uint64_t& epoch)
{
    if (auto* a = std::get_if<AppendJob>(&job))
        return applyStep(*a, a->epoch.value_or(epoch));
    if (auto* e = std::get_if<EventJob>(&job))
        return applyEvent(e->what, e->step, e->epoch.value_or(epoch));
    if (auto* c = std::get_if<CheckpointJob>(&job)) {
        epoch = c->cp.epoch;
        return applyCheckpoint(c->cp);
    }
    const AsideJob& aside = std::get<AsideJob>(job);
    // The stored epoch is about to be deleted, and a missing key reads as 0, so the rest of the
    // batch has to use 0 as well.
    if (aside.all)
        epoch = 0;
    return applyAside(aside);
}

// Writes the row and then the Do or Amend event for it, in the same transaction, so neither
// reaches the disk without the other.
int HistoryStore::Writer::applyStep(AppendJob& job, uint64_t epoch)
{
    const HistoryStepRow& row = job.row;
    const uint64_t sum = stepSum(row);
    // REPLACE serves the amend, which rewrites an existing row, and also an id that is given out
    // again after an older step used it.
    sqlite3_stmt* st = sql->get("INSERT OR REPLACE INTO history_steps(id, kind, body, undo, sum) "
                                "VALUES(?1, ?2, ?3, ?4, ?5)");
    if (!st)
        return sqlite3_extended_errcode(db);
    sqlite3_bind_int64(st, 1, stored(row.id));
    sqlite3_bind_int(st, 2, row.kind);
    bindBytes(st, 3, row.body);
    if (row.undo)
        bindBytes(st, 4, *row.undo);
    sqlite3_bind_int64(st, 5, stored(sum));
    if (int rc = run(st); rc != SQLITE_OK)
        return rc;

    if (job.amend) {
        // The events before it named the step as it was; they name the
        // rewritten row now, so their sums follow it.
        st = sql->get("SELECT n, what FROM history_events WHERE step = ?1");
        if (!st)
            return sqlite3_extended_errcode(db);
        sqlite3_bind_int64(st, 1, stored(row.id));
        // Collected first, so the SELECT is finished before the same table is updated.
        std::vector<std::pair<int64_t, int>> earlier;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            earlier.emplace_back(sqlite3_column_int64(st, 0), sqlite3_column_int(st, 1));
        sqlite3_reset(st);
        if (rc != SQLITE_DONE)
            return rc;
        for (const auto& [n, what] : earlier) {
            st = sql->get("UPDATE history_events SET sum = ?2 WHERE n = ?1");
            if (!st)
                return sqlite3_extended_errcode(db);
            sqlite3_bind_int64(st, 1, n);
            // The kind of event and the step id stay as they were; only the part taken from the
            // row's sum changes. Without this, loading would report the earlier Do of an amended
            // step as not matching.
            sqlite3_bind_int64(st, 2, stored(eventSum(what, row.id, sum)));
            if ((rc = run(st)) != SQLITE_OK)
                return rc;
        }
    }
    // Must come after the row is written, because applyEvent() reads the step's sum back from the
    // table.
    return applyEvent(job.amend ? HistoryEvent::Amend : HistoryEvent::Do, row.id, epoch);
}

int HistoryStore::Writer::applyEvent(HistoryEvent what, uint64_t step, uint64_t epoch)
{
    sqlite3_stmt* st = sql->get("SELECT sum FROM history_steps WHERE id = ?1");
    if (!st)
        return sqlite3_extended_errcode(db);
    sqlite3_bind_int64(st, 1, stored(step));
    int rc = sqlite3_step(st);
    // An event naming no row keeps a sum no row matches; loading flags it.
    const uint64_t named = rc == SQLITE_ROW ? unstored(sqlite3_column_int64(st, 0)) : 0;
    sqlite3_reset(st);
    if (!succeeded(rc))
        return rc;

    // n is left out so that SQLite assigns it; this keeps events in the order in which the jobs
    // were queued.
    st = sql->get("INSERT INTO history_events(epoch, what, step, sum) VALUES(?1, ?2, ?3, ?4)");
    if (!st)
        return sqlite3_extended_errcode(db);
    sqlite3_bind_int64(st, 1, stored(epoch));
    sqlite3_bind_int(st, 2, int(what));
    sqlite3_bind_int64(st, 3, stored(step));
    sqlite3_bind_int64(st, 4, stored(eventSum(int(what), step, named)));
    return run(st);
}

int HistoryStore::Writer::setMeta(const char* key, int64_t value)
{
    sqlite3_stmt* st = sql->get("INSERT INTO defaults(key, value) VALUES(?1, ?2) "
                                "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    if (!st)
        return sqlite3_extended_errcode(db);
    sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_int64(st, 2, value);
    return run(st);
}

// Makes a new base in one transaction: the caller's entries, then the events, the killed steps,
// the undo below the floor and last the keys that describe the result. A failure at any point
// undoes the lot, so loading sees either the old base or the new one.
int HistoryStore::Writer::applyCheckpoint(const HistoryCheckpoint& cp)
{
    int rc;
    for (const HistoryEntry& e : cp.entries) {
        sqlite3_stmt* st = std::holds_alternative<std::monostate>(e.value)
                               ? sql->get("DELETE FROM defaults WHERE key = ?1")
                               : sql->get("INSERT INTO defaults(key, value) VALUES(?1, ?2) "
                                          "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        if (!st)
            return sqlite3_extended_errcode(db);
        // Bound with its length, so the key needs no terminating zero. For an entry without a
        // value the statement is the DELETE, which has just this one parameter.
        sqlite3_bind_text(st, 1, e.key.data(), int(e.key.size()), SQLITE_STATIC);
        if (const auto* i = std::get_if<int64_t>(&e.value))
            sqlite3_bind_int64(st, 2, *i);
        else if (const auto* b = std::get_if<std::vector<uint8_t>>(&e.value))
            bindBytes(st, 2, *b);
        if ((rc = run(st)) != SQLITE_OK)
            return rc;
    }

    // Clears the events of every epoch. It also has to happen for the sums retaken below: an event
    // left behind would still rest on the step's old sum.
    if ((rc = sqlite3_exec(db, "DELETE FROM history_events", nullptr, nullptr, nullptr)) != SQLITE_OK)
        return rc;
    // Deleting an id that has no row is not an error, so the list may name steps that are already
    // gone.
    for (uint64_t id : cp.killed) {
        sqlite3_stmt* st = sql->get("DELETE FROM history_steps WHERE id = ?1");
        if (!st)
            return sqlite3_extended_errcode(db);
        sqlite3_bind_int64(st, 1, stored(id));
        if ((rc = run(st)) != SQLITE_OK)
            return rc;
    }

    // Steps below the floor lose their undo. Their sums are taken again
    // without it, but only where the old one held: a damaged row stays one.
    sqlite3_stmt* st = sql->get("SELECT id, kind, body, undo, sum FROM history_steps "
                                "WHERE id < ?1 AND undo IS NOT NULL");
    if (!st)
        return sqlite3_extended_errcode(db);
    // The comparison is strict: with a floor of 7, step 6 loses its undo and step 7 keeps it.
    sqlite3_bind_int64(st, 1, stored(cp.floor));
    std::vector<std::pair<int64_t, uint64_t>> resum;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const int kind = sqlite3_column_int(st, 1);
        const void* body = sqlite3_column_blob(st, 2);
        const size_t bodySize = size_t(sqlite3_column_bytes(st, 2));
        const void* undo = sqlite3_column_blob(st, 3);
        const size_t undoSize = size_t(sqlite3_column_bytes(st, 3));
        const uint64_t old = unstored(sqlite3_column_int64(st, 4));
        // Body and undo are hashed straight from SQLite's buffers, which stay valid until the next
        // step of the statement, so large blocks are not copied.
        const bool whole = stepSum(kind, body, bodySize, undo, undoSize) == old;
        resum.emplace_back(sqlite3_column_int64(st, 0), whole ? stepSum(kind, body, bodySize, nullptr, 0) : old);
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        return rc;
    for (const auto& [id, sum] : resum) {
        st = sql->get("UPDATE history_steps SET undo = NULL, sum = ?2 WHERE id = ?1");
        if (!st)
            return sqlite3_extended_errcode(db);
        sqlite3_bind_int64(st, 1, id);
        sqlite3_bind_int64(st, 2, stored(sum));
        if ((rc = run(st)) != SQLITE_OK)
            return rc;
    }

    // With this flag the transaction leaves the keys and the cut list as they now stand in the
    // table, including what the entries above put there.
    if (cp.keys_written)
        return SQLITE_OK;
    const std::pair<const char*, int64_t> meta[] = {
        {kEpochKey, stored(cp.epoch)}, {kLastKey, stored(cp.last)},   {kCursorKey, stored(cp.cursor)},
        {kFloorKey, stored(cp.floor)}, {kFormatKey, kFormat},         {kWidthKey, cp.width},
        {kHeightKey, cp.height}};
    for (const auto& [key, value] : meta)
        if ((rc = setMeta(key, value)) != SQLITE_OK)
            return rc;
    // The killed rows went in this same transaction: nothing lingers.
    st = sql->get("DELETE FROM defaults WHERE key = ?1");
    if (!st)
        return sqlite3_extended_errcode(db);
    // The cut list names steps that loading should treat as deleted though their rows are still
    // there.
    sqlite3_bind_text(st, 1, kCutKey, -1, SQLITE_STATIC);
    return run(st);
}

// Moves rows to history_aside with the time and the reason, either everything or the events from
// job.from on with the steps that only they brought in. In the aside table a step has a NULL what,
// and an event has NULL for kind, body and undo.
int HistoryStore::Writer::applyAside(const AsideJob& job)
{
    int rc = SQLITE_OK;
    // Steps up to last belong to the checkpoint and stay in the partial case. Without a checkpoint
    // this is 0, which holds back no positive id.
    const int64_t last = readInteger(*sql, kLastKey, rc);
    if (!succeeded(rc))
        return rc;
    // The steps go first: which ones go is read from the events.
    const char* const stepsWhere =
        job.all ? "1" : "id > ?2 AND id IN (SELECT step FROM history_events WHERE n >= ?3)"
                        " AND id NOT IN (SELECT step FROM history_events WHERE n < ?3)";
    // Example for the partial case: last is 4, event 1 does step 5, event 2 does step 6, event 3
    // amends step 5, and from is 2. Events 2 and 3 go and step 6 goes with them, but step 5 stays,
    // since event 1 still names it.
    const char* const eventsWhere = job.all ? "1" : "n >= ?3";
    const std::string statements[] = {
        std::string("INSERT INTO history_aside(at, why, what, step, kind, body, undo) "
                    "SELECT strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), ?1, NULL, id, kind, body, undo "
                    "FROM history_steps WHERE ") + stepsWhere,
        std::string("DELETE FROM history_steps WHERE ") + stepsWhere,
        std::string("INSERT INTO history_aside(at, why, what, step, kind, body, undo) "
                    "SELECT strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), ?1, what, step, NULL, NULL, NULL "
                    "FROM history_events WHERE ") + eventsWhere + " ORDER BY n",
        std::string("DELETE FROM history_events WHERE ") + eventsWhere,
    };
    for (const std::string& text : statements) {
        // Rare enough not to keep prepared.
        sqlite3_stmt* st = nullptr;
        // The text is built at run time, so its address could not serve as a key in the statement
        // cache either.
        if ((rc = sqlite3_prepare_v2(db, text.c_str(), -1, &st, nullptr)) != SQLITE_OK)
            return rc;
        // Bound for all four statements though the deletes do not use it. A statement without such
        // a parameter just returns an error code here, which is ignored on purpose of keeping one
        // loop.
        sqlite3_bind_text(st, 1, job.why.data(), int(job.why.size()), SQLITE_STATIC);
        if (!job.all) {
            sqlite3_bind_int64(st, 2, last);
            sqlite3_bind_int64(st, 3, stored(job.from));
        }
        rc = run(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_OK)
            return rc;
    }
    // Without these keys a later load finds zeros for epoch, last and floor, as with a new file.
    if (job.all) {
        for (const char* key : kMetaKeys) {
            sqlite3_stmt* st = sql->get("DELETE FROM defaults WHERE key = ?1");
            if (!st)
                return sqlite3_extended_errcode(db);
            sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
            if ((rc = run(st)) != SQLITE_OK)
                return rc;
        }
    }
    return SQLITE_OK;
}

HistoryStore::HistoryStore(std::string path) : HistoryStore(std::move(path), Options{}) {}

HistoryStore::HistoryStore(std::string path, Options options) : writer(std::make_unique<Writer>())
{
    // The thread keeps this reference. The Writer lives on the heap, so its address does not
    // depend on where the store object is.
    Writer& w = *writer;
    w.path = std::move(path);
    w.options = options;
    // The connection is opened on the thread that will use it, and only
    // there; the constructor waits for the answer.
    w.thread = std::thread([&w] {
        std::string reason;
        const bool ok = w.open(reason);
        {
            std::lock_guard lock(w.m);
            w.opened = ok;
            w.opening = false;
            // No loop runs after a failed open, so this status stays for the life of the store.
            if (!ok)
                w.state = {false, false, "the history cannot be kept: " + reason};
        }
        w.idle.notify_all();
        if (ok)
            w.loop();
        else
            platform::nslog("history: the journal in " + w.path + " cannot be opened (" + reason +
                            "); the history is kept in memory only");
    });
    std::unique_lock lock(w.m);
    w.idle.wait(lock, [&] { return !w.opening; });
    if (!w.opened) {
        lock.unlock();
        // Joined here so that the destructor finds no thread to stop. The lock is released first,
        // and by now the thread no longer needs it.
        w.thread.join();
    }
}

HistoryStore::~HistoryStore()
{
    // The Writer is leaked on purpose: destroying a std::thread that still counts as joinable ends
    // the process, and closing a copied SQLite connection could disturb the parent's file.
    if (writer->forked()) {
        // Nothing of the writer may be touched here; the process is a copy.
        (void)writer.release();
        return;
    }
    if (!writer->thread.joinable())
        return;
    {
        std::lock_guard lock(writer->m);
        // Set under the lock so that the writer cannot miss it between testing its condition and
        // going to sleep. The join below then lasts until the queue is written or the last try has
        // failed.
        writer->stopping = true;
    }
    writer->wake.notify_all();
    writer->thread.join();
}

// Tells whether the journal was opened, not whether writing works now: it stays true while the
// writer is parked. For that, see status().
bool HistoryStore::ok() const
{
    if (writer->forked())
        return false;
    std::lock_guard lock(writer->m);
    return writer->opened;
}

void HistoryStore::append(HistoryStepRow step)
{
    if (writer->forked())
        return;
    // The epoch is copied into the job now, so a later setEpoch() does not change steps already
    // queued.
    writer->enqueue(AppendJob{std::move(step), false, writer->givenEpoch});
}

void HistoryStore::amend(HistoryStepRow step)
{
    if (writer->forked())
        return;
    writer->enqueue(AppendJob{std::move(step), true, writer->givenEpoch});
}

void HistoryStore::event(HistoryEvent what, uint64_t step)
{
    if (writer->forked())
        return;
    writer->enqueue(EventJob{what, step, writer->givenEpoch});
}

// Applies to steps and events queued from now on, until the next call. It is not changed by a
// checkpoint: when one brings a new epoch, set it here too, or later events carry the old number
// and loading passes them over.
void HistoryStore::setEpoch(uint64_t epoch)
{
    if (writer)
        writer->givenEpoch = epoch;
}

void HistoryStore::checkpoint(HistoryCheckpoint cp)
{
    if (writer->forked())
        return;
    writer->enqueue(CheckpointJob{std::move(cp)});
}

void HistoryStore::setAside(uint64_t from_event_n, std::string why)
{
    if (writer->forked())
        return;
    writer->enqueue(AsideJob{false, from_event_n, std::move(why)});
}

void HistoryStore::setAsideAll(std::string why)
{
    if (writer->forked())
        return;
    writer->enqueue(AsideJob{true, 0, std::move(why)});
}

// True when everything queued so far is on disk. False when the writer is parked with jobs left,
// or when there is no writer here; it does not wait for a parked writer to recover.
bool HistoryStore::waitIdle()
{
    if (writer->forked())
        return false;
    std::unique_lock lock(writer->m);
    if (!writer->opened)
        return false;
    // busy has to be tested as well as the queue, because a batch being written is no longer in
    // it.
    writer->idle.wait(lock, [&] { return !writer->busy && (writer->queue.empty() || writer->parkedFlag); });
    return writer->queue.empty();
}

// Cuts the wait of a parked writer short and returns without waiting for the result. If nothing is
// parked, the writer wakes, finds its condition unchanged and sleeps on.
void HistoryStore::retryNow()
{
    {
        std::lock_guard lock(writer->m);
        writer->parkedFlag = false;
    }
    writer->wake.notify_one();
}

// Goes false as soon as a retry starts, before it is known whether it works. The status keeps the
// last failure until a batch commits.
bool HistoryStore::parked() const
{
    std::lock_guard lock(writer->m);
    return writer->parkedFlag;
}

HistoryStatus HistoryStore::status() const
{
    if (writer->forked())
        return HistoryStatus{false, false, "the history is not kept in this process"};
    std::lock_guard lock(writer->m);
    return writer->state;
}

// The writer copies the callback before calling it, so the former one may still run once after
// this returns. Call waitIdle() before destroying what it uses.
void HistoryStore::setOnCommitted(std::function<void(uint64_t last_step_id)> callback)
{
    std::lock_guard lock(writer->m);
    writer->onCommitted = std::move(callback);
}

// Reads on the calling thread. Returns nothing if the journal is not open or a read fails; damaged
// rows are no such failure and come back marked.
std::optional<HistoryLoaded> HistoryStore::load(size_t undo_budget_bytes)
{
    if (!ok())
        return std::nullopt;
    // The answer is not used: with a parked writer, loading goes on with what has been committed,
    // and the changes still queued are missing from the result.
    waitIdle();

    // A connection of the caller's own, for this read only.
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a file that has vanished is an error, not a new empty history.
    if (sqlite3_open_v2(writer->path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        platform::nslog(std::string("history: the journal cannot be read: ") +
                        (db ? sqlite3_errmsg(db) : "it cannot be opened"));
        sqlite3_close_v2(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, 5000);
    std::optional<HistoryLoaded> out;
    {
        // Lives in an inner block so that its statements are finalized before the connection is
        // closed.
        Statements sql(db);
        out = [&]() -> std::optional<HistoryLoaded> {
            // One snapshot for every read below.
            if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
                return std::nullopt;
            HistoryLoaded loaded;
            int rc = SQLITE_OK;
            loaded.epoch = unstored(readInteger(sql, kEpochKey, rc));
            loaded.last = unstored(readInteger(sql, kLastKey, rc));
            loaded.cursor = unstored(readInteger(sql, kCursorKey, rc));
            loaded.floor = unstored(readInteger(sql, kFloorKey, rc));
            loaded.format = int(readInteger(sql, kFormatKey, rc));
            loaded.width = int(readInteger(sql, kWidthKey, rc));
            loaded.height = int(readInteger(sql, kHeightKey, rc));
            const std::vector<uint64_t> cutIds = historykeys::unpackIds(readBytes(sql, kCutKey, rc));
            if (!succeeded(rc))
                return std::nullopt;
            // Only ids up to last: those beyond it may have been given again
            // to steps made after the checkpoint.
            std::set<uint64_t> cut;
            // With last at 10 and a cut list of 8 and 12, only 8 counts as cut.
            for (uint64_t id : cutIds)
                if (id <= loaded.last)
                    cut.insert(id);

            // Takes the steps of the checkpoint and, beyond last, those that an event of the
            // current epoch names. A later step that no such event names is left unread.
            sqlite3_stmt* st =
                sql.get("SELECT id, kind, body, undo, sum FROM history_steps WHERE id <= ?1 OR id IN "
                        "(SELECT step FROM history_events WHERE epoch = ?2) ORDER BY id DESC");
            if (!st)
                return std::nullopt;
            sqlite3_bind_int64(st, 1, stored(loaded.last));
            sqlite3_bind_int64(st, 2, stored(loaded.epoch));
            std::map<uint64_t, uint64_t> sums;
            size_t spent = 0;
            bool spentAll = false;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                HistoryStepRow row;
                row.id = unstored(sqlite3_column_int64(st, 0));
                if (cut.count(row.id)) {
                    loaded.lingering.push_back(row.id);
                    // The row gets no entry in sums either, so an event that names it will not
                    // pass its check.
                    continue;
                }
                row.kind = sqlite3_column_int(st, 1);
                row.body = columnBytes(st, 2);
                const uint64_t sum = unstored(sqlite3_column_int64(st, 4));
                const bool hasUndo = sqlite3_column_type(st, 3) != SQLITE_NULL;
                const void* undo = sqlite3_column_blob(st, 3);
                const size_t undoSize = size_t(sqlite3_column_bytes(st, 3));
                // The sum is tested with the full undo, even if the budget leaves it out of the
                // result. A row that fails is still returned, with its id listed as bad.
                if (stepSum(row.kind, row.body.data(), row.body.size(), undo, undoSize) != sum)
                    loaded.bad_steps.push_back(row.id);
                // Newest first: an undo kept means every newer one is kept too.
                if (hasUndo && !spentAll) {
                    // spent never exceeds the budget, so the subtraction cannot wrap. With a
                    // budget of 100 and undos of 60, 50 and 10 from the newest on, 60 is kept, 50
                    // does not fit into the remaining 40, and the 10 is left out too, so that no
                    // gap arises.
                    if (undoSize <= undo_budget_bytes - spent) {
                        row.undo = columnBytes(st, 3);
                        spent += undoSize;
                    } else {
                        spentAll = true;
                    }
                }
                sums[row.id] = sum;
                loaded.steps.push_back(std::move(row));
            }
            if (rc != SQLITE_DONE)
                return std::nullopt;
            // Read newest first for the budget, handed over oldest first.
            std::reverse(loaded.steps.begin(), loaded.steps.end());
            std::reverse(loaded.bad_steps.begin(), loaded.bad_steps.end());
            std::reverse(loaded.lingering.begin(), loaded.lingering.end());

            st = sql.get("SELECT n, what, step, sum FROM history_events WHERE epoch = ?1 ORDER BY n");
            if (!st)
                return std::nullopt;
            sqlite3_bind_int64(st, 1, stored(loaded.epoch));
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                HistoryLoaded::Event e;
                e.n = unstored(sqlite3_column_int64(st, 0));
                const int what = sqlite3_column_int(st, 1);
                // A damaged number may match no enumerator, so look at sum_ok before relying on
                // this value.
                e.what = HistoryEvent(what);
                e.step = unstored(sqlite3_column_int64(st, 2));
                const uint64_t sum = unstored(sqlite3_column_int64(st, 3));
                const auto named = sums.find(e.step);
                // Holds when the kind is known, the step was loaded and the sum fits the step's
                // stored sum. The test uses the stored sum, not a fresh one, so damage inside the
                // step shows up in bad_steps instead.
                e.sum_ok = what >= int(HistoryEvent::Do) && what <= int(HistoryEvent::Retract) &&
                           named != sums.end() && eventSum(what, e.step, named->second) == sum;
                // Events that fail the check are kept, with their n, which is the number
                // setAside() takes.
                loaded.events.push_back(e);
            }
            if (rc != SQLITE_DONE)
                return std::nullopt;
            return loaded;
        }();
    }
    // Nothing was written; this just ends the snapshot. If BEGIN had failed it returns an error
    // that does not matter.
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    if (!out)
        platform::nslog("history: the journal could not be read");
    return out;
}
