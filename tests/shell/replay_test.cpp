#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sstream>
#include <utility>
#include <vector>
#include <string>

#include <sys/stat.h>

#include "controller/canvascontroller.h"
#include "controller/zuview.h"
#include "layers/layeredpainter.h"
#include "platform/platformimage_qt.h"
#include "platform/userdefaults.h"
#include "shell/gestureguide.h"
#include "shell/quillmossAppDelegate.h"
#include "shell/qt/zureplay.h"
#include "shell/quillmossViewController.h"
#include "tests/platform/folder_snapshot.h"
#include "tests/shell/fakes.h"
#include "tests/shell/pictures.h"
#include "tests/shell/window_helpers.h"
#include "tests/platform/videoprobe.h"

namespace {

const QString kData = QStringLiteral(QM_SOURCE_DIR "/tests/shell/data/");

std::string readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}


// A drawing session recorded as touches: pencil, a palette color, brush,
// eraser, cloud, a three-finger swipe that undoes the cloud stroke, a pinch
// that zooms in and a stroke at that zoom. Its picture is stored beside it;
// QM_UPDATE_FIXTURES=1 writes it afresh after a deliberate change.
TEST(Replay, RecordedSessionGivesTheStoredPicture)
{
    const std::string session = readFile(kData + "session.txt");
    ASSERT_FALSE(session.empty());
    std::string error;
    const QImage picture = ZuReplay::play(session, ZuPair(480, 800), &error);
    ASSERT_FALSE(picture.isNull()) << error;
    if (qEnvironmentVariableIsSet("QM_UPDATE_FIXTURES"))
        picture.save(kData + "session.png");
    const QImage stored(kData + "session.png");
    ASSERT_FALSE(stored.isNull());
    EXPECT_TRUE(samePixels(picture, stored.convertToFormat(picture.format())));
}

// A device or a FIFO as the recording is refused at once, before any read:
// /dev/zero would otherwise be read until memory runs out.
TEST(Replay, RefusesARecordingThatIsNotARegularFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string fifo = dir.filePath("touches.txt").toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), fifo}) {
        std::ostringstream err;
        EXPECT_EQ(ZuReplay::run(path, "", ZuPair(64, 64), err), 1) << path;
        EXPECT_NE(err.str().find("not a regular file"), std::string::npos) << err.str();
    }
}

// The replay neither reads nor changes the working state the user saved.
TEST(Replay, LeavesTheSavedWorkingStateAlone)
{
    QTemporaryDir dir;
    const std::string own = dir.filePath("own.sqlite3").toStdString();
    UserDefaults::setStoragePath(own);
    UserDefaults::resetStandardUserDefaults();
    ASSERT_TRUE(UserDefaults::standardUserDefaults()->setInteger(7, "NumOfLayers"));
    std::string error;
    const QImage picture = ZuReplay::play(readFile(kData + "session.txt"), ZuPair(480, 800), &error);
    ASSERT_FALSE(picture.isNull()) << error;
    const QImage stored(kData + "session.png");
    EXPECT_TRUE(samePixels(picture, stored.convertToFormat(picture.format())));
    EXPECT_EQ(UserDefaults::storagePath(), own);
    EXPECT_EQ(UserDefaults::standardUserDefaults()->integerForKey("NumOfLayers"), 7);
    UserDefaults::resetStandardUserDefaults();
    UserDefaults::setStoragePath("");
}

TEST(Replay, SameRecordingTwiceGivesIdenticalPixels)
{
    const std::string session = readFile(kData + "session.txt");
    std::string error;
    const QImage first = ZuReplay::play(session, ZuPair(480, 800), &error);
    const QImage second = ZuReplay::play(session, ZuPair(480, 800), &error);
    ASSERT_FALSE(first.isNull()) << error;
    EXPECT_TRUE(samePixels(second, first));
}

// The program itself, as a user or a script runs it.
class Program : public ::testing::Test {
protected:
    static QString binary() { return QCoreApplication::applicationDirPath() + "/../shell/quillmoss"; }

    void SetUp() override
    {
        if (!QFile::exists(binary()))
            GTEST_SKIP() << "the program is not built beside the tests";
        ASSERT_TRUE(dir.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QM_DATA_DIR", dir.filePath("data"));
        env.insert("QM_DOCUMENTS_DIR", dir.filePath("documents"));
        env.insert("QM_PICTURES_DIR", dir.filePath("pictures"));
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        process.setProcessEnvironment(env);
    }

    int run(const QStringList& args)
    {
        process.start(binary(), args);
        if (!process.waitForFinished(120000))
            return -1;
        err = QString::fromUtf8(process.readAllStandardError());
        out = QString::fromUtf8(process.readAllStandardOutput());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QTemporaryDir dir;
    QProcess process;
    QString out, err;
};

TEST_F(Program, ReplaysAndExportsWithoutADisplay)
{
    const QString png = dir.filePath("picture.png");
    ASSERT_EQ(run({"--replay", kData + "session.txt", "--export", png}), 0) << err.toStdString();
    const QImage stored(kData + "session.png");
    EXPECT_TRUE(samePixels(QImage(png).convertToFormat(stored.format()), stored));
}

TEST_F(Program, RefusesAMalformedRecordingWithItsLineNumber)
{
    QFile f(dir.filePath("bad.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0 down 0 10 10\n16 move 0 12\n32 up 0 12 12\n");
    f.close();
    const QString png = dir.filePath("never.png");
    EXPECT_NE(run({"--replay", f.fileName(), "--export", png}), 0);
    EXPECT_TRUE(err.contains("line 2")) << err.toStdString();
    EXPECT_FALSE(QFile::exists(png));
}

TEST_F(Program, AnswersHelpVersionAndRefusesUnknownOptions)
{
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_TRUE(out.contains("--replay"));
    // After the options, the guide's own words for the gestures and keys.
    const qsizetype options = out.indexOf("--replay"), gestures = out.indexOf("One finger paints");
    EXPECT_GT(gestures, options) << out.toStdString();
    for (const gestureguide::Gesture& g : gestureguide::gestures())
        EXPECT_TRUE(out.contains(QString::fromUtf8(g.words))) << g.name;
    for (const gestureguide::Shortcut& k : gestureguide::shortcuts())
        EXPECT_TRUE(out.contains(QString::fromUtf8(k.keys) + " " + QString::fromUtf8(k.does))) << k.keys;
    EXPECT_EQ(run({"--version"}), 0);
    EXPECT_TRUE(out.startsWith("quillmoss "));
    EXPECT_EQ(run({"--colour", "red"}), 2);
    EXPECT_TRUE(err.contains("--colour"));
}

// Without a display the program says so in one line, naming the commands
// that work without one, and ends with status 1 instead of aborting; a
// display that is named but does not answer is told the same way. Nothing
// is written to the data folder.
TEST_F(Program, StartingWithoutADisplaySaysSoAndExitsWithStatusOne)
{
    const struct {
        const char* name;
        std::vector<std::pair<QString, QString>> vars;
        const char* says;
    } cases[] = {
        {"empty environment", {}, "DISPLAY and WAYLAND_DISPLAY are unset"},
        {"display that does not answer", {{"DISPLAY", ":973"}, {"XAUTHORITY", "/nonexistent"}}, "\":973\""},
    };
    for (const auto& c : cases) {
        QProcessEnvironment env;
        // Only what the sanitizers and the folders need; no platform named.
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        env.insert("QM_DATA_DIR", dir.filePath("data"));
        for (const auto& [k, v] : c.vars)
            env.insert(k, v);
        process.setProcessEnvironment(env);
        EXPECT_EQ(run({}), 1) << c.name << ": " << err.toStdString();
        const QStringList lines = err.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << c.name << ": " << err.toStdString();
        EXPECT_TRUE(lines[0].contains(c.says)) << c.name << ": " << err.toStdString();
        EXPECT_TRUE(lines[0].contains("quillmoss --replay FILE --export PICTURE.png")) << c.name;
        EXPECT_TRUE(lines[0].contains("quillmoss --export PICTURE.png")) << c.name;
        EXPECT_FALSE(QFile::exists(dir.filePath("data/state.sqlite3"))) << c.name;
    }
}

// The run script answers --help and --version from the program already
// built, without building first.
TEST_F(Program, RunScriptAnswersHelpFromTheBuiltProgram)
{
    // A stand-in program in a build folder of its own: its answer proves the
    // script ran it rather than a fresh build.
    QDir().mkpath(dir.filePath("build/shell"));
    QFile stub(dir.filePath("build/shell/quillmoss"));
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    stub.write("#!/bin/sh\necho \"built program: $*\"\n");
    stub.close();
    stub.setPermissions(stub.permissions() | QFileDevice::ExeOwner);
    QProcessEnvironment env = process.processEnvironment();
    env.insert("QM_RUN_BUILD", dir.filePath("build"));
    process.setProcessEnvironment(env);
    for (const char* option : {"--help", "--version"}) {
        process.start(QStringLiteral(QM_SOURCE_DIR "/scripts/run.sh"), {option});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << option;
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), QStringLiteral("built program: %1\n").arg(option));
    }
}

// The live program: --loupe-follow keeps the preference, and a termination
// signal ends it through its normal exit, which saves the working state and
// the launch image.
TEST_F(Program, TerminationSignalSavesTheWorkingStateAndKeepsTheLoupeSetting)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(binary(), {"--size", "320x480", "--loupe-follow", "on"});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray log;
    while (!log.contains("application finish launching") && process.waitForReadyRead(120000))
        log += process.readAll();
    ASSERT_TRUE(log.contains("application finish launching")) << log.toStdString();
    process.terminate(); // SIGTERM
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    UserDefaults saved(dir.filePath("data/state.sqlite3").toStdString());
    EXPECT_TRUE(saved.boolForKey("loupe_follow_preference"));
    EXPECT_EQ(saved.integerForKey("NumOfLayers"), 3) << "a new picture's three layers, saved";
    EXPECT_TRUE(QFile::exists(dir.filePath("data/Default.png"))) << "the launch image of the last screen";
}

// A picture made in this process: a stroke on the bottom layer of a
// 200 x 170 canvas, kept as the working state in the program's data folder
// and as a saved picture. Returns the composite.
QImage makeStoredPicture(const QTemporaryDir& dir, const std::string& document)
{
    QDir().mkpath(dir.filePath("data"));
    UserDefaults::setStoragePath(dir.filePath("data/state.sqlite3").toStdString());
    UserDefaults::resetStandardUserDefaults();
    RecordingDialogs dialogs;
    quillmossViewController vc(200.0f, 170.0f);
    vc.loadView(nullptr, &dialogs);
    vc.viewDidLoad();
    CanvasController* c = vc.controller.get();
    c->painter->setLayer(0);
    c->painter->drawLine(20, 30, 180, 140, true);
    c->painter->updateRect(c->painter->wholeCanvas());
    EXPECT_TRUE(c->saveDefaults());
    std::string why;
    EXPECT_TRUE(c->saveDocumentTo(document, &why)) << why;
    const QImage composite =
        c->painter->getUIImage(ZuRect(0, 0, 200, 170)).impl()->image.convertToFormat(QImage::Format_RGB32);
    UserDefaults::resetStandardUserDefaults();
    UserDefaults::setStoragePath("");
    return composite;
}

// The headless commands: the stored working picture and a saved one come
// out as PNG, the store untouched; a refused picture or destination gives a
// non-zero exit and the reason.
TEST_F(Program, ExportsTheStoredAndASavedPictureWithoutAWindow)
{
    const QString out = dir.filePath("out.png");
    EXPECT_NE(run({"--export", out}), 0);
    EXPECT_TRUE(err.contains("there is no stored picture")) << err.toStdString();

    const std::string document = dir.filePath("kept.plist").toStdString();
    const QImage composite = makeStoredPicture(dir, document);
    const std::string state = readFile(dir.filePath("data/state.sqlite3"));

    ASSERT_EQ(run({"--export", out}), 0) << err.toStdString();
    EXPECT_TRUE(samePixels(QImage(out).convertToFormat(QImage::Format_RGB32), composite));
    EXPECT_EQ(readFile(dir.filePath("data/state.sqlite3")), state) << "the stored state is only read";

    QFile::remove(out);
    ASSERT_EQ(run({"--open", QString::fromStdString(document), "--export", out}), 0) << err.toStdString();
    EXPECT_TRUE(samePixels(QImage(out).convertToFormat(QImage::Format_RGB32), composite));

    QFile damaged(dir.filePath("damaged.plist"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("bplist00 but nothing after it");
    damaged.close();
    const std::string before = readFile(out);
    EXPECT_NE(run({"--open", damaged.fileName(), "--export", out}), 0);
    EXPECT_TRUE(err.contains("the image cannot be read from file.")) << err.toStdString();
    EXPECT_EQ(readFile(out), before) << "the old export stays";

    QFile blocker(dir.filePath("a-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_NE(run({"--export", dir.filePath("a-file/out.png")}), 0);
    EXPECT_TRUE(err.contains("out.png")) << err.toStdString();
}

// --export writes OpenRaster for a name ending in .ora, from the stored, a
// saved or a replayed picture; --open takes one back, at its own size.
TEST_F(Program, ExportsAndOpensOpenRasterWithoutAWindow)
{
    const std::string document = dir.filePath("kept.plist").toStdString();
    const QImage composite = makeStoredPicture(dir, document);
    const QString ora = dir.filePath("out.ora"), back = dir.filePath("back.png");
    for (const QStringList& source : {QStringList{}, QStringList{"--open", QString::fromStdString(document)}}) {
        SCOPED_TRACE(source.join(" ").toStdString());
        QFile::remove(ora);
        QFile::remove(back);
        ASSERT_EQ(run(source + QStringList{"--export", ora}), 0) << err.toStdString();
        EXPECT_EQ(readFile(ora).substr(30, 24), "mimetypeimage/openraster");
        ASSERT_EQ(run({"--open", ora, "--export", back}), 0) << err.toStdString();
        EXPECT_TRUE(samePixels(QImage(back).convertToFormat(QImage::Format_RGB32), composite));
    }

    const QString replayed = dir.filePath("replayed.ora");
    ASSERT_EQ(run({"--replay", kData + "session.txt", "--export", replayed}), 0) << err.toStdString();
    ASSERT_EQ(run({"--open", replayed, "--export", back}), 0) << err.toStdString();
    const QImage stored(kData + "session.png");
    EXPECT_TRUE(samePixels(QImage(back).convertToFormat(stored.format()), stored));

    QFile damaged(dir.filePath("damaged.ora"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("PK\x03\x04 and nothing a zip needs");
    damaged.close();
    const std::string before = readFile(back);
    EXPECT_NE(run({"--open", damaged.fileName(), "--export", back}), 0);
    EXPECT_TRUE(err.contains("not a readable zip")) << err.toStdString();
    EXPECT_EQ(readFile(back), before) << "the old export stays";
    EXPECT_NE(run({"--export", dir.filePath("damaged.ora/out.ora")}), 0);
    EXPECT_TRUE(err.contains("out.ora")) << err.toStdString();
}

// A termination signal where the working state cannot be saved (a folder
// stands where the store should be): nobody can answer, so the program ends
// normally and the picture waits in the recovery folder beside the data.
TEST_F(Program, TerminationSignalKeepsAnUnsavablePictureForRecovery)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath("data/state.sqlite3")));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(binary(), {"--size", "320x480"});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray log;
    while (!log.contains("application finish launching") && process.waitForReadyRead(120000))
        log += process.readAll();
    ASSERT_TRUE(log.contains("application finish launching")) << log.toStdString();
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(120000)) << "a failed save must not keep the program waiting";
    log += process.readAll();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    const QStringList kept = QDir(dir.filePath("data-recovery")).entryList({"*.plist"}, QDir::Files);
    EXPECT_EQ(kept.size(), 1) << log.toStdString();
}

// Two starts on one user's data: the second brings the first forward and
// leaves, so the two never save over each other. A first that cannot answer
// is named instead; one that was killed is simply replaced.
TEST_F(Program, ASecondStartLeavesTheRunningOneInCharge)
{
    const QString lockFile = dir.filePath("data/instance.lock");
    // Started, launched and holding the lock (its pid in the lock file).
    auto startFirst = [&](QProcess& first) {
        first.setProcessEnvironment(process.processEnvironment());
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(binary(), {"--size", "320x480"});
        if (!first.waitForStarted())
            return false;
        const QByteArray pid = QByteArray::number(first.processId()) + "\n";
        QByteArray log;
        const QDeadlineTimer deadline(120000);
        while (!deadline.hasExpired() && first.state() == QProcess::Running) {
            first.waitForReadyRead(100);
            log += first.readAll();
            QFile f(lockFile);
            if (log.contains("application finish launching") && f.open(QIODevice::ReadOnly) && f.readAll() == pid)
                return true;
        }
        ADD_FAILURE() << "the first start never held the lock: " << log.toStdString();
        return false;
    };

    QProcess first;
    ASSERT_TRUE(startFirst(first));
    ASSERT_EQ(run({}), 0) << err.toStdString();
    EXPECT_EQ(out, "Quillmoss is already running; its window was brought to the front.\n");
    EXPECT_EQ(first.state(), QProcess::Running);

    // Stopped, the first cannot answer; the second gives up and says who runs.
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);
    EXPECT_EQ(run({}), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("Quillmoss is already running (process %1).").arg(first.processId())))
        << err.toStdString();
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGCONT), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate(); // SIGTERM: saved as always
    ASSERT_TRUE(first.waitForFinished(120000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(UserDefaults(dir.filePath("data/state.sqlite3").toStdString()).integerForKey("NumOfLayers"), 3);

    // Killed outright, it leaves its lock file and socket behind; the next
    // start runs all the same and can itself be brought forward.
    QProcess killed;
    ASSERT_TRUE(startFirst(killed));
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(120000));
    QProcess successor;
    ASSERT_TRUE(startFirst(successor));
    EXPECT_EQ(run({}), 0) << err.toStdString();
    successor.terminate();
    ASSERT_TRUE(successor.waitForFinished(120000));
    EXPECT_EQ(successor.exitCode(), 0);
}

// A working picture and a saved one, both with a history, made by a window
// of this process in the program's folders; the program then makes
// time-lapses of them as a script would.
TEST_F(Program, MakesTimelapsesOfTheWorkingPictureAndOfASavedOne)
{
    QDir().mkpath(dir.filePath("data"));
    QDir().mkpath(dir.filePath("documents"));
    const std::string documents = dir.filePath("documents").toStdString();
    setenv("QM_DOCUMENTS_DIR", documents.c_str(), 1);
    UserDefaults::setStoragePath(dir.filePath("data/state.sqlite3").toStdString());
    UserDefaults::resetStandardUserDefaults();
    {
        ZuMainWindow window(ZuPair(320, 480));
        window.show();
        window.launch();
        // More segments than the 30 frames of a one-second video.
        for (int k = 0; k < 5; ++k) {
            std::vector<QPoint> pts;
            for (int x = 20; x <= 300; x += 40)
                pts.push_back(QPoint(x, 100 + 40 * k + (x % 80) / 4));
            stroke(window.touchWidget(), pts);
        }
        window.delegate()->viewController->controller->saveImage();
        window.terminate();
    }
    UserDefaults::setStoragePath("");
    UserDefaults::resetStandardUserDefaults();
    unsetenv("QM_DOCUMENTS_DIR");
    const QStringList saved = QDir(dir.filePath("documents")).entryList({"*.plist"});
    ASSERT_EQ(saved.size(), 1);

    const auto store = [this] { return folderSnapshot(dir.filePath("data").toStdString())["state.sqlite3"]; };
    const std::string before = store();
    const QString working = dir.filePath("working.mp4");
    ASSERT_EQ(run({"--timelapse", working, "--length", "1"}), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("time-lapse: 100 %")) << err.toStdString();
    EXPECT_TRUE(err.contains("time-lapse written to " + working)) << err.toStdString();
    // The history was read from a copy: the user's store is as it was.
    EXPECT_EQ(store(), before);
    VideoProbe v = VideoProbe::of(working.toStdString());
    ASSERT_TRUE(v.ok) << v.error;
    EXPECT_EQ(v.codec, "h264");
    EXPECT_EQ(v.frames, 30 + 60);
    EXPECT_EQ(v.width, 320);
    EXPECT_EQ(v.height, 480);

    const QString small = dir.filePath("saved.webm");
    ASSERT_EQ(run({"--open", dir.filePath("documents/" + saved[0]), "--timelapse", small, "--long-side", "100"}), 0)
        << err.toStdString();
    v = VideoProbe::of(small.toStdString());
    ASSERT_TRUE(v.ok) << v.error;
    EXPECT_EQ(v.codec, "vp9");
    EXPECT_EQ(v.height, 100);
    EXPECT_EQ(v.width, 66);

    // What cannot be made says why, with a status for the script, and
    // leaves no file.
    const QString image = dir.filePath("picture.png");
    ASSERT_EQ(run({"--replay", kData + "session.txt", "--export", image}), 0) << err.toStdString();
    const struct {
        QStringList args;
        QString words;
    } refused[] = {
        {{"--open", image, "--timelapse", dir.filePath("a.mp4")}, "no history to replay"},
        {{"--open", dir.filePath("missing.plist"), "--timelapse", dir.filePath("b.mp4")}, "missing.plist"},
        {{"--timelapse", dir.filePath("no/such/folder/c.mp4")}, "does not exist"},
        {{"--timelapse", dir.filePath("d.mp4"), "--length", "0"}, "--length"},
    };
    for (const auto& r : refused) {
        EXPECT_NE(run(r.args), 0) << r.args.join(' ').toStdString();
        EXPECT_TRUE(err.contains(r.words)) << err.toStdString();
        EXPECT_FALSE(QFile::exists(r.args[r.args.indexOf("--timelapse") + 1]));
    }
}

} // namespace

// The exported picture goes through the checked writer: a destination that
// fails at any byte or step gives a non-zero exit with the reason, and the
// PNG that was there stays whole.
TEST(Replay, ExportThatCannotBeWrittenFailsAndKeepsTheOldPicture)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string recording = folder + "/strokes.txt";
    {
        QFile f(QString::fromStdString(recording));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0 down 0 10 10\n16 move 0 60 40\n32 up 0 60 40\n");
    }
    const std::string png = folder + "/out.png";
    std::ostringstream quiet;
    ASSERT_EQ(ZuReplay::run(recording, png, ZuPair(160, 160), quiet), 0) << quiet.str();
    const size_t total = size_t(QFileInfo(QString::fromStdString(png)).size());
    {
        QFile old(QString::fromStdString(png));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older export");
    }
    const auto before = folderSnapshot(folder);

    for (const platform::WriteFault& fault : faultSweep(total, 4096)) {
        SCOPED_TRACE(describe(fault));
        std::ostringstream err;
        int status;
        {
            ScopedWriteFault scoped(fault);
            status = ZuReplay::run(recording, png, ZuPair(160, 160), err);
        }
        EXPECT_NE(status, 0);
        EXPECT_NE(err.str().find(reasonWords(fault.error)), std::string::npos) << err.str();
        ASSERT_EQ(folderSnapshot(folder), before);
    }

    const struct {
        std::string path;
        const char* reason;
    } refusals[] = {
        {folder + "/missing/out.png", "does not exist"},
        {recording + "/out.png", "is not a folder"},
        {folder, "a folder of that name is in the way"},
    };
    for (const auto& r : refusals) {
        std::ostringstream err;
        EXPECT_NE(ZuReplay::run(recording, r.path, ZuPair(160, 160), err), 0) << r.path;
        EXPECT_NE(err.str().find(r.reason), std::string::npos) << err.str();
    }
    EXPECT_EQ(folderSnapshot(folder), before);
}
