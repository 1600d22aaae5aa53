#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "core/zupair.h"

class OneShotTimer;
class quillmossAppDelegate;
class ZuCanvasWidget;
class DialogCanvas;
class ZuDialogs;
class ZuLoupeWidget;
class ZuTouchWidget;
class TimelapseJob;
class ZuStatsOverlay;

// The one window: the canvas at the bottom, the touch layer over it, the
// loupe on top and the dialogs over the canvas. Its size never changes.
class ZuMainWindow : public QWidget {
public:
    explicit ZuMainWindow(ZuPair size, QWidget* parent = nullptr);
    ~ZuMainWindow() override;

    // Shown while the picture loads: the picture file's bytes.
    void setLaunchImage(const QByteArray& encoded);
    // Whether launch() shows the gesture guide unless it was dismissed once
    // before. The program asks for it; a window made without it (a test's)
    // starts straight on the canvas.
    void setGuideAtFirstStart(bool on) { guide_at_first_start = on; }
    // Builds the views and loads the picture; call once the window shows.
    void launch();
    // Saves the working state (once, whichever way the program ends).
    void terminate();
    // Saves the working state now, the program going on (the session asks
    // before it ends).
    void saveNow();
    // Brings the widgets up to date with what the controller changed.
    void sync();
    // The --stats overlay over the canvas: touch-to-screen time and frames
    // a second. Kept until launch() when asked for before it.
    void showStats(bool on);
    ZuStatsOverlay* statsOverlay() const { return stats_overlay.get(); }

    ZuTouchWidget* touchWidget() const { return touch_widget; }
    ZuCanvasWidget* canvasWidget() const { return canvas_widget; }
    ZuDialogs* dialogHost() const { return dialogs.get(); }
    quillmossAppDelegate* delegate() const { return app_delegate.get(); }
    TimelapseJob* timelapseJob() const { return timelapse_job.get(); }

    // A time-lapse of the picture on screen (document empty) or of a saved
    // picture, made while the user keeps painting; false, with an alert or
    // a notice saying why, when none was started.
    bool makeTimelapse(const std::string& document = {});

    // Asks where to save the picture when the working state cannot be
    // saved at close; an empty answer is a cancel. A file dialog unless a
    // test puts something else here.
    std::function<std::string()> chooseSavePath;
    // Asks for a file to open ("open a file..." in the file menu); an empty
    // answer is a cancel. A file dialog unless a test puts something else here.
    std::function<std::string()> chooseOpenPath;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void addShortcuts();
    // sync(); true when the canvas was asked to repaint.
    bool syncWidgets();
    // The working state could not be saved on close: retry, save the
    // picture elsewhere, quit without saving, or keep painting.
    void askAfterFailedSave(const std::string& why);

    std::unique_ptr<quillmossAppDelegate> app_delegate;
    ZuCanvasWidget* canvas_widget;
    ZuTouchWidget* touch_widget = nullptr;
    ZuLoupeWidget* loupe_widget;
    // The dialogs go before the controller view they use.
    std::unique_ptr<DialogCanvas> dialog_canvas;
    std::unique_ptr<ZuDialogs> dialogs;
    std::unique_ptr<OneShotTimer> press_timer;
    std::unique_ptr<OneShotTimer> notice_timer;
    // After the controller, so it goes first: its worker is stopped before
    // the controller its report goes to.
    std::unique_ptr<TimelapseJob> timelapse_job;
    bool guide_at_first_start = false;
    bool stats_wanted = false;
    std::unique_ptr<ZuStatsOverlay> stats_overlay;
};
