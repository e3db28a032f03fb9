// TMQTTClient without a broker: defaults and operations that must do nothing.
#include "tests/platform/mqtt/MQTTProbe.h"

#include <gtest/gtest.h>

using mqtttest::Probe;
using mqtttest::S;

// Checks, with no broker in play, how CONNACK codes become statuses, what a fresh client reports,
// and that calls made without a connection neither succeed nor announce a status. Where callbacks
// matter, a Probe is attached right after the client is built, and the event loop is run before
// the final checks, because statuses arrive through that loop.
TEST(MQTTClient, ConnackCodesMapToStatuses)
{
    // Codes 1 to 5 are the refusals MQTT 3.1.1 defines; 6 and 0x87 lie beyond them and fall back
    // to the same status as 3.
    const std::pair<int, S> table[] = {
        {0, S::csConnected},
        {1, S::csConnectionRejected_InvalidProtocolVersion},
        {2, S::csConnectionRejected_InvalidIdentifier},
        {3, S::csConnectionRejected_ServerUnavailable},
        {4, S::csConnectionRejected_InvalidCredentials},
        {5, S::csConnectionRejected_ClientNotAuthorized},
        {6, S::csConnectionRejected_ServerUnavailable},
        {0x87, S::csConnectionRejected_ServerUnavailable},
    };
    for (const auto& [code, status] : table)
        EXPECT_EQ(MQTTStatusFromConnack(code), status) << "CONNACK " << code;
}

TEST(MQTTClient, DefaultsAreLibraryDefaults)
{
    TMQTTClient c;
    EXPECT_EQ(c.BrokerPort(), 1883);
    EXPECT_FALSE(c.KeepConnectionAlive());
    EXPECT_EQ(c.KeepAliveInterval(), 60);
    EXPECT_EQ(c.ConnectionStatus(), S::csNotConnected);
    EXPECT_TRUE(c.LastWillTopic().isEmpty());
}

TEST(MQTTClient, OperationsWithoutConnectionDoNothing)
{
    TMQTTClient c;
    Probe probe(c);
    EXPECT_FALSE(c.Publish(QStringLiteral("a/b"), "x"));
    EXPECT_FALSE(c.Subscribe(QStringLiteral("a/#")));
    EXPECT_FALSE(c.Unsubscribe(QStringLiteral("a/#")));
    EXPECT_FALSE(c.HasUnsentPackets());
    c.Disconnect();
    c.CloseConnection();
    // A status queued by the calls above would show only once the loop runs, so an empty list
    // before this point would prove nothing.
    testsupport::ProcessEventsFor(50);
    EXPECT_TRUE(probe.statuses.empty());
    EXPECT_EQ(c.ConnectionStatus(), S::csNotConnected);
}

TEST(MQTTClient, ConnectWithoutHostReportsNotConnected)
{
    TMQTTClient c;
    Probe probe(c);
    c.Connect();
    // Reported through the loop, never from inside Connect.
    EXPECT_TRUE(probe.statuses.empty());
    // A failed attempt still goes through csConnecting, hence two statuses.
    ASSERT_TRUE(probe.WaitStatuses(2));
    EXPECT_EQ(probe.statuses, (std::vector<S>{S::csConnecting, S::csNotConnected}));
    EXPECT_FALSE(probe.offMainThread);
}
