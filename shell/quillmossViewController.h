#pragma once

#include <memory>

class CanvasController;
class ZuView;
class ZuTouchView;
class ZuLoupe;
class ZuPreviewTarget;
class ZuDialogPresenter;

// Builds the three views of the screen, bottom to top: the canvas view, the
// touch view over it and the loupe on top, makes the controller that draws
// into the canvas view and the loupe, and ties them together. The Qt window shows what these hold.
class quillmossViewController {
public:
    // width and height: the area the application may use, in pixels.
    quillmossViewController(float width, float height);
    ~quillmossViewController();
    quillmossViewController(const quillmossViewController&) = delete;
    quillmossViewController& operator=(const quillmossViewController&) = delete;

    // Creates the views. The preview and the dialogs are the window's.
    void loadView(ZuPreviewTarget* preview, ZuDialogPresenter* dialogs);
    // Sets up the painter: restores the working state or starts a new
    // picture, and composes the first screen.
    void viewDidLoad();
    // Only the upright portrait orientation (code 1): the interface never rotates.
    static bool shouldAutorotateToInterfaceOrientation(int orientation);
    void setLoupeFollowsFinger(bool follow);

    std::unique_ptr<ZuView> view;
    // Made after the view it draws into and gone before it.
    std::unique_ptr<CanvasController> controller;
    std::unique_ptr<ZuTouchView> touchview;
    std::unique_ptr<ZuLoupe> loupe;

private:
    float frame_w, frame_h;
};
