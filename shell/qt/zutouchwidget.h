#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "shell/zudesktopinput.h"
#include "shell/zutouchinput.h"

class QMouseEvent;
class QNativeGestureEvent;
class QTabletEvent;
class QTouchEvent;
class QWheelEvent;

// The transparent layer over the canvas that receives every touch. It turns
// Qt touch points (and a mouse or a stylus, each as one finger) into finger
// events for the touch logic, the wheel and touchpad pinches into pans and
// zooms, and a right click into the pen settings; it paints nothing itself.
class ZuTouchWidget : public QWidget {
public:
    ZuTouchWidget(ZuTouchView* view, QWidget* parent = nullptr);
    ~ZuTouchWidget() override;

    ZuTouchInput& input() { return *touch_input; }

    // Milliseconds for tap counting and recordings; by default the events'
    // own timestamps. Tests set a clock of their own.
    void setClock(std::function<int64_t()> clock);
    // Run after every input event has reached the touch logic.
    void setAfterInput(std::function<void()> after);

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void tabletEvent(QTabletEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void touch(QTouchEvent* e);
    void nativeGesture(QNativeGestureEvent* e);
    int64_t timeOf(uint64_t eventTimestamp);
    int fingerFor(int pointId, bool create);

    ZuTouchView* view;
    std::unique_ptr<ZuTouchInput> touch_input;
    std::unique_ptr<ZuDesktopInput> desktop_input;
    std::function<int64_t()> clock;
    std::function<void()> after_input;
    std::map<int, int> finger_of_point; // Qt point id -> finger number
    bool mouse_down = false;
    int mouse_finger = -1;
    bool stylus_down = false;
    int stylus_finger = -1;
    ZuLocation stylus_at; // where the stylus was last seen while down
};
