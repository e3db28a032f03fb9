// The general search screen shown and painted offscreen on 10,000, 100,000 and 1,000,000
// Firebird products (embedded engine), against the raw statement it runs in the same run:
//   Enter on an empty search until the first rows are painted, against the statement reading
//   its first 10 rows plus one paint of a plain table view of them (target 1.5 or less);
//   the move to the last row, against the statement reading every row (target 1.3 or less);
//   the resident memory the screen's answer takes, per 1,000 rows read.
// Run: ./build/bench/bench_search_screen [largest size]
#include "bench/BenchConexao.h"
#include "bench/BenchProdutos.h"
#include "bench/BenchTiming.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/search/FMPesquisa.h"
#include "Framework/controls/grid/QORcxGrid.h"
#include "platform/dataset/Query.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/grid/GridView.h"
#include "tests/Framework/fixtures/FixtureLoader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>

#include <climits>
#include <cstdio>

namespace {

using bench::Clock;

double Ms(Clock::time_point a)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - a).count();
}

void Prepara(TSqlConnection& c, int linhas)
{
    bench::PreparaProdutos(c, true);
    c.Execute(QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                             "insert into TPRODUTO values (1, :i, 'Produto número ' || :i, "
                             "iif(mod(:i, 10) = 0, 1, 0), iif(mod(:i, 2) = 1, 'SP', 'RJ')); i = i + 1; end end")
                  .arg(linhas));
}

// Discards what it is handed, counting the rows.
struct TConta : TSqlRowSink
{
    int Linhas = 0;
    void Columns(const std::vector<TSqlColumn>&) override {}
    void Row(const std::vector<Variant>&) override { ++Linhas; }
};

void Mede(int linhas)
{
    const auto t0 = Clock::now();
    const auto fb = bench::NovoBanco([linhas](TSqlConnection& c) { Prepara(c, linhas); });
    if (!fb)
        return;
    const double montagem = Ms(t0);
    QTemporaryDir cache;
    TQORConnection con;
    if (!bench::ConectaFixture(con, *fb, cache.path(), QStringLiteral("TPRODUTO")))
        return;

    TFMPesquisa tela;
    tela.SetConexoes(&con, &con);
    tela.Xtabela = QStringLiteral("TPRODUTO");
    tela.XCodEmpresa = 1;
    tela.Pesquisa(tela.Xtabela, QString());
    tela.MontaGridPesquisa();
    tela.resize(900, 600);
    tela.show();
    QApplication::processEvents();
    TGridView* grade = tela.TBGridPesq->Views(0);
    tela.RGOpcao->button(opIniciandoCom)->setChecked(true);
    tela.EPesquisa->setText(QString());
    TTB* xtb = static_cast<TTB*>(tela.XTB());
    // Enter on an empty search: the statement, the first packet, the grid painted. The first
    // run warms the engine's cache and statement for both sides; the medians of the rest count.
    int lidasPrimeiras = 0;
    const auto enter = [&] {
        tela.ExecutaPesquisa();
        QApplication::processEvents();
        grade->TreeView()->viewport()->grab();
        lidasPrimeiras = tela.XTB()->RowCount();
    };
    enter();
    const QString sql = xtb->DataSet()->CommandText();
    const TSqlParams params = xtb->DataSet()->Params().ToSqlParams();
    TSqlConnection* raw = con.DriverConnection();
    // The raw statement: its first 10 rows and one paint of a plain table view of them.
    const auto primeirasRaw = [&] {
        std::unique_ptr<TSqlCursor> cur = raw->OpenCursor(sql, params);
        QStandardItemModel modelo(0, static_cast<int>(cur->Columns().size()));
        struct TPoe : TSqlRowSink
        {
            QStandardItemModel& M;
            explicit TPoe(QStandardItemModel& m) : M(m) {}
            void Columns(const std::vector<TSqlColumn>&) override {}
            void Row(const std::vector<Variant>& v) override
            {
                QList<QStandardItem*> linha;
                for (const Variant& x : v)
                    linha << new QStandardItem(x.AsString());
                M.appendRow(linha);
            }
        } poe(modelo);
        cur->Fetch(10, poe);
        QTableView vista;
        vista.resize(900, 560);
        vista.setModel(&modelo);
        vista.show();
        QApplication::processEvents();
        vista.viewport()->grab();
    };
    primeirasRaw();
    std::vector<double> tTela, tRaw;
    for (int i = 0; i < 5; ++i) {
        auto a = Clock::now();
        enter();
        tTela.push_back(Ms(a));
        a = Clock::now();
        primeirasRaw();
        tRaw.push_back(Ms(a));
    }
    const double telaPrimeiras = bench::Median(tTela);
    const double rawPrimeiras = bench::Median(tRaw);
    const bool uniformes = grade->TreeView()->uniformRowHeights();

    // The move to the last row, painted, against the statement reading every row: each run from a
    // fresh answer holding only its first rows, the medians of three counted. Memory is the heap
    // the answer holds (the resident size where the allocator does not say).
    const auto memoria = [] {
        const double heap = bench::HeapMiB();
        return heap > 0 ? heap : bench::StatusMiB("VmRSS:");
    };
    std::vector<double> tUltima, tTodas;
    double memAntes = 0, memPrimeiras = 0, memTodas = 0;
    int lidasTodas = 0;
    TConta conta;
    for (int i = 0; i < 3; ++i) {
        xtb->Close();
        memAntes = memoria();
        enter();
        memPrimeiras = memoria();
        auto a = Clock::now();
        grade->GoLast();
        QApplication::processEvents();
        grade->TreeView()->viewport()->grab();
        tUltima.push_back(Ms(a));
        lidasTodas = xtb->RowCount();
        memTodas = memoria();

        a = Clock::now();
        conta = TConta();
        {
            std::unique_ptr<TSqlCursor> cur = raw->OpenCursor(sql, params);
            cur->Fetch(INT_MAX, conta);
        }
        tTodas.push_back(Ms(a));
    }
    const double telaUltima = bench::Median(tUltima);
    const double rawTodas = bench::Median(tTodas);

    std::printf("%d products (built in %.0f ms), rows %s:\n", linhas, montagem, uniformes ? "uniform" : "NOT UNIFORM");
    std::printf("  Enter to first rows painted: screen %.1f ms (%d rows read), raw 10 rows + paint %.1f ms, "
                "ratio %.2f (target <= 1.5)\n",
                telaPrimeiras, lidasPrimeiras, rawPrimeiras, telaPrimeiras / rawPrimeiras);
    std::printf("  move to the last row: screen %.1f ms (%d rows), raw statement every row %.1f ms (%d rows), "
                "ratio %.2f (target <= 1.3)\n",
                telaUltima, lidasTodas, rawTodas, conta.Linhas, telaUltima / rawTodas);
    std::printf("  memory: %.1f MiB after the first rows, %.1f MiB after every row: %.3f MiB per 1,000 rows read\n",
                memPrimeiras - memAntes, memTodas - memAntes,
                lidasTodas > 0 ? (memTodas - memAntes) * 1000.0 / lidasTodas : 0.0);
    std::printf("  %s\n", qPrintable(sql));
    std::fflush(stdout);
    tela.hide();
    xtb->Close();
    con.Close();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TScopedDialogService semDialogos(std::make_shared<THeadlessDialogService>());
    const int maior = argc > 1 ? std::atoi(argv[1]) : 1000000;
    for (int linhas : {10000, 100000, 1000000})
        if (linhas <= maior)
            Mede(linhas);
    return 0;
}
