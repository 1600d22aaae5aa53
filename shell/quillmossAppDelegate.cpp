/*
 * Carries the program from launch to exit through the view controller, which is made at once but
 * gets its views only at launch. The two ways out share the terminated flag, so whichever finishes
 * first keeps the other from saving again. A failed saveBeforeClosing leaves the flag clear, so
 * closing can be tried again or end in a recovery file.
 */
#include "shell/quillmossAppDelegate.h"

#include "controller/canvascontroller.h"
#include "controller/zuview.h"
#include "platform/platformlog.h"
#include "platform/userdefaults.h"
#include "shell/zutouchview.h"

quillmossAppDelegate::quillmossAppDelegate(float width, float height)
    : viewController(std::make_unique<quillmossViewController>(width, height))
{
}

void quillmossAppDelegate::applicationDidFinishLaunching(ZuPreviewTarget* preview, ZuDialogPresenter* dialogs)
{
    viewController->loadView(preview, dialogs);
    viewController->viewDidLoad();
    // The loupe is made by loadView, so the preference cannot be applied any earlier.
    viewController->setLoupeFollowsFinger(
        UserDefaults::standardUserDefaults()->boolForKey("loupe_follow_preference"));
    viewController->controller->reportStorageAtLaunch();
    platform::nslog("AppDelegate: application finish launching");
}

void quillmossAppDelegate::applicationWillTerminate()
{
    if (terminated || !viewController->view)
        return;
    // Set before the save, so a second call returns at once even if this save fails.
    terminated = true;
    CanvasController* controller = viewController->controller.get();
    if (controller->saveWorkingState(true))
        return;
    recovery_path = controller->saveRecovery();
    platform::nslog(recovery_path.empty() ? "AppDelegate: the picture could not be kept anywhere: " + controller->last_save_error
                                          : "AppDelegate: the working state could not be saved (" +
                                                controller->last_save_error + "); the picture was kept in " + recovery_path);
}

bool quillmossAppDelegate::saveBeforeClosing()
{
    if (terminated)
        return true;
    // Without a view there is no picture to lose, so closing may go ahead.
    if (!viewController->view)
        return terminated = true;
    if (!viewController->controller->saveWorkingState(true))
        return false;
    return terminated = true;
}

std::string quillmossAppDelegate::why() const
{
    // Before launch there is no controller, and the reason is empty.
    return viewController->controller ? viewController->controller->last_save_error : std::string();
}
