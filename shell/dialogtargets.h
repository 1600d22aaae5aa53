#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/zucolor.h"
#include "core/zupair.h"
#include "core/zupen.h"

// What the dialogs ask of the layer stack. The application puts the real
// stack behind it (ControllerDialogCanvas); tests use a small stack of their own.
class DialogLayerStack {
public:
    virtual ~DialogLayerStack() = default;

    virtual int numOfLayers() const = 0;
    virtual std::vector<std::string> infoStrings() const = 0;
    virtual bool getShowing(int i) const = 0;
    // The settings of layer i as its raster holds them.
    virtual int layerAlpha(int i) const = 0;
    virtual int layerCompositionMethod(int i) const = 0;
    virtual ZuColor layerPaperColor(int i) const = 0;

    virtual void setShowing(int i, bool b) = 0;
    virtual void setLayerAlpha(int i, int a) = 0;
    virtual void setCompositionMethod(int i, int m) = 0;
    virtual void setPaperColor(int i, ZuColor c) = 0;
    virtual void createLayer() = 0;
    virtual void deleteLayer(int i) = 0;
    virtual void exchangeLayers(int from, int to) = 0;
    virtual void setPenMethod(int m) = 0;
};

// What the dialogs ask of the canvas controller.
class DialogCanvas {
public:
    virtual ~DialogCanvas() = default;

    // The controller's layer stack; none before the picture is set up.
    virtual DialogLayerStack* painter() = 0;
    virtual int canvasWidth() const = 0;
    virtual int canvasHeight() const = 0;
    virtual void updateRect(const ZuRect& r) = 0;
    virtual void show_hide_layers() = 0;
    virtual void update_tools_rect() = 0;

    // The pens; current_pen points at one of the four.
    virtual ZuPen* current_pen() = 0;
    virtual ZuPen* pencil_pen() = 0;
    virtual ZuPen* brush_pen() = 0;
    virtual ZuPen* eraser_pen() = 0;
    virtual ZuPen* cloud_pen() = 0;
    virtual void set_pen_width(int w) = 0;
    virtual void set_pen_density(int d) = 0;
    virtual void set_cloud_density(int d) = 0;
    virtual void set_antialias(bool b) = 0;
    // The current pen's width follows a stylus's pressure.
    virtual void set_pressure(bool b) = 0;

    // The menus.
    virtual void clearImage(bool dirty) = 0;
    virtual void clearCurrentLayer() = 0;
    virtual void exportToPhotosAlbum() = 0;
    virtual void exportCurrentLayerToPhotosAlbum() = 0;
    virtual void saveImage() = 0;
    virtual void saveDefaults() = 0;
    virtual void loadImage(const std::string& path) = 0;
    // The layers as an OpenRaster file in the pictures folder, with a notice.
    virtual void exportOpenRaster() = 0;
    // An OpenRaster file as the picture; a refusal is an alert.
    virtual void openOpenRaster(const std::string& path) = 0;
    // An image file as a new picture or a new layer; a refusal is an alert.
    virtual void openImageFile(const std::string& path, bool asLayer) = 0;
    enum class CopyWhat { Picture, CurrentLayer, Selection };
    // Onto the desktop clipboard, as an image.
    virtual void copyToClipboard(CopyWhat what) = 0;

    // Messages for the user the controller posted ("file error" and the
    // like), oldest first; taking them empties the controller's list. An
    // alert without buttons has one "OK"; one with buttons reports the
    // index pressed to chosen.
    struct Alert {
        std::string title;
        std::string message;
        std::vector<std::string> buttons;
        std::function<void(int)> chosen;
    };
    virtual std::vector<Alert> takeAlerts() { return {}; }
    // Called whenever the controller posts a new alert.
    virtual void setAlertPosted(std::function<void()>) {}
};
