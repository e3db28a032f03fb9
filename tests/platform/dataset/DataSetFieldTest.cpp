// Nested dataset fields hold no column; a dataset with a range shows only the rows in it.
#include "platform/dataset/DataSetField.h"

#include <gtest/gtest.h>

namespace {

// Shows the rows whose GRUPO equals Grupo.
class TTabelaFaixa : public TMemTable
{
public:
    int Grupo = 1;
    void Liga(bool v) { SetRanged(v); }

protected:
    bool InRange(const TPackedRecord& values) const override { return values.At(0).AsInteger() == Grupo; }
};

} // namespace

TEST(DataSetField, TakesNoColumnAndNoValue)
{
    TMemTable t;
    t.FieldDefs().Add("ID", ftInteger);
    auto* id = t.CreateField("ID", ftInteger);
    auto campo = std::make_unique<TDataSetField>();
    campo->SetFieldName("cst_FILHO");
    auto* filho = static_cast<TDataSetField*>(t.AddField(std::move(campo)));
    t.CreateDataSet(); // no definition named cst_FILHO, and no "not found"
    t.AppendRecord({Variant(1)});
    EXPECT_EQ(id->AsInteger(), 1);
    EXPECT_TRUE(filho->IsNull());
    EXPECT_EQ(filho->DataType(), ftDataSet);
    EXPECT_EQ(FieldTypeName(ftDataSet), "DataSet");
    t.Edit();
    EXPECT_THROW(filho->SetAsInteger(2), Exception);
    t.Cancel();

    {
        TMemTable aninhada;
        filho->SetNestedDataSet(&aninhada);
        EXPECT_EQ(filho->NestedDataSet(), &aninhada);
    }
    EXPECT_EQ(filho->NestedDataSet(), nullptr); // freed meanwhile
}

TEST(DataSetField, ARangeKeepsRowsOutOfTheViewUntilResync)
{
    TTabelaFaixa t;
    t.FieldDefs().Add("GRUPO", ftInteger);
    t.FieldDefs().Add("NOME", ftString, 10);
    t.CreateDataSet();
    for (int g : {1, 2, 1, 3})
        t.AppendRecord({Variant(g), Variant(QStringLiteral("g%1").arg(g))});
    EXPECT_EQ(t.RecordCount(), 4);

    t.Liga(true);
    t.Resync();
    EXPECT_EQ(t.RecordCount(), 2);
    t.Grupo = 3;
    t.Resync();
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.FieldByName("NOME")->AsString(), "g3");

    // The range and a filter both apply.
    t.Grupo = 1;
    t.SetFilter("NOME = 'g1' or NOME = 'g3'");
    t.SetFiltered(true);
    EXPECT_EQ(t.RecordCount(), 2);
    t.SetFiltered(false);
    t.Liga(false);
    t.Resync();
    EXPECT_EQ(t.RecordCount(), 4);
}
