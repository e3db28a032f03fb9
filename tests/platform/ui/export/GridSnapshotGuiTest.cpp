// A snapshot read from a live grid: the view's order after sort, find and grouping, and the
// detail records under each master record.
#include "platform/ui/export/GridSnapshot.h"

#include "tests/platform/ui/grid/GridFixture.h"

#include <QHeaderView>

using namespace gridtest;

namespace {

// Reads snapshots of a grid built by the fixture and checks the rows their walks deliver. Rows
// turns a walk into a list of short strings, one per row, so order, level and cell text can be
// compared together; Captions does the same for the shown columns. A test first puts the view in
// the wanted state, by sorting, finding, grouping, footer or header order, and then calls
// GridSnapshotOf. The stored values behind the texts are checked by visiting the rows directly.
// SnapshotDetails adds a second dataset whose filter follows the master record, which gives the
// detail blocks their content.
struct Snapshot : GridFixture
{
    TGridColumn* Col(const char* field) { return view->ColumnByFieldName(QString::fromLatin1(field)); }
    // Every row of a walk: "G<level>:<text>", "D:<cell texts joined by |>", "H:<captions>", "d:<cells>",
    // "F:<footer cells>".
    static QStringList Rows(const TGridSnapshot& s, int limit = -1)
    {
        QStringList out;
        s.ForEachRow([&](const TSnapshotRow& r) {
            QStringList cells;
            for (const TSnapshotCell& c : r.Cells)
                cells << c.Text;
            switch (r.Kind) {
            case srGroup: out << QStringLiteral("G%1:%2").arg(r.Level).arg(r.Text); break;
            case srData: out << QStringLiteral("D:") + cells.join(u'|'); break;
            case srDetailHeader: {
                QStringList caps;
                for (const TSnapshotColumn& c : *r.DetailColumns)
                    caps << c.Caption;
                out << QStringLiteral("H%1:").arg(r.Level) + caps.join(u'|');
                break;
            }
            case srDetail: out << QStringLiteral("d:") + cells.join(u'|'); break;
            case srFooter: out << QStringLiteral("F:") + cells.join(u'|'); break;
            }
            // The test comes after the row is added, so a limit of 2 stops the walk on the second
            // row, and a limit of 0 would still yield one. A negative limit reads to the end.
            return limit < 0 || out.size() < limit;
        });
        return out;
    }
    static QStringList Captions(const TGridSnapshot& s)
    {
        QStringList out;
        for (const TSnapshotColumn& c : s.Columns)
            out << c.Caption;
        return out;
    }
};

TEST_F(Snapshot, RowsComeInTheViewsOrderWithTheShownColumns)
{
    Build(12);
    Col("ATIVO")->SetVisible(false);
    Model()->SortBy(Col("VALOR"), Qt::DescendingOrder);
    // The quoted phrase matches as a piece of the name, so of twelve records it keeps 1, 10, 11
    // and 12. Sorted by falling value they come as 12, 11, 10, 1.
    Model()->SetFindText(QStringLiteral("\"Cliente 1\""));
    const TGridSnapshot s = GridSnapshotOf(view.get(), {});
    EXPECT_EQ(Captions(s), (QStringList{"ID", "NOME", "GRUPO", "VALOR"}));
    EXPECT_EQ(s.Columns[3].Kind, gkCurrency);
    EXPECT_EQ(s.RowCountHint(), 4);
    const QStringList rows = Rows(s);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("D:12|Cliente 12|Oeste|"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[3].startsWith(QStringLiteral("D:1|Cliente 1|Norte|")));
    // Shown text and stored value side by side.
    s.ForEachRow([&](const TSnapshotRow& r) {
        // Index 11 counts from zero and so means record 12, the first row of the sorted walk.
        EXPECT_EQ(r.Cells[3].Text, Cell(11, QStringLiteral("VALOR")));
        EXPECT_DOUBLE_EQ(r.Cells[3].Value.toDouble(), 18.0);
        EXPECT_EQ(r.Cells[0].Value.toInt(), 12);
        // Stops after the first row, as the expected values hold for record 12 alone.
        return false;
    });
}

TEST_F(Snapshot, GroupRowsCarryTheirLevelAndTheGroupedColumnsLeave)
{
    Build(8);
    // The group index is the nesting level: GRUPO gives the outer rows at level 0, ATIVO the inner
    // ones at level 1.
    Col("GRUPO")->SetGroupIndex(0);
    Col("ATIVO")->SetGroupIndex(1);
    const TGridSnapshot s = GridSnapshotOf(view.get(), {});
    EXPECT_EQ(Captions(s), (QStringList{"ID", "NOME", "VALOR"}));
    const QStringList rows = Rows(s);
    ASSERT_EQ(rows.size(), 4 + 4 + 8); // four groups, each with one inner group, two records each
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("G0:GRUPO: Leste"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("G1:ATIVO: "))) << rows[1].toStdString();
    // Leste sorts first among the groups and holds records 3 and 7, which share one ATIVO value
    // and so one inner group.
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("D:3|Cliente 3|")));
    EXPECT_TRUE(rows[3].startsWith(QStringLiteral("D:7|Cliente 7|")));
    // A walk must leave nothing behind that changes the next one, since the same snapshot can be
    // read more than once.
    EXPECT_EQ(Rows(s), rows) << "a second walk differs";
    EXPECT_EQ(Rows(s, 2).size(), 2) << "the walk did not stop";
}

// The footer row: last, one cell per shown column with the text the grid shows under it, and
// the summary's value where the column has a single item.
TEST_F(Snapshot, TheFooterComesLastWithEachColumnsSummaries)
{
    Build(5);
    auto& items = Model()->FooterSummaryItems();
    // A count needs no field. Without one it is shown under whichever column stands first.
    items.push_back({skCount, QString(), QString()});
    items.push_back({skSum, QStringLiteral("VALOR"), QString()});
    items.push_back({skMin, QStringLiteral("NOME"), QString()});
    items.push_back({skMax, QStringLiteral("NOME"), QString()});
    items.push_back({skSum, QStringLiteral("ATIVO"), QString()}); // hidden: not exported
    // The list was edited in place through a reference, so the model is told once the edits are
    // complete.
    Model()->FooterSummaryChanged();
    view->SetFooterVisible(true);
    Col("ATIVO")->SetVisible(false);

    const TGridSnapshot s = GridSnapshotOf(view.get(), {});
    // Five records and the footer: the hint has to agree with the number of rows the walk
    // delivers.
    EXPECT_EQ(s.RowCountHint(), 6);
    const QStringList rows = Rows(s);
    ASSERT_EQ(rows.size(), 6);
    // The cells are ID, NOME, GRUPO and VALOR. Two summaries on NOME share one cell, parted by a
    // line break, and GRUPO has none, which leaves the empty text between the last two bars.
    EXPECT_EQ(rows.back(), QStringLiteral("F:Quantidade=5|Mínimo=Cliente 1\nMáximo=Cliente 5||") + view->FooterText(Col("VALOR")));
    s.ForEachRow([&](const TSnapshotRow& r) {
        if (r.Kind != srFooter)
            return true;
        EXPECT_EQ(r.Cells.size(), 4u);
        EXPECT_EQ(r.Cells[0].Value.typeId(), QMetaType::Int);
        EXPECT_EQ(r.Cells[0].Value.toInt(), 5);
        EXPECT_EQ(r.Cells[1].Value.toString(), r.Cells[1].Text) << "two items: the value is the text";
        EXPECT_TRUE(r.Cells[2].Value.isNull());
        // The values rise by 1.5 per record: 1.5 + 3 + 4.5 + 6 + 7.5 = 22.5. The text carries the
        // label, the value only the number.
        EXPECT_DOUBLE_EQ(r.Cells[3].Value.toDouble(), 22.5);
        EXPECT_EQ(r.Cells[3].Text, QStringLiteral("Soma=") + Col("VALOR")->DisplayTextOf(Variant(22.5)));
        return true;
    });

    // A header dragged to the front takes its column there in the export too, with the
    // record count under it.
    const QStringList antes = Captions(s);
    // moveSection takes visual positions, so the column's index is translated first. The new order
    // needs a fresh snapshot, because the captions of the earlier one are already filled in.
    Tree()->header()->moveSection(Tree()->header()->visualIndex(Col("NOME")->Index()), 0);
    const TGridSnapshot movedSnapshot = GridSnapshotOf(view.get(), {});
    EXPECT_EQ(Captions(movedSnapshot), (QStringList{antes[1], antes[0], antes[2], antes[3]}));
    const QStringList moved = Rows(movedSnapshot);
    EXPECT_EQ(moved.back(), QStringLiteral("F:Quantidade=5\nMínimo=Cliente 1\nMáximo=Cliente 5|||") + view->FooterText(Col("VALOR")));
    movedSnapshot.ForEachRow([&](const TSnapshotRow& r) {
        if (r.Kind == srFooter) {
            EXPECT_EQ(r.Cells[0].Value.toString(), r.Cells[0].Text) << "two items: the value is the text";
            // ID is now second, and the count that stood under it has gone to NOME, so its cell
            // has no value.
            EXPECT_TRUE(r.Cells[1].Value.isNull());
        }
        return true;
    });

    Col("GRUPO")->SetGroupIndex(0);
    const TGridSnapshot grouped = GridSnapshotOf(view.get(), {});
    EXPECT_TRUE(Rows(grouped).back().startsWith(QStringLiteral("F:"))) << "not last under groups";
    // The one row read is a group row. A footer added after the visitor had asked to stop would
    // make the size 2.
    EXPECT_EQ(Rows(grouped, 1).size(), 1) << "a stopped walk went on to the footer";
}

TEST_F(Snapshot, NoFooterRowWhenHiddenEmptyOrValuesOnly)
{
    Build(5);
    // The first two cases each lack one thing a footer needs, visibility or items. The third has
    // both, so there the values-only option alone must remove it.
    struct Case
    {
        const char* name;
        bool visible, items;
        TSnapshotOptions options;
    };
    const Case cases[] = {
        {"hidden", false, true, {}},
        {"without items", true, false, {}},
        {"values only", true, true, {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same model serves each case, so the items of the one before are cleared first.
        Model()->FooterSummaryItems().clear();
        if (c.items)
            Model()->FooterSummaryItems().push_back({skCount, QString(), QString()});
        Model()->FooterSummaryChanged();
        view->SetFooterVisible(c.visible);
        const TGridSnapshot s = GridSnapshotOf(view.get(), c.options);
        EXPECT_EQ(s.RowCountHint(), 5);
        const QStringList rows = Rows(s);
        ASSERT_EQ(rows.size(), 5);
        EXPECT_TRUE(rows.back().startsWith(QStringLiteral("D:5|"))) << rows.back().toStdString();
    }
}

struct SnapshotDetails : Snapshot
{
    TClientDataSet orders;
    TDataSource ordersSource;
    std::unique_ptr<TGridView> detail;

    void SetUp() override
    {
        Build(3);
        orders.FieldDefs().Add("CLIENTE", ftInteger);
        orders.FieldDefs().Add("ITEM", ftString, 20);
        orders.CreateDataSet();
        // Customer 1 has two orders, customer 2 none and customer 3 one, which covers a block with
        // several rows, no block and a block with a single row.
        for (auto [c, item] : {std::pair{1, "Parafuso"}, {1, "Porca"}, {3, "Arruela"}})
            orders.AppendRecord({Variant(c), Variant(QString::fromLatin1(item))});
        orders.MergeChangeLog();
        // The detail follows the master record, as a master-detail table does.
        ds.AfterScroll = [this](TDataSet*) {
            // Moving the master to ID 1 sets the filter "CLIENTE = 1" and leaves Parafuso and
            // Porca; ID 2 leaves the detail empty.
            orders.SetFilter(QStringLiteral("CLIENTE = %1").arg(ds.FieldByName("ID")->AsInteger()));
            orders.SetFiltered(true);
        };
        ordersSource.SetDataSet(&orders);
        detail = std::make_unique<TGridView>();
        detail->SetDataSource(&ordersSource);
        detail->Model()->CreateDefaultColumns();
        // Hides CLIENTE, the link to the master, so a detail row shows ITEM alone.
        detail->Columns(0)->SetVisible(false);
        ds.RecNo();
    }
    void TearDown() override
    {
        // The handler captures this fixture and filters orders, a member destroyed before the
        // inherited ds. It is detached first so that no later scroll can reach it.
        ds.AfterScroll = nullptr;
        detail.reset();
        Snapshot::TearDown();
    }
};

TEST_F(SnapshotDetails, DetailRecordsFollowTheirMasterOnlyWhenExpanding)
{
    // Starts on the middle record, so a walk that failed to restore the position would end on a
    // different one.
    ds.SetRecNo(2);
    const TGridSnapshot expanded = GridSnapshotOf(view.get(), {true, false}, {detail.get()});
    const QStringList rows = Rows(expanded);
    // Three masters, two detail headers and three detail records.
    ASSERT_EQ(rows.size(), 3 + 2 + 3);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("D:1|")));
    EXPECT_EQ(rows[1], QStringLiteral("H1:ITEM"));
    EXPECT_EQ(rows[2], QStringLiteral("d:Parafuso"));
    EXPECT_EQ(rows[3], QStringLiteral("d:Porca"));
    EXPECT_TRUE(rows[4].startsWith(QStringLiteral("D:2|"))) << "a master without details gets no block";
    EXPECT_TRUE(rows[5].startsWith(QStringLiteral("D:3|")));
    EXPECT_EQ(rows[7], QStringLiteral("d:Arruela"));
    EXPECT_EQ(ds.RecNo(), 2) << "the master was left elsewhere";

    // The detail view is passed again, so only the first option can be what keeps its rows out.
    const TGridSnapshot flat = GridSnapshotOf(view.get(), {false, false}, {detail.get()});
    EXPECT_EQ(Rows(flat).size(), 3);
}

} // namespace
