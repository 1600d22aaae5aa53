/*
 * Forwards each change to the function its receiver put in a shared slot. A signal first checks
 * whether its thread is muted, then, for the layer and tool panel signals, reports to the trace
 * hook, and last calls the receiver. Calls are direct, so the receiver has finished its work when
 * the signal returns.
 */
#include "core/signalpool.h"

#include <cstdio>

SignalPool::LayerRows SignalPool::layerpanel;
SignalPool::ColorPicker SignalPool::colorpanel;
SignalPool::Canvas SignalPool::canvas;
std::function<void(const std::string&)> SignalPool::trace;
// A depth rather than a flag, so nested Mute objects work: signals resume when the last one on
// this thread is gone. Other threads keep their own count, though the slots above are shared by
// all threads.
thread_local int SignalPool::muted = 0;

namespace {

// Signals sent before their receiver exists are lost; the line tells why.
// The owner decides, not the function, so a registered receiver that leaves
// one answer empty is still quiet.
bool present(const void* receiver, const char* notice)
{
    if (receiver)
        return true;
    // Printed again for each signal lost, not just the first.
    std::puts(notice);
    return false;
}

void note(const std::string& call)
{
    if (SignalPool::trace)
        SignalPool::trace(call);
}

std::string args(int a) { return std::to_string(a); }
std::string args(int a, int b) { return std::to_string(a) + "," + std::to_string(b); }

} // namespace

void SignalPool::hueChanged(unsigned h)
{
    if (muted > 0)
        return;
    // The owner test comes first so that a missing panel prints its notice. The second test
    // matters too, because calling an empty std::function throws.
    if (present(colorpanel.owner, "colorpanel = 0") && colorpanel.hue)
        colorpanel.hue(h);
}

void SignalPool::satlum_selected(int h, int s, int l)
{
    if (muted > 0)
        return;
    if (present(colorpanel.owner, "colorpanel = 0") && colorpanel.hueSatLum)
        colorpanel.hueSatLum(h, s, l);
}

void SignalPool::toolPanelChanged()
{
    if (muted > 0)
        return;
    // The trace runs before the owner test, so it records signals that no receiver gets, but it
    // follows the mute test, so muted ones leave no record.
    note("toolPanelChanged()");
    if (present(canvas.owner, "canvas = 0") && canvas.toolPanelChanged)
        canvas.toolPanelChanged();
}

void SignalPool::showingChanged(int i, bool b)
{
    if (muted > 0)
        return;
    // The bool converts to int here, so showing layer 2 is traced as "showingChanged(2,1)".
    note("showingChanged(" + args(i, b) + ")");
    if (present(layerpanel.owner, "layerpanel = 0") && layerpanel.showing)
        layerpanel.showing(i, b);
}

void SignalPool::compositionChanged(int i, int m)
{
    if (muted > 0)
        return;
    note("compositionChanged(" + args(i, m) + ")");
    if (present(layerpanel.owner, "layerpanel = 0") && layerpanel.composition)
        layerpanel.composition(i, m);
}

void SignalPool::alphaChanged(int i, int a)
{
    if (muted > 0)
        return;
    note("alphaChanged(" + args(i, a) + ")");
    if (present(layerpanel.owner, "layerpanel = 0") && layerpanel.alpha)
        layerpanel.alpha(i, a);
}

void SignalPool::currentChanged(int i)
{
    if (muted > 0)
        return;
    note("currentChanged(" + args(i) + ")");
    // Two receivers, each tested on its own: a missing panel must not keep
    // the controller from following the new current layer.
    if (present(layerpanel.owner, "layerpanel = 0") && layerpanel.current)
        layerpanel.current(i);
    // This runs after the panel's function has returned, so the controller finds the panel already
    // told of the new layer.
    if (present(canvas.owner, "canvas = 0") && canvas.layerChanged)
        canvas.layerChanged(i);
}

void SignalPool::numOfLayersChanged(int n)
{
    if (muted > 0)
        return;
    note("numOfLayersChanged(" + args(n) + ")");
    if (present(layerpanel.owner, "layerpanel = 0") && layerpanel.count)
        layerpanel.count(n);
}

void SignalPool::colorpanel_selected(unsigned short p)
{
    if (muted > 0)
        return;
    // Color signals skip the trace hook, so a trace holds no sign of them.
    if (present(canvas.owner, "canvas = 0") && canvas.colorSelected)
        canvas.colorSelected(p);
}

void SignalPool::colorpanel_finished()
{
    if (muted > 0)
        return;
    if (present(canvas.owner, "canvas = 0") && canvas.colorFinished)
        canvas.colorFinished();
}

void SignalPool::colorpanel_showDialog(ZuColor c)
{
    if (muted > 0)
        return;
    if (present(canvas.owner, "canvas = 0") && canvas.showColorDialog)
        canvas.showColorDialog(c);
}

void SignalPool::paletteChanged()
{
    if (muted > 0)
        return;
    if (present(canvas.owner, "canvas = 0") && canvas.paletteChanged)
        canvas.paletteChanged();
}
