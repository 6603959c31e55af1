#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QString>

// The machine's own IPv4 address, as announced to the browser extension.
class IPUtil
{
public:
    IPUtil() {}

    // The first IPv4 address of an interface that is up, running, able to
    // broadcast and not the loopback; "" when there is none.
    static QString GetIPAddress();

    // One network interface as the lookup sees it: its flags and its
    // addresses in their order.
    struct Interface
    {
        QNetworkInterface::InterfaceFlags flags;
        QList<QHostAddress> addresses;
    };

    // The lookup itself over a given list of interfaces, in their order.
    static QString firstIPv4(const QList<Interface>& interfaces);
};
