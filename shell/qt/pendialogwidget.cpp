/*
 * Shows the pen settings as a framed table over the host window and turns every way of leaving it
 * into one action on the PenSettingsDialog. That object holds the state: the table asks it for
 * cells and hands it row selections and control changes. Nothing here shows or hides the frame in
 * answer to a tap; sync() does so afterwards, from what isHidden() says, so it has to run after
 * the dialog's state changes.
 */
#include "shell/qt/pendialogwidget.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "shell/pensettingsdialog.h"
#include "shell/qt/zucontrols.h"
#include "shell/qt/zutablewidget.h"

namespace {

// Covers the window under the dialog: a tap (or a click) there closes the
// dialog and goes no further, so it paints nothing.
class Backdrop : public QWidget {
public:
    Backdrop(QWidget* host, std::function<void()> tapped) : QWidget(host), tapped(std::move(tapped))
    {
        setAttribute(Qt::WA_AcceptTouchEvents);
        hide();
    }

protected:
    // Accepting the touch's begin makes this widget its target, so the later updates and the end
    // arrive here too and are swallowed with it. The callback runs on the press, not on the
    // release.
    bool event(QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::TouchBegin:
        case QEvent::MouseButtonPress:
            e->accept();
            tapped();
            return true;
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            e->accept();
            return true;
        default:
            return QWidget::event(e);
        }
    }

private:
    std::function<void()> tapped;
};

} // namespace

PenDialogWidget::PenDialogWidget(PenSettingsDialog* dialog, QWidget* host) : QFrame(host), dlg(dialog)
{
    setObjectName("dialog");
    setStyleSheet(zuDialogStyleSheet());
    setFocusPolicy(Qt::StrongFocus);
    shade = new Backdrop(host, [this] { closeDialog(); });
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 4, 0, 4);
    tbl = new ZuTableWidget(this);
    col->addWidget(tbl, 1);
    // The table holds the rows above "done"; "done" is the button.
    tbl->rows = [] { return PenSettingsDialog::kDoneRow; };
    tbl->cell = [this](int r) { return dlg->cellForRow(r); };
    tbl->select = [this](int r) { dlg->didSelectRow(r); };
    // The table names the changed control by its address, which is matched against the dialog's
    // own members. A control added to the dialog needs a branch here, or its changes are dropped
    // silently.
    tbl->controlChanged = [this](const void* c) {
        if (c == &dlg->pen_width_slider)
            dlg->pen_width_changed();
        else if (c == &dlg->pen_density_slider)
            dlg->pen_density_changed();
        else if (c == &dlg->cloud_density_slider)
            dlg->cloud_density_changed();
        else if (c == &dlg->pen_antialias_switch)
            dlg->pen_antialias_changed();
        else if (c == &dlg->pen_pressure_switch)
            dlg->pen_pressure_changed();
        else if (c == &dlg->cloud_method_btns)
            dlg->cloud_method_changed();
    };
    done_btn = new QPushButton(QString::fromStdString(dlg->cellForRow(PenSettingsDialog::kDoneRow).text), this);
    done_btn->setObjectName("donebtn");
    col->addWidget(done_btn, 0, Qt::AlignHCenter);
    connect(done_btn, &QPushButton::clicked, this, [this] { closeDialog(); });
    hide();
}

PenDialogWidget::~PenDialogWidget()
{
    // The backdrop is the host's child, not this frame's.
    delete shade;
}

// The isHidden() test keeps a second tap or Escape from selecting the row again once the dialog is
// closed.
void PenDialogWidget::closeDialog()
{
    // Whatever way it is closed, as "done" closes it.
    if (!dlg->isHidden())
        dlg->didSelectRow(PenSettingsDialog::kDoneRow);
}

void PenDialogWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        closeDialog();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void PenDialogWidget::sync()
{
    if (dlg->isHidden()) {
        hide();
        shade->hide();
        return;
    }
    const QRect area = parentWidget()->rect();
    // Insets of 50 and 100, each at most a sixth of the window's side.
    const int side = std::min(50, area.width() / 6), top = std::min(100, area.height() / 6);
    setGeometry(side, top, area.width() - 2 * side, area.height() - 2 * top);
    tbl->reload();
    shade->setGeometry(area);
    shade->show();
    // The order matters: the backdrop rises over the rest of the window first, then the frame over
    // the backdrop. The other way round the backdrop would take the taps meant for the table.
    shade->raise();
    show();
    raise();
    // Escape arrives as a key press only where the focus is, so the frame takes it each time it is
    // synced while open.
    setFocus(Qt::OtherFocusReason);
}
