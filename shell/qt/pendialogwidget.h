#pragma once

#include <QFrame>

class PenSettingsDialog;
class ZuTableWidget;

// The pen settings table over the canvas, inset by 50 pixels at the sides
// and 100 at the top and bottom.
class PenDialogWidget : public QFrame {
public:
    PenDialogWidget(PenSettingsDialog* dialog, QWidget* host);

    ZuTableWidget* table() const { return tbl; }
    // Follows the dialog: shown or hidden, rows rebuilt.
    void sync();

private:
    PenSettingsDialog* dlg;
    ZuTableWidget* tbl;
};
