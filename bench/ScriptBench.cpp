// The script engine against Lua 5.4 (the lua5.4 interpreter) on the same four jobs.
// Prints the time of each and the ratio ours/Lua (target: 3 or less).
#include "BenchTiming.h"

#include "platform/script/Engine.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cstdio>

using namespace zeq::script;

namespace {

class Counter : public QObject
{
    Q_OBJECT
public:
    qint64 total = 0;
};

class TBenchLibrary : public IScriptLibrary
{
public:
    QString LibraryName() const override { return QStringLiteral("Bench"); }
    void Init(TScriptEngine& e) override
    {
        TClassDesc& c = e.DefineClass(Counter::staticMetaObject);
        c.DefineMethod(QStringLiteral("Add"), 1, TResultKind::Integer, nullptr, [](TCallContext& ctx) {
            auto* self = static_cast<Counter*>(ctx.CurrentObject());
            self->total += ctx.InputArg(0).toInt();
            ctx.ReturnOutputArg(TScriptValue(self->total));
        });
    }
};

const char* const kOurs[] = {
    "var s, i: Integer; begin s := 0; for i := 1 to 10000000 do s := s + i; end.",
    "var s: string; i: Integer; begin for i := 1 to 1000000 do s := s + 'x'; if Length(s) <> 1000000 then Halt; end.",
    "function Add(a, b: Integer): Integer; begin Result := a + b; end;\n"
    "var s, i: Integer; begin s := 0; for i := 1 to 1000000 do s := Add(s, i); end.",
    "var i: Integer; begin for i := 1 to 100000 do C.Add(i); end.",
};

// Lua does each job the idiomatic way; its "bound method" is a C function (string.len)
// called through a table field, the cheapest native call Lua offers.
const char* const kLua = R"(
local function t(f) local a = os.clock(); f(); return (os.clock() - a) * 1000 end
local r = {}
r[1] = t(function() local s = 0 for i = 1, 10000000 do s = s + i end end)
r[2] = t(function() local b = {} for i = 1, 1000000 do b[#b + 1] = 'x' end local s = table.concat(b) assert(#s == 1000000) end)
r[3] = t(function() local function add(a, b) return a + b end local s = 0 for i = 1, 1000000 do s = add(s, i) end end)
r[4] = t(function() local o = { add = string.len } for i = 1, 100000 do o.add('x') end end)
print(r[1], r[2], r[3], r[4])
)";

double runOurs(const char* src, int runs)
{
    Counter counter;
    return bench::MedianMs(runs, [&] {
        TScriptEngine e;
        e.AddLibrary(u"Bench");
        e.AddObject(QStringLiteral("C"), &counter);
        e.SetSource(QString::fromUtf8(src));
        if (!e.Compile().ok || !e.Execute().ok)
            std::fprintf(stderr, "script failed\n");
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    RegisterLibrary([] { return std::make_unique<TBenchLibrary>(); });
    const int runs = 5;
    std::vector<double> lua(4, 1e9);
    for (int r = 0; r < runs; ++r) {
        QProcess p;
        p.start(QStringLiteral("lua5.4"), {QStringLiteral("-e"), QString::fromUtf8(kLua)});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            std::fprintf(stderr, "lua5.4 failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
        const QStringList f = QString::fromUtf8(p.readAllStandardOutput()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        for (int i = 0; i < 4 && i < f.size(); ++i)
            lua[size_t(i)] = std::min(lua[size_t(i)], f[i].toDouble());
    }
    const char* names[] = {"10M integer additions", "1M-char string by appends", "1M script calls (2 args)",
                           "100k bound C++ method calls"};
    std::printf("%-30s %10s %10s %8s\n", "job", "ours ms", "lua ms", "ratio");
    for (int i = 0; i < 4; ++i) {
        const double ours = runOurs(kOurs[i], runs);
        std::printf("%-30s %10.2f %10.2f %8.2f\n", names[i], ours, lua[size_t(i)], ours / lua[size_t(i)]);
    }
    return 0;
}

#include "ScriptBench.moc"
