// Indexed and default properties, objects as integers, enumeration names and sets of them,
// Q_INVOKABLE methods through member syntax, and assignments converted to the declared type.
#include "ScriptRunner.h"

#include "platform/script/Handle.h"

#include <QHash>

using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

// A value that is no QObject, with a default indexed property.
class TBag
{
public:
    virtual ~TBag() = default;
    // alive_ owns the token and nothing here shares it, so the weak pointer expires when the bag
    // is destroyed and a holder can tell a dead bag without touching it. A copy of a TBag would
    // share alive_ and keep the first one's token alive after its end, so bags are used in place,
    // by reference or pointer.
    std::weak_ptr<void> AliveToken() const { return alive_; }
    // Rows depend on these two texts: item indexes 0 and 1 are valid, Len[0] is 3, and Bag[1][1]
    // is 'd' because characters count from 1 while items count from 0.
    std::vector<QString> items{QStringLiteral("abc"), QStringLiteral("de")};
    std::vector<TScriptValue> numbers{TScriptValue(10), TScriptValue(20)};
    qint64 count = 0;
    double price = 0;

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// What moc records here (enumerations, properties, invokable methods) reaches scripts through the
// meta-object. Cells and Bag have no Q_PROPERTY, so SetUp adds them by hand.
class TGrid : public QObject
{
    Q_OBJECT
public:
    // Without initialisers the values run 0, 1, 2, which names_as_constants prints as "012". The
    // TFontStyle names have one bit each instead, so that a set of them fits in one QFlags value.
    enum TAlign { alNone, alTop, alClient };
    Q_ENUM(TAlign)
    enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4 };
    // Date is also a script routine. The bare name must keep calling that routine, which gives a
    // day number above 40000, while TGrid.Date gives 7. The bare stTime gives 8.
    enum TStamp { Date = 7, stTime = 8 }; // a name of the runtime library among them
    Q_ENUM(TStamp)
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)

private:
    // MEMBER makes moc read and write the field directly, without accessor functions; Style goes
    // through a getter and a setter, so the tables meet both forms of property.
    Q_PROPERTY(TAlign Align MEMBER align)
    Q_PROPERTY(TFontStyles Style READ Style WRITE SetStyle)
    Q_PROPERTY(int Width MEMBER width)
    Q_PROPERTY(int Tag MEMBER tag)

public:
    TFontStyles Style() const { return style; }
    void SetStyle(TFontStyles s) { style = s; }

    // moc records a method that has a default argument a second time without it, so Sum(2) can be
    // matched and gives 2 + 10 = 12, while three arguments fit neither form.
    Q_INVOKABLE int Sum(int a, int b = 10) const { return a + b; }
    Q_INVOKABLE void Clear() { cells.clear(); }
    // A script nil has to arrive as a null pointer, which the test on other turns into the text
    // "nil".
    Q_INVOKABLE QString NameOf(TGrid* other) const { return other ? other->objectName() : QStringLiteral("nil"); }
    Q_INVOKABLE int CellCount() const { return int(cells.size()); }

public slots:
    // moc lists slots in the meta-object beside the Q_INVOKABLE methods, so being found there must
    // not be enough for a script to call one.
    void Hide() { hidden = true; }

public:
    TAlign align = alNone;
    TFontStyles style;
    int width = 0;
    int tag = 0;
    // Stays false unless Hide has run, which makes it the evidence in
    // ASlotIsNotCalledByMemberSyntax.
    bool hidden = false;
    QHash<QString, QString> cells;
    // Not owned. SetUp points the one in grid at the fixture's bag, and the one in other stays
    // null.
    TBag* bag = nullptr;
};

// The comma keeps index pairs apart: [1, 12] gives "1,12" and [11, 2] gives "11,2", where plain
// joining would make "112" of both. Only arguments 0 and 1 are read, so the setter can use the
// same key with its new value behind them.
QString cellKey(const TCallContext& c)
{
    return c.InputArg(0).toString() + u',' + c.InputArg(1).toString();
}

// The pointer is dereferenced at once, so this is for accessors registered on TBag, whose current
// object is a bag. Returning a reference lets the setters change the bag itself and not a copy.
TBag& bagOf(const TCallContext& c)
{
    return *nativeSelf<TBag>(c);
}

// Items and Len share this check, so both refuse the same indexes. The exception ends up as a
// script error: with two items, Bag[5] prints "error: List index out of bounds (5)".
int itemIndex(const TCallContext& c, const TBag& b)
{
    // Kept at 64 bits until the range has been checked; narrowed to int first, 4294967296 would
    // become 0 and pass as a valid index.
    const qint64 i = c.InputArg(0).toInt();
    if (i < 0 || i >= qint64(b.items.size()))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
    return int(i);
}

// GoogleTest builds a new fixture for each test, so a row that writes to the bag or the grid
// leaves nothing behind for the next one, and the rows do not depend on their order.
class IndexedFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using K = TScriptValueKind;
        TClassDesc& b = DefineNativeClass<TBag>(engine, QStringLiteral("TBag"));
        // Rows about freed objects make their own bag with TBag.Create. The fixture's bag is a
        // plain member and not a heap object, so a script must not free that one.
        SetNativeFactory<TBag>(b);
        // The indexes come first among the arguments and the new value last, so with one index the
        // setter finds the text in argument 1. The closing true makes this the default property:
        // Bag[1] means Bag.Items[1].
        b.DefineIndexedProp(
            QStringLiteral("Items"), 1, K::String,
            [](TCallContext& c) { c.ReturnOutputArg(bagOf(c).items[size_t(itemIndex(c, bagOf(c)))]); },
            [](TCallContext& c) { bagOf(c).items[size_t(itemIndex(c, bagOf(c)))] = c.InputArg(1).toString(); }, true);
        // No setter is given, which makes the property read-only: Bag.Len[0] := 4 is refused with
        // an error naming Len.
        b.DefineIndexedProp(QStringLiteral("Len"), 1, K::Integer, [](TCallContext& c) {
            c.ReturnOutputArg(qint64(bagOf(c).items[size_t(itemIndex(c, bagOf(c)))].size()));
        });
        // A plain property whose value is a whole array, not an indexed one. The setter replaces
        // the complete vector, so Bag.Numbers[0] := 5 has to read the array, change one element
        // and hand it all back; the row then adds 5 + 20 and expects 25.
        b.DefineProp(
            QStringLiteral("Numbers"), K::Array, [](TCallContext& c) { c.ReturnOutputArg(TScriptValue::array(bagOf(c).numbers)); },
            [](TCallContext& c) { bagOf(c).numbers = c.InputArg(0).arrayData().items; });
        // The declared kind matters here: 3.0 is taken and reads back as 3, while 1.5 must be
        // refused as a Double given to an Integer.
        b.DefineProp(
            QStringLiteral("Count"), K::Integer, [](TCallContext& c) { c.ReturnOutputArg(bagOf(c).count); },
            [](TCallContext& c) { bagOf(c).count = c.InputArg(0).toInt(); });
        // The field is a bare double, so the getter wraps it as currency again; 1.23456 reads back
        // as 1,2346.
        b.DefineProp(
            QStringLiteral("Price"), K::Currency,
            [](TCallContext& c) { c.ReturnOutputArg(TScriptValue::currency(bagOf(c).price)); },
            [](TCallContext& c) { bagOf(c).price = c.InputArg(0).toDouble(); });

        TClassDesc& g = engine.DefineClass(TGrid::staticMetaObject);
        // With two indexes the new value moves to argument 2. There is no closing true as for
        // Items, so Grid[0] fails for want of a default property.
        g.DefineIndexedProp(
            QStringLiteral("Cells"), 2, K::String,
            [](TCallContext& c) {
                // value() gives an empty string for a key that is absent and does not insert it,
                // so reading Cells[3, 3] prints nothing.
                c.ReturnOutputArg(static_cast<TGrid*>(c.CurrentObject())->cells.value(cellKey(c)));
            },
            [](TCallContext& c) {
                static_cast<TGrid*>(c.CurrentObject())->cells.insert(cellKey(c), c.InputArg(2).toString());
            });
        // Has no setter, and returns a handle because a bag is no QObject. Indexing the result
        // then reaches the bag's own default property, as in Grid.Bag[1].
        g.DefineProp(QStringLiteral("Bag"), K::Object,
                     [](TCallContext& c) { c.ReturnOutputArg(makeHandle(static_cast<TGrid*>(c.CurrentObject())->bag)); });

        // The object names differ on purpose from the script names Grid and Other: when
        // NameOf(Other) prints "Grid2", the C++ object itself was reached.
        grid.setObjectName(QStringLiteral("Grid1"));
        other.setObjectName(QStringLiteral("Grid2"));
        // The same bag is also registered as Bag, so a write through Grid.Bag[1] must be visible
        // in Bag[1].
        grid.bag = &bag;
        engine.AddObject(QStringLiteral("Grid"), &grid);
        engine.AddObject(QStringLiteral("Other"), &other);
        engine.AddObject(QStringLiteral("Bag"), makeHandle(&bag));
    }

    std::string run(const char* source) { return runScript(engine, QString::fromUtf8(source)); }

    TScriptEngine engine;
    TGrid grid;
    TGrid other;
    TBag bag;
};

struct Row
{
    // Becomes the last part of the GoogleTest name, so it must be unique within its table and hold
    // only letters, digits and underscores.
    const char* name;
    const char* source;
    // The whole output, lines separated by \n and without the last line end. A run that fails ends
    // with "error: " and the message, after whatever was printed before, as in "-32768\nerror:
    // ...".
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages;
// without it the struct would be shown as raw bytes.
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// Turns one table into a suite of its own on top of IndexedFixture, with one test for each row,
// named like Table/Invokables.GivesTheExpectedOutput/any_case. Suite must be new at each use, and
// rows must be a real array, since ValuesIn takes its length from the type. A failure also prints
// the script source.
#define ZEQ_FIXTURE_TABLE(Suite, rows)                                                                       \
    class Suite : public IndexedFixture, public ::testing::WithParamInterface<Row> {};                     \
    TEST_P(Suite, GivesTheExpectedOutput) { EXPECT_EQ(run(GetParam().source), GetParam().expected) << GetParam().source; } \
    INSTANTIATE_TEST_SUITE_P(Table, Suite, ::testing::ValuesIn(rows),                                      \
                             [](const auto& info) { return std::string(info.param.name); })

// ---------------------------------------------------------------- indexed and default properties

const Row indexedRows[] = {
    {"named_read", "begin WriteLn(Bag.Items[0], ' ', Bag.Items[1], ' ', Bag.Len[0]); end.", "abc de 3"},
    {"default_read", "begin WriteLn(Bag[1]); end.", "de"},
    {"named_write", "begin Bag.Items[0] := 'x'; WriteLn(Bag[0]); end.", "x"},
    {"default_write", "begin Bag[1] := 'y'; WriteLn(Bag.Items[1]); end.", "y"},
    {"default_through_a_variable", "var B: TBag; begin B := Bag; B[0] := 'v'; WriteLn(B[0], Bag[0]); end.", "vv"},
    {"char_of_an_indexed_text", "begin WriteLn(Bag.Items[0][2], Bag[1][1]); end.", "bd"},
    {"char_written_through_the_property", "begin Bag.Items[0][2] := 'Z'; WriteLn(Bag[0]); end.", "aZc"},
    {"two_indexes", "begin Grid.Cells[1, 2] := 'a'; Grid.Cells[2, 1] := 'b'; WriteLn(Grid.Cells[1, 2], Grid.Cells[2, 1], '.', Grid.Cells[3, 3], '.'); end.",
     "ab.."},
    {"index_evaluated_as_expression", "var i: Integer; begin i := 0; WriteLn(Bag[i + 1]); end.", "de"},
    {"out_of_range_from_the_binding", "begin WriteLn(Bag[5]); end.", "error: List index out of bounds (5)"},
    {"wrong_index_count", "begin WriteLn(Grid.Cells[1]); end.", "error: Wrong number of indexes for 'Cells' (1 given, 2 expected)"},
    {"read_only", "begin Bag.Len[0] := 4; end.", "error: Cannot assign to a read-only property 'Len'"},
    {"array_member_indexed", "begin WriteLn(Bag.Numbers[1]); end.", "20"},
    {"array_member_written_back", "begin Bag.Numbers[0] := 5; WriteLn(Bag.Numbers[0] + Bag.Numbers[1]); end.", "25"},
    {"member_object_default", "begin WriteLn(Grid.Bag[1]); Grid.Bag[1] := 'w'; WriteLn(Bag[1]); end.", "de\nw"},
    {"no_default_property", "begin WriteLn(Grid[0]); end.", "error: Class 'TGrid' has no default property"},
    {"nil_object", "var B: TBag; begin B := nil; WriteLn(B[0]); end.", "error: Acesso a um objeto nulo (indexed)"},
    {"inside_with", "begin with Bag do begin Items[0] := 'q'; WriteLn(Items[0], ' ', Len[1]); end; end.", "q 2"},
    {"inside_with_other_names_indexed",
     "var a: array[0..1] of Integer; begin with Bag do begin a[1] := 5; WriteLn(a[1], Numbers[1]); end; end.", "520"},
    {"in_a_loop", "var i: Integer; s: string; begin for i := 0 to 1 do s := s + Bag[i]; WriteLn(s); end.", "abcde"},
};
// Two cases are easy to misread. Bag.Items[0][2] is the item "abc" followed by a character index,
// hence 'b', and assigning to it must write the changed text back to give "aZc". Inside "with
// Bag", a[1] must stay the script's own array and not be taken for the bag's default property, so
// the row prints 5 and then 20, "520".
ZEQ_FIXTURE_TABLE(IndexedProperties, indexedRows);

// The variable still holds its handle after Free, and indexing it must give a script error instead
// of reading the destroyed bag.
TEST_F(IndexedFixture, AFreedObjectIndexedIsAScriptError)
{
    EXPECT_EQ(run("var B: TBag; begin B := TBag.Create; B.Free; WriteLn(B[0]); end."), "error: o objeto já foi liberado");
}

// ---------------------------------------------------------------- objects as integers

const Row handleRows[] = {
    {"round_trip", "var n: Integer; begin n := Integer(Bag); WriteLn(n <> 0, ' ', TBag(n)[0], ' ', TObject(n) = Bag); end.",
     "True abc True"},
    {"same_object_same_number", "begin WriteLn(Integer(Grid) = Integer(Grid), Integer(Grid) <> Integer(Other)); end.",
     "TrueTrue"},
    {"tag_round_trip", "begin Grid.Tag := Integer(Other); WriteLn(TGrid(Grid.Tag).Sum(1, 1), ' ', TObject(Grid.Tag) = Other); end.",
     "2 True"},
    {"nil_is_zero", "begin WriteLn(Integer(nil), ' ', Assigned(TObject(0))); end.", "0 False"},
    {"wrong_class", "begin WriteLn(TGrid(Integer(Bag)).Width); end.", "error: Conversão de classe inválida"},
    {"not_a_handle", "begin WriteLn(Assigned(TObject(12345))); end.", "error: 12345 is not an object handle"},
    {"freed", "var B: TBag; n: Integer; begin B := TBag.Create; n := Integer(B); B.Free; WriteLn(TBag(n)[0]); end.",
     "error: o objeto já foi liberado"},
    {"other_values", "begin WriteLn(Integer(True), ' ', Integer('7'), ' ', Integer(3)); end.", "1 7 3"},
};
// The number must survive storage in Tag, a C++ int, so it cannot simply be a 64-bit address. It
// also has to stay recognisable after the object is freed: the freed row gets the error for a dead
// object, whereas 12345, which was never handed out, is reported as no handle. Zero is set aside
// for nil in both directions.
ZEQ_FIXTURE_TABLE(IntegerHandles, handleRows);

// ---------------------------------------------------------------- enumerations and sets

const Row enumRows[] = {
    {"names_as_constants", "begin WriteLn(alNone, alTop, alClient, ' ', fsBold, fsItalic, fsUnderline); end.", "012 124"},
    {"routines_keep_their_names", "begin WriteLn(stTime, ' ', Date > 40000, ' ', TGrid.Date); end.", "8 True 7"},
    {"class_constants", "begin WriteLn(TGrid.alClient); end.", "2"},
    {"enum_property", "begin Grid.Align := alClient; WriteLn(Grid.Align = alClient, Grid.Align = alTop); end.", "TrueFalse"},
    {"set_property", "begin Grid.Style := [fsBold, fsUnderline]; WriteLn(fsBold in Grid.Style, fsItalic in Grid.Style, fsUnderline in Grid.Style); end.",
     "TrueFalseTrue"},
    {"set_arithmetic_on_a_property",
     "begin Grid.Style := [fsBold]; Grid.Style := Grid.Style + [fsItalic, fsUnderline] - [fsBold]; "
     "WriteLn(fsBold in Grid.Style, fsItalic in Grid.Style, fsUnderline in Grid.Style); end.",
     "FalseTrueTrue"},
    {"intersection", "var s: Variant; begin s := [fsBold, fsItalic] * [fsItalic, fsUnderline]; WriteLn(Length(s), fsItalic in s); end.",
     "1True"},
    {"union_keeps_each_once", "var s: Variant; begin s := [1, 2] + [2, 3] + [3]; WriteLn(Length(s)); end.", "3"},
    {"include_exclude",
     "var s: Variant; begin Include(s, fsBold); Include(s, fsItalic); Include(s, fsBold); Exclude(s, fsItalic); "
     "Exclude(s, fsUnderline); WriteLn(Length(s), fsBold in s, fsItalic in s); end.",
     "1TrueFalse"},
    {"script_enumeration_sets",
     "type TCor = (cRed, cGreen, cBlue); var s: Variant; begin s := [cRed..cGreen] - [cRed]; WriteLn(cGreen in s, cRed in s, cBlue in s); end.",
     "TrueFalseFalse"},
    {"set_comparisons",
     "begin Grid.Style := [fsItalic, fsBold]; WriteLn(Grid.Style = [fsBold, fsItalic], Grid.Style <> [fsBold], "
     "[fsBold] <= Grid.Style, Grid.Style >= [fsUnderline], [] = Grid.Style - Grid.Style); end.",
     "TrueTrueTrueFalseTrue"},
    {"sets_are_not_ordered", "begin WriteLn([1] < [1, 2]); end.", "error: Operação inválida entre esses valores"},
    {"empty_set_property", "begin Grid.Style := [fsBold]; Grid.Style := []; WriteLn(Length(Grid.Style)); end.", "0"},
    {"too_large", "var s: Variant; begin s := [0..5000] + [1]; end.", "error: Set too large (5001 members)"},
};
// Sets hold each member once and ignore order. [fsBold] + [fsItalic, fsUnderline] - [fsBold]
// leaves 2 and 4; [1, 2] + [2, 3] + [3] has three members. Include works on a variable never
// assigned, and Exclude of an absent member changes nothing. The operators <= and >= test for
// subset and superset, while < is refused. The range 0..5000 counts 5001 members because both ends
// belong to it, and that is over the limit.
ZEQ_FIXTURE_TABLE(Enumerations, enumRows);

// ---------------------------------------------------------------- Q_INVOKABLE through member syntax

const Row invokableRows[] = {
    {"with_arguments", "begin WriteLn(Grid.Sum(2, 3)); end.", "5"},
    {"default_argument", "begin WriteLn(Grid.Sum(2)); end.", "12"},
    {"any_case", "begin WriteLn(grid.SUM(1, 1)); end.", "2"},
    {"statement_without_parentheses", "begin Grid.Cells[1, 1] := 'a'; WriteLn(Grid.CellCount); Grid.Clear; WriteLn(Grid.CellCount()); end.",
     "1\n0"},
    {"object_argument", "begin WriteLn(Grid.NameOf(Other), ' ', Grid.NameOf(nil)); end.", "Grid2 nil"},
    {"wrong_class_argument", "begin WriteLn(Grid.NameOf(Bag)); end.", "error: Conversão de classe inválida"},
    {"wrong_count", "begin WriteLn(Grid.Sum(1, 2, 3)); end.", "error: Wrong number of arguments for 'Sum'"},
    {"real_for_an_integer", "begin WriteLn(Grid.Sum(1.5, 1)); end.", "error: Incompatible types: 'Integer' and 'Double'"},
    {"slots_are_not_reached", "begin Grid.Hide; end.", "error: Unknown member 'Hide' of class 'TGrid'"},
    {"nor_qt_methods", "begin Grid.deleteLater; end.", "error: Unknown member 'deleteLater' of class 'TGrid'"},
};
// The refused calls differ in their message: a wrong number of arguments, an object of another
// class, a fraction for an int, and a member that is treated as unknown although Qt has it, such
// as the inherited deleteLater.
ZEQ_FIXTURE_TABLE(Invokables, invokableRows);

// The row slots_are_not_reached sees the error text alone; this test makes sure the slot did not
// run before the error was raised.
TEST_F(IndexedFixture, ASlotIsNotCalledByMemberSyntax)
{
    // The script swallows the error itself and the output is ignored, since the answer lies in the
    // C++ object.
    run("begin try Grid.Hide; except end; end.");
    EXPECT_FALSE(grid.hidden);
}

// ---------------------------------------------------------------- typed assignment

const Row typedRows[] = {
    {"currency_keeps_four_decimals", "var c: Currency; begin c := 1 / 3; WriteLn(c); c := c * 3; WriteLn(c); end.",
     "0,3333\n0,9999"},
    {"currency_rounds_half_to_even", "var c: Currency; begin c := 0.03125; WriteLn(c); c := 0.09375; WriteLn(c); end.",
     "0,0312\n0,0938"},
    {"integer_refuses_a_fraction", "var i: Integer; begin i := 1.5; end.", "error: Incompatible types: 'Integer' and 'Double'"},
    {"integer_takes_a_whole_real", "var i: Integer; begin i := 4 / 2; WriteLn(i, ' ', VarType(i) = VarType(1)); end.", "2 True"},
    {"integer_from_numeric_text", "var i: Integer; begin i := '12'; WriteLn(i + 1); end.", "13"},
    {"range_of_byte", "var b: Byte; begin b := 256; end.", "error: Valor fora do intervalo permitido"},
    {"range_in_x_plus_one", "var b: Byte; begin b := 255; b := b + 1; end.", "error: Valor fora do intervalo permitido"},
    {"range_of_smallint", "var i: SmallInt; begin i := -32768; WriteLn(i); i := i - 1; end.", "-32768\nerror: Valor fora do intervalo permitido"},
    {"integer_widens_as_a_variant", "var i: Integer; begin i := 2147483647; i := i + 1; WriteLn(i); end.", "2147483648"},
    {"subrange", "type TDia = 1..31; var d: TDia; begin d := 31; WriteLn(d); d := 0; end.", "31\nerror: Valor fora do intervalo permitido"},
    {"script_enumeration", "type TCor = (cRed, cGreen); var c: TCor; begin c := cGreen; WriteLn(c); c := 2; end.",
     "1\nerror: Valor fora do intervalo permitido"},
    {"string_takes_text", "var s: string; begin s := 12; WriteLn(s + '3'); end.", "123"},
    {"double_takes_a_number", "var d: Double; begin d := 7; WriteLn(d / 2); end.", "3,5"},
    {"untyped_keeps_the_value", "var v; begin v := 1.5; WriteLn(v); end.", "1,5"},
    {"local_variables", "procedure P; var i: Integer; begin i := 2.5; end; begin P; end.",
     "error: Incompatible types: 'Integer' and 'Double'"},
    {"function_result", "function F: Integer; begin Result := 2.5; end; begin WriteLn(F); end.",
     "error: Incompatible types: 'Integer' and 'Double'"},
    {"function_name", "function F: Currency; begin F := 2.00005; end; begin WriteLn(F); end.", "2"},
    {"typed_parameter_assigned", "procedure P(i: Integer); begin i := 0.5; end; begin P(1); end.",
     "error: Incompatible types: 'Integer' and 'Double'"},
    {"typed_parameter_passed", "procedure P(i: Integer); begin WriteLn(i); end; begin P(2.0); P(1.5); end.",
     "2\nerror: Incompatible types: 'Integer' and 'Double'"},
    {"currency_parameter", "procedure P(c: Currency); begin WriteLn(c); end; begin P(1.23456); end.", "1,2346"},
    {"integer_property", "begin Bag.Count := 3.0; WriteLn(Bag.Count); Bag.Count := 1.5; end.",
     "3\nerror: Incompatible types: 'Integer' and 'Double'"},
    {"currency_property", "begin Bag.Price := 1.23456; WriteLn(Bag.Price); end.", "1,2346"},
    {"qt_integer_property", "begin Grid.Width := 2.5; end.", "error: Incompatible types: 'Integer' and 'Double'"},
    {"caught_by_the_script", "var i: Integer; begin try i := 0.5; except on E: EInvalidCast do WriteLn('caught'); end; end.",
     "caught"},
};
ZEQ_FIXTURE_TABLE(TypedAssignment, typedRows);

// Works on the engine directly, because the position is read from the fields of TRunResult and not
// from the output text.
TEST_F(IndexedFixture, ARefusedAssignmentIsReportedAtItsStatement)
{
    engine.SetSource(QStringLiteral("var i: Integer;\nbegin\n  i := 1;\n  i := i / 2;\nend."));
    // Compiling must succeed: the division is refused only when its value, 0.5, is assigned at run
    // time.
    ASSERT_TRUE(engine.Compile().ok);
    const TRunResult r = engine.Execute();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.toStdString(), "Incompatible types: 'Integer' and 'Double'");
    EXPECT_EQ(r.line, 4);
    EXPECT_EQ(r.col, 3);
}

} // namespace

#include "IndexedPropertiesTest.moc"
