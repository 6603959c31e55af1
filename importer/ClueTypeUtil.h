#pragma once

#include <QRegularExpression>
#include <QString>

// Party labels of the clue streams and the questions whose answers hold each
// party's accounts.
class ClueTypeUtil
{
public:
    static const QString VICTIM;  // "受害人"
    static const QString SUSPECT; // "嫌疑人"

    // Six phrasings each; every alternative has one capture group, the answer
    // up to the next question.
    static const QString VICTIM_QUESTION_PATTERN;
    static const QString SUSPECT_QUESTION_PATTERN;

    // The answer of the first match of `questionPattern` in `text`: the group
    // of the alternative that matched, trimmed. Empty without a match.
    static QString firstAnswer(const QString& questionPattern, const QString& text,
                               QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption);
};
