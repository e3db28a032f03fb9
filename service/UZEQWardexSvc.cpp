// The program's entry (window or service mode), the switch test and the service class.
#include "service/UZEQWardexSvc.h"

#include "platform/os/TempFolder.h"
#include "service/FoggyZEQ.h"
#include "service/ServiceApplication.h"
#include "service/UDM.h"
#include "service/UFMMain.h"
#include "service/uRegisterLog.h"

#include <QApplication>
#include <QFile>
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
    // A configuration the module cannot work with fails the start: systemd shows it failed.
    Started = form_->dm() && form_->dm()->Status() == ssConectado;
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

    // Qt looks into the runtime folder at start and warns on every start without one (a
    // service has none): the private temp folder serves, owned by the user and mode 0700.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        try {
            QString folder = PrivateTempFolder();
            if (folder.size() > 1 && folder.endsWith(u'/'))
                folder.chop(1);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
        } catch (const std::exception&) {
            // no usable temp folder: Qt's warning then says what it falls back to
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
