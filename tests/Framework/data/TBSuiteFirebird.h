// A suite's own fixture database on Firebird embedded, with the suite's extra tables and
// rows, and a connection with the dictionary loaded for each test.
#pragma once
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "tests/Framework/data/DataTestSupport.h"
#include "tests/Framework/fixtures/FixtureLoader.h"
#include "tests/support/FirebirdServer.h"

#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace testsupport {

// A new fixture database with Prepara run on it; check IsValid.
inline std::unique_ptr<FirebirdFixture> NovoBancoFirebird(const std::function<void(TSqlConnection&)>& Prepara = {})
{
    auto banco = std::make_unique<FirebirdFixture>();
    if (!banco->IsValid() || !Prepara)
        return banco;
    auto c = banco->Connect();
    c->Open();
    Prepara(*c);
    c->Close();
    return banco;
}

inline std::function<void(TSqlConnection&)> Instrucoes(std::vector<QString> Sqls)
{
    return [Sqls = std::move(Sqls)](TSqlConnection& c) {
        for (const QString& sql : Sqls)
            c.Execute(sql);
    };
}

template <std::size_t N>
std::function<void(TSqlConnection&)> Instrucoes(const char* const (&Sqls)[N])
{
    std::vector<QString> l;
    for (const char* sql : Sqls)
        l.push_back(QString::fromUtf8(sql));
    return Instrucoes(std::move(l));
}

// Opens c on the fixture database, its connections made by f, its dictionary cached in Cache.
inline void ConectaFirebird(TQORConnection& c, TFabricaFixa& f, const FirebirdFixture& banco, const QString& Cache)
{
    f.Settings = banco.Settings();
    c.SetDriverName("FB");
    c.Params() = QStringList{"Database=" + f.Settings.Database};
    c.SetFabricaConexao(f.Fabrica());
    c.SetPastaCacheDicionario(Cache);
    c.Open();
}

// One database per suite (Suite is the deriving class, so each has its own).
template <class Suite>
class TSuiteFirebird : public ::testing::Test
{
protected:
    // Creating a database takes seconds: once per suite, before its tests. A suite with
    // rows of its own hides this with one that calls PreparaBanco.
    static void SetUpTestSuite() { banco = NovoBancoFirebird(); }
    static void PreparaBanco(std::initializer_list<const char*> Sqls)
    {
        std::vector<QString> l;
        for (const char* sql : Sqls)
            l.push_back(QString::fromUtf8(sql));
        banco = NovoBancoFirebird(Instrucoes(std::move(l)));
    }
    static void PreparaBanco(const std::function<void(TSqlConnection&)>& Prepara) { banco = NovoBancoFirebird(Prepara); }
    static void TearDownTestSuite() { banco.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(banco && banco->IsValid()) << (banco ? banco->Error().toStdString() : "");
        XTabelasSistema.clear();
        Conecta(con, fab);
        ASSERT_TRUE(con.Connected());
    }
    void TearDown() override
    {
        XConexao = nullptr;
        XTabelasSistema.clear();
    }

    // Another connection to the suite's database (the dictionary cache is shared).
    void Conecta(TQORConnection& c, TFabricaFixa& f) { ConectaFirebird(c, f, *banco, cache.path()); }

    // A closed table on the connection that opens with rows the first time.
    std::unique_ptr<TTB> NovaTabela(const QString& nome, const QString& tabela)
    {
        auto t = std::make_unique<TTB>();
        t->SetName(nome);
        t->SetConnection(&con);
        t->SetTableName(tabela);
        t->prop_TabelaVaziaPrimeiraExecucao = false;
        return t;
    }
    Variant Escalar(const QString& sql) { return con.SqlConnection().Query(sql).Rows.at(0).at(0); }

    static inline std::unique_ptr<FirebirdFixture> banco;
    QTemporaryDir cache;
    TFabricaFixa fab;
    TQORConnection con;
};

// How a suite reaches its database: the engine inside the test process, or a server
// process of the suite's own over loopback TCP, as stations sharing one database do.
enum class TModoFirebird { Embarcado, Servidor };

inline std::string NomeModo(const ::testing::TestParamInfo<TModoFirebird>& i)
{
    return i.param == TModoFirebird::Servidor ? "Servidor" : "Embarcado";
}

// A suite run once per mode (TEST_P, one INSTANTIATE_TEST_SUITE_P per mode, so each is a
// suite of its own). Each makes its database at its first test, on a server it starts
// then; both go when it ends.
template <class Suite>
class TSuiteFirebirdModos : public TSuiteFirebird<Suite>, public ::testing::WithParamInterface<TModoFirebird>
{
    using Base = TSuiteFirebird<Suite>;

protected:
    static void SetUpTestSuite() {}
    static void TearDownTestSuite()
    {
        Base::banco.reset();
        servidor.reset();
        erro.clear();
    }

    void SetUp() override
    {
        // A server that did not start is not tried again for every test.
        ASSERT_TRUE(erro.isEmpty()) << erro.toStdString();
        if (Base::banco && modo != GetParam()) // both modes instantiated as one suite
            TearDownTestSuite();
        if (!Base::banco) {
            modo = GetParam();
            TFirebirdServerAddress endereco;
            if (GetParam() == TModoFirebird::Servidor) {
                servidor = std::make_unique<FirebirdTestServer>();
                if (!servidor->IsValid()) {
                    erro = servidor->Error();
                    FAIL() << erro.toStdString();
                }
                endereco = servidor->Address();
            }
            Base::banco = std::make_unique<FirebirdFixture>(endereco);
            if (!Base::banco->IsValid())
                erro = Base::banco->Error();
        }
        Base::SetUp();
    }

    static inline std::unique_ptr<FirebirdTestServer> servidor;
    static inline QString erro;
    static inline TModoFirebird modo = TModoFirebird::Embarcado;
};

} // namespace testsupport
