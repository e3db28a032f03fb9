// The dataset engine on Firebird (embedded engine) against raw QSqlQuery: opening
// 100,000 rows of 10 columns, applying 10,000 inserts in one apply, memory per row held.
#include "bench/BenchTiming.h"
#include "platform/dataset/Query.h"
#include "platform/sql/QtSqlConnection.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

using bench::Clock;
using bench::MedianMs;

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
    QCoreApplication app(argc, argv);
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
        for (int i = 0; i < Linhas; ++i) {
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

    // Memory held by an open dataset (measured first, before other opens leave freed memory around).
    long antes = RssKb();
    long depois = 0;
    {
        TSQLQuery q;
        q.SetConnection(con.get());
        q.SetSQL(QStringLiteral("select * from TBENCH"));
        q.Open();
        depois = RssKb();
    }
    const double porLinha = (depois - antes) * 1024.0 / Linhas;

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

    // Applying inserts.
    const double rawApply = MedianMs(3, [&] {
        QSqlQuery(raw).exec(QStringLiteral("delete from TRAW"));
        raw.transaction();
        QSqlQuery ins(raw);
        ins.prepare(QString::fromLatin1(Insert).arg(QStringLiteral("TRAW")));
        for (int i = 0; i < Insercoes; ++i) {
            Vincula(ins, i);
            ins.exec();
        }
        raw.commit();
    });
    int erros = 0;
    const double dsApply = MedianMs(3, [&] {
        con->Execute(QStringLiteral("delete from TAPPLY"));
        TSQLQuery q;
        q.SetConnection(con.get());
        q.SetSQL(QStringLiteral("select * from TAPPLY"));
        q.SetCachedUpdates(true);
        q.Open();
        for (int i = 0; i < Insercoes; ++i) {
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
        erros = q.ApplyUpdates(-1);
    });

    std::printf("%-48s %9.1f ms   raw QSqlQuery %9.1f ms   ratio %5.2f\n", "open 100,000 rows x 10 columns", dsOpen, rawOpen,
                dsOpen / rawOpen);
    std::printf("%-48s %9.1f ms   raw prepared  %9.1f ms   ratio %5.2f   (%d refused)\n", "apply 10,000 inserts in one apply",
                dsApply, rawApply, dsApply / rawApply, erros);
    std::printf("%-48s %9.0f bytes per row held   raw values %5.0f bytes   ratio %5.1f\n", "memory", porLinha, BytesPorLinha(),
                porLinha / BytesPorLinha());
    con->Close();
    raw.close();
    return 0;
}
