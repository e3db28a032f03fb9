// The product table the search benchmarks run on, with its dictionary and saved search.
#pragma once
#include "platform/sql/SqlConnection.h"

#include <QString>

namespace bench {

// TPRODUTO, its dictionary rows and the saved name search; the rows are the caller's. With
// indiceNome the name search has an index of its own.
inline void PreparaProdutos(TSqlConnection& c, bool indiceNome)
{
    c.Execute(QStringLiteral("CREATE TABLE SPESQ (ARQUIVO VARCHAR(60), SEQ INTEGER, NOMEPESQUISA VARCHAR(60), "
                             "INDICE VARCHAR(200), TITULO VARCHAR(100))"));
    c.Execute(QStringLiteral("CREATE TABLE TPRODUTO (COD_EMPRESA INTEGER NOT NULL, CODIGO INTEGER NOT NULL, "
                             "NOME VARCHAR(60), INATIVO SMALLINT, UF VARCHAR(2), PRIMARY KEY (COD_EMPRESA, CODIGO))"));
    if (indiceNome)
        c.Execute(QStringLiteral("CREATE INDEX IX_TPRODUTO_NOME ON TPRODUTO (COD_EMPRESA, NOME)"));
    c.Execute(QStringLiteral("INSERT INTO SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO) VALUES ('TPRODUTO', 'TPRODUTO', 1)"));
    c.Execute(QStringLiteral("INSERT INTO SPESQ VALUES ('TPRODUTO', 1, 'TPRODUTO_P_NOME', 'COD_EMPRESA;NOME', 'Nome')"));
    const char* campos[][4] = {{"COD_EMPRESA", "ftInteger", "1", "0"}, {"CODIGO", "ftInteger", "1", "1"},
                               {"NOME", "ftString", "0", "1"},         {"INATIVO", "ftSmallint", "0", "0"},
                               {"UF", "ftString", "0", "1"}};
    int seq = 1;
    for (const auto& f : campos)
        c.Execute(QStringLiteral("insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, TIPO, TAMANHO, CHAVE_DE_PESQUISA, "
                                 "PESQUISA_VISIVEL, SEQUENCIA_PESQUISA, VISIVEL) values ('TPRODUTO', :s, :n, :t, 60, :k, :v, :s, 1)"),
                  {{QStringLiteral("s"), Variant(seq++), ftInteger},
                   {QStringLiteral("n"), Variant(QString::fromLatin1(f[0])), ftString},
                   {QStringLiteral("t"), Variant(QString::fromLatin1(f[1])), ftString},
                   {QStringLiteral("k"), Variant(QString::fromLatin1(f[2]).toInt()), ftInteger},
                   {QStringLiteral("v"), Variant(QString::fromLatin1(f[3]).toInt()), ftInteger}});
}

} // namespace bench
