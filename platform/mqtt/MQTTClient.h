// TMQTTClient: an MQTT 3.1.1 session at most once, with the statuses the messaging client needs.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>

struct mosquitto;
struct mosquitto_message;
class QSocketNotifier;
class QTimer;

// Connection states of an MQTT session, in their customary order.
// csReconnecting is never reported: this client does not reconnect by itself.
enum class TMQTTConnectionStatus {
    csNotConnected,
    csConnectionRejected_InvalidProtocolVersion,
    csConnectionRejected_InvalidIdentifier,
    csConnectionRejected_ServerUnavailable,
    csConnectionRejected_InvalidCredentials,
    csConnectionRejected_ClientNotAuthorized,
    csConnectionLost,
    csConnecting,
    csReconnecting,
    csConnected,
};

// Why a connection attempt ended without a session, as far as the client knows it.
struct TMQTTFailure
{
    enum TKind {
        None,         // nothing failed (a session ended on purpose, or none was tried)
        NoHost,       // no broker host set
        HostNotFound, // the host name did not resolve
        Refused,      // the broker's machine refused the connection
        TimedOut,     // no CONNACK within the connect time
        Rejected,     // the broker refused the session (code: the CONNACK's)
        Network,      // any other failure of the network (code: errno, 0 when unknown)
    };
    TKind kind = None;
    int code = 0;
    QString host;
    quint16 port = 0;
    int timeoutMs = 0; // TimedOut: the connect time
};

// Status for an MQTT 3.1.1 CONNACK return code: 0 accepted, 1..5 their refusals,
// anything else (not sent by 3.1.1 brokers) server unavailable.
TMQTTConnectionStatus MQTTStatusFromConnack(int returnCode);

// MQTT 3.1.1 client over libmosquitto, driven by the Qt event loop of the thread
// that owns it (the main thread): no network thread, no automatic reconnection.
// Every message is sent and subscribed at most once (QoS 0) and never retained;
// every session starts clean.
//
// Threads: Connect, Disconnect, CloseConnection, the setters of the handlers and
// destruction belong to the owning thread. Publish, Subscribe, Unsubscribe,
// HasUnsentPackets, ConnectionStatus and the settings may be called from any
// thread while the client is alive. Handlers always run on the owning thread,
// from the event loop, never inside a call of this class.
class TMQTTClient : public QObject
{
    Q_OBJECT

public:
    using TStatusHandler = std::function<void(TMQTTConnectionStatus status)>;
    using TPublishReceivedHandler = std::function<void(const QString& topic, const QByteArray& payload)>;

    explicit TMQTTClient(QObject* parent = nullptr);
    // Closes the network connection without DISCONNECT (the broker publishes the
    // will) and reports nothing more.
    ~TMQTTClient() override;

    // Session settings, read at the next Connect.
    QString ClientID() const;
    void SetClientID(const QString& id);
    QString BrokerHostName() const;
    void SetBrokerHostName(const QString& host);
    quint16 BrokerPort() const;                    // default 1883
    void SetBrokerPort(quint16 port);
    QString UserName() const;                      // empty: no credentials sent
    void SetUserName(const QString& user);
    QString Password() const;
    void SetPassword(const QString& password);
    QString LastWillTopic() const;                 // empty: no will
    QByteArray LastWillMessage() const;
    void SetLastWill(const QString& topic, const QByteArray& message);
    bool KeepConnectionAlive() const;              // default false: keep-alive 0
    void SetKeepConnectionAlive(bool on);
    int KeepAliveInterval() const;                 // seconds, default 60 (at least 5 when used)
    void SetKeepAliveInterval(int seconds);
    int ConnectTimeout() const;                    // ms without CONNACK before giving up, default 30000
    void SetConnectTimeout(int ms);
    // Received payloads handed to the loop but not yet handled are held up to this many
    // bytes (default 32 MiB); past it the socket is left unread until they are handled,
    // so the broker's stream waits rather than this process's memory growing.
    qint64 MaxPendingReceiveBytes() const { return maxPendingReceive_.load(); }
    void SetMaxPendingReceiveBytes(qint64 bytes) { maxPendingReceive_ = bytes; }
    qint64 PendingReceiveBytes() const { return pendingReceive_.load(); }
    qint64 PeakPendingReceiveBytes() const { return peakPendingReceive_.load(); }

    // Starts a clean session with the settings above; the outcome arrives as status
    // events (csConnecting, then csConnected, a rejection or csNotConnected).
    // Does nothing while connecting or connected.
    void Connect();
    // Connected: sends DISCONNECT (no will), closes and reports csNotConnected.
    // Otherwise nothing: an attempt still waiting for its CONNACK goes on.
    void Disconnect();
    // Closes the network connection without DISCONNECT, so the broker publishes
    // the will; reports csConnectionLost (csNotConnected while still connecting).
    void CloseConnection();

    TMQTTConnectionStatus ConnectionStatus() const { return status_.load(); }
    // Inside the status handler: why the attempt whose end that status reports failed
    // (kind None for any other status). Owning thread only.
    TMQTTFailure LastFailure() const { return reportedFailure_; }
    bool IsConnected() const { return ConnectionStatus() == TMQTTConnectionStatus::csConnected; }

    // Queue a packet (QoS 0, not retained) and return true; false when not
    // connected or the library refuses it (invalid topic, oversize payload).
    // True means queued, not yet written: see HasUnsentPackets.
    bool Publish(const QString& topic, const QByteArray& payload);
    bool Subscribe(const QString& topicFilter);
    bool Unsubscribe(const QString& topicFilter);
    // Whether packets of this session still wait to be written to the socket;
    // false when not connected (nothing queued will be written any more).
    bool HasUnsentPackets() const;
    // Payload bytes published and not yet written to the socket.
    qint64 UnsentBytes() const { return unsentBytes_.load(); }
    // From a thread other than the owner's: waits until fewer than `bytes` payload bytes are
    // unsent, the session ends or timeoutMs passes; true when below. On the owning thread
    // (which does the writing) it never waits.
    bool WaitUnsentBelow(qint64 bytes, int timeoutMs) const;

    void SetOnStatusChanged(TStatusHandler handler) { onStatusChanged_ = std::move(handler); }
    void SetOnPublishReceived(TPublishReceivedHandler handler) { onPublishReceived_ = std::move(handler); }

private:
    static void ConnectCallback(mosquitto* mosq, void* self, int returnCode);
    static void DisconnectCallback(mosquitto* mosq, void* self, int reason);
    static void MessageCallback(mosquitto* mosq, void* self, const mosquitto_message* message);
    static void PublishCallback(mosquitto* mosq, void* self, int mid);
    void Written(int mid);
    void ForgetUnsent();
    void PostDelivery();
    void DeliverReceived();

    // Runs one library call that queues a packet, under the handle lock, and asks for a write.
    template <typename Call>
    bool Queue(Call&& call);
    void SetStatus(TMQTTConnectionStatus status);
    void Fail(TMQTTFailure::TKind kind, int code);
    void DropSession();
    void ReleaseNotifiers(bool now);
    void SyncNotifiers();
    void ReadAvailable();
    void FlushWrites();
    void RequestWrite();
    void FlushDisconnect(int timeoutMs);
    void MiscTick();
    void ConnectTimedOut();

    mutable std::mutex settingsMutex_;
    QString clientId_;
    QString host_;
    quint16 port_ = 1883;
    QString user_;
    QString password_;
    QString willTopic_;
    QByteArray willMessage_;
    bool keepConnectionAlive_ = false;
    int keepAliveInterval_ = 60;
    int connectTimeoutMs_ = 30000;

    // Guards the handle against being swapped while another thread publishes.
    mutable std::mutex handleMutex_;
    mosquitto* mosq_ = nullptr;

    std::atomic<TMQTTConnectionStatus> status_{TMQTTConnectionStatus::csNotConnected};
    std::atomic<bool> writeKickPending_{false};
    bool rejected_ = false;
    TMQTTFailure failure_;         // of the attempt under way; goes with its next status
    TMQTTFailure reportedFailure_; // of the status being handled
    bool disconnecting_ = false;

    int notifiedFd_ = -1;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QTimer* miscTimer_ = nullptr;
    QTimer* connectTimer_ = nullptr;

    // Received messages waiting for their handler, oldest first (owning thread only), and
    // whether an event that delivers them is on its way.
    struct TReceived
    {
        QString topic;
        QByteArray payload;
    };
    std::deque<TReceived> received_;
    bool deliveryPosted_ = false;
    // The buffer of a large payload the handler let go, for the next one: a stream of large
    // messages then copies into memory already mapped.
    QByteArray spareReceive_;

    std::atomic<qint64> maxPendingReceive_{32 << 20};
    std::atomic<qint64> pendingReceive_{0};
    std::atomic<qint64> peakPendingReceive_{0};

    // Published payloads by message id until the library reports them written; a negative
    // entry is a write reported before its publish call returned.
    mutable std::mutex unsentMutex_;
    mutable std::condition_variable unsentChanged_;
    std::unordered_map<int, qint64> unsent_;
    std::atomic<qint64> unsentBytes_{0};

    TStatusHandler onStatusChanged_;
    TPublishReceivedHandler onPublishReceived_;
};
