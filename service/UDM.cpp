// The watchdog module: ping timer, restart of the sibling services, one messaging client a
// minute and its handlers.
#include "service/UDM.h"

#include "messaging/ClientProtocol.h"
#include "platform/rtl/FormatSettings.h"
#include "service/BatchFiles.h"
#include "service/uRegisterLog.h"

#include <QFileInfo>
#include <QThread>
#include <QTimer>

namespace {

const QString kSecao = QStringLiteral("ZEQWARDEX");

QString ErrorText(const std::exception& e)
{
    if (const auto* ex = dynamic_cast<const Exception*>(&e))
        return ex->Message();
    return QString::fromUtf8(e.what());
}

} // namespace

QString StatusServicoToString(TStatusServico status)
{
    switch (status) {
    case ssIndefinido: return QStringLiteral("ssIndefinido");
    case ssServicoParado: return QStringLiteral("ssServicoParado");
    case ssConectando: return QStringLiteral("ssConectando");
    case ssConectado: return QStringLiteral("ssConectado");
    }
    return QString();
}

QString ChangeFileExt(const QString& path, const QString& ext)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    return (dot > slash + 1 ? path.left(dot) : path) + ext;
}

Tdm::Tdm(TComponent* AOwner, const QString& executable, const TWardexSettings& settings)
    : TComponent(AOwner),
      executable_(executable),
      settings_(settings),
      ini_(ChangeFileExt(executable, QStringLiteral(".ini")))
{
    tmrPing_ = new QTimer(this);
    tmrPing_->setTimerType(Qt::PreciseTimer);
    tmrPing_->setInterval(settings_.Timings.PingTimerMs);
    connect(tmrPing_, &QTimer::timeout, this, &Tdm::tmrPingTimer);
}

Tdm::~Tdm()
{
    // The client's handlers reach this module: it goes first.
    DestroyComponents();
    client_ = nullptr;
}

void Tdm::SetPingTimes(TDateTime request, TDateTime response)
{
    pingRequest_ = request;
    pingResponse_ = response;
}

void Tdm::SetStatus(TStatusServico status)
{
    status_ = status;
    emit StatusChanged();
}

void Tdm::SetTimerEnabled(bool enabled)
{
    auto apply = [this, enabled] {
        if (enabled)
            tmrPing_->start();
        else
            tmrPing_->stop();
    };
    if (QThread::currentThread() == thread())
        apply();
    else
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

void Tdm::IniciarModulo()
{
    SetStatus(ssConectando);
    const TDateTime now = Now();
    SetPingTimes(now, now);
    SetTimerEnabled(true);
    SetStatus(ssConectado);
    Registrar(QStringLiteral("Iniciado com sucesso!"), clGreen);
}

void Tdm::PararModulo()
{
    SetTimerEnabled(false);
    SetStatus(ssServicoParado);
}

double Tdm::MsDesde(TDateTime t) const
{
    return (Now() - t) * MSecsPerDay;
}

void Tdm::tmrPingTimer()
{
    try {
        if (PingRequest() > PingResponse() && MsDesde(PingRequest()) >= settings_.Timings.FailureMs)
            ReiniciarServicos();
        if (MsDesde(PingRequest()) >= settings_.Timings.ReconnectMs)
            RecriarCliente();
    } catch (const std::exception& e) {
        Registrar(QStringLiteral("Erro: ") + ErrorText(e), clRed);
    } catch (...) {
        Registrar(QStringLiteral("Erro: exceção desconhecida"), clRed);
    }
}

void Tdm::ReiniciarServicos()
{
    Registrar(QStringLiteral("Ping Failed..."), clRed);
    Registrar(QStringLiteral("Resetando serviços..."), clBlack);
    Executar(QStringLiteral("KillService.bat"), KillServiceLines());
    QThread::msleep(static_cast<unsigned long>(settings_.Timings.ResetWaitMs));
    Executar(QStringLiteral("StartService.bat"), StartServiceLines());
    const TDateTime now = Now();
    SetPingTimes(now, now);
}

void Tdm::RecriarCliente()
{
    delete client_;
    client_ = nullptr;
    auto* c = new TClientProtocol(this);
    client_ = c;
    const QString endereco = ini_.ReadString(kSecao, QStringLiteral("ENDERECO"), QString());
    c->SetListaConexao({endereco + QStringLiteral(":zeq_mensageria:") + settings_.Senha});
    c->SetNome(QStringLiteral("ZEQWARDEX"));
    c->SetNomeInstancia(QStringLiteral("ZEQWARDEX"));
    c->SetGrupo(QStringLiteral("ZEQ"));
    c->SetSubGrupo(QStringLiteral("WARDEX"));
    c->SetVersao(TituloProduto());
    c->SetOnReciveMsg([this](const TProtMsg& m) { ClientReciveMsg(m); });
    c->SetOnStatusChanged([this](TMQTTConnectionStatus s) { ClientStatusChanged(s); });
    c->SetConexaoExterna(false);
    c->Connect();
}

void Tdm::ClientStatusChanged(TMQTTConnectionStatus status)
{
    using S = TMQTTConnectionStatus;
    try {
        switch (status) {
        case S::csNotConnected: Registrar(QStringLiteral("Não conectado!"), clRed); break;
        case S::csConnectionRejected_InvalidProtocolVersion:
            Registrar(QStringLiteral("Rejeitado: InvalidProtocolVersion!"), clRed);
            break;
        case S::csConnectionRejected_InvalidIdentifier:
            Registrar(QStringLiteral("Rejeitado: InvalidIdentifier!"), clRed);
            break;
        case S::csConnectionRejected_ServerUnavailable:
            Registrar(QStringLiteral("Rejeitado: ServerUnavailable!"), clRed);
            break;
        case S::csConnectionRejected_InvalidCredentials:
            Registrar(QStringLiteral("Rejeitado: InvalidCredentials!"), clRed);
            break;
        case S::csConnectionRejected_ClientNotAuthorized:
            Registrar(QStringLiteral("Rejeitado: ClientNotAuthorized!"), clRed);
            break;
        case S::csConnectionLost: Registrar(QStringLiteral("Desconectado!"), clBlack); break;
        case S::csConnecting: Registrar(QStringLiteral("Conectando..."), clBlack); break;
        case S::csReconnecting: Registrar(QStringLiteral("Reconectando..."), clYellow); break;
        case S::csConnected:
            Registrar(QStringLiteral("Conectado!"), clGreen);
            Registrar(QStringLiteral("Solicitando Ping..."), clBlack);
            EnviarPing();
            break;
        }
    } catch (const std::exception& e) {
        Registrar(QStringLiteral("Erro: ") + ErrorText(e), clRed);
    } catch (...) {
        Registrar(QStringLiteral("Erro: exceção desconhecida"), clRed);
    }
}

void Tdm::EnviarPing()
{
    if (!client_)
        return;
    const QString chave = ini_.ReadString(kSecao, QStringLiteral("CHAVE"), QString());
    // The answer carries the ping's ID: it tells the connect server's answer from the
    // client's own self-ping answer and from any other client's "ping.result".
    pingId_ = client_->SendMessage(chave + QStringLiteral("_serverqor"),
                                   FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss.zzz"), Now()),
                                   QStringLiteral("sys.router"), QStringLiteral("ping"), QStringLiteral("S"), QString(),
                                   QString(), QString());
    pingRequest_ = Now();
}

void Tdm::ClientReciveMsg(const TProtMsg& pMsg)
{
    try {
        if (pMsg.Acao != QLatin1String("ping.result") || pingId_.isEmpty() || pMsg.ID != pingId_)
            return;
        const TDateTime response = Now();
        pingResponse_ = response;
        Registrar(QStringLiteral("Ping concluido em: ")
                      + FormatDateTime(QStringLiteral("ss.zzz"), response - PingRequest()) + QStringLiteral(" segundos"),
                  clBlack);
        if (client_) {
            client_->SetAutoReconnect(false);
            client_->Disconnect();
        }
    } catch (const std::exception& e) {
        Registrar(QStringLiteral("Erro: ") + ErrorText(e), clRed);
    } catch (...) {
        Registrar(QStringLiteral("Erro: exceção desconhecida"), clRed);
    }
}

void Tdm::Executar(const QString& fileName, const QStringList& lines) noexcept
{
    try {
        ExecutarBat(fileName, lines, executable_);
    } catch (const std::exception& e) {
        Registrar(QStringLiteral("Erro: ") + ErrorText(e), clRed);
    } catch (...) {
        Registrar(QStringLiteral("Erro: exceção desconhecida"), clRed);
    }
}

void Tdm::Registrar(const QString& text, TColor color) noexcept
{
    RegistrarLog(text, color);
}
