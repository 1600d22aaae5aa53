/*
 * Writes the painter's undo history to a store as it happens and rebuilds it from there. recover()
 * restores the line of steps saved with the picture, replays the events recorded since, and then
 * starts listening; from then on on_event() passes changes to the store. Around a save of the
 * picture, prepare() comes first and committed() after it. The epoch ties events to the picture
 * they build on. on_disk_ and killing_ remember which step rows may still be stored, so that a
 * later checkpoint can delete those that have left the line.
 */
#include "controller/historyjournal.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <random>
#include <utility>

#include "layers/historycodec.h"
#include "layers/layeredpainter.h"
#include "platform/platformlog.h"

namespace {

uint64_t fresh_epoch()
{
    std::random_device rd;
    // The clock is mixed in so that the seed still varies where random_device repeats its values.
    std::mt19937_64 rng((uint64_t(rd()) << 32) ^ uint64_t(rd()) ^
                        uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    // Zero is refused because recover() takes epoch 0 to mean a picture kept without its history.
    uint64_t e = 0;
    // Stored as an SQLite integer: kept positive.
    while (e == 0)
        e = rng() >> 1;
    return e;
}

const char* event_name(HistoryEvent e)
{
    switch (e) {
    case HistoryEvent::Do:
        return "a change";
    case HistoryEvent::Undo:
        return "an undo";
    case HistoryEvent::Redo:
        return "a redo";
    case HistoryEvent::Amend:
        return "a changed setting";
    case HistoryEvent::Retract:
        return "a setting taken back";
    }
    // Reached by a value outside the enum, which still needs words for the message.
    return "a change";
}

} // namespace

HistoryJournal::HistoryJournal(LayeredPainter& painter, const std::string& path) : painter_(painter), path_(path)
{
    store_ = std::make_unique<HistoryStore>(path);
    if (!store_->ok()) {
        platform::nslog("HistoryJournal: the history is kept in memory only: " + store_->status().why);
        // Without a store the history works in memory, and a null store_ tells the other methods
        // to skip the disk.
        store_.reset();
    }
}

HistoryJournal::~HistoryJournal()
{
    // The listener holds this object's address, so it must go before the object does. The painter
    // has to outlive the journal.
    painter_.history.setListener(nullptr);
}

HistoryStatus HistoryJournal::status() const
{
    if (!store_)
        return HistoryStatus{false, false, "the history is not kept on disk"};
    return store_->status();
}

HistoryStepRow HistoryJournal::row_of(const HistoryStep& s) const
{
    HistoryStepRow row;
    row.id = s.id;
    row.kind = int(s.kind);
    row.body = historycodec::encodeBody(s);
    // A step that cannot be undone has no undo data, and decoding later receives a null pointer
    // and size 0 for it.
    if (s.undoable)
        row.undo = historycodec::encodeUndo(s);
    return row;
}

void HistoryJournal::note_changed(const HistoryStep& s)
{
    switch (s.kind) {
    case StepKind::Stroke:
        changed_.insert(s.layer);
        // Such a stroke also changes the layer just below its own.
        if (s.other != 0)
            changed_.insert(s.layer - 1);
        break;
    case StepKind::FillLayer:
    case StepKind::Paste:
    case StepKind::ShiftLayer:
    case StepKind::LayerSetting:
        changed_.insert(s.layer);
        break;
    case StepKind::ShiftPicture:
        for (uint32_t i : s.moved)
            changed_.insert(int(i));
        break;
    // Kinds not listed count as touching the whole picture, so a new kind is covered until it gets
    // a case.
    default:
        all_changed_ = true;
    }
}

// Uses store_ unchecked, because start_keeping() sets this listener only when there is a store.
void HistoryJournal::on_event(PictureHistory::Event e, const HistoryStep& s)
{
    note_changed(s);
    switch (e) {
    case PictureHistory::Event::Do:
        store_->append(row_of(s));
        // Only a new step adds an id. An amended one keeps its row, and an undone or retracted one
        // stays listed until prepare() finds it missing from the line.
        on_disk_.insert(s.id);
        break;
    case PictureHistory::Event::Amend:
        store_->amend(row_of(s));
        break;
    case PictureHistory::Event::Undo:
        store_->event(HistoryEvent::Undo, s.id);
        break;
    case PictureHistory::Event::Redo:
        store_->event(HistoryEvent::Redo, s.id);
        break;
    case PictureHistory::Event::Retract:
        store_->event(HistoryEvent::Retract, s.id);
        break;
    }
}

void HistoryJournal::start_keeping()
{
    if (!store_)
        return;
    painter_.history.setListener([this](PictureHistory::Event e, const HistoryStep& s) { on_event(e, s); });
}

std::vector<std::pair<std::string, int64_t>> HistoryJournal::Checkpoint::keys() const
{
    return {{historykeys::kEpoch, int64_t(epoch)},   {historykeys::kLast, int64_t(last)},
            {historykeys::kCursor, int64_t(cursor)}, {historykeys::kFloor, int64_t(floor)},
            {historykeys::kFormat, historycodec::kFormat}, {historykeys::kWidth, width},
            {historykeys::kHeight, height}};
}

// Killed steps that recover() would otherwise take into the line. Ids above last are left out,
// since it skips those anyway: with last 7 and killed steps 5 and 9, just 5 is listed.
std::vector<uint8_t> HistoryJournal::Checkpoint::cut() const
{
    std::vector<uint64_t> ids;
    for (uint64_t id : killed)
        if (id <= last)
            ids.push_back(id);
    return historykeys::packIds(ids);
}

HistoryJournal::Checkpoint HistoryJournal::prepare()
{
    // Events already queued fold into this checkpoint: they must be on disk
    // under the old epoch before the picture that holds them is. Once the
    // queue is written, so are the deletions of every checkpoint before.
    if (store_ && store_->waitIdle())
        killing_.clear();
    const PictureHistory& h = painter_.history;
    Checkpoint c;
    c.epoch = fresh_epoch();
    // The last step of the whole line, including steps that are undone but can be redone; 0 when
    // the line is empty.
    c.last = h.end() > 0 ? h.at(h.end() - 1).id : 0;
    c.cursor = h.cursor();
    c.floor = h.floor();
    c.width = painter_.width;
    c.height = painter_.height;
    std::set<uint64_t> line;
    for (size_t i = 0; i < h.end(); ++i)
        line.insert(h.at(i).id);
    // Steps that may still be stored but are no longer in the line. With 1, 2, 3 on disk, 4
    // awaiting deletion and a line of 1, 2, 5, these are 3 and 4. Those awaiting deletion are
    // named again in case it did not happen.
    std::set<uint64_t> killed;
    for (const std::set<uint64_t>* ids : {&on_disk_, &killing_})
        for (uint64_t id : *ids)
            if (!line.count(id))
                killed.insert(id);
    c.killed.assign(killed.begin(), killed.end());
    return c;
}

// To be called once the picture described by c is stored. The layers then count as unchanged, even
// when no history is kept on disk.
void HistoryJournal::committed(const Checkpoint& c)
{
    PictureHistory& h = painter_.history;
    changed_.clear();
    all_changed_ = false;
    // A setting changed after this is a step of its own.
    h.seal();
    if (!store_)
        return;
    HistoryCheckpoint cp;
    cp.epoch = c.epoch;
    cp.last = c.last;
    cp.cursor = c.cursor;
    cp.floor = c.floor;
    cp.width = c.width;
    cp.height = c.height;
    cp.killed = c.killed;
    cp.keys_written = true;
    // From here the line alone counts as stored, and the killed steps move to killing_ until a
    // later prepare() sees the queue written.
    on_disk_.clear();
    for (size_t i = 0; i < h.end(); ++i)
        on_disk_.insert(h.at(i).id);
    killing_.insert(c.killed.begin(), c.killed.end());
    store_->setEpoch(c.epoch);
    // The old events dropped and the killed steps deleted, in a transaction
    // after the caller's: until it commits, the keys' kCut keeps those steps
    // out of the line.
    store_->checkpoint(std::move(cp));
}

// Expects the painter to hold the saved picture already, since events are replayed on top of it.
// Listening starts on the way out, so the replay is not recorded again.
HistoryJournal::Recovered HistoryJournal::recover(Base base)
{
    Recovered out;
    if (!store_)
        return out;
    PictureHistory& h = painter_.history;
    std::optional<HistoryLoaded> loaded = store_->load(h.budget());
    if (loaded)
        store_->setEpoch(loaded->epoch);
    const bool holds = loaded && (!loaded->steps.empty() || !loaded->events.empty());
    if (!loaded || !holds) {
        start_keeping();
        return out;
    }
    // The first reason that fits is used. If one does, no step is restored, because replaying on
    // the wrong picture would draw wrong changes.
    const bool checkpointed = base != Base::Unreadable;
    std::string aside;
    if (!checkpointed)
        aside = "the picture they build on could not be read";
    else if (loaded->epoch == 0)
        aside = "the picture was kept without them";
    else if (loaded->format != historycodec::kFormat)
        aside = "they were kept in a form this version does not read";
    else if (loaded->width != painter_.width || loaded->height != painter_.height)
        aside = "they were made on a canvas of another size";
    if (!aside.empty()) {
        platform::nslog("HistoryJournal: history set aside: " + aside);
        store_->setAsideAll(aside);
        // Until a checkpoint names a picture, events build on none.
        store_->setEpoch(0);
        // The picture itself already told its story when it could not be read.
        if (checkpointed && !loaded->events.empty())
            out.alert = "the last changes could not be restored: " + aside + ". They were set aside.";
        start_keeping();
        return out;
    }

    std::map<uint64_t, const HistoryStepRow*> rows;
    for (const HistoryStepRow& r : loaded->steps)
        rows[r.id] = &r;
    const std::set<uint64_t> bad(loaded->bad_steps.begin(), loaded->bad_steps.end());
    const auto decoded = [&](const HistoryStepRow& r) -> std::optional<HistoryStep> {
        if (bad.count(r.id))
            return std::nullopt;
        const uint8_t* u = r.undo ? r.undo->data() : nullptr;
        return historycodec::decode(r.id, StepKind(r.kind), r.body.data(), r.body.size(), u,
                                    r.undo ? r.undo->size() : 0);
    };

    // The line as the checkpoint left it. A step that cannot be read can no
    // longer be undone past, or redone.
    std::deque<HistoryStep> line;
    // Kept above the ids of all loaded rows, including those past the checkpoint, so that a new
    // step cannot take an id in use.
    uint64_t next_id = loaded->last + 1;
    size_t floor = size_t(loaded->floor);
    const size_t cursor = size_t(loaded->cursor);
    // The map runs in ascending order of id, which gives the order of the line.
    for (const auto& [id, row] : rows) {
        next_id = std::max(next_id, id + 1);
        if (id > loaded->last)
            continue;
        std::optional<HistoryStep> s = decoded(*row);
        if (!s) {
            // Take five steps and a cursor of 3. If step 5 is unreadable, the line ends at step 4.
            // If step 2 is, a placeholder keeps the later positions right, and the floor rises to
            // 2.
            if (line.size() >= cursor)
                break;
            HistoryStep placeholder;
            placeholder.id = id;
            placeholder.kind = StepKind(row->kind);
            placeholder.undoable = false;
            s = std::move(placeholder);
        }
        if (!s->undoable && line.size() < cursor)
            floor = std::max(floor, line.size() + 1);
        line.push_back(std::move(*s));
    }
    const size_t kept_line = line.size();
    // The cursor is cut to the line's length in case fewer rows were found than it counts.
    h.restoreLine(std::move(line), std::min(cursor, kept_line), floor, next_id);

    // Replays in order. The step an event names must be the one at the cursor, or the journal and
    // the picture no longer agree.
    for (const HistoryLoaded::Event& ev : loaded->events) {
        bool ok = ev.sum_ok;
        if (ok) {
            switch (ev.what) {
            case HistoryEvent::Do: {
                auto it = rows.find(ev.step);
                std::optional<HistoryStep> s = it != rows.end() ? decoded(*it->second) : std::nullopt;
                ok = s && painter_.replayStep(std::move(*s));
                break;
            }
            case HistoryEvent::Undo:
                // The step to undo lies just below the cursor, and the one to redo lies at it.
                ok = h.canUndo() && h.at(h.cursor() - 1).id == ev.step && painter_.undo();
                break;
            case HistoryEvent::Redo:
                ok = h.canRedo() && h.at(h.cursor()).id == ev.step && painter_.redo();
                break;
            case HistoryEvent::Amend:
                // The row holds the amended step, which its Do already replayed.
                ok = h.cursor() > 0 && h.at(h.cursor() - 1).id == ev.step;
                break;
            case HistoryEvent::Retract:
                // Undone and then cut from the line, so that it cannot be redone.
                ok = h.canUndo() && h.at(h.cursor() - 1).id == ev.step && painter_.undo();
                if (ok)
                    h.truncate();
                break;
            }
        }
        // Later events build on the failed one, so replay ends here. What was replayed before it
        // stays.
        if (!ok) {
            const std::string why = std::string(event_name(ev.what)) + " in the journal is damaged or does not fit";
            platform::nslog("HistoryJournal: replay stopped at event " + std::to_string(ev.n) + ": " + why);
            store_->setAside(ev.n, why);
            out.alert = "the last changes could not be restored: " + why + ". They were set aside.";
            break;
        }
        // Counts replayed events, so a change and its undo make two.
        ++out.steps;
    }
    // Rows outside the line are listed too, so that the next checkpoint deletes them.
    for (const auto& [id, row] : rows)
        on_disk_.insert(id);
    // Left behind by a checkpoint whose writer never got to them: the next
    // checkpoint deletes them.
    on_disk_.insert(loaded->lingering.begin(), loaded->lingering.end());
    start_keeping();
    return out;
}
