#pragma once

// What the controller benchmarks share: a store of their own in a scratch
// folder, and a one-finger stroke through the controller.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <stdlib.h>

#include "bench/benchpath.h"
#include "controller/canvascontroller.h"
#include "controller/zuview.h"
#include "platform/userdefaults.h"

namespace bench {

// The state, its history, the launch image and any document go to a scratch
// folder, never to the user's.
struct PrivateStore {
    std::string folder;

    explicit PrivateStore(const char* pattern)
    {
        std::string name = pattern;
        const char* made = mkdtemp(name.data());
        folder = made ? made : "/tmp";
        setenv("QM_DATA_DIR", folder.c_str(), 1);
        setenv("QM_DOCUMENTS_DIR", folder.c_str(), 1);
        setenv("QM_PICTURES_DIR", folder.c_str(), 1);
        UserDefaults::setStoragePath(folder + "/state.sqlite3");
        UserDefaults::resetStandardUserDefaults();
    }
    ~PrivateStore()
    {
        UserDefaults::resetStandardUserDefaults();
        UserDefaults::setStoragePath("");
        std::filesystem::remove_all(folder);
    }
    PrivateStore(const PrivateStore&) = delete;
    PrivateStore& operator=(const PrivateStore&) = delete;
};

// Down, along the path, up; the view's redraw requests are taken as a
// screen would take them.
inline void stroke(CanvasController& c, ZuView& view, const std::vector<Point>& path)
{
    c.mousePressEvent(ZuPair(path[0].x, path[0].y));
    for (size_t i = 1; i < path.size(); ++i)
        c.mouseMoveEvent(ZuPair(path[i].x, path[i].y));
    c.mouseReleaseEvent(ZuPair(path.back().x, path.back().y));
    view.takeDirtyRects(nullptr);
}

} // namespace bench
