#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "layers/picturehistory.h"

// The byte form of a history step, in two parts kept apart: the body, what
// redoing or replaying the step needs (kept for good), and the undo part,
// which the oldest steps lose. Both start with the format byte, then the
// step's kind; integers are little-endian varints (signed ones zigzagged),
// tile patches their own encode() behind a length. A stroke's pen is written
// only where it changes.
namespace historycodec {

constexpr uint8_t kFormat = 1;

// Everything but the id and the undo data.
std::vector<uint8_t> encodeBody(const HistoryStep& s);
// before_pixels, before_alpha, deleted, composite_paper_before and
// picture_before; empty when the step cannot be undone.
std::vector<uint8_t> encodeUndo(const HistoryStep& s);

// The step again, or nothing when the body or a non-empty undo part is
// damaged, cut short, of another format or kind, or describes a step the
// stack could not have made. Without an undo part the step comes back not
// undoable.
std::optional<HistoryStep> decode(uint64_t id, StepKind kind, const uint8_t* body, size_t n,
                                  const uint8_t* undo, size_t un);

// The making of the picture: the applied steps of the history from the last
// one that holds a whole picture (a clear, an open, the picture the history
// began with), so that replaying them from nothing draws the picture. Empty
// when the history holds no such step.
std::vector<uint8_t> encodeMaking(const PictureHistory& h);
// The steps again, first the whole picture; nothing when the block is
// damaged or cut short.
std::optional<std::vector<HistoryStep>> decodeMaking(const uint8_t* data, size_t n);
// How many steps a making block says it holds (its first picture
// included); 0 when it is not one.
size_t makingLength(const uint8_t* data, size_t n);
inline size_t makingLength(const std::vector<uint8_t>& making)
{
    return makingLength(making.data(), making.size());
}
// As much of a making as can be read: its steps up to the first damaged one
// (*whole tells whether that was all); nothing when not even its first
// picture can be read.
std::optional<std::vector<HistoryStep>> decodeMakingPrefix(const uint8_t* data, size_t n, bool* whole);

} // namespace historycodec
