/*
 * Test helpers that change process-wide state while an object lives and put it back in the
 * destructor: HOME and TMPDIR, PATH, the message-box and violation handlers, the Qt message
 * handler, and a path's permissions and immutable flag. Each constructor saves what it replaces,
 * so nested objects must end in the reverse order of their creation. DebugCapture keeps its lines
 * in file-scope globals, so only one may live at a time. The free functions read /proc to pick
 * ports and count processes, and run a child program with a time limit.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QUdpSocket>
#include <QtTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace TestSupport
{
TempHome::TempHome() : oldHome(qgetenv("HOME")), oldTmp(qgetenv("TMPDIR"))
{
    // QTemporaryDir creates only its own folder, so the tmp subfolder that TMPDIR will name is
    // made here.
    QDir().mkpath(tmp());
    qputenv("HOME", dir.path().toUtf8());
    qputenv("TMPDIR", tmp().toUtf8());
}

TempHome::~TempHome()
{
    qputenv("HOME", oldHome);
    // An empty saved TMPDIR is taken as unset, so the variable is removed rather than left empty.
    if (oldTmp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
}

namespace
{
// The lowest port the kernel hands out for the local end of a connection.
int firstEphemeralPort()
{
    // The file holds two numbers, as in "32768\t60999"; simplified() turns the tab into a space
    // and section 0 yields 32768. A missing file or an unreadable number falls back to 32768.
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (!range.open(QIODevice::ReadOnly))
        return 32768;
    bool ok = false;
    const int low = QString::fromLatin1(range.readAll()).simplified().section(QLatin1Char(' '), 0, 0).toInt(&ok);
    return ok ? low : 32768;
}
}

quint16 freeTcpPort()
{
    // Chosen below the ephemeral range: a port the kernel picks there can be
    // taken, before the test listens on it, by the local end of any of the
    // many loopback connections the tests beside this one open.
    static std::mt19937 random(std::random_device{}());
    // With an ephemeral range starting at 32768 the candidates are 20000 to 32767; the loop is
    // skipped when that span is 1000 ports or less.
    const int high = firstEphemeralPort() - 1;
    const int low = 20000;
    for (int tries = 0; high - low > 1000 && tries < 200; ++tries) {
        const int port = std::uniform_int_distribution<int>(low, high)(random);
        // The server closes at the end of each iteration, so a port that listened is released for
        // the test to take.
        QTcpServer server;
        if (server.listen(QHostAddress::LocalHost, quint16(port)))
            return quint16(port);
    }
    // After 200 refused tries, or with too small a span, port 0 lets the kernel choose, and its
    // choice falls inside the ephemeral range.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

quint16 freeUdpPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return socket.localPort();
}

MessageAnswerer::MessageAnswerer()
{
    previous = MessagePresenter::setHandler([this](const MessagePresenter::Request& request) {
        // Every request is recorded, blocking or not, so sawText also finds boxes shown without
        // waiting.
        requests.append(request);
        // A box shown without waiting is answered by nobody: it leaves the
        // prepared answers to the boxes that wait.
        if (request.blocking && !answers.isEmpty())
            return answers.takeFirst();
        // Ok wins when both Ok and Yes are offered; with neither, the default Answer goes back,
        // which for a file dialog means an empty path.
        MessagePresenter::Answer answer;
        if (request.buttons & MessagePresenter::Ok)
            answer.button = MessagePresenter::Ok;
        else if (request.buttons & MessagePresenter::Yes)
            answer.button = MessagePresenter::Yes;
        return answer;
    });
    previousViolation = MessagePresenter::setViolationHandler([](const QString& what) {
        const QByteArray text = "nested event loop while a write scope is open: " + what.toUtf8();
        QTest::qFail(text.constData(), __FILE__, __LINE__);
    });
}

MessageAnswerer::~MessageAnswerer()
{
    MessagePresenter::setViolationHandler(previousViolation);
    MessagePresenter::setHandler(previous);
}

void MessageAnswerer::answerButton(int button)
{
    MessagePresenter::Answer answer;
    answer.button = button;
    answers.append(answer);
}

void MessageAnswerer::answerPath(const QString& path)
{
    MessagePresenter::Answer answer;
    answer.path = path;
    answers.append(answer);
}

bool MessageAnswerer::sawText(const QString& text) const
{
    for (const auto& request : requests)
        if (request.text == text)
            return true;
    return false;
}

StandInBin::StandInBin() : oldPath(qgetenv("PATH"))
{
    // The folder goes first on the colon-separated PATH, so its scripts are found before programs
    // of the same name.
    qputenv("PATH", dir.path().toUtf8() + ":" + oldPath);
}

StandInBin::~StandInBin()
{
    qputenv("PATH", oldPath);
}

QString StandInBin::add(const QString& name, const QString& body)
{
    const QString path = dir.path() + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("#!/bin/sh\n");
    file.write(body.toUtf8());
    file.write("\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

namespace
{
// A Qt message handler is a plain function pointer with no room for context, so the lines and the
// handler to chain to live here.
QStringList g_capturedLines;
QtMessageHandler g_handlerBeforeCapture = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    g_capturedLines << message;
    if (g_handlerBeforeCapture)
        g_handlerBeforeCapture(type, context, message);
}
}

DebugCapture::DebugCapture()
{
    g_capturedLines.clear();
    g_handlerBeforeCapture = qInstallMessageHandler(captureMessage);
}

DebugCapture::~DebugCapture()
{
    qInstallMessageHandler(g_handlerBeforeCapture);
    g_handlerBeforeCapture = nullptr;
}

QStringList DebugCapture::lines() const
{
    return g_capturedLines;
}

QStringList DebugCapture::linesStartingWith(const QString& prefix) const
{
    QStringList found;
    for (const QString& line : qAsConst(g_capturedLines))
        if (line.startsWith(prefix))
            found << line;
    return found;
}

void DebugCapture::clear()
{
    g_capturedLines.clear();
}

Unwritable::Unwritable(const QString& path) : path(path)
{
    const QFileDevice::Permissions readOnly = QFileInfo(path).isDir()
                                                  ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                  : QFileDevice::Permissions(QFileDevice::ReadOwner);
    // Root ignores permission bits, so for root the immutable flag is added once the permissions
    // are set; failure keeps the reason when either step fails.
    if (!QFile::setPermissions(path, readOnly))
        failure = QStringLiteral("cannot make %1 read-only").arg(path);
    else if (::geteuid() == 0)
        immutable = setImmutable(true);
}

Unwritable::~Unwritable()
{
    // The immutable flag goes first, since the permissions cannot change while it is set; they
    // then become owner read, write and execute, whatever they were before.
    if (immutable)
        setImmutable(false);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool Unwritable::setImmutable(bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // Only the immutable bit changes; the other flags read above are written back as they
        // were.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (!done && on)
        failure = QStringLiteral("cannot make %1 immutable: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (fd >= 0)
        ::close(fd);
    return done;
}

int runningFrom(const QString& dir)
{
    // The trailing slash keeps a dir of /tmp/a from matching arguments under /tmp/ab.
    const QByteArray prefix = QFile::encodeName(QDir(dir).absolutePath()) + '/';
    int count = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : pids) {
        QFile cmdline(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        // An ended process that nobody has reaped yet has an empty command line.
        for (const QByteArray& argument : cmdline.readAll().split('\0')) {
            // A process counts once however many arguments match, so a script run as "sh /dir/x"
            // counts through its second argument.
            if (argument.startsWith(prefix)) {
                ++count;
                break;
            }
        }
    }
    return count;
}

QString debianPython()
{
    return QStringLiteral("/usr/bin/python3");
}

int run(const QString& program, const QStringList& args, QByteArray* out, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return -1;
    // On timeout the child is killed and reaped, so none outlives the call, and out stays
    // untouched.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (out)
        *out = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString sourceDir()
{
    return QStringLiteral(VELMORA_SOURCE_DIR);
}

QString appPath()
{
    return QStringLiteral(VELMORA_APP_PATH);
}
}
