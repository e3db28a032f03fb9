// The script engine against Lua 5.4 (the lua5.4 interpreter) on the same four jobs, and a
// property read through the meta-object bridge and through a handle against the same reads
// as direct C++ calls. Prints the time of each and the ratio ours/theirs.
// With a job number (1-6) it runs only that script, over and over (50 times, or as many as
// the second argument says), for a profiler.
#include "BenchTiming.h"

#include "platform/script/Engine.h"
#include "platform/script/Handle.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cstdio>
#include <cstdlib>

using namespace zeq::script;

namespace {

class Counter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 Total READ Total)
public:
    qint64 total = 0;
    qint64 Total() const;
};

// Out of line, as a getter in another file would be: the direct calls are real calls.
__attribute__((noinline)) qint64 Counter::Total() const { return total; }

// An object that is no QObject, reached by handle.
class Tally
{
public:
    virtual ~Tally() = default;
    std::weak_ptr<void> AliveToken() const { return alive_; }
    __attribute__((noinline)) qint64 Total() const { return total; }
    qint64 total = 7;

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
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
        TClassDesc& t = DefineNativeClass<Tally>(e, QStringLiteral("TTally"));
        t.DefineProp(QStringLiteral("Total"), TScriptValueKind::Integer,
                     [](TCallContext& ctx) { ctx.ReturnOutputArg(TScriptValue(nativeSelf<Tally>(ctx)->Total())); });
    }
};

constexpr int kPropertyReads = 100000;

const char* const kOurs[] = {
    "var s, i: Integer; begin s := 0; for i := 1 to 10000000 do s := s + i; end.",
    "var s: string; i: Integer; begin for i := 1 to 1000000 do s := s + 'x'; if Length(s) <> 1000000 then Halt; end.",
    "function Add(a, b: Integer): Integer; begin Result := a + b; end;\n"
    "var s, i: Integer; begin s := 0; for i := 1 to 1000000 do s := Add(s, i); end.",
    "var i: Integer; begin for i := 1 to 100000 do C.Add(i); end.",
    "var s, i: Integer; begin s := 0; for i := 1 to 100000 do s := s + C.Total; end.",
    "var s, i: Integer; begin s := 0; for i := 1 to 100000 do s := s + T.Total; end.",
};
constexpr int kJobs = int(std::size(kOurs));
constexpr int kLuaJobs = 4;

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
    Tally tally;
    return bench::MedianMs(runs, [&] {
        TScriptEngine e;
        e.AddLibrary(u"Bench");
        e.AddObject(QStringLiteral("C"), &counter);
        e.AddObject(QStringLiteral("T"), makeHandle(&tally));
        e.SetSource(QString::fromUtf8(src));
        if (!e.Compile().ok || !e.Execute().ok)
            std::fprintf(stderr, "script failed\n");
    });
}

// The same reads as the scripts make, written in C++.
double runDirect(int job, int runs)
{
    Counter counter;
    Tally tally;
    volatile qint64 sink = 0;
    return bench::MedianMs(runs, [&] {
        qint64 s = 0;
        for (int i = 0; i < kPropertyReads; ++i)
            s += job == 5 ? counter.Total() : tally.Total();
        sink = s;
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    RegisterLibrary([] { return std::make_unique<TBenchLibrary>(); });
    if (argc > 1) {
        const int job = std::atoi(argv[1]);
        if (job < 1 || job > kJobs)
            return 2;
        std::printf("%.2f ms\n", runOurs(kOurs[job - 1], argc > 2 ? std::max(1, std::atoi(argv[2])) : 50));
        return 0;
    }
    const int runs = 5;
    std::vector<double> lua(kLuaJobs, 1e9);
    for (int r = 0; r < runs; ++r) {
        QProcess p;
        p.start(QStringLiteral("lua5.4"), {QStringLiteral("-e"), QString::fromUtf8(kLua)});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            std::fprintf(stderr, "lua5.4 failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
        const QStringList f = QString::fromUtf8(p.readAllStandardOutput()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        for (int i = 0; i < kLuaJobs && i < f.size(); ++i)
            lua[size_t(i)] = std::min(lua[size_t(i)], f[i].toDouble());
    }
    const char* names[] = {"10M integer additions", "1M-char string by appends", "1M script calls (2 args)",
                           "100k bound C++ method calls", "100k QObject property reads", "100k handle property reads"};
    std::printf("%-30s %10s %10s %8s\n", "job", "ours ms", "lua ms", "ratio");
    for (int i = 0; i < kLuaJobs; ++i) {
        const double ours = runOurs(kOurs[i], runs);
        std::printf("%-30s %10.2f %10.2f %8.2f\n", names[i], ours, lua[size_t(i)], ours / lua[size_t(i)]);
    }
    std::printf("%-30s %10s %10s %8s\n", "", "ours ms", "C++ ms", "ratio");
    for (int i = kLuaJobs; i < kJobs; ++i) {
        const double ours = runOurs(kOurs[i], runs), direct = runDirect(i + 1, runs);
        std::printf("%-30s %10.2f %10.3f %8.0f\n", names[i], ours, direct, ours / direct);
    }
    return 0;
}

#include "ScriptBench.moc"
