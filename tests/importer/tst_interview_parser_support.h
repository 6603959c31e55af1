/*
 * Test helpers for comparing a parsed field map with an expected JSON text. COMPARE_FIELDS runs
 * the whole check: it turns the map into JSON with toJson and parses the expected text with
 * parseObject. When the two differ, it prints both in compact form with show. It then compares
 * them with QCOMPARE and checks each value's type with valueTypesAreRight.
 */
#pragma once

// Comparison helpers shared by the interview-record tests.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QtTest>

namespace InterviewTest
{
// The field map as a JSON object, for comparison with an expected JSON text.
inline QJsonObject toJson(const QMap<QString, QVariant>& fields)
{
    QJsonObject json;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        // Only QJsonArray values stay arrays; anything else is inserted as its string form, so a
        // wrongly typed value with matching text still compares equal here, which is why the macro
        // also checks types.
        if (it.value().userType() == qMetaTypeId<QJsonArray>())
            json.insert(it.key(), it.value().value<QJsonArray>());
        else
            json.insert(it.key(), it.value().toString());
    }
    return json;
}

inline QJsonObject parseObject(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A bad expected text only warns; the null document's object() is empty, so the comparison
    // then fails unless the actual map is empty too.
    if (error.error != QJsonParseError::NoError)
        qWarning("bad expected JSON: %s", qPrintable(error.errorString()));
    return doc.object();
}

inline QString show(const QJsonObject& json)
{
    // Compact output keeps each side on one warning line.
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// Every value is text except the three clue streams, which are JSON arrays.
inline bool valueTypesAreRight(const QMap<QString, QVariant>& fields)
{
    static const QStringList streamKeys{QStringLiteral("通讯流"), QStringLiteral("资金流"), QStringLiteral("网络流")};
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        // Stream keys need a QJsonArray and every other key needs exactly QString, so a number or
        // date value fails even if it prints correctly.
        const int expected = streamKeys.contains(it.key()) ? qMetaTypeId<QJsonArray>() : int(QMetaType::QString);
        if (it.value().userType() != expected)
            return false;
    }
    return true;
}
}

// The map argument is evaluated once into a copy. QCOMPARE returns from the test on a mismatch, so
// the type check runs only when the JSON already matches.
#define COMPARE_FIELDS(actualMap, expectedJsonText)                                                                   \
    do {                                                                                                               \
        const QMap<QString, QVariant> actualMap_ = (actualMap);                                                        \
        const QJsonObject actualJson_ = InterviewTest::toJson(actualMap_);                                             \
        const QJsonObject expectedJson_ = InterviewTest::parseObject(expectedJsonText);                                \
        if (actualJson_ != expectedJson_)                                                                              \
            qWarning("actual:   %s\nexpected: %s", qPrintable(InterviewTest::show(actualJson_)),                       \
                     qPrintable(InterviewTest::show(expectedJson_)));                                                  \
        QCOMPARE(actualJson_, expectedJson_);                                                                          \
        QVERIFY(InterviewTest::valueTypesAreRight(actualMap_));                                                       \
    } while (false)
