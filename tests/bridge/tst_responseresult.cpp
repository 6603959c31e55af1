/*
 * Checks the compact JSON text each kind of ResponseResult renders. Every data row pairs a result
 * built by the constructor or a factory with the exact expected string, and envelopes compares the
 * two, so key order, spacing and escaping all count.
 */
#include "bridge/ResponseResult.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

// Needed so that ResponseResult can be a column type for addColumn and QFETCH.
Q_DECLARE_METATYPE(ResponseResult)

class ResponseResultTest : public QObject
{
    Q_OBJECT
private slots:
    void envelopes_data();
    void envelopes();
};

void ResponseResultTest::envelopes_data()
{
    QTest::addColumn<ResponseResult>("result");
    QTest::addColumn<QString>("json");

    QJsonObject nested;
    // Keys are inserted out of order at both levels; the expected text lists them sorted and keeps
    // the non-ASCII value unescaped.
    nested.insert(QStringLiteral("z"), QJsonArray{1, QJsonObject{{QStringLiteral("y"), 2}, {QStringLiteral("b"), QStringLiteral("名")}}});
    nested.insert(QStringLiteral("a"), QJsonValue::Null);

    QTest::newRow("default") << ResponseResult() << QStringLiteral(R"({"code":0,"data":null,"msg":""})");
    QTest::newRow("success") << ResponseResult::success() << QStringLiteral(R"({"code":200,"data":null,"msg":"操作成功"})");
    // A lone string becomes the message, not the data, so data stays null.
    QTest::newRow("success msg") << ResponseResult::success(QStringLiteral("/tmp/a.png"))
                                 << QStringLiteral(R"({"code":200,"data":null,"msg":"/tmp/a.png"})");
    // With data alone the message is empty rather than the default success text.
    QTest::newRow("success data: msg empty, keys sorted at every level")
        << ResponseResult::success(QVariant(nested))
        << QStringLiteral(R"({"code":200,"data":{"a":null,"z":[1,{"b":"名","y":2}]},"msg":""})");
    QTest::newRow("success array") << ResponseResult::success(QVariant(QJsonArray{QStringLiteral("x")}))
                                   << QStringLiteral(R"({"code":200,"data":["x"],"msg":""})");
    QTest::newRow("success msg and data")
        << ResponseResult::success(QStringLiteral("m"), QVariant(QJsonObject{{QStringLiteral("k"), true}}))
        << QStringLiteral(R"({"code":200,"data":{"k":true},"msg":"m"})");
    QTest::newRow("fail") << ResponseResult::fail(QStringLiteral("鼠标点击失败"))
                          << QStringLiteral(R"({"code":500,"data":null,"msg":"鼠标点击失败"})");
}

void ResponseResultTest::envelopes()
{
    QFETCH(ResponseResult, result);
    QFETCH(QString, json);
    QCOMPARE(result.toJson(), json);
}

QTEST_GUILESS_MAIN(ResponseResultTest)
#include "tst_responseresult.moc"
