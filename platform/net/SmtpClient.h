// Sending a composed message over SMTP with libcurl.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace net {

enum class TSmtpTls {
    None,     // clear text
    Implicit, // TLS from the first byte ("smtps")
    StartTls  // STARTTLS required: a server that does not offer it is refused
};

struct TSmtpSettings
{
    QString host;
    int port = 25;
    bool authenticate = false;
    QString user;
    QString password; // never logged, never part of an error text
    TSmtpTls tls = TSmtpTls::None;
    // Lowest TLS version: 0 the library's default, else 10, 11, 12 or 13.
    int minTlsVersion = 0;
    int timeoutMs = 10000; // connect, and each server response
    // Extra trusted CA certificates (PEM); empty = the system's store only.
    QString caFile;
};

struct TSmtpResult
{
    enum TPhase { Sent, Connect, Send };
    TPhase phase = Sent;
    QString text; // the failure, as the library words it
    bool ok() const { return phase == Sent; }
};

// One delivery attempt: connect (and TLS, with the peer verified), authenticate, MAIL,
// RCPT for each recipient, DATA. Failures before the server greeted over the requested
// security (or refused the greeting, EHLO or STARTTLS) are of the Connect phase; the rest
// (login refused, a recipient or the data refused, a broken connection) are of the Send
// phase. Never falls back to clear text. A refusal's text carries the server's code and
// reply, and names the recipient or sender refused. The first recipient the server
// refuses ends the attempt before DATA, so nobody gets the message. An address with
// non-ASCII characters goes only to a server that offers SMTPUTF8 (asked on a session of
// its own first); otherwise nothing is sent and the text names the address.
TSmtpResult SendSmtp(const TSmtpSettings& settings, const QString& envelopeFrom, const QStringList& recipients,
                     const QByteArray& message);

} // namespace net
