// TFMPesqPadraoAvancada: the advanced search screen of a framework table. The user builds
// conditions over the table and its related tables, searches, picks a result row, and on
// OK the calling table is positioned on that row's key. Named views keep the conditions
// (per user) with the result grid's layout (shared by the table's users).
#pragma once
#include "Framework/data/PesquisaTabela.h"
#include "platform/rtl/Component.h"

#include <QDialog>
#include <QString>

#include <functional>

class QAction;
class QActionGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;
class TDS;
class TGridView;
class TQORcxGrid;
class TTB;
class TZEQcxFilterControl;

class TFMPesqPadraoAvancada : public QDialog, public TComponent
{
    Q_OBJECT
public:
    // Shows a dialog modally and gives its result; exec() when empty (tests drive it).
    using TExecucao = std::function<int(QDialog& Dialogo)>;

    // Builds the screen for Tabela; a non-blank pNomeVisao loads that view instead of the
    // default one. Dialogs it opens (the view manager) run through Execucao.
    TFMPesqPadraoAvancada(TComponent* AOwner, TTB* Tabela, const QString& pNomeVisao, TExecucao Execucao = {});
    ~TFMPesqPadraoAvancada() override;

    // Fills "Selecionar visão" from the user's saved filters of the table; with
    // pExecutaPadrao (or a name) checks and loads a view.
    void MontaMenuVisoes(bool pExecutaPadrao, const QString& pNomeVisao);
    // The settings section of the screen (the calling table's name follows it).
    static QString NomeSessaoNomePesquisa();
    // The key of the "main table only" check box's settings row.
    static QString ChaveTabPrincipal() { return QStringLiteral("PESQ_TAB_PRINCIPAL"); }

    // Handlers.
    void VisaoClick(QAction* Item);
    void SalvarClick();
    void GerenciarClick();
    void Limpar1Click();
    void acPesquisarExecute();
    void acExpandeTelaExecute();
    void BtnOkClick();
    void BitBtn2Click();
    void bOpcaoClick();
    void cxTableViewDblClick();
    // Every way out writes the check box's settings row first.
    void done(int r) override;

    // Views were saved or deleted while the screen was open.
    bool FMudouVisao = false;
    TTB* FTabela = nullptr;

    // The image the expand button shows (16: condition shown, 17: hidden).
    int ImagemExpande() const { return imagemExpande_; }
    // The view items of "Selecionar visão", in menu order.
    QList<QAction*> ItensVisao() const;
    TGridView* cxTableView() const;

    QLabel* Label1 = nullptr;
    QGroupBox* grpCondicao = nullptr;
    QPushButton* btnPesquisa = nullptr;
    TZEQcxFilterControl* ZEQcxFilterControl1 = nullptr;
    QCheckBox* cbSomenteDadosTabelaPrincipal = nullptr;
    QSplitter* Splitter1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    TQORcxGrid* QORcxGrid1 = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QToolButton* bOpcao = nullptr;
    TTB* TBPesquisa = nullptr;
    TDS* DSPesquisa = nullptr;
    QMenu* popMVisoes = nullptr;
    QMenu* mSelecionar = nullptr;
    QAction* mSelecionarItem = nullptr;
    QAction* mBarra = nullptr;
    QAction* acExpandeTela = nullptr;
    QAction* acPesquisar = nullptr;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void CriaTela();
    void FormActivate();
    void FormCloseQuery();
    void CarregaVisao(const QString& Nome, QAction* Item);
    // Whether a saved filter of some user still carries that name.
    bool FiltroDeOutroUsuario(const QString& Nome) const;
    QString SecaoConfiguracao() const;

    TExecucao execucao_;
    QActionGroup* grupoVisoes_ = nullptr;
    int imagemExpande_ = 16;
    bool gravouConfiguracao_ = false;
};

// The registered advanced search screen: the form above, shown through Execucao.
class TTelaPesquisaAvancada : public ITelaPesquisaAvancada
{
public:
    explicit TTelaPesquisaAvancada(TFMPesqPadraoAvancada::TExecucao Execucao = {}) : execucao_(std::move(Execucao)) {}
    bool Executa(TTB* Tabela, const QString& NomeVisao) override;
    bool MudouVisao() const override { return mudou_; }

private:
    TFMPesqPadraoAvancada::TExecucao execucao_;
    bool mudou_ = false;
};
