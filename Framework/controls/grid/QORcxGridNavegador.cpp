// TQORcxGrid: the navigator's button sets, the extra buttons known by their hints and their
// clicks, and full screen.
#include "Framework/controls/grid/QORcxGridInterno.h"

#include "Framework/functions/AbreNoSistema.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/StockIcons.h"

#include <QBoxLayout>

#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedLayout>
#include <QTabWidget>


// --- hints ---

QString TQORcxGrid::HintPainelAgrupar() { return QStringLiteral("Painel de agrupar"); }
// These texts also serve as the buttons' identity: CriaBotoesExtras creates a button with its hint
// and CliqueNavegador compares the clicked hint with the same function. Two buttons with equal
// hints could not be told apart.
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
// No button is created with this hint here; one that carries it is treated like the standard
// delete button when several rows are selected.
QString TQORcxGrid::HintApagar() { return QStringLiteral("Apagar registro"); }

QString TQORcxGrid::EnderecoTreinamento()
{
    QString base = qEnvironmentVariable("ZEQ_URL_TREINAMENTO");
    if (base.isEmpty())
        base = QStringLiteral("https://www.zeq.example");
    // Removes all slashes at the end, so the path joined below is preceded by exactly one.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/treinamentos/grade-de-dados-recursos-uteis/");
}

// --- navigator ---

void TQORcxGrid::ConfiguraNavegador()
{
    // Filled by position in the switch below, so the order of the fields must match the order of
    // the values there.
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
        // With nbDefinidoView the view's own permissions and buttons stay as they are; just the
        // extra buttons are still added.
        if (navegadorBotoes_ != nbDefinidoView) {
            TLinha l{};
            switch (navegadorBotoes_) {
            case nbNavegacao: l = {false, false, false, true, false, false, true}; break;
            case nbCRUD: l = {true, true, false, true, true, true, true}; break;
            // Differs from nbCRUD in the third value alone, which shows the row for new records.
            case nbCRUDComLinhaInsercao: l = {true, true, true, true, true, true, true}; break;
            case nbNenhum: l = {false, false, false, false, false, false, false}; break;
            // Existing records can be changed, posted and cancelled and the cursor can move, but
            // insert and delete are off in both the model and the navigator.
            case nbSomenteEdicao: l = {false, true, false, true, false, true, true}; break;
            case nbDefinidoView: break;
            }
            TGridDataModel* m = view->Model();
            // One value governs inserting and deleting together, while changing existing records
            // has its own.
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
        // The extra buttons go to the first entry that has a view; the navigators of the other
        // views do not get them.
        if (view == primeira)
            CriaBotoesExtras(view);
        // Typing starts an edit in the three sets that allow editing, and not in nbNavegacao or
        // nbNenhum. The setting is on the data source, so other controls bound to it are affected
        // too. InitEdit reads it when deciding on the cell buttons.
        if (navegadorBotoes_ != nbDefinidoView && view->DataSource())
            view->DataSource()->SetAutoEdit(navegadorBotoes_ == nbCRUD || navegadorBotoes_ == nbCRUDComLinhaInsercao
                                            || navegadorBotoes_ == nbSomenteEdicao);
    }
}

// Can run again without doubling buttons, since each has a flag that is set once it is added. The
// flags belong to the grid, not to the view. Switching an option off later does not take its
// button away.
void TQORcxGrid::CriaBotoesExtras(TGridView* View)
{
    TGridNavigator* nav = View->Navigator();
    // A list the screen gave its navigator stays; the library's is the default.
    if (!nav->Images())
        nav->SetImages(XListaImagens);
    // The stock icon shows where the list has no image at the button's index.
    auto adiciona = [&](bool ligado, bool& criado, const QString& hint, int imagem, TStockIcon padrao) {
        if (ligado && !criado) {
            nav->AddCustomButton(hint, StockIcon(padrao), imagem);
            criado = true;
        }
    };
    adiciona(botaoGrupo_, xCriadoBotaoVisualizarGrupo_, HintPainelAgrupar(), XIndiceImagemPainelAgrupar,
             TStockIcon::GroupPanel);
    adiciona(botaoPainelPesquisa_, xCriadoBotaoVisualizarPainelPesquisa_, HintPainelFiltro(), XIndiceImagemPainelFiltro,
             TStockIcon::FilterPanel);
    adiciona(botaoTelaCheia_, xCriadoBotaoExpandir_, HintTelaCheia(), XIndiceImagemTelaCheia, TStockIcon::FullScreen);
    adiciona(botaoExportar_, xCriadoBotaoExportar_, HintExportar(), XIndiceImagemExportar, TStockIcon::Export);
    adiciona(botaoImprimir_, xCriadoBotaoImprimir_, HintImprimir(), XIndiceImagemImprimir, TStockIcon::Print);
    // Has to come before the button is added: adding sets the flag, and this test would then fail
    // and leave the view without multiple selection.
    if (botaoSelecionarTodos_ && !xCriadoBotaoSelecionarTodos_)
        View->SetMultiSelect(true);
    adiciona(botaoSelecionarTodos_, xCriadoBotaoSelecionarTodos_, HintSelecionarTodos(), XIndiceImagemSelecionarTodos,
             TStockIcon::SelectAll);
    adiciona(funcaoDuplicar_, xCriadoBotaoDuplicarRegistro_, HintDuplicar(), XIndiceImagemDuplicar,
             TStockIcon::Duplicate);
    adiciona(botaoRecursosUteis_, xCriadoRecursosUteis_, HintRecursosUteis(), XIndiceImagemRecursosUteis,
             TStockIcon::Help);
}

// Finds the button by its hint and performs at most one of the grid's own actions. The handler the
// view had before, CliqueOriginal, gets the click only when no hint of the grid matches.
// DoBotaoNavegadorClicado follows in either case.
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
        // Marks the click as dealt with, so the deletion should not go ahead. The code does not
        // return here: the handlers below still see the click, with Done already true.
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
        // Swaps between always and never; any other mode counts as not shown and becomes always.
        view->SetFindPanelMode(view->FindPanelMode() == fpAlways ? fpNever : fpAlways);
    } else if (hint == HintImprimir()) {
        ImprimirGrid();
    } else if (hint == HintDuplicar()) {
        // The same steps as Ctrl+D in a cell, except that no editor is closed first.
        TAtualizacao atualizacao(this);
        DuplicarRegistro(view);
    } else if (hint == HintRecursosUteis()) {
        AbreEndereco(EnderecoTreinamento());
    } else if (visao.CliqueOriginal) {
        visao.CliqueOriginal(Index, Done);
    }
    DoBotaoNavegadorClicado(nav, Index, Done);
}

// Does nothing here; CliqueNavegador calls it after its own handling, with Done as the earlier
// steps left it.
void TQORcxGrid::DoBotaoNavegadorClicado(TGridNavigator*, int, bool&) {}

// --- full screen ---

void TQORcxGrid::ExecutaTelaCheia(QDialog& Form)
{
    // Must not return until the form is closed: TelaCheia brings the grid back as soon as this
    // call ends.
    Form.exec();
}

void TQORcxGrid::AbreEndereco(const QString& Endereco)
{
    AbreEnderecoNoSistema(Endereco);
}

namespace {

// Where a widget sits in its parent, taken when it leaves, so it goes back to the same
// place: the same slot of a layout, splitter, stack, tab widget, scroll area or main window.
class TLugarWidget
{
public:
    // Only reads the surroundings and changes nothing, so it must be built while the widget is
    // still in place. Solta then takes the widget out and Devolve puts it back using the values
    // read here.
    explicit TLugarWidget(QWidget* w) : w_(w), pai_(w->parentWidget()), geometria_(w->geometry())
    {
        // A widget without a parent has no slot; Devolve then restores its geometry alone.
        if (!pai_)
            return;
        // A page's direct parent is the tab widget's inner stack, so the tab widget is one level
        // further up. This comes before the layout test, because the inner stack has a layout of
        // its own and would match there.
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
            // Read while the widget still counts, so the list has a size for it as well: {200,
            // 600} gives both panes their old shares back.
            tamanhos_ = divisor->sizes();
        } else if (auto* area = qobject_cast<QScrollArea*>(pai_->parentWidget()); area && area->widget() == w) {
            // The scroll area is also found one level up, since the widget's direct parent is the
            // viewport.
            area_ = area;
        } else if (auto* janela = qobject_cast<QMainWindow*>(pai_.data()); janela && janela->centralWidget() == w) {
            // Tested ahead of the layout, because a main window has a layout too but takes its
            // central widget through its own call.
            janela_ = janela;
        } else if ((layout_ = pai_->layout())) {
            posicao_ = layout_->indexOf(w);
            // The parent has a layout that does not hold this widget directly. The position stays
            // -1, which makes Solta leave the layout alone and Devolve use the geometry.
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
        // taking the widget from a scroll area or main window hands it over without deleting it.
        // Tabs and splitters need no step here, as they let go of a child when it gets a new
        // parent.
        if (area_)
            area_->takeWidget();
        else if (janela_)
            janela_->takeCentralWidget();
        else if (layout_ && posicao_ >= 0)
            layout_->removeWidget(w_);
    }

    // The branches follow the order of the constructor. If the container was destroyed in the
    // meantime its pointer is null, the branch is passed over, and the widget ends up with its old
    // geometry.
    void Devolve()
    {
        // Qt hides a widget when its parent changes, which is why most ways out end in show().
        w_->setParent(pai_);
        if (abas_) {
            // The page must be inserted before its tooltip and enabled state are set, because both
            // are addressed by index.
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
            // No container slot was recorded, or it is gone, so position and size are set
            // directly.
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
            // A layout of another kind has no insertion by position here, so the widget goes to
            // the end.
            layout_->addWidget(w_);
        }
        w_->show();
    }

private:
    // Not owned: the widget is only moved, and must outlive this object.
    QWidget* w_;
    // The guarded pointers turn null if the screen is torn down while the grid is away, so Devolve
    // does not touch freed containers.
    QPointer<QWidget> pai_;
    QRect geometria_;
    QPointer<QLayout> layout_;
    QPointer<QSplitter> divisor_;
    QPointer<QTabWidget> abas_;
    QPointer<QScrollArea> area_;
    QPointer<QMainWindow> janela_;
    // -1 means no slot in a container, which both Solta and Devolve test for.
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

// Moves the grid itself, not a copy, into a maximised dialog and puts it back when the dialog
// closes. Selection, open details and handlers therefore remain those of the same object
// throughout.
void TQORcxGrid::TelaCheia(TGridNavigator* Navegador, int Index)
{
    TLugarWidget lugar(this);
    // The button travels with the grid, so it is off meanwhile; a click on it would open a second
    // full screen inside the first.
    Navegador->SetCustomButtonEnabled(Index, false);

    // A grid that is its own window cannot be the dialog's parent, since it is about to become the
    // dialog's child.
    QDialog form(window() == this ? nullptr : window());
    const QRect monitor = (screen() ? screen() : QGuiApplication::primaryScreen())->geometry();
    // A third of the screen, 640 by 360 on a 1920 by 1080 one, is the smallest size and also the
    // one the form takes when no longer maximised.
    form.setMinimumSize(monitor.width() / 3, monitor.height() / 3);
    form.resize(form.minimumSize());
    form.setWindowTitle(QGuiApplication::applicationDisplayName());
    auto* layoutForm = new QVBoxLayout(&form);
    layoutForm->setContentsMargins(0, 0, 0, 0);

    // Declared after the form and the saved place, so it runs before either is destroyed, also
    // when an exception leaves the method. The grid must be out of the form by then, because a
    // dialog deletes its children with it.
    struct TRestaura
    {
        std::function<void()> f;
        ~TRestaura() { f(); }
    } restaura{[&] {
        Navegador->SetCustomButtonEnabled(Index, true);
        layoutForm->removeWidget(this);
        lugar.Devolve();
    }};
    // The old container lets go first; only then does the grid get its new parent and layout.
    lugar.Solta();
    setParent(&form);
    layoutForm->addWidget(this);
    // The change of parent hid the grid, so it has to be shown again.
    show();
    form.setWindowState(Qt::WindowMaximized);
    ExecutaTelaCheia(form);
}
