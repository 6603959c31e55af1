#include "bridge/ResultPoster.h"

#include "bridge/HttpUtil.h"

#include <QPointer>

#include <spdlog/spdlog.h>

ResultPoster::ResultPoster() : timeoutMs(HttpUtil::POST_TIMEOUT_MS) {}

ResultPoster* ResultPoster::getInstance()
{
    static ResultPoster* instance = new ResultPoster();
    return instance;
}

void ResultPoster::enqueue(const QString& address, const QString& body)
{
    queue.append(qMakePair(address, body));
    if (underWay >= parallel)
        spdlog::info("result post to {} queued ({} waiting)", HttpUtil::shownAddress(address).toStdString(),
                     queue.size());
    startNext();
}

void ResultPoster::startNext()
{
    while (underWay < parallel && !queue.isEmpty()) {
        const QPair<QString, QString> next = queue.takeFirst();
        ++underWay;
        const QString address = next.first;
        const int size = next.second.toUtf8().size();
        QPointer<ResultPoster> self(this);
        HttpUtil::postAsync(
            address, next.second,
            [self, address, size](const QString& reply) {
                const std::string shown = HttpUtil::shownAddress(address).toStdString();
                if (reply.isNull())
                    spdlog::error("result post to {} failed: {} bytes not delivered", shown, size);
                else
                    spdlog::info("result post to {} delivered ({} bytes)", shown, size);
                if (!self)
                    return;
                --self->underWay;
                emit self->posted(address, reply);
                self->startNext();
            },
            timeoutMs);
    }
}
