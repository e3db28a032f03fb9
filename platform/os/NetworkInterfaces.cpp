// Interface listing through getifaddrs, and the rules that pick the MAC and the local IPv4 address.
#include "platform/os/NetworkInterfaces.h"

#include <QMap>

#include <algorithm>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

// Turns the kernel's flat address list into one record per interface, then picks from those
// records. getifaddrs gives an entry per address, so the listing merges entries by name before
// sorting them. The pick functions make no system calls and take the first match, so the listing's
// order decides which interface wins.
QList<TNetworkInterfaceInfo> ListNetworkInterfaces()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    QMap<QString, TNetworkInterfaceInfo> byName;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name)
            continue;
        // An address label such as "eth0:1" belongs to its interface.
        QString name = QString::fromLocal8Bit(a->ifa_name);
        name = name.left(name.indexOf(u':') < 0 ? name.size() : name.indexOf(u':'));
        TNetworkInterfaceInfo& info = byName[name];
        info.name = name;
        // if_nametoindex gives 0 for an unknown name, so a later entry of the same interface tries
        // again.
        if (info.index == 0)
            info.index = static_cast<int>(if_nametoindex(name.toLocal8Bit().constData()));
        info.loopback = info.loopback || (a->ifa_flags & IFF_LOOPBACK);
        info.up = info.up || (a->ifa_flags & IFF_UP);
        if (!a->ifa_addr)
            continue;
        if (a->ifa_addr->sa_family == AF_PACKET) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            // The length check keeps the copy inside sll_addr. Lengths other than six are stored
            // too, and PickMacAddress passes over them.
            if (ll->sll_halen > 0 && ll->sll_halen <= sizeof ll->sll_addr)
                info.hardwareAddress = QByteArray(reinterpret_cast<const char*>(ll->sll_addr), ll->sll_halen);
            if (ll->sll_ifindex > 0)
                info.index = ll->sll_ifindex;
        } else if (a->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            char text[INET_ADDRSTRLEN] = {};
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
                info.ipv4.append(QString::fromLatin1(text));
        }
    }
    freeifaddrs(list);
    QList<TNetworkInterfaceInfo> result = byName.values();
    // The map yields name order; sorting by index restores the kernel's numbering, and equal
    // indexes stay in name order.
    std::stable_sort(result.begin(), result.end(),
                     [](const TNetworkInterfaceInfo& a, const TNetworkInterfaceInfo& b) { return a.index < b.index; });
    return result;
}

QString FormatMacAddress(const QByteArray& bytes)
{
    if (bytes.size() != 6)
        return {};
    QStringList pairs;
    // The cast keeps bytes above 0x7F from turning negative where char is signed; 0x0A gives "0A".
    for (char b : bytes)
        pairs.append(QStringLiteral("%1").arg(static_cast<unsigned char>(b), 2, 16, QLatin1Char('0')).toUpper());
    return pairs.join(u'-');
}

QString PickMacAddress(const QList<TNetworkInterfaceInfo>& interfaces)
{
    for (const TNetworkInterfaceInfo& i : interfaces) {
        if (i.loopback || i.hardwareAddress.size() != 6)
            continue;
        if (std::any_of(i.hardwareAddress.begin(), i.hardwareAddress.end(), [](char b) { return b != 0; }))
            return FormatMacAddress(i.hardwareAddress);
    }
    return {};
}

QString PickLocalIPv4(const QList<TNetworkInterfaceInfo>& interfaces)
{
    for (const TNetworkInterfaceInfo& i : interfaces) {
        if (i.loopback || !i.up)
            continue;
        // A 127.x address can also sit on an interface not flagged as loopback, so the text is
        // tested as well.
        for (const QString& a : i.ipv4)
            if (!a.startsWith(QLatin1String("127.")))
                return a;
    }
    return QStringLiteral("127.0.0.1");
}
