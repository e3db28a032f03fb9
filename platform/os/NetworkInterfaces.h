// The network interfaces as the identity routines see them, and the rule that picks a MAC.
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// What the machine-identity routines need to know of one network interface.
struct TNetworkInterfaceInfo
{
    QString name;
    int index = 0;              // kernel interface index
    bool loopback = false;
    bool up = false;
    QByteArray hardwareAddress; // empty when the interface has none
    QList<QString> ipv4;        // dotted addresses, in the kernel's order
};

// The machine's interfaces, in interface-index order (empty when they cannot be listed).
QList<TNetworkInterfaceInfo> ListNetworkInterfaces();

// Six bytes as "XX-XX-XX-XX-XX-XX" in upper-case hexadecimal; empty for any other length.
QString FormatMacAddress(const QByteArray& bytes);

// The hardware address of the first non-loopback interface whose six-byte address is not
// all zeros, formatted; empty when there is none.
QString PickMacAddress(const QList<TNetworkInterfaceInfo>& interfaces);

// The first IPv4 address of an interface that is up and not loopback (127.x excluded);
// "127.0.0.1" when there is none.
QString PickLocalIPv4(const QList<TNetworkInterfaceInfo>& interfaces);
