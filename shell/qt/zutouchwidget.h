#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "shell/zutouchinput.h"

class QMouseEvent;
class QTabletEvent;
class QTouchEvent;

// The transparent layer over the canvas that receives every touch. It turns
// Qt touch points (and a mouse or a stylus, each as one finger) into finger
// events for the touch logic and paints nothing itself.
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

private:
    void touch(QTouchEvent* e);
    int64_t timeOf(uint64_t eventTimestamp);
    int fingerFor(int pointId, bool create);

    std::unique_ptr<ZuTouchInput> touch_input;
    std::function<int64_t()> clock;
    std::function<void()> after_input;
    std::map<int, int> finger_of_point; // Qt point id -> finger number
    bool mouse_down = false;
    int mouse_finger = -1;
    bool stylus_down = false;
    int stylus_finger = -1;
    ZuLocation stylus_at; // where the stylus was last seen while down
};
