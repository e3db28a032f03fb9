// TTB: the dictionary-driven table every screen, grid and script works on.
#pragma once
#include "Framework/data/DS.h"
#include "Framework/data/PesquisaTabela.h"
#include "Framework/data/QORConnection.h"
#include "Framework/data/TBCampos.h"
#include "Framework/data/TBSql.h"
#include "Framework/data/ZEQQueryInternal.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Provider.h"
#include "platform/dataset/Restore.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TBasicAction;
class TTB;
class TDataSetField;
class TGravacaoTB;
struct TAninhadoTB;

// A detail registered with its master table.
struct TTabelaRelaciona
{
    TCustomClientDataSet* Tabela = nullptr;
    std::weak_ptr<void> Vivo;
    QString XMasterFields;
    bool XAplicaUpdates = false;
    bool XRetido = false; // XAplicaUpdates holds what the master's hold saved
};

using TFieldChangeEvent = std::function<void(TTB* Sender, TField* Field)>;
using TUserButtomEvent = std::function<void(TComponent* Sender, TTB* TabelaLookup)>;
using TDepoisIncremento = std::function<void(TTB* Sender, int Incremento)>;

// A client dataset that builds its own SELECT from its settings and the data dictionary,
// creates its fields from the dictionary at the first open and fetches through an
// internal query and provider of its own. The first open is empty unless it is filtered
// or a configuration table; a detail reopens whenever its master moves.
//
// Designer properties keep their registered names; those beginning with "_" read
// prop_X() and are set with SetProp_X(). Filter, Filtered and IndexFieldNames are the
// table's own (server-side) ones and hide the dataset engine's client-side ones.
class TTB : public TClientDataSet
{
public:
    explicit TTB(TComponent* Owner = nullptr);
    ~TTB() override;

    // --- designer properties ---
    const QString& Filter() const { return filter_; }
    void SetFilter(const QString& v);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool v);
    const QString& IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const QString& v);
    void SetMasterSource(TDataSource* Source);
    QString ProviderName() const { return QStringLiteral("InternalProvider"); }
    bool StoreDefs() const { return storeDefs_; }
    void SetStoreDefs(bool v) { storeDefs_ = v; }
    TDataSetErrorEvent OnEditErrorZEQ; // kept for stored forms; never raised
    TFieldChangeEvent OnFieldChange;
    bool prop_EnableFieldChange() const { return enableFieldChange_; }
    void SetProp_EnableFieldChange(bool v) { enableFieldChange_ = v; }
    // Triggered after every scroll; a freed action is dropped.
    TBasicAction* prop_AfterScrollAction() const;
    void SetProp_AfterScrollAction(TBasicAction* v);
    bool prop_NaoAbrirAutomaticamente() const { return naoAbrirAuto_; }
    void SetProp_NaoAbrirAutomaticamente(bool v) { naoAbrirAuto_ = v; }
    TProviderOptions Options() const { return provider_->Options(); }
    void SetOptions(TProviderOptions v) { provider_->SetOptions(v); }
    const QString& AutoIncremento() const { return autoIncremento_; }
    void SetAutoIncremento(const QString& v) { autoIncremento_ = v; }
    const QStringList& Campos() const { return campos_; }
    const QString& DataBaseName() const { return dataBaseName_; }
    void SetDataBaseName(const QString& v) { dataBaseName_ = v; }
    bool StoreActive() const { return storeActive_; }
    void SetStoreActive(bool v) { storeActive_ = v; }
    bool SyncSqlByRange() const { return syncSqlByRange_; }
    void SetSyncSqlByRange(bool v) { syncSqlByRange_ = v; }
    const QString& TableName() const { return tableName_; }
    void SetTableName(const QString& v) { tableName_ = v.toUpper(); }
    TUserButtomEvent UserButtom1, UserButtom2;
    QString UserCaption1, UserCaption2, Version;
    TDepoisIncremento DepoisIncremento;
    bool prop_AplicaUpdates() const { return aplicaUpdates_; }
    void SetProp_AplicaUpdates(bool v) { aplicaUpdates_ = v; }
    const QString& prop_AutoInc() const { return autoInc_; }
    void SetProp_AutoInc(const QString& v) { autoInc_ = v; }
    QString prop_CamposExcessaoIgnoraLookup;
    const QString& prop_CamposSlq() const { return camposSlq_; }
    void SetProp_CamposSlq(const QString& v);
    QString prop_CamposSQLIgnorados;
    bool prop_DesabilitaRelacionamento() const { return desabilitaRelacionamento_; }
    void SetProp_DesabilitaRelacionamento(bool v) { desabilitaRelacionamento_ = v; }
    QString prop_Filtro2; // takes effect at the next open
    bool prop_IgnoraCalcFields() const { return ignoraCalcFields_; }
    void SetProp_IgnoraCalcFields(bool v) { ignoraCalcFields_ = v; }
    bool prop_IgnoraDoBeforeOpen() const { return ignoraDoBeforeOpen_; }
    void SetProp_IgnoraDoBeforeOpen(bool v) { ignoraDoBeforeOpen_ = v; }
    bool prop_IgnoraQueryOnBeforeOpen() const { return ignoraQueryOnBeforeOpen_; }
    void SetProp_IgnoraQueryOnBeforeOpen(bool v) { ignoraQueryOnBeforeOpen_ = v; }
    bool prop_JustificaExclusao = false;
    bool prop_Log = false;
    QString prop_MODULO, prop_Observacao1, prop_Observacao2;
    TTB* prop_TTBPesquisa = nullptr;
    int prop_usuario = 0;
    bool prop_VerificaSeCamposObrigatorios = true;
    std::array<TTB*, 6> prop_XTabelaRelacionada{}; // _XTabelaRelacionada1 .. 6
    TConnection* prop_ConnectionLocal = nullptr;
    bool prop_RecriaCampos() const { return false; }
    void SetProp_RecriaCampos(bool) {}
    bool prop_AgruparEmpresa = false;
    // _EmpresaAgrupar1 .. _EmpresaAgrupar15 (i from 1).
    int prop_EmpresaAgrupar(int i) const { return empresas_.at(static_cast<size_t>(i - 1)); }
    void SetProp_EmpresaAgrupar(int i, int v) { empresas_.at(static_cast<size_t>(i - 1)) = v; }
    TComponent* prop_Pesquisa() const { return pesquisa_; }
    void SetProp_Pesquisa(TComponent* Pesquisa); // accepts only a general search component
    bool prop_TrazerPesquisaFiltrada = false;
    bool prop_IgnoraEmpresaIncremento = false;
    const QString& prop_CampoAnexo() const { return campoAnexo_; }
    void SetProp_CampoAnexo(const QString& v) { campoAnexo_ = v.trimmed().toUpper(); }
    TQORConnection* Connection() const;
    void SetConnection(TQORConnection* Connection);
    const QStringList& prop_CamposVisiveis() const { return camposVisiveis_; }
    const QStringList& prop_CamposLog() const { return camposLog_; }
    bool prop_FazerLogZEQ = false;
    bool prop_AutoIncrementoRelacionado = false;
    bool prop_IngoraRelacionamentoIncremento = false;
    bool prop_TabelaVaziaPrimeiraExecucao = true;
    QString prop_CamposAdicionaisParaPesquisa;
    bool prop_IgnoraAtualizacaoLookupFisico = false;
    bool prop_CarregarTabelasFilhos = false;
    TDataSet* DataSetFieldZEQ = nullptr;
    const QString& DataSetFieldZEQCampoDataSet() const { return campoDataSetZEQ_; }
    void SetDataSetFieldZEQCampoDataSet(const QString& v);
    // The nested field of DataSetFieldZEQ this table is bound to (nullptr when none).
    TDataSetField* CampoAninhado() const;
    bool ForcarUserButton1 = false, ForcarUserButton2 = false;
    bool prop_Thread = false;
    TTipoSql TipoSql = TSSql;

    // --- public state ---
    TZEQQueryInternal* DataSet() const { return internal_; }
    TZEQQueryInternal* TemporaryQuery() const { return temp_; }
    bool IsPreenchendoLookup() const { return preenchendoLookup_; }
    int xPosTabela = -1;
    bool XCamposCriados = false;
    QString FFiltro3; // only while one statement is built
    bool EmTabelaVazia() const { return emTabelaVazia_; }
    const QStringList& NomesSelect() const { return nomesSelect_; }
    const std::vector<TTabelaRelaciona>& XDataSetRelacionadas() const { return detalhes_; }
    TMemTable* LookupDefinicoes() const { return lookupDefs_; }
    TMemTable* LookupTrabalho(int i) const { return i == 0 ? lookupWork1_ : lookupWork2_; }
    int TotalIndices = 0, TotalValores = 0;
    QString Indices[100], Valores[100];

    // --- operations ---
    QString TabelaSemDB() const { return NomeSemDB(tableName_); }
    QString NomeCampoCodEmpresa() const;
    QString IndicePrimario() const;
    QString RetornaValoresIndicePrimario(const QString& Indice = QString());
    int SeparaIndices(const QString& Index);
    int SeparaValores(const QString& index);
    int SeparaValorString(const QString& Index, QStringList& Lista);
    QString DescritivoResgistro(bool pComQuebraLinha, bool PComDescricaoDaTabela, bool pComCodEmpresa);
    void DisableControlsTB();
    void EnableControlsTB();
    bool IsEnabledControlsTB() const { return !controlesDesligados_; }
    void DisableFieldChange() { enableFieldChange_ = false; }
    void EnableFieldChange() { enableFieldChange_ = true; }
    void RegistraDataSet(TCustomClientDataSet* Detalhe);
    void deRegistraDataSet(TCustomClientDataSet* Detalhe);
    void TabelaVazia();
    void ResetTabela();
    void RefreshTB();
    void Refresh(); // empties the lookup work dataset
    void Optimiza(bool Sim);
    bool RetornarStatusOptimiza() const { return optimiza_; }
    void Prepare();
    // A literal condition selecting this detail's rows of the master's current record.
    QString CondicaoMestre() const;
    // The dictionary entry of the table, nullptr when absent.
    const TSTabela* TabelaDicionario() const;

    // --- schema maintenance ---
    // The column definition of one dictionary field for this table's kind of database.
    QString Campo(const QString& Tipo, int Obrigatorio, const QString& Tamanho, const QString& Padrao,
                  const QString& Calculo) const;
    static QString Campo(TTipoBanco Banco, const QString& Tipo, int Obrigatorio, const QString& Tamanho,
                         const QString& Padrao, const QString& Calculo);
    bool CriaTabela(TQORConnection* Conexcao, const QString& Nome_tabela, bool Backup);
    void ReCriaTabela(TQORConnection* Conexcao, const QString& Nome_tabela);
    bool AtualizaTabela(TQORConnection* Conexcao, const QString& Tabela);
    bool CriaIndicePrimario(TQORConnection* Conexcao, const QString& Tabela, QString& pMsgErro);
    bool ExisteIndicePrimario(TQORConnection* XConnection, const QString& Tabela);
    QString CriaIndiceSecundarios(TQORConnection* Conexcao, const QString& Tabela);
    void ApagaInidices(TQORConnection* Conexcao, const QString& Tabela, bool ApagarIndicePrimario);
    bool verificaIndice(const QString& Tabela, const QString& nomeIndice);
    QString DropIndexInstrucao(const QString& Tabela, const QString& Indice) const;
    QString SQLApagaConstraint(const QString& pTabela, const QString& pCampo);
    QString SQLApagaIndice(const QString& pTabela, const QString& pCampo);
    bool ExisteTabela(TQORConnection* Conexcao, const QString& Tabela);
    void AtualizaBanco(TCustomClientDataSet* TBanco);
    // Where the last create statement is written: "erroCria.sql" in the user's settings folder.
    static QString ArquivoErroCria();
    static void SetPastaErroCria(const QString& Pasta); // tests; empty: the settings folder
    void CriaBackupTabela();

    int ApplyUpdates(int maxErrors) override;

    // --- new records, numbering, saving, change history and field log ---
    enum TTipoMensagem { tmsgInfo, tmsgConfirmacao, tmsgConfirmacao2 };
    // Appends a record, with the data-aware controls off meanwhile unless already off.
    void Novo();
    void Novo(const QString& indice) { (void)indice; Novo(); }
    bool Grava();
    bool Editar(bool MostrarMsg);
    bool Editar() { return Editar(true); }
    // Cancels the edit and drops every pending change of the table.
    bool Cancela();
    // Deletes the current record after the question (and the justification when asked for).
    bool Apaga(const QString& pMsg, TTipoMensagem pTipoMensagem, bool pIgnoraMensagem);
    bool Apaga() { return Apaga(QString(), tmsgConfirmacao, false); }
    // The justification given for the last deletion.
    const QString& JustificativaExclusao() const { return justificativa_; }
    // Next number of AutoIncremento / of _AutoInc: -1 without the field, 0 without a company
    // column. Drawn from TGENERAT in a transaction of its own on an attachment of its own.
    int Incremento() { return IncrementoGenerico(false); }
    int AutoInc() { return IncrementoGenerico(true); }
    int IncrementoGenerico(bool pAutoInc);
    // Brings the main counter up to the highest number of the company.
    void ArrumaIncrementos();
    bool rlock() { return true; }
    // The handler installed as OnReconcileError; a key violation renumbers the record.
    void TrataErroReconcile(TCustomClientDataSet* DataSet, EReconcileError& E, TUpdateKind UpdateKind,
                            TReconcileAction& Action);
    // The designer's reconcile handler, called for refused changes other than key violations.
    TReconcileErrorEvent FReconcileErrorDFM;
    bool XEditandoFilhos() const { return editandoFilhos_; }
    bool XAtualizaLookupFisico = false;
    const QString& FUltimoCodigoGerado() const { return ultimoGuid_; }
    // One row of THISTORICO_ALTERACOES for the current record.
    void RegistraHistoricoAlteracao(const QString& pAlteracao, const QString& pCampoAlterado,
                                    const QString& pInfoAnterior, const QString& pInfoNova, const QString& pObs);
    void ApagaHistoricoAlteracao();
    // One TLOG_ZEQ row listing the watched fields of the current record.
    void GravaLogCampos(const QString& Tabela, const QString& Chaves, const QString& Operacao);

    // --- lookups, integrity, search, positioning and aggregates ---
    // Lets the user pick a record (the table's search component, else the general search
    // screen) and reopens the table on it; true when one was chosen.
    bool Pesquisa(const QString& NomePesquisa, int cod_empresa = 0);
    bool Pesquisa3(const QString& campo, const QString& chave1, const QString& chave2, const QString& indice);
    // Reopens on the record whose primary key has these ";"-separated values; returns "".
    QString Posiciona(const QString& XcamposPesquisa);
    // Reopens with one extra condition; true when rows came back.
    bool PosicionaTB(const QString& Filtro, bool Usar_Filtro2 = false);
    void TB_Proximo(bool Usar_Filtro2 = false, const QString& IndiceAdicional = QString());
    void TB_Anterior(bool Usar_Filtro2 = false, const QString& IndiceAdicional = QString());
    void Ultimo(bool Usar_Filtro2 = false);
    bool PossuiPesquisaAvancada(const QString& pNomeTabela = QString());
    bool PesquisaAvancada(const QString& pNomeVisao = QString());
    bool FRecarregaVisao = false;
    bool XverificaPesquisa = false;
    QString XPathAlias;

    bool Anterior();
    bool Posterior();
    void MarcaRegistro();
    void VaiParaRegistroMarcado();
    // The table's own key search and bookmarks (by primary-key values, so they survive a reopen).
    bool GotoKey();
    TBookmark GetBookmark();
    void GotoBookMark(const TBookmark& xreg);
    // A value that is null, a negative number or an empty text matches any field value.
    bool LocateTB(const QString& pString, const Variant& pVariant);
    bool LocateTB(const QString& pString, const std::vector<Variant>& pVariant);

    // Computed by the database on a work table.
    Variant Maximo(const QString& Campos, const QString& WhereAdicional = QString(), bool IgnoraFiltros = false);
    Variant Minimo(const QString& Campos, const QString& WhereAdicional = QString(), bool IgnoraFiltros = false);
    Variant Soma(const QString& Campos, const QString& WhereAdicional = QString(), bool IgnoraFiltros = false);
    int Contar(const QString& WhereAdicional = QString(), bool IgnoraFiltro = false, bool ignoraFiltro2 = false);
    void Update(const QString& Campos, const QString& WhereAdicional = QString());
    Variant DeleteTB(const QString& WhereAdicional = QString());

    void ApagaArquivos(const QString& Masc);
    bool Procura(const QString& campo);
    double SomaCampo(const QString& Campo);
    // XPathAlias from the user's settings: key "ZEQ", section "RELATORIO", value named
    // after the program (upper case, no extension); its closing separator is dropped.
    void AchaPathAlias();
    // True when "atual.tmp" exists in the folder AchaPathAlias finds.
    bool verificatmp();
    // True when one of this program's top-level windows has that class name and caption
    // (an empty text matches any).
    bool VerificaSeIDEAberto(const QString& Classe, const QString& Janela) const;
    QString PegaSysDir();
    // Kept for callers and scripts; nothing to do for tables that live in a server.
    bool VerificaTabelaExiste() { return false; }
    void CriaArquivo() {}
    void RefreshLinks() {}
    void setxcampos() {}
    void ApagaIndices() {}
    void UserButton1Click(TComponent* Sender, TDataSet* LookupTable) { (void)Sender; (void)LookupTable; }

    // Fills one lookup group (Xtag > 0) or all of them (0).
    void DoOnCalcFields_validate(int Xtag);
    // Brings the stored copies of this record's values in other tables up to date.
    void AtualizaLookupFisicoRegistroPosicionado();
    // The same for one record of another table, given by its key fields and values.
    void AtualizaLookupFisico(const QString& xTableNamePai, const QString& xIndice, const QString& xIndiceValores);
    // True when rows of other tables refer to the current record; XMensagem lists them.
    bool TemRestricaoIntegridade(QString& XMensagem, bool xSincronizado = false);


protected:
    void DoBeforeOpen() override;
    void DoAfterOpen() override;
    void DoBeforeClose() override;
    void DoAfterClose() override;
    void DoAfterScroll() override;
    void DoBeforeInsert() override { TClientDataSet::DoBeforeInsert(); }
    void DoAfterInsert() override { TClientDataSet::DoAfterInsert(); }
    void DoBeforeEdit() override;
    void DoAfterEdit() override { TClientDataSet::DoAfterEdit(); }
    void DoBeforePost() override;
    void DoAfterPost() override;
    void DoAfterCancel() override;
    void DoBeforeDelete() override;
    void DoAfterDelete() override;
    void InternalDelete() override;
    void DoBeforeScroll() override;
    void DoOnNewRecord() override;
    void DoOnCalcFields() override;
    void DataEvent(TDataEvent event, TField* field = nullptr, int info = 0) override;
    void Notification(TComponent* component, TOperation operation) override;
    TUpdateResolver* Resolver() override;
    void InternalOpen() override;
    bool InRange(const TPackedRecord& values) const override;

    // Filled by the numbering, history, lookup and search parts of the table.
    // The lookup group the field joined (its tag), -1 for none.
    virtual int RegistraLookup(TField* Campo, const TSatrib& Atributo);
    virtual void InstalaReconcile();

private:
    friend class TCamposTB;
    TBasicAction* afterScrollAction_ = nullptr;
    std::weak_ptr<void> afterScrollActionVivo_;
    void AtualizaDetalhes();
    void MontaSql(bool PrimeiraAbertura);
    QStringList ChavesDoDicionario();
    void CriaCamposDicionario();
    void CriaIndiceCliente();
    void DescartaCampos();
    void ReabreSeAberta();
    TTB* MestreTB() const;
    // nested child tables
    void LigaCampoAninhado();
    void MontaConsultasFilhas();
    void CriaCamposAninhados();
    void AbreAninhado(TDataSetField* Campo);
    void AbreComFilhos();
    void GuardaAninhado();
    void FechaAninhados();
    void PreencheLigacaoAninhado();
    void LigaNovoAninhado();
    TTB* MestreAninhado() const;
    std::unique_ptr<TAninhadoTB> aninhado_;
    void ExecutaDireto(TQORConnection* c, const QString& sql);
    TSqlResult Consulta(TQORConnection* c, const QString& sql, const TSqlParams& p = {});
    // The create statement for the kind of connection Alvo.
    QString TextoCriacao(TQORConnection* Alvo, const QString& Nome, const QString& Criado);
    // The index and constraint statements on the connection given (the table's when null).
    bool IndiceExiste(TQORConnection* c, const QString& Tabela, const QString& Indice);
    QString InstrucaoApagaIndice(TQORConnection* c, const QString& Tabela, const QString& Indice) const;
    QString InstrucaoApagaConstraint(TQORConnection* c, const QString& Tabela, const QString& Campo);
    QString InstrucaoApagaIndiceColuna(TQORConnection* c, const QString& Tabela, const QString& Campo);

    TZEQQueryInternal* internal_ = nullptr;
    TZEQQueryInternal* temp_ = nullptr;
    TDataSetProvider* provider_ = nullptr;
    TDS* fonteMudanca_ = nullptr;
    TDS* fontePropria_ = nullptr;
    TMemTable* lookupDefs_ = nullptr;
    TMemTable* lookupWork1_ = nullptr;
    TMemTable* lookupWork2_ = nullptr;
    std::unique_ptr<TUpdateResolver> resolverColunas_;

    TQORConnection* conexao_ = nullptr;
    std::weak_ptr<void> conexaoViva_;
    QString filter_;
    bool filtered_ = false;
    QString indexFieldNames_;
    bool storeDefs_ = false;
    bool enableFieldChange_ = true;
    bool naoAbrirAuto_ = false;
    QString autoIncremento_;
    QStringList campos_, camposLog_, camposVisiveis_, nomesSelect_;
    QString dataBaseName_ = QStringLiteral("sistema");
    bool storeActive_ = false;
    bool syncSqlByRange_ = false;
    QString tableName_;
    bool aplicaUpdates_ = true;
    QString autoInc_;
    QString camposSlq_ = QStringLiteral("*");
    bool desabilitaRelacionamento_ = false;
    bool ignoraCalcFields_ = false;
    bool ignoraDoBeforeOpen_ = false;
    bool ignoraQueryOnBeforeOpen_ = false;
    std::array<int, 15> empresas_{};
    TComponent* pesquisa_ = nullptr;
    QString campoAnexo_;
    QString campoDataSetZEQ_;
    bool preenchendoLookup_ = false;
    bool emTabelaVazia_ = false;
    QString ultimaTabela_;
    int posicaoMudanca_ = -1;
    std::vector<TTabelaRelaciona> detalhes_;
    TTB* mestreRegistrado_ = nullptr;
    std::weak_ptr<void> mestreVivo_;
    bool controlesDesligados_ = false;
    bool optimiza_ = false;

    // new records, numbering and saving
    void AplicaValoresPadrao();
    void LigaAoMestre();
    void IniciaEdicaoFilhos();
    void GravaFilhos();
    void AtualizaChaveFilhos(TTB* Filho);
    void FinalizaEdicaoFilhos();
    void CancelaFilhos();
    void VerificaObrigatorios();
    void ArredondaCampos();
    void DevolveIncremento();
    // the save: one transaction for all it writes (TBGravacao.h)
    friend class TGravacaoTB;
    int AplicaNaGravacao(TGravacaoTB& Gravacao);
    void ConcluiGravacao(TGravacaoTB& Gravacao);
    void DesfazExclusaoPendente() noexcept;
    TGravacaoTB* gravacao_ = nullptr;         // the save this table's writes belong to now
    // History rows reported while the record is changed, for its save (the key put in then).
    std::vector<TSqlParams> historicos_;
    bool depoisPost_ = false; // in the designer's after-post, before the apply
    void GravaHistoricos(TGravacaoTB& Gravacao);
    std::unique_ptr<TGravacaoTB> exclusao_; // a delete's save, from its before-delete step to its apply
    void RenumeraRegistro();
    bool NumeroOcupado();
    void LevaChaveAosFilhos(const QStringList& ChaveAntiga);
    std::vector<TTB*> FilhosLigados() const;
    int AplicaFilhos(); // the refused changes the details left out of the database
    bool FilhosPendentes(int Nivel = 0) const; // a registered detail (or one of its own) has changes to apply
    TQORConnection* ConexaoContador() const;
    bool TemCampoEmpresa() const;
    int EmpresaDoRegistro(bool IgnoraEmpresa) const;
    QString ChaveContador(bool pAutoInc);
    Variant MaiorNumero(const QString& Campo);
    void AvancaContador(const QString& Chave, int Empresa, int Valor);
    std::shared_ptr<class TContadorTB> contador_;
    // Numbers of deleted records, given back once their deletes are applied.
    struct TDevolucao
    {
        int Numero;
        int Empresa;
        QString Chave;
    };
    std::vector<TDevolucao> devolucoes_;
    // In the save's transaction when it is the caller's, else once it is committed.
    void EntregaDevolucoes(TGravacaoTB& Gravacao, std::vector<TDevolucao> Lista);
    void DevolveIncrementos(const std::vector<TDevolucao>& Lista, bool NaTransacao);
    QString ultimoGuid_;
    QString justificativa_;
    bool editandoFilhos_ = false;
    int renumeracoes_ = 0;
    // The last apply: refused changes it left out of the database (its details' included),
    // and whether a reconcile handler or the dialog called it off.
    int naoAplicadas_ = 0;
    bool reconcileAbortado_ = false;
    // --- lookups and search state ---
    // A table of the same source for one statement of an aggregate, update or delete.
    std::unique_ptr<TTB> TabelaTrabalho(const QString& WhereAdicional);
    bool xIgonarFiltro_ = false; // a work table: no client index
    QString xIndiceMarcaRegistro_;
    QString xRegTbookmar_;
    void PassoUmRegistro(bool Proximo, bool Usar_Filtro2, const QString& IndiceAdicional);
    // Runs in the caller's transaction, else in one of its own (committed with automatic
    // commit on, rolled back on failure).
    static void EmTransacaoPropria(TQORConnection* c, const std::function<void()>& Executa);
    static void AtualizaCopia(TQORConnection* c, const QString& Sql, const TSqlParams& Params);
    // One group of lookup fields filled by one statement (numbered from 1).
    struct TGrupoLookup
    {
        QString Arquivo, Where;
        QStringList Retorno, Preencher;
    };
    std::vector<TGrupoLookup> gruposLookup_;
    std::vector<std::pair<QString, std::vector<int>>> origensLookup_; // linking field -> its groups
    void PreencheGrupoLookup(const TGrupoLookup& g);
    void ValidaCampoOrigemLookup(TField* Campo);
};
