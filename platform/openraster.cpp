#include "platform/openraster.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <set>

#include <zip.h>

#include "platform/platformimage_qt.h"

#include "platform/filewrite.h"
#include "platform/imageservices.h"
#include "platform/platformtime.h"

namespace platform {

namespace {

constexpr const char* kMimetype = "image/openraster";

std::vector<uint8_t> png_of(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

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
    add("mimetype", std::vector<uint8_t>(kMimetype, kMimetype + std::strlen(kMimetype)), true);

    QByteArray xml;
    {
        QXmlStreamWriter w(&xml);
        w.setAutoFormatting(true);
        w.writeStartDocument();
        w.writeStartElement("image");
        w.writeNamespace(kOraOwnNamespace, "qm");
        w.writeAttribute("version", "0.0.6");
        w.writeAttribute("w", QString::number(picture.width));
        w.writeAttribute("h", QString::number(picture.height));
        w.writeStartElement("stack");
        // Top first; the files are numbered from the bottom.
        for (size_t k = picture.layers.size(); k-- > 0;) {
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

    for (size_t k = 0; k < picture.layers.size(); ++k) {
        const OraLayer& L = picture.layers[k];
        if (L.width <= 0 || L.height <= 0 || L.rgba.size() != size_t(L.width) * size_t(L.height) * 4)
            return fail("A layer could not be turned into a PNG file.");
        const QImage image(L.rgba.data(), L.width, L.height, L.width * 4, QImage::Format_RGBA8888);
        std::vector<uint8_t> png = png_of(image);
        if (png.empty())
            return fail("A layer could not be turned into a PNG file.");
        // PNG is compressed already: deflating it again costs time for nothing.
        add("data/layer" + std::to_string(k) + ".png", std::move(png), true);
    }

    const QImage& whole = merged.impl()->image;
    QImage thumb = whole;
    if (whole.width() > 256 || whole.height() > 256)
        thumb = whole.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    std::vector<uint8_t> thumb_png = png_of(thumb);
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
    std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> target_owner(target, zip_source_free);
    ZipHandle archive(zip_open_from_source(target, ZIP_TRUNCATE, &error));
    zip_error_fini(&error);
    if (!archive)
        return fail("The exported file could not be made.");
    for (const Entry& e : entries) {
        const std::vector<uint8_t>& body = bodies[e.body];
        zip_source_t* s = zip_source_buffer(archive.get(), body.data(), body.size(), 0);
        if (!s)
            return fail("The exported file could not be made.");
        const zip_int64_t index = zip_file_add(archive.get(), e.name.c_str(), s, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(s);
            return fail("The exported file could not be made.");
        }
        if (zip_set_file_compression(archive.get(), zip_uint64_t(index), e.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     0) != 0)
            return fail("The exported file could not be made.");
    }
    if (zip_close(archive.get()) != 0)
        return fail("The exported file could not be made.");
    archive.release();

    zip_stat_t st;
    if (zip_source_stat(target, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(target) != 0)
        return fail("The exported file could not be made.");
    std::vector<uint8_t> bytes(size_t(st.size));
    const zip_int64_t got = zip_source_read(target, bytes.data(), bytes.size());
    zip_source_close(target);
    if (got != zip_int64_t(bytes.size()))
        return fail("The exported file could not be made.");
    *out = std::move(bytes);
    return true;
}

namespace {

// A name that would leave the folder the archive is unpacked into.
bool escapes(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\\') != std::string::npos)
        return true;
    if (name.size() >= 2 && name[1] == ':')
        return true;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

class Reader {
public:
    Reader(zip_t* archive, const OraLimits& limits) : z(archive), lim(limits) {}

    OraReadResult run(OraPicture* out);

private:
    zip_t* z;
    const OraLimits& lim;
    uint64_t inflated_total = 0;
    std::string error;

    bool refuse(const std::string& why)
    {
        error = why;
        return false;
    }
    // The entry's bytes, refused once they pass limit: its stated size is
    // checked first, then what really comes out while inflating.
    bool entry(zip_uint64_t index, uint64_t limit, std::vector<uint8_t>* data);
    bool read_stack(const std::vector<uint8_t>& xml, OraPicture* pic, std::vector<std::string>* sources);
    bool read_layer(const std::string& src, OraLayer* layer, uint64_t* raster_bytes, int pw, int ph);
};

bool Reader::entry(zip_uint64_t index, uint64_t limit, std::vector<uint8_t>* data)
{
    const std::string name = zip_get_name(z, index, ZIP_FL_ENC_RAW);
    zip_stat_t st;
    if (zip_stat_index(z, index, 0, &st) != 0)
        return refuse("The file is damaged: the entry \"" + name + "\" cannot be read.");
    if ((st.valid & ZIP_STAT_SIZE) && st.size > limit)
        return refuse("The file is refused: the entry \"" + name + "\" would unpack to more than a picture can hold.");
    std::unique_ptr<zip_file_t, FileCloser> f(zip_fopen_index(z, index, 0));
    if (!f)
        return refuse("The file is damaged: the entry \"" + name + "\" cannot be read.");
    data->clear();
    // Grown as bytes really come: a stated size is not to be trusted.
    data->reserve(size_t(std::min<uint64_t>(limit, (st.valid & ZIP_STAT_SIZE) ? st.size : 0)));
    uint8_t chunk[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(f.get(), chunk, sizeof chunk);
        if (n < 0)
            return refuse("The file is damaged: the entry \"" + name + "\" cannot be read.");
        if (n == 0)
            break;
        if (data->size() + uint64_t(n) > limit)
            return refuse("The file is refused: the entry \"" + name +
                          "\" unpacks to more than a picture can hold.");
        inflated_total += uint64_t(n);
        if (inflated_total > lim.max_raster_bytes * 2)
            return refuse("The file is refused: it unpacks to more than a picture can hold.");
        data->insert(data->end(), chunk, chunk + n);
    }
    return true;
}

bool Reader::read_stack(const std::vector<uint8_t>& xml, OraPicture* pic, std::vector<std::string>* sources)
{
    QXmlStreamReader r(QByteArray(reinterpret_cast<const char*>(xml.data()), qsizetype(xml.size())));
    bool seen_image = false;
    int depth_in_image = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QXmlStreamAttributes a = r.attributes();
            if (!seen_image) {
                if (r.name() != u"image")
                    return refuse("The file is damaged: its stack.xml does not describe an image.");
                seen_image = true;
                bool okw = false, okh = false;
                const qlonglong w = a.value("w").toLongLong(&okw);
                const qlonglong h = a.value("h").toLongLong(&okh);
                if (!okw || !okh || w < 1 || h < 1 || w > lim.max_side || h > lim.max_side)
                    return refuse("The file is refused: its picture size is missing or beyond " +
                                  std::to_string(lim.max_side) + " pixels a side.");
                pic->width = int(w);
                pic->height = int(h);
            } else if (r.name() == u"layer") {
                if (int64_t(sources->size()) >= lim.max_layers)
                    return refuse("The file has more than " + std::to_string(lim.max_layers) +
                                  " layers, more than a picture can hold; it was not opened.");
                OraLayer L;
                const std::string src = a.value("src").toString().toStdString();
                if (src.empty())
                    return refuse("The file is damaged: a layer in its stack.xml names no image.");
                L.name = a.value("name").toString().toStdString();
                L.visible = a.value("visibility") != u"hidden";
                if (a.hasAttribute("opacity")) {
                    bool ok = false;
                    const double o = a.value("opacity").toDouble(&ok);
                    L.opacity = ok ? std::clamp(o, 0.0, 1.0) : 1.0;
                }
                if (a.hasAttribute("composite-op"))
                    L.composite_op = a.value("composite-op").toString().toStdString();
                bool okx = true, oky = true;
                const qlonglong x = a.hasAttribute("x") ? a.value("x").toLongLong(&okx) : 0;
                const qlonglong y = a.hasAttribute("y") ? a.value("y").toLongLong(&oky) : 0;
                if (!okx || !oky || x < -lim.max_side || y < -lim.max_side || x > lim.max_side || y > lim.max_side)
                    return refuse("The file is damaged: a layer in its stack.xml has a bad position.");
                L.x = int(x);
                L.y = int(y);
                for (const QXmlStreamAttribute& at : a)
                    if (at.namespaceUri() == QLatin1String(kOraOwnNamespace))
                        L.own[at.name().toString().toStdString()] = at.value().toString().toStdString();
                pic->layers.push_back(std::move(L));
                sources->push_back(src);
            }
            ++depth_in_image;
        } else if (r.isEndElement()) {
            --depth_in_image;
        }
    }
    if (r.hasError())
        return refuse("The file is damaged: its stack.xml is not well-formed (" + r.errorString().toStdString() +
                      ").");
    if (!seen_image)
        return refuse("The file is damaged: its stack.xml does not describe an image.");
    if (pic->layers.empty())
        return refuse("The file holds no layers.");
    // stack.xml lists the top first.
    std::reverse(pic->layers.begin(), pic->layers.end());
    std::reverse(sources->begin(), sources->end());
    return true;
}

bool Reader::read_layer(const std::string& src, OraLayer* layer, uint64_t* raster_bytes, int pw, int ph)
{
    const zip_int64_t index = zip_name_locate(z, src.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0)
        return refuse("The file is damaged: its stack.xml names \"" + src + "\", which is not in it.");
    // A 16-bit RGBA PNG of the picture's size stored without compression, and
    // room for its chunks: no honest layer inflates to more.
    const uint64_t limit = std::min<uint64_t>(lim.max_raster_bytes * 2,
                                              (uint64_t(pw) * 8 + 1) * uint64_t(ph) + (uint64_t(1) << 20));
    std::vector<uint8_t> png;
    if (!entry(zip_uint64_t(index), limit, &png))
        return false;
    // The size from the header, before anything is decoded.
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (png.size() < 24 || std::memcmp(png.data(), kSignature, 8) != 0 || std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return refuse("The file is damaged: \"" + src + "\" is not a PNG image.");
    auto be32 = [&](size_t at) {
        return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | uint32_t(png[at + 3]);
    };
    const uint32_t w = be32(16), h = be32(20);
    if (w < 1 || h < 1 || w > uint32_t(lim.max_side) || h > uint32_t(lim.max_side))
        return refuse("The file is refused: \"" + src + "\" is " + std::to_string(w) + " x " + std::to_string(h) +
                      " pixels, beyond " + std::to_string(lim.max_side) + " a side.");
    const uint64_t bytes = uint64_t(w) * h * 4;
    if (*raster_bytes + bytes > lim.max_raster_bytes)
        return refuse("The file is refused: its layers are larger than a picture can hold.");
    *raster_bytes += bytes;

    QByteArray data(reinterpret_cast<const char*>(png.data()), qsizetype(png.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    const int needed_mb = int(std::min<uint64_t>(bytes * 2 / (1 << 20) + 1, INT32_MAX));
    if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < needed_mb)
        QImageReader::setAllocationLimit(needed_mb);
    QImage image = reader.read();
    if (image.isNull() || uint32_t(image.width()) != w || uint32_t(image.height()) != h)
        return refuse("The file is damaged: \"" + src + "\" cannot be decoded.");
    image = image.convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull())
        return refuse("There is not enough memory to open the file.");
    layer->width = int(w);
    layer->height = int(h);
    layer->rgba.resize(size_t(bytes));
    for (int row = 0; row < int(h); ++row)
        std::memcpy(layer->rgba.data() + size_t(row) * w * 4, image.constScanLine(row), size_t(w) * 4);
    return true;
}

OraReadResult Reader::run(OraPicture* out)
{
    OraReadResult result;
    auto failed = [&] {
        result.error = error;
        return result;
    };
    const zip_int64_t count = zip_get_num_entries(z, 0);
    if (count <= 0) {
        error = "The file is not an OpenRaster file: it has no mimetype entry.";
        return failed();
    }
    // Two entries for each layer besides the few of the picture itself, and
    // room for folders and notes other writers add.
    if (count > lim.max_layers * 2 + 64) {
        error = "The file is refused: it holds more entries than a picture can.";
        return failed();
    }
    std::set<std::string> names;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!raw) {
            error = "The file is damaged: an entry has no name.";
            return failed();
        }
        const std::string name(raw);
        if (escapes(name)) {
            error = "The file is refused: the entry \"" + name + "\" points outside the file's own folder.";
            return failed();
        }
        if (!names.insert(name).second) {
            error = name == "mimetype" ? "The file is refused: it holds more than one mimetype entry."
                                       : "The file is refused: it holds the entry \"" + name + "\" twice.";
            return failed();
        }
        if (name == "mimetype" && i != 0) {
            error = "The file is not an OpenRaster file: its mimetype entry is not the first.";
            return failed();
        }
        if (i == 0 && name != "mimetype") {
            error = "The file is not an OpenRaster file: it has no mimetype entry.";
            return failed();
        }
    }
    zip_stat_t st;
    if (zip_stat_index(z, 0, 0, &st) != 0 || !(st.valid & ZIP_STAT_COMP_METHOD) || st.comp_method != ZIP_CM_STORE) {
        error = "The file is not an OpenRaster file: its mimetype entry is compressed.";
        return failed();
    }
    std::vector<uint8_t> mime;
    if (!entry(0, 256, &mime))
        return failed();
    if (std::string(mime.begin(), mime.end()) != kMimetype) {
        error = "The file is not an OpenRaster file: its mimetype is not " + std::string(kMimetype) + ".";
        return failed();
    }
    const zip_int64_t stack_index = zip_name_locate(z, "stack.xml", ZIP_FL_ENC_RAW);
    if (stack_index < 0) {
        error = "The file is damaged: it has no stack.xml.";
        return failed();
    }
    std::vector<uint8_t> xml;
    // A layer's element is well under a kilobyte.
    if (!entry(zip_uint64_t(stack_index), uint64_t(lim.max_layers) * 1024 + 65536, &xml))
        return failed();
    OraPicture pic;
    std::vector<std::string> sources;
    if (!read_stack(xml, &pic, &sources))
        return failed();
    uint64_t raster_bytes = 0;
    for (size_t k = 0; k < pic.layers.size(); ++k)
        if (!read_layer(sources[k], &pic.layers[k], &raster_bytes, pic.width, pic.height))
            return failed();
    *out = std::move(pic);
    result.ok = true;
    return result;
}

OraReadResult read_archive(zip_t* archive, int error_code, const OraLimits& limits, OraPicture* out)
{
    if (!archive) {
        OraReadResult r;
        r.error = error_code == ZIP_ER_NOENT || error_code == ZIP_ER_OPEN
                      ? "The file cannot be opened."
                      : "The file is damaged: it is not a readable zip archive.";
        return r;
    }
    ZipHandle owner(archive);
    try {
        return Reader(archive, limits).run(out);
    } catch (const std::bad_alloc&) {
        OraReadResult r;
        r.error = "There is not enough memory to open the file.";
        return r;
    }
}

} // namespace

OraReadResult readOpenRaster(const std::string& path, const OraLimits& limits, OraPicture* out)
{
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    return read_archive(archive, code, limits, out);
}

OraReadResult readOpenRasterBytes(const uint8_t* data, size_t length, const OraLimits& limits, OraPicture* out)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, length, 0, &error);
    zip_t* archive = nullptr;
    int code = ZIP_ER_MEMORY;
    if (source) {
        archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!archive) {
            code = zip_error_code_zip(&error);
            zip_source_free(source);
        }
    }
    zip_error_fini(&error);
    if (code == ZIP_ER_NOENT || code == ZIP_ER_OPEN)
        code = ZIP_ER_NOZIP;
    return read_archive(archive, code, limits, out);
}

ExportResult exportOpenRasterToPicturesFolder(const std::vector<uint8_t>& data, const std::string& folder)
{
    ExportResult result;
    FileResult made = makeFolder(folder);
    if (!made.ok) {
        result.error = "The picture could not be exported. " + made.error;
        result.reason = made.reason.empty() ? made.error : made.reason;
        return result;
    }
    const std::string base = appendingPathComponent(folder, documentBaseName(dateText()));
    NewFileResult written = writeNewFile(appendingPathExtension(base, "ora"), data);
    if (!written.ok) {
        result.error = "The picture could not be exported. " + written.error;
        result.reason = written.reason.empty() ? written.error : written.reason;
        return result;
    }
    result.ok = true;
    result.path = written.path;
    return result;
}

} // namespace platform
