// A view's data row height (what layouts keep) draws the rows that high.
#include "tests/platform/ui/grid/GridFixture.h"

using namespace gridtest;

namespace {

struct GridRowHeight : GridFixture
{
    void SetUp() override { Build(8); }
    int Height(int dataRow) { return Tree()->visualRect(Model()->IndexOfDataRow(dataRow, 1)).height(); }
};

TEST_F(GridRowHeight, DataRowsTakeTheHeightBothWithAndWithoutAutoHeight)
{
    const int style = Height(0);
    struct Case { bool autoHeight; int height; int expected; };
    // The cases run in order on one view, so 0 comes after 40 has been in force and must undo it,
    // not just leave the style's height alone.
    const Case cases[] = {
        {false, 40, 40},
        {false, 12, 12},     // lower than the style's: still drawn so
        {true, 40, 40},
        {true, 0, style},    // 0: back to the style's
        {false, 0, style},
    };
    for (const Case& c : cases) {
        view->SetCellAutoHeight(c.autoHeight);
        view->SetDefaultRowHeight(c.height);
        // Delivers the work the setters posted, so the rows are measured after it.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(Height(0), c.expected) << "auto " << c.autoHeight << " height " << c.height;
        EXPECT_EQ(Height(5), c.expected);
    }
}

TEST_F(GridRowHeight, AutoHeightStillGrowsALongTextPastIt)
{
    view->ColumnByFieldName("NOME")->SetWidth(90);
    ds.Edit();
    ds.FieldByName("NOME")->SetAsString("um dois tres quatro cinco seis sete oito nove dez onze doze treze");
    ds.Post();
    view->SetCellTextMaxLineCount(5);
    view->SetCellAutoHeight(true);
    const int grown = Height(0);
    // Half the grown height sits below what the long text needs: with 80 pixels the default is 40,
    // row 0 stays at 80 and row 1 takes 40.
    view->SetDefaultRowHeight(grown / 2);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Height(0), grown) << "the long text keeps its lines";
    EXPECT_EQ(Height(1), grown / 2);
}

TEST_F(GridRowHeight, GroupRowsKeepTheirOwnHeight)
{
    const int style = Height(0);
    view->ColumnByFieldName("GRUPO")->SetGroupIndex(0);
    view->SetDefaultRowHeight(48);
    QCoreApplication::sendPostedEvents();
    const QModelIndex group = Model()->index(0, 0);
    ASSERT_EQ(Model()->RowKind(group), grkGroup);
    // A record in a closed group has no rectangle, so the groups open before the picture and the
    // measures.
    Tree()->expandAll();
    EXPECT_LT(Tree()->visualRect(group).height(), 48);
    EXPECT_LE(Tree()->visualRect(group).height(), style + 4);
    // Drawn so: the group's caption in its own short band, the first record's text in its
    // tall one under it.
    const QImage shot = Save(QStringLiteral("grid-row-height"));
    const QRect band = InShot(shot, group);
    const QRect first = InShot(shot, Model()->index(0, view->ColumnByFieldName("NOME")->Index(), group));
    // More than one colour in a region means something is drawn on its background.
    EXPECT_GT(testsupport::CoresNaRegiao(shot, band, 1), 1);
    EXPECT_GT(testsupport::CoresNaRegiao(shot, first, 1), 1);
    // bottom() is the last pixel inside: a band of 20 from 0 ends at 19 and the record starts at
    // 20.
    EXPECT_GE(first.top(), band.bottom());
    EXPECT_EQ(first.height(), 48);
}

} // namespace
