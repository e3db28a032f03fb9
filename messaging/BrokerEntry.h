// One broker the messaging client connects to, and the text forms it is written in.
#pragma once
#include <QString>

// One broker to connect to. Host: a name or an IPv4 or IPv6 address, without brackets; Port 0:
// the client's BrokerPort. An empty user name connects without credentials.
struct TBrokerEntry
{
    QString Host;
    quint16 Port = 0;
    QString User;
    QString Password;

    // The joined form: host, user name and password joined by ":". An IPv6 host goes in
    // brackets; everything after the second ":" is the password, which may thus hold ":".
    // The joined form carries no port.
    static TBrokerEntry FromText(const QString& entry);
    QString ToText() const;

    bool operator==(const TBrokerEntry&) const = default;
};

// Splits a broker address into host and port: "host", "host:port", "[IPv6]", "[IPv6]:port" or
// a bare IPv6 address (two ":" or more, no brackets). Blanks around it are ignored. port is 0
// when the address names none. False, with the reason in error, when there is no host or the
// port is not a number from 1 to 65535.
bool ParseBrokerAddress(const QString& address, QString& host, quint16& port, QString* error = nullptr);
