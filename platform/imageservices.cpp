#include "platform/imageservices.h"

#include <vector>

#include "platform/filewrite.h"
#include "platform/platformtime.h"

namespace platform {

namespace {

FileResult writeEncoded(const PlatformImage& image, const std::vector<uint8_t>& bytes, const std::string& path,
                        const char* format)
{
    if (image.isNull())
        return {false, "There is no picture to save as " + lastPathComponent(path) + ".", "there is no picture"};
    if (bytes.empty())
        return {false, std::string("The picture could not be turned into a ") + format + " file.",
                std::string("the picture could not be turned into a ") + format + " file"};
    return writeFileAtomically(path, bytes);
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
        result.reason = "there is no picture";
        return result;
    }
    const std::vector<uint8_t> png = image.pngData();
    if (png.empty()) {
        result.error = "The picture could not be turned into a PNG file.";
        result.reason = "the picture could not be turned into a PNG file";
        return result;
    }
    return exportFileToFolder(png, folder, "png");
}

ExportResult exportFileToFolder(const std::vector<uint8_t>& data, const std::string& folder,
                                const std::string& extension)
{
    ExportResult result;
    FileResult made = makeFolder(folder);
    if (!made.ok) {
        result.error = "The picture could not be exported. " + made.error;
        result.reason = made.reason.empty() ? made.error : made.reason;
        return result;
    }
    const std::string base = appendingPathComponent(folder, documentBaseName(dateText()));
    // A new file under a name nobody uses: never over an earlier export, nor
    // through a link that happens to carry the name.
    NewFileResult written = writeNewFile(appendingPathExtension(base, extension), data);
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
