// The grid over a 1,000-row client dataset: rows in place, current record, editing and posting.
#include "tests/platform/ui/grid/GridFixture.h"

#include <QLineEdit>

using namespace gridtest;

namespace {

struct Grid : GridFixture
{
    void SetUp() override { Build(1000); }
};

TEST_F(Grid, ShowsTheRecordsWithoutCopyingThem)
{
    EXPECT_EQ(Model()->rowCount(), 1000);
    EXPECT_EQ(Model()->columnCount(), 5);
    EXPECT_EQ(Cell(0, "NOME"), QStringLiteral("Cliente 1"));
    EXPECT_EQ(Cell(999, "ID"), QStringLiteral("1000"));
    EXPECT_EQ(Cell(1, "VALOR"), QStringLiteral("R$ 3,00"));
    EXPECT_EQ(Model()->IndexOfDataRow(1, 4).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // A change made through the dataset shows at once: the model reads the record itself.
    ds.Locate("ID", Variant(3));
    ds.Edit();
    ds.FieldByName("NOME")->SetAsString("Mudado");
    ds.Post();
    EXPECT_EQ(Cell(2, "NOME"), QStringLiteral("Mudado"));
}

TEST_F(Grid, CurrentRowAndDatasetFollowEachOther)
{
    Select(10, "NOME");
    EXPECT_EQ(ds.RecNo(), 11);
    ds.Locate("ID", Variant(500));
    EXPECT_EQ(Model()->DataRow(Tree()->currentIndex()), 499);
    view->Navigator()->Click(nbLast);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1000);
    view->Navigator()->Click(nbPrior);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 999);
    EXPECT_EQ(view->Navigator()->InfoText(), QStringLiteral("Registro 999 de 1000"));
}

TEST_F(Grid, EditingACellAndPostingWritesTheRecord)
{
    Select(4, "NOME");
    ASSERT_TRUE(view->ShowEditor());
    auto* editor = qobject_cast<QLineEdit*>(view->ActiveEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(editor->text(), QStringLiteral("Cliente 5"));
    editor->setText(QStringLiteral("Cliente cinco"));
    EXPECT_TRUE(view->Navigator()->ButtonEnabled(nbPost));
    view->Navigator()->Click(nbPost);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.Lookup("ID", Variant(5), "NOME").AsString(), QStringLiteral("Cliente cinco"));
    EXPECT_EQ(Cell(4, "NOME"), QStringLiteral("Cliente cinco"));
    EXPECT_EQ(ds.ChangeCount(), 1);
}

} // namespace
