#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>

#include <atomic>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "shell/qt/zuinstance.h"

namespace {

// Runs the client on its own thread while this one serves, as two
// processes would; the deadline only bounds a broken run.
ZuInstance::Answer askWhileServing(const QString& name)
{
    std::atomic<bool> done{false};
    ZuInstance::Answer answer = ZuInstance::Answer::NoAnswer;
    std::thread client([&] {
        answer = ZuInstance::askToRaise(name, 20000);
        done = true;
    });
    const QDeadlineTimer deadline(30000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    client.join();
    return answer;
}

TEST(Instance, ServerNameFollowsTheDataFolderAndTheUser)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("a") && QDir(dir.path()).mkpath("b"));
    ASSERT_TRUE(QFile::link(dir.filePath("a"), dir.filePath("link")));
    const QString a = ZuInstance::serverName(dir.filePath("a").toStdString());
    EXPECT_EQ(a, ZuInstance::serverName(dir.filePath("a").toStdString()));
    EXPECT_EQ(a, ZuInstance::serverName(dir.filePath("link").toStdString())) << "the same folder by another path";
    EXPECT_NE(a, ZuInstance::serverName(dir.filePath("b").toStdString()));
    EXPECT_TRUE(a.section('/', -1).startsWith(QStringLiteral("quillmoss-%1-").arg(getuid()))) << a.toStdString();
}

TEST(Instance, ARaiseRequestRunsTheHandlerAndIsAnswered)
{
    QTemporaryDir dir;
    const QString name = ZuInstance::serverName(dir.path().toStdString());
    ZuInstance running;
    std::string error;
    ASSERT_TRUE(running.listen(name, &error)) << error;
    int raised = 0;
    running.setRaiseHandler([&] { ++raised; });
    EXPECT_EQ(askWhileServing(name), ZuInstance::Answer::Raised);
    EXPECT_EQ(askWhileServing(name), ZuInstance::Answer::Raised);
    EXPECT_EQ(raised, 2);
}

// A crashed holder leaves its socket file behind; the next holder of the
// lock clears it and listens under the same name.
TEST(Instance, ListensOverASocketLeftByACrash)
{
    QTemporaryDir dir;
    const QString name = ZuInstance::serverName(dir.path().toStdString());
    const QByteArray path =
        QFile::encodeName(name.startsWith('/') ? name : QDir::cleanPath(QDir::tempPath()) + "/" + name);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof addr.sun_path);
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path.constData();
    ::close(fd); // the file stays, with nobody listening: a dead server
    ASSERT_TRUE(QFile::exists(QFile::decodeName(path)));

    ZuInstance running;
    std::string error;
    ASSERT_TRUE(running.listen(name, &error)) << error;
    running.setRaiseHandler([] {});
    EXPECT_EQ(askWhileServing(name), ZuInstance::Answer::Raised);
}

// A server that never answers (a hung instance), or none at all: the
// request gives up at its deadline.
TEST(Instance, NoAnswerFromAServerThatDoesNotReplyOrIsNotThere)
{
    QTemporaryDir dir;
    const QString name = ZuInstance::serverName(dir.path().toStdString());
    EXPECT_EQ(ZuInstance::askToRaise(name, 100), ZuInstance::Answer::NoAnswer);
    QLocalServer mute;
    QLocalServer::removeServer(name);
    ASSERT_TRUE(mute.listen(name));
    EXPECT_EQ(ZuInstance::askToRaise(name, 100), ZuInstance::Answer::NoAnswer);
}

// The whole start-up decision in one process: the first claim goes on; a
// second, whose request nobody serves here, names the running process and
// fails; once the first is gone the next claim goes on.
TEST(Instance, ClaimGoesOnOnlyWhileNobodyElseHoldsTheFolder)
{
    QTemporaryDir dir;
    const std::string folder = dir.filePath("data").toStdString();
    std::ostringstream out, err;
    auto first = std::make_unique<ZuInstance>();
    EXPECT_EQ(first->claim(folder, out, err, 100), std::nullopt) << err.str();
    EXPECT_TRUE(first->lock().held());

    ZuInstance second;
    EXPECT_EQ(second.claim(folder, out, err, 100), std::optional<int>(1));
    EXPECT_EQ(err.str(), "Quillmoss is already running (process " + std::to_string(getpid()) + ").\n");
    EXPECT_EQ(out.str(), "");

    first.reset();
    err.str("");
    ZuInstance third;
    EXPECT_EQ(third.claim(folder, out, err, 100), std::nullopt) << err.str();
    EXPECT_EQ(err.str(), "");
}

} // namespace
