/*
 * Ties the dialogs' logic objects to the widgets that show them. A change in the logic syncs its
 * widget, and done() then lets the owner catch up through afterAction. File menus, the file list's
 * confirmations and queued alerts share one menu card, menu_widget. Alerts from the canvas,
 * showAlert() and ask() wait in pending_alerts, and answering one brings up the next. setCanvas()
 * moves the logic to another canvas and starts the flow of its alerts.
 */
#include "shell/qt/zudialogs.h"

#include <QWidget>

#include "platform/platformlog.h"
#include "shell/qt/filealerts.h"
#include "shell/qt/filelistwidget.h"
#include "shell/qt/layerdialogwidget.h"
#include "shell/qt/pendialogwidget.h"
#include "shell/qt/zuguidewidget.h"
#include "shell/qt/zutablewidget.h"

ZuDialogs::ZuDialogs(QWidget* host, DialogCanvas* c)
    : pendlg(c), filemenu(c, &filelistc), layernav(&layerdlgc), canvas(c)
{
    pen_widget = new PenDialogWidget(&pendlg, host);
    // Set only after the widget exists, because the handler uses it without a check; the layer and
    // file list handlers follow the same order.
    pendlg.changed = [this] {
        pen_widget->sync();
        done();
    };

    platform::nslog("layerview start");
    layer_widget = new LayerDialogWidget(&layerview, &layernav, host);
    layerview.changed = [this] {
        layer_widget->sync();
        done();
    };
    // Moving between layer pages only redraws the widget; unlike the other changed handlers it
    // does not run afterAction.
    layernav.changed = [this] { layer_widget->sync(); };
    layerdlgc.setParent(&layerview, canvas, &layernav, &layerdlgc);
    layerdlgc.setLayerIndex(-1);

    filelistc.setCanvas(canvas);
    filelist_widget = new FileListWidget(&filelistc, host);
    filelistc.changed = [this] {
        filelist_widget->sync();
        done();
    };

    for (ZuTableWidget* t : {pen_widget->table(), layer_widget->table(), filelist_widget->table()})
        t->afterAction = [this] { done(); };
    layer_widget->afterAction = [this] { done(); };

    guide_widget = new ZuGuideWidget(host);
    guide_widget->dismissed = [this] {
        if (guideDismissed)
            guideDismissed();
    };
    filemenu.showGuide = [this] { showGuide(); };

    // Alerts come last so that they lie above every other dialog.
    menu_widget = new ZuMenuWidget(host);
    // The menu's kind is captured with the callback, because the button index alone does not say
    // which menu was answered.
    filemenu.present = [this](FileMenu::Which w) {
        menu_widget->present(filemenu.menu(w), [this, w](int index) {
            if (w == FileMenu::kFileAlert)
                filemenu.alertViewClickedButtonAtIndex(w, index);
            else
                filemenu.actionSheetClickedButtonAtIndex(w, index);
            done();
        });
    };
    filelistc.confirm = [this](const ZuMenu& alert) {
        // The answer hands back the address of the caller's own menu, not of a copy, so that menu
        // has to stay in place until a button is chosen.
        menu_widget->present(alert, [this, a = &alert](int index) {
            filelistc.alertViewClickedButtonAtIndex(a, index);
        });
    };
    error_alert.buttons = {"OK"};
    error_alert.cancel_index = 0;
}

// A null canvas detaches the dialogs and gets no alert hook. The constructor installs no hook
// either, so posted alerts start to arrive with this call.
void ZuDialogs::setCanvas(DialogCanvas* c)
{
    canvas = c;
    pendlg.setCanvas(c);
    filemenu.setCanvas(c);
    filelistc.setCanvas(c);
    layerdlgc.setParent(nullptr, c, nullptr, nullptr);
    layerdlgc.setLayerIndex(-1);
    if (c) {
        c->setAlertPosted([this] { showPostedAlerts(); });
        showPostedAlerts(); // posted while the picture was loading
    }
}

void ZuDialogs::showPostedAlerts()
{
    if (!canvas)
        return;
    for (auto& a : canvas->takeAlerts())
        pending_alerts.push_back(std::move(a));
    showNextAlert();
}

ZuDialogs::~ZuDialogs()
{
    // The hook captures this object, so it is removed first; the canvas must therefore still exist
    // here, or have been replaced through setCanvas(). Clearing the changed handlers then keeps
    // the logic from reaching widgets that are being deleted.
    if (canvas)
        canvas->setAlertPosted(nullptr);
    pendlg.changed = nullptr;
    layerview.changed = nullptr;
    layernav.changed = nullptr;
    filelistc.changed = nullptr;
    // The widgets point into the logic above; they go with it.
    delete menu_widget.data();
    delete guide_widget.data();
    delete filelist_widget.data();
    delete layer_widget.data();
    delete pen_widget.data();
}

PenDialogWidget* ZuDialogs::penWidget() const
{
    return pen_widget;
}

LayerDialogWidget* ZuDialogs::layerWidget() const
{
    return layer_widget;
}

FileListWidget* ZuDialogs::fileListWidget() const
{
    return filelist_widget;
}

ZuMenuWidget* ZuDialogs::menuWidget() const
{
    return menu_widget;
}

ZuGuideWidget* ZuDialogs::guideWidget() const
{
    return guide_widget;
}

bool ZuDialogs::penDialogVisible() const
{
    return !pendlg.isHidden();
}

bool ZuDialogs::layerDialogVisible() const
{
    return !layerview.hidden;
}

bool ZuDialogs::fileListVisible() const
{
    return !filelistc.isHidden();
}

bool ZuDialogs::menuVisible() const
{
    return menu_widget && menu_widget->isVisible();
}

void ZuDialogs::showFileList()
{
    // As the file menu's "load" does.
    filemenu.alertViewClickedButtonAtIndex(FileMenu::kFileAlert, FileMenu::kLoadButton);
}

bool ZuDialogs::anyOpen() const
{
    return menuVisible() || guideVisible() || fileListVisible() || penDialogVisible() || layerDialogVisible();
}

// Closes one dialog per call, the topmost first, and returns false when nothing was open. The
// order of the tests mirrors the stacking in raiseAll(), so change both together.
bool ZuDialogs::closeTop()
{
    // Alerts lie above the lists and dialogs they come from.
    if (menuVisible()) {
        menu_widget->escape();
    } else if (guideVisible()) {
        guide_widget->dismiss();
    } else if (fileListVisible()) {
        filelistc.close();
    } else if (penDialogVisible()) {
        pendlg.didSelectRow(PenSettingsDialog::kDoneRow);
    } else if (layerDialogVisible()) {
        // A layer's page goes with the dialog; it opens at the list again.
        layernav.popToRootViewController();
        layernav.topViewController()->done_pressed();
    } else {
        return false;
    }
    done();
    return true;
}

void ZuDialogs::raiseAll()
{
    // Each raise() puts its widget above the ones before it, so the list runs from bottom to top
    // and the menu card ends up highest.
    for (QWidget* w :
         std::initializer_list<QWidget*>{pen_widget, layer_widget, filelist_widget, guide_widget, menu_widget})
        if (w)
            w->raise();
}

void ZuDialogs::showPenDialog()
{
    pendlg.show();
}

void ZuDialogs::showLayerDialog()
{
    // Back to the root page before the view is unhidden, so a page left open last time does not
    // show.
    layernav.popToRootViewController();
    layerdlgc.setLayerIndex(-1);
    layerview.setHidden(false);
}

void ZuDialogs::showFileAlert()
{
    filemenu.show(FileMenu::kFileAlert);
}

bool ZuDialogs::guideVisible() const
{
    return guide_widget && guide_widget->isVisible();
}

void ZuDialogs::showGuide()
{
    if (!guide_widget)
        return;
    guide_widget->present();
    // An alert that is up, or waiting for the one up, still has to be seen.
    if (menu_widget && menu_widget->isVisible())
        menu_widget->raise();
}

void ZuDialogs::showAlert(const std::string& title, const std::string& message)
{
    DialogCanvas::Alert alert;
    alert.title = title;
    alert.message = message;
    pending_alerts.push_back(std::move(alert));
    showNextAlert();
}

void ZuDialogs::ask(const std::string& title, const std::string& message, std::vector<std::string> buttons,
                    std::function<void(int)> chosen)
{
    // The answer reaches chosen as an index into buttons; with no buttons given, a single OK
    // stands in and answers 0.
    pending_alerts.push_back({title, message, std::move(buttons), std::move(chosen)});
    showNextAlert();
}

// Shows the oldest waiting alert unless one from this queue is still up. With A and B queued, A is
// presented and B stays until A's answer calls this again.
void ZuDialogs::showNextAlert()
{
    // Another menu may have taken the card meanwhile; then none is showing.
    if ((alert_showing && menu_widget && menu_widget->isVisible()) || pending_alerts.empty() || !menu_widget)
        return;
    DialogCanvas::Alert next = std::move(pending_alerts.front());
    // Taken off the queue before it is presented, so a later call cannot show the same alert
    // twice.
    pending_alerts.erase(pending_alerts.begin());
    error_alert.title = next.title;
    error_alert.message = next.message;
    error_alert.buttons = next.buttons.empty() ? std::vector<std::string>{"OK"} : next.buttons;
    // The last button is the cancel one: three buttons give index 2, a lone OK gives 0.
    error_alert.cancel_index = int(error_alert.buttons.size()) - 1;
    alert_showing = true;
    menu_widget->present(error_alert, [this, chosen = std::move(next.chosen)](int index) {
        // Cleared before chosen runs, so a follow-up question asked from inside it can be
        // presented at once. The call at the end then finds that question up and leaves the rest
        // of the queue waiting.
        alert_showing = false;
        if (chosen) {
            chosen(index);
            done();
        }
        showNextAlert();
    });
}

void ZuDialogs::done()
{
    if (afterAction)
        afterAction();
}
