#pragma once
// Runs a script and gives what it wrote, or the error it ended with.
#include "platform/script/Engine.h"

#include <QString>
#include <gtest/gtest.h>

namespace zeq::script::testing {

struct ScriptCase
{
    const char* name;
    const char* source;
    const char* expected; // WriteLn output without the last line break, or "error: <message>"
};

inline std::string runScript(TScriptEngine& engine, const QString& source);
inline QString runScriptText(TScriptEngine& engine, const QString& source)
{
    QString out;
    engine.SetOutput([&](const QString& s) { out += s; });
    engine.SetSource(source);
    const TCompileResult c = engine.Compile();
    if (!c.ok)
        return QStringLiteral("compile error %1:%2: %3").arg(c.line).arg(c.col).arg(c.message);
    const TRunResult r = engine.Execute();
    engine.SetOutput({});
    if (out.endsWith(u'\n'))
        out.chop(1);
    if (!r.ok)
        return out + (out.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("error: ") + r.message;
    return out;
}

inline std::string runScript(TScriptEngine& engine, const QString& source)
{
    return runScriptText(engine, source).toStdString();
}

inline std::string runScript(const QString& source)
{
    TScriptEngine engine;
    return runScript(engine, source);
}

// One table row: the script's output against the expected text.
inline void expectCase(const ScriptCase& c)
{
    EXPECT_EQ(runScript(QString::fromUtf8(c.source)), std::string(c.expected)) << c.source;
}

inline void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

} // namespace zeq::script::testing

// A parameterised suite over a table of ScriptCase rows, each named by its row.
#define ZEQ_SCRIPT_TABLE(Suite, rows)                                                              \
    class Suite : public ::testing::TestWithParam<::zeq::script::testing::ScriptCase> {};          \
    TEST_P(Suite, GivesTheExpectedOutput) { ::zeq::script::testing::expectCase(GetParam()); }     \
    INSTANTIATE_TEST_SUITE_P(Table, Suite, ::testing::ValuesIn(rows),                              \
                             [](const auto& info) { return std::string(info.param.name); })
