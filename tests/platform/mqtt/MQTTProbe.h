// Test helper: records a TMQTTClient's statuses and messages and waits for them on the loop.
#pragma once
#include "platform/mqtt/MQTTClient.h"
#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QThread>
#include <ostream>
#include <utility>
#include <vector>

// Lets GoogleTest print statuses by name and gives tests a recorder for what a client reports.
// Probe installs its handlers on the client in its constructor; they append to its vectors, and
// the Wait methods run the event loop until enough entries are there. The handlers hold the
// Probe's own address, so it must not be copied or moved and then dropped while the client can
// still call them.
inline void PrintTo(TMQTTConnectionStatus s, std::ostream* os)
{
    // Indexed by the enum's integer value: the order must match the enum, and a new status needs
    // its name here.
    static const char* const names[] = {
        "csNotConnected",
        "csConnectionRejected_InvalidProtocolVersion",
        "csConnectionRejected_InvalidIdentifier",
        "csConnectionRejected_ServerUnavailable",
        "csConnectionRejected_InvalidCredentials",
        "csConnectionRejected_ClientNotAuthorized",
        "csConnectionLost",
        "csConnecting",
        "csReconnecting",
        "csConnected",
    };
    *os << names[int(s)];
}

namespace mqtttest {

using S = TMQTTConnectionStatus;

// Records what a client reports, and whether it came on the main thread.
struct Probe
{
    std::vector<S> statuses;
    std::vector<std::pair<QString, QByteArray>> messages;
    // Sticky: one callback on another thread keeps it true, whatever follows.
    bool offMainThread = false;

    explicit Probe(TMQTTClient& client)
    {
        client.SetOnStatusChanged([this](S s) {
            offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            statuses.push_back(s);
        });
        client.SetOnPublishReceived([this](const QString& topic, const QByteArray& payload) {
            offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            messages.emplace_back(topic, payload);
        });
    }

    // Counts from construction, not from this call: with two statuses already recorded, the
    // condition for 2 holds at once.
    bool WaitStatuses(size_t count, int timeoutMs = 4000)
    {
        return testsupport::ProcessEventsUntil([&] { return statuses.size() >= count; }, timeoutMs);
    }
    bool WaitMessages(size_t count, int timeoutMs = 4000)
    {
        return testsupport::ProcessEventsUntil([&] { return messages.size() >= count; }, timeoutMs);
    }
};

} // namespace mqtttest
