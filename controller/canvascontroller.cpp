#include "controller/canvascontroller.h"

void CanvasController::update_info_rect() {}
void CanvasController::layerChanged(int) {}
void CanvasController::getColor(unsigned short) {}
void CanvasController::finishColorPanel() {}
void CanvasController::set_pen_color_dlg(ZuColor) {}
void CanvasController::setUserPalette() {}
