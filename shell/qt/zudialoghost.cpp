/*
 * Shows one small panel for whichever dialog was asked for: open() records the kind, sets the
 * title and centres the panel over its parent, and the button hides it before calling closed.
 */
#include "shell/qt/zudialoghost.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ZuDialogHost::ZuDialogHost(QWidget* parent) : QFrame(parent), title(new QLabel(this))
{
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* done = new QPushButton(QStringLiteral("Close"), this);
    done->setMinimumHeight(44); // a finger's width
    layout->addWidget(done);
    connect(done, &QPushButton::clicked, this, [this] {
        hide();
        if (closed)
            closed();
    });
    hide();
}

void ZuDialogHost::open(Kind k, const char* text)
{
    kind = k;
    title->setText(QString::fromUtf8(text));
    if (parentWidget()) {
        const QRect p = parentWidget()->rect();
        // Keeps 20 pixels free on each side, up to 300 wide: a 320-pixel parent gives 280.
        const int w = std::min(p.width() - 40, 300), h = 140;
        setGeometry(p.center().x() - w / 2, p.center().y() - h / 2, w, h);
    }
    show();
    raise();
}
