#pragma once

#include "core/zucolor.h"

class CanvasController {
public:
    void update_info_rect();
    void layerChanged(int index);
    void getColor(unsigned short p);
    void finishColorPanel();
    void set_pen_color_dlg(ZuColor c);
    void setUserPalette();
};
