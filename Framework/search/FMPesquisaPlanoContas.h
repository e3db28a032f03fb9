// TFMPesquisaPlanoContas: picks an account of the company's chart of accounts from a tree.
#pragma once
#include "Framework/data/DS.h"
#include "Framework/search/Pesquisa.h"

#include "platform/rtl/Action.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTreeView;

// The condition the active filter adds for the option chosen (0 "Ativo", 1 "Inativo", 2 "Todos").
QString CondicaoAtivosPlanoContas(int Opcao);

class TFMPesquisaPlanoContas : public QDialog, public ITelaPesquisa
{
    Q_OBJECT
public:
    explicit TFMPesquisaPlanoContas(QWidget* parent = nullptr);
    ~TFMPesquisaPlanoContas() override;

    // ITelaPesquisa
    bool Executa(const TPedidoTelaPesquisa& Pedido) override;
    TTB* TabelaResultado() override { return Tabela.get(); }

    // Shown through this instead of exec() when set (tests).
    std::function<int(QDialog&)> ExecucaoModal;

    // The screen's steps.
    void AplicaFiltroAtivos();
    void Salta(QLineEdit* Origem);
    void SaltaNome(const QString& Texto);
    void Confirma();
    void PesquisaPadrao();

    bool xOk = false;
    bool xPesquisa = false;
    bool XSelecionaGrupoPlanoContas = false;

    std::unique_ptr<TTB> Tabela;
    QTreeView* dxDBTreeView1 = nullptr;
    QStandardItemModel* Arvore = nullptr;
    QLineEdit* edNumeroConta = nullptr;
    QLineEdit* edNomeConta = nullptr;
    QLineEdit* edCodIntegracao = nullptr;
    QGroupBox* GBSelecionado = nullptr;
    QLineEdit* DBNome = nullptr;
    QComboBox* DBTipoConta = nullptr;
    QLineEdit* DBNumeroConta = nullptr;
    QLineEdit* DBCodIntegracao = nullptr;
    QGroupBox* RGAtivos = nullptr;
    QButtonGroup* GrupoAtivos = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancelar = nullptr;
    QPushButton* BtnPesqPadrao = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Reabre();
    void MontaArvore();
    void MostraAtual();
    void SelecionaNoAtual();
    std::unique_ptr<TDS> dsEmpresa_, dsTabela_;
    bool sincronizando_ = false;
    std::unique_ptr<TBasicAction> aoRolar_; // the table's after-scroll action
};
