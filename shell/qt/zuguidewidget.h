#pragma once

#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;

// The gesture guide over the window: the window dims and a card lists each
// gesture with its picture and one line, the keyboard shortcuts after them,
// and "got it" at the bottom. Escape closes it too. It covers the whole
// window, so while it shows no touch, click or wheel reaches the canvas.
class ZuGuideWidget : public QFrame {
public:
    explicit ZuGuideWidget(QWidget* host);

    // Shows the guide from its top.
    void present();
    // Closes it as "got it" does.
    void dismiss();

    // Run each time the guide is closed.
    std::function<void()> dismissed;

    QPushButton* gotItButton() const { return got_it; }
    QFrame* card() const { return box; }
    // The guide's lines, in their order: one a gesture, then the keys.
    QStringList lines() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void place();

    QFrame* box;
    QScrollArea* scroll;
    QPushButton* got_it;
    QList<QLabel*> texts;
};
