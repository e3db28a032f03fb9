// `with`: the objects' members come first, innermost first, then the usual names.
#include "ScriptRunner.h"

#include <QObject>

using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

// Runs scripts with `with` blocks against two live objects and compares what they write. Both
// classes publish their members as Qt properties; Inner inherits Caption and Width and adds Depth.
// Each test puts one of each into a new engine, so a name that both have shows which object was
// searched first.
class Box : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
public:
    QString Caption() const { return caption_; }
    void SetCaption(const QString& c) { caption_ = c; }
    int Width() const { return width_; }
    void SetWidth(int w) { width_ = w; }

private:
    QString caption_;
    int width_ = 0;
};

class Inner : public Box
{
    Q_OBJECT
    Q_PROPERTY(int Depth READ Depth)
public:
    int Depth() const { return 2; }
};

// The suite is spelled out because its scripts need objects in the engine, while the shared table
// macro runs every row in an empty one.
class With : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(With, GivesTheExpectedOutput)
{
    Box outer;
    outer.SetCaption(QStringLiteral("outer"));
    outer.SetWidth(10);
    Inner inner;
    inner.SetCaption(QStringLiteral("inner"));
    TScriptEngine engine;
    // The engine is declared after both objects and so is destroyed before them; the pointers
    // given here stay valid for its whole life.
    engine.AddObject(QStringLiteral("Outer"), &outer);
    engine.AddObject(QStringLiteral("InnerBox"), &inner);
    EXPECT_EQ(runScript(engine, QString::fromUtf8(GetParam().source)), std::string(GetParam().expected))
        << GetParam().source;
}

// The width of the inner object is never set, so innermost_first must print 0; a 10 would mean
// that the outer object answered.
const ScriptCase cases[] = {
    {"reads_members", "begin with Outer do WriteLn(Caption, Width); end.", "outer10"},
    {"writes_members", "begin with Outer do begin Caption := 'set'; Width := Width + 1; end; WriteLn(Outer.Caption, Outer.Width); end.",
     "set11"},
    {"innermost_first", "begin with Outer, InnerBox do WriteLn(Caption, ' ', Depth, ' ', Width); end.", "inner 2 0"},
    {"nested_with", "begin with Outer do with InnerBox do WriteLn(Caption); end.", "inner"},
    {"falls_back_to_locals", "var n: Integer; begin n := 5; with Outer do WriteLn(n + Width); end.", "15"},
    {"member_shadows_local", "var Caption: string; begin Caption := 'local'; with Outer do WriteLn(Caption); WriteLn(Caption); end.",
     "outer\nlocal"},
    {"routines_still_callable", "begin with Outer do WriteLn(UpperCase(Caption)); end.", "OUTER"},
    {"unknown_name_is_a_runtime_error", "begin with Outer do WriteLn(Nothing); end.", "error: Unknown identifier 'Nothing'"},
    {"with_on_nil_raises", "var o: Variant; begin o := nil; with o do WriteLn('x'); end.", "error: 'with' on a nil object"},
};

INSTANTIATE_TEST_SUITE_P(Table, With, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

#include "WithTest.moc"
