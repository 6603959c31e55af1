#include "TestSupport.h"

#include "app/util/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <unistd.h>

// The program's private folders: made owner-only, and so made when they
// already exist and belong to this user; another user's folder is left alone.
class AppPathsTest : public QObject
{
    Q_OBJECT
private slots:
    void foldersAreOwnerOnly_data();
    void foldersAreOwnerOnly();
    void singleInstanceKeyIsPerUser();
};

namespace
{
const QFileDevice::Permissions OWNER_ONLY = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QFileDevice::Permissions WIDE = OWNER_ONLY | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                      | QFileDevice::ReadOther | QFileDevice::ExeOther;
constexpr uid_t OTHER_UID = 65534;

// Permissions as set on the folder (without Qt's "user" bits).
QFileDevice::Permissions modeOf(const QString& path)
{
    return QFileInfo(path).permissions() & (OWNER_ONLY | WIDE | QFileDevice::WriteGroup | QFileDevice::WriteOther);
}
}

void AppPathsTest::foldersAreOwnerOnly_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("tightened");
    QTest::newRow("missing, made with its parents") << "missing" << true;
    QTest::newRow("existing, this user's, open to all") << "mine" << true;
    QTest::newRow("existing, another user's") << "theirs" << false;
}

void AppPathsTest::foldersAreOwnerOnly()
{
    QFETCH(QString, state);
    QFETCH(bool, tightened);
    TestSupport::TempHome home;
    const QString parent = home.path() + QStringLiteral("/a");
    const QString folder = parent + QStringLiteral("/b/logs");
    if (state != QLatin1String("missing")) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, WIDE));
        QVERIFY(QFile::setPermissions(parent, WIDE));
    }
    if (state == QLatin1String("theirs")) {
        if (::geteuid() != 0)
            QSKIP("giving a folder to another user needs root; CI runs the suite as root");
        QVERIFY(::chown(QFile::encodeName(folder).constData(), OTHER_UID, OTHER_UID) == 0);
    }

    QVERIFY(AppPaths::ensurePrivateDir(folder));
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(modeOf(folder), tightened ? OWNER_ONLY : WIDE);
    if (state == QLatin1String("missing"))
        QCOMPARE(modeOf(parent), OWNER_ONLY); // every level it made
    else
        QCOMPARE(modeOf(parent), WIDE); // a parent that was there is not its to change
}

void AppPathsTest::singleInstanceKeyIsPerUser()
{
    QCOMPARE(AppPaths::singleInstanceKey(), QStringLiteral("velmora-%1").arg(::geteuid()));
}

QTEST_GUILESS_MAIN(AppPathsTest)
#include "tst_apppaths.moc"
