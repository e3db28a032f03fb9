// Machine identity: the shapes of the real values and the picking rules on made-up interfaces.
#include "platform/os/MacAddress.h"
#include "platform/os/MachineIdentity.h"
#include "platform/os/NetworkInterfaces.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

// Anchored at both ends, so lower-case digits, colons or a seventh pair do not match.
const QRegularExpression kMac(QStringLiteral("^([0-9A-F]{2}-){5}[0-9A-F]{2}$"));
const QRegularExpression kIPv4(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));

// Builds an interface entry by hand, so the picking rules can be tried on card setups the test
// machine does not have.
TNetworkInterfaceInfo Iface(const char* name, int index, bool loopback, bool up, QByteArray hw, QList<QString> ipv4)
{
    TNetworkInterfaceInfo i;
    i.name = QString::fromLatin1(name);
    i.index = index;
    i.loopback = loopback;
    i.up = up;
    i.hardwareAddress = std::move(hw);
    i.ipv4 = std::move(ipv4);
    return i;
}

// Six zero bytes have the length of a real address, so only a look at the contents can reject
// them.
const QByteArray kZeroMac(6, '\0');
const QByteArray kMacA = QByteArray::fromHex("0a1b2c3d4e5f");
const QByteArray kMacB = QByteArray::fromHex("f0e1d2c3b4a5");

} // namespace

TEST(MachineIdentity, ValuesHaveTheRightShape)
{
    const QString mac = EnderecoMAC();
    // Empty is a valid answer here, because the machine may have no card with a usable address.
    EXPECT_TRUE(mac.isEmpty() || kMac.match(mac).hasMatch()) << mac.toStdString();
    EXPECT_EQ(mac, FirstMacAddress());

    const QString ip = IPLocal();
    EXPECT_TRUE(kIPv4.match(ip).hasMatch()) << ip.toStdString();
    EXPECT_TRUE(ip == QLatin1String("127.0.0.1") || !ip.startsWith(QLatin1String("127."))) << ip.toStdString();

    const QString host = NomeComputador();
    EXPECT_FALSE(host.isEmpty());
    // Longer host names are cut to 15 characters, which is why the full name is compared below
    // with startsWith and not for equality.
    EXPECT_LE(host.size(), 15);
    char full[256] = {};
    // One byte is held back so that the zeroed buffer still ends in a zero when the name fills it.
    ASSERT_EQ(gethostname(full, sizeof full - 1), 0);
    EXPECT_TRUE(QString::fromLocal8Bit(full).startsWith(host));

    EXPECT_FALSE(NomeUsuario().isEmpty());
    // The user name is only known in advance when the test runs as root.
    if (geteuid() == 0) {
        EXPECT_EQ(NomeUsuario(), QStringLiteral("root"));
    }
}

TEST(MachineIdentity, InterfacesAreListedInIndexOrder)
{
    const QList<TNetworkInterfaceInfo> list = ListNetworkInterfaces();
    // Starting at 1 lets empty and one-entry lists pass. The strict comparison also rules out two
    // entries with the same index.
    for (qsizetype i = 1; i < list.size(); ++i)
        EXPECT_LT(list[i - 1].index, list[i].index);
    for (const TNetworkInterfaceInfo& i : list)
        if (i.name == QLatin1String("lo")) {
            EXPECT_TRUE(i.loopback);
            EXPECT_TRUE(i.ipv4.contains(QStringLiteral("127.0.0.1")));
        }
}

// For the hardware address the up flag does not count, only the list order. In the fourth case
// dummy0 has a zero address and sit0 has four bytes, so eth1 is taken although it is down and eth2
// is up.
TEST(MachineIdentity, PickMacAddress)
{
    struct Case
    {
        const char* what;
        QList<TNetworkInterfaceInfo> list;
        QString expected;
    };
    const Case cases[] = {
        {"no interfaces", {}, QString()},
        {"loopback only", {Iface("lo", 1, true, true, kZeroMac, {})}, QString()},
        {"loopback with an address is skipped",
         {Iface("lo", 1, true, true, kMacB, {}), Iface("eth0", 2, false, true, kMacA, {})},
         QStringLiteral("0A-1B-2C-3D-4E-5F")},
        {"zero and short addresses are skipped",
         {Iface("dummy0", 2, false, true, kZeroMac, {}), Iface("sit0", 3, false, false, QByteArray(4, '\1'), {}),
          Iface("eth1", 4, false, false, kMacB, {}), Iface("eth2", 5, false, true, kMacA, {})},
         QStringLiteral("F0-E1-D2-C3-B4-A5")},
        {"no hardware address at all", {Iface("tun0", 2, false, true, QByteArray(), {"10.8.0.1"})}, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickMacAddress(c.list), c.expected) << c.what;

    EXPECT_EQ(FormatMacAddress(QByteArray::fromHex("000102abcdef")), QStringLiteral("00-01-02-AB-CD-EF"));
    // Two bytes instead of six give an empty string, not a shortened address.
    EXPECT_EQ(FormatMacAddress(QByteArray::fromHex("0001")), QString());
}

TEST(MachineIdentity, PickLocalIPv4)
{
    struct Case
    {
        const char* what;
        QList<TNetworkInterfaceInfo> list;
        QString expected;
    };
    const Case cases[] = {
        {"no interfaces", {}, QStringLiteral("127.0.0.1")},
        {"loopback only", {Iface("lo", 1, true, true, {}, {"127.0.0.1"})}, QStringLiteral("127.0.0.1")},
        {"interface down", {Iface("eth0", 2, false, false, kMacA, {"192.168.0.5"})}, QStringLiteral("127.0.0.1")},
        {"no IPv4 on the card", {Iface("eth0", 2, false, true, kMacA, {})}, QStringLiteral("127.0.0.1")},
        {"first usable in order",
         {Iface("lo", 1, true, true, {}, {"127.0.0.1"}), Iface("eth0", 2, false, false, kMacA, {"192.168.0.5"}),
          Iface("eth1", 3, false, true, kMacB, {"127.0.1.1", "10.0.0.7", "10.0.0.8"}),
          Iface("eth2", 4, false, true, kMacB, {"172.16.0.1"})},
         QStringLiteral("10.0.0.7")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickLocalIPv4(c.list), c.expected) << c.what;
}

TEST(MachineIdentity, MacCacheKeepsFoundAddressAndRetriesEmpty)
{
    TMacAddressCache cache;
    int calls = 0;
    QString answer;
    // Captures by reference, so a later change of answer is what the next lookup returns, and
    // calls shows whether the cache asked at all.
    const auto lookup = [&] {
        ++calls;
        return answer;
    };

    // No network card: empty, and looked up again next time.
    EXPECT_EQ(cache.Get(lookup), QString());
    EXPECT_EQ(cache.Get(lookup), QString());
    EXPECT_EQ(calls, 2);

    answer = QStringLiteral("0A-1B-2C-3D-4E-5F");
    EXPECT_EQ(cache.Get(lookup), answer);
    answer = QStringLiteral("F0-E1-D2-C3-B4-A5");
    // The lookup would now give the second address, but the one already found is kept and the
    // count stays at 3.
    EXPECT_EQ(cache.Get(lookup), QStringLiteral("0A-1B-2C-3D-4E-5F"));
    EXPECT_EQ(calls, 3);

    // Clearing is what makes the cache ask again, giving the fourth call.
    cache.Clear();
    EXPECT_EQ(cache.Get(lookup), QStringLiteral("F0-E1-D2-C3-B4-A5"));
    EXPECT_EQ(calls, 4);
}

// Four threads make 4000 calls in total, yet the lookup may run once. Threads that arrive during
// the first lookup must therefore end up with its result and not start their own.
TEST(MachineIdentity, MacCacheFromSeveralThreads)
{
    TMacAddressCache cache;
    std::atomic<int> calls{0};
    const auto lookup = [&] {
        ++calls;
        return QStringLiteral("0A-1B-2C-3D-4E-5F");
    };
    std::vector<std::thread> threads;
    // Mismatches are counted in an atomic and asserted once after the threads have ended.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                if (cache.Get(lookup) != QLatin1String("0A-1B-2C-3D-4E-5F"))
                    ++wrong;
        });
    // The threads use locals of this test by reference, so they must be joined before the counts
    // are read and the locals go away.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(calls.load(), 1);
}
