// The record view dialog.
#include "Framework/controls/classic/ZEQRecordView.h"

#include "Framework/controls/skins/MostraErros.h"
#include "Framework/controls/classic/TBCheckBox.h"
#include "Framework/controls/classic/TBData.h"
#include "Framework/controls/classic/TBEdit.h"
#include "Framework/controls/classic/TBNavigator.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "platform/ui/binding/DBText.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Each branch builds one editor with pai as parent, so Qt deletes it with the form's body. A type
// without a case of its own, such as a number or a string, gets the plain TTBEdit.
QWidget* EditorDoCampo(TField* f, TDataSource* fonte, QWidget* pai)
{
    // Being generic, the lambda hands back the concrete editor type, which is what lets the
    // ftDateTime branch go on to call SetProp_DataEHora.
    auto liga = [&](auto* e) {
        e->SetDataSource(fonte);
        e->SetDataField(f->FieldName());
        return e;
    };
    switch (f->DataType()) {
    case ftBoolean: return liga(new TTBCheckBox(pai));
    case ftDate: return liga(new TTBData(pai));
    case ftDateTime: {
        auto* d = liga(new TTBData(pai));
        d->SetProp_DataEHora(true);
        return d;
    }
    case ftMemo: return liga(new TDBMemo(pai));
    default: return liga(new TTBEdit(pai));
    }
}

} // namespace

// The dialog works on the data source's live record, not on a copy: the editors and the navigator
// share source_, and the two buttons end in Conclui. The handlers capture this, so the record view
// must outlive the dialog.
std::unique_ptr<QDialog> TZEQRecordView::CriaDialogo() const
{
    auto dialogo = std::make_unique<QDialog>();
    dialogo->setWindowTitle(caption_);
    auto* v = new QVBoxLayout(dialogo.get());
    auto* nav = new TTBNavigator(dialogo.get());
    nav->setObjectName(QStringLiteral("Navegador"));
    // Every button is hidden first and the wanted ones shown after, so the result does not depend
    // on which ones the navigator shows by default.
    for (int i = 0; i < NavigateBtnCount; ++i)
        nav->SetButtonVisible(static_cast<TNavigateBtn>(i), false);
    for (TNavigateBtn b : {TNavigateBtn::nbPrior, TNavigateBtn::nbNext, TNavigateBtn::nbInsert, TNavigateBtn::nbDelete, TNavigateBtn::nbEdit, TNavigateBtn::nbPost, TNavigateBtn::nbCancel, TNavigateBtn::nbLocate})
        nav->SetButtonVisible(b, true);
    nav->SetDataSource(source_);
    // The locate dialog takes the navigator's window as parent and lives only for this call.
    // ExecucaoModal is read at the click, so a hook set after the dialog was built still counts.
    nav->OnLocate = [this](TTBNavigator* sender) {
        auto localiza = CriaDialogoLocaliza(sender->window());
        if (ExecucaoModal)
            ExecucaoModal(*localiza);
        else
            localiza->exec();
    };
    v->addWidget(nav);
    auto* rolagem = new QScrollArea(dialogo.get());
    rolagem->setWidgetResizable(true);
    auto* corpo = new QWidget;
    auto* form = new QFormLayout(corpo);
    // Without a source or a dataset the form stays empty, but the navigator and the buttons are
    // still there.
    TDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (ds)
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField* f = ds->Fields(i);
            if (f->Visible())
                form->addRow(f->DisplayLabel(), EditorDoCampo(f, source_, corpo));
        }
    // The body was created without a parent, and the scroll area takes ownership of it here, once
    // its layout is filled.
    rolagem->setWidget(corpo);
    v->addWidget(rolagem, 1);
    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialogo.get());
    // The handlers need a plain pointer because the unique_ptr is moved to the caller on return.
    // The dialog is also the context object of the connections, so they end with it.
    QDialog* d = dialogo.get();
    // A refused post keeps the dialog open on the record.
    QObject::connect(botoes, &QDialogButtonBox::accepted, d, [this, d] { MostraErros([&] { Conclui(*d, true); }); });
    QObject::connect(botoes, &QDialogButtonBox::rejected, d, [this, d] { MostraErros([&] { Conclui(*d, false); }); });
    v->addWidget(botoes);
    return dialogo;
}

TTBNavigator* NavegadorDoDialogo(QDialog& dialogo)
{
    return dialogo.findChild<TTBNavigator*>(QStringLiteral("Navegador"));
}

// Only a dataset in dsEdit or dsInsert has something to post or cancel; in any other state the
// dialog just closes. done() comes last, so an exception from Post or Cancel skips it and the
// dialog remains open.
bool TZEQRecordView::Conclui(QDialog& dialogo, bool confirmado) const
{
    TDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (ds && (ds->State() == dsEdit || ds->State() == dsInsert)) {
        if (confirmado)
            ds->Post();
        else
            ds->Cancel();
    }
    dialogo.done(confirmado ? QDialog::Accepted : QDialog::Rejected);
    return confirmado;
}

bool TZEQRecordView::Execute()
{
    auto dialogo = CriaDialogo();
    return (ExecucaoModal ? ExecucaoModal(*dialogo) : dialogo->exec()) == QDialog::Accepted;
}

// Each entry of the combo shows the field's label and carries the field name as its data, which is
// what Localiza searches by. Hidden fields and blobs are not offered.
std::unique_ptr<QDialog> TZEQRecordView::CriaDialogoLocaliza(QWidget* pai) const
{
    auto dialogo = std::make_unique<QDialog>(pai);
    dialogo->setWindowTitle(QStringLiteral("Localizar"));
    auto* form = new QFormLayout(dialogo.get());
    auto* campo = new QComboBox(dialogo.get());
    campo->setObjectName(QStringLiteral("CampoLocaliza"));
    TDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (ds)
        for (int i = 0; i < ds->FieldCount(); ++i) {
            const TField* f = ds->Fields(i);
            if (f->Visible() && !f->IsBlob())
                campo->addItem(f->DisplayLabel(), f->FieldName());
        }
    auto* valor = new QLineEdit(dialogo.get());
    valor->setObjectName(QStringLiteral("ValorLocaliza"));
    form->addRow(QStringLiteral("Campo"), campo);
    form->addRow(QStringLiteral("Valor"), valor);
    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialogo.get());
    QDialog* d = dialogo.get();
    // OK closes the dialog only when Localiza found a record; otherwise the user can correct the
    // value and try again.
    QObject::connect(botoes, &QDialogButtonBox::accepted, d, [this, d] {
        MostraErros([&] {
            if (Localiza(*d))
                d->accept();
        });
    });
    QObject::connect(botoes, &QDialogButtonBox::rejected, d, &QDialog::reject);
    form->addRow(botoes);
    return dialogo;
}

QComboBox* CampoDoLocaliza(QDialog& dialogoLocaliza)
{
    return dialogoLocaliza.findChild<QComboBox*>(QStringLiteral("CampoLocaliza"));
}

QLineEdit* ValorDoLocaliza(QDialog& dialogoLocaliza)
{
    return dialogoLocaliza.findChild<QLineEdit*>(QStringLiteral("ValorLocaliza"));
}

// With no dataset, a closed one or no field chosen it gives false without a message. The message
// is kept for a search that ran and found nothing.
bool TZEQRecordView::Localiza(QDialog& dialogoLocaliza) const
{
    TDataSet* ds = source_ ? source_->DataSet() : nullptr;
    QComboBox* campo = CampoDoLocaliza(dialogoLocaliza);
    QLineEdit* valor = ValorDoLocaliza(dialogoLocaliza);
    if (!ds || !ds->Active() || !campo || !valor || campo->currentIndex() < 0)
        return false;
    bool achou = false;
    try {
        achou = ds->Locate(campo->currentData().toString(), Variant(valor->text()), loCaseInsensitive);
    } catch (const Exception&) {
        achou = false; // a value the field cannot hold is in no record
    }
    if (!achou)
        MsgInfo(QString::fromUtf8("Registro não encontrado."));
    return achou;
}
