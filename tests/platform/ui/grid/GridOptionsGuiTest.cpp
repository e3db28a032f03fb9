// The view's set-up options: indicator, cell hints, auto height, column chooser and
// grouping by dropping a header on the group-by box.
#include "tests/platform/ui/grid/GridFixture.h"

#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>

using namespace gridtest;

namespace {

// Drives the view's options and checks their effect on geometry, hints, menus and drawn pixels.
// Positions come from the tree's own rectangles, and most tests take a measurement first and
// compare with it after switching an option, so no pixel height is fixed. Where only the drawing
// can tell, a screenshot is taken and the colours in a region are counted: a single colour means
// nothing is drawn there. Header drags are made of mouse events sent straight to the widget.
struct GridOptions : GridFixture
{
    void SetUp() override { Build(20); }
    TGridColumn* Col(const char* field) { return view->ColumnByFieldName(field); }
    // dataRow counts from 0 and the column is looked up on each call, so the index follows columns
    // that have moved.
    QModelIndex At(int dataRow, const char* field) { return Model()->IndexOfDataRow(dataRow, Col(field)->Index()); }
    // The event is delivered at once, before the call returns. A release reports no button still
    // held, as Qt does for a real one, while the press and the move report the left button down.
    void Mouse(QWidget* target, QEvent::Type type, const QPoint& local)
    {
        QMouseEvent e(type, local, target->mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }
};

TEST_F(GridOptions, TheIndicatorTakesAStripLeftOfTheRows)
{
    const int left = Tree()->viewport()->x();
    view->SetIndicatorVisible(true);
    EXPECT_TRUE(view->IndicatorVisible());
    EXPECT_GT(Tree()->viewport()->x(), left);
    // The header stays over its columns.
    EXPECT_EQ(Tree()->header()->x(), Tree()->viewport()->x());
    // The record with ID 3 is data row 2, the one whose strip is expected to carry the mark.
    ds.Locate("ID", Variant(3));
    ds.Edit();
    // The strip marks the edited record's row, and no other.
    const QImage shot = Save(QStringLiteral("grid-indicator"));
    // visualRect is in viewport coordinates, so the viewport's offset is added to reach those of
    // the tree. The strip is 13 pixels wide and starts 14 to the left, stopping one pixel short of
    // the viewport.
    auto strip = [&](int dataRow) {
        const QRect row = Tree()->visualRect(At(dataRow, "ID"));
        const QWidget* vp = Tree()->viewport();
        return testsupport::RegiaoNaTela(shot, *view, *Tree(), QRect(vp->x() - 14, vp->y() + row.top(), 13, row.height()));
    };
    // More than one colour means a mark over the background; the rows that are not edited show the
    // background alone.
    EXPECT_GT(testsupport::CoresNaRegiao(shot, strip(2), 0), 1);
    EXPECT_EQ(testsupport::CoresNaRegiao(shot, strip(0), 0), 1);
    EXPECT_EQ(testsupport::CoresNaRegiao(shot, strip(5), 0), 1);
    ds.Cancel();
    view->SetIndicatorVisible(false);
    EXPECT_FALSE(view->IndicatorVisible());
    EXPECT_EQ(Tree()->viewport()->x(), left);
}

TEST_F(GridOptions, ACutCellsHintIsItsWholeText)
{
    Col("NOME")->SetWidth(30);
    Col("GRUPO")->SetWidth(200);
    const QModelIndex cut = At(0, "NOME");
    EXPECT_EQ(view->CellHint(cut), QStringLiteral("Cliente 1"));
    EXPECT_EQ(view->CellHint(At(0, "GRUPO")), QString()) << "a cell showing all of its text needs no hint";
}

TEST_F(GridOptions, AutoHeightGrowsARowToItsTextUpToTheLineCount)
{
    Col("NOME")->SetWidth(90);
    ds.Edit();
    ds.FieldByName("NOME")->SetAsString("um dois tres quatro cinco seis sete oito nove dez onze doze treze");
    ds.Post();
    // Row 1 keeps its short text, so its height before auto height is turned on is the one-line
    // measure for the rest of the test.
    const int single = Tree()->visualRect(At(1, "NOME")).height();
    view->SetCellTextMaxLineCount(2);
    view->SetCellAutoHeight(true);
    const int two = Tree()->visualRect(At(0, "NOME")).height();
    EXPECT_GT(two, single);
    EXPECT_EQ(Tree()->visualRect(At(1, "NOME")).height(), single) << "a short row keeps its height";
    view->SetCellTextMaxLineCount(5);
    view->SetCellAutoHeight(true);
    EXPECT_GT(Tree()->visualRect(At(0, "NOME")).height(), two);
    // A row at its line limit can still cut its text, so the hint must not be dropped just because
    // auto height is on.
    EXPECT_FALSE(view->CellHint(At(0, "NOME")).isEmpty()) << "still cut after five lines";
    view->SetCellAutoHeight(false);
    EXPECT_EQ(Tree()->visualRect(At(0, "NOME")).height(), single);
}

TEST_F(GridOptions, TheColumnChooserShowsAndHidesColumns)
{
    // This only keeps ATIVO off the chooser's list; the column is not hidden by it.
    Col("ATIVO")->SetVisibleForCustomization(false);
    QMenu menu;
    view->FillColumnChooser(menu);
    // The chooser is added to the given menu as a single entry, with the columns in its submenu.
    ASSERT_EQ(menu.actions().size(), 1);
    QMenu* chooser = menu.actions().front()->menu();
    ASSERT_NE(chooser, nullptr);
    QStringList captions;
    for (QAction* a : chooser->actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"ID", "NOME", "GRUPO", "VALOR"}));
    // Entry 1 is NOME, the second caption. Triggering it toggles the column, so the same action
    // hides it here and brings it back below.
    chooser->actions().at(1)->trigger();
    EXPECT_FALSE(Col("NOME")->Visible());
    EXPECT_TRUE(Tree()->isColumnHidden(Col("NOME")->Index()));
    chooser->actions().at(1)->trigger();
    EXPECT_TRUE(Col("NOME")->Visible());
}

TEST_F(GridOptions, AHeaderDroppedOnTheGroupByBoxGroupsByItsColumn)
{
    view->SetGroupByBoxVisible(true);
    Model()->DefaultGroupSummaryItems().push_back(TGridSummaryItem{});
    // Pending layout work is delivered now, as the positions read next would otherwise be those
    // from before the box was shown.
    QCoreApplication::sendPostedEvents();
    QHeaderView* h = Tree()->header();
    TGridColumn* grupo = Col("GRUPO");
    // Ten pixels in from the section's left edge keeps the press off the resize grip between
    // sections.
    const QPoint on(h->sectionViewportPosition(grupo->Index()) + 10, h->height() / 2);
    QWidget* box = nullptr;
    // The box is recognised by its place: a visible label that is a direct child of the view and
    // lies wholly above the tree.
    for (QWidget* w : view->findChildren<QWidget*>())
        if (w->parentWidget() == view.get() && w->isVisible() && w->inherits("QLabel")
            && w->geometry().bottom() < Tree()->geometry().top())
            box = w;
    ASSERT_NE(box, nullptr);
    // The header receives the whole drag, so the drop point is given in its coordinates, where a
    // box above the tree has a negative y.
    const QPoint over = h->viewport()->mapFromGlobal(box->mapToGlobal(box->rect().center()));
    Mouse(h->viewport(), QEvent::MouseButtonPress, on);
    Mouse(h->viewport(), QEvent::MouseMove, over);
    Mouse(h->viewport(), QEvent::MouseButtonRelease, over);
    EXPECT_EQ(grupo->GroupIndex(), 0);
    EXPECT_EQ(grupo->SortIndex(), -1) << "the drop is no click";
    // The top level now holds the four group rows instead of the 20 records.
    EXPECT_EQ(Model()->rowCount(), 4);
    // A release over the rows is an ordinary click.
    TGridColumn* nome = Col("NOME");
    const QPoint onNome(h->sectionViewportPosition(nome->Index()) + 10, h->height() / 2);
    Mouse(h->viewport(), QEvent::MouseButtonPress, onNome);
    Mouse(h->viewport(), QEvent::MouseButtonRelease, onNome);
    EXPECT_EQ(nome->GroupIndex(), -1);
    // On screen the box names the dropped column and the rows are the group captions.
    const QImage shot = Save(QStringLiteral("grid-groupbox-drop"));
    // More than one colour means that text is drawn over the background, in the box and in the
    // first group row.
    EXPECT_GT(testsupport::CoresNaRegiao(shot, InShot(shot, *box)), 1);
    EXPECT_GT(testsupport::CoresNaRegiao(shot, InShot(shot, Model()->index(0, 0)), 1), 1);
    EXPECT_TRUE(Tree()->isColumnHidden(grupo->Index()));
}

} // namespace
