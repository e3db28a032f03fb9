// Service mode on Linux: systemd unit install and removal, and SIGTERM/SIGINT handed to the
// event loop through a self-pipe (the signal handler only writes a byte).
#include "service/ServiceApplication.h"

#include "platform/os/ServiceManager.h"
#include "platform/rtl/Exception.h"
#include "service/UDM.h"
#include "service/UZEQWardexSvc.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalFds[2] = {-1, -1};

// Only the write end is touched here: the event loop does the work.
extern "C" void OnSignal(int signo)
{
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(signo);
    [[maybe_unused]] ssize_t n = ::write(signalFds[1], &b, 1);
    errno = saved;
}

void SetHandler(int signo, void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(signo, &sa, nullptr);
}

} // namespace

TServiceApplication::TServiceApplication(const QStringList& parametros, QObject* parent)
    : QObject(parent), parametros_(parametros)
{
}

TServiceApplication::~TServiceApplication()
{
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
    while (::read(signalFds[0], b, sizeof b) > 0) {
    }
    if (stopping_)
        return;
    stopping_ = true;
    service_->GetServiceController()(TServiceControl::Stop);
    QCoreApplication::quit();
}

int TServiceApplication::Install(const TZEQWardexSvc& service)
{
    try {
        TServiceDefinition d;
        d.name = service.Name();
        d.description = service.DisplayName();
        d.executable = QCoreApplication::applicationFilePath();
        d.environmentFile = ChangeFileExt(d.executable, QStringLiteral(".env"));
        TServiceManager().Install(d);
        return 0;
    } catch (const Exception& e) {
        std::fprintf(stderr, "ZEQWardexSvc: %s\n", e.Message().toLocal8Bit().constData());
        return 1;
    }
}

int TServiceApplication::Uninstall(const TZEQWardexSvc& service)
{
    try {
        TServiceManager().Uninstall(service.Name());
        return 0;
    } catch (const Exception& e) {
        std::fprintf(stderr, "ZEQWardexSvc: %s\n", e.Message().toLocal8Bit().constData());
        return 1;
    }
}
