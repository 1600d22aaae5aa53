#include "platform/imageservices.h"

#include <vector>

#include <QFile>
#include <QString>

#include "platform/platformtime.h"

namespace platform {

namespace {

FileResult writeEncoded(const PlatformImage& image, const std::vector<uint8_t>& bytes, const std::string& path,
                        const char* format)
{
    if (image.isNull())
        return {false, "There is no picture to save as " + lastPathComponent(path) + "."};
    if (bytes.empty())
        return {false, std::string("The picture could not be turned into a ") + format + " file."};
    return writeFileAtomically(path, bytes);
}

// Claims a free name by creating it empty; the atomic write then replaces
// the placeholder, so two exports can never pick the same file.
bool claim(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

} // namespace

FileResult writePNGFile(const PlatformImage& image, const std::string& path)
{
    return writeEncoded(image, image.pngData(), path, "PNG");
}

FileResult writeJPEGFile(const PlatformImage& image, const std::string& path, double quality)
{
    return writeEncoded(image, image.jpegData(quality), path, "JPEG");
}

ExportResult exportToPhotosAlbum(const PlatformImage& image)
{
    return exportToPhotosAlbum(image, picturesFolder());
}

ExportResult exportToPhotosAlbum(const PlatformImage& image, const std::string& folder)
{
    ExportResult result;
    if (image.isNull()) {
        result.error = "There is no picture to export.";
        return result;
    }
    const std::vector<uint8_t> png = image.pngData();
    if (png.empty()) {
        result.error = "The picture could not be turned into a PNG file.";
        return result;
    }
    FileResult made = makeFolder(folder);
    if (!made.ok) {
        result.error = "The picture could not be exported. " + made.error;
        return result;
    }
    const std::string base = appendingPathComponent(folder, documentBaseName(dateText()));
    std::string path;
    for (int n = 1; n < 1000; ++n) {
        const std::string candidate = appendingPathExtension(n == 1 ? base : base + "-" + std::to_string(n), "png");
        if (fileExists(candidate))
            continue;
        if (claim(candidate)) {
            path = candidate;
            break;
        }
        if (!fileExists(candidate)) {
            // Not taken, yet it cannot be made: the folder refuses us.
            // Not taken, yet it cannot be made: let the writer say why (or
            // succeed, if the refusal was only of the placeholder).
            FileResult direct = writeFileAtomically(candidate, png);
            result.ok = direct.ok;
            if (direct.ok)
                result.path = candidate;
            else
                result.error = "The picture could not be exported. " + direct.error;
            return result;
        }
    }
    if (path.empty()) {
        result.error = "The picture could not be exported: no free file name is left in " + folder + ".";
        return result;
    }
    FileResult written = writeFileAtomically(path, png);
    if (!written.ok) {
        QFile::remove(QString::fromStdString(path)); // drop the empty placeholder
        result.error = "The picture could not be exported. " + written.error;
        return result;
    }
    result.ok = true;
    result.path = path;
    return result;
}

} // namespace platform
