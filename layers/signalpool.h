#pragma once

#include <functional>
#include <string>

#include "core/zucolor.h"

class LayerPanel;
class ColorPanel;
class CanvasController;
class LayeredPainter;

// The hub through which the layer stack and the color panel report changes.
// Each signal calls one fixed receiver directly; a receiver that is not
// registered yet costs the signal, with a one-line notice on standard output.
// Receivers register from their own constructors and are never unregistered.
class SignalPool {
public:
    SignalPool() = delete;

    static LayerPanel* layerpanel;
    static ColorPanel* colorpanel;
    static CanvasController* canvas;
    // Registered for whoever needs the stack; no signal goes to it.
    static LayeredPainter* layeredpainter;

    // Test hook: when set, each layer signal reports its name and arguments
    // here, e.g. "alphaChanged(2,40)", before it reaches its receiver.
    static std::function<void(const std::string&)> trace;

    // To the color panel
    static void hueChanged(unsigned h);
    static void satlum_selected(int h, int s, int l);

    // To the canvas controller
    static void toolPanelChanged();
    static void colorpanel_selected(unsigned short p);
    static void colorpanel_finished();
    static void colorpanel_showDialog(ZuColor c);
    static void paletteChanged();

    // To the layer panel
    static void showingChanged(int i, bool b);
    static void compositionChanged(int i, int m);
    static void alphaChanged(int i, int a);
    static void numOfLayersChanged(int n);

    // To the layer panel, then the canvas controller
    static void currentChanged(int i);
};
