#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/zucolor.h"
#include "core/zupair.h"
#include "engine/tilepatch.h"
#include "engine/undopainter.h"

// What a step of the picture's history changed.
enum class StepKind : uint8_t {
    Stroke = 1,
    FillLayer,
    Clear,
    Open,
    InsertLayers,
    DeleteLayer,
    MoveLayer,
    LayerSetting,
    ShiftLayer,
    ShiftPicture,
    Paste,
};

enum class LayerField : uint8_t { Showing = 1, Alpha, Method, Paper };

struct LayerState {
    int32_t method = 0;
    uint32_t alpha = 128;
    ZuColor paper;
    bool showing = true;
    bool operator==(const LayerState&) const = default;
};

// A whole picture, as clearing or opening replaces it.
struct PictureImage {
    int32_t width = 0, height = 0;
    uint32_t current = 0;
    ZuColor paper;  // the composite's own
    std::vector<LayerState> states;
    std::vector<TilePatch> pixels;
    size_t bytes() const;
};

// One step: what redoes it (the forward part, never dropped) and what undoes
// it (dropped for the oldest steps when the history outgrows its budget).
struct HistoryStep {
    uint64_t id = 0;
    StepKind kind = StepKind::Stroke;
    int32_t layer = 0;  // the layer changed; MoveLayer: from
    int32_t other = 0;  // MoveLayer: to; InsertLayers: count; LayerSetting: the field
    int64_t before = 0, after = 0;  // LayerSetting values; colors as 0xRRGGBB
    ZuPair d;                       // ShiftLayer, ShiftPicture
    std::vector<uint32_t> moved;    // ShiftPicture: the layers moved (the visible ones)
    ZuColor color;                  // FillLayer
    std::vector<pen_stroke> records;  // Stroke: segments, then one pen-up
    TilePatch after_pixels;           // Paste: the pasted block on the layer
    std::shared_ptr<const PictureImage> picture_after;  // Clear, Open
    // Open: how the opened picture was made, as a making block, when it said.
    std::shared_ptr<const std::vector<uint8_t>> making;
    uint32_t current_before = 0, current_after = 0;

    // Undo data.
    bool undoable = true;
    TilePatch before_pixels;  // Stroke, FillLayer, Paste: the layer's tiles; DeleteLayer: all of it
    TilePatch before_alpha;   // Stroke through an alpha layer: that layer's tiles
    LayerState deleted;       // DeleteLayer
    ZuColor composite_paper_before;  // LayerSetting of the paper color
    std::shared_ptr<const PictureImage> picture_before;  // Clear, Open

    size_t bytes() const;
    void dropUndo();
};

// "stroke", "delete layer 2", ...: what a step did, in the user's words.
std::string describeStep(const HistoryStep& s);

// The line of steps of the whole picture and where it stands: the steps
// before the cursor are applied. The stack (LayeredPainter) applies and
// records them; this keeps them, their budget and their listener.
class PictureHistory {
public:
    enum class Event { Do, Undo, Redo, Amend, Retract };
    using Listener = std::function<void(Event, const HistoryStep&)>;

    size_t cursor() const { return cursor_; }
    size_t end() const { return line_.size(); }
    // Steps below the floor can no longer be undone.
    size_t floor() const { return floor_; }
    bool canUndo() const { return cursor_ > floor_; }
    bool canRedo() const { return cursor_ < line_.size(); }
    const HistoryStep& at(size_t i) const { return line_[i]; }
    HistoryStep& at(size_t i) { return line_[i]; }
    const HistoryStep* last() const { return cursor_ > 0 ? &line_[cursor_ - 1] : nullptr; }

    // Drops the redo branch, appends the step (its id given here) and goes past it.
    void push(HistoryStep&& s);
    // The picture the history begins with, as a whole-picture step that is
    // not undone: the making of the picture starts from it.
    void pushOrigin(HistoryStep&& s);
    // The step just applied changed again (a setting dragged on); retract()
    // takes it away when it came back to where it started.
    void amend();
    void retract();
    void moved(size_t cursor, bool forward);
    // Forgets every step: the picture as it is becomes the start.
    void clear();
    // A line brought back from the journal, and where it stood.
    void restoreLine(std::deque<HistoryStep> line, size_t cursor, size_t floor, uint64_t next_id);
    // Appends a step that already has its id (replayed from the journal),
    // dropping the redo branch, without telling the listener.
    void adopt(HistoryStep&& s);
    // Drops the steps after the cursor, without telling the listener.
    void truncate();
    // Further coalescing of settings stops (the journal took a checkpoint).
    void seal() { sealed_ = cursor_; }
    bool coalescable() const { return cursor_ > 0 && cursor_ == line_.size() && sealed_ < cursor_; }

    void setBudget(size_t bytes);
    size_t budget() const { return budget_; }
    size_t bytes() const { return bytes_; }
    void setListener(Listener l) { listener_ = std::move(l); }
    uint64_t nextId() const { return next_id_; }
    void setNextId(uint64_t id) { next_id_ = id; }

    // While paused, the stack's operations change the picture without
    // becoming steps: building a picture, applying a step, restoring.
    bool paused() const { return pause_ > 0; }
    struct Pause {
        explicit Pause(PictureHistory& h) : h(h) { ++h.pause_; }
        ~Pause() { --h.pause_; }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;
        PictureHistory& h;
    };

private:
    void evict();
    void recount();
    std::deque<HistoryStep> line_;
    size_t cursor_ = 0, floor_ = 0, sealed_ = 0;
    uint64_t next_id_ = 1;
    size_t budget_ = size_t(256) << 20;
    size_t bytes_ = 0;
    int pause_ = 0;
    Listener listener_;
};
