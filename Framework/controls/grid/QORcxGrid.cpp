#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/controls/skins/MostraErros.h"

#include "Framework/controls/grid/DuplicaRegistro.h"
#include "Framework/data/QORConnection.h"
#include "Framework/data/TB.h"
#include "Framework/data/ZEQQuery.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/search/Pesquisa.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Skins.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedLayout>
#include <QTabWidget>
#include <QTreeView>
#include <QUrl>

// --- deferred messages ---

namespace {

class TMensagemGrid : public QEvent
{
public:
    TMensagemGrid(int id, int wParam, int lParam, QPointer<QWidget> editor)
        : QEvent(Tipo(id)), Id(id), WParam(wParam), LParam(lParam), Editor(std::move(editor)) {}
    static QEvent::Type Tipo(int id) { return static_cast<QEvent::Type>(QEvent::User + (id - 1024)); }
    int Id;
    int WParam;
    int LParam;
    QPointer<QWidget> Editor;
};

bool EmEdicao(TDataSetState s)
{
    return s == dsEdit || s == dsInsert || s == dsSetKey;
}

const TSatrib* CampoDaTabela(const TSTabela& tabela, const QString& campo)
{
    for (const TSatrib& a : tabela.Campos)
        if (a.Campo.compare(campo, Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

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
    return TImageFit::Normal;
}

} // namespace

struct TQORcxGrid::TVisao
{
    TTipoVisaoGrid Tipo = tvgTabela;
    TGridView* View = nullptr; // table views only
    TEventosInitEdit Eventos;
    TDataSource* Fonte = nullptr; // attached to the view's dataset; owned by the grid
    TGridNavigatorClickEvent CliqueOriginal;
    bool Ligada = false; // the grid's handlers are in place
};

// --- hints ---

QString TQORcxGrid::HintPainelAgrupar() { return QStringLiteral("Painel de agrupar"); }
QString TQORcxGrid::HintPainelFiltro() { return QStringLiteral("Painel de filtro"); }
QString TQORcxGrid::HintTelaCheia() { return QStringLiteral("Tela cheia"); }
QString TQORcxGrid::HintExportar() { return QStringLiteral("Exportar (Ctrl+Shift+E)"); }
QString TQORcxGrid::HintImprimir() { return QStringLiteral("Imprimir (Ctrl+Shift+P)"); }
QString TQORcxGrid::HintSelecionarTodos() { return QStringLiteral("Selecionar todos"); }
QString TQORcxGrid::HintDuplicar() { return QStringLiteral("Duplicar registro (Ctrl+D)"); }
QString TQORcxGrid::HintRecursosUteis()
{
    return QString::fromUtf8("Treinamento: Grade de Dados \u2013 Recursos \u00dateis");
}
QString TQORcxGrid::HintApagar() { return QStringLiteral("Apagar registro"); }

QString TQORcxGrid::EnderecoTreinamento()
{
    QString base = qEnvironmentVariable("ZEQ_URL_TREINAMENTO");
    if (base.isEmpty())
        base = QStringLiteral("https://www.zeq.example");
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/treinamentos/grade-de-dados-recursos-uteis/");
}

// --- construction ---

TQORcxGrid::TQORcxGrid(TComponent* AOwner, QWidget* parent) : QWidget(parent), TComponent(AOwner)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    bloqueio_ = new QLabel(QStringLiteral("Por favor aguarde..."), this);
    bloqueio_->setAlignment(Qt::AlignCenter);
    bloqueio_->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 140); color: white; font-size: 14pt;"));
    bloqueio_->hide();
    SetProp_CamposDisplayAbreviado(QString());
}

TQORcxGrid::~TQORcxGrid()
{
    // The last layouts are kept while the views are whole.
    GuardaUltimasVisoes();
    // The attached sources and the lookup query go before the views they serve.
    DestroyComponents();
}

int TQORcxGrid::CriaVisao(TTipoVisaoGrid Tipo, int NivelPai)
{
    auto v = std::make_unique<TVisao>();
    v->Tipo = Tipo;
    const int indice = ViewCount();
    if (Tipo != tvgOutra) {
        v->View = new TGridView(this);
        v->View->setObjectName(QStringLiteral("View%1").arg(indice));
    }
    niveis_.push_back({indice, NivelPai});
    visoes_.push_back(std::move(v));

    TGridView* view = visoes_.back()->View;
    if (!view)
        return indice;
    if (NivelPai >= 0) {
        view->hide(); // detail levels are not drawn by this grid
        return indice;
    }
    std::vector<TGridView*> raizes;
    for (const TNivel& n : niveis_)
        if (n.Pai < 0 && visoes_[static_cast<size_t>(n.Visao)]->View)
            raizes.push_back(visoes_[static_cast<size_t>(n.Visao)]->View);
    if (raizes.size() == 1) {
        layout()->addWidget(view);
    } else {
        if (!abas_) {
            abas_ = new QTabWidget(this);
            layout()->removeWidget(raizes.front());
            abas_->addTab(raizes.front(), raizes.front()->objectName());
            layout()->addWidget(abas_);
        }
        abas_->addTab(view, view->objectName());
    }
    return indice;
}

TGridView* TQORcxGrid::Views(int Index) const
{
    if (Index < 0 || Index >= ViewCount())
        return nullptr;
    return visoes_[static_cast<size_t>(Index)]->View;
}

TTipoVisaoGrid TQORcxGrid::ViewKind(int Index) const
{
    return visoes_.at(static_cast<size_t>(Index))->Tipo;
}

bool TQORcxGrid::PossuiNiveis() const
{
    for (size_t i = 0; i < niveis_.size(); ++i)
        if (niveis_[i].Pai < 0)
            for (const TNivel& n : niveis_)
                if (n.Pai == static_cast<int>(i))
                    return true;
    return false;
}

int TQORcxGrid::IndiceVisao(const TGridView* View) const
{
    for (int i = 0; i < ViewCount(); ++i)
        if (visoes_[static_cast<size_t>(i)]->View == View)
            return i;
    return -1;
}

TGridView* TQORcxGrid::VisaoAtiva() const
{
    const QWidget* foco = QApplication::focusWidget();
    for (const auto& v : visoes_)
        if (v->View && foco && v->View->isAncestorOf(foco))
            return v->View;
    for (const auto& v : visoes_)
        if (v->View)
            return v->View;
    return nullptr;
}

// --- update lock ---

void TQORcxGrid::BeginUpdate()
{
    ++lock_;
    MostraBloqueio();
}

void TQORcxGrid::EndUpdate()
{
    if (lock_ > 0)
        --lock_;
    MostraBloqueio();
}

void TQORcxGrid::MostraBloqueio()
{
    bloqueio_->setGeometry(rect());
    bloqueio_->setVisible(lock_ > 0);
    if (lock_ > 0)
        bloqueio_->raise();
}

void TQORcxGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    bloqueio_->setGeometry(rect());
}

// --- properties ---

void TQORcxGrid::SetProp_CamposIgnoradosAoDuplicar(const QString& v)
{
    camposIgnoradosTexto_ = v;
    xCamposIgnoradosAoDuplicar_ = CamposIgnoradosAoDuplicar(v);
}

void TQORcxGrid::SetProp_CamposDisplayAbreviado(const QString& v)
{
    camposDisplayTexto_ = v;
    fCamposDisplayAbreviado_.append(CamposDisplayAbreviado(v));
    for (const auto& visao : visoes_)
        if (visao->View)
            CarregarPropriedadeCases(visao->View, true);
}

void TQORcxGrid::SetProp_NavegadorBotoes(TNavegadorBotoes v)
{
    navegadorBotoes_ = v;
    ConfiguraNavegador();
}

// --- loading and set-up ---

void TQORcxGrid::Posta(TMensagem Mensagem, int WParam, int LParam, QPointer<QWidget> Editor)
{
    QCoreApplication::postEvent(this, new TMensagemGrid(Mensagem, WParam, LParam, std::move(Editor)));
}

void TQORcxGrid::customEvent(QEvent* event)
{
    auto* m = dynamic_cast<TMensagemGrid*>(event);
    if (!m) {
        QWidget::customEvent(event);
        return;
    }
    MostraErros([&] {
        switch (m->Id) {
        case wmRestoreColumnsCaption:
            if (TGridView* v = Views(m->WParam))
                v->SetFindPanelMode(static_cast<TGridFindPanelMode>(m->LParam));
            break;
        case wmBotaoInsert:
            BotaoInsert(Views(m->WParam));
            break;
        case wmLoaded:
            WM_Loaded();
            break;
        case wmAtivarValidate:
            WM_AtivarValidate();
            break;
        case wmLookupCombo:
            AbreLookup(Views(m->WParam), m->Editor);
            break;
        default:
            break;
        }
    });
}

void TQORcxGrid::Loaded()
{
    if (!XNomeSkin.isEmpty())
        TSkinRegistry::Apply(XNomeSkin, this);
    bool atrasar = false;
    for (const auto& v : visoes_) {
        if (!v->View)
            continue;
        TDataSource* fonte = v->View->DataSource();
        if (!fonte || !fonte->DataSet() || !fonte->DataSet()->Active()) {
            atrasar = true;
            break;
        }
    }
    // One lock and one pending set-up however often the screen calls this: the set-up
    // releases the lock once.
    if (!atrasar)
        WM_Loaded();
    else if (!xAtrasarChamadaLoaded_) {
        BeginUpdate();
        xAtrasarChamadaLoaded_ = true;
        Posta(wmLoaded);
    }
}

void TQORcxGrid::WM_Loaded()
{
    if (!xJaProcessadoOnKeyDown_ && ViewCount() > 0) {
        xJaProcessadoOnKeyDown_ = true;
        if (TGridView* v0 = Views(0)) {
            xKeyDown_ = v0->OnKeyDown;
            v0->OnKeyDown = [this](TGridView* v, int& key, Qt::KeyboardModifiers mods) { TeclaVisao0(v, key, mods); };
        }
    }
    {
        TAtualizacao atualizacao(this);
        for (int i = 0; i < ViewCount(); ++i)
            if (Views(i))
                ConfiguraVisao(i);
    }
    jaConfigurado_ = true;
    if (xAtrasarChamadaLoaded_) {
        xAtrasarChamadaLoaded_ = false;
        EndUpdate();
    }
    Posta(wmAtivarValidate);
}

void TQORcxGrid::ConfiguraVisao(int i)
{
    TVisao& visao = *visoes_[static_cast<size_t>(i)];
    TGridView* view = visao.View;

    // A second set-up leaves the handlers as they are: hooking again would call itself.
    const bool ligar = !visao.Ligada;
    visao.Ligada = true;
    // 1. The first data change configures the columns from the dictionary.
    if (TDataSet* ds = view->DataSet(); ds && ligar) {
        auto* fonte = new TDataSource(this);
        fonte->SetTag(i);
        fonte->SetDataSet(ds);
        fonte->OnDataChange = [this, i](TDataSource* s, TField* f) { PrimeiraMudancaDados(i, s, f); };
        visao.Fonte = fonte;
        if (ds->Active())
            PrimeiraMudancaDados(i, fonte, nullptr);
    }
    // 2. The navigator's clicks come to the grid first.
    if (ligar) {
        visao.CliqueOriginal = view->Navigator()->OnButtonClick;
        view->Navigator()->OnButtonClick = [this, i](int index, bool& done) { CliqueNavegador(i, index, done); };
    }
    // 3. Layout hooks; 4. behaviour options; 5. popup menu.
    view->SetGoToNextCellOnEnter(true);
    view->SetCellHints(true);
    view->SetColumnsQuickCustomization(true);
    view->SetIndicatorVisible(true);
    view->SetCellAutoHeight(true);
    view->SetCellTextMaxLineCount(cellTextMaxLineCount_);
    PreparaMenuPopupVisao(i);
    // 7. Find panel text.
    if (view->FindPanelInfoText() == QLatin1String("Enter text to search..."))
        view->SetFindPanelInfoText(QStringLiteral("Digite um texto para filtrar..."));
    // 8. Navigator.
    ConfiguraNavegador();
    // 9. One count in the group summary.
    auto& resumo = view->Model()->DefaultGroupSummaryItems();
    bool temContagem = false;
    for (const TGridSummaryItem& item : resumo)
        temContagem = temContagem || item.Kind == skCount;
    if (!temContagem) {
        resumo.push_back(TGridSummaryItem{});
        view->Model()->GroupSummaryChanged();
    }
    // 10. Cell-editor handlers.
    if (ligar) {
        visao.Eventos.Sender = view;
        visao.Eventos.InitEdit = view->OnInitEdit;
        visao.Eventos.EditKeyDown = view->OnEditKeyDown;
        view->OnInitEdit = [this, i](TGridView* v, TGridColumn* c, QWidget* e) { InitEdit(i, v, c, e); };
        view->OnEditKeyDown = [this, i](TGridView* v, TGridColumn* c, QWidget* e, int& key, Qt::KeyboardModifiers m) {
            EditKeyDown(i, v, c, e, key, m);
        };
    }
    // 11. Every bound column has an editor class.
    for (int c = 0; c < view->ColumnCount(); ++c) {
        TGridColumn* col = view->Columns(c);
        if (!col->FieldName().isEmpty() && PropertiesClassName(col).isEmpty()) {
            TEditorColuna e;
            e.Classe = QStringLiteral("TcxTextEditProperties");
            e.ReadOnly = col->Properties().ReadOnly;
            colunas_[col].Editor = e;
        }
    }
    // 12. The design layout; 13. the layouts menu with the default or last layout.
    GuardaLayoutPadrao(i);
    if (carregarMenuVisoes_)
        CarregaMenuVisoesLayout(i);
}

void TQORcxGrid::PrimeiraMudancaDados(int Visao, TDataSource* Fonte, TField* Campo)
{
    if (Campo || Fonte->Tag() < 0)
        return;
    if (carregarCases_)
        CarregarPropriedadeCases(Views(Visao), false);
    Fonte->SetTag(-1);
}

// --- navigator ---

void TQORcxGrid::ConfiguraNavegador()
{
    struct TLinha
    {
        bool alteracao, edicao, linhaNova, navegacao, insereApaga, editaGrava, navegador;
    };
    TGridView* primeira = nullptr;
    for (const auto& visao : visoes_) {
        TGridView* view = visao->View;
        if (!view)
            continue;
        if (!primeira)
            primeira = view;
        if (navegadorBotoes_ != nbDefinidoView) {
            TLinha l{};
            switch (navegadorBotoes_) {
            case nbNavegacao: l = {false, false, false, true, false, false, true}; break;
            case nbCRUD: l = {true, true, false, true, true, true, true}; break;
            case nbCRUDComLinhaInsercao: l = {true, true, true, true, true, true, true}; break;
            case nbNenhum: l = {false, false, false, false, false, false, false}; break;
            case nbSomenteEdicao: l = {false, true, false, true, false, true, true}; break;
            case nbDefinidoView: break;
            }
            TGridDataModel* m = view->Model();
            m->SetInserting(l.alteracao);
            m->SetDeleting(l.alteracao);
            m->SetEditing(l.edicao);
            m->SetNewItemRowVisible(l.linhaNova);
            TGridNavigator* nav = view->Navigator();
            for (int b : {nbFirst, nbPrior, nbNext, nbLast})
                nav->SetButtonVisible(b, l.navegacao);
            for (int b : {nbInsert, nbDelete})
                nav->SetButtonVisible(b, l.insereApaga);
            for (int b : {nbEdit, nbPost, nbCancel})
                nav->SetButtonVisible(b, l.editaGrava);
            nav->SetButtonVisible(nbRefresh, false);
            nav->SetInfoPanelVisible(true);
            view->SetNavigatorVisible(l.navegador);
            nav->UpdateButtons();
        }
        if (view == primeira)
            CriaBotoesExtras(view);
        if (navegadorBotoes_ != nbDefinidoView && view->DataSource())
            view->DataSource()->SetAutoEdit(navegadorBotoes_ == nbCRUD || navegadorBotoes_ == nbCRUDComLinhaInsercao
                                            || navegadorBotoes_ == nbSomenteEdicao);
    }
}

void TQORcxGrid::CriaBotoesExtras(TGridView* View)
{
    TGridNavigator* nav = View->Navigator();
    // A list the screen gave its navigator stays; the library's is the default.
    if (!nav->Images())
        nav->SetImages(XListaImagens);
    auto adiciona = [&](bool ligado, bool& criado, const QString& hint, int imagem) {
        if (ligado && !criado) {
            nav->AddCustomButton(hint, QIcon(), imagem);
            criado = true;
        }
    };
    adiciona(botaoGrupo_, xCriadoBotaoVisualizarGrupo_, HintPainelAgrupar(), XIndiceImagemPainelAgrupar);
    adiciona(botaoPainelPesquisa_, xCriadoBotaoVisualizarPainelPesquisa_, HintPainelFiltro(), XIndiceImagemPainelFiltro);
    adiciona(botaoTelaCheia_, xCriadoBotaoExpandir_, HintTelaCheia(), XIndiceImagemTelaCheia);
    adiciona(botaoExportar_, xCriadoBotaoExportar_, HintExportar(), XIndiceImagemExportar);
    adiciona(botaoImprimir_, xCriadoBotaoImprimir_, HintImprimir(), XIndiceImagemImprimir);
    if (botaoSelecionarTodos_ && !xCriadoBotaoSelecionarTodos_)
        View->SetMultiSelect(true);
    adiciona(botaoSelecionarTodos_, xCriadoBotaoSelecionarTodos_, HintSelecionarTodos(), XIndiceImagemSelecionarTodos);
    adiciona(funcaoDuplicar_, xCriadoBotaoDuplicarRegistro_, HintDuplicar(), XIndiceImagemDuplicar);
    adiciona(botaoRecursosUteis_, xCriadoRecursosUteis_, HintRecursosUteis(), XIndiceImagemRecursosUteis);
}

void TQORcxGrid::CliqueNavegador(int Visao, int Index, bool& Done)
{
    TVisao& visao = *visoes_[static_cast<size_t>(Visao)];
    TGridView* view = visao.View;
    TGridNavigator* nav = view->Navigator();
    const QString hint = nav->ButtonHint(Index);
    // The standard delete button is known by its place; the clicked view's selection counts.
    if ((Index == nbDelete || hint == HintApagar()) && view->SelectedRecordCount() > 1
        && !permitirExclusaoMultipla_) {
        MsgInfo(QString::fromUtf8("Não é possível excluir mais de uma linha simultâneamente."), 396, 860);
        Done = true;
    }
    if (hint == HintTelaCheia()) {
        TelaCheia(nav, Index);
    } else if (hint == HintExportar()) {
        ExportGridData();
    } else if (hint == HintSelecionarTodos()) {
        view->SelectAll();
    } else if (hint == HintPainelAgrupar()) {
        view->SetGroupByBoxVisible(!view->GroupByBoxVisible());
    } else if (hint == HintPainelFiltro()) {
        view->SetFindPanelMode(view->FindPanelMode() == fpAlways ? fpNever : fpAlways);
    } else if (hint == HintImprimir()) {
        ImprimirGrid();
    } else if (hint == HintDuplicar()) {
        TAtualizacao atualizacao(this);
        DuplicarRegistro(view);
    } else if (hint == HintRecursosUteis()) {
        AbreEndereco(EnderecoTreinamento());
    } else if (visao.CliqueOriginal) {
        visao.CliqueOriginal(Index, Done);
    }
    DoBotaoNavegadorClicado(nav, Index, Done);
}

void TQORcxGrid::DoBotaoNavegadorClicado(TGridNavigator*, int, bool&) {}

// --- full screen ---

void TQORcxGrid::ExecutaTelaCheia(QDialog& Form)
{
    Form.exec();
}

void TQORcxGrid::AbreEndereco(const QString& Endereco)
{
    QDesktopServices::openUrl(QUrl(Endereco));
}

namespace {

// Where a widget sits in its parent, taken when it leaves, so it goes back to the same
// place: the same slot of a layout, splitter, stack, tab widget, scroll area or main window.
class TLugarWidget
{
public:
    explicit TLugarWidget(QWidget* w) : w_(w), pai_(w->parentWidget()), geometria_(w->geometry())
    {
        if (!pai_)
            return;
        if (auto* abas = qobject_cast<QTabWidget*>(pai_->parentWidget()); abas && abas->indexOf(w) >= 0) {
            abas_ = abas;
            posicao_ = abas->indexOf(w);
            atual_ = abas->currentIndex() == posicao_;
            texto_ = abas->tabText(posicao_);
            dica_ = abas->tabToolTip(posicao_);
            icone_ = abas->tabIcon(posicao_);
            habilitada_ = abas->isTabEnabled(posicao_);
        } else if (auto* divisor = qobject_cast<QSplitter*>(pai_.data())) {
            divisor_ = divisor;
            posicao_ = divisor->indexOf(w);
            tamanhos_ = divisor->sizes();
        } else if (auto* area = qobject_cast<QScrollArea*>(pai_->parentWidget()); area && area->widget() == w) {
            area_ = area;
        } else if (auto* janela = qobject_cast<QMainWindow*>(pai_.data()); janela && janela->centralWidget() == w) {
            janela_ = janela;
        } else if ((layout_ = pai_->layout())) {
            posicao_ = layout_->indexOf(w);
            if (posicao_ < 0)
                return;
            alinhamento_ = layout_->itemAt(posicao_)->alignment();
            if (auto* pilha = qobject_cast<QStackedLayout*>(layout_.data()))
                atual_ = pilha->currentIndex() == posicao_;
            else if (auto* box = qobject_cast<QBoxLayout*>(layout_.data()))
                esticar_ = box->stretch(posicao_);
            else if (auto* grade = qobject_cast<QGridLayout*>(layout_.data()))
                grade->getItemPosition(posicao_, &linha_, &coluna_, &linhas_, &colunas_);
            else if (auto* form = qobject_cast<QFormLayout*>(layout_.data()))
                form->getWidgetPosition(w, &linha_, &papel_);
        }
    }

    // Out of its parent, the slot left as it was.
    void Solta()
    {
        if (area_)
            area_->takeWidget();
        else if (janela_)
            janela_->takeCentralWidget();
        else if (layout_ && posicao_ >= 0)
            layout_->removeWidget(w_);
    }

    void Devolve()
    {
        w_->setParent(pai_);
        if (abas_) {
            abas_->insertTab(posicao_, w_, icone_, texto_);
            abas_->setTabToolTip(posicao_, dica_);
            abas_->setTabEnabled(posicao_, habilitada_);
            if (atual_)
                abas_->setCurrentIndex(posicao_);
        } else if (divisor_) {
            divisor_->insertWidget(posicao_, w_);
            w_->show(); // a hidden widget would get no share of the sizes
            divisor_->setSizes(tamanhos_);
        } else if (area_) {
            area_->setWidget(w_);
        } else if (janela_) {
            janela_->setCentralWidget(w_);
        } else if (!layout_ || posicao_ < 0) {
            w_->setGeometry(geometria_);
        } else if (auto* pilha = qobject_cast<QStackedLayout*>(layout_.data())) {
            pilha->insertWidget(posicao_, w_);
            if (atual_)
                pilha->setCurrentIndex(posicao_);
            return; // the stack shows its current page only
        } else if (auto* box = qobject_cast<QBoxLayout*>(layout_.data())) {
            box->insertWidget(posicao_, w_, esticar_, alinhamento_);
        } else if (auto* grade = qobject_cast<QGridLayout*>(layout_.data())) {
            grade->addWidget(w_, linha_, coluna_, linhas_, colunas_, alinhamento_);
        } else if (auto* form = qobject_cast<QFormLayout*>(layout_.data())) {
            form->setWidget(linha_, papel_, w_);
        } else {
            layout_->addWidget(w_);
        }
        w_->show();
    }

private:
    QWidget* w_;
    QPointer<QWidget> pai_;
    QRect geometria_;
    QPointer<QLayout> layout_;
    QPointer<QSplitter> divisor_;
    QPointer<QTabWidget> abas_;
    QPointer<QScrollArea> area_;
    QPointer<QMainWindow> janela_;
    int posicao_ = -1;
    bool atual_ = false;
    int esticar_ = 0;
    Qt::Alignment alinhamento_;
    int linha_ = 0, coluna_ = 0, linhas_ = 1, colunas_ = 1;
    QFormLayout::ItemRole papel_ = QFormLayout::FieldRole;
    QList<int> tamanhos_;
    QString texto_, dica_;
    QIcon icone_;
    bool habilitada_ = true;
};

} // namespace

void TQORcxGrid::TelaCheia(TGridNavigator* Navegador, int Index)
{
    TLugarWidget lugar(this);
    Navegador->SetCustomButtonEnabled(Index, false);

    QDialog form(window() == this ? nullptr : window());
    const QRect monitor = (screen() ? screen() : QGuiApplication::primaryScreen())->geometry();
    form.setMinimumSize(monitor.width() / 3, monitor.height() / 3);
    form.resize(form.minimumSize());
    form.setWindowTitle(QGuiApplication::applicationDisplayName());
    auto* layoutForm = new QVBoxLayout(&form);
    layoutForm->setContentsMargins(0, 0, 0, 0);

    struct TRestaura
    {
        std::function<void()> f;
        ~TRestaura() { f(); }
    } restaura{[&] {
        Navegador->SetCustomButtonEnabled(Index, true);
        layoutForm->removeWidget(this);
        lugar.Devolve();
    }};
    lugar.Solta();
    setParent(&form);
    layoutForm->addWidget(this);
    show();
    form.setWindowState(Qt::WindowMaximized);
    ExecutaTelaCheia(form);
}

// --- keys ---

void TQORcxGrid::TeclaVisao0(TGridView* View, int& Key, Qt::KeyboardModifiers Mods)
{
    if (xProcessandoOnkeyDown_)
        return;
    xProcessandoOnkeyDown_ = true;
    struct TFim
    {
        bool& b;
        ~TFim() { b = false; }
    } fim{xProcessandoOnkeyDown_};
    if (xKeyDown_)
        xKeyDown_(View, Key, Mods);
    if (Key == Qt::Key_E && (Mods & (Qt::ControlModifier | Qt::ShiftModifier)) == (Qt::ControlModifier | Qt::ShiftModifier))
        ExportGridData();
}

bool TQORcxGrid::UltimaColunaEditavel(TGridView* View, TGridColumn* Coluna) const
{
    for (int c = Coluna->Index() + 1; c < View->ColumnCount(); ++c) {
        const TGridColumn* depois = View->Columns(c);
        if (depois->Visible() && depois->CanEdit())
            return false;
    }
    return true;
}

void TQORcxGrid::PostaSalvandoErro(TDataSet* Ds, bool& Falhou)
{
    Falhou = false;
    try {
        Ds->Post();
    } catch (const EAbort&) {
        Falhou = true;
    } catch (const Exception& e) {
        Falhou = true;
        MsgErro(e.Message(), QStringLiteral("Erro"));
    }
}

void TQORcxGrid::EditKeyDown(int Visao, TGridView* View, TGridColumn* Coluna, QWidget* Editor, int& Key,
                             Qt::KeyboardModifiers Mods)
{
    const TVisao& visao = *visoes_[static_cast<size_t>(Visao)];
    if (visao.Eventos.EditKeyDown)
        visao.Eventos.EditKeyDown(View, Coluna, Editor, Key, Mods);
    if (!Coluna || Coluna->FieldName().isEmpty())
        return;
    TDataSet* ds = View->DataSet();
    if (!ds)
        return;
    const bool ctrl = Mods & Qt::ControlModifier;
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && !ctrl) {
        const QModelIndex atual = View->TreeView()->currentIndex();
        const TGridRowKind tipo = View->Model()->RowKind(atual);
        const bool linhaNova = tipo == grkNewItem || (tipo == grkInserting && ds->State() == dsInsert);
        if (linhaNova && UltimaColunaEditavel(View, Coluna)) {
            FechaEditor(View, Editor);
            bool falhou = false;
            if (EmEdicao(ds->State()))
                PostaSalvandoErro(ds, falhou);
            if (ds->State() == dsBrowse)
                Posta(wmBotaoInsert, Visao);
            Key = 0;
        }
    } else if (Key == Qt::Key_S && ctrl) {
        FechaEditor(View, Editor);
        bool falhou = false;
        if (EmEdicao(ds->State()))
            PostaSalvandoErro(ds, falhou);
        // A failed post keeps its row: starting another would repeat the error.
        if (!falhou)
            Posta(wmBotaoInsert, Visao);
        Key = 0;
    } else if (Key == Qt::Key_D && ctrl && funcaoDuplicar_) {
        FechaEditor(View, Editor);
        TAtualizacao atualizacao(this);
        DuplicarRegistro(View);
        Key = 0;
    }
}

void TQORcxGrid::BotaoInsert(TGridView* view)
{
    if (!view)
        view = VisaoAtiva();
    if (view)
        view->Navigator()->Click(nbInsert); // what the Insert key does
}

void TQORcxGrid::FechaEditor(TGridView* View, QWidget* Editor, bool Grava)
{
    // The value goes to the record now (when asked); the editor closes without writing it again.
    if (Grava)
        View->PostEditingData();
    if (Editor)
        QMetaObject::invokeMethod(View->TreeView(), "closeEditor", Qt::DirectConnection, Q_ARG(QWidget*, Editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}

// --- cell editors ---

void TQORcxGrid::InitEdit(int Visao, TGridView* View, TGridColumn* Coluna, QWidget* Editor)
{
    const TVisao& visao = *visoes_[static_cast<size_t>(Visao)];
    if (Coluna) {
        const QString campo = Coluna->FieldName();
        bool readOnly = Coluna->Properties().ReadOnly;
        if (OnColEnter)
            OnColEnter(View, Coluna, Editor, campo, readOnly);
        if (PropertiesClassName(Coluna).compare(QLatin1String("TcxComboBoxProperties"), Qt::CaseInsensitive) == 0)
            Posta(wmLookupCombo, Visao, 0, Editor);
        if (!campo.isEmpty()) {
            // The answer is for this cell's editor: the column keeps its own setting.
            if (Editor) {
                if (Editor->metaObject()->indexOfProperty("readOnly") >= 0)
                    Editor->setProperty("readOnly", readOnly);
                else if (readOnly)
                    Editor->setEnabled(false);
                Editor->setFocusPolicy(static_cast<Qt::FocusPolicy>(Editor->focusPolicy() & ~Qt::TabFocus));
            }
            const TEditorColuna* e = EditorDaColuna(Coluna);
            if (e && e->AcaoBotao != TEditorColuna::abNenhuma) {
                bool ligado = !readOnly;
                TDataSource* fonte = View->DataSource();
                if (ligado && fonte && fonte->State() == dsBrowse && !fonte->AutoEdit())
                    ligado = false;
                for (TGridEditorButton& b : Coluna->Properties().Buttons)
                    b.Enabled = ligado;
                if (Editor)
                    for (QAction* a : Editor->findChildren<QAction*>())
                        a->setEnabled(ligado);
            }
        }
    }
    if (visao.Eventos.InitEdit)
        visao.Eventos.InitEdit(View, Coluna, Editor);
}

// --- duplication ---

void TQORcxGrid::DuplicarRegistro(TGridView* View)
{
    if (!View)
        View = VisaoAtiva();
    if (!View || !View->DataSet())
        return;
    if (!View->Model()->Editing() && !View->Model()->Inserting())
        return;
    if (OnAntesDuplicacao)
        OnAntesDuplicacao(this);
    View->PostEditingData();
    DuplicaRegistro(View->DataSet(), xCamposIgnoradosAoDuplicar_);
    if (OnDepoisDuplicacao)
        OnDepoisDuplicacao(this);
}

// --- reading the selection ---

int TQORcxGrid::SelectedRecordCount() const
{
    const TGridView* v0 = Views(0);
    return v0 ? v0->SelectedRecordCount() : -1;
}

Variant TQORcxGrid::GetValueField(int pPosicaoRegistro, const QString& pNomeColuna) const
{
    const TGridView* v0 = Views(0);
    if (!v0)
        return Variant();
    for (int c = 0; c < v0->ColumnCount(); ++c)
        if (v0->Columns(c)->FieldName() == pNomeColuna)
            return v0->SelectedValue(pPosicaoRegistro, pNomeColuna);
    return Variant();
}

// --- columns from the dictionary ---

QString TQORcxGrid::PropertiesClassName(const TGridColumn* Coluna) const
{
    const auto it = colunas_.find(Coluna);
    return it == colunas_.end() ? QString() : it->second.Editor.Classe;
}

const TEditorColuna* TQORcxGrid::EditorDaColuna(const TGridColumn* Coluna) const
{
    const auto it = colunas_.find(Coluna);
    return it == colunas_.end() || it->second.Editor.Classe.isEmpty() ? nullptr : &it->second.Editor;
}

bool TQORcxGrid::VisibleForCustomization(const TGridColumn* Coluna) const
{
    const auto it = colunas_.find(Coluna);
    return it == colunas_.end() || it->second.VisivelCustomizacao;
}

void TQORcxGrid::CarregarPropriedadeCases(TGridView* pView, bool pForcarDisplay)
{
    if (!pView || IndiceVisao(pView) < 0)
        return;
    TAtualizacao atualizacao(this);
    std::vector<const TSTabela*> tabelas;
    bool sempreCaption = pForcarDisplay;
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
        for (const TSTabela* t : tabelas)
            if ((atributo = CampoDaTabela(*t, col->FieldName())))
                break;
        if (!atributo || col->FieldName().isEmpty())
            continue;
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
    if (Ajuste.Caption)
        Coluna->SetCaption(*Ajuste.Caption);
    Coluna->SetHeaderHint(Ajuste.HeaderHint);
    if (Ajuste.Focavel)
        Coluna->SetFocusable(*Ajuste.Focavel);
    if (Ajuste.Editor)
        AplicaEditor(Coluna, *Ajuste.Editor);
    Coluna->Model()->ColumnChanged(Coluna);
}

void TQORcxGrid::AplicaEditor(TGridColumn* Coluna, const TEditorColuna& e)
{
    colunas_[Coluna].Editor = e;
    TGridEditorProperties p;
    p.ReadOnly = e.ReadOnly;
    p.ImmediatePost = e.PostImediato;
    p.MaxLineCount = Coluna->Properties().MaxLineCount;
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
        b.Hint = e.AcaoBotao == TEditorColuna::abPesquisa ? QStringLiteral("Pesquisar") : QStringLiteral("Editar texto");
        if (e.IndiceImagemBotao >= 0 && XListaImagens)
            b.Glyph = XListaImagens->Icon(e.IndiceImagemBotao);
        p.Buttons.push_back(b);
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
        for (const TSListaLookup& item : e.Itens)
            p.Items.push_back({item.Texto, Variant(item.Valor)});
    } else if (c == QLatin1String("TcxImageProperties")) {
        kind = gkImage;
        p.ImageFit = AjusteDaImagem(e.ModoImagem);
    } else if (c == QLatin1String("TcxCalcEditProperties")) {
        kind = gkCalc;
        p.DisplayFormat = e.DisplayFormat;
    } else if (const TField* f = Coluna->Field(); f && !f->EditMask().isEmpty()) {
        kind = gkMask;
        p.EditMask = f->EditMask();
    }
    Coluna->SetKind(kind);
    Coluna->Properties() = p;
    if (e.Alinhamento == TEditorColuna::alDireita)
        Coluna->SetAlignment(taRightJustify);
    else if (e.Alinhamento == TEditorColuna::alEsquerda)
        Coluna->SetAlignment(taLeftJustify);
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
    if (kind == gkLookupCombo && c == QLatin1String("TcxComboBoxProperties"))
        Coluna->OnValidate = [this](TGridColumn* col, Variant& valor, QString&, bool&) { ValidaLookup(col, valor); };
}

TGridColumn* TQORcxGrid::CriaCampo(const QString& pNomeCampo, bool pCarregarPropriedades, int pView,
                                   bool pBeginEndUpdate)
{
    TGridView* view = Views(pView);
    if (!view)
        return nullptr;
    std::unique_ptr<TAtualizacao> atualizacao;
    if (pBeginEndUpdate)
        atualizacao = std::make_unique<TAtualizacao>(this);
    const QString nome = Name() + pNomeCampo;
    TGridColumn* col = view->Model()->FindColumn(nome);
    if (!col)
        col = view->CreateColumn();
    col->SetFieldName(pNomeCampo);
    col->SetName(nome);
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
    if (!fdQueryLookup_) {
        fdQueryLookup_ = new TZEQQuery(this);
        fdQueryLookup_->SetConnection(XConexao);
    }
    const QStringList pecas = PecasLookup(atributo->PropriedadeControle);
    if (pecas.size() < 3)
        return;
    xLookupCampoPesquisa_ = pecas[0];
    xLookupQuery_ = pecas[1];
    xLookupCamposRetorno_ = pecas[2];
    fdQueryLookup_->Close();
    fdQueryLookup_->SetCommandText(xLookupQuery_);
    PreencheParametrosLookup(fdQueryLookup_->Params(), view->DataSet());
    fdQueryLookup_->Open();
    QStringList itens;
    TField* lista = fdQueryLookup_->FieldByName(xLookupCampoPesquisa_);
    for (fdQueryLookup_->First(); !fdQueryLookup_->Eof(); fdQueryLookup_->Next())
        itens.append(lista->AsString());
    const QString texto = combo->currentText();
    combo->blockSignals(true);
    combo->addItems(itens);
    combo->setCurrentIndex(combo->findText(texto));
    if (combo->isEditable())
        combo->setEditText(texto);
    combo->blockSignals(false);
}

void TQORcxGrid::ValidaLookup(TGridColumn* Coluna, Variant& Valor)
{
    // Only the column whose list was filled last may use its settings.
    if (Coluna != xLookupColuna_ || !fdQueryLookup_ || !fdQueryLookup_->Active())
        return;
    TDataSet* ds = Coluna->Model()->DataSet();
    if (!ds)
        return;
    QString texto = Valor.IsNullOrEmpty() ? QString() : Valor.AsString();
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
            if (CompareValues(d->Value(), v) != 0 || d->IsNull() != v.IsNullOrEmpty())
                d->SetValue(v);
        }
    } else {
        for (const auto& par : pares)
            ds->FieldByName(par.first)->Clear();
    }
    if (TField* f = Coluna->Field())
        Valor = f->IsNull() ? Variant::Null() : Variant(f->AsString());
}

// --- column search ---

bool TQORcxGrid::ExecutaPesquisaTabela(TTB* Tabela, const QString& NomePesquisa, const QString& TelaPesquisa)
{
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
    if (NomePesquisa.trimmed().isEmpty())
        return false;
    return Tabela->Pesquisa(NomePesquisa, XCodEmpresaAtual);
}

void TQORcxGrid::PesquisaColuna()
{
    TGridView* view = VisaoAtiva();
    TGridColumn* col = view ? view->FocusedColumn() : nullptr;
    if (!col)
        return;
    const QString campo = col->FieldName();
    QString filtro;
    if (OnAntesInicarPesquisa)
        OnAntesInicarPesquisa(col, campo, filtro);
    const TSatrib* atributo = CampoDoDicionarioDaVisao(view, campo);
    TDataSet* ds = view->DataSet();
    if (!atributo || !ds)
        return;
    QStringList pecas = PecasPesquisa(atributo->PropriedadeControle);
    while (pecas.size() < 5)
        pecas.append(QString());
    const auto retorno = ParesCampos(pecas[1], QStringLiteral(";"));
    const auto filtros = ParesCampos(pecas[4], QStringLiteral(";"));

    TTB tabela; // the grid's for this search only
    tabela.SetConnection(XConexao);
    tabela.SetTableName(pecas[0].trimmed());
    tabela.prop_Filtro2 = FiltroPesquisaColuna(filtro, filtros, [ds](const QString& f) {
        TField* campo = ds->FieldByName(f);
        return campo->IsNull() ? QString() : campo->AsString();
    });
    tabela.SetFiltered(true);
    tabela.SetIndexFieldNames(tabela.IndicePrimario());
    tabela.prop_TabelaVaziaPrimeiraExecucao = false;
    if (!ExecutaPesquisaTabela(&tabela, pecas[2].trimmed(), pecas[3]))
        return;
    // An open editor would write its old text over the values copied below.
    FechaEditor(view, view->ActiveEditor(), false);
    if (!EmEdicao(ds->State()))
        ds->Edit();
    for (const auto& [destino, origem] : retorno) {
        const Variant v = tabela.FieldByName(origem)->Value();
        ds->FieldByName(destino)->SetValue(v);
        if (OnDepoisPesquisa)
            OnDepoisPesquisa(col, campo, v.IsNullOrEmpty() ? QString() : v.AsString());
    }
}
