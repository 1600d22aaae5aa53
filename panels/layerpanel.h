#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/zupair.h"
#include "platform/platformimage.h"

class OffscreenPicture;

// The small table of layers laid over the canvas: one 16-pixel row per layer,
// top layer first, with columns for visibility, composition letter, opacity
// and a handle. It mirrors the layer stack from the hub's reports.
class LayerPanel {
public:
    static constexpr int32_t kRowHeight = 16;
    static constexpr int32_t kShowingWidth = 24;
    static constexpr int32_t kCompositionWidth = 24;
    static constexpr int32_t kAlphaWidth = 36;
    static constexpr int32_t kTabWidth = 12;
    static constexpr int32_t kWidth = kShowingWidth + kCompositionWidth + kAlphaWidth + kTabWidth;

    ZuPair _size;
    uint32_t num_of_layers;
    int32_t current;
    bool show;
    ZuPair top_left_point;
    // Indexed by layer number, 0 being the bottom layer (the last row).
    std::vector<ZuRect> showing_rects;
    std::vector<ZuRect> composition_rects;
    std::vector<ZuRect> alpha_rects;
    std::vector<ZuRect> tab_rects;
    std::vector<bool> showings;
    std::vector<int32_t> compositions;
    std::vector<int32_t> alphas;
    // Owned by the controller: the row a touch on the panel began on.
    uint32_t editing;

    // The controller starts with one row; the layer stack reports the real count.
    explicit LayerPanel(int n = 1);
    ~LayerPanel();
    // Makes this panel the one the hub's layer signals reach (the constructor does).
    void attachToHub();
    LayerPanel(const LayerPanel&) = delete;
    LayerPanel& operator=(const LayerPanel&) = delete;

    void setNumOfLayers(int n);
    void setShowing(int i, bool b);
    void setComposition(int i, int m);
    void setAlpha(int i, int a);
    void setShow(bool b) { show = b; }
    void setTopLeft(ZuPair& p) { top_left_point = p; }

    ZuPair size() const { return _size; }
    ZuRect rect() const;
    int layerNum(int y) const;
    int typeNum(int x) const;
    // The letter of a composition method; an unknown code repeats the last answer.
    static std::string compositionString(int m);

    // The panel as a picture for the canvas view; null when no picture can be made.
    PlatformImage getImage();
    // Draws the panel into a picture of size(): what getImage shows.
    void drawImage(OffscreenPicture& picture);
    // One cell's text on its plate, as drawImage draws each of them.
    static void drawLabel(OffscreenPicture& picture, const std::string& text, const ZuRect& cell);
};
