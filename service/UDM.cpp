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

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Runs a watchdog on one timer and two timestamps, the last ping request and the last answer. A
// tick restarts the sibling services when a request is newer than its answer and too old, and
// replaces the messaging client when the last request is old enough. The new client reports back
// through ClientStatusChanged, which sends the ping once connected, and ClientReciveMsg, which
// accepts the matching answer, records its time and disconnects. Equal timestamps mean that no
// ping is pending, so starting the module and restarting the services both set them equal. The
// configuration is read again for each new client.
const QString kSecao = QStringLiteral("ZEQWARDEX");
const QString kUsuario = QStringLiteral("zeq_mensageria");

// "host:port", the host in brackets when it is an IPv6 address.
QString Destino(const QString& host, quint16 port)
{
    // An IPv6 address has colons of its own, so without brackets the port could not be told apart:
    // "::1" with 1883 gives "[::1]:1883", while "broker" gives "broker:1883".
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

QString ErroDeRede(int code)
{
    switch (code) {
    case ECONNRESET: return QStringLiteral("conexão interrompida pelo outro lado");
    case ENETUNREACH: return QStringLiteral("rede inalcançável");
    case EHOSTUNREACH: return QStringLiteral("host inalcançável");
    case ETIMEDOUT: return QStringLiteral("tempo esgotado");
    // strerror answers in the locale's encoding, hence fromLocal8Bit; the number is kept so that
    // an unlisted error can still be looked up.
    default: return QStringLiteral("%1 (erro %2)").arg(QString::fromLocal8Bit(std::strerror(code))).arg(code);
    }
}

// Why an attempt failed, for the line after its status; empty when nothing failed.
QString TextoFalha(const TMQTTFailure& f)
{
    const QString destino = Destino(f.host, f.port);
    switch (f.kind) {
    case TMQTTFailure::None: return QString();
    case TMQTTFailure::NoHost: return QStringLiteral("nenhum endereço de broker definido");
    case TMQTTFailure::HostNotFound: return QStringLiteral("endereço \"%1\" não encontrado").arg(f.host);
    case TMQTTFailure::Refused: return QStringLiteral("conexão recusada por %1").arg(destino);
    case TMQTTFailure::TimedOut:
        // Dividing by 1000.0 keeps the fraction: 2500 ms is reported as two and a half seconds,
        // where integer division would give 2.
        return QStringLiteral("%1 não respondeu em %2 s").arg(destino, FormatFloat(QStringLiteral("0.#"), f.timeoutMs / 1000.0));
    case TMQTTFailure::Rejected:
        // Both codes give the login message, without a number; other refusals keep their code in
        // the text.
        if (f.code == 4 || f.code == 5)
            return QStringLiteral("login recusado por %1").arg(destino);
        return QStringLiteral("sessão recusada por %1 (código %2)").arg(destino).arg(f.code);
    case TMQTTFailure::Network:
        if (f.code == 0)
            return QStringLiteral("%1 fechou a conexão").arg(destino);
        return QStringLiteral("falha de rede com %1: %2").arg(destino, ErroDeRede(f.code));
    }
    // Reached only with a value outside the enum. The switch has no default, so a compiler can
    // warn when a new kind is left out.
    return QString();
}

// Tells one reason from another: a wait that ran out is the same reason however long it was.
QString ChaveFalha(const TMQTTFailure& f)
{
    // For the other kinds the key is empty and RegistrarMotivo compares the text itself. Waits of
    // 10 s and 10.3 s for the same host and port share one key, so the second is not logged again.
    return f.kind == TMQTTFailure::TimedOut ? QStringLiteral("sem resposta de ") + Destino(f.host, f.port) : QString();
}

// A line for the log and for standard error (the journal, under systemd).
void Relatar(const QString& text, TColor color) noexcept
{
    // IniciarModulo reports its configuration errors and warnings through here; Registrar, used
    // for the rest, writes to the log alone.
    RegistrarLog(text, color);
    std::fprintf(stderr, "ZEQWardexSvc: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString ErrorText(const std::exception& e)
{
    // Exception carries its message as a QString, which is taken as it is; what() of other
    // exceptions is bytes, read here as UTF-8.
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
    // The dot counts only after the first character of the file name. "/opt/zeq/svc.bin" has its
    // slash at 8 and its dot at 12, so the path is cut to "/opt/zeq/svc"; in "/opt/a.b/svc" the
    // dot belongs to a folder, and in "/opt/.svc" it starts the name, so ext is just appended.
    return (dot > slash + 1 ? path.left(dot) : path) + ext;
}

Tdm::Tdm(TComponent* AOwner, const QString& executable, const TWardexSettings& settings)
    : TComponent(AOwner),
      executable_(executable),
      settings_(settings),
      ini_(ChangeFileExt(executable, QStringLiteral(".ini")))
{
    tmrPing_ = new QTimer(this);
    // Qt's default coarse timer may be off by about 5 percent of the interval; the precise type
    // aims at the millisecond.
    tmrPing_->setTimerType(Qt::PreciseTimer);
    tmrPing_->setInterval(settings_.Timings.PingTimerMs);
    connect(tmrPing_, &QTimer::timeout, this, &Tdm::tmrPingTimer);
}

Tdm::~Tdm()
{
    // The client's handlers reach this module: it goes first.
    DestroyComponents();
    // DestroyComponents has already deleted the client, so the pointer must not be used again.
    client_ = nullptr;
}

void Tdm::SetPingTimes(TDateTime request, TDateTime response)
{
    // The tick looks for a request later than the response, so passing the same time twice clears
    // a pending ping.
    pingRequest_ = request;
    pingResponse_ = response;
}

void Tdm::SetStatus(TStatusServico status)
{
    // Stored before the signal goes out, so a slot that calls Status() reads the new value. The
    // signal is emitted even when the status did not change.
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
    // A QTimer may only be started or stopped on its own thread. From another thread the change is
    // queued, so this call returns before the timer has changed; the lambda holds its values by
    // copy because it then outlives the call.
    if (QThread::currentThread() == thread())
        apply();
    else
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

QString Tdm::Endereco() const
{
    return ini_.ReadString(kSecao, QStringLiteral("ENDERECO"), QString());
}

QString Tdm::Chave() const
{
    return ini_.ReadString(kSecao, QStringLiteral("CHAVE"), QString());
}

TConfiguracaoWardex Tdm::Configuracao() const
{
    TConfiguracaoWardex c;
    const QString arquivo = ini_.FileName();
    QString motivo;
    // An unreadable file gives one reason here instead of a misleading "missing" for both keys.
    if (!ini_.CanRead(&motivo)) {
        c.Erros << QStringLiteral("arquivo de configuração \"%1\": %2").arg(arquivo, motivo);
    } else {
        for (const QString& chave : {QStringLiteral("ENDERECO"), QStringLiteral("CHAVE")}) {
            if (!ini_.ValueExists(kSecao, chave))
                c.Erros << QStringLiteral("\"%1\" ausente na seção [%2] de \"%3\"").arg(chave, kSecao, arquivo);
            else if (ini_.ReadString(kSecao, chave, QString()).trimmed().isEmpty())
                c.Erros << QStringLiteral("\"%1\" vazio na seção [%2] de \"%3\"").arg(chave, kSecao, arquivo);
        }
    }
    c.Endereco = Endereco();
    c.Chave = Chave();
    // A blank address was already reported above, so it is not parsed and reported a second time.
    if (!c.Endereco.trimmed().isEmpty()) {
        if (!ParseBrokerAddress(c.Endereco, c.Broker.Host, c.Broker.Port, &motivo))
            c.Erros << QStringLiteral("\"ENDERECO\" inválido (\"%1\"): %2").arg(c.Endereco, motivo);
    }
    // Errors in the messaging settings count like errors in the ini: one is enough to keep the
    // module from starting or building a client.
    c.Erros << TMessagingSettings::Load().Erros;
    // Without a password the broker is asked as an anonymous client, which an open broker takes.
    if (settings_.Senha.isEmpty()) {
        c.Avisos << QStringLiteral("ZEQ_WARDEX_SENHA não definida: o broker será acessado sem usuário e senha");
    } else {
        c.Broker.User = kUsuario;
        c.Broker.Password = settings_.Senha;
    }
    return c;
}

bool Tdm::IniciarModulo()
{
    // Checked before any state changes, so a refusal leaves status, timer and ping times alone.
    // Every error is logged here, while RecriarCliente logs just the first.
    const TConfiguracaoWardex cfg = Configuracao();
    if (!cfg.Erros.isEmpty()) {
        for (const QString& e : cfg.Erros)
            Relatar(QStringLiteral("Erro de configuração: ") + e, clRed);
        return false;
    }
    for (const QString& a : cfg.Avisos)
        Relatar(QStringLiteral("Aviso: ") + a, clBlack);
    SetStatus(ssConectando);
    const TDateTime now = Now();
    // Set before the timer starts, because the initial zeros would make the first tick see a very
    // old request. With both times equal no restart is due, and the first client is built once
    // ReconnectMs has passed from now.
    SetPingTimes(now, now);
    SetTimerEnabled(true);
    SetStatus(ssConectado);
    Registrar(QStringLiteral("Iniciado com sucesso!"), clGreen);
    return true;
}

void Tdm::PararModulo()
{
    // Just the ticks stop; an existing client stays until RecriarCliente or the destructor deletes
    // it.
    SetTimerEnabled(false);
    SetStatus(ssServicoParado);
}

double Tdm::MsDesde(TDateTime t) const
{
    // TDateTime counts days, so half a day, 0.5, becomes 43200000 ms. A time in the future gives a
    // negative result, which the tick treats as not yet due.
    return (Now() - t) * MSecsPerDay;
}

void Tdm::tmrPingTimer()
{
    // The timer calls this as a slot, and Qt does not support exceptions leaving a slot, so they
    // end here as log lines.
    try {
        // With a request at 10:00:00, an older response and FailureMs at 30000, the restart comes
        // with the first tick from 10:00:30 on. If the request was answered, or no ping has gone
        // out since the times were made equal, this stays false however old it is.
        if (PingRequest() > PingResponse() && MsDesde(PingRequest()) >= settings_.Timings.FailureMs)
            ReiniciarServicos();
        // RecriarCliente does not move the request time; EnviarPing does, once connected. Until a
        // connection succeeds, later ticks therefore come back here and try another client.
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
    // Executar logs an exception instead of passing it on, so the start below is tried even when
    // the kill batch could not be run.
    Executar(QStringLiteral("KillService.bat"), KillServiceLines());
    // Sleeps on the module's thread: no tick or queued event is handled there until the pause
    // between kill and start is over.
    QThread::msleep(static_cast<unsigned long>(settings_.Timings.ResetWaitMs));
    // Caught here rather than in the tick, so that the ping times below are still reset. Otherwise
    // the request would stay overdue and the next tick would kill the services again.
    try {
        ExecutarBat(QStringLiteral("StartService.bat"), StartServiceLines(), executable_, this,
                    [this](const TProcessResult& r) { StartServiceTerminou(r); });
    } catch (const std::exception& e) {
        Registrar(QStringLiteral("Erro: ") + ErrorText(e), clRed);
    }
    const TDateTime now = Now();
    SetPingTimes(now, now);
}

void Tdm::StartServiceTerminou(const TProcessResult& r) noexcept
{
    if (r.Ok())
        return;
    try {
        // An empty errorText means the batch ended by itself and its exit status tells something;
        // otherwise the run is reported as abnormal.
        QString text = r.errorText.isEmpty()
                           ? QStringLiteral("\"StartService.bat\" terminou com status %1").arg(r.exitCode)
                           : QStringLiteral("\"StartService.bat\" terminou de forma anormal");
        QStringList saida = QString::fromLocal8Bit(r.output).split(u'\n', Qt::SkipEmptyParts);
        for (QString& l : saida)
            l = l.trimmed();
        // Must follow the trimming: a line of blanks passes SkipEmptyParts and only becomes empty
        // once trimmed. "a\n  \n b\n" ends up as "a / b".
        saida.removeAll(QString());
        if (!saida.isEmpty())
            text += QStringLiteral(": ") + saida.join(QStringLiteral(" / "));
        Registrar(QStringLiteral("Erro: ") + text, clRed);
    } catch (...) {
        Registrar(QStringLiteral("Erro: exceção desconhecida"), clRed);
    }
}

void Tdm::RegistrarMotivo(const QString& why, const QString& key) noexcept
{
    const QString k = key.isEmpty() ? why : key;
    // Only the last reason is remembered: A, A logs one line, while A, B, A logs three.
    if (why.isEmpty() || k == ultimoMotivo_)
        return;
    ultimoMotivo_ = k;
    Registrar(QStringLiteral("Motivo: ") + why, clRed);
}

void Tdm::RecriarCliente()
{
    if (client_ && client_->RetornarStatus() == TMQTTConnectionStatus::csConnecting) {
        // An attempt still waiting for the broker's answer is given up here: say so, and why.
        Registrar(QStringLiteral("Não conectado!"), clRed);
        TMQTTFailure f;
        f.kind = TMQTTFailure::TimedOut;
        f.host = broker_.Host;
        // The port the client is really using is preferred; the configured one serves when it has
        // no MQTT client.
        f.port = client_->MQTTClient() ? client_->MQTTClient()->BrokerPort() : broker_.Port;
        f.timeoutMs = static_cast<int>(MsDesde(clienteCriado_));
        RegistrarMotivo(TextoFalha(f), ChaveFalha(f));
    }
    // Deleted before the configuration is checked, so with a bad configuration the module is left
    // with no client and a later tick tries again. Deleting a null pointer does nothing.
    delete client_;
    client_ = nullptr;
    const TConfiguracaoWardex cfg = Configuracao();
    if (!cfg.Erros.isEmpty()) {
        RegistrarMotivo(cfg.Erros.first());
        return;
    }
    auto* c = new TClientProtocol(this);
    // Set before Connect, because the handlers it can set off use client_.
    client_ = c;
    broker_ = cfg.Broker;
    clienteCriado_ = Now();
    c->SetConexoes({cfg.Broker});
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
            // Forgets the last reason, so that the same failure after a good connection is logged
            // again.
            ultimoMotivo_.clear();
            Registrar(QStringLiteral("Conectado!"), clGreen);
            Registrar(QStringLiteral("Solicitando Ping..."), clBlack);
            EnviarPing();
            break;
        }
        // Runs after every status. When the client holds no failure the text is empty and
        // RegistrarMotivo ignores it.
        if (client_) {
            const TMQTTFailure f = client_->UltimaFalha();
            RegistrarMotivo(TextoFalha(f), ChaveFalha(f));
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
    const QString chave = Chave();
    // The answer carries the ping's ID: it tells the connect server's answer from the
    // client's own self-ping answer and from any other client's "ping.result".
    pingId_ = client_->SendMessage(chave + QStringLiteral("_serverqor"),
                                   FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss.zzz"), Now()),
                                   QStringLiteral("sys.router"), QStringLiteral("ping"), QStringLiteral("S"), QString(),
                                   QString(), QString());
    // Taken after SendMessage, so a send that throws leaves the old time in place. From here the
    // request is later than the response: a ping is pending.
    pingRequest_ = Now();
}

void Tdm::ClientReciveMsg(const TProtMsg& pMsg)
{
    try {
        // The empty check keeps a message without an ID from matching while no ping ID is held.
        if (pMsg.Acao != QLatin1String("ping.result") || pingId_.isEmpty() || pMsg.ID != pingId_)
            return;
        const TDateTime response = Now();
        pingResponse_ = response;
        // The difference of two times is formatted as a time itself: 1.25 s shows as "01.250".
        Registrar(QStringLiteral("Ping concluido em: ")
                      + FormatDateTime(QStringLiteral("ss.zzz"), response - PingRequest()) + QStringLiteral(" segundos"),
                  clBlack);
        if (client_) {
            // Switched off before Disconnect so that the client does not reconnect by itself; the
            // next ping belongs to a new client from RecriarCliente.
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
