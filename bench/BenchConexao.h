// The benchmarks' framework connection to their Firebird fixture database.
#pragma once
#include "Framework/data/QORConnection.h"
#include "platform/sql/QtSqlConnection.h"
#include "tests/Framework/fixtures/FixtureLoader.h"

#include <cstdio>
#include <functional>
#include <memory>

namespace bench {

// A fixture database with Prepara run on it; null (with a line on stderr) when none could be made.
inline std::unique_ptr<testsupport::FirebirdFixture> NovoBanco(const std::function<void(TSqlConnection&)>& Prepara = {})
{
    auto fb = std::make_unique<testsupport::FirebirdFixture>();
    if (!fb->IsValid()) {
        std::fprintf(stderr, "Firebird: %s\n", qPrintable(fb->Error()));
        return nullptr;
    }
    if (Prepara) {
        auto c = fb->Connect();
        c->Open();
        Prepara(*c);
        c->Close();
    }
    return fb;
}

// Opens con on the fixture database with its dictionary cached in PastaCache; false (with
// a line on stderr) when it did not connect or the dictionary lacks Tabela (not checked
// when empty). Without CarregaDicionario the dictionary is left for the caller to load.
inline bool ConectaFixture(TQORConnection& con, const testsupport::FirebirdFixture& fb, const QString& PastaCache,
                           const QString& Tabela, bool CarregaDicionario = true)
{
    con.SetDriverName(QStringLiteral("FB"));
    con.Params() = QStringList{QStringLiteral("Database=") + fb.Settings().Database};
    const TSqlConnectionSettings s = fb.Settings();
    con.SetFabricaConexao([s](const QString&, const QStringList&) -> std::unique_ptr<TSqlConnection> {
        return std::make_unique<TQtSqlConnection>(s);
    });
    con.SetPastaCacheDicionario(PastaCache);
    con.SetProp_CarregarTabelasSistema(CarregaDicionario);
    con.Open();
    if (!con.Connected() || (!Tabela.isEmpty() && con.PosTabela(Tabela) < 0)) {
        std::fprintf(stderr, "no connection or no dictionary\n");
        return false;
    }
    return true;
}

} // namespace bench
