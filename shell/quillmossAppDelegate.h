#pragma once

#include <memory>

#include "shell/quillmossViewController.h"

// The application's start and end: builds the views, applies the loupe
// preference, and on the way out has the controller save the working state.
class quillmossAppDelegate {
public:
    quillmossAppDelegate(float width, float height);

    // Builds the views and loads the picture. The window then shows them.
    void applicationDidFinishLaunching(ZuPreviewTarget* preview, ZuDialogPresenter* dialogs);
    // Saves the working state; a second call (the window closing after a
    // termination signal, say) saves nothing more.
    void applicationWillTerminate();

    std::unique_ptr<quillmossViewController> viewController;

private:
    bool terminated = false;
};
