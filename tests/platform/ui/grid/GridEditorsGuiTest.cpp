// Editors by column kind: the widget each opens, and the value it leaves in the record.
#include "tests/platform/ui/grid/GridFixture.h"

#include "platform/rtl/DateTime.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSpinBox>

using namespace gridtest;

namespace {

struct EditorCase
{
    const char* name;
    const char* field;
    TGridColumnKind kind;
    std::function<void(TGridColumn&)> setUp;
    std::function<void(QWidget* editor)> type; // asserts the editor's class, then types
    std::function<void(TField* field)> check;
};

void PrintTo(const EditorCase& c, std::ostream* os)
{
    *os << c.name;
}

struct GridEditors : ::testing::TestWithParam<EditorCase>
{
    std::shared_ptr<TRecordingDialogService> dialogs = std::make_shared<TRecordingDialogService>();
    TScopedDialogService scope{dialogs};
    TClientDataSet ds;
    TDataSource source;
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
    view->TreeView()->setCurrentIndex(view->Model()->IndexOfDataRow(0, column->Index()));
    ASSERT_TRUE(view->ShowEditor());
    QWidget* editor = view->ActiveEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(ds.State(), dsEdit);
    c.type(editor);
    view->Navigator()->Click(nbPost);
    ASSERT_EQ(ds.State(), dsBrowse) << (dialogs->Messages().empty() ? std::string() : dialogs->Messages()[0].text.toStdString());
    c.check(ds.FieldByName(QString::fromUtf8(c.field)));
}

template <class W>
W* As(QWidget* editor)
{
    auto* w = qobject_cast<W*>(editor);
    EXPECT_NE(w, nullptr) << editor->metaObject()->className();
    return w;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GridEditors,
    ::testing::Values(
        EditorCase{"Text", "TEXTO", gkText, nullptr,
                   [](QWidget* e) {
                       auto* w = As<QLineEdit>(e);
                       EXPECT_EQ(w->maxLength(), 10);
                       w->setText(QStringLiteral("dez"));
                   },
                   [](TField* f) { EXPECT_EQ(f->AsString(), QStringLiteral("dez")); }},
        EditorCase{"MaskWithoutLiterals", "CPF", gkMask, [](TGridColumn& c) { c.Properties().EditMask = QStringLiteral("000.000.000-00;0;_"); },
                   [](QWidget* e) {
                       auto* w = As<QLineEdit>(e);
                       EXPECT_EQ(w->inputMask(), QStringLiteral("999.999.999-99;_"));
                       w->setCursorPosition(0);
                       w->insert(QStringLiteral("12345678901"));
                   },
                   [](TField* f) { EXPECT_EQ(f->AsString(), QStringLiteral("12345678901")); }},
        EditorCase{"MaskWithLiterals", "CPF", gkMask, [](TGridColumn& c) { c.Properties().EditMask = QStringLiteral("000.000.000-00;1;_"); },
                   [](QWidget* e) {
                       auto* w = As<QLineEdit>(e);
                       w->setCursorPosition(0);
                       w->insert(QStringLiteral("12345678901"));
                   },
                   [](TField* f) { EXPECT_EQ(f->AsString(), QStringLiteral("123.456.789-01")); }},
        EditorCase{"Currency", "PRECO", gkCurrency, nullptr,
                   [](QWidget* e) {
                       auto* w = As<QDoubleSpinBox>(e);
                       EXPECT_EQ(w->prefix(), QStringLiteral("R$ "));
                       EXPECT_EQ(w->decimals(), 2);
                       w->setValue(1234.5);
                   },
                   [](TField* f) { EXPECT_DOUBLE_EQ(f->AsFloat(), 1234.5); }},
        EditorCase{"Date", "DATA", gkDate, nullptr,
                   [](QWidget* e) {
                       auto* w = As<QDateEdit>(e);
                       EXPECT_EQ(w->displayFormat(), QStringLiteral("dd/MM/yyyy"));
                       w->setDate(QDate(2024, 2, 29));
                   },
                   [](TField* f) { EXPECT_EQ(f->AsDateTime(), EncodeDate(2024, 2, 29)); }},
        EditorCase{"LookupComboItems", "UF", gkLookupCombo,
                   [](TGridColumn& c) {
                       c.Properties().Items = {{QStringLiteral("São Paulo"), Variant("SP")}, {QStringLiteral("Rio de Janeiro"), Variant("RJ")}};
                   },
                   [](QWidget* e) {
                       auto* w = As<QComboBox>(e);
                       EXPECT_EQ(w->count(), 2);
                       EXPECT_EQ(w->currentText(), QStringLiteral("São Paulo"));
                       w->setCurrentIndex(1);
                   },
                   [](TField* f) { EXPECT_EQ(f->AsString(), QStringLiteral("RJ")); }},
        EditorCase{"Memo", "OBS", gkMemo, nullptr, [](QWidget* e) { As<QPlainTextEdit>(e)->setPlainText(QStringLiteral("linha 1\nlinha 2")); },
                   [](TField* f) { EXPECT_EQ(f->AsString(), QStringLiteral("linha 1\nlinha 2")); }},
        EditorCase{"ButtonRunsItsClickAndShowsWhatItSet", "CODIGO", gkButton,
                   [](TGridColumn& c) {
                       c.Properties().Buttons.push_back({});
                       c.OnButtonClick = [](TGridColumn* col, int index) {
                           EXPECT_EQ(index, 0);
                           col->Field()->SetAsString(QStringLiteral("ACHADO"));
                       };
                   },
                   [](QWidget* e) {
                       auto* w = As<QLineEdit>(e);
                       Key(w, Qt::Key_Down, Qt::AltModifier);
                       EXPECT_EQ(w->text(), QStringLiteral("ACHADO"));
                   },
                   [](TField* f) { EXPECT_EQ(f->AsString(), QStringLiteral("ACHADO")); }},
        EditorCase{"SpinKeepsItsLimits", "QTD", gkSpin,
                   [](TGridColumn& c) {
                       c.Properties().Decimals = 0;
                       c.Properties().MinValue = 1;
                       c.Properties().MaxValue = 10;
                   },
                   [](QWidget* e) { As<QSpinBox>(e)->setValue(50); }, [](TField* f) { EXPECT_EQ(f->AsInteger(), 10); }},
        EditorCase{"CalcTakesAnExpression", "TOTAL", gkCalc, nullptr, [](QWidget* e) { As<QLineEdit>(e)->setText(QStringLiteral("(1,5 + 2) * 4")); },
                   [](TField* f) { EXPECT_DOUBLE_EQ(f->AsFloat(), 14.0); }}),
    [](const ::testing::TestParamInfo<EditorCase>& i) { return std::string(i.param.name); });

TEST_F(GridEditors, ACheckColumnTogglesBetweenItsTwoValues)
{
    TGridColumn* c = Add("ATIVO", gkCheck);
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
    EXPECT_EQ(c->DisplayTextOf(Variant("S")), QStringLiteral("True"));
}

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
    view->Model()->ColumnChanged(c);
    EXPECT_EQ(view->Model()->IndexOfDataRow(0, c->Index()).data().toString(), QStringLiteral("São Paulo"));
    view->TreeView()->setCurrentIndex(view->Model()->IndexOfDataRow(0, c->Index()));
    ASSERT_TRUE(view->ShowEditor());
    auto* combo = qobject_cast<QComboBox*>(view->ActiveEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    combo->setCurrentIndex(1);
    view->Navigator()->Click(nbPost);
    EXPECT_EQ(ds.FieldByName("UF")->AsString(), QStringLiteral("MG"));
}

TEST_F(GridEditors, AValidateHandlerCanRefuseOrChangeTheValue)
{
    TGridColumn* c = Add("TEXTO", gkText);
    c->OnValidate = [](TGridColumn*, Variant& value, QString& error, bool& accept) {
        if (value.AsString() == QStringLiteral("não")) {
            accept = false;
            error = QStringLiteral("Valor recusado");
        } else {
            value = Variant(value.AsString().toUpper());
        }
    };
    const QModelIndex i = view->Model()->IndexOfDataRow(0, c->Index());
    EXPECT_FALSE(view->Model()->setData(i, QStringLiteral("não")));
    ASSERT_EQ(dialogs->Messages().size(), 1u);
    EXPECT_EQ(dialogs->Messages()[0].text, QStringLiteral("Valor recusado"));
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_TRUE(view->Model()->setData(i, QStringLiteral("sim")));
    EXPECT_EQ(ds.FieldByName("TEXTO")->AsString(), QStringLiteral("SIM"));
}

TEST_F(GridEditors, ReadOnlyColumnsAndBrowsingWithoutAutoEditOpenNoEditor)
{
    TGridColumn* c = Add("TEXTO", gkText);
    c->SetReadOnly(true);
    const QModelIndex i = view->Model()->IndexOfDataRow(0, c->Index());
    EXPECT_FALSE(view->Model()->flags(i) & Qt::ItemIsEditable);
    c->SetReadOnly(false);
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
    red.save(&buffer, "PNG");
    pics.AppendRecord({Variant(png)});
    TDataSource picsSource;
    picsSource.SetDataSet(&pics);
    view->SetDataSource(&picsSource);
    TGridColumn* c = Add("FOTO", gkImage);
    c->SetWidth(60);
    view->TreeView()->setFocus();
    QCoreApplication::sendPostedEvents();
    const QRect cell = view->TreeView()->visualRect(view->Model()->IndexOfDataRow(0, c->Index()));
    ASSERT_TRUE(cell.isValid());
    EXPECT_FALSE(view->Model()->flags(view->Model()->IndexOfDataRow(0, c->Index())) & Qt::ItemIsEditable);
    const QImage shot = view->TreeView()->viewport()->grab().toImage();
    const QColor middle = shot.pixelColor(cell.center());
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 60);
    view->grab().save(QStringLiteral(ZEQ_BINARY_DIR "/grid-image.png"));
    view.reset();
}

} // namespace
