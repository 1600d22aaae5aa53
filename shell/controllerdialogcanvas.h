/*
 * Passes the dialogs' calls on to a controller and its painter, keeping no picture state of its
 * own. The adapter holds a raw controller pointer, so the controller must outlive it. A nested
 * Stack presents the layers; it looks up controller->painter on each call, so a painter set up or
 * replaced later is picked up without rebuilding the adapter. Callers get the stack through
 * painter() and must check it for null, because Stack's methods need a painter to exist. Alerts go
 * the other way: they wait in the controller's list until takeAlerts() empties it.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/dialogtargets.h"

// Puts a canvas controller and its layer stack behind the dialogs' narrow
// interfaces, by the controller's own member names (current_pen, painter,
// layers, ...). A template so that the dialogs build and test before and
// apart from the controller; the application instantiates it with
// CanvasController.
template <class Controller>
class ControllerDialogCanvas : public DialogCanvas {
public:
    explicit ControllerDialogCanvas(Controller* c) : controller(c), stack(c) {}

    // The Stack is a member of this adapter, so the pointer stays the same between calls and is
    // valid only while the adapter lives. The null result stands for a controller that has no
    // painter at that moment.
    DialogLayerStack* painter() override { return controller->painter ? &stack : nullptr; }
    int canvasWidth() const override { return controller->canvasWidth(); }
    int canvasHeight() const override { return controller->canvasHeight(); }
    void updateRect(const ZuRect& r) override { controller->updateRect(r); }
    void show_hide_layers() override { controller->show_hide_layers(); }
    void update_tools_rect() override { controller->update_tools_rect(); }

    ZuPen* current_pen() override { return controller->current_pen; }
    // This and the three below hand out the addresses of the controller's own pens, so a write
    // through the pointer changes the controller's pen directly, without passing through the set_
    // methods.
    ZuPen* pencil_pen() override { return &controller->pencil_pen; }
    ZuPen* brush_pen() override { return &controller->brush_pen; }
    ZuPen* eraser_pen() override { return &controller->eraser_pen; }
    ZuPen* cloud_pen() override { return &controller->cloud_pen; }
    void set_pen_width(int w) override { controller->set_pen_width(w); }
    void set_pen_density(int d) override { controller->set_pen_density(d); }
    void set_cloud_density(int d) override { controller->set_cloud_density(d); }
    void set_antialias(bool b) override { controller->set_antialias(b); }
    void set_pressure(bool b) override { controller->set_pressure(b); }

    void clearImage(bool dirty) override { controller->clearImage(dirty); }
    void clearCurrentLayer() override { controller->clearCurrentLayer(); }
    void exportToPhotosAlbum() override { controller->exportToPhotosAlbum(); }
    void exportCurrentLayerToPhotosAlbum() override { controller->exportCurrentLayerToPhotosAlbum(); }
    void saveImage() override { controller->saveImage(); }
    void saveDefaults() override { controller->backupCurrentStatus(); }
    void loadImage(const std::string& path) override { controller->loadImage(path); }
    void exportOpenRaster() override { controller->exportOpenRaster(); }
    void openOpenRaster(const std::string& path) override
    {
        // Receives the controller's text about the outcome and is dropped on return, as this
        // interface has no result to carry it.
        std::string why;
        controller->openOpenRaster(path, &why);
    }
    void openImageFile(const std::string& path, bool asLayer) override
    {
        std::string why;
        controller->openImageFile(path, asLayer, &why);
    }
    void copyToClipboard(CopyWhat what) override
    {
        using To = typename Controller::CopyWhat;
        // Values are matched by name, so the two enums need not share an order or numbering. A
        // value added to CopyWhat copies nothing until it gets a case here.
        switch (what) {
        case CopyWhat::Picture:
            controller->copyToSystemClipboard(To::Picture);
            break;
        case CopyWhat::CurrentLayer:
            controller->copyToSystemClipboard(To::CurrentLayer);
            break;
        case CopyWhat::Selection:
            controller->copyToSystemClipboard(To::Selection);
            break;
        }
    }

    // A controller without an alert list simply never has anything to say.
    std::vector<Alert> takeAlerts() override
    {
        std::vector<Alert> taken;
        // Decided at compile time: for a controller type lacking this member the block is
        // discarded, and the result is an empty list.
        if constexpr (requires { controller->alerts; }) {
            for (const auto& a : controller->alerts) {
                Alert alert;
                alert.title = a.title;
                alert.message = a.message;
                // Both fields are taken together or not at all; without them the alert keeps an
                // empty button list, which the interface treats as a single "OK".
                if constexpr (requires { a.buttons; a.chosen; }) {
                    alert.buttons = a.buttons;
                    alert.chosen = a.chosen;
                }
                taken.push_back(std::move(alert));
            }
            // Emptied only after the whole list is copied, so a second call straight after returns
            // nothing.
            controller->alerts.clear();
        }
        return taken;
    }
    void setAlertPosted(std::function<void()> posted) override
    {
        // Without this member the callback is discarded, and alerts are then found only by calling
        // takeAlerts().
        if constexpr (requires { controller->alert_posted; })
            controller->alert_posted = std::move(posted);
    }

private:
    class Stack : public DialogLayerStack {
    public:
        explicit Stack(Controller* c) : controller(c) {}

        int numOfLayers() const override { return controller->painter->numOfLayers(); }
        std::vector<std::string> infoStrings() const override { return controller->painter->infoStrings(); }
        bool getShowing(int i) const override { return controller->painter->getShowing(i); }
        // A page only asks for layers it was opened on, but the stack may
        // have shrunk since: an index outside it reads as a fresh layer.
        int layerAlpha(int i) const override { return valid(i) ? int(layer(i)->alpha) : 255; }
        int layerCompositionMethod(int i) const override
        {
            // With three layers, index 3 or -1 gives method 0 here, just as it gives alpha 255 and
            // a default ZuColor in the neighbouring getters.
            return valid(i) ? int(layer(i)->composition_method) : 0;
        }
        ZuColor layerPaperColor(int i) const override { return valid(i) ? layer(i)->paper_color : ZuColor(); }

        // The setters pass the index on as given; the range check applies to the three getters
        // above.
        void setShowing(int i, bool b) override { controller->painter->setShowing(i, b); }
        void setLayerAlpha(int i, int a) override { controller->painter->setLayerAlpha(i, a); }
        void setCompositionMethod(int i, int m) override { controller->painter->setCompositionMethod(i, m); }
        void setPaperColor(int i, ZuColor c) override { controller->painter->setPaperColor(i, c); }
        void createLayer() override { controller->painter->createLayer(); }
        void deleteLayer(int i) override { controller->painter->deleteLayer(i); }
        void exchangeLayers(int from, int to) override { controller->painter->exchangeLayers(from, to); }
        void setPenMethod(int m) override { controller->painter->setPenMethod(m); }

    private:
        // Must hold before layer(i) is called, since the cast there turns -1 into a huge index.
        bool valid(int i) const { return i >= 0 && i < controller->painter->numOfLayers(); }
        auto* layer(int i) const { return controller->painter->layers[size_t(i)]; }
        Controller* controller;
    };

    Controller* controller;
    Stack stack;
};

class CanvasController;

// The dialogs' view of the application's controller.
std::unique_ptr<DialogCanvas> makeDialogCanvas(CanvasController* controller);
