#pragma once

#include "importer/AddressVo.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QVariant>

// Turns one PDF interview record into a flat field map: the particulars of the
// person questioned, account, time, place, amount and legal-basis fields from
// the answers to known questions, and the three clue streams ("通讯流",
// "资金流", "网络流", each a QJsonArray of clue-stream objects).
class DevuRezudSysMgmtService
{
public:
    explicit DevuRezudSysMgmtService(const QString& pdfPath);

    // Reads the PDF through pdftotext and extracts every field; returns a copy
    // of the field map.
    QMap<QString, QVariant> parsePdf();

    // The extraction on its own: `pdfText` as pdftotext gave it, `today` the
    // date whose year completes an end time written without one.
    QMap<QString, QVariant> parseText(const QString& pdfText, const QDate& today);

    // The working text: ASCII white space removed, "?" and ":" written
    // full-width, "," and "，" removed.
    static QString normalise(const QString& text);

    // Stores `value` under `key` unless it is null or blank text, or the key
    // is taken (the first value wins).
    void add(const QString& key, const QVariant& value);

    // Account-type and account-number fields of `party` ("受害人" or "嫌疑人").
    void parseAccInfo(const QString& answer, const QString& party);
    // Start, end and span of the incident time, and the incident place.
    void parseIncidentTime(const QString& answer, const QDate& today = QDate::currentDate());
    // The amount of money ("涉案金额").
    void parseAmount(const QString& answer);
    // The place cut out of an answer: from two characters before its first
    // "市" to the end, without "家里", "家", "我", "在" and "。". Null when
    // there is no "市" past the answer's start.
    QString addressOfCrime(const QString& answer);

    // Administrative division and detail of an address.
    AddressVo getXzqh(QString address);
    AddressVo convertAddress(const QString& address, const QString& xzqh, const QString& detail);

    // The field map as it stands.
    QMap<QString, QVariant> fields() const { return m_fields; }

private:
    void parseHeader(const QString& text);

    QString m_pdfPath;
    QMap<QString, QVariant> m_fields;
};
