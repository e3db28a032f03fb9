// The SQL condition of a filter's criteria over the searchable fields of the advanced filter.
#pragma once
#include "Framework/controls/filter/ZEQcxFilterControl.h"
#include "Framework/data/NomesDicionario.h"
#include "platform/sql/SqlConnection.h"

#include <QString>
#include <vector>

// Built from the criteria's tree, never from a display text: column names come only from
// the searchable fields, every value is one literal of the field's kind (text quoted with
// its quotes doubled, numbers checked as numbers, dates in a form every server reads the
// same). "*" and "?" are wildcards only in LIKE patterns; the characters LIKE itself
// treats as wildcards are escaped there. A blank text is null or ''. On SQL Server text
// comparisons ignore case and accents (a collation on the column).
namespace FiltroSql {

// The condition without "where"; empty for empty criteria. EConvertError for a value
// that is no value of its field (a number field given letters), EArgumentException for an
// item that is no searchable field.
QString Condicao(const TGridFilterCriteria& criteria, const std::vector<TInfoCampos>& campos, TSqlEngine engine);

// One value as a literal of the field's kind.
QString Literal(const Variant& value, const TInfoCampos& campo, TSqlEngine engine);

// Kinds of dictionary types.
bool TipoTexto(const QString& tipo);
bool TipoNumero(const QString& tipo);
bool TipoData(const QString& tipo);
// Memo and binary kinds: a DISTINCT over them fails on some servers.
bool TipoLongo(const QString& tipo);

// A dictionary name fit to stand in a statement as it is (letters, digits, "_", "$").
inline bool NomeSeguro(const QString& nome)
{
    return NomeIdentificador(nome);
}

} // namespace FiltroSql
