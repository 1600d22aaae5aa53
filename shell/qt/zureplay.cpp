#include "shell/qt/zureplay.h"

#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStyleHints>
#include <QTemporaryDir>

#include <ostream>

#include "controller/canvascontroller.h"
#include "layers/layeredpainter.h"
#include "platform/platformimage_qt.h"
#include "platform/userdefaults.h"
#include "shell/quillmossViewController.h"
#include "shell/zutouchinput.h"
#include "shell/zutouchrecording.h"
#include "shell/zutouchview.h"
#include "shell/zuview.h"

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
    ScratchDefaults()
    {
        previous = UserDefaults::storagePath();
        UserDefaults::setStoragePath("");
        if (UserDefaults::storagePath() == previous)
            previous.clear(); // the usual place, not one set by hand
        if (dir.isValid())
            UserDefaults::setStoragePath(dir.filePath(QStringLiteral("state.sqlite3")).toStdString());
        UserDefaults::resetStandardUserDefaults();
    }
    ~ScratchDefaults()
    {
        UserDefaults::resetStandardUserDefaults();
        UserDefaults::setStoragePath(previous);
    }
    bool ok() const { return dir.isValid(); }

private:
    std::string previous;
    QTemporaryDir dir;
};

} // namespace

QImage ZuReplay::play(const std::string& text, ZuPair size, std::string* error)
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
    CanvasController* canvas = vc.view->canvas.get();
    // The controller's clock runs on the recording's time, so the autosave
    // timing of a replay is that of the session and replays repeat exactly.
    // The press timer does nothing, so a replay goes without one.
    double now = 0.0;
    canvas->clock = [&now] { return now; };
    vc.viewDidLoad();

    const QStyleHints* hints = QGuiApplication::styleHints();
    ZuTouchInput input(vc.touchview.get(), hints->mouseDoubleClickInterval(), hints->touchDoubleTapDistance());
    input.replay(rec.lines, [&now](int64_t ms) { now = static_cast<double>(ms) / 1000.0; });

    LayeredPainter* painter = canvas->painter;
    const PlatformImage img = painter->getUIImage(ZuRect(0, 0, painter->width, painter->height));
    if (img.isNull()) {
        *error = "the picture could not be made into an image";
        return QImage();
    }
    return img.impl()->image.convertToFormat(QImage::Format_RGB32);
}

int ZuReplay::run(const std::string& recordingPath, const std::string& exportPath, ZuPair size, std::ostream& err)
{
    QFile in(QString::fromStdString(recordingPath));
    if (!in.open(QIODevice::ReadOnly)) {
        err << "quillmoss: cannot read the recording " << recordingPath << ": " << in.errorString().toStdString()
            << "\n";
        return 1;
    }
    const QByteArray text = in.readAll();
    std::string error;
    const QImage picture = play(text.toStdString(), size, &error);
    if (picture.isNull()) {
        err << "quillmoss: " << recordingPath << ": " << error << "\n";
        return 2;
    }
    if (exportPath.empty())
        return 0;
    QSaveFile out(QString::fromStdString(exportPath));
    if (!out.open(QIODevice::WriteOnly) || !picture.save(&out, "PNG") || !out.commit()) {
        err << "quillmoss: cannot write the picture to " << exportPath << ": " << out.errorString().toStdString()
            << "\n";
        return 1;
    }
    return 0;
}
