#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Starts a program that is not waited for and may outlive this one (a
// browser, a desktop tool): no shell, the arguments as given, standard input
// from the null device, a session of its own, the other outputs and the
// working folder shared with this program.
//
// The child is made with posix_spawn: the argument and environment vectors
// are built before, and nothing between the child's creation and the new
// program allocates or takes a lock. A child made with fork() that allocates
// (QProcess::startDetached copies the environment and searches PATH there)
// waits for ever on an allocator lock another thread held at the fork, and
// so does whoever waits for it to start.
//
// The started program is a child of this one, so it is reaped once it has
// ended, never waited for: by the next start, and by a timer of the
// application's thread while children are left. Only the children started
// here are reaped; QProcess's own are left to it.
class DetachedProcess
{
public:
    // How often ended children are looked for while some are left.
    static constexpr int REAP_INTERVAL_MS = 500;
    // What the child reads as its standard input.
    static const char* const NULL_DEVICE;

    DetachedProcess(const QString& program, const QStringList& arguments);

    // Sets a variable in the child's environment, which is otherwise this
    // program's environment at the start.
    void setVariable(const QByteArray& name, const QByteArray& value);

    // Starts the program; a name without '/' is looked up in PATH. True when
    // it was found and executed; `pid` then gets the child's id.
    bool start(qint64* pid = nullptr);

    // The program with this program's environment.
    static bool startDetached(const QString& program, const QStringList& arguments, qint64* pid = nullptr);

    // Reaps the children started here that have ended; returns at once.
    static void reapEnded();
    // Children started here that have not been reaped yet.
    static int unreapedCount();

private:
    QString program;
    QStringList arguments;
    QList<QPair<QByteArray, QByteArray>> variables;
};
