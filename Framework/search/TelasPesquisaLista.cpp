// The product, invoice and supplier search screens.
#include "Framework/search/TelasPesquisaLista.h"

#include "Framework/controls/classic/TBLookupCombo.h"
#include "Framework/controls/fields/TBCustom.h"
#include "Framework/data/QORConnection.h"
#include "Framework/data/TB.h"
#include "Framework/search/FrameSubGrupos.h"
#include "Framework/functions/FuncoesMensagens.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

TFMPesquisa_::TFMPesquisa_(QWidget* parent) : TFMPesquisa(TPoliticaPesquisa::Produto(), parent)
{
    setObjectName(QStringLiteral("TFMPesquisa_"));
    Frame_SubGrupos1 = new TFrame_SubGrupos(this);
    LayoutFiltros()->addWidget(Frame_SubGrupos1);
    TBClaMaterial = std::make_unique<TTB>();
    TBClaMaterial->SetName(QStringLiteral("TBClaMaterial"));
    TBClaMaterial->SetTableName(QStringLiteral("TCLASSIFICACAO_MATERIAL"));
    TBClaMaterial->SetIndexFieldNames(QStringLiteral("cod_empresa;codigo"));
    Frame_SubGrupos1->LookupTableClassificacao = TBClaMaterial.get();
    Frame_SubGrupos1->LookupFieldClassificacao = QStringLiteral("DESCRICAO");
    Frame_SubGrupos1->SetClassificacaoVisible(true);
}

TFMPesquisa_::~TFMPesquisa_() = default;

void TFMPesquisa_::AntesDeMostrar()
{
    TFrame_SubGrupos* f = Frame_SubGrupos1;
    f->Connection = ConexaoPesquisa();
    f->CodEmpresa = XCodEmpresa ? XCodEmpresa : 1;
    f->SubNiveisIndependentes = false;
    if (f->Connection) {
        const TSqlResult r = f->Connection->SqlConnection().Query(
            QStringLiteral("SELECT SG_NIVEIS_INDEPENDENTES FROM TFAM_CFG WHERE COD_EMPRESA = :cod_empresa"),
            {{QStringLiteral("cod_empresa"), Variant(f->CodEmpresa), ftInteger}});
        f->SubNiveisIndependentes = !r.Rows.empty() && r.Rows[0].at(0).AsInteger() == 1;
        TBClaMaterial->Close();
        TBClaMaterial->SetConnection(f->Connection);
        TBClaMaterial->SetFilter(QStringLiteral("COD_EMPRESA = ") + QString::number(f->CodEmpresa));
        TBClaMaterial->SetFiltered(true);
        TBClaMaterial->Open();
    }
    f->AtualizaCombos();
}

QString TFMPesquisa_::CondicaoAntes()
{
    const TClassificacao escolhida = Frame_SubGrupos1->Codigos();
    const qint64 classe = Frame_SubGrupos1->ClasseMaterial();
    return CondicaoClassificacao(escolhida[0] ? escolhida : Classificacao) +
           CondicaoClasseMaterial(classe ? classe : ClasseMaterial, XCodEmpresa);
}

TFMPesquisaNotaFiscal::TFMPesquisaNotaFiscal(QWidget* parent) : TFMPesquisa(TPoliticaPesquisa::NotaFiscal(), parent)
{
    setObjectName(QStringLiteral("TFMPesquisaNotaFiscal"));
    auto* grupo = new QGroupBox(QStringLiteral("Pesquisa por Modelo NF, Serie NF e Sub Serie NF"), this);
    auto* g = new QGridLayout(grupo);
    edConfig = new QComboBox(grupo);
    edConfig->setObjectName(QStringLiteral("edConfig"));
    edModelo = new QLineEdit(grupo);
    edSerie = new QLineEdit(grupo);
    edSubSerie = new QLineEdit(grupo);
    g->addWidget(new QLabel(QStringLiteral("Configuração da NF"), grupo), 0, 0);
    g->addWidget(new QLabel(QStringLiteral("Modelo da NF"), grupo), 0, 1);
    g->addWidget(new QLabel(QString::fromUtf8("Série NF"), grupo), 0, 2);
    g->addWidget(new QLabel(QString::fromUtf8("Sub Série NF"), grupo), 0, 3);
    g->addWidget(edConfig, 1, 0);
    int col = 1;
    for (QLineEdit* e : {edModelo, edSerie, edSubSerie}) {
        e->setReadOnly(true);
        e->installEventFilter(this);
        g->addWidget(e, 1, col++);
    }
    g->setColumnStretch(0, 2);
    edConfig->installEventFilter(this);
    LayoutFiltros()->addWidget(grupo);
    connect(edConfig, &QComboBox::activated, this, [this] { AplicaConfiguracao(); });
}

void TFMPesquisaNotaFiscal::AntesDeMostrar()
{
    CarregaConfiguracoes();
}

void TFMPesquisaNotaFiscal::CarregaConfiguracoes()
{
    // Only the company's own configurations are offered.
    const QSignalBlocker bloqueio(edConfig);
    edConfig->clear();
    edConfig->addItem(QString(), QVariant());
    if (!ConexaoPesquisa())
        return;
    const TSqlResult r = ConexaoPesquisa()->SqlConnection().Query(
        QStringLiteral("select codigo, descricao from TCFG_NF where cod_empresa = :cod_empresa order by descricao"),
        {{QStringLiteral("cod_empresa"), Variant(XCodEmpresa ? XCodEmpresa : 1), ftInteger}});
    for (const auto& linha : r.Rows)
        edConfig->addItem(linha.at(1).AsString(), linha.at(0).AsString());
}

void TFMPesquisaNotaFiscal::AplicaConfiguracao()
{
    QString modelo, serie, subSerie;
    const QVariant codigo = edConfig->currentData();
    if (codigo.isValid() && ConexaoPesquisa()) {
        const TSqlResult r = ConexaoPesquisa()->SqlConnection().Query(
            QStringLiteral("select serie_nf, sub_serie_nf, modelo_nf from TCFG_NF_PARAMETROS where cod_empresa = "
                           ":cod_empresa and COD_CFG_NF = :cod_cfg"),
            {{QStringLiteral("cod_empresa"), Variant(XCodEmpresa ? XCodEmpresa : 1), ftInteger},
             {QStringLiteral("cod_cfg"), Variant(codigo.toString().toInt()), ftInteger}});
        if (!r.Rows.empty()) {
            serie = r.Rows[0].at(0).AsString();
            subSerie = r.Rows[0].at(1).AsString();
            modelo = r.Rows[0].at(2).AsString();
        }
    }
    edSerie->setText(serie);
    edSubSerie->setText(subSerie);
    edModelo->setText(modelo);
}

QString TFMPesquisaNotaFiscal::CondicaoAntes()
{
    return CondicaoConfiguracaoNF(edModelo->text(), edSerie->text(), edSubSerie->text());
}

bool TFMPesquisaNotaFiscal::eventFilter(QObject* watched, QEvent* event)
{
    const bool campo = watched == edConfig || watched == edModelo || watched == edSerie || watched == edSubSerie;
    if (campo && event->type() == QEvent::FocusOut && watched == edConfig)
        ExecutaComAviso([this] { AplicaConfiguracao(); });
    if (campo && event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            ExecutaComAviso([this, watched] {
                if (watched == edConfig)
                    AplicaConfiguracao();
                ExecutaPesquisa();
            });
            return true;
        }
    }
    return TFMPesquisa::eventFilter(watched, event);
}

namespace {

// The company's rows of a lookup list (code, text), an empty choice first.
std::vector<TComboItem> Lista(TQORConnection& con, int CodEmpresa, const QString& sql, TSqlParams extras = {})
{
    extras.push_back({QStringLiteral("cod_empresa"), Variant(CodEmpresa ? CodEmpresa : 1), ftInteger});
    std::vector<TComboItem> r{{QString(), QString()}};
    for (const auto& linha : con.SqlConnection().Query(sql, extras).Rows)
        r.push_back({linha.at(1).AsString(), linha.at(0).AsString()});
    return r;
}

} // namespace

namespace {

// A lookup combo whose list is read again right before it drops down: rows added
// meanwhile by another screen are offered, and the choice stays when it is still listed.
class TComboRelido : public TTBLookupCombo
{
public:
    using TTBLookupCombo::TTBLookupCombo;
    std::function<std::vector<TComboItem>()> Leitura;

    void showPopup() override
    {
        if (Leitura)
            Relista(Leitura());
        TTBLookupCombo::showPopup();
    }

    void Relista(const std::vector<TComboItem>& itens)
    {
        const QString valor = currentIndex() < 0 ? QString() : ItemValue(currentIndex());
        const bool escolhido = currentIndex() >= 0;
        SetItems(itens);
        int i = -1;
        for (int n = 0; escolhido && n < count() && i < 0; ++n)
            if (ItemValue(n) == valor)
                i = n;
        const QSignalBlocker bloqueio(this);
        setCurrentIndex(i);
    }
};

} // namespace

TFMPesqFornecedor::TFMPesqFornecedor(QWidget* parent) : TFMPesquisa(TPoliticaPesquisa::Fornecedor(), parent)
{
    // The searches list under its own caption.
    auto* buscas = new QWidget(this);
    auto* caixaBuscas = new QVBoxLayout(buscas);
    caixaBuscas->setContentsMargins(0, 0, 0, 0);
    delete layout()->replaceWidget(TBPesquisa, buscas);
    auto* rotuloBuscas = new QLabel(QStringLiteral("Selecione a pesquisa desejada:"), buscas);
    rotuloBuscas->setObjectName(QStringLiteral("lbPesquisas"));
    caixaBuscas->addWidget(rotuloBuscas);
    caixaBuscas->addWidget(TBPesquisa);

    setObjectName(QStringLiteral("TFMPesqFornecedor"));
    RGFornecedor = new QGroupBox(QString::fromUtf8("Filtrar Fornecedores que forneçam:"), this);
    auto* g = new QGridLayout(RGFornecedor);
    PesqProduto = new TPesquisaQOR();
    PesqProduto->SetTipoTelaPesquisa(tpProduto);
    TBCCodProduto = new TTBCustom(RGFornecedor);
    TBCCodProduto->setObjectName(QStringLiteral("TBCCodProduto"));
    TBCCodProduto->SetProp_NomeTabela(QStringLiteral("TPRODUTO"));
    TBCCodProduto->SetProp_CampoRetorno(QStringLiteral("CODIGO_INTERNO"));
    TBCCodProduto->SetProp_Pesquisa(PesqProduto);
    Edit1 = new QLineEdit(RGFornecedor);
    Edit1->setReadOnly(true);
    g->addWidget(new QLabel(QStringLiteral("Produto"), RGFornecedor), 0, 0);
    g->addWidget(TBCCodProduto, 1, 0);
    g->addWidget(Edit1, 1, 1);
    edFamilia = new TComboRelido(RGFornecedor);
    edFamilia->setObjectName(QStringLiteral("edFamilia"));
    edGrupo = new TComboRelido(RGFornecedor);
    edGrupo->setObjectName(QStringLiteral("edGrupo"));
    edGrupo->setEnabled(false);
    g->addWidget(new QLabel(QString::fromUtf8("Família"), RGFornecedor), 0, 2);
    g->addWidget(new QLabel(QStringLiteral("Grupo"), RGFornecedor), 0, 3);
    g->addWidget(edFamilia, 1, 2);
    g->addWidget(edGrupo, 1, 3);
    auto combo = [&](TTBLookupCombo*& c, const char* nome, const QString& rotulo, int linha, int coluna) {
        c = new TComboRelido(RGFornecedor);
        c->setObjectName(QLatin1String(nome));
        auto* l = new QLabel(rotulo, RGFornecedor);
        l->setWordWrap(true); // the long captions must not widen the screen past a small monitor
        g->addWidget(l, linha, coluna);
        g->addWidget(c, linha + 1, coluna);
    };
    combo(edGrupoServTerc, "edGrupoServTerc", QString::fromUtf8("Grupo de Serviços de Terceiro"), 2, 0);
    combo(edSubGrupoServTerc, "edSubGrupoServTerc", QString::fromUtf8("Sub Grupo de Serviços de Terceiro"), 2, 1);
    combo(edTipoME, "edTipoME", QStringLiteral("Tipo de Material Especifico"), 2, 2);
    combo(edFormatoME, "edFormatoME", QStringLiteral("Formato de Material Especifico"), 2, 3);
    edSubGrupoServTerc->setEnabled(false);
    g->setColumnStretch(1, 1);
    LayoutFiltros()->addWidget(RGFornecedor);
    connect(edFamilia, &QComboBox::activated, this, [this] { ExecutaComAviso([this] { MudouFamilia(); }); });
    connect(edGrupoServTerc, &QComboBox::activated, this,
            [this] { ExecutaComAviso([this] { MudouGrupoServico(); }); });
    TBCCodProduto->CloseUp = [this](TTBCustom*, bool) { ExecutaComAviso([this] { ResolveProduto(); }); };
    connect(TBCCodProduto, &QLineEdit::editingFinished, this, [this] { ExecutaComAviso([this] { ResolveProduto(); }); });
}

TFMPesqFornecedor::~TFMPesqFornecedor()
{
    TBCCodProduto->SetProp_Pesquisa(nullptr);
    delete PesqProduto;
}

void TFMPesqFornecedor::AntesDeMostrar()
{
    RGFornecedor->setVisible(Tipo.XFornecedor || Tipo.xFornecedorTransportadora);
    TBCCodProduto->SetConnection(ConexaoPesquisa());
    PesqProduto->SetProp_Connection(ConexaoPesquisa());
    PesqProduto->SetProp_TBEmpresa(TBEmpresa);
    TBCCodProduto->SetProp_TBEmpresa(TBEmpresa);
    auto lista = [this](TTBLookupCombo* c, const char* sql) {
        auto* relido = static_cast<TComboRelido*>(c);
        relido->Leitura = [this, sql] {
            return ConexaoPesquisa() ? Lista(*ConexaoPesquisa(), XCodEmpresa, QLatin1String(sql))
                                     : std::vector<TComboItem>{{QString(), QString()}};
        };
        relido->SetItems(relido->Leitura());
    };
    lista(edFamilia, "select codigo, nome from TFAMILIA where cod_empresa = :cod_empresa order by nome");
    lista(edGrupoServTerc,
          "select codigo, descricao from TGRUPO_SERV_TERCEIRO where cod_empresa = :cod_empresa order by descricao");
    lista(edTipoME, "select codigo, descricao from TTIPO_ME where cod_empresa = :cod_empresa order by descricao");
    lista(edFormatoME, "select codigo, descricao from TFORMATO_ME where cod_empresa = :cod_empresa order by descricao");
    static_cast<TComboRelido*>(edGrupo)->Leitura = [this] { return ListaGrupos(); };
    static_cast<TComboRelido*>(edSubGrupoServTerc)->Leitura = [this] { return ListaSubGruposServico(); };
    MudouFamilia();
    MudouGrupoServico();
}

namespace {

qint64 CodigoEscolhido(const TTBLookupCombo* c)
{
    return c->currentIndex() < 0 ? 0 : c->ItemValue(c->currentIndex()).toLongLong();
}

} // namespace

std::vector<TComboItem> TFMPesqFornecedor::ListaGrupos()
{
    const qint64 familia = CodigoEscolhido(edFamilia);
    return familia && ConexaoPesquisa()
               ? Lista(*ConexaoPesquisa(), XCodEmpresa,
                       QStringLiteral("select codigo, nome from TFAMGRP where cod_empresa = :cod_empresa "
                                      "and COD_FAMILIA = :cod_familia order by nome"),
                       {{QStringLiteral("cod_familia"), Variant(static_cast<int>(familia)), ftInteger}})
               : std::vector<TComboItem>{{QString(), QString()}};
}

std::vector<TComboItem> TFMPesqFornecedor::ListaSubGruposServico()
{
    const qint64 grupo = CodigoEscolhido(edGrupoServTerc);
    return grupo && ConexaoPesquisa()
               ? Lista(*ConexaoPesquisa(), XCodEmpresa,
                       QStringLiteral("select codigo, descricao from TSUB_GRUPO_SERV_TER where cod_empresa = "
                                      ":cod_empresa and cod_grupo_serv_ter = :cod_grupo order by descricao"),
                       {{QStringLiteral("cod_grupo"), Variant(static_cast<int>(grupo)), ftInteger}})
               : std::vector<TComboItem>{{QString(), QString()}};
}

void TFMPesqFornecedor::MudouFamilia()
{
    edGrupo->SetItems(ListaGrupos());
    edGrupo->setCurrentIndex(-1);
    edGrupo->setEnabled(CodigoEscolhido(edFamilia) != 0);
}

void TFMPesqFornecedor::MudouGrupoServico()
{
    edSubGrupoServTerc->SetItems(ListaSubGruposServico());
    edSubGrupoServTerc->setCurrentIndex(-1);
    edSubGrupoServTerc->setEnabled(CodigoEscolhido(edGrupoServTerc) != 0);
}

void TFMPesqFornecedor::ResolveProduto()
{
    Material.Produto = 0;
    const QString codigo = TBCCodProduto->text().trimmed();
    TSqlResult r;
    if (!codigo.isEmpty() && ConexaoPesquisa())
        r = ConexaoPesquisa()->SqlConnection().Query(
            QStringLiteral("select codigo, nome from TPRODUTO where cod_empresa = :cod_empresa and CODIGO_INTERNO = "
                           ":codigo"),
            {{QStringLiteral("cod_empresa"), Variant(XCodEmpresa ? XCodEmpresa : 1), ftInteger},
             {QStringLiteral("codigo"), Variant(codigo), ftString}});
    if (r.Rows.empty()) {
        TBCCodProduto->clear();
        Edit1->clear();
        return;
    }
    Material.Produto = r.Rows[0].at(0).AsInteger();
    Edit1->setText(r.Rows[0].at(1).AsString());
}

QString TFMPesqFornecedor::CondicaoDepois()
{
    ResolveProduto();
    Material.Familia = CodigoEscolhido(edFamilia);
    Material.Grupo = Material.Familia ? CodigoEscolhido(edGrupo) : 0;
    Material.GrupoServico = CodigoEscolhido(edGrupoServTerc);
    Material.SubGrupoServico = Material.GrupoServico ? CodigoEscolhido(edSubGrupoServTerc) : 0;
    Material.TipoME = CodigoEscolhido(edTipoME);
    Material.FormatoME = CodigoEscolhido(edFormatoME);
    return CondicaoTipoFornecedor(Tipo) + CondicaoMaterialFornecedor(Material);
}

namespace {

// A list screen as the search components run it.
template <class Tela>
class TTelaLista : public ITelaPesquisa
{
public:
    explicit TTelaLista(TExecucaoModal Execucao) { tela_.SetExecucaoModal(std::move(Execucao)); }
    Tela& Screen() { return tela_; }

    bool Executa(const TPedidoTelaPesquisa& p) override
    {
        if constexpr (std::is_same_v<Tela, TFMPesqFornecedor>) {
            tela_.Tipo = {p.XFornecedor, p.XVendedor, p.XTransportadora, p.xFornecedorTransportadora};
            tela_.TBEmpresa = p.TBEmpresa;
        }
        TPedidoPesquisaGeral g;
        g.ConexaoPesquisa = p.Connection;
        g.ConexaoXTB = p.Connection;
        g.UserCaption1 = p.UserCaption1;
        g.UserCaption2 = p.UserCaption2;
        g.UserButtom1 = p.UserButtom1;
        g.UserButtom2 = p.UserButtom2;
        g.XCodEmpresa = p.CodEmpresa;
        g.Xtabela = p.Xtabela;
        g.XNomePesquisa = p.XNomePesquisa;
        g.Xfiltro2 = p.Xfiltro2;
        g.TTBPesquisa = p.TTBPesquisa;
        g.xFiltrado = p.xFiltrado;
        return tela_.Executa(g);
    }
    TTB* TabelaResultado() override { return static_cast<TTB*>(tela_.XTB()); }

private:
    Tela tela_;
};

} // namespace

std::unique_ptr<ITelaPesquisa> CriaTelaPesquisaLista(TTTelaPesquisa Tipo, TExecucaoModal Execucao)
{
    switch (Tipo) {
    case tpProduto:
        return std::make_unique<TTelaLista<TFMPesquisa_>>(std::move(Execucao));
    case tpNotaFiscal:
        return std::make_unique<TTelaLista<TFMPesquisaNotaFiscal>>(std::move(Execucao));
    case tpFornecedor:
    case tpVendedor:
    case tpTransportadora:
    case tpFornecedorGeral:
    case tpFornecedorTransportadora:
        return std::make_unique<TTelaLista<TFMPesqFornecedor>>(std::move(Execucao));
    default:
        return nullptr;
    }
}
