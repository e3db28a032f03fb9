// Test support: the stand-in SMTP server of tests/peers/smtp_server.py.
#pragma once
#include "tests/support/PythonPeer.h"

#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// Started on a free loopback port with its own certificate in a private folder; stopped
// and its folder removed when this object goes.
class TSmtpPeer
{
public:
    // tls: "implicit", "starttls" or "none"; an empty user means no AUTH. extra: more of the
    // peer's options ("--smtputf8", "--refuse-data" and its reply).
    explicit TSmtpPeer(const QString& tls = QStringLiteral("implicit"), const QString& user = QString(),
                       const QString& password = QString(), const QStringList& refuse = {},
                       const QStringList& extra = {});
    bool Ready() const { return port_ > 0; }
    int Port() const { return port_; }
    QString CertFile() const { return cert_; }
    QString Errors() const { return peer_ ? peer_->Errors() : QString(); }
    // The next message the server accepts, as the peer wrote it; empty on time-out.
    QJsonObject WaitMail(int timeoutMs = 15000);
    // Sessions, AUTH attempts and messages so far.
    QJsonObject State();

private:
    QTemporaryDir dir_;
    std::unique_ptr<TPythonPeer> peer_;
    int port_ = 0;
    QString cert_;
};

} // namespace testsupport
