#pragma once

#include <functional>

#include "shell/dialogcontrols.h"
#include "shell/dialogtargets.h"

// The pen settings table: six rows that show and edit the controller's
// current pen. Row 0 names the pen, row 2 its width, row 3 its antialias,
// density or brightness, row 4 the cloud method or, for the other pens,
// whether the width follows a stylus's pressure, and row 5 closes the table.
class PenSettingsDialog {
public:
    static constexpr int kRows = 6;
    // The row that closes the table, the last.
    static constexpr int kDoneRow = kRows - 1;

    explicit PenSettingsDialog(DialogCanvas* canvas = nullptr);

    void setCanvas(DialogCanvas* c) { canvas = c; }

    int numberOfRows() const { return kRows; }
    // Fills row r from the current pen and sets the row's control to the
    // pen's value (without sending a change).
    ZuCell cellForRow(int r);
    void didSelectRow(int r);

    // Shows the table with its rows rebuilt from the current pen.
    void show();
    void hide();
    bool isHidden() const { return hidden; }

    // Control actions, sent when the user changes a control's value.
    void pen_width_changed();
    void pen_density_changed();
    void cloud_density_changed();
    void pen_antialias_changed();
    void pen_pressure_changed();
    void cloud_method_changed();

    ZuSlider pen_width_slider{1, 50};
    ZuSlider pen_density_slider{0, 256};
    ZuSlider cloud_density_slider{0, 255};
    ZuSwitch pen_antialias_switch;
    ZuSwitch pen_pressure_switch;
    ZuSegmented cloud_method_btns{{"weak", "mid", "wide"}};

    // Told when the table should show or hide, or reload its rows.
    std::function<void()> changed;

private:
    enum PenKind { kNoPen, kPencil, kBrush, kEraser, kCloud };
    PenKind currentKind();
    void notify();

    DialogCanvas* canvas = nullptr;
    bool hidden = true;
};
