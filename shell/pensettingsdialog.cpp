/*
 * Shows the settings of the pen in use as a short table and sends the user's changes to the
 * canvas. cellForRow() picks the rows by the kind of pen and copies the pen's values into the
 * controls as it builds them; the handlers go the other way, from control to canvas. The controls
 * are members shared by all pens, so after a change of pen they hold the old values until their
 * rows are built again.
 */
#include "shell/pensettingsdialog.h"

#include "core/constants.h"

PenSettingsDialog::PenSettingsDialog(DialogCanvas* c) : canvas(c) {}

// The kind is found by comparing pointers with the canvas's four known pens; a pen that is none of
// them counts as no pen, and the table then has just its "done" row.
PenSettingsDialog::PenKind PenSettingsDialog::currentKind()
{
    if (!canvas || !canvas->current_pen())
        return kNoPen;
    ZuPen* p = canvas->current_pen();
    if (p == canvas->pencil_pen())
        return kPencil;
    if (p == canvas->brush_pen())
        return kBrush;
    if (p == canvas->eraser_pen())
        return kEraser;
    if (p == canvas->cloud_pen())
        return kCloud;
    return kNoPen;
}

ZuCell PenSettingsDialog::cellForRow(int r)
{
    ZuCell cell;
    // The way out is there whatever the pen, so the table can always close.
    if (r == kDoneRow) {
        cell.text = "done";
        cell.accessory = ZuDisclosure{};
        return cell;
    }
    const PenKind kind = currentKind();
    if (kind == kNoPen)
        return cell;
    ZuPen* p = canvas->current_pen();
    switch (r) {
    case 0: {
        // Indexed by PenKind, so the strings must keep that enum's order.
        static const char* const names[] = {"", "pencil", "brush", "eraser", "cloud"};
        cell.text = names[kind];
        break;
    }
    case 2:
        cell.text = "width";
        pen_width_slider.setValue(float(p->width()));
        cell.accessory = &pen_width_slider;
        break;
    // This row depends on the pen: density for the brush, brightness for the cloud, antialias for
    // the pencil and eraser.
    case 3:
        if (kind == kBrush) {
            cell.text = "density";
            pen_density_slider.setValue(float(p->density));
            cell.accessory = &pen_density_slider;
        } else if (kind == kCloud) {
            cell.text = "brightness";
            cloud_density_slider.setValue(float(canvas->cloud_pen()->cloud_density));
            cell.accessory = &cloud_density_slider;
        } else {
            cell.text = "antialias";
            pen_antialias_switch.on = p->antialias;
            cell.accessory = &pen_antialias_switch;
        }
        break;
    case 4:
        if (kind == kCloud) {
            // Cloud methods are numbered in a row from kCloudWeakMethod, so that one selects
            // segment 0 and the next segment 1. A brush_method outside the three selects nothing.
            const int s = p->brush_method - kCloudWeakMethod;
            cloud_method_btns.selected = (s >= 0 && s < 3) ? s : -1;
            cell.accessory = &cloud_method_btns;
        } else {
            cell.text = "pressure";
            pen_pressure_switch.on = p->pressure;
            cell.accessory = &pen_pressure_switch;
        }
        break;
    default: // row 1 is an empty spacer
        break;
    }
    return cell;
}

void PenSettingsDialog::didSelectRow(int r)
{
    // Other rows are changed through their own controls, so selecting them does nothing.
    if (r == kDoneRow)
        hide();
}

void PenSettingsDialog::show()
{
    hidden = false;
    notify();
}

void PenSettingsDialog::hide()
{
    hidden = true;
    notify();
}

void PenSettingsDialog::notify()
{
    if (changed)
        changed();
}

void PenSettingsDialog::pen_width_changed()
{
    // The cast drops the slider's fraction: 12.7 sets a width of 12.
    if (canvas)
        canvas->set_pen_width(int(pen_width_slider.value));
}

void PenSettingsDialog::pen_density_changed()
{
    if (canvas)
        canvas->set_pen_density(int(pen_density_slider.value));
}

void PenSettingsDialog::cloud_density_changed()
{
    if (canvas)
        canvas->set_cloud_density(int(cloud_density_slider.value));
}

void PenSettingsDialog::pen_antialias_changed()
{
    if (canvas)
        canvas->set_antialias(pen_antialias_switch.on);
}

void PenSettingsDialog::pen_pressure_changed()
{
    if (canvas)
        canvas->set_pressure(pen_pressure_switch.on);
}

void PenSettingsDialog::cloud_method_changed()
{
    // No segment selected would give method 1, the brush: not a cloud method.
    if (!canvas || !canvas->current_pen() || cloud_method_btns.selected < 0)
        return;
    // The reverse of the subtraction in cellForRow(). The method is written to the pen, where the
    // table reads it back, and to the layer stack, if there is one yet.
    const int m = cloud_method_btns.selected + kCloudWeakMethod;
    canvas->current_pen()->brush_method = m;
    if (DialogLayerStack* stack = canvas->painter())
        stack->setPenMethod(m);
}
