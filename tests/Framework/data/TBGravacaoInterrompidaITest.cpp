// Saves of orders with their items killed at random moments, on Firebird embedded: a child
// process saves orders for ever and tells the test of every statement on a pipe; the test
// kills it after a number of them drawn at random and looks at what the database kept.
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "tests/Framework/data/DataTestSupport.h"
#include "tests/Framework/fixtures/FixtureLoader.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <unistd.h>

using namespace testsupport;

namespace {

const char* const kBancoFilho = "ZEQ_GRAVACAO_FILHO_BANCO";
const char* const kCacheFilho = "ZEQ_GRAVACAO_FILHO_CACHE";
constexpr int kItensPorPedido = 3;

// Straight to the pipe, unbuffered: the line is out before the next statement runs.
void Avisa(const char* linha)
{
    const std::string s = std::string(linha) + '\n';
    (void)!::write(STDOUT_FILENO, s.data(), s.size());
}

// Forwards to the real connection and tells of every statement and commit.
class TConexaoAvisa : public TSqlConnection
{
public:
    explicit TConexaoAvisa(std::unique_ptr<TSqlConnection> real) : real_(std::move(real)) {}
    TSqlEngine Engine() const override { return real_->Engine(); }
    const TSqlDialect& Dialect() const override { return real_->Dialect(); }
    void Open() override { real_->Open(); }
    void Close() override { real_->Close(); }
    bool Connected() const override { return real_->Connected(); }
    TSqlResult Query(const QString& sql, const TSqlParams& params = {}) override
    {
        TSqlResult r = real_->Query(sql, params);
        Avisa("@passo");
        return r;
    }
    int Execute(const QString& sql, const TSqlParams& params = {}) override
    {
        const int n = real_->Execute(sql, params);
        Avisa("@passo");
        return n;
    }
    void StartTransaction() override { real_->StartTransaction(); }
    void Commit() override
    {
        real_->Commit();
        Avisa("@passo");
    }
    void Rollback() override { real_->Rollback(); }
    bool InTransaction() const override { return real_->InTransaction(); }
    QStringList TableNames() override { return real_->TableNames(); }
    std::vector<TSqlColumn> TableColumns(const QString& t) override { return real_->TableColumns(t); }
    QStringList PrimaryKey(const QString& t) override { return real_->PrimaryKey(t); }

private:
    std::unique_ptr<TSqlConnection> real_;
};

TSqlConnectionSettings Embarcado(const QString& banco)
{
    TSqlConnectionSettings s;
    s.Engine = TSqlEngine::Firebird;
    s.Database = banco;
    s.User = QStringLiteral("SYSDBA");
    s.Password = QStringLiteral("masterkey");
    return s;
}

} // namespace

// The child: orders of three items, saved one after another until it is killed.
TEST(GravacaoInterrompida, Filho)
{
    const QString banco = qEnvironmentVariable(kBancoFilho);
    if (banco.isEmpty())
        GTEST_SKIP() << "runs only as the child of KilledSavesLeaveWholeOrdersOrNone";
    TDialogosGravados dialogos;
    const TSqlConnectionSettings s = Embarcado(banco);
    TQORConnection con;
    con.SetDriverName("FB");
    con.Params() = QStringList{"Database=" + banco};
    con.SetFabricaConexao([s](const QString&, const QStringList&) -> std::unique_ptr<TSqlConnection> {
        return std::make_unique<TConexaoAvisa>(std::make_unique<TQtSqlConnection>(s));
    });
    con.SetPastaCacheDicionario(qEnvironmentVariable(kCacheFilho));
    con.Open();
    ASSERT_TRUE(con.Connected());
    TTB ped;
    ped.SetName("TBPed");
    ped.SetConnection(&con);
    ped.SetTableName("TPEDIDO");
    TDS fonte;
    fonte.SetDataSet(&ped);
    TTB item;
    item.SetName("TBItem");
    item.SetConnection(&con);
    item.SetTableName("TPEDIDO_ITEM");
    item.SetMasterFields("COD_EMPRESA;CODIGO");
    item.SetIndexFieldNames("COD_EMPRESA;COD_PEDIDO");
    item.SetMasterSource(&fonte);
    ped.Open();
    item.Open();
    Avisa("@pronto");
    for (int n = 0; n < 100000; ++n) {
        ped.Novo();
        ped.FieldByName("COD_EMPRESA")->SetAsInteger(1);
        for (int k = 1; k <= kItensPorPedido; ++k) {
            item.Novo();
            item.FieldByName("ITEM")->SetAsInteger(k);
            item.FieldByName("PRODUTO")->SetAsString(QStringLiteral("P%1").arg(k));
            item.Grava();
        }
        ped.Grava();
        ASSERT_EQ(ped.ChangeCount(), 0);
    }
}

// Each kill falls after a number of the child's statements drawn at random (about three
// saves' worth), so it lands anywhere in a save: between the order's row and its items,
// between two items, in the commit. Afterwards every order has all its items or none, no
// item is without its order, the counter is past every number kept, and the database opens.
TEST(GravacaoInterrompida, KilledSavesLeaveWholeOrdersOrNone)
{
    constexpr int kMortes = 48;
    FirebirdFixture banco;
    ASSERT_TRUE(banco.IsValid()) << banco.Error().toStdString();
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    std::mt19937 sorteio{std::random_device{}()};
    std::uniform_int_distribution<int> passos(1, 60);
    int salvos = 0;
    for (int morte = 0; morte < kMortes; ++morte) {
        SCOPED_TRACE(morte);
        QProcess filho;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kBancoFilho, banco.Database().Path());
        env.insert(kCacheFilho, cache.path());
        filho.setProcessEnvironment(env);
        filho.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        filho.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=GravacaoInterrompida.Filho"});
        ASSERT_TRUE(filho.waitForStarted()) << filho.errorString().toStdString();
        const int alvo = passos(sorteio);
        int vistos = 0;
        bool pronto = false;
        QByteArray linhas;
        while (vistos < alvo) {
            // Only a child that stopped by itself ends the wait without a line.
            if (!filho.waitForReadyRead(-1) && filho.state() != QProcess::Running)
                break;
            linhas += filho.readAllStandardOutput();
            for (qsizetype fim = linhas.indexOf('\n'); fim >= 0 && vistos < alvo; fim = linhas.indexOf('\n')) {
                const QByteArray linha = linhas.left(fim).trimmed();
                linhas.remove(0, fim + 1);
                if (linha == "@pronto")
                    pronto = true;
                else if (pronto && linha == "@passo")
                    ++vistos;
            }
        }
        ASSERT_EQ(vistos, alvo) << "the child stopped by itself:\n" << linhas.toStdString();
        filho.kill();
        ASSERT_TRUE(filho.waitForFinished(-1));

        auto c = banco.Connect(); // the database opens
        const auto valor = [&](const char* sql) { return c->Query(QString::fromUtf8(sql)).Rows.at(0).at(0); };
        // order 1 and its two items come with the fixture
        EXPECT_EQ(valor("select count(*) from TPEDIDO p where p.CODIGO > 1 and (select count(*) from TPEDIDO_ITEM i "
                        "where i.COD_EMPRESA = p.COD_EMPRESA and i.COD_PEDIDO = p.CODIGO) <> 3")
                      .AsInteger(),
                  0);
        EXPECT_EQ(valor("select count(*) from TPEDIDO_ITEM i where not exists (select 1 from TPEDIDO p where "
                        "p.COD_EMPRESA = i.COD_EMPRESA and p.CODIGO = i.COD_PEDIDO)")
                      .AsInteger(),
                  0);
        const Variant maior = valor("select max(CODIGO) from TPEDIDO");
        if (!maior.IsNullOrEmpty()) {
            EXPECT_GE(valor("select VALOR from TGENERAT where COD_EMPRESA = 1 and TABELA = 'TPEDIDO'").AsInteger(),
                      maior.AsInteger());
        }
        salvos = valor("select count(*) from TPEDIDO where CODIGO > 1").AsInteger();
        c->Close();
        if (HasFailure())
            break;
    }
    EXPECT_GT(salvos, 0); // saves did go through between the kills
}
