// The phonetic function the searches call as dbo.funFonetica (funFonetica on SQLite).
#pragma once
#include <QString>
#include <QStringList>

class QSqlDatabase;
class TQORConnection;

// The function's definition: the text trimmed and lower-cased, then the sound-alike
// replacements one after another ("ch" → "x", "k" → "c", …, accents dropped, "n" → "m",
// "-" removed).
QString Fonetica(const QString& Texto);

// The statements that create the function on Firebird: a package DBO with the function
// FUNFONETICA, so the call reads the same as on SQL Server.
QStringList InstrucoesFoneticaFirebird();

// Makes sure the connection's database has the function: SQL Server creates it when it
// is missing, Firebird creates its package when missing, SQLite registers it on every
// open SQLite connection of this thread.
void GaranteFuncaoFonetica(TQORConnection& Conexao);

// Registers funFonetica on an open SQLite connection; false when it is not one.
bool RegistraFoneticaSqlite(const QSqlDatabase& Banco);
