// TFMPesquisa: the general search screen a dictionary table opens to let the user pick a record.
#pragma once
#include "Framework/data/DS.h"
#include "Framework/data/PesquisaTabela.h"
#include "Framework/search/NucleoPesquisa.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
class TQORConnection;
class TQORcxGrid;
class TTB;

// Shows a dialog modally and gives its result. Programs run exec(); tests show the
// dialog, drive it and let it close, without a nested event loop.
using TExecucaoModal = std::function<int(QDialog& Dialogo)>;

// Registers the general and the advanced search screens in the tables' screen registry;
// every screen they create is shown through Execucao (exec() when empty).
void RegistraTelasPesquisa(TExecucaoModal Execucao = {});

// One saved search of the dictionary table spesq.
struct TBuscaSalva
{
    QString Arquivo, NomePesquisa, Indice, Titulo;
};

// The list of a table's saved searches, the text box or date editor, the match options,
// the active filter, the phonetic switch and the results grid. The choices are
// remembered per company, user and table in TINI.
class TFMPesquisa : public QDialog, public ITelaPesquisaGeral
{
    Q_OBJECT
public:
    explicit TFMPesquisa(QWidget* parent = nullptr);
    // A screen of its own kind: the differences it keeps from the general one.
    TFMPesquisa(const TPoliticaPesquisa& Politica, QWidget* parent);
    ~TFMPesquisa() override;

    void SetExecucaoModal(TExecucaoModal Execucao) { execucao_ = std::move(Execucao); }
    const TPoliticaPesquisa& Politica() const { return politica_; }

    // ITelaPesquisaGeral
    bool Executa(const TPedidoPesquisaGeral& Pedido) override;
    TDataSet* XTB() override;

    // Inputs.
    QString Xtabela;
    QString XNomePesquisa;
    int XCodEmpresa = 0;
    QString Xfiltro2;
    bool xFiltrado = false;
    void SetConexoes(TQORConnection* Pesquisa, TQORConnection* Resultado);
    // Results go to this table instead of the screen's own.
    void SetTabelaResultado(TTB* Tabela);
    // Result.
    bool XOK = false;

    // The screen's steps (the show and the keys run them).
    void Pesquisa(const QString& Tabela, const QString& NomePesquisa);
    void MontaGridPesquisa();
    void AjustaCampoPesquisa();
    void ExecutaPesquisa();
    void Confirma();

    // State.
    QString XCamposSelect;
    bool XGravarNomePesquisa = false;
    QString XNomePesquisaSalva;
    const std::vector<TBuscaSalva>& Buscas() const { return buscas_; }
    const TBuscaSalva* BuscaAtual() const;
    QString CampoPesquisa() const { return campoPesquisa_; }

    // Controls.
    QTableWidget* TBPesquisa = nullptr;
    // What moving in the list of searches runs: the screen sets its own while it is shown
    // and removes it when it closes; one set by anyone else is refused at the show.
    std::function<void()> TBPesquisaAfterScroll;
    QLineEdit* EPesquisa = nullptr;
    QDateEdit* TBData1 = nullptr;
    QGroupBox* GBOpcao = nullptr;
    QButtonGroup* RGOpcao = nullptr;
    QGroupBox* RGAtivos = nullptr;
    QButtonGroup* GrupoAtivos = nullptr;
    QCheckBox* cbBuscaFonetica = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancelar = nullptr;
    QPushButton* BtnPesq = nullptr;
    QPushButton* BtnPesqAvancada = nullptr;
    QPushButton* BtnUserButton1 = nullptr;
    QPushButton* BtnUserButton2 = nullptr;
    TQORcxGrid* TBGridPesq = nullptr; // read-only, navigation buttons only, on DSXTB

public slots:
    void done(int r) override;

protected:
    // The screen's own filters, around the company condition of the statement.
    virtual QString CondicaoAntes() { return {}; }
    virtual QString CondicaoDepois() { return {}; }
    // Runs first when the screen is shown.
    virtual void AntesDeMostrar() {}
    // Above the searches list: the screen's own filter controls.
    QVBoxLayout* LayoutFiltros() const { return filtros_; }
    TTB* Resultado() const;
    // Runs a step of the screen; a failure reaches the user as a message.
    void ExecutaComAviso(const std::function<void()>& passo);
    TQORConnection* ConexaoPesquisa() const { return conexaoPesquisa_; }
    TQORConnection* ConexaoResultado() const { return conexaoResultado_; }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void AoMostrar();
    void AoAtivar();
    void MudouBusca();
    void PesquisaAvancada();
    void GravaEscolhas();
    QString Sessao(const QString& Prefixo, const QString& Tabela) const;
    bool TabelaTemCodEmpresa(const QString& Tabela);
    TQORConnection* conexaoPesquisa_ = nullptr;
    TQORConnection* conexaoResultado_ = nullptr;
    std::unique_ptr<TTB> xtb_;
    std::unique_ptr<TDS> dsxtb_;
    TTB* tabelaResultado_ = nullptr;
    std::vector<TBuscaSalva> buscas_;
    QString campoPesquisa_;
    QHash<QString, bool> temCodEmpresa_; // per table, asked of the database once
    TExecucaoModal execucao_;
    TPoliticaPesquisa politica_;
    QVBoxLayout* filtros_ = nullptr;
    std::function<void(TComponent*)> usuario1_, usuario2_;
    bool mostrada_ = false;
    bool ativada_ = false;
    bool executada_ = false; // the screen's first run checks how it was made
};
