#pragma once

#include <functional>
#include <string>

#include "core/zucolor.h"

// The hub through which the layer stack and the color panel report changes.
// Each signal goes to one receiver slot; a receiver fills its slot with what it
// answers, so the hub itself knows no receiver type and sits below all of them.
// A slot whose owner is not registered yet costs the signal, with a one-line
// notice on standard output. Receivers register from their own constructors
// and clear their slot when they go away.
class SignalPool {
public:
    SignalPool() = delete;

    // The layer panel's rows.
    struct LayerRows {
        const void* owner = nullptr;
        std::function<void(int, bool)> showing;
        std::function<void(int, int)> composition;
        std::function<void(int, int)> alpha;
        std::function<void(int)> count;
        std::function<void(int)> current;
    };
    // The color panel's hue line and saturation/luminance square.
    struct ColorPicker {
        const void* owner = nullptr;
        std::function<void(unsigned)> hue;
        std::function<void(int, int, int)> hueSatLum;
    };
    // The canvas controller.
    struct Canvas {
        const void* owner = nullptr;
        std::function<void()> toolPanelChanged;
        std::function<void(unsigned short)> colorSelected;
        std::function<void()> colorFinished;
        std::function<void(ZuColor)> showColorDialog;
        std::function<void()> paletteChanged;
        std::function<void(int)> layerChanged;
    };

    static LayerRows layerpanel;
    static ColorPicker colorpanel;
    static Canvas canvas;

    // Test hook: when set, each layer signal reports its name and arguments
    // here, e.g. "alphaChanged(2,40)", before it reaches its receiver.
    static std::function<void(const std::string&)> trace;
    static thread_local int muted;

    // While one lives, the signals of this thread reach nobody: a stack that
    // is drawn away from the screen (a time-lapse, on its own thread) must
    // not move the panels of the one on screen.
    struct Mute {
        Mute() { ++muted; }
        ~Mute() { --muted; }
        Mute(const Mute&) = delete;
        Mute& operator=(const Mute&) = delete;
    };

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
