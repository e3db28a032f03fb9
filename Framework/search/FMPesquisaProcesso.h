// TFMPesquisaPRO_PRO: picks a step of the company's production processes, with the
// service order of the current step below.
#pragma once
#include "Framework/data/DS.h"
#include "Framework/forms/Tela.h"
#include "platform/script/Engine.h" // the screen owns its engine
#include "Framework/search/Pesquisa.h"

#include <QString>

#include <functional>
#include <memory>

class QDialog;
class QGroupBox;
class QLineEdit;
class QPushButton;
class TTBGrid;

// The condition for the process code typed: every step whose code starts with it.
// Empty text: no condition.
QString FiltroProcesso(const QString& Texto);

class TFMPesquisaPRO_PRO : public TTTela, public ITelaPesquisa
{
    Q_OBJECT
public:
    explicit TFMPesquisaPRO_PRO(QWidget* parent = nullptr);
    ~TFMPesquisaPRO_PRO() override;

    void FormCreate(QObject* Sender) override;
    void FormActivate(QObject* Sender) override;

    // ITelaPesquisa
    bool Executa(const TPedidoTelaPesquisa& Pedido) override;
    TTB* TabelaResultado() override { return Tabela.get(); }

    // Shown through this instead of exec() when set (tests).
    std::function<int(QDialog&)> ExecucaoModal;

    // Enter in EProcesso.
    void Filtra();

    bool xOk = false;
    std::unique_ptr<TTB> Tabela;
    std::unique_ptr<TTB> TBOS;
    TTBGrid* TBGrid1 = nullptr;
    TTBGrid* TBGrid2 = nullptr;
    QGroupBox* GBServicos = nullptr;
    QLineEdit* EProcesso = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancelar = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<TDS> dsEmpresa_, dsTabela_, dsOS_;
};
