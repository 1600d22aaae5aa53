#include "shell/qt/zuinstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <ostream>
#include <unistd.h>

namespace {

const QByteArray kRaise = "raise\n";
const QByteArray kRaised = "raised\n";

} // namespace

ZuInstance::ZuInstance() = default;

ZuInstance::~ZuInstance()
{
    // Stop listening before the lock goes, so a successor never finds our
    // socket in its way.
    server.reset();
}

QString ZuInstance::serverName(const std::string& dataFolder)
{
    const QFileInfo info(QString::fromStdString(dataFolder));
    QString path = info.canonicalFilePath();
    if (path.isEmpty())
        path = info.absoluteFilePath();
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString name = QStringLiteral("quillmoss-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
    // In the user's private runtime folder nobody else can take the name or
    // answer in our place; Qt's default, the shared temporary folder, is the
    // fallback (also when the path would not fit a socket address).
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString inRuntime = runtime + QLatin1Char('/') + name;
    if (!runtime.isEmpty() && QFile::encodeName(inRuntime).size() < 100)
        return inRuntime;
    return name;
}

std::optional<int> ZuInstance::claim(const std::string& dataFolder, std::ostream& out, std::ostream& err,
                                     int answerTimeoutMs)
{
    switch (instance_lock.acquire(dataFolder)) {
    case platform::InstanceLock::Outcome::Acquired: {
        std::string why;
        // Without the socket a second start cannot bring us forward, but it
        // is still refused by the lock; nothing to stop for.
        if (!listen(serverName(dataFolder), &why))
            err << "quillmoss: a second start cannot bring this window forward: " << why << "\n";
        return std::nullopt;
    }
    case platform::InstanceLock::Outcome::Failed:
        // A folder where the lock cannot be made is one where no state can
        // be saved either, so a second window could not overwrite anything.
        err << "quillmoss: running without the one-instance check: " << instance_lock.error << "\n";
        return std::nullopt;
    case platform::InstanceLock::Outcome::HeldByOther:
        break;
    }
    if (askToRaise(serverName(dataFolder), answerTimeoutMs) == Answer::Raised) {
        out << "Quillmoss is already running; its window was brought to the front.\n";
        return 0;
    }
    err << "Quillmoss is already running";
    if (instance_lock.holder_pid > 0)
        err << " (process " << instance_lock.holder_pid << ")";
    err << ".\n";
    return 1;
}

void ZuInstance::setRaiseHandler(std::function<void()> handler)
{
    raise_handler = std::move(handler);
}

ZuInstance::Answer ZuInstance::askToRaise(const QString& name, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(name);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return Answer::NoAnswer;
        // Refused at once: the holder has the lock but is not listening yet.
        QThread::msleep(std::min<qint64>(50, deadline.remainingTime()));
        if (deadline.hasExpired())
            return Answer::NoAnswer;
    }
    socket.write(kRaise);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return Answer::NoAnswer;
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() < 64) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return Answer::NoAnswer;
        reply += socket.readAll();
    }
    return reply == kRaised ? Answer::Raised : Answer::NoAnswer;
}

bool ZuInstance::listen(const QString& name, std::string* error)
{
    server = std::make_unique<QLocalServer>();
    // Only this user may ask for the window.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
        if (error)
            *error = server->errorString().toStdString();
        server.reset();
        return false;
    }
    connect(server.get(), &QLocalServer::newConnection, this, &ZuInstance::serve);
    return true;
}

void ZuInstance::serve()
{
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A request is one short line; anything longer is not ours.
            if (socket->bytesAvailable() > 64) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine();
            if (line == kRaise) {
                if (raise_handler)
                    raise_handler();
                socket->write(kRaised);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}
