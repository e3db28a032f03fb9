// A framework grid's tests over the SQLite fixture database: the connection (no dictionary),
// the session globals, customers in a client dataset and the dialogs shown.
#pragma once
#include "Framework/data/QORConnection.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "tests/Framework/data/DataTestSupport.h"
#include "tests/Framework/fixtures/FixtureLoader.h"
#include "tests/platform/ui/grid/GridFixture.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace testsupport {

class TSuiteGradeSqlite : public ::testing::Test
{
protected:
    // Connects, points the globals at company 1 and user 7, and fills ds with Clientes customers.
    void Conecta(int Clientes)
    {
        ASSERT_TRUE(banco.IsValid()) << banco.Error().toStdString();
        fab.Settings = banco.Settings();
        con.SetFabricaConexao(fab.Fabrica());
        con.SetProp_CarregarTabelasSistema(false);
        con.Open();
        ASSERT_TRUE(con.Connected());
        XConexao = &con;
        XCodEmpresaAtual = 1;
        XCodUsuario = 7;
        gridtest::FillCustomers(ds, Clientes);
        fonte.SetDataSet(&ds);
    }
    void TearDown() override
    {
        XConexao = nullptr;
        XCodEmpresaAtual = 0;
        XCodUsuario = 0;
    }
    // The texts of the messages shown so far.
    QStringList Mostradas()
    {
        QStringList t;
        for (const TMessageRequest& r : dialogos->Messages())
            t << r.text;
        return t;
    }

    SqliteFixture banco;
    TFabricaFixa fab;
    TQORConnection con;
    TDialogosGravados dialogos;
    TClientDataSet ds;
    TDataSource fonte;
};

} // namespace testsupport
