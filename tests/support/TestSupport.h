#pragma once

#include "app/util/MessagePresenter.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace TestSupport
{
// A temporary HOME and TMPDIR for the lifetime of the object; the previous
// values come back when it goes.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    QString path() const { return dir.path(); }
    QString tmp() const { return dir.path() + QStringLiteral("/tmp"); }

private:
    QTemporaryDir dir;
    QByteArray oldHome;
    QByteArray oldTmp;
};

// A loopback TCP / UDP port that was free a moment ago.
quint16 freeTcpPort();
quint16 freeUdpPort();

// Answers every message box and file dialog in advance and records them.
// Answers are taken in order; when they run out, boxes get Ok (or Yes) and
// file dialogs an empty path. A box or dialog started while a database write
// scope is open on its thread fails the running test.
class MessageAnswerer
{
public:
    MessageAnswerer();
    ~MessageAnswerer();

    void answerButton(int button);
    void answerPath(const QString& path);

    QList<MessagePresenter::Request> requests;

    bool sawText(const QString& text) const;

private:
    QList<MessagePresenter::Answer> answers;
    MessagePresenter::Handler previous;
    MessagePresenter::ViolationHandler previousViolation;
};

// A folder of stand-in executables put first on PATH while the object lives.
class StandInBin
{
public:
    StandInBin();
    ~StandInBin();

    // Writes an executable shell script named `name` with the given body
    // (after "#!/bin/sh"). Returns its path.
    QString add(const QString& name, const QString& body);
    QString dirPath() const { return dir.path(); }

private:
    QTemporaryDir dir;
    QByteArray oldPath;
};

// Collects the Qt debug/warning lines written while the object lives (they
// still reach the previous handler). One capture at a time.
class DebugCapture
{
public:
    DebugCapture();
    ~DebugCapture();
    QStringList lines() const;
    QStringList linesStartingWith(const QString& prefix) const;
    void clear();
};

// Keeps anyone, root included, from writing a file or creating entries in a
// folder while the object lives: read-only permissions, and for root, whom
// permissions do not stop, the file system's immutable flag as well.
// error() is empty when that worked.
class Unwritable
{
public:
    explicit Unwritable(const QString& path);
    ~Unwritable();
    QString error() const { return failure; }

private:
    bool setImmutable(bool on);

    QString path;
    QString failure;
    bool immutable = false;
};

// How many running programs were started from a file in `dir` (as scripts or
// executables): a stand-in started without waiting for it, such as a
// detached browser, is counted from its start until it has ended.
int runningFrom(const QString& dir);

// Debian's Python (which has the Debian Python packages such as openpyxl).
QString debianPython();

// Runs a program and returns its exit code (-1 when it could not start);
// output is captured into `out` when given.
int run(const QString& program, const QStringList& args, QByteArray* out = nullptr, int timeoutMs = 60000);

QString sourceDir();
QString appPath();
}
