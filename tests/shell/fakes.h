#pragma once

#include <string>
#include <vector>

#include "controller/canvasinput.h"
#include "shell/zudialogpresenter.h"
#include "shell/zupreviewtarget.h"

// Records every call the touch view makes, as short words, so a test can
// state the whole conversation in one list.
class RecordingCanvas : public CanvasInput {
public:
    std::vector<std::string> calls;
    ZuRect tools{200, 0, 120, 160};
    ZuRect optional{0, 300, 240, 120};
    unsigned pen_width = 10;
    bool follows_pressure = false;
    // The pressure of each press, move and release, in order.
    std::vector<ZuPressure> pressures;
    // Stays as the test left it: setZoom and zoomAround are only written to the list, so a second
    // gesture sees a new level only if the test stores one here.
    int zoom_level = 0;

    // Press, move and release each add one entry to both lists, with an empty pressure kept as an
    // entry. The n-th pressure thus belongs to the n-th of those three words in calls; a cancel
    // adds no pressure.
    void mousePressEvent(const ZuPair& p, ZuPressure pressure = std::nullopt) override
    {
        add("press", p.x, p.y);
        pressures.push_back(pressure);
    }
    void mouseMoveEvent(const ZuPair& p, ZuPressure pressure = std::nullopt) override
    {
        add("move", p.x, p.y);
        pressures.push_back(pressure);
    }
    void mouseReleaseEvent(const ZuPair& p, ZuPressure pressure = std::nullopt) override
    {
        add("release", p.x, p.y);
        pressures.push_back(pressure);
    }
    void mousePressEventCancelled() override { calls.push_back("cancel"); }
    void set_pen_width(int w) override { add("width", w); }
    void setZoom(int s, int x, int y) override { add("zoom", s, x, y); }
    void zoomAround(int s, int x, int y) override { add("zoom around", s, x, y); }
    void setShift(int dx, int dy) override { add("shift", dx, dy); }
    void panBy(int dx, int dy) override { add("pan", dx, dy); }
    void undoOneStep() override { calls.push_back("undo"); }
    void redoOneStep() override { calls.push_back("redo"); }
    void show_hide_tools(int m) override { add("tools", m); }
    void show_hide_layers() override { calls.push_back("layers"); }
    void revertLayerTap() override { calls.push_back("revert layer tap"); }
    void updateRect(const ZuRect& r) override { add("rect", r.x, r.y, r.w, r.h); }
    // Reports success, so the caller goes on as after a completed save.
    bool saveDefaults() override
    {
        calls.push_back("save");
        return true;
    }
    ZuRect toolsRect() const override { return tools; }
    ZuRect optionalRect() const override { return optional; }
    unsigned penWidth() const override { return pen_width; }
    bool followsPressure() const override { return follows_pressure; }
    int zoomLevel() const override { return zoom_level; }

    // Calls other than moves, which a test about decisions rarely cares for.
    std::vector<std::string> withoutMoves() const
    {
        std::vector<std::string> r;
        for (const auto& c : calls)
            if (c.rfind("move", 0) != 0)
                r.push_back(c);
        return r;
    }

private:
    // The fold runs left to right, putting a space before each number: add("zoom", 2, 10, 20)
    // stores "zoom 2 10 20". Tests compare these exact strings, so a change of spacing or argument
    // order breaks them.
    template <typename... T> void add(const char* name, T... v)
    {
        std::string s = name;
        ((s += " " + std::to_string(v)), ...);
        calls.push_back(s);
    }
};

class RecordingDialogs : public ZuDialogPresenter {
public:
    // Showing a dialog does not raise its flag; a test sets the flag itself to play a dialog that
    // is already open.
    bool pen_visible = false;
    bool layer_visible = false;
    bool guide_visible = false;
    std::vector<std::string> shown;

    bool penDialogVisible() const override { return pen_visible; }
    bool layerDialogVisible() const override { return layer_visible; }
    bool guideVisible() const override { return guide_visible; }
    void showPenDialog() override { shown.push_back("pen"); }
    void showLayerDialog() override { shown.push_back("layer"); }
    void showFileAlert() override { shown.push_back("file"); }
};

class RecordingPreview : public ZuPreviewTarget {
public:
    // Both lists grow by one in the same call, so equal indexes describe the same transform and
    // its duration.
    std::vector<ZuAffine> transforms;
    std::vector<double> durations;
    void setCanvasTransform(const ZuAffine& t, double duration) override
    {
        transforms.push_back(t);
        durations.push_back(duration);
    }
};
