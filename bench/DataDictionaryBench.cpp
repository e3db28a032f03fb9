// Loading the data dictionary of 500 tables with 40 fields each from the dictionary
// tables of a Firebird database (embedded engine) against loading it from its cache file.
#include "bench/BenchConexao.h"
#include "bench/BenchTiming.h"
#include "Framework/data/QORConnection.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/sql/QtSqlConnection.h"
#include "tests/Framework/fixtures/FixtureLoader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using bench::Clock;
using bench::MedianMs;

// Fills a new database with a synthetic dictionary, then times CarregarTabelasSistema over one
// connection, first with the cache file deleted before each run, then with the file left in place.
// Both timings load into the global XTabelasSistema, which is emptied before each run so that a
// load starts from nothing. The order of the two blocks matters: the last run of the first leaves
// behind the file that the second one reads. The medians and their ratio go to standard output.
constexpr int Tabelas = 500;
constexpr int Campos = 40;

// The type defaults to ftString, so a numeric parameter has to name ftInteger itself, as SEQUENCIA
// does below.
TSqlParam P(const char* nome, const Variant& v, TFieldType t = ftString)
{
    return TSqlParam{QString::fromLatin1(nome), v, t};
}

// Every 10th field a list of three values, every 20th a lookup with update, every 5th
// table a child of the one before with two relation rows.
void Preenche(TSqlConnection& c)
{
    for (const char* t : {"SATRIB", "SARQUIVO", "SLOOKUP", "SLISTA_CONTROLE", "SARQ_RELACIONA_PAI"})
        c.Execute(QStringLiteral("delete from %1").arg(QString::fromLatin1(t)));
    // One transaction spans the whole fill: 500 SARQUIVO rows and 500 * 40 = 20,000 SATRIB rows,
    // plus 6,000 list, 1,000 lookup and 200 relation rows.
    c.StartTransaction();
    for (int t = 0; t < Tabelas; ++t) {
        const QString nome = QStringLiteral("TBENCH_%1").arg(t, 3, 10, QChar(u'0'));
        // Tables 4, 9, 14 and so on get the table before them as parent: TBENCH_004 is a child of
        // TBENCH_003. A parent has remainder 3, so it is never a child itself, and its row is
        // already inserted.
        const QString pai = t % 5 == 4 ? QStringLiteral("TBENCH_%1").arg(t - 1, 3, 10, QChar(u'0')) : QString();
        c.Execute(QStringLiteral("insert into SARQUIVO (NOME_ARQUIVO, VERSAO, PESQUISA_AVANCADA, ARQUIVO_PAI, COD_MODULO, "
                                 "DESCRICAO_TABELA) values (:n, 1, 1, :p, 2, :d)"),
                  {P("n", nome), P("p", pai.isEmpty() ? Variant::Null() : Variant(pai)), P("d", QStringLiteral("Tabela %1").arg(t))});
        if (!pai.isEmpty())
            for (const char* campo : {"COD_EMPRESA", "CODIGO"})
                c.Execute(QStringLiteral("insert into SARQ_RELACIONA_PAI values (:p, :f, :c, :c)"),
                          {P("p", pai), P("f", nome), P("c", QString::fromLatin1(campo))});
        for (int f = 0; f < Campos; ++f) {
            const QString campo = QStringLiteral("CAMPO_%1").arg(f, 2, 10, QChar(u'0'));
            // Fields 5, 15, 25 and 35 are lists, 7 and 27 lookups. The remainders never coincide,
            // so no field is both.
            const bool lista = f % 10 == 5;
            const bool lookup = f % 20 == 7;
            c.Execute(QStringLiteral("insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, "
                                     "CHAVE_DE_PESQUISA, MASCARA, PESQUISA_VISIVEL, TIPO_CONTROLE, VISIVEL, LOOKUP_ARQUIVO, "
                                     "LOOKUP_CP_RETORNO, ATUALIZA_LOOKUP, HINT) values (:a, :s, :n, :d, :t, 60, :k, '*!', 1, "
                                     ":tc, 1, :la, :lr, :al, :h)"),
                      {P("a", nome), P("s", f + 1, ftInteger), P("n", campo), P("d", QStringLiteral("Descrição do campo %1").arg(f)),
                       P("t", f % 3 ? QStringLiteral("ftString") : QStringLiteral("ftInteger")), P("k", f < 2 ? 1 : 0, ftInteger),
                       P("tc", lista ? Variant(QStringLiteral("Lista")) : Variant::Null()),
                       P("la", lookup ? Variant(QStringLiteral("TCIDADE")) : Variant::Null()),
                       P("lr", lookup ? Variant(QStringLiteral("NOME")) : Variant::Null()), P("al", lookup ? 1 : 0, ftInteger),
                       P("h", QStringLiteral("Ajuda do campo %1 da tabela %2").arg(f).arg(t))});
            if (lista)
                for (int v = 0; v < 3; ++v)
                    c.Execute(QStringLiteral("insert into SLISTA_CONTROLE values (:a, :c, :t, :v)"),
                              {P("a", nome), P("c", campo), P("t", QStringLiteral("Opção %1").arg(v)), P("v", QString::number(v))});
            if (lookup)
                c.Execute(QStringLiteral("insert into SLOOKUP values (:a, :c, 'CODIGO', :c)"), {P("a", nome), P("c", campo)});
        }
    }
    c.Commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto banco = bench::NovoBanco(Preenche);
    if (!banco)
        return 1;
    // Declared before the connection, so the directory is removed only after the connection object
    // is gone. Being new, it holds no cache file from an earlier execution.
    QTemporaryDir cache;
    TQORConnection con;
    if (!bench::ConectaFixture(con, *banco, cache.path(), QString(), false))
        return 1;
    // Must be the path the connection writes its cache to: with another name the remove below
    // would delete nothing, and the first timing could read the cache.
    const QString arquivo = cache.path() + QStringLiteral("/1.0.0.tsg");

    const double banco_ms = MedianMs(3, [&] {
        XTabelasSistema.clear();
        QFile::remove(arquivo);
        con.CarregarTabelasSistema();
    });
    std::size_t campos = 0;
    for (const TSTabela& t : XTabelasSistema)
        campos += t.Campos.size();
    // Seven runs, so the median is the fourth smallest time.
    const double cache_ms = MedianMs(7, [&] {
        XTabelasSistema.clear();
        con.CarregarTabelasSistema();
    });
    // The field total was summed after the database loads, while the table count is read here,
    // after the cache loads.
    std::printf("dictionary: %zu tables, %zu fields, cache file %lld bytes\n", XTabelasSistema.size(), campos,
                static_cast<long long>(QFileInfo(arquivo).size()));
    std::printf("%-44s %9.1f ms\n", "load from the dictionary tables (+ write)", banco_ms);
    std::printf("%-44s %9.1f ms   %.1fx faster\n", "load from the cache file", cache_ms, banco_ms / cache_ms);
    con.Close();
    XTabelasSistema.clear();
    return 0;
}
