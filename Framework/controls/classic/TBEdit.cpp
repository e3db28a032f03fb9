// The classic data edit.
#include "Framework/controls/classic/TBEdit.h"

#include "Framework/data/QORConnection.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/dataset/DataSource.h"

// Gives a data edit its look, its colour rules and the settings of its field's dictionary entry.
// EntradaDicionario reaches that entry through the control's dataset and its connection, and
// Ajusta applies it on top of the standard look. The callbacks handed to the colour watcher decide
// on each focus change whether it may recolour the edit.
const TSatrib* EntradaDicionario(const TDBControl& controle, const QString& Tabela)
{
    auto* tb = controle.DataSource() ? dynamic_cast<TTB*>(controle.DataSource()->DataSet()) : nullptr;
    TQORConnection* con = tb ? tb->Connection() : nullptr;
    if (!con)
        return nullptr;
    int indiceTabela = -1;
    const int pos = con->PosCampo(Tabela.isEmpty() ? tb->TabelaSemDB() : Tabela, controle.DataField(), indiceTabela);
    if (pos < 0 || indiceTabela < 0 || indiceTabela >= static_cast<int>(XTabelasSistema.size()))
        return nullptr;
    const auto& campos = XTabelasSistema[static_cast<size_t>(indiceTabela)].Campos;
    return pos < static_cast<int>(campos.size()) ? &campos[static_cast<size_t>(pos)] : nullptr;
}

TTBEdit::TTBEdit(QWidget* parent) : TDBEdit(parent), TTBClassico(this, this)
{
    VisualClassico();
    // Read at every focus change, so a later change of fixaCor_ or ReadOnly counts. A read-only
    // edit gets no entry colours but still gets the exit ones.
    Cores().PermiteEntrada = [this] { return !fixaCor_ && !ReadOnly(); };
    Cores().PermiteSaida = [this] { return !fixaCor_; };
}

void TTBEdit::VisualClassico()
{
    SetBorderSingle(true);
    SetParentCtl3D(true);
    SetParentFont(true);
    SetCtl3D(true);
    Frame().NonFocusBorders = efBottom;
    Frame().NonFocusStyle = efsBox;
    Frame().Enabled = false;
}

void TTBEdit::Ajusta(const QString&)
{
    VisualClassico();
    const TSatrib* a = EntradaDicionario(*this);
    if (!a)
        return;
    // Works one way only: an entry that is not read-only leaves the edit's present state alone.
    if (a->SomenteLeitura) {
        SetReadOnly(true);
        SetTabStop(false);
    }
    if (!a->Mascara.isEmpty() && a->Tipo.toUpper() == QLatin1String("FTSTRING"))
        SetPictureMask(a->Mascara);
    descricao_ = a->Descricao;
}

void TTBEdit::Exit()
{
    // A failed commit ends the exit here, with no recolouring and no OnExit.
    if (!Commit())
        return;
    Cores().Saida();
    if (OnExit)
        OnExit();
}

void TTBEdit::Loaded()
{
    SetCtl3D(true);
    Frame().Enabled = false;
    Frame().FocusBorders = efAll;
    Frame().FocusStyle = efsBox;
    SetBorderSingle(true);
}
