// The search core the list-search screens share: field rules, patterns, remembered-choice
// sections and the search statement, all free of widgets and of the database.
#pragma once
#include "Framework/search/PoliticaPesquisa.h"
#include "platform/dataset/DbTypes.h"
#include "platform/rtl/DateTime.h"
#include "platform/sql/SqlConnection.h"

#include <QString>

enum TOpcaoPesquisa { opIniciandoCom, opExato, opContendo };
enum TFiltroAtivos { faAtivo, faInativo, faTodos };

// The field a saved search's ";" list searches: its first item after a leading company
// column, trimmed.
QString CampoPesquisado(const QString& Indice);

// True for the types the date editor edits.
bool CampoDeData(TFieldType Tipo);

// The search value of the text box: "Iniciando com" adds "%" when the text leaves room for
// it in the box (L + 1 <= M); "Exato" is the text; "Contendo" is always "%" + text + "%".
// Literal: the "%", "_" and the escape character (on SQL Server "[") typed match themselves
// (the statement carries the escape); off for the phonetic function, which takes the text.
QString PadraoPesquisa(TOpcaoPesquisa Opcao, const QString& Texto, int TamanhoMaximo, TSqlEngine Banco,
                       bool Literal = true);

// The size the search value's parameter is cast to where the database would size it after
// the column: room for every character escaped and both wildcards.
int TamanhoParametroPesquisa(const QString& Texto, int TamanhoMaximo);

// The TINI section of a remembered choice: prefix + "_" + company + ";" + user + table,
// or prefix + "_" + user + table without the company.
QString SessaoPesquisa(const QString& Prefixo, int CodEmpresa, int CodUsuario, const QString& Tabela,
                       bool SemEmpresa);

struct TEntradaPesquisa
{
    TSqlEngine Banco = TSqlEngine::SqlServer;
    QString Xtabela;
    QString CamposSelect;       // XCamposSelect
    QString Indice;             // the saved search's field list, the order of the rows
    QString TipoDicionario;     // the searched field's dictionary type; empty when absent
    TFieldType TipoCampo = ftUnknown; // the searched field's type in the results table
    bool DicionarioTemCodEmpresa = true;
    bool MostraAtivos = false;  // the active filter is offered (the table has INATIVO)
    TFiltroAtivos Ativos = faAtivo;
    bool Fonetica = false;
    bool EditorData = false;    // the date editor is in use
    QString Xfiltro2;
    TOpcaoPesquisa Opcao = opIniciandoCom;
    QString Texto;
    int TamanhoMaximo = 30;
    TDateTime Data = 0;
    int CodEmpresa = 1;
    TTabelasEspeciais Especiais = teGeral;
    QString PalavraWhere = QStringLiteral(" Where ");
    QString CondicaoAntes;  // the screen's own conditions, before the company column
    QString CondicaoDepois; // the screen's own conditions, after the comparison
};

struct TInstrucaoPesquisa
{
    QString Sql;
    TSqlParams Params;
};

// The statement of one search. SQL Server gets the framework's text to the letter; the
// other kinds get working forms of the same comparisons (collation on the column, LIKE on
// text, an escape character for "Contendo"). The user's text and date only travel as
// parameters.
TInstrucaoPesquisa MontaInstrucaoPesquisa(const TEntradaPesquisa& e);
