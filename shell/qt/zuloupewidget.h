#pragma once

#include <QWidget>

class ZuLoupe;

// The floating magnifier: the loupe's own 20 x 20 picture drawn at its scale
// (4x), half transparent, framed in the color the controller set. It lets
// touches through to the canvas.
class ZuLoupeWidget : public QWidget {
public:
    explicit ZuLoupeWidget(QWidget* parent = nullptr);

    void attach(ZuLoupe* loupe);
    // Applies the loupe's visibility, place and redraw request.
    void sync();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    ZuLoupe* loupe = nullptr;
};
