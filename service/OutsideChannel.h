#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// What the services ask of the world outside the program: commands to the
// browser extension, opening and raising a browser, and posting collected
// rows to a result address. The services call only this interface; the
// extension bridge installs the real implementation at start-up, and tests
// install one that records the calls. Without an installed implementation
// every call is logged and dropped.
//
// Every call returns at once: nothing here waits on a person or on another
// server. GUI thread only, like the services that call it.
class OutsideChannel
{
public:
    virtual ~OutsideChannel();

    // Sends one message (compact JSON {"cmd": ..., "data": ...}) to every
    // connected client of the extension; returns how many it reached (0: it
    // waits for a client in the outbox).
    virtual int sendToExtension(const QString& message) = 0;

    // Sends a flow's start command as sendToExtension does; while it waits
    // for a client it is kept with the flow it starts (withdrawStarts).
    // This default sends it as any other message.
    virtual int sendStartToExtension(const QString& message, const QString& flowId);

    // Takes the start commands of these flows that still wait for a client
    // out of the way to the extension: they are never sent. Returns the
    // flows whose start reached no client. This default has nothing waiting.
    virtual QStringList withdrawStarts(const QStringList& flowIds);

    // Opens the browser of that type at the address, with the extension.
    virtual void openBrowser(const QString& browserType, const QString& url) = 0;

    // Brings the browser's window to the front.
    virtual void raiseBrowser(const QString& browserType) = 0;

    // The browser work of one run start: opens the browser at each page
    // (browser type, address) in turn, then raises the browser of
    // `raiseType`. This default does it with the two calls above; an
    // implementation may do it later (when a browser has first to be looked
    // for) and shows at most one not-found box for the whole start.
    virtual void openForRun(const QList<QPair<QString, QString>>& pages, const QString& raiseType);

    // Hands the text over to be posted to the address in the background; the
    // outcome is logged.
    virtual void postDelivery(const QString& address, const QString& body) = 0;

    // The installed implementation (never null).
    static OutsideChannel& current();

    // Installs an implementation (not owned; it must outlive its use) and
    // returns the one it replaced (nullptr: none was installed). nullptr
    // restores the logging default.
    static OutsideChannel* install(OutsideChannel* channel);
};
