#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/zupreviewtarget.h"

class PlatformImage;
class QVariantAnimation;
class ZuView;
struct ZuPointF;
struct ZuRectF;

// Shows the canvas view: the rectangles the controller marked, composed by
// the view a band at a time at paint time, and the overlays the controller set (the
// information line, the large button label, the layer panel picture once,
// the copy frame). While two fingers move it shows the preview transform.
// The layer panel picture is handed over once but stays on screen until the
// controller redraws its area, as a retained view surface would keep it: a
// repaint the window system asks for (a dialog closing over it) keeps it.
class ZuCanvasWidget : public QWidget, public ZuPreviewTarget {
public:
    explicit ZuCanvasWidget(QWidget* parent = nullptr);
    ~ZuCanvasWidget() override;

    // Until a view is attached (while the picture loads) the launch image
    // is shown, if there is one. It is kept as the file's bytes and decoded
    // once, by the first paint that needs it, into 16-bit pixels that the
    // next paints draw (a file larger than those is decoded at once and not
    // kept). Everything goes as the view is attached.
    void setLaunchImage(const QByteArray& encoded);
    // Lets go of the decoded launch image where the file's bytes are kept:
    // a paint before the picture shows decodes it again.
    void dropLaunchPixels();
    void attach(ZuView* view);
    // Turns the view's redraw requests into widget updates; true when it
    // asked for a repaint.
    bool sync();

    void setCanvasTransform(const ZuAffine& t, double duration) override;
    ZuAffine shownTransform() const { return shown; }

    // Where the overlays' words stand on their plates (null rectangles for
    // none), in view pixels: what the last paint drew.
    struct Plates {
        QRect info, label, notice;
        QString info_text, label_text, notice_text;
    };
    const Plates& shownPlates() const { return shown_plates; }

    // Called once, from the event loop just after the first paint that
    // showed the picture (not the launch image) has reached the window.
    std::function<void()> onFirstFrame;

    // The --stats line on its plate in a top or bottom corner, over
    // everything and never in the picture; an empty text takes it away.
    void setStatsText(const QString& text, bool atTop);
    // Where the stats plate stands now (null when there is none).
    QRect statsPlate() const { return stats_plate; }
    // Told at the end of every paint whether it painted the stats plate
    // alone (its own refresh); nothing is told while unset.
    void setPainted(std::function<void(bool statsOnly)> painted);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void paintCanvas(QPainter& p, QPaintEvent* e);
    void paintBuffer(QPainter& p, const QRect& r);
    // The view under the two fingers' transform, which p holds.
    void paintPreview(QPainter& p, const QRect& area);
    void paintLaunchImage(QPainter& p);
    // clip: the region being painted; null for all of it.
    void paintOverlays(QPainter& p, const QRegion* clip);
    void noteFirstFrame();
    // The plates for the view's words as they stand now; measured again only
    // when the words or their places changed (it runs after every input).
    const Plates& plates();
    // Asks for a repaint of the plates that changed since the last paint;
    // true when one did.
    bool updatePlates();
    void keepLayerPanel(const PlatformImage& img, ZuPointF at);
    // The controller's redraws wipe what they cover.
    void forgetLayerPanel(const std::vector<ZuRectF>& rects, bool whole);
    void forgetLayerPanel(const QRegion& wiped);

    ZuView* view = nullptr;
    bool first_frame_shown = false;
    QByteArray launch_encoded;
    QImage launch_image;
    // The rows being composed for the screen, reused by every paint: the
    // view is shown a band at a time, never as one screen-sized copy.
    QImage strip;
    // What the two-finger preview shows, kept only while it is shown.
    std::vector<uint16_t> preview;
    // The layer panel pictures handed over and where each still shows:
    // panel-sized pictures, never a view-sized layer.
    struct LayerPanelPiece {
        QImage image;
        QPointF at;
        QRegion left;
    };
    std::vector<LayerPanelPiece> layer_panel;
    ZuAffine shown;
    ZuAffine from, to;
    Plates shown_plates;
    // What the plates were last measured from.
    struct PlateSource {
        std::optional<std::string> info, label, notice;
        float info_x = 0, info_y = 0, notice_bottom = 0;
        int width = 0, height = 0;
        bool operator==(const PlateSource&) const = default;
    };
    std::optional<PlateSource> measured_from;
    Plates measured;
    QVariantAnimation* animation;
    QString stats_text;
    QRect stats_plate;
    // What the stats plate's refreshes repaint: where it stands and stood.
    QRect stats_area;
    std::function<void(bool)> painted;
};
