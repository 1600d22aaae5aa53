#include "shell/quillmossViewController.h"

#include "controller/canvascontroller.h"
#include "platform/platformlog.h"
#include "shell/zuloupe.h"
#include "shell/zutouchview.h"
#include "shell/zuview.h"

quillmossViewController::quillmossViewController(float width, float height) : frame_w(width), frame_h(height) {}

quillmossViewController::~quillmossViewController() = default;

void quillmossViewController::loadView(ZuPreviewTarget* preview, ZuDialogPresenter* dialogs)
{
    platform::nslog("ZuView initializing");
    view = std::make_unique<ZuView>(static_cast<int>(frame_w), static_cast<int>(frame_h));
    view->setup();
    touchview = std::make_unique<ZuTouchView>();
    loupe = std::make_unique<ZuLoupe>(20, 20);
    adapter.canvas = view->canvas.get();
    touchview->setup(frame_w, frame_h, &adapter, preview, dialogs);
    loupe->setup(view.get());
    view->canvas->loupe = loupe.get();
    platform::nslog("ZuView initialized");
}

void quillmossViewController::viewDidLoad()
{
    view->setupCanvas();
}

bool quillmossViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    return orientation == 1;
}

void quillmossViewController::setLoupeFollowsFinger(bool follow)
{
    loupe->setFollow_finger(follow);
}
