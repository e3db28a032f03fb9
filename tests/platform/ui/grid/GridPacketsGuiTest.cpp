// A grid over a dataset that reads its answer in packets: scrolling to the end reads the
// next packet, and what orders or sums the rows sees all of them.
#include "tests/platform/ui/grid/PacketGridFixture.h"

#include "platform/ui/grid/GridNavigator.h"

#include <QScrollBar>
#include <QToolButton>
#include <QTest>

using namespace gridtest;

namespace {

struct GridPackets : PacketGridFixture
{
    // The tree asks its model for more rows when the bar reaches its maximum. A bar already
    // standing there reports no change, so the rows read before must have widened the range for a
    // new call to count.
    void ScrollToEnd()
    {
        QScrollBar* bar = Tree()->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
};

} // namespace

TEST_F(GridPackets, ScrollingToTheEndReadsTheNextPacket)
{
    // Laying the rows out the view may ask for one packet beyond the first itself.
    const int first = Model()->rowCount();
    // Each read brings 10 rows, so the start is 10 rows after one read or 20 after two; with 30
    // the loop below would have nothing to scroll for.
    ASSERT_EQ(first, 10 * counting->Fetches);
    ASSERT_LT(first, 30);
    ASSERT_GT(Tree()->verticalScrollBar()->maximum(), 0) << "the rows read must overflow the view";
    EXPECT_TRUE(Model()->canFetchMore(QModelIndex()));

    // From 10 rows this waits for 20 and then 30; from 20 it runs once.
    for (int rows = first + 10; rows <= 30; rows += 10) {
        ScrollToEnd();
        ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return Model()->rowCount() == rows; }, 10000))
            << "rows " << Model()->rowCount() << ", wanted " << rows;
        EXPECT_EQ(counting->Fetches, rows / 10) << "one read per packet";
        EXPECT_EQ(ds.RowCount(), rows);
        EXPECT_EQ(Model()->ShownRecordCount(), rows);
        EXPECT_EQ(Model()->index(rows - 1, Col("NOME")->Index()).data().toString(), QStringLiteral("Produto %1").arg(rows));
        EXPECT_EQ(counting->Live, 1);
    }
    // The third packet was whole: the next scroll finds the end and the statement ends.
    ScrollToEnd();
    ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return counting->Live == 0; }, 10000));
    // Three packets of 10 make the 30 rows, and a full packet doesn't tell whether more follow;
    // the fourth read finds none and adds no row.
    EXPECT_EQ(counting->Fetches, 4);
    EXPECT_EQ(Model()->rowCount(), 30);
    EXPECT_FALSE(Model()->canFetchMore(QModelIndex()));
    EXPECT_TRUE(dialogs->Messages().empty());
}

TEST_F(GridPackets, TheNavigatorsNextAndLastGoPastTheRowsRead)
{
    const int first = Model()->rowCount();
    ASSERT_LT(first, 30);
    // Record numbers start at 1, so this is the last record read and GoNext must read a packet to
    // move. From 10 rows it lands on CODIGO 11 with 20 rows read, at row 10 of the tree, which
    // counts from 0.
    ds.SetRecNo(first);
    view->GoNext();
    EXPECT_EQ(ds.FieldByName("CODIGO")->AsInteger(), first + 1);
    EXPECT_EQ(Model()->rowCount(), first + 10);
    EXPECT_EQ(Tree()->currentIndex().row(), first);

    // No events are processed before the checks, so GoLast has to read the remaining packets
    // before it returns.
    view->GoLast();
    EXPECT_EQ(ds.FieldByName("CODIGO")->AsInteger(), 30);
    EXPECT_EQ(Model()->rowCount(), 30);
    EXPECT_EQ(Tree()->currentIndex().row(), 29);
    EXPECT_EQ(counting->Live, 0);
}

TEST_F(GridPackets, EndAndCtrlEndGoToTheLastRecordNotTheLastRead)
{
    for (const Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        SCOPED_TRACE(int(mods));
        // The first End reads the whole answer, so without reopening the second key would find the
        // 30 rows already there and prove nothing.
        ds.Close();
        ds.Open();
        ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return Model()->rowCount() > 0; }, 5000));
        ASSERT_LT(Model()->rowCount(), 30);
        Tree()->setFocus();
        QTest::keyClick(Tree(), Qt::Key_End, mods);
        EXPECT_EQ(ds.FieldByName("CODIGO")->AsInteger(), 30);
        EXPECT_EQ(Tree()->currentIndex().row(), 29);
        EXPECT_EQ(counting->Live, 0);
    }
    EXPECT_TRUE(dialogs->Messages().empty());
}

TEST_F(GridPackets, SortGroupFindAndFooterSeeEveryRow)
{
    struct Case
    {
        const char* what;
        // The check follows at once, so act has to read the missing packets before it returns.
        std::function<void(PacketGridFixture&)> act;
        std::function<void(PacketGridFixture&)> check;
    };
    const Case cases[] = {
        {"sort", [](PacketGridFixture& f) { f.Model()->SortBy(f.Col("CODIGO"), Qt::DescendingOrder); },
         [](PacketGridFixture& f) {
             // Sorting just the first 10 rows would put "10" on top; "30" shows that the rest were
             // read before the sort.
             EXPECT_EQ(f.Model()->ShownRecordCount(), 30);
             EXPECT_EQ(f.Model()->index(0, f.Col("CODIGO")->Index()).data().toString(), "30");
         }},
        {"group", [](PacketGridFixture& f) { f.Col("GRUPO")->SetGroupIndex(0); },
         [](PacketGridFixture& f) {
             ASSERT_EQ(f.Model()->rowCount(), 4);
             int records = 0;
             // Each record belongs to one group, so the four counts must add up to 30; groups made
             // from one packet would add up to 10.
             for (int g = 0; g < 4; ++g)
                 records += f.Model()->GroupRecordCount(f.Model()->index(g, 0));
             EXPECT_EQ(records, 30);
         }},
        {"find", [](PacketGridFixture& f) { f.Model()->SetFindText(QStringLiteral("Produto 2")); },
         [](PacketGridFixture& f) { EXPECT_EQ(f.Model()->ShownRecordCount(), 12); }}, // 2, 12, 20..29
        {"footer",
         [](PacketGridFixture& f) {
             f.Model()->FooterSummaryItems().push_back({skCount, QString(), QString()});
             f.Model()->FooterSummaryChanged();
         },
         [](PacketGridFixture& f) {
             EXPECT_EQ(f.Model()->SummaryValue(f.Model()->FooterSummaryItems().front()).AsInteger(), 30);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case reads to the end, so the next one needs a fresh dataset and grid. Tearing down
        // first keeps these calls paired with the framework's own SetUp before the body and
        // TearDown after it.
        TearDown();
        SetUp();
        ASSERT_LT(ds.RowCount(), 30);
        c.act(*this);
        c.check(*this);
        EXPECT_EQ(ds.RowCount(), 30);
        EXPECT_EQ(counting->Live, 0);
    }
}

namespace {

// A long answer (3,000 rows in packets of 10) in a view that shows far more than a packet.
struct GridLongPackets : PacketGridFixture
{
    static constexpr int kRows = 3000;
    void SetUp() override
    {
        PacketGridFixture::SetUp();
        view.reset();
        ds.Close();
        // The base rows end at 30, so the sequence runs from 31 to kRows and CODIGO equals the
        // record number from 1 to 3000. The dataset is closed meanwhile, and the Open below reads
        // the longer answer.
        db->Execute(QStringLiteral("insert into TPROD with recursive n(i) as (select 31 union all select i + 1 from n "
                                   "where i < %1) select i, 'Produto ' || i, 'A' from n")
                        .arg(kRows));
        ds.Open();
        view = ShowGrid(source, 400, 600);
        Tree()->setFocus();
    }
    int Codigo() const { return ds.FieldByName("CODIGO")->AsInteger(); }
    // The rows the view shows whole: what the tree's own page moves by.
    int Page() const
    {
        // Whole division drops a row that is cut: a 505-pixel viewport with 20-pixel rows gives
        // 25. A cell without a rectangle has height 0, which must not become the divisor.
        const int height = Tree()->visualRect(Model()->index(0, 0)).height();
        return height > 0 ? Tree()->viewport()->height() / height : 0;
    }
};

} // namespace

TEST_F(GridLongPackets, TheNavigatorSaysMoreFollowUntilTheEndIsKnown)
{
    TGridNavigator* nav = view->Navigator();
    const int read = ds.RowCount();
    ASSERT_LT(read, kRows);
    EXPECT_EQ(nav->InfoText(), QStringLiteral("Registro 1 de %1 ou mais").arg(read));
    // On the last record read, the next ones are still there to go to.
    ds.SetRecNo(read);
    view->Navigator()->UpdateButtons();
    EXPECT_EQ(nav->InfoText(), QStringLiteral("Registro %1 de %1 ou mais").arg(read));
    EXPECT_TRUE(nav->Button(nbNext)->isEnabled());
    EXPECT_TRUE(nav->Button(nbLast)->isEnabled());
    nav->Click(nbNext);
    EXPECT_EQ(Codigo(), read + 1);
    EXPECT_EQ(nav->InfoText(), QStringLiteral("Registro %1 de %2 ou mais").arg(read + 1).arg(ds.RowCount()));

    QTest::keyClick(Tree(), Qt::Key_End);
    EXPECT_EQ(Codigo(), kRows);
    // End has read up to the last packet, so the total is known and "ou mais" goes.
    EXPECT_EQ(nav->InfoText(), QStringLiteral("Registro %1 de %1").arg(kRows));
    EXPECT_FALSE(nav->Button(nbNext)->isEnabled());
    EXPECT_TRUE(dialogs->Messages().empty());
}

TEST_F(GridLongPackets, PageDownAndPageUpMoveAPageReadingWhatTheyNeed)
{
    const int page = Page();
    ASSERT_GT(page, 10) << "a page must be more than a packet";
    ASSERT_EQ(Codigo(), 1);
    Tree()->setCurrentIndex(Model()->index(0, Col("NOME")->Index()));
    // A page is the rows in sight; where the last one is cut, one more or less.
    auto moves = [&](Qt::Key key, int sign, const char* what) {
        // Stops before a move that would pass the first record, since it would be cut short and
        // fail the lower bound: with a page of 25, record 23 is not paged up.
        for (int i = 1; i <= 3 && Codigo() + sign * page > 0; ++i) {
            const int before = Codigo();
            QTest::keyClick(Tree(), key);
            // The sign makes both directions a positive distance: up from 76 to 51 is (51 - 76) *
            // -1 = 25.
            const int moved = (Codigo() - before) * sign;
            EXPECT_GE(moved, page - 1) << what << " " << i;
            EXPECT_LE(moved, page + 1) << what << " " << i;
            EXPECT_EQ(Tree()->currentIndex().row(), Codigo() - 1);
        }
    };
    moves(Qt::Key_PageDown, 1, "page down");
    // Three moves of at least page - 1 start from record 1: a page of 25 reaches at least 73,
    // above 72.
    EXPECT_GT(Codigo(), 3 * (page - 1));
    EXPECT_LT(ds.RowCount(), kRows) << "only the packets the pages need";
    moves(Qt::Key_PageUp, -1, "page up");
    EXPECT_TRUE(dialogs->Messages().empty());
}
