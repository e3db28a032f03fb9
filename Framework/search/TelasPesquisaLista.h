// The product, invoice and supplier search screens: the general screen with their own rules
// and filters.
#pragma once
#include "Framework/search/FMPesquisa.h"
#include "Framework/search/Pesquisa.h"
#include "Framework/search/PoliticaPesquisa.h"
#include "platform/ui/binding/DBChoice.h"

class QComboBox;
class TFrame_SubGrupos;
class TTBCustom;
class TTBLookupCombo;
class QGroupBox;
class QLineEdit;

// Products, narrowed by their classification and material class.
class TFMPesquisa_ : public TFMPesquisa
{
    Q_OBJECT
public:
    explicit TFMPesquisa_(QWidget* parent = nullptr);
    ~TFMPesquisa_() override;
    TFrame_SubGrupos* Frame_SubGrupos1 = nullptr;
    TClassificacao Classificacao{}; // used when no family is chosen in the cascade
    qint64 ClasseMaterial = 0;      // used when no class is chosen in the cascade
    std::unique_ptr<TTB> TBClaMaterial; // the company's material classes

protected:
    QString CondicaoAntes() override;
    void AntesDeMostrar() override;
};

// Invoices, narrowed by one invoice configuration of the company.
class TFMPesquisaNotaFiscal : public TFMPesquisa
{
    Q_OBJECT
public:
    explicit TFMPesquisaNotaFiscal(QWidget* parent = nullptr);
    QComboBox* edConfig = nullptr;
    QLineEdit* edModelo = nullptr;
    QLineEdit* edSerie = nullptr;
    QLineEdit* edSubSerie = nullptr;
    // Fills model, series and sub-series from the configuration chosen; empties them
    // when it has no parameters.
    void AplicaConfiguracao();

protected:
    QString CondicaoAntes() override;
    void AntesDeMostrar() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CarregaConfiguracoes();
};

// Suppliers, carriers and representatives, narrowed by kind and by what they supply.
class TFMPesqFornecedor : public TFMPesquisa
{
    Q_OBJECT
public:
    explicit TFMPesqFornecedor(QWidget* parent = nullptr);
    ~TFMPesqFornecedor() override;
    TTipoFornecedor Tipo;
    TMaterialFornecedor Material; // the product is read from its code field
    QGroupBox* RGFornecedor = nullptr;
    TTBCustom* TBCCodProduto = nullptr; // the product's internal code, with the product search
    QLineEdit* Edit1 = nullptr;         // the product's name
    TTBLookupCombo* edFamilia = nullptr;
    TTBLookupCombo* edGrupo = nullptr;  // enabled while a family is chosen
    TTBLookupCombo* edGrupoServTerc = nullptr;
    TTBLookupCombo* edSubGrupoServTerc = nullptr; // enabled while a service group is chosen
    TTBLookupCombo* edTipoME = nullptr;
    TTBLookupCombo* edFormatoME = nullptr;
    TPesquisaQOR* PesqProduto = nullptr;
    TTB* TBEmpresa = nullptr;           // the company of the product search
    // The product of the typed internal code: its name shown, or both boxes emptied.
    void ResolveProduto();
    // Lists the chosen family's groups, none chosen.
    void MudouFamilia();
    // Lists the chosen service group's sub-groups, none chosen.
    void MudouGrupoServico();

private:
    // The lists of the groups of the chosen family and of the chosen service group's
    // sub-groups, as they are now.
    std::vector<TComboItem> ListaGrupos();
    std::vector<TComboItem> ListaSubGruposServico();

protected:
    QString CondicaoDepois() override;
    void AntesDeMostrar() override;
};

// The list screen of a kind, run as the search components run it; Execucao shows it
// (exec() when empty). Null for the kinds that are not list screens.
std::unique_ptr<ITelaPesquisa> CriaTelaPesquisaLista(TTTelaPesquisa Tipo, TExecucaoModal Execucao = {});
