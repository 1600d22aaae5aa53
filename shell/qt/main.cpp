#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QImage>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/files.h"
#include "platform/userdefaults.h"
#include "shell/qt/zucanvaswidget.h"
#include "shell/qt/zuicon.h"
#include "shell/qt/zuinstance.h"
#include "shell/qt/zumainwindow.h"
#include "shell/qt/zureplay.h"
#include "shell/qt/zutouchwidget.h"
#include "shell/zucommandline.h"
#include "shell/zutouchinput.h"
#include "shell/zutouchrecording.h"

namespace {

const char* const kVersion = "0.1.0";

// A termination signal only writes a byte here; the event loop reads it and
// quits normally, so the working state is saved on the main thread.
int signal_pipe[2] = {-1, -1};
bool quit_asked = false;

void onSignal(int)
{
    const char b = 1;
    ssize_t ignored = ::write(signal_pipe[1], &b, 1);
    (void)ignored;
}

void quitOnSignals(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char b;
        ssize_t ignored = ::read(signal_pipe[0], &b, 1);
        (void)ignored;
        // exit, not quit: quit asks the windows to close first, and a window
        // that cannot save would then wait for an answer nobody can give.
        // Before the event loop runs (a signal during start-up) exit does
        // nothing, so the request is also kept for when it starts.
        quit_asked = true;
        QCoreApplication::exit(0);
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &sa, nullptr);
}

int replay(const ZuCommandLine& cl, int argc, char** argv)
{
    // A replay needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillmoss"));
    return ZuReplay::run(cl.replay, cl.export_png, ZuCommandLine::windowSize(cl.size, ZuPair()), std::cerr);
}

// --export without --replay: a picture written without a window.
int exportHeadless(const ZuCommandLine& cl, int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillmoss"));
    return ZuReplay::exportPicture(cl.open, cl.export_png, std::cerr);
}

// --timelapse: a video written without a window.
int timelapseHeadless(const ZuCommandLine& cl, int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillmoss"));
    return ZuReplay::timelapse(cl.open, cl.timelapse, cl.length, cl.long_side, std::cerr);
}

// The peak resident size in kB, from the kernel's account of this process
// (0 where there is none).
long peakResidentKB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// QM_FIRST_FRAME_REPORT=1: the start-up and memory benchmarks run the program
// until the restored picture is on screen, read one line and let it quit.
void reportFirstFrame(ZuMainWindow& window, std::chrono::steady_clock::time_point began)
{
    if (qgetenv("QM_FIRST_FRAME_REPORT") != "1")
        return;
    window.canvasWidget()->onFirstFrame = [began] {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        std::cout << "first-frame " << ms << " " << peakResidentKB() << std::endl;
        QCoreApplication::exit(0);
    };
}

const char* const kHeadless = "replay a recording with `quillmoss --replay FILE --export PICTURE.png` "
                              "or export the stored picture with `quillmoss --export PICTURE.png`";

// While the window system is being opened, its warnings are held back and a
// fatal failure (no display, or one that cannot be reached) ends the program
// with one line and status 1 instead of an abort with a core dump. Qt itself
// decides whether a window can open (a handheld's default platform needs no
// DISPLAY), so nothing is guessed from the environment beforehand. Once it is open,
// the held warnings go out as usual.
struct PlatformGuard {
    static inline QtMessageHandler previous = nullptr;
    struct Held {
        QtMsgType type;
        QByteArray category;
        QString message;
    };
    static inline std::vector<Held> kept;

    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtFatalMsg) {
            QByteArray where = qgetenv("DISPLAY");
            for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                if (where.isEmpty())
                    where = qgetenv(name);
            if (where.isEmpty())
                std::cerr << "quillmoss: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); "
                          << kHeadless << "\n";
            else
                std::cerr << "quillmoss: cannot open a window on \"" << where.toStdString() << "\"; " << kHeadless
                          << "\n";
            std::cerr.flush();
            ::_exit(1);
        }
        kept.push_back({type, QByteArray(context.category ? context.category : ""), message});
    }

    PlatformGuard() { previous = qInstallMessageHandler(handler); }
    ~PlatformGuard()
    {
        qInstallMessageHandler(previous);
        for (const Held& h : kept) {
            const QMessageLogContext context(nullptr, 0, nullptr, h.category.constData());
            if (previous)
                previous(h.type, context, h.message);
            else
                std::cerr << h.message.toStdString() << "\n";
        }
        kept.clear();
    }
};

} // namespace

int main(int argc, char** argv)
{
    const auto began = std::chrono::steady_clock::now();
#ifdef __GLIBC__
    // Rasters and screen-sized buffers get mappings of their own, given back
    // to the system when freed. Left adaptive, the allocator keeps every
    // block up to 32 MB in its heap once one such block was freed, and the
    // copies a start or a save needs for a moment would stay resident.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    const ZuCommandLine cl = ZuCommandLine::parse(args);
    if (!cl.error.empty()) {
        std::cerr << "quillmoss: " << cl.error << "\n\n" << ZuCommandLine::usage();
        return 2;
    }
    if (cl.help) {
        std::cout << ZuCommandLine::helpText();
        return 0;
    }
    if (cl.version) {
        std::cout << "quillmoss " << kVersion << "\n";
        return 0;
    }
    if (!cl.replay.empty())
        return replay(cl, argc, argv);
    if (!cl.export_png.empty())
        return exportHeadless(cl, argc, argv);
    if (!cl.timelapse.empty())
        return timelapseHeadless(cl, argc, argv);

    // Whole device pixels per canvas pixel, so the canvas stays crisp on a
    // screen with a fractional scale.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    std::optional<PlatformGuard> guard(std::in_place);
    QApplication app(argc, argv);
    guard.reset();
    QCoreApplication::setApplicationName(QStringLiteral("Quillmoss"));
    // One window per data folder, decided before any state is read.
    ZuInstance instance;
    if (const std::optional<int> status = instance.claim(platform::appDataFolder(), std::cout, std::cerr))
        return *status;
    // From here on a termination signal quits the event loop (or, during
    // start-up, quits it as soon as it runs) instead of killing the program.
    quitOnSignals(app);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(quillmossIcon(256))));

    if (cl.loupe_follow) {
        auto defaults = UserDefaults::standardUserDefaults();
        if (!defaults->setBool(*cl.loupe_follow, "loupe_follow_preference"))
            std::cerr << "quillmoss: the loupe setting was not kept: " << defaults->error() << "\n";
    }

    std::unique_ptr<QFile> record;
    if (!cl.record.empty()) {
        record = std::make_unique<QFile>(QString::fromStdString(cl.record));
        if (!record->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            std::cerr << "quillmoss: cannot write the recording " << cl.record << ": "
                      << record->errorString().toStdString() << "\n";
            return 1;
        }
    }

    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect screen = primary ? primary->availableGeometry() : QRect(0, 0, 480, 800);
    const ZuPair screenSize(screen.width(), screen.height());
    // A screen that cannot hold the portrait window is a handheld's: use all of it.
    const bool fullScreen = !cl.size && (screenSize.x < 480 || screenSize.y < 800);
    // Full screen hides the bars, so the canvas takes the whole screen, not
    // only the part the bars left free.
    const QRect whole = primary && fullScreen ? primary->geometry() : screen;
    const ZuPair wholeSize(whole.width(), whole.height());
    std::string sizeNotice;
    const ZuPair size = ZuCommandLine::windowSize(fullScreen ? std::optional<ZuPair>(wholeSize) : cl.size,
                                                  fullScreen ? wholeSize : screenSize, &sizeNotice);
    if (!sizeNotice.empty())
        std::cerr << "quillmoss: " << sizeNotice << "\n";

    ZuMainWindow window(size);
    reportFirstFrame(window, began);
    instance.setRaiseHandler([&window] {
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.raise();
        window.activateWindow();
    });
    {
        // The file's bytes only: the window decodes them to draw. A file far
        // larger than any picture of the window is no launch image of ours.
        QFile launch(QString::fromStdString(platform::launchImagePath()));
        if (launch.open(QIODevice::ReadOnly) && launch.size() <= qint64(size.x) * size.y * 4 + (qint64(1) << 20))
            window.setLaunchImage(launch.readAll());
    }
    if (fullScreen)
        window.showFullScreen();
    else
        window.show();
    QCoreApplication::processEvents();
    window.setGuideAtFirstStart(true);
    window.showStats(cl.stats);
    window.launch();

    if (record) {
        QFile* out = record.get();
        auto start = std::make_shared<int64_t>(-1);
        window.touchWidget()->input().setRecorder([out, start](const ZuTouchLine& line) {
            if (*start < 0)
                *start = line.time_ms;
            ZuTouchLine l = line;
            l.time_ms -= *start;
            out->write((ZuTouchRecording::format(l) + "\n").c_str());
            out->flush();
        });
    }

    // Closing the window, a termination signal and the end of the session all
    // end here or in the window's close, and the state is saved once.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window](QSessionManager&) {
        window.saveNow();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] { window.terminate(); });
    if (quit_asked)
        QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}
