#include "bridge/HttpUtil.h"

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
bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString postTo(QNetworkAccessManager& manager, const QUrl& url, const QByteArray& body, int timeoutMs, int redirectsLeft)
{
    if (!isWebAddress(url)) {
        spdlog::warn("HTTP POST Error: {}", ("not an http/https address: " + url.toString()).toStdString());
        return QString();
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QPointer<QNetworkReply> reply = manager.post(request, body);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&reply, &loop] {
        if (reply)
            reply->abort();
        loop.quit();
    });
    timer.start(timeoutMs);
    if (reply && !reply->isFinished())
        loop.exec();
    timer.stop();
    if (!reply)
        return QString();

    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!target.isEmpty()) {
        const QUrl next = url.resolved(target);
        spdlog::info("Redirecting to {}", next.toString().toStdString());
        reply->deleteLater();
        if (redirectsLeft <= 0) {
            spdlog::warn("HTTP POST Error: {}", "too many redirections");
            return QString();
        }
        return postTo(manager, next, body, timeoutMs, redirectsLeft - 1);
    }
    if (reply->error() != QNetworkReply::NoError) {
        spdlog::warn("HTTP POST Error: {}", reply->errorString().toStdString());
        reply->deleteLater();
        return QString();
    }
    const QByteArray data = reply->readAll();
    reply->deleteLater();
    if (data.isNull())
        return QString();
    const int nul = data.indexOf('\0');
    return QString::fromUtf8(nul >= 0 ? data.left(nul) : data);
}
}

QString HttpUtil::post(const QString& address, const QString& body, int timeoutMs)
{
    QNetworkAccessManager manager;
    return postTo(manager, QUrl(address, QUrl::TolerantMode), body.toUtf8(), timeoutMs, MAX_REDIRECTS);
}
