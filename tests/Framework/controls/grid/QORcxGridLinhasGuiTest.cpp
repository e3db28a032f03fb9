// The framework grid draws one line per row (long names cut, whole in the hint, icons in
// the line) and its number cells take the form they show.
#include "tests/Framework/controls/grid/QORcxGridFixture.h"

#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QtNumeric>
#include <set>

using namespace frameworkgridtest;

namespace {

using GradeLinhas = GradeFirebird;

// Runs of rows of pixels holding ink (dark pixels) inside a box of a picture: the lines of
// text drawn there.
int LinhasDeTexto(const QImage& foto, const QRect& caixa)
{
    // A line of text is counted at the first inked row after a blank one, so ink in rows 3 to 5
    // and 9 to 10 gives 2. Lines whose ink shares or touches a pixel row count as one, and a box
    // without ink gives 0.
    int linhas = 0;
    bool naLinha = false;
    for (int y = caixa.top(); y <= caixa.bottom() && y < foto.height(); ++y) {
        bool tinta = false;
        // One dark pixel settles the row, so the scan stops there. The picture's right and bottom
        // edges bound the loops too, which cuts a box that reaches past them.
        for (int x = caixa.left(); x <= caixa.right() && x < foto.width() && !tinta; ++x)
            tinta = qGray(foto.pixel(x, y)) < 110;
        linhas += tinta && !naLinha;
        naLinha = tinta;
    }
    return linhas;
}

const QString kNomeLongo = QStringLiteral("MARIA APARECIDA DOS SANTOS OLIVEIRA DE ALBUQUERQUE E SILVA");

TEST_F(GradeLinhas, RowsAreOneLineAlikeWithLongNamesAndIcons)
{
    Grade({"CODIGO", "NOME", "LIMITE"}, false, ValidaLimite);
    Coluna("NOME")->SetWidth(140);
    // Record numbers start at 1 and grid rows at 0, so these are records 2 and 4. Row 0 becomes
    // the current one at First() and is left out of the picture check, so the long names go in
    // rows that are checked.
    for (int linha : {1, 3}) {
        tb.SetRecNo(linha + 1);
        tb.Edit();
        tb.FieldByName("NOME")->SetAsString(kNomeLongo);
        tb.Post();
    }
    tb.First();
    Mensagens();
    EXPECT_FALSE(View()->CellAutoHeight());

    // A set keeps equal heights once, so ten rows of the same height leave a single entry.
    std::set<int> alturas;
    int comIcone = 0;
    for (int linha = 0; linha < 10; ++linha) {
        alturas.insert(View()->TreeView()->visualRect(Celula(linha, "NOME")).height());
        comIcone += !Celula(linha, "LIMITE").data(Qt::DecorationRole).value<QIcon>().isNull();
    }
    // Without at least one icon among the rows, the height comparison would say nothing about rows
    // with icons.
    EXPECT_GT(comIcone, 0);
    ASSERT_EQ(alturas.size(), 1u) << "rows with long names or icons are as high as the others";
    const int altura = *alturas.begin();
    EXPECT_LT(altura, 2 * QFontMetrics(View()->TreeView()->font()).lineSpacing()) << "one line";
    EXPECT_EQ(View()->CellHint(Celula(1, "NOME")), kNomeLongo) << "the whole name in the hint";

    // What the picture shows: one line of text in each name cell, the long names included
    // (the current row, white on the selection, aside), the rows one under the other.
    const QImage foto = Grava(QStringLiteral("grade-linhas"));
    QTreeView* arvore = View()->TreeView();
    for (int linha = 1; linha < 10; ++linha) {
        const QRect celula = arvore->visualRect(Celula(linha, "NOME"));
        // visualRect() answers in viewport coordinates while the picture is read in those of the
        // window, so the corner is mapped first. The size is the same in both.
        EXPECT_EQ(LinhasDeTexto(foto, QRect(arvore->viewport()->mapTo(&janela, celula.topLeft()), celula.size())), 1)
            << linha;
    }
    const int topo = arvore->viewport()->mapTo(&janela, arvore->visualRect(Celula(0, "NOME")).topLeft()).y();
    const int decima = arvore->viewport()->mapTo(&janela, arvore->visualRect(Celula(9, "NOME")).bottomLeft()).y();
    // QRect's bottom is the last row of pixels inside it, hence the + 1: with rows 20 high
    // starting at 50, the tenth ends at 249 and 249 - 50 + 1 = 200. A gap or an extra line between
    // rows breaks the equality.
    EXPECT_EQ(decima - topo + 1, 10 * altura);
}

TEST_F(GradeLinhas, TheNumberCellTakesTheFormItShows)
{
    Grade({"CODIGO", "LIMITE", "NOME"}); // Tab stays on the record
    const struct
    {
        // The dot groups thousands and the comma starts the decimals, so 1.000 is a thousand, not
        // one. In 2.50,0 the group after the dot has two digits: each character may be typed, but
        // the whole is refused on leaving the cell.
        const char* digitado;
        double gravado; // NaN: refused
    } casos[] = {
        {"2.500,50", 2500.5},
        {"-3,5", -3.5},
        {"1.000", 1000},
        {"2.50,0", qQNaN()},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.digitado);
        // Messages are counted per case, so those of the case before must go.
        dialogos->Clear();
        const double antes = tb.FieldByName("LIMITE")->AsFloat();
        QWidget* editor = Edita(Celula(0, "LIMITE"));
        ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
        static_cast<QLineEdit*>(editor)->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, QString::fromUtf8(c.digitado) + QStringLiteral("abc"));
        EXPECT_EQ(static_cast<QLineEdit*>(editor)->text(), QString::fromUtf8(c.digitado)) << "letters refused as typed";
        Tecla(editor, Qt::Key_Tab);
        // Both outcomes leave the record in edit: Tab hands the value to the field but does not
        // post it.
        EXPECT_EQ(tb.State(), dsEdit);
        if (qIsNaN(c.gravado)) {
            ASSERT_EQ(dialogos->Messages().size(), 1u);
            EXPECT_TRUE(dialogos->Messages()[0].text.contains(QString::fromUtf8("não é um número")));
            EXPECT_EQ(View()->ActiveEditor(), editor);
            EXPECT_EQ(tb.FieldByName("LIMITE")->AsFloat(), antes);
        } else {
            // The streamed text is evaluated only when the expectation fails, that is, when there
            // is a first message to read.
            EXPECT_TRUE(dialogos->Messages().empty()) << dialogos->Messages()[0].text.toStdString();
            EXPECT_DOUBLE_EQ(tb.FieldByName("LIMITE")->AsFloat(), c.gravado);
        }
        // An editor can still be open here, the refused one for instance. The delegate's
        // closeEditor signal is emitted by name, with NoHint so that no neighbouring cell is
        // opened, and before Cancel() so that no editor outlives the edit.
        if (QWidget* aberto = View()->ActiveEditor())
            QMetaObject::invokeMethod(View()->TreeView()->itemDelegate(), "closeEditor", Q_ARG(QWidget*, aberto),
                                      Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
        // Dropping the edit makes each case start from the stored value.
        tb.Cancel();
    }
}

TEST_F(GradeLinhas, SavingFromTheKeyboardKeepsABadNumberToCorrect)
{
    Grade({"CODIGO", "LIMITE", "NOME"});
    const double antes = tb.FieldByName("LIMITE")->AsFloat();
    QWidget* editor = Edita(Celula(0, "LIMITE"));
    ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
    static_cast<QLineEdit*>(editor)->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, QStringLiteral("2.50,0"));
    Tecla(editor, Qt::Key_S, Qt::ControlModifier); // nothing is posted without the typed value
    EXPECT_EQ(tb.State(), dsEdit);
    EXPECT_EQ(View()->ActiveEditor(), editor);
    EXPECT_EQ(static_cast<QLineEdit*>(editor)->text(), QStringLiteral("2.50,0"));
    EXPECT_EQ(tb.FieldByName("LIMITE")->AsFloat(), antes);
    EXPECT_FALSE(dialogos->Messages().empty());
    // The refused editor is known to be open, so it is closed directly, without asking for the
    // active one.
    QMetaObject::invokeMethod(View()->TreeView()->itemDelegate(), "closeEditor", Q_ARG(QWidget*, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    tb.Cancel();
}

} // namespace
