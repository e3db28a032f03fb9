// The classic grid's search dialog: columns and editors taken from the classic grid, the
// row the classic grid is left on, and the refusal while its record is being edited.
#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/controls/classic/TBComboBox.h"
#include "Framework/controls/classic/TBGrid.h"
#include "Framework/controls/grid/UTBGridPesquisa.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/grid/GridColumn.h"
#include "tests/support/Telas.h"
#include "tests/Framework/data/DataTestSupport.h"
#include "tests/support/EventLoop.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// A screen with a classic grid over four clients and two value-list combos, one with
// "text<TAB>value" items and one without tabs.
class PesquisaDeGrade : public ::testing::Test
{
protected:
    // Fills the dataset and leaves it on its first record before the grid is attached. The two
    // combos get object names because the control type entries of the tests refer to them by name,
    // as in "TIPO;CustomEdit;CBTipo".
    void SetUp() override
    {
        ds.FieldDefs().Add("CODIGO", ftInteger);
        ds.FieldDefs().Add("NOME", ftString, 40);
        ds.FieldDefs().Add("TIPO", ftString, 1);
        ds.FieldDefs().Add("ATIVO", ftString, 1);
        ds.FieldDefs().Add("CADASTRO", ftDate);
        ds.CreateDataSet();
        const char* nomes[] = {"ANA", "BRUNO", "CARLA MARIA DE SOUZA E SILVA", "DAVI"};
        // CODIGO runs from 1 to 4. An even i gives F and S, an odd one J and N, so the first two
        // rows already hold both states of the check box, which the column test reads at data rows
        // 0 and 1. CADASTRO stays null.
        for (int i = 0; i < 4; ++i)
            ds.AppendRecord({Variant(i + 1), Variant(QString::fromUtf8(nomes[i])), Variant(i % 2 ? "J" : "F"),
                             Variant(i % 2 ? "N" : "S"), Variant::Null()});
        ds.First();
        fonte.SetDataSet(&ds);

        grade = new TTBGrid(&tela);
        grade->SetDataSource(&fonte);
        grade->CreateColumn(QStringLiteral("NOME"));
        tipos = new TTBComboBox(&tela);
        tipos->setObjectName(QStringLiteral("CBTipo"));
        tipos->SetMapList({QStringLiteral("Física\tF"), QStringLiteral("Jurídica\tJ")});
        semTab = new TTBComboBox(&tela);
        semTab->setObjectName(QStringLiteral("CBSemTab"));
        semTab->SetMapList({QStringLiteral("F"), QStringLiteral("J")});
    }

    // Runs the search with a runner that shows the dialog, lets its posted messages run,
    // then does what the test wants; the result is the dialog's.
    bool Pesquisa(const std::function<void(TFMTBGridPesquisa&)>& Acao)
    {
        // The runner stays stored in the grid after the call but holds Acao by reference, so each
        // search in a test has to come through Pesquisa, which sets a new one. The cast relies on
        // the grid handing over its own search form as the QDialog.
        grade->ExecucaoPesquisaGrid = [&](QDialog& d) {
            auto& form = static_cast<TFMTBGridPesquisa&>(d);
            d.show();
            // Waits up to five seconds for the grid to unlock, so that Acao sees a loaded view. It
            // is an EXPECT because the lambda returns an int, and an ASSERT compiles only in a
            // function returning void.
            EXPECT_TRUE(ProcessEventsUntil([&] { return !form.QORcxGrid1->IsLocked(); }, 5000));
            ++aberturas;
            Acao(form);
            // The dialog is shown without exec(), so its result is whatever the button click or
            // reject() in Acao left there.
            return d.result();
        };
        return grade->PesquisaGrid();
    }

    TDialogosGravados dialogos;
    TClientDataSet ds;
    TDataSource fonte;
    // Members are destroyed in reverse order, so the screen goes before the source and dataset
    // that its grid points to.
    QWidget tela;
    TTBGrid* grade = nullptr;
    TTBComboBox* tipos = nullptr;
    TTBComboBox* semTab = nullptr;
    int aberturas = 0;
};

// One expected column, in the order the view must have. For gkCheck the test reads itens[0] and
// itens[1] without looking at the size, so such an entry needs both.
struct TColunaEsperada
{
    const char* campo;
    const char* caption;
    TGridColumnKind kind;
    std::vector<const char*> itens; // gkLookupCombo: "text=value"; gkCheck: checked, unchecked
};

// The six Selected entries give five columns, in their order, because the one made of blanks is
// dropped. The SEM_COLUNA control entry names a field that is not selected and adds no column.
TEST_F(PesquisaDeGrade, ColumnsAndEditorsComeFromTheClassicGrid)
{
    // The parts are divided by tabs: field, width, title. Blanks around the field and title are
    // trimmed, and a title left out falls back to the field name, as with CADASTRO.
    grade->SetSelected({QStringLiteral("CODIGO\t8\tCódigo"), QStringLiteral("  NOME\t40\t  Nome~do~Cliente"),
                        QStringLiteral("TIPO\t\t1\tTipo"), QStringLiteral("ATIVO\t1\tAtivo"),
                        QStringLiteral("CADASTRO"), QStringLiteral("   ")});
    // Each entry is field;kind;arguments. Entries that cannot be honoured sit beside valid ones,
    // to show that they leave their column with the editor of its field type and do not disturb
    // the rest.
    grade->SetControlType({QStringLiteral("TIPO;CustomEdit;CBTipo"), QStringLiteral("ATIVO;CheckBox;S;N"),
                           QStringLiteral("CODIGO;CustomEdit;CBSemTab"), QStringLiteral("NOME;CustomEdit;Inexistente"),
                           QStringLiteral("CADASTRO;Desconhecido;x"), QStringLiteral("SEM_COLUNA;CheckBox;S;N"),
                           QStringLiteral("")});
    const std::vector<TColunaEsperada> esperadas = {
        {"CODIGO", "Código", gkText, {}},           // combo without tabs: the type's editor
        {"NOME", "Nome do Cliente", gkText, {}},    // every "~" a blank; a missing component
        {"TIPO", "Tipo", gkLookupCombo, {"Física=F", "Jurídica=J"}}, // the empty part is skipped
        {"ATIVO", "Ativo", gkCheck, {"S", "N"}},
        {"CADASTRO", "CADASTRO", gkDate, {}},       // no title; an unknown kind
    };
    Pesquisa([&](TFMTBGridPesquisa& form) {
        TGridView* v = form.View();
        // A failed ASSERT leaves only this lambda, not the test. The count has to match before the
        // loop indexes the columns.
        ASSERT_EQ(v->ColumnCount(), static_cast<int>(esperadas.size()));
        for (size_t i = 0; i < esperadas.size(); ++i) {
            const TColunaEsperada& e = esperadas[i];
            SCOPED_TRACE(e.campo);
            TGridColumn* c = v->Columns(static_cast<int>(i));
            EXPECT_EQ(c->FieldName(), QString::fromUtf8(e.campo));
            EXPECT_EQ(c->Caption(), QString::fromUtf8(e.caption));
            EXPECT_EQ(c->Kind(), e.kind);
            if (e.kind == gkLookupCombo) {
                QStringList itens;
                // Joins each item as text=value, so that a single comparison covers texts, stored
                // values, their number and their order.
                for (const TGridComboItem& item : c->Properties().Items)
                    itens << item.Text + u'=' + item.Value.AsString();
                QStringList esperado;
                for (const char* s : e.itens)
                    esperado << QString::fromUtf8(s);
                EXPECT_EQ(itens, esperado);
            } else if (e.kind == gkCheck) {
                EXPECT_EQ(c->Properties().CheckedValue.AsString(), QString::fromUtf8(e.itens[0]));
                EXPECT_EQ(c->Properties().UncheckedValue.AsString(), QString::fromUtf8(e.itens[1]));
            }
        }
        // The check box shows the stored S and N as its two states.
        TGridColumn* ativo = v->ColumnByFieldName(QStringLiteral("ATIVO"));
        const QModelIndex s = v->Model()->IndexOfDataRow(0, ativo->Index());
        const QModelIndex n = v->Model()->IndexOfDataRow(1, ativo->Index());
        EXPECT_EQ(s.data(Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_EQ(n.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
        // The dialog's grid only navigates.
        EXPECT_FALSE(v->Model()->Editing());
        EXPECT_FALSE(v->Model()->Inserting());
        EXPECT_FALSE(v->Model()->Deleting());
        EXPECT_TRUE(v->Navigator()->ButtonVisible(nbFirst));
        EXPECT_FALSE(v->Navigator()->ButtonVisible(nbInsert));
        SalvaTela(form, QStringLiteral("pesquisa-de-grade"));
        form.Button2->click();
    });
    // The expectations above live inside the runner. Without this count, a search that opened no
    // dialog would pass unnoticed.
    EXPECT_EQ(aberturas, 1);
}

TEST_F(PesquisaDeGrade, SizedFromTheScreenAndColumnsFitTheirText)
{
    // Both given widths are 5, too small for the text. The title "N" leaves only the 28-character
    // name to widen the first column, and the one-digit codes leave only the caption to widen the
    // second.
    grade->SetSelected({QStringLiteral("NOME\t5\tN"), QStringLiteral("CODIGO\t5\tCódigo do cliente no cadastro")});
    Pesquisa([&](TFMTBGridPesquisa& form) {
        const QRect area = form.screen()->geometry();
        // On a 1920 by 1080 screen this asks for a dialog of 1840 by 930.
        EXPECT_EQ(form.width(), area.width() - 80);
        EXPECT_EQ(form.height(), area.height() - 150);
        const QFontMetrics fm(form.View()->TreeView()->font());
        EXPECT_GT(form.View()->Columns(0)->Width(), fm.horizontalAdvance(QStringLiteral("CARLA MARIA DE SOUZA E SILVA")));
        // The header may use another font than the cells, so the caption is measured with the
        // header's own.
        const QFontMetrics cab(form.View()->TreeView()->header()->font());
        EXPECT_GT(form.View()->Columns(1)->Width(), cab.horizontalAdvance(QStringLiteral("Código do cliente no cadastro")));
        form.Button2->click();
    });
}

// What the user does in the dialog, and the row the classic grid is left on (1-based).
struct TCasoSaida
{
    const char* nome;
    // Takes the dataset as well, because one case deletes a record behind the dialog's back.
    std::function<void(TFMTBGridPesquisa&, TClientDataSet&)> Acao;
    bool resultado;
    int linhaFinal;
};

// Each case starts on row 2, moves in the dialog and ends it in its own way. The dialog shares the
// classic grid's data source, so moving in it moves the dataset too, and a refused search has to
// put the row back.
TEST_F(PesquisaDeGrade, TheClassicGridIsLeftOnTheChosenRowOnlyAfterOk)
{
    grade->SetSelected({QStringLiteral("NOME\t40\tNome")});
    const std::vector<TCasoSaida> casos = {
        {"OK keeps the row moved to",
         [](TFMTBGridPesquisa& f, TClientDataSet&) {
             f.View()->GoLast();
             f.Button1->click();
         },
         true, 4},
        {"Cancelar returns to the row before",
         [](TFMTBGridPesquisa& f, TClientDataSet&) {
             f.View()->GoLast();
             f.Button2->click();
         },
         false, 2},
        {"closing returns to the row before",
         [](TFMTBGridPesquisa& f, TClientDataSet&) {
             f.View()->GoFirst();
             f.reject();
         },
         false, 2},
        {"a row gone meanwhile gives the first one",
         [](TFMTBGridPesquisa& f, TClientDataSet& d) {
             // Deletes the row the search started from, so there is nothing to go back to and the
             // first row is expected. This case has to stay last: the dataset is shared, and the
             // first case needs four rows to end on row 4.
             d.SetRecNo(2);
             d.Delete();
             f.View()->GoLast();
             f.Button2->click();
         },
         false, 1},
    };
    for (const TCasoSaida& c : casos) {
        SCOPED_TRACE(c.nome);
        ds.SetRecNo(2);
        const bool ok = Pesquisa([&](TFMTBGridPesquisa& f) {
            EXPECT_EQ(f.View()->DataSource(), &fonte);
            c.Acao(f, ds);
            // The dialog is already closed here but the row is still the one moved to. It is put
            // back only after the runner returns: Cancelar goes from 4 to 2 between this line and
            // the check of linhaFinal.
            EXPECT_NE(ds.RecNo(), 2);
        });
        EXPECT_EQ(ok, c.resultado);
        EXPECT_EQ(ds.RecNo(), c.linhaFinal);
    }
}

TEST_F(PesquisaDeGrade, RefusedWhileTheRecordIsEditedAndTheSourceKeepsItsAutoEdit)
{
    grade->SetSelected({QStringLiteral("NOME\t40\tNome")});
    fonte.SetAutoEdit(true);
    // Counts the openings and gives up at once without showing the dialog, as only whether it is
    // reached matters here.
    grade->ExecucaoPesquisaGrid = [&](QDialog&) {
        ++aberturas;
        return static_cast<int>(QDialog::Rejected);
    };
    for (bool inserindo : {false, true}) {
        SCOPED_TRACE(inserindo ? "insert" : "edit");
        // Empties the recorder so that each pass expects exactly one message.
        dialogos->Clear();
        inserindo ? ds.Append() : ds.Edit();
        QTest::keyClick(static_cast<QWidget*>(grade->TreeView()), Qt::Key_F, Qt::ControlModifier);
        ASSERT_EQ(dialogos->Messages().size(), 1u);
        EXPECT_EQ(dialogos->Messages()[0].text, QStringLiteral("Não é possivel pesquisar em inserção/edição"));
        EXPECT_EQ(aberturas, 0);
        // Ends the edit or insert. The next pass and the last search both need the dataset back in
        // browse state.
        ds.Cancel();
    }
    // The same key now opens the dialog, which shows that the refusals came from the record's
    // state and not from a shortcut that does nothing.
    QTest::keyClick(static_cast<QWidget*>(grade->TreeView()), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(aberturas, 1);
    EXPECT_TRUE(fonte.AutoEdit());
}

} // namespace
