// The system log (TLOG_SISTEMA) of sensitive operations.
#pragma once
#include <QString>

class TQORConnection;

// The system log (table TLOG_SISTEMA): one row per sensitive operation, with the time,
// the user and the screen.

inline constexpr int TamanhoDescricaoLogSistema = 1000;
inline const QString TelaNaoIdentificada = QStringLiteral("Não foi possível identificar a tela");

// The component name of the application's active form; TelaNaoIdentificada when there is
// no active form or no screen.
QString NomeTelaAtiva();

// "usuario : " + XUsuario + " - Tela: " + NomeTelaAtiva() + " - " + Texto, cut to the
// column's 1000 characters (ending in "...") so a long statement never blocks the
// operation it audits.
QString DescricaoLogSistema(const QString& Texto);

// Inserts one row through Connection; errors (no table, not connected) reach the caller.
void GravaLogSistema(TQORConnection* Connection, const QString& Texto);
