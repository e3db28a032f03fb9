// The dataset engine in memory against Free Pascal's TBufDataset (bench/fpc), and on
// Firebird (embedded engine) against raw QSqlQuery.
//   In memory: appending 100,000 rows, reading every field of every row, 200 locates on
//   an integer and 200 on a text, a filter, ordering by a text, edit and post every row of
//   100,000 and 200,000 rows, peak memory of 100,000 rows of 10 fields, each in a fresh
//   process on both sides.
//   Firebird: opening 100,000 rows of 10 columns, applying 10,000 inserts in one apply,
//   memory per row held.
// Baseline: fpc -Mdelphi -O2 -FE<dir> bench/fpc/BufDataSetBench.pas, then
//   bench_dataset --fpc <dir>/BufDataSetBench   (--memory-only skips Firebird, --apply-only
//   runs the apply alone).
#include "bench/BenchTiming.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Query.h"
#include "platform/sql/QtSqlConnection.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench::Clock;
using bench::MedianMs;
using bench::ResetPeak;

constexpr int Linhas = 100000;
constexpr int Insercoes = 10000;

const char* const Colunas = "(ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40), QTDE INTEGER, PRECO DOUBLE PRECISION, "
                            "DATA TIMESTAMP, UF VARCHAR(20), GRUPO INTEGER, PESO DOUBLE PRECISION, OBS VARCHAR(60), ATIVO SMALLINT)";
const char* const Insert = "insert into %1 values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The values of row i, as bound.
void Vincula(QSqlQuery& q, int i)
{
    q.bindValue(0, i);
    q.bindValue(1, QStringLiteral("Produto número %1").arg(i));
    q.bindValue(2, i % 1000);
    q.bindValue(3, i * 1.25);
    q.bindValue(4, QDateTime(QDate(2024, 1, 1).addDays(i % 365), QTime(8, 0).addSecs(i % 36000)));
    q.bindValue(5, i % 2 ? QStringLiteral("SP") : QStringLiteral("RJ"));
    q.bindValue(6, i % 17);
    q.bindValue(7, i / 3.0);
    q.bindValue(8, QStringLiteral("Observação %1").arg(i * 7));
    q.bindValue(9, i % 2);
}

// Bytes of the values themselves: numbers at their width, texts as UTF-8.
double BytesPorLinha()
{
    double total = 0;
    for (int i = 0; i < Linhas; i += 97) {
        total += 4 + 4 + 8 + 8 + 4 + 8 + 2;
        total += QStringLiteral("Produto número %1").arg(i).toUtf8().size() + 2 + QStringLiteral("Observação %1").arg(i * 7).toUtf8().size();
    }
    return total / ((Linhas + 96) / 97);
}

// The peak resident set of this process.
long PeakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The in-memory table both sides fill: the columns of the Firebird table.
void DefineColumns(TDataSet& t)
{
    TFieldDefs& d = t.FieldDefs();
    d.Add(QStringLiteral("ID"), ftInteger);
    d.Add(QStringLiteral("NOME"), ftString, 40);
    d.Add(QStringLiteral("QTDE"), ftInteger);
    d.Add(QStringLiteral("PRECO"), ftFloat);
    d.Add(QStringLiteral("DATA"), ftDateTime);
    d.Add(QStringLiteral("UF"), ftString, 20);
    d.Add(QStringLiteral("GRUPO"), ftInteger);
    d.Add(QStringLiteral("PESO"), ftFloat);
    d.Add(QStringLiteral("OBS"), ftString, 60);
    d.Add(QStringLiteral("ATIVO"), ftSmallint);
}

// Appends rows 0..n-1 with the values Vincula binds.
void Fill(TDataSet& q, int n)
{
    for (int i = 0; i < n; ++i) {
        q.Append();
        q.Fields(0)->SetAsInteger(i);
        q.Fields(1)->SetAsString(QStringLiteral("Produto número %1").arg(i));
        q.Fields(2)->SetAsInteger(i % 1000);
        q.Fields(3)->SetAsFloat(i * 1.25);
        q.Fields(4)->SetAsDateTime(45292.0 + i % 365 + (8 * 3600 + i % 36000) / 86400.0);
        q.Fields(5)->SetAsString(i % 2 ? QStringLiteral("SP") : QStringLiteral("RJ"));
        q.Fields(6)->SetAsInteger(i % 17);
        q.Fields(7)->SetAsFloat(i / 3.0);
        q.Fields(8)->SetAsString(QStringLiteral("Observação %1").arg(i * 7));
        q.Fields(9)->SetAsInteger(i % 2);
        q.Post();
    }
}

// A memory table (no change log) or a client dataset (every change logged) of n rows,
// the rows arriving as fetched.
std::unique_ptr<TCustomClientDataSet> Table(bool logged, int n)
{
    std::unique_ptr<TCustomClientDataSet> t;
    if (logged)
        t = std::make_unique<TClientDataSet>();
    else
        t = std::make_unique<TMemTable>();
    DefineColumns(*t);
    t->CreateDataSet();
    Fill(*t, n);
    t->MergeChangeLog();
    return t;
}

// Timings are the best of several runs on both sides: on a loaded machine the best run
// is the one least disturbed.
constexpr int kRuns = 5;

double EditPostMs(bool logged, int n)
{
    std::vector<double> runs;
    for (int r = 0; r < kRuns; ++r) {
        auto t = Table(logged, n);
        t->First();
        const auto a = Clock::now();
        while (!t->Eof()) {
            t->Edit();
            t->Fields(2)->SetAsInteger(t->Fields(2)->AsInteger() + 1);
            t->Post();
            t->Next();
        }
        runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
    }
    return *std::min_element(runs.begin(), runs.end());
}

// The best of kRuns timings of `step` on a fresh table of n rows (no change log).
template <class F>
double StepMs(int n, F&& step)
{
    std::vector<double> runs;
    for (int r = 0; r < kRuns; ++r) {
        auto t = Table(false, n);
        t->First();
        const auto a = Clock::now();
        step(*t);
        runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
    }
    return *std::min_element(runs.begin(), runs.end());
}

double AppendMs(int n)
{
    std::vector<double> runs;
    for (int r = 0; r < kRuns; ++r) {
        TMemTable t;
        DefineColumns(t);
        t.CreateDataSet();
        const auto a = Clock::now();
        Fill(t, n);
        runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
    }
    return *std::min_element(runs.begin(), runs.end());
}

volatile double sink = 0;

void Walk(TDataSet& t)
{
    double sum = 0;
    t.First();
    while (!t.Eof()) {
        sum += t.Fields(0)->AsInteger() + t.Fields(1)->AsString().size() + t.Fields(2)->AsInteger() + t.Fields(3)->AsFloat()
               + t.Fields(4)->AsDateTime() + t.Fields(5)->AsString().size() + t.Fields(6)->AsInteger() + t.Fields(7)->AsFloat()
               + t.Fields(8)->AsString().size() + t.Fields(9)->AsInteger();
        t.Next();
    }
    sink = sum;
}

void Locates(TDataSet& t, int n)
{
    int found = 0;
    for (int i = 0; i < 200; ++i)
        found += t.Locate(QStringLiteral("ID"), Variant((i * 7919) % n)) ? 1 : 0;
    for (int i = 0; i < 200; ++i)
        found += t.Locate(QStringLiteral("NOME"), Variant(QStringLiteral("Produto número %1").arg((i * 7919) % n))) ? 1 : 0;
    if (found != 400)
        std::abort();
}

void FilterWalk(TDataSet& t)
{
    t.SetFilter(QStringLiteral("GRUPO = 5"));
    t.SetFiltered(true);
    int count = 0;
    t.First();
    while (!t.Eof()) {
        ++count;
        t.Next();
    }
    sink = count;
}

void OrderByText(TDataSet& t)
{
    t.SetIndexFieldNames(QStringLiteral("NOME"));
    t.First();
}

// The smallest number a program prints over `runs` runs.
double RunBest(const QString& program, const QStringList& args, int runs = kRuns)
{
    std::vector<double> v;
    for (int r = 0; r < runs; ++r) {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            return -1;
        v.push_back(p.readAllStandardOutput().trimmed().toDouble());
    }
    return *std::min_element(v.begin(), v.end());
}

// The in-memory sections; the baseline is skipped when its program is not given.
void InMemory(const QString& self, const QString& fpc)
{
    const auto base = [&](const QStringList& args, int runs = kRuns) { return fpc.isEmpty() ? -1.0 : RunBest(fpc, args, runs); };
    const auto line = [](const char* what, double ours, double theirs, const char* unit) {
        if (theirs > 0)
            std::printf("%-52s %10.1f %s   TBufDataset %10.1f %s   ours/TBufDataset %6.3f\n", what, ours, unit, theirs, unit,
                        ours / theirs);
        else
            std::printf("%-52s %10.1f %s   (no TBufDataset baseline)\n", what, ours, unit);
    };
    const QString rows = QString::number(Linhas);
    const QStringList merged{rows, QStringLiteral("merged")};
    line("append 100,000 rows, no change log", AppendMs(Linhas), base(QStringList{QStringLiteral("append")} + merged), "ms");
    line("read every field of 100,000 rows", StepMs(Linhas, Walk), base({QStringLiteral("walk"), rows}), "ms");
    line("200 locates on ID, 200 on NOME", StepMs(Linhas, [](TDataSet& t) { Locates(t, Linhas); }),
         base({QStringLiteral("locate"), rows}, 1), "ms");
    line("filter GRUPO = 5 and walk it", StepMs(Linhas, FilterWalk), base({QStringLiteral("filter"), rows}), "ms");
    line("order by NOME", StepMs(Linhas, OrderByText), base({QStringLiteral("index"), rows}), "ms");
    for (int n : {100000, 200000}) {
        const QString count = QString::number(n);
        line(qPrintable(QStringLiteral("edit+post every row of %1, no change log").arg(n)), EditPostMs(false, n),
             base({QStringLiteral("editpost"), count, QStringLiteral("merged")}), "ms");
        line(qPrintable(QStringLiteral("edit+post every row of %1, change log").arg(n)), EditPostMs(true, n),
             n <= 100000 ? base({QStringLiteral("editpost"), count}, 1) : -1.0, "ms"); // quadratic there: one run
    }
    line("peak memory, 100,000 rows x 10 fields, no change log",
         RunBest(self, {QStringLiteral("memory"), QStringLiteral("100000"), QStringLiteral("merged")}, 3) / 1024.0,
         base({QStringLiteral("memory"), QStringLiteral("100000"), QStringLiteral("merged")}, 3) / 1024.0, "MB");
    line("peak memory, 100,000 rows x 10 fields, change log",
         RunBest(self, {QStringLiteral("memory"), QStringLiteral("100000")}, 1) / 1024.0,
         base({QStringLiteral("memory"), QStringLiteral("100000")}, 1) / 1024.0, "MB"); // quadratic there: one run
}

// Wall and process CPU time since construction (the engine works in this process).
struct TTimes
{
    Clock::time_point Wall = Clock::now();
    double Cpu = ProcessCpuMs();

    static double ProcessCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }
    double WallMs() const { return std::chrono::duration<double, std::milli>(Clock::now() - Wall).count(); }
    double CpuMs() const { return ProcessCpuMs() - Cpu; }
};

long RssKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> p = f.readAll().split(' ');
    return p.size() > 1 ? p[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A fresh process for a peak-memory figure: "memory N [merged]" prints kB.
    if (argc >= 3 && std::strcmp(argv[1], "memory") == 0) {
        const bool merged = argc >= 4 && std::strcmp(argv[3], "merged") == 0;
        auto t = std::make_unique<TClientDataSet>();
        t->SetLogChanges(!merged);
        DefineColumns(*t);
        t->CreateDataSet();
        Fill(*t, std::atoi(argv[2]));
        std::printf("%ld\n", PeakKb());
        return 0;
    }
    // One in-memory step once, for a profiler: "step append|walk|locate|filter|index|editpost".
    if (argc >= 3 && std::strcmp(argv[1], "step") == 0) {
        const std::string step = argv[2];
        if (step == "append") {
            TMemTable t;
            DefineColumns(t);
            t.CreateDataSet();
            Fill(t, Linhas);
            return 0;
        }
        auto t = Table(false, Linhas);
        if (step == "walk")
            Walk(*t);
        else if (step == "locate")
            Locates(*t, Linhas);
        else if (step == "filter")
            FilterWalk(*t);
        else if (step == "index")
            OrderByText(*t);
        else if (step == "editpost")
            for (t->First(); !t->Eof(); t->Next()) {
                t->Edit();
                t->Fields(2)->SetAsInteger(t->Fields(2)->AsInteger() + 1);
                t->Post();
            }
        else
            return 2;
        return 0;
    }
    QCoreApplication app(argc, argv);
    QString fpc;
    bool memoryOnly = false;
    bool applyOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fpc") == 0 && i + 1 < argc)
            fpc = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--memory-only") == 0)
            memoryOnly = true;
        else if (std::strcmp(argv[i], "--apply-only") == 0)
            applyOnly = true;
    }
    if (!applyOnly)
        InMemory(QCoreApplication::applicationFilePath(), fpc);
    if (memoryOnly)
        return 0;
    testsupport::FirebirdTestDatabase banco;
    if (!banco.IsValid()) {
        std::printf("no Firebird database: %s\n", qPrintable(banco.Error()));
        return 1;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("cria"));
        db.setDatabaseName(banco.Path());
        db.setUserName(QStringLiteral("SYSDBA"));
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        db.open();
        QSqlQuery ddl(db);
        for (const char* t : {"TBENCH", "TRAW", "TAPPLY"})
            ddl.exec(QStringLiteral("create table %1 %2").arg(QString::fromLatin1(t), QString::fromLatin1(Colunas)));
        db.transaction();
        QSqlQuery ins(db);
        ins.prepare(QString::fromLatin1(Insert).arg(QStringLiteral("TBENCH")));
        for (int i = 0; i < (applyOnly ? 0 : Linhas); ++i) {
            Vincula(ins, i);
            ins.exec();
        }
        db.commit();
        ins.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cria"));

    QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("raw"));
    raw.setDatabaseName(banco.Path());
    raw.setUserName(QStringLiteral("SYSDBA"));
    raw.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    raw.open();
    auto con = banco.Connect();

    // Memory held by an open dataset, at its peak while opening and once open (measured
    // first, before other opens leave freed memory around).
    const long antes = RssKb();
    ResetPeak();
    long depois = 0;
    long pico = 0;
    {
        TSQLQuery q;
        q.SetConnection(con.get());
        q.SetSQL(QStringLiteral("select * from TBENCH"));
        q.Open();
        depois = RssKb();
        pico = PeakKb();
    }
    const double porLinha = (depois - antes) * 1024.0 / Linhas;
    const double picoPorLinha = (pico - antes) * 1024.0 / Linhas;

    // Opening.
    volatile qint64 soma = 0;
    const double rawOpen = MedianMs(3, [&] {
        QSqlQuery q(raw);
        q.setForwardOnly(true);
        q.exec(QStringLiteral("select * from TBENCH"));
        qint64 n = 0;
        while (q.next())
            for (int c = 0; c < 10; ++c)
                n += q.value(c).isNull() ? 0 : 1;
        soma = soma + n;
    });
    const double dsOpen = MedianMs(3, [&] {
        TSQLQuery q;
        q.SetConnection(con.get());
        q.SetSQL(QStringLiteral("select * from TBENCH"));
        q.Open();
        soma = soma + q.RecordCount();
    });

    // Applying inserts. Each run starts from an emptied table whose deleted rows were swept
    // beforehand (untimed): otherwise the first read of the table (the dataset's open) would
    // pay the garbage collection of the previous run's rows, which the raw side never reads.
    const auto empty = [&](const QString& table) {
        QSqlQuery(raw).exec(QStringLiteral("delete from ") + table);
        QSqlQuery sweep(raw);
        sweep.exec(QStringLiteral("select count(*) from ") + table);
        sweep.next();
    };
    std::vector<double> rawRuns, rawCpu;
    std::vector<double> dsRuns, dsCpu;
    int erros = 0;
    for (int r = 0; r < 3; ++r) {
        empty(QStringLiteral("TRAW"));
        TTimes t;
        raw.transaction();
        QSqlQuery ins(raw);
        ins.prepare(QString::fromLatin1(Insert).arg(QStringLiteral("TRAW")));
        for (int i = 0; i < Insercoes; ++i) {
            Vincula(ins, i);
            ins.exec();
        }
        raw.commit();
        rawRuns.push_back(t.WallMs());
        rawCpu.push_back(t.CpuMs());
    }
    for (int r = 0; r < 3; ++r) {
        empty(QStringLiteral("TAPPLY"));
        TSQLQuery q;
        q.SetConnection(con.get());
        q.SetSQL(QStringLiteral("select * from TAPPLY"));
        q.SetCachedUpdates(true);
        q.Open();
        TTimes t;
        Fill(q, Insercoes);
        erros = q.ApplyUpdates(-1);
        dsRuns.push_back(t.WallMs());
        dsCpu.push_back(t.CpuMs());
    }
    const double rawApply = bench::Median(rawRuns);
    const double dsApply = bench::Median(dsRuns);

    if (!applyOnly)
        std::printf("%-48s %9.1f ms   raw QSqlQuery %9.1f ms   ratio %5.2f\n", "open 100,000 rows x 10 columns", dsOpen,
                    rawOpen, dsOpen / rawOpen);
    std::printf("%-48s %9.1f ms   raw prepared  %9.1f ms   ratio %5.2f   cpu %5.2f   (%d refused)\n",
                "apply 10,000 inserts in one apply", dsApply, rawApply, dsApply / rawApply,
                bench::Median(dsCpu) / bench::Median(rawCpu), erros);
    if (!applyOnly) {
        std::printf("%-48s %9.0f bytes per row held   raw values %5.0f bytes   ratio %5.1f\n", "memory while opening (peak)",
                    picoPorLinha, BytesPorLinha(), picoPorLinha / BytesPorLinha());
        std::printf("%-48s %9.0f bytes per row held   raw values %5.0f bytes   ratio %5.1f\n", "memory once open", porLinha,
                    BytesPorLinha(), porLinha / BytesPorLinha());
    }
    con->Close();
    raw.close();
    return 0;
}
