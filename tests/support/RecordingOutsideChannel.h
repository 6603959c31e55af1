#pragma once

// For tests of the services: an OutsideChannel that records every call
// instead of reaching the extension, a browser or a result address. Installed
// while the object lives (the previous one comes back when it goes).

#include "service/OutsideChannel.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace TestSupport
{
class RecordingOutsideChannel : public OutsideChannel
{
public:
    RecordingOutsideChannel() : previous(OutsideChannel::install(this)) {}
    ~RecordingOutsideChannel() override { OutsideChannel::install(previous); }
    RecordingOutsideChannel(const RecordingOutsideChannel&) = delete;
    RecordingOutsideChannel& operator=(const RecordingOutsideChannel&) = delete;

    int sendToExtension(const QString& message) override
    {
        messages.append(message);
        return receivers;
    }
    void openBrowser(const QString& browserType, const QString& url) override { opened.append({browserType, url}); }
    void raiseBrowser(const QString& browserType) override { raised.append(browserType); }
    void postDelivery(const QString& address, const QString& body) override { posts.append({address, body}); }

    void clear()
    {
        messages.clear();
        opened.clear();
        raised.clear();
        posts.clear();
    }

    // The addresses browsers were opened at, sorted.
    QStringList openedAddresses() const
    {
        QStringList urls;
        for (const auto& entry : opened)
            urls << entry.second;
        urls.sort();
        return urls;
    }

    QStringList messages;                   // to the extension, in order
    QList<QPair<QString, QString>> opened;  // (browser type, address)
    QStringList raised;                     // browser types
    QList<QPair<QString, QString>> posts;   // (address, body)
    int receivers = 1;                      // what sendToExtension answers

private:
    OutsideChannel* previous;
};
}
