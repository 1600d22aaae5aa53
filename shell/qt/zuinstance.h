#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "platform/instancelock.h"

class QLocalServer;

// Keeps the windowed program to one instance per data folder, so that two
// windows never save over each other's picture.
//
// The first start takes the instance lock (platform/instancelock.h) before
// anything reads the stored state, then listens on a local socket. A second
// start finds the lock taken, connects to that socket and asks the running
// window to come to the front, then exits. Only the lock holder ever removes
// or creates the socket, so a name left by a crashed instance is cleared
// without ever cutting off a live one.
//
// The socket is named from the user id and a hash of the data folder, so a
// test with its own QM_DATA_DIR never meets the user's real instance, and
// lives in the user's private runtime folder where there is one.
//
// Protocol: the client sends "raise\n"; the server runs its raise handler and
// answers "raised\n".
class ZuInstance : public QObject {
public:
    enum class Answer { Raised, NoAnswer };

    ZuInstance();
    ~ZuInstance() override;

    static QString serverName(const std::string& dataFolder);

    // Takes the lock for dataFolder and starts listening. When another
    // instance holds the lock, asks it to raise its window and returns the
    // exit status for this process, having written the outcome to out (the
    // window came forward: 0) or err (no answer: 1). Returns nothing when
    // this process is to go on as the one instance; a lock that cannot be
    // taken at all (a read-only folder) lets it go on, with a warning on err.
    std::optional<int> claim(const std::string& dataFolder, std::ostream& out, std::ostream& err,
                             int answerTimeoutMs = 5000);

    // What a raise request does; requests that arrive before this is set
    // wait in the event loop, which does not run before the window exists.
    void setRaiseHandler(std::function<void()> handler);

    // Asks the instance listening on name to raise its window. Connecting is
    // retried until the deadline, since a holder of the lock may not listen
    // yet; NoAnswer when nothing answered in time.
    static Answer askToRaise(const QString& name, int timeoutMs);

    // Removes whatever a crashed holder left under name, then listens.
    bool listen(const QString& name, std::string* error);

    const platform::InstanceLock& lock() const { return instance_lock; }

private:
    void serve();

    platform::InstanceLock instance_lock;
    std::unique_ptr<QLocalServer> server;
    std::function<void()> raise_handler;
};
