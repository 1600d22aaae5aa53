#include "shell/qt/zumainwindow.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QKeySequence>
#include <QShortcut>

#include "controller/canvascontroller.h"
#include "controller/zuloupe.h"
#include "controller/zuview.h"
#include "platform/files.h"
#include "platform/qt/qtoneshottimer.h"
#include "platform/platformlog.h"
#include "platform/platformtime.h"
#include "platform/userdefaults.h"
#include "shell/controllerdialogcanvas.h"
#include "shell/gestureguide.h"
#include "shell/qt/timelapsejob.h"
#include "shell/qt/zucanvaswidget.h"
#include "shell/qt/zudialogs.h"
#include "shell/qt/zuloupewidget.h"
#include "shell/qt/zustatsoverlay.h"
#include "shell/qt/zutouchwidget.h"
#include "shell/quillmossAppDelegate.h"
#include "shell/zutouchview.h"

namespace {

// Once dismissed, the guide does not come up by itself again.
void rememberGuideSeen()
{
    auto defaults = UserDefaults::standardUserDefaults();
    if (defaults->boolForKey(gestureguide::kSeenKey))
        return;
    // Not kept, it only shows once more at the next start.
    if (!defaults->setBool(true, gestureguide::kSeenKey))
        platform::nslog("the guide's preference was not kept: " + defaults->error());
}

} // namespace

ZuMainWindow::ZuMainWindow(ZuPair size, QWidget* parent)
    : QWidget(parent),
      app_delegate(std::make_unique<quillmossAppDelegate>(static_cast<float>(size.x), static_cast<float>(size.y))),
      canvas_widget(new ZuCanvasWidget(this)),
      loupe_widget(new ZuLoupeWidget(this)),
      dialogs(std::make_unique<ZuDialogs>(this, nullptr)),
      press_timer(std::make_unique<QtOneShotTimer>()),
      notice_timer(std::make_unique<QtOneShotTimer>()),
      timelapse_job(std::make_unique<TimelapseJob>(this))
{
    chooseSavePath = [this] {
        const QString start = QString::fromStdString(platform::appendingPathComponent(
            platform::documentsFolder(), platform::documentBaseName(platform::dateText()) + ".plist"));
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save the picture"), start,
                                            QStringLiteral("Quillmoss pictures (*.plist)"))
            .toStdString();
    };
    chooseOpenPath = [this] {
        return QFileDialog::getOpenFileName(
                   this, QStringLiteral("Open a file"), QString::fromStdString(platform::picturesFolder()),
                   QStringLiteral("Pictures and images (*.plist *.ora *.png *.jpg *.jpeg *.webp *.tif *.tiff);;"
                                  "All files (*)"))
            .toStdString();
    };
    dialogs->filemenu.chooseOpenPath = [this] { return chooseOpenPath ? chooseOpenPath() : std::string(); };
    setWindowTitle(QStringLiteral("Quillmoss"));
    setFixedSize(size.x, size.y);
    canvas_widget->setGeometry(0, 0, size.x, size.y);
    dialogs->filemenu.makeTimelapse = [this] { makeTimelapse(); };
    dialogs->filelistc.makeTimelapse = [this](const std::string& path) { return makeTimelapse(path); };
    timelapse_job->finished = [this](const timelapse::Result& r) {
        app_delegate->viewController->controller->reportTimelapse(r);
        sync();
    };
    dialogs->afterAction = [this] { sync(); };
    dialogs->guideDismissed = [] { rememberGuideSeen(); };
}

ZuMainWindow::~ZuMainWindow()
{
    stats_overlay.reset();
    // A time-lapse under way stops here, while everything it reports to is
    // still there.
    timelapse_job.reset();
}

void ZuMainWindow::setLaunchImage(const QByteArray& encoded)
{
    canvas_widget->setLaunchImage(encoded);
}

void ZuMainWindow::launch()
{
    if (touch_widget)
        return;
    // The window shows the launch image already; the picture about to load
    // needs the memory its decoded pixels hold.
    canvas_widget->dropLaunchPixels();
    app_delegate->applicationDidFinishLaunching(canvas_widget, dialogs.get());
    quillmossViewController* vc = app_delegate->viewController.get();
    dialog_canvas = makeDialogCanvas(vc->controller.get());
    dialogs->setCanvas(dialog_canvas.get());
    vc->controller->press_timer = press_timer.get();
    vc->controller->notice_timer = notice_timer.get();
    vc->controller->refreshed = [this] { sync(); };
    touch_widget = new ZuTouchWidget(vc->touchview.get(), this);
    touch_widget->setGeometry(canvas_widget->geometry());
    touch_widget->setAfterInput([this] {
        const bool repaint = syncWidgets();
        if (stats_overlay)
            stats_overlay->inputHandled(repaint);
    });
    canvas_widget->attach(vc->view.get());
    loupe_widget->attach(vc->loupe.get());
    // Bottom to top: canvas, touch layer, loupe, dialogs.
    touch_widget->show();
    touch_widget->raise();
    loupe_widget->raise();
    // Alerts posted while the picture loaded are already showing: keep them
    // above the touch layer made just now, or no tap would reach them.
    dialogs->raiseAll();
    addShortcuts();
    if (guide_at_first_start && !UserDefaults::standardUserDefaults()->boolForKey(gestureguide::kSeenKey))
        dialogs->showGuide();
    showStats(stats_wanted);
    sync();
}

void ZuMainWindow::sync()
{
    syncWidgets();
}

bool ZuMainWindow::syncWidgets()
{
    const bool repaint = canvas_widget->sync();
    loupe_widget->sync();
    if (touch_widget) {
        const CanvasController* c = app_delegate->viewController->controller.get();
        timelapse_job->setTop(c->tools_mode == 1 ? c->tools_rect.y + c->tools_rect.h : 0);
        if (stats_overlay)
            stats_overlay->setAtTop(c->tools_mode != 1);
    }
    return repaint;
}

void ZuMainWindow::showStats(bool on)
{
    stats_wanted = on;
    if (!touch_widget || on == bool(stats_overlay))
        return;
    if (!on) {
        stats_overlay.reset();
        return;
    }
    stats_overlay = std::make_unique<ZuStatsOverlay>(touch_widget, canvas_widget);
    const CanvasController* c = app_delegate->viewController->controller.get();
    stats_overlay->setAtTop(c->tools_mode != 1);
}

void ZuMainWindow::terminate()
{
    app_delegate->applicationWillTerminate();
}

void ZuMainWindow::saveNow()
{
    quillmossViewController* vc = app_delegate->viewController.get();
    if (vc->touchview)
        vc->touchview->applicationWillTerminate();
}

bool ZuMainWindow::makeTimelapse(const std::string& document)
{
    if (!touch_widget)
        return false;
    CanvasController* c = app_delegate->viewController->controller.get();
    if (timelapse_job->running()) {
        c->show_notice("a time-lapse is being made: one at a time");
        sync();
        return false;
    }
    // The copy is taken here, on the main thread: painting on goes into the
    // picture, not into the video.
    std::string why;
    std::optional<timelapse::Source> source =
        document.empty() ? c->timelapseSource(&why) : timelapse::sourceOfDocument(document, &why);
    if (!source) {
        timelapse::Result refused;
        refused.error = why.empty() ? std::string(timelapse::kNoHistory) : why;
        refused.reason = refused.error;
        c->reportTimelapse(refused);
        sync();
        return false;
    }
    timelapse_job->start(std::move(*source), platform::picturesFolder());
    return true;
}

void ZuMainWindow::closeEvent(QCloseEvent* e)
{
    if (app_delegate->saveBeforeClosing()) {
        // The video would be of no use to a program that is ending.
        timelapse_job->stop();
        e->accept();
        return;
    }
    // The picture would be lost with the window: keep it open and ask.
    e->ignore();
    askAfterFailedSave(app_delegate->why());
}

void ZuMainWindow::askAfterFailedSave(const std::string& why)
{
    enum { kRetry, kElsewhere, kQuit, kKeepPainting };
    dialogs->ask("the picture is not saved",
                 "Quillmoss could not keep the picture: " + why +
                     ". Closing now would lose what was painted since the last save.",
                 {"try again", "save the picture elsewhere", "quit without saving", "keep painting"},
                 [this](int index) {
                     switch (index) {
                     case kRetry:
                         close(); // asks again if it still fails
                         break;
                     case kElsewhere: {
                         const std::string path = chooseSavePath ? chooseSavePath() : std::string();
                         if (path.empty()) {
                             askAfterFailedSave(app_delegate->why());
                             break;
                         }
                         std::string failed;
                         CanvasController* c = app_delegate->viewController->controller.get();
                         if (c->saveDocumentTo(path, &failed)) {
                             app_delegate->quitWithoutSaving();
                             close();
                         } else {
                             askAfterFailedSave(failed);
                         }
                         break;
                     }
                     case kQuit:
                         app_delegate->quitWithoutSaving();
                         close();
                         break;
                     default:
                         break;
                     }
                 });
}

void ZuMainWindow::addShortcuts()
{
    CanvasController* c = app_delegate->viewController->controller.get();
    ZuDialogs* d = dialogs.get();
    auto add = [this](QKeySequence keys, std::function<void()> action, bool overDialogs = false) {
        auto* s = new QShortcut(keys, this);
        connect(s, &QShortcut::activated, this, [this, action, overDialogs] {
            // Not in the middle of a stroke or gesture, nor behind a dialog.
            if (touch_widget->input().fingersDown() != 0 || (!overDialogs && dialogs->anyOpen()))
                return;
            action();
            sync();
        });
    };
    // Desktop shortcuts for what the taps, swipes and the file menu do.
    // Each key is bound once: a key held by two shortcuts fires neither, and
    // the platform's own redo key is Ctrl+Shift+Z on some systems.
    add(QKeySequence(Qt::CTRL | Qt::Key_Z), [c] { c->undoOneStep(); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [c] { c->redoOneStep(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Y), [c] { c->redoOneStep(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_S), [c] { c->saveImage(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_O), [d] { d->showFileList(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_E), [c] { c->exportToPhotosAlbum(); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), [c] { c->exportOpenRaster(); });
    add(QKeySequence(Qt::Key_Escape), [d] { d->closeTop(); }, true);
    add(QKeySequence(Qt::Key_Tab), [c] { c->show_hide_tools(c->tools_mode == 2 ? 2 : 1); });
    add(QKeySequence(Qt::Key_F1), [this] { dialogs->showGuide(); });
    // The desktop clipboard: the copied rectangle while one floats, else the
    // picture; what is pasted floats like a copied rectangle.
    add(QKeySequence(Qt::CTRL | Qt::Key_C), [c] {
        c->copyToSystemClipboard(c->hasSelection() ? CanvasController::CopyWhat::Selection
                                                   : CanvasController::CopyWhat::Picture);
    });
    add(QKeySequence(Qt::CTRL | Qt::Key_V), [c] {
        std::string why;
        c->pasteFromSystemClipboard(&why);
    });
}
