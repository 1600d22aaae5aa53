// Reading the layered exchange file: every size and name is checked before
// anything is inflated or decoded past it.
#include <QByteArray>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <set>

#include <zip.h>

#include "platform/imagefile.h"
#include "platform/openraster.h"

namespace platform {

namespace {

constexpr const char* kMimetype = "image/openraster";

// The archive is discarded rather than closed, so nothing is ever written back to it. Its zip
// source goes with it, so neither may be used once the handle is gone.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

} // namespace

namespace {

// A name that would leave the folder the archive is unpacked into.
bool escapes(const std::string& name)
{
    // An empty name counts as escaping. A backslash is refused anywhere in the name, because some
    // systems read it as a folder separator while the split below knows only '/'.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\\') != std::string::npos)
        return true;
    // A drive prefix such as "C:". Only the second character is looked at, so "a:b.png" is refused
    // as well.
    if (name.size() >= 2 && name[1] == ':')
        return true;
    // Each part between slashes is compared whole: "data/../x" is refused at its second part
    // (start 5, end 7), while "data/a..b.png" passes.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        // After the last part end is name.size(), so start becomes size + 1 and the loop stops.
        start = end + 1;
    }
    return false;
}

// The state of one read. The helpers return false through refuse(), which leaves the sentence in
// error for run() to hand on. One Reader serves one run(), since inflated_total is not set back to
// zero.
class Reader {
public:
    Reader(zip_t* archive, const OraLimits& limits) : z(archive), lim(limits) {}

    OraReadResult run(OraPicture* out);

private:
    // Borrowed: read_archive() owns the archive and discards it after run() has returned.
    zip_t* z;
    // Held by reference, so the caller's limits must outlive the Reader.
    const OraLimits& lim;
    // Adds up whatever entry() inflates, mimetype and stack.xml included, so that many entries
    // which each keep to their own limit still share one ceiling.
    uint64_t inflated_total = 0;
    std::string error;

    // Returns false so that a check can record its reason and leave in one statement.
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
    // No null test is needed here, because run() refuses an archive with a nameless entry before
    // it calls entry().
    const std::string name = zip_get_name(z, index, ZIP_FL_ENC_RAW);
    zip_stat_t st;
    if (zip_stat_index(z, index, 0, &st) != 0)
        return refuse("The file is damaged: the entry \"" + name + "\" cannot be read.");
    // An entry that states no size passes this test and is held to the limit by the loop below.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > limit)
        return refuse("The file is refused: the entry \"" + name + "\" would unpack to more than a picture can hold.");
    // Local to this call, so the entry is closed on each way out, before the archive itself is
    // discarded.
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
        // Tested before the bytes are appended, so data never holds more than limit. With a limit
        // of 256, a first chunk of 300 bytes is refused and none of it is kept.
        if (data->size() + uint64_t(n) > limit)
            return refuse("The file is refused: the entry \"" + name +
                          "\" unpacks to more than a picture can hold.");
        inflated_total += uint64_t(n);
        // With the default of 2^31 raster bytes this stops the file at 2^32 inflated bytes. PNGs
        // count here as they come out of the zip, not by their decoded size.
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
    // atEnd() also turns true on a parse error, so the loop ends there and hasError() below tells
    // a broken document from a complete one.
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
                // The values are compared as 64-bit numbers first; only then does narrowing them
                // to int lose nothing.
                if (!okw || !okh || w < 1 || h < 1 || w > lim.max_side || h > lim.max_side)
                    return refuse("The file is refused: its picture size is missing or beyond " +
                                  std::to_string(lim.max_side) + " pixels a side.");
                pic->width = int(w);
                pic->height = int(h);
            } else if (r.name() == u"layer") {
                // Tested before the layer is added, so exactly max_layers are accepted and the
                // next one is refused. Layer elements are taken at whatever depth they sit, which
                // turns nested stacks into one flat list.
                if (int64_t(sources->size()) >= lim.max_layers)
                    return refuse("The file has more than " + std::to_string(lim.max_layers) +
                                  " layers, more than a picture can hold; it was not opened.");
                OraLayer L;
                const std::string src = a.value("src").toString().toStdString();
                if (src.empty())
                    return refuse("The file is damaged: a layer in its stack.xml names no image.");
                L.name = a.value("name").toString().toStdString();
                // Only the exact value "hidden" hides a layer; a missing or different value leaves
                // it visible.
                L.visible = a.value("visibility") != u"hidden";
                // "1.5" becomes 1.0 and "-0.2" becomes 0.0. Text that is not a number counts as
                // fully opaque instead of failing the file.
                if (a.hasAttribute("opacity")) {
                    bool ok = false;
                    const double o = a.value("opacity").toDouble(&ok);
                    L.opacity = ok ? std::clamp(o, 0.0, 1.0) : 1.0;
                }
                if (a.hasAttribute("composite-op"))
                    L.composite_op = a.value("composite-op").toString().toStdString();
                bool okx = true, oky = true;
                // A missing coordinate is 0, but one that is present and unreadable refuses the
                // file. Negative values are allowed, since a layer may begin left of or above the
                // picture.
                const qlonglong x = a.hasAttribute("x") ? a.value("x").toLongLong(&okx) : 0;
                const qlonglong y = a.hasAttribute("y") ? a.value("y").toLongLong(&oky) : 0;
                if (!okx || !oky || x < -lim.max_side || y < -lim.max_side || x > lim.max_side || y > lim.max_side)
                    return refuse("The file is damaged: a layer in its stack.xml has a bad position.");
                L.x = int(x);
                L.y = int(y);
                // The key is the local name without its prefix, so it does not matter which prefix
                // the writer bound to the namespace.
                for (const QXmlStreamAttribute& at : a)
                    if (at.namespaceUri() == QLatin1String(kOraOwnNamespace))
                        L.own[at.name().toString().toStdString()] = at.value().toString().toStdString();
                // Layer and source are appended together, so one index means the same layer in
                // both lists.
                pic->layers.push_back(std::move(L));
                sources->push_back(src);
            }
            ++depth_in_image;
        } else if (r.isEndElement()) {
            --depth_in_image;
        }
    }
    // Comes before the two checks below, so that a document cut short is reported as malformed and
    // not as one without layers.
    if (r.hasError())
        return refuse("The file is damaged: its stack.xml is not well-formed (" + r.errorString().toStdString() +
                      ").");
    if (!seen_image)
        return refuse("The file is damaged: its stack.xml does not describe an image.");
    if (pic->layers.empty())
        return refuse("The file holds no layers.");
    // stack.xml lists the top first.
    std::reverse(pic->layers.begin(), pic->layers.end());
    // Has to be turned round together with the layers, or each layer would get another one's
    // pixels.
    std::reverse(sources->begin(), sources->end());
    return true;
}

// The checks run from cheap to costly: name, inflated size, header, then the shared pixel budget,
// and only then the decoder. *raster_bytes carries that budget from one layer to the next.
bool Reader::read_layer(const std::string& src, OraLayer* layer, uint64_t* raster_bytes, int pw, int ph)
{
    // Looked up by raw bytes, the same form in which run() screened the names. Two layers may name
    // the same entry; it is then read and counted twice.
    const zip_int64_t index = zip_name_locate(z, src.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0)
        return refuse("The file is damaged: its stack.xml names \"" + src + "\", which is not in it.");
    // A 16-bit RGBA PNG of the picture's size stored without compression, and
    // room for its chunks: no honest layer inflates to more.
    const uint64_t limit = std::min<uint64_t>(lim.max_raster_bytes * 2,
                                              (uint64_t(pw) * 8 + 1) * uint64_t(ph) + (uint64_t(1) << 20));
    std::vector<uint8_t> png;
    // For a 100 x 100 picture the limit is 801 * 100 + 1048576 = 1128676 bytes.
    if (!entry(zip_uint64_t(index), limit, &png))
        return false;
    // The size from the header, before anything is decoded.
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of "IHDR", 4 of
    // width and 4 of height. be32 has no bounds check of its own, so this test must come first.
    if (png.size() < 24 || std::memcmp(png.data(), kSignature, 8) != 0 || std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return refuse("The file is damaged: \"" + src + "\" is not a PNG image.");
    // PNG stores its numbers with the high byte first: 00 00 01 2C is 300.
    auto be32 = [&](size_t at) {
        return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | uint32_t(png[at + 3]);
    };
    const uint32_t w = be32(16), h = be32(20);
    if (w < 1 || h < 1 || w > uint32_t(lim.max_side) || h > uint32_t(lim.max_side))
        return refuse("The file is refused: \"" + src + "\" is " + std::to_string(w) + " x " + std::to_string(h) +
                      " pixels, beyond " + std::to_string(lim.max_side) + " a side.");
    // Beyond the picture a layer is cut off: one much larger is no layer.
    if (uint64_t(w) > uint64_t(pw) * 2 + 64 || uint64_t(h) > uint64_t(ph) * 2 + 64)
        return refuse("The file is refused: \"" + src + "\" is " + std::to_string(w) + " x " + std::to_string(h) +
                      " pixels, far larger than the picture.");
    // Computed in 64 bits. A 16384 x 16384 layer takes 2^30 bytes, so two of them fill the default
    // budget exactly and any further layer is refused.
    const uint64_t bytes = uint64_t(w) * h * 4;
    if (*raster_bytes + bytes > lim.max_raster_bytes)
        return refuse("The file is refused: its layers are larger than a picture can hold.");
    *raster_bytes += bytes;

    // Decoded at the size the header stated and no larger.
    ImageReadResult image = readImageData(png, ImageLimits{lim.max_side, uint64_t(w) * h});
    png = {};
    // The cause is recognized by the word "memory" in the decoder's message. If that wording
    // changes, the user is told that the file is damaged instead.
    if (!image.ok && image.error.find("memory") != std::string::npos)
        return refuse("There is not enough memory to open the file.");
    // The budget was charged by the header's size, so a decoded image of another size is refused.
    if (!image.ok || uint32_t(image.image.width) != w || uint32_t(image.image.height) != h)
        return refuse("The file is damaged: \"" + src + "\" cannot be decoded.");
    layer->width = int(w);
    layer->height = int(h);
    layer->rgba = std::move(image.image.rgba);
    return true;
}

OraReadResult Reader::run(OraPicture* out)
{
    OraReadResult result;
    // Copies whatever error holds at that moment, so error must be set before the call.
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
    // All names are screened before the first entry is opened. Since repeats are refused, a later
    // lookup by name can mean one entry only.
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
    // The loop has shown that entry 0 is the mimetype. An archive that does not state the method
    // is refused like a compressed one.
    if (zip_stat_index(z, 0, 0, &st) != 0 || !(st.valid & ZIP_STAT_COMP_METHOD) || st.comp_method != ZIP_CM_STORE) {
        error = "The file is not an OpenRaster file: its mimetype entry is compressed.";
        return failed();
    }
    std::vector<uint8_t> mime;
    if (!entry(0, 256, &mime))
        return failed();
    // Compared whole, so even a trailing newline refuses the file.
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
    // The callback is optional. It sees the layers bottom first and without pixels, and any text
    // it returns becomes the error as it stands.
    if (lim.accept_stack) {
        error = lim.accept_stack(pic);
        if (!error.empty())
            return failed();
    }
    uint64_t raster_bytes = 0;
    for (size_t k = 0; k < pic.layers.size(); ++k)
        if (!read_layer(sources[k], &pic.layers[k], &raster_bytes, pic.width, pic.height))
            return failed();
    *out = std::move(pic);
    result.ok = true;
    return result;
}

// Both entry points end here. error_code matters only when archive is null; otherwise this
// function takes the archive over.
OraReadResult read_archive(zip_t* archive, int error_code, const OraLimits& limits, OraPicture* out)
{
    if (!archive) {
        OraReadResult r;
        if (error_code == ZIP_ER_NOENT || error_code == ZIP_ER_OPEN)
            r.error = "The file cannot be opened.";
        else if (error_code == ZIP_ER_EXISTS)
            r.error = "The file is refused: it holds an entry name twice (a second mimetype, or a layer).";
        else if (error_code == ZIP_ER_INCONS)
            r.error = "The file is damaged: its zip directory is inconsistent (entries repeat or overlap).";
        else
            r.error = "The file is damaged: it is not a readable zip archive.";
        return r;
    }
    // Declared outside the try block, so the archive is discarded after a normal return and after
    // a failed allocation alike.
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

// The buffer is borrowed, not copied (the 0 passed to the source says not to free it), so data
// must stay valid until this call returns.
OraReadResult readOpenRasterBytes(const uint8_t* data, size_t length, const OraLimits& limits, OraPicture* out)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, length, 0, &error);
    zip_t* archive = nullptr;
    // Stands for a source that could not be created; it is replaced when opening fails and ignored
    // when opening succeeds.
    int code = ZIP_ER_MEMORY;
    if (source) {
        archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!archive) {
            code = zip_error_code_zip(&error);
            // A successful open hands the source to the archive, but after a failed one it still
            // belongs to the caller.
            zip_source_free(source);
        }
    }
    zip_error_fini(&error);
    // There is no file to open here, so these codes are mapped to the message about an unreadable
    // archive.
    if (code == ZIP_ER_NOENT || code == ZIP_ER_OPEN)
        code = ZIP_ER_NOZIP;
    return read_archive(archive, code, limits, out);
}

} // namespace platform
