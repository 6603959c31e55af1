#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The labels and questions of an interview record that the parser knows, in
// the order in which they are tried.
class InterviewVocabulary
{
public:
    // One field of the record's head: the text between `start` and `end`.
    struct HeaderCut
    {
        QString key;
        QString start;
        QString end;
    };

    // The plain header fields, each stored as cut.
    static const QList<HeaderCut> HEADER_CUTS;

    // The identity-document cut ("身份证件种类" and kind + "号码").
    static const QString ID_START;     // "身份证件种类及号码"
    static const QString ID_END;       // "联系方式"
    static const QString ID_KIND_KEY;  // "身份证件种类"
    static const QString NUMBER_SUFFIX; // "号码"

    // The current address (stored whole, plus its division).
    static const QString CURRENT_ADDRESS_KEY;      // "现住址"
    static const QString CURRENT_ADDRESS_END;      // "户籍所在地"
    static const QString CURRENT_ADDRESS_XZQH_KEY; // "现住址行政区划"

    // The registered address (stored as division and detail).
    static const QString REGISTERED_ADDRESS_KEY;      // "户籍所在地"
    static const QString REGISTERED_ADDRESS_END;      // "根据"
    static const QString REGISTERED_ADDRESS_XZQH_KEY; // "户籍所在行政区划"

    // The marker that begins every question; an answer runs up to the next.
    static const QString QUESTION_MARK; // "问："

    static const QStringList VICTIM_QUESTIONS;
    static const QStringList SUSPECT_QUESTIONS;
    static const QStringList TIME_PLACE_QUESTIONS;
    static const QStringList AMOUNT_QUESTIONS;
};
