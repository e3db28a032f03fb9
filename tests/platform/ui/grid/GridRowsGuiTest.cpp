// Sorting, grouping with counts, the find panel and fetching in blocks, over 1,000 records.
#include "tests/platform/ui/grid/GridFixture.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

using namespace gridtest;

namespace {

struct GridRows : GridFixture
{
    void SetUp() override { Build(1000); }
    TGridColumn* Col(const char* field) { return view->ColumnByFieldName(field); }
    // The IDs of the shown records, in display order.
    std::vector<int> ShownIds()
    {
        // Display positions are turned into dataset rows and read by row number, so the current
        // record need not move.
        std::vector<int> ids;
        for (int p = 0; p < Model()->ShownRecordCount(); ++p)
            ids.push_back(ds.RowValue(Model()->ShownDataRow(p), ds.FieldByName("ID")).AsInteger());
        return ids;
    }
    void ClickHeader(TGridColumn* c)
    {
        QHeaderView* h = Tree()->header();
        // The middle of the section keeps the click off the edges, where a drag resizes: a section
        // at 120, 80 wide, in a header 24 high gives (160, 12).
        const QPoint at(h->sectionViewportPosition(c->Index()) + h->sectionSize(c->Index()) / 2, h->height() / 2);
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The header takes a click from a press and a release in the same section; the release
            // reports no button as still held.
            QMouseEvent e(t, at, h->viewport()->mapToGlobal(at), Qt::LeftButton,
                          t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(h->viewport(), &e);
        }
    }
};

TEST_F(GridRows, AHeaderClickSortsAndASecondReverses)
{
    ClickHeader(Col("VALOR"));
    EXPECT_EQ(Col("VALOR")->SortIndex(), 0);
    // VALOR grows with the ID, so the least amount is ID 1's and the greatest ID 1000's.
    EXPECT_EQ(ShownIds().front(), 1);
    ClickHeader(Col("VALOR"));
    EXPECT_EQ(Col("VALOR")->SortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(ShownIds().front(), 1000);
    EXPECT_EQ(Model()->index(0, Col("ID")->Index()).data().toString(), QStringLiteral("1000"));
    EXPECT_EQ(Tree()->header()->sortIndicatorSection(), Col("VALOR")->Index());
    // The dataset's own order is left alone.
    EXPECT_EQ(ds.RowValue(0, ds.FieldByName("ID")).AsInteger(), 1);
}

TEST_F(GridRows, SortingByTwoColumnsAndMovingInTheGridsOrder)
{
    Model()->SortBy(Col("GRUPO"), Qt::AscendingOrder);
    // The true keeps GRUPO as the first key and adds ID as the second, instead of replacing the
    // sort.
    Model()->SortBy(Col("ID"), Qt::DescendingOrder, true);
    const std::vector<int> ids = ShownIds();
    // Leste: IDs 3, 7, ... 999, newest first; then Norte, Oeste, Sul.
    EXPECT_EQ(ids[0], 999);
    // Each group has 250 records: Leste fills positions 0 to 249, ending at 999 - 4 * 249 = 3, and
    // Norte starts with its highest ID, 997.
    EXPECT_EQ(ids[249], 3);
    EXPECT_EQ(ids[250], 997);
    view->Navigator()->Click(nbFirst);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 999);
    view->Navigator()->Click(nbNext);
    // The navigator follows the shown order, so 995 comes after 999; Sul is the last group and its
    // lowest ID, 2, ends the list.
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 995);
    view->Navigator()->Click(nbLast);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
}

TEST_F(GridRows, AnEditedRecordTakesItsSortedPlaceAfterThePost)
{
    Model()->SortBy(Col("NOME"), Qt::AscendingOrder);
    ds.Locate("ID", Variant(500));
    ds.Edit();
    ds.FieldByName("NOME")->SetAsString("AAA primeiro");
    ds.Post();
    EXPECT_EQ(ShownIds().front(), 500);
    // The row moves to the top on the post, and the current cell must go with the record, not stay
    // at the old place.
    EXPECT_EQ(Model()->DataRow(Tree()->currentIndex()), ds.ActiveRow());
}

TEST_F(GridRows, GroupingShowsOneRowPerValueWithItsCount)
{
    view->SetGroupByBoxVisible(true);
    Model()->DefaultGroupSummaryItems().push_back(TGridSummaryItem{});
    Col("GRUPO")->SetGroupIndex(0);
    ASSERT_EQ(Model()->rowCount(), 4);
    const QModelIndex first = Model()->index(0, 0);
    EXPECT_EQ(Model()->RowKind(first), grkGroup);
    EXPECT_EQ(first.data().toString(), QStringLiteral("GRUPO: Leste (Quantidade=250)"));
    EXPECT_EQ(Model()->rowCount(first), 250);
    EXPECT_EQ(Model()->GroupRecordCount(first), 250);
    // Inside a group the records keep the dataset's order, so Leste opens with ID 3.
    const QModelIndex child = Model()->index(0, Col("ID")->Index(), first);
    EXPECT_EQ(child.data().toString(), QStringLiteral("3"));
    EXPECT_EQ(child.parent(), first);
    // The grouped column is shown in the group rows, not as a column.
    EXPECT_TRUE(Tree()->isColumnHidden(Col("GRUPO")->Index()));
    // The current record is found inside its group.
    ds.Locate("ID", Variant(8));
    // ID 8 is dataset row 7, and as a multiple of 4 it lies in Oeste.
    EXPECT_EQ(Model()->DataRow(Tree()->currentIndex()), 7);
    EXPECT_EQ(Tree()->currentIndex().parent().data().toString(), QStringLiteral("GRUPO: Oeste (Quantidade=250)"));
    // Each group's caption on screen is drawn.
    const QImage shot = Save(QStringLiteral("grid-grouped"));
    int drawn = 0;
    for (int g = 0; g < Model()->rowCount(); ++g) {
        const QModelIndex group = Model()->index(g, 0);
        // Going to ID 8 may have scrolled the tree, and a caption not wholly in sight can't be
        // looked for in the picture. The count after the loop keeps the test from passing with
        // none checked.
        if (!Tree()->viewport()->rect().contains(Tree()->visualRect(group)))
            continue;
        ++drawn;
        EXPECT_GT(testsupport::CoresNaRegiao(shot, InShot(shot, group), 1), 1) << g;
    }
    EXPECT_GE(drawn, 1);
}

TEST_F(GridRows, NestedGroupsAndCountsFollowTheRecords)
{
    Model()->DefaultGroupSummaryItems().push_back(TGridSummaryItem{});
    Col("GRUPO")->SetGroupIndex(0);
    Col("ATIVO")->SetGroupIndex(1);
    const QModelIndex leste = Model()->index(0, 0);
    ASSERT_EQ(Model()->rowCount(leste), 1); // Leste has odd IDs only
    const QModelIndex oeste = Model()->index(2, 0);
    // ATIVO is true for even IDs and Oeste holds the multiples of 4, so its 250 records make a
    // single group.
    EXPECT_EQ(Model()->index(0, 0, oeste).data().toString(), QStringLiteral("ATIVO: True (Quantidade=250)"));
    ds.Locate("ID", Variant(3));
    // The delete asks for confirmation during the click, so the answer must be queued before it.
    dialogs->QueueAnswer(1);
    view->Navigator()->Click(nbDelete);
    // The index is asked for again, because the delete changes the rows and one held from before
    // may no longer be valid.
    EXPECT_EQ(Model()->index(0, 0).data().toString(), QStringLiteral("GRUPO: Leste (Quantidade=249)"));
    Col("GRUPO")->SetGroupIndex(-1);
    Col("ATIVO")->SetGroupIndex(-1);
    EXPECT_EQ(Model()->rowCount(), 999);
    EXPECT_FALSE(Tree()->isColumnHidden(Col("GRUPO")->Index()));
}

struct FindCase
{
    const char* text;
    // Works out from the ID alone whether a record must be shown, so the expected list doesn't
    // depend on the grid's own filter.
    std::function<bool(int id)> shown;
};

TEST_F(GridRows, TheFindPanelKeepsTheRecordsWhoseTextsHaveEveryTerm)
{
    // Terms part at spaces and must all be found; quotes keep a phrase together and a minus leaves
    // out its matches. "cliente 99" keeps 99 and 990 to 999; leste with "cliente 10" keeps 103 and
    // 107; 1,50 also finds ID 21, whose amount is R$ 31,50.
    const FindCase cases[] = {
        {"\"cliente 99\"", [](int id) { return QString::number(id).startsWith(QStringLiteral("99")); }},
        {"leste \"cliente 10\"", [](int id) { return id % 4 == 3 && QString::number(id).startsWith(QStringLiteral("10")); }},
        {"\"cliente 1\" -norte", [](int id) { return QString::number(id).startsWith(u'1') && id % 4 != 1; }},
        {"1.5", [](int id) { return id == 1000; }}, // "R$ 1.500,00"
        {"1,50", [](int id) { return QStringLiteral("R$ %1").arg(id * 1.5, 0, 'f', 2).replace(u'.', u',').contains(QStringLiteral("1,50")); }},
        {"", [](int) { return true; }},
    };
    view->SetFindPanelMode(fpManual);
    EXPECT_FALSE(view->FindPanelVisible());
    Key(Tree(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(view->FindPanelVisible());
    EXPECT_EQ(view->FindPanelEdit()->placeholderText(), QStringLiteral("Digite um texto para filtrar..."));
    for (const FindCase& c : cases) {
        view->FindPanelEdit()->setText(QString::fromUtf8(c.text));
        std::vector<int> want;
        // No sort is in force, so the IDs are expected in rising order and the comparison checks
        // order as well as content.
        for (int id = 1; id <= 1000; ++id)
            if (c.shown(id))
                want.push_back(id);
        EXPECT_EQ(ShownIds(), want) << c.text;
        EXPECT_EQ(Model()->rowCount(), static_cast<int>(want.size())) << c.text;
    }
    Key(view->FindPanelEdit(), Qt::Key_Escape);
    EXPECT_EQ(view->FindPanelEdit()->text(), QString());
    Key(view->FindPanelEdit(), Qt::Key_Escape);
    EXPECT_FALSE(view->FindPanelVisible());
}

TEST_F(GridRows, FindIgnoresAccentsAndCombinesWithSorting)
{
    ds.Locate("ID", Variant(12));
    ds.Edit();
    ds.FieldByName("NOME")->SetAsString(QStringLiteral("José Conceição"));
    ds.Post();
    view->SetFindPanelMode(fpAlways);
    view->FindPanelEdit()->setText(QStringLiteral("conceicao"));
    EXPECT_EQ(ShownIds(), std::vector<int>{12});
    view->FindPanelEdit()->setText(QStringLiteral("\"cliente 5\""));
    Model()->SortBy(Col("ID"), Qt::DescendingOrder);
    // The phrase finds 5, 50 to 59 and 500 to 599, so the descending order runs from 599 to 5.
    EXPECT_EQ(ShownIds().front(), 599);
    EXPECT_EQ(ShownIds().back(), 5);
    // The panel shows the text sought; at the top, the first row drawn is 599's.
    Tree()->scrollToTop();
    const QImage shot = Save(QStringLiteral("grid-find"));
    EXPECT_GT(testsupport::CoresNaRegiao(shot, InShot(shot, *view->FindPanelEdit())), 1);
    // The point gives whichever column lies there, so the cell is exchanged for the one under ID
    // in the same row.
    const QModelIndex top = Tree()->indexAt(QPoint(2, 2)).siblingAtColumn(Col("ID")->Index());
    ASSERT_TRUE(top.isValid());
    EXPECT_EQ(top.data().toString(), QStringLiteral("599"));
    EXPECT_GT(testsupport::CoresNaRegiao(shot, InShot(shot, top), 1), 1);
}

TEST_F(GridRows, BlocksAreFetchedAsTheViewScrollsAndWhenARecordIsSought)
{
    Model()->SetFetchBlockSize(100);
    // The view may ask for a block more while it lays itself out.
    const int first = Model()->rowCount();
    EXPECT_TRUE(first == 100 || first == 200) << first;
    EXPECT_TRUE(Model()->canFetchMore(QModelIndex()));
    Tree()->scrollToBottom();
    EXPECT_TRUE(testsupport::ProcessEventsUntil([&] { return Model()->rowCount() > first; }, 5000));
    // Blocks come whole, so the count stays a multiple of 100, and one scroll must not bring in
    // all the rest.
    EXPECT_EQ(Model()->rowCount() % 100, 0);
    EXPECT_LT(Model()->rowCount(), 1000);
    // Going to a record fetches the blocks up to it.
    view->Navigator()->Click(nbLast);
    EXPECT_EQ(Model()->rowCount(), 1000);
    EXPECT_FALSE(Model()->canFetchMore(QModelIndex()));
    EXPECT_EQ(Model()->DataRow(Tree()->currentIndex()), 999);
    EXPECT_EQ(view->Navigator()->InfoText(), QStringLiteral("Registro 1000 de 1000"));
}

} // namespace
