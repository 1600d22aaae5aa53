#pragma once

#include <QBoxLayout>
#include <QFrame>
#include <QPushButton>
#include <QSlider>

#include <functional>
#include <vector>

#include "shell/dialogcontrols.h"

// Finger-sized Qt controls over the dialogs' control state. Each shows its
// model, writes the user's change into it and then calls `changed`; `sync`
// shows the model again without calling anything.

// Every control and row is at least this tall, so a finger can hit it.
constexpr int kTouchTarget = 44;

class ZuSliderWidget : public QSlider {
public:
    ZuSliderWidget(ZuSlider* model, std::function<void()> changed, QWidget* parent = nullptr);
    void sync();
    ZuSlider* model() const { return m; }
    // As wide as there is room for, from a narrow screen's 80 pixels up to 150.
    QSize sizeHint() const override;

private:
    static constexpr int kNarrowest = 80;
    static constexpr int kPreferred = 150;
    ZuSlider* m;
    double scale; // a slider of 0.3 .. 1.0 moves in hundredths
};

class ZuSwitchWidget : public QPushButton {
public:
    ZuSwitchWidget(ZuSwitch* model, std::function<void()> changed, QWidget* parent = nullptr);
    void sync();

private:
    ZuSwitch* m;
};

class ZuSegmentedWidget : public QFrame {
public:
    ZuSegmentedWidget(ZuSegmented* model, std::function<void()> changed, QWidget* parent = nullptr);
    void sync();
    // Taps segment i as a finger would.
    void choose(int i);
    QPushButton* segment(int i) const { return buttons.at(size_t(i)); }

private:
    ZuSegmented* m;
    std::function<void()> on_change;
    std::vector<QPushButton*> buttons;
};

// The look every dialog shares.
QString zuDialogStyleSheet();

// A dialog card with a navigation bar across its top: the card's column,
// and the bar's row for a title and buttons.
struct ZuNavigationCard {
    QVBoxLayout* column;
    QFrame* bar;
    QHBoxLayout* barRow;
};
ZuNavigationCard zuMakeNavigationCard(QFrame* card);
