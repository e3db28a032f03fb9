// How cost grows with the rows: the open of a 10-column product table on Firebird
// (embedded engine), the grid's first paint and its scroll to the last row (offscreen),
// the XLSX export of that grid, and the product search screen's "Contendo" search, at
// 10,000, 100,000 and 1,000,000 rows. Each size runs in a process of its own; the table
// gives time and peak memory (above the resident size before the step) and, against the
// smallest size, how much more per row each step costs (1.00 = linear).
//   bench_scale [--generate] [sizes...]   default sizes 10000 100000 1000000
// The databases are made once, in "scale-data" beside the executable, and reused.
#include "bench/BenchConexao.h"
#include "bench/BenchGridView.h"
#include "bench/BenchTiming.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/search/TelasPesquisaLista.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Query.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/export/GridSnapshot.h"
#include "platform/ui/export/GridWriters.h"
#include "platform/ui/grid/GridView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <map>
#include <string>
#include <vector>

namespace {

using bench::Figures;
using bench::PaintNow;

// Memory freed before the step goes back to the system first, so the peak counts only what
// the step itself takes.
template <class F>
Figures Measure(F&& f)
{
    malloc_trim(0);
    // The bench:: prefix is needed: a plain Measure(f) would find this same template and call
    // itself without end.
    return bench::Measure(f);
}

QString Pasta()
{
    // Needs the QApplication to exist already. The parent and the processes it starts run the same
    // executable, so both arrive at the same folder.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/scale-data");
}

QString Arquivo(int linhas)
{
    return Pasta() + QStringLiteral("/scale-%1.fdb").arg(linhas);
}

// Mede uses these settings twice, for its direct connection and inside the factory it gives to
// TQORConnection, so both read the same database file.
TSqlConnectionSettings Configuracao(const QString& arquivo)
{
    TSqlConnectionSettings s;
    s.Engine = TSqlEngine::Firebird;
    s.Database = arquivo;
    s.User = QStringLiteral("SYSDBA");
    s.Password = QStringLiteral("masterkey");
    return s;
}

// The fixture schema, the product table with its dictionary and saved search, and the rows:
// one name in a hundred holds "Azul", at every size.
bool Gera(int linhas)
{
    // Only the presence of the file is checked, not its content. After a change to the schema or
    // to the row values below, the old files must be deleted, or the runs go on measuring the old
    // data.
    if (QFile::exists(Arquivo(linhas)))
        return true;
    // QFile::copy does not create directories, so the folder has to be there before the copy at
    // the end.
    QDir().mkpath(Pasta());
    testsupport::FirebirdFixture fb;
    if (!fb.IsValid()) {
        std::fprintf(stderr, "Firebird: %s\n", qPrintable(fb.Error()));
        return false;
    }
    {
        auto c = fb.Connect();
        for (const char* sql :
             {"CREATE TABLE SPESQ (ARQUIVO VARCHAR(60), SEQ INTEGER, NOMEPESQUISA VARCHAR(60), INDICE VARCHAR(200), "
              "TITULO VARCHAR(100))",
              "CREATE TABLE TFAM_CFG (COD_EMPRESA INTEGER NOT NULL, SG_NIVEIS_INDEPENDENTES SMALLINT)",
              "CREATE TABLE TPRODUTO (COD_EMPRESA INTEGER NOT NULL, CODIGO INTEGER NOT NULL, NOME VARCHAR(60), "
              "INATIVO SMALLINT, COD_FAMILIA INTEGER, COD_GRUPO INTEGER, PRECO DOUBLE PRECISION, DATA_CADASTRO DATE, "
              "UF VARCHAR(2), OBS VARCHAR(60), PRIMARY KEY (COD_EMPRESA, CODIGO))",
              "INSERT INTO SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO) VALUES ('TPRODUTO', 'TPRODUTO', 1)",
              "INSERT INTO SPESQ VALUES ('TPRODUTO', 1, 'TPRODUTO_P_NOME', 'COD_EMPRESA;NOME', 'Descrição')"})
            c->Execute(QString::fromUtf8(sql));
        // Name, type and a 0 or 1 that goes into PESQUISA_VISIVEL. The names must match the
        // columns of TPRODUTO created above.
        const char* campos[][3] = {{"COD_EMPRESA", "ftInteger", "0"}, {"CODIGO", "ftInteger", "1"},
                                   {"NOME", "ftString", "1"},         {"INATIVO", "ftSmallint", "0"},
                                   {"COD_FAMILIA", "ftInteger", "1"}, {"COD_GRUPO", "ftInteger", "1"},
                                   {"PRECO", "ftFloat", "1"},         {"DATA_CADASTRO", "ftDate", "1"},
                                   {"UF", "ftString", "1"},           {"OBS", "ftString", "1"}};
        int seq = 1;
        for (const auto& f : campos)
            c->Execute(QStringLiteral("insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, TIPO, TAMANHO, CHAVE_DE_PESQUISA, "
                                      "PESQUISA_VISIVEL, SEQUENCIA_PESQUISA, VISIVEL) values ('TPRODUTO', :s, :n, :t, 60, "
                                      ":k, :v, :s, 1)"),
                       {{QStringLiteral("s"), Variant(seq), ftInteger},
                        {QStringLiteral("n"), Variant(QString::fromLatin1(f[0])), ftString},
                        {QStringLiteral("t"), Variant(QString::fromLatin1(f[1])), ftString},
                        {QStringLiteral("k"), Variant(seq <= 2 ? 1 : 0), ftInteger},
                        {QStringLiteral("v"), Variant(QString::fromLatin1(f[2]).toInt()), ftInteger}});
        c->Close();
    }
    {
        // A named connection, kept in its own block: db and the query must both be gone before
        // removeDatabase is called with that name, since Qt warns about a connection still in use
        // and its queries stop working.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("gera"));
        db.setDatabaseName(fb.Database().Path());
        db.setUserName(QStringLiteral("SYSDBA"));
        // The names and remarks carry accented letters, so the connection character set is stated
        // as UTF-8.
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        if (!db.open())
            return false;
        // One transaction around all the inserts; otherwise each row would be committed by itself,
        // which is far slower at a million rows.
        db.transaction();
        QSqlQuery ins(db);
        // Prepared once and bound again for each row. The company is fixed at 1, so position 0 is
        // CODIGO, the second column, and position 8 is OBS.
        ins.prepare(QStringLiteral("insert into TPRODUTO values (1, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < linhas; ++i) {
            ins.bindValue(0, i);
            // Rows 1, 101, 201 and so on get "azul", which makes 100 matches in 10,000 rows. Those
            // numbers all end in 1, so none of them falls on the multiples of 10 that INATIVO
            // marks below. The word is stored in lower case while the search types it in capitals.
            ins.bindValue(1, QStringLiteral("Produto número %1 %2").arg(i).arg(i % 100 == 1 ? QStringLiteral("azul")
                                                                                              : QStringLiteral("verde")));
            ins.bindValue(2, i % 10 == 0 ? 1 : 0);
            ins.bindValue(3, i % 3 + 1);
            ins.bindValue(4, i % 5 + 1);
            ins.bindValue(5, i * 1.25);
            // The dates repeat after 700 rows: row 699 has the last one and row 700 is back at 1
            // January 2024.
            ins.bindValue(6, QDate(2024, 1, 1).addDays(i % 700));
            ins.bindValue(7, i % 2 ? QStringLiteral("SP") : QStringLiteral("RJ"));
            ins.bindValue(8, QStringLiteral("Observação do produto %1").arg(i * 7));
            // Giving up here leaves nothing under the final name, because the copy comes last. A
            // half-filled database is therefore not picked up as finished by the next run.
            if (!ins.exec()) {
                std::fprintf(stderr, "insert: %s\n", qPrintable(ins.lastError().text()));
                return false;
            }
        }
        db.commit();
        // Ends the statement before the connection that it belongs to is closed.
        ins.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("gera"));
    // The copy reads the file directly, so it waits until both connections are closed and the rows
    // committed. The fixture is still in scope here. QFile::copy does not overwrite and returns
    // false if the target exists.
    return QFile::copy(fb.Database().Path(), Arquivo(linhas));
}

// One size: prints "name ms cpu peak" lines for the parent to gather.
int Mede(int linhas)
{
    TScopedDialogService semDialogos(std::make_shared<THeadlessDialogService>());
    testsupport::PrepareFirebirdEnvironment();
    const TSqlConnectionSettings s = Configuracao(Arquivo(linhas));
    TQtSqlConnection sql(s);
    sql.Open();
    // The parent recognises a result by its four words separated by single spaces, so a step name
    // must not contain a space. The order wall, CPU, peak is the order in which the parent fills
    // Figures.
    auto linha = [](const char* nome, const Figures& f) {
        std::printf("%s %.3f %.3f %.3f\n", nome, f.ms, f.cpuMs, f.peakMiB);
        std::fflush(stdout);
    };
    {
        // Warms the engine's page cache, as a second open by the user would find it.
        TSQLQuery q;
        q.SetConnection(&sql);
        q.SetSQL(QStringLiteral("select * from TPRODUTO"));
        q.Open();
    }
    TSQLQuery q;
    q.SetConnection(&sql);
    q.SetSQL(QStringLiteral("select * from TPRODUTO"));
    linha("open", Measure([&] { q.Open(); }));
    // Catches a database whose row count does not fit its name. The non-zero exit code makes the
    // parent stop instead of printing a table with wrong sizes.
    if (q.RecordCount() != linhas) {
        std::fprintf(stderr, "%d rows opened\n", q.RecordCount());
        return 1;
    }
    {
        // Declared before the view, so the view is destroyed first and does not outlive its
        // source.
        TDataSource fonte;
        fonte.SetDataSet(&q);
        TGridView view;
        view.resize(1000, 700);
        QTreeView* tree = view.TreeView();
        // Attaching the source and creating the columns are counted with the first paint. The
        // scroll and export steps below depend on this one, since they use the view it fills.
        linha("paint", Measure([&] {
                  view.SetDataSource(&fonte);
                  view.Model()->CreateDefaultColumns();
                  view.show();
                  PaintNow(tree);
              }));
        linha("scroll", Measure([&] { bench::ScrollToEnd(tree); }));
        QTemporaryDir dir;
        // Both the snapshot of the grid and the writing of the file are timed. The temporary
        // folder is made beforehand and removed with its file at the end of the block.
        linha("xlsx", Measure([&] { WriteGridXlsx(GridSnapshotOf(&view, {}), dir.filePath(QStringLiteral("x.xlsx"))); }));
    }
    q.Close();
    QTemporaryDir cache;
    TQORConnection con;
    con.SetDriverName(QStringLiteral("FB"));
    con.Params() = QStringList{QStringLiteral("Database=") + s.Database};
    // The factory ignores both arguments and connects with its own copy of s, so the screen reads
    // the same file as the steps above.
    con.SetFabricaConexao([s](const QString&, const QStringList&) -> std::unique_ptr<TSqlConnection> {
        return std::make_unique<TQtSqlConnection>(s);
    });
    con.SetPastaCacheDicionario(cache.path());
    con.Open();
    // A negative position means the dictionary does not list TPRODUTO, and the search below is set
    // up by that table name.
    if (!con.Connected() || con.PosTabela(QStringLiteral("TPRODUTO")) < 0) {
        std::fprintf(stderr, "no connection or no dictionary\n");
        return 1;
    }
    TFMPesquisa_ tela;
    tela.SetConexoes(&con, &con);
    tela.Xtabela = QStringLiteral("TPRODUTO");
    tela.XCodEmpresa = 1;
    tela.Pesquisa(tela.Xtabela, QString());
    tela.MontaGridPesquisa();
    // The option and the text go into the screen's own widgets, as a user would enter them, and
    // must be set before ExecutaPesquisa runs.
    tela.RGOpcao->button(opContendo)->setChecked(true);
    tela.EPesquisa->setText(QStringLiteral("AZUL"));
    tela.ExecutaPesquisa(); // warm
    // Runs on the same screen straight after the warm run, so the figure is for a repeated search,
    // without the cost of setting up the screen.
    linha("search", Measure([&] { tela.ExecutaPesquisa(); }));
    const int achados = tela.XTB()->RecordCount();
    std::printf("found %d\n", achados);
    con.Close();
    sql.Close();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Child mode, tested before the ordinary arguments are read: "--size 10000" measures that one
    // size, prints its lines and leaves.
    if (argc == 3 && std::strcmp(argv[1], "--size") == 0)
        return Mede(std::atoi(argv[2]));
    bool soGera = false;
    std::vector<int> tamanhos;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--generate") == 0)
            soGera = true;
        else
            tamanhos.push_back(std::atoi(argv[i]));
    }
    if (tamanhos.empty())
        tamanhos = {10000, 100000, 1000000};
    testsupport::PrepareFirebirdEnvironment();
    // Every database is made before the first measurement, so a failed build ends the program
    // before any time is spent on measuring.
    for (int n : tamanhos)
        if (!Gera(n)) {
            std::fprintf(stderr, "could not make the %d-row database\n", n);
            return 1;
        }
    if (soGera)
        return 0;

    const char* passos[] = {"open", "paint", "scroll", "xlsx", "search"};
    std::map<int, std::map<std::string, Figures>> r;
    std::map<int, int> achados;
    for (int n : tamanhos) {
        QProcess p;
        // The child's errors go straight to the terminal, while its standard output stays captured
        // for the parsing below.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--size"), QString::number(n)});
        // The limit is 900,000 ms, or 15 minutes, per size. A timeout counts as a failure, just
        // like a non-zero exit code.
        if (!p.waitForFinished(900000) || p.exitCode() != 0) {
            std::fprintf(stderr, "the %d-row run failed\n", n);
            return 1;
        }
        // "open 12.000 11.000 3.000" becomes r[n]["open"] = {12, 11, 3}, and "found 100" sets
        // achados[n] to 100. Other word counts are skipped, including the empty piece after the
        // last line break.
        for (const QByteArray& l : p.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> c = l.split(' ');
            if (c.size() == 2 && c[0] == "found")
                achados[n] = c[1].toInt();
            else if (c.size() == 4)
                r[n][c[0].toStdString()] = {c[1].toDouble(), c[2].toDouble(), c[3].toDouble()};
        }
    }
    // The base is the first size listed, not the smallest by value: with the arguments "100000
    // 10000" the ratios are against 100,000 rows.
    const int base = tamanhos.front();
    std::printf("%-8s %10s %10s %10s %10s %12s %12s\n", "step", "rows", "wall ms", "cpu ms", "peak MiB", "cpu/row vs",
                "peak/row vs");
    for (const char* passo : passos) {
        for (int n : tamanhos) {
            const Figures& f = r[n][passo];
            const Figures& b = r[base][passo];
            const double k = static_cast<double>(n) / base;
            // With a base of 20 ms CPU at 10,000 rows and 250 ms at 100,000, k is 10 and the ratio
            // is 250 / (20 * 10) = 1.25. A zero CPU time or a peak of 0.05 MiB or less in the base
            // prints 0.00, because dividing by it would say nothing.
            std::printf("%-8s %10d %10.1f %10.1f %10.1f %12.2f %12.2f\n", passo, n, f.ms, f.cpuMs, f.peakMiB,
                        b.cpuMs > 0 ? f.cpuMs / (b.cpuMs * k) : 0.0, b.peakMiB > 0.05 ? f.peakMiB / (b.peakMiB * k) : 0.0);
        }
    }
    for (int n : tamanhos)
        std::printf("\"Contendo\" AZUL on %d rows: %d found\n", n, achados[n]);
    std::printf("(cpu/row and peak/row vs the %d-row run: 1.00 grows linearly)\n", base);
    return 0;
}
