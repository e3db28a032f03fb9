// A Firebird server process of the test's own, listening on a free loopback port.
#pragma once
#include "tests/support/TestDatabase.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// Starts /usr/sbin/firebird with a configuration, lock folder and security database of its
// own in a temporary folder, and a SYSDBA password made up for this run; the system's
// server and its configuration are not touched. The process leads a group of its own, is
// killed with the group when the object goes, and dies with the process that started it
// should that end without the destructor. Check IsValid; Error says why it did not start.
class FirebirdTestServer
{
public:
    FirebirdTestServer();
    ~FirebirdTestServer();
    FirebirdTestServer(const FirebirdTestServer&) = delete;
    FirebirdTestServer& operator=(const FirebirdTestServer&) = delete;

    bool IsValid() const { return error_.isEmpty(); }
    const QString& Error() const { return error_; }
    const TFirebirdServerAddress& Address() const { return address_; }
    // Folder for databases the server opens; it goes away with the object.
    QString DataFolder() const { return dir_.filePath(QStringLiteral("data")); }

private:
    bool Prepare();
    bool Start();
    void Stop();
    QString Log() const;

    QTemporaryDir dir_;
    QProcess process_;
    TFirebirdServerAddress address_;
    QString error_;
};

} // namespace testsupport
