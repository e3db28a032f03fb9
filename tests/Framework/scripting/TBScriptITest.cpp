// A script walks, reads, edits and posts a table on Firebird embedded, and makes tables of
// its own.
#include "Framework/scripting/ScriptLibraries.h"

#include "platform/script/Handle.h"
#include "tests/Framework/data/TBSuiteFirebird.h"
#include "tests/platform/script/ScriptRunner.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

// Two tests drive datasets from scripts and compare the text that the scripts write with what C++
// sees afterwards. Each test puts a C++ object into a fresh engine under a name, runs the source
// through runScript and then checks the C++ side: the database row in one, the owner's component
// count in the other. The libraries are registered once for the suite, before the Firebird setup
// of the base class runs.
class TBScriptFirebird : public TSuiteFirebird<TBScriptFirebird>
{
protected:
    // Hides the base's static function of the same name, so the base version has to be called by
    // hand or the Firebird setup would be skipped.
    static void SetUpTestSuite()
    {
        zeq::scripting::RegisterScriptLibraries();
        TSuiteFirebird::SetUpTestSuite();
    }
};

TEST_F(TBScriptFirebird, AScriptWalksReadsEditsAndPostsATable)
{
    auto cidades = NovaTabela(QStringLiteral("TBCid"), QStringLiteral("TCIDADE"));
    TScriptEngine engine;
    engine.AddLibrary(u"TB");
    // The engine gets a handle to a table that cidades still holds. Declared before the engine,
    // cidades is also destroyed after it.
    engine.AddObject(QStringLiteral("TBCid"), makeHandle(cidades.get()));
    // The loop leaves a space after each pair, so s ends in one and the class name follows it
    // directly: "2:CAMPINAS " plus "TTB". The final 0 shows that ApplyUpdates left no change
    // pending.
    EXPECT_EQ(runScript(engine, QStringLiteral(
                  "var s: string;\n"
                  "begin\n"
                  "  TBCid.Open;\n"
                  "  TBCid.First;\n"
                  "  while not TBCid.Eof do begin\n"
                  "    s := s + TBCid.FieldByName('CODIGO').AsString + ':' + TBCid.FieldByName('NOME').AsString + ' ';\n"
                  "    TBCid.Next;\n"
                  "  end;\n"
                  "  WriteLn(s, TBCid.ClassName, ' ', TBCid is TClientDataSet);\n"
                  "  if TBCid.Locate('CODIGO', 2) then begin\n"
                  "    TBCid.Edit;\n"
                  "    TBCid.FieldByName('NOME').AsString := 'CAMPINAS DO SUL';\n"
                  "    TBCid.Post;\n"
                  "    if TBCid.ChangeCount > 0 then TBCid.ApplyUpdates(0);\n"
                  "  end;\n"
                  "  WriteLn(TBCid.FieldByName('NOME').Value, ' ', TBCid.ChangeCount);\n"
                  "end.")),
              "1:SÃO PAULO 2:CAMPINAS TTB True\nCAMPINAS DO SUL 0");
    // Asks the database itself rather than the dataset, which would show the new name even if the
    // update had never been sent.
    EXPECT_EQ(Escalar(QStringLiteral("select NOME from TCIDADE where CODIGO = 2")).AsString(),
              QStringLiteral("CAMPINAS DO SUL"));
    // Puts the old name back, since the script's change went into the database and outlives this
    // test's dataset.
    con.SqlConnection().Execute(QStringLiteral("update TCIDADE set NOME = 'CAMPINAS' where CODIGO = 2"));
}

TEST_F(TBScriptFirebird, TablesTheScriptCreatesAreFreedAndThenRefused)
{
    auto dono = std::make_unique<TComponent>();
    TScriptEngine engine;
    engine.AddLibrary(u"TB");
    engine.AddObject(QStringLiteral("Dono"), makeHandle(dono.get()));
    // Only the table created with Dono as owner counts in ComponentCount, hence 1 and not 2. T has
    // no owner and is freed by hand, after which T.Open ends the script with the error on the last
    // line.
    EXPECT_EQ(runScript(engine, QStringLiteral(
                  "var T, Owned: Variant;\n"
                  "begin\n"
                  "  T := TTB.Create(nil);\n"
                  "  Owned := TTB.Create(Dono);\n"
                  "  WriteLn(T.ClassName, ' ', T is TDataSet, ' ', Owned.Owner = Dono, ' ', Dono.ComponentCount);\n"
                  "  T.Free;\n"
                  "  T.Open;\n"
                  "end.")),
              "TTB True True 1\nerror: o objeto já foi liberado");
    // The owned table outlives the end of the script, because its owner is still there.
    EXPECT_EQ(dono->ComponentCount(), 1);
    dono.reset(); // takes the owned table with it; the engine frees nothing twice
}

} // namespace
