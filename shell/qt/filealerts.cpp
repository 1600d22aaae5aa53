/*
 * Puts a dimmed layer with a card of choices over its host widget and reports which choice was
 * made. present() rebuilds the card from a menu and place() fits it to the window. A click, a tap
 * beside the card and escape() all end in clickedAt(), which hides the card before it calls the
 * handler. One widget serves menu after menu, so present() replaces the buttons, the handler and
 * the cancel index together.
 */
#include "shell/qt/filealerts.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/qt/zucontrols.h"

ZuMenuWidget::ZuMenuWidget(QWidget* host) : QFrame(host)
{
    setObjectName("dim");
    setStyleSheet(zuDialogStyleSheet());
    box = new QFrame(this);
    box->setObjectName("card");
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(8);
    title_label = new QLabel(box);
    title_label->setObjectName("cardtitle");
    title_label->setAlignment(Qt::AlignCenter);
    message_label = new QLabel(box);
    message_label->setAlignment(Qt::AlignCenter);
    message_label->setWordWrap(true);
    col->addWidget(title_label);
    col->addWidget(message_label);
    button_column = new QVBoxLayout;
    button_column->setSpacing(8);
    col->addLayout(button_column);
    hide();
}

QString ZuMenuWidget::title() const
{
    return title_label->text();
}

void ZuMenuWidget::present(const ZuMenu& menu, std::function<void(int)> clicked)
{
    // The old buttons leave at once (one of them may be sending this very
    // click, so it is deleted later), and the gap before a cancel button too.
    while (QLayoutItem* item = button_column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the layout item over to the caller; deleting it does not delete the
        // button it held.
        delete item;
    }
    buttons.clear();
    on_click = std::move(clicked);
    cancel_index = menu.cancel_index;
    sheet = menu.sheet;
    title_label->setText(QString::fromStdString(menu.title));
    message_label->setText(QString::fromStdString(menu.message));
    message_label->setVisible(!menu.message.empty());
    for (size_t i = 0; i < menu.buttons.size(); ++i) {
        auto* b = new QPushButton(QString::fromStdString(menu.buttons[i]), box);
        b->setMinimumHeight(kTouchTarget);
        if (int(i) == cancel_index) {
            b->setObjectName("donebtn");
            button_column->addSpacing(6);
        }
        connect(b, &QPushButton::clicked, this, [this, i] { clickedAt(int(i)); });
        button_column->addWidget(b);
        buttons.push_back(b);
    }
    place();
    show();
    raise();
}

void ZuMenuWidget::clickedAt(int index)
{
    // The card closes itself first; the handler may put up the next one.
    hide();
    // Called through a copy, since a handler that calls present() replaces on_click while it is
    // still running.
    auto handler = on_click;
    if (handler)
        handler(index);
}

void ZuMenuWidget::dismiss()
{
    // With a negative cancel index a tap beside the card does nothing and the card stays up.
    if (isVisible() && cancel_index >= 0)
        clickedAt(cancel_index);
}

void ZuMenuWidget::escape()
{
    if (isVisible() && !buttons.empty())
        clickedAt(cancel_index >= 0 ? cancel_index : int(buttons.size()) - 1);
}

void ZuMenuWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (!box->geometry().contains(e->position().toPoint()))
        dismiss();
    e->accept();
}

void ZuMenuWidget::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    place();
}

void ZuMenuWidget::place()
{
    if (!parentWidget())
        return;
    // This can run inside resizeEvent(); setting a rectangle the widget already has sends no new
    // resize, so the two do not call each other forever.
    setGeometry(parentWidget()->rect());
    const int w = qMin(width() - 32, 360);
    box->setFixedWidth(w);
    for (QPushButton* b : buttons) {
        b->setMinimumHeight(kTouchTarget);
        // An earlier pass may have fixed the buttons at a lower height, so both limits are reset
        // before the card is measured again.
        b->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    box->layout()->invalidate();
    box->adjustSize();
    int h = box->sizeHint().height();
    // A long sheet in a short window: lower buttons rather than a card whose
    // first choices lie above the window where no finger reaches them.
    const int room = height() - 16;
    if (h > room && !buttons.empty()) {
        // The share of the excess that each button gives up, rounded up: a card of 420 in a room
        // of 384 with 5 buttons gives (36 + 4) / 5 = 8.
        const int lower = (h - room + int(buttons.size()) - 1) / int(buttons.size());
        for (QPushButton* b : buttons)
            b->setFixedHeight(qMax(kTouchTarget - lower, 24));
        box->layout()->invalidate();
        box->adjustSize();
        h = box->sizeHint().height();
    }
    const int x = (width() - w) / 2;
    // The card never starts above 8, so a card taller than the window runs over at the bottom and
    // keeps its title in view.
    const int y = qMax(8, sheet ? height() - h - 16 : (height() - h) / 2);
    box->setGeometry(x, y, w, h);
}
