// Number cells take what the grid shows ("2.500,50", "R$ 1.234,00"), refuse letters as they
// are typed and keep a bad number in the editor, reported, with the record still in edit.
#include "tests/platform/ui/grid/GridFixture.h"

#include "platform/ui/grid/GridDelegate.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QTest>
#include <QtNumeric>

using namespace gridtest;

namespace {

struct GridNumberEntry : GridFixture
{
    void SetUp() override { Build(4); }

    // Opens the editor of a cell of the first record for a column of the given kind.
    QWidget* Open(const char* field, TGridColumnKind kind, int decimals = 2)
    {
        TGridColumn* c = view->ColumnByFieldName(QString::fromLatin1(field));
        c->SetKind(kind);
        c->Properties().Decimals = decimals;
        Model()->ColumnChanged(c);
        Select(0, QString::fromLatin1(field));
        Tree()->setFocus();
        if (!view->ShowEditor())
            return nullptr;
        return view->ActiveEditor();
    }
    static QString Text(QWidget* editor)
    {
        if (auto* s = qobject_cast<QAbstractSpinBox*>(editor))
            return s->text();
        return static_cast<QLineEdit*>(editor)->text();
    }
    static void TypeOver(QWidget* editor, const QString& text)
    {
        if (auto* s = qobject_cast<QAbstractSpinBox*>(editor))
            s->selectAll();
        else
            static_cast<QLineEdit*>(editor)->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, text);
    }
    void CloseEditor()
    {
        if (QWidget* e = view->ActiveEditor())
            QMetaObject::invokeMethod(Tree()->itemDelegate(), "closeEditor", Q_ARG(QWidget*, e),
                                      Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
        if (IsEditState(ds.State()))
            ds.Cancel();
        dialogs->Clear();
    }
};

struct Entry
{
    const char* field;
    TGridColumnKind kind;
    int decimals;
    const char* typed;
    double stored;               // NaN: refused
    const char* shown = nullptr; // the editor's text when it is not what was typed
};

} // namespace

TEST_F(GridNumberEntry, EveryNumberCellReadsTheFormItShows)
{
    const Entry cases[] = {
        {"VALOR", gkText, 2, "2.500,50", 2500.5},
        {"VALOR", gkText, 2, "R$ 1.234,00", 1234}, // a currency field shows its symbol
        {"VALOR", gkText, 2, "-3,5", -3.5},
        {"VALOR", gkCurrency, 2, "R$ 2.500,50", 2500.5},
        {"VALOR", gkCurrency, 2, "2.500", 2500, "R$ 2.500"}, // the editor shows the symbol itself
        {"VALOR", gkCalc, 2, "2.500,50", 2500.5},
        {"VALOR", gkCalc, 2, "R$ 1.234,00", 1234},
        {"VALOR", gkCalc, 2, "2.500+10*3", 2530},
        {"VALOR", gkSpin, 2, "1.234,5", 1234.5},
        {"ID", gkText, 0, "1.000", 1000},
        {"ID", gkSpin, 0, "2.000", 2000},
        {"ID", gkButton, 0, "1.000", 1000}, // a code with its search
        {"ID", gkCalc, 0, "3*2", 6},
        {"VALOR", gkCalc, 2, "0.250", 0.25}, // a calculator's lone point is its decimal point
        // Not numbers: reported, the record keeps its value, the editor its text.
        {"VALOR", gkText, 2, "1.5", qQNaN()},
        {"VALOR", gkCurrency, 2, "2.50,0", qQNaN(), "R$ 2.50,0"},
        {"VALOR", gkCalc, 2, "2*(3", qQNaN()},
        {"ID", gkText, 0, "1.00", qQNaN()},
        {"ID", gkText, 0, "99.999.999.999.999.999.999", qQNaN()}, // beyond any whole number
        {"ID", gkSpin, 0, "1.5", qQNaN()},
        // A group no thousands group can be: not 250, 1 or -250.
        {"VALOR", gkText, 2, "0.250", qQNaN()},
        {"VALOR", gkText, 2, "0.001", qQNaN()},
        {"VALOR", gkText, 2, "-0.250", qQNaN()},
        {"VALOR", gkCurrency, 2, "0.250", qQNaN(), "R$ 0.250"},
        {"VALOR", gkSpin, 2, "0.250", qQNaN()},
        {"ID", gkText, 0, "0.250", qQNaN()},
        // A decimal comma in a whole number is refused, never dropped into 15.
        {"ID", gkText, 0, "1,5", qQNaN()},
        {"ID", gkSpin, 0, "1,5", qQNaN()},
        {"ID", gkButton, 0, "1,5", qQNaN()},
        {"ID", gkCalc, 0, "1,5", qQNaN()},
    };
    for (const Entry& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " kind " + std::to_string(c.kind) + " \"" + c.typed + "\"");
        const double before = ds.FieldByName(c.field)->AsFloat();
        QWidget* editor = Open(c.field, c.kind, c.decimals);
        ASSERT_NE(editor, nullptr);
        TypeOver(editor, QString::fromUtf8(c.typed));
        const QString shown = QString::fromUtf8(c.shown ? c.shown : c.typed);
        ASSERT_EQ(Text(editor), shown) << "every character of a number goes in";
        Key(editor, Qt::Key_Tab);
        EXPECT_EQ(ds.State(), dsEdit);
        if (qIsNaN(c.stored)) {
            ASSERT_EQ(dialogs->Messages().size(), 1u);
            const QString message = dialogs->Messages()[0].text;
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.typed)) && message.contains(QString::fromUtf8("não é um número")))
                << message.toStdString();
            EXPECT_EQ(view->ActiveEditor(), editor) << "the editor stays open";
            EXPECT_EQ(Text(editor), shown);
            EXPECT_EQ(ds.FieldByName(c.field)->AsFloat(), before);
            // Leaving for another row does not take the record away from the bad number.
            QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {},
                              Tree()->visualRect(Model()->IndexOfDataRow(2, 1)).center());
            EXPECT_EQ(ds.ActiveRow(), 0);
            EXPECT_EQ(dialogs->Messages().size(), 1u) << "one try, one message";
        } else {
            EXPECT_TRUE(dialogs->Messages().empty()) << dialogs->Messages()[0].text.toStdString();
            EXPECT_DOUBLE_EQ(ds.FieldByName(c.field)->AsFloat(), c.stored);
        }
        CloseEditor();
    }
}

TEST_F(GridNumberEntry, LettersAreRefusedAsTheyAreTyped)
{
    const struct
    {
        const char* field;
        TGridColumnKind kind;
        int decimals;
        const char* typed;
        const char* kept;
    } cases[] = {
        {"VALOR", gkText, 2, "12abc,5", "12,5"},
        {"VALOR", gkCalc, 2, "2x3+1", "23+1"},
        {"VALOR", gkCurrency, 2, "R$ 1e3", "R$ 13"},
        {"VALOR", gkSpin, 2, "4q,5", "4,5"},
        {"ID", gkText, 0, "4z5", "45"},
        {"ID", gkSpin, 0, "4,5z", "4,5"}, // the comma stays, to be refused when left
        {"ID", gkButton, 0, "12ab", "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " kind " + std::to_string(c.kind) + " \"" + c.typed + "\"");
        QWidget* editor = Open(c.field, c.kind, c.decimals);
        ASSERT_NE(editor, nullptr);
        TypeOver(editor, QString::fromUtf8(c.typed));
        EXPECT_EQ(Text(editor), QString::fromUtf8(c.kept));
        CloseEditor();
    }
}

TEST_F(GridNumberEntry, TheEditorOpensOnTheNumberWithTheCellsSeparators)
{
    ds.Edit();
    ds.FieldByName("VALOR")->SetAsFloat(2500.125);
    ds.Post();
    const struct
    {
        TGridColumnKind kind;
        const char* shown;
    } cases[] = {{gkText, "2500,125"}, {gkCalc, "2500,125"}, {gkCurrency, "R$ 2.500,13"}};
    for (const auto& c : cases) {
        QWidget* editor = Open("VALOR", c.kind);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(Text(editor), QString::fromUtf8(c.shown)) << "kind " << c.kind;
        Key(editor, Qt::Key_Tab);
        EXPECT_TRUE(dialogs->Messages().empty());
        EXPECT_EQ(ds.FieldByName("VALOR")->AsFloat(), 2500.125) << "an untouched editor changes nothing, kind " << c.kind;
        CloseEditor();
    }
}

TEST_F(GridNumberEntry, APostWaitsForTheBadNumberToBeCorrected)
{
    QWidget* editor = Open("VALOR", gkText);
    ASSERT_NE(editor, nullptr);
    TypeOver(editor, QStringLiteral("2.50,0"));
    view->Navigator()->Click(nbPost);
    EXPECT_EQ(ds.State(), dsEdit) << "not posted without the typed value";
    ASSERT_EQ(dialogs->Messages().size(), 1u);
    EXPECT_TRUE(dialogs->Messages()[0].text.contains(QStringLiteral("2.50,0")));
    EXPECT_EQ(view->ActiveEditor(), editor);
    EXPECT_EQ(Text(editor), QStringLiteral("2.50,0"));
    // A post from code stops too, silently: the user was told.
    EXPECT_THROW(ds.Post(), EAbort);
    EXPECT_EQ(dialogs->Messages().size(), 1u);
    // Corrected, it goes.
    TypeOver(editor, QStringLiteral("2.500,0"));
    view->Navigator()->Click(nbPost);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_DOUBLE_EQ(ds.FieldByName("VALOR")->AsFloat(), 2500);
    EXPECT_EQ(dialogs->Messages().size(), 1u);
}
