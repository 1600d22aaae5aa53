#pragma once

#include <memory>
#include <string>

#include "shell/quillmossViewController.h"

// The application's start and end: builds the views, applies the loupe
// preference, and on the way out has the controller save the working state.
class quillmossAppDelegate {
public:
    quillmossAppDelegate(float width, float height);

    // Builds the views and loads the picture. The window then shows them.
    void applicationDidFinishLaunching(ZuPreviewTarget* preview, ZuDialogPresenter* dialogs);
    // Saves the working state; a second call (the window closing after a
    // termination signal, say) saves nothing more. Nobody can answer here, so
    // a state that cannot be saved goes to a recovery file instead, which
    // the next start offers.
    void applicationWillTerminate();
    // For a window that can still ask: true when the working state was
    // saved (and the program may end); otherwise why() says why not.
    bool saveBeforeClosing();
    std::string why() const;
    // The user chose to end without saving: nothing is saved on the way out.
    void quitWithoutSaving() { terminated = true; }
    // Where applicationWillTerminate kept the picture; empty when it did not.
    std::string recovery_path;

    std::unique_ptr<quillmossViewController> viewController;

private:
    bool terminated = false;
};
