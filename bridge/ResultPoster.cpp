/*
 * Throttles result posts. enqueue admits a post only within the byte bound and the waiting-count
 * bound, adds its cost to held and queues it. startNext then launches queued posts in order until
 * `parallel` are under way. Each completion callback gives back its slot and its cost, emits
 * posted and calls startNext again, so the queue drains as replies come in.
 */
#include "bridge/ResultPoster.h"

#include "bridge/BridgeLog.h"
#include "bridge/HttpUtil.h"

#include <QPointer>

#include <spdlog/spdlog.h>

ResultPoster::ResultPoster() : timeoutMs(HttpUtil::POST_TIMEOUT_MS) {}

ResultPoster* ResultPoster::getInstance()
{
    // Created on first use and not deleted by the shown code; the QPointer in startNext guards the
    // callbacks if it ever is.
    static ResultPoster* instance = new ResultPoster();
    return instance;
}

bool ResultPoster::enqueue(const QString& address, const QString& body)
{
    const std::string shown = BridgeLog::clip(HttpUtil::shownAddress(address)).toStdString();
    const qint64 size = body.toUtf8().size();
    // Example: a 20-byte address and a 1000-byte body cost 20 + 1000 + 1024 = 2044 bytes against
    // maxHeldBytes.
    const qint64 cost = address.toUtf8().size() + size + POST_OVERHEAD_BYTES;
    if (held + cost > maxHeldBytes) {
        spdlog::error("result post to {} refused: {} bytes of posts already waiting or under way (limit {}); {} bytes "
                      "not delivered",
                      shown, held, maxHeldBytes, size);
        return false;
    }
    // Only posts that cannot start at once wait.
    if (underWay >= parallel && queue.size() >= maxWaiting) {
        spdlog::error("result post to {} refused: {} posts already waiting (limit {}); {} bytes not delivered", shown,
                      queue.size(), maxWaiting, size);
        return false;
    }
    // held and the queue change only after both checks pass, so a refused post leaves the counters
    // as they were.
    held += cost;
    queue.append(Post{address, body, size, cost});
    if (underWay >= parallel)
        spdlog::info("result post to {} queued ({} waiting)", shown, queue.size());
    startNext();
    return true;
}

void ResultPoster::startNext()
{
    // Each pass moves one post from the queue into flight; the loop ends when the queue is empty
    // or every slot is taken.
    while (underWay < parallel && !queue.isEmpty()) {
        const Post next = queue.takeFirst();
        ++underWay;
        // Copied out because the callback runs after `next` has gone; the body itself is not
        // captured.
        const QString address = next.address;
        const qint64 size = next.size;
        const qint64 cost = next.cost;
        QPointer<ResultPoster> self(this);
        HttpUtil::postAsync(
            address, next.body,
            [self, address, size, cost](const QString& reply) {
                const std::string shown = BridgeLog::clip(HttpUtil::shownAddress(address)).toStdString();
                if (reply.isNull())
                    spdlog::error("result post to {} failed: {} bytes not delivered", shown, size);
                else
                    spdlog::info("result post to {} delivered ({} bytes)", shown, size);
                // The outcome is logged before this check, so it is recorded even when the poster
                // no longer exists.
                if (!self)
                    return;
                --self->underWay;
                self->held -= cost;
                emit self->posted(address, reply);
                // The slot and its bytes are released before startNext, so the next waiting post
                // can begin from within this callback.
                self->startNext();
            },
            timeoutMs);
    }
}
