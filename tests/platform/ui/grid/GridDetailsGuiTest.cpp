// Detail levels under a grid's records: customers with their orders' items under the
// expanded customer, expanded by mouse and keys, following the current record, kept over
// a rebuild, inside groups, in tabs, nested, and lent back to their parent.
#include "tests/platform/ui/grid/GridFixture.h"

#include "platform/dataset/ClientDataSet.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTabWidget>

using namespace gridtest;
using testsupport::ProcessEventsUntil;

namespace {

void Click(QWidget* target, const QPoint& at)
{
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }
}

struct GridDetails : GridFixture
{
    TClientDataSet items;
    TDataSource itemsSource;
    QWidget home; // where the detail views live while no record is expanded; goes first
    TGridView* detail = nullptr;

    // Six customers; customer 1 has two items, customer 3 one, the others none.
    void Open()
    {
        Build(6);
        items.FieldDefs().Add("CLIENTE", ftInteger);
        items.FieldDefs().Add("ITEM", ftString, 20);
        items.CreateDataSet();
        for (auto [c, item] : {std::pair{1, "Parafuso"}, {3, "Arruela"}, {1, "Porca"}})
            items.AppendRecord({Variant(c), Variant(QString::fromLatin1(item))});
        items.MergeChangeLog();
        // The detail rows follow the customer, as a detail table follows its master.
        ds.AfterScroll = [this](TDataSet*) { FollowCustomer(); };
        FollowCustomer();
        itemsSource.SetDataSet(&items);
        detail = NewDetail(&itemsSource, QStringLiteral("Itens"));
        view->AddDetailView(detail);
    }
    void FollowCustomer()
    {
        items.SetFilter(QStringLiteral("CLIENTE = %1").arg(ds.FieldByName("ID")->AsInteger()));
        items.SetFiltered(true);
    }
    TGridView* NewDetail(TDataSource* source, const QString& name)
    {
        auto* d = new TGridView(&home);
        d->setObjectName(name);
        d->hide();
        d->SetDataSource(source);
        d->Model()->CreateDefaultColumns();
        return d;
    }
    void TearDown() override
    {
        ds.AfterScroll = nullptr;
        GridFixture::TearDown();
    }
    static QStringList Texts(TGridView* v, const QString& field)
    {
        QStringList l;
        TGridDataModel* m = v->Model();
        for (int p = 0; p < m->ShownRecordCount(); ++p)
            l << m->IndexOfDataRow(m->ShownDataRow(p), v->ColumnByFieldName(field)->Index()).data().toString();
        return l;
    }
    QRect RowRect(int dataRow) { return Tree()->visualRect(Model()->IndexOfDataRow(dataRow, 0)); }
    // The host's place in the master's viewport, once laid out.
    QRect HostRect()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QWidget* h = view->DetailHost();
        return h ? QRect(h->mapTo(Tree()->viewport(), QPoint(0, 0)), h->size()) : QRect();
    }
    void Activate()
    {
        view->activateWindow();
        QApplication::setActiveWindow(view.get());
        ProcessEventsUntil([&] { return view->isActiveWindow(); }, 5000);
        Tree()->setFocus();
    }
};

TEST_F(GridDetails, AnExpandedRecordShowsItsDetailViewBetweenItAndTheNextRecord)
{
    Open();
    EXPECT_TRUE(Tree()->rootIsDecorated()); // the expand marks
    EXPECT_TRUE(Model()->hasChildren(Model()->IndexOfDataRow(4, 0)));
    ASSERT_TRUE(view->ExpandMasterRow(0));
    EXPECT_EQ(view->ExpandedMasterRow(), 0);
    ASSERT_NE(view->DetailHost(), nullptr);
    EXPECT_TRUE(detail->isVisible());
    EXPECT_TRUE(view->DetailHost()->isAncestorOf(detail));
    EXPECT_EQ(Texts(detail, "ITEM"), (QStringList{"Parafuso", "Porca"}));
    EXPECT_EQ(detail->TreeView()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("ITEM"));
    EXPECT_FALSE(detail->TreeView()->header()->isHidden());

    const QRect host = HostRect();
    EXPECT_GE(host.top(), RowRect(0).bottom());
    EXPECT_LE(host.bottom(), RowRect(1).top());
    // High enough for its header and both rows, and across the whole viewport.
    EXPECT_GE(host.height(), detail->TreeView()->header()->height() + 2 * detail->TreeView()->sizeHintForRow(0));
    EXPECT_GE(host.right(), Tree()->viewport()->width() - 2);
    // The picture shows both items inside the grid, between the two records.
    const QImage shot = Save(QStringLiteral("grid-details"));
    const int item = detail->ColumnByFieldName("ITEM")->Index();
    for (int r = 0; r < 2; ++r) {
        const QRect cell = InShot(shot, detail->Model()->IndexOfDataRow(r, item), detail);
        EXPECT_GT(testsupport::CoresNaRegiao(shot, cell, 1), 1) << r;
        EXPECT_GE(cell.top(), InShot(shot, Model()->IndexOfDataRow(0, 0)).bottom()) << r;
        EXPECT_LE(cell.bottom(), InShot(shot, Model()->IndexOfDataRow(1, 0)).top()) << r;
    }
}

TEST_F(GridDetails, TheExpandMarkExpandsAndCollapsesByMouse)
{
    Open();
    const QRect r = RowRect(2);
    const QPoint mark(r.left() - Tree()->indentation() / 2, r.center().y());
    Click(Tree()->viewport(), mark);
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->ExpandedMasterRow() == 2; }, 5000));
    EXPECT_EQ(ds.ActiveRow(), 2); // expanding makes it the current record
    EXPECT_EQ(Texts(detail, "ITEM"), QStringList{"Arruela"});
    EXPECT_TRUE(detail->isVisible());

    Click(Tree()->viewport(), mark);
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->ExpandedMasterRow() == -1; }, 5000));
    EXPECT_EQ(view->DetailHost(), nullptr);
    EXPECT_FALSE(detail->isVisible());
    EXPECT_EQ(detail->parentWidget(), &home);
}

TEST_F(GridDetails, KeysExpandEnterLeaveAndCollapse)
{
    Open();
    Activate();
    Select(0, "NOME");
    Key(Tree(), Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
    ASSERT_EQ(view->ExpandedMasterRow(), 0);
    EXPECT_EQ(view->ActiveEditor(), nullptr); // "+" expands, it starts no edit

    Key(Tree(), Qt::Key_Down);
    ASSERT_TRUE(ProcessEventsUntil([&] { return detail->TreeView()->hasFocus(); }, 5000));
    EXPECT_EQ(ds.ActiveRow(), 0); // still on the master record
    EXPECT_EQ(items.FieldByName("ITEM")->AsString(), QStringLiteral("Parafuso"));

    Key(detail->TreeView(), Qt::Key_Up); // on the detail's first row: back to the master
    ASSERT_TRUE(ProcessEventsUntil([&] { return Tree()->hasFocus(); }, 5000));
    EXPECT_EQ(view->ExpandedMasterRow(), 0);
    EXPECT_EQ(Model()->DataRow(Tree()->currentIndex()), 0);

    // Left and Right go from cell to cell on a record with details too.
    Key(Tree(), Qt::Key_Right);
    EXPECT_EQ(view->FocusedColumn(), view->ColumnByFieldName("GRUPO"));
    Key(Tree(), Qt::Key_Left);
    EXPECT_EQ(view->FocusedColumn(), view->ColumnByFieldName("NOME"));
    EXPECT_EQ(view->ExpandedMasterRow(), 0);

    Key(Tree(), Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-"));
    EXPECT_EQ(view->ExpandedMasterRow(), -1);
    Key(Tree(), Qt::Key_Right);
    EXPECT_EQ(view->ExpandedMasterRow(), -1);
    Key(Tree(), Qt::Key_Down); // collapsed: Down is the next record again
    EXPECT_EQ(ds.ActiveRow(), 1);
}

TEST_F(GridDetails, TheDetailRowsFollowTheMasterAndMovingAwayCollapses)
{
    Open();
    const std::pair<int, QStringList> cases[] = {{0, {"Parafuso", "Porca"}}, {1, {}}, {2, {"Arruela"}}, {0, {"Parafuso", "Porca"}}};
    for (const auto& [row, expected] : cases) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(view->ExpandMasterRow(row));
        EXPECT_EQ(Texts(detail, "ITEM"), expected);
        EXPECT_NE(view->DetailHost(), nullptr); // an empty detail still shows its header
    }
    ds.SetRecNo(5); // the master moves: the details shown would be another record's
    EXPECT_EQ(view->ExpandedMasterRow(), -1);
    EXPECT_FALSE(Tree()->isExpanded(Model()->IndexOfDataRow(0, 0)));
    EXPECT_FALSE(detail->isVisible());

    ASSERT_TRUE(view->ExpandMasterRow(2));
    ds.Append(); // a new record has no details yet
    EXPECT_EQ(view->ExpandedMasterRow(), -1);
    ds.Cancel();
}

TEST_F(GridDetails, TheExpandedRecordStaysOverARebuildWhileItIsCurrent)
{
    Open();
    ASSERT_TRUE(view->ExpandMasterRow(2));
    Model()->SortBy(view->ColumnByFieldName("NOME"), Qt::DescendingOrder);
    EXPECT_EQ(view->ExpandedMasterRow(), 2);
    ASSERT_NE(view->DetailHost(), nullptr);
    EXPECT_TRUE(Tree()->isExpanded(Model()->IndexOfDataRow(2, 0)));
    const QRect host = HostRect();
    EXPECT_GE(host.top(), RowRect(2).bottom()); // under the record, now fourth
    EXPECT_LE(host.bottom(), RowRect(1).top());

    Model()->SetFindText(QStringLiteral("Cliente 6")); // hides it: the first shown becomes current
    EXPECT_EQ(view->ExpandedMasterRow(), -1);
    EXPECT_EQ(view->DetailHost(), nullptr);
    EXPECT_FALSE(detail->isVisible());
}

TEST_F(GridDetails, GroupedRecordsKeepTheirMarksAndExpandInsideTheirGroup)
{
    Open();
    view->ColumnByFieldName("GRUPO")->SetGroupIndex(0);
    const QModelIndex record = Model()->IndexOfDataRow(4, 0); // Cliente 5, group Norte
    ASSERT_TRUE(record.parent().isValid());
    EXPECT_TRUE(Tree()->isExpanded(record.parent())); // groups open, records closed
    EXPECT_FALSE(Tree()->isExpanded(record));
    ASSERT_TRUE(view->ExpandMasterRow(0));
    const QRect host = HostRect();
    EXPECT_GE(host.top(), RowRect(0).bottom());
    EXPECT_LE(host.bottom(), RowRect(4).top());
    EXPECT_EQ(Texts(detail, "ITEM"), (QStringList{"Parafuso", "Porca"}));
}

TEST_F(GridDetails, SeveralDetailViewsShareTheRowInTabsAndDetailsNest)
{
    Open();
    // A second level beside the items, and one under the items (the item's notes).
    TClientDataSet notes;
    notes.FieldDefs().Add("ITEM", ftString, 20);
    notes.FieldDefs().Add("NOTA", ftString, 20);
    notes.CreateDataSet();
    notes.AppendRecord({Variant(QStringLiteral("Porca")), Variant(QStringLiteral("sextavada"))});
    notes.MergeChangeLog();
    TDataSource notesSource;
    notesSource.SetDataSet(&notes);
    items.AfterScroll = [&](TDataSet*) {
        notes.SetFilter(QStringLiteral("ITEM = '%1'").arg(items.FieldByName("ITEM")->AsString()));
        notes.SetFiltered(true);
    };
    TGridView* second = NewDetail(&itemsSource, QStringLiteral("Entregas"));
    view->AddDetailView(second);
    TGridView* nested = NewDetail(&notesSource, QStringLiteral("Notas"));
    detail->AddDetailView(nested);

    ASSERT_TRUE(view->ExpandMasterRow(0));
    auto* tabs = view->DetailHost()->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Itens"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Entregas"));

    view->resize(640, 600);
    const int before = HostRect().height();
    ASSERT_TRUE(detail->ExpandMasterRow(1)); // Porca
    ASSERT_NE(detail->DetailHost(), nullptr);
    EXPECT_TRUE(view->DetailHost()->isAncestorOf(nested));
    EXPECT_EQ(Texts(nested, "NOTA"), QStringList{"sextavada"});
    // The outer row grows to hold the inner level whole.
    QWidget* outer = view->DetailHost();
    ASSERT_TRUE(ProcessEventsUntil([&] {
        const QRect inner(detail->DetailHost()->mapTo(outer, QPoint(0, 0)), detail->DetailHost()->size());
        return HostRect().height() > before && outer->rect().contains(inner)
               && detail->TreeView()->viewport()->rect().contains(
                   QRect(detail->DetailHost()->mapTo(detail->TreeView()->viewport(), QPoint(0, 0)), detail->DetailHost()->size()));
    }, 5000));
    // The inner level's note is drawn inside the outer grid's picture.
    const QImage shot = Save(QStringLiteral("grid-details-nested"));
    const QRect nota = InShot(shot, nested->Model()->IndexOfDataRow(0, nested->ColumnByFieldName("NOTA")->Index()), nested);
    EXPECT_TRUE(shot.rect().contains(nota));
    EXPECT_GT(testsupport::CoresNaRegiao(shot, nota, 1), 1);

    view->CollapseDetails(); // the inner level goes home with its master
    EXPECT_EQ(detail->parentWidget(), &home);
    EXPECT_EQ(second->parentWidget(), &home);
    EXPECT_TRUE(nested->parentWidget() == &home || !nested->isVisible());
    items.AfterScroll = nullptr;
    delete nested;
}

TEST_F(GridDetails, TheDetailViewsGoBackToTheirParentWhenTheMasterGoes)
{
    Open();
    ASSERT_TRUE(view->ExpandMasterRow(0));
    QPointer<TGridView> lent = detail;
    view.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(lent.isNull());
    EXPECT_EQ(lent->parentWidget(), &home);
    EXPECT_FALSE(lent->isVisible());
}

TEST_F(GridDetails, AViewWithoutDetailLevelsHasNoMarksAndExpandsNothing)
{
    Build(3);
    EXPECT_FALSE(Tree()->rootIsDecorated());
    EXPECT_FALSE(Model()->hasChildren(Model()->IndexOfDataRow(0, 0)));
    EXPECT_FALSE(view->ExpandMasterRow(0));
    Key(Tree(), Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
    EXPECT_EQ(view->ExpandedMasterRow(), -1);
}

} // namespace
