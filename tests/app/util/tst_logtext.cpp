// What the log gets of outside text: escaped control characters, and a
// bounded prefix that never splits a character, with the full size noted.

#include "app/util/LogText.h"

#include <QtTest>

#include <string>

class LogTextTest : public QObject
{
    Q_OBJECT
private slots:
    void clip_data();
    void clip();
    void clipUtf8WithItsOwnBound();
};

void LogTextTest::clip_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("logged");
    const QByteArray ascii(LogText::MAX_LOGGED_BYTES + 10, 'a');
    // "中" is three bytes: the last whole one ends at byte 2046.
    const QByteArray chinese = QString(QStringLiteral("中")).repeated(700).toUtf8();
    QTest::newRow("short text is kept") << QByteArray("plain 文本") << QStringLiteral("plain 文本");
    QTest::newRow("control characters are written out")
        << QByteArray("a\r\nb\tc\x1b[31m\x7f", 12) << QStringLiteral("a\\r\\nb\\tc\\x1b[31m\\x7f");
    QTest::newRow("a NUL byte is written out, not an end") << QByteArray("a\0b", 3) << QStringLiteral("a\\x00b");
    QTest::newRow("long ASCII is cut, its size noted")
        << ascii << QString(LogText::MAX_LOGGED_BYTES, QLatin1Char('a')) + QStringLiteral("…(2058 bytes)");
    QTest::newRow("the cut never splits a character")
        << chinese << QString(QStringLiteral("中")).repeated(682) + QStringLiteral("…(2100 bytes)");
}

void LogTextTest::clip()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QString, logged);
    QCOMPARE(LogText::clip(utf8), logged);
    QCOMPARE(QString::fromStdString(LogText::clipUtf8(utf8.toStdString())), logged);
    if (!utf8.contains('\0'))
        QCOMPARE(LogText::clip(QString::fromUtf8(utf8)), logged);
}

void LogTextTest::clipUtf8WithItsOwnBound()
{
    QCOMPARE(LogText::clipUtf8("0123456789", 4), std::string("0123…(10 bytes)"));
    QCOMPARE(LogText::clipUtf8("0123", 4), std::string("0123"));
}

QTEST_GUILESS_MAIN(LogTextTest)
#include "tst_logtext.moc"
