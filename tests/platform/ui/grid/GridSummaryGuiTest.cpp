// Footer and group-row summaries: each kind over the shown records, nulls left out,
// following edits and the find filter.
#include "tests/platform/ui/grid/GridFixture.h"

#include <QHeaderView>

using namespace gridtest;

namespace {

struct GridSummary : GridFixture
{
    void SetUp() override
    {
        Build(12);
        // One null amount: it must count for nothing.
        ds.Last();
        ds.Edit();
        ds.FieldByName("VALOR")->Clear();
        ds.Post();
        ds.First();
    }
    TGridColumn* Col(const char* field) { return view->ColumnByFieldName(field); }
};

struct SummaryCase
{
    TGridSummaryKind kind;
    const char* field;
    Variant expected; // Null: no value
};

TEST_F(GridSummary, EachKindSumsUpTheShownRecordsLeavingNullsOut)
{
    const SummaryCase cases[] = {
        {skCount, "", Variant(12)},
        {skCount, "VALOR", Variant(11)},
        {skSum, "VALOR", Variant(99.0)},          // 1.5 * (1 + ... + 11)
        {skSum, "ID", Variant(qint64(78))},       // whole numbers stay whole
        {skMin, "VALOR", Variant(1.5)},
        {skMax, "VALOR", Variant(16.5)},
        {skAverage, "VALOR", Variant(9.0)},
        {skAverage, "ID", Variant(6.5)},
        {skMin, "NOME", Variant("Cliente 1")},
        {skMax, "NOME", Variant("Cliente 9")},    // texts order as texts
        {skSum, "NOME", Variant::Null()},         // no number among them
        {skSum, "NADA", Variant::Null()},         // no such column
        {skCount, "NADA", Variant::Null()},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " kind " + std::to_string(c.kind));
        const TGridSummaryItem item{c.kind, QString::fromLatin1(c.field), QString()};
        const Variant v = Model()->SummaryValue(item);
        if (c.expected.IsNull()) {
            EXPECT_TRUE(v.IsNull()) << v.AsString().toStdString();
        } else if (c.expected.Kind() == VariantKind::Double) {
            ASSERT_TRUE(v.IsNumeric());
            EXPECT_DOUBLE_EQ(v.AsDouble(), c.expected.AsDouble());
        } else {
            EXPECT_TRUE(v == c.expected) << v.AsString().toStdString();
        }
    }
}

TEST_F(GridSummary, TheTextShowsTheValueAsItsColumnDoes)
{
    const TGridSummaryItem sum{skSum, QStringLiteral("VALOR"), QString()};
    EXPECT_EQ(Model()->SummaryText(sum, Model()->SummaryValue(sum)),
              QStringLiteral("Soma=") + Col("VALOR")->DisplayTextOf(Variant(99.0)));
    // An average of whole numbers keeps its fraction.
    const TGridSummaryItem avg{skAverage, QStringLiteral("ID"), QString()};
    EXPECT_EQ(Model()->SummaryText(avg, Model()->SummaryValue(avg)), QString::fromUtf8("Média=") + Variant(6.5).AsString());
    const TGridSummaryItem own{skMax, QStringLiteral("ID"), QStringLiteral("Maior: %1")};
    EXPECT_EQ(Model()->SummaryText(own, Model()->SummaryValue(own)), QStringLiteral("Maior: 12"));
}

TEST_F(GridSummary, TheFooterFollowsEditsTheFindFilterAndItsColumns)
{
    auto& items = Model()->FooterSummaryItems();
    items.push_back({skCount, QString(), QString()});
    items.push_back({skSum, QStringLiteral("ID"), QString()});
    items.push_back({skMax, QStringLiteral("ID"), QString()});
    Model()->FooterSummaryChanged();
    view->SetFooterVisible(true);
    EXPECT_TRUE(view->FooterVisible());
    // A count without a field stands under the first shown column.
    EXPECT_EQ(view->FooterText(Col("ID")), QString::fromUtf8("Quantidade=12\nSoma=78\nMáximo=12"));
    EXPECT_EQ(view->FooterText(Col("NOME")), QString());

    ds.First();
    ds.Edit();
    ds.FieldByName("ID")->SetAsInteger(100);
    ds.Post();
    EXPECT_EQ(view->FooterText(Col("ID")), QString::fromUtf8("Quantidade=12\nSoma=177\nMáximo=100"));

    Model()->SetFindText(QStringLiteral("leste"));
    EXPECT_EQ(view->FooterText(Col("ID")), QString::fromUtf8("Quantidade=3\nSoma=21\nMáximo=11"));
    Model()->SetFindText(QString());

    // Hiding the first column moves the record count under the next one.
    Col("ID")->SetVisible(false);
    EXPECT_EQ(view->FooterText(Col("NOME")), QStringLiteral("Quantidade=12"));
    Col("ID")->SetVisible(true);
    Col("VALOR")->SetWidth(160);
    items.push_back({skSum, QStringLiteral("VALOR"), QString()});
    Model()->FooterSummaryChanged();
    testsupport::ProcessEventsUntil([&] { return view->isVisible(); }, 1000);
    // The footer under the rows shows the sums under ID and VALOR; under NOME, nothing.
    const QImage shot = Save(QStringLiteral("grid-footer"));
    QWidget* footer = nullptr;
    for (QWidget* w : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible() && w->geometry().top() > Tree()->geometry().bottom() && (!footer || w->y() < footer->y()))
            footer = w; // the first thing under the rows (the navigator comes after it)
    ASSERT_NE(footer, nullptr);
    QHeaderView* h = Tree()->header();
    auto under = [&](const char* field) {
        const int c = Col(field)->Index();
        const int x = h->viewport()->mapTo(view.get(), QPoint(h->sectionViewportPosition(c), 0)).x();
        return testsupport::RegiaoNaTela(shot, *view, *view, QRect(x, footer->y(), h->sectionSize(c), footer->height()));
    };
    EXPECT_GT(testsupport::CoresNaRegiao(shot, under("ID")), 1);
    EXPECT_GT(testsupport::CoresNaRegiao(shot, under("VALOR")), 1);
    EXPECT_EQ(testsupport::CoresNaRegiao(shot, under("NOME")), 1);
}

TEST_F(GridSummary, GroupRowsShowEveryItemOverTheirOwnRecords)
{
    auto& items = Model()->DefaultGroupSummaryItems();
    items.push_back({skCount, QString(), QString()});
    items.push_back({skSum, QStringLiteral("ID"), QString()});
    items.push_back({skMin, QStringLiteral("VALOR"), QStringLiteral("menor %1")});
    Model()->GroupSummaryChanged();
    Col("GRUPO")->SetGroupIndex(0);
    ASSERT_EQ(Model()->rowCount(), 4);
    const QModelIndex leste = Model()->index(0, 0);
    EXPECT_EQ(leste.data().toString(), QStringLiteral("GRUPO: Leste (Quantidade=3) (Soma=21) (menor ")
                                           + Col("VALOR")->DisplayTextOf(Variant(4.5)) + QLatin1Char(')'));
    const TGridSummaryItem sum{skSum, QStringLiteral("ID"), QString()};
    EXPECT_TRUE(Model()->SummaryValue(sum, Model()->index(3, 0)) == Variant(qint64(18))); // Sul: 2 + 6 + 10
    // A data row is no group: it has no summary.
    EXPECT_TRUE(Model()->SummaryValue(sum, Model()->index(0, 0, leste)).IsNull());
}

} // namespace
