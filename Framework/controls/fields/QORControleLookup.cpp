// TQORControle: the lookup list, its validation and the searches of the search and lookup buttons.
#include "Framework/controls/fields/QORControle.h"
#include "Framework/controls/fields/QORControleInterno.h"

#include "Framework/data/ParametrosLookup.h"
#include "Framework/data/TB.h"
#include "Framework/data/ZEQQuery.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/search/Pesquisa.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Restore.h"
#include "platform/ui/binding/DBChoice.h"

using namespace qorcontrole;

// Refills the list each time it is about to drop down: piece 1 of pecasLookup_ is run as the SQL
// and the column named in piece 0 becomes the items. The query is left open on purpose, because
// LookupPropertiesValidate locates the chosen row in it.
void TQORControle::LookupPropertiesInitPopup()
{
    const qint64 inicio = Agora();
    auto* combo = qobject_cast<TDBLookupComboBox*>(campo_.data());
    if (!queryLookup_ || !combo)
        return;
    TDataSet* ds = link_.DataSet();
    // The last opening left the query open, so it is closed before its text changes; the
    // parameters belong to the new text and must be filled before Open.
    queryLookup_->Close();
    queryLookup_->SetCommandText(pecasLookup_.value(1));
    PreencheParametrosLookup(queryLookup_->Params(), ds);
    queryLookup_->Open();
    QStringList itens;
    const QString coluna = pecasLookup_.value(0).trimmed();
    const TField* campo = queryLookup_->FindField(coluna);
    // If the column is not in the result, campo is null, the loop does not run and the combo
    // receives an empty list.
    for (int r = 0; campo && r < queryLookup_->RowCount(); ++r)
        itens.append(queryLookup_->RowValue(r, campo).AsString());
    combo->SetListItems(itens);
    Registra(" LookupPropertiesInitPopup: ", inicio);
}

// DisplayValue comes in as the typed text and goes out as the bound field's own text. In between,
// the matching row's values are copied to the destination fields paired in piece 2.
void TQORControle::LookupPropertiesValidate(QString& DisplayValue)
{
    const qint64 inicio = Agora();
    auto* combo = qobject_cast<TDBLookupComboBox*>(campo_.data());
    TDataSet* ds = link_.DataSet();
    lookupDisplayValue_ = DisplayValue;
    const QString coluna = pecasLookup_.value(0).trimmed();
    const auto pares = ParesPropriedadeControle(pecasLookup_.value(2), QStringLiteral(",;"));
    // Stays false when the query was never opened, so such text is treated as not found.
    bool achou = false;
    if (combo && queryLookup_ && queryLookup_->Active()) {
        // The list match ignores case: the list's own spelling is what is located.
        const int i = combo->findText(DisplayValue, Qt::MatchFixedString);
        if (i >= 0) {
            DisplayValue = combo->itemText(i);
            // Locate also moves the query to the matching row, which is the row the origin fields
            // are read from below.
            achou = queryLookup_->Locate(coluna, Variant(DisplayValue));
        }
    }
    if (!achou)
        DisplayValue.clear();
    // Outside an edit or key-setting state no field is written, and the display simply returns to
    // what the dataset holds.
    const bool editando = ds && (IsEditState(ds->State()) || ds->State() == dsSetKey);
    if (editando) {
        for (const auto& [destino, origem] : pares) {
            TField* d = ds->FindField(destino);
            if (!d)
                continue;
            if (achou && !DisplayValue.trimmed().isEmpty()) {
                const TField* o = queryLookup_->FindField(origem);
                // An equal value is not written again, so picking the same item assigns nothing.
                if (o && !(d->Value() == o->Value()))
                    d->SetValue(o->Value());
            } else {
                // Empty or unmatched text clears every destination found, so no code of an earlier
                // choice stays behind.
                d->Clear();
            }
        }
    }
    const TField* f = ds ? ds->FindField(link_.FieldName()) : nullptr;
    DisplayValue = f && !f->IsNull() ? f->Text() : QString();
    Registra(" LookupPropertiesValidate: ", inicio);
}

// A blank type gives null, and the callers then leave the table without a search object. The
// caller owns the result and must keep it alive while a table holds its raw pointer.
static std::unique_ptr<TPesquisaQOR> PesquisaDoTipo(const QString& tipo)
{
    if (tipo.trimmed().isEmpty())
        return nullptr;
    if (!XConexao)
        throw Exception(QString::fromUtf8("Connection não atribuido em funcoes"));
    if (!XTBEmpresa)
        throw Exception(QString::fromUtf8("XTBEmpresa não atribuido em funcoes"));
    auto p = std::make_unique<TPesquisaQOR>();
    p->SetTipoTelaPesquisa(TEnum<TTTelaPesquisa>::GetEnum(tipo.trimmed()));
    p->SetProp_Connection(XConexao);
    p->SetProp_TBEmpresa(XTBEmpresa);
    return p;
}

// Searches the table in piece 3, filtered by piece 5, and copies the chosen row into the bound
// dataset through the same pairs the validation uses. Piece 4 goes to the search and piece 6 picks
// its screen type.
void TQORControle::PesquisaAdicional()
{
    TDataSet* ds = link_.DataSet();
    TTB tb;
    tb.SetConnection(XConexao);
    tb.SetTableName(pecasLookup_.value(3).trimmed());
    tb.prop_Filtro2 = pecasLookup_.value(5);
    tb.SetFiltered(true);
    tb.SetIndexFieldNames(tb.IndicePrimario());
    tb.prop_TabelaVaziaPrimeiraExecucao = false;
    auto pesquisa = PesquisaDoTipo(pecasLookup_.value(6));
    if (pesquisa)
        tb.SetProp_Pesquisa(pesquisa.get());
    // Declared after pesquisa, so it is destroyed first: the table lets go of the search object
    // before that object is freed, on every way out.
    TRestore solta([&] { tb.SetProp_Pesquisa(nullptr); });
    // The search is modal: the control (and its screen) may be gone when it returns.
    const std::weak_ptr<void> vivo = AliveToken();
    const bool escolheu = tb.Pesquisa(pecasLookup_.value(4).trimmed(), XCodEmpresaAtual);
    // The dataset is compared too, because a control bound elsewhere during the search would
    // receive values meant for the earlier record.
    if (!escolheu || vivo.expired() || link_.DataSet() != ds)
        return;
    for (const auto& [destino, origem] : ParesPropriedadeControle(pecasLookup_.value(2), QStringLiteral(",;"))) {
        TField* d = ds ? ds->FindField(destino) : nullptr;
        const TField* o = tb.FindField(origem);
        if (d && o && !(d->Value() == o->Value()))
            d->SetValue(o->Value());
    }
}

// Takes its setup from the field attribute's pieces: 0 the table, 1 the return pairs, 2 the text
// passed to the search, 3 the screen type, 4 the filter pairs.
void TQORControle::Pesquisa()
{
    TDataSource* fonte = link_.DataSource();
    TDataSet* ds = link_.DataSet();
    if (fonte) {
        // A browsing dataset goes on only if its source has AutoEdit; one already editing or
        // setting a key goes on either way.
        const bool editando = ds && (IsEditState(ds->State()) || ds->State() == dsSetKey);
        if (!fonte->AutoEdit() && !editando)
            return;
        fonte->Edit();
    }
    QString filtro;
    if (OnAntesInicarPesquisa)
        OnAntesInicarPesquisa(this, link_.FieldName(), filtro);
    const TSatrib* a = Atributo();
    // The cast also fails on null, so ds can be used without a test from here on.
    if (!dynamic_cast<TTB*>(ds) || !a)
        return;
    const QStringList pecas = PecasPropriedadeControle(a->PropriedadeControle);
    TTB tb;
    tb.SetConnection(XConexao);
    tb.SetTableName(pecas.value(0).trimmed());
    tb.prop_Filtro2 = FiltroPesquisaCampo(filtro, ParesPropriedadeControle(pecas.value(4), QStringLiteral(";")), ds);
    tb.SetFiltered(true);
    tb.SetIndexFieldNames(tb.IndicePrimario());
    tb.prop_TabelaVaziaPrimeiraExecucao = false;
    auto pesquisa = PesquisaDoTipo(pecas.value(3));
    if (pesquisa)
        tb.SetProp_Pesquisa(pesquisa.get());
    TRestore solta([&] { tb.SetProp_Pesquisa(nullptr); });
    if (pecas.value(2).trimmed().isEmpty())
        return;
    const auto retornos = ParesPropriedadeControle(pecas.value(1), QStringLiteral(";"));
    // The origin columns are requested from the search so that FindField can read them afterwards:
    // origins codigo and nome give "codigo,nome".
    QStringList campos;
    for (const auto& par : retornos)
        campos.append(par.second);
    tb.prop_CamposAdicionaisParaPesquisa = campos.join(u',');
    // The search is modal, and so may be what the handlers show: the control (and its
    // screen) may be gone when they return.
    const std::weak_ptr<void> vivo = AliveToken();
    const bool escolheu = tb.Pesquisa(pecas.value(2).trimmed(), XCodEmpresaAtual);
    if (!escolheu || vivo.expired() || link_.DataSet() != ds)
        return;
    // Checked again because the state may have changed while the search was open.
    if (!IsEditState(ds->State()))
        ds->Edit();
    const QString campo = link_.FieldName();
    for (const auto& [destino, origem] : retornos) {
        const TField* o = tb.FindField(origem);
        TField* d = ds->FindField(destino);
        if (!o || !d)
            continue;
        d->SetValue(o->Value());
        // The handler is copied, like campo above, so that the call does not depend on members of
        // a control it may destroy.
        if (const TDepoisPesquisa depois = OnDepoisPesquisa) {
            depois(this, campo, o->AsString());
            if (vivo.expired())
                return;
        }
    }
}
