// The reflection routines on widgets created by name, through scripts and directly.
#include "Framework/scripting/ScriptLibraries.h"
#include "Framework/scripting/ZeqRttiScript.h"

#include "platform/rtl/DateTime.h"
#include "platform/script/Engine.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace zeq::scripting;
using zeq::script::TScriptEngine;
using zeq::script::TScriptValue;

namespace {

// Drives the by-name reflection routines against small test widgets and compares the outcome with
// the widgets' own C++ state. The fixture registers the test classes once, then builds two forms
// per test: one owns an edit, a panel and a label, the other an edit that is reached through its
// form's name. A form, a component name, a member name and text go in; the routine finds the
// object, converts the text and reads, writes or calls through Qt's meta-object. The last test
// sends the same calls through a script engine. Class registration has to come before any creation
// by name.
class TFontStub : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Size MEMBER Size)
public:
    // Starts at 8 so that the 12 written through "Font.Size" cannot be mistaken for the default.
    int Size = 8;
};

// QWidget has to be the first base: moc expects the QObject side first when a class inherits from
// several.
class TTestControl : public QWidget, public TComponent
{
    Q_OBJECT
public:
    // Q_ENUM puts the names into the meta-object, where text can be matched to them. The values
    // count from 0, so "alTop" reaches AlignOf as 1.
    enum TAlign { alNone, alTop, alClient };
    Q_ENUM(TAlign)
    enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4 };
    // The values are single bits, so a set combines by OR: [fsBold,fsItalic] is 1 + 2 = 3.
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)

private:
    Q_PROPERTY(int Tag2 MEMBER tag2)
    Q_PROPERTY(QString Text MEMBER text)
    Q_PROPERTY(bool ReadOnly MEMBER readOnly)
    Q_PROPERTY(double Ratio MEMBER ratio)
    Q_PROPERTY(TAlign Align MEMBER align)
    Q_PROPERTY(TFontStyles Style READ Style WRITE SetStyle)
    Q_PROPERTY(TFontStub* Font READ Font WRITE SetFont)
    Q_PROPERTY(TTestControl* Buddy MEMBER buddy)
    Q_PROPERTY(QString Password MEMBER password SCRIPTABLE false)

public:
    // The owner goes to TComponent alone. The QWidget base starts without a parent widget, so a
    // parent seen later was set by CriarComponente.
    explicit TTestControl(TComponent* owner = nullptr) : TComponent(owner) {}
    TFontStub* Font() const { return font_; }
    TFontStyles Style() const { return style; }
    void SetStyle(TFontStyles s) { style = s; }
    // A null argument keeps the current font, so font_ is never null and Font() can be
    // dereferenced. The control does not take ownership of the object passed in.
    void SetFont(TFontStub* f) { font_ = f ? f : font_; }

    // The counter shows that the call arrived, since a void method has no result to check.
    Q_INVOKABLE void Clear() { text.clear(); ++calls; }
    Q_INVOKABLE int Sum(int a, int b) { return a + b; }
    // The plus sign marks where one argument ends, which tells a quoted comma from a separating
    // one.
    Q_INVOKABLE QString Join(const QString& a, const QString& b) { return a + u'+' + b; }
    Q_INVOKABLE double Stamp(TDateTime when) { return when; }
    Q_INVOKABLE int AlignOf(TTestControl::TAlign a) { return int(a); }
    // Answers "none" for a null pointer instead of dereferencing it.
    Q_INVOKABLE QString BuddyName(TTestControl* c) { return c ? c->Name() : QStringLiteral("none"); }

    int tag2 = 0;
    QString text;
    bool readOnly = false;
    double ratio = 0;
    TAlign align = alNone;
    TFontStyles style;
    TTestControl* buddy = nullptr;
    // Declared SCRIPTABLE false, so reads by name give "(empty)" and writes are refused. Tests
    // look at this field directly to see that it did not change.
    QString password = QStringLiteral("secret");
    int calls = 0;

private:
    TFontStub ownFont_;
    TFontStub* font_ = &ownFont_;
};

// A component that is no widget. It can neither contain a control nor be placed in one, which
// CriarComponente has to detect.
class TTestLabel : public QObject, public TComponent
{
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER caption)
public:
    explicit TTestLabel(TComponent* owner = nullptr) : TComponent(owner) {}
    QString caption;
};

class TTestForm : public QWidget, public TComponent
{
    Q_OBJECT
public:
    explicit TTestForm(const QString& name) { SetName(name); }
    // Runs before the base destructors, so owned widgets are destroyed before ~QWidget deletes its
    // remaining children.
    ~TTestForm() override { DestroyComponents(); }
};

class Reflection : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterComponentClass<TTestControl>(QStringLiteral("TTestControl"));
        RegisterComponentClass<TTestLabel>(QStringLiteral("TTestLabel"));
        RegisterScriptLibraries();
    }

    void SetUp() override
    {
        // Edit2 belongs to the second form, so it can be reached from the first one only by a
        // "form.component" name.
        form = new TTestForm(QStringLiteral("Formulario"));
        other = new TTestForm(QStringLiteral("Cadastro"));
        edit = new TTestControl(form);
        edit->SetName(QStringLiteral("Edit1"));
        panel = new TTestControl(form);
        panel->SetName(QStringLiteral("Panel1"));
        label = new TTestLabel(form);
        label->SetName(QStringLiteral("Label1"));
        target = new TTestControl(other);
        target->SetName(QStringLiteral("Edit2"));
    }
    void TearDown() override
    {
        // Deleting a form also destroys the components it owns, so edit, panel, label and target
        // must not be used or deleted afterwards.
        delete form;
        delete other;
    }

    TTestForm* form = nullptr;
    TTestForm* other = nullptr;
    TTestControl* edit = nullptr;
    TTestControl* panel = nullptr;
    TTestLabel* label = nullptr;
    TTestControl* target = nullptr;
};

TEST_F(Reflection, SetarPropriedadeTable)
{
    // The result is what SetarPropriedade returns; check is "property=text" as it must read back
    // afterwards.
    struct Row { const char* prop; const char* value; bool result; const char* check; };
    // Rows run in order on the same control, so a refused write is checked against the value an
    // earlier row left: "yes" is rejected and ReadOnly still reads True. Numbers are tolerant
    // instead: "abc" and "x" store 0 and return True. The Buddy row returns False although the
    // pointer is set.
    const Row rows[] = {
        {"Font.Size", "12", true, "Font.Size=12"},
        {"Tag2", "abc", true, "Tag2=0"},
        {"Tag2", "42", true, "Tag2=42"},
        {"ReadOnly", "TRUE", true, "ReadOnly=True"},
        {"ReadOnly", "yes", false, "ReadOnly=True"},
        {"Align", "alClient", true, "Align=alClient"},
        {"Align", "alNowhere", false, "Align=alClient"}, // an unknown name leaves it unchanged
        {"Style", "[fsBold,fsItalic]", true, "Style=[fsBold,fsItalic]"},
        {"Ratio", "1,5", true, "Ratio=1,5"},
        {"Ratio", "x", true, "Ratio=0"},
        {"Text", "hello", true, "Text=hello"},
        {"Missing", "1", false, "Text=hello"},
        {"Font.Missing", "1", false, "Font.Size=12"},
        {"Buddy", " cadastro .Edit2", false, "Buddy"},
        {"Password", "x", false, "Text=hello"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(SetarPropriedade(form, QStringLiteral("Edit1"), QString::fromLatin1(r.prop), QString::fromUtf8(r.value)),
                  r.result) << r.prop << " := " << r.value;
        const QString check = QString::fromLatin1(r.check);
        if (check == QLatin1String("Font.Size=12"))
            EXPECT_EQ(edit->Font()->Size, 12);
        else if (check == QLatin1String("Buddy"))
            EXPECT_EQ(edit->buddy, target);
        else {
            // Splits at the first equals sign: "Style=[fsBold,fsItalic]" gives the name Style and
            // the expected text "[fsBold,fsItalic]".
            const QString prop = check.section(u'=', 0, 0);
            EXPECT_EQ(ValorPropriedade(form, QStringLiteral("Edit1"), prop).toStdString(), check.section(u'=', 1).toStdString())
                << r.prop << " := " << r.value;
        }
    }
    EXPECT_EQ(edit->password.toStdString(), "secret");
    EXPECT_FALSE(SetarPropriedade(form, QStringLiteral("NoSuch"), QStringLiteral("Text"), QStringLiteral("x")));
    // Buddy still points at Edit2 from the table, so the null found next comes from this call.
    EXPECT_FALSE(SetarPropriedade(form, QStringLiteral("Edit1"), QStringLiteral("Buddy"), QStringLiteral("Nobody.Edit2")));
    EXPECT_EQ(edit->buddy, nullptr); // a missing component clears the property
    // An unknown member inside a set raises an error, while an unknown name for a plain enum just
    // returns False.
    EXPECT_THROW(SetarPropriedade(form, QStringLiteral("Edit1"), QStringLiteral("Style"), QStringLiteral("[fsBold,fsWide]")),
                 EConvertError);
}

TEST(ReflectionNames, CompareWithoutAccentsCaseAndBlanks)
{
    struct Row { const char* a; const char* b; bool same; };
    // Blanks at the ends, case and the listed accents are ignored. The tilde on n is not folded,
    // so "niño" and "nino" stay different names.
    const Row rows[] = {
        {"  formulário ", "FORMULARIO", true},
        {"Ação", "acao", true},
        {"ÇÜÀÂÊÔÛÃÕÁÉÍÓÚ", "cuaaeouaoaeiou", true},
        {"niño", "nino", false},
        {"form1", "form2", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SameName(QString::fromUtf8(r.a), QString::fromUtf8(r.b)), r.same) << r.a << " / " << r.b;
}

TEST(ReflectionNames, ExtractItems)
{
    // Empty text gives no items, not one empty item; a method without parameters is called this
    // way.
    EXPECT_EQ(ExtractItems(QStringLiteral("")), QStringList());
    EXPECT_EQ(ExtractItems(QStringLiteral("1, 2;  3")), (QStringList{"1", "2", "3"}));
    // Quotes protect the comma inside them and are removed from the item.
    EXPECT_EQ(ExtractItems(QStringLiteral("'a,b', c")), (QStringList{"a,b", "c"}));
    // Empty items are dropped, so a doubled comma cannot stand for a blank argument.
    EXPECT_EQ(ExtractItems(QStringLiteral("a,,b")), (QStringList{"a", "b"}));
}

TEST_F(Reflection, ValorPropriedade)
{
    edit->text = QStringLiteral("t");
    EXPECT_EQ(ValorPropriedade(form, QStringLiteral("Edit1"), QStringLiteral("text")).toStdString(), "t");
    // Reading never raises in these cases: a missing component, a missing property, a
    // non-scriptable one and a null object all give the same "(empty)" text.
    EXPECT_EQ(ValorPropriedade(form, QStringLiteral("Nobody"), QStringLiteral("Text")).toStdString(), "(empty)");
    EXPECT_EQ(ValorPropriedade(form, QStringLiteral("Edit1"), QStringLiteral("Nothing")).toStdString(), "(empty)");
    EXPECT_EQ(ValorPropriedade(form, QStringLiteral("Edit1"), QStringLiteral("Password")).toStdString(), "(empty)");
    EXPECT_EQ(ValorPropriedade(form, QStringLiteral("Edit1"), QStringLiteral("Buddy")).toStdString(), "(empty)");
}

TEST_F(Reflection, ExecutarMetodo)
{
    // Method names ignore case, and a void method yields an empty value.
    EXPECT_TRUE(ExecutarMetodo(form, QStringLiteral("clear"), QStringLiteral("Edit1"), QString()).isEmpty());
    EXPECT_EQ(edit->calls, 1);
    EXPECT_EQ(ExecutarMetodo(form, QStringLiteral("Sum"), QStringLiteral("Edit1"), QStringLiteral("2; 3")).toInt(), 5);
    EXPECT_EQ(ExecutarMetodo(form, QStringLiteral("Join"), QStringLiteral("Edit1"), QStringLiteral("'a,b', c")).toString().toStdString(),
              "a,b+c");
    // The text is read as day/month/year and converted because the parameter is a TDateTime.
    EXPECT_DOUBLE_EQ(ExecutarMetodo(form, QStringLiteral("Stamp"), QStringLiteral("Edit1"), QStringLiteral("31/12/2024 10:00")).toDouble(),
                     EncodeDateTime(2024, 12, 31, 10, 0, 0, 0));
    EXPECT_EQ(ExecutarMetodo(form, QStringLiteral("AlignOf"), QStringLiteral("Edit1"), QStringLiteral("alTop")).toInt(), 1);
    EXPECT_EQ(ExecutarMetodo(form, QStringLiteral("BuddyName"), QStringLiteral("Edit1"), QStringLiteral("Panel1")).toString().toStdString(),
              "Panel1");
    edit->text = QStringLiteral("prop");
    // No method is called Text, so the call falls back to reading the property of that name.
    EXPECT_EQ(ExecutarMetodo(form, QStringLiteral("Text"), QStringLiteral("Edit1"), QString()).toString().toStdString(), "prop");
    try {
        ExecutarMetodo(form, QStringLiteral("Foo"), QStringLiteral("Edit1"), QStringLiteral("1"));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().toStdString(), "method Foo not found");
    }
    try {
        // The number of arguments is part of the match: Sum with one argument is reported as not
        // found, not as a wrong call.
        ExecutarMetodo(form, QStringLiteral("Sum"), QStringLiteral("Edit1"), QStringLiteral("1"));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().toStdString(), "method Sum not found");
    }
    EXPECT_THROW(ExecutarMetodo(form, QStringLiteral("AlignOf"), QStringLiteral("Edit1"), QStringLiteral("alNowhere")),
                 zeq::script::EScriptError);
    // A missing component is an error here, unlike in SetarPropriedade and ValorPropriedade.
    EXPECT_THROW(ExecutarMetodo(form, QStringLiteral("Clear"), QStringLiteral("Ghost"), QString()), zeq::script::EScriptError);
}

TEST_F(Reflection, CriarComponente)
{
    CriarComponente(form, QStringLiteral("TTestControl"), QStringLiteral("Novo"), QStringLiteral("Panel1"));
    // TComponent is not the QObject side of the control, so the cast has to be dynamic_cast.
    auto* created = dynamic_cast<TTestControl*>(form->FindComponent(QStringLiteral("Novo")));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->parentWidget(), panel);
    EXPECT_THROW(CriarComponente(form, QStringLiteral("TNoSuchClass"), QStringLiteral("X"), QString()), EClassNotFound);
    // Label1 exists but is no widget, so it fails as a container with a cast error.
    EXPECT_THROW(CriarComponente(form, QStringLiteral("TTestControl"), QStringLiteral("Y"), QStringLiteral("Label1")),
                 zeq::script::EInvalidCast);
    EXPECT_THROW(CriarComponente(form, QStringLiteral("TTestLabel"), QStringLiteral("Z"), QStringLiteral("Panel1")),
                 zeq::script::EScriptError);
    // The same class is accepted once no container is asked for.
    CriarComponente(form, QStringLiteral("TTestLabel"), QStringLiteral("Free"), QString());
    EXPECT_NE(form->FindComponent(QStringLiteral("Free")), nullptr);
}

TEST_F(Reflection, FromAScript)
{
    TScriptEngine engine;
    ASSERT_TRUE(engine.AddLibrary(u"zeq.RTTI.Script"));
    engine.AddObject(QStringLiteral("Form"), form);
    QString out;
    engine.SetOutput([&](const QString& s) { out += s; });
    // The text '40,2' is two arguments, so Sum gives 42. The try block handles the first error and
    // the script goes on; the unknown class is not handled and ends the run.
    engine.SetSource(QStringLiteral(
        "begin\n"
        "  CriarComponente(Form, 'TTestControl', 'Edit9', 'Panel1');\n"
        "  WriteLn(SetarPropriedade(Form, 'Edit9', 'Text', 'by script'));\n"
        "  WriteLn(ValorPropriedade(Form, 'Edit9', 'Text'));\n"
        "  WriteLn(ExecutarMetodo(Form, 'Sum', 'Edit9', '40,2'));\n"
        "  WriteLn(SetarPropriedade(Form, Null, 'Text', 'x'));\n"
        "  try ExecutarMetodo(Form, 'Nope', 'Edit9', ''); except on E: Exception do WriteLn(E.Message); end;\n"
        "  CriarComponente(Form, 'TMissing', 'A', '');\n"
        "end."));
    const auto r = engine.Execute();
    EXPECT_EQ(out.toStdString(), "True\nby script\n42\nFalse\nmethod Nope not found\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errorClass.toStdString(), "EClassNotFound");
    EXPECT_EQ(r.message.toStdString(), "Class TMissing not found");
    EXPECT_EQ(r.line, 8);
}

} // namespace

#include "ReflectionGuiTest.moc"
