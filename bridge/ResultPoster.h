#pragma once

#include <QList>
#include <QObject>
#include <QString>

// Posts delivered results to their addresses in the background: at most
// maxParallel() posts are under way at once, the others wait in a queue and
// go out in the order they came. Each post keeps HttpUtil's limits (the whole
// post within its time-out, at most five redirections). The outcome of every
// post is logged; a failed post is logged as an error with the address
// (without user name and password) and the size of what was not delivered.
// The posts held (waiting or under way) take at most MAX_HELD_BYTES in all,
// each counted with its address, its body and a fixed POST_OVERHEAD_BYTES for
// the entry itself, and at most MAX_WAITING_POSTS wait at once: a post beyond
// either bound is refused and logged, so a peer that never answers cannot make
// the queue grow without end, not even with empty posts. GUI thread only.
class ResultPoster : public QObject
{
    Q_OBJECT
public:
    static constexpr int MAX_PARALLEL_POSTS = 4;
    // Bytes of the posts waiting or under way, at most: the UTF-8 bytes of
    // each address and body plus POST_OVERHEAD_BYTES per post.
    static constexpr qint64 MAX_HELD_BYTES = 64LL * 1024 * 1024;
    // What one post costs beyond its address and body (its queue entry, its
    // strings' headers, its request while under way).
    static constexpr qint64 POST_OVERHEAD_BYTES = 1024;
    // Posts waiting for their turn (not yet under way), at most.
    static constexpr int MAX_WAITING_POSTS = 1000;

    static ResultPoster* getInstance();

    // Queues the post and returns at once; false (and logged) when it would
    // take the bytes held past their limit, or the posts waiting past theirs.
    bool enqueue(const QString& address, const QString& body);

    int maxParallel() const { return parallel; }
    // Tests change the limits.
    void setMaxParallel(int count) { parallel = qMax(1, count); }
    void setTimeoutMs(int ms) { timeoutMs = ms; }
    void setMaxHeldBytes(qint64 bytes) { maxHeldBytes = bytes; }
    void setMaxWaiting(int count) { maxWaiting = qMax(0, count); }

    int running() const { return underWay; }
    int waiting() const { return queue.size(); }
    qint64 heldBytes() const { return held; }

signals:
    // A post is over: its reply, null when it failed.
    void posted(const QString& address, const QString& reply);

private:
    ResultPoster();
    void startNext();

    struct Post
    {
        QString address;
        QString body;
        qint64 size; // UTF-8 bytes of the body
        qint64 cost; // what it counts against the bytes held
    };
    QList<Post> queue;
    int underWay = 0;
    int parallel = MAX_PARALLEL_POSTS;
    qint64 held = 0;
    qint64 maxHeldBytes = MAX_HELD_BYTES;
    int maxWaiting = MAX_WAITING_POSTS;
    int timeoutMs;
};
