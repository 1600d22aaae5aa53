#include <cstddef>

#include "core/zucolor.h"
#include "panels/toolpanel.h"
#include "platform/resourceimage.h"

// The fallback artwork: the layout of the panel image without icons or
// labels, enough to keep every button findable and every lit state visible.

namespace {

class Canvas {
public:
    explicit Canvas(ResourceImage& image) : img(image) {}

    void fill(int x, int y, int w, int h, const ZuColor& c)
    {
        for (int row = y; row < y + h; ++row) {
            if (row < 0 || row >= img.height)
                continue;
            for (int col = x; col < x + w; ++col) {
                if (col < 0 || col >= img.width)
                    continue;
                uint8_t* p = img.rgb.data() + (size_t(row) * size_t(img.width) + size_t(col)) * 3;
                p[0] = c.red;
                p[1] = c.green;
                p[2] = c.blue;
            }
        }
    }

    // Two pixels thick, so that no side disappears when the panel is scaled
    // down by dropping columns.
    void frame(int x, int y, int w, int h, const ZuColor& c)
    {
        fill(x, y, w, 2, c);
        fill(x, y + h - 2, w, 2, c);
        fill(x, y, 2, h, c);
        fill(x + w - 2, y, 2, h, c);
    }

private:
    ResourceImage& img;
};

} // namespace

ResourceImage ToolPanel::plainImage()
{
    ResourceImage image;
    image.width = kDesignWidth;
    image.height = kDesignHeight;
    image.rgb.assign(size_t(kDesignWidth) * kDesignHeight * 3, 0);

    const ZuColor background(72, 84, 98);
    const ZuColor face(226, 222, 210);
    const ZuColor edge(36, 42, 52);

    Canvas canvas(image);
    canvas.fill(0, 0, kDesignWidth, kDesignHeight, background);
    // Button i's face sits at its cell moved up by the rows above the artwork.
    for (int i = 1; i <= 9; ++i) {
        const int x = 1 + 48 * (i - 1);
        canvas.fill(x, 32 - kImageTop, 44, 24, face);
        canvas.frame(x, 32 - kImageTop, 44, 24, edge);
    }
    // Around the pen preview, and the line that starts the layer column.
    canvas.frame(430, 30 - kImageTop - 2, 31, 32, face);
    canvas.fill(459, 0, 2, kDesignHeight, face);
    return image;
}
