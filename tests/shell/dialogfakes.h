#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "shell/dialogtargets.h"

// A layer stack of plain records. Layers are named by the order they were
// made, so a test can tell where each one went; like the real stack it
// refuses indices outside itself and never becomes empty.
class FakeLayerStack : public DialogLayerStack {
public:
    struct Layer {
        std::string name;
        bool showing = true;
        int alpha = 255;
        int method = 0;
        ZuColor paper;
    };
    std::vector<Layer> layers;
    // Requests in the order they came, refused ones included, because the setters log before they
    // check the index.
    std::vector<std::string> calls;
    // Stays -1 until setPenMethod() is called; the value is stored without a range check.
    int pen_method = -1;
    // Counts layers ever made and never goes down, so a deleted layer's name is not used again:
    // after L0 to L2, the next is L3 even if L2 is gone.
    int made = 0;

    explicit FakeLayerStack(int n = 3)
    {
        for (int i = 0; i < n; ++i)
            createLayer();
        // The layers built here are setup, so a test's log starts empty.
        calls.clear();
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> r;
        for (const auto& l : layers)
            r.push_back(l.name);
        return r;
    }

    int numOfLayers() const override { return int(layers.size()); }
    std::vector<std::string> infoStrings() const override
    {
        std::vector<std::string> r;
        for (const auto& l : layers)
            r.push_back(l.name + (l.showing ? "" : " hidden"));
        return r;
    }
    // An index outside the stack reads as hidden, and the getters below give 0 or a default colour
    // for it.
    bool getShowing(int i) const override { return valid(i) && layers[size_t(i)].showing; }
    int layerAlpha(int i) const override { return valid(i) ? layers[size_t(i)].alpha : 0; }
    int layerCompositionMethod(int i) const override { return valid(i) ? layers[size_t(i)].method : 0; }
    ZuColor layerPaperColor(int i) const override { return valid(i) ? layers[size_t(i)].paper : ZuColor(); }

    void setShowing(int i, bool b) override
    {
        add("show", i, b);
        if (valid(i))
            layers[size_t(i)].showing = b;
    }
    void setLayerAlpha(int i, int a) override
    {
        add("alpha", i, a);
        if (valid(i))
            layers[size_t(i)].alpha = a;
    }
    void setCompositionMethod(int i, int m) override
    {
        add("method", i, m);
        if (valid(i))
            layers[size_t(i)].method = m;
    }
    void setPaperColor(int i, ZuColor c) override
    {
        add("paper", i, c.red, c.green, c.blue);
        if (valid(i))
            layers[size_t(i)].paper = c;
    }
    void createLayer() override
    {
        calls.push_back("create");
        Layer l;
        l.name = "L" + std::to_string(made++);
        layers.push_back(l);
    }
    void deleteLayer(int i) override
    {
        add("delete", i);
        // The last layer stays, though the request is still logged.
        if (valid(i) && layers.size() > 1)
            layers.erase(layers.begin() + i);
    }
    // Moves one layer rather than swapping two: with L0 L1 L2, from 0 to 2 gives L1 L2 L0. The
    // target is the position after removal, and since it was checked against the full size it is
    // at most the end of the shortened list.
    void exchangeLayers(int from, int to) override
    {
        add("exchange", from, to);
        if (!valid(from) || !valid(to))
            return;
        Layer l = layers[size_t(from)];
        layers.erase(layers.begin() + from);
        layers.insert(layers.begin() + to, l);
    }
    void setPenMethod(int m) override
    {
        add("penmethod", m);
        pen_method = m;
    }

private:
    bool valid(int i) const { return i >= 0 && i < numOfLayers(); }
    // Joins the name and the values with spaces, each value cast to int, so a bool is logged as 0
    // or 1: setShowing(1, false) gives "show 1 0".
    template <typename... T> void add(const char* name, T... v)
    {
        std::string s = name;
        ((s += " " + std::to_string(int(v))), ...);
        calls.push_back(s);
    }
};

// A controller with four pens; it records the calls the dialogs make.
class FakeDialogCanvas : public DialogCanvas {
public:
    FakeLayerStack stack;
    // Set to false to make painter() return null, as with a controller that has no stack.
    bool has_stack = true;
    ZuPen pencil, brush, eraser, cloud;
    // Points at a pen inside this object; a test can aim it at another of the four.
    ZuPen* current = &pencil;
    std::vector<std::string> calls;

    FakeDialogCanvas()
    {
        // Widths and brush methods differ from pen to pen, so a value shown by a dialog tells
        // which pen it was read from.
        pencil.setWidth(3);
        pencil.antialias = true;
        pencil.brush_method = 0;
        brush.setWidth(12);
        brush.density = 100;
        brush.brush_method = 1;
        brush.pressure = true;
        eraser.setWidth(20);
        eraser.antialias = false;
        eraser.brush_method = 5;
        cloud.setWidth(30);
        cloud.cloud_density = 77;
        cloud.brush_method = 4;
    }

    DialogLayerStack* painter() override { return has_stack ? &stack : nullptr; }
    int canvasWidth() const override { return 320; }
    int canvasHeight() const override { return 480; }
    void updateRect(const ZuRect& r) override
    {
        calls.push_back("rect " + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " +
                        std::to_string(r.h));
    }
    void show_hide_layers() override { calls.push_back("show_hide_layers"); }
    void update_tools_rect() override { calls.push_back("update_tools_rect"); }
    ZuPen* current_pen() override { return current; }
    ZuPen* pencil_pen() override { return &pencil; }
    ZuPen* brush_pen() override { return &brush; }
    ZuPen* eraser_pen() override { return &eraser; }
    ZuPen* cloud_pen() override { return &cloud; }
    void set_pen_width(int w) override { calls.push_back("width " + std::to_string(w)); }
    void set_pen_density(int d) override { calls.push_back("density " + std::to_string(d)); }
    void set_cloud_density(int d) override { calls.push_back("cloud_density " + std::to_string(d)); }
    void set_antialias(bool b) override { calls.push_back(std::string("antialias ") + (b ? "on" : "off")); }
    void set_pressure(bool b) override { calls.push_back(std::string("pressure ") + (b ? "on" : "off")); }
    void clearImage(bool dirty) override { calls.push_back(std::string("clearImage ") + (dirty ? "true" : "false")); }
    void clearCurrentLayer() override { calls.push_back("clearCurrentLayer"); }
    void exportToPhotosAlbum() override { calls.push_back("exportToPhotosAlbum"); }
    void exportCurrentLayerToPhotosAlbum() override { calls.push_back("exportCurrentLayerToPhotosAlbum"); }
    void saveImage() override { calls.push_back("saveImage"); }
    void saveDefaults() override { calls.push_back("saveDefaults"); }
    void loadImage(const std::string& path) override { calls.push_back("loadImage " + path); }
    void exportOpenRaster() override { calls.push_back("exportOpenRaster"); }
    void openOpenRaster(const std::string& path) override { calls.push_back("openOpenRaster " + path); }
    void openImageFile(const std::string& path, bool asLayer) override
    {
        calls.push_back("openImageFile " + path + (asLayer ? " layer" : " picture"));
    }
    void copyToClipboard(CopyWhat what) override
    {
        // Indexed by the enum's number, so the order here must follow CopyWhat, with values from 0
        // to 2.
        const char* names[] = {"picture", "layer", "selection"};
        calls.push_back(std::string("copyToClipboard ") + names[int(what)]);
    }

    std::vector<Alert> alerts;
    std::function<void()> alert_posted;
    void post(const std::string& title, const std::string& message)
    {
        Alert a;
        a.title = title;
        a.message = message;
        // Queued before the callback runs, so a callback that calls takeAlerts() at once finds
        // this alert. With no callback set it waits in the list.
        alerts.push_back(std::move(a));
        if (alert_posted)
            alert_posted();
    }
    std::vector<Alert> takeAlerts() override
    {
        std::vector<Alert> r;
        // The swap hands over the whole queue and leaves it empty, so each alert is delivered
        // once.
        r.swap(alerts);
        return r;
    }
    void setAlertPosted(std::function<void()> f) override { alert_posted = std::move(f); }
};
