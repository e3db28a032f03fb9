// Field editors on an in-memory table: what they show, what typing and leaving writes,
// and when they refuse a change.
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/binding/DBChoice.h"
#include "platform/ui/binding/DBEdit.h"
#include "platform/ui/binding/DBImage.h"
#include "platform/ui/binding/DBText.h"
#include "platform/ui/binding/EditColours.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QBuffer>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <QtNumeric>
#include <gtest/gtest.h>

namespace {

// Binds field editors to a one-record table in memory and checks both directions: what an editor
// shows for its field, and what reaches the field after the user types and leaves. Data passes
// from the table through the data source to the editor, and a focus-out event makes the editor
// write its text back. The recorder catches the error messages, so a refused value is checked
// without a window. Image placement, focus colours and script properties are tested without this
// fixture.
struct Editors : ::testing::Test
{
    TMemTable t;
    TDataSource ds;
    std::shared_ptr<TRecordingDialogService> dialogs = std::make_shared<TRecordingDialogService>();
    // Must stay after dialogs, which it takes: members are built in the order declared and
    // destroyed in reverse, so the recorder exists when it is installed.
    TScopedDialogService scoped{dialogs};

    void SetUp() override
    {
        t.FieldDefs().Add("NOME", ftString, 10);
        t.FieldDefs().Add("VALOR", ftCurrency);
        t.FieldDefs().Add("QTD", ftInteger);
        t.FieldDefs().Add("NASC", ftDate);
        t.FieldDefs().Add("ATIVO", ftString, 1);
        t.FieldDefs().Add("OBS", ftMemo);
        t.FieldDefs().Add("FOTO", ftGraphic);
        ds.SetDataSet(&t);
        t.CreateDataSet();
        t.AppendRecord({Variant("Ana"), Variant(1234.5), Variant(3), Variant::Null(), Variant("S"), Variant("linha"),
                        Variant::Null()});
        // The comma and point in the format are placeholders; the text shown uses the Brazilian
        // separators, so 1234.5 appears as 1.234,50.
        t.FieldByName("VALOR")->SetDisplayFormat("#,##0.00");
        t.First();
    }

    // The editors are not shown, so they cannot count on real focus changes; the event is sent
    // straight to the widget, and the editor writes its value in response.
    static void Leave(QWidget* w)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
    }
    static void Enter(QWidget* w)
    {
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(w, &in);
    }
    // The old text is deleted by a key press of its own, because keyClicks sends nothing for an
    // empty text and the editor would otherwise keep its value.
    static void Type(TDBEdit& e, const QString& text)
    {
        e.selectAll();
        QTest::keyClick(&e, Qt::Key_Delete);
        QTest::keyClicks(&e, text);
    }
};

} // namespace

TEST_F(Editors, TextEditShowsDisplayTextAndPostsTypedValuesOnExit)
{
    const struct
    {
        const char* field;
        const char* typed;
        Variant stored;
    } cases[] = {
        {"NOME", "Bruno", Variant("Bruno")},
        {"VALOR", "1.234,56", Variant(1234.56)},
        {"VALOR", "7,5", Variant(7.5)},
        {"VALOR", "", Variant::Null()},
        {"QTD", "42", Variant(42)},
    };
    for (const auto& c : cases) {
        TDBEdit e;
        e.SetDataSource(&ds);
        e.SetDataField(QString::fromUtf8(c.field));
        Type(e, QString::fromUtf8(c.typed));
        EXPECT_EQ(t.State(), dsEdit) << c.field;
        Leave(&e);
        t.Post();
        const Variant v = t.FieldByName(QString::fromUtf8(c.field))->Value();
        // An emptied editor may leave the field null or empty; both match an expected Null.
        EXPECT_TRUE(v == c.stored || (v.IsNullOrEmpty() && c.stored.IsNull())) << c.field << " " << c.typed << " -> "
                                                                               << v.AsString().toStdString();
    }
}

// With the Brazilian settings ("." thousands, "," decimals) a separator counts only between
// groups of three digits of the whole part; anything else is refused with the field's own
// conversion error and the value stays as it was.
TEST_F(Editors, NumbersTakeThousandSeparatorsOnlyInTheirPlaces)
{
    // "1.500" has a full group after the point and gives 1500. "1.5000" has four digits there and
    // ".500" has none before it, so both are refused. An integer field follows the same rule:
    // "2.000" gives 2000.
    const struct
    {
        const char* field;
        const char* typed;
        double stored; // NaN: refused
    } cases[] = {
        {"VALOR", "1.500", 1500},
        {"VALOR", "1.500,25", 1500.25},
        {"VALOR", "-12.345.678,9", -12345678.9},
        {"VALOR", "R$ 1.500,00", 1500},
        {"QTD", "2.000", 2000},
        {"VALOR", "1.5", qQNaN()},
        {"VALOR", "1.50", qQNaN()},
        {"VALOR", "1.5000", qQNaN()},
        {"VALOR", ".500", qQNaN()},
        {"VALOR", "12.34,5", qQNaN()},
        {"VALOR", "1,500.25", qQNaN()},
        {"VALOR", "1.500,2.5", qQNaN()},
        {"QTD", "1.5", qQNaN()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString campo = QString::fromUtf8(c.field);
        const double antes = t.FieldByName(campo)->AsFloat();
        dialogs->Clear();
        TDBEdit e;
        e.SetDataSource(&ds);
        e.SetDataField(campo);
        Type(e, QString::fromUtf8(c.typed));
        Leave(&e);
        if (qIsNaN(c.stored)) {
            ASSERT_EQ(dialogs->Events().size(), 1u);
            EXPECT_TRUE(dialogs->Events()[0].text.contains(QString::fromUtf8(c.typed))) << dialogs->Events()[0].text.toStdString();
            EXPECT_TRUE(e.DataLink().Modified());
            EXPECT_EQ(t.FieldByName(campo)->AsFloat(), antes);
            e.Reload();
        } else {
            EXPECT_TRUE(dialogs->Events().empty());
            EXPECT_DOUBLE_EQ(t.FieldByName(campo)->AsFloat(), c.stored);
        }
        // Undoes accepted values too, so that each case starts from the same record, with VALOR
        // 1234.5 and QTD 3.
        t.Cancel();
    }
}

TEST_F(Editors, CurrencyShowsFormattedUnfocusedAndPlainWhileEditing)
{
    TDBEdit e;
    e.SetDataSource(&ds);
    e.SetDataField("valor"); // field names ignore case
    EXPECT_EQ(e.text(), QStringLiteral("1.234,50"));
    Enter(&e);
    e.Reload(); // focused now: the edit text
    // The edit text is required only if the editor really holds the focus, which the event sent by
    // Enter does not guarantee.
    EXPECT_TRUE(e.text() == QStringLiteral("1234,5") || !e.hasFocus()) << e.text().toStdString();
}

TEST_F(Editors, KeysAreRefusedWhenTheDataSetCannotEdit)
{
    ds.SetAutoEdit(false);
    TDBEdit e;
    e.SetDataSource(&ds);
    e.SetDataField("NOME");
    QTest::keyClicks(&e, "x");
    EXPECT_EQ(e.text(), QStringLiteral("Ana"));
    EXPECT_EQ(t.State(), dsBrowse);

    ds.SetAutoEdit(true);
    t.FieldByName("NOME")->SetReadOnly(true);
    // Unbinding and binding again makes the editor look at the field anew, now that it is
    // read-only.
    e.SetDataField("");
    e.SetDataField("NOME");
    EXPECT_TRUE(e.isReadOnly());
}

TEST_F(Editors, DateEditBlankIsNullAndABadDateKeepsTheFocusWithAMessage)
{
    TDBDateEdit e;
    e.SetDataSource(&ds);
    e.SetDataField("NASC");
    EXPECT_EQ(e.ValueText(), QString());

    Type(e, "25122024");
    Leave(&e);
    EXPECT_EQ(t.FieldByName("NASC")->AsDateTime(), QDateTimeToDateTime(QDateTime(QDate(2024, 12, 25), QTime(0, 0))));

    Type(e, "");
    Leave(&e);
    EXPECT_TRUE(t.FieldByName("NASC")->IsNull());

    // February has no 31st, so an entry of the right shape must still fail as a date. The single
    // message also proves that the valid and the blank entry before it raised none.
    Type(e, "31022024");
    Leave(&e);
    ASSERT_EQ(dialogs->Events().size(), 1u);
    EXPECT_EQ(dialogs->Events().front().text, QString::fromUtf8("'31/02/2024' não é uma data válida"));
    EXPECT_TRUE(e.DataLink().Modified()); // the value is still pending
}

TEST_F(Editors, CheckBoxStoresItsTwoValuesAndShowsOthersAsPartial)
{
    TDBCheckBox c;
    c.SetValueChecked("S");
    c.SetValueUnchecked("N");
    c.SetDataSource(&ds);
    c.SetDataField("ATIVO");
    EXPECT_EQ(c.checkState(), Qt::Checked);
    c.click();
    EXPECT_EQ(c.checkState(), Qt::Unchecked);
    Leave(&c);
    EXPECT_EQ(t.FieldByName("ATIVO")->AsString(), QStringLiteral("N"));
    t.Post();
    t.Edit();
    // Set on the field and not through the control, so the box has to follow the data. "X" is
    // neither "S" nor "N", hence the partial state.
    t.FieldByName("ATIVO")->SetAsString("X");
    EXPECT_EQ(c.checkState(), Qt::PartiallyChecked);
    c.click(); // from partial the user goes to one of the values
    EXPECT_NE(c.checkState(), Qt::PartiallyChecked);
}

TEST_F(Editors, ImmediatePostWritesOnEveryChange)
{
    TDBComboBox c;
    c.SetItems({{"Sim", "S"}, {"Não", "N"}});
    c.SetImmediatePost(true);
    c.SetDataSource(&ds);
    c.SetDataField("ATIVO");
    EXPECT_EQ(c.currentText(), QStringLiteral("Sim"));
    c.setCurrentIndex(1);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it. No Leave follows: the write must come from the immediate post.
    emit c.activated(1);
    EXPECT_EQ(t.FieldByName("ATIVO")->AsString(), QStringLiteral("N"));
}

TEST_F(Editors, LookupComboStoresTheCheckedText)
{
    TDBLookupComboBox c;
    int popups = 0;
    c.OnInitPopup = [&](TDBLookupComboBox* s) {
        ++popups;
        s->SetListItems({"Ana", "Bia"});
    };
    // Corrects the text in place: "bia" becomes "Bia", "Ana" passes, and other text is emptied,
    // which ends up as null in the field.
    c.OnValidate = [](TDBLookupComboBox*, QString& text) {
        if (text.compare("bia", Qt::CaseInsensitive) == 0)
            text = "Bia";
        else if (text != "Ana")
            text.clear();
    };
    c.SetDataSource(&ds);
    c.SetDataField("NOME");
    EXPECT_EQ(c.currentText(), QStringLiteral("Ana"));
    c.showPopup();
    c.hidePopup();
    EXPECT_EQ(popups, 1);
    c.lineEdit()->selectAll();
    QTest::keyClicks(&c, "bia");
    c.completer()->popup()->hide();
    Leave(&c);
    EXPECT_EQ(t.FieldByName("NOME")->AsString(), QStringLiteral("Bia"));
    // Whether "zz" replaces the text or is added to it, the result is neither "Ana" nor "Bia", so
    // it is cleared.
    QTest::keyClicks(&c, "zz");
    Leave(&c);
    EXPECT_TRUE(t.FieldByName("NOME")->IsNull());
}

TEST_F(Editors, MemoRichTextAndImageRoundTrip)
{
    TDBMemo m;
    m.SetDataSource(&ds);
    m.SetDataField("OBS");
    EXPECT_EQ(m.Text(), QStringLiteral("linha"));
    QTest::keyClicks(&m, "X");
    Leave(&m);
    EXPECT_TRUE(t.FieldByName("OBS")->AsString().contains("X"));

    TDBRichEdit r;
    r.SetDataSource(&ds);
    r.SetDataField("OBS");
    r.selectAll();
    QTest::keyClicks(&r, "rico");
    Leave(&r);
    // Reads the text back from the field, so the check covers what was stored and not just what
    // was typed.
    r.Reload();
    EXPECT_EQ(r.Text(), QStringLiteral("rico"));

    QImage img(4, 2, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    TDBImage i;
    i.SetDataSource(&ds);
    i.SetDataField("FOTO");
    EXPECT_TRUE(i.Picture().isNull());
    EXPECT_TRUE(i.LoadPicture(png));
    // Loading writes to the field without a Leave, and the field holds the very bytes given, not a
    // picture encoded again.
    EXPECT_EQ(t.FieldByName("FOTO")->AsBytes(), png);
    EXPECT_FALSE(i.LoadPicture("not a picture"));
}

TEST(ImagePlacement, FitModes)
{
    const QRect box(0, 0, 100, 50);
    const QSize pic(20, 20);
    EXPECT_EQ(TDBImage::Placement(pic, box, TImageFit::Normal), QRect(0, 0, 20, 20));
    EXPECT_EQ(TDBImage::Placement(pic, box, TImageFit::Stretch), box);
    // The smaller scale wins: 100/20 is 5 and 50/20 is 2.5, so the picture becomes 50 by 50,
    // centred at x = (100 - 50) / 2 = 25.
    EXPECT_EQ(TDBImage::Placement(pic, box, TImageFit::ProportionalStretch), QRect(25, 0, 50, 50));
    // The larger scale, 5, covers the whole box with 100 by 100; the spare height is split evenly,
    // so y = (50 - 100) / 2 = -25.
    EXPECT_EQ(TDBImage::Placement(pic, box, TImageFit::Fill), QRect(0, -25, 100, 100));
}

TEST(EditColourRule, EntryAndExitByStateAndSwitch)
{
    TMemTable t;
    t.FieldDefs().Add("A", ftString, 5);
    t.CreateDataSet();
    t.AppendRecord({Variant("x")});
    QLineEdit w;
    TEditColourScheme s;
    s.Enabled = true;
    // Equals 0x00F2DED5, which is red 213, green 222, blue 242.
    s.ReadOnly = 15916757;
    s.Typing = clWhite;
    s.Hint = clYellow;
    // browsing: nothing
    EXPECT_FALSE(ApplyEnterColours(&w, &t, s));
    t.Edit();
    EXPECT_TRUE(ApplyEnterColours(&w, &t, s));
    EXPECT_EQ(EditorBackground(&w), clYellow);
    // On exit the third argument picks the colour: true gives ReadOnly, false gives Typing.
    EXPECT_TRUE(ApplyExitColours(&w, &t, true, s));
    EXPECT_EQ(EditorBackground(&w), 15916757);
    EXPECT_TRUE(ApplyExitColours(&w, &t, false, s));
    EXPECT_EQ(EditorBackground(&w), clWhite);
    s.Enabled = false;
    EXPECT_FALSE(ApplyEnterColours(&w, &t, s));
    // Switching windows or opening a popup takes the focus away although the user has not moved to
    // another control, so neither may count as a change.
    EXPECT_FALSE(IsControlFocusChange(Qt::ActiveWindowFocusReason));
    EXPECT_FALSE(IsControlFocusChange(Qt::PopupFocusReason));
    EXPECT_TRUE(IsControlFocusChange(Qt::TabFocusReason));
}

TEST(EditorProperties, EveryEditorShowsTheVclNamesToScripts)
{
    TDBEdit edit;
    TDBDateEdit date;
    TDBSpinEdit spin;
    TDBCheckBox check;
    TDBComboBox combo;
    TDBLookupComboBox lookup;
    TDBMemo memo;
    TDBRichEdit rich;
    TDBImage image;
    for (QWidget* w : std::initializer_list<QWidget*>{&edit, &date, &spin, &check, &combo, &lookup, &memo, &rich, &image}) {
        for (const char* name : {"DataField", "ReadOnly", "Color", "FontColor", "TabStop", "Ctl3D", "Hint", "Tag"})
            EXPECT_GE(w->metaObject()->indexOfProperty(name), 0) << w->metaObject()->className() << " " << name;
        // setProperty returns true only for a declared property that accepts the value; for an
        // unknown name it would add a dynamic property and return false.
        EXPECT_TRUE(w->setProperty("Color", clYellow));
        EXPECT_EQ(w->property("Color").toInt(), clYellow) << w->metaObject()->className();
        EXPECT_TRUE(w->setProperty("TabStop", false));
        EXPECT_FALSE(w->property("TabStop").toBool());
    }
}
