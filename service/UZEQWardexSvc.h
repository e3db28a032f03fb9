// The command-line switch test, the watchdog's service class and the program's entry.
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class TFMMain;

// Whether any parameter equals pSwitch, both lower-cased; parameters are compared whole
// ("/cfg" is not "cfg"). The one-argument form reads the process's command line.
bool ExisteParametro(const QStringList& pParametros, const QString& pSwitch);
bool ExisteParametro(const QString& pSwitch);

// Control requests the service manager hands to a service.
enum class TServiceControl { Stop, Shutdown };

// The watchdog's service: "ZEQWardexSvc", "ZEQ Wardex Svc". Its start and stop events run
// the window's start and stop actions; the start fails when the module did not start.
class TZEQWardexSvc : public QObject
{
    Q_OBJECT

public:
    explicit TZEQWardexSvc(TFMMain* form, QObject* parent = nullptr);

    static QString Name() { return QStringLiteral("ZEQWardexSvc"); }
    static QString DisplayName() { return QStringLiteral("ZEQ Wardex Svc"); }

    void ServiceStart(QObject* Sender, bool& Started);
    void ServiceStop(QObject* Sender, bool& Stopped);

    using TServiceController = std::function<void(TServiceControl code)>;
    // What the service application calls with each control request.
    TServiceController GetServiceController();

private:
    TFMMain* form_;
};

// The program: window mode with "cfg", service mode otherwise (also "/install" and
// "/uninstall"). Returns the exit status.
int ZEQWardexMain(int argc, char** argv);
