// A table's connection on SQL Server through the recording driver, with a dictionary
// the test gives, and the statements it sent.
#pragma once
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "tests/Framework/data/DataTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace testsupport {

// Result rows for the recording driver; TipoDe gives each column's type (text by default).
inline TSqlResult Linhas(const QStringList& colunas, const std::vector<std::vector<Variant>>& linhas,
                         const std::function<TFieldType(const QString&)>& TipoDe = {})
{
    TSqlResult r;
    for (const QString& c : colunas)
        r.Columns.push_back({c, TipoDe ? TipoDe(c) : ftString, 60, 0, 0, false});
    r.Rows = linhas;
    return r;
}

class TSuiteSqlServerGravada : public ::testing::Test
{
protected:
    // Opens the connection over this dictionary table, with the calls cleared.
    void Conecta(const TSTabela& Tabela)
    {
        XTabelasSistema.clear();
        XTabelasSistema.push_back(Tabela);
        fab.Engine = TSqlEngine::SqlServer;
        con.SetDriverName("MSSQL");
        con.SetFabricaConexao(fab.Fabrica());
        con.SetProp_CarregarTabelasSistema(false);
        con.Open();
        ASSERT_TRUE(con.Connected());
        Rec().ClearCalls();
    }
    void TearDown() override { XTabelasSistema.clear(); }
    TRecordingConnection& Rec() { return *fab.Ultima; }
    std::vector<TRecordingConnection::TCall> Chamadas(TRecordingConnection::TCallKind Tipo)
    {
        std::vector<TRecordingConnection::TCall> l;
        for (const auto& c : Rec().Calls())
            if (c.Kind == Tipo)
                l.push_back(c);
        return l;
    }
    std::vector<TRecordingConnection::TCall> Consultas() { return Chamadas(TRecordingConnection::TCallKind::Query); }
    QStringList TextosConsultas()
    {
        QStringList l;
        for (const auto& c : Consultas())
            l << c.Sql;
        return l;
    }
    QStringList Executados()
    {
        QStringList l;
        for (const auto& c : Chamadas(TRecordingConnection::TCallKind::Execute))
            l << c.Sql;
        return l;
    }

    TFabricaGravadora fab;
    TQORConnection con;
};

} // namespace testsupport
