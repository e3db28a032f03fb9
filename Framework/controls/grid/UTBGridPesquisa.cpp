// The classic grid's search dialog.
#include "Framework/controls/grid/UTBGridPesquisa.h"

#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/controls/classic/TBComboBox.h"
#include "Framework/controls/classic/TBGrid.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "platform/ui/grid/GridColumn.h"
#include "platform/ui/grid/GridDataModel.h"
#include "platform/ui/grid/GridView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Copies a classic grid's columns into a framework grid inside a dialog and fits their widths
// after the dialog is shown. CarregaDados opens an update on the grid, rebuilds the columns from
// the classic grid's column strings, then has AplicaTipoControle choose editors from its control
// type strings. Showing the dialog posts a private event, whose handler runs AplicaBestFit to
// close the update and measure the text. emAtualizacao_ links the two halves, so a load must be
// followed by a show or a direct AplicaBestFit call before the grid leaves its update.
QEvent::Type TipoMensagem(int id) { return static_cast<QEvent::Type>(QEvent::User + (id - 1024)); }

// Tab- or semicolon-separated parts with their leading blanks dropped; empty parts are
// left out, so the numbering counts only the parts present.
QStringList Partes(const QString& Entrada, QChar Separador)
{
    QStringList partes;
    for (const QString& p : Entrada.split(QString(Separador))) {
        qsizetype i = 0;
        while (i < p.size() && p.at(i).isSpace())
            ++i;
        if (i < p.size())
            partes.append(p.mid(i));
    }
    return partes;
}

// The editor a field's type suggests, with default settings.
void EditorDoTipo(TGridColumn* Coluna)
{
    // Kind and properties are both replaced, so settings left from an earlier editor are dropped.
    // A column without a field gets the text editor, which is why the data source has to be bound
    // before the columns are loaded.
    TGridEditorProperties p;
    TGridColumnKind kind = gkText;
    if (const TField* f = Coluna->Field()) {
        switch (f->DataType()) {
        case ftDate: kind = gkDate; break;
        case ftTime: kind = gkDate; p.DateMode = gdTime; break;
        case ftDateTime:
        case ftTimeStamp: kind = gkDate; p.DateMode = gdDateTime; break;
        case ftBoolean: kind = gkCheck; break;
        case ftMemo:
        case ftWideMemo: kind = gkMemo; break;
        case ftGraphic:
        case ftBlob: kind = gkImage; break;
        default: break;
        }
    }
    Coluna->SetKind(kind);
    Coluna->Properties() = p;
}

// The form a control sits on: the first window found walking up from its parent.
QWidget* FormDe(const QWidget* Controle)
{
    // The walk starts at the parent, so a control that is itself a window is not its own form.
    // Null means no window was found above it.
    for (QWidget* w = Controle->parentWidget(); w; w = w->parentWidget())
        if (w->isWindow())
            return w;
    return nullptr;
}

QWidget* ComponenteDoForm(QWidget* Form, const QString& Nome)
{
    // The component name is tried first. The search by Qt object name covers a form that is no
    // TComponent, and a name that finds no component or one that is not a widget. Form must not be
    // null.
    if (auto* dono = dynamic_cast<TComponent*>(Form))
        if (auto* w = dynamic_cast<QWidget*>(dono->FindComponent(Nome)))
            return w;
    return Form->findChild<QWidget*>(Nome);
}

} // namespace

TFMTBGridPesquisa::TFMTBGridPesquisa(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FMTBGridPesquisa"));
    setWindowTitle(QStringLiteral("Pesquisa de Grade"));

    QORcxGrid1 = new TQORcxGrid(nullptr, this);
    QORcxGrid1->SetName(QStringLiteral("QORcxGrid1"));
    QORcxGrid1->setObjectName(QStringLiteral("QORcxGrid1"));
    QORcxGrid1->SetProp_CarregarMenuVisoesLayout(false);
    QORcxGrid1->SetProp_NavegadorBotoes(nbNavegacao);
    QORcxGrid1->SetProp_CarregarPropriedadeCamposCases(false);
    QORcxGrid1->CriaVisao(tvgTabela);
    TGridView* view = View();
    view->setObjectName(QStringLiteral("QORcxGrid1DBTableView1"));
    view->Model()->SetEditing(false);
    view->Model()->SetInserting(false);
    view->Model()->SetDeleting(false);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* botoes = new QHBoxLayout(Panel1);
    botoes->addStretch();
    Button1 = new QPushButton(QStringLiteral("OK"), Panel1);
    Button2 = new QPushButton(QStringLiteral("Cancelar"), Panel1);
    Button3 = new QPushButton(QStringLiteral("Exportar dados..."), Panel1);
    for (QPushButton* b : {Button1, Button2, Button3}) {
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then click
        // one of them while the user works in the grid.
        b->setAutoDefault(false);
        botoes->addWidget(b);
    }
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, &TFMTBGridPesquisa::Button3Click);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(QORcxGrid1, 1);
    layout->addWidget(Panel1);
    FormCreate();
}

TFMTBGridPesquisa::~TFMTBGridPesquisa() = default;

// Relies on the constructor having created the view with CriaVisao; every other method reaches the
// columns through here.
TGridView* TFMTBGridPesquisa::View() const { return QORcxGrid1->Views(0); }

void TFMTBGridPesquisa::FormCreate()
{
    const QScreen* tela = screen();
    if (!tela)
        return;
    const QRect area = tela->geometry();
    // Works from the full screen area: 1920 x 1080 at the origin gives a dialog of 1840 x 930
    // placed at (39, 74). Using the area's centre keeps it on the right monitor when that screen
    // does not start at zero.
    resize(area.width() - 80, area.height() - 150);
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void TFMTBGridPesquisa::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Posted rather than called, so the fit runs from the event loop after this handler has
    // returned. The id 1025 becomes QEvent::User + 1. Each show posts it again, so widths are
    // refitted every time.
    QCoreApplication::postEvent(this, new QEvent(TipoMensagem(wmAplicaBestFit)));
}

void TFMTBGridPesquisa::customEvent(QEvent* event)
{
    if (event->type() == TipoMensagem(wmAplicaBestFit))
        AplicaBestFit();
    else
        QDialog::customEvent(event);
}

void TFMTBGridPesquisa::CarregaDados(TTBGrid* pGrid)
{
    TGridView* view = View();
    // The flag keeps a second load before the fit from nesting another BeginUpdate, since
    // AplicaBestFit calls EndUpdate just once.
    if (!emAtualizacao_) {
        QORcxGrid1->BeginUpdate();
        emAtualizacao_ = true;
    }
    view->Model()->ClearColumns();
    for (const QString& entrada : pGrid->Selected()) {
        const QStringList partes = Partes(entrada, u'\t');
        if (partes.isEmpty())
            continue;
        // An entry "NOME<tab>30<tab>Nome~Cliente" creates a column on NOME captioned "Nome
        // Cliente". The second part is not read, and with fewer than three parts the caption is
        // left as CreateColumn set it.
        TGridColumn* coluna = view->CreateColumn(partes.at(0));
        if (partes.size() > 2)
            coluna->SetCaption(QString(partes.at(2)).replace(u'~', u' '));
    }
    // Runs after all columns exist, because each control type finds its column by field name and
    // is ignored when there is none.
    for (const QString& entrada : pGrid->ControlType())
        if (!entrada.trimmed().isEmpty())
            AplicaTipoControle(pGrid, entrada);
    if (!QORcxGrid1->SetupFeito())
        QORcxGrid1->Loaded();
}

void TFMTBGridPesquisa::AplicaTipoControle(TTBGrid* pGrid, const QString& Entrada)
{
    const QStringList partes = Partes(Entrada, u';');
    if (partes.size() < 2)
        return;
    TGridColumn* coluna = View()->ColumnByFieldName(partes.at(0));
    if (!coluna)
        return;
    // The field's type sets the starting point, so a control type not handled below, or a combo
    // that cannot be found, still leaves a usable editor.
    EditorDoTipo(coluna);
    const QString& tipo = partes.at(1);
    if (tipo == QLatin1String("CheckBox")) {
        coluna->SetKind(gkCheck);
        coluna->Properties().CheckedValue = Variant(partes.value(2));
        coluna->Properties().UncheckedValue = Variant(partes.value(3));
    } else if (tipo == QLatin1String("CustomEdit") && partes.size() > 2) {
        QWidget* form = FormDe(pGrid);
        auto* combo = form ? dynamic_cast<TTBComboBox*>(ComponenteDoForm(form, partes.at(2))) : nullptr;
        const QStringList itens = combo ? combo->MapList() : QStringList();
        // The first item decides for the whole list: without a tab in it there are no text and
        // value pairs, and the column keeps the editor from its type.
        if (!itens.isEmpty() && itens.first().split(QStringLiteral("\t")).size() >= 2) {
            coluna->SetKind(gkLookupCombo);
            for (const QString& item : itens) {
                const qsizetype tab = item.indexOf(u'\t');
                // "Ativo<tab>A" becomes the text "Ativo" with the value "A". Only the first tab
                // splits, and a later item without one gets an empty string as its value.
                coluna->Properties().Items.push_back(
                    tab < 0 ? TGridComboItem{item, Variant(QString())} : TGridComboItem{item.left(tab), Variant(item.mid(tab + 1))});
            }
        }
    }
    // Properties() is changed in place, so the model is told once the editor is settled.
    coluna->Model()->ColumnChanged(coluna);
}

void TFMTBGridPesquisa::AplicaBestFit()
{
    // Comes before the early return below, so the update is closed even when the tree has no
    // model.
    if (emAtualizacao_) {
        emAtualizacao_ = false;
        QORcxGrid1->EndUpdate();
    }
    TGridView* view = View();
    QTreeView* tree = view->TreeView();
    const QAbstractItemModel* modelo = tree->model();
    if (!modelo)
        return;
    const QFontMetrics celula(tree->font());
    const QFontMetrics cabecalho(tree->header()->font());
    // Counts top-level rows only; rows nested under a group do not affect the widths.
    const int linhas = modelo->rowCount();
    // The same index c addresses the view's column and the model's column, so the two orders have
    // to match. Hidden columns are skipped but still use up their index.
    for (int c = 0; c < view->ColumnCount(); ++c) {
        TGridColumn* coluna = view->Columns(c);
        if (!coluna->Visible())
            continue;
        // A caption 50 pixels wide asks for 74, and a cell text of 90 raises that to 106. Every
        // row is measured, so the cost grows with rows times visible columns.
        int largura = cabecalho.horizontalAdvance(coluna->Caption()) + 24; // room for the sort mark
        for (int r = 0; r < linhas; ++r)
            largura = std::max(largura, celula.horizontalAdvance(modelo->index(r, c).data().toString()) + 16);
        if (coluna->Kind() == gkCheck)
            largura = std::max(largura, 40);
        coluna->SetWidth(largura);
    }
}

void TFMTBGridPesquisa::Button3Click() { QORcxGrid1->ExportGridData(); }
