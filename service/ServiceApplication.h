// The service application: runs the watchdog's service in the foreground under systemd.
#pragma once
#include "platform/os/SystemdSettings.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

class QSocketNotifier;
class TZEQWardexSvc;

// The service framework's place on Linux: the program runs in the foreground (systemd
// starts it); the start event fires at once, the stop event on SIGTERM or SIGINT, handled
// on the main thread through the event loop. "/install" copies the program into its own
// folder, <install folder>/ZEQWardexSvc/, beside it the ini file (copied from beside the
// running program when the folder has none), "Log" and the secrets' environment file
// "ZEQWardexSvc.env" (made empty, root's, mode 0600, when missing; refused when others may
// read it); an ini and env already there are kept. It then writes and enables the systemd
// unit that runs that copy with no arguments and requires the environment file.
// "/uninstall" disables and removes the unit and leaves the folder. Both print how it went
// (stdout) or why not (stderr, exit status 1). Unit folder, systemctl and install folder:
// ZEQ_SYSTEMD_UNIT_DIR, ZEQ_SYSTEMCTL, ZEQ_INSTALL_DIR (default /opt/zeq).
class TServiceApplication : public QObject
{
    Q_OBJECT

public:
    // executavel: the program "/install" copies.
    explicit TServiceApplication(const QStringList& parametros, QObject* parent = nullptr,
                                 const QString& executavel = QCoreApplication::applicationFilePath(),
                                 const TSystemdSettings& settings = TSystemdSettings::FromEnvironment());
    ~TServiceApplication() override;

    // Installs, uninstalls or serves; the exit status.
    int Run(TZEQWardexSvc& service);

private:
    int Install(const TZEQWardexSvc& service);
    int Uninstall(const TZEQWardexSvc& service);
    void SignalArrived();

    QStringList parametros_;
    QString executavel_;
    TSystemdSettings settings_;
    QSocketNotifier* notifier_ = nullptr;
    TZEQWardexSvc* service_ = nullptr;
    bool stopping_ = false;
};
