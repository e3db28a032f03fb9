// The user-interface routines of the function library.
#include "Framework/controls/skins/FuncoesInterface.h"

#include "Framework/controls/skins/Descendentes.h"
#include "Framework/controls/classic/EditFrame.h"
#include "Framework/controls/skins/LookAndFeel.h"
#include "Framework/controls/fields/QORControle.h"
#include "Framework/controls/skins/QORcxPageControl.h"
#include "Framework/controls/skins/QORdxLayoutControl.h"
#include "Framework/data/AliasFile.h"
#include "Framework/data/QORConnection.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/Exception.h"
#include "platform/ui/grid/GridColumn.h"
#include "platform/ui/grid/GridDataModel.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/Skins.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QPointer>
#include <QSet>
#include <QStyleFactory>
#include <QTabWidget>
#include <QVariant>


// --- edits, menus and keys ---

void EstiloEdit(TEditFrame& Frame)
{
    Frame.NonFocusBorders = efAll;
    Frame.NonFocusStyle = efsEtched;
    Frame.Enabled = true;
    Frame.NonFocusColor = clWindow;
}

void PasswordCharEdit(QLineEdit* Edit)
{
    if (!Edit)
        return;
    // Through the edit's style sheet, not a style of its own: a style set on the edit
    // would keep it out of every later change of the application's style.
    const QString regra = QStringLiteral("QLineEdit { lineedit-password-character: 42; }");
    // Code 42 is the asterisk. The check keeps repeated calls from adding the rule again, and the
    // edit's other rules are preserved.
    if (!Edit->styleSheet().contains(regra))
        Edit->setStyleSheet(Edit->styleSheet() + regra);
    Edit->setEchoMode(QLineEdit::Password);
}

void AdicionaMenu(QMenu* Menu, QAction* Item)
{
    if (Menu && Item)
        Menu->addAction(Item);
}

void VerificaTeclaNumerica(QChar& Tecla)
{
    const char16_t c = Tecla.unicode();
    // Copy, paste and cut arrive as control codes 3, 22 and 24. Signs and decimal separators are
    // not in the list, so only unsigned whole numbers can be typed.
    const bool aceita = c == 3 || c == 8 || c == 13 || c == 22 || c == 24 || c == 127 || (c >= u'0' && c <= u'9');
    if (!aceita)
        Tecla = QChar(0);
}

// --- colour and brush codes ---

QString CorPreactor(int Indice)
{
    // -2 and 0 both mean white, here and in CorPreactorColor; an unknown index gives an empty
    // name.
    switch (Indice) {
    case -2:
    case 0: return QStringLiteral("Branco");
    case 1: return QStringLiteral("Azul");
    case 2: return QStringLiteral("Vermelho");
    case 3: return QStringLiteral("Rosa");
    case 4: return QStringLiteral("Verde");
    case 5: return QStringLiteral("Ciano");
    case 6: return QStringLiteral("Amarelo");
    case 7: return QStringLiteral("Preto");
    case 8: return QStringLiteral("Cinza escuro");
    default: return QString();
    }
}

TColor CorPreactorColor(int Indice, TColor Padrao)
{
    // TColor keeps blue in the high byte and red in the low one, so 0xFF0000 is blue and 0x0000FF
    // is red.
    switch (Indice) {
    case -2:
    case 0: return clWhite;
    case 1: return 0xFF0000;  // blue
    case 2: return 0x0000FF;  // red
    case 3: return 0x800080;  // purple
    case 4: return 0x008000;  // green
    case 5: return 0xFFFF00;  // aqua
    case 6: return 0x00FFFF;  // yellow
    case 7: return clBlack;
    case 8: return clSilver;
    default: return Padrao;
    }
}

Qt::BrushStyle RetornaEstiloBrush(int Indice, Qt::BrushStyle Padrao)
{
    switch (Indice) {
    case 0: return Qt::SolidPattern;
    case 1: return Qt::BDiagPattern;
    case 2: return Qt::FDiagPattern;
    case 3: return Qt::CrossPattern;
    case 4: return Qt::DiagCrossPattern;
    case 5: return Qt::HorPattern;
    case 6: return Qt::VerPattern;
    default: return Padrao;
    }
}

// --- screen helpers ---

void AtivaPrimeiraPagina(QObject* Tela)
{
    if (!Tela)
        return;
    // The screen's owned components and its child widgets; each handled once.
    QList<QPointer<QObject>> alvos;
    // Ownership and the Qt tree are separate: an owned component need not be a child of the
    // screen, so both are collected.
    if (auto* dono = dynamic_cast<TComponent*>(Tela))
        for (int i = 0; i < dono->ComponentCount(); ++i)
            if (auto* o = dynamic_cast<QObject*>(dono->Components(i)))
                alvos.append(o);
    // Everything is gathered before any page changes, because a page change can run code that
    // alters the tree. The guarded pointers turn null for objects deleted meanwhile.
    PercorreDescendentes(Tela, [&](QObject* o) { alvos.append(o); });
    QSet<QObject*> feitos;
    for (const QPointer<QObject>& o : alvos) {
        if (!o || feitos.contains(o.data()))
            continue;
        // An object that is both owned and a child appears twice in the list; this makes the
        // second meeting a no-op.
        feitos.insert(o.data());
        if (auto* lazy = qobject_cast<TQORcxPageControl*>(o.data())) {
            if (lazy->PageCount() > 0)
                lazy->SetActivePage(lazy->Pages(0));
        } else if (auto* abas = qobject_cast<QTabWidget*>(o.data())) {
            // The tab widgets drawing tabbed layout groups follow their group below.
            if (!abas->property("zeqGrupoLayout").toBool() && abas->count() > 0)
                abas->setCurrentIndex(0);
        } else if (auto* grupo = qobject_cast<TdxLayoutGroup*>(o.data())) {
            // A group laid out in another direction has no current page, so it is left alone.
            if (grupo->LayoutDirection() == ldTabbed && grupo->Count() > 0)
                grupo->SetItemIndex(0);
        }
    }
}

TQORControle* CriaQORControle(TComponent* Dono, TDataSource* Fonte, const QString& Campo, QWidget* Pai,
                              int Topo, int Esquerda, int Indice, TdxLayoutGroup* Grupo)
{
    // Decides the placement: inside a layout control the layout item places the control, so it is
    // created without a parent widget and Topo and Esquerda are ignored.
    auto* layout = qobject_cast<TQORdxLayoutControl*>(Pai);
    auto* c = new TQORControle(layout ? nullptr : Pai, Dono);
    const QString classe = QString::fromLatin1(c->metaObject()->className());
    // A component freed earlier makes the count repeat a name still in use.
    for (int n = Dono ? Dono->ComponentCount() : 1;; ++n) {
        const QString nome = classe + QString::number(n);
        if (!Dono || !Dono->FindComponent(nome)) {
            c->SetName(nome);
            break;
        }
    }
    c->SetDataField(Campo);
    c->SetDataSource(Fonte);
    if (layout) {
        // A group belonging to another layout control is not used; the item then goes to the root
        // of this one.
        TdxLayoutGroup* grupo = Grupo && Grupo->Container() == layout ? Grupo : layout->Root();
        grupo->CreateItem(QString(), c)->Move(grupo, Indice);
    } else {
        c->move(Esquerda, Topo);
    }
    // Comes after naming, binding and placing, so the control finishes loading with all of them in
    // place.
    c->Loaded();
    return c;
}

void StrToImageFitMode(const QString& Nome, QVariant& Modo)
{
    // The position in this array is the stored value, so reordering it changes what Modo receives.
    // Names are matched with their exact case.
    static const char* const nomes[] = {"ifmNormal", "ifmStretch", "ifmProportionalStretch", "ifmFit", "ifmFill"};
    for (int i = 0; i < 5; ++i)
        if (Nome == QLatin1String(nomes[i])) {
            Modo = i;
            return;
        }
}

bool OrcamentistaTecnico(TQORConnection* Connection)
{
    auto* o = Connection ? dynamic_cast<QObject*>(Connection->Owner()) : nullptr;
    if (!o)
        return false;
    // Looked up by signature at run time, so this library needs no knowledge of the host's class.
    // The method must be visible to Qt's meta-object system, as a slot or an invokable method.
    const int i = o->metaObject()->indexOfMethod("VerificaSeOrcamentistaTecnico()");
    // A method with another return type could not fill the bool below, so it counts as absent.
    if (i < 0 || o->metaObject()->method(i).returnType() != QMetaType::Bool)
        return false;
    bool resposta = false;
    // A direct call runs the method before invoke returns, so the answer is ready. If the call
    // fails, resposta keeps its false.
    o->metaObject()->method(i).invoke(o, Qt::DirectConnection, Q_RETURN_ARG(bool, resposta));
    return resposta;
}

const QStringList& TabelasOrcamento()
{
    static const QStringList tabelas = {QStringLiteral("TORCAMENTO"), QStringLiteral("TORCAMENTO_ITENS"),
                                        QStringLiteral("TORCAMENTO_ITENS_COMISSAO")};
    return tabelas;
}

bool CampoCustoOrcamento(TQORConnection* Connection, const QString& Tabela, const QString& Campo)
{
    if (!Connection || !TabelasOrcamento().contains(Tabela, Qt::CaseInsensitive))
        return false;
    int indiceTabela = -1;
    // Gives the field's position within its table and sets indiceTabela to the table's own
    // position; both index XTabelasSistema below.
    const int pos = Connection->PosCampo(Tabela.toUpper(), Campo, indiceTabela);
    if (pos <= 0 || indiceTabela < 0)
        return false; // not in the dictionary, or its first field
    const TSatrib& a = XTabelasSistema[static_cast<size_t>(indiceTabela)].Campos[static_cast<size_t>(pos)];
    // The two percentage fields are named one by one because their type alone would not mark them
    // as costs.
    return a.Tipo == QLatin1String("ftCurrency") || Campo.compare(QLatin1String("PERCENTUAL_COMISSAO"), Qt::CaseInsensitive) == 0 ||
           Campo.compare(QLatin1String("MARGEM_LUCRO"), Qt::CaseInsensitive) == 0;
}

void AjustaColunasGridPesquisa(TGridView* Visao, TQORConnection* Connection, bool ComPrefixo)
{
    // Checked before the view, so a connection without an owner raises even when there is no grid
    // to adjust.
    if (!Connection || !Connection->Owner())
        throw Exception(QStringLiteral("Owner do connection não atribuído!"));
    if (!Visao || !OrcamentistaTecnico(Connection))
        return;
    for (const QString& tabela : TabelasOrcamento()) {
        // Runs backwards because deleting a column shifts the later ones down; going forwards
        // would skip the column after each deletion.
        for (int i = Visao->ColumnCount() - 1; i >= 0; --i) {
            TGridColumn* coluna = Visao->Columns(i);
            QString campo = coluna->Name();
            // With prefixes, "TORCAMENTO__VALOR" becomes "VALOR" for TORCAMENTO.
            // "TORCAMENTO_ITENS__VALOR" does not contain "TORCAMENTO__", so it stays whole until
            // its own table's turn. Without prefixes the bare field name is tested against all
            // three tables.
            campo.remove(ComPrefixo ? tabela + QStringLiteral("__") : QStringLiteral("TBGridPesq"));
            if (CampoCustoOrcamento(Connection, tabela, campo))
                Visao->Model()->DeleteColumn(coluna);
        }
    }
}

QString LimpaFormatacaoRichEdit(TDataSource* Fonte, const QString& Campo)
{
    if (!Fonte || !Fonte->DataSet())
        return QString();
    TField* f = Fonte->DataSet()->FindField(Campo);
    if (!f || f->IsNull())
        return QString();
    return RTFParaTexto(f->AsString());
}

// Deliberately accepts both arguments and does nothing, so callers can link against it.
void CadastroPadrao(const QString&, const QString&) {}

void ExecutaScript(const QString&, const QString&, const QString&)
{
    MsgInfo(QStringLiteral("Nao executa script em utlitario"));
}
