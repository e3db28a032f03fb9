// Numbered saves of an order with two items, the framework's table over Firebird: the
// embedded engine against a server process on loopback TCP (a server of the bench's own,
// as the tests start it), with one station and with four stations saving at once, each on
// its own connection and thread. Prints saves per second and the ratio server / embedded.
//   bench_stations [saves per station, default 500]
#include "bench/BenchConexao.h"
#include "bench/BenchTiming.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "tests/support/FirebirdServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

// One station's saves on a connection of its own; the error, empty when all went in.
QString Estacao(const TSqlConnectionSettings& s, int i, int saves)
{
    try {
        TQORConnection c;
        c.SetDriverName(QStringLiteral("FB"));
        c.SetFabricaConexao([s](const QString&, const QStringList&) -> std::unique_ptr<TSqlConnection> {
            return std::make_unique<TQtSqlConnection>(s);
        });
        c.SetProp_CarregarTabelasSistema(false); // the dictionary is loaded already
        c.Open();
        TTB ped;
        ped.SetName(QStringLiteral("TBPed%1").arg(i));
        ped.SetConnection(&c);
        ped.SetTableName(QStringLiteral("TPEDIDO"));
        TDS fonte;
        fonte.SetDataSet(&ped);
        TTB item;
        item.SetName(QStringLiteral("TBItem%1").arg(i));
        item.SetConnection(&c);
        item.SetTableName(QStringLiteral("TPEDIDO_ITEM"));
        item.SetMasterFields(QStringLiteral("COD_EMPRESA;CODIGO"));
        item.SetIndexFieldNames(QStringLiteral("COD_EMPRESA;COD_PEDIDO"));
        item.SetMasterSource(&fonte);
        ped.Open();
        item.Open();
        for (int n = 0; n < saves; ++n) {
            ped.Novo();
            ped.FieldByName(QStringLiteral("COD_EMPRESA"))->SetAsInteger(1);
            for (int k = 1; k <= 2; ++k) {
                item.Novo();
                item.FieldByName(QStringLiteral("ITEM"))->SetAsInteger(k);
                item.Grava();
            }
            if (!ped.Grava())
                return QStringLiteral("save refused");
        }
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

// Saves per second of `estacoes` stations at once, median of three runs; 0 on an error.
double SavesPerSecond(const TSqlConnectionSettings& s, int estacoes, int saves)
{
    bool ok = true;
    const double ms = bench::MedianMs(3, [&] {
        std::vector<QString> erros(static_cast<size_t>(estacoes));
        std::vector<std::thread> t;
        for (int i = 0; i < estacoes; ++i)
            t.emplace_back([&, i] { erros[static_cast<size_t>(i)] = Estacao(s, i, saves); });
        for (std::thread& x : t)
            x.join();
        for (const QString& e : erros)
            if (!e.isEmpty()) {
                std::fprintf(stderr, "station: %s\n", qPrintable(e));
                ok = false;
            }
    });
    return ok && ms > 0 ? estacoes * saves * 1000.0 / ms : 0.0;
}

struct Figuras
{
    double Uma = 0, Quatro = 0;
};

bool Mede(const testsupport::TFirebirdServerAddress& endereco, int saves, Figuras& f)
{
    testsupport::FirebirdFixture banco(endereco);
    if (!banco.IsValid()) {
        std::fprintf(stderr, "Firebird: %s\n", qPrintable(banco.Error()));
        return false;
    }
    QTemporaryDir cache;
    TQORConnection con;
    if (!bench::ConectaFixture(con, banco, cache.path(), QStringLiteral("TPEDIDO")))
        return false;
    f.Uma = SavesPerSecond(banco.Settings(), 1, saves);
    f.Quatro = SavesPerSecond(banco.Settings(), 4, saves);
    con.Close();
    return f.Uma > 0 && f.Quatro > 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int saves = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    Figuras embarcado, servidor;
    if (!Mede({}, saves, embarcado))
        return 1;
    testsupport::FirebirdTestServer processo;
    if (!processo.IsValid()) {
        std::fprintf(stderr, "Firebird server: %s\n", qPrintable(processo.Error()));
        return 1;
    }
    if (!Mede(processo.Address(), saves, servidor))
        return 1;
    std::printf("Numbered saves of an order with two items, %d per station, median of 3 runs:\n", saves);
    std::printf("  1 station : embedded %7.1f saves/s, server %7.1f saves/s, server / embedded %.2f\n", embarcado.Uma,
                servidor.Uma, servidor.Uma / embarcado.Uma);
    std::printf("  4 stations: embedded %7.1f saves/s, server %7.1f saves/s, server / embedded %.2f\n", embarcado.Quatro,
                servidor.Quatro, servidor.Quatro / embarcado.Quatro);
    return 0;
}
