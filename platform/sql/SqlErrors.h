// Sorting a database error into the kinds callers act on.
#pragma once
#include "platform/sql/SqlConnection.h"

// Sorts a driver error into key violation, connection lost or other.
// - Firebird: ISC status 335544665 / 335544349 (or SQLCODE -803, what the Qt driver reports)
//   is a key violation; 335544721 / 335544726 / 335544727 / 335544741 / 335544856, or their
//   message texts, a lost connection.
// - SQL Server and ODBC: SQLSTATE 23000 with native 2627 / 2601 (or those natives alone) is
//   a key violation; SQLSTATE 08S01 / 08001 / 08003 / 08007 a lost connection.
// - SQLite: extended codes 1555 (primary key) and 2067 (unique) are key violations.
TSqlErrorKind ClassifySqlError(TSqlEngine engine, const QString& nativeCode, const QString& sqlState, const QString& message);
