// Broker entries: the joined text form and addresses with a port or an IPv6 host.
#include "messaging/BrokerEntry.h"

#include <algorithm>

namespace {

// Writes port only on success, so a caller's value survives a failure. error may be null.
bool ParsePort(const QString& text, quint16& port, QString* error)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    // toUInt takes a sign and blanks; a port is digits only.
    const bool digits = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    // The range check runs on the wider uint, before the cast: "65536" is refused here, where a
    // quint16 would wrap to 0.
    if (!ok || !digits || value < 1 || value > 65535) {
        if (error)
            *error = QStringLiteral("porta \"%1\" inválida: deve ser um número de 1 a 65535").arg(text);
        return false;
    }
    port = static_cast<quint16>(value);
    return true;
}

} // namespace

// Takes the host off first, then splits the rest at its first ":". "[::1]:ana:x:y" gives host
// "::1", user "ana", password "x:y". Missing parts stay empty and Port stays 0.
TBrokerEntry TBrokerEntry::FromText(const QString& entry)
{
    TBrokerEntry e;
    QString rest;
    // Without a closing bracket the entry is split as a plain one, at its first ":".
    if (entry.startsWith(u'[') && entry.indexOf(u']') > 0) {
        const qsizetype close = entry.indexOf(u']');
        e.Host = entry.mid(1, close - 1);
        rest = entry.mid(close + 1);
        if (rest.startsWith(u':'))
            rest.remove(0, 1);
    } else {
        const qsizetype colon = entry.indexOf(u':');
        e.Host = colon < 0 ? entry : entry.left(colon);
        rest = colon < 0 ? QString() : entry.mid(colon + 1);
    }
    const qsizetype colon = rest.indexOf(u':');
    e.User = colon < 0 ? rest : rest.left(colon);
    e.Password = colon < 0 ? QString() : rest.mid(colon + 1);
    return e;
}

QString TBrokerEntry::ToText() const
{
    // Unbracketed, "::1" would be read back by FromText as an empty host.
    const QString host = Host.contains(u':') ? u'[' + Host + u']' : Host;
    return host + u':' + User + u':' + Password;
}

bool ParseBrokerAddress(const QString& address, QString& host, quint16& port, QString* error)
{
    // This copy is taken before host is cleared, so address and host may be the same string.
    const QString a = address.trimmed();
    host.clear();
    port = 0;
    // Clears both outputs again, since host may already be filled when a later check fails.
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        host.clear();
        port = 0;
        return false;
    };
    if (a.isEmpty())
        return fail(QStringLiteral("endereço vazio"));
    QString portText;
    bool hasPort = false;
    if (a.startsWith(u'[')) {
        const qsizetype close = a.indexOf(u']');
        if (close < 0)
            return fail(QStringLiteral("falta o \"]\" do endereço IPv6 \"%1\"").arg(a));
        host = a.mid(1, close - 1);
        const QString after = a.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':'))
                return fail(QStringLiteral("texto inesperado depois do \"]\" em \"%1\"").arg(a));
            // Kept apart from portText so that "[::1]:" fails as an empty port instead of passing
            // as an address without one.
            hasPort = true;
            portText = after.mid(1);
        }
    } else if (a.count(u':') == 1) {
        const qsizetype colon = a.indexOf(u':');
        host = a.left(colon);
        hasPort = true;
        portText = a.mid(colon + 1);
    } else {
        // With two or more ":" nothing is split off: "::1:1883" is all host, and port stays 0.
        host = a; // a name, an IPv4 address or a bare IPv6 address
    }
    if (host.trimmed().isEmpty())
        return fail(QStringLiteral("endereço \"%1\" sem host").arg(a));
    if (hasPort) {
        QString why;
        if (!ParsePort(portText, port, &why))
            return fail(why);
    }
    return true;
}
