// TQORcxGrid: the framework's data grid, shared by every screen, search form and dialog.
#pragma once
#include "Framework/controls/grid/ColunasDicionario.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/Variant.h"
#include "platform/ui/grid/GridView.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QComboBox;
class QDialog;
class QLabel;
class QMenu;
class QTabWidget;
class TDataSet;
class TDataSource;
class TFMZEQWordEditor;
class TGridSnapshot; // export and printing
class TFMGerenciarVisoes;
class TGridFormatRulesDialog;
class TPdfOptionsDialog;
class TQORcxGridPopupMenu;
class TTBGrid;
class TTB;
struct TLinhaVisao;
class TZEQQuery;

// The standard navigator button set and editing options (ordinals 0 to 5).
enum TNavegadorBotoes { nbNavegacao, nbCRUD, nbCRUDComLinhaInsercao, nbDefinidoView, nbNenhum, nbSomenteEdicao };

// The kinds of view a grid level holds; only table views get the grid's behaviours.
enum TTipoVisaoGrid { tvgTabela, tvgTabelaBandas, tvgOutra };

// A view's cell-editor handlers as they were before the grid hooked them.
struct TEventosInitEdit
{
    TGridView* Sender = nullptr;
    TGridInitEditEvent InitEdit;
    TGridEditKeyEvent EditKeyDown;
};

// The grid: levels of views (table views drawn by the grid layer), a uniform navigator
// with extra buttons identified by their hints, a deferred set-up of each table view once
// its data is open, keyboard commands, full screen, row duplication, a guard against
// deleting several rows, and columns configured from the data dictionary.
//
// There is no form designer: a screen builds the grid, sets its properties, then calls
// Loaded(). Designer properties whose names begin with "_" read prop_X() and are set with
// SetProp_X().
class TQORcxGrid : public QWidget, public TComponent
{
    Q_OBJECT
public:
    // Event types declared with the grid.
    using TOnConEnter = std::function<void(QObject* Band, TGridColumn* AItem, QWidget* AEdit, const QString& ColumnName,
                                           bool& ReadOnly)>;
    using TAntesInicarPesquisa = std::function<void(TGridColumn* Sender, const QString& pNomeCampo, QString& pFiltroAdicional)>;
    using TDepoisPesquisa = std::function<void(TGridColumn* Sender, const QString& pNomeCampo, const QString& pValorRetorno)>;
    using TAntesExportar = std::function<void(QObject* Sender, const QString& pNomeArquivo)>;
    using TDepoisExportar = std::function<void(QObject* Sender, const QString& pNomeArquivo, bool PExportadoComSucesso)>;
    using TDepoisCarregarVisao = std::function<void(QObject* Sender, const QString& pNomeVisao)>;
    using TOnClickNavigatorButton = std::function<void(QObject* Sender, int AButtonIndex, bool& ADone)>;
    using TGridNotifyEvent = std::function<void(QObject* Sender)>;

    explicit TQORcxGrid(TComponent* AOwner = nullptr, QWidget* parent = nullptr);
    ~TQORcxGrid() override;

    // --- levels and views ---
    // A view in a new level: top-level when NivelPai is -1, else a child of that level.
    // Returns the view's index (views in creation order).
    int CriaVisao(TTipoVisaoGrid Tipo = tvgTabela, int NivelPai = -1);
    int ViewCount() const { return static_cast<int>(visoes_.size()); }
    // The table view at Index; nullptr for a view of another kind.
    TGridView* Views(int Index) const;
    TTipoVisaoGrid ViewKind(int Index) const;
    bool PossuiNiveis() const;

    // Update lock: nests; while locked the grid shows "Por favor aguarde...".
    void BeginUpdate();
    void EndUpdate();
    bool IsLocked() const { return lock_ > 0; }
    // Holds the update lock for a scope.
    class TAtualizacao
    {
    public:
        explicit TAtualizacao(TQORcxGrid* g) : g_(g) { g_->BeginUpdate(); }
        ~TAtualizacao() { g_->EndUpdate(); }
        TAtualizacao(const TAtualizacao&) = delete;
        TAtualizacao& operator=(const TAtualizacao&) = delete;

    private:
        TQORcxGrid* g_;
    };

    // --- designer properties ---
    TOnConEnter OnColEnter;
    TAntesInicarPesquisa OnAntesInicarPesquisa;
    TDepoisPesquisa OnDepoisPesquisa;
    TAntesExportar OnAntesExportar;
    TDepoisExportar OnDepoisExportar;
    TGridNotifyEvent OnAntesImprimir, OnDepoisImprimir;
    bool prop_FuncaoDuplicarRegistro() const { return funcaoDuplicar_; }
    void SetProp_FuncaoDuplicarRegistro(bool v) { funcaoDuplicar_ = v; }
    const QString& prop_CamposIgnoradosAoDuplicar() const { return camposIgnoradosTexto_; }
    void SetProp_CamposIgnoradosAoDuplicar(const QString& v);
    const QStringList& CamposIgnorados() const { return xCamposIgnoradosAoDuplicar_; }
    bool prop_PermitirExclusaoMultiplasLinhas() const { return permitirExclusaoMultipla_; }
    void SetProp_PermitirExclusaoMultiplasLinhas(bool v) { permitirExclusaoMultipla_ = v; }
    const QString& prop_CamposDisplayAbreviado() const { return camposDisplayTexto_; }
    // Adds the names to the abbreviated-caption fields (the list never shrinks) and
    // configures every table view again with its captions forced.
    void SetProp_CamposDisplayAbreviado(const QString& v);
    const QStringList& CamposDisplayAbreviadoLista() const { return fCamposDisplayAbreviado_; }
    bool prop_NaoAbreSaveDialog() const { return naoAbreSaveDialog_; }
    void SetProp_NaoAbreSaveDialog(bool v) { naoAbreSaveDialog_ = v; }
    bool prop_CarregarMenuVisoesLayout() const { return carregarMenuVisoes_; }
    void SetProp_CarregarMenuVisoesLayout(bool v) { carregarMenuVisoes_ = v; }
    bool prop_SalvarAutomaticamenteUltimoLayout() const { return salvarUltimoLayout_; }
    void SetProp_SalvarAutomaticamenteUltimoLayout(bool v) { salvarUltimoLayout_ = v; }
    TNavegadorBotoes prop_NavegadorBotoes() const { return navegadorBotoes_; }
    void SetProp_NavegadorBotoes(TNavegadorBotoes v); // re-applies the navigator at once
    bool prop_CarregarPropriedadeCamposCases() const { return carregarCases_; }
    void SetProp_CarregarPropriedadeCamposCases(bool v) { carregarCases_ = v; }
    bool prop_BotaoRecursosUteis() const { return botaoRecursosUteis_; }
    void SetProp_BotaoRecursosUteis(bool v) { botaoRecursosUteis_ = v; }
    bool prop_BotaoExpandirTelaCheia() const { return botaoTelaCheia_; }
    void SetProp_BotaoExpandirTelaCheia(bool v) { botaoTelaCheia_ = v; }
    bool prop_BotaoSelecionarTodos() const { return botaoSelecionarTodos_; }
    void SetProp_BotaoSelecionarTodos(bool v) { botaoSelecionarTodos_ = v; }
    bool prop_BotaoVisualizarGrupo() const { return botaoGrupo_; }
    void SetProp_BotaoVisualizarGrupo(bool v) { botaoGrupo_ = v; }
    bool prop_BotaoVisualizarPainelPesquisa() const { return botaoPainelPesquisa_; }
    void SetProp_BotaoVisualizarPainelPesquisa(bool v) { botaoPainelPesquisa_ = v; }
    bool prop_BotaoExportar() const { return botaoExportar_; }
    void SetProp_BotaoExportar(bool v) { botaoExportar_ = v; }
    bool prop_BotaoImprimir() const { return botaoImprimir_; }
    void SetProp_BotaoImprimir(bool v) { botaoImprimir_ = v; }
    // Migration aid: the classic grid's columns become view 0's, and a script of dictionary
    // updates for their captions is written to the import folder and opened. Reads as none.
    TTBGrid* prop_ImportarGrid() const { return nullptr; }
    void SetProp_ImportarGrid(TTBGrid* Grade);
    // The import folder: the setting ZEQ_PASTA_IMPORTACAO_GRADE, else the documents folder.
    static QString PastaImportacao();
    const QString& prop_TabelasControleCases() const { return tabelasControleCases_; }
    void SetProp_TabelasControleCases(const QString& v) { tabelasControleCases_ = v.toUpper(); }
    QString prop_NomeFormINI, prop_NomeArquivoExportacao, prop_TituloImpressao;
    int prop_CellTextMaxLineCount() const { return cellTextMaxLineCount_; }
    void SetProp_CellTextMaxLineCount(int v) { cellTextMaxLineCount_ = v; }
    TDepoisCarregarVisao OnDepoisCarregarVisao, OnAntesCarregarVisao;
    TGridNotifyEvent OnAntesDuplicacao, OnDepoisDuplicacao;

    TTB* TabelaPrincipal() const { return fTabelaPrincipal_; }
    void SetTabelaPrincipal(TTB* Value) { fTabelaPrincipal_ = Value; }

    // --- operations ---
    // After the screen built the grid: posts the set-up while a table view's data is not
    // open yet (the grid stays locked until it runs), else runs it at once.
    void Loaded();
    bool SetupFeito() const { return jaConfigurado_; }
    // Rows selected in view 0; -1 when view 0 is not a table view.
    int SelectedRecordCount() const;
    // The value of the field named pNomeColuna (exact name of a column's field) in the
    // pPosicaoRegistro-th selected row of view 0 (0-based); Empty when there is none.
    Variant GetValueField(int pPosicaoRegistro, const QString& pNomeColuna) const;
    // Configures every column of a table view from the data dictionary.
    void CarregarPropriedadeCases(TGridView* pView, bool pForcarDisplay);
    // The column of a field in view pView (named grid name + field), created when missing.
    TGridColumn* CriaCampo(const QString& pNomeCampo, bool pCarregarPropriedades, int pView, bool pBeginEndUpdate);
    // Hides that column and takes it out of the customisation list.
    void RemoverCampo(const QString& pNomeCampo, int pView);
    void CarregarPropriedadeCasesBotoesCadastro(TGridView*) {}
    void CarregarTipoCampos(int) {}
    // The editor settings class a column was given ("TcxTextEditProperties", ...); empty
    // when none.
    QString PropertiesClassName(const TGridColumn* Coluna) const;
    const TEditorColuna* EditorDaColuna(const TGridColumn* Coluna) const;
    bool VisibleForCustomization(const TGridColumn* Coluna) const;
    // Appends a copy of the current row of a view's dataset (the active view by default).
    void DuplicarRegistro(TGridView* View = nullptr);
    // Runs the search of the focused column of the active view.
    void PesquisaColuna();
    // The active view: the one holding the focus, else the first table view.
    TGridView* VisaoAtiva() const;
    // --- export and printing (QORcxGridExportacao.cpp) ---
    // The save dialog (or _NomeArquivoExportacao), the questions, the events, the writer of
    // the chosen format, then the file opened with the desktop.
    virtual void ExportGridData();
    // View 0 (and its detail levels when pExpandir) as PDF, after the PDF options dialog
    // (the options last confirmed for the grid, the title _NomeArquivoExportacao); raises
    // EAbort when the dialog is cancelled.
    virtual void ExportGridToPDF(const QString& pFileName, bool pExpandir);
    // View 0 in a print preview.
    virtual void ImprimirGrid();
    bool ExpandirNiveisAoExportar() const { return xExpandirNiveisAoExportar_; }
    // The PDF author: the setting ZEQ_AUTOR_PDF, else the product's name.
    static QString AutorPDF();
    // The rich-text editor on the focused column.
    virtual void AbreEditorRTF();
    // Shows the rich-text editor modally; tests drive it instead.
    std::function<void(TFMZEQWordEditor& editor)> MostraEditorRTF;

    // --- layouts store and view popup menus (QORcxGridVisoes.cpp) ---
    // The layout section name S of a table view.
    QString NomeSessaoLayout(TGridView* View);
    void VisaoViewListar(TGridView* View, QStringList& pVisoes, bool pCarregarLayoutPadrao);
    void VisaoViewCarregar(TGridView* View, const QString& pNomeVisao);
    void VisaoViewSalvar(TGridView* View, const QString& pNomeVisao);
    void VisaoViewDefinirPadrao(TGridView* View, const QString& pNomeVisao);
    bool VisaoViewExcluir(TGridView* View, const QString& pNomeVisao);
    bool VisaoViewExitePadrao(TGridView* View);
    void VisaoCriaMenuPopup(TGridView* pView, bool pCarregarLayoutPadrao);
    // The view's popup menu (nullptr before the set-up) and the grid's popup-menu component.
    QMenu* PopupMenuVisao(const TGridView* View) const;
    TQORcxGridPopupMenu* GridPopupMenu() const { return xcxGridPopupMenu_; }
    // The design layout ("Padrão do Sistema") of a view, as stored text.
    QString LayoutPadraoSistema(const TGridView* View) const;
    // Frees the columns with neither a field nor a caption, last to first.
    void LimparCamposInexistentes(TGridView* View);
    // Older operations: every layout of the user in one section, on view 0.
    void SalvaVisao(const QString& pNomeVisao);
    bool CarregaVisao(const QString& pNomeVisao);
    void ExcluirVisao(const QString& pNomeVisao);
    std::vector<TLinhaVisao> ListaVisoes();
    void GerenciarVisoes();
    void DefinirVisaoPadrao(const QString& pNomeVisao) { (void)pNomeVisao; }

    // Deferred messages (posted to the grid, dropped when it is gone).
    enum TMensagem { wmRestoreColumnsCaption = 1025, wmBotaoInsert = 1026, wmLoaded = 1027,
                     wmAtivarValidate = 1028, wmLookupCombo = 1123 };
    // Hints of the extra navigator buttons, which are their identity.
    static QString HintPainelAgrupar();
    static QString HintPainelFiltro();
    static QString HintTelaCheia();
    static QString HintExportar();
    static QString HintImprimir();
    static QString HintSelecionarTodos();
    static QString HintDuplicar();
    static QString HintRecursosUteis();
    static QString HintApagar();
    // The training page: the setting ZEQ_URL_TREINAMENTO (base address), then the page's path.
    static QString EnderecoTreinamento();
    // Keeps each view's last layout for the next opening (the grid does it as it goes; the
    // program's end does it before the database closes). Nothing without an open connection.
    void GuardaUltimasVisoes();

protected:
    // Called last on every navigator click; does nothing here.
    virtual void DoBotaoNavegadorClicado(TGridNavigator* Buttons, int AButtonIndex, bool& ADone);
    // Shows the full-screen form modally (overridden by tests).
    virtual void ExecutaTelaCheia(QDialog& Form);
    // Opens an address with the desktop (overridden by tests).
    virtual void AbreEndereco(const QString& Endereco);
    // The lookup query's parameters and search of a column (overridden where the search
    // layer is not wanted).
    virtual bool ExecutaPesquisaTabela(TTB* Tabela, const QString& NomePesquisa, const QString& TelaPesquisa);
    // Steps of the set-up that belong to the popup menu and the layouts store.
    virtual void PreparaMenuPopupVisao(int Visao);
    virtual void GuardaLayoutPadrao(int Visao);
    virtual void CarregaMenuVisoesLayout(int Visao);
    // Layouts: the modal steps (overridden by tests). The manager dialog shown modally (true:
    // OK); the ini file chosen to export or import (empty: cancelled).
    virtual bool ExecutaGerenciarVisoes(TFMGerenciarVisoes& Dialogo);
    virtual QString EscolheArquivoVisao(bool Exportar);
    // The view's conditional-formatting rules manager shown modally (true: OK).
    virtual bool ExecutaFormatacaoCondicional(TGridFormatRulesDialog& Dialogo);
    // --- export and printing: the modal and desktop steps (overridden by tests) ---
    struct TDialogoExportacao
    {
        QString Filtro;          // entries "text|mask", joined by "|"
        int IndiceFiltro = 4;    // 1-based; on return, the chosen entry
        QString ExtensaoPadrao;  // "*.xlsx"
        QString NomeArquivo;     // suggested; on return, the chosen file
        QString PastaInicial;
    };
    // Shows the save dialog; false when cancelled.
    virtual bool ExecutaDialogoExportacao(TDialogoExportacao& Dialogo);
    // Opens an exported file with the desktop; quietly nothing where there is none.
    virtual void AbreArquivoExportado(const QString& NomeArquivo);
    // Shows the PDF options dialog modally (true: OK).
    virtual bool ExecutaOpcoesPdf(TPdfOptionsDialog& Dialogo);
    // Shows the modal print preview of what Imprimir paints.
    virtual void ExecutaVisualizacaoImpressao(const TGridSnapshot& Snapshot);
    void customEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TVisao;
    struct TEstadoColuna
    {
        TEditorColuna Editor;
        bool VisivelCustomizacao = true;
    };

    void Posta(TMensagem Mensagem, int WParam = 0, int LParam = 0, QPointer<QWidget> Editor = {});
    void WM_Loaded();
    void WM_AtivarValidate();
    void AtivaValidacao(TGridView* View);
    void BotaoInsert(TGridView* View);
    void ConfiguraVisao(int i);
    void ConfiguraNavegador();
    void CriaBotoesExtras(TGridView* View);
    void CliqueNavegador(int Visao, int Index, bool& Done);
    void TelaCheia(TGridNavigator* Navegador, int Index);
    void TeclaVisao0(TGridView* View, int& Key, Qt::KeyboardModifiers Mods);
    void InitEdit(int Visao, TGridView* View, TGridColumn* Coluna, QWidget* Editor);
    void EditKeyDown(int Visao, TGridView* View, TGridColumn* Coluna, QWidget* Editor, int& Key,
                     Qt::KeyboardModifiers Mods);
    void PostaSalvandoErro(TDataSet* Ds, bool& Falhou);
    // False when the editor keeps a value the field can't take: it stays open to be corrected.
    bool FechaEditor(TGridView* View, QWidget* Editor, bool Grava = true);
    bool UltimaColunaEditavel(TGridView* View, TGridColumn* Coluna) const;
    // A field control of the screen over the view's dataset holds the column's field
    // read-only now (the screen's policy or the dictionary's).
    bool SomenteLeituraNaTela(const TGridView* View, const TGridColumn* Coluna) const;
    void PrimeiraMudancaDados(int Visao, TDataSource* Fonte, TField* Campo);
    int IndiceVisao(const TGridView* View) const;
    void AplicaAjuste(TGridColumn* Coluna, const TAjusteColuna& Ajuste);
    void AplicaEditor(TGridColumn* Coluna, const TEditorColuna& Editor);
    void AbreLookup(TGridView* View, QPointer<QWidget> Editor);
    void ValidaLookup(TGridColumn* Coluna, Variant& Valor);
    const TSatrib* CampoDoDicionarioDaVisao(TGridView* View, const QString& Campo) const;
    void MostraBloqueio();

    std::vector<std::unique_ptr<TVisao>> visoes_;
    struct TNivel
    {
        int Visao = -1;
        int Pai = -1;
    };
    std::vector<TNivel> niveis_;
    QTabWidget* abas_ = nullptr;
    QLabel* bloqueio_ = nullptr;
    int lock_ = 0;
    std::map<const TGridColumn*, TEstadoColuna> colunas_;

    bool funcaoDuplicar_ = false;
    QString camposIgnoradosTexto_;
    QStringList xCamposIgnoradosAoDuplicar_;
    bool permitirExclusaoMultipla_ = false;
    QString camposDisplayTexto_;
    QStringList fCamposDisplayAbreviado_;
    bool naoAbreSaveDialog_ = false;
    bool carregarMenuVisoes_ = true;
    bool salvarUltimoLayout_ = true;
    TNavegadorBotoes navegadorBotoes_ = nbCRUDComLinhaInsercao;
    bool carregarCases_ = true;
    bool botaoRecursosUteis_ = true, botaoTelaCheia_ = true, botaoSelecionarTodos_ = false, botaoGrupo_ = true,
         botaoPainelPesquisa_ = true, botaoExportar_ = true, botaoImprimir_ = true;
    QString tabelasControleCases_;
    int cellTextMaxLineCount_ = 3;
    TTB* fTabelaPrincipal_ = nullptr;

    // One mark per extra button: it was already added (once per grid).
    bool xCriadoBotaoExpandir_ = false, xCriadoBotaoSelecionarTodos_ = false, xCriadoBotaoVisualizarGrupo_ = false,
         xCriadoBotaoVisualizarPainelPesquisa_ = false, xCriadoBotaoDuplicarRegistro_ = false,
         xCriadoBotaoExportar_ = false, xCriadoBotaoImprimir_ = false, xCriadoRecursosUteis_ = false;
    bool xAtrasarChamadaLoaded_ = false;
    bool xProcessandoOnkeyDown_ = false;
    bool xJaProcessadoOnKeyDown_ = false;
    bool jaConfigurado_ = false;
    bool xExpandirNiveisAoExportar_ = true;
    // --- export and printing ---
    TGridSnapshot SnapshotExportacao(bool Expandir, bool SomenteDados) const;
    void GravaArquivoExportacao(int Formato, const QString& Arquivo);
    QString SecaoFormatoExportacao();
    TGridKeyEvent xKeyDown_;

    // The lookup combo being edited.
    TGridColumn* xLookupColuna_ = nullptr;
    QString xLookupCampoPesquisa_, xLookupQuery_, xLookupCamposRetorno_;
    TZEQQuery* fdQueryLookup_ = nullptr;
    QPointer<QComboBox> aComboBox_;

    // --- layouts store and view popup menus ---
    struct TCacheSessao
    {
        QString Entrada; // what the name was computed from
        QString Nome;
    };
    void AplicaLayout(TGridView* View, const QString& Texto);
    void AcaoMenuVisao(TGridView* View, const QString& Acao, const QString& Nome);
    void SalvarVisaoDoMenu(TGridView* View);
    void GerenciarVisoesDoMenu(TGridView* View);
    void FormatacaoCondicional(TGridView* View);
    void ExportarVisao(TGridView* View);
    void ImportarVisao(TGridView* View);
    QString SessaoGrid() const;
    TQORcxGridPopupMenu* xcxGridPopupMenu_ = nullptr;
    std::map<const TGridView*, QPointer<QMenu>> xPopupMenuViews_;
    std::map<const TGridView*, QString> XVisoesPadroesDoSitema_;
    std::map<const TGridView*, TCacheSessao> XNomeSessao_;
};
