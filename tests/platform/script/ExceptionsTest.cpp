// try/except/finally, raise, and where errors are reported.
#include "ScriptRunner.h"

#include "platform/script/HostErrors.h"

using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

// The scripts print from try bodies, handlers and finally parts, so the order of the output shows
// the path an exception or jump took. An error first passes through the finally parts it leaves:
// 'f' is written before the outer handler's 'x'. Break does the same: the first pass writes 1 and
// f, the second only f, giving 1ff. Handlers are tried by class, a parent class catches its
// subclasses, and an error that no handler matches goes on to the enclosing try. A bare raise
// sends on the current exception with its class unchanged.
const ScriptCase cases[] = {
    {"except_catches_and_continues", "begin try raise Exception.Create('boom'); except WriteLn('caught'); end; WriteLn('after'); end.",
     "caught\nafter"},
    {"on_handler_reads_message", "begin try raise Exception.Create('boom'); except on E: Exception do WriteLn(E.Message); end; end.", "boom"},
    {"handler_picks_by_class", "begin try StrToInt('x'); except on E: EDivByZero do WriteLn('div'); on E: EConvertError do WriteLn('conv: ', E.ClassName); end; end.",
     "conv: EConvertError"},
    {"unmatched_handler_propagates", "begin try try raise EConvertError.Create('c'); except on E: EDivByZero do WriteLn('no'); end; except WriteLn('outer'); end; end.",
     "outer"},
    {"except_else", "begin try raise Exception.Create('x'); except on E: EConvertError do WriteLn('no'); else WriteLn('else'); end; end.", "else"},
    {"native_errors_are_catchable", "var z: Integer; begin z := 0; try WriteLn(1 div z); except on E: EDivByZero do WriteLn('div: ', E.Message); end; end.",
     "div: Divisão por zero"},
    {"finally_runs_on_normal_exit", "begin try Write('a'); finally WriteLn('f'); end; end.", "af"},
    {"finally_runs_on_exception", "begin try try raise Exception.Create('e'); finally Write('f'); end; except WriteLn('x'); end; end.", "fx"},
    {"finally_runs_on_exit", "procedure P; begin try Exit; finally WriteLn('f'); end; end; begin P; end.", "f"},
    {"finally_runs_on_break", "var i: Integer; begin for i := 1 to 3 do try if i = 2 then Break; Write(i); finally Write('f'); end; WriteLn(''); end.",
     "1ff"},
    {"reraise_keeps_the_class", "begin try try StrToInt('x'); except WriteLn('inner'); raise; end; except on E: EConvertError do WriteLn('outer'); end; end.",
     "inner\nouter"},
    {"raise_through_routines", "procedure P; begin raise Exception.Create('deep'); end; begin try P; except on E: Exception do WriteLn(E.Message); end; end.",
     "deep"},
    {"uncaught_ends_the_run", "begin WriteLn('a'); raise Exception.Create('stop'); WriteLn('b'); end.", "a\nerror: stop"},
    {"exception_subclass_matches_parent", "begin try raise EConvertError.Create('x'); except on E: Exception do WriteLn(E.ClassName); end; end.",
     "EConvertError"},
    {"create_fmt", "begin try raise Exception.CreateFmt('n=%d', [3]); except on E: Exception do WriteLn(E.Message); end; end.", "n=3"},
};

ZEQ_SCRIPT_TABLE(Exceptions, cases);

// One source that must not compile, with the position and message expected for it. Lines and
// columns count from 1, and the message holds no position, since the result carries that apart.
struct Position
{
    const char* name;
    const char* source;
    int line;
    int col;
    const char* message;
};

class CompileErrors : public ::testing::TestWithParam<Position> {};

// Checks the compile result directly, because the position is in its own fields. The assertion on
// ok stops the test early: after a successful compile the other fields would say nothing about an
// error.
TEST_P(CompileErrors, CarryLineAndColumn)
{
    TScriptEngine engine;
    engine.SetSource(QString::fromUtf8(GetParam().source));
    const TCompileResult r = engine.Compile();
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.message.toStdString(), GetParam().message);
    EXPECT_EQ(r.line, GetParam().line);
    EXPECT_EQ(r.col, GetParam().col);
}

const Position compileErrors[] = {
    {"unknown_identifier", "begin\n  x := 1;\nend.", 2, 3, "Unknown identifier 'x'"},
    {"missing_semicolon", "var a: Integer;\nbegin\n  a := 1\n  a := 2;\nend.", 4, 3, "';' expected but 'a' found"},
    {"unterminated_string", "begin\n  WriteLn('abc);\nend.", 2, 11, "Unterminated string"},
    {"unterminated_comment", "begin { never closed\nend.", 1, 7, "Unterminated comment"},
    {"break_outside_loop", "begin\n  Break;\nend.", 2, 3, "Break outside a loop"},
    {"unsupported_record_type", "type TX = record a: Integer; end;\nbegin end.", 1, 11, "'record' types are not supported"},
    {"unsupported_goto", "begin goto 1; end.", 1, 7, "'goto' is not supported"},
    {"nested_routine_before_its_declaration", "procedure A;\n  procedure C; begin B; end;\n  procedure B; begin end;\nbegin end;\nbegin end.", 2, 22, "Unknown identifier 'B'"},
    {"builtin_argument_count", "begin\n  WriteLn(Copy('a'));\nend.", 2, 11, "Wrong number of arguments for 'Copy'"},
    {"unknown_library", "uses NoSuchLib;\nbegin end.", 1, 6, "Unit 'NoSuchLib' not found"},
    {"garbage_after_end", "begin end. x", 1, 12, "Unexpected 'x' after the end of the program"},
    {"deep_nesting", "begin WriteLn(((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
                     "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((1"
                     "))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))"
                     "))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))); end.",
     1, 114, "Nesting too deep"},
};

// Puts the row's name into the test's name, so names must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, CompileErrors, ::testing::ValuesIn(compileErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// The stack lists the innermost routine first and ends with the main block, each with the
// statement it was executing. Positions are those of the statement, not of the failing call inside
// it: StrToInt stands at column 11, but the error is at 3:3, where WriteLn starts. The result's
// own line and column equal those of the first entry.
TEST(RunTimeErrors, CarryTheScriptCallStack)
{
    TScriptEngine engine;
    engine.SetSource(QStringLiteral("procedure Inner;\n"
                                    "begin\n"
                                    "  WriteLn(StrToInt('x'));\n"
                                    "end;\n"
                                    "procedure Outer;\n"
                                    "begin\n"
                                    "  Inner;\n"
                                    "end;\n"
                                    "begin\n"
                                    "  Outer;\n"
                                    "end."));
    const TRunResult r = engine.Execute();
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.errorClass.toStdString(), "EConvertError");
    EXPECT_EQ(r.line, 3);
    EXPECT_EQ(r.col, 3);
    EXPECT_EQ(r.callStack.join(u'|').toStdString(), "Inner (3:3)|Outer (7:3)|(main) (10:3)");
}

// The division by a literal zero compiles and fails only when the routine runs. The lookup by
// "half" finds Half, and the failure comes back in the result with the line of the statement.
TEST(RunTimeErrors, ASubroutineCallReportsItsError)
{
    TScriptEngine engine;
    engine.SetSource(QStringLiteral("function Half(x: Integer): Integer;\nbegin\n  Result := x div 0;\nend;\nbegin end."));
    ASSERT_TRUE(engine.Compile().ok);
    TScriptValue args[] = {TScriptValue(4)};
    const TRunResult r = engine.ExecuteSubroutine(u"half", args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.toStdString(), "Divisão por zero");
    EXPECT_EQ(r.line, 3);
}

// The host's own exception for the script's EComponentError (no other test here raises one).
class EDoHospedeiro : public Exception
{
public:
    using Exception::Exception;
    // The C++ type has a different name from the script's class, so this gives the name that
    // scripts and results use.
    QString ClassName() const override { return QStringLiteral("EComponentError"); }
};

// An exception class the host registered leaves a routine the host calls as the host's own
// (its handlers for it apply); any other stays the script's; a stop with that class too.
TEST(HostExceptions, ARegisteredClassLeavesAsTheHostsOwn)
{
    // The name is given in lower case and must still match the EComponentError the script raises.
    // The callback receives the script's message and throws the exception itself, which lets the
    // host choose the C++ type. The call names no engine and nothing here takes the registration
    // back.
    RegisterHostException(QStringLiteral("ecomponenterror"),
                          [](const QString& message) { throw EDoHospedeiro(message); });
    TScriptEngine engine;
    engine.SetSource(QStringLiteral("procedure Para; begin raise EComponentError.Create('parou'); end;\n"
                                    "procedure Falha; begin raise EConvertError.Create('comum'); end;\n"
                                    "procedure Gira; begin while True do ; end;\n"
                                    "begin end."));
    ASSERT_TRUE(engine.Compile().ok);
    struct Case
    {
        // The routine to call, whether its error must arrive as the host's own type, and the
        // message it carries.
        const char* routine;
        bool hosts;
        const char* message;
    };
    for (const Case c : {Case{"Para", true, "parou"}, Case{"Falha", false, "comum"}, Case{"Gira", true, "parado"}}) {
        SCOPED_TRACE(c.routine);
        // The string view makes this compare characters; two const char pointers would compare
        // addresses.
        const bool stop = c.routine == std::string_view("Gira");
        // Gira loops for ever, so only the hook, called while the script runs, can end it, through
        // Stop with a class and a message. The hook refers to this pass's stop flag; the next pass
        // installs its own hooks before it runs anything.
        engine.SetRunHooks({{}, [&] {
                                if (stop)
                                    engine.Stop(QStringLiteral("EComponentError"), QStringLiteral("parado"));
                            },
                            {}});
        // CallSubroutine reports errors by throwing. EDoHospedeiro must be caught first, as the
        // handler for its base Exception would take it too and hide the difference being tested.
        try {
            engine.CallSubroutine(QString::fromLatin1(c.routine), {});
            ADD_FAILURE() << "no exception";
        } catch (const EDoHospedeiro& e) {
            EXPECT_TRUE(c.hosts);
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
        } catch (const Exception& e) {
            EXPECT_FALSE(c.hosts);
            EXPECT_EQ(e.ClassName(), "EConvertError");
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
        }
        // The same routine run through ExecuteSubroutine must not throw, even for the registered
        // class; the error is in the result. The hook is still installed, so Gira ends here as
        // well.
        const TRunResult r = engine.ExecuteSubroutine(QString::fromLatin1(c.routine), {});
        EXPECT_EQ(r.errorClass, c.hosts ? "EComponentError" : "EConvertError");
    }
}

} // namespace

// An error leaving the host's outermost call of a routine (an event handler) carries the
// host's text for it, made from the error and its place; a nested call hands the script its
// own error, an EAbort and ExecuteSubroutine's result are left as they are.
TEST(HostErrorText, AHandlersErrorReachesTheHostWithItsPlace)
{
    TScriptEngine engine;
    engine.SetSource(QStringLiteral("var Zero: Integer; Visto: string;\n"
                                    "procedure Falha;\nbegin\n  Zero := 10 div Zero;\nend;\n"
                                    "procedure Aborta; begin Abort; end;\n"
                                    "procedure Pega;\nbegin\n  try WriteLn('dispara'); except on E: Exception do Visto := E.Message; end;\nend;\n"
                                    "begin end."));
    ASSERT_TRUE(engine.Compile().ok);
    // Builds the text from the class, the innermost stack entry, the line and the message.
    // value(0) gives an empty string if the stack is empty, where indexing would fail.
    engine.SetHostErrorText([](const TRunResult& r) {
        return QStringLiteral("[%1 %2 %3] %4").arg(r.errorClass, r.callStack.value(0)).arg(r.line).arg(r.message);
    });
    try {
        // Zero starts at 0, so 10 div Zero fails at 4:3. This is the outermost call, so the
        // message gets the bracketed prefix, while the class stays EDivByZero.
        engine.CallSubroutine(u"Falha", {});
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ClassName().toStdString(), "EDivByZero");
        EXPECT_EQ(e.Message().toStdString(), "[EDivByZero Falha (4:3) 4] Divisão por zero");
    }
    try {
        // Abort is a way to stop quietly, so its message must come through without the prefix.
        engine.CallSubroutine(u"Aborta", {});
        ADD_FAILURE() << "no abort";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ClassName().toStdString(), "EAbort");
        EXPECT_EQ(e.Message().toStdString(), "Operation aborted");
    }
    // a handler the host raises inside another run: that script sees the error's own message
    engine.SetOutput([&](const QString&) { engine.CallSubroutine(u"Falha", {}); });
    // Pega's WriteLn calls the output callback, which calls Falha while Pega is still running. The
    // error goes out of the callback into Pega's own except, so Visto must hold the plain message
    // that the script would expect.
    EXPECT_TRUE(engine.ExecuteSubroutine(u"Pega", {}).ok);
    EXPECT_EQ(engine.Variable(u"Visto").toString().toStdString(), "Divisão por zero");
    engine.SetOutput({});
    // An outermost call too, but its result already carries the place in separate fields, so the
    // message stays plain.
    const TRunResult r = engine.ExecuteSubroutine(u"Falha", {});
    EXPECT_EQ(r.message.toStdString(), "Divisão por zero");
}
