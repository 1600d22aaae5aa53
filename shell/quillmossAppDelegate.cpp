#include "shell/quillmossAppDelegate.h"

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
    viewController->setLoupeFollowsFinger(
        UserDefaults::standardUserDefaults()->boolForKey("loupe_follow_preference"));
    platform::nslog("AppDelegate: application finish launching");
}

void quillmossAppDelegate::applicationWillTerminate()
{
    if (terminated || !viewController->touchview)
        return;
    terminated = true;
    viewController->touchview->applicationWillTerminate();
}
