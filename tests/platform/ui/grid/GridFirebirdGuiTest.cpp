// The grid over a query on a 1,000-row Firebird table (embedded engine): what the grid
// edits, inserts and deletes reaches the table; sorting, grouping and finding read the
// rows the query holds.
#include "platform/dataset/Query.h"

#include "tests/platform/ui/grid/GridFixture.h"
#include "tests/support/TestDatabase.h"

#include <QLineEdit>

using namespace gridtest;

namespace {

// Runs the grid against a real table to check both directions between screen and database. SetUp
// creates and fills the table, opens an ordered query on it and shows a grid bound through the
// data source. The first test types into cell editors and clicks the navigator, then reads the
// table with separate statements; the second works on the fetched rows through the model and the
// find panel, and finally on the drawn picture. Dialogs go to a recording service, so answers must
// be queued before the click that asks for them.
class GridOnFirebird : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failure here leaves SetUp early with db still null, and TearDown runs all the same,
        // hence its check of db.
        ASSERT_TRUE(fdb.IsValid()) << fdb.Error().toStdString();
        db = fdb.Connect();
        db->Execute("create table TCLIENTE (ID integer not null primary key, NOME varchar(40), GRUPO varchar(10), "
                    "VALOR numeric(15,2))");
        // The group follows (ID - 1) mod 4, so each name gets 250 rows and Sul holds the IDs 2, 6,
        // 10 up to 998. VALOR rises with ID, so sorting by either gives the same order.
        db->Execute("execute block as declare i integer = 1; begin "
                    "while (i <= 1000) do begin "
                    "insert into TCLIENTE values (:i, 'Cliente ' || :i, "
                    "decode(mod(:i - 1, 4), 0, 'Norte', 1, 'Sul', 2, 'Leste', 'Oeste'), :i * 1.5); "
                    "i = i + 1; end end");
        query.SetConnection(db.get());
        // The order makes dataset row r hold ID r + 1, on which the row numbers in the tests rest.
        query.SetSQL("select * from TCLIENTE order by ID");
        query.SetUpdateMode(upWhereKeyOnly);
        query.Open();
        source.SetDataSet(&query);
        view = ShowGrid(source, 640, 400);
    }
    void TearDown() override
    {
        // The view goes first because it shows the query's rows, then the query closes before the
        // connection it uses.
        view.reset();
        query.Close();
        if (db)
            db->Close();
    }
    // Asks the table with a statement of its own instead of looking at the open query, so a change
    // that stayed in the dataset would not pass. The statement must return at least one row.
    QString Stored(const QString& sql) { return db->Query(sql).Rows.at(0).at(0).AsString(); }
    QModelIndex Cell(int row, const char* field) { return view->Model()->IndexOfDataRow(row, view->ColumnByFieldName(field)->Index()); }

    std::shared_ptr<TRecordingDialogService> dialogs = std::make_shared<TRecordingDialogService>();
    TScopedDialogService scope{dialogs};
    // Members are destroyed in reverse order, so the connection declared below goes before the
    // database it is connected to.
    testsupport::FirebirdTestDatabase fdb;
    std::unique_ptr<TQtSqlConnection> db;
    TSQLQuery query;
    TDataSource source;
    std::unique_ptr<TGridView> view;
};

TEST_F(GridOnFirebird, EditingInsertingAndDeletingReachTheTable)
{
    ASSERT_EQ(view->Model()->rowCount(), 1000);
    EXPECT_EQ(Cell(41, "NOME").data().toString(), QStringLiteral("Cliente 42"));

    // Edit a cell and post.
    view->TreeView()->setCurrentIndex(Cell(41, "NOME"));
    // The editor has to be open before it is cast and written to; the assertion stops the test
    // instead of using a null pointer.
    ASSERT_TRUE(view->ShowEditor());
    qobject_cast<QLineEdit*>(view->ActiveEditor())->setText(QStringLiteral("Quarenta e dois"));
    view->Navigator()->Click(nbPost);
    EXPECT_EQ(Stored("select NOME from TCLIENTE where ID = 42"), QStringLiteral("Quarenta e dois"));

    // Insert through the new-item row.
    view->Model()->SetNewItemRowVisible(true);
    view->FocusNewItemRow(view->ColumnByFieldName("ID"));
    ASSERT_TRUE(view->ShowEditor());
    qobject_cast<QLineEdit*>(view->ActiveEditor())->setText(QStringLiteral("1001"));
    // Moves the typed ID into the new record before the focus goes to NOME and another editor
    // opens.
    view->PostEditingData();
    view->FocusNewItemRow(view->ColumnByFieldName("NOME"));
    ASSERT_TRUE(view->ShowEditor());
    qobject_cast<QLineEdit*>(view->ActiveEditor())->setText(QStringLiteral("Novo"));
    view->Navigator()->Click(nbPost);
    // A message here would mean that the post was refused; its text is read only when the
    // assertion fails.
    ASSERT_TRUE(dialogs->Messages().empty()) << dialogs->Messages()[0].text.toStdString();
    EXPECT_EQ(Stored("select NOME from TCLIENTE where ID = 1001"), QStringLiteral("Novo"));
    EXPECT_EQ(view->Model()->ShownRecordCount(), 1001);

    // Delete two selected records.
    view->SetMultiSelect(true);
    view->ClearSelection();
    // Dataset rows 0 and 1 are the IDs 1 and 2, which is why the lowest ID left is 3 and the count
    // is 1001 - 2 = 999.
    for (int r : {0, 1})
        view->TreeView()->selectionModel()->select(view->Model()->IndexOfDataRow(r), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Queued ahead of the click, since the confirmation is asked while Click runs.
    dialogs->QueueAnswer(1);
    view->Navigator()->Click(nbDelete);
    ASSERT_EQ(dialogs->Messages().size(), 1u);
    EXPECT_EQ(Stored("select count(*) from TCLIENTE"), QStringLiteral("999"));
    EXPECT_EQ(Stored("select min(ID) from TCLIENTE"), QStringLiteral("3"));
}

TEST_F(GridOnFirebird, SortingGroupingFindingAndFetchingWorkOnTheQuerysRows)
{
    TGridDataModel* m = view->Model();
    m->SortBy(view->ColumnByFieldName("VALOR"), Qt::DescendingOrder);
    EXPECT_EQ(m->index(0, view->ColumnByFieldName("ID")->Index()).data().toString(), QStringLiteral("1000"));
    m->DefaultGroupSummaryItems().push_back(TGridSummaryItem{});
    view->ColumnByFieldName("GRUPO")->SetGroupIndex(0);
    ASSERT_EQ(m->rowCount(), 4);
    // Groups stand in alphabetical order (Leste, Norte, Oeste, Sul), so Sul is at 3. Its first row
    // under descending VALOR is 998, the highest ID with remainder 2 when divided by 4.
    EXPECT_EQ(m->index(3, 0).data().toString(), QStringLiteral("GRUPO: Sul (Quantidade=250)"));
    // Inside a group the sort still holds.
    EXPECT_EQ(m->index(0, view->ColumnByFieldName("ID")->Index(), m->index(3, 0)).data().toString(), QStringLiteral("998"));
    view->ColumnByFieldName("GRUPO")->SetGroupIndex(-1);
    view->SetFindPanelMode(fpAlways);
    // The quoted words form one phrase, found in Cliente 10, 100 to 109 and 1000; the loose word
    // must match as well, which leaves those in Sul.
    view->FindPanelEdit()->setText(QStringLiteral("\"cliente 10\" sul"));
    EXPECT_EQ(m->ShownRecordCount(), 3); // 10, 102, 106
    view->FindPanelEdit()->clear();
    m->ClearSort();
    view->GoFirst();
    // Blocks of 100: the rest come when the last record is sought.
    m->SetFetchBlockSize(100);
    // Up to two blocks are allowed for, since the view may fetch ahead; the point is that the
    // 1,000 rows are not all there yet.
    EXPECT_LE(m->rowCount(), 200);
    view->Navigator()->Click(nbLast);
    EXPECT_EQ(m->rowCount(), 1000);
    EXPECT_EQ(query.FieldByName("ID")->AsInteger(), 1000);
    view->FindPanelEdit()->setText(QStringLiteral("\"cliente 10\" sul"));
    // On screen: the three rows found, each name drawn, and nothing under them.
    QCoreApplication::sendPostedEvents();
    const QImage shot = testsupport::SalvaTela(*view, QStringLiteral("grid-firebird"));
    ASSERT_EQ(m->ShownRecordCount(), 3);
    QTreeView* tree = view->TreeView();
    const int nome = view->ColumnByFieldName("NOME")->Index();
    QRect last;
    for (int r = 0; r < m->rowCount(); ++r) {
        const QModelIndex i = m->index(r, nome);
        last = tree->visualRect(i);
        // More than one colour in the rectangle means that text was drawn on the background; a
        // single colour would be an empty cell.
        EXPECT_GT(testsupport::CoresNaRegiao(shot, testsupport::RegiaoNaTela(shot, *view, *tree->viewport(), last), 1), 1) << r;
    }
    ASSERT_TRUE(last.isValid());
    // Starts 4 pixels under the last row found, to stay clear of its edge, and runs to the bottom
    // of the viewport. The height check that follows keeps the blank test from passing on a strip
    // too thin to prove anything.
    const QRect below(0, last.bottom() + 4, tree->viewport()->width(), tree->viewport()->height() - last.bottom() - 4);
    ASSERT_GT(below.height(), 20);
    EXPECT_EQ(testsupport::CoresNaRegiao(shot, testsupport::RegiaoNaTela(shot, *view, *tree->viewport(), below)), 1);
}

} // namespace
