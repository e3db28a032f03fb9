// TTB: properties, opening, master/detail and the small operations.
#include "Framework/data/TB.h"
#include "Framework/data/TBAninhado.h"
#include "Framework/data/TBGravacao.h"

#include "Framework/functions/FuncoesBancoSql.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesTexto.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Action.h"

namespace {

// Hands the provider's resolver the columns under their database names.
class TResolverColunas : public TUpdateResolver
{
public:
    // Not owned; TTB::Resolver() sets it again each time it hands this object out.
    TUpdateResolver* Real = nullptr;
    bool CampoAuto = false; // the dictionary names the column "AUTO" "auto"

    std::vector<TResolveResult> ApplyChanges(const std::vector<TResolveColumn>& columns,
                                             const std::vector<TResolveChange>& changes, int maxErrors,
                                             bool keyOnly) override
    {
        return Real->ApplyChanges(Colunas(columns), changes, maxErrors, keyOnly);
    }
    TFetch FetchCurrent(const std::vector<TResolveColumn>& columns, const TRecord& oldValues,
                        TRecord& current) override
    {
        return Real->FetchCurrent(Colunas(columns), oldValues, current);
    }

private:
    // The list is taken by value, so the renaming happens on a copy and the caller's columns keep
    // their field names. Without CampoAuto nothing is renamed, and a column really called "aut_"
    // keeps its name.
    std::vector<TResolveColumn> Colunas(std::vector<TResolveColumn> c) const
    {
        if (CampoAuto)
            for (TResolveColumn& col : c)
                col.Name = NomeColunaDoCampo(col.Name);
        return c;
    }
};

} // namespace

// Together with NomeColunaDoCampo this makes a round trip that ignores case: column "Auto" becomes
// field "aut_", and field "aut_" goes back to the database as "AUTO". Other names pass through
// unchanged.
QString NomeCampoDaColuna(const QString& Coluna)
{
    return Coluna.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0 ? QStringLiteral("aut_") : Coluna;
}

QString NomeColunaDoCampo(const QString& Campo)
{
    return Campo.compare(QLatin1String("aut_"), Qt::CaseInsensitive) == 0 ? QStringLiteral("AUTO") : Campo;
}

// Keeps the text as given and hands the query the form adjusted to tpBanco_, so the kind of
// database must be set before the text.
void TZEQQueryInternal::SetCommandText(const QString& Texto)
{
    GuardaCommandText(Texto);
    SetSQL(AjustaSelectFrist(tpBanco_, Texto));
}

void TZEQQueryInternal::InternalOpen()
{
    // The base open comes first, because the definitions renamed below are the ones present after
    // it. Later code then finds the column under "aut_".
    TZEQQuery::InternalOpen();
    if (campoAuto_)
        for (int i = 0; i < FieldDefs().Count(); ++i)
            FieldDefs()[i].Name = NomeCampoDaColuna(FieldDefs()[i].Name);
}

// Creates the helpers as components owned by this table, which the destructor frees through
// DestroyComponents(). The provider gets its dataset only in DoBeforeOpen, when the fields have
// not been created yet.
TTB::TTB(TComponent* Owner) : TClientDataSet(Owner), aninhado_(std::make_unique<TAninhadoTB>())
{
    internal_ = new TZEQQueryInternal(this);
    internal_->SetName(QStringLiteral("InternalDataSet"));
    temp_ = new TZEQQueryInternal(this);
    provider_ = new TDataSetProvider(this);
    provider_->SetName(QStringLiteral("XProvider"));
    provider_->SetUpdateMode(upWhereAll);
    TClientDataSet::SetProviderName(QStringLiteral("InternalProvider"));
    fonteMudanca_ = new TDS(this);
    fonteMudanca_->SetDataSet(this);
    fonteMudanca_->OnDataChange = [this](TDataSource*, TField* f) {
        // A null field means that the record as a whole changed; edits to a single field do not
        // reload the details.
        if (!f)
            AtualizaDetalhes();
    };
    lookupDefs_ = new TMemTable(this);
    for (const char* n : {"XCamposRetorno", "XWhere", "XRetorno", "xsql", "XCamposPreencher"})
        lookupDefs_->FieldDefs().Add(QString::fromLatin1(n), ftString, 1000);
    lookupDefs_->FieldDefs().Add(QStringLiteral("XLookup_arquivo"), ftString, 100);
    lookupDefs_->CreateDataSet();
    lookupWork1_ = new TMemTable(this);
    lookupWork1_->FieldDefs().Add(QStringLiteral("Nome_Campos"), ftString, 1000);
    lookupWork1_->FieldDefs().Add(QStringLiteral("Campo_Chave"), ftString, 1000);
    lookupWork1_->SetIndexFieldNames(QStringLiteral("Nome_Campos;Campo_Chave"));
    lookupWork1_->CreateDataSet();
    lookupWork2_ = new TMemTable(this);
    // DoBeforeOpen treats a count of one or less as no choice by the caller and turns it into -1,
    // except for a nested table.
    SetPacketRecords(1);
    SetAutoCalcFields(false);
    InstalaReconcile();
}

// The order matters: the table leaves its master and drops its change handler before closing, so
// that closing cannot start a reload of details on an object being destroyed.
TTB::~TTB()
{
    Destroying();
    TClientDataSet::SetMasterSource(nullptr);
    // The master may have been destroyed first, so its token is checked before the raw pointer is
    // used.
    if (TTB* m = mestreVivo_.expired() ? nullptr : mestreRegistrado_)
        m->deRegistraDataSet(this);
    fonteMudanca_->OnDataChange = nullptr;
    DesfazExclusaoPendente();
    try {
        Close();
    } catch (...) {
        // A failing close must not end the process from a destructor.
    }
    // Frees the owned components while members such as aninhado_ and resolverColunas_ still exist;
    // in the base destructor they would already be gone.
    DestroyComponents();
}

// ---- properties ----

TQORConnection* TTB::Connection() const
{
    // The raw pointer is given out only while the connection's token lives, so a destroyed
    // connection reads as null.
    return conexaoViva_.expired() ? nullptr : conexao_;
}

void TTB::SetConnection(TQORConnection* c)
{
    conexao_ = c;
    conexaoViva_ = c ? c->AliveToken() : std::weak_ptr<void>();
    internal_->SetConnection(c);
    temp_->SetConnection(c);
    if (c)
        internal_->SetXTpBanco(c->TipoBanco());
}

// A nested table filters the records it already holds. For other tables the filter is part of the
// SELECT, so it takes effect by running the query again, and only if filtering is on.
void TTB::SetFilter(const QString& v)
{
    if (v == filter_)
        return;
    filter_ = v;
    if (CampoAninhado())
        TDataSet::SetFilter(v); // applied to the records at hand
    else if (Active() && filtered_)
        ReabreSeAberta();
}

// There is no check for an unchanged value here, so each call on an open, non-nested table runs
// its query again.
void TTB::SetFiltered(bool v)
{
    filtered_ = v;
    if (CampoAninhado())
        TDataSet::SetFiltered(v);
    else if (Active())
        ReabreSeAberta();
}

void TTB::ReabreSeAberta()
{
    Close();
    Open();
}

void TTB::SetIndexFieldNames(const QString& v)
{
    indexFieldNames_ = v;
    CriaIndiceCliente();
}

// Turns indexFieldNames_ into a named client index. An empty name removes the current index, and
// table types other than TSSql keep whatever index they have.
void TTB::CriaIndiceCliente()
{
    const QString nome = NomeIndiceCliente(indexFieldNames_);
    if (nome.isEmpty()) {
        TDataSet::SetIndexName(QString());
        return;
    }
    if (TipoSql != TSSql || xIgonarFiltro_)
        return;
    // Definitions are found by name, so going back to an earlier order reuses its index instead of
    // adding a duplicate.
    if (IndexDefs().IndexOf(nome) < 0) {
        QString campos, desc;
        CamposIndiceCliente(indexFieldNames_, campos, desc);
        IndexDefs().Add(nome, campos).DescFields = desc;
    }
    TDataSet::SetIndexName(nome);
}

void TTB::SetMasterSource(TDataSource* Source)
{
    if (Source == MasterSource())
        return;
    // The old master is reached through the link stored at registration, because MasterSource()
    // may point to a different dataset by now.
    if (TTB* m = mestreVivo_.expired() ? nullptr : mestreRegistrado_)
        m->deRegistraDataSet(this);
    TClientDataSet::SetMasterSource(Source);
    // An open table registers at once; a closed one is registered by DoBeforeOpen when it next
    // creates its fields.
    if (Active())
        if (TTB* m = MestreTB())
            m->RegistraDataSet(this);
}

// Null also when the master is some other kind of dataset. Such a master still supplies parameter
// values in MontaSql but keeps no list of details.
TTB* TTB::MestreTB() const
{
    TDataSource* s = MasterSource();
    return s ? dynamic_cast<TTB*>(s->DataSet()) : nullptr;
}

// A blank list means all columns. The fields belong to the old select list, so they are dropped,
// and the table is opened again only if it was open before.
void TTB::SetProp_CamposSlq(const QString& v)
{
    camposSlq_ = v.trimmed().isEmpty() ? QStringLiteral("*") : v.trimmed();
    const bool aberta = Active();
    Close();
    DescartaCampos();
    if (aberta)
        Open();
}

void TTB::DescartaCampos()
{
    // Clearing this flag makes the next DoBeforeOpen repeat the first-open work: binding the
    // provider, registering with the master and creating the dictionary fields. MontaSql may then
    // open the table empty again.
    XCamposCriados = false;
    aninhado_->CamposCriados = false; // the nested fields go with the others
    DestroyFields();
    FieldDefs().Clear();
    internal_->Close();
    internal_->DestroyFields();
    internal_->FieldDefs().Clear();
}

// A component that does not implement IPesquisaDaTabela is stored as null. One that does receives
// the connection this table has at this moment.
void TTB::SetProp_Pesquisa(TComponent* Pesquisa)
{
    auto* p = dynamic_cast<IPesquisaDaTabela*>(Pesquisa);
    pesquisa_ = p ? Pesquisa : nullptr;
    if (p)
        p->SetConnection(Connection());
}

void TTB::SetDataSetFieldZEQCampoDataSet(const QString& v)
{
    // "ITENS" becomes "cst_ITENS", while "cst_ITENS" and an empty name stay as they are. The
    // prefix test is case-sensitive.
    campoDataSetZEQ_ = (v.isEmpty() || v.startsWith(QLatin1String("cst_"))) ? v : QStringLiteral("cst_") + v;
}

void TTB::Notification(TComponent* component, TOperation operation)
{
    TClientDataSet::Notification(component, operation);
    if (operation != opRemove)
        return;
    // These are raw pointers to components owned elsewhere; each must be cleared when its
    // component goes, or it would dangle.
    if (component == prop_TTBPesquisa)
        prop_TTBPesquisa = nullptr;
    if (component == pesquisa_)
        pesquisa_ = nullptr;
    if (component == prop_ConnectionLocal)
        prop_ConnectionLocal = nullptr;
    for (TTB*& t : prop_XTabelaRelacionada)
        if (component == t)
            t = nullptr;
}

// ---- opening ----

const TSTabela* TTB::TabelaDicionario() const
{
    // Uses the position found by the last open, else looks the table up by name. The result points
    // into XTabelasSistema, so it must not be kept across a reload of the dictionary.
    int pos = xPosTabela;
    if (pos < 0 && Connection())
        pos = Connection()->PosTabela(TabelaSemDB());
    if (pos < 0 || pos >= static_cast<int>(XTabelasSistema.size()))
        return nullptr;
    return &XTabelasSistema[static_cast<size_t>(pos)];
}

// Prepares an open in a fixed order: connection, dictionary position, packet size and name, then
// provider and master registration, the statement, and last the fields. The statement depends on
// the connection's kind of database and on the dictionary entry.
void TTB::DoBeforeOpen()
{
    LigaCampoAninhado();
    indexFieldNames_ = Maiusculo(indexFieldNames_);
    CriaIndiceCliente();
    // A table without a connection takes that of its nesting master, and failing that the global
    // XConexao.
    if (!Connection())
        if (TTB* m = MestreAninhado(); m && m->Connection())
            SetConnection(m->Connection());
    if (!Connection() && XConexao)
        SetConnection(XConexao);
    // ultimaTabela_ was stored at the last close; if the table name has changed since, the lookup
    // work rows of the old table are emptied.
    if (!ultimaTabela_.isEmpty() && ultimaTabela_ != tableName_)
        Refresh();
    xPosTabela = Connection() ? Connection()->PosTabela(TabelaSemDB()) : -1;
    // A count above one is the caller's choice of packets (the search's); the single-record
    // opens (one) read whole, as they always have.
    if (CampoAninhado())
        SetPacketRecords(1);
    else if (PacketRecords() <= 1)
        SetPacketRecords(-1);
    // RegistraDataSet ignores details without a name, so one is made up. CLIENTE at 14:05:09.123
    // gives "TBCLIENTE140509123" followed by a random number.
    if (Name().isEmpty())
        SetName(QStringLiteral("TB") + TabelaSemDB() + FormatDateTime(QStringLiteral("hhnnsszzz"), Now()) +
                QString::number(RandomRange(1, 100000)));
    if (!XCamposCriados) {
        provider_->SetDataSet(internal_);
        if (!Connection())
            throw Exception(QStringLiteral("Connection não definido para ") + Name());
        internal_->SetXTpBanco(Connection()->TipoBanco());
        SetProvider(provider_);
        if (TTB* m = MestreTB())
            m->RegistraDataSet(this);
        if (TTB* m = MestreAninhado()) {
            m->RegistraDataSet(this);
            provider_->SetTableName(TabelaSemDB()); // its changes go to the child table
        }
    }
    try {
        if (!CampoAninhado()) // its records come from the master
            MontaSql(true);
    } catch (...) {
        // The extra condition is meant for one open only and must not narrow the next one after a
        // failure.
        FFiltro3.clear();
        throw;
    }
    // "CLIENTE.ADT" loses its last three letters and becomes "CLIENTE.DB". This happens after the
    // statement was built, so the new name counts from here on.
    if (tableName_.toUpper().contains(QLatin1String(".ADT")))
        tableName_ = tableName_.left(tableName_.size() - 3) + QStringLiteral("DB");
    if (!ignoraDoBeforeOpen_ && !fontePropria_) {
        fontePropria_ = new TDS(this);
        fontePropria_->SetDataSet(this);
    }
    // Runs once per set of fields and only for a table in the dictionary. The lists are emptied
    // first, so that rebuilding after DescartaCampos does not double their entries.
    if (!tableName_.trimmed().isEmpty() && !ignoraDoBeforeOpen_ && xPosTabela >= 0 && !XCamposCriados) {
        campos_.clear();
        camposLog_.clear();
        camposVisiveis_.clear();
        CriaCamposDicionario();
    }
    CriaCamposAninhados();
    TClientDataSet::DoBeforeOpen();
    // Set only after the steps above succeeded; if one of them raises, the next open does the
    // first-open work again.
    XCamposCriados = true;
    FFiltro3.clear();
}

// Reads the names of the key columns from satrib, in sequence order. MontaSql uses them to build a
// condition that opens the table without rows.
QStringList TTB::ChavesDoDicionario()
{
    static const QString sql = QStringLiteral(
        " select DISTINCT ARQUIVO, SEQUENCIA, NOME, TIPO, TAMANHO, CHAVE_DE_PESQUISA,MASCARA,DISCRIMINACAO,"
        "VALOR_PADRAO, SOMENTE_LEITURA,  VISIVEL, PREENCHIMENTO_OBRIGATORIO,INCREMENTO, LOOKUP_ARQUIVO, "
        "LOOKUP_CP_PESQUISA,LOOKUP_INDICE, LOOKUP_CP_CHAVE, LOOKUP_CP_RETORNO,  LOG,CALCULO  from satrib where "
        "chave_de_pesquisa = :chave and arquivo = :arquivo order by sequencia");
    const TSqlResult r = Consulta(Connection(), sql,
                                  {{QStringLiteral("chave"), Variant(1), ftInteger},
                                   {QStringLiteral("arquivo"), Variant(TabelaSemDB().toUpper()), ftString}});
    int coluna = -1;
    // The column is located by name without regard to case; if it is not found, the list comes
    // back empty.
    for (size_t i = 0; i < r.Columns.size(); ++i)
        if (r.Columns[i].Name.compare(QLatin1String("NOME"), Qt::CaseInsensitive) == 0)
            coluna = static_cast<int>(i);
    QStringList chaves;
    if (coluna >= 0)
        for (const auto& linha : r.Rows)
            chaves.append(linha[static_cast<size_t>(coluna)].AsString().trimmed());
    return chaves;
}

// Builds the statement and its parameters without opening, and without the rule that makes a first
// open empty.
void TTB::Prepare()
{
    MontaSql(false);
}

void TTB::MontaSql(bool PrimeiraAbertura)
{
    // Here the caller supplies the command text, so the provider is only told to accept it and no
    // statement is built.
    if (ignoraQueryOnBeforeOpen_) {
        provider_->SetOptions(provider_->Options() | poAllowCommandText);
        return;
    }
    bool filtrada = filtered_;
    if (PrimeiraAbertura) {
        // A first open is kept empty when no filter is in force, the property asks for it and the
        // table is not a configuration table. With a filter on, the first open reads rows.
        const bool vazia = (!XCamposCriados && (filter_.isEmpty() || !filtered_) && prop_TabelaVaziaPrimeiraExecucao &&
                            !TabelaDeConfiguracao(TabelaSemDB())) ||
                           PacketRecords() == 0;
        if (vazia) {
            // A condition already present, such as the "1=2" from TabelaVazia, is kept.
            if (FFiltro3.isEmpty() && TipoSql != TSUpdate)
                FFiltro3 = CondicaoChavesNulas(ChavesDoDicionario());
            // Tells the builder that the select is filtered even when filtered_ is off; in that
            // case e.Filter stays empty, so the caller's inactive filter text is not applied.
            filtrada = true;
            emTabelaVazia_ = true;
        }
    }
    TEntradaSqlTabela e;
    e.TableName = tableName_;
    e.TipoSql = TipoSql;
    e.CamposSlq = camposSlq_;
    e.CamposSQLIgnorados = prop_CamposSQLIgnorados;
    e.Filter = filtered_ ? filter_ : QString();
    e.Filtered = filtrada;
    e.Filtro2 = prop_Filtro2;
    e.Filtro3 = FFiltro3;
    e.TemMestre = MasterSource() != nullptr;
    e.MasterFields = MasterFields();
    e.IndexFieldNames = indexFieldNames_;
    e.AgruparEmpresa = prop_AgruparEmpresa;
    e.EmpresaAgrupar = empresas_;
    const TSaidaSqlTabela s = MontaSqlTabela(e, TabelaDicionario());
    // The builder may return a different first company value, which is kept for the next build.
    empresas_[0] = s.EmpresaAgrupar1;
    nomesSelect_ = s.NomesSelect;
    SetCommandText(QString());
    internal_->Close();
    internal_->SetCommandText(s.Texto);
    // Worked out anew for each build, since the table may have changed; it controls the "aut_"
    // renaming both on opening and in Resolver().
    internal_->SetCampoAuto(false);
    if (const TSTabela* t = TabelaDicionario())
        for (const TSatrib& c : t->Campos)
            if (c.Campo.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
                internal_->SetCampoAuto(true);
    try {
        if (MasterSource()) {
            // Types run parallel to s.ParametrosMestre, one entry per parameter; ftUnknown stands
            // where the dictionary has no such column.
            std::vector<TFieldType> tipos;
            const TSTabela* t = TabelaDicionario();
            for (const QString& p : s.ParametrosMestre) {
                TFieldType tipo = ftUnknown;
                if (t)
                    for (const TSatrib& c : t->Campos)
                        if (c.Campo.compare(p, Qt::CaseInsensitive) == 0)
                            tipo = TipoCampoDoDicionario(c.Tipo, internal_->XTpBanco());
                tipos.push_back(tipo);
            }
            // Master values whose name is not a parameter of the statement are skipped.
            for (const TValorMestre& v : ValoresMestre(MasterFields(), indexFieldNames_, MasterSource()->DataSet(), tipos))
                if (TParam* p = internal_->FindParam(v.Nome)) {
                    p->SetDataType(v.Tipo);
                    p->SetValue(v.Valor);
                }
        }
        if (s.Texto.toUpper().contains(QLatin1String(":DATAAGORA")))
            if (TParam* p = internal_->FindParam(QStringLiteral("DATAAGORA")))
                p->SetAsDateTime(Now());
        if (prop_CarregarTabelasFilhos)
            MontaConsultasFilhas();
    } catch (const Exception& ex) {
        // Adds context to errors from filling parameters or building child queries. Errors from
        // MontaSqlTabela arise before this block and pass unchanged.
        throw Exception(QStringLiteral("Erro ao Montar SQL Table. Erro: ") + ex.Message());
    }
}

void TTB::DoAfterOpen()
{
    TClientDataSet::DoAfterOpen();
    // An empty result also runs the scroll step, so the after-scroll action executes for it too.
    if (IsEmpty())
        DoAfterScroll();
    InstalaReconcile();
}

void TTB::DoBeforeClose()
{
    DesfazExclusaoPendente();
    // The next DoBeforeOpen compares this with the table name to decide whether the lookup work
    // rows are stale.
    ultimaTabela_ = tableName_;
    FechaAninhados();
    GuardaAninhado();
    TClientDataSet::DoBeforeClose();
}

void TTB::DoAfterClose()
{
    TClientDataSet::DoAfterClose();
    // No record counts as shown any more. Otherwise, closing on record 1 and reopening on record 1
    // would look like no movement, and the details would keep their old rows.
    posicaoMudanca_ = -1;
    devolucoes_.clear(); // the deletes left unapplied are gone with the rows
}

void TTB::DoAfterScroll()
{
    // While DisableControlsTB is in force the data source does not report movement, so the details
    // are refreshed directly from here.
    if (controlesDesligados_)
        AtualizaDetalhes();
    TClientDataSet::DoAfterScroll();
    if (TBasicAction* acao = prop_AfterScrollAction())
        acao->Execute();
}

TBasicAction* TTB::prop_AfterScrollAction() const
{
    return afterScrollActionVivo_.expired() ? nullptr : afterScrollAction_;
}

void TTB::SetProp_AfterScrollAction(TBasicAction* v)
{
    afterScrollAction_ = v;
    afterScrollActionVivo_ = v ? v->AliveToken() : std::weak_ptr<void>();
}

void TTB::DataEvent(TDataEvent event, TField* field, int info)
{
    {
        // a delete whose save is under way fails here only between its steps: that save ends
        TRestore falhou([this] { DesfazExclusaoPendente(); });
        TClientDataSet::DataEvent(event, field, info);
        falhou.Keep();
    }
    if (event != deFieldChange || !enableFieldChange_ || !field || !OnFieldChange)
        return;
    const TDataSetState s = State();
    // The event is for changes made while editing, inserting or setting a search key; changes in
    // other states are not reported.
    if (s != dsEdit && s != dsInsert && s != dsSetKey)
        return;
    // A true result ends the handling here, and OnFieldChange is not called for this event.
    if (CampoEmMaiusculas(field))
        return;
    OnFieldChange(this, field);
}

TUpdateResolver* TTB::Resolver()
{
    TUpdateResolver* real = TClientDataSet::Resolver();
    if (!real)
        return nullptr;
    if (!resolverColunas_)
        resolverColunas_ = std::make_unique<TResolverColunas>();
    auto* r = static_cast<TResolverColunas*>(resolverColunas_.get());
    // The wrapper is created once, but the real resolver and the flag are renewed on each call,
    // because the connection or the statement may have changed in between.
    r->Real = real;
    r->CampoAuto = internal_->CampoAuto();
    return resolverColunas_.get();
}

// ---- master and details ----

void TTB::RegistraDataSet(TCustomClientDataSet* Detalhe)
{
    // A detail without a name is not registered, which is why DoBeforeOpen names the table first.
    if (!Detalhe || Detalhe->Name().isEmpty())
        return;
    TTabelaRelaciona* livre = nullptr;
    for (TTabelaRelaciona& d : detalhes_) {
        const bool vazia = !d.Tabela || d.Vivo.expired();
        if (!vazia && d.Tabela == Detalhe)
            return;
        // The first free slot is only noted and the search goes on, because the same detail may
        // already be registered further along.
        if (vazia && !livre)
            livre = &d;
    }
    if (!livre) {
        detalhes_.emplace_back();
        livre = &detalhes_.back();
    }
    *livre = TTabelaRelaciona{Detalhe, Detalhe->AliveToken(), {}, false, false};
    // The back link lets the detail leave this master later, and its token tells the detail
    // whether the master still exists.
    if (auto* tb = dynamic_cast<TTB*>(Detalhe)) {
        tb->mestreRegistrado_ = this;
        tb->mestreVivo_ = AliveToken();
    }
}

void TTB::deRegistraDataSet(TCustomClientDataSet* Detalhe)
{
    // The slot is emptied, not erased, so the other entries keep their places and RegistraDataSet
    // can use it again.
    for (TTabelaRelaciona& d : detalhes_)
        if (d.Tabela == Detalhe)
            d = TTabelaRelaciona{};
    if (auto* tb = dynamic_cast<TTB*>(Detalhe); tb && tb->mestreRegistrado_ == this)
        tb->mestreRegistrado_ = nullptr;
}

// Brings the registered details into line with the current record by closing and reopening each
// one, which runs its query with the new master values.
void TTB::AtualizaDetalhes()
{
    if (IsDestroying() || !Active())
        return;
    const int rec = RecNo();
    // Staying on record 5 while other changes are reported does not query the details again; an
    // insert always passes this test.
    if (rec == posicaoMudanca_ && State() != dsInsert)
        return;
    // Returns without noting the position, so the refresh is still due once following is allowed
    // again. DisableControlsTB is the exception that lets details follow while controls are off.
    if ((desabilitaRelacionamento_ || ControlsDisabled()) && !controlesDesligados_)
        return;
    // Opening or closing a detail can change detalhes_ or destroy another detail, so the loop
    // walks a copy and checks each token before use.
    std::vector<std::pair<TTB*, std::weak_ptr<void>>> alvos;
    for (const TTabelaRelaciona& d : detalhes_)
        if (auto* tb = d.Vivo.expired() ? nullptr : dynamic_cast<TTB*>(d.Tabela))
            alvos.emplace_back(tb, d.Vivo);
    for (auto& [tb, vivo] : alvos) {
        if (vivo.expired() || tb->MasterFields().isEmpty() || !tb->XCamposCriados)
            continue;
        // With no master record there is nothing to match, so the detail is opened empty.
        if (IsEmpty() || (XTabelaVaziaDetalhe && tb->prop_TabelaVaziaPrimeiraExecucao)) {
            tb->TabelaVazia();
        } else {
            tb->Close();
            tb->Open();
        }
        if (tb->IsEmpty())
            tb->DoAfterScroll();
    }
    // Noted only after the details have been handled; if one raises, the next call for this record
    // tries again.
    posicaoMudanca_ = rec;
}

// Gives the master link as a condition with the values written into the text, unlike MontaSql,
// which fills parameters. Empty when there is no link.
QString TTB::CondicaoMestre() const
{
    if (!MasterSource() || MasterFields().isEmpty())
        return {};
    return CondicaoMestreLiteral(MasterFields(), indexFieldNames_, MasterSource()->DataSet());
}

void TTB::TabelaVazia()
{
    // Already open and empty, so no query is needed; only its own details are brought up to date.
    if (Active() && IsEmpty()) {
        AtualizaDetalhes();
        return;
    }
    Close();
    // No row satisfies this condition, so the open yields the columns without records.
    FFiltro3 = QStringLiteral("1=2");
    try {
        Open();
    } catch (...) {
        FFiltro3.clear();
        throw;
    }
    FFiltro3.clear();
    emTabelaVazia_ = true;
    temp_->Close();
}

// ---- small operations ----

QString TTB::NomeCampoCodEmpresa() const
{
    // Tables whose name starts with "U_" carry the prefix on the company column as well; the test
    // is case-sensitive.
    return TabelaSemDB().startsWith(QLatin1String("U_")) ? QStringLiteral("U_COD_EMPRESA")
                                                          : QStringLiteral("COD_EMPRESA");
}

QString TTB::IndicePrimario() const
{
    const TSTabela* t = TabelaDicionario();
    return t ? t->IndicePrimario : QString();
}

// Joins the values of the listed fields, or of the primary index when the list is blank:
// "COD_EMPRESA;CODIGO" on a record with 1 and 25 gives "1;25". A closed table or an unknown field
// gives an empty string, not an exception.
QString TTB::RetornaValoresIndicePrimario(const QString& Indice)
{
    try {
        if (!Active())
            return {};
        const QString lista = Indice.trimmed().isEmpty() ? IndicePrimario() : Indice;
        QStringList valores;
        for (const QString& n : lista.split(u';', Qt::SkipEmptyParts))
            valores.append(FieldByName(n.trimmed())->AsString());
        return valores.join(u';');
    } catch (...) {
        return {};
    }
}

namespace {

// The items of a ";"-list into fixed slots (at most 100; the rest are left out).
int SeparaEm(const QString& lista, QString (&vagas)[100])
{
    int n = 0;
    // Empty items take no slot: "A;;B" fills two. Slots past the returned count keep their earlier
    // contents, so callers must go by the count.
    for (const QString& s : lista.split(u';', Qt::SkipEmptyParts))
        if (n < 100)
            vagas[n++] = s;
    return n;
}

} // namespace

int TTB::SeparaIndices(const QString& Index)
{
    return TotalIndices = SeparaEm(Index, Indices);
}

int TTB::SeparaValores(const QString& index)
{
    return TotalValores = SeparaEm(index, Valores);
}

int TTB::SeparaValorString(const QString& Index, QStringList& Lista)
{
    // Items start at position 1 after an empty entry: "A;B" gives "", "A", "B" and the result 2.
    // TotalIndices is overwritten here although Indices is not filled.
    Lista = QStringList{QString()};
    Lista.append(Index.split(u';', Qt::SkipEmptyParts));
    TotalIndices = static_cast<int>(Lista.size()) - 1;
    return TotalIndices;
}

// Builds a "label: value" text from the fields the dictionary marks as descriptive, skipping empty
// ones. Without a dictionary entry or while closed, at most the table's description is returned.
QString TTB::DescritivoResgistro(bool pComQuebraLinha, bool PComDescricaoDaTabela, bool pComCodEmpresa)
{
    const TSTabela* t = TabelaDicionario();
    QString r = (PComDescricaoDaTabela && t) ? t->Descricao_Tabela : QString();
    if (!t || !Active())
        return r;
    const QString sep = pComQuebraLinha ? QString(QChar(13)) : QStringLiteral(" ");
    auto junta = [&](const QString& parte) {
        r += r.isEmpty() ? parte : sep + parte;
    };
    for (const TSatrib& c : t->Campos) {
        // The dictionary holds column names, so "auto" has to be translated to its field name
        // before the lookup.
        const TField* f = FindField(NomeCampoDaColuna(c.Campo));
        if (!f)
            continue;
        if (pComCodEmpresa && c.Campo.compare(QLatin1String("COD_EMPRESA"), Qt::CaseInsensitive) == 0)
            junta(QStringLiteral("Cód. Empresa: ") + f->AsString());
        if (c.CampoDescritivo && !f->AsString().isEmpty())
            junta(c.Descricao + QStringLiteral(": ") + f->AsString());
    }
    return r;
}

// The flag keeps these calls from nesting: a second call does nothing, and a single
// EnableControlsTB ends the state.
void TTB::DisableControlsTB()
{
    if (controlesDesligados_)
        return;
    controlesDesligados_ = true;
    DisableControls();
}

void TTB::EnableControlsTB()
{
    if (!controlesDesligados_)
        return;
    // Cleared before the controls come back, so notifications raised by EnableControls already
    // follow the normal rules.
    controlesDesligados_ = false;
    EnableControls();
}

// Dropping the fields makes the open rebuild them from the dictionary, which a plain close and
// open would not do.
void TTB::ResetTabela()
{
    if (tableName_.trimmed().isEmpty())
        return;
    Close();
    DescartaCampos();
    Open();
}

void TTB::RefreshTB()
{
    // The key must be read before moving, as it is what finds the record again.
    const QString valores = RetornaValoresIndicePrimario();
    const bool antes = desabilitaRelacionamento_;
    desabilitaRelacionamento_ = true;
    // Puts the earlier setting back on leaving, also when Posiciona raises.
    TRestore volta([&] { desabilitaRelacionamento_ = antes; });
    Posiciona(valores);
}

// Empties the lookup work rows only; the table's own records are neither discarded nor read again.
void TTB::Refresh()
{
    if (lookupWork1_->Active()) {
        lookupWork1_->CancelUpdates();
        lookupWork1_->EmptyDataSet();
    }
}

// Switches update application, calculated fields and the following of details off together, and
// back on together. Switching back runs the scroll step once for the current record.
void TTB::Optimiza(bool Sim)
{
    optimiza_ = Sim;
    aplicaUpdates_ = !Sim;
    ignoraCalcFields_ = Sim;
    desabilitaRelacionamento_ = Sim;
    if (!Sim && Active())
        DoAfterScroll();
}

// ---- statements on a connection ----

TSqlResult TTB::Consulta(TQORConnection* c, const QString& sql, const TSqlParams& p)
{
    if (!c)
        throw Exception(QStringLiteral("Connection não definido para ") + Name());
    // SqlConnection() raises ESqlError when the connection exists but is closed.
    return c->SqlConnection().Query(sql, p);
}

void TTB::ExecutaDireto(TQORConnection* c, const QString& sql)
{
    // Without a connection nothing is run, whereas Consulta raises in that case.
    if (c)
        c->ExecuteDirect(sql);
}
