// TFMGerenciarVisoes: the saved layouts of a grid view, to choose the default and delete some.
#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
class TDataSet;

// One settings row of a layout.
struct TLinhaVisao
{
    QString Sessao;
    QString Chave;
};

// The dialog changes nothing in the store: after OK its caller reads VisaoPadrao() and
// VisoesExcluidas() and applies them. Tests drive it through its public members and
// close it with done() (no modal loop).
class TFMGerenciarVisoes : public QDialog
{
    Q_OBJECT
public:
    // A row's name is its whole key, or with SomenteAposPontoEVirgula the part after the
    // key's first ";" (the older store keeps "table;name"). A row is the default when its
    // section contains "PESQPADRAO".
    TFMGerenciarVisoes(QWidget* AOwner, const std::vector<TLinhaVisao>& Linhas, bool SomenteAposPontoEVirgula = false);
    // The SESSAO and CHAVE of every row of an open dataset.
    static std::vector<TLinhaVisao> LinhasDe(TDataSet* Tabela);

    // memVisoes: one row per layout.
    int RecordCount() const;
    QString Visao(int Linha) const;
    bool Padrao(int Linha) const;
    int LinhaAtual() const; // -1 when none
    void SetLinhaAtual(int Linha);

    // The buttons' actions.
    void DefinirComoPadrao(); // the current row becomes the only one marked
    void Excluir();           // deletes the current row

    // Results: the name marked as default (empty when none), the names deleted in order.
    QString VisaoPadrao() const;
    const QStringList& VisoesExcluidas() const { return excluidas_; }

    QTableView* Grade() const { return grade_; }
    QPushButton* BotaoDefinirPadrao() const { return definir_; }
    QPushButton* BotaoExcluir() const { return excluir_; }
    QPushButton* BotaoOK() const { return ok_; }
    QPushButton* BotaoCancelar() const { return cancelar_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* cabecalho_;
    QTableView* grade_;
    QStandardItemModel* memVisoes_;
    QPushButton* definir_;
    QPushButton* excluir_;
    QPushButton* ok_;
    QPushButton* cancelar_;
    QStringList excluidas_;
};
