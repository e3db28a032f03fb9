// Per-user settings (table TINI) and ini-file keys.
#pragma once
#include "platform/rtl/Variant.h"

#include <QString>
#include <QStringList>

class TQORConnection;

// Per-user settings kept in the table TINI (SESSAO, CHAVE, VALOR), and keys of ordinary
// ini files on disk.

// Stores Valor under (Sessao, Chave): updates the row, or inserts it when there is none,
// in one transaction (the caller's when one is open). Nothing without a connection.
// VALOR holds the text as UTF-8 bytes.
void GravaValorTINI(const QString& Sessao, const QString& Chave, const QString& Valor, TQORConnection* Connection);
// The stored text; Default when there is no row or the value is empty; empty without a
// connection.
QString LeValorTINI(const QString& Sessao, const QString& Chave, const QString& Default, TQORConnection* Connection);

// Keys of the ini file Pasta joined with Arquivo: an empty Pasta gives Arquivo alone, an
// absolute Arquivo stands as it is, otherwise one separator goes between them ("\" is
// read as "/"). Control characters in either part raise EArgumentException
// "Invalid characters in path".
void INIGravaString(const QString& Secao, const QString& Chave, const QString& Valor, const QString& Arquivo,
                    const QString& Pasta);
Variant INILeString(const QString& Secao, const QString& Chave, const QString& Default, const QString& Arquivo,
                    const QString& Pasta);
// The key names of Secao of the ini file Arquivo, in file order.
QStringList RetornaStringFormatBoolean(const QString& Secao, const QString& Arquivo);

// The path the two ini routines use (rules above).
QString JuntaCaminhoIni(const QString& Arquivo, const QString& Pasta);
