#include "bridge/BridgeOutsideChannel.h"

#include "bridge/BrowserUtil.h"
#include "bridge/ResultPoster.h"
#include "bridge/WebSocketMessageProcessor.h"

void BridgeOutsideChannel::install()
{
    static BridgeOutsideChannel channel;
    OutsideChannel::install(&channel);
}

int BridgeOutsideChannel::sendToExtension(const QString& message)
{
    return WebSocketMessageProcessor::getInstance()->sendMessageToAll(message);
}

void BridgeOutsideChannel::openBrowser(const QString& browserType, const QString& url)
{
    QString type = browserType;
    BrowserUtil::openBrowser(type, url);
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
