#include "platform/resourceimage.h"

#include <cstring>

#include <QImage>
#include <QString>

// The panel images are compiled into qm_platform (resources/CMakeLists.txt);
// their registration travels with the library as an object file, so every
// program that links it finds them without further setup.

std::optional<ResourceImage> loadResourceImage(const std::string& name)
{
    // Only the resource tree is searched: a name never reaches the file system.
    QImage image(QStringLiteral(":/") + QString::fromStdString(name));
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    image = image.convertToFormat(QImage::Format_RGB888);
    if (image.isNull())
        return std::nullopt;

    ResourceImage out;
    out.width = image.width();
    out.height = image.height();
    const size_t row = size_t(out.width) * 3;
    out.rgb.resize(row * size_t(out.height));
    // QImage pads its rows to 32 bits; the callers expect them packed.
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.rgb.data() + row * size_t(y), image.constScanLine(y), row);
    return out;
}
