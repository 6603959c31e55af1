#pragma once

// Waits for everything the program has sent to a WebSocket client so far: a
// ping goes out behind it and the pong comes back on the same connection, so
// the frames before it have arrived. What the program would have sent in
// answer to an action is known to be absent once this returns true.

#include <QSignalSpy>
#include <QWebSocket>

namespace TestSupport
{
inline bool roundTrip(QWebSocket& client, int timeoutMs = 20000)
{
    QSignalSpy pong(&client, &QWebSocket::pong);
    client.ping();
    return pong.wait(timeoutMs);
}
}
