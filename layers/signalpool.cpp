/*
 * Passes each signal straight to the panel or controller that handles it, as a plain call on the
 * sender's stack, with no queue. The receivers are static pointers that start null, so every
 * signal tests its own before the call and prints a notice when it is missing. Layer signals and
 * toolPanelChanged() also go to the trace hook first; the color signals do not.
 */
#include "layers/signalpool.h"

#include <cstdio>

#include "controller/canvascontroller.h"
#include "panels/colorpanel.h"
#include "panels/layerpanel.h"

// Null from constant initialization, so a constructor of another static object can register here
// without being overwritten later.
LayerPanel* SignalPool::layerpanel = nullptr;
ColorPanel* SignalPool::colorpanel = nullptr;
CanvasController* SignalPool::canvas = nullptr;
LayeredPainter* SignalPool::layeredpainter = nullptr;
std::function<void(const std::string&)> SignalPool::trace;

namespace {

// Signals sent before their receiver exists are lost; the line tells why.
bool present(const void* receiver, const char* notice)
{
    // The pointer is only tested, never followed, so one helper serves receivers of unrelated
    // types.
    if (receiver)
        return true;
    std::puts(notice);
    return false;
}

void note(const std::string& call)
{
    // Calling an empty std::function throws, so an unset hook has to be skipped.
    if (SignalPool::trace)
        SignalPool::trace(call);
}

std::string args(int a) { return std::to_string(a); }
std::string args(int a, int b) { return std::to_string(a) + "," + std::to_string(b); }

} // namespace

void SignalPool::hueChanged(unsigned h)
{
    if (present(colorpanel, "colorpanel = 0"))
        colorpanel->setHue(h);
}

void SignalPool::satlum_selected(int h, int s, int l)
{
    if (present(colorpanel, "colorpanel = 0"))
        colorpanel->setHueSatLum(h, s, l);
}

void SignalPool::toolPanelChanged()
{
    note("toolPanelChanged()");
    if (present(canvas, "canvas = 0"))
        canvas->update_info_rect();
}

void SignalPool::showingChanged(int i, bool b)
{
    // The trace comes before the receiver test, so a signal that is then lost still shows up in
    // it. The bool becomes an int: layer 2 shown gives "showingChanged(2,1)".
    note("showingChanged(" + args(i, b) + ")");
    if (present(layerpanel, "layerpanel = 0"))
        layerpanel->setShowing(i, b);
}

void SignalPool::compositionChanged(int i, int m)
{
    note("compositionChanged(" + args(i, m) + ")");
    if (present(layerpanel, "layerpanel = 0"))
        layerpanel->setComposition(i, m);
}

void SignalPool::alphaChanged(int i, int a)
{
    note("alphaChanged(" + args(i, a) + ")");
    if (present(layerpanel, "layerpanel = 0"))
        layerpanel->setAlpha(i, a);
}

void SignalPool::currentChanged(int i)
{
    note("currentChanged(" + args(i) + ")");
    // Two receivers, each tested on its own: a missing panel must not keep
    // the controller from following the new current layer.
    if (present(layerpanel, "layerpanel = 0"))
        layerpanel->current = i;
    // The panel already holds the new index here, so whatever layerChanged() sets off can read it.
    if (present(canvas, "canvas = 0"))
        canvas->layerChanged(i);
}

void SignalPool::numOfLayersChanged(int n)
{
    note("numOfLayersChanged(" + args(n) + ")");
    if (present(layerpanel, "layerpanel = 0"))
        layerpanel->setNumOfLayers(n);
}

void SignalPool::colorpanel_selected(unsigned short p)
{
    if (present(canvas, "canvas = 0"))
        canvas->getColor(p);
}

void SignalPool::colorpanel_finished()
{
    if (present(canvas, "canvas = 0"))
        canvas->finishColorPanel();
}

void SignalPool::colorpanel_showDialog(ZuColor c)
{
    if (present(canvas, "canvas = 0"))
        canvas->set_pen_color_dlg(c);
}

void SignalPool::paletteChanged()
{
    if (present(canvas, "canvas = 0"))
        canvas->setUserPalette();
}
