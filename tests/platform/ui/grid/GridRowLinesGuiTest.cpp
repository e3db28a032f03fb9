// Rows a user can read: one line per row, long texts cut and shown whole in their hint,
// every row as high as the others (validation icons included), editors inside their cell.
#include "tests/platform/ui/grid/GridFixture.h"

#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QTest>
#include <QToolTip>
#include <set>

using namespace gridtest;

namespace {

// The text is both wider than the column and two lines long, so it tries the cut in width and the
// line break at once.
const QString kLong = QStringLiteral("MARIA APARECIDA DOS SANTOS OLIVEIRA DE ALBUQUERQUE E SILVA\nFILIAL CENTRO");

// Runs of rows of pixels holding ink (dark pixels) inside a box of a picture: the lines of
// text drawn there.
int TextLinesIn(const QImage& picture, const QRect& box)
{
    // A line starts where a row of pixels with ink follows one without: blank, ink, ink, blank,
    // ink counts 2. The gap under the dot of an i does not split a line as long as a taller letter
    // beside it has ink there.
    int lines = 0;
    bool inLine = false;
    for (int y = box.top(); y <= box.bottom() && y < picture.height(); ++y) {
        bool ink = false;
        for (int x = box.left(); x <= box.right() && x < picture.width() && !ink; ++x)
            ink = qGray(picture.pixel(x, y)) < 110;
        lines += ink && !inLine;
        inLine = ink;
    }
    return lines;
}

struct GridRowLines : GridFixture
{
    TGridColumn* nome = nullptr;
    TGridColumn* valor = nullptr;
    void SetUp() override
    {
        Build(8);
        nome = view->ColumnByFieldName("NOME");
        valor = view->ColumnByFieldName("VALOR");
        nome->SetWidth(120);
        // Rows count from 0 and record numbers from 1. Row 0 keeps its short name: it is the
        // current row after First, and the picture test leaves it out.
        for (int row : {1, 4, 6}) {
            ds.SetRecNo(row + 1);
            ds.Edit();
            ds.FieldByName("NOME")->SetAsString(kLong);
            ds.Post();
        }
        ds.First();
        // Rows 3 and 5 (values 6 and 9) carry an icon.
        valor->OnValidateDrawValue = [](TGridColumn*, int, const Variant& v, TGridValidateInfo& info) {
            // Amounts are 1.5 times the ID: 6 is ID 4 in row 3 and 9 is ID 6 in row 5. Both are
            // exact in a double, so == holds.
            if (v.AsDouble() == 6 || v.AsDouble() == 9) {
                info.ErrorType = gveError;
                info.ErrorText = QStringLiteral("Valor acima do limite");
            }
        };
        valor->SetShowErrorIcon(true);
        view->SetCellHints(true);
        QCoreApplication::sendPostedEvents();
    }
    QModelIndex At(int dataRow, const TGridColumn* c) const { return Model()->IndexOfDataRow(dataRow, c->Index()); }
    // The heights the rows are drawn with, every data row.
    std::set<int> RowHeights() const
    {
        // Equal heights fall together in the set, so a size of 1 means the rows are alike.
        std::set<int> heights;
        for (int r = 0; r < ds.RecordCount(); ++r)
            heights.insert(Tree()->visualRect(At(r, nome)).height());
        return heights;
    }
    int LineHeight() const { return QFontMetrics(Tree()->font()).lineSpacing(); }
};

TEST_F(GridRowLines, EveryRowIsOneLineWhateverItsCellsHold)
{
    ASSERT_FALSE(At(3, valor).data(Qt::DecorationRole).value<QIcon>().isNull()) << "the icon is there";
    const std::set<int> heights = RowHeights();
    ASSERT_EQ(heights.size(), 1u) << "long texts and icons leave the rows alike";
    EXPECT_LT(*heights.begin(), 2 * LineHeight()) << "one line of text";
    // With uniform heights the tree measures one row and uses its height for the others, so a long
    // text further down can't raise its own row.
    EXPECT_TRUE(Tree()->uniformRowHeights());
    EXPECT_FALSE(Tree()->wordWrap());
    EXPECT_EQ(Tree()->textElideMode(), Qt::ElideRight);

    // The picture shows one line of text in each name cell, the long ones included (the
    // current row, white on the selection, aside).
    const QImage shot = Save(QStringLiteral("grid-row-lines"));
    ASSERT_FALSE(shot.isNull());
    for (int r = 1; r < ds.RecordCount(); ++r)
        EXPECT_EQ(TextLinesIn(shot, InShot(shot, At(r, nome))), 1) << "row " << r;
}

TEST_F(GridRowLines, ACutTextIsWholeInItsHint)
{
    const QModelIndex cut = At(1, nome);
    // The same call gives the whole text for a cut cell, nothing for one that fits, and the
    // validation message for a cell with an error.
    EXPECT_EQ(view->CellHint(cut), kLong);
    EXPECT_EQ(view->CellHint(At(0, nome)), QString()) << "a short name is not cut";
    EXPECT_EQ(view->CellHint(At(3, valor)), QStringLiteral("Valor acima do limite"));

    // The event goes to the viewport, where the tree takes its tooltips, with the point in
    // viewport coordinates and again in screen ones.
    QHelpEvent help(QEvent::ToolTip, Tree()->visualRect(cut).center(),
                    Tree()->viewport()->mapToGlobal(Tree()->visualRect(cut).center()));
    QApplication::sendEvent(Tree()->viewport(), &help);
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000));
    EXPECT_EQ(QToolTip::text(), kLong);
    QToolTip::hideText();
}

TEST_F(GridRowLines, RowsGrowOnlyWhenAColumnOrTheLayoutAsks)
{
    const int single = *RowHeights().begin();
    // A memo column's own line count makes every row that many lines high.
    nome->SetKind(gkMemo);
    nome->Properties().MaxLineCount = 3;
    Model()->ColumnChanged(nome);
    QCoreApplication::sendPostedEvents();
    std::set<int> heights = RowHeights();
    ASSERT_EQ(heights.size(), 1u);
    // Three lines add two line spacings to the single row, since the margins count once: with 15
    // per line, a row of 19 becomes 49.
    EXPECT_EQ(*heights.begin(), single + 2 * LineHeight());
    // Hidden, it asks for nothing.
    nome->SetVisible(false);
    QCoreApplication::sendPostedEvents();
    // Measured on the other column, because a hidden column's cells have no rectangle.
    EXPECT_EQ(Tree()->visualRect(At(2, valor)).height(), single);
    nome->SetVisible(true);
    nome->Properties().MaxLineCount = 0;
    Model()->ColumnChanged(nome);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(*RowHeights().begin(), single) << "a memo column without a line count is one line";
    // A layout's row height.
    view->SetDefaultRowHeight(single + 10);
    QCoreApplication::sendPostedEvents();
    heights = RowHeights();
    ASSERT_EQ(heights.size(), 1u);
    EXPECT_EQ(*heights.begin(), single + 10);
}

TEST_F(GridRowLines, CellEditorsFitTheirCellTheNewItemRowsToo)
{
    Model()->SetNewItemRowVisible(true);
    QCoreApplication::sendPostedEvents();
    const QModelIndex newItem = Model()->NewItemRowIndex(nome->Index());
    ASSERT_TRUE(newItem.isValid());
    const int row = Tree()->visualRect(At(0, nome)).height();
    EXPECT_EQ(Tree()->visualRect(newItem).height(), row);

    struct Case { const char* what; QModelIndex index; TGridColumnKind kind; };
    const Case cases[] = {
        {"new-item row", newItem, gkText},
        {"text", At(2, nome), gkText},
        {"memo", At(2, nome), gkMemo},
        {"number", At(2, valor), gkCalc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TGridColumn* column = Model()->Columns(c.index.column());
        column->SetKind(c.kind);
        Model()->ColumnChanged(column);
        Tree()->setFocus();
        // ShowEditor opens on the current cell and the column's kind decides the editor, so both
        // are set before it.
        Tree()->setCurrentIndex(c.index);
        ASSERT_TRUE(view->ShowEditor());
        QWidget* editor = view->ActiveEditor();
        ASSERT_NE(editor, nullptr);
        const QRect cell = Tree()->visualRect(Tree()->currentIndex());
        EXPECT_EQ(editor->geometry().height(), cell.height());
        EXPECT_TRUE(cell.contains(editor->geometry())) << "the rows around stay in sight";
        // closeEditor is the delegate's signal: raising it by name makes the tree take the editor
        // away as if editing had ended, and NoHint keeps it from moving to another cell.
        QMetaObject::invokeMethod(Tree()->itemDelegate(), "closeEditor", Q_ARG(QWidget*, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
        // Opening the editor may have put the dataset in an edit state; Cancel drops it so that
        // nothing carries over to the next case.
        if (IsEditState(ds.State()))
            ds.Cancel();
        column->SetKind(gkText);
        Model()->ColumnChanged(column);
    }
}

} // namespace
