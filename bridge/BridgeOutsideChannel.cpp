/*
 * Implements the services' outside channel by passing each call to a bridge singleton: messages go
 * to WebSocketMessageProcessor, openings to BrowserLauncher, raising to BrowserUtil and deliveries
 * to ResultPoster's queue.
 */
#include "bridge/BridgeOutsideChannel.h"

#include "bridge/BrowserLauncher.h"
#include "bridge/BrowserUtil.h"
#include "bridge/ResultPoster.h"
#include "bridge/WebSocketMessageProcessor.h"

void BridgeOutsideChannel::install()
{
    // A function-local static outlives every caller, so the pointer handed to OutsideChannel stays
    // valid, and repeated calls install the same object.
    static BridgeOutsideChannel channel;
    OutsideChannel::install(&channel);
}

int BridgeOutsideChannel::sendToExtension(const QString& message)
{
    return WebSocketMessageProcessor::getInstance()->sendMessageToAll(message);
}

int BridgeOutsideChannel::sendStartToExtension(const QString& message, const QString& flowId)
{
    return WebSocketMessageProcessor::getInstance()->sendMessageToAll(message, flowId);
}

QStringList BridgeOutsideChannel::withdrawStarts(const QStringList& flowIds)
{
    return WebSocketMessageProcessor::getInstance()->withdrawStarts(flowIds);
}

void BridgeOutsideChannel::openBrowser(const QString& browserType, const QString& url)
{
    // Passes raise as false, so a plain open leaves the window where it is; raiseBrowser does that
    // separately.
    BrowserLauncher::instance()->open({url}, browserType, false);
}

void BridgeOutsideChannel::openForRun(const QList<QPair<QString, QString>>& pages, const QString& raiseType)
{
    // The launcher does not choose the browser by type; the addresses are
    // opened in the given order.
    QStringList urls;
    for (const auto& page : pages)
        urls << page.second;
    // Leaves raise at its default of true, so the raiseType browser is raised after the pages
    // open.
    BrowserLauncher::instance()->open(urls, raiseType);
}

void BridgeOutsideChannel::raiseBrowser(const QString& browserType)
{
    QString type = browserType;
    BrowserUtil::windowraise(type);
}

void BridgeOutsideChannel::postDelivery(const QString& address, const QString& body)
{
    ResultPoster::getInstance()->enqueue(address, body);
}
