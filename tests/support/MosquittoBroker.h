// Test support: a private Mosquitto broker for one test or fixture.
#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace testsupport {

// A private Mosquitto broker on a free 127.0.0.1 port, with its own config (and
// password file) in a temporary folder that goes away with it. The broker dies
// with this object, and with the test process if that crashes. Start and stop it
// from a thread that outlives it (the main thread).
class TMosquittoBroker
{
public:
    struct Options
    {
        bool allowAnonymous = true;
        std::vector<std::pair<QString, QString>> users; // user name, password → password file
        QStringList extraConfig;                        // further mosquitto.conf lines
        // A configuration file of one's own (a deployment's) to run instead of the default
        // lines: its listeners become this broker's one loopback listener and its password
        // file the one made from users; allowAnonymous is then the file's.
        QString configFile;
    };

    TMosquittoBroker();
    explicit TMosquittoBroker(Options options);
    ~TMosquittoBroker();
    TMosquittoBroker(const TMosquittoBroker&) = delete;
    TMosquittoBroker& operator=(const TMosquittoBroker&) = delete;

    // Starts the broker and waits until its port accepts. The first start picks a
    // free port; later starts reuse it. False (see Error) when it cannot.
    bool Start();
    // Stops the broker (SIGTERM, then SIGKILL); clients see their connection drop.
    void Stop();
    bool IsRunning() const { return pid_ > 0; }

    QString Host() const { return QStringLiteral("127.0.0.1"); }
    quint16 Port() const { return port_; }
    QString Error() const { return error_; }
    // Everything the broker logged so far (connections, refusals, errors).
    QString Log() const;
    QString Folder() const { return dir_.path(); }

private:
    bool Prepare();
    bool Launch(quint16 port);

    Options options_;
    QTemporaryDir dir_;
    bool prepared_ = false;
    quint16 port_ = 0;
    pid_t pid_ = -1;
    QString error_;
};

// A loopback port nobody listens on right now.
quint16 FreeLoopbackPort();

} // namespace testsupport
