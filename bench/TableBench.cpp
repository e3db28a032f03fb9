// The dictionary-driven table: building the SELECT of a 60-field table (microseconds per
// build, against a budget of 100), and opening 100,000 rows of 10 columns on Firebird
// (embedded engine) through the table against the dataset engine's own query on the same
// rows (baseline: TSQLQuery, ratio table / query; target 1.2 or less).
#include "bench/BenchConexao.h"
#include "bench/BenchTiming.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/dataset/Query.h"
#include "tests/Framework/fixtures/FixtureLoader.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

using bench::Clock;
using bench::MedianMs;

// Sets both the number of rows inserted and the size printed in the result line; the row counts
// printed beside the times come from the datasets themselves, so a short read would show.
constexpr int Linhas = 100000;

// Builds the dictionary entry in memory, so the SQL timing needs no database. Every third field is
// an integer and the rest are strings: field 5 is CAMPO_05 with 5 % 3 = 2, a string, and field 6
// is CAMPO_06 with remainder 0, an integer. The filters in BenchSql rely on these names and types.
// The first two fields form the key.
TSTabela Tabela60()
{
    TSTabela t;
    t.NomeTabela = QStringLiteral("TBENCH60");
    for (int i = 0; i < 60; ++i) {
        TSatrib a;
        a.Campo = i == 59 ? QStringLiteral("U_EXTRA") : QStringLiteral("CAMPO_%1").arg(i, 2, 10, QChar(u'0'));
        a.Tipo = i % 3 ? QStringLiteral("ftString") : QStringLiteral("ftInteger");
        a.Chave = i < 2;
        t.Campos.push_back(a);
    }
    return t;
}

// Times MontaSqlTabela alone, with a master link, two filters and ignored fields all switched on,
// so the build goes through its optional clauses as well as the plain field list.
void BenchSql()
{
    const TSTabela t = Tabela60();
    TEntradaSqlTabela e;
    e.TableName = QStringLiteral("TBENCH60.DB");
    e.CamposSQLIgnorados = QStringLiteral("CAMPO_10,CAMPO_20,CAMPO_30");
    e.Filter = QStringLiteral("CAMPO_05 like 'A%'");
    e.Filtered = true;
    e.Filtro2 = QStringLiteral("CAMPO_06 > 0");
    e.TemMestre = true;
    e.MasterFields = QStringLiteral("COD_EMPRESA;CODIGO");
    e.IndexFieldNames = QStringLiteral("COD_EMPRESA;CAMPO_01");
    e.AgruparEmpresa = true;
    e.EmpresaAgrupar[3] = 7;
    constexpr int Vezes = 20000;
    // Adds up the text lengths over all runs, which puts every built string to use; the printed
    // average divides by 5 * Vezes, so that 5 has to follow the run count given to MedianMs.
    size_t tamanho = 0;
    const double ms = MedianMs(5, [&] {
        for (int i = 0; i < Vezes; ++i)
            tamanho += static_cast<size_t>(MontaSqlTabela(e, &t).Texto.size());
    });
    // Milliseconds for a whole batch become microseconds per build: 40 ms for 20,000 builds is 40
    // * 1000 / 20000 = 2 us, printed as 0.020 of the budget.
    const double us = ms * 1000.0 / Vezes;
    std::printf("SQL of a 60-field table (dictionary walk, master, filters, order): %.2f us per build, "
                "%.3f of the 100 us budget (%zu chars)\n",
                us, us / 100.0, tamanho / (5 * Vezes));
}

void Executa(TSqlConnection& c, const QString& sql, const TSqlParams& p = {})
{
    c.Execute(sql, p);
}

// Returns 1 when the database or the connection cannot be set up and 0 otherwise. A ratio above
// the target is only printed and does not change the result.
int BenchAbertura()
{
    const auto fb = bench::NovoBanco([](TSqlConnection& c) {
        Executa(c, QStringLiteral("create table TBENCH (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40), QTDE INTEGER, "
                                   "PRECO DOUBLE PRECISION, DATA TIMESTAMP, UF VARCHAR(20), GRUPO INTEGER, "
                                   "PESO DOUBLE PRECISION, OBS VARCHAR(60), ATIVO SMALLINT)"));
        // The table object works from the dictionary, so TBENCH is described in SARQUIVO and
        // SATRIB as well as created in Firebird.
        Executa(c, QStringLiteral("insert into SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO) values ('TBENCH', 'TBENCH', 1)"));
        // Name, type and key flag of each column, in the order of the create statement; seq
        // numbers them from 1 to 10. The flag is text here and becomes an integer when bound.
        const char* campos[][3] = {{"ID", "ftInteger", "1"},    {"NOME", "ftString", "0"},   {"QTDE", "ftInteger", "0"},
                                   {"PRECO", "ftFloat", "0"},   {"DATA", "ftDateTime", "0"}, {"UF", "ftString", "0"},
                                   {"GRUPO", "ftInteger", "0"}, {"PESO", "ftFloat", "0"},    {"OBS", "ftString", "0"},
                                   {"ATIVO", "ftSmallint", "0"}};
        int seq = 1;
        for (const auto& f : campos)
            Executa(c, QStringLiteral("insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) "
                                       "values ('TBENCH', :s, :n, :t, 40, :k, 1)"),
                    {{QStringLiteral("s"), Variant(seq++), ftInteger},
                     {QStringLiteral("n"), Variant(QString::fromLatin1(f[0])), ftString},
                     {QStringLiteral("t"), Variant(QString::fromLatin1(f[1])), ftString},
                     {QStringLiteral("k"), Variant(QString::fromLatin1(f[2]).toInt()), ftInteger}});
        // One transaction spans all the row inserts, which spares a commit per row.
        c.StartTransaction();
        // There is no column list, so the parameters must keep the column order of the create
        // statement.
        const QString ins = QStringLiteral("insert into TBENCH values (:a, :b, :c, :d, :e, :f, :g, :h, :i, :j)");
        // Row 1400, for example, gets QTDE 400, PRECO 1750, DATA 45292 + 305, UF RJ, GRUPO 6 and
        // ATIVO 0.
        for (int i = 0; i < Linhas; ++i)
            Executa(c, ins,
                    {{QStringLiteral("a"), Variant(i), ftInteger},
                     {QStringLiteral("b"), Variant(QStringLiteral("Produto número %1").arg(i)), ftString},
                     {QStringLiteral("c"), Variant(i % 1000), ftInteger},
                     {QStringLiteral("d"), Variant(i * 1.25), ftFloat},
                     {QStringLiteral("e"), Variant::FromDateTime(45292.0 + i % 365), ftDateTime},
                     {QStringLiteral("f"), Variant(i % 2 ? QStringLiteral("SP") : QStringLiteral("RJ")), ftString},
                     {QStringLiteral("g"), Variant(i % 17), ftInteger},
                     {QStringLiteral("h"), Variant(i / 3.0), ftFloat},
                     {QStringLiteral("i"), Variant(QStringLiteral("Observação %1").arg(i * 7)), ftString},
                     {QStringLiteral("j"), Variant(i % 2), ftSmallint}});
        // Other connections can read the rows only after this commit.
        c.Commit();
    });
    if (!fb)
        return 1;
    // Declared before the connection, so the connection is destroyed first and the directory is
    // removed after it.
    QTemporaryDir cache;
    TQORConnection con;
    if (!bench::ConectaFixture(con, *fb, cache.path(), QStringLiteral("TBENCH")))
        return 1;
    int linhasTb = 0, linhasQ = 0;
    // Each run creates its own table object, so setup, opening, counting and destruction are all
    // inside the measured time; the query below is measured the same way.
    const double tb = MedianMs(5, [&] {
        TTB t;
        t.SetName(QStringLiteral("TBBench"));
        t.SetConnection(&con);
        t.SetTableName(QStringLiteral("TBENCH"));
        t.prop_TabelaVaziaPrimeiraExecucao = false;
        t.Open();
        linhasTb = t.RecordCount();
    });
    const double q = MedianMs(5, [&] {
        TSQLQuery qry;
        // The query borrows the driver connection under con, so both sides read through the same
        // database connection.
        qry.SetConnection(con.DriverConnection());
        qry.SetSQL(QStringLiteral("Select * from TBENCH"));
        qry.Open();
        linhasQ = qry.RecordCount();
    });
    std::printf("Open %d x 10 on Firebird: table %.1f ms (%d rows), engine query %.1f ms (%d rows), ratio %.2f (target <= 1.2)\n",
                Linhas, tb, linhasTb, q, linhasQ, tb / q);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Runs first and needs no database, so its figure is printed even when the Firebird part
    // fails.
    BenchSql();
    return BenchAbertura();
}
