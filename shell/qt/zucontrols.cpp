/*
 * Slider, switch and segmented widgets that edit control state owned elsewhere, plus the look the
 * dialogs share. A user's change goes from the Qt signal into the model and then to the caller's
 * callback. sync() carries the model back to the screen with signals blocked, so the two
 * directions do not feed each other. The models are held by plain pointer and must outlive their
 * widgets.
 */
#include "shell/qt/zucontrols.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

#include <cmath>

ZuSliderWidget::ZuSliderWidget(ZuSlider* model, std::function<void()> changed, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), m(model), scale(model->maximum - model->minimum <= 1.0f ? 100.0 : 1.0)
{
    setMinimumSize(kNarrowest, kTouchTarget);
    // Range and value are set before the connection below. Fitting Qt's initial 0 into 30 to 100
    // emits valueChanged(30), which would otherwise overwrite the model with 0.3.
    setRange(int(std::lround(m->minimum * scale)), int(std::lround(m->maximum * scale)));
    sync();
    connect(this, &QSlider::valueChanged, this, [this, changed](int v) {
        m->setValue(float(v / scale));
        if (changed)
            changed();
    });
}

QSize ZuSliderWidget::sizeHint() const
{
    return QSize(kPreferred, kTouchTarget);
}

void ZuSliderWidget::sync()
{
    // Unblocked, showing a model value of 0.333 would set position 33 and write 0.33 back.
    // Rounding matters too: 0.7 as a float times 100 falls just short of 70, and truncation would
    // show 69.
    const QSignalBlocker block(this);
    setValue(int(std::lround(m->value * scale)));
}

ZuSwitchWidget::ZuSwitchWidget(ZuSwitch* model, std::function<void()> changed, QWidget* parent)
    : QPushButton(parent), m(model)
{
    setObjectName("switch");
    setCheckable(true);
    setMinimumSize(76, kTouchTarget);
    sync();
    // toggled also fires when code calls setChecked, so an unblocked setChecked counts as a user's
    // change.
    connect(this, &QPushButton::toggled, this, [this, changed](bool on) {
        m->on = on;
        setText(on ? "ON" : "OFF");
        if (changed)
            changed();
    });
}

void ZuSwitchWidget::sync()
{
    // Blocking toggled also keeps its handler from updating the caption, so the text is set here
    // as well.
    const QSignalBlocker block(this);
    setChecked(m->on);
    setText(m->on ? "ON" : "OFF");
}

ZuSegmentedWidget::ZuSegmentedWidget(ZuSegmented* model, std::function<void()> changed, QWidget* parent)
    : QFrame(parent), m(model), on_change(std::move(changed))
{
    setObjectName("segmented");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (size_t i = 0; i < m->items.size(); ++i) {
        auto* b = new QPushButton(QString::fromStdString(m->items[i]), this);
        b->setCheckable(true);
        b->setMinimumSize(56, kTouchTarget);
        // The style sheet rounds the outer corners by these names; three items give segfirst,
        // segmid and seglast.
        b->setObjectName(i == 0 ? "segfirst" : (i + 1 == m->items.size() ? "seglast" : "segmid"));
        // setChecked does not emit clicked, so sync() cannot lead back into choose().
        connect(b, &QPushButton::clicked, this, [this, i] { choose(int(i)); });
        row->addWidget(b);
        buttons.push_back(b);
    }
    sync();
}

void ZuSegmentedWidget::choose(int i)
{
    m->selected = i;
    // On a tap Qt has already flipped the button, so this unchecks the old segment, or checks the
    // tapped one again if it was selected already. The callback runs in that case too.
    sync();
    if (on_change)
        on_change();
}

void ZuSegmentedWidget::sync()
{
    for (size_t i = 0; i < buttons.size(); ++i) {
        const QSignalBlocker block(buttons[i]);
        buttons[i]->setChecked(int(i) == m->selected);
    }
}

QString zuDialogStyleSheet()
{
    // Rules match on object names, so renaming a widget drops its look without an error. The
    // slider handle is 28 pixels plus a 1-pixel border on each side, 30 in all: the 6-pixel groove
    // with 12 pixels of overhang above and below.
    return QStringLiteral(R"(
QWidget { font-size: 15px; color: #1c1c1e; }
#dialog { background: #aaaaaa; border-radius: 12px; }
#row { background: #f7f7f8; border-radius: 8px; }
#row[target="true"] { background: #cfe3ff; }
#row[gap="true"] { background: transparent; }
#navbar { background: #e9e9ee; border-top-left-radius: 12px; border-top-right-radius: 12px; }
#navtitle { font-weight: bold; font-size: 17px; }
QPushButton { min-height: 40px; padding: 0 14px; border: 1px solid #8e8e93; border-radius: 8px;
              background: #ffffff; }
QPushButton:pressed { background: #d1d1d6; }
QPushButton#donebtn { font-weight: bold; color: #0a60d0; border-color: #0a60d0; }
QPushButton#switch { border-radius: 20px; background: #d1d1d6; font-weight: bold; }
QPushButton#switch:checked { background: #34c759; color: white; border-color: #2aa14a; }
QPushButton#segfirst, QPushButton#segmid, QPushButton#seglast { border-radius: 0; padding: 0 6px;
              color: #0a60d0; border-color: #0a60d0; }
QPushButton#segfirst { border-top-left-radius: 8px; border-bottom-left-radius: 8px; }
QPushButton#seglast { border-top-right-radius: 8px; border-bottom-right-radius: 8px; }
QPushButton#segfirst:checked, QPushButton#segmid:checked, QPushButton#seglast:checked {
              background: #0a60d0; color: white; }
QPushButton#rowinsert { background: #34c759; color: white; border: none; font-weight: bold;
              min-width: 40px; max-width: 40px; border-radius: 20px; padding: 0; }
QPushButton#rowdelete { background: #ff3b30; color: white; border: none; font-weight: bold;
              min-width: 40px; max-width: 40px; border-radius: 20px; padding: 0; }
QPushButton#rowaction { color: #0a60d0; border-color: #0a60d0; }
QScrollBar:vertical { width: 10px; background: transparent; }
QScrollBar::handle:vertical { background: #8e8e93; border-radius: 5px; min-height: 40px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QLabel#handle { color: #8e8e93; font-size: 22px; }
QLabel#disclosure { color: #8e8e93; font-size: 20px; }
QSlider::groove:horizontal { height: 6px; background: #c7c7cc; border-radius: 3px; }
QSlider::sub-page:horizontal { background: #0a60d0; border-radius: 3px; }
QSlider::handle:horizontal { background: white; border: 1px solid #8e8e93; width: 28px; height: 28px;
              margin: -12px 0; border-radius: 14px; }
#card { background: #f7f7f8; border-radius: 14px; }
#cardtitle { font-weight: bold; font-size: 17px; }
#dim { background: rgba(0, 0, 0, 90); }
QScrollArea, #tablebody { background: transparent; border: none; }
)");
}

ZuNavigationCard zuMakeNavigationCard(QFrame* card)
{
    card->setObjectName("dialog");
    card->setStyleSheet(zuDialogStyleSheet());
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(0);
    auto* bar = new QFrame(card);
    bar->setObjectName("navbar");
    // 44 plus 12 makes 56: the row's margins take 6 above and 6 below, which leaves a full touch
    // target.
    bar->setMinimumHeight(kTouchTarget + 12);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 6, 10, 6);
    column->addWidget(bar);
    // The card owns all three as Qt children, so these pointers are good only while it lives.
    return ZuNavigationCard{column, bar, row};
}
