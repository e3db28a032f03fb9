// How a grid column shows and edits a field, as the data dictionary describes it.
#pragma once
#include "Framework/data/ParametrosLookup.h"
#include "Framework/functions/TabelasSistema.h"
#include "platform/sql/FieldTypes.h"

#include <QString>
#include <QStringList>

class TDataSet;
class TParams;

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The editor settings a grid column takes from a dictionary field. Class is the name of
// the editor settings class ("TcxCheckBoxProperties", ...), which is what screens and
// stored layouts compare.
struct TEditorColuna
{
    enum TAlinhamento { alPadrao, alEsquerda, alDireita };
    enum TModoImagem { ifmNormal, ifmStretch, ifmProportionalStretch, ifmFit, ifmFill };

    QString Classe;
    bool ReadOnly = false;
    TAlinhamento Alinhamento = alPadrao;
    bool PostImediato = false;
    // check box
    QString ValorMarcado, ValorDesmarcado;
    QString TextoMarcado, TextoDesmarcado;
    // lookup combo
    bool FiltroIncremental = false, DropDownRedimensionavel = false, PostaValorNoTab = false;
    // search and rich-text buttons: the first button runs the column's action
    enum TAcaoBotao { abNenhuma, abPesquisa, abRTF };
    TAcaoBotao AcaoBotao = abNenhuma;
    bool AltBaixoClicaBotao = false;
    int IndiceImagemBotao = -1; // -1: no image
    // memo
    bool MostraComoTexto = false, BarrasRolagem = false, EdicaoMemo = false;
    // date
    bool ComHora = false;
    // list
    std::vector<TSListaLookup> Itens;
    // image
    TModoImagem ModoImagem = ifmNormal;
    QString ClasseGrafico;
    // calc
    QString DisplayFormat;
};

// What the dictionary changes in one column; an unset member leaves the column as it is.
struct TAjusteColuna
{
    std::optional<QString> Caption;
    QString HeaderHint;
    std::optional<bool> Focavel;
    std::optional<TEditorColuna> Editor;
};

// The masks the company's decimal counts give (TPrecisaoDecimal's, passed in so the
// mapping stays a plain function).
struct TMascarasDecimais
{
    QString Valor, Percentual, Quantidade, FatorConversao, Decimal4;
    static TMascarasDecimais DaEmpresa();
};

// What the column already is before the dictionary is applied.
struct TColunaAtual
{
    TFieldType TipoCampo = ftUnknown;
    bool Focavel = true;
    bool Focada = false;
    bool TemEditor = false;       // the column already has an editor class
    QString DisplayFormatAtual;   // kept for decimal types without a mask
};

// The column settings of one field entry. DisplayAbreviado: the field is one of the
// grid's abbreviated-caption fields; SempreCaption: the tables came from the grid's own
// list or the caller forces the captions.
TAjusteColuna AjusteDaColuna(const TSatrib& Atributo, const TColunaAtual& Atual, bool DisplayAbreviado,
                             bool SempreCaption, const TMascarasDecimais& Mascaras, int IndiceImagemPesquisa,
                             bool TemListaImagens);

// Image fit mode by its name; any other name leaves Modo as it is.
void StrToImageFitMode(const QString& Nome, TEditorColuna::TModoImagem& Modo);

// The tables of a grid's dictionary-table setting: a list when it holds "," or ";"
// (commas read as semicolons, names trimmed and upper-cased, empty ones skipped),
// else the one name.
QStringList TabelasControle(const QString& Texto);

// The field names of the abbreviated-caption setting, as they are added to the list:
// split at ";", empty names skipped, blanks kept.
QStringList CamposDisplayAbreviado(const QString& Texto);
// The fields left out of a duplicated row: trimmed, split at "," when there is one,
// else at ";"; each name trimmed and empty ones skipped.
QStringList CamposIgnoradosAoDuplicar(const QString& Texto);

// The pieces of a lookup combo's control settings: split at "|" and at line breaks,
// blanks before a piece dropped, empty pieces skipped, a "|" inside quotes kept.
QStringList PecasLookup(const QString& Texto);
// The pieces of a search column's control settings: split at every "|", nothing dropped.
QStringList PecasPesquisa(const QString& Texto);
// "dest=src" pairs separated by any of Separadores; names trimmed, pieces without "="
// skipped.
std::vector<std::pair<QString, QString>> ParesCampos(const QString& Texto, const QString& Separadores);

// The second filter of a column search's table: the additional filter, then one
// "col = 'value'" per filter pair (quotes inside doubled), joined by " and ".
QString FiltroPesquisaColuna(const QString& FiltroAdicional,
                             const std::vector<std::pair<QString, QString>>& ParesFiltro,
                             const std::function<QString(const QString& Campo)>& ValorDoCampo);
