#include "shell/qt/zureplay.h"

#include <QFile>
#include <QImageReader>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStyleHints>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <ostream>

#include "controller/canvascontroller.h"
#include "controller/persist_keys.h"
#include "controller/persist_state.h"
#include "controller/timelapse.h"
#include "controller/zuview.h"
#include "layers/layeredpainter.h"
#include "platform/files.h"
#include "platform/imageservices.h"
#include "platform/keyedarchive.h"
#include "platform/platformimage_qt.h"
#include "platform/userdefaults.h"
#include "shell/filemenu.h"
#include "shell/quillmossViewController.h"
#include "shell/zucommandline.h"
#include "shell/zutouchinput.h"
#include "shell/zutouchrecording.h"
#include "shell/zutouchview.h"

namespace {

// No dialog ever covers a replayed canvas; double taps open nothing.
class NoDialogs : public ZuDialogPresenter {
public:
    bool penDialogVisible() const override { return false; }
    bool layerDialogVisible() const override { return false; }
    void showPenDialog() override {}
    void showLayerDialog() override {}
    void showFileAlert() override {}
};

// Points the preferences at a temporary folder for as long as it lives, then
// back where they were.
class ScratchDefaults {
public:
    // Empty preferences; with copyOf, a copy of those (which stay as they are).
    explicit ScratchDefaults(UserDefaults* copyOf = nullptr)
    {
        previous = UserDefaults::storagePath();
        UserDefaults::setStoragePath("");
        if (UserDefaults::storagePath() == previous)
            previous.clear(); // the usual place, not one set by hand
        if (dir.isValid()) {
            const std::string path = dir.filePath(QStringLiteral("state.sqlite3")).toStdString();
            if (copyOf && !copyOf->copyTo(path, &error))
                return;
            UserDefaults::setStoragePath(path);
        }
        UserDefaults::resetStandardUserDefaults();
    }
    std::string error;
    ~ScratchDefaults()
    {
        UserDefaults::resetStandardUserDefaults();
        UserDefaults::setStoragePath(previous);
    }
    bool ok() const { return dir.isValid() && error.empty(); }

private:
    std::string previous;
    QTemporaryDir dir;
};

} // namespace

namespace {

bool is_openraster(const std::string& path)
{
    return openKindOf(path) == OpenKind::OpenRaster;
}

// The picture's stored size, read without decoding its layers; nothing when
// the store or the archive does not say.
std::optional<ZuPair> stored_size(int64_t w, int64_t h)
{
    if (w < 1 || h < 1 || w > persist::kMaxSide || h > persist::kMaxSide)
        return std::nullopt;
    return ZuPair(int(w), int(h));
}

// A canvas the controller can lay its panels on, holding the whole picture
// when it is not too large; a smaller picture is cut out of it again.
ZuPair canvas_for(ZuPair picture)
{
    return ZuPair(std::clamp(picture.x, ZuCommandLine::kMinSide, ZuCommandLine::kMaxSide),
                  std::clamp(picture.y, ZuCommandLine::kMinSide, ZuCommandLine::kMaxSide));
}

// The user's store, only read: a damaged one is reported, not moved. None,
// with the reason told, when it holds no picture.
std::shared_ptr<UserDefaults> stored_picture(const char* to, std::ostream& err)
{
    UserDefaults::useReadOnlyStandardUserDefaults();
    auto d = UserDefaults::standardUserDefaults();
    if (d->integerForKey(persist::kNumOfLayersKey) >= 1)
        return d;
    err << "quillmoss: there is no stored picture to " << to
        << (d->error().empty() ? std::string(".") : ": " + d->error()) << "\n";
    return nullptr;
}

int write_png(const QImage& picture, const std::string& exportPath, std::ostream& err)
{
    const platform::FileResult written = platform::writePNGFile(platformImageFromQImage(picture), exportPath);
    if (!written.ok) {
        err << "quillmoss: " << written.error << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int ZuReplay::exportPicture(const std::string& documentPath, const std::string& exportPath, std::ostream& err)
{
    std::optional<ZuPair> size;
    std::optional<ScratchDefaults> scratch;
    // Anything but a saved picture or an OpenRaster file is read as an image.
    const OpenKind kind = openKindOf(documentPath);
    const bool is_image = !documentPath.empty() && kind == OpenKind::Image;
    const bool is_ora = !documentPath.empty() && kind == OpenKind::OpenRaster;
    if (documentPath.empty()) {
        auto d = stored_picture("export", err);
        if (!d)
            return 1;
        size = stored_size(d->integerForKey(persist::kImageWidthKey), d->integerForKey(persist::kImageHeightKey));
    } else {
        // A picture from a file: the user's working state is not even read.
        scratch.emplace();
        if (!scratch->ok()) {
            err << "quillmoss: no temporary folder for the preferences\n";
            return 1;
        }
        if (is_image) {
            // The header alone; the controller checks and decodes the image.
            QImageReader reader(QString::fromStdString(documentPath));
            const QSize s = reader.size();
            size = stored_size(s.width(), s.height());
        } else if (!is_ora) {
            // (An OpenRaster file tells its size once it is open.)
            platform::ReadResult file = platform::readFile(documentPath, persist::kMaxDocumentFileBytes);
            if (file.ok) {
                KeyedUnarchiver archive(file.data.data(), file.data.size());
                if (archive.ok())
                    size = stored_size(archive.decodeInt(persist::kImageWidthKey),
                                       archive.decodeInt(persist::kImageHeightKey));
            }
        }
    }
    ZuPair picture = size.value_or(ZuPair(480, 800));
    NoDialogs dialogs;
    const ZuPair canvasSize = canvas_for(picture);
    quillmossViewController vc(static_cast<float>(canvasSize.x), static_cast<float>(canvasSize.y));
    vc.loadView(nullptr, &dialogs);
    CanvasController* controller = vc.controller.get();
    vc.viewDidLoad(); // loads the working state
    if (is_ora || is_image) {
        std::string why;
        const bool opened = is_image ? controller->openImageFile(documentPath, false, &why)
                                     : controller->openOpenRaster(documentPath, &why);
        if (!opened) {
            err << "quillmoss: " << documentPath << ": " << why << "\n";
            return 1;
        }
        // The file brought its own size.
        picture = ZuPair(controller->painter->width, controller->painter->height);
    } else if (!documentPath.empty() && !controller->load_picture(documentPath)) {
        const auto& a = controller->alerts.back();
        err << "quillmoss: " << documentPath << ": " << a.message << "\n";
        return 1;
    }
    for (const auto& a : controller->alerts)
        if (documentPath.empty()) {
            // The stored state was refused: the app would start a new picture.
            err << "quillmoss: " << a.message << "\n";
            return 1;
        }
    LayeredPainter* painter = controller->painter;
    if (is_openraster(exportPath)) {
        std::string why;
        if (!controller->exportOpenRasterTo(exportPath, &why)) {
            err << "quillmoss: cannot write " << exportPath << ": " << why << "\n";
            return 1;
        }
        return 0;
    }
    const ZuRect whole(0, 0, std::min(picture.x, painter->width), std::min(picture.y, painter->height));
    const PlatformImage img = painter->getUIImage(whole);
    if (img.isNull()) {
        err << "quillmoss: the picture could not be made into an image\n";
        return 1;
    }
    return write_png(img.impl()->image, exportPath, err);
}

int ZuReplay::timelapse(const std::string& documentPath, const std::string& videoPath, int seconds, int longSide,
                        std::ostream& err)
{
    std::optional<timelapse::Source> source;
    std::string why;
    if (!documentPath.empty()) {
        if (openKindOf(documentPath) != OpenKind::SavedPicture) {
            err << "quillmoss: " << documentPath << ": " << timelapse::kNoHistory << "\n";
            return 1;
        }
        source = timelapse::sourceOfDocument(documentPath, &why);
    } else {
        auto d = stored_picture("make a time-lapse of", err);
        if (!d)
            return 1;
        const ZuPair picture =
            stored_size(d->integerForKey(persist::kImageWidthKey), d->integerForKey(persist::kImageHeightKey))
                .value_or(ZuPair(480, 800));
        // The history comes back from its journal, which a start replays and
        // writes to: that happens on a copy, the user's store left alone.
        ScratchDefaults copy(d.get());
        if (!copy.ok()) {
            err << "quillmoss: " << (copy.error.empty() ? "no temporary folder for the preferences" : copy.error)
                << "\n";
            return 1;
        }
        d.reset();
        NoDialogs dialogs;
        const ZuPair canvasSize = canvas_for(picture);
        quillmossViewController vc(static_cast<float>(canvasSize.x), static_cast<float>(canvasSize.y));
        vc.loadView(nullptr, &dialogs);
        vc.viewDidLoad(); // loads the working state and its history
        source = vc.controller->timelapseSource(&why);
        if (source) {
            source->width = std::min(source->width, picture.x);
            source->height = std::min(source->height, picture.y);
        }
    }
    if (!source) {
        err << "quillmoss: " << (documentPath.empty() ? std::string() : documentPath + ": ") << why << "\n";
        return 1;
    }
    timelapse::Options options;
    options.seconds = seconds;
    options.longSide = longSide;
    int told = -1;
    const timelapse::Result r =
        timelapse::renderToFile(*source, options, videoPath, [&err, &told](double done) {
            const int percent = int(done * 100);
            if (percent / 10 != told / 10) {
                told = percent;
                err << "time-lapse: " << percent << " %\n" << std::flush;
            }
            return true;
        });
    if (!r.warning.empty())
        err << "quillmoss: " << r.warning << "\n";
    if (!r.ok) {
        err << "quillmoss: " << r.error << "\n";
        return 1;
    }
    err << "time-lapse written to " << r.path << ": " << r.frames << " frames, " << r.width << " x " << r.height
        << "\n";
    return 0;
}

QImage ZuReplay::play(const std::string& text, ZuPair size, std::string* error,
                      const std::function<bool(CanvasController&, std::string*)>& after)
{
    const ZuTouchRecording rec = ZuTouchRecording::parse(text);
    if (!rec.ok()) {
        *error = "line " + std::to_string(rec.error_line) + ": " + rec.error;
        return QImage();
    }
    ScratchDefaults scratch;
    if (!scratch.ok()) {
        *error = "no temporary folder for the replay's preferences";
        return QImage();
    }
    NoDialogs dialogs;
    quillmossViewController vc(static_cast<float>(size.x), static_cast<float>(size.y));
    vc.loadView(nullptr, &dialogs);
    CanvasController* controller = vc.controller.get();
    // The controller's clock runs on the recording's time, so the autosave
    // timing of a replay is that of the session and replays repeat exactly.
    // The press timer does nothing, so a replay goes without one.
    double now = 0.0;
    controller->clock = [&now] { return now; };
    vc.viewDidLoad();
    // A recording holds a stylus's pressure only where the session's pen
    // followed it, so here every pen that can follows what it holds.
    for (ZuPen* pen : {&controller->pencil_pen, &controller->brush_pen, &controller->eraser_pen})
        pen->pressure = true;

    const QStyleHints* hints = QGuiApplication::styleHints();
    ZuTouchInput input(vc.touchview.get(), hints->mouseDoubleClickInterval(), hints->touchDoubleTapDistance());
    input.replay(rec.lines, [&now](int64_t ms) { now = static_cast<double>(ms) / 1000.0; });

    if (after && !after(*controller, error))
        return QImage();
    LayeredPainter* painter = controller->painter;
    const PlatformImage img = painter->getUIImage(ZuRect(0, 0, painter->width, painter->height));
    if (img.isNull()) {
        *error = "the picture could not be made into an image";
        return QImage();
    }
    return img.impl()->image.convertToFormat(QImage::Format_RGB32);
}

int ZuReplay::run(const std::string& recordingPath, const std::string& exportPath, ZuPair size, std::ostream& err)
{
    // A recording is a few dozen bytes a touch; this allows millions of them.
    // A device or a FIFO given as the recording is refused before any read.
    constexpr size_t kMaxRecordingBytes = size_t(64) << 20;
    const platform::ReadResult in = platform::readFile(recordingPath, kMaxRecordingBytes);
    if (!in.ok) {
        err << "quillmoss: cannot read the recording " << recordingPath << ": " << in.error << "\n";
        return 1;
    }
    const std::string text(in.data.begin(), in.data.end());
    std::string error;
    if (is_openraster(exportPath)) {
        bool written = false;
        std::string why;
        const QImage picture = play(text, size, &error, [&](CanvasController& c, std::string*) {
            written = c.exportOpenRasterTo(exportPath, &why);
            return true;
        });
        if (picture.isNull()) {
            err << "quillmoss: " << recordingPath << ": " << error << "\n";
            return 2;
        }
        if (!written) {
            err << "quillmoss: cannot write " << exportPath << ": " << why << "\n";
            return 1;
        }
        return 0;
    }
    const QImage picture = play(text, size, &error);
    if (picture.isNull()) {
        err << "quillmoss: " << recordingPath << ": " << error << "\n";
        return 2;
    }
    if (exportPath.empty())
        return 0;
    return write_png(picture, exportPath, err);
}
