// The grid's rows under filter criteria.
#include "GridFixture.h"

namespace {

using gridtest::GridFixture;
using Item = TGridFilterItem;

struct GridFilterRows : GridFixture
{
    std::vector<int> ShownIds()
    {
        std::vector<int> ids;
        for (int p = 0; p < Model()->ShownRecordCount(); ++p)
            ids.push_back(ds.RowValue(Model()->ShownDataRow(p), ds.FieldByName("ID")).AsInteger());
        return ids;
    }
};

TEST_F(GridFilterRows, RejectedRowsAreNotShown)
{
    Build(8);
    TGridFilterCriteria& f = Model()->Filter();
    f.Root().BoolOperator = fboOr;
    f.Root().Items.push_back(Item::Condition("GRUPO", foEqual, {Variant("norte")}));
    f.Root().Items.push_back(Item::Condition("VALOR", foGreater, {Variant(10)}));
    Model()->FilterChanged();
    EXPECT_EQ(ShownIds(), (std::vector<int>{1, 5, 7, 8}));
    EXPECT_EQ(Model()->rowCount(), 4);

    // With the find text too, both must accept a row.
    Model()->SetFindText(QStringLiteral("\"Cliente 7\""));
    EXPECT_EQ(ShownIds(), (std::vector<int>{7}));
    Model()->SetFindText(QString());

    // Inactive criteria are kept but filter nothing.
    f.SetActive(false);
    Model()->FilterChanged();
    EXPECT_EQ(Model()->ShownRecordCount(), 8);
    f.SetActive(true);
    f.Clear();
    Model()->FilterChanged();
    EXPECT_EQ(Model()->ShownRecordCount(), 8);
}

TEST_F(GridFilterRows, ItemIsTheColumnOfThatNameElseTheField)
{
    Build(6);
    // A column named like another field reads its own field.
    view->ColumnByFieldName("NOME")->SetName(QStringLiteral("GRUPO"));
    TGridFilterCriteria& f = Model()->Filter();
    f.Root().Items.push_back(Item::Condition("GRUPO", foLike, {Variant("*5")}));
    Model()->FilterChanged();
    EXPECT_EQ(ShownIds(), (std::vector<int>{5}));

    // A field without a column.
    Model()->DeleteColumn(view->ColumnByFieldName("ATIVO"));
    f.Clear();
    f.Root().Items.push_back(Item::Condition("ATIVO", foEqual, {Variant(true)}));
    Model()->FilterChanged();
    EXPECT_EQ(ShownIds(), (std::vector<int>{2, 4, 6}));

    // Sorting keeps to the accepted rows.
    Model()->SortBy(view->ColumnByFieldName("ID"), Qt::DescendingOrder);
    EXPECT_EQ(ShownIds(), (std::vector<int>{6, 4, 2}));
}

} // namespace
