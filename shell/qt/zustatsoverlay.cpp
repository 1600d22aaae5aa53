/*
 * Feeds a ZuFrameStats from two places: an event filter on the touch widget stamps arriving input,
 * and a callback on the canvas stamps its paints. Both stamps and the summary read one clock, so
 * their differences are meaningful. A timer turns the figures into the canvas's text line. Both
 * widgets must outlive the overlay, since its destructor calls into them.
 */
#include "shell/qt/zustatsoverlay.h"

#include <QElapsedTimer>
#include <QEvent>

#include "shell/qt/zucanvaswidget.h"
#include "shell/qt/zutouchwidget.h"

namespace {

// Often enough to follow a stroke, seldom enough to cost nothing.
constexpr int kRefreshMs = 250;

double monotonicMs()
{
    // Time counts from the first call, so only the difference between two readings means anything.
    static QElapsedTimer since;
    if (!since.isValid())
        since.start();
    return double(since.nsecsElapsed()) / 1e6;
}

bool isInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::Wheel:
    case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

} // namespace

ZuStatsOverlay::ZuStatsOverlay(ZuTouchWidget* t, ZuCanvasWidget* c, std::function<double()> clockMs)
    : touch(t), canvas(c), clock(clockMs ? std::move(clockMs) : std::function<double()>(monotonicMs))
{
    touch->installEventFilter(this);
    canvas->setPainted([this](bool statsOnly) { frame_stats.framePainted(clock(), statsOnly); });
    connect(&timer, &QTimer::timeout, this, &ZuStatsOverlay::refresh);
    timer.start(kRefreshMs);
    refresh();
}

ZuStatsOverlay::~ZuStatsOverlay()
{
    touch->removeEventFilter(this);
    // The callback holds this overlay's pointer, so it may not stay on the canvas.
    canvas->setPainted({});
    canvas->setStatsText(QString(), at_top);
}

void ZuStatsOverlay::setAtTop(bool top)
{
    if (top == at_top)
        return;
    at_top = top;
    refresh();
}

void ZuStatsOverlay::refresh()
{
    canvas->setStatsText(QString::fromStdString(ZuFrameStats::text(frame_stats.summary(clock()))), at_top);
}

bool ZuStatsOverlay::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == touch && isInput(e->type()))
        frame_stats.inputArrived(clock());
    // False passes the event on to the touch widget.
    return false;
}
