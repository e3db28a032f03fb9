// The benchmarks' framework connection to their Firebird fixture database.
#pragma once
#include "Framework/data/QORConnection.h"
#include "platform/sql/QtSqlConnection.h"
#include "tests/Framework/fixtures/FixtureLoader.h"

#include <cstdio>

namespace bench {

// Opens con on the fixture database with its dictionary cached in PastaCache; false (with
// a line on stderr) when it did not connect or the dictionary lacks Tabela.
inline bool ConectaFixture(TQORConnection& con, const testsupport::FirebirdFixture& fb, const QString& PastaCache,
                           const QString& Tabela)
{
    con.SetDriverName(QStringLiteral("FB"));
    con.Params() = QStringList{QStringLiteral("Database=") + fb.Settings().Database};
    const TSqlConnectionSettings s = fb.Settings();
    con.SetFabricaConexao([s](const QString&, const QStringList&) -> std::unique_ptr<TSqlConnection> {
        return std::make_unique<TQtSqlConnection>(s);
    });
    con.SetPastaCacheDicionario(PastaCache);
    con.Open();
    if (!con.Connected() || con.PosTabela(Tabela) < 0) {
        std::fprintf(stderr, "no connection or no dictionary\n");
        return false;
    }
    return true;
}

} // namespace bench
