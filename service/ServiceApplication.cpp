// Service mode on Linux: systemd unit install and removal, and SIGTERM/SIGINT handed to the
// event loop through a self-pipe (the signal handler only writes a byte).
#include "service/ServiceApplication.h"

#include "platform/os/OSError.h"
#include "platform/os/ServiceManager.h"
#include "platform/rtl/Exception.h"
#include "service/UDM.h"
#include "service/UZEQWardexSvc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Either installs or removes the service and returns, or starts it and runs the event loop until a
// signal ends it. The signal handler writes a byte into one end of a socket pair; a notifier on
// the other end then calls SignalArrived in the event loop, where it is possible to stop the
// service and quit. The pair is global because a handler receives no object, so only one
// application object at a time can be running this way.
int signalFds[2] = {-1, -1};

// Only the write end is touched here: the event loop does the work.
extern "C" void OnSignal(int signo)
{
    // write may change errno, and the interrupted code may be about to read it.
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(signo);
    // The socket does not block, so a full buffer just drops the byte; the ones already waiting
    // are enough to wake the event loop.
    [[maybe_unused]] ssize_t n = ::write(signalFds[1], &b, 1);
    errno = saved;
}

void SetHandler(int signo, void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // System calls that can be restarted resume after the handler instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(signo, &sa, nullptr);
}

} // namespace

TServiceApplication::TServiceApplication(const QStringList& parametros, QObject* parent, const QString& executavel,
                                         const TSystemdSettings& settings)
    : QObject(parent), parametros_(parametros), executavel_(executavel), settings_(settings)
{
}

TServiceApplication::~TServiceApplication()
{
    // notifier_ is set only once the pair exists, so it tells whether there is anything to undo.
    // The handlers go first: a signal after the close would write to a closed or reused
    // descriptor.
    if (notifier_) {
        SetHandler(SIGTERM, SIG_DFL);
        SetHandler(SIGINT, SIG_DFL);
        delete notifier_;
        ::close(signalFds[0]);
        ::close(signalFds[1]);
        signalFds[0] = signalFds[1] = -1;
    }
}

int TServiceApplication::Run(TZEQWardexSvc& service)
{
    if (ExisteParametro(parametros_, QStringLiteral("/install")))
        return Install(service);
    if (ExisteParametro(parametros_, QStringLiteral("/uninstall")))
        return Uninstall(service);

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalFds) != 0) {
        std::perror("ZEQWardexSvc: socketpair");
        return 1;
    }
    // The service pointer and notifier are in place before the handlers, and the handlers before
    // the start. A signal that arrives while the service is starting waits in the socket until
    // exec reads it.
    service_ = &service;
    notifier_ = new QSocketNotifier(signalFds[0], QSocketNotifier::Read);
    connect(notifier_, &QSocketNotifier::activated, this, &TServiceApplication::SignalArrived);
    SetHandler(SIGTERM, OnSignal);
    SetHandler(SIGINT, OnSignal);

    bool started = true;
    service.ServiceStart(this, started);
    if (!started)
        return 1;
    return QCoreApplication::exec();
}

void TServiceApplication::SignalArrived()
{
    unsigned char b[16];
    // Empties the socket until read fails for lack of data; bytes left behind would fire the
    // notifier again. Several signals at once thus count as one.
    while (::read(signalFds[0], b, sizeof b) > 0) {
    }
    // Later signals are read and dropped, so the service is asked to stop only once.
    if (stopping_)
        return;
    stopping_ = true;
    service_->GetServiceController()(TServiceControl::Stop);
    QCoreApplication::quit();
}

int TServiceApplication::Install(const TZEQWardexSvc& service)
{
    try {
        const TServiceManager manager(settings_);
        const QString pasta = manager.ProgramFolder(service.Name());
        TServiceManager::PrepareProgramFolder(pasta);
        // The .env and .ini names are derived from this target path, so they sit beside the
        // installed program and follow its file name.
        const QString programa = QDir(pasta).filePath(QFileInfo(executavel_).fileName());
        // Checked before anything is copied: a secret others can read stops the install.
        const QString env = ChangeFileExt(programa, QStringLiteral(".env"));
        const bool envNovo = TServiceManager::EnsureSecretFile(
            env, QByteArrayLiteral("# Senha do usu\xC3\xA1rio zeq_mensageria no broker MQTT.\nZEQ_WARDEX_SENHA=\n"));
        TServiceManager::InstallProgram(executavel_, pasta);

        const QString ini = ChangeFileExt(programa, QStringLiteral(".ini"));
        const QString iniOrigem = ChangeFileExt(executavel_, QStringLiteral(".ini"));
        // A configuration already in the folder is kept, so installing again does not overwrite
        // it. A missing source is no error: the closing message then says how to configure.
        if (!QFileInfo::exists(ini) && QFileInfo(iniOrigem).isFile() && !QFile::copy(iniOrigem, ini))
            throw EOSError(QStringLiteral("Não foi possível copiar \"%1\" para \"%2\"").arg(iniOrigem, ini));
        const QString log = QDir(pasta).filePath(QStringLiteral("Log"));
        if (!QDir().mkpath(log))
            throw EOSError(QStringLiteral("Não foi possível criar a pasta \"%1\"").arg(log));

        TServiceDefinition d;
        d.name = service.Name();
        d.description = service.DisplayName();
        d.executable = programa;
        d.environmentFile = env;
        d.writablePaths = {pasta};
        // The service is registered last, when its program, secret file and log folder exist; an
        // exception in an earlier step skips this one.
        manager.Install(d);

        QString texto = QStringLiteral("Serviço \"%1\" instalado e habilitado: %2").arg(service.Name(), programa);
        if (envNovo)
            texto += QStringLiteral("\nArquivo de senhas criado: %1 (escreva nele ZEQ_WARDEX_SENHA=...)").arg(env);
        if (!QFileInfo::exists(ini))
            texto += QStringLiteral("\nSem arquivo de configuração: configure com \"%1 cfg\"").arg(programa);
        std::printf("%s\n", texto.toUtf8().constData());
        return 0;
    } catch (const Exception& e) {
        std::fprintf(stderr, "ZEQWardexSvc: %s\n", e.Message().toUtf8().constData());
        return 1;
    }
}

int TServiceApplication::Uninstall(const TZEQWardexSvc& service)
{
    try {
        const TServiceManager manager(settings_);
        manager.Uninstall(service.Name());
        std::printf("%s\n", QStringLiteral("Serviço \"%1\" desinstalado; a pasta %2 continua com a configuração e os logs.")
                                .arg(service.Name(), manager.ProgramFolder(service.Name()))
                                .toUtf8()
                                .constData());
        return 0;
    } catch (const Exception& e) {
        std::fprintf(stderr, "ZEQWardexSvc: %s\n", e.Message().toUtf8().constData());
        return 1;
    }
}
