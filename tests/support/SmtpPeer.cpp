// Starting the stand-in SMTP server and reading what it received.
#include "tests/support/SmtpPeer.h"

#include <QFile>
#include <QJsonDocument>

namespace testsupport {

namespace {

// Drives smtp_server.py through TPythonPeer and learns what happened from the prefixed lines it
// prints. The constructor takes the port and certificate path from such lines, WaitMail follows a
// line to a JSON file, and State sends a command and parses the JSON in the reply line itself.
// Each lookup searches from the newest line back, so answers to earlier calls are passed over.
QString ValueAfter(const QStringList& lines, const QString& prefix)
{
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (lines.at(i).startsWith(prefix))
            return lines.at(i).mid(prefix.size());
    return {};
}

} // namespace

TSmtpPeer::TSmtpPeer(const QString& tls, const QString& user, const QString& password, const QStringList& refuse,
                     const QStringList& extra)
{
    QStringList args{QStringLiteral("--dir"), dir_.path(), QStringLiteral("--tls"), tls};
    if (!user.isEmpty())
        args << QStringLiteral("--user") << user << QStringLiteral("--password") << password;
    if (!refuse.isEmpty())
        args << QStringLiteral("--refuse") << refuse;
    args << extra;
    peer_ = std::make_unique<TPythonPeer>(PeerScript(QStringLiteral("smtp_server.py")), args);
    // On a time-out port_ keeps its 0, which is how Ready() reports the failure; Errors() still
    // works because peer_ stays.
    if (!peer_->WaitReady(20000))
        return;
    port_ = ValueAfter(peer_->Lines(), QStringLiteral("PORT ")).toInt();
    cert_ = ValueAfter(peer_->Lines(), QStringLiteral("CERT "));
}

QJsonObject TSmtpPeer::WaitMail(int timeoutMs)
{
    if (!peer_->WaitForLine(QStringLiteral("MAIL "), timeoutMs))
        return {};
    // WaitForLine moved past the line it found: the newest MAIL line up to there is it.
    QFile f(ValueAfter(peer_->Lines(), QStringLiteral("MAIL ")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

QJsonObject TSmtpPeer::State()
{
    if (!peer_->Command(QStringLiteral("{\"cmd\":\"state\"}")))
        return {};
    return QJsonDocument::fromJson(ValueAfter(peer_->Lines(), QStringLiteral("STATE ")).toUtf8()).object();
}

} // namespace testsupport
