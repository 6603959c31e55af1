#pragma once

#include "service/OutsideChannel.h"

// The services' way out as the bridge provides it: messages go to the
// extension's WebSocket clients, browsers are opened and raised by
// BrowserUtil, results are posted by ResultPoster in the background.
class BridgeOutsideChannel : public OutsideChannel
{
public:
    // Installs the bridge's implementation for the services (start-up).
    static void install();

    int sendToExtension(const QString& message) override;
    int sendStartToExtension(const QString& message, const QString& flowId) override;
    QStringList withdrawStarts(const QStringList& flowIds) override;
    void openBrowser(const QString& browserType, const QString& url) override;
    void raiseBrowser(const QString& browserType) override;
    // Through BrowserLauncher: a browser search runs off the GUI thread.
    void openForRun(const QList<QPair<QString, QString>>& pages, const QString& raiseType) override;
    void postDelivery(const QString& address, const QString& body) override;
};
