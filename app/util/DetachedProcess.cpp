/*
 * Starts programs detached from this process with posix_spawnp and later reaps them, so that ended
 * children do not remain as zombies. start builds argv and an environment, which is the inherited
 * one with any variable set through setVariable replacing the entry of the same name. It spawns
 * the child in a new session with standard input from the null device and SIGPIPE at its default,
 * then records the pid in a list guarded by a mutex. keepReaping runs a timer on the application's
 * thread that calls reapEnded every REAP_INTERVAL_MS and stops once the list is empty.
 */
#include "app/util/DetachedProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

const char* const DetachedProcess::NULL_DEVICE = "/dev/null";

namespace
{
// The children started here and not reaped yet.
QMutex unreapedMutex;
std::vector<pid_t>& unreaped()
{
    static std::vector<pid_t> pids;
    return pids;
}

// Reaps the child if it has ended; true when it is gone (reaped, or no
// longer ours to reap).
bool reaped(pid_t pid)
{
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    // waitpid gives 0 while the child still runs. A negative result means the pid can no longer be
    // waited for, so it is dropped rather than polled forever.
    return result == pid || result < 0;
}

// A null-terminated vector pointing into `strings`, which must outlive it.
std::vector<char*> pointersTo(std::vector<QByteArray>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    // Each pointer points into its QByteArray's own buffer, so `strings` must stay unchanged until
    // the spawn has returned.
    for (QByteArray& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

QByteArray variableName(const QByteArray& entry)
{
    const int equals = entry.indexOf('=');
    // An entry without '=' counts as all name, so it is still matched against the set variables.
    return equals < 0 ? entry : entry.left(equals);
}

// Has the application's thread look for ended children every
// REAP_INTERVAL_MS until none is left. Without an application the next
// start reaps them.
void keepReaping()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, [] {
        // Used on the application's thread only; goes with the application.
        static QPointer<QTimer> timer;
        // The QPointer becomes null if the timer is deleted, and then a new timer is built on the
        // next call.
        if (!timer) {
            timer = new QTimer(QCoreApplication::instance());
            timer->setInterval(DetachedProcess::REAP_INTERVAL_MS);
            QTimer* const ticking = timer.data();
            // The raw timer is captured, and the timer is also the connection's context, so the
            // slot can never outlive it.
            QObject::connect(ticking, &QTimer::timeout, ticking, [ticking] {
                DetachedProcess::reapEnded();
                if (DetachedProcess::unreapedCount() == 0)
                    ticking->stop();
            });
        }
        // A timer that stopped after an earlier batch of children is restarted for the new one.
        if (!timer->isActive())
            timer->start();
    });
}

class SpawnSettings
{
public:
    SpawnSettings()
    {
        ready = ::posix_spawn_file_actions_init(&actions) == 0;
        if (!ready)
            return;
        if (::posix_spawnattr_init(&attributes) != 0) {
            ::posix_spawn_file_actions_destroy(&actions);
            ready = false;
            return;
        }
        // SIGPIPE may be ignored here (a log reader that went away must not
        // end this program); the new program gets the default.
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        // Standard output and error are inherited. POSIX_SPAWN_SETSID puts the child in its own
        // session, and SETSIGDEF applies the SIGPIPE default set above.
        ready = ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, DetachedProcess::NULL_DEVICE, O_RDONLY, 0)
                == 0
            && ::posix_spawnattr_setsigdefault(&attributes, &defaults) == 0
            && ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF) == 0;
        // Set once both objects have been initialised, even if a later setter failed, so the
        // destructor frees them in exactly that case.
        made = true;
    }
    ~SpawnSettings()
    {
        if (made) {
            ::posix_spawnattr_destroy(&attributes);
            ::posix_spawn_file_actions_destroy(&actions);
        }
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    bool ready = false;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

private:
    bool made = false;
};
}

DetachedProcess::DetachedProcess(const QString& program, const QStringList& arguments)
    : program(program), arguments(arguments)
{
}

void DetachedProcess::setVariable(const QByteArray& name, const QByteArray& value)
{
    // Setting a name twice only replaces its value, so each name appears once in the child's
    // environment.
    for (QPair<QByteArray, QByteArray>& variable : variables) {
        if (variable.first == name) {
            variable.second = value;
            return;
        }
    }
    variables.append(qMakePair(name, value));
}

bool DetachedProcess::start(qint64* pid)
{
    // Reaps first, so children that ended since the last tick leave the list even when no timer is
    // running.
    reapEnded();
    if (program.isEmpty())
        return false;

    // Everything the child needs is made here, before it exists.
    const QByteArray file = QFile::encodeName(program);
    std::vector<QByteArray> argumentTexts{file};
    for (const QString& argument : arguments)
        argumentTexts.push_back(QFile::encodeName(argument));
    std::vector<QByteArray> environmentTexts;
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        const QByteArray name = variableName(text);
        // An inherited entry whose name was set here is left out, and it comes back below with the
        // new value. For example, with PATH set, the child sees only the set PATH.
        const bool replaced = std::any_of(variables.cbegin(), variables.cend(),
                                          [&name](const QPair<QByteArray, QByteArray>& v) { return v.first == name; });
        if (!replaced)
            environmentTexts.push_back(text);
    }
    for (const QPair<QByteArray, QByteArray>& variable : variables)
        environmentTexts.push_back(variable.first + '=' + variable.second);
    std::vector<char*> argv = pointersTo(argumentTexts);
    std::vector<char*> envp = pointersTo(environmentTexts);

    SpawnSettings settings;
    if (!settings.ready)
        return false;
    pid_t child = -1;
    // posix_spawnp searches PATH for a name without a slash. A non-zero result means no child
    // exists, so nothing is recorded.
    if (::posix_spawnp(&child, file.constData(), &settings.actions, &settings.attributes, argv.data(), envp.data())
        != 0)
        return false;
    {
        // Locked because reapEnded runs from the timer on the application's thread, while start
        // may be called from another thread.
        QMutexLocker lock(&unreapedMutex);
        unreaped().push_back(child);
    }
    if (pid)
        *pid = child;
    keepReaping();
    return true;
}

bool DetachedProcess::startDetached(const QString& program, const QStringList& arguments, qint64* pid)
{
    return DetachedProcess(program, arguments).start(pid);
}

void DetachedProcess::reapEnded()
{
    QMutexLocker lock(&unreapedMutex);
    std::vector<pid_t>& pids = unreaped();
    // remove_if calls reaped on every pid, so each ended child is waited for and dropped in one
    // pass.
    pids.erase(std::remove_if(pids.begin(), pids.end(), reaped), pids.end());
}

int DetachedProcess::unreapedCount()
{
    QMutexLocker lock(&unreapedMutex);
    return int(unreaped().size());
}
