// Editors by column kind: the widget each opens, and the value it leaves in the record.
#include "tests/platform/ui/grid/GridFixture.h"

#include "platform/rtl/DateTime.h"
#include "platform/ui/grid/GridDelegate.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSpinBox>

using namespace gridtest;

namespace {

// One row of the parametrised editor test. TheKindsEditorWritesTheRecord adds a column from field
// and kind, runs setUp if there is one, opens the editor, runs type on it, posts, and hands the
// field to check.
struct EditorCase
{
    const char* name;
    const char* field;
    TGridColumnKind kind;
    // May be nullptr, which leaves the column with what its kind and field give it. It runs before
    // the editor opens, so the editor is built from whatever is set here.
    std::function<void(TGridColumn&)> setUp;
    std::function<void(QWidget* editor)> type; // asserts the editor's class, then types
    // Runs after the post, so it sees the value the record kept and not the editor's text.
    std::function<void(TField* field)> check;
};

// googletest finds this by argument-dependent lookup and prints the case's name in failures;
// without it, it would dump the struct's raw bytes.
void PrintTo(const EditorCase& c, std::ostream* os)
{
    *os << c.name;
}

// One record with a field for each editor kind, shown in a visible grid. Tests written with TEST_F
// share this fixture too, but they must not call GetParam, which has a value only under TEST_P.
struct GridEditors : ::testing::TestWithParam<EditorCase>
{
    std::shared_ptr<TRecordingDialogService> dialogs = std::make_shared<TRecordingDialogService>();
    // Holds the recording service in place for the life of the test, so that messages can be read
    // back from dialogs.
    TScopedDialogService scope{dialogs};
    TClientDataSet ds;
    TDataSource source;
    // Declared last so that it is destroyed first, while the data source and data set it was given
    // still exist.
    std::unique_ptr<TGridView> view;

    void SetUp() override
    {
        ds.FieldDefs().Add("TEXTO", ftString, 10);
        ds.FieldDefs().Add("CPF", ftString, 14);
        ds.FieldDefs().Add("PRECO", ftCurrency);
        ds.FieldDefs().Add("DATA", ftDate);
        ds.FieldDefs().Add("UF", ftString, 2);
        ds.FieldDefs().Add("OBS", ftMemo);
        ds.FieldDefs().Add("CODIGO", ftString, 10);
        ds.FieldDefs().Add("QTD", ftInteger);
        ds.FieldDefs().Add("TOTAL", ftFloat);
        ds.FieldDefs().Add("ATIVO", ftString, 1);
        ds.CreateDataSet();
        // Values go by position, in the order of the field definitions above: TEXTO is "um", UF is
        // "SP", QTD is 1, TOTAL is 2.0 and ATIVO is "N". A field added in the middle needs a value
        // at the same place here.
        ds.AppendRecord({Variant("um"), Variant::Null(), Variant(1.0), Variant::Null(), Variant("SP"), Variant::Null(),
                         Variant::Null(), Variant(1), Variant(2.0), Variant("N")});
        source.SetDataSet(&ds);
        view = std::make_unique<TGridView>();
        view->resize(900, 200);
        view->SetDataSource(&source);
        view->show();
    }
    TGridColumn* Add(const char* field, TGridColumnKind kind)
    {
        TGridColumn* c = view->CreateColumn(QString::fromUtf8(field));
        c->SetKind(kind);
        return c;
    }
};

TEST_P(GridEditors, TheKindsEditorWritesTheRecord)
{
    const EditorCase& c = GetParam();
    TGridColumn* column = Add(c.field, c.kind);
    if (c.setUp)
        c.setUp(*column);
    // ShowEditor takes no cell, so the cell to edit must be made current first.
    view->TreeView()->setCurrentIndex(view->Model()->IndexOfDataRow(0, column->Index()));
    ASSERT_TRUE(view->ShowEditor());
    QWidget* editor = view->ActiveEditor();
    ASSERT_NE(editor, nullptr);
    // Opening the editor is enough to put the data set in edit state; nothing has been typed yet.
    EXPECT_EQ(ds.State(), dsEdit);
    c.type(editor);
    // Nothing commits the editor explicitly. The post has to take the open editor's value into the
    // field before it writes the record.
    view->Navigator()->Click(nbPost);
    // A refused post leaves the data set out of browse state, and the first recorded message then
    // says why. The empty check keeps the failure text from indexing an empty list.
    ASSERT_EQ(ds.State(), dsBrowse) << (dialogs->Messages().empty() ? std::string() : dialogs->Messages()[0].text.toStdString());
    c.check(ds.FieldByName(QString::fromUtf8(c.field)));
}

// Casts the editor to the widget class a case expects and reports the real class name when it is
// another. It uses EXPECT because googletest's ASSERT macros only compile in functions returning
// void.
template <class W>
W* As(QWidget* editor)
{
    auto* w = qobject_cast<W*>(editor);
    EXPECT_NE(w, nullptr) << editor->metaObject()->className();
    return w;
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// hold only letters, digits or underscores. The calc case at the end types "(1,5 + 2) * 4" with a
// decimal comma and expects 3.5 * 4 = 14.
INSTANTIATE_TEST_SUITE_P(
    Kinds, GridEditors,
    ::testing::Values(
        EditorCase{"Text", "TEXTO", gkText, nullptr,
                   [](QWidget* e) {
                       auto* w = As<QLineEdit>(e);
                       // The limit comes from the field's defined size of 10, since this case sets
                       // nothing on the column.
                       EXPECT_EQ(w->maxLength(), 10);
                       w->setText(QStringLiteral("dez"));
                   },
                   [](TField* f) { EXPECT_EQ(f->AsString(), QStringLiteral("dez")); }},
        EditorCase{"MaskWithoutLiterals", "CPF", gkMask, [](TGridColumn& c) { c.Properties().EditMask = QStringLiteral("000.000.000-00;0;_"); },
                   [](QWidget* e) {
                       auto* w = As<QLineEdit>(e);
                       // The column's mask has three parts. Each 0 becomes Qt's 9, a required
                       // digit, and the blank character follows the semicolon; the middle part
                       // does not reach the widget and decides only what is stored.
                       EXPECT_EQ(w->inputMask(), QStringLiteral("999.999.999-99;_"));
                       // insert writes at the cursor, so the cursor has to stand on the mask's
                       // first position for the eleven digits to fill it.
                       w->setCursorPosition(0);
                       w->insert(QStringLiteral("12345678901"));
                   },
                   [](TField* f) { EXPECT_EQ(f->AsString(), QStringLiteral("12345678901")); }},
        EditorCase{"MaskWithLiterals", "CPF", gkMask, [](TGridColumn& c) { c.Properties().EditMask = QStringLiteral("000.000.000-00;1;_"); },
                   [](QWidget* e) {
                       auto* w = As<QLineEdit>(e);
                       w->setCursorPosition(0);
                       // The same eleven digits, but the mask's middle part is 1, so the two dots
                       // and the dash are stored too. That makes 14 characters, exactly the size
                       // of the CPF field.
                       w->insert(QStringLiteral("12345678901"));
                   },
                   [](TField* f) { EXPECT_EQ(f->AsString(), QStringLiteral("123.456.789-01")); }},
        EditorCase{"Currency", "PRECO", gkCurrency, nullptr,
                   [](QWidget* e) {
                       auto* w = As<QDoubleSpinBox>(e);
                       // With no setUp, the prefix and the two decimals are what a currency column
                       // has by default.
                       EXPECT_EQ(w->prefix(), QStringLiteral("R$ "));
                       EXPECT_EQ(w->decimals(), 2);
                       w->setValue(1234.5);
                   },
                   [](TField* f) { EXPECT_DOUBLE_EQ(f->AsFloat(), 1234.5); }},
        EditorCase{"Date", "DATA", gkDate, nullptr,
                   [](QWidget* e) {
                       auto* w = As<QDateEdit>(e);
                       EXPECT_EQ(w->displayFormat(), QStringLiteral("dd/MM/yyyy"));
                       // A leap day, so the date has to survive the trip to the field without
                       // being moved to 28 February or 1 March.
                       w->setDate(QDate(2024, 2, 29));
                   },
                   [](TField* f) { EXPECT_EQ(f->AsDateTime(), EncodeDate(2024, 2, 29)); }},
        EditorCase{"LookupComboItems", "UF", gkLookupCombo,
                   [](TGridColumn& c) {
                       // Each item pairs the text the list shows with the value the field stores.
                       c.Properties().Items = {{QStringLiteral("São Paulo"), Variant("SP")}, {QStringLiteral("Rio de Janeiro"), Variant("RJ")}};
                   },
                   [](QWidget* e) {
                       auto* w = As<QComboBox>(e);
                       EXPECT_EQ(w->count(), 2);
                       // The record holds "SP", so the combo opens on the first item's text.
                       // Picking index 1 must store "RJ", not the text "Rio de Janeiro".
                       EXPECT_EQ(w->currentText(), QStringLiteral("São Paulo"));
                       w->setCurrentIndex(1);
                   },
                   [](TField* f) { EXPECT_EQ(f->AsString(), QStringLiteral("RJ")); }},
        EditorCase{"Memo", "OBS", gkMemo, nullptr, [](QWidget* e) { As<QPlainTextEdit>(e)->setPlainText(QStringLiteral("linha 1\nlinha 2")); },
                   [](TField* f) { EXPECT_EQ(f->AsString(), QStringLiteral("linha 1\nlinha 2")); }},
        EditorCase{"ButtonRunsItsClickAndShowsWhatItSet", "CODIGO", gkButton,
                   [](TGridColumn& c) {
                       // One button with default settings; its place in the list is the index the
                       // click handler receives.
                       c.Properties().Buttons.push_back({});
                       c.OnButtonClick = [](TGridColumn* col, int index) {
                           EXPECT_EQ(index, 0);
                           // The handler writes straight to the field while the editor is open,
                           // going past the editor's own text.
                           col->Field()->SetAsString(QStringLiteral("ACHADO"));
                       };
                   },
                   [](QWidget* e) {
                       auto* w = As<QLineEdit>(e);
                       // Alt+Down presses the button from the keyboard.
                       Key(w, Qt::Key_Down, Qt::AltModifier);
                       // The editor has to show the new value at once. If it kept its old text,
                       // the post that follows could write that text over what the handler stored.
                       EXPECT_EQ(w->text(), QStringLiteral("ACHADO"));
                   },
                   [](TField* f) { EXPECT_EQ(f->AsString(), QStringLiteral("ACHADO")); }},
        EditorCase{"RichTextShowsItsTextAndOnlyTheButtonWrites", "OBS", gkButton,
                   [](TGridColumn& c) {
                       c.Properties().Buttons.push_back({});
                       // The editor then shows the plain text of the field's RTF, which could not
                       // be turned back into the same markup. Hence the read-only editor, with the
                       // button as the one way to change the value.
                       c.Properties().RichText = true;
                       c.OnButtonClick = [](TGridColumn* col, int) {
                           col->Field()->SetAsString(QStringLiteral("{\\rtf1 {\\b novo} texto\\par}"));
                       };
                   },
                   [](QWidget* e) {
                       auto* w = As<QLineEdit>(e);
                       EXPECT_TRUE(w->isReadOnly());
                       Key(w, Qt::Key_Down, Qt::AltModifier);
                       EXPECT_EQ(w->text(), QStringLiteral("novo texto"));
                       // Read-only stops the user's typing but not setText. The editor now differs
                       // from the field, and the post must still leave the RTF as the handler
                       // wrote it.
                       w->setText(QStringLiteral("não vai para o campo"));
                   },
                   [](TField* f) { EXPECT_EQ(f->AsString(), QStringLiteral("{\\rtf1 {\\b novo} texto\\par}")); }},
        EditorCase{"SpinKeepsItsLimits", "QTD", gkSpin,
                   [](TGridColumn& c) {
                       // With no decimals the editor is a QSpinBox, which is the class this case
                       // casts to.
                       c.Properties().Decimals = 0;
                       c.Properties().MinValue = 1;
                       // The case sets 50, which the spin box cuts to this maximum, so 10 is
                       // stored.
                       c.Properties().MaxValue = 10;
                   },
                   [](QWidget* e) { As<QSpinBox>(e)->setValue(50); }, [](TField* f) { EXPECT_EQ(f->AsInteger(), 10); }},
        EditorCase{"CalcTakesAnExpression", "TOTAL", gkCalc, nullptr, [](QWidget* e) { As<QLineEdit>(e)->setText(QStringLiteral("(1,5 + 2) * 4")); },
                   [](TField* f) { EXPECT_DOUBLE_EQ(f->AsFloat(), 14.0); }}),
    [](const ::testing::TestParamInfo<EditorCase>& i) { return std::string(i.param.name); });

// A check column opens no widget: the toggle goes through the model's setData with
// Qt::CheckStateRole.
TEST_F(GridEditors, ACheckColumnTogglesBetweenItsTwoValues)
{
    TGridColumn* c = Add("ATIVO", gkCheck);
    // Any pair of values can stand for the two states. The record holds "N", so the box starts
    // unchecked.
    c->Properties().CheckedValue = Variant("S");
    c->Properties().UncheckedValue = Variant("N");
    const QModelIndex i = view->Model()->IndexOfDataRow(0, c->Index());
    EXPECT_EQ(i.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(view->Model()->flags(i) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(view->Model()->flags(i) & Qt::ItemIsEditable);
    EXPECT_TRUE(view->Model()->setData(i, Qt::Checked, Qt::CheckStateRole));
    view->Navigator()->Click(nbPost);
    EXPECT_EQ(ds.FieldByName("ATIVO")->AsString(), QStringLiteral("S"));
    EXPECT_EQ(i.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // The display text of a check column is the state's name, not the stored "S".
    EXPECT_EQ(c->DisplayTextOf(Variant("S")), QStringLiteral("True"));
}

// Same kind as the item-list case, but the choices are the rows of a second data set: KeyField
// gives the stored value and ListField the text shown.
TEST_F(GridEditors, ALookupComboShowsTheTextOfTheStoredValue)
{
    TClientDataSet states;
    states.FieldDefs().Add("SIGLA", ftString, 2);
    states.FieldDefs().Add("NOME", ftString, 20);
    states.CreateDataSet();
    states.AppendRecord({Variant("SP"), Variant(QStringLiteral("São Paulo"))});
    states.AppendRecord({Variant("MG"), Variant(QStringLiteral("Minas Gerais"))});
    TGridColumn* c = Add("UF", gkLookupCombo);
    c->Properties().ListDataSet = &states;
    c->Properties().KeyField = QStringLiteral("SIGLA");
    c->Properties().ListField = QStringLiteral("NOME");
    // The properties were changed directly on the column, so the model is told before its display
    // text is read.
    view->Model()->ColumnChanged(c);
    // UF holds "SP", which is found in SIGLA and shown as that row's NOME.
    EXPECT_EQ(view->Model()->IndexOfDataRow(0, c->Index()).data().toString(), QStringLiteral("São Paulo"));
    view->TreeView()->setCurrentIndex(view->Model()->IndexOfDataRow(0, c->Index()));
    ASSERT_TRUE(view->ShowEditor());
    auto* combo = qobject_cast<QComboBox*>(view->ActiveEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    // Rows are listed in the order they were appended, so index 1 is "MG".
    combo->setCurrentIndex(1);
    view->Navigator()->Click(nbPost);
    EXPECT_EQ(ds.FieldByName("UF")->AsString(), QStringLiteral("MG"));
}

TEST_F(GridEditors, AValidateHandlerCanRefuseOrChangeTheValue)
{
    TGridColumn* c = Add("TEXTO", gkText);
    // The handler gets the value by reference: it can refuse it by clearing accept, with error as
    // the message shown, or replace it before it is stored.
    c->OnValidate = [](TGridColumn*, Variant& value, QString& error, bool& accept) {
        if (value.AsString() == QStringLiteral("não")) {
            accept = false;
            error = QStringLiteral("Valor recusado");
        } else {
            value = Variant(value.AsString().toUpper());
        }
    };
    const QModelIndex i = view->Model()->IndexOfDataRow(0, c->Index());
    // A refusal makes setData return false, shows exactly one message and leaves the data set in
    // browse state, so a refused value does not start an edit.
    EXPECT_FALSE(view->Model()->setData(i, QStringLiteral("não")));
    ASSERT_EQ(dialogs->Messages().size(), 1u);
    EXPECT_EQ(dialogs->Messages()[0].text, QStringLiteral("Valor recusado"));
    EXPECT_EQ(ds.State(), dsBrowse);
    // "sim" is accepted and stored as "SIM". The field is read without a post, so the changed
    // value is already in the record being edited.
    EXPECT_TRUE(view->Model()->setData(i, QStringLiteral("sim")));
    EXPECT_EQ(ds.FieldByName("TEXTO")->AsString(), QStringLiteral("SIM"));
}

// Looks at Qt::ItemIsEditable, which Qt's item views check before opening an editor, and not at
// ShowEditor itself.
TEST_F(GridEditors, ReadOnlyColumnsAndBrowsingWithoutAutoEditOpenNoEditor)
{
    TGridColumn* c = Add("TEXTO", gkText);
    c->SetReadOnly(true);
    const QModelIndex i = view->Model()->IndexOfDataRow(0, c->Index());
    EXPECT_FALSE(view->Model()->flags(i) & Qt::ItemIsEditable);
    c->SetReadOnly(false);
    // With automatic editing off, a data set in browse state makes the cell not editable. The
    // explicit edit below changes the state, and the same cell becomes editable again.
    source.SetAutoEdit(false);
    EXPECT_FALSE(view->Model()->flags(i) & Qt::ItemIsEditable);
    view->Navigator()->Click(nbEdit);
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_TRUE(view->Model()->flags(i) & Qt::ItemIsEditable);
}

TEST_F(GridEditors, AnImageColumnDrawsTheBlob)
{
    TClientDataSet pics;
    pics.FieldDefs().Add("FOTO", ftGraphic);
    pics.CreateDataSet();
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless, so the pixels checked below start as pure red.
    red.save(&buffer, "PNG");
    pics.AppendRecord({Variant(png)});
    TDataSource picsSource;
    picsSource.SetDataSet(&pics);
    // Moves the grid from the fixture's record to the picture's data set; the column is added
    // after this.
    view->SetDataSource(&picsSource);
    TGridColumn* c = Add("FOTO", gkImage);
    c->SetWidth(60);
    view->TreeView()->setFocus();
    // Delivers pending events first, so that the cell's rectangle is read after any posted layout
    // work.
    QCoreApplication::sendPostedEvents();
    const QRect cell = view->TreeView()->visualRect(view->Model()->IndexOfDataRow(0, c->Index()));
    ASSERT_TRUE(cell.isValid());
    EXPECT_FALSE(view->Model()->flags(view->Model()->IndexOfDataRow(0, c->Index())) & Qt::ItemIsEditable);
    QCoreApplication::sendPostedEvents();
    const QImage shot = testsupport::SalvaTela(*view, QStringLiteral("grid-image"));
    // visualRect is in viewport coordinates, so the cell is mapped into the picture of the whole
    // view before its centre pixel is read.
    const QColor middle = shot.pixelColor(testsupport::RegiaoNaTela(shot, *view, *view->TreeView()->viewport(), cell).center());
    // The limits leave room for small colour shifts, yet a white background still fails on green.
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 60);
    // picsSource and pics are locals and go away before the fixture's members, so the view using
    // them has to go first.
    view.reset();
}

// A picture whose first quarter of columns is green and the rest red.
QByteArray BandedPng(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter p(&image);
    // The band is 5 columns of a 20-wide picture and 30 of a 120-wide one. Being on one side only,
    // it shows how far a fit mode scaled the picture and which part it cut off.
    p.fillRect(0, 0, size.width() / 4, size.height(), Qt::green);
    // The painter has to finish with the image before it is saved.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

TEST_F(GridEditors, AnImageColumnPaintsThePictureInEachFitMode)
{
    struct Caso
    {
        const char* caso;
        QSize picture;
        TImageFit fit;
        QRect drawn;   // painted pixels on a 62x42 cell, whose inner box is (1, 1, 60, 40)
        int green;     // green pixels across the box's middle line
    };
    // Normal centres 20x10 in the 60x40 box: left 1 + (60 - 20) / 2 = 21, top 1 + (40 - 10) / 2 =
    // 16. The 120-wide picture shows its columns 30 to 89, just past the green band. Proportional
    // stretch scales 20x10 by 3 to 60x30, at top 6. Fill scales by 4 to 80x40 and cuts 10 columns
    // from each side, leaving 10 of the band's 20.
    const Caso casos[] = {
        {"normal: its own size, centred", {20, 10}, TImageFit::Normal, {21, 16, 20, 10}, 5},
        {"normal: a larger picture is cut to its middle", {120, 40}, TImageFit::Normal, {1, 1, 60, 40}, 0},
        {"stretch: the whole box, ratio lost", {20, 10}, TImageFit::Stretch, {1, 1, 60, 40}, 15},
        {"proportional stretch: enlarged to the width", {20, 10}, TImageFit::ProportionalStretch, {1, 6, 60, 30}, 15},
        {"proportional stretch: shrunk to the width", {120, 40}, TImageFit::ProportionalStretch, {1, 11, 60, 20}, 15},
        {"fit: a smaller picture keeps its size", {20, 10}, TImageFit::Fit, {21, 16, 20, 10}, 5},
        {"fit: a larger picture is shrunk", {120, 40}, TImageFit::Fit, {1, 11, 60, 20}, 15},
        {"fill: covers the box, the sides cut", {20, 10}, TImageFit::Fill, {1, 1, 60, 40}, 10},
    };
    TClientDataSet pics;
    pics.FieldDefs().Add("FOTO", ftGraphic);
    pics.CreateDataSet();
    TDataSource picsSource;
    picsSource.SetDataSet(&pics);
    view->SetDataSource(&picsSource);
    TGridColumn* c = Add("FOTO", gkImage);
    EXPECT_EQ(c->Properties().ImageFit, TImageFit::ProportionalStretch); // what a column without a setting does
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.caso);
        // Each round replaces the only record, so row 0 is always the picture under test.
        pics.EmptyDataSet();
        pics.AppendRecord({Variant(BandedPng(k.picture))});
        c->Properties().ImageFit = k.fit;
        view->Model()->ColumnChanged(c);
        QImage canvas(62, 42, QImage::Format_RGB32);
        // White marks what was not painted; the pictures hold only red and green.
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        QStyleOptionViewItem option;
        option.rect = canvas.rect();
        // Neither selected nor focused, so no highlight is painted that would count as part of the
        // picture.
        option.state = QStyle::State_Enabled;
        // Calls the delegate directly on a cell of known size, away from the view's layout and
        // scrolling.
        view->TreeView()->itemDelegate()->paint(&painter, option, view->Model()->IndexOfDataRow(0, c->Index()));
        painter.end();
        // Starts null, and uniting a null rectangle with a pixel gives that pixel, so this grows
        // into the bounding box of everything painted.
        QRect drawn;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                if (canvas.pixelColor(x, y) != QColor(Qt::white))
                    drawn |= QRect(x, y, 1, 1);
        EXPECT_EQ(drawn, k.drawn);
        int green = 0;
        for (int x = 0; x < canvas.width(); ++x) {
            // Row 21 crosses every expected rectangle, even the smallest, which spans rows 16 to
            // 25. White pixels have equal red and green and are not counted.
            const QColor px = canvas.pixelColor(x, 21);
            green += px.green() > px.red();
        }
        EXPECT_NEAR(green, k.green, 1); // smoothing may give the band's edge to either colour
    }
    // As in the test above, the view must go before the local data source and data set.
    view.reset();
}

// Four cities offered by the cell's initialisation, as a screen fills a typed list.
struct GridLookupCombo : GridEditors
{
    TGridColumn* column = nullptr;

    void SetUp() override
    {
        // The base makes the data set and the view that the columns below are added to.
        GridEditors::SetUp();
        column = Add("TEXTO", gkLookupCombo);
        // Gives Tab a next cell to move to.
        Add("CODIGO", gkText);
        view->OnInitEdit = [](TGridView*, TGridColumn*, QWidget* editor) {
            auto* combo = qobject_cast<QComboBox*>(editor);
            // The handler is called for other columns' editors as well, and those need no list.
            if (!combo)
                return;
            // Kept first because adding items to an empty combo selects the first one and replaces
            // the text. "um" is not among the cities, so findText gives -1, which clears the edit
            // text, and setEditText puts "um" back.
            const QString text = combo->currentText();
            combo->addItems({QStringLiteral("ARARAS"), QStringLiteral("CAMPINAS"), QStringLiteral("CAMPOS"), QStringLiteral("SANTOS")});
            combo->setCurrentIndex(combo->findText(text));
            combo->setEditText(text);
        };
    }
    // Sets the options before the editor opens and announces them to the model. It returns nullptr
    // when the editor is no combo, so callers assert on the result.
    QComboBox* Open(bool filtering, bool sizeable, bool postOnTab)
    {
        column->Properties().IncrementalFiltering = filtering;
        column->Properties().SizeableDropDown = sizeable;
        column->Properties().PostPopupValueOnTab = postOnTab;
        view->Model()->ColumnChanged(column);
        view->TreeView()->setFocus();
        view->TreeView()->setCurrentIndex(view->Model()->IndexOfDataRow(0, column->Index()));
        EXPECT_TRUE(view->ShowEditor());
        auto* combo = qobject_cast<QComboBox*>(view->ActiveEditor());
        EXPECT_NE(combo, nullptr);
        return combo;
    }
    // Back to the row as it was, with no editor open.
    void Close()
    {
        if (QWidget* e = view->ActiveEditor())
            Key(e, Qt::Key_Escape);
        ds.Cancel();
        // Closed editors are deleted through deferred events, which would otherwise wait for an
        // event loop. Delivering them here means the next Open does not meet the old editor.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Sends real key presses, because a completer reacts to the user's editing and not to setText.
    // Only the letters A to Z map to a key this way: 'c' gives Qt::Key_A + 2, which is Qt::Key_C.
    static void Type(QComboBox* combo, const QString& text)
    {
        for (const QChar ch : text)
            Key(combo->lineEdit(), Qt::Key_A + (ch.toUpper().unicode() - u'A'), Qt::NoModifier, QString(ch));
    }
    // The narrowed list while it is open.
    static QStringList Shown(QComboBox* combo)
    {
        QStringList r;
        QAbstractItemView* list = combo->completer() ? combo->completer()->popup() : nullptr;
        // An empty result means no completer or a closed list, so tests use it to assert that
        // nothing is offered.
        if (!list || !list->isVisible())
            return r;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            r << list->model()->index(i, 0).data().toString();
        return r;
    }
};

TEST_F(GridLookupCombo, WithIncrementalFilteringTheListNarrowsAsTheUserTypes)
{
    QComboBox* combo = Open(true, false, false);
    ASSERT_TRUE(combo && combo->isEditable());
    combo->lineEdit()->clear();
    Type(combo, QStringLiteral("c"));
    EXPECT_EQ(Shown(combo), (QStringList{"CAMPINAS", "CAMPOS"})); // by the start, in any case
    // Adds to what is there, making "campi", which CAMPOS no longer matches. The "x" after it
    // matches nothing, and the list closes.
    Type(combo, QStringLiteral("ampi"));
    EXPECT_EQ(Shown(combo), QStringList{"CAMPINAS"});
    Type(combo, QStringLiteral("x"));
    EXPECT_EQ(Shown(combo), QStringList());
    Close();
}

TEST_F(GridLookupCombo, WithoutIncrementalFilteringNoListOpensAsTheUserTypes)
{
    QComboBox* combo = Open(false, false, false);
    ASSERT_TRUE(combo);
    // Removes the "um" the editor opened with, so the typed letter would match two cities if
    // filtering were on.
    combo->lineEdit()->clear();
    Type(combo, QStringLiteral("c"));
    EXPECT_EQ(Shown(combo), QStringList());
    Close();
}

TEST_F(GridLookupCombo, TabInTheOpenListTakesThePickedItemWhenTheColumnSaysSo)
{
    struct Caso
    {
        const char* caso;
        bool postOnTab;
        const char* typed;  // nullptr: the drop-down opened instead
        // Rows count within the list that is open: row 1 of the list narrowed by "camp" is CAMPOS,
        // while row 3 of the full drop-down is SANTOS.
        int picked;         // row picked in the open list; -1 none
        const char* stored;
    };
    const Caso casos[] = {
        {"typed, the second of the narrowed list picked", true, "camp", 1, "CAMPOS"},
        {"typed, nothing picked: the narrowed list's first", true, "camp", -1, "CAMPINAS"},
        {"typed, without post on Tab: the typed text", false, "camp", -1, "camp"},
        {"drop-down, an item picked", true, nullptr, 3, "SANTOS"},
        {"drop-down, without post on Tab: the value it had", false, nullptr, 3, "um"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.caso);
        QComboBox* combo = Open(true, false, k.postOnTab);
        ASSERT_TRUE(combo);
        QAbstractItemView* list = nullptr;
        if (k.typed) {
            combo->lineEdit()->clear();
            Type(combo, QString::fromUtf8(k.typed));
            // Two different lists: typing opens the completer's popup, while showPopup opens the
            // combo's own view.
            list = combo->completer()->popup();
        } else {
            combo->showPopup();
            list = combo->view();
        }
        ASSERT_TRUE(list->isVisible());
        // Only moves the highlight, as the arrow keys would; the item is not yet chosen, so Tab
        // decides what becomes of it.
        if (k.picked >= 0)
            list->setCurrentIndex(list->model()->index(k.picked, 0));
        // Becomes null when the editor is deleted, which shows that Tab closed it for good. The
        // plain combo pointer must not be used after the deferred deletes run.
        QPointer<QComboBox> editor(combo);
        // Sent to the list and not to the editor, since an open popup is what receives the keys.
        Key(list, Qt::Key_Tab);
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(ds.FieldByName("TEXTO")->AsString(), QString::fromUtf8(k.stored));
        EXPECT_EQ(view->FocusedColumn(), view->ColumnByFieldName("CODIGO")); // and on to the next cell
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(editor.isNull());
        // Cancels the stored value, so the next case starts from "um" again.
        Close();
    }
}

TEST_F(GridLookupCombo, ASizeableDropDownHasAGripThatResizesIt)
{
    for (const bool sizeable : {false, true}) {
        SCOPED_TRACE(sizeable ? "sizeable" : "fixed");
        QComboBox* combo = Open(false, sizeable, false);
        ASSERT_TRUE(combo);
        combo->showPopup();
        // The drop-down is a window of its own, and the grip belongs to that window rather than to
        // the combo.
        QWidget* frame = combo->view()->window();
        ASSERT_TRUE(frame->isVisible());
        QSizeGrip* grip = frame->findChild<QSizeGrip*>();
        // A fixed drop-down may have no grip at all or a hidden one; both count as none.
        EXPECT_EQ(grip && grip->isVisible(), sizeable);
        if (grip) {
            EXPECT_EQ(grip->geometry().bottomRight(), frame->rect().bottomRight());
            const QSize before = frame->size();
            const QPoint at = grip->rect().center();
            // A size grip works from global positions, so the move below shifts the local and
            // global points alike.
            const QPoint global = grip->mapToGlobal(at);
            QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(grip, &press);
            QMouseEvent move(QEvent::MouseMove, at + QPoint(40, 30), global + QPoint(40, 30), Qt::LeftButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(grip, &move);
            QMouseEvent release(QEvent::MouseButtonRelease, at + QPoint(40, 30), global + QPoint(40, 30), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(grip, &release);
            // Dragging 40 right and 30 down must enlarge the window by just that. sendEvent
            // delivers at once, so the size can be read straight away.
            EXPECT_EQ(frame->size(), before + QSize(40, 30));
            EXPECT_EQ(grip->geometry().bottomRight(), frame->rect().bottomRight()); // the grip follows the corner
        }
        combo->hidePopup();
        Close();
    }
}

TEST_F(GridEditors, TheMemoEditorShowsTheScrollBarsTheColumnNames)
{
    struct Caso
    {
        const char* caso;
        TGridScrollBars bars;
        bool horizontal, vertical, wraps;
    };
    const Caso casos[] = {
        {"default: wrapped, a bar only when needed", gsbDefault, false, false, true},
        {"none", gsbNone, false, false, true},
        {"horizontal: lines not wrapped", gsbHorizontal, true, false, false},
        {"vertical", gsbVertical, false, true, true},
        {"both", gsbBoth, true, true, false},
    };
    TGridColumn* c = Add("OBS", gkMemo);
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.caso);
        // Set while no editor is open; each round opens a new one to pick it up.
        c->Properties().ScrollBars = k.bars;
        view->TreeView()->setCurrentIndex(view->Model()->IndexOfDataRow(0, c->Index()));
        ASSERT_TRUE(view->ShowEditor());
        auto* memo = qobject_cast<QPlainTextEdit*>(view->ActiveEditor());
        ASSERT_NE(memo, nullptr);
        // A scroll bar counts as visible only when its parents are, so the memo has to be on
        // screen before the bars are checked.
        testsupport::ProcessEventsUntil([&] { return memo->isVisible(); }, 5000);
        // OBS is null and the memo empty, so nothing overflows: a visible bar can only come from
        // the column's setting.
        EXPECT_EQ(memo->horizontalScrollBar()->isVisible(), k.horizontal);
        EXPECT_EQ(memo->verticalScrollBar()->isVisible(), k.vertical);
        EXPECT_EQ(memo->lineWrapMode() == QPlainTextEdit::WidgetWidth, k.wraps);
        // Closes the editor, drops the edit and runs the deferred delete, so that the next setting
        // gets a new memo.
        Key(memo, Qt::Key_Escape);
        ds.Cancel();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
