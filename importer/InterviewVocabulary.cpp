/*
 * Defines the labels and question texts by which the interview parser cuts up the normalised
 * record text. Every string is written as it appears after normalisation: no white space, and
 * full-width "？" and "：".
 */
#include "importer/InterviewVocabulary.h"

// Each cut ends at the label of the next field, so the order follows the printed head of the
// record; the age cut ends at "岁出生日期" so the unit "岁" stays out of the value, and the birth-date
// entry is where parseHeader also reads the identity document.
const QList<InterviewVocabulary::HeaderCut> InterviewVocabulary::HEADER_CUTS = {
    {QStringLiteral("被询问人"), QStringLiteral("被询问人"), QStringLiteral("性别")},
    {QStringLiteral("性别"), QStringLiteral("性别"), QStringLiteral("年龄")},
    {QStringLiteral("年龄"), QStringLiteral("年龄"), QStringLiteral("岁出生日期")},
    {QStringLiteral("出生日期"), QStringLiteral("出生日期"), QStringLiteral("身份证件种类及号码")},
    {QStringLiteral("联系方式"), QStringLiteral("联系方式"), QStringLiteral("民族")},
    {QStringLiteral("民族"), QStringLiteral("民族"), QStringLiteral("政治面貌")},
    {QStringLiteral("政治面貌"), QStringLiteral("政治面貌"), QStringLiteral("是否人大代表")},
    // The key carries a "是" that the printed label lacks.
    {QStringLiteral("是否是人大代表"), QStringLiteral("是否人大代表"), QStringLiteral("文化程度")},
    {QStringLiteral("文化程度"), QStringLiteral("文化程度"), QStringLiteral("工作单位")},
    {QStringLiteral("工作单位"), QStringLiteral("工作单位"), QStringLiteral("现住址")},
};

const QString InterviewVocabulary::ID_START = QStringLiteral("身份证件种类及号码");
// The identity cut stops at the contact label, where the next header field begins.
const QString InterviewVocabulary::ID_END = QStringLiteral("联系方式");
const QString InterviewVocabulary::ID_KIND_KEY = QStringLiteral("身份证件种类");
const QString InterviewVocabulary::NUMBER_SUFFIX = QStringLiteral("号码");

const QString InterviewVocabulary::CURRENT_ADDRESS_KEY = QStringLiteral("现住址");
const QString InterviewVocabulary::CURRENT_ADDRESS_END = QStringLiteral("户籍所在地");
const QString InterviewVocabulary::CURRENT_ADDRESS_XZQH_KEY = QStringLiteral("现住址行政区划");

const QString InterviewVocabulary::REGISTERED_ADDRESS_KEY = QStringLiteral("户籍所在地");
const QString InterviewVocabulary::REGISTERED_ADDRESS_END = QStringLiteral("根据");
const QString InterviewVocabulary::REGISTERED_ADDRESS_XZQH_KEY = QStringLiteral("户籍所在行政区划");

// Full-width colon: normalise turns every ":" into "：", so this also matches a record printed with
// "问:".
const QString InterviewVocabulary::QUESTION_MARK = QStringLiteral("问：");

// Tried in this order; for any key the first question whose answer yields a value wins. The last
// entry has no "？", so its answer starts right after the bare words.
const QStringList InterviewVocabulary::VICTIM_QUESTIONS = {
    QStringLiteral("你的转账信息？"),
    QStringLiteral("你的账户信息？"),
    QStringLiteral("你的具体信息？"),
    QStringLiteral("你一共被骗多少钱"),
};

const QStringList InterviewVocabulary::SUSPECT_QUESTIONS = {
    QStringLiteral("对方的相关信息？"),
    QStringLiteral("对方的具体信息？"),
    QStringLiteral("对方具体信息？"),
    QStringLiteral("对方的账户信息？"),
};

// Several wordings of the same question; as add keeps the first value, the earliest listed
// question whose answer gives a date or place sets it.
const QStringList InterviewVocabulary::TIME_PLACE_QUESTIONS = {
    QStringLiteral("事情发生的时间和地点？"),
    QStringLiteral("具体时间？"),
    QStringLiteral("具体地点？"),
    QStringLiteral("时间、地点？"),
    QStringLiteral("时间、地址？"),
    QStringLiteral("具体时间、具体地点？"),
    QStringLiteral("具体时间、具体地址？"),
    QStringLiteral("具体时间和具体地点？"),
    QStringLiteral("具体时间和具体地址？"),
    QStringLiteral("事情发生的时间？"),
    QStringLiteral("事情发生的地点？"),
    QStringLiteral("事情发生的具体时间？"),
    QStringLiteral("事情发生的具体地点？"),
    QStringLiteral("事情发生的时间地点？"),
    QStringLiteral("事情发生的具体时间和地点？"),
    QStringLiteral("事情发生的时间地址？"),
    QStringLiteral("事情发生的具体时间地址？"),
    QStringLiteral("事情是发生在什么时候？"),
    QStringLiteral("事情发生在什么时候？"),
    QStringLiteral("事情是发生在什么地点？"),
    QStringLiteral("具体事情发生在什么地点？"),
};

// The first answer here holding a number directly before "元" or "块" sets the amount.
const QStringList InterviewVocabulary::AMOUNT_QUESTIONS = {
    QStringLiteral("你一共被骗了多少钱？"),
    QStringLiteral("你一共被损失了多少钱？"),
    QStringLiteral("你一共损失多少钱？"),
    QStringLiteral("你一共被骗多少钱？"),
    QStringLiteral("一共被骗多少钱？"),
    QStringLiteral("一共损失了少钱？"),
    QStringLiteral("一共被骗了多少钱？"),
};
