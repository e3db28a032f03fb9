// The classic controls' fixture database: two more cities, a customer, and a dictionary entry
// for a table with a picture; tables opened on it with a filter.
#pragma once
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "tests/Framework/data/TBSuiteFirebird.h"

#include <memory>
#include <gtest/gtest.h>

namespace classictest {

using namespace testsupport;

class ControlesClassicos : public TSuiteFirebird<ControlesClassicos>
{
protected:
    static void SetUpTestSuite()
    {
        PreparaBanco({
            "insert into TCIDADE (CODIGO, NOME, UF) values (7, 'SANTOS', 'SP')",
            "insert into TCIDADE (CODIGO, NOME, UF) values (8, 'RECIFE', 'PE')",
            "insert into TCLIENTE (COD_EMPRESA, CODIGO, NOME, TIPO, COD_CIDADE, ATIVO) values (1, 50, 'ANA', 'F', 7, 0)",
            // A dictionary entry for a table with a picture, for the image control.
            "insert into SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, COD_MODULO) values ('THISTORICO_ALTERACOES', 'THISTORICO_ALTERACOES', 1, 2)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL, SOMENTE_LEITURA, PREENCHIMENTO_OBRIGATORIO, INCREMENTO) values ('THISTORICO_ALTERACOES', 1, 'ID', 'Id', 'ftString', 15, 1, 1, 0, 1, 0)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL, SOMENTE_LEITURA, PREENCHIMENTO_OBRIGATORIO, INCREMENTO) values ('THISTORICO_ALTERACOES', 2, 'INFO_NOVA', 'Foto', 'ftGraphic', 0, 0, 1, 0, 0, 0)",
            "insert into THISTORICO_ALTERACOES (ID) values ('F1')"});
    }
    void TearDown() override
    {
        MudaCor = false;
        TSuiteFirebird::TearDown();
    }

    std::unique_ptr<TTB> Tabela(const QString& tabela, const QString& filtro)
    {
        auto t = std::make_unique<TTB>();
        t->SetConnection(&con);
        t->SetTableName(tabela);
        t->SetFilter(filtro);
        t->SetFiltered(true);
        t->Open();
        return t;
    }

    TDialogosGravados dialogos;
};

} // namespace classictest
