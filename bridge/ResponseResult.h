#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// The reply envelope of the extension's command server: a status code, a
// message and a data value, written as one compact JSON object whose keys
// Qt sorts ("code", "data", "msg").
class ResponseResult
{
public:
    // code 0, empty message, no data: the reply of the commands that do nothing.
    ResponseResult();
    ResponseResult(int code, const QString& msg, const QVariant& data);

    static ResponseResult success();                                      // 200 "操作成功"
    static ResponseResult success(const QString& msg);                    // 200 msg
    static ResponseResult success(const QVariant& data);                  // 200 "" data
    static ResponseResult success(const QString& msg, const QVariant& data);
    static ResponseResult fail(const QString& msg);                       // 500 msg
    // 500 WRITE_FAILED_MSG: the command's database write or commit was
    // refused, so nothing it was asked to store is stored.
    static ResponseResult writeFailed();

    // The one wording of a refused database write, whichever command.
    static constexpr const char* WRITE_FAILED_MSG = "数据库写入失败";

    // Compact JSON; a QJsonObject or QJsonArray in `data` is written as such,
    // no data as null.
    QString toJson() const;
    // The same as UTF-8 (what is sent), without a round trip through UTF-16.
    QByteArray toJsonUtf8() const;

    int code = 0;
    QString msg;
    QVariant data;
};
