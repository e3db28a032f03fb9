/*
 * Copies the values of a dataset's current record into a newly appended one, which is left in
 * insert state for the caller to complete or post. Copia decides field by field what is carried
 * over, from the dictionary entry when the dataset has one and from the provider flags otherwise.
 * Values are gathered before the append and written after it, with the bound controls disabled
 * throughout.
 */
#include "Framework/controls/grid/DuplicaRegistro.h"

#include "Framework/data/TB.h"
#include "Framework/data/TBCampos.h"

#include <utility>
#include <vector>

namespace {

// The dictionary entry of a field of a table: by the field's recorded position, else by name.
const TSatrib* AtributoDoCampo(const TSTabela& tabela, const TField* campo)
{
    // The recorded position counts only if it is in range and the entry there has the field's
    // name; otherwise the search by name decides.
    if (const auto* z = dynamic_cast<const TDadosCampoZEQ*>(campo))
        if (z->PosCampo >= 0 && z->PosCampo < static_cast<int>(tabela.Campos.size())
            && tabela.Campos[static_cast<size_t>(z->PosCampo)].Campo.compare(campo->FieldName(), Qt::CaseInsensitive) == 0)
            return &tabela.Campos[static_cast<size_t>(z->PosCampo)];
    for (const TSatrib& a : tabela.Campos)
        if (a.Campo.compare(campo->FieldName(), Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

bool Copia(const TSTabela* dicionario, const TField* campo, const QStringList& ignorados)
{
    if (campo->FieldKind() != fkData)
        return false;
    if (ignorados.contains(campo->FieldName(), Qt::CaseInsensitive))
        return false;
    if (!dicionario)
        return (campo->ProviderFlags() & pfInKey) == 0;
    const TSatrib* a = AtributoDoCampo(*dicionario, campo);
    // A field the dictionary does not list is copied, without consulting its provider flags.
    if (!a)
        return true;
    return a->Tipo.compare(QLatin1String("ftGUID"), Qt::CaseInsensitive) != 0 && !a->BloquearDuplicacao && !a->Chave;
}

// The destructor enables the controls again on every exit, including an exception from Post.
struct TControlesDesligados
{
    TDataSet* d;
    explicit TControlesDesligados(TDataSet* ds) : d(ds) { d->DisableControls(); }
    ~TControlesDesligados() { d->EnableControls(); }
};

} // namespace

void DuplicaRegistro(TDataSet* Tabela, const QStringList& CamposIgnorados)
{
    if (!Tabela)
        return;
    TControlesDesligados desligados(Tabela);
    if (IsEditState(Tabela->State())) {
        // State and position are read first because Post ends the edit state.
        const bool novo = Tabela->State() == dsInsert;
        const int registro = Tabela->RecNo();
        Tabela->Post();
        if (novo || registro <= 0)
            Tabela->Last();
        else
            Tabela->SetRecNo(registro);
    }
    const auto* tb = dynamic_cast<TTB*>(Tabela);
    const TSTabela* dicionario = tb ? tb->TabelaDicionario() : nullptr;
    std::vector<std::pair<TField*, Variant>> valores;
    for (int i = 0; i < Tabela->FieldCount(); ++i) {
        TField* f = Tabela->Fields(i);
        if (Copia(dicionario, f, CamposIgnorados))
            valores.emplace_back(f, f->Value());
    }
    // Append moves to a blank record, so the source values must already be held in valores.
    Tabela->Append();
    for (auto& [f, v] : valores)
        f->SetValue(v);
}
