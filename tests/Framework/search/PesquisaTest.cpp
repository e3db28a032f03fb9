// Search components: which screen each kind opens, what it is given, where the key comes from.
#include "Framework/search/Pesquisa.h"

#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "tests/Framework/data/DataTestSupport.h"
#include "tests/Framework/fixtures/FixtureLoader.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Records what it was given; confirms or cancels as told, with its results table on a row.
class TTelaFalsa : public ITelaPesquisa
{
public:
    // All pointers are borrowed and must outlive the screen. The counter goes up here and down in
    // the destructor, so a test can tell whether the component destroyed every screen it was
    // given.
    TTelaFalsa(TTB* resultado, bool confirma, std::vector<TPedidoTelaPesquisa>* pedidos, int* vivas)
        : resultado_(resultado), confirma_(confirma), pedidos_(pedidos), vivas_(vivas)
    {
        ++*vivas_;
    }
    ~TTelaFalsa() override { --*vivas_; }
    bool Executa(const TPedidoTelaPesquisa& Pedido) override
    {
        // Stores a copy in the test's own list, because the screen may be gone by the time the
        // test looks at the request.
        pedidos_->push_back(Pedido);
        return confirma_;
    }
    TTB* TabelaResultado() override { return resultado_; }

private:
    TTB* resultado_;
    bool confirma_;
    std::vector<TPedidoTelaPesquisa>* pedidos_;
    int* vivas_;
};

// The message of what Executa raises; empty when it raises nothing.
QString Erro(TPesquisa& p)
{
    // Only Exception is caught; anything else goes through to the test. The key is dropped, and an
    // exception with an empty message would look the same as none.
    try {
        p.Executa();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

// Gives each test its own SQLite database, an open connection and two tables, each filtered to one
// row. The fake screens report into the lists here, which stay after the component has destroyed
// the screens.
class Componentes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(banco.IsValid()) << banco.Error().toStdString();
        XTabelasSistema.clear();
        // The connection factory and the cache folder have to be in place before Open uses them.
        con.SetFabricaConexao(fab.Fabrica());
        con.SetPastaCacheDicionario(cache.path());
        con.Open();
        ASSERT_TRUE(con.Connected());
        // The row's code, 2, is what the requests must carry as CodEmpresa.
        empresa = Tabela("TBEmp", "TEMPRESA", "CODIGO = 2");
        // The fake screen offers this table as its result, so a confirmed search returns the key
        // "2".
        cidades = Tabela("TBCid", "TCIDADE", "CODIGO = 2");
    }
    void TearDown() override { XTabelasSistema.clear(); }

    // The caller owns the table, which keeps a pointer to con and so must be destroyed before it.
    // Filter and flag are set first, so that Open already shows only the wanted rows.
    std::unique_ptr<TTB> Tabela(const QString& nome, const QString& tabela, const QString& filtro)
    {
        auto t = std::make_unique<TTB>();
        t->SetName(nome);
        t->SetConnection(&con);
        t->SetTableName(tabela);
        t->SetFilter(filtro);
        t->SetFiltered(true);
        t->Open();
        return t;
    }

    // Can be called again on the same component: the new factory replaces the old one, which is
    // how a test changes from confirming to cancelling. The factory captures the fixture, so the
    // component must not be run after the test has ended.
    void Prepara(TPesquisaGeral& p, bool confirma)
    {
        p.SetProp_Connection(&con);
        p.SetProp_TBEmpresa(empresa.get());
        p.SetFabricaTela([this, confirma](TTTelaPesquisa t, TComponent*) -> std::unique_ptr<ITelaPesquisa> {
            tiposCriados.push_back(t);
            return std::make_unique<TTelaFalsa>(cidades.get(), confirma, &pedidos, &vivas);
        });
    }

    SqliteFixture banco;
    QTemporaryDir cache;
    TFabricaFixa fab{banco.Settings()};
    TQORConnection con;
    // Declared after con, so both tables are destroyed while the connection still exists.
    std::unique_ptr<TTB> empresa, cidades;
    std::vector<TPedidoTelaPesquisa> pedidos;
    std::vector<TTTelaPesquisa> tiposCriados;
    int vivas = 0;
};

TEST(TiposDeTela, IdentifiersAndOrdinals)
{
    EXPECT_EQ(TEnum<TTTelaPesquisa>::GetEnumString(tpProduto), "tpProduto");
    EXPECT_EQ(TEnum<TTTelaPesquisa>::GetEnumString(tpFornecedorTransportadora), "tpFornecedorTransportadora");
    // The numeric values matter because code here picks kinds by range, such as tpPlanoContasPagar
    // to tpPlanoContasTodos. A kind inserted in the middle would shift them.
    EXPECT_EQ(static_cast<int>(tpNotaFiscal), 6);
    // Names are found whatever their case, and an unknown name gives tpProduto instead of an
    // error.
    EXPECT_EQ(TEnum<TTTelaPesquisa>::GetEnum(QStringLiteral("TPVENDEDOR")), tpVendedor);
    EXPECT_EQ(TEnum<TTTelaPesquisa>::GetEnum(QStringLiteral("desconhecido")), tpProduto);
}

TEST(TiposDeTela, DefaultsOfTheComponents)
{
    TPesquisaQOR p;
    EXPECT_EQ(p.TipoTelaPesquisa(), tpProduto);
    EXPECT_FALSE(p.prop_SelecionaGrupoPlanoContas());
    EXPECT_FALSE(p.prop_TrazerFiltrado());
    EXPECT_EQ(p.prop_Connection(), nullptr);
    EXPECT_EQ(p.prop_TBEmpresa(), nullptr);
    EXPECT_EQ(p.prop_TTBPesquisa(), nullptr);
    EXPECT_TRUE(p.prop_NomePesquisa().isEmpty());
    EXPECT_TRUE(p.prop_WhereAdicional().isEmpty());
    EXPECT_TRUE(p.UserCaption1().isEmpty());
    TPesquisa base;
    EXPECT_TRUE(base.Executa().isEmpty());
}

TEST_F(Componentes, GeneralComponentOpensOnlyTheChartOfAccounts)
{
    TPesquisaGeral p;
    Prepara(p, true);
    // Runs through every kind by its number, so tpFornecedorTransportadora has to remain the last
    // one for the loop to cover them all.
    for (int k = 0; k <= tpFornecedorTransportadora; ++k) {
        const auto tipo = static_cast<TTTelaPesquisa>(k);
        p.SetTipoTelaPesquisa(tipo);
        const QString chave = p.Executa();
        const bool plano = tipo >= tpPlanoContasPagar && tipo <= tpPlanoContasTodos;
        EXPECT_EQ(chave, plano ? QString("2") : QString()) << k;
    }
    // The empty keys alone would not show that no screen was opened; the list of created kinds
    // does.
    EXPECT_EQ(tiposCriados, (std::vector<TTTelaPesquisa>{tpPlanoContasPagar, tpPlanoContasReceber, tpPlanoContasTodos}));
    EXPECT_EQ(vivas, 0);
}

TEST_F(Componentes, WhatEachKindIsGiven)
{
    struct Caso
    {
        TTTelaPesquisa tipo;
        const char* tabela;
        const char* filtro;
        const char* caption;
        bool xPesquisa;
        bool vendedor, transportadora, fornecedor, fornTransp;
    };
    // Five kinds share TFORNECE and are told apart only by the four flags; tpFornecedorGeral sets
    // none of them. The chart-of-accounts kinds name no table and differ in filter and caption,
    // and only the general one sets xPesquisa.
    const Caso casos[] = {
        {tpProduto, "TPRODUTO", "", "", false, false, false, false, false},
        {tpPlanoContasPagar, "", "TIPO = 'S'", "Plano de Contas - Pagar", false, false, false, false, false},
        {tpPlanoContasReceber, "", "TIPO = 'E'", "Plano de Contas - Receber", false, false, false, false, false},
        {tpPlanoContasTodos, "", "", "Plano de Contas - Geral", true, false, false, false, false},
        {tpProcessoProdutivo, "", "", "", false, false, false, false, false},
        {tpFornecedor, "TFORNECE", "", "", false, false, false, true, false},
        {tpNotaFiscal, "TNOTA_FISCAL", "", "", false, false, false, false, false},
        {tpVendedor, "TFORNECE", "", "", false, true, false, false, false},
        {tpTransportadora, "TFORNECE", "", "", false, false, true, false, false},
        {tpFornecedorGeral, "TFORNECE", "", "", false, false, false, false, false},
        {tpFornecedorTransportadora, "TFORNECE", "", "", false, false, false, false, true},
    };
    TPesquisaQOR p;
    Prepara(p, false);
    // Given to the component for every kind, but it must reach the request only for the chart of
    // accounts.
    p.SetProp_WhereAdicional("NUMERO_CONTA like '1%'");
    p.SetProp_TrazerFiltrado(true);
    p.SetProp_NomePesquisa("NOME");
    p.SetUserCaption1("Extra");
    for (const Caso& c : casos) {
        // Emptied for each kind, so that the size check below proves exactly one screen was run.
        pedidos.clear();
        p.SetTipoTelaPesquisa(c.tipo);
        EXPECT_TRUE(p.Executa().isEmpty());
        ASSERT_EQ(pedidos.size(), 1u);
        const TPedidoTelaPesquisa& r = pedidos[0];
        const bool plano = c.tipo >= tpPlanoContasPagar && c.tipo <= tpPlanoContasTodos;
        EXPECT_EQ(r.Tipo, c.tipo);
        EXPECT_EQ(r.Xtabela, c.tabela) << c.tipo;
        EXPECT_EQ(r.FiltroTipo, c.filtro) << c.tipo;
        EXPECT_EQ(r.Caption, c.caption) << c.tipo;
        EXPECT_EQ(r.xPesquisa, c.xPesquisa) << c.tipo;
        EXPECT_EQ(r.WhereAdicional, plano ? p.prop_WhereAdicional() : QString()) << c.tipo;
        EXPECT_EQ(r.XVendedor, c.vendedor) << c.tipo;
        EXPECT_EQ(r.XTransportadora, c.transportadora) << c.tipo;
        EXPECT_EQ(r.XFornecedor, c.fornecedor) << c.tipo;
        EXPECT_EQ(r.xFornecedorTransportadora, c.fornTransp) << c.tipo;
        EXPECT_EQ(r.CodEmpresa, 2);
        EXPECT_EQ(r.Connection, &con);
        EXPECT_TRUE(r.xFiltrado);
        EXPECT_EQ(r.UserCaption1, "Extra");
        // The product screen takes the search name only from the product registration form.
        const bool comNome = c.tipo == tpFornecedor || c.tipo >= tpNotaFiscal;
        EXPECT_EQ(r.XNomePesquisa, comNome ? QString("NOME") : QString()) << c.tipo;
    }
    EXPECT_EQ(vivas, 0);
    // After the run the component must not keep a pointer to a screen that has been destroyed.
    EXPECT_EQ(p.xFormPesquisa(), nullptr);
}

TEST_F(Componentes, TheKeyComesFromTheCallersTableWhenGiven)
{
    TPesquisaQOR p;
    Prepara(p, true);
    p.SetTipoTelaPesquisa(tpPlanoContasTodos);
    EXPECT_EQ(p.Executa(), "2"); // the screen's own table (TCIDADE 2)

    // The caller's table stands on city 1 and the screen's on city 2, so the key tells which of
    // them was read.
    auto propria = Tabela("TBCid1", "TCIDADE", "CODIGO = 1");
    p.SetProp_TTBPesquisa(propria.get());
    EXPECT_EQ(p.Executa(), "1");

    // The product and invoice screens get the caller's table with its filter off and
    // its second filter; the supplier screen gets it emptied.
    p.xFiltro2 = "UF = 'SP'";
    p.SetTipoTelaPesquisa(tpNotaFiscal);
    pedidos.clear();
    EXPECT_EQ(p.Executa(), propria->RetornaValoresIndicePrimario());
    EXPECT_EQ(pedidos.at(0).TTBPesquisa, propria.get());
    EXPECT_EQ(pedidos.at(0).Xfiltro2, "UF = 'SP'");
    // With the filter off the table shows both cities again, hence the count of 2.
    EXPECT_FALSE(propria->Filtered());
    EXPECT_EQ(propria->RecordCount(), 2);

    p.SetTipoTelaPesquisa(tpFornecedor);
    // Now the screen cancels, so what is checked below is the state in which the table was handed
    // over: still open, but without rows.
    Prepara(p, false);
    EXPECT_TRUE(p.Executa().isEmpty());
    EXPECT_TRUE(propria->Active());
    EXPECT_EQ(propria->RecordCount(), 0);
}

TEST_F(Componentes, ExtraButtonsReachTheHandlersOnlyWhenAssigned)
{
    TPesquisaQOR p;
    Prepara(p, false);
    p.SetTipoTelaPesquisa(tpNotaFiscal);
    // The recorded request holds the button callbacks. They lead back to p, which is still alive,
    // and so can be called after the screen has gone.
    p.Executa();
    ASSERT_EQ(pedidos.size(), 1u);
    TComponent botao;
    pedidos[0].UserButtom1(&botao); // no handler: nothing happens
    TComponent* recebido = nullptr;
    // Starts as a non-null pointer, so the null found at the end proves that the handler was given
    // one.
    TDataSet* lookup = cidades.get();
    // Assigned after the request was recorded and still reached, so the handler is looked up when
    // the button is pressed and not when the request is built.
    p.UserButtom2 = [&](TComponent* s, TDataSet* l) {
        recebido = s;
        lookup = l;
    };
    pedidos[0].UserButtom2(&botao);
    EXPECT_EQ(recebido, &botao);
    EXPECT_EQ(lookup, nullptr);
}

TEST_F(Componentes, NoScreenWithoutACompanyTable)
{
    TPesquisaQOR p;
    Prepara(p, true);
    p.SetProp_TBEmpresa(nullptr);
    p.SetTipoTelaPesquisa(tpPlanoContasPagar);
    // The error must come before the factory is called, which the empty list of created kinds
    // confirms.
    EXPECT_EQ(Erro(p), QString::fromUtf8("_TBEmpresa não atribuído"));
    EXPECT_TRUE(tiposCriados.empty());
}

TEST_F(Componentes, OnlyAnUnknownKindHasNoScreen)
{
    // every kind has its screen now (the screens' own tests open them)
    EXPECT_THROW(CriaTelaPesquisa(static_cast<TTTelaPesquisa>(tpFornecedorTransportadora + 1), nullptr), Exception);
    // No factory is set here, and none is needed: for this kind the component returns an empty key
    // without creating a screen.
    TPesquisaGeral g;
    g.SetProp_TBEmpresa(empresa.get());
    EXPECT_TRUE(g.Executa().isEmpty()); // tpProduto: the general component shows nothing
}

} // namespace
