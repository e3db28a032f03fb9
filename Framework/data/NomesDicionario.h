// Names read from dictionary and catalogue rows, checked before they go into a statement.
#pragma once
#include <QString>

// A name fit to stand in a statement as it is: a letter or "_", then letters, digits, "_", "$".
bool NomeIdentificador(const QString& Nome);

// Nome when it is a plain identifier (the advanced filter's rule); else EArgumentException
// naming the row it came from (Linha, e.g. "SATRIB TCLIENTE.NOME").
QString NomeDaLinha(const QString& Nome, const QString& Linha);

// A TAMANHO: digits only, or empty; else EArgumentException naming the row.
QString TamanhoDaLinha(const QString& Tamanho, const QString& Linha);
