// Validation icons: a column's OnValidateDrawValue marks the cells whose values fail with
// an icon and a hint.
#include "tests/platform/ui/grid/GridFixture.h"

#include <QIcon>

using namespace gridtest;

namespace {

// Checks the marks a column puts on its cells through three paths: the model's decoration and
// tooltip roles, the view's hint, and the pixels drawn. SetUp builds eight rows and hangs a rule
// on VALOR that counts its calls in asked, so a test can tell whether the handler ran as well as
// what it answered. Nothing is marked until a test calls SetShowErrorIcon(true). The last test
// swaps the rule for one that throws.
struct GridValidationIcon : GridFixture
{
    TGridColumn* valor = nullptr;
    int asked = 0;
    void SetUp() override
    {
        Build(8);
        valor = view->ColumnByFieldName("VALOR");
        // Above 6 fails, exactly 6 warns, 1.5 is told as information.
        valor->OnValidateDrawValue = [this](TGridColumn*, int, const Variant& v, TGridValidateInfo& info) {
            ++asked;
            // Comparing doubles with == holds here because 6 and 1.5 both have exact binary forms.
            const double d = v.AsDouble();
            if (d > 6) {
                info.ErrorType = gveError;
                info.ErrorText = QStringLiteral("Valor acima do limite");
            } else if (d == 6) {
                info.ErrorType = gveWarning;
                info.ErrorText = QStringLiteral("Valor no limite");
            } else if (d == 1.5) {
                // ErrorText stays as it arrived, which is why the case for row 0 expects an icon
                // and an empty hint.
                info.ErrorType = gveInfo;
            }
        };
    }
    QModelIndex At(int dataRow, TGridColumn* c) { return Model()->IndexOfDataRow(dataRow, c->Index()); }
    bool HasIcon(int dataRow) { return !At(dataRow, valor).data(Qt::DecorationRole).value<QIcon>().isNull(); }
};

TEST_F(GridValidationIcon, OnlyFailingCellsShowTheIconAndTheirHint)
{
    EXPECT_FALSE(HasIcon(5)) << "no icons until the column is told to show them";
    // Asking for the decoration above must not even call the handler while icons are off.
    EXPECT_EQ(asked, 0);
    valor->SetShowErrorIcon(true);
    view->SetCellHints(true);
    struct Case { int row; bool icon; const char* hint; };
    const Case cases[] = {
        {0, true, ""},                        // information without a text: the icon alone
        {1, false, ""},                       // 3,00 passes
        {3, true, "Valor no limite"},         // 6,00
        {4, true, "Valor acima do limite"},   // 7,50
        {7, true, "Valor acima do limite"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasIcon(c.row), c.icon) << "row " << c.row;
        EXPECT_EQ(At(c.row, valor).data(Qt::ToolTipRole).toString(), QString::fromUtf8(c.hint)) << "row " << c.row;
        if (*c.hint) {
            EXPECT_EQ(view->CellHint(At(c.row, valor)), QString::fromUtf8(c.hint));
        }
    }
    EXPECT_TRUE(At(4, view->ColumnByFieldName("NOME")).data(Qt::DecorationRole).isNull()) << "other columns unmarked";
    const QRect cell = Tree()->visualRect(At(4, valor));
    ASSERT_FALSE(cell.isEmpty());
    // The icon is drawn: the cell's left part is no longer plain background.
    const QImage picture = Save(QStringLiteral("grid-validation-icons"));
    const QImage shot = picture.copy(InShot(picture, At(4, valor)));
    // Row 1 passes the rule, so its cell in the same picture serves as the unmarked reference.
    const QImage plain = picture.copy(InShot(picture, At(1, valor)));
    int differ = 0;
    // Only the left third is compared, and the smaller of both sizes keeps pixel() inside each
    // image.
    for (int x = 0; x < std::min(shot.width(), plain.width()) / 3; ++x)
        for (int y = 0; y < std::min(shot.height(), plain.height()); ++y)
            differ += shot.pixel(x, y) != plain.pixel(x, y);
    EXPECT_GT(differ, 20);
}

TEST_F(GridValidationIcon, TheIconFollowsAnEditedValue)
{
    valor->SetShowErrorIcon(true);
    EXPECT_FALSE(HasIcon(1));
    // ID 2 is data row 1; its 3,00 passes until the post makes it 99, above the limit of 6.
    ds.Locate("ID", Variant(2));
    ds.Edit();
    ds.FieldByName("VALOR")->SetAsFloat(99);
    ds.Post();
    EXPECT_TRUE(HasIcon(1));
}

TEST_F(GridValidationIcon, AFailingHandlerIsReportedOnceAndAskedNoMore)
{
    valor->OnValidateDrawValue = [this](TGridColumn*, int, const Variant&, TGridValidateInfo&) {
        ++asked;
        throw Exception(QStringLiteral("regra quebrada"));
    };
    valor->SetShowErrorIcon(true);
    Tree()->viewport()->repaint();
    EXPECT_FALSE(HasIcon(4));
    testsupport::ProcessEventsUntil([&] { return !dialogs->Messages().empty(); }, 5000);
    // The count is taken after the error was shown; another repaint and a turn of the event loop
    // must leave it as it is.
    const int after = asked;
    Tree()->viewport()->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, after);
    // The failure switches the column's icons off, which is what stops further calls.
    EXPECT_FALSE(valor->ShowErrorIcon());
    ASSERT_EQ(dialogs->Messages().size(), 1u);
    EXPECT_EQ(dialogs->Messages().front().text, QStringLiteral("regra quebrada"));
}

} // namespace
