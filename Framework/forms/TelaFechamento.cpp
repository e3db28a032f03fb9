// The base form's closing: Escape never closes a screen, and closing one with work not saved
// asks first.
#include "Framework/forms/Tela.h"

#include "Framework/controls/fields/QORControle.h"
#include "Framework/controls/skins/MostraErros.h"
#include "Framework/functions/FuncoesMensagens.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/script/Engine.h"
#include "platform/ui/binding/DBControl.h"
#include "platform/ui/grid/GridView.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>

#include <algorithm>

namespace {

const QString kPerguntaFechar =
    QStringLiteral("Existem alterações não gravadas. Deseja fechar a tela e descartá-las?");

// Skips null and anything already gathered, so a table that is both owned by the screen and shown
// by several controls is listed, and later cancelled, once.
void Junta(std::vector<TDataSet*>& tabelas, TDataSet* ds)
{
    if (ds && std::find(tabelas.begin(), tabelas.end(), ds) == tabelas.end())
        tabelas.push_back(ds);
}

// The tables among a component's own, depth first (a data module of the screen holds some).
void JuntaDonos(TComponent* c, std::vector<TDataSet*>& tabelas, std::vector<TComponent*>& vistos)
{
    if (!c || std::find(vistos.begin(), vistos.end(), c) != vistos.end())
        return;
    // Marking the component before going down to its own ends the recursion even if the ownership
    // chain leads back to it.
    vistos.push_back(c);
    if (auto* ds = dynamic_cast<TDataSet*>(c))
        Junta(tabelas, ds);
    else if (auto* fonte = dynamic_cast<TDataSource*>(c))
        Junta(tabelas, fonte->DataSet());
    for (int i = 0; i < c->ComponentCount(); ++i)
        JuntaDonos(c->Components(i), tabelas, vistos);
}

bool Pendente(const TDataSet& ds)
{
    // A record being edited counts for a data set of any class. Posted changes count only for
    // client data sets: one edited row, posted but not applied, leaves the state at browse with a
    // ChangeCount above 0.
    if (IsEditState(ds.State()))
        return true;
    const auto* cliente = dynamic_cast<const TCustomClientDataSet*>(&ds);
    return cliente && cliente->Active() && cliente->ChangeCount() > 0;
}

} // namespace

std::vector<TDataSet*> TTTela::TabelasPendentes() const
{
    std::vector<TDataSet*> tabelas;
    std::vector<TComponent*> vistos;
    for (int i = 0; i < ComponentCount(); ++i)
        JuntaDonos(Components(i), tabelas, vistos);
    // Covers tables the screen shows but does not own. A field control without a data source falls
    // through to the TDBControl test, and Junta takes the null a source without a table gives.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (auto* grade = qobject_cast<TGridView*>(w))
            Junta(tabelas, grade->DataSet());
        else if (auto* campo = qobject_cast<TQORControle*>(w); campo && campo->DataSource())
            Junta(tabelas, campo->DataSource()->DataSet());
        else if (auto* controle = dynamic_cast<TDBControl*>(w); controle && controle->DataSource())
            Junta(tabelas, controle->DataSource()->DataSet());
    }
    // Filtering comes last, once duplicates are gone. The pointers returned are not owned by the
    // caller.
    tabelas.erase(std::remove_if(tabelas.begin(), tabelas.end(), [](TDataSet* ds) { return !Pendente(*ds); }),
                  tabelas.end());
    return tabelas;
}

void TTTela::FechaDescartando()
{
    // The flag lasts for this one close. If FormClose refuses it, the screen stays open and the
    // next attempt asks again.
    semPergunta_ = true;
    close();
    semPergunta_ = false;
}

void TTTela::closeEvent(QCloseEvent* event)
{
    // A hidden screen is not asked about, yet its pending work is still dropped further down.
    if (!semPergunta_ && isVisible() && !TabelasPendentes().empty()) {
        bool descarta = false;
        // Enter out of habit keeps the work.
        MostraErros([&] { descarta = MsgConfirmacaoPadraoNao(kPerguntaFechar); });
        if (!descarta) {
            event->ignore();
            return;
        }
    }
    // Only 0 stops the close. Any other value goes on the same way, so a FormClose that leaves the
    // action alone lets the screen close.
    int action = 1; // caHide
    MostraErros([&] { FormClose(this, action); });
    if (action == 0) { // caNone
        event->ignore();
        return;
    }
    // Nothing is left half-edited behind a closed screen.
    for (TDataSet* ds : TabelasPendentes())
        MostraErros([&] {
            // The list is taken afresh because FormClose may have saved or changed tables. Cancel
            // leaves the open record first, then CancelUpdates drops the posted changes that
            // remain.
            if (IsEditState(ds->State()))
                ds->Cancel();
            if (auto* cliente = dynamic_cast<TCustomClientDataSet*>(ds); cliente && cliente->ChangeCount() > 0)
                cliente->CancelUpdates();
        });
    // QDialog::closeEvent calls the virtual reject() on a visible dialog. Without this flag
    // reject() would turn back to close() and the dialog would never be hidden.
    fechando_ = true;
    QDialog::closeEvent(event);
    fechando_ = false;
}

void TTTela::reject()
{
    if (fechando_)
        QDialog::reject();
    else
        close();
}

void TTTela::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    // FormKeyDown receives the key by reference and consumes it by setting it to 0. Another
    // non-zero value changes nothing below, where the event's own key is used.
    MostraErros([&] { FormKeyDown(this, key, int(event->modifiers())); });
    if (!key)
        return;
    // A screen is closed on purpose only: Escape reaches it when no control wanted it.
    if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Cancel)) {
        // Accepting here keeps the key from QDialog::keyPressEvent, which would call reject() for
        // Escape.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
