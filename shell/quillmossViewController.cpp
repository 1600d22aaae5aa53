/*
 * Makes the canvas view, controller, touch view and loupe, owns them, and links them through plain
 * pointers. loadView has to come first, since viewDidLoad and setLoupeFollowsFinger use the
 * objects it makes without checking for them.
 */
#include "shell/quillmossViewController.h"

#include "controller/canvascontroller.h"
#include "controller/zuloupe.h"
#include "controller/zuview.h"
#include "platform/platformlog.h"
#include "shell/zutouchview.h"

quillmossViewController::quillmossViewController(float width, float height) : frame_w(width), frame_h(height) {}

// Defined here because unique_ptr needs the complete types to delete them, and the header only
// declares their names.
quillmossViewController::~quillmossViewController() = default;

void quillmossViewController::loadView(ZuPreviewTarget* preview, ZuDialogPresenter* dialogs)
{
    platform::nslog("ZuView initializing");
    view = std::make_unique<ZuView>(static_cast<int>(frame_w), static_cast<int>(frame_h));
    view->resetOverlays();
    controller = std::make_unique<CanvasController>(view.get());
    touchview = std::make_unique<ZuTouchView>();
    loupe = std::make_unique<ZuLoupe>(20, 20);
    touchview->setup(frame_w, frame_h, controller.get(), preview, dialogs);
    loupe->setup(view.get());
    controller->loupe = loupe.get();
    // The callback holds a bare pointer, so it may run only while this touch view exists.
    controller->tools_long_pressed = [tv = touchview.get()] { tv->openPenSettings(); };
    platform::nslog("ZuView initialized");
}

void quillmossViewController::viewDidLoad()
{
    controller->setupPainter();
    view->setNeedsDisplay();
}

bool quillmossViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    // Code 1 gives true; any other code, such as 3, gives false.
    return orientation == 1;
}

void quillmossViewController::setLoupeFollowsFinger(bool follow)
{
    loupe->setFollow_finger(follow);
}
