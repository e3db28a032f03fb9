// The chart-of-accounts search screen.
#include "Framework/search/FMPesquisaPlanoContas.h"

#include "Framework/controls/skins/MostraErros.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/functions/FuncoesTexto.h"
#include "Framework/search/EditMaiusculo.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Shows a company's accounts as a tree and lets the user jump to one, filter by active state and
// confirm a choice. Executa loads the request into Tabela and shows the dialog; the show event
// runs Reabre, which opens the table and has MontaArvore build the tree from its rows. From then
// on the table's current record and the tree's current node follow each other, with sincronizando_
// stopping one move from echoing back as another. The buttons, the double click and Enter end in
// Confirma, which sets the xOk that Executa returns.
constexpr int PapelCodigo = Qt::UserRole + 1;

// A position in this list is the TIPO_CONTA value it stands for, since MostraAtual uses the field
// as the combo index: 0 shows "Custo Fixo" and 5 shows "Receita". Reordering or inserting in the
// middle would mislabel stored accounts.
const char* const TiposConta[] = {"Custo Fixo", "Custo variavel", "Despesa fixa", "Despesa Variavel",
                                  "Investimento", "Receita", "Outros Movimentos Financeiros", "Definido pelo CC"};

// Joins two SQL conditions, either of which may be blank; a lone one comes back unchanged. Both
// are wrapped so that an "or" inside one keeps its scope: "A = 1 or B = 2" with "C = 3" gives "(A
// = 1 or B = 2) and (C = 3)".
QString Junta(const QString& a, const QString& b)
{
    if (a.trimmed().isEmpty())
        return b;
    if (b.trimmed().isEmpty())
        return a;
    return QStringLiteral("(") + a + QStringLiteral(") and (") + b + u')';
}

} // namespace

// Opcao is the button id in GrupoAtivos: 0 active, 1 inactive, 2 both. A NULL flag counts as
// active, and any other id, including the -1 of a group with nothing checked, gives no condition.
QString CondicaoAtivosPlanoContas(int Opcao)
{
    switch (Opcao) {
    case 0:
        return QStringLiteral(" ((INATIVO is NULL) or (INATIVO = 0)) ");
    case 1:
        return QStringLiteral(" (INATIVO = 1) ");
    default:
        return {};
    }
}

TFMPesquisaPlanoContas::TFMPesquisaPlanoContas(QWidget* parent)
    : QDialog(parent), Tabela(std::make_unique<TTB>()), dsEmpresa_(std::make_unique<TDS>()),
      dsTabela_(std::make_unique<TDS>())
{
    setObjectName(QStringLiteral("FMPesquisaPlanoContas"));
    setWindowTitle(QStringLiteral("Plano de Contas"));
    Tabela->SetTableName(QStringLiteral("TTP_MOVI"));
    // The first index field, cod_empresa, pairs with the master's codigo set below, which limits
    // the rows to the master's company; NUMERO_CONTA then gives the order that MontaArvore relies
    // on.
    Tabela->SetIndexFieldNames(QStringLiteral("cod_empresa;NUMERO_CONTA"));
    Tabela->SetMasterFields(QStringLiteral("codigo"));
    // The tree shows the whole chart at once.
    Tabela->prop_TabelaVaziaPrimeiraExecucao = false;
    dsTabela_->SetDataSet(Tabela.get());

    auto* geral = new QVBoxLayout(this);
    auto* saltos = new QWidget(this);
    auto* formSaltos = new QFormLayout(saltos);
    formSaltos->setContentsMargins(0, 0, 0, 0);
    edNumeroConta = new TEditCaixaAlta(saltos);
    edNomeConta = new TEditCaixaAlta(saltos);
    edCodIntegracao = new TEditCaixaAlta(saltos);
    edNumeroConta->setObjectName(QStringLiteral("edNumeroConta"));
    edNomeConta->setObjectName(QStringLiteral("edNomeConta"));
    edCodIntegracao->setObjectName(QStringLiteral("edCodIntegracao"));
    formSaltos->addRow(QStringLiteral("Nº Conta:"), edNumeroConta);
    formSaltos->addRow(QStringLiteral("Nome Conta:"), edNomeConta);
    formSaltos->addRow(QStringLiteral("Cód. Integração (Cód. Plano de Contas Contabil):"), edCodIntegracao);
    // The three boxes share one handler, which tells them apart by pointer and runs at each change
    // of text.
    for (QLineEdit* e : {edNumeroConta, edNomeConta, edCodIntegracao})
        connect(e, &QLineEdit::textChanged, this, [this, e] { Salta(e); });

    RGAtivos = new QGroupBox(QStringLiteral("Ativo/Inativo"), this);
    GrupoAtivos = new QButtonGroup(this);
    auto* ativos = new QVBoxLayout(RGAtivos);
    const char* const opcoes[] = {"Ativo", "Inativo", "Todos"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(opcoes[i]), RGAtivos);
        GrupoAtivos->addButton(r, i);
        ativos->addWidget(r);
    }
    GrupoAtivos->button(0)->setChecked(true);
    // idClicked comes from clicks and not from setChecked, so code that changes the option must
    // call AplicaFiltroAtivos itself to reload.
    connect(GrupoAtivos, &QButtonGroup::idClicked, this, [this] { MostraErros([&] { AplicaFiltroAtivos(); }); });

    auto* topo = new QHBoxLayout;
    topo->addWidget(saltos, 1);
    topo->addWidget(RGAtivos);
    geral->addLayout(topo);

    dxDBTreeView1 = new QTreeView(this);
    dxDBTreeView1->setObjectName(QStringLiteral("dxDBTreeView1"));
    Arvore = new QStandardItemModel(this);
    dxDBTreeView1->setModel(Arvore);
    dxDBTreeView1->setHeaderHidden(true);
    dxDBTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Mouse events reach the viewport and key events reach the view itself, so eventFilter has to
    // be installed on both.
    dxDBTreeView1->viewport()->installEventFilter(this);
    dxDBTreeView1->installEventFilter(this);
    connect(dxDBTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& atual) {
                // The current node also changes while the tree is cleared or is following the
                // table; neither may move the record.
                if (sincronizando_ || !atual.isValid())
                    return;
                // Raised around Locate so that the table's scroll action, which this move sets
                // off, does not select the node again.
                sincronizando_ = true;
                MostraErros([&] { Tabela->Locate(QStringLiteral("CODIGO"), Variant(atual.data(PapelCodigo).toInt())); });
                sincronizando_ = false;
                MostraAtual();
            });
    geral->addWidget(dxDBTreeView1, 1);

    GBSelecionado = new QGroupBox(QStringLiteral(" Item Selecionado "), this);
    GBSelecionado->setEnabled(false);
    auto* sel = new QFormLayout(GBSelecionado);
    DBNome = new QLineEdit(GBSelecionado);
    DBTipoConta = new QComboBox(GBSelecionado);
    for (const char* t : TiposConta)
        DBTipoConta->addItem(QString::fromUtf8(t));
    DBNumeroConta = new QLineEdit(GBSelecionado);
    DBCodIntegracao = new QLineEdit(GBSelecionado);
    sel->addRow(QString(), DBNome);
    sel->addRow(QString(), DBTipoConta);
    sel->addRow(QStringLiteral("Nº Conta: "), DBNumeroConta);
    sel->addRow(QStringLiteral("Cód. Integração (Cód. Plano de Contas Contábil):"), DBCodIntegracao);
    geral->addWidget(GBSelecionado);

    auto* botoes = new QHBoxLayout;
    BtnPesqPadrao = new QPushButton(QStringLiteral("Pesq. Padrão"), this);
    BtnOk = new QPushButton(QStringLiteral("&Ok"), this);
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnOk->setDefault(true);
    botoes->addWidget(BtnPesqPadrao);
    botoes->addStretch(1);
    botoes->addWidget(BtnOk);
    botoes->addWidget(BtnCancelar);
    geral->addLayout(botoes);
    connect(BtnOk, &QPushButton::clicked, this, [this] { MostraErros([&] { Confirma(); }); });
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnPesqPadrao, &QPushButton::clicked, this, [this] { MostraErros([&] { PesquisaPadrao(); }); });

    aoRolar_ = std::make_unique<TBasicAction>();
    // The opposite direction: when the record moves by Locate or by opening, the tree follows it,
    // unless the move came from the tree. The details box is refreshed in both cases.
    aoRolar_->OnExecute = [this](TBasicAction*) {
        if (!sincronizando_)
            SelecionaNoAtual();
        MostraAtual();
    };
    Tabela->SetProp_AfterScrollAction(aoRolar_.get());
    resize(640, 560);
}

TFMPesquisaPlanoContas::~TFMPesquisaPlanoContas()
{
    // The table lets go of the scroll action and the data source first, as both belong to this
    // dialog and are destroyed with its members.
    Tabela->SetProp_AfterScrollAction(nullptr);
    Tabela->SetMasterSource(nullptr);
}

bool TFMPesquisaPlanoContas::Executa(const TPedidoTelaPesquisa& Pedido)
{
    if (!Pedido.Caption.isEmpty())
        setWindowTitle(Pedido.Caption);
    xPesquisa = Pedido.xPesquisa;
    XSelecionaGrupoPlanoContas = Pedido.XSelecionaGrupoPlanoContas;
    Tabela->SetConnection(Pedido.Connection);
    dsEmpresa_->SetDataSet(Pedido.TBEmpresa);
    Tabela->SetMasterSource(dsEmpresa_.get());
    // FiltroTipo and WhereAdicional stay in separate properties here; PesquisaPadrao joins them
    // for the general search and puts them back afterwards. All of this must be set before the
    // dialog is shown, because the show opens the table.
    Tabela->SetFilter(Pedido.FiltroTipo);
    Tabela->SetFiltered(true);
    Tabela->prop_Filtro2 = Pedido.WhereAdicional;
    // The value given by the modal run is ignored: the answer is xOk, which the show clears and
    // only Confirma sets.
    if (ExecucaoModal)
        ExecucaoModal(*this);
    else
        exec();
    return xOk;
}

void TFMPesquisaPlanoContas::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore after minimizing, and must
    // not reload the tree or lose the current account.
    if (event->spontaneous())
        return;
    xOk = false;
    MostraErros([&] { Reabre(); });
}

void TFMPesquisaPlanoContas::Reabre()
{
    Tabela->Close();
    // The table forgets this condition after the open it was given for.
    if (!RGAtivos->isHidden())
        Tabela->FFiltro3 = CondicaoAtivosPlanoContas(GrupoAtivos->checkedId());
    Tabela->Open();
    MontaArvore();
}

void TFMPesquisaPlanoContas::AplicaFiltroAtivos()
{
    if (RGAtivos->isHidden())
        return;
    Reabre();
}

void TFMPesquisaPlanoContas::MontaArvore()
{
    // Kept up during the rebuild so that selection changes caused by clearing the model do not
    // move the table.
    sincronizando_ = true;
    Arvore->clear();
    const TField* codigo = Tabela->FieldByName(QStringLiteral("CODIGO"));
    const TField* pai = Tabela->FieldByName(QStringLiteral("CODIGO_PAI"));
    const TField* nome = Tabela->FieldByName(QStringLiteral("nome"));
    const TField* numero = Tabela->FieldByName(QStringLiteral("NUMERO_CONTA"));
    const int n = Tabela->RowCount();
    QHash<int, QStandardItem*> porCodigo;
    // Linking waits for a second pass because a parent may come after its child in the rows; by
    // then porCodigo knows every loaded account.
    std::vector<std::pair<QStandardItem*, Variant>> itens;
    for (int i = 0; i < n; ++i) {
        auto* item = new QStandardItem(Tabela->RowValue(i, nome).AsString());
        const int c = Tabela->RowValue(i, codigo).AsInteger();
        item->setData(c, PapelCodigo);
        item->setToolTip(Tabela->RowValue(i, numero).AsString() + QStringLiteral(" - ") + item->text());
        porCodigo.insert(c, item);
        itens.emplace_back(item, Tabela->RowValue(i, pai));
    }
    // Rows come in account-number order, so children keep that order under their parent.
    for (auto& [item, p] : itens) {
        // An account with no parent code, or whose parent is not among the loaded rows, goes to
        // the top level. With "Ativo" chosen, for example, an active account under an inactive
        // group still appears, as a root.
        QStandardItem* mae = p.IsNullOrEmpty() ? nullptr : porCodigo.value(p.AsInteger(), nullptr);
        // An account naming itself as parent is also made a root, since an item cannot be its own
        // child.
        if (mae && mae != item)
            mae->appendRow(item);
        else
            Arvore->appendRow(item);
    }
    // Lowered before the call below, which raises and lowers the same flag itself.
    sincronizando_ = false;
    SelecionaNoAtual();
    MostraAtual();
}

// Finds the node by the code stored under PapelCodigo, at any depth, and makes it current. It
// leaves sincronizando_ false on the way out, so call it only while the flag is down.
void TFMPesquisaPlanoContas::SelecionaNoAtual()
{
    if (!Tabela->Active() || Tabela->IsEmpty())
        return;
    const QModelIndexList achados =
        Arvore->match(Arvore->index(0, 0), PapelCodigo, Tabela->FieldByName(QStringLiteral("CODIGO"))->AsInteger(), 1,
                      Qt::MatchExactly | Qt::MatchRecursive);
    if (achados.isEmpty())
        return;
    sincronizando_ = true;
    dxDBTreeView1->setCurrentIndex(achados.first());
    dxDBTreeView1->scrollTo(achados.first());
    sincronizando_ = false;
}

void TFMPesquisaPlanoContas::MostraAtual()
{
    const bool ha = Tabela->Active() && !Tabela->IsEmpty();
    DBNome->setText(ha ? Tabela->FieldByName(QStringLiteral("NOME"))->AsString() : QString());
    DBNumeroConta->setText(ha ? Tabela->FieldByName(QStringLiteral("NUMERO_CONTA"))->AsString() : QString());
    DBCodIntegracao->setText(ha ? Tabela->FieldByName(QStringLiteral("CODIGO_INTEGRACAO"))->AsString() : QString());
    const TField* tipo = ha ? Tabela->FieldByName(QStringLiteral("TIPO_CONTA")) : nullptr;
    // -1 leaves the combo with no choice, for a null type or when there is no current record.
    DBTipoConta->setCurrentIndex(tipo && !tipo->IsNull() ? tipo->AsInteger() : -1);
}

// Moves to the first account that begins with the typed text, in the field of the box that
// changed. The move fires the table's scroll action, which brings the tree along.
void TFMPesquisaPlanoContas::Salta(QLineEdit* Origem)
{
    const QString campo = Origem == edNumeroConta ? QStringLiteral("numero_conta")
                          : Origem == edNomeConta ? QStringLiteral("NOME")
                                                  : QStringLiteral("CODIGO_INTEGRACAO");
    try {
        if (Tabela->Active() && Origem == edNomeConta)
            SaltaNome(Origem->text());
        else if (Tabela->Active())
            Tabela->Locate(campo, Variant(Origem->text()), TLocateOptions(loPartialKey));
    } catch (const Exception&) {
        // A text that matches nothing leaves the current account.
    }
    // Focus ends back in the box with the caret after the text, so the user can go on typing.
    dxDBTreeView1->setFocus();
    Origem->setFocus();
    Origem->setCursorPosition(Origem->text().size());
}

void TFMPesquisaPlanoContas::SaltaNome(const QString& Texto)
{
    // The edit upper-cases and the names are mixed: compared as the searches do, blind to
    // case and accents.
    const QString procurado = TiraAcento(Texto).toUpper();
    const TField* nome = Tabela->FieldByName(QStringLiteral("NOME"));
    const TField* codigo = Tabela->FieldByName(QStringLiteral("CODIGO"));
    // The first match in account-number order wins: "AGUA" stops at the first name like "Água e
    // Esgoto". With no match the record stays where it is.
    for (int r = 0; r < Tabela->RowCount(); ++r)
        if (TiraAcento(Tabela->RowValue(r, nome).AsString()).toUpper().startsWith(procurado)) {
            Tabela->Locate(QStringLiteral("CODIGO"), Tabela->RowValue(r, codigo));
            return;
        }
}

void TFMPesquisaPlanoContas::Confirma()
{
    if (!Tabela->Active() || Tabela->IsEmpty())
        return;
    // A lancavel of 0 marks a group, which is refused unless the caller asked for xPesquisa; the
    // dialog then stays open for another choice.
    if (!xPesquisa && Tabela->FieldByName(QStringLiteral("lancavel"))->AsInteger() == 0) {
        MsgInfo(QStringLiteral("Não é permitido selecionar grupos de contas"));
        return;
    }
    xOk = true;
    accept();
}

void TFMPesquisaPlanoContas::PesquisaPadrao()
{
    const bool filtrada = Tabela->Filtered();
    const QString filtro = Tabela->Filter();
    const QString filtro2 = Tabela->prop_Filtro2;
    // The general search keeps to the same accounts the tree shows.
    Tabela->prop_Filtro2 = Junta(filtro, filtro2);
    bool escolheu = false;
    int codigo = 0;
    try {
        escolheu = Tabela->Pesquisa(QStringLiteral("NOME"));
        // The code is kept in a variable because the table is closed and reopened below, which
        // loses the current record.
        if (escolheu)
            codigo = Tabela->FieldByName(QStringLiteral("codigo"))->AsInteger();
    } catch (...) {
        // The joined condition must not outlive a failed search, or later reloads would carry the
        // filter twice.
        Tabela->prop_Filtro2 = filtro2;
        throw;
    }
    // The original filters go back before Reabre, so the tree is rebuilt under the caller's
    // conditions even when the user picked nothing.
    Tabela->Close();
    Tabela->prop_Filtro2 = filtro2;
    Tabela->SetFiltered(filtrada);
    Tabela->SetFilter(filtro);
    Reabre();
    if (!escolheu)
        return;
    Tabela->Locate(QStringLiteral("CODIGO"), Variant(codigo));
    // The pick goes through the same group check as one made in the tree.
    Confirma();
}

bool TFMPesquisaPlanoContas::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dxDBTreeView1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        MostraErros([&] { Confirma(); });
        return true;
    }
    if (watched == dxDBTreeView1 && event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            MostraErros([&] { Confirma(); });
            // Consuming the key keeps it from also reaching the dialog, whose default Ok button
            // would run Confirma again.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
