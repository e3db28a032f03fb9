// The service application: runs the watchdog's service in the foreground under systemd.
#pragma once
#include <QObject>
#include <QStringList>

class QSocketNotifier;
class TZEQWardexSvc;

// The service framework's place on Linux: the program runs in the foreground (systemd
// starts it); the start event fires at once, the stop event on SIGTERM or SIGINT, handled
// on the main thread through the event loop. "/install" writes and enables the systemd
// unit (running the program with no arguments, its secrets loaded from the mode-0600
// environment file beside it, "<program>.env"); "/uninstall" disables and removes it.
// Unit folder and systemctl: ZEQ_SYSTEMD_UNIT_DIR, ZEQ_SYSTEMCTL.
class TServiceApplication : public QObject
{
    Q_OBJECT

public:
    explicit TServiceApplication(const QStringList& parametros, QObject* parent = nullptr);
    ~TServiceApplication() override;

    // Installs, uninstalls or serves; the exit status.
    int Run(TZEQWardexSvc& service);

private:
    int Install(const TZEQWardexSvc& service);
    int Uninstall(const TZEQWardexSvc& service);
    void SignalArrived();

    QStringList parametros_;
    QSocketNotifier* notifier_ = nullptr;
    TZEQWardexSvc* service_ = nullptr;
    bool stopping_ = false;
};
