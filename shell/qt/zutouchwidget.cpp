#include "shell/qt/zutouchwidget.h"

#include "core/zucoordinate.h"
#include "shell/zutouchview.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QStyleHints>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include <set>
#include <vector>

ZuTouchWidget::ZuTouchWidget(ZuTouchView* v, QWidget* parent)
    : QWidget(parent), view(v), desktop_input(std::make_unique<ZuDesktopInput>(v ? v->controller : nullptr))
{
    // Tap runs follow the platform's double-click interval and, for touch,
    // its double-tap distance.
    const QStyleHints* hints = QGuiApplication::styleHints();
    touch_input = std::make_unique<ZuTouchInput>(v, hints->mouseDoubleClickInterval(),
                                                 hints->touchDoubleTapDistance());
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(false);
    // Hovering tells when a stylus lift was lost (see tabletEvent).
    setTabletTracking(true);
}

ZuTouchWidget::~ZuTouchWidget() = default;

void ZuTouchWidget::setClock(std::function<int64_t()> c)
{
    clock = std::move(c);
}

void ZuTouchWidget::setAfterInput(std::function<void()> after)
{
    after_input = std::move(after);
}

int64_t ZuTouchWidget::timeOf(uint64_t eventTimestamp)
{
    return clock ? clock() : static_cast<int64_t>(eventTimestamp);
}

int ZuTouchWidget::fingerFor(int pointId, bool create)
{
    auto it = finger_of_point.find(pointId);
    if (it != finger_of_point.end())
        return it->second;
    if (!create)
        return -1;
    // The lowest number no finger (nor the mouse) holds now, so recordings
    // read 0, 1, 2 for the fingers of a gesture.
    std::set<int> used;
    for (const auto& [id, f] : finger_of_point)
        used.insert(f);
    if (mouse_down)
        used.insert(mouse_finger);
    if (stylus_down)
        used.insert(stylus_finger);
    int f = 0;
    while (used.count(f))
        ++f;
    finger_of_point[pointId] = f;
    return f;
}

bool ZuTouchWidget::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        touch(static_cast<QTouchEvent*>(e));
        e->accept();
        return true;
    case QEvent::NativeGesture:
        nativeGesture(static_cast<QNativeGestureEvent*>(e));
        e->accept();
        return true;
    default:
        return QWidget::event(e);
    }
}

void ZuTouchWidget::touch(QTouchEvent* e)
{
    const int64_t t = timeOf(e->timestamp());
    std::vector<ZuTouchLine> changed;
    if (e->type() == QEvent::TouchBegin)
        desktop_input->reset();
    if (e->type() == QEvent::TouchCancel) {
        for (const auto& [id, f] : finger_of_point)
            changed.push_back(ZuTouchLine{t, ZuTouchPhase::Cancel, f, 0.0f, 0.0f});
        finger_of_point.clear();
        touch_input->handle(t, changed);
        if (after_input)
            after_input();
        return;
    }
    if (e->type() == QEvent::TouchBegin && !finger_of_point.empty()) {
        // A new touch sequence while fingers of the last one seem down: their
        // end never arrived. Cancel them, or the slots would stay taken.
        for (const auto& [id, f] : finger_of_point)
            changed.push_back(ZuTouchLine{t, ZuTouchPhase::Cancel, f, 0.0f, 0.0f});
        finger_of_point.clear();
        touch_input->handle(t, changed);
        changed.clear();
    }
    std::vector<int> lifted;
    for (const QEventPoint& p : e->points()) {
        ZuTouchPhase phase;
        switch (p.state()) {
        case QEventPoint::Pressed:
            phase = ZuTouchPhase::Down;
            break;
        case QEventPoint::Updated:
            phase = ZuTouchPhase::Move;
            break;
        case QEventPoint::Released:
            phase = ZuTouchPhase::Up;
            break;
        default:
            continue; // stationary fingers are counted by the input itself
        }
        const int f = fingerFor(p.id(), phase == ZuTouchPhase::Down);
        if (f < 0)
            continue;
        const QPointF pos = p.position();
        changed.push_back(ZuTouchLine{t, phase, f, zuClampCoordinate(pos.x()),
                                         zuClampCoordinate(pos.y())});
        if (phase == ZuTouchPhase::Up)
            lifted.push_back(p.id());
    }
    for (int id : lifted)
        finger_of_point.erase(id);
    touch_input->handle(t, changed);
    if (after_input)
        after_input();
}

void ZuTouchWidget::mousePressEvent(QMouseEvent* e)
{
    // A right click asks for the pen settings and never paints.
    if (e->source() == Qt::MouseEventNotSynthesized && e->button() == Qt::RightButton) {
        if (!mouse_down && !stylus_down && touch_input->fingersDown() == 0 && view)
            view->openPenSettings();
        if (after_input)
            after_input();
        return;
    }
    // Touches arrive as touch events; Qt's mouse copies of them are dropped,
    // and so is a press that is the platform's unmarked copy of the stylus.
    if (e->source() != Qt::MouseEventNotSynthesized || e->button() != Qt::LeftButton || mouse_down || stylus_down)
        return;
    desktop_input->reset();
    mouse_finger = -1;
    mouse_finger = fingerFor(-1, true);
    finger_of_point.erase(-1);
    mouse_down = true;
    const QPointF pos = e->position();
    const int64_t t = timeOf(e->timestamp());
    touch_input->handle(t, {ZuTouchLine{t, ZuTouchPhase::Down, mouse_finger, zuClampCoordinate(pos.x()), zuClampCoordinate(pos.y())}});
    if (after_input)
        after_input();
}

void ZuTouchWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (e->source() != Qt::MouseEventNotSynthesized || !mouse_down)
        return;
    const QPointF pos = e->position();
    const int64_t t = timeOf(e->timestamp());
    touch_input->handle(t, {ZuTouchLine{t, ZuTouchPhase::Move, mouse_finger, zuClampCoordinate(pos.x()), zuClampCoordinate(pos.y())}});
    if (after_input)
        after_input();
}

void ZuTouchWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->source() != Qt::MouseEventNotSynthesized || e->button() != Qt::LeftButton || !mouse_down)
        return;
    mouse_down = false;
    const QPointF pos = e->position();
    const int64_t t = timeOf(e->timestamp());
    touch_input->handle(t, {ZuTouchLine{t, ZuTouchPhase::Up, mouse_finger, zuClampCoordinate(pos.x()), zuClampCoordinate(pos.y())}});
    if (after_input)
        after_input();
}

void ZuTouchWidget::tabletEvent(QTabletEvent* e)
{
    // The tip draws like a finger; the stylus's buttons and its hovering
    // are left to Qt's mouse copies, which the mouse handlers drop.
    QEvent::Type type = e->type();
    const bool tip = e->button() == Qt::LeftButton;
    // A stylus hovering again while its stroke seems down: the lift never
    // arrived. The stroke ends here and is kept, so the mouse, the wheel and
    // the shortcuts are not locked out until the stylus lands again.
    if (type == QEvent::TabletMove && stylus_down && !(e->buttons() & Qt::LeftButton))
        type = QEvent::TabletRelease;
    // The mouse holds a stroke: the stylus does not become a second finger.
    if ((type == QEvent::TabletPress && (!tip || mouse_down)) || (type == QEvent::TabletMove && !stylus_down) ||
        (type == QEvent::TabletRelease && ((!tip && e->type() == QEvent::TabletRelease) || !stylus_down)) ||
        (type != QEvent::TabletPress && type != QEvent::TabletMove && type != QEvent::TabletRelease)) {
        e->ignore();
        return;
    }
    // Taken here, so no mouse copy of it draws the stroke a second time.
    e->accept();
    const int64_t t = timeOf(e->timestamp());
    if (type == QEvent::TabletPress && stylus_down) {
        // The last lift never arrived (the stylus left the window): that
        // stroke ends where it was last seen and is kept.
        touch_input->handle(t, {ZuTouchLine{t, ZuTouchPhase::Up, stylus_finger, stylus_at.x, stylus_at.y}});
        stylus_down = false;
    }
    const ZuTouchPhase phase = type == QEvent::TabletPress  ? ZuTouchPhase::Down
                               : type == QEvent::TabletMove ? ZuTouchPhase::Move
                                                            : ZuTouchPhase::Up;
    if (phase == ZuTouchPhase::Down) {
        stylus_finger = fingerFor(-2, true);
        finger_of_point.erase(-2);
        stylus_down = true;
    } else if (phase == ZuTouchPhase::Up) {
        stylus_down = false;
    }
    // Tilt and rotation are not used; a device without pressure draws as a finger.
    const QPointingDevice* device = e->pointingDevice();
    const QPointF pos = e->position();
    ZuTouchLine line{t, phase, stylus_finger, zuClampCoordinate(pos.x()), zuClampCoordinate(pos.y())};
    if (!device || device->hasCapability(QInputDevice::Capability::Pressure))
        line.pressure = float(e->pressure());
    stylus_at = ZuLocation{line.x, line.y};
    touch_input->handle(t, {line});
    if (after_input)
        after_input();
}

void ZuTouchWidget::wheelEvent(QWheelEvent* e)
{
    e->accept();
    // Not under a stroke or a gesture.
    if (touch_input->fingersDown() != 0)
        return;
    ZuDesktopInput::Wheel w;
    w.angle = ZuPair(e->angleDelta().x(), e->angleDelta().y());
    w.pixels = ZuPair(e->pixelDelta().x(), e->pixelDelta().y());
    w.ctrl = e->modifiers() & Qt::ControlModifier;
    w.shift = e->modifiers() & Qt::ShiftModifier;
    const QPointF pos = e->position();
    w.at = ZuPair(static_cast<int>(zuClampCoordinate(pos.x())), static_cast<int>(zuClampCoordinate(pos.y())));
    desktop_input->wheel(w);
    if (after_input)
        after_input();
}

void ZuTouchWidget::nativeGesture(QNativeGestureEvent* e)
{
    if (touch_input->fingersDown() != 0) {
        desktop_input->reset();
        return;
    }
    const QPointF pos = e->position();
    const ZuPair at(static_cast<int>(zuClampCoordinate(pos.x())), static_cast<int>(zuClampCoordinate(pos.y())));
    switch (e->gestureType()) {
    case Qt::BeginNativeGesture:
        desktop_input->pinchBegan();
        break;
    case Qt::EndNativeGesture:
        desktop_input->pinchEnded();
        break;
    case Qt::ZoomNativeGesture:
        // The value is how much larger the pinch grew since the last event.
        desktop_input->pinchChanged(1.0 + e->value(), at);
        break;
    default:
        return;
    }
    if (after_input)
        after_input();
}
