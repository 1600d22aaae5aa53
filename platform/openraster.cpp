/*
 * Packs a layered picture into an OpenRaster file, a zip archive built wholly in memory. The bytes
 * of the entries are made first, in archive order: the mimetype, stack.xml describing the layers,
 * a PNG for each layer, then a thumbnail and the merged picture. Only then does libzip write them
 * into a memory source, which is read back into *out. *out changes on success alone; a refusal
 * returns false, with a reason in *why when that is given. A separate function saves such bytes to
 * a folder.
 */
#include "platform/openraster.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <thread>
#include <memory>

#include <zip.h>

#include "platform/platformimage_qt.h"

#include "platform/filewrite.h"
#include "platform/imageservices.h"
#include "platform/platformtime.h"

namespace platform {

namespace {

constexpr const char* kMimetype = "image/openraster";

// Quality 80 is zlib's fastest level: the layers are mostly flat paper,
// which even that packs well, and the default level takes several times as
// long for a few percent less.
constexpr int kPngQuality = 80;

std::vector<uint8_t> png_of(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG", kPngQuality))
        return {};
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;


} // namespace

bool encodeOpenRaster(const OraPicture& picture, const PlatformImage& merged, std::vector<uint8_t>* out,
                      std::string* why)
{
    auto fail = [why](const std::string& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (merged.isNull() || !merged.impl())
        return fail("There is no picture to export.");

    // Every entry's bytes, kept until the archive is written.
    std::deque<std::vector<uint8_t>> bodies;
    struct Entry {
        std::string name;
        size_t body;
        bool stored;
    };
    std::vector<Entry> entries;
    auto add = [&](const std::string& name, std::vector<uint8_t> data, bool stored) {
        bodies.push_back(std::move(data));
        entries.push_back({name, bodies.size() - 1, stored});
    };
    // The format wants this entry first and uncompressed, so that a reader can tell the type from
    // the file's opening bytes.
    add("mimetype", std::vector<uint8_t>(kMimetype, kMimetype + std::strlen(kMimetype)), true);

    QByteArray xml;
    {
        QXmlStreamWriter w(&xml);
        w.setAutoFormatting(true);
        w.writeStartDocument();
        w.writeStartElement("image");
        w.writeNamespace(kOraOwnNamespace, "qm");
        w.writeAttribute("version", "0.0.5");
        w.writeAttribute("w", QString::number(picture.width));
        w.writeAttribute("h", QString::number(picture.height));
        w.writeStartElement("stack");
        // Top first; the files are numbered from the bottom.
        for (size_t k = picture.layers.size(); k-- > 0;) {
            // With three layers k runs 2, 1, 0, so data/layer2.png is listed first. The loop that
            // adds the PNGs must number them the same way.
            const OraLayer& L = picture.layers[k];
            w.writeStartElement("layer");
            w.writeAttribute("src", QString("data/layer%1.png").arg(k));
            w.writeAttribute("name", QString::fromStdString(L.name));
            w.writeAttribute("visibility", L.visible ? "visible" : "hidden");
            w.writeAttribute("opacity", QString::number(L.opacity, 'g', 6));
            w.writeAttribute("composite-op", QString::fromStdString(L.composite_op));
            w.writeAttribute("x", QString::number(L.x));
            w.writeAttribute("y", QString::number(L.y));
            for (const auto& [key, value] : L.own)
                w.writeAttribute(kOraOwnNamespace, QString::fromStdString(key), QString::fromStdString(value));
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndDocument();
    }
    add("stack.xml", std::vector<uint8_t>(xml.begin(), xml.end()), false);

    // The QImage below reads width x 4 bytes a row straight from rgba, so a wrong size must be
    // refused here: a 2 x 3 layer needs exactly 24 bytes.
    for (const OraLayer& L : picture.layers)
        if (L.width <= 0 || L.height <= 0 || L.rgba.size() != size_t(L.width) * size_t(L.height) * 4)
            return fail("A layer could not be turned into a PNG file.");
    // The layers are encoded side by side, a few at a time (one a core):
    // each PNG is one thread's work.
    const size_t at_once = std::max(1u, std::thread::hardware_concurrency());
    // With four cores, ten layers go in batches of 4, 4 and 2. hardware_concurrency may say 0, and
    // the minimum of one keeps first moving.
    for (size_t first = 0; first < picture.layers.size(); first += at_once) {
        std::vector<std::future<std::vector<uint8_t>>> pngs;
        for (size_t k = first; k < std::min(first + at_once, picture.layers.size()); ++k) {
            const OraLayer& L = picture.layers[k];
            pngs.push_back(std::async(std::launch::async, [&L] {
                // QImage wraps the layer's memory without a copy, so picture must stay unchanged
                // until the batch is done.
                return png_of(QImage(L.rgba.data(), L.width, L.height, L.width * 4, QImage::Format_RGBA8888));
            }));
        }
        // Collected in layer order, whichever thread ends first. On the early return the remaining
        // futures wait for their threads when destroyed, so none still reads picture afterwards.
        for (size_t j = 0; j < pngs.size(); ++j) {
            std::vector<uint8_t> png = pngs[j].get();
            if (png.empty())
                return fail("A layer could not be turned into a PNG file.");
            // PNG is compressed already: deflating it again costs time for nothing.
            add("data/layer" + std::to_string(first + j) + ".png", std::move(png), true);
        }
    }

    const QImage& whole = merged.impl()->image;
    QImage thumb = whole;
    // Only larger pictures are scaled, keeping their shape: 1000 x 500 gives 256 x 128.
    if (whole.width() > 256 || whole.height() > 256)
        thumb = whole.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    std::vector<uint8_t> thumb_png = png_of(thumb);
    // The same bytes as the picture's own PNG export.
    std::vector<uint8_t> merged_png = merged.pngData();
    if (thumb_png.empty() || merged_png.empty())
        return fail("The picture could not be turned into a PNG file.");
    add("Thumbnails/thumbnail.png", std::move(thumb_png), true);
    add("mergedimage.png", std::move(merged_png), true);

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target)
        return fail("There is not enough memory to export the picture.");
    // Survives the archive's closing, which is where the bytes are made.
    zip_source_keep(target);
    // One reference goes to the archive, which gives it up on closing; this one keeps the buffer
    // readable afterwards.
    std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> target_owner(target, zip_source_free);
    ZipHandle archive(zip_open_from_source(target, ZIP_TRUNCATE, &error));
    zip_error_fini(&error);
    if (!archive)
        return fail("The exported file could not be made.");
    for (const Entry& e : entries) {
        const std::vector<uint8_t>& body = bodies[e.body];
        // The last 0 leaves ownership here, and libzip reads the body only at zip_close, so bodies
        // must outlive the archive.
        zip_source_t* s = zip_source_buffer(archive.get(), body.data(), body.size(), 0);
        if (!s)
            return fail("The exported file could not be made.");
        const zip_int64_t index = zip_file_add(archive.get(), e.name.c_str(), s, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A source belongs to the archive only once zip_file_add succeeds.
            zip_source_free(s);
            return fail("The exported file could not be made.");
        }
        if (zip_set_file_compression(archive.get(), zip_uint64_t(index), e.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     0) != 0)
            return fail("The exported file could not be made.");
    }
    // The entries are read, compressed and written here. After a failure the archive still exists
    // and ZipCloser discards it; after success it is already freed, hence the release() below.
    if (zip_close(archive.get()) != 0)
        return fail("The exported file could not be made.");
    archive.release();

    zip_stat_t st;
    if (zip_source_stat(target, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(target) != 0)
        return fail("The exported file could not be made.");
    std::vector<uint8_t> bytes(size_t(st.size));
    const zip_int64_t got = zip_source_read(target, bytes.data(), bytes.size());
    zip_source_close(target);
    // A short read counts as a failure, so *out never gets a cut-off archive.
    if (got != zip_int64_t(bytes.size()))
        return fail("The exported file could not be made.");
    *out = std::move(bytes);
    return true;
}

// data is saved as given, so it must already be a finished archive, as encodeOpenRaster makes it.
ExportResult exportOpenRasterToPicturesFolder(const std::vector<uint8_t>& data, const std::string& folder)
{
    return exportFileToFolder(data, folder, "ora");
}

} // namespace platform
