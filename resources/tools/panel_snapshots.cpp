// Writes pictures of the composed tool panel, as the canvas shows it, at
// 480 and 320 pixels wide: docs/toolpanel-480.png and docs/toolpanel-320.png.
// Usage: panel_snapshots [OUTPUT_FOLDER [MAGNIFICATION]]   (default: docs, 1)

#include <cstdio>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include "core/constants.h"
#include "core/zupen.h"
#include "panels/toolpanel.h"

namespace {

QImage compose(int screen_width)
{
    ToolPanel panel(screen_width);
    // A plausible moment: pencil selected, three layers of which two are
    // visible, the first one current, a medium black pen.
    ZuPen pen(ZuColor(0, 0, 0), 9);
    pen.brush_method = kPencilMethod;
    pen.density = 128;
    pen.antialias = true;
    panel.setPen(pen);
    panel.setShowLayer(0, true);
    panel.setShowLayer(2, true);
    panel.setActive(ToolPanel::kPencilCell, true);
    panel.setActive(ToolPanel::kLayerIndicator + 0, true);

    const uint16_t* pixels = panel.infoImage();
    QImage image(panel.width, panel.height, QImage::Format_RGB555);
    for (int y = 0; y < panel.height; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(image.scanLine(y));
        for (int x = 0; x < panel.width; ++x)
            row[x] = uint16_t(pixels[y * panel.width + x] >> 1);
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));
    const int magnify = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1;

    for (int w : {480, 320}) {
        QImage image = compose(w);
        if (magnify > 1)
            image = image.scaled(image.size() * magnify, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const QString path = out.filePath(QStringLiteral("toolpanel-%1.png").arg(w));
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "panel_snapshots: cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("wrote %s\n", qPrintable(path));
    }
    return 0;
}
