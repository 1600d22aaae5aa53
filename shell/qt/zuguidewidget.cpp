/*
 * Covers the host with a sheet holding one centred card: title, hint, scrolling list of gesture
 * rows and closing button. The constructor builds it all once and leaves it hidden; present() and
 * dismiss() then only show and hide it. Mouse events on pictures and words fall through to the
 * row, which ignores them, so they climb to DragBody and a drag scrolls the list. place() fits
 * sheet and card to the host.
 */
#include "shell/qt/zuguidewidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "shell/gestureguide.h"
#include "shell/qt/guidepictures.h"
#include "shell/qt/zucontrols.h"

namespace {

constexpr int kPictureSide = 64;

// A gesture's picture, drawn at the screen's resolution on every paint.
class GuidePicture : public QWidget {
public:
    GuidePicture(gestureguide::Picture which, QWidget* parent) : QWidget(parent), which(which)
    {
        setFixedSize(kPictureSide, kPictureSide);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintGuidePicture(p, QRectF(rect()), which);
    }

private:
    gestureguide::Picture which;
};

// The list's page: a finger (or a held mouse button) drags it up and down.
class DragBody : public QWidget {
public:
    explicit DragBody(QScrollArea* area) : area(area) { setObjectName("tablebody"); }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // Global coordinates, since scrolling moves this widget under the finger and local ones
        // would shift with it.
        last = e->globalPosition().toPoint();
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPoint p = e->globalPosition().toPoint();
        QScrollBar* bar = area->verticalScrollBar();
        // The page follows the finger: from y 300 to 290 the bar gains 10. The bar keeps the value
        // within its range while last moves on regardless, so turning back at either end scrolls
        // at once.
        bar->setValue(bar->value() - (p.y() - last.y()));
        last = p;
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }

private:
    // Not owned. The area takes this body in setWidget() and deletes it, so the pointer stays good
    // for the body's lifetime.
    QScrollArea* area;
    QPoint last;
};

QLabel* lineLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

} // namespace

ZuGuideWidget::ZuGuideWidget(QWidget* host) : QFrame(host)
{
    setObjectName("dim");
    setStyleSheet(zuDialogStyleSheet() + QStringLiteral("#guiderow { background: white; border-radius: 8px; }"
                                                        "#guidehint { color: #636366; font-size: 13px; }"));
    setFocusPolicy(Qt::StrongFocus);
    box = new QFrame(this);
    box->setObjectName("card");
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("How to paint"), box);
    title->setObjectName("cardtitle");
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    auto* again = new QLabel(QStringLiteral("To see this again: F1, or double tap the picture and choose \"how to paint\"."),
                             box);
    again->setObjectName("guidehint");
    again->setAlignment(Qt::AlignCenter);
    again->setWordWrap(true);
    col->addWidget(again);

    scroll = new QScrollArea(box);
    // The body takes the viewport's width, so long lines wrap instead of running out of sight,
    // where no horizontal bar could reach them.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new DragBody(scroll);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 4, 0);
    rows->setSpacing(6);
    for (const gestureguide::Gesture& g : gestureguide::gestures()) {
        auto* row = new QFrame(body);
        row->setObjectName("guiderow");
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(6, 4, 8, 4);
        line->setSpacing(10);
        line->addWidget(new GuidePicture(g.picture, row), 0, Qt::AlignVCenter);
        QLabel* words = lineLabel(QString::fromUtf8(g.words), row);
        line->addWidget(words, 1);
        texts.push_back(words);
        rows->addWidget(row);
    }
    QLabel* keys = lineLabel(QStringLiteral("Keys: ") + QString::fromStdString(gestureguide::shortcutLine()), body);
    keys->setContentsMargins(6, 4, 6, 4);
    texts.push_back(keys);
    rows->addWidget(keys);
    rows->addStretch(1);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);

    got_it = new QPushButton(QStringLiteral("got it"), box);
    got_it->setObjectName("donebtn");
    got_it->setMinimumHeight(kTouchTarget);
    // The keys stay with the guide, so Escape always reaches it.
    got_it->setFocusPolicy(Qt::NoFocus);
    connect(got_it, &QPushButton::clicked, this, [this] { dismiss(); });
    col->addWidget(got_it);
    // A child left untouched would appear together with the host; hidden explicitly, it waits for
    // present().
    hide();
}

QStringList ZuGuideWidget::lines() const
{
    QStringList out;
    for (const QLabel* l : texts)
        out << l->text();
    return out;
}

void ZuGuideWidget::present()
{
    scroll->verticalScrollBar()->setValue(0);
    // Fitted before it is shown, so the first frame already has the host's current size.
    place();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void ZuGuideWidget::dismiss()
{
    // A second call, or one before present(), ends here, so dismissed runs once for each closing.
    if (!isVisible())
        return;
    hide();
    if (dismissed)
        dismissed();
}

// Whatever lands beside the card stops here and reaches nothing below.
void ZuGuideWidget::mousePressEvent(QMouseEvent* e)
{
    e->accept();
}

void ZuGuideWidget::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
}

void ZuGuideWidget::wheelEvent(QWheelEvent* e)
{
    e->accept();
}

void ZuGuideWidget::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    // This sets the widget's own geometry from within its resize event. It goes no deeper, because
    // setting an unchanged size sends no further resize.
    place();
}

void ZuGuideWidget::place()
{
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    // Some of the picture shows around the card, so it reads as lying over it.
    const int w = qMin(width() - 2 * qMin(20, width() / 16), 460);
    // In a 320 x 480 host the margins are 20 and 30, giving a 280 x 420 card at (20, 30). In 1024
    // x 768 the width stops at 460 and the height is 696, so the card sits at (282, 36).
    const int h = height() - 2 * qMin(36, height() / 16);
    box->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}
