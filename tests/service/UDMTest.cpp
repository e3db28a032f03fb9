// The watchdog module on a clock the test moves: ticks, restarts, fresh clients, the ping and
// which answers count.
#include "messaging/ClientProtocol.h"
#include "platform/rtl/FormatSettings.h"
#include "service/UDM.h"
#include "service/uRegisterLog.h"
#include "tests/service/WardexTestSupport.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MosquittoBroker.h"
#include "tests/support/QtPrinters.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <unistd.h>

using namespace wardextest;

namespace {

// Drives the watchdog module by direct calls to its tick, its status handler and its message
// handler, then reads the outcome from the log, the two ping times and the client's ID. The
// fixture installs a clock that returns now_, so a test ages a ping either by moving now_ or by
// giving SetPingTimes instants in the past. A request later than its response is outstanding and
// leads to a restart after 30 s; otherwise a request 60 s old leads to a new client. Module()
// builds the module on first use, so the ini, the environment and settings_ must be changed before
// it. Times are in days, hence the kMs factor.
constexpr double kMs = 1.0 / MSecsPerDay;

// A module beside a fake program in a temp folder, on a clock the test moves, with no
// broker on the configured port and a temp folder the batch files cannot be written to
// (so no test here ever runs them).
class UDMTest : public ::testing::Test
{
protected:
    // The fixed date also fixes the log's name, ZEQWardexSvc_20240305.log, which several tests
    // delete by that name. Change the date here and those removals stop working.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QDir().mkpath(dir_.filePath(QStringLiteral("bin")));
        exe_ = dir_.filePath(QStringLiteral("bin/ZEQWardexSvc"));
        logFolder_ = dir_.filePath(QStringLiteral("bin/Log"));
        // A path at or below a regular file cannot serve as a folder even for root, which a folder
        // without write permission would not ensure.
        ASSERT_TRUE(WriteText(dir_.filePath(QStringLiteral("not-a-folder")), "x"));
        savedTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", dir_.filePath(QStringLiteral("not-a-folder")).toUtf8());
        qputenv("ZEQ_MQTT_PORT", QByteArray::number(testsupport::FreeLoopbackPort()));
        now_ = EncodeDateTime(2024, 3, 5, 10, 0, 0, 0);
        // The lambda captures this fixture, so the clock must be taken out again before the
        // fixture is destroyed.
        SetClock([this] { return now_.load(); });
        TRegisterLog::i().SetProperties(nullptr, logFolder_, QStringLiteral("ZEQWardexSvc"), 30);
        settings_.Senha = QStringLiteral("s3gr3d0X9");
        ASSERT_TRUE(WriteText(exe_ + QStringLiteral(".ini"), "[ZEQWARDEX]\r\nENDERECO=127.0.0.1\r\nCHAVE=1\r\n"));
    }
    // The module goes first, while the log and the clock it uses are still in place. The clock
    // goes after it, because its lambda reads now_.
    void TearDown() override
    {
        dm_.reset();
        TRegisterLog::myFree();
        SetClock(nullptr);
        qputenv("TMPDIR", savedTmp_);
        qunsetenv("ZEQ_MQTT_PORT");
    }
    // Later calls return the same module. After dm_.reset() the next call builds a new one from
    // the present settings_ and files.
    Tdm& Module()
    {
        if (!dm_)
            dm_ = std::make_unique<Tdm>(nullptr, exe_, settings_);
        return *dm_;
    }
    QStringList Log() const { return FolderLogTexts(logFolder_); }
    // This is a load and then a store, not one atomic step, so a second writer could lose a move.
    // Advance(60000) adds 60000 / 86400000, about 0.00069 of a day.
    void Advance(double ms) { now_ = now_ + ms * kMs; } // only the test's thread moves it

    QTemporaryDir dir_;
    QString exe_, logFolder_;
    QByteArray savedTmp_;
    // Read by the client's timer threads and pool tasks as well.
    std::atomic<TDateTime> now_{0};
    // Handed over when Module() builds the module, so a test that wants another password changes
    // it first.
    TWardexSettings settings_;
    // Declared last and so destroyed first, before now_ and the temp folder, even if TearDown did
    // not reset it.
    std::unique_ptr<Tdm> dm_;
};

TEST_F(UDMTest, StartingAndStoppingSwitchTheTimerAndStatusButNotTheClient)
{
    Tdm& dm = Module();
    EXPECT_EQ(dm.Status(), ssIndefinido);
    EXPECT_FALSE(dm.tmrPing()->isActive());
    EXPECT_EQ(dm.tmrPing()->interval(), 10000);
    EXPECT_EQ(dm.IniFile().FileName(), exe_ + QStringLiteral(".ini"));

    // A request 100 s old with a response 200 s old would count as a late ping. It is set before
    // the start to show that the start overwrites both times.
    dm.SetPingTimes(now_ - 100000 * kMs, now_ - 200000 * kMs);
    dm.IniciarModulo();
    EXPECT_EQ(dm.Status(), ssConectado);
    EXPECT_TRUE(dm.tmrPing()->isActive());
    EXPECT_EQ(dm.PingRequest(), now_);
    EXPECT_EQ(dm.PingResponse(), now_);
    EXPECT_EQ(dm.Client(), nullptr) << "the first client comes a minute after the start";
    EXPECT_EQ(Log(), QStringList{QStringLiteral("Iniciado com sucesso!")});

    // Both times were set to the start, so no ping is outstanding and the request is now exactly
    // 60 s old: the tick builds a client and restarts nothing.
    Advance(60000);
    dm.tmrPingTimer();
    ASSERT_NE(dm.Client(), nullptr);
    const QString client = dm.Client()->ID();
    dm.PararModulo();
    EXPECT_EQ(dm.Status(), ssServicoParado);
    EXPECT_FALSE(dm.tmrPing()->isActive());
    EXPECT_EQ(dm.Client()->ID(), client);

    // A ping outstanding for long: starting again resets both times, so the first tick
    // after the start neither restarts the services nor builds a client.
    dm.SetPingTimes(now_ - 50000 * kMs, now_ - 90000 * kMs);
    dm.IniciarModulo();
    // Ten seconds is under both limits, 30 s for a restart and 60 s for a new client, so this tick
    // must leave everything as it was.
    Advance(10000);
    dm.tmrPingTimer();
    EXPECT_EQ(dm.Client()->ID(), client);
    EXPECT_FALSE(Log().contains(QStringLiteral("Ping Failed...")));
}

// One state of the ping clock and what a tick must do with it. The ages count back from now_, so
// the smaller one is the later instant: a request 30000 ago with a response 40000 ago is
// outstanding.
struct TickCase
{
    const char* name;
    double requestAgoMs;
    double responseAgoMs;
    bool restart;
    bool newClient;
};

TEST_F(UDMTest, TheTickRestartsOnlyForALatePingAndReconnectsOnlyAfterAMinute)
{
    // The limits are inclusive: 29.9 s does nothing and 30 s restarts, 59.9 s does nothing and 60
    // s reconnects. In the 65 s case both limits have passed, but the restart sets the request to
    // now, so its age is zero and no client is built in that tick.
    const TickCase cases[] = {
        {"answered, 45 s", 45000, 44000, false, false},
        {"outstanding 29.9 s", 29900, 40000, false, false},
        {"outstanding 30 s", 30000, 40000, true, false},
        {"outstanding 65 s: the restart resets the clock", 65000, 70000, true, false},
        {"answered 59.9 s", 59900, 59000, false, false},
        {"answered 60 s", 60000, 59000, false, true},
        {"never pinged 60 s", 60000, 60000, false, true},
    };
    // The module is not started, so its own timer is idle and the ticks below are the only ones.
    // It is shared by the cases, and a client built in one is still there in the next.
    Tdm& dm = Module();
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves only this case's lines in the log, or an earlier "Ping Failed..." would be found
        // again.
        QFile::remove(QDir(logFolder_).filePath(QStringLiteral("ZEQWardexSvc_20240305.log")));
        // An empty string stands for no client, so the first client ever built also counts as a
        // change of ID.
        const QString before = dm.Client() ? dm.Client()->ID() : QString();
        dm.SetPingTimes(now_ - c.requestAgoMs * kMs, now_ - c.responseAgoMs * kMs);
        EXPECT_NO_THROW(dm.tmrPingTimer());
        const QStringList log = Log();
        EXPECT_EQ(log.contains(QStringLiteral("Ping Failed...")), c.restart);
        if (c.restart) {
            EXPECT_TRUE(InOrder(log, {QStringLiteral("Ping Failed..."), QStringLiteral("Resetando serviços..."),
                                      QStringLiteral("Erro: "), QStringLiteral("Erro: ")}))
                << log.join(u'\n').toStdString() << "\n(both batches were tried and their failures logged)";
            // Exact equality holds because the test's clock stands still during the tick.
            EXPECT_EQ(dm.PingRequest(), now_);
            EXPECT_EQ(dm.PingResponse(), now_);
        }
        EXPECT_EQ((dm.Client() ? dm.Client()->ID() : QString()) != before, c.newClient);
    }
}

TEST_F(UDMTest, AnUnreachableBrokerGetsAFreshClientEveryTickAndNoRestart)
{
    WriteText(exe_ + QStringLiteral(".ini"), "[ZEQWARDEX]\r\nENDERECO=127.0.0.1\r\nCHAVE=1\r\n");
    Tdm& dm = Module();
    dm.IniciarModulo();
    Advance(60000);
    dm.tmrPingTimer();
    TClientProtocol* first = dm.Client();
    ASSERT_NE(first, nullptr);
    // The joined form carries address, user and password. The entries below keep them apart, with
    // port 0 because the ini address names none.
    EXPECT_EQ(first->ListaConexao(), QStringList{QStringLiteral("127.0.0.1:zeq_mensageria:s3gr3d0X9")});
    EXPECT_EQ(first->Conexoes(),
              (QList<TBrokerEntry>{{QStringLiteral("127.0.0.1"), 0, QStringLiteral("zeq_mensageria"), QStringLiteral("s3gr3d0X9")}}));
    EXPECT_EQ(first->Nome(), QStringLiteral("ZEQWARDEX"));
    EXPECT_EQ(first->NomeInstancia(), QStringLiteral("ZEQWARDEX"));
    EXPECT_EQ(first->Grupo(), QStringLiteral("ZEQ"));
    EXPECT_EQ(first->SubGrupo(), QStringLiteral("WARDEX"));
    EXPECT_EQ(first->Versao(), QStringLiteral("ZEQ Wardex Svc ( v 0.5 )"));
    EXPECT_FALSE(first->ConexaoExterna());
    // The module owns its client, which is what lets the component count further down show that
    // replaced clients are gone.
    EXPECT_EQ(first->Owner(), &dm);

    // The connection fails outside the tick and its status arrives through the event loop. The
    // wait is in real time, while the module's clock stands still.
    ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return Log().contains(QStringLiteral("Não conectado!")); }, 10000))
        << Log().join(u'\n').toStdString();
    EXPECT_TRUE(InOrder(Log(), {QStringLiteral("Conectando..."), QStringLiteral("Não conectado!")}));

    for (int k = 0; k < 3; ++k) {
        const QString before = dm.Client()->ID();
        // No connection means no ping, so the request time stays at the start and its age only
        // grows: 70, 80 and 90 s in the three rounds. Each one is past the 60 s limit, so each
        // tick replaces the client.
        Advance(10000);
        dm.tmrPingTimer();
        EXPECT_NE(dm.Client()->ID(), before) << "a fresh client, with a session of its own";
        testsupport::ProcessEventsFor(50);
    }
    EXPECT_EQ(dm.ComponentCount(), 1) << "each old client is freed";
    EXPECT_FALSE(Log().contains(QStringLiteral("Ping Failed...")));
    EXPECT_FALSE(Log().join(u'\n').contains(QStringLiteral("s3gr3d0X9"))) << "the password is never logged";
}

// Each setting the module cannot work with, as the start reports it.
TEST_F(UDMTest, TheStartRefusesEachBadSettingAndSaysWhy)
{
    const QString ini = exe_ + QStringLiteral(".ini");
    struct Case
    {
        const char* name;
        // Null and empty differ here: a null value leaves no file at all, while an empty one would
        // still be written.
        QByteArray ini; // null: no file
        const char* port;
        QStringList errors;
    };
    const QString em = QStringLiteral(" na seção [ZEQWARDEX] de \"%1\"").arg(ini);
    // A missing key is "ausente" and an empty or blank one is "vazio". In "no keys" the ENDERECO
    // under another section does not count, so both keys are reported, in that order. The two port
    // errors carry no section suffix.
    const Case cases[] = {
        {"no ini", QByteArray(), nullptr,
         {QStringLiteral("arquivo de configuração \"%1\": arquivo não encontrado").arg(ini)}},
        {"no keys", QByteArray("[OUTRA]\r\nENDERECO=x\r\n"), nullptr,
         {QStringLiteral("\"ENDERECO\" ausente") + em, QStringLiteral("\"CHAVE\" ausente") + em}},
        {"empty address", QByteArray("[ZEQWARDEX]\r\nENDERECO=\r\nCHAVE=1\r\n"), nullptr,
         {QStringLiteral("\"ENDERECO\" vazio") + em}},
        {"blank key", QByteArray("[ZEQWARDEX]\r\nENDERECO=h\r\nCHAVE=  \r\n"), nullptr,
         {QStringLiteral("\"CHAVE\" vazio") + em}},
        {"address's port", QByteArray("[ZEQWARDEX]\r\nENDERECO=h:70000\r\nCHAVE=1\r\n"), nullptr,
         {QStringLiteral("\"ENDERECO\" inválido (\"h:70000\"): porta \"70000\" inválida: deve ser um número de 1 a 65535")}},
        {"ZEQ_MQTT_PORT", QByteArray("[ZEQWARDEX]\r\nENDERECO=h\r\nCHAVE=1\r\n"), "70000",
         {QStringLiteral("ZEQ_MQTT_PORT: porta \"70000\" inválida: deve ser um número de 1 a 65535")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old module ends before its ini and log are removed, so nothing it writes while
        // closing can land in the next case's log.
        dm_.reset();
        QFile::remove(ini);
        QFile::remove(QDir(logFolder_).filePath(QStringLiteral("ZEQWardexSvc_20240305.log")));
        if (!c.ini.isNull()) {
            ASSERT_TRUE(WriteText(ini, c.ini));
        }
        // Without a port of its own a case keeps the valid one set by the fixture, or put back at
        // the end of the previous round.
        if (c.port)
            qputenv("ZEQ_MQTT_PORT", c.port);
        Tdm& dm = Module();
        EXPECT_EQ(dm.Configuracao().Erros, c.errors);
        EXPECT_FALSE(dm.IniciarModulo());
        // One line for each error, in the order of Erros. Comparing the whole log also rules out a
        // success line.
        QStringList expected;
        for (const QString& e : c.errors)
            expected << QStringLiteral("Erro de configuração: ") + e;
        EXPECT_EQ(Log(), expected) << "said instead of the success line";
        EXPECT_EQ(dm.Status(), ssIndefinido);
        // Gives a timer start that was merely queued the chance to show itself before the check.
        testsupport::ProcessEventsFor(20);
        EXPECT_FALSE(dm.tmrPing()->isActive());
        // Holds both ways: a case without an ini must still have none, and a case with one must
        // still have it.
        EXPECT_EQ(c.ini.isNull(), !QFileInfo::exists(ini)) << "the start writes no ini";
        qputenv("ZEQ_MQTT_PORT", QByteArray::number(testsupport::FreeLoopbackPort()));
    }
}

TEST_F(UDMTest, AnIniThatCannotBeReadIsSaidAsSuch)
{
    const QString ini = exe_ + QStringLiteral(".ini");
    QFile::remove(ini);
    // A folder in the ini's place exists but cannot be read as a file, so it must not be reported
    // as "arquivo não encontrado".
    ASSERT_TRUE(QDir().mkdir(ini));
    Tdm& dm = Module();
    EXPECT_FALSE(dm.IniciarModulo());
    EXPECT_EQ(Log(), QStringList{QStringLiteral("Erro de configuração: arquivo de configuração \"%1\": é uma pasta, não um "
                                                "arquivo")
                                     .arg(ini)});
    QDir().rmdir(ini);
    if (::geteuid() != 0) { // root reads any file
        ASSERT_TRUE(WriteText(ini, "[ZEQWARDEX]\r\nENDERECO=h\r\nCHAVE=1\r\n"));
        // Leaves the owner write permission only. The module from above is used again, so CanRead
        // has to look at the file as it is now, not as it was at the first start.
        QFile::setPermissions(ini, QFileDevice::WriteOwner);
        QString why;
        EXPECT_FALSE(dm.IniFile().CanRead(&why));
        EXPECT_EQ(why, QStringLiteral("sem permissão de leitura"));
        EXPECT_FALSE(dm.IniciarModulo());
    }
}

TEST_F(UDMTest, WithoutAPasswordTheStartWarnsAndTheBrokerIsAskedWithoutALogin)
{
    // Must come before Module(), which passes settings_ on.
    settings_.Senha.clear();
    Tdm& dm = Module();
    // A missing password is a warning and not an error: the start still succeeds and says so on
    // the next line.
    EXPECT_TRUE(dm.IniciarModulo());
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("Aviso: ZEQ_WARDEX_SENHA não definida: o broker será acessado sem usuário e senha"),
                                  QStringLiteral("Iniciado com sucesso!")}));
    Advance(60000);
    dm.tmrPingTimer();
    ASSERT_NE(dm.Client(), nullptr);
    // The user name is dropped along with the password, so the entry holds the address alone.
    EXPECT_EQ(dm.Client()->Conexoes(), (QList<TBrokerEntry>{{QStringLiteral("127.0.0.1"), 0, QString(), QString()}}));
}

TEST_F(UDMTest, AnIniGoneBadWhileStartedBuildsNoClientAndSaysWhyOnce)
{
    Tdm& dm = Module();
    ASSERT_TRUE(dm.IniciarModulo());
    // The start has already accepted a good ini, so only a tick that reads the settings again can
    // notice this change.
    WriteText(exe_ + QStringLiteral(".ini"), "[ZEQWARDEX]\r\nENDERECO=\r\nCHAVE=1\r\n");
    for (int k = 0; k < 3; ++k) {
        Advance(60000);
        EXPECT_NO_THROW(dm.tmrPingTimer());
        EXPECT_EQ(dm.Client(), nullptr);
    }
    // Three ticks fail for the same reason and exactly one "Motivo: " line is expected.
    EXPECT_EQ(Log().filter(QStringLiteral("Motivo: ")),
              QStringList{QStringLiteral("Motivo: \"ENDERECO\" vazio na seção [ZEQWARDEX] de \"%1.ini\"").arg(exe_)});
}

TEST_F(UDMTest, AnUnwritableLogNeitherStopsNorBreaksTheTick)
{
    WriteText(dir_.filePath(QStringLiteral("file")), "x");
    // Replaces the log folder chosen in SetUp by one below a regular file, which cannot be
    // created.
    TRegisterLog::i().SetProperties(nullptr, dir_.filePath(QStringLiteral("file/Log")), QStringLiteral("ZEQWardexSvc"), 30);
    Tdm& dm = Module();
    // Outstanding for 70 s, so the first tick restarts and sets both times to now. The 60 s added
    // afterwards then make the second tick build a client.
    dm.SetPingTimes(now_ - 70000 * kMs, now_ - 80000 * kMs);
    EXPECT_NO_THROW(dm.tmrPingTimer());
    EXPECT_EQ(dm.PingRequest(), now_) << "the restart ran although none of its lines could be logged";
    Advance(60000);
    EXPECT_NO_THROW(dm.tmrPingTimer());
    EXPECT_NE(dm.Client(), nullptr);
}

TEST_F(UDMTest, EveryConnectionStatusHasItsLogLine)
{
    using S = TMQTTConnectionStatus;
    // Every status gives one line except csConnected, which also announces the ping: ten statuses,
    // eleven lines.
    const std::pair<S, QStringList> cases[] = {
        {S::csNotConnected, {QStringLiteral("Não conectado!")}},
        {S::csConnectionRejected_InvalidProtocolVersion, {QStringLiteral("Rejeitado: InvalidProtocolVersion!")}},
        {S::csConnectionRejected_InvalidIdentifier, {QStringLiteral("Rejeitado: InvalidIdentifier!")}},
        {S::csConnectionRejected_ServerUnavailable, {QStringLiteral("Rejeitado: ServerUnavailable!")}},
        {S::csConnectionRejected_InvalidCredentials, {QStringLiteral("Rejeitado: InvalidCredentials!")}},
        {S::csConnectionRejected_ClientNotAuthorized, {QStringLiteral("Rejeitado: ClientNotAuthorized!")}},
        {S::csConnectionLost, {QStringLiteral("Desconectado!")}},
        {S::csConnecting, {QStringLiteral("Conectando...")}},
        {S::csReconnecting, {QStringLiteral("Reconectando...")}},
        {S::csConnected, {QStringLiteral("Conectado!"), QStringLiteral("Solicitando Ping...")}},
    };
    // No client exists here, so the handler must log each status, the ping announcement included,
    // without one.
    Tdm& dm = Module();
    QStringList expected;
    for (const auto& [status, lines] : cases) {
        dm.ClientStatusChanged(status);
        expected << lines;
    }
    EXPECT_EQ(Log(), expected);
}

TEST_F(UDMTest, ConnectedSendsThePingAndRecordsItsTime)
{
    Tdm& dm = Module();
    // Equal times 60 s old mean that nothing is outstanding and the next tick builds the client
    // the ping needs.
    dm.SetPingTimes(now_ - 60000 * kMs, now_ - 60000 * kMs);
    dm.tmrPingTimer();
    ASSERT_NE(dm.Client(), nullptr);
    // Moves the clock off the tick's instant, so the request time can only match if it is taken
    // when the connection is reported.
    Advance(1234);
    dm.ClientStatusChanged(TMQTTConnectionStatus::csConnected);
    EXPECT_EQ(dm.PingRequest(), now_);
    EXPECT_GT(dm.PingRequest(), dm.PingResponse()) << "a ping is now outstanding";
}

TEST_F(UDMTest, PingResultLogsTheSecondsAndDisconnects)
{
    struct Case
    {
        double ms;
        const char* text;
    };
    // The time shown is the seconds within the minute plus milliseconds: 61500 ms is 1 min 01.500
    // s and prints as 01.500.
    const Case cases[] = {{1500, "Ping concluido em: 01.500 segundos"},
                          {42, "Ping concluido em: 00.042 segundos"},
                          {61500, "Ping concluido em: 01.500 segundos"}}; // whole minutes are not shown
    Tdm& dm = Module();
    dm.SetPingTimes(now_ - 60000 * kMs, now_ - 60000 * kMs);
    dm.tmrPingTimer();
    ASSERT_NE(dm.Client(), nullptr);
    // Reporting the connection is what gives the module a ping ID. The same ID serves all the
    // cases, as an answer does not use it up.
    dm.ClientStatusChanged(TMQTTConnectionStatus::csConnected);
    ASSERT_FALSE(dm.PingId().isEmpty());
    for (const Case& c : cases) {
        QFile::remove(QDir(logFolder_).filePath(QStringLiteral("ZEQWardexSvc_20240305.log")));
        // The previous answer switched this off, so it is switched on again for the check at the
        // end of the round to mean something.
        dm.Client()->SetAutoReconnect(true);
        const TDateTime request = now_;
        // Sets the request to now and the response a second earlier, so the ping is outstanding
        // and the time logged is exactly c.ms.
        dm.SetPingTimes(request, request - 1000 * kMs);
        Advance(c.ms);
        TProtMsg answer = TProtMsg::New();
        answer.ID = dm.PingId();
        answer.Tipo = QStringLiteral("sys.router");
        answer.Acao = QStringLiteral("ping.result");
        dm.ClientReciveMsg(answer);
        EXPECT_EQ(dm.PingResponse(), now_);
        EXPECT_EQ(Log(), QStringList{QString::fromUtf8(c.text)});
        // An answered ping ends the client's work, and it must not connect again by itself.
        EXPECT_FALSE(dm.Client()->AutoReconnect());
    }
}

// The client's own self-ping is answered with "ping.result" too, and any client of the
// broker can send one: only the answer to the module's own ping says the connect server lives.
TEST_F(UDMTest, OnlyTheAnswerToItsOwnPingCounts)
{
    Tdm& dm = Module();
    dm.SetPingTimes(now_ - 60000 * kMs, now_ - 60000 * kMs);
    dm.tmrPingTimer();
    ASSERT_NE(dm.Client(), nullptr);
    const QString session = dm.Client()->SessionID();

    // With no ping sent there is no ID to match, and two empty strings compare equal, so a bare
    // comparison of IDs would accept this message.
    TProtMsg noId = TProtMsg::New();
    noId.ID.clear();
    noId.Tipo = QStringLiteral("sys.router");
    noId.Acao = QStringLiteral("ping.result");
    dm.ClientReciveMsg(noId);
    EXPECT_TRUE(Log().isEmpty()) << "before any ping, an answer without an ID matches nothing";

    dm.ClientStatusChanged(TMQTTConnectionStatus::csConnected);
    const QString ping = dm.PingId();
    ASSERT_FALSE(ping.isEmpty());
    struct Case
    {
        const char* name;
        QString id, acao, origem;
    };
    // The first case has the right ID with the wrong action, the others the right action with a
    // wrong or empty ID. A sender of CONNECTSRV does not make up for a missing ID.
    const Case cases[] = {
        {"another action with the ping's ID", ping, QStringLiteral("ping"), QStringLiteral("CONNECTSRV")},
        {"the client's own self-ping answered", TProtMsg::New().ID, QStringLiteral("ping.result"), session},
        {"another client's answer", TProtMsg::New().ID, QStringLiteral("ping.result"), QStringLiteral("OTHERCLIENT")},
        {"an answer without an ID", QString(), QStringLiteral("ping.result"), QStringLiteral("CONNECTSRV")},
    };
    // Drops the lines of the connection, so that an empty log below means the message itself
    // caused none.
    QFile::remove(QDir(logFolder_).filePath(QStringLiteral("ZEQWardexSvc_20240305.log")));
    const TDateTime request = now_;
    dm.SetPingTimes(request, request - 1000 * kMs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves the clock for each message, so an answer wrongly accepted would show as a changed
        // response time.
        Advance(100);
        TProtMsg m = TProtMsg::New();
        m.ID = c.id;
        m.IDOrigem = c.origem;
        m.IDDestino = session;
        m.Tipo = QStringLiteral("sys.router");
        m.Acao = c.acao;
        dm.ClientReciveMsg(m);
        EXPECT_EQ(dm.PingResponse(), request - 1000 * kMs);
        EXPECT_TRUE(Log().isEmpty()) << Log().join(u'\n').toStdString();
        EXPECT_TRUE(dm.Client()->AutoReconnect());
    }

    // Unanswered, the ping still restarts the services.
    Advance(30000);
    // The four cases moved the clock by 100 ms each, so the request is now 30.4 s old and past the
    // 30 s limit.
    dm.tmrPingTimer();
    EXPECT_TRUE(Log().contains(QStringLiteral("Ping Failed...")));
}

TEST_F(UDMTest, ALateAnswerAfterARestartStillCounts)
{
    Tdm& dm = Module();
    dm.SetPingTimes(now_ - 60000 * kMs, now_ - 60000 * kMs);
    dm.tmrPingTimer();
    dm.ClientStatusChanged(TMQTTConnectionStatus::csConnected);
    // At 35 s the ping is late: the tick restarts and sets both times to now, but the ping keeps
    // its ID.
    Advance(35000);
    dm.tmrPingTimer();
    ASSERT_TRUE(Log().contains(QStringLiteral("Ping Failed...")));
    Advance(500);
    TProtMsg answer = TProtMsg::New();
    // The ID and the action are enough here, with Tipo left as New() gives it.
    answer.ID = dm.PingId();
    answer.Acao = QStringLiteral("ping.result");
    dm.ClientReciveMsg(answer);
    EXPECT_EQ(dm.PingResponse(), now_);
    EXPECT_FALSE(dm.Client()->AutoReconnect());
    // Counted from the restart, which moved the request time, and not from the ping itself: 0.5 s
    // instead of 35.5 s.
    EXPECT_EQ(Log().last(), QStringLiteral("Ping concluido em: 00.500 segundos"));
}

} // namespace
