#include "bridge/HttpUtil.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <spdlog/spdlog.h>

namespace
{
const char* const CONTENT_TYPE = "application/x-www-form-urlencoded";

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// An address as the log shows it: without user name and password.
std::string shown(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo).toStdString();
}

void logError(const QString& text)
{
    spdlog::warn("HTTP POST Error: {}", text.toStdString());
}

QString postTo(QNetworkAccessManager& manager, const QUrl& url, const QByteArray& body, const QDeadlineTimer& deadline,
               int redirectsLeft)
{
    if (!isWebAddress(url)) {
        logError(QStringLiteral("not an http/https address: ") + url.toString(QUrl::RemoveUserInfo));
        return QString();
    }
    if (deadline.hasExpired()) {
        logError(QStringLiteral("timed out"));
        return QString();
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromLatin1(CONTENT_TYPE));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QPointer<QNetworkReply> reply = manager.post(request, body);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&reply, &loop, &timedOut] {
        timedOut = true;
        if (reply)
            reply->abort();
        loop.quit();
    });
    timer.start(int(qMax<qint64>(0, deadline.remainingTime())));
    if (reply && !reply->isFinished())
        loop.exec();
    timer.stop();
    if (!reply)
        return QString();
    if (timedOut) {
        logError(QStringLiteral("timed out"));
        reply->deleteLater();
        return QString();
    }

    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!target.isEmpty()) {
        const QUrl next = url.resolved(target);
        spdlog::info("Redirecting to {}", shown(next));
        reply->deleteLater();
        if (redirectsLeft <= 0) {
            logError(QStringLiteral("too many redirections"));
            return QString();
        }
        return postTo(manager, next, body, deadline, redirectsLeft - 1);
    }
    if (reply->error() != QNetworkReply::NoError) {
        // The error text may quote the address; the log gets it without credentials.
        logError(reply->errorString().replace(url.toString(), url.toString(QUrl::RemoveUserInfo)));
        reply->deleteLater();
        return QString();
    }
    const QByteArray data = reply->readAll();
    reply->deleteLater();
    const int nul = data.indexOf('\0');
    const QString text = QString::fromUtf8(nul >= 0 ? data.left(nul) : data);
    // A successful post with an empty reply is "", not the null of a failure.
    return text.isNull() ? QString(QLatin1String("")) : text;
}
}

QString HttpUtil::post(const QString& address, const QString& body, int timeoutMs)
{
    QNetworkAccessManager manager;
    const QDeadlineTimer deadline(timeoutMs);
    return postTo(manager, QUrl(address, QUrl::TolerantMode), body.toUtf8(), deadline, MAX_REDIRECTS);
}
