// The production-process search screen.
#include "Framework/search/FMPesquisaProcesso.h"

#include "Framework/controls/classic/TBGrid.h"
#include "Framework/controls/skins/MostraErros.h"
#include "Framework/data/TB.h"
#include "Framework/search/EditMaiusculo.h"
#include "platform/sql/SqlDialect.h"
#include "platform/ui/grid/GridColumn.h"
#include "platform/ui/grid/GridDataModel.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString FiltroProcesso(const QString& Texto)
{
    if (Texto.isEmpty())
        return {};
    // The typed text is data: quoted, so a quote in it cannot end the literal.
    return QStringLiteral(" codigo like ") + TSqlDialect::QuotedString(Texto + u'%');
}

namespace {

struct TColuna
{
    const char* campo;
    const char* titulo;
    int largura; // in characters
};

void MontaColunas(TTBGrid* g, std::initializer_list<TColuna> colunas)
{
    const int media = QFontMetrics(g->font()).averageCharWidth();
    for (const TColuna& c : colunas) {
        TGridColumn* col = g->CreateColumn(QString::fromUtf8(c.campo));
        col->SetCaption(QString::fromUtf8(c.titulo));
        col->SetWidth(c.largura * media);
        col->SetReadOnly(true);
    }
    g->SetRowSelect(true);
    // Only for looking: no editing and no navigator with edit buttons.
    g->Model()->SetEditing(false);
    g->SetNavigatorVisible(false);
}

} // namespace

TFMPesquisaPRO_PRO::TFMPesquisaPRO_PRO(QWidget* parent)
    : TTTela(parent), Tabela(std::make_unique<TTB>()), TBOS(std::make_unique<TTB>()),
      dsEmpresa_(std::make_unique<TDS>()), dsTabela_(std::make_unique<TDS>()), dsOS_(std::make_unique<TDS>())
{
    SetName(QStringLiteral("FMPesquisaPRO_PRO"));
    setWindowTitle(QStringLiteral("Pesquisa por Processo Produtivo"));
    // The grids need the whole width of a 1024 by 768 monitor.
    x1024 = true;

    Tabela->SetTableName(QStringLiteral("TPRO_PRO.DB"));
    Tabela->SetIndexFieldNames(QStringLiteral("COD_EMPRESA;COD_OS;COD_OS_AUX;SEQ"));
    Tabela->SetMasterFields(QStringLiteral("codigo"));
    Tabela->SetAutoIncremento(QStringLiteral("AUT_"));
    dsTabela_->SetDataSet(Tabela.get());
    TBOS->SetTableName(QStringLiteral("TOS.DB"));
    TBOS->SetIndexFieldNames(QStringLiteral("cod_empresa;codigo"));
    TBOS->SetMasterFields(QStringLiteral("cod_empresa;cod_os"));
    TBOS->prop_FazerLogZEQ = true;
    TBOS->prop_TabelaVaziaPrimeiraExecucao = false;
    TBOS->SetMasterSource(dsTabela_.get());
    dsOS_->SetDataSet(TBOS.get());

    auto* geral = new QVBoxLayout(this);
    auto* topo = new QHBoxLayout;
    auto* rotulo = new QLabel(QStringLiteral("Processo Produtivo"), this);
    EProcesso = new TEditCaixaAlta(this);
    EProcesso->setObjectName(QStringLiteral("EProcesso"));
    EProcesso->installEventFilter(this);
    rotulo->setBuddy(EProcesso);
    auto* dica = new QLabel(QStringLiteral("Digite o processo e pressione <ENTER>"), this);
    topo->addWidget(rotulo);
    topo->addWidget(EProcesso);
    topo->addWidget(dica);
    topo->addStretch(1);
    geral->addLayout(topo);

    TBGrid1 = new TTBGrid(this);
    TBGrid1->setObjectName(QStringLiteral("TBGrid1"));
    TBGrid1->SetDataSource(dsTabela_.get());
    MontaColunas(TBGrid1, {{"CODIGO", "Processo", 13},
                           {"SEQ", "Seq", 10},
                           {"COD_OS_COMPLETO", "Nº da OS", 15},
                           {"HR_ESTIMADAS", "Hr. Estimadas", 11},
                           {"HS_REALIZADAS", "Hr. Realizadas", 11},
                           {"FINALIZADO", "Concluído", 10}});
    TGridColumn* concluido = TBGrid1->ColumnByFieldName(QStringLiteral("FINALIZADO"));
    concluido->SetKind(gkCheck);
    concluido->Properties().CheckedValue = Variant(1);
    concluido->Properties().UncheckedValue = Variant(0);
    geral->addWidget(TBGrid1, 3);

    GBServicos = new QGroupBox(QStringLiteral(" Serviços "), this);
    auto* servicos = new QVBoxLayout(GBServicos);
    TBGrid2 = new TTBGrid(GBServicos);
    TBGrid2->setObjectName(QStringLiteral("TBGrid2"));
    TBGrid2->SetDataSource(dsOS_.get());
    MontaColunas(TBGrid2, {{"N_os", "Número do serviço", 11},
                           {"Titulo", "Título", 37},
                           {"Solicitante", "Contato", 24},
                           {"N_pedido", "Nº pedido", 20},
                           {"Cliente", "Cliente", 20},
                           {"aprovado", "Aprovado", 10},
                           {"Concluido", "Concluído", 10},
                           {"dt_entrada", "Data de lançamento", 10},
                           {"dt_aprovacao", "Data aprovação", 10},
                           {"dt_prevista", "Previsão de entregua", 10},
                           {"dt_conclusao", "Data conclusão", 10}});
    servicos->addWidget(TBGrid2);
    geral->addWidget(GBServicos, 2);

    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    BtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnOK->setAutoDefault(false);
    BtnCancelar->setAutoDefault(false);
    botoes->addWidget(BtnOK);
    botoes->addWidget(BtnCancelar);
    geral->addLayout(botoes);
    connect(BtnOK, &QPushButton::clicked, this, [this] {
        xOk = true;
        close();
    });
    connect(BtnCancelar, &QPushButton::clicked, this, &QWidget::close);
}

TFMPesquisaPRO_PRO::~TFMPesquisaPRO_PRO()
{
    // The grids let go of their sources before the tables go.
    TBGrid1->SetDataSource(nullptr);
    TBGrid2->SetDataSource(nullptr);
    TBOS->SetMasterSource(nullptr);
    Tabela->SetMasterSource(nullptr);
}

void TFMPesquisaPRO_PRO::FormCreate(QObject* Sender)
{
    TTTela::FormCreate(Sender);
    xOk = false;
}

void TFMPesquisaPRO_PRO::FormActivate(QObject* Sender)
{
    TTTela::FormActivate(Sender);
    // Not showMaximized(): a screen closed by the size check stays closed.
    setWindowState(windowState() | Qt::WindowMaximized);
    if (TBOS->Active())
        TBOS->Last();
}

void TFMPesquisaPRO_PRO::Filtra()
{
    Tabela->Close();
    Tabela->SetFilter(FiltroProcesso(EProcesso->text()));
    Tabela->SetFiltered(true);
    Tabela->Open();
}

bool TFMPesquisaPRO_PRO::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EProcesso && event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            MostraErros([&] { Filtra(); });
            return true;
        }
    }
    return TTTela::eventFilter(watched, event);
}

bool TFMPesquisaPRO_PRO::Executa(const TPedidoTelaPesquisa& Pedido)
{
    xOk = false;
    TQORConnection* con = Pedido.Connection;
    Tabela->SetConnection(con);
    TBOS->SetConnection(con);
    dsEmpresa_->SetDataSet(Pedido.TBEmpresa);
    Tabela->SetMasterSource(dsEmpresa_.get());
    Tabela->Open();
    TBOS->Open();
    if (ExecucaoModal)
        ExecucaoModal(*this);
    else
        ShowModal();
    return xOk;
}
