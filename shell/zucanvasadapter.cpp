/*
 * Passes each call of the canvas interface straight to the controller, with arguments unchanged
 * and no state kept here. Nothing checks the pointer, so canvas must be set before the first call.
 */
#include "shell/zucanvasadapter.h"

#include "controller/canvascontroller.h"

void ZuCanvasAdapter::mousePressEvent(const ZuPair& p) { canvas->mousePressEvent(p); }
void ZuCanvasAdapter::mouseMoveEvent(const ZuPair& p) { canvas->mouseMoveEvent(p); }
void ZuCanvasAdapter::mouseReleaseEvent(const ZuPair& p) { canvas->mouseReleaseEvent(p); }
void ZuCanvasAdapter::mousePressEventCancelled() { canvas->mousePressEventCancelled(); }
void ZuCanvasAdapter::set_pen_width(int w) { canvas->set_pen_width(w); }
void ZuCanvasAdapter::setZoom(int steps, int x, int y) { canvas->setZoom(steps, x, y); }
void ZuCanvasAdapter::setShift(int dx, int dy) { canvas->setShift(dx, dy); }
void ZuCanvasAdapter::undoOneStep() { canvas->undoOneStep(); }
void ZuCanvasAdapter::redoOneStep() { canvas->redoOneStep(); }
void ZuCanvasAdapter::show_hide_tools(int mode) { canvas->show_hide_tools(mode); }
void ZuCanvasAdapter::show_hide_layers() { canvas->show_hide_layers(); }
void ZuCanvasAdapter::updateRect(const ZuRect& r) { canvas->updateRect(r); }
void ZuCanvasAdapter::saveDefaults() { canvas->saveDefaults(); }
// The rectangles are returned by value, so one kept by the caller does not follow later changes in
// the controller.
ZuRect ZuCanvasAdapter::tools_rect() const { return canvas->tools_rect; }
ZuRect ZuCanvasAdapter::optional_rect() const { return canvas->optional_rect; }
// Goes through the controller's current pen, so one must be selected by the time this is asked.
unsigned ZuCanvasAdapter::current_pen_width() const { return canvas->current_pen->width(); }
int ZuCanvasAdapter::zoom() const { return canvas->zoom; }
