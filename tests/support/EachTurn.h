#pragma once

// Calls a function once in every turn of the GUI thread's event loop while it
// lives, from the turn after it was made: the function sees what each turn
// left behind. It asks for its next call as work that goes on in slices does
// (a queued call, a zero-time single shot): Qt hands out, in one turn, only
// the calls posted before that turn began, so such work runs one slice
// between two calls of the function, and work done in one go shows as one
// step.

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <utility>

class EachTurn : public QObject
{
public:
    explicit EachTurn(std::function<void()> look) : look(std::move(look)) { next(); }
    // The calls seen so far.
    int turns() const { return count; }

private:
    void next()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                ++count;
                look();
                next();
            },
            Qt::QueuedConnection);
    }

    std::function<void()> look;
    int count = 0;
};
