// Broker entries as separate values, their joined text form, and addresses with a port or IPv6.
#include "messaging/BrokerEntry.h"
#include "messaging/MessagingSettings.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Checks, from tables of input and expected result, how a broker address is split into host and
// port, how an entry is read from its joined text and written back, and how the settings take a
// port from the environment and build external entries. Rows run under a trace of their input, so
// a failure names the row. The parsing tests are pure, while the port test goes through a
// process-wide environment variable that it has to clear at the end.
struct AddressCase
{
    const char* address;
    bool ok;
    const char* host;
    quint16 port;
    const char* error; // part of the reason
};

TEST(BrokerAddress, HostPortBracketsAndBareIPv6)
{
    const AddressCase cases[] = {
        {"broker.lan", true, "broker.lan", 0, ""},
        {" 10.0.0.7 ", true, "10.0.0.7", 0, ""},
        {"broker.lan:1884", true, "broker.lan", 1884, ""},
        {"[::1]:1883", true, "::1", 1883, ""},
        {"[fe80::1%eth0]", true, "fe80::1%eth0", 0, ""},
        {"::1", true, "::1", 0, ""},
        {"2001:db8::10", true, "2001:db8::10", 0, ""},
        {"", false, "", 0, "endereço vazio"},
        {"   ", false, "", 0, "endereço vazio"},
        {":1883", false, "", 0, "sem host"},
        {"[]:1883", false, "", 0, "sem host"},
        {"host:70000", false, "", 0, "porta \"70000\" inválida: deve ser um número de 1 a 65535"},
        {"host:0", false, "", 0, "porta \"0\""},
        {"host:", false, "", 0, "porta \"\""},
        {"host:+12", false, "", 0, "porta \"+12\""},
        {"host:zeq", false, "", 0, "porta \"zeq\""},
        {"[::1]:99999", false, "", 0, "porta \"99999\""},
        {"[::1", false, "", 0, "falta o \"]\""},
        {"[::1]x", false, "", 0, "depois do \"]\""},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.address);
        // Host and port start with leftovers because the rejected rows expect "" and 0: the parser
        // must clear both on failure, not leave the caller's old values.
        QString host = QStringLiteral("old"), error;
        quint16 port = 7;
        EXPECT_EQ(ParseBrokerAddress(QString::fromUtf8(c.address), host, port, &error), c.ok);
        EXPECT_EQ(host, QString::fromUtf8(c.host));
        EXPECT_EQ(port, c.port);
        // An accepted row has an empty fragment, which any string contains, so this line only
        // tests rejected rows.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
    }
}

TEST(BrokerEntry, TheJoinedFormKeepsAColonInThePasswordAndBracketsAnIPv6Host)
{
    // Only the first two colons outside the brackets separate: "host:user:abc:12345" gives user
    // "user" and password "abc:12345".
    const std::pair<const char*, TBrokerEntry> cases[] = {
        {"127.0.0.1:zeq_mensageria:s3gr3d0", {"127.0.0.1", 0, "zeq_mensageria", "s3gr3d0"}},
        {"host:user:abc:12345", {"host", 0, "user", "abc:12345"}},
        {"host:user:", {"host", 0, "user", ""}},
        {"127.0.0.1::", {"127.0.0.1", 0, "", ""}},
        {"host", {"host", 0, "", ""}},
        {"[::1]:u:p:q", {"::1", 0, "u", "p:q"}},
    };
    for (const auto& [text, entry] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TBrokerEntry::FromText(QString::fromUtf8(text)), entry);
        // Entries are compared rather than texts, since "host" and "host::" may stand for the same
        // value.
        EXPECT_EQ(TBrokerEntry::FromText(entry.ToText()), entry) << "the joined form reads back";
    }
    EXPECT_EQ((TBrokerEntry{"::1", 0, "u", "p:q"}.ToText()), QStringLiteral("[::1]:u:p:q"));
}

TEST(MessagingSettings, APortOutOfRangeIsNamedNotDropped)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1884", ""},
        {" 1885 ", ""},
        {"70000", "ZEQ_MQTT_PORT: porta \"70000\" inválida: deve ser um número de 1 a 65535"},
        {"0", "ZEQ_MQTT_PORT: porta \"0\" inválida"},
        {"mil", "ZEQ_MQTT_PORT: porta \"mil\" inválida"},
    };
    for (const auto& [value, error] : cases) {
        SCOPED_TRACE(value);
        qputenv("ZEQ_MQTT_PORT", value);
        const TMessagingSettings s = TMessagingSettings::Load();
        if (*error == '\0') {
            EXPECT_TRUE(s.Erros.isEmpty()) << s.Erros.join(u'\n').toStdString();
            // The expected port is trimmed too: " 1885 " must load as 1885.
            EXPECT_EQ(s.BrokerPort, QString::fromUtf8(value).trimmed().toUShort());
        } else {
            ASSERT_EQ(s.Erros.size(), 1);
            EXPECT_TRUE(s.Erros.first().startsWith(QString::fromUtf8(error))) << s.Erros.first().toStdString();
            EXPECT_EQ(s.BrokerPort, 1883) << "the default stands in";
        }
    }
    // Left set, the last row's "mil" would put an error into later loads in this process.
    qunsetenv("ZEQ_MQTT_PORT");
    EXPECT_TRUE(TMessagingSettings::Load().Erros.isEmpty());
}

TEST(MessagingSettings, ExternalEntriesCarryTheirCredentialsWhole)
{
    TMessagingSettings s;
    s.ExternalHosts = {QStringLiteral("a.example"), QStringLiteral("b.example")};
    s.ExternalUser = QStringLiteral("u");
    s.ExternalPassword = QStringLiteral("p:w");
    s.ExternalCredential2 = QStringLiteral("c:2");
    EXPECT_EQ(s.ExternalEntries(false), (QList<TBrokerEntry>{{"a.example", 0, "u", "p:w"}, {"b.example", 0, "u", "p:w"}}));
    // With true, the second credential serves as both user and password, and its colon does not
    // split it.
    EXPECT_EQ(s.ExternalEntries(true).first(), (TBrokerEntry{"a.example", 0, "c:2", "c:2"}));
}

} // namespace
