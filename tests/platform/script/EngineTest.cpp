// The host side of an engine: script units, subroutine calls, variables, the dispatch gate.
#include "ScriptRunner.h"

using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

// Plays the host that supplies unit sources by name, so that the tests below can follow a uses
// clause through lookup, compilation, initialization and error reporting. Names match whatever
// their case, as script identifiers do. Shout appears only in the implementation part, yet the
// program that uses the unit calls it.
std::optional<QString> units(QStringView name)
{
    if (name.compare(u"Helpers", Qt::CaseInsensitive) == 0)
        return QStringLiteral("unit Helpers;\ninterface\nconst Greeting = 'hi';\n"
                              "implementation\nfunction Shout(s: string): string; begin Result := UpperCase(s) + '!'; end;\n"
                              "initialization\n  WriteLn('init');\nend.");
    // A unit that uses itself is the shortest possible cycle; the second Loop stands at column 17,
    // the place the error must give.
    if (name.compare(u"Loop", Qt::CaseInsensitive) == 0)
        return QStringLiteral("unit Loop; uses Loop; end.");
    if (name.compare(u"Broken", Qt::CaseInsensitive) == 0)
        return QStringLiteral("unit Broken;\nprocedure P; begin x := 1; end;\nend.");
    // An empty result tells the engine that the host has no unit of this name.
    return std::nullopt;
}

TEST(ScriptUnits, UsesResolvesUnitsThroughTheHost)
{
    TScriptEngine engine;
    engine.SetUnitResolver(units);
    // The unit's initialization runs before the main block, so "init" comes first.
    EXPECT_EQ(runScript(engine, QStringLiteral("uses Helpers;\nbegin WriteLn(Shout(Greeting)); end.")), "init\nHI!");
    EXPECT_EQ(runScript(engine, QStringLiteral("uses Loop;\nbegin end.")),
              "compile error 1:6: Circular unit reference to 'Loop' (in unit Loop at 1:17)");
    EXPECT_EQ(runScript(engine, QStringLiteral("\nuses Broken;\nbegin end.")),
              "compile error 2:6: Unknown identifier 'x' (in unit Broken at 2:20)");
}

// The built-in routines belong to these units: a stored script names them in its uses.
TEST(ScriptUnits, TheBuiltInUnitsAreKnownToUses)
{
    // No resolver is set here, so these names have to be known to the engine itself.
    TScriptEngine engine;
    EXPECT_EQ(runScript(engine, QStringLiteral("uses SysUtils, strutils, DateUtils, Math, Variants, System;\n"
                                               "begin WriteLn(IntToStr(Max(2, 3))); end.")),
              "3");
    EXPECT_EQ(runScript(engine, QStringLiteral("uses NoSuchUnit;\nbegin end.")), "compile error 1:6: Unit 'NoSuchUnit' not found");
}

TEST(ScriptHost, SubroutinesWriteBackByReferenceArguments)
{
    TScriptEngine engine;
    engine.SetSource(QStringLiteral("procedure Twice(var x: Integer; y: Integer); begin x := x * 2; y := 0; end;\nbegin end."));
    // Compiling is enough for calling a routine; the main block need not have run.
    ASSERT_TRUE(engine.Compile().ok);
    // The array is both input and output: after the call args[0] holds 21 * 2 = 42, while y := 0
    // stays inside the routine and args[1] keeps 5.
    TScriptValue args[] = {TScriptValue(21), TScriptValue(5)};
    const TRunResult r = engine.ExecuteSubroutine(u"TWICE", args);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(args[0].toInt(), 42);
    EXPECT_EQ(args[1].toInt(), 5);
    // An unknown routine comes back as a failed result; this call does not throw.
    EXPECT_FALSE(engine.ExecuteSubroutine(u"Missing", {}).ok);
    // The main block goes by this name in call stacks but does not count as a routine.
    EXPECT_FALSE(engine.HasRoutine(u"(main)"));
}

TEST(ScriptHost, HostReadsAndWritesGlobals)
{
    TScriptEngine engine;
    engine.SetSource(QStringLiteral("const Limit = 3;\nvar Count: Integer;\nprocedure Bump; begin Count := Count + Limit; end;\nbegin Bump; end."));
    // Execute compiles the source by itself and runs the main block, whose Bump takes Count from 0
    // to 3.
    ASSERT_TRUE(engine.Execute().ok);
    EXPECT_EQ(engine.Variable(u"count").toInt(), 3);
    EXPECT_EQ(engine.Variable(u"Limit").toInt(), 3);
    EXPECT_TRUE(engine.SetVariable(u"Count", TScriptValue(10)));
    // Constants can be read by name like variables, but a write is refused.
    EXPECT_FALSE(engine.SetVariable(u"Limit", TScriptValue(1)));
    // Calling a routine keeps the globals as the host left them and does not run the main block
    // again: 10 + 3 = 13.
    ASSERT_TRUE(engine.ExecuteSubroutine(u"Bump", {}).ok);
    EXPECT_EQ(engine.Variable(u"Count").toInt(), 13);
}

TEST(ScriptHost, EventsWaitForACompiledProgram)
{
    TScriptEngine engine;
    EXPECT_FALSE(engine.CanDispatchEvents());
    engine.SetSource(QStringLiteral("begin end."));
    ASSERT_TRUE(engine.Compile().ok);
    EXPECT_TRUE(engine.CanDispatchEvents());
    // Halt closes the gate even though the program stays compiled.
    engine.Halt();
    EXPECT_FALSE(engine.CanDispatchEvents());
}

} // namespace
