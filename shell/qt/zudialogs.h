#pragma once

#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/dialogtargets.h"
#include "shell/filelistcontroller.h"
#include "shell/filemenu.h"
#include "shell/layerdlgcontroller.h"
#include "shell/pensettingsdialog.h"
#include "shell/zudialogpresenter.h"

class QWidget;
class FileListWidget;
class LayerDialogWidget;
class PenDialogWidget;
class ZuGuideWidget;
class ZuMenuWidget;

// Every dialog the user reaches from the canvas, made once over the host
// widget (the area of the canvas in the window) and only shown and hidden:
// the pen settings, the layer settings, the saved pictures, the "File
// Management" alert with its two sheets, the file error alert and the
// gesture guide.
class ZuDialogs : public ZuDialogPresenter {
public:
    ZuDialogs(QWidget* host, DialogCanvas* canvas);
    // The controller, once the picture is set up (the window makes the
    // dialogs before the controller exists).
    void setCanvas(DialogCanvas* canvas);
    ~ZuDialogs() override;
    ZuDialogs(const ZuDialogs&) = delete;
    ZuDialogs& operator=(const ZuDialogs&) = delete;

    bool penDialogVisible() const override;
    bool layerDialogVisible() const override;
    void showPenDialog() override;
    void showLayerDialog() override;
    void showFileAlert() override;
    bool guideVisible() const override;
    // The gesture guide, from its top; alerts stay above it.
    void showGuide();

    // An alert with a single "OK" (a file that could not be read or written).
    // Alerts wait for the one before them to be dismissed.
    void showAlert(const std::string& title, const std::string& message);
    // An alert with buttons of its own; chosen gets the index pressed.
    void ask(const std::string& title, const std::string& message, std::vector<std::string> buttons,
             std::function<void(int)> chosen);
    // Shows what the controller posted.
    void showPostedAlerts();
    // Puts every dialog back above the window's other layers, in their order.
    void raiseAll();
    bool fileListVisible() const;
    bool menuVisible() const;
    // The saved pictures, listed afresh (the file menu's "load").
    void showFileList();
    // Whether any dialog, list, alert or the guide covers the canvas.
    bool anyOpen() const;
    // Closes the topmost of them as its own way out would: an alert's
    // cancel, the guide's "got it", the list's "close", the pen settings'
    // "done", the layer settings' "done" page by page. False when none was open.
    bool closeTop();

    // Run after each change a dialog made, so the window can show the canvas
    // as the controller left it.
    std::function<void()> afterAction;
    // Run when the guide is closed.
    std::function<void()> guideDismissed;

    PenSettingsDialog pendlg;
    FileListController filelistc;
    FileMenu filemenu;
    ZuContainer layerview;
    LayerDlgController layerdlgc;
    LayerNavigation layernav;

    PenDialogWidget* penWidget() const;
    LayerDialogWidget* layerWidget() const;
    FileListWidget* fileListWidget() const;
    ZuMenuWidget* menuWidget() const;
    ZuGuideWidget* guideWidget() const;

private:
    void done();

    DialogCanvas* canvas;
    // Children of the host; whichever of the two goes first takes them along.
    QPointer<PenDialogWidget> pen_widget;
    QPointer<LayerDialogWidget> layer_widget;
    QPointer<FileListWidget> filelist_widget;
    QPointer<ZuGuideWidget> guide_widget;
    QPointer<ZuMenuWidget> menu_widget;
    void showNextAlert();

    ZuMenu error_alert;
    std::vector<DialogCanvas::Alert> pending_alerts;
    bool alert_showing = false;
};
