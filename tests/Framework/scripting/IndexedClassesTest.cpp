// Indexed and default properties of the platform classes: a string list's Strings, Names and
// Values, a dataset's Fields and FieldValues, a component's Components.
#include "Framework/scripting/PlatformLibraries.h"
#include "Framework/scripting/ScriptLibraries.h"

#include "platform/dataset/ClientDataSet.h"
#include "tests/platform/script/ScriptRunner.h"

#include <gtest/gtest.h>

using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

// Runs a table of one-line scripts and compares the printed text, or the error text, with what
// each row expects. The fixture gives each row a new engine, a two-record dataset known to scripts
// as Clientes and a component known as Form that owns two others. The parameterized test takes a
// row, runs its source and compares; the row's name becomes the test's name. Rows therefore do not
// see each other's edits and can be added in any order.
struct Row
{
    const char* name;
    const char* source;
    const char* expected;
};

// googletest finds this by argument type and prints the row's name instead of its raw bytes.
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class Platform : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { zeq::scripting::RegisterScriptLibraries(); }
    void SetUp() override
    {
        // Loaded here because the scripts in the table have no uses clause.
        engine.AddLibrary(u"DB");
        cds.SetName(QStringLiteral("Clientes"));
        cds.FieldDefs().Add(QStringLiteral("CODIGO"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("NOME"), ftString, 30);
        cds.CreateDataSet();
        for (auto [codigo, nome] : {std::pair{1, "ANA"}, {2, "BRUNO"}})
            cds.AppendRecord({Variant(codigo), Variant(QString::fromLatin1(nome))});
        cds.MergeChangeLog();
        // Scripts start on ANA, not on the record appended last.
        cds.First();
        engine.AddObject(QStringLiteral("Clientes"), makeHandle(&cds));
        // The form owns both components and frees them. Creation order sets their positions:
        // Components[0] is Edit1 and Components[1] is Label1, so index 2 is the first out of
        // bounds.
        for (const char* n : {"Edit1", "Label1"})
            (new TComponent(&form))->SetName(QString::fromLatin1(n));
        engine.AddObject(QStringLiteral("Form"), makeHandle(&form));
    }
    std::string run(const char* source) { return runScript(engine, QString::fromUtf8(source)); }

    TScriptEngine engine;
    TClientDataSet cds;
    TComponent form;
};

// The fixture comes from one base and the table row from the other; GetParam needs the second.
class IndexedClasses : public Platform, public ::testing::WithParamInterface<Row> {};

TEST_P(IndexedClasses, GivesTheExpectedOutput)
{
    // The source is added to the failure message, since the test name alone does not show the
    // script.
    EXPECT_EQ(run(GetParam().source), GetParam().expected) << GetParam().source;
}

// Names must be unique and hold only letters, digits and underscores, as they become test names.
// In names_and_values the list starts as a=1, b=2; writing 'c' adds an entry, writing 'a' replaces
// one, 'B' finds b regardless of case and the missing 'z' reads as empty. In field_values_default,
// Last moves to BRUNO, whose code 2 plus 1 prints 3. A list of field names joined by semicolons
// reads as an array and is written from one.
const Row rows[] = {
    // string lists
    {"strings_default_and_named",
     "var L: TStringList; begin L := TStringList.Create; L.Add('a'); L.Add('b'); L[0] := 'x'; L.Strings[1] := L[0] + 'y'; "
     "WriteLn(L[0], ' ', L.Strings[1], ' ', L[L.Count - 1]); L.Free; end.",
     "x xy xy"},
    {"strings_out_of_bounds", "var L: TStringList; begin L := TStringList.Create; try WriteLn(L[0]); finally L.Free; end; end.",
     "error: List index out of bounds (0)"},
    {"sorted_list_refuses_a_put",
     "var L: TStringList; begin L := TStringList.Create; L.Sorted := True; L.Add('a'); try L[0] := 'b'; finally L.Free; end; end.",
     "error: Operation not allowed on sorted list"},
    {"names_and_values",
     "var L: TStringList; begin L := TStringList.Create; L.Text := 'a=1'#13#10'b=2'; L.Values['c'] := '3'; L.Values['a'] := '9'; "
     "WriteLn(L.Names[1], ' ', L.Values['B'], ' ', L.CommaText, ' [', L.Values['z'], ']'); L.Free; end.",
     "b 2 a=9,b=2,c=3 []"},
    {"index_refuses_a_fraction", "var L: TStringList; begin L := TStringList.Create; L.Add('a'); try WriteLn(L[0.5]); finally L.Free; end; end.",
     "error: Incompatible types: 'Integer' and 'Double'"},
    {"walked_with_a_loop",
     "var L: TStringList; i: Integer; s: string; begin L := TStringList.Create; L.CommaText := 'c,b,a'; L.Sort; "
     "for i := 0 to L.Count - 1 do s := s + L[i]; WriteLn(s); L.Free; end.",
     "abc"},
    // datasets
    {"fields_by_position",
     "var i: Integer; begin for i := 0 to Clientes.FieldCount - 1 do Write(Clientes.Fields[i].FieldName, '=', Clientes.Fields[i].AsString, ' '); WriteLn; end.",
     "CODIGO=1 NOME=ANA "},
    {"fields_out_of_bounds", "begin WriteLn(Clientes.Fields[2].FieldName); end.", "error: List index out of bounds (2)"},
    {"field_values_default", "begin Clientes.Last; WriteLn(Clientes['NOME'], ' ', Clientes.FieldValues['codigo'] + 1); end.", "BRUNO 3"},
    {"field_values_written",
     "begin Clientes.Edit; Clientes['NOME'] := 'ANA MARIA'; Clientes.FieldValues['CODIGO'] := 7; Clientes.Post; "
     "WriteLn(Clientes.FieldByName('NOME').AsString, ' ', Clientes.Fields[0].AsInteger); end.",
     "ANA MARIA 7"},
    {"field_values_of_two_fields",
     "var v: Variant; begin v := Clientes['CODIGO;NOME']; WriteLn(v[0], ' ', v[1]); Clientes.Edit; Clientes['CODIGO;NOME'] := [5, 'EVA']; "
     "Clientes.Post; WriteLn(Clientes['NOME'], Clientes['CODIGO']); end.",
     "1 ANA\nEVA5"},
    {"field_values_unknown", "begin WriteLn(Clientes['NADA']); end.", "error: Field 'NADA' not found"},
    // components
    {"components_by_position",
     "var i: Integer; begin for i := 0 to Form.ComponentCount - 1 do Write(Form.Components[i].Name, ' '); WriteLn(Form.Components[1].Owner = Form); end.",
     "Edit1 Label1 True"},
    {"components_out_of_bounds", "begin WriteLn(Form.Components[2].Name); end.", "error: List index out of bounds (2)"},
    {"components_read_only", "begin Form.Components[0] := nil; end.", "error: Cannot assign to a read-only property 'Components'"},
    {"component_tag_holds_an_object",
     "begin Form.Components[0].Tag := Integer(Form.Components[1]); WriteLn(TComponent(Form.Components[0].Tag).Name); end.",
     "Label1"},
};

// Uses the row's name as the suffix in place of a running number.
INSTANTIATE_TEST_SUITE_P(Table, IndexedClasses, ::testing::ValuesIn(rows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
