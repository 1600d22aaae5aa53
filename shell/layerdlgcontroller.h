#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/zupair.h"
#include "shell/dialogcontrols.h"
#include "shell/dialogtargets.h"

class LayerDlgController;

// The view that holds the layer settings over the canvas; its alpha is the
// dialog's transparency.
struct ZuContainer {
    float alpha = 0.8f;
    bool hidden = true;
    std::function<void()> changed;

    void setAlpha(float a)
    {
        alpha = a;
        if (changed)
            changed();
    }
    void setHidden(bool h)
    {
        hidden = h;
        if (changed)
            changed();
    }
};

// The page stack of the layer settings: the layer list at the bottom, a
// layer's page above it while one is open. Pages pushed here are owned here.
class LayerNavigation {
public:
    explicit LayerNavigation(LayerDlgController* root);

    void pushViewController(std::unique_ptr<LayerDlgController> page);
    void popViewController();
    // Back to the list, dropping any open page.
    void popToRootViewController();
    LayerDlgController* topViewController() const { return stack.back(); }
    size_t depth() const { return stack.size(); }

    std::function<void()> changed;

private:
    std::vector<LayerDlgController*> stack;
    std::vector<std::unique_ptr<LayerDlgController>> owned;
};

// One page of the layer settings dialog: the layer list (layer_index -1) or
// the settings of one layer. Every change goes to the layer stack at once and
// the whole canvas is recomposed, so the user sees it behind the dialog.
//
// On the list, row r >= 2 shows layer n - r + 1: row 2 is the top layer.
class LayerDlgController {
public:
    LayerDlgController();

    // Stores each argument that is given (non-null).
    void setParent(ZuContainer* parent, DialogCanvas* canvas, LayerNavigation* layernav,
                   LayerDlgController* rootView);
    void setLayerIndex(int i);

    const std::string& title() const { return page_title; }
    bool isEditing() const { return editing; }

    // Table data source and delegate.
    int numberOfRows() const;
    ZuCell cellForRow(int r);
    void didSelectRow(int r);
    bool canEditRow(int r) const;
    int editingStyleForRow(int r) const;
    bool canMoveRow(int r) const;
    void commitEditingStyle(int style, int r);
    void moveRow(int from, int to);

    // Navigation bar buttons.
    void done_pressed();
    void edit_pressed();

    // Control actions.
    void alpha_changed();
    void layerShowingChanged();
    void layerCompAlphaChanged();
    void layerCompMethodChanged(ZuSegmented* sender);
    void layerPaperColorChanged();

    void showCompMethod();
    ZuColorLabel colorLabelAtIndex(int layer) const;
    void setCellForLayers(ZuCell& cell, int r);
    void setCellForLayerSettings(ZuCell& cell, int r);

    // Asks the table to show the rows anew.
    void reloadData();

    ZuContainer* parent = nullptr;
    LayerDlgController* rootView = nullptr;
    LayerNavigation* layernav = nullptr;
    std::unique_ptr<ZuRect> fullrect;
    DialogCanvas* canvas = nullptr;
    DialogLayerStack* painter = nullptr;
    ZuBarButton done_btn;
    ZuBarButton edit_btn;
    ZuSlider alpha_slider{0.3f, 1.0f};
    int layer_index = -1;
    ZuSwitch show_hide_switch;
    ZuSlider lalpha_slider{0, 255};
    ZuSegmented comp_methods0{{"min", "mul", "sat", "col"}};
    ZuSegmented comp_methods1{{"nor", "max", "mask", "alpha"}};
    ZuSegmented comp_methods2{{"scrn", "dodge"}};
    int method_index = 0;
    ZuSlider red_slider{0, 255};
    ZuSlider green_slider{0, 255};
    ZuSlider blue_slider{0, 255};
    // The "paper color" row's background, the color of the three sliders.
    ZuColor paper_color_cell;

    // Set while the page clears the other method controls, whose changes
    // are not the user's.
    static bool clearing;

    // Told when this page's rows change (a reload, an inserted or deleted row).
    std::function<void()> changed;

private:
    int layerOfRow(int r) const;
    void refresh();

    std::string page_title;
    bool editing = false;
    bool layer_controls_connected = false;
};
