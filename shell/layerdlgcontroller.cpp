/*
 * Runs the layer settings dialog: a list page of all layers and, pushed above it, a page for one
 * layer. Both are the same class, told apart by layer_index, which is negative on the list. User
 * actions go straight to the layer stack, followed by refresh() to redraw the canvas and, where
 * rows change, reloadData() to rebuild the table. Values flow the other way in setLayerIndex(),
 * which loads the controls while layer_controls_connected is false so that the handlers ignore
 * those changes. setParent() has to come first, since it supplies the canvas and the stack.
 */
#include "shell/layerdlgcontroller.h"

#include <cstdio>

// One flag shared by all pages, as it is static.
bool LayerDlgController::clearing = false;

// The root goes into the stack but not into `owned`, so its creator keeps it and must let it
// outlive the navigation.
LayerNavigation::LayerNavigation(LayerDlgController* root) : stack{root} {}

void LayerNavigation::pushViewController(std::unique_ptr<LayerDlgController> page)
{
    // The raw pointer is taken first, because the move on the next line leaves `page` null.
    stack.push_back(page.get());
    owned.push_back(std::move(page));
    if (changed)
        changed();
}

void LayerNavigation::popViewController()
{
    // The root is never popped, so topViewController() has a page to return.
    if (stack.size() <= 1)
        return;
    // The page leaves the stack first and is destroyed last, so listeners told in between already
    // see the page below while the old one still exists.
    LayerDlgController* top = stack.back();
    stack.pop_back();
    if (changed)
        changed();
    // Dropped after the widget let go of it.
    for (auto it = owned.begin(); it != owned.end(); ++it)
        if (it->get() == top) {
            owned.erase(it);
            break;
        }
}

void LayerNavigation::popToRootViewController()
{
    // Pages go one at a time, so `changed` is called once for each page dropped.
    while (stack.size() > 1)
        popViewController();
}

LayerDlgController::LayerDlgController()
{
    done_btn.title = "done";
    page_title = "Layers Settings";
    edit_btn.title = "edit";
}

// Null arguments leave the stored value alone, which lets setLayerIndex() call this again with
// just the canvas to pick up a stack made later.
void LayerDlgController::setParent(ZuContainer* p, DialogCanvas* c, LayerNavigation* nav,
                                   LayerDlgController* root)
{
    if (p) {
        parent = p;
        alpha_slider.setValue(parent->alpha);
    }
    if (c) {
        canvas = c;
        painter = canvas->painter();
        // The size is that of the canvas at this moment; refresh() keeps using it until
        // setParent() is given a canvas again.
        fullrect = std::make_unique<ZuRect>(0, 0, canvas->canvasWidth(), canvas->canvasHeight());
    }
    if (nav)
        layernav = nav;
    if (root)
        rootView = root;
}

// Turns the page into the list (negative i) or into the settings of layer i, and ends by asking
// for new rows. On the list the layer controls stay disconnected, so their handlers never pass a
// negative index to the stack.
void LayerDlgController::setLayerIndex(int i)
{
    // The list page is made before the picture; take the stack once it exists.
    if (canvas && !painter)
        setParent(nullptr, canvas, nullptr, nullptr);
    layer_index = i;
    if (parent)
        alpha_slider.setValue(parent->alpha);
    if (i < 0) {
        done_btn.title = "done";
        page_title = "Layers";
        edit_btn.title = "edit";
        editing = false;
        layer_controls_connected = false;
    } else {
        done_btn.title = "layers";
        page_title = "Layer " + std::to_string(i) + " Settings";
        // Controls take the layer's values before they are connected, so
        // setting them sends no change.
        layer_controls_connected = false;
        if (painter) {
            show_hide_switch.on = painter->getShowing(i);
            lalpha_slider.setValue(float(painter->layerAlpha(i)));
            method_index = painter->layerCompositionMethod(i);
            showCompMethod();
            const ZuColor c = painter->layerPaperColor(i);
            red_slider.setValue(c.red);
            green_slider.setValue(c.green);
            blue_slider.setValue(c.blue);
            paper_color_cell = c;
        }
        layer_controls_connected = true;
    }
    reloadData();
}

int LayerDlgController::numberOfRows() const
{
    // Rows 0 and 1, the transparency slider and a blank or insert row, are there even without a
    // stack. A layer page adds rows 2 to 11; the list adds one row per layer.
    if (!painter)
        return 2;
    if (layer_index >= 0)
        return 12;
    return painter->numOfLayers() + 2;
}

// Rows run from the top layer down. With 3 layers, row 2 is layer 2 and row 4 is layer 0, while
// row 1 gives 3 and row 5 gives -1, both outside the stack, so callers check the range.
int LayerDlgController::layerOfRow(int r) const
{
    return painter ? painter->numOfLayers() - r + 1 : -1;
}

// Row 1 stays blank on both kinds of page. Accessories point at controls that are members of this
// page, so a cell must not be used after its page is gone.
ZuCell LayerDlgController::cellForRow(int r)
{
    ZuCell cell;
    if (r == 0) {
        cell.text = "settng trasparency";
        cell.accessory = &alpha_slider;
    } else if (r >= 2 && r < numberOfRows()) {
        if (layer_index < 0)
            setCellForLayers(cell, r);
        else
            setCellForLayerSettings(cell, r);
    }
    return cell;
}

ZuColorLabel LayerDlgController::colorLabelAtIndex(int layer) const
{
    ZuColorLabel label;
    if (painter)
        label.color = painter->layerPaperColor(layer);
    return label;
}

void LayerDlgController::setCellForLayers(ZuCell& cell, int r)
{
    if (!painter)
        return;
    const int layer = layerOfRow(r);
    const std::vector<std::string> info = painter->infoStrings();
    cell.text = std::to_string(layer) + ": ";
    // The number is shown even when the stack has no description for this layer.
    if (layer >= 0 && size_t(layer) < info.size())
        cell.text += info[size_t(layer)];
    cell.accessory = colorLabelAtIndex(layer);
}

void LayerDlgController::setCellForLayerSettings(ZuCell& cell, int r)
{
    switch (r) {
    case 2:
        cell.text = "show";
        cell.accessory = &show_hide_switch;
        break;
    case 3:
        cell.text = "layer alpha";
        cell.accessory = &lalpha_slider;
        break;
    case 4:
        cell.text = "composition method";
        break;
    case 5:
        cell.accessory = &comp_methods0;
        break;
    case 6:
        cell.accessory = &comp_methods1;
        break;
    case 7:
        cell.accessory = &comp_methods2;
        break;
    case 8:
        cell.text = "paper color";
        // Computed from the sliders each time the row is built, so the swatch follows them after a
        // reload.
        paper_color_cell = ZuColor(int(red_slider.value), int(green_slider.value), int(blue_slider.value));
        cell.has_background = true;
        cell.background = paper_color_cell;
        break;
    case 9:
        cell.text = "red";
        cell.accessory = &red_slider;
        break;
    case 10:
        cell.text = "green";
        cell.accessory = &green_slider;
        break;
    case 11:
        cell.text = "blue";
        cell.accessory = &blue_slider;
        break;
    default:
        break;
    }
}

void LayerDlgController::didSelectRow(int r)
{
    if (layer_index >= 0 || r < 2 || !painter || r >= numberOfRows())
        return;
    // The new page inherits this page's surroundings, is pushed, and only then gets its layer, so
    // the reload at the end of setLayerIndex() reaches a listener attached during the push.
    // Without a navigation the page is destroyed when this returns.
    auto page = std::make_unique<LayerDlgController>();
    LayerDlgController* p = page.get();
    p->setParent(parent, canvas, layernav, rootView);
    if (layernav)
        layernav->pushViewController(std::move(page));
    p->setLayerIndex(layerOfRow(r));
}

bool LayerDlgController::canEditRow(int r) const
{
    return layer_index < 0 && r >= 1;
}

int LayerDlgController::editingStyleForRow(int r) const
{
    if (layer_index >= 0 || r < 1)
        return kEditingStyleNone;
    // Row 1 is the place to insert a layer; the rows below it each stand for a layer that can be
    // deleted.
    return r == 1 ? kEditingStyleInsert : kEditingStyleDelete;
}

bool LayerDlgController::canMoveRow(int r) const
{
    return layer_index < 0 && r >= 2;
}

void LayerDlgController::refresh()
{
    if (canvas && fullrect)
        canvas->updateRect(*fullrect);
}

void LayerDlgController::commitEditingStyle(int style, int r)
{
    // A style that doesn't fit the row is ignored, so a delete sent for row 1 does nothing. Row 0
    // and layer pages allow only the "none" style, which matches neither branch below.
    if (!painter || style != editingStyleForRow(r))
        return;
    if (style == kEditingStyleInsert) {
        painter->createLayer();
        refresh();
        reloadData(); // the new top layer appears at row 2
    } else if (style == kEditingStyleDelete) {
        // editingStyleForRow() has no upper limit, so a row past the last layer is stopped here.
        if (r >= numberOfRows())
            return;
        painter->deleteLayer(layerOfRow(r));
        refresh();
        reloadData();
    }
}

void LayerDlgController::moveRow(int from, int to)
{
    if (!painter || layer_index >= 0)
        return;
    // Rows 0 and 1 hold no layer: a drop there leaves the stack as it is,
    // which the stack would also do for an index outside it.
    const int n = painter->numOfLayers();
    const int lf = layerOfRow(from), lt = layerOfRow(to);
    if (lf < 0 || lf >= n || lt < 0 || lt >= n)
        return;
    // With 3 layers, dragging row 2 to row 4 exchanges layers 2 and 0. The table isn't reloaded
    // here; edit_pressed() does that when the edit ends.
    painter->exchangeLayers(lf, lt);
    refresh();
}

void LayerDlgController::done_pressed()
{
    if (layer_index < 0) {
        if (parent)
            parent->setHidden(true);
        if (canvas) {
            canvas->show_hide_layers();
            canvas->update_tools_rect();
        }
    } else {
        // The list is reloaded first so that it shows what was changed on this page. Popping must
        // come last: the navigation owns this page and destroys it there, so no member may be
        // touched afterwards.
        if (rootView)
            rootView->reloadData();
        if (layernav)
            layernav->popViewController();
    }
}

void LayerDlgController::edit_pressed()
{
    if (layer_index >= 0)
        return;
    if (!editing) {
        edit_btn.title = "end edit";
        editing = true;
    } else {
        edit_btn.title = "edit";
        editing = false;
    }
    // Ending an edit shows the stack's real order again.
    reloadData();
}

void LayerDlgController::alpha_changed()
{
    if (!parent)
        return;
    alpha_slider.setValue(alpha_slider.value); // never below 0.3
    parent->setAlpha(alpha_slider.value);
}

void LayerDlgController::layerShowingChanged()
{
    if (!layer_controls_connected || !painter)
        return;
    painter->setShowing(layer_index, show_hide_switch.on);
    refresh();
}

void LayerDlgController::layerCompAlphaChanged()
{
    if (!layer_controls_connected || !painter)
        return;
    painter->setLayerAlpha(layer_index, int(lalpha_slider.value));
    refresh();
}

// Ten methods are spread over three controls, four to a control, of which just one may have a
// selection. A choice in one clears the other two, then goes to the stack.
void LayerDlgController::layerCompMethodChanged(ZuSegmented* sender)
{
    if (clearing || !layer_controls_connected || !painter)
        return;
    ZuSegmented* controls[] = {&comp_methods0, &comp_methods1, &comp_methods2};
    for (int k = 0; k < 3; ++k) {
        if (sender != controls[k])
            continue;
        // A control left with nothing selected names no method.
        if (sender->selected < 0)
            return;
        // Control k starts at method 4 * k: segment 2 of the second control is 2 + 4 * 1 = 6.
        method_index = sender->selected + 4 * k;
        // While this is set, a change reported by a control being cleared returns at the top
        // instead of choosing a method.
        clearing = true;
        for (ZuSegmented* other : controls)
            if (other != sender)
                other->selected = -1;
        clearing = false;
    }
    painter->setCompositionMethod(layer_index, method_index);
    refresh();
    reloadData(); // the other controls show their cleared selection
}

// The reverse of the sum in layerCompMethodChanged(): method 9 selects segment 9 - 8 = 1 of the
// third control. A method outside 0 to 9 leaves all three without a selection.
void LayerDlgController::showCompMethod()
{
    comp_methods0.selected = comp_methods1.selected = comp_methods2.selected = -1;
    if (method_index >= 0 && method_index <= 3)
        comp_methods0.selected = method_index;
    else if (method_index >= 4 && method_index <= 7)
        comp_methods1.selected = method_index - 4;
    else if (method_index >= 8 && method_index <= 9)
        comp_methods2.selected = method_index - 8;
}

void LayerDlgController::layerPaperColorChanged()
{
    if (!layer_controls_connected || !painter)
        return;
    const ZuColor c(int(red_slider.value), int(green_slider.value), int(blue_slider.value));
    painter->setPaperColor(layer_index, c);
    refresh();
    paper_color_cell = c;
    // Rebuilds the "paper color" row, whose background is otherwise set only when its cell is
    // made.
    reloadData();
}

void LayerDlgController::reloadData()
{
    if (changed)
        changed();
}
