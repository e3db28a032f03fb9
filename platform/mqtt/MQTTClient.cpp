// TMQTTClient over libmosquitto on the owning thread's event loop: socket notifiers read and
// write, a timer runs the library's housekeeping, and every event reaches handlers through the loop.
#include "platform/mqtt/MQTTClient.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtGlobal>

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cerrno>
#include <exception>

namespace {

using S = TMQTTConnectionStatus;

// Process-wide library set-up, once, whichever thread gets here first.
void EnsureLibraryInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// Keeps a handler's exception from reaching the event loop.
template <typename F>
void CallGuarded(const char* what, F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        qWarning("TMQTTClient: %s handler raised: %s", what, e.what());
    } catch (...) {
        qWarning("TMQTTClient: %s handler raised an unknown exception", what);
    }
}

bool Readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// How many packets one read activation may handle before yielding to the loop.
constexpr int kReadBurst = 64;

// Payload buffers worth keeping for the next message: large enough that a fresh one costs
// page faults, small enough that keeping one costs little.
constexpr qsizetype kSpareReceiveMin = qsizetype(64) << 10;
constexpr qsizetype kSpareReceiveMax = qsizetype(8) << 20;
// Bound on how long Disconnect waits for its DISCONNECT to leave.
constexpr int kDisconnectFlushMs = 2000;

} // namespace

TMQTTConnectionStatus MQTTStatusFromConnack(int returnCode)
{
    switch (returnCode) {
    case 0: return S::csConnected;
    case 1: return S::csConnectionRejected_InvalidProtocolVersion;
    case 2: return S::csConnectionRejected_InvalidIdentifier;
    case 3: return S::csConnectionRejected_ServerUnavailable;
    case 4: return S::csConnectionRejected_InvalidCredentials;
    case 5: return S::csConnectionRejected_ClientNotAuthorized;
    default: return S::csConnectionRejected_ServerUnavailable;
    }
}

TMQTTClient::TMQTTClient(QObject* parent) : QObject(parent)
{
    EnsureLibraryInitialised();
    miscTimer_ = new QTimer(this);
    miscTimer_->setInterval(1000);
    connect(miscTimer_, &QTimer::timeout, this, &TMQTTClient::MiscTick);
    connectTimer_ = new QTimer(this);
    connectTimer_->setSingleShot(true);
    connect(connectTimer_, &QTimer::timeout, this, &TMQTTClient::ConnectTimedOut);
}

TMQTTClient::~TMQTTClient()
{
    miscTimer_->stop();
    connectTimer_->stop();
    ReleaseNotifiers(true);
    std::lock_guard lock(handleMutex_);
    if (mosq_) {
        mosquitto_destroy(mosq_);
        mosq_ = nullptr;
    }
}

// --- settings -------------------------------------------------------------

QString TMQTTClient::ClientID() const { std::lock_guard l(settingsMutex_); return clientId_; }
void TMQTTClient::SetClientID(const QString& id) { std::lock_guard l(settingsMutex_); clientId_ = id; }
QString TMQTTClient::BrokerHostName() const { std::lock_guard l(settingsMutex_); return host_; }
void TMQTTClient::SetBrokerHostName(const QString& host) { std::lock_guard l(settingsMutex_); host_ = host; }
quint16 TMQTTClient::BrokerPort() const { std::lock_guard l(settingsMutex_); return port_; }
void TMQTTClient::SetBrokerPort(quint16 port) { std::lock_guard l(settingsMutex_); port_ = port; }
QString TMQTTClient::UserName() const { std::lock_guard l(settingsMutex_); return user_; }
void TMQTTClient::SetUserName(const QString& user) { std::lock_guard l(settingsMutex_); user_ = user; }
QString TMQTTClient::Password() const { std::lock_guard l(settingsMutex_); return password_; }
void TMQTTClient::SetPassword(const QString& password) { std::lock_guard l(settingsMutex_); password_ = password; }
QString TMQTTClient::LastWillTopic() const { std::lock_guard l(settingsMutex_); return willTopic_; }
QByteArray TMQTTClient::LastWillMessage() const { std::lock_guard l(settingsMutex_); return willMessage_; }
void TMQTTClient::SetLastWill(const QString& topic, const QByteArray& message)
{
    std::lock_guard l(settingsMutex_);
    willTopic_ = topic;
    willMessage_ = message;
}
bool TMQTTClient::KeepConnectionAlive() const { std::lock_guard l(settingsMutex_); return keepConnectionAlive_; }
void TMQTTClient::SetKeepConnectionAlive(bool on) { std::lock_guard l(settingsMutex_); keepConnectionAlive_ = on; }
int TMQTTClient::KeepAliveInterval() const { std::lock_guard l(settingsMutex_); return keepAliveInterval_; }
void TMQTTClient::SetKeepAliveInterval(int seconds) { std::lock_guard l(settingsMutex_); keepAliveInterval_ = seconds; }
int TMQTTClient::ConnectTimeout() const { std::lock_guard l(settingsMutex_); return connectTimeoutMs_; }
void TMQTTClient::SetConnectTimeout(int ms) { std::lock_guard l(settingsMutex_); connectTimeoutMs_ = ms; }

// --- connection -----------------------------------------------------------

void TMQTTClient::Connect()
{
    const S current = status_.load();
    if (current == S::csConnected || current == S::csConnecting)
        return;

    // A fresh handle per attempt: nothing of an earlier session carries over.
    DropSession();
    rejected_ = false;
    disconnecting_ = false;
    failure_ = TMQTTFailure{};
    SetStatus(S::csConnecting);

    QByteArray id, host, user, password, willTopic, willMessage;
    int port, keepAlive, timeoutMs;
    {
        std::lock_guard l(settingsMutex_);
        id = clientId_.toUtf8();
        host = host_.toUtf8();
        user = user_.toUtf8();
        password = password_.toUtf8();
        willTopic = willTopic_.toUtf8();
        willMessage = willMessage_;
        port = port_;
        keepAlive = keepConnectionAlive_ ? std::clamp(keepAliveInterval_, 5, 65535) : 0;
        timeoutMs = connectTimeoutMs_;
        failure_.host = host_;
        failure_.port = port_;
        failure_.timeoutMs = timeoutMs;
    }

    errno = 0;
    mosquitto* m = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, this);
    if (!m) {
        const int err = errno;
        Fail(TMQTTFailure::Network, err);
        SetStatus(err == EINVAL ? S::csConnectionRejected_InvalidIdentifier : S::csNotConnected);
        return;
    }
    // We never run the library's own loop thread; this stops it writing to the
    // socket from whichever thread queues a packet.
    mosquitto_threaded_set(m, true);
    mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(m, &TMQTTClient::ConnectCallback);
    mosquitto_disconnect_callback_set(m, &TMQTTClient::DisconnectCallback);
    mosquitto_message_callback_set(m, &TMQTTClient::MessageCallback);
    mosquitto_publish_callback_set(m, &TMQTTClient::PublishCallback);

    bool ok = true;
    if (!user.isEmpty())
        ok = mosquitto_username_pw_set(m, user.constData(), password.isEmpty() ? nullptr : password.constData())
             == MOSQ_ERR_SUCCESS;
    if (ok && !willTopic.isEmpty())
        ok = mosquitto_will_set(m, willTopic.constData(), int(willMessage.size()), willMessage.constData(), 0, false)
             == MOSQ_ERR_SUCCESS;
    {
        std::lock_guard lock(handleMutex_);
        mosq_ = m;
    }
    int rc = MOSQ_ERR_INVAL;
    errno = 0;
    if (ok && !host.isEmpty())
        rc = mosquitto_connect_async(m, host.constData(), port, keepAlive);
    if (rc != MOSQ_ERR_SUCCESS) {
        const int err = errno;
        if (host.isEmpty())
            Fail(TMQTTFailure::NoHost, 0);
        else if (rc == MOSQ_ERR_EAI)
            Fail(TMQTTFailure::HostNotFound, err);
        else if (rc == MOSQ_ERR_ERRNO && err == ECONNREFUSED)
            Fail(TMQTTFailure::Refused, err);
        else
            Fail(TMQTTFailure::Network, rc == MOSQ_ERR_ERRNO ? err : 0);
        DropSession();
        SetStatus(S::csNotConnected);
        return;
    }
    connectTimer_->start(std::max(timeoutMs, 1));
    SyncNotifiers();
}

void TMQTTClient::Disconnect()
{
    if (status_.load() != S::csConnected)
        return;

    disconnecting_ = true;
    int rc;
    {
        std::lock_guard lock(handleMutex_);
        rc = mosquitto_disconnect(mosq_);
    }
    if (rc == MOSQ_ERR_SUCCESS)
        FlushDisconnect(kDisconnectFlushMs);
    // Whatever did not leave in time is dropped with the socket.
    DropSession();
    SetStatus(S::csNotConnected);
}

void TMQTTClient::CloseConnection()
{
    const S current = status_.load();
    if (current != S::csConnected && current != S::csConnecting)
        return;
    DropSession();
    SetStatus(current == S::csConnected ? S::csConnectionLost : S::csNotConnected);
}

// Writes queued packets, DISCONNECT last, until the library has closed the socket.
void TMQTTClient::FlushDisconnect(int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (mosq_) {
        mosquitto_loop_write(mosq_, 1);
        const int fd = mosquitto_socket(mosq_);
        const qint64 left = timeoutMs - elapsed.elapsed();
        if (fd < 0 || left <= 0)
            break;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, int(left));
    }
}

void TMQTTClient::ConnectTimedOut()
{
    if (status_.load() != S::csConnecting)
        return;
    Fail(TMQTTFailure::TimedOut, 0);
    DropSession();
    SetStatus(S::csNotConnected);
}

// Closes the socket without DISCONNECT and frees the handle.
void TMQTTClient::DropSession()
{
    connectTimer_->stop();
    miscTimer_->stop();
    ReleaseNotifiers(false);
    {
        std::lock_guard lock(handleMutex_);
        if (mosq_) {
            mosquitto_destroy(mosq_);
            mosq_ = nullptr;
        }
    }
    ForgetUnsent();
}

// Nothing queued on a dropped session will be written.
void TMQTTClient::ForgetUnsent()
{
    std::lock_guard lock(unsentMutex_);
    unsent_.clear();
    unsentBytes_ = 0;
    unsentChanged_.notify_all();
}

// --- publish / subscribe (any thread) --------------------------------------

template <typename Call>
bool TMQTTClient::Queue(Call&& call)
{
    if (!IsConnected())
        return false;
    int rc;
    {
        std::lock_guard lock(handleMutex_);
        if (!mosq_)
            return false;
        rc = call(mosq_);
    }
    if (rc != MOSQ_ERR_SUCCESS)
        return false;
    RequestWrite();
    return true;
}

bool TMQTTClient::Publish(const QString& topic, const QByteArray& payload)
{
    if (quint64(payload.size()) > MQTT_MAX_PAYLOAD)
        return false;
    const QByteArray t = topic.toUtf8();
    int mid = 0;
    const bool queued = Queue([&](mosquitto* m) {
        return mosquitto_publish(m, &mid, t.constData(), int(payload.size()), payload.constData(), 0, false);
    });
    if (queued) {
        std::lock_guard lock(unsentMutex_);
        auto it = unsent_.find(mid);
        if (it != unsent_.end() && it->second < 0) {
            unsent_.erase(it); // written already
        } else {
            unsent_[mid] = payload.size();
            unsentBytes_ += payload.size();
        }
    }
    return queued;
}

void TMQTTClient::PublishCallback(mosquitto*, void* self, int mid)
{
    static_cast<TMQTTClient*>(self)->Written(mid);
}

void TMQTTClient::Written(int mid)
{
    std::lock_guard lock(unsentMutex_);
    auto it = unsent_.find(mid);
    if (it == unsent_.end()) {
        unsent_[mid] = -1;
        return;
    }
    unsentBytes_ -= it->second;
    unsent_.erase(it);
    unsentChanged_.notify_all();
}

bool TMQTTClient::WaitUnsentBelow(qint64 bytes, int timeoutMs) const
{
    if (QThread::currentThread() == thread())
        return unsentBytes_.load() < bytes;
    std::unique_lock lock(unsentMutex_);
    return unsentChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return unsentBytes_.load() < bytes || !IsConnected(); })
           && unsentBytes_.load() < bytes;
}

bool TMQTTClient::Subscribe(const QString& topicFilter)
{
    const QByteArray t = topicFilter.toUtf8();
    return Queue([&](mosquitto* m) { return mosquitto_subscribe(m, nullptr, t.constData(), 0); });
}

bool TMQTTClient::Unsubscribe(const QString& topicFilter)
{
    const QByteArray t = topicFilter.toUtf8();
    return Queue([&](mosquitto* m) { return mosquitto_unsubscribe(m, nullptr, t.constData()); });
}

bool TMQTTClient::HasUnsentPackets() const
{
    if (!IsConnected())
        return false;
    std::lock_guard lock(handleMutex_);
    return mosq_ && mosquitto_want_write(mosq_);
}

// Packets queued from another thread are written by the owning thread, which
// alone touches the socket and its notifiers.
void TMQTTClient::RequestWrite()
{
    if (QThread::currentThread() == thread()) {
        FlushWrites();
        return;
    }
    if (!writeKickPending_.exchange(true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                writeKickPending_ = false;
                FlushWrites();
            },
            Qt::QueuedConnection);
}

// --- event-loop side --------------------------------------------------------

void TMQTTClient::FlushWrites()
{
    if (mosq_ && mosquitto_socket(mosq_) >= 0 && mosquitto_want_write(mosq_))
        mosquitto_loop_write(mosq_, 1);
    SyncNotifiers();
}

void TMQTTClient::ReadAvailable()
{
    // Past the bound the socket waits: it is read again once the loop has handled the
    // payloads already handed to it.
    for (int i = 0; i < kReadBurst && mosq_ && pendingReceive_.load() < maxPendingReceive_.load(); ++i) {
        const size_t before = received_.size();
        if (mosquitto_loop_read(mosq_, 1) != MOSQ_ERR_SUCCESS)
            break;
        // After a message the next read finds out whether more wait; after anything else
        // (another packet, part of one, nothing) the socket is asked.
        if (received_.size() > before)
            continue;
        const int fd = mosquitto_socket(mosq_);
        if (fd < 0 || !Readable(fd))
            break;
    }
    // Reading may queue packets (and a closed socket needs its notifiers gone).
    FlushWrites();
}

void TMQTTClient::MiscTick()
{
    if (mosq_)
        mosquitto_loop_misc(mosq_);
    FlushWrites();
}

void TMQTTClient::ReleaseNotifiers(bool now)
{
    for (QSocketNotifier** n : {&readNotifier_, &writeNotifier_}) {
        if (!*n)
            continue;
        (*n)->setEnabled(false);
        // May run inside the notifier's own activation: let the loop delete it.
        if (now)
            delete *n;
        else
            (*n)->deleteLater();
        *n = nullptr;
    }
    notifiedFd_ = -1;
}

// Follows the library's socket: notifiers on it while open, write interest only
// while packets wait.
void TMQTTClient::SyncNotifiers()
{
    const int fd = mosq_ ? mosquitto_socket(mosq_) : -1;
    if (fd != notifiedFd_) {
        ReleaseNotifiers(false);
        if (fd >= 0) {
            notifiedFd_ = fd;
            readNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            connect(readNotifier_, &QSocketNotifier::activated, this, &TMQTTClient::ReadAvailable);
            writeNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
            connect(writeNotifier_, &QSocketNotifier::activated, this, &TMQTTClient::FlushWrites);
            miscTimer_->start();
        } else {
            miscTimer_->stop();
        }
    }
    if (writeNotifier_)
        writeNotifier_->setEnabled(mosquitto_want_write(mosq_));
}

// --- status and events ------------------------------------------------------

void TMQTTClient::Fail(TMQTTFailure::TKind kind, int code)
{
    failure_.kind = kind;
    failure_.code = code;
}

void TMQTTClient::SetStatus(TMQTTConnectionStatus status)
{
    if (status_.exchange(status) == status)
        return;
    // Only an attempt's end carries its failure.
    TMQTTFailure failure = failure_;
    if (status != S::csNotConnected && (status < S::csConnectionRejected_InvalidProtocolVersion
                                        || status > S::csConnectionRejected_ClientNotAuthorized))
        failure.kind = TMQTTFailure::None;
    if (failure.kind == TMQTTFailure::None)
        failure.code = 0;
    QMetaObject::invokeMethod(
        this,
        [this, status, failure] {
            reportedFailure_ = failure;
            // A copy: the handler may destroy this client.
            const TStatusHandler handler = onStatusChanged_;
            if (handler)
                CallGuarded("status", [&] { handler(status); });
        },
        Qt::QueuedConnection);
}

// Library callbacks run inside our loop calls on the owning thread; they only
// record and post, so no handler runs while the library is mid-call.
void TMQTTClient::ConnectCallback(mosquitto*, void* self, int returnCode)
{
    auto* c = static_cast<TMQTTClient*>(self);
    c->connectTimer_->stop();
    if (returnCode != 0) {
        c->rejected_ = true; // the close that follows keeps this status
        c->Fail(TMQTTFailure::Rejected, returnCode);
    }
    c->SetStatus(MQTTStatusFromConnack(returnCode));
}

void TMQTTClient::DisconnectCallback(mosquitto*, void* self, int reason)
{
    // The socket's error, when the library saw one, is still errno here.
    const int err = reason == MOSQ_ERR_ERRNO ? errno : 0;
    auto* c = static_cast<TMQTTClient*>(self);
    c->connectTimer_->stop();
    if (c->rejected_)
        return;
    if (!c->disconnecting_ && c->status_.load() == S::csConnected) {
        c->SetStatus(S::csConnectionLost);
        return;
    }
    if (!c->disconnecting_ && c->status_.load() == S::csConnecting)
        c->Fail(err == ECONNREFUSED ? TMQTTFailure::Refused : TMQTTFailure::Network, err);
    c->SetStatus(S::csNotConnected);
}

void TMQTTClient::MessageCallback(mosquitto*, void* self, const mosquitto_message* message)
{
    auto* c = static_cast<TMQTTClient*>(self);
    TReceived r{QString::fromUtf8(message->topic), QByteArray()};
    const auto* payload = static_cast<const char*>(message->payload);
    if (message->payloadlen > 0 && c->spareReceive_.capacity() >= message->payloadlen) {
        r.payload = std::move(c->spareReceive_);
        c->spareReceive_ = QByteArray();
        r.payload.resize(message->payloadlen);
        std::memcpy(r.payload.data(), payload, size_t(message->payloadlen));
    } else {
        r.payload = QByteArray(payload, message->payloadlen);
    }
    const qint64 held = c->pendingReceive_ += r.payload.size();
    if (held > c->peakPendingReceive_.load())
        c->peakPendingReceive_ = held;
    c->received_.push_back(std::move(r));
    c->PostDelivery();
}

// One posted event delivers what was received before it runs: a burst wakes the loop once,
// not once a message.
void TMQTTClient::PostDelivery()
{
    if (deliveryPosted_)
        return;
    deliveryPosted_ = true;
    QMetaObject::invokeMethod(this, [this] { DeliverReceived(); }, Qt::QueuedConnection);
}

void TMQTTClient::DeliverReceived()
{
    deliveryPosted_ = false;
    const QPointer<TMQTTClient> alive(this);
    while (!received_.empty()) {
        TReceived r = std::move(received_.front());
        received_.pop_front();
        // An event loop the handler runs delivers the next ones, as one event a message would.
        if (!received_.empty())
            PostDelivery();
        // A copy: the handler may replace itself or destroy this client.
        const TPublishReceivedHandler handler = onPublishReceived_;
        if (handler)
            CallGuarded("publish-received", [&] { handler(r.topic, r.payload); });
        if (!alive)
            return;
        pendingReceive_ -= r.payload.size();
        if (r.payload.size() >= kSpareReceiveMin && r.payload.capacity() <= kSpareReceiveMax && r.payload.isDetached())
            spareReceive_ = std::move(r.payload);
    }
}
