// TQORcxGrid: columns configured from the dictionary and their editors, the lookup combos
// and the column search.
#include "Framework/controls/grid/QORcxGridInterno.h"

#include "Framework/controls/skins/MostraErros.h"
#include "Framework/data/TB.h"
#include "Framework/data/ZEQQuery.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/search/Pesquisa.h"
#include "platform/ui/ImageList.h"

#include <QComboBox>

using qorcxgrid::EmEdicao;

namespace {

// Compares names ignoring case and returns the first match. The pointer aims into tabela.Campos,
// so it holds only while that list is left unchanged.
const TSatrib* CampoDaTabela(const TSTabela& tabela, const QString& campo)
{
    for (const TSatrib& a : tabela.Campos)
        if (a.Campo.compare(campo, Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

// Same case-insensitive, first-match search over the system tables. Null means the name is not in
// the dictionary, and callers skip that table.
const TSTabela* TabelaDoDicionario(const QString& nome)
{
    for (const TSTabela& t : XTabelasSistema)
        if (t.NomeTabela.compare(nome, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// The dictionary entry of a framework table, when it knows one.
const TSTabela* DicionarioDe(TDataSet* ds)
{
    // The cast gives null both for a null dataset and for one that is not a TTB. Callers take
    // either as "no dictionary of its own".
    auto* tb = dynamic_cast<TTB*>(ds);
    return tb ? tb->TabelaDicionario() : nullptr;
}

TImageFit AjusteDaImagem(TEditorColuna::TModoImagem Modo)
{
    switch (Modo) {
    case TEditorColuna::ifmNormal: return TImageFit::Normal;
    case TEditorColuna::ifmStretch: return TImageFit::Stretch;
    case TEditorColuna::ifmProportionalStretch: return TImageFit::ProportionalStretch;
    case TEditorColuna::ifmFit: return TImageFit::Fit;
    case TEditorColuna::ifmFill: return TImageFit::Fill;
    }
    // Reached when the value matches none of the listed modes, so an unexpected number still gives
    // a usable fit.
    return TImageFit::Normal;
}

} // namespace

// --- columns from the dictionary ---

QString TQORcxGrid::PropertiesClassName(const TGridColumn* Coluna) const
{
    // Uses find rather than operator[], so asking about a column never adds an entry to colunas_.
    const auto it = colunas_.find(Coluna);
    return it == colunas_.end() ? QString() : it->second.Editor.Classe;
}

const TEditorColuna* TQORcxGrid::EditorDaColuna(const TGridColumn* Coluna) const
{
    const auto it = colunas_.find(Coluna);
    // An entry may exist without an editor: RemoverCampo creates one just to record the visibility
    // mark. An empty class therefore counts as no editor.
    return it == colunas_.end() || it->second.Editor.Classe.isEmpty() ? nullptr : &it->second.Editor;
}

bool TQORcxGrid::VisibleForCustomization(const TGridColumn* Coluna) const
{
    const auto it = colunas_.find(Coluna);
    // A column without an entry counts as visible. RemoverCampo is what turns the mark off.
    return it == colunas_.end() || it->second.VisivelCustomizacao;
}

// Finds the dictionary tables that describe the view, then matches each column to an entry by
// field name. AjusteDaColuna works out the changes from the entry and the column's present state,
// and AplicaAjuste carries them out. Columns without an entry keep their settings.
void TQORcxGrid::CarregarPropriedadeCases(TGridView* pView, bool pForcarDisplay)
{
    if (!pView || IndiceVisao(pView) < 0)
        return;
    // The lock nests, so this also works when CriaCampo already holds one, and the early returns
    // below release it.
    TAtualizacao atualizacao(this);
    std::vector<const TSTabela*> tabelas;
    bool sempreCaption = pForcarDisplay;
    // A framework table with its own entry is the sole source. Otherwise the names in
    // tabelasControleCases_ are looked up, unknown names are dropped, and captions are forced
    // whatever the caller asked.
    if (const TSTabela* propria = DicionarioDe(pView->DataSet())) {
        tabelas.push_back(propria);
    } else {
        for (const QString& nome : TabelasControle(tabelasControleCases_))
            if (const TSTabela* t = TabelaDoDicionario(nome))
                tabelas.push_back(t);
        sempreCaption = true;
    }
    if (tabelas.empty())
        return;
    const TMascarasDecimais mascaras = TMascarasDecimais::DaEmpresa();
    const TGridColumn* focada = pView->FocusedColumn();
    for (int c = 0; c < pView->ColumnCount(); ++c) {
        TGridColumn* col = pView->Columns(c);
        const TSatrib* atributo = nullptr;
        // The first table that has the field wins, so the order of the control tables matters.
        // With A and B listed and CODIGO in both, the entry of A is used.
        for (const TSTabela* t : tabelas)
            if ((atributo = CampoDaTabela(*t, col->FieldName())))
                break;
        if (!atributo || col->FieldName().isEmpty())
            continue;
        // A snapshot of the column before any change. On a second run TemEditor is already true,
        // because AplicaEditor recorded the class the first time.
        TColunaAtual atual;
        const TField* campo = col->Field();
        atual.TipoCampo = campo ? campo->DataType() : ftUnknown;
        atual.Focavel = col->Focusable();
        atual.Focada = col == focada;
        atual.TemEditor = !PropertiesClassName(col).isEmpty();
        atual.DisplayFormatAtual = col->Properties().DisplayFormat;
        const bool abreviado = fCamposDisplayAbreviado_.contains(col->FieldName(), Qt::CaseInsensitive);
        AplicaAjuste(col, AjusteDaColuna(*atributo, atual, abreviado, sempreCaption, mascaras, XIndiceImagemPesquisa,
                                         XListaImagens != nullptr));
    }
}

void TQORcxGrid::AplicaAjuste(TGridColumn* Coluna, const TAjusteColuna& Ajuste)
{
    // Caption, focus and editor are optional, and an absent one leaves the column as it was. The
    // header hint is not optional and is overwritten on every call.
    if (Ajuste.Caption)
        Coluna->SetCaption(*Ajuste.Caption);
    Coluna->SetHeaderHint(Ajuste.HeaderHint);
    if (Ajuste.Focavel)
        Coluna->SetFocusable(*Ajuste.Focavel);
    if (Ajuste.Editor)
        AplicaEditor(Coluna, *Ajuste.Editor);
    Coluna->Model()->ColumnChanged(Coluna);
}

// Records the editor description in colunas_, translates its class name into a column kind and a
// fresh set of properties, then attaches the handlers that kind needs.
void TQORcxGrid::AplicaEditor(TGridColumn* Coluna, const TEditorColuna& e)
{
    colunas_[Coluna].Editor = e;
    TGridEditorProperties p;
    p.ReadOnly = e.ReadOnly;
    p.ImmediatePost = e.PostImediato;
    // The properties object is replaced as a whole further down, so the line limit already on the
    // column has to be carried over here or it would be lost.
    p.MaxLineCount = Coluna->Properties().MaxLineCount;
    // Stays as text when no class below matches and the field has no edit mask.
    TGridColumnKind kind = gkText;
    const QString& c = e.Classe;
    if (c == QLatin1String("TcxCheckBoxProperties")) {
        kind = gkCheck;
        // Without stored values in the dictionary the field's own true and false stay.
        if (!e.ValorMarcado.isEmpty())
            p.CheckedValue = Variant(e.ValorMarcado);
        if (!e.ValorDesmarcado.isEmpty())
            p.UncheckedValue = Variant(e.ValorDesmarcado);
        p.DisplayChecked = e.TextoMarcado;
        p.DisplayUnchecked = e.TextoDesmarcado;
    } else if (c == QLatin1String("TcxComboBoxProperties")) {
        kind = gkLookupCombo; // its items come when the editor opens
        p.IncrementalFiltering = e.FiltroIncremental;
        p.SizeableDropDown = e.DropDownRedimensionavel;
        p.PostPopupValueOnTab = e.PostaValorNoTab;
    } else if (c == QLatin1String("TcxButtonEditProperties") || c == QLatin1String("TcxRichEditProperties")) {
        kind = gkButton;
        TGridEditorButton b;
        // Both classes get a single button, at index 0. Its action, not the class, decides the
        // hint here and what the click does below.
        b.Hint = e.AcaoBotao == TEditorColuna::abPesquisa ? QStringLiteral("Pesquisar") : QStringLiteral("Editar texto");
        if (e.IndiceImagemBotao >= 0 && XListaImagens)
            b.Glyph = XListaImagens->Icon(e.IndiceImagemBotao);
        p.Buttons.push_back(b);
        p.RichText = c == QLatin1String("TcxRichEditProperties");
    } else if (c == QLatin1String("TcxBlobEditProperties")) {
        kind = gkMemo;
        p.ScrollBars = e.BarrasRolagem ? gsbBoth : gsbNone;
    } else if (c == QLatin1String("TcxDateEditProperties")) {
        kind = gkDate;
        p.DateMode = e.ComHora ? gdDateTime : gdDate;
    } else if (c == QLatin1String("TcxTimeEditProperties")) {
        kind = gkDate;
        p.DateMode = gdTime;
    } else if (c == QLatin1String("TcxImageComboBoxProperties")) {
        kind = gkLookupCombo;
        // These items are fixed by the dictionary: the user sees Texto while the cell holds Valor.
        // No query is run for them when the editor opens.
        for (const TSListaLookup& item : e.Itens)
            p.Items.push_back({item.Texto, Variant(item.Valor)});
    } else if (c == QLatin1String("TcxImageProperties")) {
        kind = gkImage;
        p.ImageFit = AjusteDaImagem(e.ModoImagem);
    } else if (c == QLatin1String("TcxCalcEditProperties")) {
        kind = gkCalc;
        p.DisplayFormat = e.DisplayFormat;
    } else if (const TField* f = Coluna->Field(); f && !f->EditMask().isEmpty()) {
        // The field's own mask is a fallback: it is looked at only when none of the classes above
        // matched.
        kind = gkMask;
        p.EditMask = f->EditMask();
    }
    Coluna->SetKind(kind);
    Coluna->Properties() = p;
    // Any other alignment value leaves the column's present alignment alone.
    if (e.Alinhamento == TEditorColuna::alDireita)
        Coluna->SetAlignment(taRightJustify);
    else if (e.Alinhamento == TEditorColuna::alEsquerda)
        Coluna->SetAlignment(taLeftJustify);
    // The action is copied into the handler, so it does not depend on the description e, which may
    // be gone by the time of the click.
    if (e.AcaoBotao != TEditorColuna::abNenhuma)
        Coluna->OnButtonClick = [this, acao = e.AcaoBotao](TGridColumn*, int botao) {
            if (botao != 0)
                return;
            MostraErros([&] {
                if (acao == TEditorColuna::abPesquisa)
                    PesquisaColuna();
                else
                    AbreEditorRTF();
            });
        };
    // Two classes share the lookup kind. Only the one filled from a query needs its value checked
    // and its related fields copied, so the class is tested as well.
    if (kind == gkLookupCombo && c == QLatin1String("TcxComboBoxProperties"))
        Coluna->OnValidate = [this](TGridColumn* col, Variant& valor, QString&, bool&) { ValidaLookup(col, valor); };
}

// Finds or creates the column and binds it to the field. Returns null when pView is not a table
// view. The caller may decline the update lock, for instance when it already holds one around
// several calls.
TGridColumn* TQORcxGrid::CriaCampo(const QString& pNomeCampo, bool pCarregarPropriedades, int pView,
                                   bool pBeginEndUpdate)
{
    TGridView* view = Views(pView);
    if (!view)
        return nullptr;
    std::unique_ptr<TAtualizacao> atualizacao;
    if (pBeginEndUpdate)
        atualizacao = std::make_unique<TAtualizacao>(this);
    // The grid's name is the prefix, so a grid named Grade and the field CODIGO give GradeCODIGO.
    // RemoverCampo builds the same name to find the column again.
    const QString nome = Name() + pNomeCampo;
    TGridColumn* col = view->Model()->FindColumn(nome);
    if (!col)
        col = view->CreateColumn();
    col->SetFieldName(pNomeCampo);
    col->SetName(nome);
    // Must come after SetFieldName, since the dictionary is matched by field name. It goes through
    // all the view's columns, not just this one.
    if (pCarregarPropriedades)
        CarregarPropriedadeCases(view, false);
    return col;
}

void TQORcxGrid::RemoverCampo(const QString& pNomeCampo, int pView)
{
    TGridView* view = Views(pView);
    if (!view)
        return;
    TAtualizacao atualizacao(this);
    if (TGridColumn* col = view->Model()->FindColumn(Name() + pNomeCampo)) {
        // The column is hidden, not destroyed, so it stays in the model and pointers to it remain
        // valid. The mark is kept both in colunas_ and on the column.
        col->SetVisible(false);
        colunas_[col].VisivelCustomizacao = false;
        col->SetVisibleForCustomization(false);
    }
}

// --- lookup combos ---

const TSatrib* TQORcxGrid::CampoDoDicionarioDaVisao(TGridView* View, const QString& Campo) const
{
    const TSTabela* t = View ? DicionarioDe(View->DataSet()) : nullptr;
    return t ? CampoDaTabela(*t, Campo) : nullptr;
}

// Fills the combo of the focused column from the query in its dictionary entry. It also stores the
// column, query and return fields that ValidaLookup later uses to copy values into the record.
void TQORcxGrid::AbreLookup(TGridView* view, QPointer<QWidget> Editor)
{
    auto* combo = qobject_cast<QComboBox*>(Editor.data());
    if (!combo || !view)
        return; // the editor closed before its turn came
    xLookupColuna_ = view->FocusedColumn();
    if (!xLookupColuna_)
        return;
    const TSatrib* atributo = CampoDoDicionarioDaVisao(view, xLookupColuna_->FieldName().toUpper());
    if (!atributo || atributo->PropriedadeControle.trimmed().isEmpty())
        return;
    aComboBox_ = combo;
    combo->clear();
    // One query object is created on first use and reused for every lookup column, so it holds the
    // rows of the last list opened.
    if (!fdQueryLookup_) {
        fdQueryLookup_ = new TZEQQuery(this);
        fdQueryLookup_->SetConnection(XConexao);
    }
    const QStringList pecas = PecasLookup(atributo->PropriedadeControle);
    if (pecas.size() < 3)
        return;
    // The three pieces are the field shown in the list, the query text, and the pairs of fields to
    // copy back.
    xLookupCampoPesquisa_ = pecas[0];
    xLookupQuery_ = pecas[1];
    xLookupCamposRetorno_ = pecas[2];
    fdQueryLookup_->Close();
    fdQueryLookup_->SetCommandText(xLookupQuery_);
    // The parameters come from the view's current record, so they must be filled after the text is
    // set and before the query opens.
    PreencheParametrosLookup(fdQueryLookup_->Params(), view->DataSet());
    fdQueryLookup_->Open();
    QStringList itens;
    TField* lista = fdQueryLookup_->FieldByName(xLookupCampoPesquisa_);
    for (fdQueryLookup_->First(); !fdQueryLookup_->Eof(); fdQueryLookup_->Next())
        itens.append(lista->AsString());
    const QString texto = combo->currentText();
    // Signals are held back so that filling the list is not taken for a choice made by the user.
    combo->blockSignals(true);
    combo->addItems(itens);
    // A text missing from the list gives index -1, meaning no current item. Setting the index also
    // changes an editable combo's text, so that text is put back afterwards.
    combo->setCurrentIndex(combo->findText(texto));
    if (combo->isEditable())
        combo->setEditText(texto);
    combo->blockSignals(false);
}

// Turns the typed text into a record of the lookup query and copies its fields into the view's
// dataset. An empty or unknown text clears those fields instead.
void TQORcxGrid::ValidaLookup(TGridColumn* Coluna, Variant& Valor)
{
    // Only the column whose list was filled last may use its settings.
    if (Coluna != xLookupColuna_ || !fdQueryLookup_ || !fdQueryLookup_->Active())
        return;
    TDataSet* ds = Coluna->Model()->DataSet();
    if (!ds)
        return;
    QString texto = Valor.IsNullOrEmpty() ? QString() : Valor.AsString();
    // The combo may already be destroyed, in which case the guarded pointer is null and Locate
    // alone decides.
    const bool naLista = aComboBox_ ? aComboBox_->findText(texto) >= 0 : true;
    if (!naLista || !fdQueryLookup_->Locate(xLookupCampoPesquisa_, Variant(texto)))
        texto.clear();
    const auto pares = ParesCampos(xLookupCamposRetorno_, QStringLiteral(";,"));
    if (!EmEdicao(ds->State()))
        ds->Edit();
    if (!texto.trimmed().isEmpty()) {
        for (const auto& [destino, origem] : pares) {
            TField* d = ds->FieldByName(destino);
            const Variant v = fdQueryLookup_->FieldByName(origem)->Value();
            // Unchanged fields are not written. The second test catches a null on one side only,
            // even if the comparison calls the two values equal.
            if (CompareValues(d->Value(), v) != 0 || d->IsNull() != v.IsNullOrEmpty())
                d->SetValue(v);
        }
    } else {
        for (const auto& par : pares)
            ds->FieldByName(par.first)->Clear();
    }
    // The copy may have changed this column's own field, so the value is read back from it. If an
    // unknown text cleared the field, Valor becomes null and the typed text is not kept.
    if (TField* f = Coluna->Field())
        Valor = f->IsNull() ? Variant::Null() : Variant(f->AsString());
}

// --- column search ---

bool TQORcxGrid::ExecutaPesquisaTabela(TTB* Tabela, const QString& NomePesquisa, const QString& TelaPesquisa)
{
    // The search screen must be attached before Pesquisa runs. Both globals are checked before the
    // component is created, and the table is its owner.
    if (!TelaPesquisa.trimmed().isEmpty()) {
        if (!XConexao)
            throw Exception(QString::fromUtf8("Connection não atribuido em funcoes"));
        if (!XTBEmpresa)
            throw Exception(QString::fromUtf8("XTBEmpresa não atribuido em funcoes"));
        auto* componente = new TPesquisaQOR(Tabela);
        componente->SetTipoTelaPesquisa(TEnum<TTTelaPesquisa>::GetEnum(TelaPesquisa.trimmed()));
        componente->SetProp_Connection(XConexao);
        componente->SetProp_TBEmpresa(XTBEmpresa);
        Tabela->SetProp_Pesquisa(componente);
    }
    // A search screen without a search name counts as not done, so the caller copies nothing.
    if (NomePesquisa.trimmed().isEmpty())
        return false;
    return Tabela->Pesquisa(NomePesquisa, XCodEmpresaAtual);
}

// Searches the table named in the column's dictionary entry and copies the chosen record's fields
// into the view's dataset. Nothing is written if the search is cancelled or the view changes
// meanwhile.
void TQORcxGrid::PesquisaColuna()
{
    TGridView* view = VisaoAtiva();
    TGridColumn* col = view ? view->FocusedColumn() : nullptr;
    if (!col)
        return;
    const QString campo = col->FieldName();
    QString filtro;
    // The handler can fill filtro, which joins the search filter below. It runs before the
    // dictionary check, so it is called even for a column that has no entry.
    if (OnAntesInicarPesquisa)
        OnAntesInicarPesquisa(col, campo, filtro);
    const TSatrib* atributo = CampoDoDicionarioDaVisao(view, campo);
    TDataSet* ds = view->DataSet();
    if (!atributo || !ds)
        return;
    QStringList pecas = PecasPesquisa(atributo->PropriedadeControle);
    // Pieces up to index 4 are read below, so a short setting is padded. Two pieces, for example,
    // get three empty ones, which give no filter pairs and no search screen.
    while (pecas.size() < 5)
        pecas.append(QString());
    const auto retorno = ParesCampos(pecas[1], QStringLiteral(";"));
    const auto filtros = ParesCampos(pecas[4], QStringLiteral(";"));

    TTB tabela; // the grid's for this search only
    tabela.SetConnection(XConexao);
    tabela.SetTableName(pecas[0].trimmed());
    // Filter values are read from the view's current record through this callback, with a null
    // field passed as empty text.
    tabela.prop_Filtro2 = FiltroPesquisaColuna(filtro, filtros, [ds](const QString& f) {
        TField* campo = ds->FieldByName(f);
        return campo->IsNull() ? QString() : campo->AsString();
    });
    tabela.SetFiltered(true);
    tabela.SetIndexFieldNames(tabela.IndicePrimario());
    tabela.prop_TabelaVaziaPrimeiraExecucao = false;
    // The search is modal: the cell's editor (closed as the focus left it), the view or the
    // whole grid may be gone when it returns.
    const std::weak_ptr<void> vivo = AliveToken();
    const QPointer<TGridView> visao(view);
    if (!ExecutaPesquisaTabela(&tabela, pecas[2].trimmed(), pecas[3]))
        return;
    // The grid's token is tested first because the lines below use its members. ds is only
    // compared, not used, until the view is known to still show it.
    if (vivo.expired() || !visao || visao->DataSet() != ds)
        return;
    // An open editor would write its old text over the values copied below.
    FechaEditor(view, view->ActiveEditor(), false);
    if (!EmEdicao(ds->State()))
        ds->Edit();
    for (const auto& [destino, origem] : retorno) {
        const Variant v = tabela.FieldByName(origem)->Value();
        ds->FieldByName(destino)->SetValue(v);
        // Raised once for each copied pair, not once per search. The name passed is that of the
        // searched column, not of the field just written.
        if (OnDepoisPesquisa)
            OnDepoisPesquisa(col, campo, v.IsNullOrEmpty() ? QString() : v.AsString());
    }
}
