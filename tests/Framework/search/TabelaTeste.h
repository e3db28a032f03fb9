// A business table for the search tests: its DDL and its dictionary rows from one list of
// columns, so the two cannot drift apart.
#pragma once
#include <QString>
#include <QStringList>

#include <vector>

namespace testsupport {

// Rows are written as brace lists in this member order. tamanho is used for ftString alone, and
// the dictionary gets 0 for other types whatever is passed.
struct TColunaTeste
{
    const char* nome;
    const char* tipo; // the dictionary's type: ftInteger, ftSmallint, ftString, ftFloat, ftDate
    int tamanho;      // ftString only
    bool chave;
};

// Returns the statements in the order they must run: CREATE TABLE, the SARQUIVO row, then one
// SATRIB row per column. The two heads are inserted at the front after the loop, the CREATE last
// so that it ends up first.
inline std::vector<QString> TabelaTeste(const QString& tabela, const std::vector<TColunaTeste>& colunas)
{
    QStringList defs, chaves;
    std::vector<QString> r;
    int seq = 0;
    for (const TColunaTeste& c : colunas) {
        const QString nome = QString::fromUtf8(c.nome);
        const QString tipo = QString::fromUtf8(c.tipo);
        // A type not named here falls through to INTEGER without a warning, so a misspelt type
        // gives an integer column while the dictionary row keeps the misspelling.
        QString sqlTipo = tipo == "ftString"     ? QStringLiteral("VARCHAR(%1)").arg(c.tamanho)
                          : tipo == "ftSmallint" ? QStringLiteral("SMALLINT")
                          : tipo == "ftFloat"    ? QStringLiteral("DOUBLE PRECISION")
                          : tipo == "ftDate"     ? QStringLiteral("DATE")
                                                 : QStringLiteral("INTEGER");
        defs.append(nome + u' ' + sqlTipo + (c.chave ? QStringLiteral(" NOT NULL") : QString()));
        if (c.chave)
            chaves.append(nome);
        ++seq;
        // %2 and %3 appear twice: the sequence also serves as search order and the name also as
        // description. Both occurrences are filled by one arg call.
        r.push_back(QStringLiteral("INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, "
                                   "CHAVE_DE_PESQUISA, PESQUISA_VISIVEL, VISIVEL, SEQUENCIA_PESQUISA, PRINCIPAL) "
                                   "VALUES ('%1', %2, '%3', '%3', '%4', %5, %6, 1, 1, %2, 0)")
                        .arg(tabela)
                        .arg(seq)
                        .arg(nome, tipo)
                        .arg(tipo == "ftString" ? c.tamanho : 0)
                        .arg(c.chave ? 1 : 0));
    }
    r.insert(r.begin(), QStringLiteral("INSERT INTO SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, PESQUISA_AVANCADA, "
                                       "COD_MODULO) VALUES ('%1', '%1', 1, 0, 1)")
                            .arg(tabela));
    // At least one column has to be marked chave, or the statement would end in "PRIMARY KEY ()"
    // and be rejected.
    r.insert(r.begin(), QStringLiteral("CREATE TABLE %1 (%2, CONSTRAINT PK_%1 PRIMARY KEY (%3))")
                            .arg(tabela, defs.join(QStringLiteral(", ")), chaves.join(QStringLiteral(", "))));
    return r;
}

} // namespace testsupport
