// Search components: what a screen, grid column or code field holds to let the user pick a record.
#pragma once
#include "Framework/data/PesquisaTabela.h"
#include "Framework/functions/ZEQDados.h"
#include "platform/rtl/Component.h"

#include <QString>

#include <functional>
#include <memory>

class TDataSet;
class TQORConnection;
class TTB;

// Which screen a search component opens.
enum TTTelaPesquisa {
    tpProduto,
    tpPlanoContasPagar,
    tpPlanoContasReceber,
    tpPlanoContasTodos,
    tpProcessoProdutivo,
    tpFornecedor,
    tpNotaFiscal,
    tpVendedor,
    tpTransportadora,
    tpFornecedorGeral,
    tpFornecedorTransportadora
};

template <>
struct TEnumInfo<TTTelaPesquisa>
{
    static constexpr const char* Nomes[] = {"tpProduto",         "tpPlanoContasPagar", "tpPlanoContasReceber",
                                            "tpPlanoContasTodos", "tpProcessoProdutivo", "tpFornecedor",
                                            "tpNotaFiscal",       "tpVendedor",          "tpTransportadora",
                                            "tpFornecedorGeral",  "tpFornecedorTransportadora"};
};

// The handlers of a screen's two extra buttons.
using TUserButtom1 = std::function<void(TComponent* Sender, TDataSet* LookupTable)>;
using TUserButtom2 = TUserButtom1;

// Everything a specialised screen takes from the component that opens it.
struct TPedidoTelaPesquisa
{
    TTTelaPesquisa Tipo = tpProduto;
    TQORConnection* Connection = nullptr;
    TTB* TBEmpresa = nullptr;
    int CodEmpresa = 0;
    QString Xtabela;       // product, supplier and invoice screens
    QString XNomePesquisa;
    bool xFiltrado = false;
    QString UserCaption1, UserCaption2;
    std::function<void(TComponent* Sender)> UserButtom1, UserButtom2; // the component's relays
    TTB* TTBPesquisa = nullptr; // results shown in this table instead of the screen's own
    QString Xfiltro2;
    // Chart of accounts.
    QString WhereAdicional;
    QString FiltroTipo;   // "TIPO = 'E'", "TIPO = 'S'" or empty
    QString Caption;
    bool xPesquisa = false;
    bool XSelecionaGrupoPlanoContas = false;
    // Supplier.
    bool XVendedor = false, XTransportadora = false, XFornecedor = false, xFornecedorTransportadora = false;
};

// A specialised search screen (product, chart of accounts, production process, supplier,
// invoice) as the components run it.
class ITelaPesquisa
{
public:
    virtual ~ITelaPesquisa() = default;
    // Sets the screen up from the request and shows it modally; true when confirmed.
    virtual bool Executa(const TPedidoTelaPesquisa& Pedido) = 0;
    // The screen's own results table, on the chosen record after a confirm.
    virtual TTB* TabelaResultado() = 0;
};

using TFabricaTelaPesquisa = std::function<std::unique_ptr<ITelaPesquisa>(TTTelaPesquisa Tipo, TComponent* Dono)>;

// The one factory of the specialised screens. Raises "Tela de pesquisa não disponível: "
// + the kind's identifier for a kind whose screen this program does not have.
std::unique_ptr<ITelaPesquisa> CriaTelaPesquisa(TTTelaPesquisa Tipo, TComponent* Dono);

// The base component: the settings every search shares. Executa shows nothing.
class TPesquisa : public TComponent
{
public:
    explicit TPesquisa(TComponent* Owner = nullptr) : TComponent(Owner) {}

    TQORConnection* prop_Connection() const { return connection_; }
    void SetProp_Connection(TQORConnection* v) { connection_ = v; }
    TTB* prop_TBEmpresa() const { return tbEmpresa_; }
    void SetProp_TBEmpresa(TTB* v) { tbEmpresa_ = v; }
    bool prop_TrazerFiltrado() const { return trazerFiltrado_; }
    void SetProp_TrazerFiltrado(bool v) { trazerFiltrado_ = v; }
    const QString& prop_NomePesquisa() const { return nomePesquisa_; }
    void SetProp_NomePesquisa(const QString& v) { nomePesquisa_ = v; }
    TUserButtom1 UserButtom1;
    TUserButtom2 UserButtom2;
    const QString& UserCaption1() const { return userCaption1_; }
    void SetUserCaption1(const QString& v) { userCaption1_ = v; }
    const QString& UserCaption2() const { return userCaption2_; }
    void SetUserCaption2(const QString& v) { userCaption2_ = v; }
    TTB* prop_TTBPesquisa() const { return ttbPesquisa_; }
    void SetProp_TTBPesquisa(TTB* v) { ttbPesquisa_ = v; }
    const QString& prop_WhereAdicional() const { return whereAdicional_; }
    void SetProp_WhereAdicional(const QString& v) { whereAdicional_ = v; }
    QString xFiltro2; // the code field copies its table's second filter here

    // The chosen record's primary-key values; empty when nothing was chosen.
    virtual QString Executa() { return {}; }

    // The relays the screens' extra buttons are wired to.
    void UserButtom1Click(TComponent* Sender);
    void UserButtom2Click(TComponent* Sender);

protected:
    // The integer "codigo" of the company table's current row; raises when there is none.
    int CodigoEmpresa() const;

private:
    TQORConnection* connection_ = nullptr;
    TTB* tbEmpresa_ = nullptr;
    bool trazerFiltrado_ = false;
    QString nomePesquisa_;
    QString userCaption1_, userCaption2_;
    TTB* ttbPesquisa_ = nullptr;
    QString whereAdicional_;
};

// Adds the kind of screen; opens only the chart of accounts (every other kind gives "").
// The search component a table runs from its `_Pesquisa`.
class TPesquisaGeral : public TPesquisa, public IPesquisaDaTabela
{
public:
    explicit TPesquisaGeral(TComponent* Owner = nullptr);

    TTTelaPesquisa TipoTelaPesquisa() const { return tipo_; }
    void SetTipoTelaPesquisa(TTTelaPesquisa v) { tipo_ = v; }
    bool prop_SelecionaGrupoPlanoContas() const { return selecionaGrupo_; }
    void SetProp_SelecionaGrupoPlanoContas(bool v) { selecionaGrupo_ = v; }

    QString Executa() override;
    void SetConnection(TQORConnection* Connection) override { SetProp_Connection(Connection); }
    void SetProp_NomePesquisa(const QString& Nome) override { TPesquisa::SetProp_NomePesquisa(Nome); }

    // Tests put fakes in place of the screens.
    void SetFabricaTela(TFabricaTelaPesquisa Fabrica) { fabrica_ = std::move(Fabrica); }

    // What the kind's screen is given (raises without a company table).
    TPedidoTelaPesquisa MontaPedido();

protected:
    static bool PlanoDeContas(TTTelaPesquisa t) { return t >= tpPlanoContasPagar && t <= tpPlanoContasTodos; }
    // Creates the kind's screen, runs it and frees it; the key when confirmed.
    QString AbreTela(std::unique_ptr<ITelaPesquisa>& Tela);
    std::unique_ptr<ITelaPesquisa> CriaTela();

private:
    TTTelaPesquisa tipo_ = tpProduto;
    bool selecionaGrupo_ = false;
    TFabricaTelaPesquisa fabrica_;
};

// Opens the screen of every kind.
class TPesquisaQOR : public TPesquisaGeral
{
public:
    using TPesquisaGeral::TPesquisaGeral;
    ~TPesquisaQOR() override;

    QString Executa() override;
    // The product screen while Executa runs.
    ITelaPesquisa* xFormPesquisa() const { return formPesquisa_.get(); }

private:
    std::unique_ptr<ITelaPesquisa> formPesquisa_;
};
