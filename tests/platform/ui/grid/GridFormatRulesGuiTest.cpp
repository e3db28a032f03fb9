// Conditional formatting drawn in the cells, kept in layouts and edited in the rules manager.
#include "tests/platform/ui/grid/GridFixture.h"

#include "platform/ui/grid/GridFormatRulesDialog.h"
#include "platform/ui/grid/GridLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>

using namespace gridtest;

namespace {

// Follows formatting rules from the model to the cell roles, the pixels, the stored layout and the
// rules dialog. Rule builds one rule, and the fixture's Rules replaces the model's whole list and
// announces it; At, Back, Text and Bold then ask a cell for its roles. All tests share eight
// customers whose VALOR is ID * 1.5, and dataset rows count from 0, so row 4 is ID 5 with 7.50.
// The two colours are also entries of the dialog's colour lists, so changing them here breaks the
// dialog test.
const QColor kRed = QColor::fromRgb(0xffcdd2);
const QColor kBlue = QColor::fromRgb(0x1565c0);

// An invalid colour, the default, means that the rule leaves that part of the format alone, so a
// later rule for bold does not wipe out an earlier background.
TGridFormatRule Rule(const char* column, TGridRuleOperator op, const char* v1, QColor back = {}, QColor text = {},
                     bool bold = false, bool row = false, const char* v2 = "")
{
    TGridFormatRule r;
    r.Column = QString::fromUtf8(column);
    r.Operator = op;
    r.Value1 = QString::fromUtf8(v1);
    r.Value2 = QString::fromUtf8(v2);
    r.Background = back;
    r.TextColor = text;
    r.Bold = bold;
    r.WholeRow = row;
    return r;
}

struct GridFormatRules : GridFixture
{
    void SetUp() override { Build(8); }
    QModelIndex At(int dataRow, const char* field) { return Model()->IndexOfDataRow(dataRow, view->ColumnByFieldName(field)->Index()); }
    // Without a matching rule the role holds nothing and the conversion yields a default brush,
    // whose colour is black. Black alone therefore does not prove that a background was set; the
    // role's validity has to be checked too.
    QColor Back(int dataRow, const char* field) { return At(dataRow, field).data(Qt::BackgroundRole).value<QBrush>().color(); }
    QColor Text(int dataRow, const char* field) { return At(dataRow, field).data(Qt::ForegroundRole).value<QBrush>().color(); }
    bool Bold(int dataRow, const char* field) { return At(dataRow, field).data(Qt::FontRole).value<QFont>().bold(); }
    // The list is written in place through the reference, so the model has to be told afterwards
    // with FormatRulesChanged.
    void Rules(std::vector<TGridFormatRule> rules)
    {
        Model()->FormatRules() = std::move(rules);
        Model()->FormatRulesChanged();
    }
};

TEST_F(GridFormatRules, MatchingCellsTakeTheFormatsLaterRulesOverriding)
{
    // VALOR is 1,5 per ID: rows 4.. (ID 5, 7,50) are above 6.
    Rules({Rule("VALOR", groGreater, "6", kRed),
           Rule("VALOR", groBetween, "9", QColor(), kBlue, true, false, "10,5"),
           Rule("GRUPO", groEqual, "sul", QColor(), QColor(), true, true)});
    struct Case { int row; const char* field; QColor back; QColor text; bool bold; };
    const Case cases[] = {
        {0, "VALOR", QColor(), QColor(), false},
        {4, "VALOR", kRed, QColor(), false},
        {5, "VALOR", kRed, kBlue, true},   // 9,00: both value rules; ID 6 is also "Sul"
        {6, "VALOR", kRed, kBlue, true},   // 10,50
        {4, "NOME", QColor(), QColor(), false}, // a column rule stays in its column
        {1, "NOME", QColor(), QColor(), true},  // "Sul": the whole row is bold
        {1, "ID", QColor(), QColor(), true},
        {2, "ID", QColor(), QColor(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Back(c.row, c.field), c.back.isValid() ? c.back : QColor(Qt::black)) << c.row << c.field;
        // Checks whether the role is set at all, since the line above cannot tell an unset
        // background from a black one.
        EXPECT_EQ(At(c.row, c.field).data(Qt::BackgroundRole).isValid(), c.back.isValid()) << c.row << c.field;
        EXPECT_EQ(At(c.row, c.field).data(Qt::ForegroundRole).isValid(), c.text.isValid()) << c.row << c.field;
        if (c.text.isValid()) {
            EXPECT_EQ(Text(c.row, c.field), c.text) << c.row << c.field;
        }
        EXPECT_EQ(Bold(c.row, c.field), c.bold) << c.row << c.field;
    }
    // Drawn: a formatted cell's middle has the rule's background.
    Tree()->clearSelection();
    // A selected or current cell may be painted with a highlight that would hide the rule's
    // background.
    Tree()->setCurrentIndex(QModelIndex());
    QCoreApplication::sendPostedEvents();
    const QImage shot = Save(QStringLiteral("grid-format-rules"));
    const QRect cell = InShot(shot, At(4, "VALOR"));
    EXPECT_EQ(QColor(shot.pixel(cell.left() + 3, cell.center().y())), kRed);
    const QRect plain = InShot(shot, At(0, "VALOR"));
    // The counterpart: row 0 holds 1.50, which is not above 6, so the same spot in its cell must
    // not be red.
    EXPECT_NE(QColor(shot.pixel(plain.left() + 3, plain.center().y())), kRed);
}

// The value changes through the dataset and the rules are not announced again, so the format has
// to come from the current value. The match of vip with VIP also shows that contains ignores case.
TEST_F(GridFormatRules, AnEditedValueFollowsTheRules)
{
    Rules({Rule("NOME", groContains, "vip", kRed)});
    EXPECT_FALSE(At(2, "NOME").data(Qt::BackgroundRole).isValid());
    ds.Locate("ID", Variant(3));
    ds.Edit();
    ds.FieldByName("NOME")->SetAsString("Cliente VIP");
    ds.Post();
    EXPECT_EQ(Back(2, "NOME"), kRed);
}

TEST_F(GridFormatRules, LayoutsKeepTheRulesAndOlderLayoutsReadWithNone)
{
    Rules({Rule("VALOR", groGreater, "6", kRed, kBlue, true, true), Rule("NOME", groEmpty, "")});
    const QString text = GridLayout::Store(*view);
    // Fixes the stored form: key order, colours as #rrggbb, flags as 1 and an empty second value
    // written out. Layouts already saved depend on it.
    EXPECT_TRUE(text.contains("[FormatRule]\nColumn=VALOR\nOperator=Greater\nValue1=6\nValue2=\nBackground=#ffcdd2\n"
                              "TextColor=#1565c0\nBold=1\nWholeRow=1\n"))
        << text.toStdString();
    TGridView other;
    // A second data source over the same dataset gives the other view the same columns while
    // sharing no view state with the first.
    TDataSource s2;
    s2.SetDataSet(&ds);
    other.SetDataSource(&s2);
    other.Model()->CreateDefaultColumns();
    GridLayout::Restore(other, text);
    EXPECT_EQ(other.Model()->FormatRules(), Model()->FormatRules());
    EXPECT_EQ(GridLayout::Store(other), text);

    // A layout from before rules were kept: it reads, and the view has none after it.
    QString older = text;
    // Cuts each rule section from its header up to the next opening bracket. This works because no
    // value in these rules contains a bracket.
    older.replace(QRegularExpression("\\[FormatRule\\]\\n[^\\[]*"), QString());
    ASSERT_FALSE(older.contains("FormatRule"));
    // The other view still has two rules from the restore above, so an empty list afterwards shows
    // that restoring replaces the rules and does not merely add to them.
    GridLayout::Restore(other, older);
    EXPECT_TRUE(other.Model()->FormatRules().empty());
}

TEST_F(GridFormatRules, AMalformedRuleIsRefusedBeforeTheViewChanges)
{
    Rules({Rule("VALOR", groGreater, "6", kRed)});
    const QString good = GridLayout::Store(*view);
    // The two arrays pair up by index: the first holds a valid fragment of the stored text, the
    // second what takes its place.
    const char* bad[] = {"Operator=Greater", "Background=#ffcdd2", "Column=VALOR", "Bold=0"};
    const char* worse[] = {"Operator=Like", "Background=red", "Column=", "Bold=2"};
    for (size_t i = 0; i < std::size(bad); ++i) {
        QString t = good;
        t.replace(QString::fromUtf8(bad[i]), QString::fromUtf8(worse[i]));
        // Makes sure the fragment was found; otherwise an unchanged, valid layout would be
        // restored and the missing exception would mislead.
        ASSERT_NE(t, good) << bad[i];
        EXPECT_THROW(GridLayout::Restore(*view, t), EGridLayoutError) << worse[i];
        // The view being restored is the one that holds the rule, so a restore that cleared the
        // list before reading the text would show here as 0.
        EXPECT_EQ(Model()->FormatRules().size(), 1u);
    }
}

TEST_F(GridFormatRules, TheRulesManagerEditsACopyUntilApplied)
{
    Rules({Rule("GRUPO", groEqual, "Norte", kRed)});
    TGridFormatRulesDialog d(Model());
    // The widgets are found by object name, so renaming one in the dialog gives a null pointer
    // here.
    auto* list = d.findChild<QListWidget*>("regras");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("GRUPO: Igual a Norte"));
    EXPECT_EQ(d.findChild<QComboBox*>("fundo")->currentText(), QStringLiteral("Vermelho claro"));

    d.findChild<QPushButton*>("novaRegra")->click();
    ASSERT_EQ(list->count(), 2);
    // The new rule becomes the current one, so the changes made in the fields below go to it and
    // not to the first rule.
    EXPECT_EQ(list->currentRow(), 1);
    auto* coluna = d.findChild<QComboBox*>("coluna");
    coluna->setCurrentIndex(coluna->findText("VALOR"));
    auto* condicao = d.findChild<QComboBox*>("condicao");
    // The operator serves as the index, which holds as long as the combo box lists the conditions
    // in the order of the enumeration.
    condicao->setCurrentIndex(groBetween);
    EXPECT_TRUE(d.findChild<QLineEdit*>("valor2")->isEnabled());
    d.findChild<QLineEdit*>("valor1")->setText("3");
    d.findChild<QLineEdit*>("valor2")->setText("6");
    auto* texto = d.findChild<QComboBox*>("corTexto");
    texto->setCurrentIndex(texto->findText("Azul"));
    d.findChild<QCheckBox*>("negrito")->setChecked(true);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("VALOR: Entre 3 e 6"));
    EXPECT_EQ(Model()->FormatRules().size(), 1u) << "nothing applied yet";
    d.show();
    testsupport::ProcessEventsUntil([&] { return d.isVisible(); }, 5000);
    // Drawn: both rules in the list, the second bound's box open with its value.
    const QImage shot = testsupport::SalvaTela(d, QStringLiteral("grid-format-rules-dialog"));
    for (int r = 0; r < 2; ++r)
        EXPECT_GT(testsupport::CoresNaRegiao(shot, testsupport::RegiaoNaTela(shot, d, *list->viewport(), list->visualItemRect(list->item(r))), 1), 1) << r;
    auto* valor2 = d.findChild<QLineEdit*>("valor2");
    EXPECT_GT(testsupport::CoresNaRegiao(shot, testsupport::RegiaoNaTela(shot, d, *valor2)), 1);

    // The first rule goes; the edited one stays.
    list->setCurrentRow(0);
    d.findChild<QPushButton*>("excluirRegra")->click();
    // The dialog's own list shrinks at once, while the model keeps its old rule until Apply.
    ASSERT_EQ(d.Rules().size(), 1u);
    d.Apply();
    ASSERT_EQ(Model()->FormatRules().size(), 1u);
    const TGridFormatRule& r = Model()->FormatRules().front();
    EXPECT_EQ(r.Column, "VALOR");
    EXPECT_EQ(r.Operator, groBetween);
    EXPECT_EQ(r.Value1, "3");
    EXPECT_EQ(r.Value2, "6");
    EXPECT_EQ(r.TextColor, kBlue);
    EXPECT_TRUE(r.Bold);
    // Row 1 holds 3.00, exactly the lower bound, and is coloured; row 0 with 1.50 lies below it
    // and stays plain.
    EXPECT_EQ(Text(1, "VALOR"), kBlue); // 3,00
    EXPECT_FALSE(At(0, "VALOR").data(Qt::ForegroundRole).isValid()); // 1,50
}

} // namespace
