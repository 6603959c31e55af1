/*
 * GetIPAddress copies Qt's interface list into plain Interface records, with the flags and the
 * addresses in order, and hands them to firstIPv4, which makes the choice. Because of this split,
 * the choice works on any given list, not only on the machine's live interfaces.
 */
#include "app/util/IPUtil.h"

#include <QNetworkAddressEntry>

QString IPUtil::GetIPAddress()
{
    QList<Interface> interfaces;
    for (const QNetworkInterface& networkInterface : QNetworkInterface::allInterfaces()) {
        Interface entry;
        entry.flags = networkInterface.flags();
        for (const QNetworkAddressEntry& address : networkInterface.addressEntries())
            entry.addresses << address.ip();
        interfaces << entry;
    }
    return firstIPv4(interfaces);
}

QString IPUtil::firstIPv4(const QList<Interface>& interfaces)
{
    for (const Interface& entry : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = entry.flags;
        // An interface that lacks any of the three flags, or is the loopback, is skipped whole,
        // whatever addresses it has.
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || !flags.testFlag(QNetworkInterface::CanBroadcast) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QHostAddress& address : entry.addresses) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol)
                return address.toString();
        }
    }
    return QString();
}
