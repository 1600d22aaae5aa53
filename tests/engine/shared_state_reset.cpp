// The engine keeps a few buffers for the whole thread or process (the cloud
// grid and its work area, the clipboard, the allocation budget of the tests). A stroke
// leaves them as it used them, which is right for the program but lets one
// test see what another left. After every test they are put back as the
// process started, so the tests pass in any order.

#include <algorithm>

#include <gtest/gtest.h>

#include "engine/sketchpainter.h"

namespace {

class SharedStateReset : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override
    {
        constexpr int kCells = SketchPainter::kCloudGrid * SketchPainter::kCloudGrid;
        SketchPainter::useThreadScratch();
        SketchPainter::cloud_on->fill(false);
        std::fill_n(SketchPainter::cloud_work, kCells, 0u);
        QoClipboard& clip = SketchPainter::clipboard;
        clip.resize(0, 0);
        clip.x = 0;
        clip.y = 0;
        clip.source = nullptr;
        clip.floating = false;
        SketchPainter::allocations_left_for_testing = -1;
    }
};

// Registered while the program starts, before the first test runs; the
// listener list owns it.
[[maybe_unused]] const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new SharedStateReset);
    return true;
}();

} // namespace
