#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The journal of the picture's history, kept in the preferences database
// beside the working state, so that a crash or a restart loses nothing that
// was finished. The rows are opaque: a kind and byte blocks that the history
// encodes and decodes.
//
// Calls from the main thread only queue a job and return: drawing never
// waits for the disk. A writer thread, with its own database connection,
// commits whatever is queued as one transaction (a burst of strokes costs
// one sync). When a commit fails (a full disk, a failing disk, the file held
// too long by another connection) the jobs stay queued in order and the
// writer tries again when the next job comes or after a while; status()
// says why in the meantime.

// The preferences keys of a checkpoint: where the history stands and which
// events build on the picture stored beside them.
namespace historykeys {
inline constexpr const char kEpoch[] = "HistoryEpoch";
inline constexpr const char kLast[] = "HistoryLast";
inline constexpr const char kCursor[] = "HistoryCursor";
inline constexpr const char kFloor[] = "HistoryFloor";
inline constexpr const char kFormat[] = "HistoryFormat";
inline constexpr const char kWidth[] = "HistoryWidth";
inline constexpr const char kHeight[] = "HistoryHeight";
// Steps dropped from the line (undone and then replaced, or taken back)
// whose rows the writer may not have deleted yet: the caller writes the
// checkpoint's keys in its own transaction, the writer deletes the rows in a
// later one. Absent when there are none.
inline constexpr const char kCut[] = "HistoryCut";

// The ids of kCut as stored: 8 bytes each, least significant first.
std::vector<uint8_t> packIds(const std::vector<uint64_t>& ids);
std::vector<uint64_t> unpackIds(const std::vector<uint8_t>& bytes);
} // namespace historykeys

// One step of the history: id orders the line; body redoes the step, undo
// (when there still is one) takes it back.
struct HistoryStepRow {
    uint64_t id = 0;
    int kind = 0;
    std::vector<uint8_t> body;
    std::optional<std::vector<uint8_t>> undo;
};

enum class HistoryEvent : int { Do = 1, Undo = 2, Redo = 3, Amend = 4, Retract = 5 };

// A preferences key written with a checkpoint: an integer, a byte block, or
// (monostate) removed.
struct HistoryEntry {
    std::string key;
    std::variant<std::monostate, int64_t, std::vector<uint8_t>> value;
};

// The working state at a moment, which the events after it build on.
struct HistoryCheckpoint {
    std::vector<HistoryEntry> entries;   // upserted into the preferences
    uint64_t epoch = 0;                  // fresh and non-zero; names the events that follow
    uint64_t last = 0;                   // id of the line's last step
    uint64_t cursor = 0;
    uint64_t floor = 0;                  // steps below it keep no undo
    int width = 0;                       // the canvas the events draw on
    int height = 0;
    std::vector<uint64_t> killed;        // step ids dropped since the last checkpoint
    // The caller wrote the keys (and kCut) with its picture; they are left
    // as they are, so a checkpoint that reaches the disk late never turns
    // back a newer one.
    bool keys_written = false;
};

// What the journal holds, as load() finds it.
struct HistoryLoaded {
    // The checkpoint's keys as stored; 0 when absent.
    uint64_t epoch = 0, last = 0, cursor = 0, floor = 0;
    int format = 0, width = 0, height = 0;
    // The line up to last, and the steps the events name beyond it, in id
    // order. Undo blocks come newest first until the budget is spent; older
    // steps have none.
    std::vector<HistoryStepRow> steps;
    // Rows up to last that the checkpoint names as cut from the line: left
    // out of steps, to be dropped by the next checkpoint.
    std::vector<uint64_t> lingering;
    struct Event {
        uint64_t n = 0;
        HistoryEvent what = HistoryEvent::Do;
        uint64_t step = 0;
        bool sum_ok = false;   // false: damaged, or its step is missing or was replaced
    };
    // The events since the checkpoint (those of its epoch), in order.
    std::vector<Event> events;
    // Steps whose bytes do not match their checksum.
    std::vector<uint64_t> bad_steps;
};

struct HistoryStatus {
    bool ok = true;
    bool full = false;   // the last commit failed because the disk is full
    std::string why;     // in plain words; empty when ok
};

class HistoryStore {
public:
    struct Options {
        // How long a writer parked on a failure waits before trying again
        // when no new job comes.
        std::chrono::milliseconds retryInterval{2000};
        // Undo bytes a parked writer keeps queued; beyond it the oldest
        // queued steps lose their undo (they can then be redone but not
        // undone after a crash), never their body.
        size_t parkedUndoLimit = size_t(64) << 20;
    };

    // Opens the database at path (its folder must exist) on the writer's
    // own connection, adds the journal's tables, and starts the writer.
    explicit HistoryStore(std::string path);
    HistoryStore(std::string path, Options options);
    // Writes what is still queued (one more try if the writer is parked;
    // what fails then is dropped with a log line) and stops the writer.
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // False when the database could not be opened for writing; then there
    // is no writer, every call does nothing and load() finds nothing.
    bool ok() const;

    // Reads the journal (on a connection of its own, after the queue has
    // drained). Meant for the start, before any job is queued.
    std::optional<HistoryLoaded> load(size_t undo_budget_bytes);

    // The epoch the next steps and events carry, for a caller that writes
    // the checkpoint's picture itself: events queued before it keep theirs
    // however late they reach the disk. Without it they take the stored one.
    void setEpoch(uint64_t epoch);
    // Writes the step row and a Do event naming it.
    void append(HistoryStepRow step);
    // Rewrites the step row in place and adds an Amend event.
    void amend(HistoryStepRow step);
    // An Undo, Redo or Retract of a step.
    void event(HistoryEvent what, uint64_t step);
    // In one transaction of its own, after every job queued before it:
    // upserts the entries, drops every event and the killed steps, drops
    // the undo of the steps below the floor, and sets the checkpoint keys
    // (unless the caller wrote them). When it fails nothing of it is kept.
    void checkpoint(HistoryCheckpoint cp);
    // Moves the events from number from_event_n on, and the steps beyond the
    // line that only they name, to history_aside with the reason.
    void setAside(uint64_t from_event_n, std::string why);
    // Moves the whole journal aside and removes the checkpoint keys (a
    // journal of another canvas, or of a picture that was replaced).
    void setAsideAll(std::string why);

    // Blocks until the queue is written, or the writer is parked on a
    // failure with the jobs still queued; true in the first case.
    bool waitIdle();
    // A parked writer tries again now instead of after the retry interval.
    void retryNow();
    // Whether the writer waits on a failure.
    bool parked() const;

    HistoryStatus status() const;
    // Called on the writer thread after each commit with the highest step id
    // that is on disk (0 while there is none).
    void setOnCommitted(std::function<void(uint64_t last_step_id)> callback);

private:
    struct Writer;
    std::unique_ptr<Writer> writer;
};
