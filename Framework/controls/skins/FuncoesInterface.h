// The function library's user-interface routines: style and skin (EstiloSkin.h), edit and
// menu helpers, the numeric key filter, colour and brush codes, and screen helpers.
#pragma once
#include "Framework/controls/skins/EstiloSkin.h"
#include "Framework/functions/TextoRtf.h"
#include "platform/ui/Colors.h"

#include <QString>
#include <QStringList>
#include <Qt>

class QAction;
class QLineEdit;
class QMenu;
class QObject;
class QVariant;
class QWidget;
class TComponent;
class TDataSource;
class TdxLayoutGroup;
struct TEditFrame;
class TGridView;
class TQORConnection;
class TQORControle;

// --- edits, menus and keys ---
// The frame drawn etched on all four sides while unfocused, enabled, unfocused colour clWindow.
void EstiloEdit(TEditFrame& Frame);
// The edit shows "*" for every character.
void PasswordCharEdit(QLineEdit* Edit);
void AdicionaMenu(QMenu* Menu, QAction* Item);
// Keeps copy, backspace, enter, paste, cut, the digits and delete (127); any other key
// becomes character 0, which discards it.
void VerificaTeclaNumerica(QChar& Tecla);

// --- colour and brush codes ---
QString CorPreactor(int Indice);
TColor CorPreactorColor(int Indice, TColor Padrao);
Qt::BrushStyle RetornaEstiloBrush(int Indice, Qt::BrushStyle Padrao);

// --- screen helpers ---
// Every page control, tabbed layout group and lazy page control of the screen (its owned
// components and its child widgets) goes to its first page.
void AtivaPrimeiraPagina(QObject* Tela);
// A field control owned by Dono, named after its class and Dono's component count (the
// count raised until the name is free), bound to Fonte.Campo and placed on Pai: in a layout
// control its item goes into Grupo at Indice (the root group without one), elsewhere at
// Esquerda, Topo. Loaded before it is returned.
TQORControle* CriaQORControle(TComponent* Dono, TDataSource* Fonte, const QString& Campo, QWidget* Pai,
                              int Topo, int Esquerda, int Indice, TdxLayoutGroup* Grupo);
// "ifmNormal" 0, "ifmStretch" 1, "ifmProportionalStretch" 2, "ifmFit" 3, "ifmFill" 4;
// another name leaves Modo as it is.
void StrToImageFitMode(const QString& Nome, QVariant& Modo);
// True when the host's data module owning Connection calls its user a technical estimator
// (its method VerificaSeOrcamentistaTecnico answers true); false without either.
bool OrcamentistaTecnico(TQORConnection* Connection);
// TORCAMENTO, TORCAMENTO_ITENS and TORCAMENTO_ITENS_COMISSAO.
const QStringList& TabelasOrcamento();
// A cost field of a budget table, kept from technical estimators: past the table's first
// dictionary field, of type "ftCurrency" or named PERCENTUAL_COMISSAO or MARGEM_LUCRO.
bool CampoCustoOrcamento(TQORConnection* Connection, const QString& Tabela, const QString& Campo);
// For a user the host's data module calls a technical estimator (its method
// VerificaSeOrcamentistaTecnico answers true), the search grid loses the cost columns of
// TORCAMENTO, TORCAMENTO_ITENS and TORCAMENTO_ITENS_COMISSAO. Raises Exception when the
// connection has no owner.
void AjustaColunasGridPesquisa(TGridView* Visao, TQORConnection* Connection, bool ComPrefixo);
// The plain text of a rich-text field (empty for null or without such a field).
QString LimpaFormatacaoRichEdit(TDataSource* Fonte, const QString& Campo);
void CadastroPadrao(const QString& Parametro1, const QString& Parametro2);
// Only tells the user that scripts do not run in a utility.
void ExecutaScript(const QString& Parametro1, const QString& Parametro2, const QString& Parametro3);
