// Search components: the request each kind of screen gets, and the result.
#include "Framework/search/Pesquisa.h"

#include "Framework/data/TB.h"
#include "Framework/search/FMPesquisaPlanoContas.h"
#include "Framework/search/FMPesquisaProcesso.h"
#include "Framework/search/TelasPesquisaLista.h"

#include <QApplication>
#include <QWidget>

// Runs a search: gathers the component's settings into a request, picks the screen for the kind,
// shows it and returns the chosen record's primary-key values. AbreTela is the path both Executa
// overrides take: MontaPedido fills the request, CriaTela gets the screen from the factory, and
// the screen's own Executa shows it. TPesquisaGeral lets only the chart of accounts through, while
// TPesquisaQOR opens every kind. A company table must be set and open first, or MontaPedido
// raises.
std::unique_ptr<ITelaPesquisa> CriaTelaPesquisa(TTTelaPesquisa Tipo, TComponent* Dono)
{
    (void)Dono;
    // A null result means the kind is not a list screen, and the switch below decides.
    if (auto tela = CriaTelaPesquisaLista(Tipo))
        return tela;
    switch (Tipo) {
    // One screen serves the three kinds; what tells them apart travels in the request's
    // FiltroTipo, xPesquisa and Caption.
    case tpPlanoContasPagar:
    case tpPlanoContasReceber:
    case tpPlanoContasTodos:
        return std::make_unique<TFMPesquisaPlanoContas>();
    case tpProcessoProdutivo:
        return std::unique_ptr<ITelaPesquisa>(TTTela::Criar<TFMPesquisaPRO_PRO>());
    default:
        break;
    }
    throw Exception(QStringLiteral("Tela de pesquisa não disponível: ") + TEnum<TTTelaPesquisa>::GetEnumString(Tipo));
}

void TPesquisa::UserButtom1Click(TComponent* Sender)
{
    // Read at the click, so a handler assigned after the request was built still counts; with none
    // set the click does nothing.
    if (UserButtom1)
        UserButtom1(Sender, nullptr);
}

void TPesquisa::UserButtom2Click(TComponent* Sender)
{
    if (UserButtom2)
        UserButtom2(Sender, nullptr);
}

int TPesquisa::CodigoEmpresa() const
{
    // Checked here so that no screen is created for a search that cannot run.
    if (!tbEmpresa_)
        throw Exception(QStringLiteral("_TBEmpresa não atribuído"));
    if (!tbEmpresa_->Active())
        throw Exception(QStringLiteral("_TBEmpresa fechado"));
    return tbEmpresa_->FieldByName(QStringLiteral("codigo"))->AsInteger();
}

TPesquisaGeral::TPesquisaGeral(TComponent* Owner) : TPesquisa(Owner), fabrica_(&CriaTelaPesquisa) {}

namespace {

bool FormAtivaEhCadastroDeProduto()
{
    const QWidget* w = QApplication::activeWindow();
    // Matched by class name, so descendants count too and this code needs no header of that form.
    return w && w->inherits("TFMProduto");
}

bool Fornecedor(TTTelaPesquisa t)
{
    return t == tpFornecedor || t == tpVendedor || t == tpTransportadora || t == tpFornecedorGeral ||
           t == tpFornecedorTransportadora;
}

} // namespace

TPedidoTelaPesquisa TPesquisaGeral::MontaPedido()
{
    TPedidoTelaPesquisa p;
    p.Tipo = tipo_;
    p.CodEmpresa = CodigoEmpresa();
    p.Connection = prop_Connection();
    p.TBEmpresa = prop_TBEmpresa();
    p.xFiltrado = prop_TrazerFiltrado();
    p.UserCaption1 = UserCaption1();
    p.UserCaption2 = UserCaption2();
    // The lambdas hold this component, which must outlive any use of the request.
    p.UserButtom1 = [this](TComponent* s) { UserButtom1Click(s); };
    p.UserButtom2 = [this](TComponent* s) { UserButtom2Click(s); };
    if (PlanoDeContas(tipo_)) {
        p.WhereAdicional = prop_WhereAdicional();
        p.XSelecionaGrupoPlanoContas = selecionaGrupo_;
        switch (tipo_) {
        case tpPlanoContasReceber:
            p.FiltroTipo = QStringLiteral("TIPO = 'E'");
            p.Caption = QStringLiteral("Plano de Contas - Receber");
            break;
        case tpPlanoContasPagar:
            p.FiltroTipo = QStringLiteral("TIPO = 'S'");
            p.Caption = QStringLiteral("Plano de Contas - Pagar");
            break;
        default:
            // Only tpPlanoContasTodos lands here: FiltroTipo stays empty.
            p.xPesquisa = true;
            p.Caption = QStringLiteral("Plano de Contas - Geral");
            break;
        }
        return p;
    }
    if (tipo_ == tpProcessoProdutivo)
        return p;
    if (tipo_ == tpProduto) {
        p.Xtabela = QStringLiteral("TPRODUTO");
        p.XNomePesquisa = FormAtivaEhCadastroDeProduto() ? prop_NomePesquisa() : QString();
    } else {
        p.Xtabela = tipo_ == tpNotaFiscal ? QStringLiteral("TNOTA_FISCAL") : QStringLiteral("TFORNECE");
        p.XNomePesquisa = prop_NomePesquisa();
        // At most one flag is true; tpFornecedorGeral leaves all four false.
        p.XVendedor = tipo_ == tpVendedor;
        p.XTransportadora = tipo_ == tpTransportadora;
        p.XFornecedor = tipo_ == tpFornecedor;
        p.xFornecedorTransportadora = tipo_ == tpFornecedorTransportadora;
    }
    if (TTB* t = prop_TTBPesquisa()) {
        p.TTBPesquisa = t;
        p.Xfiltro2 = xFiltro2;
    }
    return p;
}

std::unique_ptr<ITelaPesquisa> TPesquisaGeral::CriaTela()
{
    auto tela = fabrica_(tipo_, this);
    if (!tela)
        throw Exception(QStringLiteral("Tela de pesquisa não disponível: ") + TEnum<TTTelaPesquisa>::GetEnumString(tipo_));
    return tela;
}

QString TPesquisaGeral::AbreTela(std::unique_ptr<ITelaPesquisa>& Tela)
{
    // Frees the screen on every exit, exceptions included, and only after the returned key has
    // been read from its table.
    struct Libera
    {
        std::unique_ptr<ITelaPesquisa>& t;
        ~Libera() { t.reset(); }
    } libera{Tela};
    // Comes before CriaTela so that a missing company table raises with no screen created.
    const TPedidoTelaPesquisa p = MontaPedido();
    Tela = CriaTela();
    if (TTB* t = p.TTBPesquisa) {
        if (Fornecedor(tipo_)) {
            t->Close();
            t->SetFiltered(false);
            t->TabelaVazia();
        } else {
            t->SetPacketRecords(0);
            t->SetFiltered(false);
        }
    }
    if (!Tela->Executa(p))
        return {};
    // The component's own table wins over the screen's; with neither, the key is empty.
    TTB* resultado = prop_TTBPesquisa() ? prop_TTBPesquisa() : Tela->TabelaResultado();
    return resultado ? resultado->RetornaValoresIndicePrimario() : QString();
}

QString TPesquisaGeral::Executa()
{
    if (!PlanoDeContas(tipo_))
        return {};
    std::unique_ptr<ITelaPesquisa> tela;
    return AbreTela(tela);
}

TPesquisaQOR::~TPesquisaQOR() = default;

QString TPesquisaQOR::Executa()
{
    std::unique_ptr<ITelaPesquisa> tela;
    // The product screen lives in the member so that xFormPesquisa can reach it during the run;
    // AbreTela empties the member afterwards.
    return AbreTela(TipoTelaPesquisa() == tpProduto ? formPesquisa_ : tela);
}
