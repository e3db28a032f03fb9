// The reflection routines on the framework's own controls: created by class name, found by
// name whether they are components or plain widgets, object arguments checked, only the
// framework's methods reachable, password text kept back.
#include "Framework/controls/classic/TBEdit.h"
#include "Framework/controls/skins/FuncoesInterface.h"
#include "Framework/controls/skins/QORcxControles.h"
#include "Framework/scripting/ScriptLibraries.h"
#include "Framework/scripting/ZeqRttiScript.h"

#include "platform/script/Engine.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zeq::scripting;
using zeq::script::EInvalidCast;
using zeq::script::EScriptError;
using zeq::script::TScriptEngine;

namespace {

// Checks how far the reflection routines reach on real framework controls, and where they must
// stop. A form holds a plain panel with controls named in two ways, by component Name or by Qt
// object name, plus a target object whose methods count their calls. Tests create controls by
// class name, look them up, pass them as arguments and try to reach Qt's own methods or hidden
// text. The counter, the echo mode and the form's widget tree are the state the tests compare.
// Deleting the form has to release everything created on it.
class TReachForm : public QWidget, public TComponent
{
    Q_OBJECT
public:
    explicit TReachForm(const QString& name) { SetName(name); }
    ~TReachForm() override { DestroyComponents(); }
};

// A framework-side class over a framework-side base: what ExecutarMetodo may call.
class TReachBase : public QWidget, public TComponent
{
    Q_OBJECT
public:
    explicit TReachBase(TComponent* owner = nullptr) : TComponent(owner) {}
    // Shares its counter with the derived class, so the running number also shows that both calls
    // reached the same object.
    Q_INVOKABLE int Herdado() { return ++calls; }
    int calls = 0;
};

// Adds a class-typed property and methods with pointer parameters of different classes, so a wrong
// object can be told from a missing one.
class TReachTarget : public TReachBase
{
    Q_OBJECT
    Q_PROPERTY(TTBEdit* Editor MEMBER editor)
public:
    using TReachBase::TReachBase;
    Q_INVOKABLE int Proprio() { return ++calls; }
    // Counts the calls only: a wrong object must never get this far.
    Q_INVOKABLE int Edicao(TTBEdit* e) { ++calls; return e ? 1 : 0; }
    // Takes the base class of TTBEdit, so a classic edit must be accepted here as well as in
    // Edicao.
    Q_INVOKABLE int Dados(TDBEdit* e) { ++calls; return e ? 1 : 0; }
    Q_INVOKABLE int Rotulo(QLabel* l) { ++calls; return l ? 1 : 0; }
    // A plain pointer that is not owned; the edit belongs to its parent widget.
    TTBEdit* editor = nullptr;
};

class ReflectionReach : public ::testing::Test
{
protected:
    // No class is registered by hand here, so the framework classes created below have to come
    // from this call.
    static void SetUpTestSuite() { RegisterScriptLibraries(); }

    void SetUp() override
    {
        form = new TReachForm(QStringLiteral("Principal"));
        plainPanel = new QWidget(form);
        // A plain QWidget has no component Name; its object name is what a lookup can match.
        plainPanel->setObjectName(QStringLiteral("PnPlano"));
        classic = new TTBEdit(plainPanel);
        classic->setObjectName(QStringLiteral("EdClassico"));
        // Parent and owner are separate: the panel holds the control on screen, while the form
        // owns it as a component.
        skinned = new TQORcxTextEdit(plainPanel, form);
        skinned->SetName(QStringLiteral("EdSkin"));
        label = new TQORcxLabel(plainPanel, form);
        label->SetName(QStringLiteral("LbSkin"));
        target = new TReachTarget(form);
        target->SetName(QStringLiteral("Alvo"));
        // The constructor sets the owner only. Without this parent the target would be a window of
        // its own and would not appear when the form is shown.
        target->setParent(form);
    }
    // Also fine after a test has deleted the form itself, because that test sets the pointer to
    // null.
    void TearDown() override { delete form; }

    TReachForm* form = nullptr;
    QWidget* plainPanel = nullptr;
    TTBEdit* classic = nullptr;
    TQORcxTextEdit* skinned = nullptr;
    TQORcxLabel* label = nullptr;
    TReachTarget* target = nullptr;
};

TEST_F(ReflectionReach, FrameworkClassesCreatedByName)
{
    const char* classes[] = {
        "TTBEdit", "TTBSpinEdit", "TTBData", "TTBRichEdit", "TTBImage", "TTBComboBox", "TTBCheckBox",
        "TTBLookupCombo", "TTBGrid", "TTBNavigator", "TQORControle", "TTBCustom", "TQORcxGrid",
        "TQORcxPageControl", "TQORcxTabSheet", "TQORdxLayoutControl", "TZEQcxFilterControl", "TQORcxButton",
        "TQORcxTextEdit", "TQORcxLabel", "TQORcxDBComboBox", "TQORcxDBTextEdit", "TQORcxDBCheckBox",
        "TQORcxDBButtonEdit", "TQORcxDBDateEdit", "TQORcxDBMemo", "TQORcxDBRichEdit", "TQORcxDBCalcEdit",
        "TQORcxDBTimeEdit", "TQORcxDBSpinEdit", "TQORcxDBImageComboBox", "TQORcxDBImage",
    };
    // A QPointer turns null when its object is destroyed, so it can still be asked after the form
    // is gone.
    std::vector<QPointer<QObject>> created;
    int n = 0;
    for (const char* cls : classes) {
        // A fresh name for each class, Novo1, Novo2 and so on, because names must be unique within
        // one owner.
        const QString name = QStringLiteral("Novo%1").arg(++n);
        SCOPED_TRACE(cls);
        // The class name is passed in lower case to show that the registry ignores case.
        ASSERT_NO_THROW(CriarComponente(form, QString::fromLatin1(cls).toLower(), name, QStringLiteral("PnPlano")));
        QObject* o = OwnComponent(form, name);
        ASSERT_NE(o, nullptr);
        // Compares the exact class name, so a base class created in its place would fail.
        EXPECT_STREQ(o->metaObject()->className(), cls);
        // Guards the static_casts below, which do no check of their own.
        ASSERT_TRUE(o->isWidgetType());
        EXPECT_EQ(static_cast<QWidget*>(o)->parentWidget(), plainPanel);
        EXPECT_TRUE(SetarPropriedade(form, name, QStringLiteral("Enabled"), QStringLiteral("False")));
        EXPECT_FALSE(static_cast<QWidget*>(o)->isEnabled());
        created.emplace_back(o);
    }
    delete form;
    // Keeps TearDown from deleting the form a second time.
    form = nullptr;
    for (const QPointer<QObject>& o : created)
        EXPECT_TRUE(o.isNull()) << "outlived its form";
}

TEST_F(ReflectionReach, PlainControlWithoutParentStaysWithItsOwner)
{
    CriarComponente(form, QStringLiteral("TTBEdit"), QStringLiteral("Solto"), QString());
    // Found again under a lower-case name, through the same lookup the routines use.
    auto* e = qobject_cast<TTBEdit*>(OwnComponent(form, QStringLiteral("solto")));
    ASSERT_NE(e, nullptr);
    // With no container given, the form becomes the parent widget, so the control is still
    // destroyed with it.
    EXPECT_EQ(e->parentWidget(), form);
    EXPECT_TRUE(e->isHidden()); // no container: not shown on the form
    // Names as components have them: an identifier, once per owner.
    EXPECT_THROW(CriarComponente(form, QStringLiteral("TTBEdit"), QStringLiteral("EdSkin"), QString()), EComponentError);
    // This name belongs to a plain control's object name and differs in case, yet it still counts
    // as taken.
    EXPECT_THROW(CriarComponente(form, QStringLiteral("TTBEdit"), QStringLiteral("edclassico"), QString()), EComponentError);
    // A name may not begin with a digit.
    EXPECT_THROW(CriarComponente(form, QStringLiteral("TTBEdit"), QStringLiteral("1x"), QString()), EComponentError);
    // The two are the fixture's classic edit and "Solto"; a refused creation must not leave a
    // half-made control on the form.
    EXPECT_EQ(form->findChildren<TTBEdit*>().size(), 2); // the refused ones are gone
}

TEST_F(ReflectionReach, ControlsFoundByName)
{
    // A dialog is a window of its own even with the form as parent, so the lookup must not go into
    // it.
    auto* dialog = new QDialog(form);
    auto* inDialog = new QLineEdit(dialog);
    inDialog->setObjectName(QStringLiteral("EdDialogo"));
    struct Row { const char* name; QObject* expected; };
    // The empty name finds nothing, although unnamed widgets have an empty object name too.
    const Row rows[] = {
        {"EdClassico", classic},   // a classic control: its object name
        {" edclassico ", classic}, // trimmed, any case
        {"PnPlano", plainPanel},   // a plain widget
        {"EdSkin", skinned},       // a component: its Name
        {"Alvo", target},
        {"EdDialogo", nullptr},    // inside another window
        {"Nenhum", nullptr},
        {"", nullptr},
    };
    for (const Row& r : rows)
        EXPECT_EQ(OwnComponent(form, QString::fromLatin1(r.name)), r.expected) << r.name;

    EXPECT_TRUE(SetarPropriedade(form, QStringLiteral("EdClassico"), QStringLiteral("Text"), QStringLiteral("abc")));
    EXPECT_EQ(ValorPropriedade(form, QStringLiteral("EdClassico"), QStringLiteral("Text")).toStdString(), "abc");
    // There is no Text method, so ExecutarMetodo reads the property instead.
    EXPECT_EQ(ExecutarMetodo(form, QStringLiteral("Text"), QStringLiteral("EdClassico"), QString()).toString().toStdString(),
              "abc");
    // Plain Qt properties can be written by name too, even on a widget that is no framework class.
    EXPECT_TRUE(SetarPropriedade(form, QStringLiteral("PnPlano"), QStringLiteral("toolTip"), QStringLiteral("dica")));
    EXPECT_EQ(plainPanel->toolTip().toStdString(), "dica");
    // A class-typed property takes a classic control found by name.
    EXPECT_FALSE(SetarPropriedade(form, QStringLiteral("Alvo"), QStringLiteral("Editor"), QStringLiteral("EdClassico")));
    // The write returned False, yet the pointer was set; for object properties the return value
    // does not tell success.
    EXPECT_EQ(target->editor, classic);
    EXPECT_THROW(SetarPropriedade(form, QStringLiteral("Alvo"), QStringLiteral("Editor"), QStringLiteral("LbSkin")),
                 EInvalidCast);
    EXPECT_THROW(SetarPropriedade(form, QStringLiteral("Alvo"), QStringLiteral("Editor"), QStringLiteral("PnPlano")),
                 EInvalidCast);
    // A refused object leaves the old value in place, unlike a name that finds nothing, which
    // clears the property.
    EXPECT_EQ(target->editor, classic);
}

TEST_F(ReflectionReach, ObjectArgumentsCheckedBeforeTheCall)
{
    // The result is compared only where refused is false.
    struct Row { const char* method; const char* arg; int result; bool refused; };
    // A name that finds nothing is passed as a null pointer and the method still runs, giving 0.
    // An object of the wrong class stops the call with EInvalidCast.
    const Row rows[] = {
        {"Edicao", "EdClassico", 1, false}, // the class itself
        {"Dados", "EdClassico", 1, false},  // a subclass for its base
        {"Dados", "EdSkin", 0, true},       // a line edit that is no data edit
        {"Edicao", "Nenhum", 0, false},     // none found: nil
        {"Edicao", "LbSkin", 0, true},      // a label for an edit
        {"Edicao", "EdSkin", 0, true},      // a sibling class
        {"Edicao", "PnPlano", 0, true},     // a plain widget
        {"Edicao", "Alvo", 0, true},
        {"Rotulo", "LbSkin", 1, false},
        {"Rotulo", "EdClassico", 0, true},
    };
    for (const Row& r : rows) {
        // Reset per row, so the count below is 0 for a refused call and 1 for one that went
        // through.
        target->calls = 0;
        const QString method = QString::fromLatin1(r.method);
        const QString arg = QString::fromLatin1(r.arg);
        if (r.refused) {
            EXPECT_THROW(ExecutarMetodo(form, method, QStringLiteral("Alvo"), arg), EInvalidCast) << r.method << "(" << r.arg << ")";
            // The exception alone could also come after the call; the zero count shows that the
            // class is checked first.
            EXPECT_EQ(target->calls, 0) << r.method << "(" << r.arg << ")";
        } else {
            EXPECT_EQ(ExecutarMetodo(form, method, QStringLiteral("Alvo"), arg).toInt(), r.result) << r.method << "(" << r.arg << ")";
            EXPECT_EQ(target->calls, 1) << r.method << "(" << r.arg << ")";
        }
    }
}

TEST_F(ReflectionReach, OnlyTheFrameworksOwnMethods)
{
    EXPECT_EQ(ExecutarMetodo(form, QStringLiteral("Proprio"), QStringLiteral("Alvo"), QString()).toInt(), 1);
    // Inherited from the other framework-side class and matched without regard to case. It returns
    // 2 because Proprio already counted 1.
    EXPECT_EQ(ExecutarMetodo(form, QStringLiteral("herdado"), QStringLiteral("Alvo"), QString()).toInt(), 2);
    struct Row { const char* component; const char* method; const char* args; };
    // Slots and a signal that come from Qt's classes, on the target, on framework controls and on
    // a plain widget. They exist in the meta-object but must be answered as not found.
    const Row rows[] = {
        {"Alvo", "deleteLater", ""}, {"Alvo", "close", ""},      {"Alvo", "hide", ""},
        {"Alvo", "setFocus", ""},    {"Alvo", "setEnabled", "0"}, {"Alvo", "destroyed", ""},
        {"EdSkin", "deleteLater", ""}, {"EdSkin", "clear", ""},   {"EdSkin", "setText", "x"},
        {"EdClassico", "deleteLater", ""}, {"EdClassico", "selectAll", ""},
        {"PnPlano", "deleteLater", ""}, {"PnPlano", "close", ""},
    };
    skinned->setText(QStringLiteral("kept"));
    // The form is shown so that a close or hide that got through would be seen at the end.
    form->show();
    for (const Row& r : rows) {
        try {
            ExecutarMetodo(form, QString::fromLatin1(r.method), QString::fromLatin1(r.component), QString::fromLatin1(r.args));
            ADD_FAILURE() << r.component << "." << r.method << " was reached";
        } catch (const EScriptError& e) {
            EXPECT_EQ(e.Message().toStdString(), "method " + std::string(r.method) + " not found");
        }
    }
    // deleteLater merely queues an event. Delivering it now makes a deletion that slipped through
    // show up in the next checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(OwnComponent(form, QStringLiteral("Alvo")), target);
    EXPECT_TRUE(target->isVisible());
    EXPECT_TRUE(target->isEnabled());
    EXPECT_EQ(skinned->text().toStdString(), "kept");
}

TEST_F(ReflectionReach, PasswordTextNotReadable)
{
    struct Row { QLineEdit* edit; const char* name; QLineEdit::EchoMode mode; };
    // A child of the panel, so it is destroyed with the form.
    auto* plain = new QLineEdit(plainPanel);
    plain->setObjectName(QStringLiteral("EdPlano"));
    const Row rows[] = {
        {classic, "EdClassico", QLineEdit::Password},
        {skinned, "EdSkin", QLineEdit::PasswordEchoOnEdit},
        {plain, "EdPlano", QLineEdit::Password},
        {plain, "EdPlano", QLineEdit::NoEcho},
    };
    // Several property names lead to the same text, directly, as displayed or as selected, so each
    // of them has to be closed.
    const char* props[] = {"Text", "text", "_Text", "displayText", "selectedText"};
    for (const Row& r : rows) {
        r.edit->setEchoMode(r.mode);
        r.edit->setText(QStringLiteral("s3nha"));
        // Without a selection selectedText would be empty and its check would prove nothing.
        r.edit->selectAll();
        const QString name = QString::fromLatin1(r.name);
        for (const char* prop : props) {
            const std::string where = std::string(r.name) + "." + prop;
            const std::string value = ValorPropriedade(form, name, QString::fromLatin1(prop)).toStdString();
            // Searches for the text anywhere in the value, since a property such as displayText
            // may rightly return mask characters.
            EXPECT_EQ(value.find("s3nha"), std::string::npos) << where;
            // Both outcomes are accepted: an error, or a value without the text.
            try {
                EXPECT_EQ(ExecutarMetodo(form, QString::fromLatin1(prop), name, QString()).toString().indexOf(u"s3nha"), -1)
                    << where;
            } catch (const EScriptError&) {
            }
        }
        EXPECT_EQ(ValorPropriedade(form, name, QStringLiteral("Text")).toStdString(), "(empty)") << r.name;
        // Writing stays allowed: a script may clear or fill a password.
        EXPECT_TRUE(SetarPropriedade(form, name, QStringLiteral("Text"), QStringLiteral("nova")));
        // Read through Qt directly, because reading by name stays closed in this echo mode.
        EXPECT_EQ(r.edit->text().toStdString(), "nova");
    }
    PasswordCharEdit(classic);
    // Set again because the loop left a different text in the control.
    classic->setText(QStringLiteral("s3nha"));
    EXPECT_EQ(ValorPropriedade(form, QStringLiteral("EdClassico"), QStringLiteral("_Text")).toStdString(), "(empty)");
    // Back to normal echo, the text reads again.
    classic->setEchoMode(QLineEdit::Normal);
    // The echo mode at the moment of reading decides; a control is not marked for good.
    EXPECT_EQ(ValorPropriedade(form, QStringLiteral("EdClassico"), QStringLiteral("_Text")).toStdString(), "s3nha");
    EXPECT_EQ(ValorPropriedade(form, QStringLiteral("EdClassico"), QStringLiteral("Text")).toStdString(), "s3nha");
}

TEST_F(ReflectionReach, FromAScript)
{
    TScriptEngine engine;
    ASSERT_TRUE(engine.AddLibrary(u"zeq.RTTI.Script"));
    engine.AddObject(QStringLiteral("Form"), form);
    QString out;
    engine.SetOutput([&](const QString& s) { out += s; });
    engine.SetSource(QStringLiteral(
        "begin\n"
        "  CriarComponente(Form, 'TTBEdit', 'EdNovo', 'PnPlano');\n"
        "  WriteLn(SetarPropriedade(Form, 'EdNovo', 'Text', 'pelo script'));\n"
        "  WriteLn(ValorPropriedade(Form, 'EdNovo', 'Text'));\n"
        "  try ExecutarMetodo(Form, 'deleteLater', 'EdNovo', ''); except on E: Exception do WriteLn(E.Message); end;\n"
        "  ExecutarMetodo(Form, 'Edicao', 'Alvo', 'LbSkin');\n"
        "end."));
    const auto r = engine.Execute();
    EXPECT_EQ(out.toStdString(), "True\npelo script\nmethod deleteLater not found\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errorClass.toStdString(), "EInvalidCast");
    EXPECT_EQ(r.message.toStdString(), "Conversão de classe inválida");
    EXPECT_EQ(r.line, 6);
    // The cast error came before the method was entered, through the script as well.
    EXPECT_EQ(target->calls, 0);
}

} // namespace

#include "ReflectionReachGuiTest.moc"
