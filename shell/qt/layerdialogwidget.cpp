/*
 * Shows the top page of the layer navigation as a table under a bar with two buttons. The table's
 * callbacks and the buttons go through the page currently shown, so they are connected once and
 * follow every page change. sync() takes the alpha and hidden state from the container and binds
 * the top page, whose changed callback then refreshes the bar and the table between calls to
 * sync().
 */
#include "shell/qt/layerdialogwidget.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/layerdlgcontroller.h"
#include "shell/qt/zucontrols.h"
#include "shell/qt/zutablewidget.h"

LayerDialogWidget::LayerDialogWidget(ZuContainer* c, LayerNavigation* n, QWidget* host)
    : QFrame(host), container(c), nav(n)
{
    const ZuNavigationCard card = zuMakeNavigationCard(this);
    QVBoxLayout* col = card.column;
    QFrame* bar = card.bar;
    QHBoxLayout* line = card.barRow;
    // An effect on this widget also covers its children, so the bar and the table fade together
    // with it.
    opacity = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(opacity);
    done = new QPushButton(bar);
    done->setObjectName("donebtn");
    done->setMinimumWidth(80);
    title_label = new QLabel(bar);
    title_label->setObjectName("navtitle");
    title_label->setAlignment(Qt::AlignCenter);
    edit = new QPushButton(bar);
    edit->setMinimumWidth(80);
    line->addWidget(done);
    line->addWidget(title_label, 1);
    line->addWidget(edit);
    tbl = new ZuTableWidget(this);
    col->addWidget(tbl, 1);

    // The buttons act on whichever page is on top when they are tapped.
    connect(done, &QPushButton::clicked, this, [this] {
        if (shown)
            shown->done_pressed();
        // Closing gives the layer panel back to the canvas.
        if (afterAction)
            afterAction();
    });
    connect(edit, &QPushButton::clicked, this, [this] {
        if (shown)
            shown->edit_pressed();
    });
    // No page is bound until the first sync(), so the callbacks answer with no rows, an empty cell
    // or false until then.
    tbl->rows = [this] { return shown ? shown->numberOfRows() : 0; };
    tbl->cell = [this](int r) { return shown ? shown->cellForRow(r) : ZuCell(); };
    tbl->select = [this](int r) {
        if (shown)
            shown->didSelectRow(r);
    };
    tbl->editing = [this] { return shown && shown->isEditing(); };
    tbl->editingStyle = [this](int r) { return shown ? shown->editingStyleForRow(r) : 0; };
    tbl->commit = [this](int style, int r) {
        if (shown)
            shown->commitEditingStyle(style, r);
    };
    tbl->canMove = [this](int r) { return shown && shown->canMoveRow(r); };
    tbl->move = [this](int from, int to) {
        if (!shown)
            return;
        shown->moveRow(from, to);
        // The rows show where the layers are now, also after a refused drop.
        tbl->reload();
    };
    // The table reports a control only by its address, which is compared with the page's own
    // controls. The three method controls share a handler that is told which one changed, and the
    // three color sliders share one that is not. The cast only removes the const that the
    // callback's type added.
    tbl->controlChanged = [this](const void* c) {
        LayerDlgController* p = shown;
        if (!p)
            return;
        if (c == &p->alpha_slider)
            p->alpha_changed();
        else if (c == &p->show_hide_switch)
            p->layerShowingChanged();
        else if (c == &p->lalpha_slider)
            p->layerCompAlphaChanged();
        else if (c == &p->comp_methods0 || c == &p->comp_methods1 || c == &p->comp_methods2)
            p->layerCompMethodChanged(static_cast<ZuSegmented*>(const_cast<void*>(c)));
        else if (c == &p->red_slider || c == &p->green_slider || c == &p->blue_slider)
            p->layerPaperColorChanged();
    };
    hide();
}

QString LayerDialogWidget::title() const
{
    return title_label->text();
}

void LayerDialogWidget::bindTopPage()
{
    LayerDlgController* top = nav->topViewController();
    // The page is bound already, and its callback stays as it is.
    if (top == shown)
        return;
    // The page left behind loses its callback, so a change in it no longer refreshes a table that
    // shows another page.
    if (shown)
        shown->changed = nullptr;
    shown = top;
    shown->changed = [this] {
        syncBar();
        tbl->reload();
    };
}

void LayerDialogWidget::syncBar()
{
    if (!shown)
        return;
    done->setText(QString::fromStdString(shown->done_btn.title));
    title_label->setText(QString::fromStdString(shown->title()));
    edit->setText(QString::fromStdString(shown->edit_btn.title));
    // A negative index marks the page that lists the layers; a single layer's page has no edit
    // button.
    edit->setVisible(shown->layer_index < 0);
}

void LayerDialogWidget::sync()
{
    opacity->setOpacity(container->alpha);
    // Follow the page stack even while hidden: a page popped meanwhile is gone.
    bindTopPage();
    if (container->hidden) {
        hide();
        return;
    }
    setGeometry(parentWidget()->rect());
    // Needed even after bindTopPage(), which only sets the callback and refreshes nothing itself.
    syncBar();
    tbl->reload();
    show();
    raise();
}
