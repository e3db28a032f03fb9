// What a script cannot do to the process: trees too tall for the stack, recursion past it,
// values too big for memory, runs that never end. Each ends in a script error with its place.
#include "ScriptRunner.h"

#include <QThread>
#include <atomic>
#include <functional>
#include <thread>

using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

struct LimitCase
{
    std::string name;
    QString source;
    QString error; // the message the run or the compile ends with
    int line;
    int col;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

QString repeated(const char* unit, int n) { return QString::fromLatin1(unit).repeated(n); }

// "1 + 1 + ... + 1": n terms.
QString sum(int n) { return QStringLiteral("1") + repeated(" + 1", n - 1); }

struct TOutcome
{
    QString error; // empty when the script ended well
    int line = 0;
    int col = 0;
    QString output;
};

TOutcome run(TScriptEngine& engine, const QString& source)
{
    TOutcome o;
    engine.SetOutput([&](const QString& s) { o.output += s; });
    engine.SetSource(source);
    const TCompileResult c = engine.Compile();
    if (!c.ok) {
        o.error = c.message;
        o.line = c.line;
        o.col = c.col;
    } else if (const TRunResult r = engine.Execute(); !r.ok) {
        o.error = r.message;
        o.line = r.line;
        o.col = r.col;
    }
    engine.SetOutput({});
    return o;
}

std::vector<LimitCase> limitCases()
{
    const QString longSum = QStringLiteral("var x;\nbegin\n  x := ") + sum(100000) + QStringLiteral(";\nend.");
    // 16 KB of one expression, products inside a sum
    const QString longText = QStringLiteral("var x;\nbegin\n  x := 2") + repeated(" * 2 + 1", 2048) + u';' + u'\n'
                           + QStringLiteral("end.");
    return {
        // trees taller than the stack allows are refused while compiling
        {"hundred_thousand_terms", longSum, "Expression too complex", 3, 4014},
        {"sixteen_kilobytes_of_one_expression", longText, "Expression too complex", 3, 8014},
        {"a_chain_within_a_chain_adds_up",
         QStringLiteral("var x;\nbegin\n  x := (") + sum(600) + QStringLiteral(") + ") + sum(600) + QStringLiteral(";\nend."),
         "Expression too complex", 3, 4016},
        {"member_chain", QStringLiteral("var x;\nbegin\n  x := x") + repeated(".Next", 100000) + QStringLiteral(";\nend."),
         "Expression too complex", 3, 5014},
        {"index_chain", QStringLiteral("var x;\nbegin\n  x := x") + repeated("[1]", 100000) + QStringLiteral(";\nend."),
         "Expression too complex", 3, 3011},
        {"not_chain", QStringLiteral("var x;\nbegin\n  x := ") + repeated("not ", 100000) + QStringLiteral("x;\nend."),
         "Nesting too deep", 3, 800},
        {"nested_calls",
         QStringLiteral("var x;\nbegin\n  x := ") + repeated("Abs(", 100000) + u'1' + repeated(")", 100000)
             + QStringLiteral(";\nend."),
         "Nesting too deep", 3, 404},
        {"statement_chain_of_a_designator",
         QStringLiteral("var x;\nbegin\n  x") + repeated(".Next", 100000) + QStringLiteral(" := 1;\nend."),
         "Expression too complex", 3, 5009},
        {"array_of_too_many_items", QStringLiteral("var a: array[0..100000, 0..100000] of Integer;\nbegin end."),
         "Array too long (10000200001 elements)", 1, 34},

        // recursion ends before the stack does
        {"recursion", QStringLiteral("procedure P;\nbegin\n  P;\nend;\nbegin\n  P;\nend."), "Estouro de pilha", 3, 3},

        // one size limit for strings and arrays
        {"format_width", QStringLiteral("var s;\nbegin\n  s := Format('%*d', [1500000000, 1]);\nend."),
         "String too long (1500000000 characters)", 3, 3},
        {"format_width_in_the_text", QStringLiteral("var s;\nbegin\n  s := Format('%*d|%*d', [40000000, 1, 40000000, 2]);\nend."),
         "String too long (80000001 characters)", 3, 3},
        {"format_precision", QStringLiteral("var s;\nbegin\n  s := Format('%.*f', [1500000000, 1.5]);\nend."),
         "String too long (1500000000 characters)", 3, 3},
        {"format_width_past_32_bits", QStringLiteral("var s;\nbegin\n  s := Format('%*d', [4294967297, 1]);\nend."),
         "String too long (4294967297 characters)", 3, 3},
        {"set_length_of_a_string", QStringLiteral("var s;\nbegin\n  s := '';\n  SetLength(s, 2000000000);\nend."),
         "String too long (2000000000 characters)", 4, 3},
        {"set_length_of_an_array", QStringLiteral("var a: array of Integer;\nbegin\n  SetLength(a, 100000000);\nend."),
         "Array too long (100000000 elements)", 3, 3},
        {"var_array_create", QStringLiteral("var a;\nbegin\n  a := VarArrayCreate([0, 99999999], 12);\nend."),
         "Array too long (100000000 elements)", 3, 3},
        {"string_of_char", QStringLiteral("var s;\nbegin\n  s := StringOfChar('x', 2000000000);\nend."),
         "String too long (2000000000 characters)", 3, 3},
        {"dupe_string", QStringLiteral("var s;\nbegin\n  s := DupeString('ab', 1100000000);\nend."),
         "String too long (2200000000 characters)", 3, 3},
        {"dupe_string_past_64_bits", QStringLiteral("var s;\nbegin\n  s := DupeString('ab', 4611686018427387904);\nend."),
         "String too long (9223372036854775807 characters)", 3, 3},
        {"int_to_hex", QStringLiteral("var s;\nbegin\n  s := IntToHex(1, 2000000000);\nend."),
         "String too long (2000000000 characters)", 3, 3},
        {"doubling_in_place", QStringLiteral("var s;\nbegin\n  s := 'x';\n  while True do\n    s := s + s;\nend."),
         "String too long (134217728 characters)", 4, 3},
        {"doubling_by_concatenation",
         QStringLiteral("var s;\nbegin\n  s := 'x';\n  while True do\n    s := s + s + '';\nend."),
         "String too long (134217728 characters)", 4, 3},
        {"replacing_grows_the_text",
         QStringLiteral("var s;\nbegin\n  s := StringReplace(DupeString('a', 1000000), 'a', DupeString('b', 100), 1);\nend."),
         "String too long (100000000 characters)", 3, 3},
        {"insert_past_the_limit",
         QStringLiteral("var s;\nbegin\n  s := StringOfChar('a', 67108864);\n  Insert('b', s, 1);\nend."),
         "String too long (67108865 characters)", 4, 3},
    };
}

class Limits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limits, EndInAScriptErrorWithItsPlace)
{
    const LimitCase& c = GetParam();
    TScriptEngine engine;
    const TOutcome o = run(engine, c.source);
    EXPECT_EQ(o.error.toStdString(), c.error.toStdString());
    EXPECT_EQ(o.line, c.line);
    EXPECT_EQ(o.col, c.col);
}

INSTANTIATE_TEST_SUITE_P(Table, Limits, ::testing::ValuesIn(limitCases()),
                         [](const auto& info) { return info.param.name; });

// Just inside the limits a script still works.
TEST(Limits, TallExpressionsWithinTheLimitRun)
{
    TScriptEngine engine;
    EXPECT_EQ(run(engine, QStringLiteral("begin WriteLn(") + sum(900) + QStringLiteral("); end.")).output, "900\n");
    EXPECT_EQ(runScript(engine, QStringLiteral("begin WriteLn(Format('[%*d|%-*s]', [5, 42, 3, 'a'])); end.")),
              "[   42|a  ]");
    EXPECT_EQ(runScript(engine, QStringLiteral("begin WriteLn(Format('%*d', [0, 1500000000, 1])); end.")),
              "1500000000");
}

// Arrays nested a million deep, through a constructor and through an element, are freed
// without a recursion as deep.
TEST(Limits, DeeplyNestedArraysAreFreed)
{
    EXPECT_EQ(runScript(QStringLiteral("var a, i;\nbegin\n  a := 1;\n  for i := 1 to 1000000 do\n    a := [a, i];\n"
                                       "  a := 0;\n  WriteLn('freed');\nend.")),
              "freed");
    EXPECT_EQ(runScript(QStringLiteral("var a, i;\nbegin\n  a := VarArrayCreate([0, 0], 12);\n"
                                       "  for i := 1 to 1000000 do\n    a[0] := a;\n  WriteLn(VarArrayHighBound(a, 1));\nend.")),
              "0");
}

// A script running on a thread of a small stack: recursion and, at the deepest call, an
// expression as tall as allowed.
TOutcome runOnStack(unsigned stackBytes, const QString& source)
{
    TOutcome o;
    std::unique_ptr<QThread> t(QThread::create([&] {
        TScriptEngine engine;
        o = run(engine, source);
    }));
    t->setStackSize(stackBytes);
    t->start();
    t->wait();
    return o;
}

TEST(Limits, RecursionStopsBeforeASmallStackRunsOut)
{
    // each handler evaluates its tall expression where the stack is lowest
    const QString source = QStringLiteral("var x;\nprocedure P;\nbegin\n  try\n    P;\n  except\n    x := ") + sum(990)
                         + QStringLiteral(";\n    raise;\n  end;\nend;\nbegin\n  P;\nend.");
    for (unsigned kb : {1024u, 2048u, 8192u}) {
        SCOPED_TRACE(kb);
        const TOutcome o = runOnStack(kb * 1024, source);
        EXPECT_EQ(o.error.toStdString(), "Estouro de pilha");
        EXPECT_EQ(o.line, 5);
    }
    // a stack too small for any script: refused, not overrun
    EXPECT_FALSE(runOnStack(256 * 1024, source).error.isEmpty());
}

// ---------------------------------------------------------------- stops from the host

TEST(ScriptStops, HaltFromTheHostEndsTheRunAtTheNextStatement)
{
    TScriptEngine engine;
    engine.SetSource(QStringLiteral("begin\n  WriteLn('a');\n  WriteLn('b');\n  while True do ;\nend."));
    ASSERT_TRUE(engine.Compile().ok);
    QString out;
    engine.SetOutput([&](const QString& s) {
        out += s;
        engine.Halt();
    });
    const TRunResult r = engine.Execute();
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(out, "a\n");
    engine.SetOutput({});
    // the next run starts afresh
    EXPECT_EQ(runScript(engine, QStringLiteral("begin WriteLn('again'); end.")), "again");
}

TEST(ScriptStops, HaltInARoutineTheHostCalledEndsTheRunThatCalledIt)
{
    TScriptEngine engine;
    engine.SetSource(QStringLiteral("procedure Stop;\nbegin\n  Halt;\nend;\n"
                                    "begin\n  WriteLn('a');\n  WriteLn('b');\nend."));
    ASSERT_TRUE(engine.Compile().ok);
    QString out;
    engine.SetOutput([&](const QString& s) {
        out += s;
        engine.ExecuteSubroutine(u"Stop", {}); // as an event handler would, mid-run
    });
    EXPECT_TRUE(engine.Execute().ok);
    EXPECT_EQ(out, "a\n");
}

struct StopCase
{
    const char* name;
    qint64 steps;
    int milliseconds;
    bool cancel; // from the output sink, on the script's first line
    const char* error;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ScriptStopsTable : public ::testing::TestWithParam<StopCase> {};

// A runaway loop, even one inside try/except and try/finally, ends with the host's error.
TEST_P(ScriptStopsTable, EndARunawayLoopUncaught)
{
    const StopCase& c = GetParam();
    for (const char* loop : {"while True do ;", "repeat until False;", "for i := 1 to 2000000000 do ;",
                             "try while True do x := x + 1; except WriteLn('caught'); end;",
                             "try while True do Again(x); finally WriteLn('finally'); end;"}) {
        SCOPED_TRACE(loop);
        TScriptEngine engine;
        engine.SetStepLimit(c.steps);
        engine.SetTimeLimit(c.milliseconds);
        engine.SetSource(QStringLiteral("var i, x;\nprocedure Again(n: Integer); begin x := n + 1; end;\n"
                                        "begin\n  WriteLn('start');\n  %1\n  WriteLn('after');\nend.")
                             .arg(QLatin1String(loop)));
        ASSERT_TRUE(engine.Compile().ok);
        QString out;
        engine.SetOutput([&](const QString& s) {
            out += s;
            if (c.cancel)
                engine.Cancel();
        });
        const TRunResult r = engine.Execute();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message.toStdString(), c.error);
        EXPECT_EQ(out, "start\n");
        EXPECT_GE(r.line, 2);
        EXPECT_LE(r.line, 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ScriptStopsTable,
                         ::testing::Values(StopCase{"step_limit", 10000, 0, false, "O script excedeu o limite de passos"},
                                           StopCase{"time_limit", 0, 30, false, "O script excedeu o tempo limite"},
                                           StopCase{"cancel", 0, 0, true, "Script cancelado"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptStops, TheStepLimitCountsEachRunAndItsCalls)
{
    TScriptEngine engine;
    engine.SetStepLimit(100);
    // 10 turns of a loop with a call and a statement in it: within the budget, every run
    const QString source = QStringLiteral("var i, x;\nprocedure P; begin x := x + 1; end;\n"
                                          "begin\n  for i := 1 to 10 do P;\n  WriteLn(x);\nend.");
    EXPECT_EQ(runScript(engine, source), "10");
    EXPECT_EQ(runScript(engine, source), "10");
    // a budget of 100 ends a loop of one statement a turn near its hundredth turn
    QString out;
    engine.SetOutput([&](const QString& s) { out = s; });
    engine.SetSource(QStringLiteral("var i;\nbegin\n  for i := 1 to 1000 do\n    WriteLn(i);\nend."));
    ASSERT_TRUE(engine.Compile().ok);
    const TRunResult r = engine.Execute();
    EXPECT_EQ(r.message.toStdString(), "O script excedeu o limite de passos");
    EXPECT_LE(out.trimmed().toInt(), 100);
    EXPECT_GE(out.trimmed().toInt(), 95);
    engine.SetStepLimit(0);
    EXPECT_EQ(runScript(engine, source), "10");
}

TEST(ScriptStops, ARoutineTheHostCallsStopsWithTheErrorAndItsPlace)
{
    TScriptEngine engine;
    engine.SetStepLimit(500);
    engine.SetSource(QStringLiteral("procedure Spin;\nbegin\n  while True do ;\nend;\nbegin end."));
    ASSERT_TRUE(engine.Compile().ok);
    const TRunResult r = engine.ExecuteSubroutine(u"Spin", {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.toStdString(), "O script excedeu o limite de passos");
    EXPECT_EQ(r.line, 3);
    EXPECT_EQ(r.callStack, QStringList{QStringLiteral("Spin (3:3)")});
}

TEST(ScriptStops, CancelFromAnotherThreadEndsTheRun)
{
    TScriptEngine engine;
    std::atomic<bool> started{false};
    engine.SetOutput([&](const QString&) { started = true; });
    engine.SetSource(QStringLiteral("begin\n  WriteLn('go');\n  while True do ;\nend."));
    ASSERT_TRUE(engine.Compile().ok);
    std::thread canceller([&] {
        while (!started)
            std::this_thread::yield();
        engine.Cancel();
    });
    const TRunResult r = engine.Execute();
    canceller.join();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.toStdString(), "Script cancelado");
    EXPECT_EQ(r.line, 3);
}

// A host's stop asked while the script waits in a call to the host (a dialog's nested event
// loop) ends the run as the call returns: nothing after it runs, not even the branch the
// answer chose.
class WaitingHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // THost.Pergunta: the host's question; onAsk runs while the script waits for it.
        engine.DefineClass(QStringLiteral("THost"))
            .DefineMethod(QStringLiteral("Pergunta"), 0, TResultKind::Any, nullptr,
                          [this](TCallContext& c) {
                              ++asked;
                              if (onAsk)
                                  onAsk();
                              c.ReturnOutputArg(TScriptValue(false));
                          },
                          true);
        engine.SetOutput([this](const QString& s) { out += s; });
    }

    TRunResult Run(const QString& source)
    {
        out.clear();
        engine.SetSource(source);
        EXPECT_TRUE(engine.Compile().ok) << source.toStdString();
        return engine.Execute();
    }

    TScriptEngine engine;
    std::function<void()> onAsk;
    int asked = 0;
    QString out;
};

TEST_F(WaitingHost, AStopAskedWhileTheScriptWaitsEndsItBeforeItsNextStatement)
{
    onAsk = [this] { engine.Stop(QStringLiteral("EAbort"), QStringLiteral("parado")); };
    const char* const sources[] = {
        "begin THost.Pergunta; WriteLn('after'); end.",
        "begin if not THost.Pergunta then WriteLn('after'); end.",
        "begin if THost.Pergunta then else WriteLn('after'); end.",
        "begin case THost.Pergunta of False: WriteLn('after'); end; end.",
        "var x; begin x := THost.Pergunta; WriteLn('after'); end.",
        "procedure Grava; begin THost.Pergunta; WriteLn('after'); end; begin Grava; WriteLn('after main'); end.",
        "begin try THost.Pergunta; WriteLn('after'); except WriteLn('caught'); end; end.",
    };
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        const TRunResult r = Run(QString::fromLatin1(source));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errorClass, "EAbort");
        EXPECT_EQ(r.message, "parado");
        EXPECT_EQ(out, "");
    }
    // the stop was for that run only
    onAsk = {};
    EXPECT_TRUE(Run(QStringLiteral("begin THost.Pergunta; WriteLn('after'); end.")).ok);
    EXPECT_EQ(out, "after\n");
}

// The program's end: the run going on stops quietly, no later stop turns it into an error,
// no event reaches a script, and every later run stops at its first statement.
TEST_F(WaitingHost, ShutdownEndsTheRunAndEveryOneAfterIt)
{
    onAsk = [this] {
        engine.Shutdown(QStringLiteral("fim"));
        engine.Stop(QStringLiteral("EScriptError"), QStringLiteral("Script interrompido pelo usuário"));
    };
    const QString source = QStringLiteral("procedure Clique; begin WriteLn('clique'); end;\n"
                                          "begin\n  THost.Pergunta;\n  WriteLn('after');\nend.");
    TRunResult r = Run(source);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errorClass, "EAbort");
    EXPECT_EQ(r.message, "fim");
    EXPECT_EQ(r.line, 4);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(engine.IsShutDown());
    EXPECT_FALSE(engine.CanDispatchEvents());

    onAsk = {};
    asked = 0;
    r = Run(source);
    EXPECT_EQ(r.errorClass, "EAbort");
    EXPECT_EQ(asked, 0); // not even its first statement ran
    const TRunResult routine = engine.ExecuteSubroutine(u"Clique", {});
    EXPECT_EQ(routine.errorClass, "EAbort");
    EXPECT_EQ(out, "");
}

// ---------------------------------------------------------------- the host's watch over a run

TEST(RunHooks, WatchEachRunTheHostStartsOnceWithNestedRunsInsideIt)
{
    TScriptEngine engine;
    QStringList seen;
    int ticks = 0;
    engine.SetRunHooks({[&] { seen << QStringLiteral("started"); }, [&] { ++ticks; },
                        [&] { seen << QStringLiteral("ended"); }});
    engine.SetSource(QStringLiteral("var i, n;\nprocedure Inner; begin n := n + 1; end;\n"
                                    "begin\n  WriteLn('a');\n  for i := 1 to 5000 do ;\nend."));
    ASSERT_TRUE(engine.Compile().ok);
    // a routine the host calls mid-run, as an event handler runs, is part of that run
    engine.SetOutput([&](const QString&) {
        seen << QStringLiteral("write");
        engine.ExecuteSubroutine(u"Inner", {});
    });
    ASSERT_TRUE(engine.Execute().ok);
    EXPECT_EQ(seen, (QStringList{"started", "write", "ended"}));
    EXPECT_GE(ticks, 1); // 5000 turns
    EXPECT_EQ(engine.Variable(u"n").toInt(), 1);

    // a routine the host calls while nothing runs is a run of its own, an error ends it too
    seen.clear();
    engine.SetSource(QStringLiteral("procedure Fails; var x; begin x := 0; x := 1 div x; end;\nbegin end."));
    ASSERT_TRUE(engine.Compile().ok);
    EXPECT_FALSE(engine.ExecuteSubroutine(u"Fails", {}).ok);
    EXPECT_EQ(seen, (QStringList{"started", "ended"}));
}

// The tick may stop the run with the host's own error: scripts cannot catch it, the run
// ends where it was, and a routine the host called gets it as its exception.
TEST(RunHooks, AStopFromTheTickEndsTheRunWithTheHostsError)
{
    struct Case
    {
        const char* errorClass;
        const char* message;
    };
    for (const Case c : {Case{"EScriptError", "O script excedeu o tempo limite"}, Case{"EAbort", "parado"}}) {
        SCOPED_TRACE(c.errorClass);
        TScriptEngine engine;
        int ticks = 0;
        engine.SetRunHooks({{}, [&] {
                                if (++ticks == 3)
                                    engine.Stop(QString::fromLatin1(c.errorClass), QString::fromUtf8(c.message));
                            },
                            {}});
        engine.SetSource(QStringLiteral("var x;\nprocedure Spin;\nbegin\n  try while True do x := x + 1; "
                                        "except WriteLn('caught'); end;\nend;\n"
                                        "begin\n  Spin;\n  WriteLn('after');\nend."));
        ASSERT_TRUE(engine.Compile().ok);
        QString out;
        engine.SetOutput([&](const QString& s) { out += s; });
        const TRunResult r = engine.Execute();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errorClass.toStdString(), c.errorClass);
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_EQ(r.line, 4);
        EXPECT_EQ(out, "");
        EXPECT_EQ(ticks, 3);

        ticks = 0;
        try {
            engine.CallSubroutine(u"Spin", {});
            ADD_FAILURE() << "not stopped";
        } catch (const Exception& e) {
            EXPECT_EQ(e.ClassName().toStdString(), c.errorClass);
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
        // the stop was for that run only
        engine.SetRunHooks({});
        EXPECT_EQ(runScript(engine, QStringLiteral("begin WriteLn('again'); end.")), "again");
    }
}

// A host that lets events run from the tick may have a script routine run in there: its
// statements do not call the tick again, and a stop asked there ends both runs.
TEST(RunHooks, TheTickIsNotReEntered)
{
    TScriptEngine engine;
    int depth = 0, deepest = 0, ticks = 0;
    engine.SetSource(QStringLiteral("var i, n;\nprocedure Inner; var j; begin for j := 1 to 5000 do n := n + 1; end;\n"
                                    "begin\n  while True do ;\nend."));
    ASSERT_TRUE(engine.Compile().ok);
    engine.SetRunHooks({{}, [&] {
                            deepest = std::max(deepest, ++depth);
                            ++ticks;
                            engine.ExecuteSubroutine(u"Inner", {});
                            if (ticks == 2)
                                engine.Cancel();
                            --depth;
                        },
                        {}});
    const TRunResult r = engine.Execute();
    EXPECT_EQ(r.message.toStdString(), "Script cancelado");
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(engine.Variable(u"n").toInt(), 10000);
}

} // namespace
