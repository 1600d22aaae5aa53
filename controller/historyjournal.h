#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "layers/picturehistory.h"
#include "platform/historystore.h"

class LayeredPainter;

// Keeps the picture's history in the state store as it is made: every step
// and every undo and redo is queued for the store's writer the moment it
// happens, so a crash loses nothing finished; a checkpoint (the autosave,
// the save on leaving) writes the layers and folds the events in. At the
// start, what the store holds beyond its checkpoint is replayed.
class HistoryJournal {
public:
    // The journal in the database at path; inactive when it cannot be written.
    HistoryJournal(LayeredPainter& painter, const std::string& path);
    const std::string& path() const { return path_; }
    ~HistoryJournal();
    HistoryJournal(const HistoryJournal&) = delete;
    HistoryJournal& operator=(const HistoryJournal&) = delete;

    bool active() const { return store_ && store_->ok(); }

    struct Recovered {
        size_t steps = 0;    // events replayed
        std::string alert;   // for the user; empty when all went well
    };
    // What the events build on: the stored picture, just loaded; a new
    // picture, nothing being stored; or a new picture because the stored one
    // could not be read.
    enum class Base { Stored, New, Unreadable };
    // Brings back the history and replays what followed the checkpoint,
    // then starts keeping.
    Recovered recover(Base base);

    // A checkpoint is the working state written by the caller together with
    // these keys, which say where the history stands and which events build
    // on it. prepare() lets the queued events reach the disk first.
    struct Checkpoint {
        uint64_t epoch = 0, last = 0, cursor = 0, floor = 0;
        int width = 0, height = 0;
        // Steps dropped from the line whose rows may still be on disk: the
        // journal deletes them only after the caller's write.
        std::vector<uint64_t> killed;
        std::vector<std::pair<std::string, int64_t>> keys() const;
        // The killed steps the line's rows up to last would otherwise take
        // in, for historykeys::kCut; empty when there are none.
        std::vector<uint8_t> cut() const;
    };
    Checkpoint prepare();
    // The caller's write of the checkpoint reached the disk: later events
    // build on it, and the journal drops what it folded in.
    void committed(const Checkpoint& c);
    // Layers changed since the last checkpoint; all of them when layers
    // came, went or moved.
    bool allLayersChanged() const { return all_changed_; }
    const std::set<int>& changedLayers() const { return changed_; }

    HistoryStatus status() const;
    HistoryStore* store() { return store_.get(); }

private:
    void on_event(PictureHistory::Event e, const HistoryStep& s);
    void note_changed(const HistoryStep& s);
    HistoryStepRow row_of(const HistoryStep& s) const;
    void start_keeping();

    LayeredPainter& painter_;
    std::string path_;
    std::unique_ptr<HistoryStore> store_;
    std::set<uint64_t> on_disk_;  // step ids written since the last checkpoint or in its line
    // Steps a checkpoint killed whose deletion the writer has not yet been
    // seen to commit (it was parked on a failure): named again by the next.
    std::set<uint64_t> killing_;
    std::set<int> changed_;
    bool all_changed_ = false;
};
