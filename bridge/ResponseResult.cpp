/*
 * Builds the reply envelope of a command: the static helpers fix the code at 200 for success and
 * 500 for failure, and toJson / toJsonUtf8 write code, message and data as one compact JSON
 * object.
 */
#include "bridge/ResponseResult.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace
{
const int CODE_SUCCESS = 200;
const int CODE_FAIL = 500;
}

ResponseResult::ResponseResult() : msg(QLatin1String(""))
{
}

ResponseResult::ResponseResult(int code, const QString& msg, const QVariant& data) : code(code), msg(msg), data(data)
{
}

ResponseResult ResponseResult::success()
{
    return ResponseResult(CODE_SUCCESS, QStringLiteral("操作成功"), QVariant());
}

ResponseResult ResponseResult::success(const QString& msg)
{
    return ResponseResult(CODE_SUCCESS, msg, QVariant());
}

ResponseResult ResponseResult::success(const QVariant& data)
{
    // QString() is a null message, but the JSON object still writes it as the empty string
    // "msg":"".
    return ResponseResult(CODE_SUCCESS, QString(), data);
}

ResponseResult ResponseResult::success(const QString& msg, const QVariant& data)
{
    return ResponseResult(CODE_SUCCESS, msg, data);
}

ResponseResult ResponseResult::writeFailed()
{
    // Each refused write is reported with the same wording through fail, so the code is 500.
    return fail(QString::fromUtf8(WRITE_FAILED_MSG));
}

ResponseResult ResponseResult::fail(const QString& msg)
{
    return ResponseResult(CODE_FAIL, msg, QVariant());
}

QString ResponseResult::toJson() const
{
    return QString::fromUtf8(toJsonUtf8());
}

QByteArray ResponseResult::toJsonUtf8() const
{
    QJsonObject object;
    object.insert(QStringLiteral("code"), code);
    object.insert(QStringLiteral("msg"), msg);
    // An invalid QVariant becomes JSON null, so a reply with no data still has its "data" key.
    object.insert(QStringLiteral("data"), QJsonValue::fromVariant(data));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
