// A stop request (a signal, the end of the desktop session) ends the program cleanly.
#include "Framework/forms/Aplicacao.h"

#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/data/QORConnection.h"
#include "Framework/data/TB.h"
#include "Framework/data/ZEQQuery.h"
#include "Framework/forms/Tela.h"
#include "Framework/functions/FuncoesGlobais.h"

#include "platform/script/Engine.h"
#include "platform/sql/FirebirdShutdown.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The self-pipe: the handler only writes a byte to it, the event loop reads it.
int fdAviso = -1;
int fdLeitura = -1;

extern "C" void AoSinal(int sinal)
{
    const int salvo = errno;
    const char c = static_cast<char>(sinal);
    [[maybe_unused]] const ssize_t n = ::write(fdAviso, &c, 1);
    errno = salvo;
}

QList<QPointer<TTTela>> Telas()
{
    QList<QPointer<TTTela>> telas;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* t = qobject_cast<TTTela*>(w))
            telas.append(t);
    return telas;
}

void JuntaConexao(std::vector<TQORConnection*>& conexoes, TQORConnection* c)
{
    if (c && std::find(conexoes.begin(), conexoes.end(), c) == conexoes.end())
        conexoes.push_back(c);
}

// The connections a component tree holds or its tables stand on.
void JuntaConexoes(TComponent* c, std::vector<TQORConnection*>& conexoes, int profundidade = 0)
{
    if (!c || profundidade > 16)
        return;
    if (auto* con = dynamic_cast<TQORConnection*>(c))
        JuntaConexao(conexoes, con);
    else if (auto* tb = dynamic_cast<TTB*>(c))
        JuntaConexao(conexoes, tb->Connection());
    else if (auto* q = dynamic_cast<TZEQQuery*>(c))
        JuntaConexao(conexoes, q->Connection());
    for (int i = 0; i < c->ComponentCount(); ++i)
        JuntaConexoes(c->Components(i), conexoes, profundidade + 1);
}

// Answers every modal window open as Escape would (a message: no button; a question: "Não";
// a modal screen: closed, its unsaved work dropped), so that the code waiting on each one
// goes on and a script waiting on one stops at its next statement.
void FechaDialogos()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (!d || !d->isVisible() || !d->isModal())
            continue;
        if (auto* t = qobject_cast<TTTela*>(d))
            t->FechaDescartando();
        else
            d->reject();
    }
}

bool AlgumScriptRodando()
{
    for (const QPointer<TTTela>& t : Telas())
        if (t && t->Scripter().IsRunning())
            return true;
    return false;
}

// Runs the end once no screen script is on the stack, then leaves every event loop.
class TFimLimpo : public QObject
{
public:
    explicit TFimLimpo(QApplication& app) : QObject(&app) {}

    void Pede()
    {
        if (pedido_)
            return;
        pedido_ = true;
        Tenta();
    }

    void Instala(int fd)
    {
        aviso_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(aviso_, &QSocketNotifier::activated, this, [fd, this] {
            char buf[64];
            while (::read(fd, buf, sizeof buf) > 0) {
            }
            Pede();
        });
    }

private:
    void Tenta()
    {
        // A script still running (one waiting on a dialog, or one that lets events through)
        // is stopped first; the screens go once it has unwound. A dialog opened meanwhile is
        // answered at the next look.
        TTTela::EncerraScripts();
        FechaDialogos();
        if (AlgumScriptRodando()) {
            QTimer::singleShot(50, this, [this] { Tenta(); });
            return;
        }
        FimLimpo();
        QCoreApplication::exit(0);
    }

    QSocketNotifier* aviso_ = nullptr;
    bool pedido_ = false;
};

} // namespace

void FimLimpo()
{
    TTTela::EncerraScripts();
    const QList<QPointer<TTTela>> telas = Telas();
    for (const QPointer<TTTela>& t : telas)
        if (t)
            t->FechaDescartando();
    // A screen whose close handler kept it open is hidden all the same; other windows
    // (message boxes, tools) are closed as the user would.
    for (const QPointer<TTTela>& t : telas)
        if (t && t->isVisible())
            t->hide();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<TTTela*>(w))
            w->close();

    // The grids keep their last layouts while they still can; the connections go last, with
    // no window left on them.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* grade = qobject_cast<TQORcxGrid*>(w))
            grade->GuardaUltimasVisoes();
    std::vector<TQORConnection*> conexoes;
    for (const QPointer<TTTela>& t : telas)
        if (t)
            JuntaConexoes(t.data(), conexoes);
    if (auto* modulo = dynamic_cast<TComponent*>(TTTela::ModuloEmpresa()))
        JuntaConexoes(modulo, conexoes);
    JuntaConexao(conexoes, XConexao);
    for (TQORConnection* c : conexoes)
        if (c->Connected())
            c->Close();
}

void InstalaFimLimpo(QApplication& app)
{
    auto* fim = new TFimLimpo(app);
    // The session's end takes the same road, once the session manager's call is over.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, fim,
                     [fim](QSessionManager&) { QMetaObject::invokeMethod(fim, [fim] { fim->Pede(); }, Qt::QueuedConnection); });

    if (fdLeitura >= 0) {
        fim->Instala(fdLeitura); // a later application of the same process
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    fdLeitura = fds[0];
    fdAviso = fds[1];
    fim->Instala(fdLeitura);
    struct sigaction sa = {};
    sa.sa_handler = AoSinal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    LeaveSignalsToTheProgram();
}
