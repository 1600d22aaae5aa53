#pragma once

#include <QFrame>

class PenSettingsDialog;
class QPushButton;
class ZuTableWidget;

// The pen settings table over the canvas, inset by 50 pixels at the sides
// and 100 at the top and bottom (less on a small window), with its "done"
// row as a button below the table, so that it shows however little room
// the table has. Escape or a tap beside the table closes it too.
class PenDialogWidget : public QFrame {
public:
    PenDialogWidget(PenSettingsDialog* dialog, QWidget* host);
    ~PenDialogWidget() override;

    ZuTableWidget* table() const { return tbl; }
    QPushButton* doneButton() const { return done_btn; }
    // The transparent layer under the table that takes a tap beside it.
    QWidget* backdrop() const { return shade; }
    // Follows the dialog: shown or hidden, rows rebuilt.
    void sync();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void closeDialog();

    PenSettingsDialog* dlg;
    ZuTableWidget* tbl;
    QPushButton* done_btn;
    QWidget* shade;
};
