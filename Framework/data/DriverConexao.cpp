// Driver names to SQL-layer connections: Firebird "host:path" split, SQL Server, ODBC and SQLite settings.
#include "Framework/data/DriverConexao.h"

#include "platform/sql/QtSqlConnection.h"
#include "platform/sql/SqlDialect.h"

namespace {

// Looks up one "key=value" entry of the parameter list. The "=" is part of the prefix, so
// "Database" does not match "DatabaseX=...", and a value may itself hold "=": "Password=a=b" gives
// "a=b". Key case is ignored, the first match wins, and a missing key gives an empty text.
QString Valor(const QStringList& params, const QString& chave)
{
    const QString prefixo = chave + u'=';
    for (const QString& p : params)
        if (p.startsWith(prefixo, Qt::CaseInsensitive))
            return p.mid(prefixo.size());
    return QString();
}

// "host:path", "host/port:path" or a path alone. A drive letter ("C:") is no host.
void SeparaBancoFirebird(const QString& banco, TSqlConnectionSettings& s)
{
    // indexOf gives -1 without a colon and 1 for "C:\dados", so "<= 1" takes both as a path alone;
    // a leading "/" covers a path with a colon further on.
    const qsizetype doisPontos = banco.indexOf(u':');
    if (doisPontos <= 1 || banco.startsWith(u'/')) {
        s.Database = banco;
        return;
    }
    QString host = banco.left(doisPontos);
    s.Database = banco.mid(doisPontos + 1);
    // "srv/3051:/dados/a.fdb" splits at the colon into host "srv/3051" and the path, then at the
    // slash into "srv" and port 3051. Without a slash Port keeps its default.
    const qsizetype barra = host.indexOf(u'/');
    if (barra > 0) {
        s.Port = host.mid(barra + 1).toInt();
        host = host.left(barra);
    }
    s.Host = host;
}

} // namespace

std::unique_ptr<TSqlConnection> CriaConexaoSql(const QString& DriverName, const QStringList& Params)
{
    TSqlConnectionSettings s;
    s.User = Valor(Params, QStringLiteral("User_Name"));
    s.Password = Valor(Params, QStringLiteral("Password"));
    if (DriverName == QLatin1String("FB")) {
        s.Engine = TSqlEngine::Firebird;
        SeparaBancoFirebird(Valor(Params, QStringLiteral("Database")), s);
        const QString charset = Valor(Params, QStringLiteral("CharacterSet"));
        if (!charset.isEmpty())
            s.CharSet = charset;
    } else if (DriverName == QLatin1String("MSSQL")) {
        s.Engine = TSqlEngine::SqlServer;
        s.Host = Valor(Params, QStringLiteral("Server"));
        s.Database = Valor(Params, QStringLiteral("Database"));
        // A missing or non-numeric timeout becomes 0.
        s.ConnectTimeout = Valor(Params, QStringLiteral("ConnectTimeout")).toInt();
    } else if (DriverName == QLatin1String("ODBC")) {
        s.Engine = TSqlEngine::Odbc;
        s.Dsn = Valor(Params, QStringLiteral("DataSource"));
        s.Database = Valor(Params, QStringLiteral("Database"));
    } else if (DriverName == QLatin1String("SQLite")) {
        s.Engine = TSqlEngine::Sqlite;
        s.Database = Valor(Params, QStringLiteral("Database"));
    } else if (DriverName.isEmpty()) {
        // TQORConnection::AplicaAlias leaves the name empty for kinds without a driver, and
        // connecting then ends here.
        throw ESqlError(QStringLiteral("Tipo de banco não suportado"));
    } else {
        throw ESqlError(QStringLiteral("Driver de banco de dados desconhecido: ") + DriverName);
    }
    return std::make_unique<TQtSqlConnection>(std::move(s));
}

// Names other than these two, the empty one included, count as tbInterbase.
TTipoBanco TipoBancoDoDriver(const QString& DriverName)
{
    if (DriverName == QLatin1String("MSSQL"))
        return tbSQLServer;
    if (DriverName == QLatin1String("ODBC"))
        return tbODBC;
    return tbInterbase;
}

bool ConexaoEhSQLServer(const TSqlConnection& Conexao)
{
    return Conexao.Dialect().IsSqlServer();
}
