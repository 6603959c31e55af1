/*
 * Sends one POST per PostJob, an object that deletes itself and owns its own network manager,
 * timer and deadline. postAsync creates a job and calls start(), which posts and waits for the
 * reply's finished signal in onFinished(). A redirection goes back into start() with one fewer
 * redirection left. An error, the timer or the deadline ends the job through finish(), which runs
 * at most once and hands the result to the callback. post() runs the same job inside a nested
 * event loop and returns once the callback has quit that loop.
 */
#include "bridge/HttpUtil.h"

#include "bridge/BridgeLog.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <spdlog/spdlog.h>

#include <memory>

namespace
{
const char* const CONTENT_TYPE = "application/x-www-form-urlencoded";

// Rejects, for example, a file: address or an address without a host.
bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// An address as the log shows it: without user name and password, with
// control characters escaped (addresses and error texts come from outside).
std::string shown(const QUrl& url)
{
    return BridgeLog::clip(url.toString(QUrl::RemoveUserInfo)).toStdString();
}

void logError(const QString& text)
{
    spdlog::warn("HTTP POST Error: {}", BridgeLog::clip(text).toStdString());
}

// One post on its way, redirections included. Deletes itself when done.
class PostJob : public QObject
{
public:
    // The deadline starts counting at construction, so every redirection shares the one timeoutMs.
    PostJob(const QByteArray& body, int timeoutMs, HttpUtil::Done done)
        : body(body), deadline(timeoutMs), done(std::move(done))
    {
        timer.setSingleShot(true);
        // The reply is disconnected before it is aborted, so its finished signal can no longer
        // reach onFinished.
        connect(&timer, &QTimer::timeout, this, [this] {
            logError(QStringLiteral("timed out"));
            if (reply) {
                QNetworkReply* r = reply;
                reply = nullptr;
                r->disconnect(this);
                r->abort();
                r->deleteLater();
            }
            finish(QString());
        });
        // The timer gets whatever is left of the deadline, clamped so that it never gets a
        // negative interval.
        timer.start(int(qMax<qint64>(0, deadline.remainingTime())));
    }

    void start(const QUrl& url, int redirectsLeft)
    {
        // Both early failures finish through the queue, so the callback never runs inside
        // postAsync or start.
        if (!isWebAddress(url)) {
            logError(QStringLiteral("not an http/https address: ") + url.toString(QUrl::RemoveUserInfo));
            finishLater(QString());
            return;
        }
        // A redirection that arrives after the deadline is not followed.
        if (deadline.hasExpired()) {
            logError(QStringLiteral("timed out"));
            finishLater(QString());
            return;
        }
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromLatin1(CONTENT_TYPE));
        // Qt is not left to follow redirections: each one comes back to onFinished, where it is
        // counted and posted again with the same body.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        reply = manager.post(request, body);
        // Each hop captures its own address and remaining count, so a relative target resolves
        // against the address that answered.
        connect(reply, &QNetworkReply::finished, this, [this, url, redirectsLeft] { onFinished(url, redirectsLeft); });
    }

private:
    void onFinished(const QUrl& url, int redirectsLeft)
    {
        QNetworkReply* r = reply;
        reply = nullptr;
        if (!r)
            return;
        r->deleteLater();
        const QUrl target = r->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (!target.isEmpty()) {
            const QUrl next = url.resolved(target);
            spdlog::info("Redirecting to {}", shown(next));
            // With MAX_REDIRECTS 5, the hops see 5, 4, 3, 2, 1 and 0, so the sixth redirection
            // fails.
            if (redirectsLeft <= 0) {
                logError(QStringLiteral("too many redirections"));
                finish(QString());
                return;
            }
            start(next, redirectsLeft - 1);
            return;
        }
        if (r->error() != QNetworkReply::NoError) {
            // The error text may quote the address; the log gets it without credentials.
            logError(r->errorString().replace(url.toString(), url.toString(QUrl::RemoveUserInfo)));
            finish(QString());
            return;
        }
        const QByteArray data = r->readAll();
        // The reply text ends at its first NUL byte.
        const int nul = data.indexOf('\0');
        const QString text = QString::fromUtf8(nul >= 0 ? data.left(nul) : data);
        // A successful post with an empty reply is "", not the null of a failure.
        finish(text.isNull() ? QString(QLatin1String("")) : text);
    }

    // The outcome never reaches the caller inside postAsync itself.
    void finishLater(const QString& result)
    {
        // Queued: the call runs from the event loop after the current call has returned.
        QMetaObject::invokeMethod(this, [this, result] { finish(result); }, Qt::QueuedConnection);
    }

    void finish(const QString& result)
    {
        // Guards against the timer and the reply both ending the job.
        if (finished)
            return;
        finished = true;
        timer.stop();
        // Each post has its own connection; it is closed now, not kept
        // alive until this object is deleted.
        manager.clearConnectionCache();
        // The callback is moved out and deletion is only scheduled, so the callback may start
        // another post while this object still exists.
        HttpUtil::Done callback = std::move(done);
        deleteLater();
        if (callback)
            callback(result);
    }

    QNetworkAccessManager manager;
    QByteArray body;
    QDeadlineTimer deadline;
    HttpUtil::Done done;
    QTimer timer;
    QNetworkReply* reply = nullptr;
    bool finished = false;
};
}

void HttpUtil::postAsync(const QString& address, const QString& body, Done done, int timeoutMs)
{
    // Nothing keeps this pointer, because the job deletes itself in finish().
    auto* job = new PostJob(body.toUtf8(), timeoutMs, std::move(done));
    job->start(QUrl(address, QUrl::TolerantMode), MAX_REDIRECTS);
}

QString HttpUtil::post(const QString& address, const QString& body, int timeoutMs)
{
    // Uses the same path as postAsync, so the outcome is null on failure.
    QEventLoop loop;
    auto outcome = std::make_shared<QString>();
    auto over = std::make_shared<bool>(false);
    postAsync(
        address, body,
        [outcome, over, &loop](const QString& reply) {
            *outcome = reply;
            *over = true;
            loop.quit();
        },
        timeoutMs);
    // The loop runs only if the callback has not already run, since otherwise quit() would have
    // been called before exec().
    if (!*over)
        loop.exec();
    return *outcome;
}

QString HttpUtil::shownAddress(const QString& address)
{
    // Parses in the same tolerant mode as postAsync, so the shown address matches the one posted.
    return QUrl(address, QUrl::TolerantMode).toString(QUrl::RemoveUserInfo);
}
