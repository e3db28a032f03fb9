// A view's layout stored as text and restored: round trips, created columns, refused input.
#include "platform/ui/grid/GridFilter.h"
#include "platform/ui/grid/GridLayout.h"
#include "tests/platform/ui/grid/GridFixture.h"

#include <QHeaderView>

using namespace gridtest;

namespace {

// Checks that a view's layout survives being written as text and read into another view, and that
// bad text changes nothing. The stored text doubles as the measure of equality: two views count as
// having the same layout when Store gives the same string for both. Tests change the fixture's
// view, store it, restore into a second view over the same source, and compare texts, columns and
// shown records. The refusal tests restore into the changed view itself and compare its text
// before and after.
struct GridLayoutFixture : GridFixture
{
    // With 40 records the names stop at "Cliente 40", so the prefix "Cliente 1" takes 1 and 10 to
    // 19, which are the 11 rows expected after a restore.
    void SetUp() override { Build(40); }

    // A second view over the same records, with the default columns.
    std::unique_ptr<TGridView> OutraView()
    {
        // The caller owns the view, which shares the fixture's source and so must be gone before
        // the fixture is.
        auto v = std::make_unique<TGridView>();
        v->SetDataSource(&source);
        v->Model()->CreateDefaultColumns();
        return v;
    }
    // Every change a layout carries.
    void MudaTudo(TGridView& v)
    {
        TGridDataModel* m = v.Model();
        m->MoveColumn(v.ColumnByFieldName("VALOR")->Index(), 0);
        v.ColumnByFieldName("ATIVO")->SetVisible(false);
        v.ColumnByFieldName("NOME")->SetWidth(321);
        // The caption holds a backslash, an equals sign, quotes, a line break and an accented
        // letter. In a format of Key=value lines the break would end the value early unless it is
        // escaped, and the backslash is itself the escape sign.
        v.ColumnByFieldName("NOME")->SetCaption(QString::fromUtf8("Razão\\social = \"nome\"\nsegunda linha"));
        v.ColumnByFieldName("GRUPO")->SetGroupIndex(0);
        m->SortBy(v.ColumnByFieldName("VALOR"), Qt::DescendingOrder);
        // The last argument adds ID to the sort instead of replacing it, so VALOR stays the first
        // key and ID breaks its ties.
        m->SortBy(v.ColumnByFieldName("ID"), Qt::AscendingOrder, true);
        v.SetGroupByBoxVisible(true);
        v.SetFindPanelMode(fpAlways);
        v.SetDefaultRowHeight(27);
        // The filter is edited in place through a reference, so the model has to be told by
        // FilterChanged afterwards. The group summary below follows the same pattern.
        m->Filter().Root().Items.push_back(
            TGridFilterItem::Condition("NOME", foBeginsWith, {Variant(QStringLiteral("Cliente 1"))}));
        m->FilterChanged();
        m->DefaultGroupSummaryItems() = {TGridSummaryItem{skCount, QString(), QStringLiteral("Qtd=%1")}};
        m->GroupSummaryChanged();
    }
};

// What the user drags is the model's order: it is what a layout stores, and the header
// goes on mapping section i to column i.
TEST_F(GridLayoutFixture, AHeaderDraggedByTheUserIsStoredInItsNewPlace)
{
    auto campos = [](const TGridView& v) {
        QStringList n;
        for (int i = 0; i < v.ColumnCount(); ++i)
            n << v.Columns(i)->FieldName();
        return n;
    };
    const QStringList inicio = campos(*view);
    ASSERT_GE(inicio.size(), 4);
    // A hidden column takes part in the moves, to show that its hidden state travels with it and
    // does not stay at the old index.
    view->ColumnByFieldName(inicio[1])->SetVisible(false);
    QHeaderView* h = view->TreeView()->header();
    struct Arrasto
    {
        int de, para;
    };
    QStringList esperado = inicio;
    // With columns A B C D, the first drag gives B C A D, the second D B C A and the third D C B
    // A. Each drag starts from the order the one before it left.
    for (const Arrasto a : {Arrasto{0, 2}, Arrasto{3, 0}, Arrasto{2, 1}}) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(a.de).arg(a.para).toStdString());
        h->moveSection(a.de, a.para);
        esperado.move(a.de, a.para);
        EXPECT_EQ(campos(*view), esperado);
        // Left to itself, QHeaderView keeps a moved section as a visual order over unchanged
        // logical indexes. Here the model's columns move instead, so the header must be back to a
        // one-to-one mapping after each drag.
        for (int v = 0; v < h->count(); ++v)
            EXPECT_EQ(h->logicalIndex(v), v);
        EXPECT_FALSE(view->ColumnByFieldName(inicio[1])->Visible());
        EXPECT_TRUE(h->isSectionHidden(view->ColumnByFieldName(inicio[1])->Index()));
    }
    auto outra = OutraView();
    GridLayout::Restore(*outra, GridLayout::Store(*view));
    EXPECT_EQ(campos(*outra), esperado);
}

TEST_F(GridLayoutFixture, RestoredOnAnotherViewGivesTheSameLayoutAndRows)
{
    MudaTudo(*view);
    const QString guardado = GridLayout::Store(*view);
    auto outra = OutraView();
    // The two texts must differ beforehand, or their equality after the restore would prove
    // nothing.
    ASSERT_NE(GridLayout::Store(*outra), guardado);

    const GridLayout::TRestoreResult r = GridLayout::Restore(*outra, guardado);
    EXPECT_EQ(GridLayout::Store(*outra), guardado);
    EXPECT_EQ(r.FindPanel, fpAlways);
    // The find panel is left to the caller.
    EXPECT_EQ(outra->FindPanelMode(), fpManual);
    EXPECT_EQ(outra->Columns(0)->FieldName(), "VALOR");
    EXPECT_FALSE(outra->ColumnByFieldName("ATIVO")->Visible());
    EXPECT_EQ(outra->ColumnByFieldName("NOME")->Caption(), QString::fromUtf8("Razão\\social = \"nome\"\nsegunda linha"));
    EXPECT_EQ(outra->ColumnByFieldName("GRUPO")->GroupIndex(), 0);
    EXPECT_EQ(outra->DefaultRowHeight(), 27);
    EXPECT_TRUE(outra->GroupByBoxVisible());
    // Same filtered, sorted records: "Cliente 1", "Cliente 10".."Cliente 19".
    EXPECT_EQ(outra->Model()->ShownRecordCount(), 11);
    EXPECT_EQ(outra->Model()->ShownRecordCount(), view->Model()->ShownRecordCount());
    // GRUPO is grouped, yet it is not among the sorted columns: only the two SortBy keys are, in
    // the order they were added.
    std::vector<TGridColumn*> ordem = outra->Model()->SortedColumns();
    ASSERT_EQ(ordem.size(), 2u);
    EXPECT_EQ(ordem[0]->FieldName(), "VALOR");
    EXPECT_EQ(ordem[0]->SortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(ordem[1]->FieldName(), "ID");
}

TEST_F(GridLayoutFixture, StoredTextIsStableAndAManualFindPanelIsStoredAsAlways)
{
    const QString a = GridLayout::Store(*view);
    EXPECT_EQ(GridLayout::Store(*view), a);
    // The temporary view lives until the end of the full expression, long enough for Store to read
    // it.
    EXPECT_EQ(GridLayout::Store(*OutraView()), a);
    view->SetFindPanelMode(fpManual);
    // The line break in the searched text pins the whole value, so a longer number starting with 2
    // would not pass.
    EXPECT_TRUE(GridLayout::Store(*view).contains("FindPanel=2\n"));
    view->SetFindPanelMode(fpNever);
    EXPECT_TRUE(GridLayout::Store(*view).contains("FindPanel=0\n"));
}

TEST_F(GridLayoutFixture, MissingColumnsAreCreatedAndNoneIsDeleted)
{
    const QString guardado = GridLayout::Store(*view);
    auto outra = std::make_unique<TGridView>();
    outra->SetDataSource(&source);
    // The only column is bound to NOME but gets another name. Columns are matched by name, so the
    // stored NOME does not claim it: five are created beside it, making six.
    TGridColumn* propria = outra->CreateColumn("NOME");
    propria->SetName("SoDestaView");
    GridLayout::Restore(*outra, guardado);
    EXPECT_EQ(outra->ColumnCount(), 6);
    EXPECT_EQ(outra->Model()->FindColumn("SoDestaView"), propria);
    for (const char* campo : {"ID", "NOME", "GRUPO", "VALOR", "ATIVO"})
        EXPECT_NE(outra->Model()->FindColumn(campo), nullptr) << campo;
    // Stored columns take their stored places, so ID comes first although the view's own column
    // was there before it.
    EXPECT_EQ(outra->Model()->FindColumn("ID")->Index(), 0);
}

TEST_F(GridLayoutFixture, UnknownSectionsAndKeysAreIgnored)
{
    QString texto = GridLayout::Store(*view);
    texto.replace("[View]\n", "; a comment\n[View]\nNovidade=1\n");
    texto.replace("[Column]\nName=NOME\n", "[Column]\nName=NOME\nCorDeFundo=azul\n");
    texto += "\n[Extensao]\nQualquer=coisa\n";
    // Spaces around the equals sign must be accepted too, in each Width line of the text.
    texto.replace("Width=", "Width = ");
    auto outra = OutraView();
    GridLayout::Restore(*outra, texto);
    EXPECT_EQ(GridLayout::Store(*outra), GridLayout::Store(*view));
}

TEST_F(GridLayoutFixture, MalformedTextIsRefusedAndTheViewIsLeftAsItWas)
{
    const QString bom = GridLayout::Store(*view);
    // The loop runs up to and including MaxColumns, which makes one column more than the limit.
    QString muitas = "[View]\nVersion=1\n";
    for (int i = 0; i <= GridLayout::MaxColumns; ++i)
        muitas += QStringLiteral("[Column]\nName=C%1\n").arg(i);
    // Each text is meant to break one rule. The replace works on a copy, so bom stays valid for
    // the last restore. The overlong text is a valid header followed by one huge comment line,
    // leaving its length as the reason to refuse it.
    const struct
    {
        const char* caso;
        QString texto;
    } casos[] = {
        {"binary garbage", QString::fromLatin1("\x01\x02PK\x03\x04 not a layout")},
        {"empty", QString()},
        {"no view section", "[Column]\nName=ID\n"},
        {"key outside a section", "Version=1\n[View]\n"},
        {"line without a key", "[View]\nVersion=1\n=5\n"},
        {"unclosed section", "[View\nVersion=1\n"},
        {"newer version", "[View]\nVersion=99\n"},
        {"width not a number", QString(bom).replace("Width=", "Width=x")},
        {"width zero", "[View]\nVersion=1\n[Column]\nName=ID\nWidth=0\n"},
        {"visible not 0/1", "[View]\nVersion=1\n[Column]\nName=ID\nVisible=yes\n"},
        {"find panel out of range", "[View]\nVersion=1\nFindPanel=7\n"},
        {"unknown sort order", "[View]\nVersion=1\n[Column]\nName=ID\nSortOrder=Sideways\n"},
        {"unknown summary kind", "[View]\nVersion=1\n[Summary]\nKind=Median\n"},
        {"bad escape", "[View]\nVersion=1\n[Column]\nName=I\\qD\n"},
        {"cut escape", "[View]\nVersion=1\n[Column]\nName=ID\\u00\n"},
        {"column without identity", "[View]\nVersion=1\n[Column]\nWidth=50\n"},
        {"filter not criteria", "[View]\nVersion=1\nFilter=((( nonsense\n"},
        {"too many columns", muitas},
        {"too long", "[View]\nVersion=1\n;" + QString(GridLayout::MaxTextLength, u'x')},
    };
    // The view is moved away from its defaults first, so a refused text that reset or half applied
    // anything would show up in the comparison.
    MudaTudo(*view);
    const QString antes = GridLayout::Store(*view);
    for (const auto& c : casos) {
        // Several texts name a good column before the bad key, so the whole text has to be checked
        // before the first change is made to the view.
        EXPECT_THROW(GridLayout::Restore(*view, c.texto), EGridLayoutError) << c.caso;
        EXPECT_THROW(GridLayout::Validate(c.texto), EGridLayoutError) << c.caso;
        EXPECT_EQ(GridLayout::Store(*view), antes) << c.caso;
    }
    // Still usable.
    GridLayout::Restore(*view, bom);
    EXPECT_EQ(GridLayout::Store(*view), bom);
}

TEST_F(GridLayoutFixture, ErrorNamesTheLine)
{
    try {
        GridLayout::Restore(*view, "[View]\nVersion=1\n[Column]\nName=ID\nWidth=abc\n");
        FAIL() << "no error";
    } catch (const EGridLayoutError& e) {
        EXPECT_TRUE(e.Message().contains("linha 5")) << e.Message().toStdString();
    }
}

} // namespace
