// TClientProtocol, one client of the message router over MQTT: its interface, settings and
// events. The shared tables (routes, messages without a route, outgoing transfers) are small
// classes of their own, each owning its lock; the incoming assemblies belong to the main thread.
#pragma once
#include "messaging/BrokerEntry.h"
#include "messaging/IncomingAssemblies.h"
#include "messaging/MessagingSettings.h"
#include "messaging/PendingQueue.h"
#include "messaging/RouteTable.h"
#include "messaging/TransferTable.h"
#include "messaging/UProtMsg.h"
#include "platform/mqtt/MQTTClient.h"
#include "platform/rtl/Component.h"

#include <QObject>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TTimerThread;
class TClientProtocol;

// Receives every message the client delivers, on a short-lived thread of its own.
class IZEQMensageriaListenerNewMsg
{
public:
    virtual ~IZEQMensageriaListenerNewMsg() = default;
    virtual void NovaMensagem(QObject* Sender, const TProtMsg& pMsg) = 0;
};
using TListenerRef = std::shared_ptr<IZEQMensageriaListenerNewMsg>;

using TOnReciveMsg = std::function<void(const TProtMsg& pMsg)>;
using TOnReciveMsg2 = std::function<void(TClientProtocol* Sender, const TProtMsg& pMsg)>;
using TOnLog = std::function<void(TLogType pLogType, const QString& pLog)>;
using TOnSendMsg = std::function<void(const TProtMsg& pMsg)>;
using TAoConcluirEnvioArquivo = std::function<void(const TProtMsg& pMsg)>;
using TAoAbortarEnvioArquivo = std::function<void(const TProtMsg& pMsg)>;
using TAoMudarStatusConexao = std::function<void(TMQTTConnectionStatus AStatus)>;
using TOnIsLiveRequest = std::function<void(QString& pMensagem, bool& pIsLive)>;

// The intervals of the client. The defaults are the protocol's; tests shorten them.
struct TClientProtocolTimings
{
    int ConnectTickMs = 10000;        // connection retry timer
    int PingTickMs = 10000;           // self-ping timer
    double PingPeriodSecs = 60;       // a self-ping this often
    double PingTimeoutSecs = 30;      // no answer this long forces a disconnect
    double QueueTimeoutSecs = 30;     // a message without a route is dropped after this
    double TransferTimeoutSecs = 240; // wait for a file chunk's acknowledgement
    double AssemblyTimeoutSecs = 240; // an incoming text left unfinished this long is dropped
    int InstanceConnectWaitMs = 10000;
    int InstanceCheckTries = 501;     // 10 ms apart
    int ChunkSize = 2048000;
};

// One client of the message router, over MQTT.
//
// Threads: everything runs on the main thread except sends, which run on pool tasks, and
// listeners, which run on threads of their own. Destruction waits for running send tasks
// (they notice it and stop waiting) and withdraws queued ticks and MQTT events.
class TClientProtocol : public QObject, public TComponent
{
    Q_OBJECT

public:
    explicit TClientProtocol(TComponent* AOwner = nullptr, const TClientProtocolTimings& timings = {},
                             const TMessagingSettings& settings = TMessagingSettings::Load());
    ~TClientProtocol() override;

    // Description and settings.
    QString ID() const { return SessionID(); }
    QString Grupo() const { return Get(grupo_); }
    void SetGrupo(const QString& v) { Set(grupo_, v); }
    QString SubGrupo() const { return Get(subGrupo_); }
    void SetSubGrupo(const QString& v) { Set(subGrupo_, v); }
    QString NomeInstancia() const { return Get(nomeInstancia_); }
    void SetNomeInstancia(const QString& v) { Set(nomeInstancia_, v); }
    QString Nome() const { return Get(nome_); }
    void SetNome(const QString& v) { Set(nome_, v); }
    QString Versao() const { return Get(versao_); }
    void SetVersao(const QString& v) { Set(versao_, v); }
    QString Descricao() const { return Get(descricao_); }
    void SetDescricao(const QString& v) { Set(descricao_, v); }
    QString Propriedades() const { return Get(propriedades_); }
    void SetPropriedades(const QString& v) { Set(propriedades_, v); }
    QString Dominio() const { return Get(dominio_); }
    void SetDominio(const QString& v) { Set(dominio_, v); }
    QString Metodos() const { return Get(metodos_); }
    void SetMetodos(const QString& v) { Set(metodos_, v); }
    QString Eventos() const { return Get(eventos_); }
    void SetEventos(const QString& v) { Set(eventos_, v); }
    qint32 Disponibilidade() const { return disponibilidade_.load(); }
    void SetDisponibilidade(qint32 v); // also announces the client to the router
    TComunicationType TipoComunicacao() const { return tipoComunicacao_.load(); }
    void SetTipoComunicacao(TComunicationType v) { tipoComunicacao_ = v; }
    bool ConhecerRotaAoReceberMensagem() const { return conhecerRota_.load(); }
    void SetConhecerRotaAoReceberMensagem(bool v) { conhecerRota_ = v; }
    bool NomeDeInstanciaUnica() const { return nomeUnico_.load(); }
    void SetNomeDeInstanciaUnica(bool v) { nomeUnico_ = v; }
    // The own broker entries in their joined form ("host:user:password", TBrokerEntry).
    QStringList ListaConexao() const;
    void SetListaConexao(const QStringList& v);
    // The same entries as separate values: any password, a port of each entry's own.
    QList<TBrokerEntry> Conexoes() const { return listaConexao_; }
    void SetConexoes(const QList<TBrokerEntry>& v) { listaConexao_ = v; }
    bool AutoReconnect() const { return autoReconnect_.load(); }
    void SetAutoReconnect(bool v) { autoReconnect_ = v; }
    bool ConexaoExterna() const { return conexaoExterna_; }
    void SetConexaoExterna(bool v);
    QString BrokerHostNameConnected() const;
    // The port a broker entry without one of its own is reached on.
    quint16 BrokerPort() const { return brokerPort_; }
    void SetBrokerPort(quint16 port) { brokerPort_ = port; }

    // Events.
    void SetOnReciveMsg(TOnReciveMsg h) { SetHandler(onReciveMsg_, std::move(h)); }
    void SetOnReciveMsg2(TOnReciveMsg2 h) { SetHandler(onReciveMsg2_, std::move(h)); }
    void SetOnLog(TOnLog h) { SetHandler(onLog_, std::move(h)); }
    void SetOnSendMsg(TOnSendMsg h) { SetHandler(onSendMsg_, std::move(h)); }
    void SetAoConcluirEnvioArquivo(TAoConcluirEnvioArquivo h) { SetHandler(aoConcluir_, std::move(h)); }
    void SetAoAbortarEnvioArquivo(TAoAbortarEnvioArquivo h) { SetHandler(aoAbortar_, std::move(h)); }
    void SetOnStatusChanged(TAoMudarStatusConexao h) { SetHandler(onStatusChanged_, std::move(h)); }
    void SetOnIsLiveRequest(TOnIsLiveRequest h) { SetHandler(onIsLive_, std::move(h)); }

    // Connection.
    void Connect();
    void Connect(int pNumeroConexao);
    bool Connected() const;
    void Disconnect();
    QString SessionID() const;
    TProClienteDescricao GetInformacoesCliente() const;
    void KeepAlive();
    static QString GetStatusMessage(TMQTTConnectionStatus AStatus);
    TMQTTConnectionStatus RetornarStatus() const;
    // Inside OnStatusChanged: why the attempt that status ends failed (TMQTTClient::LastFailure).
    TMQTTFailure UltimaFalha() const;
    bool MQTTClientSessionHasOutgoingPackets() const;

    // Routes and sending.
    bool SendMessage(const QString& pNome, const QString& pParametro1, const QString& pTipo, const QString& pAcao,
                     const QString& pControle, const QString& pMensagem, bool pPesquisa, const QString& pParametro2 = {},
                     const QString& pParametro3 = {});
    QString SendMessage(const QString& pNome, const QString& pParametro1, const QString& pTipo, const QString& pAcao,
                        const QString& pControle, const QString& pMensagem, const QString& pParametro2 = {},
                        const QString& pParametro3 = {});
    void SendMessage(const QString& pIDDestino, const QString& pTipo, const QString& pAcao, const QString& pMensagem);
    void SendMessage(const TProtMsg& pMensagem);
    void SendMessage(const TProtMsg& pMensagem, const QString& pEvento); // takes no action
    void ReplyMessage(const QString& AID, const QString& ADestinatario, const QString& ATipo, const QString& AAcao,
                      const QString& AReservado1, const QString& AReservado2, const QString& AReservado3,
                      const QString& AConteudo);
    void PesquisaRota(const QString& pGrupo, const QString& pSubGrupo);
    void PesquisaRota(const QString& pNome);
    void AdicionarRota(const QString& pInfo);
    QString RetornarRotas() const;
    void AbortarEnvioArquivo(const QString& pId);

    // Receiving.
    void RegisterListener(const TListenerRef& pListener);
    void UnregisterListener(const TListenerRef& pListener);
    bool ExisteNomeInstancia(const QString& pNome);
    TProtMsg UltimaMensagem() const { return lastMsg_; }

    // Not part of the protocol: lets tests and the owner watch internals.
    std::vector<TProClienteDescricao> Rotas() const;
    int MensagensSemRota() const;
    int TransferenciasEmCurso() const;
    int MontagensAbertas() const { return montagens_.Count(); }      // main thread
    qint64 BytesEmMontagem() const { return montagens_.Bytes(); }     // main thread
    qint64 PicoBytesEmMontagem() const { return montagens_.PeakBytes(); }
    TMQTTClient* MQTTClient() const { return mqtt_.get(); }

private:
    template <class H>
    void SetHandler(H& slot, H value)
    {
        std::lock_guard lock(handlersMutex_);
        slot = std::move(value);
    }
    template <class H>
    H Handler(const H& slot) const
    {
        std::lock_guard lock(handlersMutex_);
        return slot;
    }
    QString Get(const QString& field) const
    {
        std::lock_guard lock(propsMutex_);
        return field;
    }
    void Set(QString& field, const QString& value)
    {
        std::lock_guard lock(propsMutex_);
        field = value;
    }

    // Connection (ClientProtocolConnect.cpp).
    QString GerarNovoID();
    void CriarMQTTClient();
    void LiberarMQTTClient();
    void ConnectEntry(const TBrokerEntry& pEntrada);
    void TryConnect();
    void StatusChanged(TMQTTConnectionStatus status);
    void PingStrategy();
    void Anunciar();
    void Log(TLogType type, const QString& text) const;
    std::shared_ptr<TMQTTClient> Mqtt() const;

    // Sending (ClientProtocolSend.cpp).
    bool RunTask(std::function<void()> task);
    bool EnviaNaHora(const TProtMsg& m) const;
    void Enviar(TProtMsg m);
    void SendMessageProc(TProtMsg pMensagem, bool pResolvido, const QString& pDestino);
    void SendText(TProtMsg& msg, const QString& destino);
    void SendFile(TProtMsg& msg, const QString& destino);
    // wire: a text send's buffer, reused for its chunks, whose bodies may be views of the text.
    bool PublishChunk(TProtMsg& msg, const QString& destino, bool file, bool last, int& chunkNo, qint64 count,
                      QString body, QByteArray* wire);
    bool SendMessageLocal(const TProtMsg& msg, const QString& destino, QByteArray* wire = nullptr);
    void PedirAoRouter(const QString& acao, const TProClienteDescricao& consulta);
    bool ExisteRota(const QString& pNome) const { return rotas_.Exists(pNome, tipoComunicacao_.load()); }
    void ReenviarMsgSemRota();
    void LimparRotasEFila();
    void Abortar(TProtMsg& msg, const QString& texto);

    // Receiving (ClientProtocolReceive.cpp).
    void PublishReceived(const QByteArray& payload);
    void ResponderIsLive(TProtMsg msg);
    // corpo: the body still as UTF-8, when msg.Mensagem has not been read from it.
    void TratarOutroTipo(TProtMsg& msg, TDateTime now, QByteArrayView corpo);
    void LogMontagensDescartadas(const std::vector<TIncomingAssemblies::Dropped>& dropped);
    void TratarRouter(TProtMsg& msg);
    void ExternarMensagem(const TProtMsg& msg);

    const TClientProtocolTimings timings_;
    const TMessagingSettings settings_;
    std::weak_ptr<void> alive_;

    mutable std::mutex propsMutex_;
    QString grupo_, subGrupo_, nomeInstancia_, nome_, versao_, descricao_, propriedades_, dominio_, metodos_, eventos_;
    std::atomic<qint32> disponibilidade_{50};
    std::atomic<TComunicationType> tipoComunicacao_{ctApenasPontoAPonto};
    std::atomic<bool> conhecerRota_{false};
    std::atomic<bool> nomeUnico_{true};
    std::atomic<bool> autoReconnect_{true};
    bool conexaoExterna_ = true;
    QList<TBrokerEntry> listaConexao_;
    QList<TBrokerEntry> listaExterna_;
    int numeroConexao_ = 0;
    int numeroExterna_ = 0;
    quint16 brokerPort_ = 1883;
    QString brokerHost_;

    mutable std::mutex handlersMutex_;
    TOnReciveMsg onReciveMsg_;
    TOnReciveMsg2 onReciveMsg2_;
    TOnLog onLog_;
    TOnSendMsg onSendMsg_;
    TAoConcluirEnvioArquivo aoConcluir_;
    TAoAbortarEnvioArquivo aoAbortar_;
    TAoMudarStatusConexao onStatusChanged_;
    TOnIsLiveRequest onIsLive_;

    mutable std::mutex mqttMutex_; // guards the pointer, not the client
    std::shared_ptr<TMQTTClient> mqtt_;
    QString ultimoID_;
    std::atomic<TDateTime> ultimoPublish_{0};

    TTimerThread* timerConnect_ = nullptr;
    TTimerThread* timerPing_ = nullptr;
    TDateTime pingRequest_ = 0;
    TDateTime pingResponse_ = 0;

    TRouteTable rotas_;
    TPendingQueue semRota_;
    TTransferTable transferencias_;
    mutable std::mutex outgoingMutex_; // the unsent-packet test

    TIncomingAssemblies montagens_;
    TProtMsg lastMsg_;

    std::mutex listenersMutex_;
    std::vector<TListenerRef> listeners_;

    QString nomeEmTeste_;
    bool nomeEncontrado_ = false;

    std::atomic<bool> stopping_{false};
    std::mutex tasksMutex_;
    std::condition_variable tasksDone_;
    int tasksRunning_ = 0;
};
