// The program's entry (window or service mode), the switch test and the service class.
#include "service/UZEQWardexSvc.h"

#include "service/FoggyZEQ.h"
#include "service/ServiceApplication.h"
#include "service/UFMMain.h"
#include "service/uRegisterLog.h"

#include <QApplication>
#include <cstdio>
#include <memory>

bool ExisteParametro(const QStringList& pParametros, const QString& pSwitch)
{
    const QString wanted = pSwitch.toLower();
    for (const QString& p : pParametros)
        if (p.toLower() == wanted)
            return true;
    return false;
}

bool ExisteParametro(const QString& pSwitch)
{
    return ExisteParametro(QCoreApplication::arguments().mid(1), pSwitch);
}

TZEQWardexSvc::TZEQWardexSvc(TFMMain* form, QObject* parent) : QObject(parent), form_(form)
{
    setObjectName(Name());
}

void TZEQWardexSvc::ServiceStart(QObject*, bool& Started)
{
    form_->IniciarServicoWindows();
    Started = true;
}

void TZEQWardexSvc::ServiceStop(QObject*, bool& Stopped)
{
    form_->PararServicoWindows();
    Stopped = true;
}

TZEQWardexSvc::TServiceController TZEQWardexSvc::GetServiceController()
{
    return [this](TServiceControl code) {
        bool done = true;
        switch (code) {
        case TServiceControl::Stop:
        case TServiceControl::Shutdown: ServiceStop(this, done); break;
        }
    };
}

int ZEQWardexMain(int argc, char** argv)
{
    QStringList parametros;
    for (int k = 1; k < argc; ++k)
        parametros << QString::fromLocal8Bit(argv[k]);
    const bool janela = ExisteParametro(parametros, QStringLiteral("cfg"));

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (!janela) {
            // The service's window is never shown: it needs no display.
            qputenv("QT_QPA_PLATFORM", "offscreen");
        } else if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            std::fprintf(stderr, "ZEQWardexSvc: \"cfg\" opens a window and needs a display (DISPLAY or "
                                 "WAYLAND_DISPLAY)\n");
            return 1;
        }
    }

    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    RegisterFoggyZEQ();

    int rc = 0;
    if (janela) {
        rc = TFMMain::CreateFormMain();
    } else {
        QApplication::setQuitOnLastWindowClosed(false);
        TServiceApplication servico(parametros);
        auto form = std::make_unique<TFMMain>(parametros);
        TZEQWardexSvc svc(form.get());
        rc = servico.Run(svc);
        form.reset();
    }
    UnregisterFoggyZEQ();
    TRegisterLog::myFree();
    return rc;
}
