// The "Contendo" search of the general search screen and of the product search screen (its
// own policy) on a 100,000-row Firebird product table (embedded engine): statement, results
// table, grid, against the same SELECT with the same parameters run through the dataset
// engine's own query (ratio screen / query; target 1.3 or less).
#include "bench/BenchConexao.h"
#include "bench/BenchProdutos.h"
#include "bench/BenchTiming.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/search/FMPesquisa.h"
#include "Framework/search/TelasPesquisaLista.h"
#include "platform/dataset/Query.h"
#include "platform/ui/DialogService.h"
#include "tests/Framework/fixtures/FixtureLoader.h"

#include <QApplication>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using bench::MedianMs;

constexpr int Linhas = 100000;

// Handed to NovoBanco as the step that fills the new database. The product tables come first, then
// the rows in a single transaction, which avoids a commit for each of the 100,000 inserts.
void Prepara(TSqlConnection& c)
{
    bench::PreparaProdutos(c, false);
    c.StartTransaction();
    for (int i = 0; i < Linhas; ++i)
        c.Execute(QStringLiteral("insert into TPRODUTO values (1, :a, :b, :c, :d)"),
                  {{QStringLiteral("a"), Variant(i), ftInteger},
                   {QStringLiteral("b"), Variant(QStringLiteral("Produto número %1").arg(i)), ftString},
                   {QStringLiteral("c"), Variant(i % 10 == 0 ? 1 : 0), ftSmallint},
                   {QStringLiteral("d"), Variant(i % 2 ? QStringLiteral("SP") : QStringLiteral("RJ")), ftString}});
    c.Commit();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TScopedDialogService semDialogos(std::make_shared<THeadlessDialogService>());
    const auto fb = bench::NovoBanco(Prepara);
    if (!fb)
        return 1;
    QTemporaryDir cache;
    TQORConnection con;
    if (!bench::ConectaFixture(con, *fb, cache.path(), QStringLiteral("TPRODUTO")))
        return 1;
    for (int produto = 0; produto < 2; ++produto) {
        // A narrow and a broad search. "número 77" occurs in the names of 77, 770 to 779, 7700 to
        // 7799 and 77000 to 77999, 1,111 in all; a 9 occurs in 40,951 of the numbers 0 to 99999.
        // Other conditions in the statement may lower these counts.
        for (const char* texto : {"NÚMERO 77", "9"}) {
            // A new screen for each text, so no option or result carries over from the previous
            // search.
            std::unique_ptr<TFMPesquisa> telaPropria(produto ? new TFMPesquisa_ : new TFMPesquisa);
            TFMPesquisa& tela = *telaPropria;
            tela.SetConexoes(&con, &con);
            tela.Xtabela = QStringLiteral("TPRODUTO");
            tela.XCodEmpresa = 1;
            tela.Pesquisa(tela.Xtabela, QString());
            tela.MontaGridPesquisa();
            tela.RGOpcao->button(opContendo)->setChecked(true);
            tela.EPesquisa->setText(QString::fromUtf8(texto));
            int linhasTela = 0, linhasQuery = 0;
            QString sql;
            TSqlParams params;
            const double t = MedianMs(5, [&] {
                tela.ExecutaPesquisa();
                linhasTela = tela.XTB()->RecordCount();
            });
            // Read after the timed searches, so this is the statement the screen last ran. The
            // cast is unchecked and relies on XTB() being a TTB.
            sql = static_cast<TTB*>(tela.XTB())->DataSet()->CommandText();
            // A reference into the screen's dataset, not a copy: the screen must stay alive and
            // must not search again while the query below is timed.
            const TParams& origem = static_cast<TTB*>(tela.XTB())->DataSet()->Params();
            // Building the query, setting its parameters and opening it are all timed, on the
            // driver connection that con holds. The two row counts are printed side by side so
            // that a difference in the answers shows.
            const double q = MedianMs(5, [&] {
                TSQLQuery qry;
                qry.SetConnection(con.DriverConnection());
                qry.SetSQL(sql);
                for (int i = 0; i < origem.Count(); ++i)
                    qry.ParamByName(origem[i].Name()).SetValue(origem[i].Value());
                qry.Open();
                linhasQuery = qry.RecordCount();
            });
            // A screen time of 65 ms against 50 ms for the query gives 1.30, just within the
            // target.
            std::printf("%s screen, \"Contendo\" %s on %d rows: screen %.1f ms (%d rows), engine query %.1f ms (%d rows), "
                        "ratio %.2f (target <= 1.3)\n",
                        produto ? "product" : "general", texto, Linhas, t, linhasTela, q, linhasQuery, t / q);
            std::printf("  %s\n", qPrintable(sql));
        }
    }
    return 0;
}
