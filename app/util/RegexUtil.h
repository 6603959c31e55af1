#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// Pulls typed values (mobile, identity-card, bank-card and QQ numbers, dates,
// digit runs, account-like tokens, IP addresses, URLs, street addresses and
// person names) out of free Chinese text, mainly the text of an interview
// record.
//
// Every pattern is a QRegularExpression with no options: case-sensitive, "."
// stops at a line break, and \d, \s, \b use the ASCII classes. Each operation
// compiles its expressions anew at every call and keeps nothing, so any thread
// may call them at the same time. Lists come in the order of the matches, left
// to right, without overlaps; a "null string" is QString().
class RegexUtil
{
public:
    RegexUtil() = delete;

    // Mainland mobile number ending at a word boundary.
    static const QString PHONE_REGEX;
    // Identity-card number, 18-character or 15-digit form, no boundaries.
    static const QString ID_CARD_REGEX;
    // 16 digits with an optional white-space character in front, or 19 digits
    // with one behind; the white space is part of the match.
    static const QString BANK_CARD_NO_REGEX;
    // 5 to 10 digits not starting with 0, no boundaries.
    static const QString QQ_REGEX;
    // A Chinese date with an hour (a date without an hour does not match).
    static const QString TIME_REGEX;
    // A street address after "在", "去", "到" or "来", ending in a house number.
    static const QString ADDRESS_REGEX;
    // A person name before "（", "(" or (for names of "王") "，".
    static const QString PERSON_NAME_REGEX;
    // The compound surnames, comma-separated.
    static const QString PERSON_FX_REGEX;
    // The header of an interview record, one named group per field.
    static const QString REGEX;
    // A question-and-answer template; "{%0}" is the question's slot.
    static const QString Q_TEMPLETE;

    // ---- General matching ----

    // The whole text of every match. A pattern that does not compile writes a
    // debug line and finds nothing.
    static QStringList matcheAll(const QString& text, const QString& pattern);
    // The first entry of matcheAll, or a null string.
    static QString matche(const QString& text, const QString& pattern);
    // Pattern first: every match of `pattern` in `text`, silently empty for a
    // pattern that does not compile.
    static QStringList parseList(const QString& pattern, const QString& text);

    // ---- Numbers and codes ----

    static QStringList getPhoneNos(const QString& text);
    static QString getPhoneNo(const QString& text);
    static QStringList getCardNos(const QString& text);
    static QString getCardNo(const QString& text);
    // Bank-card numbers left once identity-card numbers are removed, joined
    // with ", ".
    static QString getBankCardNo(const QString& text);
    // QQ-like numbers left once bank-card, identity-card and mobile numbers are
    // removed (in that order), joined with ", ".
    static QString getQQ(const QString& text);
    // Every date-and-time expression (TIME_REGEX).
    static QStringList getDate(const QString& text);
    // Every run of ASCII digits.
    static QStringList parseArabicNumbers(const QString& text);
    // Account-like tokens (letters, digits, "-", "_", ".", "@") with a digit
    // somewhere after their start in the text; masked ones (with "*") dropped.
    static QStringList getAccountNumbers(const QString& text);
    // Dotted quads of 1-3 digit groups; the values are not examined.
    static QStringList getIps(const QString& text);
    // "http"/"https" URLs up to the next white-space character.
    static QStringList getUrls(const QString& text);
    static QString getUrl(const QString& text);
    // A hyphenated UUID, or 32 hexadecimal digits; either case.
    static bool isUuid(const QString& text);
    // The start of a "时间 ... 至 ..." span, trimmed; null without one.
    static QString getReportTime(const QString& text);

    // ---- Addresses and names ----

    static QStringList getAddresss(const QString& text);
    static QString getAddress(const QString& text);
    static QStringList getPersonNames(const QString& text);
    static QString getPersonName(const QString& text);

    // ---- Answer fields into a map ----
    // Each takes group 1 of the first match of `pattern` in `text`, trimmed, as
    // the answer; without a match the map is left unchanged. Values are
    // QVariant(QString); present keys are overwritten.

    // Account kinds and numbers of the answer, under keys starting with `prefix`.
    static void getAccInfo(QMap<QString, QVariant>& map, const QString& prefix, const QString& pattern,
                           const QString& text);
    // "案发开始时间", "案发结束时间", "案发时间" and "案发地点" of the answer.
    static void getIncidentTime(QMap<QString, QVariant>& map, const QString& pattern, const QString& text);
    // "涉案金额": the first digit run directly before "元" or "块".
    static void getAmount(QMap<QString, QVariant>& map, const QString& pattern, const QString& text);
    // The fields of an interview-record header by group name; empty map when
    // the header does not match. `first` is not read.
    static QMap<QString, QVariant> parseDictionary(const QString& first, const QString& text);
};
