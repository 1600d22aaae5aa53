#pragma once

#include <QFrame>

#include <functional>

#include "shell/zudialogpresenter.h"

class QLabel;

// Where the dialogs a double tap asks for appear, over the canvas inside the
// window. For now each shows its title and a button that closes it.
class ZuDialogHost : public QFrame, public ZuDialogPresenter {
public:
    enum Kind { kNone, kPen, kLayer, kFile };

    explicit ZuDialogHost(QWidget* parent = nullptr);

    bool penDialogVisible() const override { return kind == kPen && isVisible(); }
    bool layerDialogVisible() const override { return kind == kLayer && isVisible(); }
    void showPenDialog() override { open(kPen, "Pen Settings"); }
    void showLayerDialog() override { open(kLayer, "Layers"); }
    void showFileAlert() override { open(kFile, "File Management"); }

    Kind shownKind() const { return isVisible() ? kind : kNone; }
    // Called after the dialog closes, so the window can bring the canvas up to date.
    std::function<void()> closed;

private:
    void open(Kind k, const char* title);

    Kind kind = kNone;
    QLabel* title;
};
