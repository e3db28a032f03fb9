// TClientProtocol: construction, connection, status handling and the self-ping.
#include "messaging/ClientProtocol.h"
#include "messaging/uTimerThread.h"
#include "platform/rtl/FormatSettings.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// Keeps one MQTT session to a broker going: creates the client object, tries the configured broker
// entries in turn, reacts to status changes and pings itself to see whether messages still come
// back. Two timers drive it, one calling TryConnect and the other PingStrategy; TryConnect pauses
// its own timer, and StatusChanged or PingStrategy starts it again. The client ID doubles as the
// session ID and is renewed for a new attempt, so the last will, the topics and the announcement
// have to be built after it is set. Code on several threads reaches the client through Mqtt(),
// which hands out a counted reference.
constexpr double kSecond = 1.0 / SecsPerDay;

// The MQTT client is a QObject of the main thread: the last reference may be dropped by a
// send task, so deletion always happens on that thread.
void DeleteOnOwnThread(TMQTTClient* client)
{
    if (!client)
        return;
    // The handlers go first because deleteLater leaves the object in existence until its thread's
    // event loop gets to it, and a callback in that interval could reach an owner that is gone.
    client->SetOnStatusChanged(nullptr);
    client->SetOnPublishReceived(nullptr);
    if (QThread::currentThread() == client->thread())
        delete client;
    else
        client->deleteLater();
}

} // namespace

TClientProtocol::TClientProtocol(TComponent* AOwner, const TClientProtocolTimings& timings,
                                 const TMessagingSettings& settings)
    : TComponent(AOwner), timings_(timings), settings_(settings),
      montagens_(TIncomingAssemblies::Limits{settings.MaxAssemblies, settings.MaxAssemblyBytes,
                                             timings.AssemblyTimeoutSecs})
{
    // Must exist before CriarMQTTClient and the timers, whose callbacks take weak copies of it and
    // test them before touching this object.
    alive_ = AliveToken();
    brokerPort_ = settings_.BrokerPort;
    autoReconnect_ = true;
    CriarMQTTClient();
    pingRequest_ = pingResponse_ = Now();
    conexaoExterna_ = true;

    const std::weak_ptr<void> alive = alive_;
    timerConnect_ = new TTimerThread(true, timings_.ConnectTickMs, [this, alive](TTimerThread*) {
        if (!alive.expired())
            TryConnect();
    }, false);
    timerPing_ = new TTimerThread(true, timings_.PingTickMs, [this, alive](TTimerThread*) {
        if (!alive.expired())
            PingStrategy();
    }, false);

    listaExterna_ = settings_.ExternalEntries(false);
    // No client is connected yet, so Anunciar returns at once and this merely stores the value;
    // the router hears it with the announcement made on csConnected.
    SetDisponibilidade(50);
    tipoComunicacao_ = ctApenasPontoAPonto;
    conhecerRota_ = false;
    nomeUnico_ = true;
    // Zero makes the first TryConnect replace the client and start at the first entry of the list.
    numeroConexao_ = 0;
}

TClientProtocol::~TClientProtocol()
{
    // Set before anything is torn down: RunTask then refuses new work, StatusChanged and
    // PublishReceived do nothing more, and the send loops that poll this flag come to an end.
    stopping_ = true;
    Destroying();
    timerConnect_->FinishThreadExecution();
    timerPing_->FinishThreadExecution();
    // Comes before the wait below, since a file send may be blocked on an acknowledgement and its
    // task would hold up the count until the timeout.
    transferencias_.CancelAll();
    {
        // Pool tasks use this object, so its members have to outlive them. RunTask tests stopping_
        // and raises the count under this same mutex, so a task that got past the test is already
        // counted here.
        std::unique_lock lock(tasksMutex_);
        tasksDone_.wait(lock, [this] { return tasksRunning_ == 0; });
    }
    {
        std::lock_guard lock(listenersMutex_);
        listeners_.clear();
    }
    LiberarMQTTClient();
    DestroyComponents();
}

QString TClientProtocol::GerarNovoID()
{
    // Draws codes until one compares greater than the last, so the IDs of this object rise
    // strictly in string order and never repeat. With "A7" as the last ID, a second "A7" is drawn
    // again and "A8" is taken.
    QString id = NovoCodigoID();
    while (id <= ultimoID_)
        id = NovoCodigoID();
    ultimoID_ = id;
    return id;
}

std::shared_ptr<TMQTTClient> TClientProtocol::Mqtt() const
{
    // The caller gets its own reference, so the client survives for the length of the call even if
    // LiberarMQTTClient swaps it out meanwhile. Take it once per operation and test it for null.
    std::lock_guard lock(mqttMutex_);
    return mqtt_;
}

void TClientProtocol::CriarMQTTClient()
{
    // The custom deleter is needed because the last reference may be dropped on a pool or timer
    // thread.
    auto client = std::shared_ptr<TMQTTClient>(new TMQTTClient(), DeleteOnOwnThread);
    const QString id = GerarNovoID();
    client->SetClientID(id);
    client->SetBrokerPort(brokerPort_);
    // At least one second, however short the tick: a tick of 300 ms gives 1000, one of 5000 ms
    // stays 5000.
    client->SetConnectTimeout(std::max(1000, timings_.ConnectTickMs));
    client->SetMaxPendingReceiveBytes(settings_.MaxReceiveQueueBytes);
    Log(ltWarning, QStringLiteral("[CriarMQTTClient] novo ID: ") + id);
    const std::weak_ptr<void> alive = alive_;
    // The topic is ignored; the message itself carries its origin, destination and kind.
    client->SetOnPublishReceived([this, alive](const QString&, const QByteArray& payload) {
        if (!alive.expired() && !stopping_)
            PublishReceived(payload);
    });
    client->SetOnStatusChanged([this, alive](TMQTTConnectionStatus status) {
        if (!alive.expired())
            StatusChanged(status);
    });
    // The pointer is stored last, so other threads never get a client whose handlers and limits
    // are still unset.
    std::lock_guard lock(mqttMutex_);
    mqtt_ = std::move(client);
}

void TClientProtocol::LiberarMQTTClient()
{
    std::shared_ptr<TMQTTClient> old;
    {
        // Only the swap happens under the lock. The reference is released after it, so the deleter
        // does not run while mqttMutex_ is held.
        std::lock_guard lock(mqttMutex_);
        old.swap(mqtt_);
    }
    if (old) {
        // Cleared here as well as in the deleter, because a running send may still hold a
        // reference and put the deletion off.
        old->SetOnStatusChanged(nullptr);
        old->SetOnPublishReceived(nullptr);
    }
}

void TClientProtocol::Log(TLogType type, const QString& text) const
{
    const TOnLog h = Handler(onLog_);
    if (!h)
        return;
    try {
        // In this format "mm" is the month and "nn" the minutes.
        h(type, FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss.zzz"), Now()) + u' ' + text);
    } catch (...) {
        // a failing log handler must not stop the client
    }
}

void TClientProtocol::SetDisponibilidade(qint32 v)
{
    // Stored before the announcement, which reads it back through GetInformacoesCliente.
    disponibilidade_ = v;
    Anunciar();
}

void TClientProtocol::SetConexaoExterna(bool v)
{
    // The external list is not exchanged during a connection; such a call is ignored without
    // notice, and the caller has to disconnect first.
    if (Connected() || v == conexaoExterna_)
        return;
    conexaoExterna_ = v;
    listaExterna_.clear();
    if (v)
        listaExterna_ = settings_.ExternalEntries(true);
}

QString TClientProtocol::BrokerHostNameConnected() const
{
    // brokerHost_ is written when an attempt starts, so it names a host that may not have accepted
    // yet; hence the test.
    return Connected() ? brokerHost_ : QString();
}

void TClientProtocol::Connect()
{
    // Records that the first entry is in use, so if it fails the next TryConnect counts on to 2
    // and keeps the client, where a 0 would replace it.
    numeroConexao_ = 1;
    Connect(1);
}

void TClientProtocol::Connect(int pNumeroConexao)
{
    // Numbers start at 1 and are checked against the configured list alone. When that list is
    // empty the number is ignored and the first external entry is used.
    if (!listaConexao_.isEmpty()) {
        if (pNumeroConexao < 1 || pNumeroConexao > listaConexao_.size())
            throw Exception(QStringLiteral("Conexão %1 não existe na lista de conexões").arg(pNumeroConexao));
        ConnectEntry(listaConexao_.at(pNumeroConexao - 1));
    } else if (!listaExterna_.isEmpty()) {
        ConnectEntry(listaExterna_.first());
    } else {
        throw Exception(QStringLiteral("Nenhuma conexão definida"));
    }
}

QStringList TClientProtocol::ListaConexao() const
{
    QStringList r;
    for (const TBrokerEntry& e : listaConexao_)
        r << e.ToText();
    return r;
}

void TClientProtocol::SetListaConexao(const QStringList& v)
{
    listaConexao_.clear();
    for (const QString& text : v)
        listaConexao_ << TBrokerEntry::FromText(text);
}

void TClientProtocol::ConnectEntry(const TBrokerEntry& pEntrada)
{
    if (Nome().isEmpty())
        throw Exception(QStringLiteral("Nome Obrigatorio"));
    if (NomeInstancia().isEmpty())
        throw Exception(QStringLiteral("NomeInstancia Obrigatorio"));
    if (Grupo().isEmpty())
        throw Exception(QStringLiteral("Grupo Obrigatorio"));
    if (SubGrupo().isEmpty())
        throw Exception(QStringLiteral("SubGrupo Obrigatorio"));
    // SessionID() is also empty when there is no client, so that case ends in this exception
    // instead of reaching the pointer used below.
    if (SessionID().isEmpty())
        throw Exception(QStringLiteral("SessionID Obrigatorio"));
    const auto mqtt = Mqtt();
    // An attempt under way keeps its session identifier and will until its outcome arrives.
    const TMQTTConnectionStatus current = mqtt->ConnectionStatus();
    if (current == TMQTTConnectionStatus::csConnected || current == TMQTTConnectionStatus::csConnecting)
        return;
    const QString id = GerarNovoID();
    // Has to precede the last will: its topic takes the new ID, and GetInformacoesCliente reads
    // the ID back from the client.
    mqtt->SetClientID(id);
    Log(ltWarning, QStringLiteral("[Connect] novo ID: ") + id);
    mqtt->SetBrokerHostName(pEntrada.Host);
    // Port 0 in an entry means the general broker port.
    mqtt->SetBrokerPort(pEntrada.Port != 0 ? pEntrada.Port : brokerPort_);
    mqtt->SetUserName(pEntrada.User);
    mqtt->SetPassword(pEntrada.Password);
    brokerHost_ = pEntrada.Host;
    // The will travels in the MQTT CONNECT packet, so it must be set before Connect. If the
    // connection ends without a proper disconnect, the broker publishes this "del" itself, on the
    // same kind of topic SendMessageLocal uses for the router.
    mqtt->SetLastWill(QStringLiteral("/MSG/") + id + QStringLiteral("/ROUTER"),
                      MontarMsgDelRouter(id, GetInformacoesCliente().ToText()).toUtf8());
    mqtt->Connect();
}

bool TClientProtocol::Connected() const
{
    const auto mqtt = Mqtt();
    return mqtt && mqtt->ConnectionStatus() == TMQTTConnectionStatus::csConnected;
}

void TClientProtocol::Disconnect()
{
    // Messages still waiting for a route are discarded too. autoReconnect_ is left as it is, so a
    // csNotConnected that follows starts the connect timer again; TratarRouter clears the flag
    // first when the client has to stay off.
    LimparRotasEFila();
    if (const auto mqtt = Mqtt())
        mqtt->CloseConnection();
}

QString TClientProtocol::SessionID() const
{
    const auto mqtt = Mqtt();
    return mqtt ? mqtt->ClientID() : QString();
}

TProClienteDescricao TClientProtocol::GetInformacoesCliente() const
{
    TProClienteDescricao d;
    {
        // The texts are copied under one lock so that they belong together. The rest is read after
        // it is released, which keeps propsMutex_ and mqttMutex_ from being held at once.
        std::lock_guard lock(propsMutex_);
        d.Grupo = grupo_;
        d.SubGrupo = subGrupo_;
        d.Nome = nome_;
        d.NomeInstancia = nomeInstancia_;
        d.Versao = versao_;
        d.Descricao = descricao_;
        d.Propriedades = propriedades_;
        d.Dominio = dominio_;
        d.Metodos = metodos_;
        d.Eventos = eventos_;
    }
    d.ID = SessionID();
    d.DtUltimaMsg = ultimoPublish_.load();
    d.Disponibilidade = disponibilidade_.load();
    d.TipoComunicacao = tipoComunicacao_.load();
    d.ConhecerRotaAoReceberMensagem = conhecerRota_.load();
    d.NomeDeInstanciaUnica = nomeUnico_.load();
    return d;
}

void TClientProtocol::KeepAlive()
{
    if (const auto mqtt = Mqtt())
        mqtt->SetKeepConnectionAlive(true);
}

QString TClientProtocol::GetStatusMessage(TMQTTConnectionStatus AStatus)
{
    using S = TMQTTConnectionStatus;
    // There is no default label, so a compiler can warn about a status added later; a value
    // outside the list gives a null string.
    switch (AStatus) {
    case S::csNotConnected: return QStringLiteral("Não conectado.");
    case S::csConnectionRejected_InvalidProtocolVersion: return QStringLiteral("Conexão rejeitada: Versão de protocolo inválida.");
    case S::csConnectionRejected_InvalidIdentifier: return QStringLiteral("Conexão rejeitada: Identificação inválida.");
    case S::csConnectionRejected_ServerUnavailable: return QStringLiteral("Conexão rejeitada: Servidor indisponível.");
    case S::csConnectionRejected_InvalidCredentials: return QStringLiteral("Conexão rejeitada: Credenciais inválidas.");
    case S::csConnectionRejected_ClientNotAuthorized: return QStringLiteral("Conexão rejeitada: Cliente não autorizado.");
    case S::csConnectionLost: return QStringLiteral("Conexão perdida.");
    case S::csConnecting: return QStringLiteral("Conectando...");
    case S::csReconnecting: return QStringLiteral("Reconectando...");
    case S::csConnected: return QStringLiteral("Conectado.");
    }
    return QString();
}

TMQTTConnectionStatus TClientProtocol::RetornarStatus() const
{
    const auto mqtt = Mqtt();
    return mqtt ? mqtt->ConnectionStatus() : TMQTTConnectionStatus::csNotConnected;
}

TMQTTFailure TClientProtocol::UltimaFalha() const
{
    const auto mqtt = Mqtt();
    return mqtt ? mqtt->LastFailure() : TMQTTFailure{};
}

bool TClientProtocol::MQTTClientSessionHasOutgoingPackets() const
{
    std::lock_guard lock(outgoingMutex_);
    const auto mqtt = Mqtt();
    // False without a client, which lets the wait for a drained queue in PublishChunk end.
    return mqtt && mqtt->HasUnsentPackets();
}

void TClientProtocol::TryConnect()
{
    // Makes the tick a single shot: the next attempt waits until a status or PingStrategy restarts
    // the timer, so attempts do not pile up.
    timerConnect_->PauseThread();
    if (stopping_)
        return;
    try {
        // Zero is set by the constructor and after a lost connection, and asks for a new client in
        // place of the old one.
        if (numeroConexao_ == 0) {
            Log(ltInfo, QStringLiteral("Resetando componente fTTMSMQTTClient..."));
            if (Mqtt()) {
                LiberarMQTTClient();
                CriarMQTTClient();
            }
            Log(ltInfo, QStringLiteral("Componente fTTMSMQTTClient resetado com sucesso!"));
        }
        TBrokerEntry entrada;
        // Own entries come first, then external ones, then the round starts over. With two own and
        // one external entry and both counters at 0, the calls use own 1, own 2, external 1, own
        // 1: on the fourth call numeroExterna_ reaches 2, past the end, and the counters go back
        // to 1 and 0.
        ++numeroConexao_;
        if (numeroConexao_ <= listaConexao_.size()) {
            entrada = listaConexao_.at(numeroConexao_ - 1);
        } else {
            ++numeroExterna_;
            if (numeroExterna_ <= listaExterna_.size()) {
                entrada = listaExterna_.at(numeroExterna_ - 1);
            } else if (listaConexao_.isEmpty()) {
                // With external entries alone, only this counter wraps: two of them are used in
                // the order 1, 2, 1.
                numeroExterna_ = 1;
                if (listaExterna_.isEmpty())
                    throw Exception(QStringLiteral("Nenhuma conexão definida"));
                entrada = listaExterna_.first();
            } else {
                numeroConexao_ = 1;
                numeroExterna_ = 0;
                entrada = listaConexao_.first();
            }
        }
        ConnectEntry(entrada);
    } catch (const std::exception& e) {
        Log(ltError, QStringLiteral("[Try Connect] Erro: ") + QString::fromUtf8(e.what()));
    }
}

void TClientProtocol::StatusChanged(TMQTTConnectionStatus status)
{
    if (stopping_)
        return;
    using S = TMQTTConnectionStatus;
    try {
        switch (status) {
        case S::csNotConnected:
        case S::csConnectionRejected_ServerUnavailable:
        case S::csConnectionRejected_InvalidCredentials:
        case S::csConnectionRejected_ClientNotAuthorized:
            // Since TryConnect moves the counter on, the retry goes to the next entry, which also
            // suits a broker that refused the credentials.
            if (autoReconnect_)
                timerConnect_->RestartThread();
            break;
        case S::csConnectionRejected_InvalidProtocolVersion:
        case S::csConnectionRejected_InvalidIdentifier:
        case S::csConnecting:
        case S::csReconnecting:
            break;
        case S::csConnectionLost: {
            // Routes were learnt for the session that has just ended, and the queue is emptied
            // with them, so unsent messages do not carry over.
            LimparRotasEFila();
            timerPing_->PauseThread();
            const auto mqtt = Mqtt();
            Log(ltWarning, QStringLiteral("[StatusChanged] Conexão perdida, trocando ID: ") + SessionID());
            const QString id = GerarNovoID();
            if (mqtt)
                mqtt->SetClientID(id);
            Log(ltWarning, QStringLiteral("[StatusChanged] ID trocado: ") + id);
            if (autoReconnect_) {
                if (mqtt)
                    mqtt->Disconnect();
                // The next tick then builds a new client and starts again from the first
                // configured entry.
                numeroConexao_ = 0;
                timerConnect_->RestartThread();
            }
            break;
        }
        case S::csConnected: {
            const auto mqtt = Mqtt();
            const QString sid = SessionID();
            // "+" stands for one topic level, the sender's session, so this takes messages from
            // any sender addressed to this session. It precedes Anunciar so that answers find the
            // subscription in place.
            mqtt->Subscribe(QStringLiteral("/MSG/+/") + sid);
            mqtt->Subscribe(QStringLiteral("/CREDENCIAL"));
            Anunciar();
            // Equal times mean no ping is outstanding, so an old unanswered request cannot end the
            // new connection, and the first ping is a full period away.
            pingRequest_ = pingResponse_ = Now();
            timerPing_->RestartThread();
            break;
        }
        }
        // Called after the subscriptions and the announcement; ExisteNomeInstancia relies on this
        // order when it takes csConnected as leave to search.
        if (const auto h = Handler(onStatusChanged_))
            h(status);
    } catch (const std::exception& e) {
        Log(ltError, QStringLiteral("[StatusChanged] Erro: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        Log(ltError, QStringLiteral("[StatusChanged] Erro: exceção desconhecida"));
    }
}

void TClientProtocol::Anunciar()
{
    // While not connected it would go nowhere; built now and sent by a late task after the
    // connection, it would tell the router a stale description (old session, empty names).
    if (!Connected())
        return;
    SendMessage(QStringLiteral("ROUTER"), QStringLiteral("sys.router"), QStringLiteral("add"),
                GetInformacoesCliente().ToText());
}

void TClientProtocol::PingStrategy()
{
    try {
        const auto mqtt = Mqtt();
        if (mqtt && mqtt->IsConnected()) {
            const TDateTime now = Now();
            // Times are in days, so a period of 30 seconds is compared as 30/86400, about
            // 0.000347.
            if (now - pingRequest_ >= timings_.PingPeriodSecs * kSecond) {
                Log(ltStatus, QStringLiteral("PING"));
                pingRequest_ = now;
                // Addressed to this very session: the message comes back through the broker,
                // TratarRouter answers it with "ping.result", and that answer sets pingResponse_.
                // It therefore tests the whole path in both directions.
                SendMessage(SessionID(), QStringLiteral("sys.router"), QStringLiteral("ping"), QString());
            }
            // A request at second 100 with the last response at 95 and a timeout of 10 forces the
            // disconnect from second 110 on; a response at 101 prevents it. The timeout must be
            // shorter than the period, because a new request restarts the measurement.
            if (Now() - pingRequest_ >= timings_.PingTimeoutSecs * kSecond && pingResponse_ < pingRequest_) {
                Log(ltWarning, QStringLiteral("[PingStrategy] Sem resposta do ping, forçando desconexão..."));
                try {
                    mqtt->Disconnect();
                    Log(ltWarning, QStringLiteral("[PingStrategy] Sem resposta do ping, desconexão forçada com sucesso!"));
                } catch (...) {
                    Log(ltError, QStringLiteral("[PingStrategy] Sem resposta do ping, desconexão forçada com erro, forçando destruição do componente..."));
                }
            }
        } else {
            Log(ltWarning, QStringLiteral("[PingStrategy] Forçando desconexão..."));
            try {
                // Leaves an attempt that waits for its CONNACK alone: killing it here would
                // lock this tick and the connect tick in phase against a slow broker.
                if (mqtt && mqtt->IsConnected())
                    mqtt->Disconnect();
                Log(ltWarning, QStringLiteral("[PingStrategy] desconexão forçada com sucesso!"));
            } catch (...) {
                Log(ltError, QStringLiteral("[PingStrategy] desconexão forçada com erro, forçando destruição do componente..."));
            }
            // Picks up attempts that ended without a status to restart the timer, such as an
            // exception caught in TryConnect.
            if (timerConnect_->Paused() && autoReconnect_) {
                Log(ltWarning, QStringLiteral("[PingStrategy] efetuando restart na thread FTimerConnect..."));
                timerConnect_->RestartThread();
                Log(ltWarning, QStringLiteral("[PingStrategy] efetuado restart na thread FTimerConnect com sucesso!"));
            }
            Log(ltWarning, QStringLiteral("[PingStrategy] desconexão forçada com sucesso!"));
        }
    } catch (const std::exception& e) {
        Log(ltError, QStringLiteral("[PingStrategy] Erro: ") + QString::fromUtf8(e.what()));
    }
}
