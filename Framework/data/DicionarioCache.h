// Writing and reading the data-dictionary cache file; its layout is below.
#pragma once
#include "Framework/functions/TabelasSistema.h"

#include <QByteArray>
#include <QString>

// The data-dictionary cache file (<SISTEMA.versao>.tsg): the whole dictionary as the
// loader built it, with the identity of the database it came from. Layout, all
// integers little-endian:
//
//   "ZEQTSG"        6 bytes, magic
//   format          u16, currently 1
//   length          u32, bytes of the payload
//   payload         length bytes (below)
//   crc             u32, CRC-32 (zlib) of the payload
//
// payload: identity (str), version (str), table count (u32), then each TSTabela and,
// inside it, each TSatrib with their members in declaration order. A str is a u32 byte
// count followed by UTF-8; a Boolean is one byte, 0 or 1; an integer is an i32; an
// array is a u32 count followed by its elements. A file that does not read back
// completely and exactly (magic, format, length, crc, every count, no trailing bytes),
// or whose identity or version differ from the ones expected, is rejected.

QByteArray SerializaDicionario(const QString& Identidade, const QString& Versao, const TArrayOfTabela& Tabelas);

// False when Dados is not a complete cache of that database and version; Tabelas is
// untouched then.
bool DesserializaDicionario(const QByteArray& Dados, const QString& Identidade, const QString& Versao,
                            TArrayOfTabela& Tabelas);
