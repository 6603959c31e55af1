/*
 * Keeps the party labels and question patterns of the clue streams, and extracts the trimmed
 * answer to the first question found in a text with one regular-expression match.
 */
#include "importer/ClueTypeUtil.h"

const QString ClueTypeUtil::VICTIM = QStringLiteral("受害人");
const QString ClueTypeUtil::SUSPECT = QStringLiteral("嫌疑人");

const QString ClueTypeUtil::VICTIM_QUESTION_PATTERN = QStringLiteral(
    "问：你的具体信息？(.+?)问：|问：你的具体情况？\\s*答：(.+?)问：|问：你的详细情况？\\s*答：(.+?)问："
    "|问：你的详细信息？\\s*答：(.+?)问：|问：你的情况？\\s*答：(.+?)问：|问：你的信息？\\s*答：(.+?)问：");

const QString ClueTypeUtil::SUSPECT_QUESTION_PATTERN = QStringLiteral(
    "问：对方的具体信息？\\s*答：(.+?)问：|问：对方的具体情况？\\s*答：(.+?)问：|问：对方的详细信息？\\s*答：(.+?)问："
    "|问：对方的详细情况？\\s*答：(.+?)问：|问：对方的信息？\\s*答：(.+?)问：|问：对方的情况？\\s*答：(.+?)问：");

QString ClueTypeUtil::firstAnswer(const QString& questionPattern, const QString& text,
                                  QRegularExpression::PatternOptions options)
{
    // Without DotMatchesEverythingOption an answer across a line break does not match; in
    // "问：你的信息？答：张三 问：" the lazy group stops at the first following 问： and gives "张三 ", which
    // trimming turns into "张三".
    const QRegularExpression re(questionPattern, options);
    const QRegularExpressionMatch match = re.match(text);
    if (!match.hasMatch())
        return QString();
    // Only the alternative that matched has taken part, so its group is the
    // last one captured.
    return match.captured(match.lastCapturedIndex()).trimmed();
}
