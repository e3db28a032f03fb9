// The statement a table builds for its internal query, as a pure function of its settings.
#pragma once
#include "Framework/functions/TabelasSistema.h"
#include "platform/dataset/DbTypes.h"
#include "platform/sql/FieldTypes.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class TDataSet;

// The kind of statement a table builds; screens always use TSSql.
enum TTipoSql { TSInsert, TSUpdate, TSSql, TSDelete };

// At most this many master/detail pairs are read; further pairs are ignored.
inline constexpr int MaxParesMestre = 15;

// The configuration tables that never open empty the first time.
extern const QString TabelasConfiguracao;
// The name occurs anywhere in TabelasConfiguracao (a substring test, as the list is used).
bool TabelaDeConfiguracao(const QString& NomeSemDB);

// A name without a trailing ".DB" (any case) when it contains one.
QString NomeSemDB(const QString& Nome);

// Everything of a table that its statement depends on.
struct TEntradaSqlTabela
{
    QString TableName;
    TTipoSql TipoSql = TSSql;
    QString CamposSlq = QStringLiteral("*");
    QString CamposSQLIgnorados;
    QString Filter;
    bool Filtered = false;
    QString Filtro2;
    QString Filtro3;          // the table's third condition (the empty-open one)
    bool TemMestre = false;   // MasterSource set
    QString MasterFields;
    QString IndexFieldNames;
    bool AgruparEmpresa = false;
    std::array<int, 15> EmpresaAgrupar{}; // _EmpresaAgrupar1 .. _EmpresaAgrupar15
};

struct TSaidaSqlTabela
{
    QString Texto;
    QStringList NomesSelect;       // upper-cased names of an explicit select list
    QStringList ParametrosMestre;  // detail fields bound from the master, in order
    int EmpresaAgrupar1 = 0;       // what _EmpresaAgrupar1 reads afterwards
};

// The column list before it is split (the dictionary walk needs the table's fields).
QString ListaCamposSelect(const TEntradaSqlTabela& e, const TSTabela* Tabela, QStringList* Nomes);

// The statement; raises Exception("Erro ao Montar SQL Table. Erro: ...") when empty.
TSaidaSqlTabela MontaSqlTabela(const TEntradaSqlTabela& e, const TSTabela* Tabela);

// The empty-open condition: each key field + " is null ", joined by " and ".
QString CondicaoChavesNulas(const QStringList& Chaves);

// "I" + 19 hex digits of the MD5 of the list without ";"; empty for a blank list.
QString NomeIndiceCliente(const QString& IndexFieldNames);
// The index fields ("A;B") and the descending ones of a list such as "NOME DESC;CODIGO".
void CamposIndiceCliente(const QString& IndexFieldNames, QString& Campos, QString& Descendentes);

// One detail parameter filled from the master's current record.
struct TValorMestre
{
    QString Nome;
    Variant Valor;
    TFieldType Tipo = ftUnknown;
};
// The master's values for each pair of MasterFields/IndexFieldNames: dates as dates
// (1/1/1890 when null), numbers as numbers (0 when null), texts as they are. With the
// master closed or a field missing, the parameter takes 0 (a date parameter 1/1/0001).
std::vector<TValorMestre> ValoresMestre(const QString& MasterFields, const QString& IndexFieldNames,
                                        const TDataSet* Mestre, const std::vector<TFieldType>& TiposParametros);

// A literal condition selecting the detail rows of the master's current record: texts as
// quoted literals (quotes doubled), numbers in invariant form, dates as 'mm/dd/yyyy'.
QString CondicaoMestreLiteral(const QString& MasterFields, const QString& IndexFieldNames, const TDataSet* Mestre);
