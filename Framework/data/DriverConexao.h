// The SQL-layer connection behind a driver name and its parameters.
#pragma once
#include "Framework/functions/TipoBanco.h"
#include "platform/sql/SqlConnection.h"

#include <QString>
#include <QStringList>

#include <memory>

// The driver connection for the connection's driver name and parameters:
//   "FB"     Firebird; "Database" is "host:path", or a path alone (in-process engine)
//   "MSSQL"  SQL Server through the FreeTDS ODBC driver ("Server", "Database")
//   "ODBC"   an ODBC data source ("DataSource", "Database")
//   "SQLite" an SQLite file ("Database")
// "User_Name" and "Password" log in. Any other name raises ESqlError.
std::unique_ptr<TSqlConnection> CriaConexaoSql(const QString& DriverName, const QStringList& Params);

// The kind a driver name stands for (a connection set up without an alias).
TTipoBanco TipoBancoDoDriver(const QString& DriverName);

// True when the connection speaks to SQL Server, natively or through ODBC.
bool ConexaoEhSQLServer(const TSqlConnection& Conexao);
