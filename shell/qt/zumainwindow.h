#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

#include "core/zupair.h"

class OneShotTimer;
class quillmossAppDelegate;
class ZuCanvasWidget;
class DialogCanvas;
class ZuDialogs;
class ZuLoupeWidget;
class ZuTouchWidget;

// The one window: the canvas at the bottom, the touch layer over it, the
// loupe on top and the dialogs over the canvas. Its size never changes.
class ZuMainWindow : public QWidget {
public:
    explicit ZuMainWindow(ZuPair size, QWidget* parent = nullptr);
    ~ZuMainWindow() override;

    // Shown while the picture loads.
    void setLaunchImage(const QImage& image);
    // Builds the views and loads the picture; call once the window shows.
    void launch();
    // Saves the working state (once, whichever way the program ends).
    void terminate();
    // Saves the working state now, the program going on (the session asks
    // before it ends).
    void saveNow();
    // Brings the widgets up to date with what the controller changed.
    void sync();

    ZuTouchWidget* touchWidget() const { return touch; }
    ZuCanvasWidget* canvasWidget() const { return canvas; }
    ZuDialogs* dialogHost() const { return dialogs.get(); }
    quillmossAppDelegate* delegate() const { return app_delegate.get(); }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void addShortcuts();

    std::unique_ptr<quillmossAppDelegate> app_delegate;
    ZuCanvasWidget* canvas;
    ZuTouchWidget* touch = nullptr;
    ZuLoupeWidget* loupe;
    // The dialogs go before the controller view they use.
    std::unique_ptr<DialogCanvas> dialog_canvas;
    std::unique_ptr<ZuDialogs> dialogs;
    std::unique_ptr<OneShotTimer> press_timer;
};
