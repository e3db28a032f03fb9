// The advanced search screen.
#include "Framework/controls/filter/UPesqPadraoAvancada.h"

#include "Framework/controls/skins/FuncoesInterface.h"
#include "Framework/controls/grid/GerenciarVisoes.h"
#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/controls/filter/ZEQcxFilterControl.h"
#include "Framework/data/DS.h"
#include "Framework/data/QORConnection.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesIni.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/grid/GridDataModel.h"
#include "platform/ui/grid/GridView.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// "TORCAMENTO.db" gives "TORCAMENTO"; a name without the ending comes back unchanged. The search
// table, the settings section and the TORCAMENTO checks all use this form, so they agree however
// the table is named.
QString SemDB(const QString& Nome)
{
    return Nome.endsWith(QLatin1String(".DB"), Qt::CaseInsensitive) ? Nome.left(Nome.size() - 3) : Nome;
}

// The name prompt of "Salvar visão", asked again while the user confirms a blank name;
// empty when cancelled.
QString PedeNomeVisao()
{
    // Declared outside the loop so that the next prompt shows again what was typed.
    QString nome;
    for (;;) {
        TMessageRequest r;
        r.kind = TMessageKind::Form;
        r.title = QStringLiteral("Salvar visão");
        r.text = QStringLiteral("Digite o nome da visão:");
        r.document = r.text;
        r.documentIsHtml = false;
        r.showTextField = true;
        r.textFieldText = nome;
        r.buttons[0] = TMessageButton{true, QStringLiteral("OK")};
        r.buttons[1] = TMessageButton{true, QStringLiteral("Cancelar")};
        const TMessageResult a = DialogService().ShowMessage(r);
        // The answer counts buttons from 1, so OK, stored at index 0, is 1. Any other answer is a
        // cancel.
        if (a.button != 1)
            return QString();
        nome = a.textField;
        // Trimming serves only the blank test; the name is returned with its outer spaces.
        if (!nome.trimmed().isEmpty())
            return nome;
    }
}

} // namespace

// Tabela is used without a null check and kept in FTabela, so it must exist and outlive the
// screen. An owner that is not a widget, or none, leaves the dialog without a parent.
TFMPesqPadraoAvancada::TFMPesqPadraoAvancada(TComponent* AOwner, TTB* Tabela, const QString& pNomeVisao,
                                             TExecucao Execucao)
    : QDialog(dynamic_cast<QWidget*>(AOwner)), TComponent(AOwner), execucao_(std::move(Execucao))
{
    SetName(QStringLiteral("FMPesqPadraoAvancada"));
    setObjectName(QStringLiteral("FMPesqPadraoAvancada"));
    // Has to come first: the steps below use the widgets and components it creates.
    CriaTela();

    // 1. The search table on the calling table's connection.
    FTabela = Tabela;
    TBPesquisa->SetConnection(Tabela->Connection());
    TBPesquisa->SetTableName(SemDB(Tabela->TableName()));
    // 2. The filter control: the company first, then its dataset.
    ZEQcxFilterControl1->SetCodEmpresa(XCodEmpresaAtual);
    ZEQcxFilterControl1->SetLinkComponent(cxTableView());
    // A technical estimator's budget search reads no cost field: hiding the columns after
    // the search alone would let a saved layout bring them back.
    if (SemDB(Tabela->TableName()).compare(QLatin1String("TORCAMENTO"), Qt::CaseInsensitive) == 0 &&
        OrcamentistaTecnico(Tabela->Connection()))
        ZEQcxFilterControl1->SetCampoOculto([c = Tabela->Connection()](const QString& t, const QString& f) {
            // Holds the connection pointer itself, because the control may call this after the
            // constructor's parameters are gone.
            return CampoCustoOrcamento(c, t, f);
        });
    // Comes after the company, the linked view and the hidden-field test, so the control already
    // has all three when it receives the table.
    ZEQcxFilterControl1->SetDataSet(TBPesquisa);
    // 3. The result grid's layouts are stored under the calling table's name.
    QORcxGrid1->SetTabelaPrincipal(FTabela);
    // Follows SetTabelaPrincipal so that the grid already knows its main table.
    QORcxGrid1->Loaded();
    // 4. The views menu, loading the named or default view.
    MontaMenuVisoes(true, pNomeVisao);
    // 5.
    setWindowState(windowState() | Qt::WindowMaximized);
    FMudouVisao = false;
    // Any stored text other than "1" clears the box. SecaoConfiguracao reads FTabela, which
    // therefore must be set by now.
    cbSomenteDadosTabelaPrincipal->setChecked(
        LeValorTINI(SecaoConfiguracao(), ChaveTabPrincipal(), QStringLiteral("1"), XConexao) == QLatin1String("1"));
}

// Components go here, while this class is still whole. By the time the base destructors run, its
// own members are already destroyed.
TFMPesqPadraoAvancada::~TFMPesqPadraoAvancada()
{
    // The grid and the filter control use the search table while they go.
    DestroyComponents();
}

// Builds from the inside out: the actions and the menu come before the buttons that show them, and
// the grid before its view is fetched. The layout that holds the panels comes last.
void TFMPesqPadraoAvancada::CriaTela()
{
    setWindowTitle(QStringLiteral("Pesquisa Avançada"));

    TBPesquisa = new TTB(this);
    TBPesquisa->SetName(QStringLiteral("TBPesquisa"));
    TBPesquisa->SetPacketRecords(1);
    TBPesquisa->SetDataBaseName(QStringLiteral("sistema"));
    DSPesquisa = new TDS(this);
    DSPesquisa->SetName(QStringLiteral("DSPesquisa"));
    // The result's path: TBPesquisa feeds DSPesquisa, and the grid's view below reads DSPesquisa.
    // The constructor gives the same table to the filter control.
    DSPesquisa->SetDataSet(TBPesquisa);

    auto* Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* cab = new QHBoxLayout(Panel1);
    Label1 = new QLabel(QStringLiteral("Pesquisa Avançada"), Panel1);
    QFont f = Label1->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    Label1->setFont(f);
    cab->addWidget(Label1);

    // Actions.
    acPesquisar = new QAction(QStringLiteral("&Pesquisar (F3)"), this);
    acPesquisar->setObjectName(QStringLiteral("acPesquisar"));
    acPesquisar->setShortcut(QKeySequence(Qt::Key_F3));
    acPesquisar->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only for an action that belongs to a widget. The push button merely copies
    // the text, so without this line F3 would do nothing.
    addAction(acPesquisar);
    connect(acPesquisar, &QAction::triggered, this, &TFMPesqPadraoAvancada::acPesquisarExecute);
    acExpandeTela = new QAction(this);
    acExpandeTela->setObjectName(QStringLiteral("acExpandeTela"));
    acExpandeTela->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
    connect(acExpandeTela, &QAction::triggered, this, &TFMPesqPadraoAvancada::acExpandeTelaExecute);

    // The views menu.
    popMVisoes = new QMenu(this);
    popMVisoes->setObjectName(QStringLiteral("popMVisoes"));
    mSelecionar = new QMenu(QStringLiteral("Selecionar visão"), popMVisoes);
    mSelecionar->setObjectName(QStringLiteral("mSelecionar"));
    // The menu's own entry is kept, like the separator after it, because MontaMenuVisoes hides
    // both when there are no views.
    mSelecionarItem = popMVisoes->addMenu(mSelecionar);
    mBarra = popMVisoes->addSeparator();
    popMVisoes->addAction(QStringLiteral("Salvar visão"), this, &TFMPesqPadraoAvancada::SalvarClick);
    popMVisoes->addAction(QStringLiteral("Gerenciar visões "), this, &TFMPesqPadraoAvancada::GerenciarClick);
    popMVisoes->addSeparator();
    popMVisoes->addAction(QStringLiteral("Limpar condição"), this, &TFMPesqPadraoAvancada::Limpar1Click);
    grupoVisoes_ = new QActionGroup(this);
    // At most one view is checked at a time.
    grupoVisoes_->setExclusive(true);

    // The condition.
    grpCondicao = new QGroupBox(QStringLiteral("Condição"), this);
    grpCondicao->setObjectName(QStringLiteral("grpCondicao"));
    auto* lc = new QVBoxLayout(grpCondicao);
    btnPesquisa = new QPushButton(acPesquisar->text(), grpCondicao);
    btnPesquisa->setObjectName(QStringLiteral("btnPesquisa"));
    // Push buttons in a QDialog are auto-default, so Enter pressed while editing a condition could
    // start a search.
    btnPesquisa->setAutoDefault(false);
    // Goes through the action, so that F3 and the button share one path.
    connect(btnPesquisa, &QPushButton::clicked, acPesquisar, &QAction::trigger);
    ZEQcxFilterControl1 = new TZEQcxFilterControl(this, grpCondicao);
    ZEQcxFilterControl1->SetName(QStringLiteral("ZEQcxFilterControl1"));
    // Without this policy the widget does not emit the signal connected below.
    ZEQcxFilterControl1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ZEQcxFilterControl1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { popMVisoes->popup(ZEQcxFilterControl1->mapToGlobal(p)); });
    cbSomenteDadosTabelaPrincipal =
        new QCheckBox(QStringLiteral("Resultado da pesquisa somente com dados da tabela principal"), grpCondicao);
    cbSomenteDadosTabelaPrincipal->setObjectName(QStringLiteral("cbSomenteDadosTabelaPrincipal"));
    // Provisional: the constructor replaces it with the stored setting.
    cbSomenteDadosTabelaPrincipal->setChecked(true);
    auto* topo = new QHBoxLayout;
    topo->addWidget(btnPesquisa);
    topo->addStretch();
    lc->addLayout(topo);
    lc->addWidget(ZEQcxFilterControl1, 1);
    lc->addWidget(cbSomenteDadosTabelaPrincipal);

    // The result.
    GroupBox2 = new QGroupBox(QStringLiteral("Resultado"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* lr = new QVBoxLayout(GroupBox2);
    SpeedButton1 = new QToolButton(GroupBox2);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    // The button takes its icon from the action, so acExpandeTelaExecute only has to change the
    // action.
    SpeedButton1->setDefaultAction(acExpandeTela);
    SpeedButton1->setAutoRaise(true);
    QORcxGrid1 = new TQORcxGrid(this, GroupBox2);
    QORcxGrid1->SetName(QStringLiteral("QORcxGrid1"));
    QORcxGrid1->setObjectName(QStringLiteral("QORcxGrid1"));
    QORcxGrid1->SetProp_NavegadorBotoes(nbNavegacao);
    QORcxGrid1->SetProp_CarregarPropriedadeCamposCases(false);
    // Creates the view that cxTableView returns, so it must come before the next line.
    QORcxGrid1->CriaVisao(tvgTabela);
    TGridView* view = cxTableView();
    view->setObjectName(QStringLiteral("cxTableView"));
    view->SetDataSource(DSPesquisa);
    // Results are for picking a row: inserting and deleting are turned off.
    view->Model()->SetInserting(false);
    view->Model()->SetDeleting(false);
    view->TreeView()->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(view->TreeView(), &QAbstractItemView::doubleClicked, this, [this] { cxTableViewDblClick(); });
    auto* barra = new QHBoxLayout;
    barra->addStretch();
    barra->addWidget(SpeedButton1);
    lr->addLayout(barra);
    lr->addWidget(QORcxGrid1, 1);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // Together with the minimum heights this keeps a drag from closing either half; the condition
    // is hidden only through acExpandeTela.
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setOpaqueResize(true);
    Splitter1->addWidget(grpCondicao);
    Splitter1->addWidget(GroupBox2);
    grpCondicao->setMinimumHeight(180);
    GroupBox2->setMinimumHeight(180);
    // Index 1 is the result, which takes the extra height when the window grows.
    Splitter1->setStretchFactor(1, 1);

    auto* Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* lb = new QHBoxLayout(Panel2);
    lb->addStretch();
    BtnOk = new QPushButton(QStringLiteral("&OK"), Panel2);
    BitBtn2 = new QPushButton(QStringLiteral("&Cancelar"), Panel2);
    bOpcao = new QToolButton(Panel2);
    bOpcao->setText(QStringLiteral("Opções"));
    // The arrow opens the menu by itself; a click on the rest of the button arrives in
    // bOpcaoClick, which opens the same menu.
    bOpcao->setPopupMode(QToolButton::MenuButtonPopup);
    bOpcao->setMenu(popMVisoes);
    for (QPushButton* b : {BtnOk, BitBtn2})
        b->setAutoDefault(false);
    lb->addWidget(bOpcao);
    lb->addWidget(BtnOk);
    lb->addWidget(BitBtn2);
    connect(BtnOk, &QPushButton::clicked, this, &TFMPesqPadraoAvancada::BtnOkClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TFMPesqPadraoAvancada::BitBtn2Click);
    connect(bOpcao, &QToolButton::clicked, this, &TFMPesqPadraoAvancada::bOpcaoClick);

    auto* l = new QVBoxLayout(this);
    l->addWidget(Panel1);
    l->addWidget(Splitter1, 1);
    l->addWidget(Panel2);
    resize(900, 640);
}

// Valid only after CriaTela has called CriaVisao.
TGridView* TFMPesqPadraoAvancada::cxTableView() const { return QORcxGrid1->Views(0); }

QString TFMPesqPadraoAvancada::NomeSessaoNomePesquisa()
{
    const QString base = QStringLiteral("NOME_PESQ_PADRAO_AVANCADO_");
    // User 12 in company 3 gives "NOME_PESQ_PADRAO_AVANCADO_3;12"; when XSessaoSemEmpresa is set,
    // the company and the semicolon are left out.
    if (XSessaoSemEmpresa)
        return base + QString::number(XCodUsuario);
    return base + QString::number(XCodEmpresaAtual) + u';' + QString::number(XCodUsuario);
}

QString TFMPesqPadraoAvancada::SecaoConfiguracao() const
{
    // The table name follows with no separator, as in "...3;12TORCAMENTO". The constructor reads
    // and FormCloseQuery writes under this text, so a change here would lose sight of the rows
    // already stored.
    return NomeSessaoNomePesquisa() + SemDB(FTabela->TableName());
}

QList<QAction*> TFMPesqPadraoAvancada::ItensVisao() const { return mSelecionar->actions(); }

// Rebuilds the submenu from the stored filters, then loads at most one view. Called with false and
// a blank name, it only refreshes the list and leaves the current conditions alone.
void TFMPesqPadraoAvancada::MontaMenuVisoes(bool pExecutaPadrao, const QString& pNomeVisao)
{
    // The loop walks a copy of the list, so removing entries does not disturb it. They are taken
    // out by hand because deleteLater frees them only once control is back in the event loop.
    for (QAction* a : mSelecionar->actions()) {
        grupoVisoes_->removeAction(a);
        mSelecionar->removeAction(a);
        a->deleteLater();
    }
    const std::vector<TLinhaVisao> visoes = TFMGerenciarVisoes::LinhasDe(ZEQcxFilterControl1->ListaVisoes());
    mSelecionarItem->setVisible(!visoes.empty());
    mBarra->setVisible(!visoes.empty());
    // Keys have the form "table;name": "TORCAMENTO;Abertos" is listed as "Abertos". A key without
    // the prefix is listed whole.
    const QString prefixo = ZEQcxFilterControl1->Tabela() + u';';
    QAction* carregar = nullptr;
    int n = 0;
    for (const TLinhaVisao& v : visoes) {
        const QString nome = v.Chave.startsWith(prefixo) ? v.Chave.mid(prefixo.size()) : v.Chave;
        // The caption shows every "&" of the name; the item carries the whole name.
        auto* item = new QAction(QString(nome).replace(u'&', QLatin1String("&&")), mSelecionar);
        item->setObjectName(QStringLiteral("Visao%1").arg(++n));
        item->setData(nome);
        item->setCheckable(true);
        grupoVisoes_->addAction(item);
        mSelecionar->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { VisaoClick(item); });
        // A given name must match exactly, case included, and does not fall back to the default
        // when no view has it. Without a name, the first view whose section contains "PESQPADRAO"
        // is taken, and only if pExecutaPadrao is set.
        if (!pNomeVisao.trimmed().isEmpty()) {
            if (nome == pNomeVisao)
                carregar = item;
        } else if (pExecutaPadrao && !carregar && v.Sessao.contains(QLatin1String("PESQPADRAO"))) {
            carregar = item;
        }
    }
    if (carregar) {
        // setChecked does not emit triggered, so VisaoClick does not run and the view has to be
        // loaded explicitly.
        carregar->setChecked(true);
        CarregaVisao(carregar->data().toString(), nullptr);
    }
}

// A view is two things stored under one name: the conditions in the filter control and the layout
// in the grid.
void TFMPesqPadraoAvancada::CarregaVisao(const QString& Nome, QAction* Item)
{
    const bool achou = ZEQcxFilterControl1->CarregaVisao(Nome);
    // The click has already checked the item; if no filter was found, this takes the mark off
    // again.
    if (Item)
        Item->setChecked(achou);
    QORcxGrid1->VisaoViewCarregar(cxTableView(), Nome);
}

void TFMPesqPadraoAvancada::VisaoClick(QAction* Item) { CarregaVisao(Item->data().toString(), Item); }

void TFMPesqPadraoAvancada::SalvarClick()
{
    const QString nome = PedeNomeVisao();
    if (nome.isEmpty())
        return;
    // Conditions and layout must be saved under the same name, since CarregaVisao looks both up by
    // it.
    ZEQcxFilterControl1->SalvaVisao(nome);
    QORcxGrid1->VisaoViewSalvar(cxTableView(), nome);
    // Lists the new view without loading it: the screen already shows what was just saved.
    MontaMenuVisoes(false, QString());
    FMudouVisao = true;
}

void TFMPesqPadraoAvancada::GerenciarClick()
{
    TFMGerenciarVisoes dialogo(this, TFMGerenciarVisoes::LinhasDe(ZEQcxFilterControl1->ListaVisoes()), true);
    const int r = execucao_ ? execucao_(dialogo) : dialogo.exec();
    // The manager only collects choices. Nothing is stored or deleted until it is accepted.
    if (r != QDialog::Accepted)
        return;
    if (!dialogo.VisaoPadrao().isEmpty())
        ZEQcxFilterControl1->DefinirPadrao(dialogo.VisaoPadrao());
    for (const QString& nome : dialogo.VisoesExcluidas()) {
        FMudouVisao = true;
        // Must come before the check below: while the user's own row still exists,
        // FiltroDeOutroUsuario would find it and the layout would never be deleted.
        ZEQcxFilterControl1->ExcluirVisao(nome);
        // The layout is shared by the table's users: it goes only with the last filter
        // of that name.
        if (!FiltroDeOutroUsuario(nome))
            QORcxGrid1->VisaoViewExcluir(cxTableView(), nome);
    }
    MontaMenuVisoes(false, QString());
}

bool TFMPesqPadraoAvancada::FiltroDeOutroUsuario(const QString& Nome) const
{
    TQORConnection* c = FTabela->Connection();
    if (!c)
        return false;
    // Searches by the same "table;name" key that MontaMenuVisoes takes apart, without limiting the
    // user. The name is a bound parameter, so quotes in it do no harm.
    const TSqlResult r = c->SqlConnection().Query(QStringLiteral("select SESSAO from TINI where CHAVE = :CHAVE"),
                                                  {{QStringLiteral("CHAVE"), Variant(ZEQcxFilterControl1->Tabela() + u';' + Nome)}});
    for (const auto& linha : r.Rows) {
        const QString sessao = linha.at(0).AsString();
        // Rows with the same key count as saved filters only if their section begins with one of
        // these two prefixes.
        if (sessao.startsWith(QLatin1String("PESQUISA;")) || sessao.startsWith(QLatin1String("PESQPADRAO;")))
            return true;
    }
    return false;
}

void TFMPesqPadraoAvancada::Limpar1Click() { ZEQcxFilterControl1->Clear(); }

void TFMPesqPadraoAvancada::acPesquisarExecute()
{
    {
        QORcxGrid1->BeginUpdate();
        // Set before AplicaFiltro so that this search already follows the check box as it stands
        // now.
        ZEQcxFilterControl1->SetCamposRetorno(cbSomenteDadosTabelaPrincipal->isChecked() ? crCamposTabelaPrincipal
                                                                                         : crTodosCamposTodasTabelas);
        ZEQcxFilterControl1->AplicaFiltro();
        QORcxGrid1->EndUpdate();
    }
    // Runs after each search on budgets, once the new result is in place.
    if (SemDB(FTabela->TableName()).compare(QLatin1String("TORCAMENTO"), Qt::CaseInsensitive) == 0)
        AjustaColunasGridPesquisa(cxTableView(), FTabela->Connection(), true);
}

void TFMPesqPadraoAvancada::acExpandeTelaExecute()
{
    // isHidden reports only an explicit hide, so the toggle also works while the dialog itself is
    // not on screen; isVisible would be false then.
    const bool mostrar = grpCondicao->isHidden();
    grpCondicao->setVisible(mostrar);
    imagemExpande_ = mostrar ? 16 : 17;
    acExpandeTela->setIcon(style()->standardIcon(mostrar ? QStyle::SP_TitleBarMaxButton : QStyle::SP_TitleBarNormalButton));
}

void TFMPesqPadraoAvancada::BtnOkClick()
{
    const QString condicao = ZEQcxFilterControl1->RegistroPosicionado();
    // The condition that describes the chosen row is used to move the calling table. If that fails
    // the screen closes all the same, but with Rejected, so Executa returns false.
    done(FTabela->PosicionaTB(condicao) ? QDialog::Accepted : QDialog::Rejected);
}

void TFMPesqPadraoAvancada::BitBtn2Click() { done(QDialog::Rejected); }

void TFMPesqPadraoAvancada::bOpcaoClick()
{
    // Opens at the button's lower left corner, converted to the screen coordinates that popup
    // expects.
    popMVisoes->popup(bOpcao->mapToGlobal(QPoint(0, bOpcao->height())));
}

// Clicks the button instead of calling its handler, so a disabled OK blocks the double click too.
void TFMPesqPadraoAvancada::cxTableViewDblClick() { BtnOk->click(); }

bool TFMPesqPadraoAvancada::event(QEvent* e)
{
    // Happens each time the window becomes active, so the focus also returns to the first
    // condition after another dialog closes.
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(e);
}

void TFMPesqPadraoAvancada::FormActivate()
{
    ZEQcxFilterControl1->setFocus();
    ZEQcxFilterControl1->FocaPrimeiraCondicao();
}

void TFMPesqPadraoAvancada::keyPressEvent(QKeyEvent* e)
{
    // Leaves the way Cancelar does, and returns so that QDialog does not handle the key as well.
    if (e->key() == Qt::Key_Escape) {
        done(QDialog::Rejected);
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFMPesqPadraoAvancada::FormCloseQuery()
{
    // Closing by the title bar gets here twice: from closeEvent, and again because
    // QDialog::closeEvent ends in done. The flag keeps it to one write and is never reset, so each
    // showing needs a new instance, as Executa makes.
    if (gravouConfiguracao_)
        return;
    // Set ahead of the write, so a write that throws is not repeated by the second call.
    gravouConfiguracao_ = true;
    GravaValorTINI(SecaoConfiguracao(), ChaveTabPrincipal(),
                   cbSomenteDadosTabelaPrincipal->isChecked() ? QStringLiteral("1") : QStringLiteral("0"), XConexao);
}

void TFMPesqPadraoAvancada::closeEvent(QCloseEvent* e)
{
    FormCloseQuery();
    QDialog::closeEvent(e);
}

void TFMPesqPadraoAvancada::done(int r)
{
    // The setting is saved whatever the result, so cancelling keeps the check box's state too.
    FormCloseQuery();
    QDialog::done(r);
}

bool TTelaPesquisaAvancada::Executa(TTB* Tabela, const QString& NomeVisao)
{
    // A new screen for each call, with no owner. The same execucao_ runs this screen and the view
    // manager it may open.
    TFMPesqPadraoAvancada tela(nullptr, Tabela, NomeVisao, execucao_);
    const int r = execucao_ ? execucao_(tela) : tela.exec();
    // Read whatever the result, since views may have been saved or deleted before a cancel. It has
    // to be copied now because tela ends with this method.
    mudou_ = tela.FMudouVisao;
    return r == QDialog::Accepted;
}
