/*
 * Keeps the line of steps and the cursor that splits it into applied steps and steps to redo. A
 * new step cuts off the redo branch, is appended and counted in bytes_, and may cost older steps
 * their undo data, which raises floor_. No picture is changed here: moved() just takes the new
 * cursor and tells the listener, so its caller must keep floor_ <= cursor_ <= line_.size().
 */
#include "layers/picturehistory.h"

#include <algorithm>
#include <utility>

size_t PictureImage::bytes() const
{
    size_t n = sizeof(*this) + states.capacity() * sizeof(LayerState);
    for (const TilePatch& p : pixels)
        n += p.bytes();
    return n;
}

size_t HistoryStep::bytes() const
{
    // Capacity rather than size, since reserved room takes memory too. A picture shared between
    // steps counts in full for each of them.
    size_t n = sizeof(*this) + records.capacity() * sizeof(pen_stroke) + moved.capacity() * sizeof(uint32_t) + after_pixels.bytes() +
               before_pixels.bytes() + before_alpha.bytes();
    if (picture_after)
        n += picture_after->bytes();
    if (making)
        n += making->capacity();
    if (picture_before)
        n += picture_before->bytes();
    return n;
}

void HistoryStep::dropUndo()
{
    undoable = false;
    before_pixels = TilePatch();
    before_alpha = TilePatch();
    picture_before.reset();
}

std::string describeStep(const HistoryStep& s)
{
    const std::string n = std::to_string(s.layer);
    switch (s.kind) {
    case StepKind::Stroke:
        return "stroke";
    case StepKind::FillLayer:
        return "clear layer " + n;
    case StepKind::Clear:
        return "clear";
    case StepKind::Open:
        return "open picture";
    case StepKind::InsertLayers:
        return s.other == 1 ? "new layer" : "new layers";
    case StepKind::DeleteLayer:
        return "delete layer " + n;
    case StepKind::MoveLayer:
        return "move layer " + n;
    case StepKind::LayerSetting:
        switch (LayerField(s.other)) {
        case LayerField::Showing:
            return "layer " + n + " visibility";
        case LayerField::Alpha:
            return "layer " + n + " opacity";
        case LayerField::Method:
            return "layer " + n + " method";
        case LayerField::Paper:
            return "layer " + n + " paper color";
        }
        // Reached only when other holds no named LayerField value.
        return "layer " + n;
    case StepKind::ShiftLayer:
        return "move layer " + n + " contents";
    case StepKind::ShiftPicture:
        return "move picture";
    case StepKind::Paste:
        return "paste";
    }
    return "change";
}

void PictureHistory::push(HistoryStep&& s)
{
    truncate();
    s.id = next_id_++;
    bytes_ += s.bytes();
    line_.push_back(std::move(s));
    cursor_ = line_.size();
    // Told before evict(), while older steps still have the undo data that this push may cost
    // them.
    if (listener_)
        listener_(Event::Do, line_.back());
    evict();
}

void PictureHistory::pushOrigin(HistoryStep&& s)
{
    s.undoable = false;
    push(std::move(s));
    // With the floor at the cursor, canUndo() is false until another step follows.
    floor_ = cursor_;
}

void PictureHistory::amend()
{
    // A setting's new value takes no more room than its old one.
    if (listener_ && cursor_ > 0)
        listener_(Event::Amend, line_[cursor_ - 1]);
}

void PictureHistory::retract()
{
    if (cursor_ == 0 || cursor_ != line_.size())
        return;
    HistoryStep s = std::move(line_.back());
    line_.pop_back();
    cursor_ = line_.size();
    floor_ = std::min(floor_, cursor_);
    // A step can change through at() after it was counted, so the subtraction is capped to keep
    // bytes_ from wrapping.
    bytes_ -= std::min(bytes_, s.bytes());
    if (listener_)
        listener_(Event::Retract, s);
}

void PictureHistory::moved(size_t cursor, bool forward)
{
    // Picked before cursor_ changes: from cursor 2, a redo reports line_[2] and an undo line_[1].
    const HistoryStep& s = line_[forward ? cursor_ : cursor_ - 1];
    cursor_ = cursor;
    if (listener_)
        listener_(forward ? Event::Redo : Event::Undo, s);
}

void PictureHistory::clear()
{
    line_.clear();
    cursor_ = floor_ = sealed_ = 0;
    bytes_ = 0;
}

void PictureHistory::restoreLine(std::deque<HistoryStep> line, size_t cursor, size_t floor, uint64_t next_id)
{
    line_ = std::move(line);
    // Cursor first, then floor against it: five steps with cursor 7 and floor 6 give 5 and 5.
    // Sealing there keeps a restored setting from being coalesced.
    cursor_ = std::min(cursor, line_.size());
    floor_ = std::min(floor, cursor_);
    sealed_ = cursor_;
    next_id_ = std::max<uint64_t>(next_id, 1);
    recount();
    evict();
}

void PictureHistory::adopt(HistoryStep&& s)
{
    truncate();
    // Later pushes must not reuse an adopted id: with next_id_ 4, adopting id 9 makes it 10.
    next_id_ = std::max(next_id_, s.id + 1);
    bytes_ += s.bytes();
    line_.push_back(std::move(s));
    cursor_ = line_.size();
    evict();
}

void PictureHistory::truncate()
{
    while (line_.size() > cursor_) {
        bytes_ -= std::min(bytes_, line_.back().bytes());
        line_.pop_back();
    }
}

void PictureHistory::setBudget(size_t bytes)
{
    budget_ = bytes;
    evict();
}

void PictureHistory::recount()
{
    bytes_ = 0;
    for (const HistoryStep& s : line_)
        bytes_ += s.bytes();
}

void PictureHistory::evict()
{
    // The oldest undo data goes first; the newest step always keeps its own,
    // even over the budget, so the last change can be taken back.
    while (bytes_ > budget_ && floor_ + 1 < line_.size() && floor_ < cursor_) {
        // Three steps of 100 bytes, 80 of them undo data, under a budget of 150: 300 falls to 220,
        // then 140, and the floor stops at 2, leaving one step to undo.
        HistoryStep& s = line_[floor_];
        const size_t had = s.bytes();
        s.dropUndo();
        bytes_ -= std::min(bytes_, had - std::min(had, s.bytes()));
        ++floor_;
    }
}
