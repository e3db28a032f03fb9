// The phonetic function: its definition, its Firebird package and its SQLite registration.
#include "Framework/search/Fonetica.h"

#include "Framework/data/QORConnection.h"
#include "Framework/data/TrocasFoneticas.h"

#include <QSqlDatabase>
#include <QSqlDriver>

#include <sqlite3.h>

namespace {

void FoneticaSqlite(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QByteArray r = Fonetica(QString::fromUtf8(t ? t : "")).toUtf8();
    sqlite3_result_text(ctx, r.constData(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
}

bool ExisteNoFirebird(TSqlConnection& c)
{
    return !c.Query(QStringLiteral("select 1 from rdb$functions where rdb$package_name = 'DBO' and "
                                   "rdb$function_name = 'FUNFONETICA'"))
                .Rows.empty();
}

} // namespace

QString Fonetica(const QString& Texto)
{
    QString r = Texto.trimmed().toLower();
    for (const TTrocaFonetica& t : kTrocasFoneticas)
        r.replace(QString::fromUtf8(t.De), QString::fromUtf8(t.Para));
    return r;
}

QStringList InstrucoesFoneticaFirebird()
{
    const QString expr = ExpressaoTrocasFoneticas(QStringLiteral("LOWER(TRIM(TEXTO))"));
    const QString cabecalho = QStringLiteral("FUNCTION FUNFONETICA(TEXTO VARCHAR(8000) CHARACTER SET UTF8) "
                                             "RETURNS VARCHAR(8000) CHARACTER SET UTF8 DETERMINISTIC");
    return {QStringLiteral("CREATE PACKAGE DBO AS BEGIN ") + cabecalho + QStringLiteral("; END"),
            QStringLiteral("CREATE PACKAGE BODY DBO AS BEGIN ") + cabecalho + QStringLiteral(" AS BEGIN RETURN ") + expr +
                QStringLiteral("; END END")};
}

bool RegistraFoneticaSqlite(const QSqlDatabase& Banco)
{
    if (!Banco.isOpen() || !Banco.driver())
        return false;
    const QVariant h = Banco.driver()->handle();
    if (qstrcmp(h.typeName(), "sqlite3*") != 0)
        return false;
    auto* con = *static_cast<sqlite3* const*>(h.constData());
    return con && sqlite3_create_function(con, "funFonetica", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                          &FoneticaSqlite, nullptr, nullptr) == SQLITE_OK;
}

void GaranteFuncaoFonetica(TQORConnection& Conexao)
{
    TSqlConnection& c = Conexao.SqlConnection();
    switch (c.Engine()) {
    case TSqlEngine::SqlServer:
    case TSqlEngine::Odbc:
        Conexao.CriaFuncaoBuscaFonetica();
        return;
    case TSqlEngine::Firebird:
        if (ExisteNoFirebird(c))
            return;
        try {
            for (const QString& sql : InstrucoesFoneticaFirebird())
                c.Execute(sql);
        } catch (const ESqlError&) {
            // Another client may have created it meanwhile.
            if (!ExisteNoFirebird(c))
                throw;
        }
        return;
    case TSqlEngine::Sqlite:
        for (const QString& nome : QSqlDatabase::connectionNames()) {
            const QSqlDatabase db = QSqlDatabase::database(nome, false);
            if (db.driverName() == QLatin1String("QSQLITE"))
                RegistraFoneticaSqlite(db);
        }
        return;
    }
}
