// Objects that are no QObjects: handles held, passed, compared and called; freed objects;
// constructors of the class the script named; owners, the script's Free and the engine's
// orphan pool; events on such objects.
#include "ScriptRunner.h"

#include "platform/script/Events.h"
#include "platform/script/Handle.h"

using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

// Counts the parts in existence, subclasses and the test's own local ones included, so that the
// tests can prove when an object was destroyed and that it happened once. The tests build objects
// on the host's side or from a script, let scripts hold handles to them, and then destroy the
// owner, the object or the engine in different orders. The fixture sets the count back to zero
// before each test, and a second counter does the same for objects that are no components.
int partsAlive = 0;

// A component, as the framework's datasets and connections are.
class TPart : public TComponent
{
public:
    explicit TPart(TComponent* owner = nullptr) : TComponent(owner) { ++partsAlive; }
    ~TPart() override { --partsAlive; }

    // Fires the event only if a handler is set, so a part without one can be pinged freely.
    void Ping()
    {
        if (OnPing)
            OnPing(this);
    }

    QString Caption;
    // A plain C++ callback slot. When a script sets the event, the engine puts its own handler
    // here and must later give back what was there before.
    std::function<void(TPart* sender)> OnPing;
    // The action is a reference, which lets a script's var parameter return a decision to the code
    // that fired the event.
    std::function<void(TPart* sender, Exception& e, int& action)> OnFail;
};

// Adds nothing in C++; it exists to show that scripts tell a subclass from its parent by its real
// type.
class TSubPart : public TPart
{
public:
    using TPart::TPart;
};

// Registered under no class of its own: scripts see it as its nearest declared ancestor.
class TUndeclaredPart : public TSubPart
{
public:
    using TSubPart::TSubPart;
};

// A form: a QObject and the owner of components.
class TFormLike : public QObject, public TComponent
{
};

// A value that is no component, as fields and string lists are.
int notesAlive = 0;
// Since it has no owner and no component base, a handle to it can learn of its death only through
// the token it offers.
class TNote
{
public:
    TNote() { ++notesAlive; }
    virtual ~TNote() { --notesAlive; }
    // The weak pointer expires when the note is destroyed, because the note holds the only strong
    // reference.
    std::weak_ptr<void> AliveToken() const { return alive_; }
    QString Text;

private:
    // Only the lifetime of this pointer matters; the number in it is not read.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Held by an address of its own type: not as a TNote.
class TNoteChild : public TNote
{
};

template <class T>
T& self(TCallContext& c)
{
    return *nativeSelf<T>(c);
}

// Declares the test classes to an engine, as a host's library would. Parents are declared before
// the classes that name them, and each property or method goes through a small function that
// fetches the object from the call and reads its arguments or returns a value.
class THandleLibrary : public IScriptLibrary
{
public:
    QString LibraryName() const override { return QStringLiteral("HandleLib"); }
    void Init(TScriptEngine& e) override
    {
        TClassDesc& comp = DefineNativeClass<TComponent>(e, QStringLiteral("TComponent"));
        comp.DefineProp(QStringLiteral("Name"), TScriptValueKind::String,
                        [](TCallContext& c) { c.ReturnOutputArg(self<TComponent>(c).Name()); },
                        [](TCallContext& c) { self<TComponent>(c).SetName(c.InputArg(0).toString()); });
        comp.DefineProp(QStringLiteral("Owner"), TScriptValueKind::Object,
                        [](TCallContext& c) { c.ReturnOutputArg(makeHandle(self<TComponent>(c).Owner())); });
        comp.DefineProp(QStringLiteral("ComponentCount"), TScriptValueKind::Integer,
                        [](TCallContext& c) { c.ReturnOutputArg(self<TComponent>(c).ComponentCount()); });

        TClassDesc& part = DefineNativeClass<TPart>(e, QStringLiteral("TPart"), QStringLiteral("TComponent"));
        // Gives scripts TPart.Create. The owner may be left out, so it accepts 0 or 1 arguments,
        // while TNote, which has no owner, accepts none.
        SetNativeFactory<TPart>(part);
        part.DefineProp(QStringLiteral("Caption"), TScriptValueKind::String,
                        [](TCallContext& c) { c.ReturnOutputArg(self<TPart>(c).Caption); },
                        [](TCallContext& c) { self<TPart>(c).Caption = c.InputArg(0).toString(); });
        part.DefineMethod(QStringLiteral("Ping"), 0, TResultKind::None, nullptr,
                          [](TCallContext& c) { self<TPart>(c).Ping(); });
        // Takes a part and gives it back: handles cross both ways.
        part.DefineMethod(QStringLiteral("Echo"), 1, TResultKind::Class, nullptr, [](TCallContext& c) {
            // A nil argument comes back as nil, and a value that is no part, such as 1, ends in an
            // invalid-cast error before anything is returned.
            c.ReturnOutputArg(makeHandle(handleCast<TPart>(c.InputArg(0))));
        });
        // The type name must match one registered with DefineEventAdapter, which the fixture does
        // for both events; the member pointer tells the engine which slot to replace.
        DefineNativeEvent(part, QStringLiteral("OnPing"), QStringLiteral("TPartNotifyEvent"), &TPart::OnPing);
        DefineNativeEvent(part, QStringLiteral("OnFail"), QStringLiteral("TPartErrorEvent"), &TPart::OnFail);

        TClassDesc& sub = DefineNativeClass<TSubPart>(e, QStringLiteral("TSubPart"), QStringLiteral("TPart"));
        SetNativeFactory<TSubPart>(sub);
        // Only the subclass has this constant, so reading it through a cast to TPart shows that
        // members are looked up by the object's real class.
        sub.AddConstant(QStringLiteral("Kind"), TScriptValue("sub"));

        TClassDesc& note = DefineNativeClass<TNote>(e, QStringLiteral("TNote"));
        SetNativeFactory<TNote>(note);
        note.DefineProp(QStringLiteral("Text"), TScriptValueKind::String,
                        [](TCallContext& c) { c.ReturnOutputArg(self<TNote>(c).Text); },
                        [](TCallContext& c) { self<TNote>(c).Text = c.InputArg(0).toString(); });
    }
};

// Gives each test a new engine with the class library loaded. The engine is held by pointer so
// that a test can destroy it halfway and look at what is left. If a test doesn't, its local parts
// die before the engine, which then still holds handles to them.
class Handles : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The library and the event adapters are registered without an engine, so once for the
        // whole suite is enough; each engine then loads the library by name.
        RegisterLibrary([] { return std::make_unique<THandleLibrary>(); });
        DefineEventAdapter<void(TPart*)>(QStringLiteral("TPartNotifyEvent"));
        DefineEventAdapter<void(TPart*, Exception&, int&)>(QStringLiteral("TPartErrorEvent"));
    }
    void SetUp() override
    {
        // The counters are globals, so without this a count left by one test would upset the next.
        partsAlive = 0;
        notesAlive = 0;
        engine = std::make_unique<TScriptEngine>();
        engine->AddLibrary(u"HandleLib");
    }
    std::string run(const char* source) { return runScript(*engine, QString::fromUtf8(source)); }

    std::unique_ptr<TScriptEngine> engine;
};

TEST_F(Handles, HeldPassedComparedAndCalled)
{
    TPart a, b;
    a.SetName(QStringLiteral("A"));
    a.Caption = QStringLiteral("first");
    TUndeclaredPart u;
    engine->AddObject(QStringLiteral("A"), makeHandle(&a));
    // A second handle to the same part: comparing A with A2 must go by the object, not by the
    // handle.
    engine->AddObject(QStringLiteral("A2"), makeHandle(&a));
    engine->AddObject(QStringLiteral("B"), makeHandle(&b));
    // The handle is made from a base pointer, so the engine has to find the class from the object
    // itself. TUndeclaredPart is not registered, which makes TSubPart the nearest class it knows.
    engine->AddObject(QStringLiteral("U"), makeHandle(static_cast<TComponent*>(&u)));
    struct Row { const char* script; const char* out; };
    const Row rows[] = {
        {"WriteLn(A.Name, ' ', A.Caption, ' ', A.ClassName)", "A first TPart"},
        {"A.Caption := 'second'; WriteLn(A.Caption)", "second"},
        {"WriteLn(A = A2, ' ', A = B, ' ', A <> B, ' ', A = nil, ' ', A <> nil)", "True False True False True"},
        {"x := A; WriteLn(x = A2, ' ', Assigned(x))", "True True"},
        {"x := nil; WriteLn(x = nil, ' ', Assigned(x))", "True False"},
        {"WriteLn(A.Echo(A) = A, ' ', A.Echo(nil) = nil)", "True True"},
        // An undeclared class is its nearest declared ancestor; casts follow the class.
        {"WriteLn(U.ClassName, ' ', U is TPart, ' ', U is TSubPart, ' ', U is TNote, ' ', TPart(U).Kind)",
         "TSubPart True True False sub"},
        {"WriteLn(A is TComponent, ' ', A is TSubPart)", "True False"},
        {"WriteLn(TSubPart(A).Caption)", "error: Conversão de classe inválida"},
        {"WriteLn((A as TComponent).Name)", "A"},
        {"WriteLn(A.Nothing)", "error: Unknown member 'Nothing' of class 'TPart'"},
        {"A.Echo(1)", "error: Conversão de classe inválida"},
        {"A.Ping(1)", "error: Wrong number of arguments for 'Ping' (1 given, 0 expected)"},
        {"with A do WriteLn(Caption)", "first"},
    };
    for (const Row& r : rows) {
        // The second row changes the caption, so it is set again to keep the rows independent of
        // their order.
        a.Caption = QStringLiteral("first");
        // Every row runs as its own program, with x declared for the rows that need a variable.
        EXPECT_EQ(run((std::string("var x: Variant; begin ") + r.script + "; end.").c_str()), r.out) << r.script;
    }
}

// The script keeps a handle in a global between calls while the host destroys the part. Keep and
// the later routines run separately, so the object can die in between, and the handle has to
// notice this on each use.
TEST_F(Handles, AFreedObjectIsAScriptErrorNeverACrash)
{
    auto part = std::make_unique<TPart>();
    engine->AddObject(QStringLiteral("P"), makeHandle(part.get()));
    engine->SetSource(QStringLiteral("var Kept: Variant;\n"
                                     "procedure Keep; begin Kept := P; end;\n"
                                     "procedure Use; begin Kept.Caption := 'x'; end;\n"
                                     "procedure Call; begin Kept.Ping; end;\n"
                                     "procedure Cast; begin WriteLn(Kept is TPart); end;\n"
                                     "procedure Check; begin WriteLn(Assigned(Kept)); end;\n"
                                     "begin end."));
    ASSERT_TRUE(engine->Compile().ok);
    ASSERT_TRUE(engine->ExecuteSubroutine(u"Keep", {}).ok);
    part.reset();
    // Writing a property, calling a method and testing the class must all check that the object is
    // alive.
    for (const char* routine : {"Use", "Call", "Cast"}) {
        const TRunResult r = engine->ExecuteSubroutine(QString::fromLatin1(routine), {});
        EXPECT_FALSE(r.ok) << routine;
        EXPECT_EQ(r.message.toStdString(), "o objeto já foi liberado") << routine;
    }
    QString out;
    engine->SetOutput([&](const QString& s) { out += s; });
    // Assigned is the one question a script may ask about a dead object: it answers False and
    // raises no error.
    EXPECT_TRUE(engine->ExecuteSubroutine(u"Check", {}).ok);
    EXPECT_EQ(out.toStdString(), "False\n");
    // A native caller gets the same error from a dead handle.
    EXPECT_THROW(handleCast<TPart>(engine->Variable(u"Kept")), EScriptError);
}

TEST_F(Handles, CreateBuildsTheClassTheScriptNamed)
{
    TPart owner;
    engine->AddObject(QStringLiteral("Owner"), makeHandle(&owner));
    // The two parts belong to Owner and outlive the run, while the note has no owner and the
    // script must free it.
    EXPECT_EQ(run("var a, b, n: Variant; begin a := TPart.Create(Owner); b := TSubPart.Create(Owner);"
                  " n := TNote.Create; n.Text := 'hi';"
                  " WriteLn(a.ClassName, ' ', b.ClassName, ' ', b is TPart, ' ', a.Owner = Owner, ' ', n.Text);"
                  " n.Free; end."),
              "TPart TSubPart True True hi");
    // Both children are registered with the owner at creation, in order, so index 1 is the one
    // made second.
    EXPECT_EQ(owner.ComponentCount(), 2);
    // The cast proves that the factory built a real TSubPart and not a TPart labelled as one.
    EXPECT_NE(dynamic_cast<TSubPart*>(owner.Components(1)), nullptr);
    EXPECT_EQ(notesAlive, 0);
    struct Row { const char* script; const char* out; };
    const Row rows[] = {
        {"TPart.Create(Owner, Owner)", "error: Wrong number of arguments for 'Create' (2 given, 0 to 1 expected)"},
        {"TNote.Create(Owner)", "error: Wrong number of arguments for 'Create' (1 given, 0 expected)"},
        {"TPart.Create(TNote.Create)", "error: Conversão de classe inválida"},
        {"TPart.Create('Owner')", "error: Conversão de classe inválida"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(run((std::string("begin ") + r.script + "; end.").c_str()), r.out) << r.script;
    engine.reset(); // the note the refused Create made in the third row dies here
    EXPECT_EQ(notesAlive, 0);
}

// Form is passed as a plain QObject and not as a component handle, so the engine has to find its
// component side before the form can own the new part and compare equal to p.Owner.
TEST_F(Handles, AQObjectThatIsAComponentOwnsWhatTheScriptCreates)
{
    auto form = std::make_unique<TFormLike>();
    engine->AddObject(QStringLiteral("Form"), form.get());
    EXPECT_EQ(run("var p: Variant; begin p := TPart.Create(Form); WriteLn(p.Owner = Form); end."), "True");
    EXPECT_EQ(form->ComponentCount(), 1);
    EXPECT_EQ(partsAlive, 1);
    // The script's variable p does not keep the part alive; the form's death takes it along.
    form.reset();
    EXPECT_EQ(partsAlive, 0);
}

TEST_F(Handles, OwnedObjectsDieWithTheirOwner)
{
    auto owner = std::make_unique<TPart>();
    engine->AddObject(QStringLiteral("Owner"), makeHandle(owner.get()));
    engine->SetSource(QStringLiteral("var Child: Variant;\n"
                                     "procedure Make; begin Child := TPart.Create(Owner); Child.Caption := 'c'; end;\n"
                                     "procedure Use; begin WriteLn(Child.Caption); end;\n"
                                     "begin end."));
    ASSERT_TRUE(engine->Compile().ok);
    ASSERT_TRUE(engine->ExecuteSubroutine(u"Make", {}).ok);
    // The owner and the child that Make created.
    EXPECT_EQ(partsAlive, 2);
    owner.reset();
    EXPECT_EQ(partsAlive, 0);
    // The host destroyed the child through its owner, without the script's part in it, and the
    // script's handle must still report it as freed.
    const TRunResult r = engine->ExecuteSubroutine(u"Use", {});
    EXPECT_EQ(r.message.toStdString(), "o objeto já foi liberado");
    engine.reset(); // nothing left to free twice
    EXPECT_EQ(partsAlive, 0);
}

TEST_F(Handles, OrphansAreFreedByTheScriptOrWithTheEngine)
{
    // c belongs to a, so a.Free destroys both and Assigned is False for each, though the script
    // never freed c. FreeAndNil also sets its variable to nil, so the second call on b finds
    // nothing to free and does no harm.
    EXPECT_EQ(run("var a, b, c: Variant; begin a := TPart.Create(nil); b := TNote.Create; c := TPart.Create(a);"
                  " a.Free; WriteLn(Assigned(a), ' ', Assigned(c));"
                  " FreeAndNil(b); WriteLn(b = nil); FreeAndNil(b); end."),
              "False False\nTrue");
    EXPECT_EQ(partsAlive, 0);
    EXPECT_EQ(notesAlive, 0);
    // Free leaves the variable holding a dead handle, so the second Free is an error and not a
    // double deletion.
    EXPECT_EQ(run("var a: Variant; begin a := TNote.Create; a.Free; a.Free; end."), "error: o objeto já foi liberado");
    // Left to the engine: the orphans and what they own, never what another owner took.
    TPart keeper;
    engine->AddObject(QStringLiteral("Keeper"), makeHandle(&keeper));
    // Overwriting a does not free the part it held before, so all hundred live on without an
    // owner. b belongs to the last of them, and the TSubPart belongs to the host's keeper.
    EXPECT_EQ(run("var a, b: Variant; i: Integer; begin for i := 1 to 100 do a := TPart.Create(nil);"
                  " b := TPart.Create(a); TNote.Create; TSubPart.Create(Keeper); end."),
              "");
    // 100 orphans, b, the TSubPart and the keeper.
    EXPECT_EQ(partsAlive, 103); // with the keeper
    EXPECT_EQ(notesAlive, 1);
    engine.reset();
    // The engine frees the hundred orphans, and b goes with its owner. The keeper and its TSubPart
    // remain, since a part with a host owner is not the engine's to free.
    EXPECT_EQ(partsAlive, 2);
    EXPECT_EQ(notesAlive, 0);
    EXPECT_EQ(keeper.ComponentCount(), 1);
}

// Free and FreeAndNil both refuse an object that the host passed in, even through another
// variable, because the host still owns it. Here it lives on the stack, where deleting it would be
// fatal.
TEST_F(Handles, OnlyWhatTheScriptCreatedIsFreedByIt)
{
    TPart hosted;
    engine->AddObject(QStringLiteral("Hosted"), makeHandle(&hosted));
    EXPECT_EQ(run("begin Hosted.Free; end."), "error: Cannot free an object the script did not create");
    EXPECT_EQ(run("var x: Variant; begin x := Hosted; FreeAndNil(x); end."),
              "error: Cannot free an object the script did not create");
    EXPECT_EQ(partsAlive, 1);
}

TEST_F(Handles, EventsOnObjectsThatAreNoQObjects)
{
    TPart p;
    p.SetName(QStringLiteral("P"));
    std::vector<QString> before;
    // This handler was there before the script's; the size of the list shows whenever it is the
    // one called.
    p.OnPing = [&](TPart* s) { before.push_back(s->Name()); };
    engine->AddObject(QStringLiteral("P"), makeHandle(&p));
    // An event is set by giving the routine's name as text, and reading the event gives that name
    // back. Failed takes Action as a var parameter so that its value returns to C++.
    engine->SetSource(QStringLiteral("var Seen: string;\n"
                                     "procedure Pinged(Sender: Variant); begin Seen := Seen + Sender.Name + Sender.ClassName; end;\n"
                                     "procedure Failed(Sender: Variant; E: Variant; var Action: Integer);\n"
                                     "begin Seen := Seen + Sender.Name + ':' + E.Message; Action := 2; end;\n"
                                     "procedure Hook; begin P.OnPing := 'Pinged'; P.OnFail := 'Failed'; WriteLn(P.OnPing); end;\n"
                                     "procedure Unhook; begin P.OnPing := nil; end;\n"
                                     "begin end."));
    ASSERT_TRUE(engine->Compile().ok);
    QString out;
    engine->SetOutput([&](const QString& s) { out += s; });
    ASSERT_TRUE(engine->ExecuteSubroutine(u"Hook", {}).ok);
    EXPECT_EQ(out.toStdString(), "Pinged\n");
    p.Ping();
    EConvertError e(QStringLiteral("bad"));
    int action = 0;
    // Fired directly, as a component would. The exception reaches the script as an object with a
    // Message, and the assignment to Action must change the local variable.
    p.OnFail(&p, e, action);
    EXPECT_EQ(action, 2);
    // Ping added "P" and "TPart", then OnFail added "P:bad".
    EXPECT_EQ(engine->Variable(u"Seen").toString().toStdString(), "PTPartP:bad");
    EXPECT_TRUE(before.empty()); // replaced, not chained
    ASSERT_TRUE(engine->ExecuteSubroutine(u"Unhook", {}).ok);
    p.Ping();
    EXPECT_EQ(before.size(), 1u); // the previous handler is back
    // Hooked again so that the engine dies with both handlers in place.
    engine->ExecuteSubroutine(u"Hook", {});
    engine.reset();
    p.Ping(); // the engine is gone: its handlers too
    EXPECT_EQ(before.size(), 2u);
    // The slot was empty before the script set it, so going back to the earlier state leaves it
    // empty.
    EXPECT_FALSE(p.OnFail);
}

// TNote is already declared by the library, so the refusal comes from linking the child to that
// parent and not from an unknown name. It is raised when the class is defined, before a script can
// misuse a handle.
TEST_F(Handles, AClassHeldApartFromItsParentIsRefused)
{
    EXPECT_THROW(DefineNativeClass<TNoteChild>(*engine, QStringLiteral("TNoteChild"), QStringLiteral("TNote")),
                 EScriptError);
}

// The engine remembers which slot to restore, and here the part holding that slot dies first.
// Destroying the engine must then leave it alone, as writing to it would touch freed memory; the
// test passes by getting through.
TEST_F(Handles, AHookOnAnObjectThatDiedIsForgotten)
{
    auto p = std::make_unique<TPart>();
    engine->AddObject(QStringLiteral("P"), makeHandle(p.get()));
    engine->SetSource(QStringLiteral("procedure Pinged(Sender: Variant); begin end;\n"
                                     "begin P.OnPing := 'Pinged'; end."));
    ASSERT_TRUE(engine->Execute().ok);
    p.reset();
    engine.reset(); // restores nothing on the dead part
    SUCCEED();
}

} // namespace
