#pragma once

#include "app/util/AppPaths.h"

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

// Keeps one copy of the program per desktop user. Connecting to the local
// socket named by the key is itself the request to the running copy to bring
// its main window to the front.
//
// The socket and a lock file live in the user's private folder, where no
// other user can plant or remove them. The copy that runs holds the lock for
// as long as it lives (the system lets go of it when the process ends,
// however it ends): a start that finds no listener but a held lock is a copy
// starting at the same moment, and waits for it to listen instead of
// starting too; a socket left by a copy that died is removed only while
// holding the lock. The socket admits this user only, and a socket that
// another user listens on is not taken for a running copy.
class SingleInstanceUtil : public QObject
{
    Q_OBJECT
public:
    // The lock file: the key followed by this, beside the socket.
    static constexpr const char* LOCK_FILE_SUFFIX = ".lock";
    // One connection attempt waits at most this long.
    static constexpr int CONNECT_WAIT_MS = 500;
    // How long a start waits for the copy that holds the lock to listen.
    static constexpr int LOCK_WAIT_MS = 10000;
    static constexpr int LOCK_RETRY_MS = 50;

    // `folder`: where the socket and the lock file are (created owner-only
    // when missing).
    explicit SingleInstanceUtil(const QString& key, QObject* parent = nullptr,
                                const QString& folder = AppPaths::singleInstanceDir());
    ~SingleInstanceUtil() override;

    // Whether a running copy accepted the connection (which asks it to show
    // its window). False when this copy took the lock: it is to run.
    bool isAnotherInstanceRunning();

    // Stores the activation callback and listens under the key, taking the
    // lock first if this copy does not hold it yet.
    void startServer(std::function<void()> callback);

    // The socket's path.
    QString serverName() const;

private slots:
    void handleNewConnection();

private:
    bool connectToRunningCopy();
    // Takes the lock unless another copy holds it; true when this copy may run.
    bool takeLock();

    QString key;
    QString folder;
    QLocalServer* server = nullptr;
    std::function<void()> callback;
    int lockFd = -1;
    bool lockHeld = false;
};
