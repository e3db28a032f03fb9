// The classic rich edit.
#include "Framework/controls/classic/TBRichEdit.h"

#include "Framework/controls/classic/TBEdit.h"
#include "Framework/functions/TabelasSistema.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

bool EditorPadrao(TTBRichEdit* edit)
{
    QDialog dialogo(edit->window());
    dialogo.setWindowTitle(edit->EditorCaption());
    auto* v = new QVBoxLayout(&dialogo);
    auto* texto = new QTextEdit(&dialogo);
    texto->setDocument(edit->document()->clone(texto));
    texto->setReadOnly(edit->isReadOnly());
    v->addWidget(texto);
    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialogo);
    QObject::connect(botoes, &QDialogButtonBox::accepted, &dialogo, &QDialog::accept);
    QObject::connect(botoes, &QDialogButtonBox::rejected, &dialogo, &QDialog::reject);
    v->addWidget(botoes);
    if (dialogo.exec() != QDialog::Accepted)
        return false;
    if (!edit->isReadOnly())
        edit->setHtml(texto->toHtml());
    return true;
}

} // namespace

TTBRichEdit::TTBRichEdit(QWidget* parent) : TDBRichEdit(parent), TTBClassico(this, this), Editor(EditorPadrao)
{
    VisualClassico();
    setFont(QFont(QStringLiteral("Arial"), 8));
    SetParentFont(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TTBRichEdit::VisualClassico()
{
    SetParentCtl3D(false);
    parentFont_ = false;
    SetCtl3D(false);
    Frame().NonFocusBorders = efAll;
    Frame().NonFocusStyle = efsEtched;
    Frame().FocusStyle = efsBox;
    Frame().Enabled = true;
}

void TTBRichEdit::Ajusta(const QString& pTabela)
{
    VisualClassico();
    const TSatrib* a = EntradaDicionario(*this, pTabela);
    if (a && a->SomenteLeitura) {
        SetReadOnly(true);
        SetTabStop(false);
    }
}

bool TTBRichEdit::Execute()
{
    const TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    SetReadOnly(ds && ds->State() == dsBrowse);
    return Editor ? Editor(this) : false;
}
