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
// The order matters: scripts see the action as an integer, and the handler in the edit error test
// assigns 2 to mean daRetry.
enum TDataAction { daFail, daAbort, daRetry };
using TErrorEvent = std::function<void(QObject* dataSet, Exception& e, TDataAction& action)>;

// The native object that the scripts work on. Caption reaches them through the Qt property system
// with no binding code, and Secret is marked as not scriptable so that a test can see it hidden.
// The events are plain std::function members, while calls and counter let the tests observe native
// calls and feed a value in.
class Widget : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Secret READ Secret SCRIPTABLE false)
public:
    QString Caption() const { return caption_; }
    void SetCaption(const QString& c) { caption_ = c; }
    int Secret() const { return 7; }

    // Handlers receive the parameter by reference, so what they write is what the caller gets
    // back. With no handler the action returns unchanged.
    int fire(int action)
    {
        if (OnChange)
            OnChange(this, action);
        return action;
    }

    // The exception is built for this call and never thrown: the handler looks at it by reference
    // and must not keep it. The action starts as daFail, so an edit without a handler, or with one
    // that leaves it alone, fails.
    TDataAction failEdit(const QString& message)
    {
        EConvertError e(message);
        TDataAction action = daFail;
        if (OnEditError)
            OnEditError(this, e, action);
        return action;
    }

    // Public, because DefineEvent takes a pointer to the member and hooking replaces the function
    // stored in it.
    TChangeEvent OnChange;
    TErrorEvent OnEditError;
    QStringList calls;
    int counter = 0;

private:
    QString caption_;
};

// Adds nothing but its own meta object, which is what tells the two classes apart when scripts
// construct, test and cast.
class SubWidget : public Widget
{
    Q_OBJECT
};

// Counts Init calls over all engines, so a test sets it back to zero before it looks at it.
int initCount = 0;

// The main library under test. Each binding in it shows one feature: a constructor, defaults, a
// by-reference argument, a native exception, a read-only property, events and global names.
class TTestLibrary : public IScriptLibrary
{
public:
    QString LibraryName() const override { return QStringLiteral("TestLib"); }
    void Init(TScriptEngine& e) override
    {
        ++initCount;
        // The reference stays in use after SubWidget is defined, so defining another class must
        // not move the description.
        TClassDesc& c = e.DefineClass(Widget::staticMetaObject);
        e.DefineClass(SubWidget::staticMetaObject);
        // The closing true marks a constructor, called on a class and not on an object.
        c.DefineMethod(QStringLiteral("Create"), 1, TResultKind::Class, &Widget::staticMetaObject, [](TCallContext& ctx) {
            // SubWidget has no Create of its own and arrives here through its base, so the class
            // the script named must be asked for. Creating a Widget outright would give
            // SubWidget.Create the wrong type.
            const QMetaObject* m = ctx.CurrentClass()->MetaObject();
            QObject* o = m == &SubWidget::staticMetaObject ? new SubWidget : new Widget;
            // The argument becomes the Qt parent, which then deletes the object. With nil there is
            // no parent and the script has to free it.
            o->setParent(ctx.InputArg(0).toObject());
            ctx.ReturnOutputArg(TScriptValue::object(o));
        }, true);
        // Campo: 2 required, 3 defaulted text arguments.
        c.DefineMethod(QStringLiteral("Campo"), 5, TResultKind::Any, nullptr, [](TCallContext& ctx) {
            auto* w = static_cast<Widget*>(ctx.CurrentObject());
            QStringList parts;
            // Omitted arguments are not filled in before the call, so the count must be checked
            // before an argument is read. The callback puts empty text in their place and returns
            // how many were really given.
            for (int i = 0; i < 5; ++i)
                parts << (i < ctx.InputArgCount() ? ctx.InputArg(i).toString() : QString());
            w->calls << parts.join(u'|');
            ctx.ReturnOutputArg(TScriptValue(qint64(ctx.InputArgCount())));
        }, false, 3, QStringLiteral("Campo: string; Obrigatorio: integer; Tamanho: string = ''; default: string = ''; xCalculo: String = ''"));
        c.DefineMethod(QStringLiteral("Check"), 1, TResultKind::Any, nullptr, [](TCallContext& ctx) {
            // Writing to the argument changes the caller's variable because index 0 is listed in
            // SetVarArgs.
            ctx.SetInputArg(0, TScriptValue(ctx.InputArg(0).toString() + QStringLiteral("!")));
            ctx.ReturnOutputArg(TScriptValue(true));
        }).SetVarArgs({0});
        // Lets a script raise the event itself, so one script can hook a routine and see its
        // effect.
        c.DefineMethod(QStringLiteral("Fire"), 1, TResultKind::Integer, nullptr, [](TCallContext& ctx) {
            ctx.ReturnOutputArg(TScriptValue(qint64(static_cast<Widget*>(ctx.CurrentObject())->fire(int(ctx.InputArg(0).toInt())))));
        });
        c.DefineMethod(QStringLiteral("Fail"), 0, TResultKind::None, nullptr, [](TCallContext&) {
            // Thrown through the engine, to show that a script can catch a native exception by its
            // class.
            throw EConvertError(QStringLiteral("native failure"));
        });
        // With a getter and no setter the property is read-only to scripts.
        c.DefineProp(QStringLiteral("Counter"), TScriptValueKind::Integer,
                     [](TCallContext& ctx) { ctx.ReturnOutputArg(TScriptValue(qint64(static_cast<Widget*>(ctx.CurrentObject())->counter))); });
        // The type name must match an adapter registered in SetUpTestSuite with the same
        // signature; the adapter is found by that name.
        c.DefineEvent<Widget, void(QObject*, int&)>(QStringLiteral("OnChange"), QStringLiteral("TChangeEvent"), &Widget::OnChange);
        c.DefineEvent<Widget, void(QObject*, Exception&, TDataAction&)>(QStringLiteral("OnEditError"),
                                                                         QStringLiteral("TDataSetErrorEvent"), &Widget::OnEditError);
        // Globals belong to a library and are callable without an object.
        TClassDesc& g = e.Globals(*this);
        g.DefineMethod(QStringLiteral("Twice"), 1, TResultKind::Integer, nullptr,
                       [](TCallContext& ctx) { ctx.ReturnOutputArg(TScriptValue(ctx.InputArg(0).toInt() * 2)); });
        g.DefineProp(QStringLiteral("Version"), TScriptValueKind::String,
                     [](TCallContext& ctx) { ctx.ReturnOutputArg(TScriptValue("1.0")); });
        g.AddConstant(QStringLiteral("tbOracle"), TScriptValue(2));
    }
};

// Defines the same Twice with a factor of 100, so the result tells which library answered: 2 gives
// 4 from the first and 200 from this one.
class TOtherLibrary : public IScriptLibrary
{
public:
    // The dots show that a uses clause accepts a qualified name as one library.
    QString LibraryName() const override { return QStringLiteral("zeq.Other.Lib"); }
    void Init(TScriptEngine& e) override
    {
        e.Globals(*this).DefineMethod(QStringLiteral("Twice"), 1, TResultKind::Integer, nullptr,
                                      [](TCallContext& ctx) { ctx.ReturnOutputArg(TScriptValue(ctx.InputArg(0).toInt() * 100)); });
    }
};

class Binding : public ::testing::Test
{
protected:
    // Registration is shared by the process and outlives a single engine, so it is done once
    // before the first test. It takes factories, not objects, and an engine knows nothing of a
    // library until it asks for it.
    static void SetUpTestSuite()
    {
        RegisterLibrary([] { return std::make_unique<TTestLibrary>(); });
        RegisterLibrary([] { return std::make_unique<TOtherLibrary>(); });
        DefineEventAdapter<void(QObject*, int&)>(QStringLiteral("TChangeEvent"));
        DefineEventAdapter<void(QObject*, Exception&, TDataAction&)>(QStringLiteral("TDataSetErrorEvent"));
    }
};

TEST_F(Binding, ALibraryIsKnownOnlyAfterItIsAdded)
{
    // Registered does not mean loaded: the name is unknown at compile time, and 1:15 is the column
    // where Twice begins.
    TScriptEngine engine;
    EXPECT_EQ(runScript(engine, QStringLiteral("begin WriteLn(Twice(2)); end.")),
              "compile error 1:15: Unknown identifier 'Twice'");
    initCount = 0;
    EXPECT_TRUE(engine.AddLibrary(u"testlib"));
    // Adding a loaded library again, in other letter case, succeeds without a second Init, which
    // would define everything twice.
    EXPECT_TRUE(engine.AddLibrary(u"TestLib"));
    EXPECT_EQ(initCount, 1);
    // The three values are written with nothing between them: 4, then 1.0, then 2.
    EXPECT_EQ(runScript(engine, QStringLiteral("begin WriteLn(Twice(2), Version, tbOracle); end.")), "41.02");
    TScriptEngine second;
    second.AddLibrary(u"TestLib");
    // Definitions belong to an engine, so a second one runs Init for itself.
    EXPECT_EQ(initCount, 2);
    EXPECT_FALSE(second.AddLibrary(u"NoSuchLibrary"));
}

TEST_F(Binding, UsesLoadsByNameAndTheLastLoadedShadows)
{
    TScriptEngine engine;
    EXPECT_EQ(runScript(engine, QStringLiteral("uses TestLib, zeq.Other.Lib; begin WriteLn(Twice(2)); end.")), "200");
}

TEST_F(Binding, ArgumentCountsAndDefaults)
{
    // Declared before the engine, so that it is destroyed after it and the engine never outlives
    // the object it was given.
    Widget w;
    TScriptEngine engine;
    engine.AddLibrary(u"TestLib");
    engine.AddObject(QStringLiteral("W"), &w);
    // Too few or too many arguments are an error when the script runs, not when it compiles, as
    // the prefix of the message shows.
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
    // Four entries for six rows: a refused call never reaches the callback. The trailing bars are
    // the arguments left out.
    EXPECT_EQ(w.calls.join(u',').toStdString(), "a|1|||,a|1|b||,a|1|b|c|,a|1|b|c|d");
}

TEST_F(Binding, ByReferenceArgumentsAreWrittenBack)
{
    Widget w;
    TScriptEngine engine;
    engine.AddLibrary(u"TestLib");
    engine.AddObject(QStringLiteral("W"), &w);
    // The write-back must reach whatever the argument named: one array element and not its
    // neighbour, a property through its setter, or the caller's variable through a routine's own
    // var parameter. A literal has nowhere to be written, so the change is dropped without an
    // error.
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
    TScriptEngine engine;
    engine.AddLibrary(u"TestLib");
    engine.AddObject(QStringLiteral("W"), &w);
    // Member names ignore letter case, for the Qt property and for the defined one alike.
    EXPECT_EQ(runScript(engine, QStringLiteral("begin W.caption := 'x'; WriteLn(W.CAPTION, W.Counter); end.")), "x3");
    EXPECT_EQ(runScript(engine, QStringLiteral("begin W.Counter := 1; end.")),
              "error: Cannot assign to a read-only property 'Counter'");
    // A hidden property is reported as an unknown member, just as if it did not exist.
    EXPECT_EQ(runScript(engine, QStringLiteral("begin WriteLn(W.Secret); end.")),
              "error: Unknown member 'Secret' of class 'Widget'");
}

TEST_F(Binding, ConstructorsCreateTheClassTheScriptNamed)
{
    TScriptEngine engine;
    engine.AddLibrary(u"TestLib");
    QObject owner;
    engine.AddObject(QStringLiteral("Owner"), &owner);
    EXPECT_EQ(runScript(engine, QStringLiteral("var a, b: Variant; begin a := Widget.Create(Owner); b := SubWidget.Create(nil);"
                                               " WriteLn(a.ClassName, ' ', b.ClassName, ' ', b is Widget, ' ', a is SubWidget); b.Free; end.")),
              "Widget SubWidget True False");
    // The first object belongs to the owner. The second was created with nil and freed by the
    // script, so it does not appear here.
    EXPECT_EQ(owner.children().size(), 1);
}

TEST_F(Binding, FreedObjectsAreScriptErrorsNotCrashes)
{
    TScriptEngine engine;
    engine.AddLibrary(u"TestLib");
    auto* w = new Widget;
    engine.AddObject(QStringLiteral("W"), w);
    engine.SetSource(QStringLiteral("begin WriteLn(W.Caption); end."));
    // Compiling before the object is deleted leaves the check to the run: a program that compiled
    // well must still notice that its object has gone.
    ASSERT_TRUE(engine.Compile().ok);
    delete w;
    const TRunResult r = engine.Execute();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.toStdString(), "o objeto já foi liberado");
    // Free leaves the variable holding a handle to a dead object, which is reported differently
    // from nil. The message for nil also names the member that was asked for.
    EXPECT_EQ(runScript(engine, QStringLiteral("var a: Variant; begin a := Widget.Create(nil); a.Free; a.Caption := 'x'; end.")),
              "error: o objeto já foi liberado");
    EXPECT_EQ(runScript(engine, QStringLiteral("var a: Variant; begin a := nil; WriteLn(a.Caption); end.")),
              "error: Acesso a um objeto nulo (membro 'Caption')");
    // The cast is checked against the real class and fails before Caption is read; the finally
    // part still frees the object.
    EXPECT_EQ(runScript(engine, QStringLiteral("var a: Variant; begin a := Widget.Create(nil); try WriteLn(SubWidget(a).Caption); finally a.Free; end; end.")),
              "error: Conversão de classe inválida");
}

TEST_F(Binding, NativeExceptionsBecomeCatchableScriptErrors)
{
    Widget w;
    TScriptEngine engine;
    engine.AddLibrary(u"TestLib");
    engine.AddObject(QStringLiteral("W"), &w);
    // The script names the native class in its except clause and receives the original message.
    EXPECT_EQ(runScript(engine, QStringLiteral("begin try W.Fail; except on E: EConvertError do WriteLn(E.Message); end; end.")),
              "native failure");
}

// Handlers for several tests, with an empty main program so that nothing happens until an event
// fires. Reenter uses W, so an object of that name has to be added before this source is compiled.
const char* const kHandler = "procedure Changed(Sender: Variant; var Action: Integer); begin Action := Action * 10; end;\n"
                             "procedure Reenter(Sender: Variant; var Action: Integer); begin Action := W.Campo('r', 1); end;\n"
                             "procedure Boom(Sender: Variant; var Action: Integer); begin raise Exception.Create('in handler'); end;\n"
                             "begin end.";

TEST_F(Binding, EventsRunTheRoutineAndWriteBack)
{
    Widget w;
    std::vector<int> seen;
    // Stands for a handler the program had installed before any script came along. It records what
    // it receives and changes nothing.
    w.OnChange = [&](QObject*, int& a) { seen.push_back(a); };
    {
        TScriptEngine engine;
        engine.AddLibrary(u"TestLib");
        engine.AddObject(QStringLiteral("W"), &w);
        engine.SetSource(QString::fromUtf8(kHandler));
        ASSERT_TRUE(engine.Compile().ok);
        // Before lets the earlier handler run first and the script routine after it: 3 is
        // recorded, then multiplied by 10.
        ASSERT_TRUE(engine.HookEvent(&w, QStringLiteral("OnChange"), QStringLiteral("Changed"), THookMode::Before));
        EXPECT_EQ(w.fire(3), 30);
        EXPECT_EQ(seen, std::vector<int>{3}); // the before handler saw the original value
        // The hook is still in place after Halt, yet neither the script routine nor the earlier
        // handler runs: 4 comes back unchanged and seen keeps its single entry.
        engine.Halt(); // the gate vetoes: nothing runs
        EXPECT_EQ(w.fire(4), 4);
        EXPECT_EQ(seen.size(), 1u);
    }
    // The engine is gone: the previous handler is back.
    EXPECT_EQ(w.fire(5), 5);
    // Destroying the engine must put the earlier function back; a hook left behind would call into
    // an engine that no longer exists.
    EXPECT_EQ(seen.back(), 5);
}

TEST_F(Binding, ScriptAssignmentHooksAndNilUnhooks)
{
    Widget w;
    TScriptEngine engine;
    engine.AddLibrary(u"TestLib");
    engine.AddObject(QStringLiteral("W"), &w);
    // The empty main program is exchanged for one that hooks, fires, unhooks and fires again. The
    // text being replaced occurs once in the source, at its end.
    engine.SetSource(QString::fromUtf8(kHandler).replace(QStringLiteral("begin end."),
                                                          QStringLiteral("begin W.OnChange := @Changed; WriteLn(W.Fire(2), W.OnChange); W.OnChange := nil; WriteLn(W.Fire(2)); end.")));
    QString out;
    engine.SetOutput([&](const QString& s) { out += s; });
    const TRunResult r = engine.Execute();
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    // With the hook 2 becomes 20, and reading the event yields the name of its routine. After nil
    // the same call returns 2 untouched.
    EXPECT_EQ(out.toStdString(), "20Changed\n2\n");
}

TEST_F(Binding, EventsMayReenterTheEngineAndPassExceptionsToTheRaiser)
{
    Widget w;
    TScriptEngine engine;
    engine.AddLibrary(u"TestLib");
    engine.AddObject(QStringLiteral("W"), &w);
    engine.SetSource(QString::fromUtf8(kHandler));
    ASSERT_TRUE(engine.Compile().ok);
    engine.HookEvent(&w, QStringLiteral("OnChange"), QStringLiteral("Reenter"));
    // The handler calls back into native code through the engine while the event is still running.
    // The 2 is the argument count that Campo returns for ('r', 1).
    EXPECT_EQ(w.fire(1), 2);
    engine.HookEvent(&w, QStringLiteral("OnChange"), QStringLiteral("Boom"));
    // An exception raised in a handler is not swallowed by the engine: it leaves through fire and
    // reaches the native code that raised the event.
    EXPECT_THROW(w.fire(1), Exception);
}

TEST_F(Binding, AnEditErrorHandlerSetsTheActionTheRaiserReceives)
{
    Widget w;
    std::vector<TDataAction> before;
    // Records the action as it stood before the script changed it.
    w.OnEditError = [&](QObject*, Exception&, TDataAction& a) { before.push_back(a); };
    TScriptEngine engine;
    engine.AddLibrary(u"TestLib");
    // Seen is a global of the script, so it keeps what the handler stored and can be read from
    // outside after the event. Action is an integer here, although the native event declares an
    // enum.
    engine.SetSource(QStringLiteral("var Seen: string;\n"
                                    "procedure EditError(DataSet: Variant; E: Variant; var Action: Integer);\n"
                                    "begin Seen := E.ClassName + ': ' + E.Message; Action := 2; end;\n"
                                    "begin end."));
    ASSERT_TRUE(engine.Compile().ok);
    ASSERT_TRUE(engine.HookEvent(&w, QStringLiteral("OnEditError"), QStringLiteral("EditError"), THookMode::Before));
    // The 2 written by the script comes back as daRetry.
    EXPECT_EQ(w.failEdit(QStringLiteral("bad value")), daRetry);
    // One entry, still daFail: the earlier handler ran first and once.
    EXPECT_EQ(before, std::vector<TDataAction>{daFail});
    // The event declares a plain Exception, but the script sees the real class of the object
    // passed to it.
    EXPECT_EQ(engine.Variable(u"Seen").toString().toStdString(), "EConvertError: bad value");
}

} // namespace

#include "BindingTest.moc"
