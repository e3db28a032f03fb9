// Libraries, classes, methods with defaults and by-reference arguments, properties,
// events with their dispatch gate, and objects as checked handles.
#include "ScriptRunner.h"

#include "platform/script/Events.h"

#include <QObject>
#include <QPointer>

using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

using TChangeEvent = std::function<void(QObject* sender, int& action)>;
enum TDataAction { daFail, daAbort, daRetry };
using TErrorEvent = std::function<void(QObject* dataSet, Exception& e, TDataAction& action)>;

class Widget : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(int Secret READ secret SCRIPTABLE false)
public:
    QString caption() const { return caption_; }
    void setCaption(const QString& c) { caption_ = c; }
    int secret() const { return 7; }

    int fire(int action)
    {
        if (OnChange)
            OnChange(this, action);
        return action;
    }

    TDataAction failEdit(const QString& message)
    {
        EConvertError e(message);
        TDataAction action = daFail;
        if (OnEditError)
            OnEditError(this, e, action);
        return action;
    }

    TChangeEvent OnChange;
    TErrorEvent OnEditError;
    QStringList calls;
    int counter = 0;

private:
    QString caption_;
};

class SubWidget : public Widget
{
    Q_OBJECT
};

int initCount = 0;

class TestLibrary : public Library
{
public:
    QString libraryName() const override { return QStringLiteral("TestLib"); }
    void init(Engine& e) override
    {
        ++initCount;
        ClassDesc& c = e.defineClass(Widget::staticMetaObject);
        e.defineClass(SubWidget::staticMetaObject);
        c.defineMethod(QStringLiteral("Create"), 1, ResultKind::Class, &Widget::staticMetaObject, [](CallContext& ctx) {
            const QMetaObject* m = ctx.currentClass()->metaObject();
            QObject* o = m == &SubWidget::staticMetaObject ? new SubWidget : new Widget;
            o->setParent(ctx.inputArg(0).toObject());
            ctx.returnOutputArg(Value::object(o));
        }, true);
        // Campo: 2 required, 3 defaulted text arguments.
        c.defineMethod(QStringLiteral("Campo"), 5, ResultKind::Any, nullptr, [](CallContext& ctx) {
            auto* w = static_cast<Widget*>(ctx.currentObject());
            QStringList parts;
            for (int i = 0; i < 5; ++i)
                parts << (i < ctx.inputArgCount() ? ctx.inputArg(i).toString() : QString());
            w->calls << parts.join(u'|');
            ctx.returnOutputArg(Value(qint64(ctx.inputArgCount())));
        }, false, 3, QStringLiteral("Campo: string; Obrigatorio: integer; Tamanho: string = ''; default: string = ''; xCalculo: String = ''"));
        c.defineMethod(QStringLiteral("Check"), 1, ResultKind::Any, nullptr, [](CallContext& ctx) {
            ctx.setInputArg(0, Value(ctx.inputArg(0).toString() + QStringLiteral("!")));
            ctx.returnOutputArg(Value(true));
        }).setVarArgs({0});
        c.defineMethod(QStringLiteral("Fire"), 1, ResultKind::Integer, nullptr, [](CallContext& ctx) {
            ctx.returnOutputArg(Value(qint64(static_cast<Widget*>(ctx.currentObject())->fire(int(ctx.inputArg(0).toInt())))));
        });
        c.defineMethod(QStringLiteral("Fail"), 0, ResultKind::None, nullptr, [](CallContext&) {
            throw EConvertError(QStringLiteral("native failure"));
        });
        c.defineProp(QStringLiteral("Counter"), ValueKind::Integer,
                     [](CallContext& ctx) { ctx.returnOutputArg(Value(qint64(static_cast<Widget*>(ctx.currentObject())->counter))); });
        c.defineEvent<Widget, void(QObject*, int&)>(QStringLiteral("OnChange"), QStringLiteral("TChangeEvent"), &Widget::OnChange);
        c.defineEvent<Widget, void(QObject*, Exception&, TDataAction&)>(QStringLiteral("OnEditError"),
                                                                         QStringLiteral("TDataSetErrorEvent"), &Widget::OnEditError);
        ClassDesc& g = e.globals(*this);
        g.defineMethod(QStringLiteral("Twice"), 1, ResultKind::Integer, nullptr,
                       [](CallContext& ctx) { ctx.returnOutputArg(Value(ctx.inputArg(0).toInt() * 2)); });
        g.defineProp(QStringLiteral("Version"), ValueKind::String,
                     [](CallContext& ctx) { ctx.returnOutputArg(Value("1.0")); });
        g.addConstant(QStringLiteral("tbOracle"), Value(2));
    }
};

class OtherLibrary : public Library
{
public:
    QString libraryName() const override { return QStringLiteral("zeq.Other.Lib"); }
    void init(Engine& e) override
    {
        e.globals(*this).defineMethod(QStringLiteral("Twice"), 1, ResultKind::Integer, nullptr,
                                      [](CallContext& ctx) { ctx.returnOutputArg(Value(ctx.inputArg(0).toInt() * 100)); });
    }
};

class Binding : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        registerLibrary([] { return std::make_unique<TestLibrary>(); });
        registerLibrary([] { return std::make_unique<OtherLibrary>(); });
        defineEventAdapter<void(QObject*, int&)>(QStringLiteral("TChangeEvent"));
        defineEventAdapter<void(QObject*, Exception&, TDataAction&)>(QStringLiteral("TDataSetErrorEvent"));
    }
};

TEST_F(Binding, ALibraryIsKnownOnlyAfterItIsAdded)
{
    Engine engine;
    EXPECT_EQ(runScript(engine, QStringLiteral("begin WriteLn(Twice(2)); end.")),
              "compile error 1:15: Unknown identifier 'Twice'");
    initCount = 0;
    EXPECT_TRUE(engine.addLibrary(u"testlib"));
    EXPECT_TRUE(engine.addLibrary(u"TestLib"));
    EXPECT_EQ(initCount, 1);
    EXPECT_EQ(runScript(engine, QStringLiteral("begin WriteLn(Twice(2), Version, tbOracle); end.")), "41.02");
    Engine second;
    second.addLibrary(u"TestLib");
    EXPECT_EQ(initCount, 2);
    EXPECT_FALSE(second.addLibrary(u"NoSuchLibrary"));
}

TEST_F(Binding, UsesLoadsByNameAndTheLastLoadedShadows)
{
    Engine engine;
    EXPECT_EQ(runScript(engine, QStringLiteral("uses TestLib, zeq.Other.Lib; begin WriteLn(Twice(2)); end.")), "200");
}

TEST_F(Binding, ArgumentCountsAndDefaults)
{
    Widget w;
    Engine engine;
    engine.addLibrary(u"TestLib");
    engine.addObject(QStringLiteral("W"), &w);
    struct Row { const char* call; const char* result; };
    const Row rows[] = {
        {"W.Campo('a')", "error: Wrong number of arguments for 'Campo' (1 given, 2 to 5 expected)"},
        {"W.Campo('a', 1)", "2"},
        {"W.Campo('a', 1, 'b')", "3"},
        {"W.Campo('a', 1, 'b', 'c')", "4"},
        {"W.Campo('a', 1, 'b', 'c', 'd')", "5"},
        {"W.Campo('a', 1, 'b', 'c', 'd', 'e')", "error: Wrong number of arguments for 'Campo' (6 given, 2 to 5 expected)"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(runScript(engine, QStringLiteral("begin WriteLn(%1); end.").arg(QLatin1String(r.call))), r.result) << r.call;
    EXPECT_EQ(w.calls.join(u',').toStdString(), "a|1|||,a|1|b||,a|1|b|c|,a|1|b|c|d");
}

TEST_F(Binding, ByReferenceArgumentsAreWrittenBack)
{
    Widget w;
    Engine engine;
    engine.addLibrary(u"TestLib");
    engine.addObject(QStringLiteral("W"), &w);
    const ScriptCase rows[] = {
        {"local", "var s: string; begin s := 'a'; W.Check(s); WriteLn(s); end.", "a!"},
        {"array_element", "var a: array[0..1] of string; begin W.Check(a[1]); WriteLn('[', a[0], '][', a[1], ']'); end.", "[][!]"},
        {"object_property", "begin W.Caption := 'c'; W.Check(W.Caption); WriteLn(W.Caption); end.", "c!"},
        {"var_parameter", "procedure P(var x: string); begin W.Check(x); end; var s: string; begin s := 'v'; P(s); WriteLn(s); end.", "v!"},
        {"non_lvalue_dropped", "begin WriteLn(W.Check('lit')); end.", "True"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(runScript(engine, QString::fromUtf8(r.source)), r.expected) << r.name;
}

TEST_F(Binding, PropertiesAndPublishedProperties)
{
    Widget w;
    w.counter = 3;
    Engine engine;
    engine.addLibrary(u"TestLib");
    engine.addObject(QStringLiteral("W"), &w);
    EXPECT_EQ(runScript(engine, QStringLiteral("begin W.caption := 'x'; WriteLn(W.CAPTION, W.Counter); end.")), "x3");
    EXPECT_EQ(runScript(engine, QStringLiteral("begin W.Counter := 1; end.")),
              "error: Cannot assign to a read-only property 'Counter'");
    EXPECT_EQ(runScript(engine, QStringLiteral("begin WriteLn(W.Secret); end.")),
              "error: Unknown member 'Secret' of class 'Widget'");
}

TEST_F(Binding, ConstructorsCreateTheClassTheScriptNamed)
{
    Engine engine;
    engine.addLibrary(u"TestLib");
    QObject owner;
    engine.addObject(QStringLiteral("Owner"), &owner);
    EXPECT_EQ(runScript(engine, QStringLiteral("var a, b: Variant; begin a := Widget.Create(Owner); b := SubWidget.Create(nil);"
                                               " WriteLn(a.ClassName, ' ', b.ClassName, ' ', b is Widget, ' ', a is SubWidget); b.Free; end.")),
              "Widget SubWidget True False");
    EXPECT_EQ(owner.children().size(), 1);
}

TEST_F(Binding, FreedObjectsAreScriptErrorsNotCrashes)
{
    Engine engine;
    engine.addLibrary(u"TestLib");
    auto* w = new Widget;
    engine.addObject(QStringLiteral("W"), w);
    engine.setSource(QStringLiteral("begin WriteLn(W.Caption); end."));
    ASSERT_TRUE(engine.compile().ok);
    delete w;
    const RunResult r = engine.execute();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.toStdString(), "object was freed");
    EXPECT_EQ(runScript(engine, QStringLiteral("var a: Variant; begin a := Widget.Create(nil); a.Free; a.Caption := 'x'; end.")),
              "error: object was freed");
    EXPECT_EQ(runScript(engine, QStringLiteral("var a: Variant; begin a := nil; WriteLn(a.Caption); end.")),
              "error: Access to a nil object (member 'Caption')");
    EXPECT_EQ(runScript(engine, QStringLiteral("var a: Variant; begin a := Widget.Create(nil); try WriteLn(SubWidget(a).Caption); finally a.Free; end; end.")),
              "error: Invalid class typecast");
}

TEST_F(Binding, NativeExceptionsBecomeCatchableScriptErrors)
{
    Widget w;
    Engine engine;
    engine.addLibrary(u"TestLib");
    engine.addObject(QStringLiteral("W"), &w);
    EXPECT_EQ(runScript(engine, QStringLiteral("begin try W.Fail; except on E: EConvertError do WriteLn(E.Message); end; end.")),
              "native failure");
}

const char* const kHandler = "procedure Changed(Sender: Variant; var Action: Integer); begin Action := Action * 10; end;\n"
                             "procedure Reenter(Sender: Variant; var Action: Integer); begin Action := W.Campo('r', 1); end;\n"
                             "procedure Boom(Sender: Variant; var Action: Integer); begin raise Exception.Create('in handler'); end;\n"
                             "begin end.";

TEST_F(Binding, EventsRunTheRoutineAndWriteBack)
{
    Widget w;
    std::vector<int> seen;
    w.OnChange = [&](QObject*, int& a) { seen.push_back(a); };
    {
        Engine engine;
        engine.addLibrary(u"TestLib");
        engine.addObject(QStringLiteral("W"), &w);
        engine.setSource(QString::fromUtf8(kHandler));
        ASSERT_TRUE(engine.compile().ok);
        ASSERT_TRUE(engine.hookEvent(&w, QStringLiteral("OnChange"), QStringLiteral("Changed"), HookMode::Before));
        EXPECT_EQ(w.fire(3), 30);
        EXPECT_EQ(seen, std::vector<int>{3}); // the before handler saw the original value
        engine.halt(); // the gate vetoes: nothing runs
        EXPECT_EQ(w.fire(4), 4);
        EXPECT_EQ(seen.size(), 1u);
    }
    // The engine is gone: the previous handler is back.
    EXPECT_EQ(w.fire(5), 5);
    EXPECT_EQ(seen.back(), 5);
}

TEST_F(Binding, ScriptAssignmentHooksAndNilUnhooks)
{
    Widget w;
    Engine engine;
    engine.addLibrary(u"TestLib");
    engine.addObject(QStringLiteral("W"), &w);
    engine.setSource(QString::fromUtf8(kHandler).replace(QStringLiteral("begin end."),
                                                          QStringLiteral("begin W.OnChange := @Changed; WriteLn(W.Fire(2), W.OnChange); W.OnChange := nil; WriteLn(W.Fire(2)); end.")));
    QString out;
    engine.setOutput([&](const QString& s) { out += s; });
    const RunResult r = engine.execute();
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(out.toStdString(), "20Changed\n2\n");
}

TEST_F(Binding, EventsMayReenterTheEngineAndPassExceptionsToTheRaiser)
{
    Widget w;
    Engine engine;
    engine.addLibrary(u"TestLib");
    engine.addObject(QStringLiteral("W"), &w);
    engine.setSource(QString::fromUtf8(kHandler));
    ASSERT_TRUE(engine.compile().ok);
    engine.hookEvent(&w, QStringLiteral("OnChange"), QStringLiteral("Reenter"));
    EXPECT_EQ(w.fire(1), 2);
    engine.hookEvent(&w, QStringLiteral("OnChange"), QStringLiteral("Boom"));
    EXPECT_THROW(w.fire(1), Exception);
}

TEST_F(Binding, AnEditErrorHandlerSetsTheActionTheRaiserReceives)
{
    Widget w;
    std::vector<TDataAction> before;
    w.OnEditError = [&](QObject*, Exception&, TDataAction& a) { before.push_back(a); };
    Engine engine;
    engine.addLibrary(u"TestLib");
    engine.setSource(QStringLiteral("var Seen: string;\n"
                                    "procedure EditError(DataSet: Variant; E: Variant; var Action: Integer);\n"
                                    "begin Seen := E.ClassName + ': ' + E.Message; Action := 2; end;\n"
                                    "begin end."));
    ASSERT_TRUE(engine.compile().ok);
    ASSERT_TRUE(engine.hookEvent(&w, QStringLiteral("OnEditError"), QStringLiteral("EditError"), HookMode::Before));
    EXPECT_EQ(w.failEdit(QStringLiteral("bad value")), daRetry);
    EXPECT_EQ(before, std::vector<TDataAction>{daFail});
    EXPECT_EQ(engine.variable(u"Seen").toString().toStdString(), "EConvertError: bad value");
}

} // namespace

#include "BindingTest.moc"
