// A suite's own fixture database on Firebird embedded, with the suite's extra tables and
// rows, and a connection with the dictionary loaded for each test.
#pragma once
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "tests/Framework/data/DataTestSupport.h"
#include "tests/Framework/fixtures/FixtureLoader.h"

#include <gtest/gtest.h>

namespace testsupport {

// One database per suite (Suite is the deriving class, so each has its own).
template <class Suite>
class TSuiteFirebird : public ::testing::Test
{
protected:
    // Creating a database takes seconds: once per suite, before its tests.
    static void PreparaBanco(std::initializer_list<const char*> Sqls)
    {
        banco = new FirebirdFixture;
        if (!banco->IsValid())
            return;
        auto c = banco->Connect();
        c->Open();
        for (const char* sql : Sqls)
            c->Execute(QString::fromUtf8(sql));
        c->Close();
    }
    static void TearDownTestSuite()
    {
        delete banco;
        banco = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(banco && banco->IsValid()) << (banco ? banco->Error().toStdString() : "");
        XTabelasSistema.clear();
        fab.Settings = banco->Settings();
        con.SetDriverName("FB");
        con.Params() = QStringList{"Database=" + fab.Settings.Database};
        con.SetFabricaConexao(fab.Fabrica());
        con.SetPastaCacheDicionario(cache.path());
        con.Open();
        ASSERT_TRUE(con.Connected());
    }
    void TearDown() override
    {
        XConexao = nullptr;
        XTabelasSistema.clear();
    }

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

    static inline FirebirdFixture* banco = nullptr;
    QTemporaryDir cache;
    TFabricaFixa fab;
    TQORConnection con;
};

} // namespace testsupport
