#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "layers/layeredpainter.h"

// What a stack shows and keeps: every layer's pixels and settings, the count,
// the current layer and the size.
struct StackPicture {
    int width = 0, height = 0;
    uint32_t current = 0;
    std::vector<LayerState> states;
    std::vector<std::vector<uint16_t>> pixels;
    bool operator==(const StackPicture&) const = default;
};

inline StackPicture pictureOf(const LayeredPainter& p)
{
    StackPicture s{p.width, p.height, p.current, {}, {}};
    for (const SketchPainter* L : p.layers) {
        s.states.push_back(LayerState{L->composition_method, L->alpha, L->paper_color, L->showing});
        s.pixels.emplace_back(L->buf, L->buf + size_t(p.width) * size_t(p.height));
    }
    return s;
}

// The picture is what its history draws: the last depth undoable steps (all
// of them by default) undone, then redone by replaying their records, bring
// the same picture back.
inline ::testing::AssertionResult historyDrawsPicture(LayeredPainter& p, size_t depth = SIZE_MAX)
{
    const StackPicture now = pictureOf(p);
    const size_t at = p.history.cursor();
    const size_t to = at - std::min(depth, at - p.history.floor());
    p.seekHistory(to);
    if (p.history.cursor() != to)
        return ::testing::AssertionFailure() << "undo stopped at " << p.history.cursor();
    p.seekHistory(at);
    if (p.history.cursor() != at)
        return ::testing::AssertionFailure() << "redo stopped at " << p.history.cursor() << " of " << at;
    StackPicture again = pictureOf(p);
    // Which layer is current is the user's choice, not a step.
    again.current = now.current;
    if (!(again == now)) {
        std::string where = "layers differ:";
        for (size_t i = 0; i < now.pixels.size() && i < again.pixels.size(); ++i)
            if (now.pixels[i] != again.pixels[i] || !(now.states[i] == again.states[i]))
                where += " " + std::to_string(i);
        return ::testing::AssertionFailure() << where << " (count " << now.pixels.size() << " / "
                                             << again.pixels.size() << ")";
    }
    return ::testing::AssertionSuccess();
}
