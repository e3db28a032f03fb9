// A batch publisher on raw libmosquitto, for floods and for messages that must be waiting
// at a receiver before it reads.
#include "tests/support/RawPublisher.h"

#include <mosquitto.h>

#include <chrono>

namespace testsupport {

namespace {

// Publishes a batch of messages from a thread of its own, driving the libmosquitto session by hand
// without the library's network thread. Run connects, subscribes to a marker topic, sends the
// payloads and then the marker, and succeeds when the marker comes back. The callbacks only set
// the flags of this struct, which the waiting steps poll. The result passes to the other threads
// through ok_ and done_ under mutex_.
struct Session
{
    bool connected = false;
    bool subscribed = false;
    bool back = false;
};

// The library is set up on the constructing thread, never beside another thread doing the same.
const TRawPublisher::Options& WithLibrary(const TRawPublisher::Options& options)
{
    mosquitto_lib_init();
    return options;
}

} // namespace

TRawPublisher::TRawPublisher(const Options& options, const QString& topic, std::vector<QByteArray> payloads)
    : options_(WithLibrary(options)), thread_([this, t = topic.toUtf8(), p = std::move(payloads)] {
          // Run works without the lock, so Done and Ok never wait for the network. Both flags
          // change under one lock, so whoever sees done_ set also sees the final ok_.
          const bool ok = Run(t, p);
          std::lock_guard lock(mutex_);
          ok_ = ok;
          done_ = true;
          finished_.notify_all();
      })
{
}

TRawPublisher::~TRawPublisher()
{
    // Waits for Run to end, which may take about the whole timeout if the broker does not answer.
    thread_.join();
}

bool TRawPublisher::Done() const
{
    std::lock_guard lock(mutex_);
    return done_;
}

bool TRawPublisher::Ok() const
{
    std::lock_guard lock(mutex_);
    return done_ && ok_;
}

bool TRawPublisher::Wait(int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    // False means either that the time ran out or that the batch failed; Done tells the two apart.
    return finished_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return done_; }) && ok_;
}

bool TRawPublisher::Run(const QByteArray& topic, const std::vector<QByteArray>& payloads)
{
    Session st;
    mosquitto* m = mosquitto_new(nullptr, true, &st);
    if (!m)
        return false;
    mosquitto_connect_callback_set(m, [](mosquitto*, void* s, int rc) { static_cast<Session*>(s)->connected = rc == 0; });
    mosquitto_subscribe_callback_set(
        m, [](mosquitto*, void* s, int, int, const int*) { static_cast<Session*>(s)->subscribed = true; });
    mosquitto_message_callback_set(
        m, [](mosquitto*, void* s, const mosquitto_message*) { static_cast<Session*>(s)->back = true; });
    // One deadline covers the whole session, from the connect to the marker, not each step.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.timeoutMs);
    // Runs the session (reads, and writes what waits) until pred() holds.
    auto until = [&](auto pred, int pollMs) {
        // The condition is tested first, so nothing is polled when it already holds. A late clock
        // or a loop error ends the wait with false.
        while (!pred())
            if (std::chrono::steady_clock::now() > deadline || mosquitto_loop(m, pollMs, 1) != MOSQ_ERR_SUCCESS)
                return false;
        return true;
    };
    const QByteArray user = options_.user.toUtf8(), password = options_.password.toUtf8();
    // The session's address in hex keeps apart the markers of publishers alive at the same time in
    // this process.
    const QByteArray marker = "/TEST/RAWPUBLISHER/" + QByteArray::number(quintptr(m), 16);
    // Each step runs only if the one before it succeeded. The subscription has to be confirmed
    // before the marker is sent, or the broker might not return it.
    bool ok = (user.isEmpty()
               || mosquitto_username_pw_set(m, user.constData(), password.constData()) == MOSQ_ERR_SUCCESS)
              && mosquitto_connect(m, "127.0.0.1", options_.port, 60) == MOSQ_ERR_SUCCESS
              && until([&] { return st.connected; }, 100)
              && mosquitto_subscribe(m, nullptr, marker.constData(), 0) == MOSQ_ERR_SUCCESS
              && until([&] { return st.subscribed; }, 100);
    for (size_t i = 0; ok && i < payloads.size(); ++i) {
        // Without a network thread a publish is written at once; what the socket refused
        // waits for room.
        auto ready = [&] {
            // With handled set, the sender stays less than ahead messages in front of the
            // receiver: with ahead 100 and 40 handled, message 139 goes out (99 < 100) and 140
            // waits.
            return !mosquitto_want_write(m)
                   && (!options_.handled || int(i) - options_.handled->load() < options_.ahead);
        };
        ok = until(ready, 1)
             && mosquitto_publish(m, nullptr, topic.constData(), int(payloads[i].size()), payloads[i].constData(), 0,
                                  false)
                    == MOSQ_ERR_SUCCESS;
    }
    // The broker reads one connection in order, so the marker's return shows that it has read
    // every payload sent before it.
    ok = ok && mosquitto_publish(m, nullptr, marker.constData(), 1, "x", 0, false) == MOSQ_ERR_SUCCESS
         && until([&] { return st.back; }, 100);
    mosquitto_disconnect(m);
    // One more round lets a waiting disconnect packet leave before the session is destroyed.
    mosquitto_loop(m, 100, 1);
    mosquitto_destroy(m);
    return ok;
}

} // namespace testsupport
