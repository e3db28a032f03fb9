// The general search screen: saved searches, remembered choices, the results grid and its keys.
#include "Framework/search/FMPesquisa.h"

#include "Framework/controls/skins/FuncoesInterface.h"
#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/controls/filter/UPesqPadraoAvancada.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesIni.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/functions/FuncoesTexto.h"
#include "Framework/search/Fonetica.h"
#include "platform/ui/grid/GridView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The result columns of a table: its fields shown in searches and its further search fields.
const QString kSqlColunas = QStringLiteral(
    "SELECT DISTINCT * FROM (  SELECT COALESCE(SEQUENCIA_PESQUISA,1000) AS SEQUENCIA_PESQUISA,SEQUENCIA,NOME,TAMANHO, "
    "PRINCIPAL FROM SATRIB WHERE ARQUIVO = :arquivo  AND PESQUISA_VISIVEL = 1  UNION  SELECT "
    "COALESCE(SEQUENCIA_PESQUISA,1000) AS SEQUENCIA_PESQUISA,SEQUENCIA,SATRIB.NOME,TAMANHO, PRINCIPAL FROM SPESQAUX "
    "INNER JOIN SATRIB ON (SATRIB.ARQUIVO = SPESQAUX.ARQUIVO AND SATRIB.NOME = SPESQAUX.CAMPOS AND SPESQAUX.ARQUIVO = "
    ":arquivo) )  AS T ORDER BY  PRINCIPAL DESC, SEQUENCIA_PESQUISA,SEQUENCIA ");

const QString kDicaFonetica = QString::fromUtf8(
    "Executa a pesquisa pela fonética da palavra. Exemplos \"Luiz\"e \"Luis\", \"Brasil\" e \"Brazil\". OBS: Ao "
    "ativar essa pesquisa a performance poderá ser prejudicada.");

// An extra button: the handlers take it as their sender.
class TBotaoUsuario : public QPushButton, public TComponent
{
public:
    using QPushButton::QPushButton;
};

// Text typed into the search box comes out in upper case.
class TEditMaiusculo : public QLineEdit
{
public:
    // Two paths lead to upper case: keyPressEvent rewrites typed letters before they enter, and
    // this handler repairs the whole text after any other user edit.
    explicit TEditMaiusculo(QWidget* parent = nullptr) : QLineEdit(parent)
    {
        // What arrives without a key press (paste, drop) is upper-cased once it is in.
        connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
            const QString maiusculo = Maiusculo(t);
            if (maiusculo == t)
                return;
            // setText moves the cursor to the end, so the position is read first and put back
            // after. setText does not emit textEdited, so the handler does not run itself again.
            const int pos = cursorPosition();
            setText(maiusculo);
            setCursorPosition(pos);
        });
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        const QString t = e->text();
        // Only a letter that upper-casing changes is rewritten. Digits, editing keys and Ctrl
        // combinations, whose text is empty or a control character, go on with their own event.
        // Rewriting the event instead of the text also keeps the undo history, which setText would
        // clear.
        if (!t.isEmpty() && t.at(0).isLetter() && Maiusculo(t) != t) {
            QKeyEvent upper(e->type(), e->key(), e->modifiers(), Maiusculo(t), e->isAutoRepeat(), e->count());
            QLineEdit::keyPressEvent(&upper);
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
};

// Column names are compared without case, so the spelling in the statement or the database does
// not matter. An absent column gives -1, which Valor accepts.
int Coluna(const TSqlResult& r, const char* nome)
{
    for (size_t i = 0; i < r.Columns.size(); ++i)
        if (r.Columns[i].Name.compare(QLatin1String(nome), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// A column that Coluna did not find reads as empty text. The row is not checked, so callers must
// stay below Rows.size().
QString Valor(const TSqlResult& r, size_t linha, int coluna)
{
    return coluna < 0 ? QString() : r.Rows[linha][static_cast<size_t>(coluna)].AsString();
}

// Saved choices come back as text: " 2 " gives 2, while an empty or non-numeric text gives 0, the
// same value used as the default when a choice was never saved.
int Indice(const QString& texto)
{
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Looks a field up in the data dictionary. PosCampo returns the field's position and puts the
// table's position in t; either one negative means unknown. The result points into
// XTabelasSistema, so callers must not delete it and must test it for nullptr, which also stands
// for a missing connection.
const TSatrib* CampoDicionario(TQORConnection* c, const QString& tabela, const QString& campo)
{
    if (!c)
        return nullptr;
    int t = -1;
    const int i = c->PosCampo(tabela, campo, t);
    if (i < 0 || t < 0)
        return nullptr;
    return &XTabelasSistema[static_cast<size_t>(t)].Campos[static_cast<size_t>(i)];
}

// The id is what checkedId() returns later and what GravaEscolhas stores, so changing the ids
// changes the meaning of choices already saved. The button gets its parent from the layout, as the
// button group does not own it.
QRadioButton* Opcao(QButtonGroup* g, QVBoxLayout* l, int id, const QString& texto)
{
    auto* b = new QRadioButton(texto);
    g->addButton(b, id);
    l->addWidget(b);
    return b;
}

// The results keep the order of the saved search by its fields when every one of them is
// read; otherwise the statement's own order stands (a field not read cannot be sorted on).
QString OrdemNosResultados(const QString& indice, const QString& camposSelect)
{
    // With the order "NOME;CODIGO", a select list of "CODIGO, NOME" keeps the order, while a list
    // of "NOME" alone gives an empty one because CODIGO is not read.
    QStringList lidos;
    for (const QString& c : camposSelect.split(u','))
        lidos.append(c.trimmed());
    if (lidos.contains(QStringLiteral("*")))
        return indice;
    // Blank entries are passed over, so a trailing ";" in the saved order does not make it fail
    // the test.
    for (const QString& c : indice.split(u';'))
        if (!c.trimmed().isEmpty() && !lidos.contains(c.trimmed(), Qt::CaseInsensitive))
            return QString();
    return indice;
}

// The hourglass while a search runs, restored on every way out.
struct TCursorEspera
{
    // Qt keeps override cursors on a stack, so each set needs exactly one restore; the destructor
    // gives it even when the search throws.
    TCursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TCursorEspera() { QApplication::restoreOverrideCursor(); }
};

// The wait window while a phonetic search works (the database passes every row through
// the function: seconds on a large table), closed on every way out.
class TEsperaFonetica
{
public:
    explicit TEsperaFonetica(bool ativa) : ativa_(ativa)
    {
        if (ativa_)
            Mensagem(QString::fromUtf8("Executando a busca fonética. Aguarde..."), 0, 0);
    }
    ~TEsperaFonetica()
    {
        if (ativa_)
            FechaMensagem();
    }
    // A copy would close the wait window a second time, from its own destructor.
    TEsperaFonetica(const TEsperaFonetica&) = delete;
    TEsperaFonetica& operator=(const TEsperaFonetica&) = delete;

private:
    bool ativa_;
};

} // namespace

// Fills the two factories that the rest of the program uses to open searches. Each call builds a
// new screen, and the caller owns it. Execucao is copied into both lambdas, so it outlives this
// function; the screens use it to run modally.
void RegistraTelasPesquisa(TExecucaoModal Execucao)
{
    TelasPesquisa().Geral = [Execucao]() -> std::unique_ptr<ITelaPesquisaGeral> {
        auto tela = std::make_unique<TFMPesquisa>();
        tela->SetExecucaoModal(Execucao);
        return tela;
    };
    TelasPesquisa().Avancada = [Execucao]() -> std::unique_ptr<ITelaPesquisaAvancada> {
        return std::make_unique<TTelaPesquisaAvancada>(Execucao);
    };
}

// Without a given policy the screen behaves as the general search.
TFMPesquisa::TFMPesquisa(QWidget* parent) : TFMPesquisa(TPoliticaPesquisa::Geral(), parent) {}

TFMPesquisa::TFMPesquisa(const TPoliticaPesquisa& Politica, QWidget* parent)
    : QDialog(parent), xtb_(std::make_unique<TTB>()), dsxtb_(std::make_unique<TDS>()), politica_(Politica)
{
    setWindowTitle(QStringLiteral("Pesquisa"));
    xtb_->SetName(QStringLiteral("XTB"));
    // The source starts on the screen's own table. SetTabelaResultado points it to the caller's
    // table when there is one, and the grid follows because it only knows the source.
    dsxtb_->SetDataSet(xtb_.get());

    TBPesquisa = new QTableWidget(0, 1, this);
    TBPesquisa->setHorizontalHeaderLabels({QStringLiteral("Pesquisar por")});
    TBPesquisa->horizontalHeader()->setStretchLastSection(true);
    TBPesquisa->verticalHeader()->hide();
    TBPesquisa->setSelectionBehavior(QAbstractItemView::SelectRows);
    TBPesquisa->setSelectionMode(QAbstractItemView::SingleSelection);
    TBPesquisa->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TBPesquisa->setMaximumWidth(260);

    // The text box and the date editor share one place in the row. AjustaCampoPesquisa decides
    // which of them is shown, from the type of the searched field.
    EPesquisa = new TEditMaiusculo(this);
    EPesquisa->setObjectName(QStringLiteral("EPesquisa"));
    TBData1 = new QDateEdit(this);
    TBData1->setObjectName(QStringLiteral("TBData1"));
    TBData1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    TBData1->setCalendarPopup(true);
    TBData1->setDate(QDate::currentDate());
    TBData1->hide();

    GBOpcao = new QGroupBox(QString::fromUtf8("Opções"), this);
    RGOpcao = new QButtonGroup(this);
    auto* lo = new QVBoxLayout(GBOpcao);
    // One option is checked from the start, so checkedId() has a valid id even before Pesquisa
    // restores the saved one.
    Opcao(RGOpcao, lo, opIniciandoCom, QStringLiteral("Iniciando com"))->setChecked(true);
    Opcao(RGOpcao, lo, opExato, QStringLiteral("Exato"));
    Opcao(RGOpcao, lo, opContendo, QStringLiteral("Contendo"));

    RGAtivos = new QGroupBox(QStringLiteral("Ativo/Inativo"), this);
    GrupoAtivos = new QButtonGroup(this);
    auto* la = new QVBoxLayout(RGAtivos);
    Opcao(GrupoAtivos, la, faAtivo, QStringLiteral("Ativo"))->setChecked(true);
    Opcao(GrupoAtivos, la, faInativo, QStringLiteral("Inativo"));
    Opcao(GrupoAtivos, la, faTodos, QStringLiteral("Todos"));

    cbBuscaFonetica = new QCheckBox(QString::fromUtf8("Busca Fonética"), this);

    BtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnPesq = new QPushButton(QStringLiteral("Pesq."), this);
    BtnPesqAvancada = new QPushButton(QString::fromUtf8("Pesq. Avançada"), this);
    BtnUserButton1 = new TBotaoUsuario(this);
    BtnUserButton2 = new TBotaoUsuario(this);
    // Enter belongs to the search box and the grid, never to a default button.
    for (QPushButton* b : {BtnOK, BtnCancelar, BtnPesq, BtnPesqAvancada, BtnUserButton1, BtnUserButton2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    TBGridPesq = new TQORcxGrid(nullptr, this);
    TBGridPesq->SetName(QStringLiteral("TBGridPesq"));
    TBGridPesq->setObjectName(QStringLiteral("TBGridPesq"));
    // Without the layouts menu at creation: it is switched on once the columns are made.
    TBGridPesq->SetProp_CarregarMenuVisoesLayout(false);
    TBGridPesq->SetProp_SalvarAutomaticamenteUltimoLayout(true);
    TBGridPesq->SetProp_NavegadorBotoes(nbNavegacao);
    TBGridPesq->CriaVisao(tvgTabela);
    TGridView* grade = TBGridPesq->Views(0);
    grade->SetDataSource(dsxtb_.get());
    // The grid only shows results: with editing, inserting and deleting off, nothing done in it
    // can change the table behind it.
    grade->Model()->SetEditing(false);
    grade->Model()->SetInserting(false);
    grade->Model()->SetDeleting(false);

    auto* campo = new QVBoxLayout;
    campo->addWidget(new QLabel(QStringLiteral("Procurar por"), this));
    auto* linhaTexto = new QHBoxLayout;
    linhaTexto->addWidget(EPesquisa, 1);
    linhaTexto->addWidget(TBData1, 1);
    linhaTexto->addWidget(BtnPesq);
    campo->addLayout(linhaTexto);
    campo->addWidget(cbBuscaFonetica);
    campo->addStretch();
    auto* topo = new QHBoxLayout;
    topo->addWidget(TBPesquisa);
    topo->addWidget(GBOpcao);
    topo->addWidget(RGAtivos);
    topo->addLayout(campo, 1);
    auto* botoes = new QHBoxLayout;
    botoes->addWidget(BtnUserButton1);
    botoes->addWidget(BtnUserButton2);
    botoes->addWidget(BtnPesqAvancada);
    botoes->addStretch();
    botoes->addWidget(BtnOK);
    botoes->addWidget(BtnCancelar);
    auto* tudo = new QVBoxLayout(this);
    // Empty here, so it takes no room; it is kept as a member so that widgets can be added above
    // the search row.
    filtros_ = new QVBoxLayout;
    tudo->addLayout(filtros_);
    tudo->addLayout(topo);
    tudo->addWidget(TBGridPesq, 1);
    tudo->addLayout(botoes);
    TBPesquisa->setMaximumHeight(130);

    // Enter and the up and down keys of both editors are handled in eventFilter.
    EPesquisa->installEventFilter(this);
    TBData1->installEventFilter(this);
    // The key comes by reference: it is set to 0 before Confirma closes the dialog, so the grid
    // finds no Enter left to act on when the handler returns.
    grade->OnKeyDown = [this](TGridView*, int& key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            key = 0;
            Confirma();
        }
    };
    connect(grade->TreeView(), &QAbstractItemView::doubleClicked, this, [this] { Confirma(); });
    // The results open later: the grid sets itself up when the event loop runs.
    TBGridPesq->Loaded();
    connect(BtnOK, &QPushButton::clicked, this, [this] { Confirma(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] {
        XOK = false;
        reject();
    });
    connect(BtnPesq, &QPushButton::clicked, this, [this] { ExecutaComAviso([this] { ExecutaPesquisa(); }); });
    connect(BtnPesqAvancada, &QPushButton::clicked, this, [this] { ExecutaComAviso([this] { PesquisaAvancada(); }); });
    connect(BtnUserButton1, &QPushButton::clicked, this, [this] {
        // The cast holds because the constructor creates both user buttons as TBotaoUsuario.
        // Without a handler in the request the click does nothing.
        if (usuario1_)
            usuario1_(static_cast<TBotaoUsuario*>(BtnUserButton1));
    });
    connect(BtnUserButton2, &QPushButton::clicked, this, [this] {
        if (usuario2_)
            usuario2_(static_cast<TBotaoUsuario*>(BtnUserButton2));
    });
    connect(TBPesquisa, &QTableWidget::currentCellChanged, this, [this] {
        // Only the user's moves in the list, after the show.
        if (TBPesquisaAfterScroll && focusWidget() == TBPesquisa)
            TBPesquisaAfterScroll();
    });
}

// Members are destroyed before the QWidget base deletes its children. Left to the base, the grid
// would go after dsxtb_ and xtb_, which it still uses, so it is deleted by hand while they exist.
TFMPesquisa::~TFMPesquisa()
{
    // The grid reads the results while it goes.
    delete TBGridPesq;
    TBGridPesq = nullptr;
}

// The first connection serves the saved searches, the column list and the remembered choices; the
// second serves the screen's own results table and the dictionary lookups. A results table given
// by the caller keeps the connection it already has.
void TFMPesquisa::SetConexoes(TQORConnection* Pesquisa_, TQORConnection* Resultado_)
{
    conexaoPesquisa_ = Pesquisa_;
    conexaoResultado_ = Resultado_;
    xtb_->SetConnection(Resultado_);
}

// A null table brings back the screen's own one. The caller's table is only pointed to, so it must
// live as long as the screen uses it.
void TFMPesquisa::SetTabelaResultado(TTB* Tabela)
{
    tabelaResultado_ = Tabela;
    dsxtb_->SetDataSet(Tabela ? Tabela : xtb_.get());
}

TTB* TFMPesquisa::Resultado() const
{
    return tabelaResultado_ ? tabelaResultado_ : xtb_.get();
}

TDataSet* TFMPesquisa::XTB()
{
    return xtb_.get();
}

// Row i of the list is buscas_[i], as Pesquisa fills both in the same order. The pointer goes into
// buscas_, so it holds only until Pesquisa loads the list again. No current row gives nullptr.
const TBuscaSalva* TFMPesquisa::BuscaAtual() const
{
    const int r = TBPesquisa->currentRow();
    return r >= 0 && r < static_cast<int>(buscas_.size()) ? &buscas_[static_cast<size_t>(r)] : nullptr;
}

bool TFMPesquisa::Executa(const TPedidoPesquisaGeral& Pedido)
{
    // The layouts menu is made once the columns are (MontaGridPesquisa): a grid that has it
    // from the start would make it over no columns.
    if (!executada_ && TBGridPesq->prop_CarregarMenuVisoesLayout())
        throw Exception(QString::fromUtf8("Deve inicar sem visão para não criar menu errado"));
    // AoMostrar sets this handler and done clears it, so it must be empty between two runs. Set
    // earlier, it would react while the list is still being filled.
    if (TBPesquisaAfterScroll)
        throw Exception(QStringLiteral("TBPesquisa.AfterScroll deve ser informado via programacao"));
    // From the second run on the grid already has its layouts menu, switched on by
    // MontaGridPesquisa, so the first check applies only once.
    executada_ = true;
    SetConexoes(Pedido.ConexaoPesquisa, Pedido.ConexaoXTB);
    BtnUserButton1->setText(Pedido.UserCaption1);
    BtnUserButton2->setText(Pedido.UserCaption2);
    usuario1_ = Pedido.UserButtom1;
    usuario2_ = Pedido.UserButtom2;
    // A request without a company leaves the one already in the screen.
    if (Pedido.XCodEmpresa)
        XCodEmpresa = *Pedido.XCodEmpresa;
    Xtabela = Pedido.Xtabela;
    XNomePesquisa = Pedido.XNomePesquisa;
    Xfiltro2 = Pedido.Xfiltro2;
    SetTabelaResultado(Pedido.TTBPesquisa);
    xFiltrado = Pedido.xFiltrado;
    // The given runner, if any, shows the dialog in place of exec(). Either way the work starts in
    // showEvent, and the answer is XOK, not the dialog's own result code.
    if (execucao_)
        execucao_(*this);
    else
        exec();
    return XOK;
}

// Builds the section name under which a choice is read and written. The wish to leave the company
// out counts only when the policy respects it; otherwise each company keeps its own choices.
QString TFMPesquisa::Sessao(const QString& Prefixo, const QString& Tabela) const
{
    return SessaoPesquisa(Prefixo, XCodEmpresa, XCodUsuario, Tabela,
                          XSessaoSemEmpresa && politica_.RespeitaSessaoSemEmpresa);
}

// Loads the saved searches of the table, selects one and restores the remembered options. The
// search is chosen in this order: the name given by the caller or, without one, the name
// remembered; then, for a product policy with a given name, TPRODUTO_P_N_ES; then the first row.
void TFMPesquisa::Pesquisa(const QString& Tabela, const QString& NomePesquisa)
{
    if (XCodEmpresa == 0)
        XCodEmpresa = 1;
    buscas_.clear();
    const TSqlResult r = conexaoPesquisa_->SqlConnection().Query(
        QStringLiteral("select * from spesq where arquivo = :arquivo order by seq"),
        {{QStringLiteral("arquivo"), Variant(Tabela), ftString}});
    const int cArq = Coluna(r, "arquivo"), cNome = Coluna(r, "NomePesquisa"), cInd = Coluna(r, "indice"),
              cTit = Coluna(r, "Titulo");
    for (size_t i = 0; i < r.Rows.size(); ++i)
        buscas_.push_back({Valor(r, i, cArq).trimmed(), Valor(r, i, cNome).trimmed(), Valor(r, i, cInd).trimmed(),
                           Valor(r, i, cTit)});
    QString nome;
    if (!NomePesquisa.isEmpty()) {
        nome = NomePesquisaDado(politica_.NomeDado, Tabela, NomePesquisa);
    } else {
        // Only a run without a given name turns on saving the name. The name as read is kept, so
        // GravaEscolhas writes only when the user has moved to another search. With nothing saved,
        // the default for a table TCLIENTE is TCLIENTE_P_NOME.
        XGravarNomePesquisa = true;
        XNomePesquisaSalva = LeValorTINI(Sessao(politica_.PrefixoNome, Tabela), QStringLiteral("NOME_PESQUISA"),
                                         Tabela + QStringLiteral("_P_NOME"), conexaoPesquisa_);
        nome = XNomePesquisaSalva;
    }
    // Filling the list and setting its row would raise currentCellChanged; the screen is not ready
    // to react until AoMostrar has finished.
    const QSignalBlocker bloqueio(TBPesquisa);
    TBPesquisa->setRowCount(static_cast<int>(buscas_.size()));
    // With no saved search there is no current row, BuscaAtual gives nullptr and ExecutaPesquisa
    // does nothing.
    int atual = buscas_.empty() ? -1 : 0;
    for (size_t i = 0; i < buscas_.size(); ++i)
        TBPesquisa->setItem(static_cast<int>(i), 0, new QTableWidgetItem(buscas_[i].Titulo));
    auto procura = [this](const QString& n) {
        for (size_t i = 0; i < buscas_.size(); ++i)
            if (buscas_[i].NomePesquisa.compare(n, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        return -1;
    };
    int achada = procura(nome);
    if (achada < 0 && politica_.NomeDado == ndProduto && !NomePesquisa.isEmpty())
        achada = procura(QStringLiteral("TPRODUTO_P_N_ES"));
    if (achada >= 0)
        atual = achada;
    if (atual >= 0)
        TBPesquisa->setCurrentCell(atual, 0);

    // A saved id that no button has, such as 7, falls back to the button with id 0, so every group
    // passed here must have one.
    auto marca = [](QButtonGroup* g, int id) {
        if (QAbstractButton* b = g->button(id))
            b->setChecked(true);
        else
            g->button(0)->setChecked(true);
    };
    marca(RGOpcao, Indice(LeValorTINI(Sessao(politica_.PrefixoOpcao, Tabela), QStringLiteral("INDEX"),
                                      QStringLiteral("0"), conexaoPesquisa_)));
    // An empty prefix means this policy does not remember the active/inactive choice;
    // GravaEscolhas makes the same test.
    if (!politica_.PrefixoAtivo.isEmpty())
        marca(GrupoAtivos, Indice(LeValorTINI(Sessao(politica_.PrefixoAtivo, Tabela), QStringLiteral("INDEX"),
                                              QStringLiteral("0"), conexaoPesquisa_)));
    cbBuscaFonetica->setChecked(Indice(LeValorTINI(Sessao(politica_.PrefixoFonetica, Tabela),
                                                   QStringLiteral("BUSCA_FONETICA"), QStringLiteral("0"),
                                                   conexaoPesquisa_)) != 0);
}

// Reading the field list asks the database, so the answer, yes or no, is kept for each table name
// and the list is read once.
bool TFMPesquisa::TabelaTemCodEmpresa(const QString& Tabela)
{
    const auto it = temCodEmpresa_.constFind(Tabela);
    if (it != temCodEmpresa_.constEnd())
        return *it;
    QStringList campos;
    if (TQORConnection* c = Resultado()->Connection())
        c->GetFieldNames(QString(), QString(), Tabela, QString(), campos);
    bool tem = false;
    for (const QString& n : campos)
        tem = tem || n.compare(QLatin1String("COD_EMPRESA"), Qt::CaseInsensitive) == 0;
    temCodEmpresa_.insert(Tabela, tem);
    return tem;
}

// Prepares table and grid for the chosen search without fetching results. It gathers the fields to
// read, opens the table empty so that its fields exist, makes the columns and ends by choosing the
// editor. Pesquisa must have run before, as the table comes from the current saved search, or from
// Xtabela when there is none.
void TFMPesquisa::MontaGridPesquisa()
{
    TTB* xtb = Resultado();
    const TBuscaSalva* busca = BuscaAtual();
    const QString arquivo = busca ? busca->Arquivo.toUpper() : Xtabela.toUpper();
    TGridView* grade = TBGridPesq->Views(0);
    grade->Model()->ClearColumns();
    xtb->SetProp_IgnoraQueryOnBeforeOpen(false);
    // Cleared before the table changes, so that the order of the last table is not carried over to
    // fields the new one may not have.
    xtb->SetIndexFieldNames(QString());
    if (xtb->TableName() != arquivo) {
        xtb->Close();
        xtb->SetTableName(arquivo);
    }
    // The table's name is part of the key, so each table keeps its own grid layout.
    TBGridPesq->prop_NomeFormINI = politica_.PrefixoGrade + arquivo;
    xtb->SetPacketRecords(0);
    xtb->Close();

    const TSqlResult colunas =
        conexaoPesquisa_->SqlConnection().Query(kSqlColunas, {{QStringLiteral("arquivo"), Variant(arquivo), ftString}});
    // A technical estimator's budget search never reads the cost fields, so no layout can
    // show them again; only the key stays whatever its type.
    const bool semCusto = politica_.AjustaOrcamento &&
                          Xtabela.compare(QLatin1String("TORCAMENTO"), Qt::CaseInsensitive) == 0 &&
                          OrcamentistaTecnico(xtb->Connection());
    // A field counts as cost when it is one in any of the budget tables. For every other user or
    // table the test ends at once with false.
    auto custo = [&](const QString& nome) {
        if (!semCusto)
            return false;
        for (const QString& t : TabelasOrcamento())
            if (CampoCustoOrcamento(xtb->Connection(), t, nome))
                return true;
        return false;
    };
    // Two lists are built: lista holds every field the statement reads, doGrid only those that get
    // a column. Key and additional fields can therefore be read without being shown.
    QStringList lista;
    // Names are trimmed, upper-cased and added once, in order of arrival: " cod" followed by "COD"
    // gives a single COD, and empty parts are dropped.
    auto junta = [&lista](const QString& nome) {
        const QString n = nome.trimmed().toUpper();
        if (!n.isEmpty() && !lista.contains(n, Qt::CaseInsensitive))
            lista.append(n);
    };
    // The key goes in first and without the cost test, since the chosen row must be identifiable.
    for (const QString& n : xtb->IndicePrimario().split(u';'))
        junta(n);
    for (const QString& n : QString(xtb->prop_CamposAdicionaisParaPesquisa).replace(u',', u';').split(u';'))
        if (!custo(n.trimmed()))
            junta(n);
    const int cNome = Coluna(colunas, "NOME");
    QStringList doGrid;
    for (size_t i = 0; i < colunas.Rows.size(); ++i) {
        const QString n = Valor(colunas, i, cNome).trimmed();
        // A cost field passes only if it is already in the list, which here means it belongs to
        // the key.
        if (custo(n) && !lista.contains(n, Qt::CaseInsensitive))
            continue;
        doGrid.append(n);
        junta(n);
    }
    // With this policy a name the dictionary does not know is reported to the user and left out of
    // the statement, which would otherwise fail on it. Known names take the dictionary's spelling.
    if (politica_.ConfereCamposSelect) {
        QStringList conferida;
        for (const QString& n : lista) {
            if (const TSatrib* a = CampoDicionario(conexaoResultado_, arquivo, n)) {
                conferida.append(a->Campo.trimmed().toUpper());
                continue;
            }
            MsgInfo(QStringLiteral("Campo \"") + n +
                    QString::fromUtf8("\" da cláusula de seleção da tabela de Pesquisa (XTB) \"") + arquivo +
                    QString::fromUtf8("\" não encontrado!\rVerificar propriedade _CamposSQL e/ou "
                                      "_CamposAdicionaisXTbPesquisa"));
            doGrid.removeAll(n);
        }
        lista = conferida;
        lista.removeDuplicates();
    }
    XCamposSelect = lista.join(QStringLiteral(", "));
    // The first rule that fits decides: the policy, then the U_ prefix, so that U_VENDAS is
    // ordered by u_cod_empresa, then a COD_EMPRESA field found in the table. If none fits, the
    // order stays empty as set above.
    if (politica_.IndiceSempreEmpresa)
        xtb->SetIndexFieldNames(QStringLiteral("cod_empresa"));
    else if (arquivo.startsWith(QLatin1String("U_")))
        xtb->SetIndexFieldNames(QStringLiteral("u_cod_empresa"));
    else if (TabelaTemCodEmpresa(arquivo))
        xtb->SetIndexFieldNames(QStringLiteral("cod_empresa"));
    // The table is opened with no rows, just to have its fields for the columns and for
    // AjustaCampoPesquisa. The active/inactive box appears only when the dictionary has an INATIVO
    // field to filter on.
    if (!xtb->Active()) {
        xtb->SetProp_CamposSlq(lista.join(QStringLiteral(", ")));
        xtb->TabelaVazia();
        RGAtivos->setVisible(politica_.TemAtivos &&
                             CampoDicionario(conexaoResultado_, arquivo, QStringLiteral("INATIVO")) != nullptr);
    }
    // Columns with the dictionary's captions and editors, none wider than 400 pixels.
    {
        TBGridPesq->BeginUpdate();
        // Ends the update on every way out of the block; an exception between the two calls would
        // otherwise leave the grid without repainting.
        struct Libera
        {
            TQORcxGrid* g;
            ~Libera() { g->EndUpdate(); }
        } libera{TBGridPesq};
        const int largura = TBGridPesq->fontMetrics().averageCharWidth();
        for (const QString& n : doGrid) {
            TGridColumn* col = TBGridPesq->CriaCampo(n, false, 0, false);
            col->SetReadOnly(true);
            if (const TSatrib* a = CampoDicionario(conexaoResultado_, arquivo, n)) {
                if (!a->Descricao.isEmpty())
                    col->SetCaption(a->Descricao);
                // The width follows the field size with a margin of 16 and a floor of 60. At 7
                // pixels a character, size 40 gives 296, size 2 gives 30 and so 60, and an unknown
                // size counts as 10 and gives 86. Size 100 gives 716, which the loop below cuts to
                // 400.
                col->SetWidth(qMax(60, (a->Tamanho > 0 ? a->Tamanho : 10) * largura + 16));
            }
        }
        TBGridPesq->CarregarPropriedadeCases(grade, false);
        for (int c = 0; c < grade->ColumnCount(); ++c)
            if (grade->Columns(c)->Width() > 400)
                grade->Columns(c)->SetWidth(400);
        TBGridPesq->SetProp_CarregarMenuVisoesLayout(true);
    }
    AjustaCampoPesquisa();
}

// Fits the editor to the first searched field of the current search: text or date, and how many
// characters it takes. It runs after the grid is made and each time the user moves to another
// search.
void TFMPesquisa::AjustaCampoPesquisa()
{
    const TBuscaSalva* busca = BuscaAtual();
    campoPesquisa_ = busca ? CampoPesquisado(busca->Indice) : QString();
    try {
        // The searched field decides the editor.
        TFieldType tipo = ftUnknown;
        // The type of the real result field comes first; the dictionary is asked only when the
        // field is not among the results or has no known type.
        if (const TField* f = Resultado()->FindField(campoPesquisa_))
            tipo = f->DataType();
        const TSatrib* a = CampoDicionario(conexaoResultado_, Resultado()->TableName(), campoPesquisa_);
        if (tipo == ftUnknown && a && conexaoResultado_)
            tipo = TipoCampoDoDicionario(a->Tipo, conexaoResultado_->TipoBanco());
        auto tipoDe = [this](const QString& campo) {
            TFieldType t = ftUnknown;
            if (const TField* f = Resultado()->FindField(campo))
                t = f->DataType();
            const TSatrib* d = CampoDicionario(conexaoResultado_, Resultado()->TableName(), campo);
            if (t == ftUnknown && d && conexaoResultado_)
                t = TipoCampoDoDicionario(d->Tipo, conexaoResultado_->TipoBanco());
            return t;
        };
        bool data = CampoDeData(tipo);
        if (politica_.ModoData == mdOcultaTextoSegundo) {
            // The second field of the index, or the only one there is.
            const QStringList itens = busca ? busca->Indice.split(u';') : QStringList();
            // For the index "NOME;DT_NASC" the second item, DT_NASC, decides; for "CODIGO" alone,
            // item 0 does. If that field is a date the text box is hidden, and the date editor
            // stays hidden too, as it needs mdEditorData.
            data = !itens.isEmpty() && CampoDeData(tipoDe(itens.value(itens.size() > 1 ? 1 : 0).trimmed()));
        }
        TBData1->setVisible(data && politica_.ModoData == mdEditorData);
        EPesquisa->setVisible(!data);
        const bool texto = a && (a->Tipo.compare(QLatin1String("ftString"), Qt::CaseInsensitive) == 0 ||
                                 a->Tipo.compare(QLatin1String("ftGUID"), Qt::CaseInsensitive) == 0);
        // The dictionary size limits the typing unless the policy keeps that for text fields; then
        // an integer of size 4 gets the general limit of 30, as does a field without a size.
        const bool usaTamanho = a && a->Tamanho > 0 && (!politica_.TamanhoSoTexto || texto);
        EPesquisa->setMaxLength(usaTamanho ? a->Tamanho : 30);
    } catch (...) {
        // If the type cannot be found out, the user still gets the text box.
        TBData1->hide();
        EPesquisa->show();
    }
}

// Runs the current search: collects the screen's state into a TEntradaPesquisa, lets
// MontaInstrucaoPesquisa turn it into SQL and parameters, puts these into the results table and
// opens it. Errors leave this method as exceptions; the key and button handlers pass through
// ExecutaComAviso, which shows them.
void TFMPesquisa::ExecutaPesquisa()
{
    TTB* xtb = Resultado();
    const TBuscaSalva* busca = BuscaAtual();
    if (!busca)
        return;
    // Sound matching makes sense only for text, so the check box is ignored while the date editor
    // is shown.
    const bool fonetica = cbBuscaFonetica->isChecked() && !TBData1->isVisible();
    // Done before the statement is opened, since a phonetic search calls this function inside the
    // database.
    if (fonetica && xtb->Connection())
        GaranteFuncaoFonetica(*xtb->Connection());
    if (!xtb->Active())
        MsgInfo(QStringLiteral("tabela fechada"));
    // A date is searched as a whole, so the option moves to exact, visibly to the user, and is the
    // one read into e.Opcao below.
    if (TBData1->isVisible())
        RGOpcao->button(opExato)->setChecked(true);
    xtb->Close();
    // Stays true while the statement made here is in the table. MontaGridPesquisa, the failure
    // path below and done set it back to false.
    xtb->SetProp_IgnoraQueryOnBeforeOpen(true);
    xtb->SetProp_IgnoraCalcFields(true);

    TEntradaPesquisa e;
    e.Banco = xtb->Connection()->SqlConnection().Engine();
    e.Xtabela = Xtabela;
    e.CamposSelect = XCamposSelect;
    e.Indice = busca->Indice;
    const TSatrib* a = CampoDicionario(conexaoResultado_, Xtabela, campoPesquisa_);
    e.TipoDicionario = a ? a->Tipo : QString();
    if (const TField* f = xtb->FindField(campoPesquisa_))
        e.TipoCampo = f->DataType();
    else if (a && conexaoResultado_)
        // Not among the result columns: the dictionary tells a day from a moment.
        e.TipoCampo = TipoCampoDoDicionario(a->Tipo, conexaoResultado_->TipoBanco());
    e.DicionarioTemCodEmpresa = CampoDicionario(conexaoResultado_, Xtabela, QStringLiteral("COD_EMPRESA")) != nullptr;
    // isHidden() is true only when the box itself was hidden; isVisible() would also be false
    // while the dialog is not yet on screen.
    e.MostraAtivos = politica_.TemAtivos && !RGAtivos->isHidden();
    e.Ativos = static_cast<TFiltroAtivos>(GrupoAtivos->checkedId());
    e.Fonetica = fonetica;
    e.EditorData = TBData1->isVisible();
    e.Xfiltro2 = Xfiltro2;
    e.Opcao = static_cast<TOpcaoPesquisa>(RGOpcao->checkedId());
    e.Texto = EPesquisa->text();
    e.TamanhoMaximo = EPesquisa->maxLength();
    // The chosen day goes in as its first moment, so no time of day slips into the comparison.
    e.Data = QDateTimeToDateTime(TBData1->date().startOfDay());
    e.CodEmpresa = XCodEmpresa;
    e.Especiais = politica_.Especiais;
    e.PalavraWhere = politica_.PalavraWhere;
    e.CondicaoAntes = CondicaoAntes();
    e.CondicaoDepois = CondicaoDepois();
    const TInstrucaoPesquisa instrucao = MontaInstrucaoPesquisa(e);
    xtb->DataSet()->SetCommandText(instrucao.Sql);
    // The parameters are looked up after the command text is set, as they belong to that text.
    // Integers and dates keep their type; everything else is passed as text.
    for (const TSqlParam& p : instrucao.Params) {
        TParam& alvo = xtb->DataSet()->ParamByName(p.Name);
        if (p.DataType == ftInteger)
            alvo.SetAsInteger(p.Value.AsInteger());
        else if (p.DataType == ftDate || p.DataType == ftDateTime)
            alvo.SetAsDateTime(p.Value.AsDateTime());
        else
            alvo.SetAsString(p.Value.AsString());
    }
    if (politica_.AjustaOrcamento && Xtabela.compare(QLatin1String("TORCAMENTO"), Qt::CaseInsensitive) == 0)
        AjustaColunasGridPesquisa(TBGridPesq->Views(0), xtb->Connection(), false);
    {
        // This block ends before the messages below, so the hourglass and the wait window are gone
        // when the user is told that nothing was found.
        TCursorEspera espera;
        TEsperaFonetica esperaFonetica(fonetica);
        xtb->SetPacketRecords(10);
        xtb->SetProp_IgnoraCalcFields(false);
        xtb->SetIndexFieldNames(OrdemNosResultados(busca->Indice, XCamposSelect));
        // A failure here is swallowed so that the error of the search itself, thrown again below,
        // is the one the user sees.
        try {
            xtb->Open();
        } catch (...) {
            // The next search must find the table open: an empty answer until then.
            try {
                xtb->SetProp_IgnoraQueryOnBeforeOpen(false);
                xtb->TabelaVazia();
            } catch (...) {
            }
            throw;
        }
        xtb->First();
    }
    // With no result the focus goes back to the editor for another try; with results it goes to
    // the grid, where Enter confirms the row.
    if (xtb->IsEmpty()) {
        MsgInfo(QString::fromUtf8("Pesquisa não encontrada"));
        QWidget* editor = TBData1->isVisible() ? static_cast<QWidget*>(TBData1) : EPesquisa;
        if (editor->isVisible() && editor->isEnabled())
            editor->setFocus();
    } else if (TBGridPesq->isVisible()) {
        TBGridPesq->Views(0)->TreeView()->setFocus();
    }
}

// The dialog is accepted even without a row to choose, but XOK is then false and Executa tells the
// caller that nothing was chosen.
void TFMPesquisa::Confirma()
{
    XOK = Resultado()->Active() && !Resultado()->IsEmpty();
    accept();
}

// This screen gives way to the advanced one and closes with its answer. Hiding a dialog run by
// exec() ends its event loop, but only after this handler returns, so XOK is already set when
// Executa reads it.
void TFMPesquisa::PesquisaAvancada()
{
    hide();
    XOK = Resultado()->PesquisaAvancada(QString());
    done(XOK ? Accepted : Rejected);
}

void TFMPesquisa::ExecutaComAviso(const std::function<void()>& passo)
{
    // The screen stays open: a failing statement reaches the user as a message.
    try {
        passo();
    } catch (const Exception& e) {
        // A silent abort ends the step without a message.
        if (!IsSilentAbort(e))
            MsgInfo(e.Message());
    } catch (const std::exception& e) {
        MsgInfo(QString::fromUtf8(e.what()));
    }
}

// Runs when the user moves in the list of searches. With xFiltrado the new search is executed at
// once, and the focus is then set on the text box because ExecutaPesquisa may have moved it to the
// grid. An error here is dropped, so browsing the list is not interrupted by messages.
void TFMPesquisa::MudouBusca()
{
    try {
        AjustaCampoPesquisa();
        if (xFiltrado) {
            ExecutaPesquisa();
            EPesquisa->setFocus();
        }
    } catch (...) {
    }
}

// The order matters: Pesquisa selects the search that MontaGridPesquisa reads, and the table must
// be set before it is asked about an advanced search. The list handler comes last, so nothing
// above triggers it.
void TFMPesquisa::AoMostrar()
{
    AntesDeMostrar();
    Pesquisa(Xtabela, XNomePesquisa);
    MontaGridPesquisa();
    const bool ocultos = politica_.OcultaBotoesUsuario && XOcultaBotoesUsuario;
    BtnUserButton1->setVisible(!ocultos && !BtnUserButton1->text().isEmpty());
    BtnUserButton2->setVisible(!ocultos && !BtnUserButton2->text().isEmpty());
    if (politica_.LimpaTextoAoMostrar)
        EPesquisa->clear();
    if (const QScreen* s = screen()) {
        const QRect m = s->geometry();
        // On a 1920 by 1080 screen with 80 percent, the height is 864, the top 108 and the width
        // 1880, leaving 20 pixels on each side.
        const int altura = qRound(m.height() * politica_.AlturaPercentual / 100.0);
        setGeometry(m.left() + 20, m.top() + (m.height() - altura) / 2, m.width() - 40, altura);
    }
    BtnPesqAvancada->setVisible(Resultado()->PossuiPesquisaAvancada());
    cbBuscaFonetica->setToolTip(kDicaFonetica);
    TBPesquisaAfterScroll = [this] { MudouBusca(); };
    // Set only when the preparation got this far, so done does not save choices from a screen that
    // failed to open.
    mostrada_ = true;
}

void TFMPesquisa::AoAtivar()
{
    if (RGAtivos->isHidden())
        GBOpcao->setFixedWidth(politica_.LarguraOpcoesSemAtivos);
    const bool data = TBData1->isVisible();
    if (data)
        TBData1->setFocus();
    // A filtered request searches at once. With a date editor shown it does so only under the
    // policy that puts the focus back on the editor; otherwise the date editor just keeps the
    // focus and waits for the user.
    if (xFiltrado && (!data || politica_.FocoTextoAposFiltrado)) {
        ExecutaPesquisa();
        if (politica_.FocoTextoAposFiltrado)
            (data ? static_cast<QWidget*>(TBData1) : EPesquisa)->setFocus();
        else
            TBGridPesq->Views(0)->TreeView()->setFocus();
    } else if (!data) {
        EPesquisa->setFocus();
    }
}

void TFMPesquisa::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (ativada_)
        return;
    // Prepared once per show: a message box closing must not search again.
    ativada_ = true;
    // If AoMostrar fails, AoAtivar is skipped and the user sees the message with the dialog still
    // open.
    ExecutaComAviso([this] {
        AoMostrar();
        AoAtivar();
    });
}

bool TFMPesquisa::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == EPesquisa || watched == TBData1) && event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            ExecutaComAviso([this] { ExecutaPesquisa(); });
            // The key is consumed, so Enter in an editor searches and does not also reach the
            // dialog.
            return true;
        }
        if (k == Qt::Key_Up || k == Qt::Key_Down) {
            TTB* xtb = Resultado();
            // The arrows walk through the results while the focus stays in the editor. In the date
            // editor they therefore do not change the date.
            if (xtb->Active())
                k == Qt::Key_Up ? xtb->Prior() : xtb->Next();
            static_cast<QWidget*>(watched)->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Writes what Pesquisa reads on the next opening, under the same prefixes and keys. The options
// are saved as button ids, so they must go on matching the ids given to Opcao.
void TFMPesquisa::GravaEscolhas()
{
    const QString tabela = Resultado()->TableName();
    const TBuscaSalva* busca = BuscaAtual();
    if (XGravarNomePesquisa && busca && busca->NomePesquisa != XNomePesquisaSalva)
        GravaValorTINI(Sessao(politica_.PrefixoNome, tabela), QStringLiteral("NOME_PESQUISA"),
                       busca->NomePesquisa, conexaoPesquisa_);
    GravaValorTINI(Sessao(politica_.PrefixoOpcao, tabela), QStringLiteral("INDEX"),
                   QString::number(RGOpcao->checkedId()), conexaoPesquisa_);
    if (!politica_.PrefixoAtivo.isEmpty())
        GravaValorTINI(Sessao(politica_.PrefixoAtivo, tabela), QStringLiteral("INDEX"),
                       QString::number(GrupoAtivos->checkedId()), conexaoPesquisa_);
    GravaValorTINI(Sessao(politica_.PrefixoFonetica, tabela), QStringLiteral("BUSCA_FONETICA"),
                   cbBuscaFonetica->isChecked() ? QStringLiteral("1") : QStringLiteral("0"), conexaoPesquisa_);
}

// Every way of closing passes here: OK, Cancel, Esc and the advanced search. Anything but Accepted
// clears XOK, so an earlier true cannot survive a cancel.
void TFMPesquisa::done(int r)
{
    if (r != Accepted)
        XOK = false;
    // Choices are kept on cancel too. A failure in writing them becomes a message and does not
    // stop the dialog from closing.
    if (mostrada_)
        ExecutaComAviso([this] { GravaEscolhas(); });
    Resultado()->SetProp_IgnoraQueryOnBeforeOpen(false);
    // Back to the state Executa demands; with both flags cleared, the next show prepares the
    // screen again.
    TBPesquisaAfterScroll = nullptr;
    mostrada_ = false;
    ativada_ = false;
    QDialog::done(r);
}
