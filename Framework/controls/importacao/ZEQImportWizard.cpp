// The import wizard: file, sheet and preview, field mapping, then the import.
#include "Framework/controls/importacao/ZEQImport.h"

#include "Framework/controls/skins/MostraErros.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "platform/sheet/SheetReader.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QWizard>
#include <QWizardPage>

namespace {

// Runs an import wizard of three pages that share one TAssistente by reference. The file page
// opens a reader, the sheet page loads one sheet into it and previews it, and the field page scans
// that loaded sheet to offer its filled columns for each dataset field. Execute builds the pages,
// waits for the user, then turns the widgets' final state into the properties of the import
// component and runs it. The page constructors store their widgets in the shared state, so no
// widget there may be used before all pages exist.
constexpr int LinhasPrevia = 20;

// The wizard's state shared by its pages.
struct TAssistente
{
    TDataSet* DataSet = nullptr;
    // Null until the file page opens a file, and null again after a failed opening.
    std::unique_ptr<ISheetReader> Leitor;
    QString Aberto; // the file Leitor reads
    TSheetLimits Limites;
    int Carregada = -1; // the sheet Leitor holds; -1 when none could be read
    std::vector<int> Colunas; // the columns the field page offers, after its empty choice
    // The widgets belong to the wizard through their Qt parents; these pointers only borrow them
    // and are valid while the wizard lives.
    QLineEdit* Arquivo = nullptr;
    QComboBox* Planilha = nullptr;
    QSpinBox* Ignorar = nullptr;
    QTableWidget* Previa = nullptr;
    QTableWidget* Campos = nullptr;
};

class TPaginaArquivo : public QWizardPage
{
public:
    TPaginaArquivo(TAssistente& a, QWidget* parent) : QWizardPage(parent), a_(a)
    {
        setTitle(QStringLiteral("Arquivo"));
        setSubTitle(QStringLiteral("Planilha XLS ou XLSX, ou texto delimitado (CSV)."));
        auto* h = new QHBoxLayout(this);
        a.Arquivo = new QLineEdit(this);
        a.Arquivo->setObjectName(QStringLiteral("edArquivo"));
        auto* procurar = new QPushButton(QStringLiteral("Procurar..."), this);
        procurar->setObjectName(QStringLiteral("btProcurar"));
        h->addWidget(a.Arquivo, 1);
        h->addWidget(procurar);
        // isComplete depends on this text, so each change must be announced or the next button
        // would keep its old state.
        connect(a.Arquivo, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
        connect(procurar, &QPushButton::clicked, this, [this] {
            const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("Importar"), a_.Arquivo->text(),
                                                           QStringLiteral("Planilhas (*.xls *.xlsx *.csv *.txt)"));
            if (!f.isEmpty())
                a_.Arquivo->setText(f);
        });
    }
    bool isComplete() const override { return !a_.Arquivo->text().trimmed().isEmpty(); }
    // Opens the typed file, and leaves the page only if that worked. Coming back and going on with
    // the same path keeps the reader already open, together with the sheet chosen in it.
    bool validatePage() override
    {
        const QString f = a_.Arquivo->text().trimmed();
        if (a_.Leitor && a_.Aberto == f)
            return true;
        return MostraErros([&] {
            // Dropped before the new file is opened: if opening throws, the null reader makes the
            // next attempt open again, even for the path still held in Aberto.
            a_.Leitor.reset();
            a_.Carregada = -1;
            a_.Leitor = OpenSheetFile(f, TSheetFormat::Auto, {}, a_.Limites);
            a_.Aberto = f;
            // Filling the combo changes its current index, which would load a sheet from here; the
            // sheet page does that itself when it is entered.
            const QSignalBlocker b(a_.Planilha);
            a_.Planilha->clear();
            a_.Planilha->addItems(a_.Leitor->Sheets());
        });
    }

private:
    TAssistente& a_;
};

class TPaginaPlanilha : public QWizardPage
{
public:
    TPaginaPlanilha(TAssistente& a, QWidget* parent) : QWizardPage(parent), a_(a)
    {
        setTitle(QStringLiteral("Planilha"));
        auto* v = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        a.Planilha = new QComboBox(this);
        a.Planilha->setObjectName(QStringLiteral("cbPlanilha"));
        a.Ignorar = new QSpinBox(this);
        a.Ignorar->setObjectName(QStringLiteral("seIgnorar"));
        // Zero means the sheet has no caption row, which also turns off captions on the field
        // page.
        a.Ignorar->setRange(0, 1000);
        a.Ignorar->setValue(1);
        form->addRow(QStringLiteral("Planilha:"), a.Planilha);
        form->addRow(QStringLiteral("Linhas de título a ignorar:"), a.Ignorar);
        v->addLayout(form);
        a.Previa = new QTableWidget(this);
        a.Previa->setObjectName(QStringLiteral("tbPrevia"));
        a.Previa->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->addWidget(a.Previa, 1);
        connect(a.Planilha, &QComboBox::currentIndexChanged, this, [this] { MostraErros([this] { Carrega(); }); });
    }
    void initializePage() override { MostraErros([this] { Carrega(); }); }
    // A sheet that could not be read (too big, broken) is not taken to the fields.
    bool validatePage() override
    {
        // The indexes match only after a successful load of the chosen sheet. Otherwise the load
        // is tried again, and its error is shown and holds the user here.
        return a_.Carregada >= 0 && a_.Carregada == a_.Planilha->currentIndex() ? true
                                                                               : MostraErros([this] { Carrega(); });
    }

    // Loads the chosen sheet into the reader and fills the preview. It throws on an unreadable
    // sheet, so its callers wrap it in MostraErros.
    void Carrega()
    {
        if (!a_.Leitor || a_.Planilha->currentIndex() < 0)
            return;
        // Cleared first and set only after Open returns, so a sheet that throws leaves -1 and an
        // empty preview instead of the previous sheet's rows.
        a_.Carregada = -1;
        a_.Previa->clear();
        a_.Previa->setRowCount(0);
        a_.Previa->setColumnCount(0);
        a_.Leitor->Open(a_.Planilha->currentIndex());
        a_.Carregada = a_.Planilha->currentIndex();
        // A sheet of 5000 rows previews 20, one of 7 rows previews 7. Only the preview is cut; the
        // field page reads every row.
        const int linhas = std::min(a_.Leitor->RowCount(), LinhasPrevia);
        const int colunas = a_.Leitor->ColumnCount();
        a_.Previa->setRowCount(linhas);
        a_.Previa->setColumnCount(colunas);
        QStringList letras;
        for (int c = 0; c < colunas; ++c)
            letras << SheetColumnName(c);
        a_.Previa->setHorizontalHeaderLabels(letras);
        // A row yields its own cells, each carrying its column index, so positions it does not
        // yield stay without an item.
        for (int r = 0; r < linhas; ++r)
            for (const TSheetCell& c : a_.Leitor->Row(r))
                a_.Previa->setItem(r, c.Column, new QTableWidgetItem(c.Value.AsString()));
    }

private:
    TAssistente& a_;
};

class TPaginaCampos : public QWizardPage
{
public:
    TPaginaCampos(TAssistente& a, QWidget* parent) : QWizardPage(parent), a_(a)
    {
        setTitle(QStringLiteral("Campos"));
        setSubTitle(QStringLiteral("A coluna da planilha de cada campo; campos sem coluna não são importados."));
        auto* v = new QVBoxLayout(this);
        a.Campos = new QTableWidget(this);
        a.Campos->setObjectName(QStringLiteral("tbCampos"));
        a.Campos->setColumnCount(2);
        a.Campos->setHorizontalHeaderLabels({QStringLiteral("Campo"), QStringLiteral("Coluna")});
        a.Campos->horizontalHeader()->setStretchLastSection(true);
        v->addWidget(a.Campos);
    }
    // Runs whenever the page is entered with the next button, so the list is rebuilt for the
    // current sheet and skip count, and choices made earlier on this page are lost.
    void initializePage() override
    {
        // Only the columns that hold something: a sheet with one value in column XFD offers
        // one column, not sixteen thousand.
        QStringList colunas{QString()};
        QStringList titulos;
        a_.Colunas.clear();
        if (a_.Leitor) {
            std::vector<bool> usada(static_cast<size_t>(a_.Leitor->ColumnCount()));
            for (int r = 0; r < a_.Leitor->RowCount(); ++r)
                for (const TSheetCell& c : a_.Leitor->Row(r))
                    usada[static_cast<size_t>(c.Column)] = true;
            for (int c = 0; c < a_.Leitor->ColumnCount(); ++c) {
                if (!usada[static_cast<size_t>(c)])
                    continue;
                // Captions come from the first row, however many rows are skipped. With none
                // skipped that row is data, so columns show only their letters.
                const QString titulo = a_.Ignorar->value() > 0 ? a_.Leitor->Cell(0, c).AsString().trimmed() : QString();
                // Colunas and titulos stay parallel, and the combo texts run one ahead because of
                // the empty choice. With only A and D filled, Colunas is {0, 3} and combo index 2
                // means Colunas[1], column D.
                a_.Colunas.push_back(c);
                titulos << titulo;
                colunas << (titulo.isEmpty() ? SheetColumnName(c) : SheetColumnName(c) + QStringLiteral(" - ") + titulo);
            }
        }
        a_.Campos->setRowCount(0);
        // Without a dataset the table stays empty, which Execute later reports as no field to
        // import.
        if (!a_.DataSet)
            return;
        for (int i = 0; i < a_.DataSet->FieldCount(); ++i) {
            const TField* f = a_.DataSet->Fields(i);
            const int r = a_.Campos->rowCount();
            a_.Campos->insertRow(r);
            auto* nome = new QTableWidgetItem(f->FieldName());
            // Execute reads the field name back from this cell, so editing it would map a field
            // that does not exist.
            nome->setFlags(nome->flags() & ~Qt::ItemIsEditable);
            a_.Campos->setItem(r, 0, nome);
            // Index 0, the empty choice, leaves the field out. When several captions equal the
            // field's name, the last one is selected, since the search below does not stop at a
            // match.
            auto* combo = new QComboBox(a_.Campos);
            combo->addItems(colunas);
            // A caption equal to the field's name is its column.
            for (int c = 0; c < titulos.size(); ++c)
                if (titulos.at(c).compare(f->FieldName(), Qt::CaseInsensitive) == 0)
                    combo->setCurrentIndex(c + 1);
            a_.Campos->setCellWidget(r, 1, combo);
        }
    }

private:
    TAssistente& a_;
};

// Escape leaves the wizard open: the way out is "Cancelar", as on every screen.
class TJanelaAssistente : public QWizard
{
public:
    using QWizard::QWizard;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // A dialog treats Escape as a rejection, so the key is consumed before the base class sees
        // it.
        if (e->key() == Qt::Key_Escape) {
            e->accept();
            return;
        }
        QWizard::keyPressEvent(e);
    }
};

} // namespace

TZEQImportWizard::TZEQImportWizard(TComponent* owner, QObject* parent)
    : QObject(parent), TComponent(owner), Mostrar([](QWizard& w) { return w.exec(); })
{
}

bool TZEQImportWizard::Execute()
{
    // Declared before the window so that it is destroyed after the pages, which hold references to
    // it.
    TAssistente a;
    a.DataSet = DataSet;
    a.Limites.MaxCells = MaxCells;
    TJanelaAssistente w(QApplication::activeWindow());
    w.setObjectName(QStringLiteral("ZEQImportWizard"));
    w.setWindowTitle(QStringLiteral("Importação de dados"));
    w.setWizardStyle(QWizard::ClassicStyle);
    w.setButtonText(QWizard::BackButton, QStringLiteral("< Voltar"));
    w.setButtonText(QWizard::NextButton, QStringLiteral("Avançar >"));
    w.setButtonText(QWizard::FinishButton, QStringLiteral("Importar"));
    w.setButtonText(QWizard::CancelButton, QStringLiteral("Cancelar"));
    // The order of adding is the order in which the pages are visited.
    w.addPage(new TPaginaArquivo(a, &w));
    w.addPage(new TPaginaPlanilha(a, &w));
    w.addPage(new TPaginaCampos(a, &w));
    a.Arquivo->setText(FileName);
    // An empty Mostrar counts as a cancelled wizard, and an accepted one still needs an open
    // reader, as when a test finishes it without passing the file page.
    if (!Mostrar || Mostrar(w) != QDialog::Accepted || !a.Leitor)
        return false;
    importacao_.DataSet = DataSet;
    importacao_.MaxCells = MaxCells;
    // The trimmed path that was really opened and previewed, not the current text of the edit.
    importacao_.FileName = a.Aberto;
    // A name would win over the index set next. The component is kept between runs, so its map is
    // emptied below for the same reason.
    importacao_.SheetName.clear();
    importacao_.SheetIndex = std::max(0, a.Planilha->currentIndex());
    importacao_.SkipFirstRows = a.Ignorar->value();
    importacao_.Map.clear();
    for (int r = 0; r < a.Campos->rowCount(); ++r) {
        const auto* combo = qobject_cast<QComboBox*>(a.Campos->cellWidget(r, 1));
        // Turns the choice back into letters: field NOME with column index 3 gives "NOME=D".
        // Letters are used because they name one column even when captions repeat.
        if (combo && combo->currentIndex() > 0)
            importacao_.Map << a.Campos->item(r, 0)->text() + QLatin1Char('=') +
                                   SheetColumnName(a.Colunas.at(static_cast<size_t>(combo->currentIndex() - 1)));
    }
    a.Leitor.reset(); // the import reads the file again: one copy of the sheet at a time
    // An empty map would make the import match fields by caption, so a user who chose nothing must
    // be stopped here.
    if (importacao_.Map.isEmpty()) {
        MsgInfo(QStringLiteral("Nenhum campo a importar."));
        return false;
    }
    // Two outcomes are kept apart: an error that stops the import ends in the return below, while
    // ok is false when only some rows were refused.
    bool ok = false;
    if (!MostraErros([&] { ok = importacao_.Execute(); }))
        return false;
    QString texto = QStringLiteral("%1 registro(s) importado(s).").arg(importacao_.ImportedRecs());
    // At most the first 50 log entries are shown, to keep the message readable.
    if (!ok)
        texto += QStringLiteral("\r\n\r\n") + importacao_.ErrorLog().mid(0, 50).join(QStringLiteral("\r\n"));
    MsgInfo(texto);
    return true;
}
