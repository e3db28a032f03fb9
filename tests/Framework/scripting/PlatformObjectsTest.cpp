// String lists, datasets and fields as scripts hold them: created, walked, edited, their
// events hooked by script routines, and freed.
#include "Framework/scripting/PlatformLibraries.h"
#include "Framework/scripting/ScriptLibraries.h"

#include "platform/dataset/ClientDataSet.h"
#include "tests/platform/script/ScriptRunner.h"

#include <gtest/gtest.h>

using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

// Checks string lists, datasets and fields as scripts hold them, with most weight on lifetime: a
// script that uses a freed object gets an error, and an object the script leaves behind goes with
// its engine. The base fixture only supplies an engine and a way to run source text and get its
// output. The derived one adds a three-record client dataset made in C++, which scripts edit and
// whose events they hook. Tests then look at both sides, the script's output and the dataset as
// C++ sees it.
class PlatformObjects : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { zeq::scripting::RegisterScriptLibraries(); }
    std::string run(const char* source) { return runScript(engine, QString::fromUtf8(source)); }
    TScriptEngine engine;
};

// The inner try blocks print each list error and carry on, while the last statement is left
// unguarded so that its error ends the script.
TEST_F(PlatformObjects, AStringListFilledSortedIndexedAndFreed)
{
    // After the insert the order is uva, pera, Banana, abacaxi, so 'BANANA' is found at 2
    // regardless of case. With Sorted on, 'caju' goes to position 2 and 'Caju' is dropped silently
    // as a duplicate; only dupError turns a duplicate into an exception. Delete(0) removes
    // abacaxi. Text ends each item with a line break, which puts True on its own line. Free also
    // clears L for Assigned, and the late Add fails.
    EXPECT_EQ(run("uses Classes;\n"
                  "var L: TStringList;\n"
                  "begin\n"
                  "  L := TStringList.Create;\n"
                  "  try\n"
                  "    L.Add('pera'); L.Add('Banana'); L.Add('abacaxi'); L.Insert(0, 'uva');\n"
                  "    WriteLn(L.Count, ' ', L.IndexOf('BANANA'), ' ', L.IndexOf('kiwi'));\n"
                  "    L.Sort;\n"
                  "    WriteLn(L.CommaText);\n"
                  "    L.Sorted := True; L.Add('caju'); L.Add('Caju');\n"
                  "    WriteLn(L.CommaText, ' ', L.IndexOf('caju'));\n"
                  "    L.Duplicates := dupError;\n"
                  "    try L.Add('PERA'); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;\n"
                  "    try L.Insert(0, 'x'); except on E: Exception do WriteLn(E.Message); end;\n"
                  "    try L.Delete(9); except on E: Exception do WriteLn(E.Message); end;\n"
                  "    L.Delete(0); WriteLn(L.Text, L is TStrings);\n"
                  "  finally\n"
                  "    L.Free;\n"
                  "  end;\n"
                  "  WriteLn(Assigned(L));\n"
                  "  L.Add('late');\n"
                  "end."),
              "4 2 -1\n"
              "abacaxi,Banana,pera,uva\n"
              "abacaxi,Banana,caju,pera,uva 2\n"
              "EListError: String list does not allow duplicates\n"
              "Operation not allowed on sorted list\n"
              "List index out of bounds (9)\n"
              "Banana\r\ncaju\r\npera\r\nuva\r\nTrue\n"
              "False\n"
              "error: o objeto já foi liberado");
}

// No variable holds the list here, so Free has to find it through the with block.
TEST_F(PlatformObjects, AStringListMadeAndFreedInsideWith)
{
    // The items go in as b, a; setting Sorted afterwards orders those already present.
    EXPECT_EQ(run("uses Classes;\n"
                  "begin\n"
                  "  with TStringList.Create do\n"
                  "    try Add('b'); Add('a'); Sorted := True; WriteLn(Count, ' ', CommaText); finally Free; end;\n"
                  "end."),
              "2 a,b");
}

// A client dataset made in C++, walked and edited by the script.
class DataSets : public PlatformObjects
{
protected:
    void SetUp() override
    {
        cds.SetName(QStringLiteral("Clientes"));
        cds.FieldDefs().Add(QStringLiteral("CODIGO"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("NOME"), ftString, 30);
        cds.CreateDataSet();
        for (auto [codigo, nome] : {std::pair{1, "ANA"}, {2, "BRUNO"}, {3, "CARLA"}})
            cds.AppendRecord({Variant(codigo), Variant(QString::fromLatin1(nome))});
        // Empties the change log; otherwise the three appends would count in the ChangeCount that
        // the editing test expects to be 2.
        cds.MergeChangeLog();
        // Makes TField, dsEdit and the dataset classes known to scripts that have no uses clause.
        engine.AddLibrary(u"DB");
        engine.AddObject(QStringLiteral("Clientes"), makeHandle(&cds));
    }
    TClientDataSet cds;
};

// One script covers walking, editing through a held field, appending and the class tests, and ends
// on a deliberate error.
TEST_F(DataSets, AScriptWalksReadsEditsAndAppends)
{
    // Field names match regardless of case, as 'codigo' shows. The change count of 2 is one
    // modified record plus one inserted. FindField answers nil for an unknown name, while
    // FieldByName raises, which gives the last line.
    EXPECT_EQ(run("var s: string; F: TField;\n"
                  "begin\n"
                  "  Clientes.First;\n"
                  "  while not Clientes.Eof do begin\n"
                  "    s := s + Clientes.FieldByName('NOME').AsString + '=' + IntToStr(Clientes.FieldByName('codigo').AsInteger) + ' ';\n"
                  "    Clientes.Next;\n"
                  "  end;\n"
                  "  WriteLn(s, Clientes.RecordCount);\n"
                  "  Clientes.First; Clientes.Edit;\n"
                  "  F := Clientes.FieldByName('NOME');\n"
                  "  F.AsString := 'ANA MARIA';\n"
                  "  WriteLn(Clientes.State = dsEdit, ' ', F.DataSet = Clientes, ' ', F.FieldName, ' ', F is TField);\n"
                  "  Clientes.Post;\n"
                  "  Clientes.Append; Clientes.FieldByName('CODIGO').Value := 4; Clientes.FieldByName('NOME').Value := 'DANI'; Clientes.Post;\n"
                  "  WriteLn(Clientes.RecordCount, ' ', Clientes.FieldByName('NOME').Value, ' ', Clientes.ChangeCount);\n"
                  "  WriteLn(Clientes is TClientDataSet, ' ', Clientes is TDataSet, ' ', Clientes is TComponent, ' ', Clientes.Name);\n"
                  "  WriteLn(Clientes.FindField('NADA') = nil);\n"
                  "  Clientes.FieldByName('NADA');\n"
                  "end."),
              "ANA=1 BRUNO=2 CARLA=3 3\n"
              "True True NOME True\n"
              "4 DANI 2\n"
              "True True True Clientes\n"
              "True\n"
              "error: Field 'NADA' not found");
    // The edit made by the script is read back from C++ on the same dataset.
    cds.First();
    EXPECT_EQ(cds.FieldByName(QStringLiteral("NOME"))->AsString().toStdString(), "ANA MARIA");
}

// Close destroys the field objects, so the reference kept in F is dead even though the dataset
// itself lives on.
TEST_F(DataSets, AFieldOfAClosedDatasetIsFreed)
{
    EXPECT_EQ(run("var F: Variant; begin F := Clientes.FieldByName('NOME'); Clientes.Close; WriteLn(F.AsString); end."),
              "error: o objeto já foi liberado");
}

// Events are assigned by routine name and then raised by ordinary dataset calls from C++, so the
// log shows both their order and their effect.
TEST_F(DataSets, DatasetAndFieldEventsRunScriptRoutines)
{
    engine.SetSource(QStringLiteral(
        "var Log: string;\n"
        "procedure Scrolled(DataSet: TDataSet); begin Log := Log + 'scroll:' + DataSet.FieldByName('NOME').AsString + ' '; end;\n"
        "procedure NewRecord(DataSet: TDataSet); begin DataSet.FieldByName('CODIGO').AsInteger := 99; end;\n"
        "procedure Changed(Sender: TField); begin Log := Log + 'change:' + Sender.FieldName + ' '; end;\n"
        "procedure BeforePost(DataSet: TDataSet); begin if DataSet.FieldByName('CODIGO').AsInteger = 0 then raise Exception.Create('sem código'); end;\n"
        "procedure PostError(DataSet: TDataSet; E: Exception; var Action: TDataAction);\n"
        "begin Log := Log + 'error:' + E.Message + ' '; DataSet.FieldByName('NOME').AsString := 'SEM NOME'; Action := daRetry; end;\n"
        "begin\n"
        "  Clientes.AfterScroll := 'Scrolled';\n"
        "  Clientes.OnNewRecord := 'NewRecord';\n"
        "  Clientes.BeforePost := 'BeforePost';\n"
        "  Clientes.OnPostError := 'PostError';\n"
        "  Clientes.FieldByName('NOME').OnChange := 'Changed';\n"
        "end."));
    // With NOME required, a post with no name is refused, and that refusal is what triggers the
    // PostError routine.
    cds.FieldByName(QStringLiteral("NOME"))->SetRequired(true);
    ASSERT_TRUE(engine.Execute().ok);
    // First, Next and Append each log a scroll; the third has no name because the new record is
    // still blank.
    cds.First();
    cds.Next();
    cds.Append();
    // The value comes from the script's NewRecord routine, run during Append.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("CODIGO"))->AsInteger(), 99);
    cds.Post(); // refused for the empty name, retried after the error handler gave one
    EXPECT_EQ(cds.State(), dsBrowse);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("NOME"))->AsString().toStdString(), "SEM NOME");
    // The error comes before the change because PostError writes its log entry first and only then
    // assigns NOME, which fires Changed. Setting CODIGO logs nothing, as only NOME has a change
    // routine.
    EXPECT_EQ(engine.Variable(u"Log").toString().toStdString(),
              "scroll:ANA scroll:BRUNO scroll: error:O campo \"NOME\" deve ter um valor change:NOME ");
    // The script's exception reaches the code that raised the event.
    cds.Edit();
    // Zero is the value that the script's BeforePost refuses by raising.
    cds.FieldByName(QStringLiteral("CODIGO"))->SetAsInteger(0);
    try {
        cds.Post();
        ADD_FAILURE() << "the script's BeforePost did not refuse";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("sem código"));
    }
    // A refused post leaves the record in edit, with the change not posted.
    EXPECT_EQ(cds.State(), dsEdit);
}

// Covers both ends of a script-made dataset: one freed explicitly by the script, and one left in a
// global variable until the engine is destroyed.
TEST_F(PlatformObjects, ScriptMadeDatasetsAreFreedByTheScriptOrWithTheEngine)
{
    // Declared outside the block so that it can still be asked after the engine has gone; being
    // weak, it does not keep the dataset's token alive.
    std::weak_ptr<void> left;
    {
        TScriptEngine e;
        e.AddLibrary(u"DB");
        // Kept has no owner. The second dataset is owned by Kept and freed at once, so Kept must
        // end with no components.
        e.SetSource(QStringLiteral("var Kept: Variant;\n"
                                   "begin Kept := TClientDataSet.Create(nil); TClientDataSet.Create(Kept).Free; end."));
        ASSERT_TRUE(e.Execute().ok);
        left = zeq::script::handleCast<TClientDataSet>(e.Variable(u"Kept"))->AliveToken();
        EXPECT_FALSE(left.expired());
        EXPECT_EQ(zeq::script::handleCast<TClientDataSet>(e.Variable(u"Kept"))->ComponentCount(), 0);
    }
    // Nothing but the engine's destruction came between this check and the one that found the
    // token alive.
    EXPECT_TRUE(left.expired());
}

} // namespace
