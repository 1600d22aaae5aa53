#include "shell/qt/pendialogwidget.h"

#include <QVBoxLayout>

#include "shell/pensettingsdialog.h"
#include "shell/qt/zucontrols.h"
#include "shell/qt/zutablewidget.h"

PenDialogWidget::PenDialogWidget(PenSettingsDialog* dialog, QWidget* host) : QFrame(host), dlg(dialog)
{
    setObjectName("dialog");
    setStyleSheet(zuDialogStyleSheet());
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 4, 0, 4);
    tbl = new ZuTableWidget(this);
    col->addWidget(tbl);
    tbl->rows = [this] { return dlg->numberOfRows(); };
    tbl->cell = [this](int r) { return dlg->cellForRow(r); };
    tbl->select = [this](int r) { dlg->didSelectRow(r); };
    tbl->controlChanged = [this](const void* c) {
        if (c == &dlg->pen_width_slider)
            dlg->pen_width_changed();
        else if (c == &dlg->pen_density_slider)
            dlg->pen_density_changed();
        else if (c == &dlg->cloud_density_slider)
            dlg->cloud_density_changed();
        else if (c == &dlg->pen_antialias_switch)
            dlg->pen_antialias_changed();
        else if (c == &dlg->cloud_method_btns)
            dlg->cloud_method_changed();
    };
    hide();
}

void PenDialogWidget::sync()
{
    if (dlg->isHidden()) {
        hide();
        return;
    }
    const QRect area = parentWidget()->rect();
    setGeometry(50, 100, area.width() - 100, area.height() - 200);
    tbl->reload();
    show();
    raise();
}
