// Opening a file for reading only when it is a regular file: the type comes
// from the opened descriptor and opening never waits, whatever the path names
// (a FIFO without a writer, a device, a folder). What is read through the
// descriptor is the file that was checked, even once another file has taken
// its path.

#include "importer/RegularFile.h"

#include "FifoTrap.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestRegularFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    QString file(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    static QByteArray readAll(int fd)
    {
        QByteArray bytes;
        char buffer[256];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            bytes.append(buffer, int(n));
        }
        return bytes;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QFile plain(file(QStringLiteral("plain.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("checked");
        plain.close();
        QVERIFY(QFile::link(file(QStringLiteral("plain.txt")), file(QStringLiteral("link.txt"))));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    }

    void kinds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        const auto status = [](RegularFile::Status s) { return int(s); };
        QTest::newRow("regular file") << file(QStringLiteral("plain.txt")) << status(RegularFile::Status::Open);
        QTest::newRow("link to one") << file(QStringLiteral("link.txt")) << status(RegularFile::Status::Open);
        QTest::newRow("missing") << file(QStringLiteral("none.txt")) << status(RegularFile::Status::Missing);
        QTest::newRow("under a file") << file(QStringLiteral("plain.txt/x")) << status(RegularFile::Status::Missing);
        QTest::newRow("folder") << file(QStringLiteral("folder")) << status(RegularFile::Status::NotRegularFile);
        QTest::newRow("device") << QStringLiteral("/dev/null") << status(RegularFile::Status::NotRegularFile);
    }

    void kinds()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        RegularFile opened(path);
        QCOMPARE(int(opened.status()), status);
        QCOMPARE(opened.isOpen(), opened.descriptor() >= 0);
        if (opened.isOpen()) {
            QCOMPARE(readAll(opened.descriptor()), QByteArray("checked"));
            QVERIFY(::fcntl(opened.descriptor(), F_GETFD) & FD_CLOEXEC);
            QCOMPARE(::fcntl(opened.descriptor(), F_GETFL) & O_NONBLOCK, 0);
        }
    }

    // A FIFO nobody writes to: refused at once, without waiting for a writer
    // (the trap would let a waiting open go, so a wrong one cannot hang here).
    void fifoIsRefusedAtOnce()
    {
        TestSupport::FifoTrap trap;
        QVERIFY(trap.isReady());
        RegularFile opened(trap.path());
        QCOMPARE(int(opened.status()), int(RegularFile::Status::NotRegularFile));
        QCOMPARE(opened.descriptor(), -1);
    }

    // Once open, the path may name another file (a FIFO): reads still come
    // from the file that was checked. The descriptor closes with the object
    // unless it was handed over.
    void descriptorKeepsTheCheckedFile()
    {
        const QString path = file(QStringLiteral("swapped.txt"));
        QVERIFY(QFile::copy(file(QStringLiteral("plain.txt")), path));
        int handed = -1;
        {
            RegularFile opened(path);
            QVERIFY(opened.isOpen());
            QVERIFY(QFile::remove(path));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            handed = opened.release();
            QCOMPARE(opened.descriptor(), -1);
        }
        QVERIFY(handed >= 0);
        QCOMPARE(readAll(handed), QByteArray("checked"));
        QCOMPARE(::close(handed), 0); // still open after the object went

        int kept = -1;
        {
            RegularFile opened(file(QStringLiteral("plain.txt")));
            kept = opened.descriptor();
            QVERIFY(kept >= 0);
        }
        QCOMPARE(::fcntl(kept, F_GETFD), -1); // closed with its object
    }
};

QTEST_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
