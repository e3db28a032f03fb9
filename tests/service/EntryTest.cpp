// The switch test, the ini file's name, the settings from the environment, the skin without a
// GUI and the status names.
#include "service/FoggyZEQ.h"
#include "service/UDM.h"
#include "service/UZEQWardexSvc.h"
#include "service/WardexSettings.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Calls the start-up helpers directly and compares what they return, with tables of inputs where
// the edge cases matter. There is no fixture: the state the tests touch is the process environment
// and the skin registry, so the settings test removes its variables before it ends.
TEST(ExisteParametro, ComparesWholeParametersWithoutLetterCase)
{
    struct Case
    {
        QStringList params;
        bool found;
    };
    // A leading slash, dash or space and a trailing digit all count as part of the parameter, so
    // none of those forms equals "cfg". An empty list finds nothing.
    const Case cases[] = {
        {{QStringLiteral("CFG")}, true},
        {{QStringLiteral("cfg")}, true},
        {{QStringLiteral("logtela"), QStringLiteral("Cfg")}, true},
        {{QStringLiteral("/cfg")}, false},
        {{QStringLiteral("-cfg")}, false},
        {{QStringLiteral("cfg2"), QStringLiteral(" cfg")}, false},
        {{}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExisteParametro(c.params, QStringLiteral("cfg")), c.found) << c.params.join(u' ').toStdString();
    EXPECT_TRUE(ExisteParametro({QStringLiteral("/INSTALL")}, QStringLiteral("/install")));
}

TEST(ChangeFileExt, ReplacesOrAddsTheExtensionOfTheFileNameOnly)
{
    EXPECT_EQ(ChangeFileExt(QStringLiteral("/opt/zeq/ZEQWardexSvc"), QStringLiteral(".ini")),
              QStringLiteral("/opt/zeq/ZEQWardexSvc.ini"));
    EXPECT_EQ(ChangeFileExt(QStringLiteral("/opt/zeq/ZEQWardexSvc.exe"), QStringLiteral(".ini")),
              QStringLiteral("/opt/zeq/ZEQWardexSvc.ini"));
    // The dot in the folder name must not be taken for the start of an extension; the search ends
    // at the last slash.
    EXPECT_EQ(ChangeFileExt(QStringLiteral("/opt/z.eq/ZEQWardexSvc"), QStringLiteral(".env")),
              QStringLiteral("/opt/z.eq/ZEQWardexSvc.env"));
    // A dot that opens the file name belongs to the name, so the extension is added after it.
    EXPECT_EQ(ChangeFileExt(QStringLiteral("/opt/.hidden"), QStringLiteral(".ini")), QStringLiteral("/opt/.hidden.ini"));
}

TEST(WardexSettings, ReadsThePasswordAndATestTimeScaleOnce)
{
    qputenv("ZEQ_WARDEX_SENHA", "abc:def 1");
    qputenv("ZEQ_WARDEX_TIME_SCALE", "0.1");
    TWardexSettings s = TWardexSettings::FromEnvironment();
    EXPECT_EQ(s.Senha, QStringLiteral("abc:def 1"));
    // The scale multiplies the full times: 10000 ms * 0.1 = 1000 ms here, and 500 ms * 0.1 = 50 ms
    // for ResetWaitMs.
    EXPECT_EQ(s.Timings.PingTimerMs, 1000);
    EXPECT_EQ(s.Timings.FailureMs, 3000);
    EXPECT_EQ(s.Timings.ReconnectMs, 6000);
    EXPECT_EQ(s.Timings.ResetWaitMs, 50);
    EXPECT_EQ(s.Timings.StatusTimerMs, 200);
    EXPECT_EQ(s.Timings.MessageMs, 300);

    // Text that is no number, zero, negatives, values such as 2 and the non-finite ones fall back
    // to the full times. "nan" needs care, because every ordered comparison with it is false.
    for (const char* bad : {"", "0", "-1", "2", "abc", "nan", "inf"}) {
        qputenv("ZEQ_WARDEX_TIME_SCALE", bad);
        // The environment is read anew by this call, so each value in the loop takes effect.
        s = TWardexSettings::FromEnvironment();
        EXPECT_EQ(s.Timings.PingTimerMs, 10000) << bad;
        EXPECT_EQ(s.Timings.FailureMs, 30000) << bad;
        EXPECT_EQ(s.Timings.ReconnectMs, 60000) << bad;
        EXPECT_EQ(s.Timings.ResetWaitMs, 500) << bad;
        EXPECT_EQ(s.Timings.StatusTimerMs, 2000) << bad;
        EXPECT_EQ(s.Timings.MessageMs, 3000) << bad;
    }
    qunsetenv("ZEQ_WARDEX_SENHA");
    qunsetenv("ZEQ_WARDEX_TIME_SCALE");
    // An unset password gives an empty string, not an error.
    EXPECT_TRUE(TWardexSettings::FromEnvironment().Senha.isEmpty());
}

TEST(FoggyZEQ, WithoutGuiMachineryNothingIsRegisteredAndNothingFails)
{
    // This suite runs on a QCoreApplication.
    EXPECT_FALSE(TSkinRegistry::Available());
    EXPECT_FALSE(RegisterFoggyZEQ());
    EXPECT_FALSE(TSkinRegistry::Names().contains(QStringLiteral("FoggyZEQ")));
    // Nothing was registered before this call, so unregistering must tolerate a missing entry.
    EXPECT_NO_THROW(UnregisterFoggyZEQ());
}

TEST(StatusServico, NamesAreTheEnumerationsOwn)
{
    // The text is the identifier itself with its prefix, not wording for display.
    EXPECT_EQ(StatusServicoToString(ssIndefinido), QStringLiteral("ssIndefinido"));
    EXPECT_EQ(StatusServicoToString(ssServicoParado), QStringLiteral("ssServicoParado"));
    EXPECT_EQ(StatusServicoToString(ssConectando), QStringLiteral("ssConectando"));
    EXPECT_EQ(StatusServicoToString(ssConectado), QStringLiteral("ssConectado"));
}

} // namespace
