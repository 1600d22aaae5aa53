#pragma once

#include <QImage>
#include <QWidget>

#include "shell/zupreviewtarget.h"

class QVariantAnimation;
class ZuView;

// Shows the canvas view: the rectangles the controller marked, converted
// from the 16-bit screen buffer, and the overlays the controller set (the
// information line, the large button label, the layer panel picture once,
// the copy frame). While two fingers move it shows the preview transform.
class ZuCanvasWidget : public QWidget, public ZuPreviewTarget {
public:
    explicit ZuCanvasWidget(QWidget* parent = nullptr);
    ~ZuCanvasWidget() override;

    // Until a view is attached (while the picture loads) the launch image
    // is shown, if there is one.
    void setLaunchImage(const QImage& image);
    void attach(ZuView* view);
    // Turns the view's redraw requests into widget updates.
    void sync();

    void setCanvasTransform(const ZuAffine& t, double duration) override;
    ZuAffine shownTransform() const { return shown; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void paintBuffer(QPainter& p, const QRect& r);
    void paintOverlays(QPainter& p);

    ZuView* view = nullptr;
    QImage launch_image;
    ZuAffine shown;
    ZuAffine from, to;
    QVariantAnimation* animation;
};
