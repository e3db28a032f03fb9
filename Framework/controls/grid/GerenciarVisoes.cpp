/*
 * Shows the saved layouts in a two-column table and lets the user mark one as default or delete
 * some. LinhasDe can turn a dataset into the rows the constructor takes; from there the item model
 * alone holds names and check marks, and deleted names gather in excluidas_. The buttons act on
 * the grid's current row and alter only the model and that list. Cancelling does not undo them, so
 * the caller has to check the dialog's result before reading VisaoPadrao and VisoesExcluidas.
 */
#include "Framework/controls/grid/GerenciarVisoes.h"

#include "platform/dataset/DataSet.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Model column indexes; they must match the order of the header labels and of the items in
// appendRow.
enum { colVisao, colPadrao };
}

TFMGerenciarVisoes::TFMGerenciarVisoes(QWidget* AOwner, const std::vector<TLinhaVisao>& Linhas,
                                       bool SomenteAposPontoEVirgula)
    : QDialog(AOwner)
{
    setObjectName(QStringLiteral("FMGerenciarVisoes"));
    setWindowTitle(QString::fromUtf8("Gerenciar Visões"));
    setFont(QFont(QStringLiteral("Verdana"), 8));
    resize(420, 320);

    auto* layout = new QVBoxLayout(this);
    cabecalho_ = new QLabel(QString::fromUtf8("Gerenciamento de visões"), this);
    QFont negrito = font();
    negrito.setBold(true);
    cabecalho_->setFont(negrito);
    layout->addWidget(cabecalho_);

    memVisoes_ = new QStandardItemModel(0, 2, this);
    memVisoes_->setObjectName(QStringLiteral("memVisoes"));
    memVisoes_->setHorizontalHeaderLabels({QString::fromUtf8("Visão"), QString::fromUtf8("Padrão")});
    for (const TLinhaVisao& l : Linhas) {
        QString visao = l.Chave;
        // With the flag, "VENDAS;Mensal" becomes "Mensal" and "A;B;C" becomes "B;C"; a key without
        // ";" stays whole.
        if (SomenteAposPontoEVirgula) {
            const qsizetype p = visao.indexOf(u';');
            if (p >= 0)
                visao = visao.mid(p + 1);
        }
        auto* nome = new QStandardItem(visao);
        nome->setEditable(false);
        auto* padrao = new QStandardItem;
        padrao->setEditable(false);
        padrao->setCheckable(false); // shown checked or not; only the button changes it
        padrao->setData(l.Sessao.contains(QLatin1String("PESQPADRAO")) ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        memVisoes_->appendRow({nome, padrao});
    }

    grade_ = new QTableView(this);
    grade_->setModel(memVisoes_);
    grade_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grade_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grade_->setSelectionMode(QAbstractItemView::SingleSelection);
    grade_->verticalHeader()->hide();
    grade_->horizontalHeader()->setSectionResizeMode(colVisao, QHeaderView::Stretch);
    grade_->horizontalHeader()->setSectionResizeMode(colPadrao, QHeaderView::ResizeToContents);
    layout->addWidget(grade_, 1);

    auto* botoes = new QHBoxLayout;
    definir_ = new QPushButton(QString::fromUtf8("&Definir como padrão"), this);
    excluir_ = new QPushButton(QStringLiteral("&Excluir"), this);
    ok_ = new QPushButton(QStringLiteral("&OK"), this);
    cancelar_ = new QPushButton(QStringLiteral("&Cancelar"), this);
    ok_->setDefault(true);
    for (QPushButton* b : {definir_, excluir_})
        botoes->addWidget(b);
    botoes->addStretch(1);
    for (QPushButton* b : {ok_, cancelar_})
        botoes->addWidget(b);
    layout->addLayout(botoes);
    connect(definir_, &QPushButton::clicked, this, &TFMGerenciarVisoes::DefinirComoPadrao);
    connect(excluir_, &QPushButton::clicked, this, &TFMGerenciarVisoes::Excluir);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelar_, &QPushButton::clicked, this, &QDialog::reject);

    // Starting on the first row gives the buttons a row to act on at once.
    if (RecordCount() > 0)
        SetLinhaAtual(0);
}

// A null or closed dataset gives an empty list. The walk moves the dataset's own cursor and leaves
// it at the end.
std::vector<TLinhaVisao> TFMGerenciarVisoes::LinhasDe(TDataSet* Tabela)
{
    std::vector<TLinhaVisao> linhas;
    if (!Tabela || !Tabela->Active())
        return linhas;
    TField* sessao = Tabela->FieldByName(QStringLiteral("SESSAO"));
    TField* chave = Tabela->FieldByName(QStringLiteral("CHAVE"));
    for (Tabela->First(); !Tabela->Eof(); Tabela->Next())
        linhas.push_back({sessao->AsString(), chave->AsString()});
    return linhas;
}

// Subtracting the dialog's own centre turns the owner's centre into a top-left corner: for an
// owner centred at (500, 400) and a 420 by 320 dialog, (500 - 209, 400 - 159) = (291, 241).
void TFMGerenciarVisoes::showEvent(QShowEvent* event)
{
    // Centred on its owner.
    if (QWidget* dono = parentWidget())
        move(dono->window()->frameGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

int TFMGerenciarVisoes::RecordCount() const
{
    return memVisoes_->rowCount();
}

// Linha must be an existing row, from 0 to RecordCount() - 1; it is not checked here, nor in
// Padrao.
QString TFMGerenciarVisoes::Visao(int Linha) const
{
    return memVisoes_->item(Linha, colVisao)->text();
}

bool TFMGerenciarVisoes::Padrao(int Linha) const
{
    return memVisoes_->item(Linha, colPadrao)->data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

int TFMGerenciarVisoes::LinhaAtual() const
{
    const QModelIndex atual = grade_->currentIndex();
    return atual.isValid() ? atual.row() : -1;
}

// An index out of range, such as -1 for an empty list, leaves the current row as it is.
void TFMGerenciarVisoes::SetLinhaAtual(int Linha)
{
    if (Linha >= 0 && Linha < RecordCount())
        grade_->setCurrentIndex(memVisoes_->index(Linha, colVisao));
}

void TFMGerenciarVisoes::DefinirComoPadrao()
{
    const int atual = LinhaAtual();
    if (atual < 0)
        return;
    // Every row is rewritten, so marks that several rows brought from their sections are reduced
    // to one.
    for (int i = 0; i < RecordCount(); ++i)
        memVisoes_->item(i, colPadrao)->setData(i == atual ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    SetLinhaAtual(atual);
}

void TFMGerenciarVisoes::Excluir()
{
    const int atual = LinhaAtual();
    if (atual < 0)
        return;
    // The name has to be taken before the row leaves the model.
    excluidas_.append(Visao(atual));
    memVisoes_->removeRow(atual);
    // The row that moves up becomes current, or the new last one: deleting row 2 of 3 gives min(2,
    // 1) = 1. Deleting the only row gives -1, which SetLinhaAtual ignores.
    SetLinhaAtual(std::min(atual, RecordCount() - 1));
}

// The first marked row wins if several are marked. Deleting the marked row passes the mark to no
// other, so the result can then be empty.
QString TFMGerenciarVisoes::VisaoPadrao() const
{
    for (int i = 0; i < RecordCount(); ++i)
        if (Padrao(i))
            return Visao(i);
    return QString();
}
