#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

// Posts delivered results to their addresses in the background: at most
// maxParallel() posts are under way at once, the others wait in a queue and
// go out in the order they came. Each post keeps HttpUtil's limits (the whole
// post within its time-out, at most five redirections). The outcome of every
// post is logged; a failed post is logged as an error with the address
// (without user name and password) and the size of what was not delivered.
// GUI thread only.
class ResultPoster : public QObject
{
    Q_OBJECT
public:
    static constexpr int MAX_PARALLEL_POSTS = 4;

    static ResultPoster* getInstance();

    // Queues the post and returns at once.
    void enqueue(const QString& address, const QString& body);

    int maxParallel() const { return parallel; }
    // Tests change the limits.
    void setMaxParallel(int count) { parallel = qMax(1, count); }
    void setTimeoutMs(int ms) { timeoutMs = ms; }

    int running() const { return underWay; }
    int waiting() const { return queue.size(); }

signals:
    // A post is over: its reply, null when it failed.
    void posted(const QString& address, const QString& reply);

private:
    ResultPoster();
    void startNext();

    QList<QPair<QString, QString>> queue;
    int underWay = 0;
    int parallel = MAX_PARALLEL_POSTS;
    int timeoutMs;
};
