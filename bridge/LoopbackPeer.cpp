#include "bridge/LoopbackPeer.h"

#include <QAbstractSocket>
#include <QFile>
#include <QHostAddress>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <strings.h>
#include <unistd.h>

namespace LoopbackPeer
{
namespace
{
// The kernel prints an address as its 32-bit words, each taken in host byte
// order, in upper-case hexadecimal of 8 digits, and the port as 4 digits.
QByteArray endpoint(const quint8* bytes, int length, quint16 port)
{
    QByteArray out;
    out.reserve(length * 2 + 5);
    for (int i = 0; i < length; i += 4) {
        quint32 word;
        std::memcpy(&word, bytes + i, sizeof word);
        out += QByteArray::number(word, 16).toUpper().rightJustified(8, '0');
    }
    out += ':';
    out += QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    return out;
}

QByteArray ipv4Endpoint(quint32 address, quint16 port)
{
    quint8 bytes[4];
    qToBigEndian(address, bytes);
    return endpoint(bytes, 4, port);
}

// IPv4 addresses as a dual-stack socket has them: ::ffff:a.b.c.d.
QByteArray ipv6Endpoint(const QHostAddress& address, quint16 port)
{
    quint8 bytes[16] = {};
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    if (isIpv4) {
        bytes[10] = 0xFF;
        bytes[11] = 0xFF;
        qToBigEndian(ipv4, bytes + 12);
    } else {
        const Q_IPV6ADDR ipv6 = address.toIPv6Address();
        std::memcpy(bytes, ipv6.c, sizeof bytes);
    }
    return endpoint(bytes, 16, port);
}

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Lines: "sl: local remote state tx:rx tr:when retransmits uid ...".
qint64 ownerInTable(const QString& path, const QByteArray& local, const QByteArray& remote)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(QFile::encodeName(path).constData(), "re"));
    if (!file)
        return -1;
    char* line = nullptr;
    std::size_t capacity = 0;
    qint64 owner = -1;
    while (owner < 0 && ::getline(&line, &capacity, file.get()) > 0) {
        char* fields[8] = {};
        int count = 0;
        char* save = nullptr;
        for (char* token = ::strtok_r(line, " \t\n", &save); token && count < 8;
             token = ::strtok_r(nullptr, " \t\n", &save))
            fields[count++] = token;
        if (count < 8 || ::strcasecmp(fields[1], local.constData()) != 0
            || ::strcasecmp(fields[2], remote.constData()) != 0)
            continue;
        char* end = nullptr;
        const unsigned long long uid = std::strtoull(fields[7], &end, 10);
        if (end != fields[7] && *end == '\0')
            owner = qint64(uid);
    }
    std::free(line);
    return owner;
}
}

qint64 socketOwner(const QHostAddress& address, quint16 port, const QHostAddress& remoteAddress, quint16 remotePort,
                   const QString& procNetDir)
{
    const QString folder = procNetDir + QLatin1Char('/');
    bool localIsIpv4 = false;
    bool remoteIsIpv4 = false;
    const quint32 local4 = address.toIPv4Address(&localIsIpv4);
    const quint32 remote4 = remoteAddress.toIPv4Address(&remoteIsIpv4);
    if (localIsIpv4 && remoteIsIpv4) {
        const qint64 owner = ownerInTable(folder + QLatin1String(TCP_TABLE), ipv4Endpoint(local4, port),
                                          ipv4Endpoint(remote4, remotePort));
        if (owner >= 0)
            return owner;
    }
    return ownerInTable(folder + QLatin1String(TCP6_TABLE), ipv6Endpoint(address, port),
                        ipv6Endpoint(remoteAddress, remotePort));
}

bool isSameUser(const QAbstractSocket& connection, const QString& procNetDir)
{
    const qint64 owner = socketOwner(connection.peerAddress(), connection.peerPort(), connection.localAddress(),
                                     connection.localPort(), procNetDir);
    return owner >= 0 && owner == qint64(::geteuid());
}
}
