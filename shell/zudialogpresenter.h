#pragma once

// The dialogs a double tap opens. The touch view only needs to know whether
// one covers the canvas and to ask for one to appear.
class ZuDialogPresenter {
public:
    virtual ~ZuDialogPresenter() = default;

    virtual bool penDialogVisible() const = 0;
    virtual bool layerDialogVisible() const = 0;
    // Shows the pen settings with its rows reloaded.
    virtual void showPenDialog() = 0;
    // Shows the layer settings at the layer list.
    virtual void showLayerDialog() = 0;
    // The "File Management" alert.
    virtual void showFileAlert() = 0;
    // The gesture guide covers the whole canvas while it shows.
    virtual bool guideVisible() const { return false; }
};
