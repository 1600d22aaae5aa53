#pragma once

#include <QFrame>

#include <functional>
#include <vector>

#include "shell/filemenu.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

// An alert or an action sheet over the canvas: the window dims, and a card
// with the title, the message and one finger-sized button per choice comes
// up in the middle (an alert) or at the bottom (a sheet, its cancel button
// set apart). A button closes the card and then reports its index.
class ZuMenuWidget : public QFrame {
public:
    explicit ZuMenuWidget(QWidget* host);

    void present(const ZuMenu& menu, std::function<void(int)> clicked);
    // A tap beside the card counts as the cancel button, when there is one.
    void dismiss();
    // Escape: the cancel button, or else the last one, which is every
    // card's way out ("cancel", "OK", "keep painting").
    void escape();

    QPushButton* button(int index) const { return buttons.at(size_t(index)); }
    int buttonCount() const { return int(buttons.size()); }
    QString title() const;
    QFrame* card() const { return box; }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void place();
    void clickedAt(int index);

    QFrame* box;
    QLabel* title_label;
    QLabel* message_label;
    QVBoxLayout* button_column;
    std::vector<QPushButton*> buttons;
    std::function<void(int)> on_click;
    int cancel_index = -1;
    bool sheet = false;
};
