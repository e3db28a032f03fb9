// The classic data grid.
#include "Framework/controls/classic/TBGrid.h"

#include "Framework/controls/skins/MostraErros.h"
#include "Framework/controls/grid/UTBGridPesquisa.h"
#include "Framework/data/QORConnection.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/grid/GridColumn.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeView>

namespace {

// Red goes in the lowest byte: Rgb(0, 128, 192) is 0 + 128 * 256 + 192 * 65536 = 12615680.
constexpr TColor Rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

} // namespace

TTBGrid::TTBGrid(QWidget* parent) : TGridView(parent)
{
    SetGoToNextCellOnEnter(true);
    TreeView()->installEventFilter(this);
    // The tree receives the keys and the focus, but Qt delivers mouse events to the viewport, so
    // both need the filter.
    TreeView()->viewport()->installEventFilter(this);
    SetProp_Aparencia(TAAzul);
    // Hint window and row selection: cells are selected one by one until row selection is
    // asked for.
    SetRowSelect(false);
    SetAlwaysShowSelection(false);
    connect(TreeView()->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { AbreEditorAtual(); });
    // The grid sets its column attributes when its columns change and when its data opens:
    // the dictionary's read-only columns follow every time.
    connect(Model(), &TGridDataModel::ColumnsChanged, this, [this] { MostraErros([&] { SetReadOnly(); }); });
    connect(Model(), &TGridDataModel::StateChanged, this, [this] {
        const TDataSet* ds = DataSet();
        const bool ativo = ds && ds->Active();
        // Goes on only when another dataset arrives or the same one opens or closes; other state
        // changes, such as starting an edit, leave the columns alone.
        if (ativo == dadosAbertos_ && ds == dadosLidos_)
            return;
        dadosAbertos_ = ativo;
        dadosLidos_ = ds; // compared only, never followed
        if (ativo)
            MostraErros([&] { SetReadOnly(); });
    });
}

// Switching on reaches the data source at once, and again whenever the tree gains the focus.
// Switching off only stops that and leaves the source's own setting as it is.
void TTBGrid::SetProp_AutoEdit(bool v)
{
    autoEdit_ = v;
    if (v && DataSource())
        DataSource()->SetAutoEdit(true);
}

void TTBGrid::SetProp_Aparencia(int v)
{
    aparencia_ = v;
    color_ = clWhite;
    // Every value other than TAClassico gets the second set of colours.
    if (v == TAClassico) {
        titleColor_ = clBtnFace;
        footerColor_ = clBtnFace;
    } else {
        titleColor_ = Rgb(219, 219, 219);
        footerColor_ = Rgb(0, 128, 192);
    }
    alternateColor_ = XCorJanelaEstilo;
    PintaCores();
}

void TTBGrid::PintaCores()
{
    QPalette p = TreeView()->palette();
    p.setColor(QPalette::Base, ColorToQColor(color_));
    p.setColor(QPalette::AlternateBase, ColorToQColor(alternateColor_));
    TreeView()->setPalette(p);
    TreeView()->setAlternatingRowColors(true);
    QPalette h = TreeView()->header()->palette();
    h.setColor(QPalette::Button, ColorToQColor(titleColor_));
    TreeView()->header()->setPalette(h);
    // Footer colour: the grid layer's footer row sits right under the records.
    if (QWidget* rodape = Rodape()) {
        QPalette r = rodape->palette();
        r.setColor(QPalette::Button, ColorToQColor(footerColor_));
        r.setColor(QPalette::Window, ColorToQColor(footerColor_));
        rodape->setPalette(r);
    }
}

void TTBGrid::SetHint(const QString& hint)
{
    hint_ = hint;
    TreeView()->setToolTip(hint);
}

void TTBGrid::Loaded()
{
    // Read again because the style's colour may have changed since the constructor took it.
    alternateColor_ = XCorJanelaEstilo;
    PintaCores();
    AplicaOpcoesLinha();
    QString h = hint_;
    // Removed before the upper-casing, after which the mixed-case help line would no longer match.
    // This also keeps a second call from adding the line twice.
    h.remove(TextoAjuda());
    h = h.toUpper();
    // The pair goes first, otherwise one Windows line break would become two spaces. A hint
    // "Lista", line break, "de itens" ends as "LISTA DE ITENS", a carriage return and the help
    // line.
    h.replace(QLatin1String("\r\n"), QLatin1String(" "));
    h.replace(u'\r', u' ');
    h.replace(u'\n', u' ');
    h = h.trimmed();
    SetHint(h.isEmpty() ? TextoAjuda() : h + QLatin1Char('\r') + TextoAjuda());
}

// The row and the column are handled independently: a row that does not exist is reported, and the
// column is still focused. On a closed dataset the row is ignored without a message.
void TTBGrid::FocoCelula(const QString& pColuna, int pLinha)
{
    TDataSet* ds = DataSet();
    if (pLinha > 0 && ds && ds->Active()) {
        // With 10 records, 10 is the last row accepted and 11 is reported.
        if (pLinha > ds->RecordCount()) {
            MsgInfo(QStringLiteral("Linha \"%1\" não encontrada.").arg(pLinha));
        } else {
            ds->SetRecNo(pLinha);
        }
    }
    if (pColuna.trimmed().isEmpty())
        return;
    TGridColumn* coluna = ColumnByFieldName(pColuna.trimmed());
    if (!coluna) {
        MsgInfo(QStringLiteral("Coluna \"%1\" não encontrada.").arg(pColuna));
        return;
    }
    TreeView()->setFocus();
    SetFocusedColumn(coluna);
}

int TTBGrid::TotalLinhas() const
{
    const TDataSet* ds = DataSet();
    return ds && ds->Active() ? ds->RecordCount() : 0;
}

// Only ever turns read-only on. Columns of other fields, and those the dictionary lacks, keep the
// setting they had, so the call can be repeated each time the columns change or the data opens.
void TTBGrid::SetReadOnly()
{
    auto* tb = dynamic_cast<TTB*>(DataSet());
    TQORConnection* con = tb ? tb->Connection() : nullptr;
    if (!con)
        return;
    for (int i = 0; i < ColumnCount(); ++i) {
        TGridColumn* c = Columns(i);
        int indiceTabela = -1;
        const int pos = con->PosCampo(tb->TabelaSemDB(), c->FieldName(), indiceTabela);
        if (pos < 0)
            continue;
        const TSatrib& a = XTabelasSistema[static_cast<size_t>(indiceTabela)].Campos[static_cast<size_t>(pos)];
        if (!a.TabelaLookup.trimmed().isEmpty() || a.SomenteLeitura)
            c->SetReadOnly(true);
    }
}

// Runs the search dialog over the grid's own data source, so both share one current record.
// Accepting leaves the dataset where the dialog put it; any other result goes back to the record
// remembered here.
bool TTBGrid::PesquisaGrid()
{
    TDataSource* fonte = DataSource();
    TDataSet* ds = DataSet();
    if (!fonte || !ds)
        return false;
    if (ds->State() != dsBrowse) {
        MsgInfo(QStringLiteral("Não é possivel pesquisar em inserção/edição"));
        return false;
    }
    const TBookmark marca = ds->GetBookmark();
    // The dialog's navigator-only grid switches the shared source's auto edit off.
    const bool autoEdit = fonte->AutoEdit();
    int resultado = QDialog::Rejected;
    {
        TFMTBGridPesquisa form(this);
        form.View()->SetDataSource(fonte);
        form.CarregaDados(this);
        resultado = ExecucaoPesquisaGrid ? ExecucaoPesquisaGrid(form) : form.exec();
        // Detaches the dialog's grid from the shared source before the dialog is destroyed at the
        // end of this block.
        form.View()->SetDataSource(nullptr);
    }
    // Restored after the dialog is gone, so nothing it does on closing can change the setting
    // again, and for both results.
    fonte->SetAutoEdit(autoEdit);
    if (resultado == QDialog::Accepted)
        return true;
    // A dataset closed in the meantime has no record to go back to.
    if (ds->Active()) {
        // Rows refreshed meanwhile may have taken the remembered one away.
        if (ds->BookmarkValid(marca))
            ds->GotoBookmark(marca);
        else
            ds->First();
    }
    return false;
}

void TTBGrid::DoubleClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

bool TTBGrid::eventFilter(QObject* watched, QEvent* event)
{
    bool tratado = false;
    // When the action fails, tratado is not used: the type of the event alone decides whether it
    // goes on.
    if (!MostraErros([&] { tratado = TrataEvento(watched, event); }))
        return event->type() == QEvent::KeyPress; // a key whose action failed is not passed on
    return tratado;
}

// Hints come first, then the export key, then Ctrl+F; each of these ends the handling when it
// takes the event. Whatever is left goes to the base grid.
bool TTBGrid::TrataEvento(QObject* watched, QEvent* event)
{
    if (TrataDica(watched, event))
        return true;
    // Does not return: the base grid also needs to see the focus arrive.
    if (event->type() == QEvent::FocusIn && watched == TreeView() && autoEdit_ && DataSource())
        DataSource()->SetAutoEdit(true);
    if (watched == TreeView() && TrataTeclaExportacao(event))
        return true;
    if (event->type() == QEvent::KeyPress && watched == TreeView()) {
        auto* k = static_cast<QKeyEvent*>(event);
        // The modifiers must be exactly Ctrl, so Ctrl+Shift+F is passed on to the base grid.
        if (k->key() == Qt::Key_F && k->modifiers() == Qt::ControlModifier) {
            PesquisaGrid();
            return true;
        }
    }
    // OnDblClick runs before the base grid handles the same double click, and does not consume it.
    if (event->type() == QEvent::MouseButtonDblClick && watched == TreeView()->viewport())
        DoubleClick();
    return TGridView::eventFilter(watched, event);
}
