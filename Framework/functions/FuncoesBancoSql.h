// The first-rows clause of a select rewritten for each kind of database.
#pragma once
#include "Framework/functions/TipoBanco.h"

#include <QString>

// A select written with Firebird's "first n" in the database kind's form: "limit n" for
// MySQL, a ROWNUM wrapper for Oracle, "top n" for SQL Server (which also has "||" for
// "+"); Interbase and ODBC keep it. Quoted literals and quoted names are left as they are.
QString AjustaSelectFrist(int TipoBanco, const QString& Sql);
