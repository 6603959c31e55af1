/*
 * Keeps one process-wide pointer to the installed OutsideChannel, with a logging fallback used
 * while none is installed. current() chooses between the two on every call, so an install()
 * applies from the next call on. The base-class defaults send a start as an ordinary message and
 * report no withdrawn starts. They do a run's browser work as separate opens followed by one
 * raise.
 */
#include "service/OutsideChannel.h"

#include <spdlog/spdlog.h>

namespace
{
// Used before the bridge installs its implementation (and in programs without
// one): nothing leaves the program, and the log says what did not.
class UnconnectedChannel : public OutsideChannel
{
public:
    int sendToExtension(const QString& message) override
    {
        spdlog::warn("no extension channel: message not sent ({} characters)", message.size());
        // Zero clients reached, so the message counts as sent to nobody.
        return 0;
    }
    void openBrowser(const QString& browserType, const QString&) override
    {
        spdlog::warn("no extension channel: browser {} not opened", browserType.toStdString());
    }
    void raiseBrowser(const QString& browserType) override
    {
        spdlog::warn("no extension channel: browser {} not raised", browserType.toStdString());
    }
    void postDelivery(const QString&, const QString& body) override
    {
        spdlog::error("no extension channel: result post not made ({} characters not delivered)", body.size());
    }
};

// A static instance, so current() can always return a reference even when nothing is installed.
UnconnectedChannel unconnected;
OutsideChannel* installed = nullptr;
}

OutsideChannel::~OutsideChannel() = default;

int OutsideChannel::sendStartToExtension(const QString& message, const QString&)
{
    return sendToExtension(message);
}

QStringList OutsideChannel::withdrawStarts(const QStringList&)
{
    return {};
}

void OutsideChannel::openForRun(const QList<QPair<QString, QString>>& pages, const QString& raiseType)
{
    for (const auto& page : pages)
        openBrowser(page.first, page.second);
    // The raise happens once per start, even when there are no pages to open.
    raiseBrowser(raiseType);
}

OutsideChannel& OutsideChannel::current()
{
    // The cast gives both branches of the conditional the same type.
    return installed ? *installed : static_cast<OutsideChannel&>(unconnected);
}

OutsideChannel* OutsideChannel::install(OutsideChannel* channel)
{
    OutsideChannel* previous = installed;
    installed = channel;
    return previous;
}
