// TQORcxGrid: the keys of view 0 and of the cell editors, posting from the keyboard, the
// cell editors' set-up and row duplication.
#include "Framework/controls/grid/QORcxGridInterno.h"

#include "Framework/controls/fields/QORControle.h"
#include "Framework/controls/grid/DuplicaRegistro.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"

#include <QAction>
#include <QTreeView>

#include <algorithm>

using qorcxgrid::EmEdicao;

// --- keys ---

void TQORcxGrid::TeclaVisao0(TGridView* View, int& Key, Qt::KeyboardModifiers Mods)
{
    // A key that arrives while another is still being handled, for instance while the export's
    // dialog is open, is dropped.
    if (xProcessandoOnkeyDown_)
        return;
    xProcessandoOnkeyDown_ = true;
    // The destructor clears the flag, so an exception from the screen's handler or from the export
    // cannot leave view 0 deaf to these keys.
    struct TFim
    {
        bool& b;
        ~TFim() { b = false; }
    } fim{xProcessandoOnkeyDown_};
    if (xKeyDown_)
        xKeyDown_(View, Key, Mods);
    // The mask keeps just Ctrl and Shift: both must be down, while a further modifier such as Alt
    // does not prevent the export.
    if (Key == Qt::Key_E && (Mods & (Qt::ControlModifier | Qt::ShiftModifier)) == (Qt::ControlModifier | Qt::ShiftModifier))
        ExportGridData();
}

// Scans the columns to the right of Coluna by index and stops at the first that is visible and
// editable now. With five columns and Coluna at 2 it looks at 3 and 4; for the last column the
// loop does not run and the answer is true.
bool TQORcxGrid::UltimaColunaEditavel(TGridView* View, TGridColumn* Coluna) const
{
    for (int c = Coluna->Index() + 1; c < View->ColumnCount(); ++c) {
        const TGridColumn* depois = View->Columns(c);
        if (depois->Visible() && View->Model()->CanEditNow(depois))
            return false;
    }
    return true;
}

// Looks for a read-only field control bound to the same dataset and, without regard to case, the
// same field. One such control is enough, even if another control shows the field as editable. No
// view, no dataset or a column without a field gives false.
bool TQORcxGrid::SomenteLeituraNaTela(const TGridView* View, const TGridColumn* Coluna) const
{
    const TDataSet* ds = View ? View->DataSet() : nullptr;
    const QString campo = Coluna ? Coluna->FieldName() : QString();
    if (!ds || campo.isEmpty())
        return false;
    auto segura = [&](const TQORControle* c) {
        return c && c->SomenteLeitura() && c->DataSource() && c->DataSource()->DataSet() == ds
               && c->DataField().compare(campo, Qt::CaseInsensitive) == 0;
    };
    // Over the screen that owns the grid (in full screen the grid sits in a form of its
    // own), else over its window.
    const auto* tela = dynamic_cast<const QWidget*>(Owner());
    const auto controles = (tela ? tela : window())->findChildren<TQORControle*>();
    return std::any_of(controles.begin(), controles.end(), segura);
}

// Turns a failed post into Falhou, so the key handlers can decide what comes next. An abort stays
// silent and another Exception is shown here; an exception of neither type passes on to the
// caller.
void TQORcxGrid::PostaSalvandoErro(TDataSet* Ds, bool& Falhou)
{
    Falhou = false;
    try {
        Ds->Post();
    } catch (const EAbort&) {
        Falhou = true;
    } catch (const Exception& e) {
        Falhou = true;
        if (!IsSilentAbort(e))
            MsgErro(e.Message(), QStringLiteral("Erro"));
    }
}

// Handles the keys typed inside an open cell editor. Enter in the last editable cell of a new row,
// or Ctrl+S in any bound cell, stores the value, posts and asks for another insert; Ctrl+D
// duplicates. The value is stored before the post or the copy, otherwise the record would lack
// what was just typed.
void TQORcxGrid::EditKeyDown(int Visao, TGridView* View, TGridColumn* Coluna, QWidget* Editor, int& Key,
                             Qt::KeyboardModifiers Mods)
{
    const TVisao& visao = *visoes_[static_cast<size_t>(Visao)];
    if (visao.Eventos.EditKeyDown)
        visao.Eventos.EditKeyDown(View, Coluna, Editor, Key, Mods);
    // The screen's handler has already run, so it also gets the keys of columns without a field;
    // the grid's own keys need one.
    if (!Coluna || Coluna->FieldName().isEmpty())
        return;
    TDataSet* ds = View->DataSet();
    if (!ds)
        return;
    const bool ctrl = Mods & Qt::ControlModifier;
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && !ctrl) {
        const QModelIndex atual = View->TreeView()->currentIndex();
        const TGridRowKind tipo = View->Model()->RowKind(atual);
        // A row of kind grkInserting counts as new only while the dataset is really in insert
        // state.
        const bool linhaNova = tipo == grkNewItem || (tipo == grkInserting && ds->State() == dsInsert);
        // If columns 3 and 4 are the last and 4 is hidden, Enter in column 3 qualifies. Enter in
        // column 2 does not while 3 is editable, and the key then stays as it was.
        if (linhaNova && UltimaColunaEditavel(View, Coluna)) {
            // Cleared before the value is stored, so Enter counts as used even when the value is
            // refused and the editor stays open.
            Key = 0;
            if (!FechaEditor(View, Editor))
                return;
            bool falhou = false;
            if (EmEdicao(ds->State()))
                PostaSalvandoErro(ds, falhou);
            // Tests the state rather than falhou: a row still in insert after a failed post must
            // not be followed by another insert.
            if (ds->State() == dsBrowse)
                Posta(wmBotaoInsert, Visao);
        }
    } else if (Key == Qt::Key_S && ctrl) {
        Key = 0;
        if (!FechaEditor(View, Editor))
            return;
        bool falhou = false;
        if (EmEdicao(ds->State()))
            PostaSalvandoErro(ds, falhou);
        // A failed post keeps its row: starting another would repeat the error.
        if (!falhou)
            Posta(wmBotaoInsert, Visao);
    } else if (Key == Qt::Key_D && ctrl && funcaoDuplicar_) {
        Key = 0;
        if (!FechaEditor(View, Editor))
            return;
        TAtualizacao atualizacao(this);
        DuplicarRegistro(View);
    }
}

// A null view stands for the active one, and with no active view nothing happens.
void TQORcxGrid::BotaoInsert(TGridView* view)
{
    if (!view)
        view = VisaoAtiva();
    if (view)
        view->Navigator()->Click(nbInsert); // what the Insert key does
}

// Returns false, with the editor left alone, only when Grava is set and the view refuses the
// value. Callers must then stop, since the record does not hold what the cell shows. With Grava
// off the editor closes and its text is not stored here.
bool TQORcxGrid::FechaEditor(TGridView* View, QWidget* Editor, bool Grava)
{
    // The value goes to the record now (when asked); the editor closes without writing it again.
    // A refused value is told in a dialog, and the view may free the editor meanwhile.
    const QPointer<QWidget> vivo(Editor);
    if (Grava && !View->PostEditingData())
        return false;
    // closeEditor is a protected slot of the item view, hence the call by name. NoHint closes the
    // editor without opening one in a neighbouring cell.
    if (vivo)
        QMetaObject::invokeMethod(View->TreeView(), "closeEditor", Qt::DirectConnection, Q_ARG(QWidget*, Editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    return true;
}

// --- cell editors ---

void TQORcxGrid::InitEdit(int Visao, TGridView* View, TGridColumn* Coluna, QWidget* Editor)
{
    const TVisao& visao = *visoes_[static_cast<size_t>(Visao)];
    if (Coluna) {
        const QString campo = Coluna->FieldName();
        // What the screen's field control holds read-only its cell holds too (the insert
        // the editor just began may have changed that).
        bool readOnly = Coluna->Properties().ReadOnly || SomenteLeituraNaTela(View, Coluna);
        if (OnColEnter)
            OnColEnter(View, Coluna, Editor, campo, readOnly);
        if (PropertiesClassName(Coluna).compare(QLatin1String("TcxComboBoxProperties"), Qt::CaseInsensitive) == 0)
            Posta(wmLookupCombo, Visao, 0, Editor);
        // A column without a field gets none of this set-up, only the two event handlers.
        if (!campo.isEmpty()) {
            // The answer is for this cell's editor: the column keeps its own setting.
            if (Editor) {
                // The property is set both ways, so an editor that arrives read-only can become
                // writable again. An editor without the property can only be disabled, which is
                // done just when the cell is read-only.
                if (Editor->metaObject()->indexOfProperty("readOnly") >= 0)
                    Editor->setProperty("readOnly", readOnly);
                else if (readOnly)
                    Editor->setEnabled(false);
                // Takes away the Tab bit alone: StrongFocus, 11, becomes 10, so the editor still
                // takes focus from a click but is no stop in the Tab order.
                Editor->setFocusPolicy(static_cast<Qt::FocusPolicy>(Editor->focusPolicy() & ~Qt::TabFocus));
            }
            const TEditorColuna* e = EditorDaColuna(Coluna);
            if (e && e->AcaoBotao != TEditorColuna::abNenhuma) {
                bool ligado = !readOnly;
                TDataSource* fonte = View->DataSource();
                // In browse state with AutoEdit off nothing would put the record into edit, so the
                // button goes off although the field itself is writable. Without a data source the
                // button follows readOnly alone.
                if (ligado && fonte && fonte->State() == dsBrowse && !fonte->AutoEdit())
                    ligado = false;
                // These buttons belong to the column, so the setting lasts until an editor is next
                // set up there. The editor at hand already exists, and its actions are switched
                // separately below.
                for (TGridEditorButton& b : Coluna->Properties().Buttons)
                    b.Enabled = ligado;
                if (Editor)
                    for (QAction* a : Editor->findChildren<QAction*>())
                        a->setEnabled(ligado);
            }
        }
    }
    // Runs last, so what the screen sets on the editor stands over the grid's set-up.
    if (visao.Eventos.InitEdit)
        visao.Eventos.InitEdit(View, Coluna, Editor);
}

// --- duplication ---

void TQORcxGrid::DuplicarRegistro(TGridView* View)
{
    if (!View)
        View = VisaoAtiva();
    if (!View || !View->DataSet())
        return;
    // Either permission is enough; a view that allows neither editing nor inserting is left
    // unchanged, and neither event is raised.
    if (!View->Model()->Editing() && !View->Model()->Inserting())
        return;
    if (OnAntesDuplicacao)
        OnAntesDuplicacao(this);
    // The navigator's button gets here without closing the editor first, so a value still being
    // typed has to reach the record before it is copied.
    View->PostEditingData();
    DuplicaRegistro(View->DataSet(), xCamposIgnoradosAoDuplicar_);
    if (OnDepoisDuplicacao)
        OnDepoisDuplicacao(this);
}
