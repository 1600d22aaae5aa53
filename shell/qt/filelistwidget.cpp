/*
 * Shows the list controller's saved pictures as a table under a title bar. The table holds no list
 * of its own: its callbacks ask the controller for rows and pass selections, edits and taps back
 * to it. The close button only tells the controller, and the widget appears or disappears when
 * sync() next reads the controller's state.
 */
#include "shell/qt/filelistwidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/filelistcontroller.h"
#include "shell/qt/zucontrols.h"
#include "shell/qt/zutablewidget.h"

FileListWidget::FileListWidget(FileListController* l, QWidget* host) : QFrame(host), list(l)
{
    const ZuNavigationCard card = zuMakeNavigationCard(this);
    QVBoxLayout* col = card.column;
    QFrame* bar = card.bar;
    QHBoxLayout* line = card.barRow;
    auto* title = new QLabel("Saved Pictures", bar);
    title->setObjectName("navtitle");
    close_btn = new QPushButton("close", bar);
    close_btn->setObjectName("donebtn");
    line->addWidget(title, 1);
    line->addWidget(close_btn);
    empty_note = new QLabel("No saved pictures yet.", this);
    empty_note->setAlignment(Qt::AlignCenter);
    empty_note->setMinimumHeight(kTouchTarget * 2);
    col->addWidget(empty_note);
    tbl = new ZuTableWidget(this);
    col->addWidget(tbl, 1);
    tbl->rows = [this] { return list->numberOfRows(); };
    tbl->cell = [this](int r) { return list->cellForRow(r); };
    tbl->select = [this](int r) { list->didSelectRow(r); };
    // The table is in editing mode all the time, so the controller's editing style for a row
    // always applies.
    tbl->editing = [] { return true; };
    tbl->editingStyle = [this](int r) { return list->editingStyleForRow(r); };
    tbl->commit = [this](int style, int r) { list->commitEditingStyle(style, r); };
    tbl->act = [this](int r) { list->didTapActionOfRow(r); };
    connect(close_btn, &QPushButton::clicked, this, [this] { list->close(); });
    hide();
}

void FileListWidget::sync()
{
    if (list->isHidden()) {
        hide();
        return;
    }
    // A row height of zero or less means none is set, and the default is used.
    tbl->row_height = int(list->row_height > 0 ? list->row_height : FileListController::kRowHeight);
    // Leaves a margin of the canvas around the list: a host of 400 x 800 gives a list of 368 x 720
    // at (16, 40).
    setGeometry(parentWidget()->rect().adjusted(16, 40, -16, -40));
    tbl->reload();
    empty_note->setVisible(tbl->rowCount() == 0);
    show();
    raise();
}
