// The framework's data objects as scripts hold them: tables with their own operations and
// defaults, connections, data sources, fields and parameters, lists, ini files and
// dialogs; each freed one refused.
#include "Framework/data/AliasFile.h"
#include "Framework/functions/FMsg.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/scripting/ScriptLibraries.h"
#include "Framework/scripting/UnitLibraries.h"
#include "Framework/search/Pesquisa.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Query.h"
#include "platform/rtl/IniFiles.h"
#include "platform/script/Handle.h"
#include "platform/ui/DialogService.h"
#include "tests/Framework/data/TBSuiteFirebird.h"
#include "tests/platform/script/ScriptRunner.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testsupport;
using namespace zeq::script;
using namespace zeq::script::testing;

namespace {

// Local to this file through the unnamed namespace, so the helper of the same name in another test
// file does not clash with it.
QString Q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The libraries, registered before any suite (the tables of cases make their own engines).
class Libraries : public ::testing::Environment
{
public:
    void SetUp() override { zeq::scripting::RegisterScriptLibraries(); }
};
// Environments are set up before the suites, and Google Test deletes this one itself.
const auto* const librariesEnvironment = ::testing::AddGlobalTestEnvironment(new Libraries);

class DataObjects : public ::testing::Test
{
protected:
    std::string run(const char* source) { return runScript(engine, Q(source)); }
    // A member of the base class, so it is destroyed after the members of the derived fixtures. It
    // still holds handles to objects such as `tb` and `cds` when they go.
    TScriptEngine engine;
};

// ---- tables, without a database

class Tables : public DataObjects
{
protected:
    void SetUp() override
    {
        // The scripts print this name through LookupTable.Name, which is how the event tests tell
        // that the right table arrived.
        tb.SetName(QStringLiteral("TBCid"));
        tb.SetTableName(QStringLiteral("TCIDADE"));
        engine.AddObject(QStringLiteral("TBCid"), makeHandle(&tb));
    }
    TTB tb;
};

TEST_F(Tables, TheFilterOfATableIsItsOwnAlsoWhenReachedAsAPlainDataset)
{
    engine.AddLibrary(u"DB"); // TTB itself unknown: the table is a TClientDataSet here
    // The script reaches the table under its base class, yet the assignment has to land in the
    // table's own filter.
    EXPECT_EQ(run("begin TBCid.Filter := 'NOME = ''X'''; TBCid.Filtered := True;\n"
                  "WriteLn(TBCid.ClassName, ' ', TBCid.Filter, ' ', TBCid.Filtered); end."),
              "TClientDataSet NOME = 'X' True");
    EXPECT_EQ(tb.Filter(), QStringLiteral("NOME = 'X'"));
    EXPECT_TRUE(tb.Filtered());
    // The qualified calls read the base version directly. If the script had written there, the
    // table would ignore the filter without any error, so both must still be unset.
    EXPECT_TRUE(tb.TDataSet::Filter().isEmpty());
    EXPECT_FALSE(tb.TDataSet::Filtered());
}

// Each row is a case name, a script and its expected output. The parentheses around the lambda
// keep the commas inside it from being taken as separators of macro arguments.
ZEQ_SCRIPT_TABLE(TableMembers, ([] {
    // Several scripts end on the statement that fails, so their expected text is the output so far
    // followed by the error. In TheTableDiesWithItsInternalQuery only T is freed, yet Q is
    // refused, because the query it refers to died with its table.
    static const ScriptCase rows[] = {
        {"CampoFillsTheTextsLeftOut",
         "uses TB; var T: TTB; begin T := TTB.Create(nil);\n"
         "WriteLn(T.Campo('ftString', 1, '20') = T.Campo('ftString', 1, '20', '', ''), ' ', T.Campo('ftInteger', 0) <> '');\n"
         "T.Free; end.",
         "True True"},
        {"AnArgumentCountOutOfRangeIsAnError",
         "uses TB; begin TTB.Create(nil).Contar('', False, False, True); end.",
         "error: Wrong number of arguments for 'Contar' (4 given, 0 to 3 expected)"},
        {"AMemberThisProgramLacksIsAnErrorNamingIt",
         "uses TB; begin TTB.Create(nil).AnexoCarrega('a.pdf'); end.", "error: TTB.AnexoCarrega is not available"},
        {"DataSetIsTheInternalQueryAndReadOnly",
         "uses TB; var T: TTB; begin T := TTB.Create(nil);\n"
         "WriteLn(T.DataSet.ClassName, ' ', T.DataSet is TSQLQuery, ' ', T.DataSet is TDataSet);\n"
         "T.DataSet := nil; end.",
         "TZEQQueryInternal True True\nerror: Cannot assign to a read-only property 'DataSet'"},
        {"TheTableDiesWithItsInternalQuery",
         "uses TB; var T: TTB; Q: TDataSet; begin T := TTB.Create(nil); Q := T.DataSet; T.Free; Q.Open; end.",
         "error: o objeto já foi liberado"},
        {"SqlKindConstants", "uses TB; begin WriteLn(TSInsert, TSUpdate, TSSql, TSDelete); end.", "0123"},
        {"TheTableNameIsUpperCase",
         "uses TB; var T: TTB; begin T := TTB.Create(nil); T.TableName := 'tcidade';\n"
         "WriteLn(T.TableName, ' ', T.TabelaSemDB); T.Free; end.",
         "TCIDADE TCIDADE"},
    };
    return std::vector<ScriptCase>(std::begin(rows), std::end(rows));
}()));

TEST_F(Tables, EventsOfTheTableRunScriptRoutines)
{
    engine.AddLibrary(u"TB");
    TComponent botao;
    botao.SetName(QStringLiteral("Botao"));
    engine.AddObject(QStringLiteral("Botao"), makeHandle(&botao));
    // The adapters decide what a routine receives. DepoisIncremento is fired below with the table
    // and 41, but the script routine declares the number alone. Sender arrives as a plain TObject
    // and needs the cast before its Name can be read.
    engine.SetSource(Q("var Log: string;\n"
                       "procedure Lookup(Sender: TObject; LookupTable: TTB);\n"
                       "begin Log := Log + TComponent(Sender).Name + '/' + LookupTable.Name + ' '; end;\n"
                       "procedure Numero(Incremento: Integer); begin Log := Log + IntToStr(Incremento) + ' '; end;\n"
                       "begin TBCid.UserButtom1 := 'Lookup'; TBCid.DepoisIncremento := 'Numero'; end."));
    // Running the main block only attaches the two routines, so Log is still empty after it. The
    // calls below fill it: "Botao/TBCid " from the first and "41 " from the second.
    ASSERT_TRUE(engine.Execute().ok);
    tb.UserButtom1(&botao, &tb);
    tb.DepoisIncremento(&tb, 41);
    EXPECT_EQ(engine.Variable(u"Log").toString(), QStringLiteral("Botao/TBCid 41 "));
}

TEST_F(Tables, ASearchComponentItsSettingsAndItsButtons)
{
    engine.AddLibrary(u"TB");
    TComponent botao;
    botao.SetName(QStringLiteral("Botao"));
    engine.AddObject(QStringLiteral("Botao"), makeHandle(&botao));
    // LookupTable is declared as TDataSet here, while `LookupTable is TTB` still gives True: the
    // test goes by the object's actual class, not by the declared type of the argument.
    engine.SetSource(Q("var P: TPesquisa; Log: string;\n"
                       "procedure Extra(Sender: TObject; LookupTable: TDataSet);\n"
                       "begin Log := TComponent(Sender).Name + ':' + LookupTable.Name + ':' + BoolToStr(LookupTable is TTB, True); end;\n"
                       "begin\n"
                       "  P := TPesquisa.Create(nil); P.NomePesquisa := 'CIDADES'; P.TBEmpresa := TBCid; P.TrazerFiltrado := True;\n"
                       "  P.UserButtom2 := 'Extra';\n"
                       "  WriteLn(P.NomePesquisa, ' ', P.TBEmpresa = TBCid, ' [', P.Executa, '] ', P.TrazerFiltrado, ' ', P.Connection = nil);\n"
                       "end."));
    QString out;
    // The callback writes into a local by reference, so no script may print through this engine
    // once the test body has ended.
    engine.SetOutput([&](const QString& t) { out += t; });
    ASSERT_TRUE(engine.Execute().ok);
    EXPECT_EQ(out, QStringLiteral("CIDADES True [] True True\n"));
    // The script does not free P, so the search component is still alive after Execute and its
    // button can be fired from C++.
    TPesquisa* p = handleCast<TPesquisa>(engine.Variable(u"P"));
    ASSERT_TRUE(p && p->UserButtom2);
    p->UserButtom2(&botao, &tb);
    EXPECT_EQ(engine.Variable(u"Log").toString(), QStringLiteral("Botao:TBCid:True"));
}

// ---- tables and connections on Firebird embedded

class TablesOnFirebird : public TSuiteFirebird<TablesOnFirebird>
{
protected:
    static void SetUpTestSuite()
    {
        // Also called by the environment above, so RegisterScriptLibraries has to bear being
        // called again in one run.
        zeq::scripting::RegisterScriptLibraries();
        TSuiteFirebird::SetUpTestSuite();
    }
};

TEST_F(TablesOnFirebird, CountsSumsAndSearchesWithTheDefaultsLeftOut)
{
    auto cidades = NovaTabela(QStringLiteral("TBCid"), QStringLiteral("TCIDADE"));
    // This suite derives from the database fixture and not from DataObjects, so each test makes
    // its own engine.
    TScriptEngine engine;
    engine.AddLibrary(u"TB");
    engine.AddObject(QStringLiteral("TBCid"), makeHandle(cidades.get()));
    engine.AddObject(QStringLiteral("Con"), makeHandle(&con));
    // The table holds CODIGO 1 and 2, which gives a count of 2, a sum of 3, a maximum of 2 and a
    // minimum of 2 among those above 1. PosicionaTB comes after the totals because it leaves only
    // the record it found: RecordCount is 1 afterwards.
    EXPECT_EQ(runScript(engine, Q("begin\n"
                                  "  TBCid.Open;\n"
                                  "  WriteLn(TBCid.Contar, ' ', TBCid.Contar = TBCid.Contar('', False, False), ' ', TBCid.Contar('CODIGO > 1'));\n"
                                  "  WriteLn(TBCid.Soma('CODIGO'), ' ', TBCid.Maximo('CODIGO'), ' ', TBCid.Minimo('CODIGO', 'CODIGO > 1'));\n"
                                  "  WriteLn(TBCid.PosicionaTB('CODIGO = 2'), ' ', TBCid.FieldByName('NOME').AsString, ' ', TBCid.RecordCount);\n"
                                  "  WriteLn(TBCid.ExisteTabela(Con, 'TCIDADE'), ' ', TBCid.ExisteTabela(Con, 'TNADA'), ' ', TBCid.IndicePrimario);\n"
                                  "end.")),
              "2 True 1\n3 2 2\nTrue CAMPINAS 1\nTrue False CODIGO");
}

TEST_F(TablesOnFirebird, ApagaAsksFirst)
{
    // A third row for this test to delete. The confirmed Apaga below removes it again, which
    // leaves the table with the two rows it had before.
    con.SqlConnection().Execute(QStringLiteral("insert into TCIDADE (CODIGO, NOME) values (9, 'NOVE')"));
    auto cidades = NovaTabela(QStringLiteral("TBCid"), QStringLiteral("TCIDADE"));
    auto rec = std::make_shared<TRecordingDialogService>();
    // The recording service answers in place of real dialogs for as long as `scope` lives.
    TScopedDialogService scope(rec);
    TScriptEngine engine;
    engine.AddLibrary(u"TB");
    engine.AddObject(QStringLiteral("TBCid"), makeHandle(cidades.get()));
    // Answers are used in the order queued, one for each question: the first Apaga is declined and
    // leaves 3 records, the second is confirmed and leaves 2.
    rec->QueueAnswer(2); // no
    rec->QueueAnswer(1); // yes
    EXPECT_EQ(runScript(engine, Q("begin TBCid.Open; TBCid.Locate('CODIGO', 9);\n"
                                  "WriteLn(TBCid.Apaga, ' ', TBCid.RecordCount);\n"
                                  "WriteLn(TBCid.Apaga, ' ', TBCid.RecordCount); end.")),
              "False 3\nTrue 2");
    ASSERT_EQ(rec->Messages().size(), 2u);
    EXPECT_EQ(rec->Messages()[0].kind, TMessageKind::Confirmation);
    // Asked of the database itself, because RecordCount alone would only show that the row left
    // the loaded table.
    EXPECT_EQ(Escalar(QStringLiteral("select count(*) from TCIDADE where CODIGO = 9")).AsInteger(), 0);
}

TEST_F(TablesOnFirebird, AConnectionAsScriptsReachIt)
{
    QTemporaryDir pasta;
    // The temporary object writes the key as `k`, and the script later reads it as `K`: key names
    // ignore case.
    TIniFile(pasta.filePath(QStringLiteral("ZEQ.ini"))).WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("lido"));
    con.SetLocalAlias(TLocalAlias{pasta.path(), pasta.path()});
    TScriptEngine engine;
    engine.AddLibrary(u"QORConnection");
    engine.AddObject(QStringLiteral("Con"), makeHandle(&con));
    // Authentication numbers depend on the database type and are not the constants' own values:
    // for tbSQLServer, taWindowsAuthentication (2) becomes 1, and 0 is read back as
    // taSQLServerAuthentication (1). A Null section yields the default, an update of an unknown
    // table gives False instead of an exception, and RetornaDadosConexao empties S through its
    // by-reference argument. SAtrbi is last because its error ends the script.
    EXPECT_EQ(runScript(engine, Q("uses Classes; var L: TStringList; S: string;\n"
                                  "begin\n"
                                  "  L := TStringList.Create;\n"
                                  "  Con.GetTableNames(L);\n"
                                  "  WriteLn(L.IndexOf('TCIDADE') >= 0, ' ', Con.Connected, ' ', Con.ClassName);\n"
                                  "  L.Free;\n"
                                  "  WriteLn(Con.ExecuteDirect('update TCIDADE set NOME = NOME where CODIGO = 1'), ' ',\n"
                                  "          Con.ExecuteDirect('update TNADA set X = 1'));\n"
                                  "  WriteLn(Con.TipoBancoToStr(tbSQLServer), ' ', Con.MontaSenha('ana', 'segredo') <> 'segredo');\n"
                                  "  WriteLn(Con.TipoAutenticacaoToInt(tbSQLServer, taWindowsAuthentication), ' ',\n"
                                  "          Con.IntToTipoAutenticacao(tbSQLServer, 0) = taSQLServerAuthentication);\n"
                                  "  WriteLn(Con.INILeString(Null, 'k', 'padrao'), ' ', Con.INILeString('S', 'K', ''));\n"
                                  "  S := 'antes'; WriteLn(Con.RetornaDadosConexao(S), ' [', S, ']');\n"
                                  "  Con.SAtrbi('TCIDADE', nil);\n"
                                  "end.")),
              "True True TQORConnection\nTrue False\ntbSQLServer True\n1 True\npadrao lido\nTrue []\n"
              "error: TQORConnection.SAtrbi is not available");
}

// TConnection is known only to the scripts that use its unit.
TEST_F(DataObjects, ATConnectionIsItsClassOnlyUnderUsesConnection)
{
    TConnection c;
    engine.AddLibrary(u"QORConnection");
    engine.AddObject(QStringLiteral("Con"), makeHandle(&c));
    // Without the unit, the object shows as the nearest class the engine knows, its base
    // TQORConnection. The next run uses the same object and engine and differs in the `uses`
    // clause.
    EXPECT_EQ(run("begin WriteLn(Con.ClassName); end."), "TQORConnection");
    EXPECT_EQ(run("uses Connection; begin WriteLn(Con.ClassName, ' ', Con is TQORConnection); end."),
              "TConnection True");
}

// ---- fields, parameters and data sources

class ScriptDataSets : public DataObjects
{
protected:
    void SetUp() override
    {
        // The definitions must be in place before CreateDataSet, which builds the fields from
        // them.
        cds.FieldDefs().Add(QStringLiteral("CODIGO"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("NOME"), ftString, 30);
        cds.CreateDataSet();
        for (auto [codigo, nome] : {std::pair{1, "ANA"}, {2, "BRUNO"}})
            cds.AppendRecord({Variant(codigo), Variant(QString::fromLatin1(nome))});
        // Appending leaves the cursor on the last record, so it is moved back to ANA, the record
        // the scripts expect to read first.
        cds.First();
        engine.AddLibrary(u"DB");
        engine.AddObject(QStringLiteral("Clientes"), makeHandle(&cds));
    }
    TClientDataSet cds;
};

TEST_F(ScriptDataSets, FieldsByNumberAndName)
{
    // FieldByName finds NOME from 'nome', whatever the case, and FindField answers nil for an
    // unknown name. With two fields the valid positions are 0 and 1, so Items(2) is the first one
    // refused.
    EXPECT_EQ(run("var F: TFields; i: Integer; s: string;\n"
                  "begin\n"
                  "  F := Clientes.Fields;\n"
                  "  for i := 0 to F.Count - 1 do s := s + F.Items(i).FieldName + '=' + F.Items(i).AsString + ' ';\n"
                  "  WriteLn(s, F.FieldByName('nome').AsString, ' ', F.FindField('X') = nil, ' ', F.DataSet = Clientes);\n"
                  "  WriteLn(F.Items(0).FieldKind = fkData, ' ', F.Items(1).DataType = ftString, ' ', F is TObject);\n"
                  "  F.Items(2);\n"
                  "end."),
              "CODIGO=1 NOME=ANA ANA True True\nTrue True True\nerror: List index out of bounds (2)");
}

TEST_F(ScriptDataSets, FieldsAndParametersIndexedAsTheirDefault)
{
    TSQLQuery q;
    // No connection is needed: setting the text is enough to create the parameters, numbered in
    // order of appearance, A as 0 and B as 1.
    q.SetSQL(QStringLiteral("select * from T where A = :A and B = :B"));
    engine.AddObject(QStringLiteral("Q"), makeHandle(&q));
    // Indexing the collection directly, through Fields and through Items all reach the same
    // elements. The index out of range stands last because it ends the script.
    EXPECT_EQ(run("var F: TFields;\n"
                  "begin\n"
                  "  F := Clientes.Fields;\n"
                  "  WriteLn(F[1].AsString, ' ', F.Fields[0].AsInteger, ' ', Clientes.Fields[1].FieldName);\n"
                  "  WriteLn(Q.Params[1].Name, ' ', Q.Params.Items[0].Name);\n"
                  "  Q.Params[0].AsString := 'x'; WriteLn(Q.ParamByName('A').Value);\n"
                  "  WriteLn(Q.Params[2].Name);\n"
                  "end."),
              "ANA 1 NOME\nB A\nx\nerror: List index out of bounds (2)");
}

TEST_F(ScriptDataSets, TheFieldsOfAFreedDatasetAreFreed)
{
    // F is only a view of the dataset's own collection. Freeing D takes the collection with it,
    // and the handle in F is refused rather than followed.
    EXPECT_EQ(run("var D: TClientDataSet; F: TFields;\n"
                  "begin D := TClientDataSet.Create(nil); F := D.Fields; WriteLn(F.Count); D.Free; WriteLn(F.Count); end."),
              "0\nerror: o objeto já foi liberado");
}

TEST_F(DataObjects, ParametersOfAQuery)
{
    TSQLQuery q;
    q.SetSQL(QStringLiteral("select * from T where A = :A and B = :B"));
    engine.AddLibrary(u"DB");
    engine.AddObject(QStringLiteral("Q"), makeHandle(&q));
    // P is taken before the SQL changes. The new text replaces the whole parameter list with a
    // single null Z, so the object P referred to is gone and reading it is an error. Until then
    // P.Value is x, and the 5 stored in B gives 6 after the addition.
    EXPECT_EQ(run("var P: TParam;\n"
                  "begin\n"
                  "  WriteLn(Q.Params.Count, ' ', Q.ParamCount, ' ', Q.Params.Items(1).Name);\n"
                  "  Q.ParamByName('a').AsString := 'x';\n"
                  "  Q.Params.ParamByName('B').AsInteger := 5;\n"
                  "  P := Q.Params.Items(0);\n"
                  "  WriteLn(P.Value, ' ', Q.Params.Items(1).Value + 1, ' ', Q.Params.FindParam('C') = nil, ' ', P.DataType = ftString);\n"
                  "  Q.SQL := 'select :Z from T';\n"
                  "  WriteLn(Q.Params.Items(0).Name, ' ', Q.Params.Items(0).IsNull);\n"
                  "  WriteLn(P.Value);\n"
                  "end."),
              "2 2 B\nx 6 True True\nZ True\nerror: o objeto já foi liberado");
    EXPECT_EQ(q.Params().Count(), 1);
    // `q` keeps the SQL the previous script gave it, so Z is its only parameter. ParamByName
    // raises for an unknown name, where FindParam answered nil above.
    EXPECT_EQ(run("begin Q.ParamByName('Y'); end."), "error: Parameter 'Y' not found");
}

TEST_F(ScriptDataSets, ADataSourceAndItsEvents)
{
    engine.AddLibrary(u"DS");
    // A nil Field means the record as a whole changed, so the routine tests for it before reading
    // FieldName. D gets neither a dataset nor events and adds nothing to Log; it is there to show
    // that a TDS starts with AutoEdit off, where a TDataSource starts with it on.
    engine.SetSource(Q("var Log: string; S: TDataSource; D: TDS;\n"
                       "procedure Changed(Sender: TObject; Field: TField);\n"
                       "begin if Field = nil then Log := Log + 'record ' else Log := Log + Field.FieldName + ' '; end;\n"
                       "procedure State(Sender: TObject); begin Log := Log + 'state' + IntToStr(TDataSource(Sender).State) + ' '; end;\n"
                       "begin\n"
                       "  S := TDataSource.Create(nil); S.OnDataChange := 'Changed'; S.OnStateChange := 'State';\n"
                       "  S.DataSet := Clientes;\n"
                       "  D := TDS.create(nil);\n"
                       "  WriteLn(S.DataSet = Clientes, ' ', S.State = dsBrowse, ' ', S.AutoEdit, ' ', D.AutoEdit, ' ', D is TDataSource);\n"
                       "end."));
    QString out;
    engine.SetOutput([&](const QString& t) { out += t; });
    ASSERT_TRUE(engine.Execute().ok);
    EXPECT_EQ(out, QStringLiteral("True True True False True\n"));
    // The events are attached before the dataset is assigned, so the script may already have
    // logged something. Clearing Log leaves only what the three calls below cause.
    engine.SetVariable(u"Log", TScriptValue(QString()));
    cds.Next();
    cds.Edit();
    cds.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("BIA"));
    // The log keeps the order of the events: moving to BRUNO reports a record, editing reports
    // state 2, which is dsEdit, and setting the text reports the field NOME.
    EXPECT_EQ(engine.Variable(u"Log").toString(), QStringLiteral("record state2 record NOME "));
}

// ---- Classes

TEST_F(DataObjects, AListOfObjects)
{
    TComponent a;
    engine.AddObject(QStringLiteral("A"), makeHandle(&a));
    // Insert(0, 7) makes the list 7, A, nil, so A is at 1 and Remove(nil) returns 2. WriteLn takes
    // its arguments from left to right, which is why Count prints 3 before the removal and 2 after
    // it. Exchange then puts 7 last. The bad index raises an EListError the script can catch.
    EXPECT_EQ(run("uses Classes; var L: TList;\n"
                  "begin\n"
                  "  L := TList.Create;\n"
                  "  L.Add(A); L.Add(nil); L.Insert(0, 7);\n"
                  "  WriteLn(L.Count, ' ', L.IndexOf(A), ' ', L.Items(1) = A, ' ', L.Remove(nil), ' ', L.Count, ' ', L.First);\n"
                  "  L.Exchange(0, 1); WriteLn(L.Last, ' ', L is TObject, ' ', A is TObject);\n"
                  "  try L.Delete(5); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;\n"
                  "  L.Free;\n"
                  "  L.Count;\n"
                  "end."),
              "3 1 True 2 2 7\n7 True True\nEListError: List index out of bounds (5)\nerror: o objeto já foi liberado");
}

// ---- IniFiles

class IniFiles : public DataObjects
{
protected:
    // The script with Arquivo standing for the quoted path of a.ini in a temporary folder.
    QString withPath(const char* source) const
    {
        // A plain text replacement of every occurrence, so a script passed here must not use
        // Arquivo as a name of its own. The quotes are added here, and the script writes the word
        // bare.
        return Q(source).replace(QStringLiteral("Arquivo"), u'\'' + pasta.filePath(QStringLiteral("a.ini")) + u'\'');
    }
    // A new folder for each test, deleted with the fixture, so no ini file is left over for the
    // next one.
    QTemporaryDir pasta;
};

TEST_F(IniFiles, AnIniFileReadAndWritten)
{
    // Section and key names match without regard to case, as 'geral' and 'NOME' show. ReadSections
    // and ReadSection replace the content of L: the second list is "Nome,Idade" with no section
    // names left in it. The script goes to runScript directly because `run` takes a char pointer
    // and withPath gives a QString.
    EXPECT_EQ(runScript(engine, withPath("uses IniFiles, Classes; var I: TIniFile; L: TStringList;\n"
                  "begin\n"
                  "  I := TIniFile.Create(Arquivo); L := TStringList.Create;\n"
                  "  I.WriteString('Geral', 'Nome', 'Ana'); I.WriteInteger('Geral', 'Idade', 30); I.WriteBool('Outra', 'Ativo', True);\n"
                  "  WriteLn(I.ReadString('geral', 'NOME', '?'), ' ', I.ReadInteger('Geral', 'Idade', 0) + 1, ' ', I.ReadBool('Outra', 'Ativo', False),\n"
                  "          ' ', I.ReadString('Geral', 'X', 'padrao'), ' ', I.SectionExists('Outra'), ' ', I.ValueExists('Geral', 'X'));\n"
                  "  I.ReadSections(L); WriteLn(L.CommaText);\n"
                  "  I.ReadSection('Geral', L); WriteLn(L.CommaText);\n"
                  "  I.DeleteKey('Geral', 'Idade'); I.EraseSection('Outra'); I.UpdateFile;\n"
                  "  I.ReadSections(L); WriteLn(L.CommaText, ' ', I.SectionExists('Outra'));\n"
                  "  L.Free; I.Free;\n"
                  "  I.ReadString('Geral', 'Nome', '');\n"
                  "end.")),
              "Ana 31 True padrao True False\nGeral,Outra\nNome,Idade\nGeral False\nerror: o objeto já foi liberado");
    // A new object reads the file again, which shows that the value reached the disk and not just
    // the script's object.
    EXPECT_EQ(TIniFile(pasta.filePath(QStringLiteral("a.ini"))).ReadString(QStringLiteral("Geral"), QStringLiteral("Nome"), {}),
              QStringLiteral("Ana"));
}

TEST_F(IniFiles, AMemIniFileWritesOnlyOnUpdateFile)
{
    const QString arquivo = pasta.filePath(QStringLiteral("a.ini"));
    TIniFile(arquivo).WriteString(QStringLiteral("Velha"), QStringLiteral("K"), QStringLiteral("1"));
    // Split into two routines so that the file can be examined between them. M is a global of the
    // script and keeps the unsaved changes from Muda to Grava; the main block is empty.
    engine.SetSource(withPath("uses IniFiles; var M: TMemIniFile;\n"
                       "procedure Muda; begin M := TMemIniFile.Create(Arquivo); M.WriteString('Nova', 'K', 'v'); M.EraseSection('Velha'); end;\n"
                       "procedure Grava; begin WriteLn(M.ReadString('Nova', 'K', ''), M.SectionExists('Velha')); M.UpdateFile; M.Free; end;\n"
                       "begin end."));
    // The main block is never executed here, so the script is compiled explicitly before its
    // routines are called by name.
    ASSERT_TRUE(engine.Compile().ok);
    QString out;
    engine.SetOutput([&](const QString& t) { out += t; });
    ASSERT_TRUE(engine.ExecuteSubroutine(u"Muda", {}).ok);
    // Muda has erased Velha and written Nova in memory, but the file must still hold the old
    // content.
    EXPECT_TRUE(TIniFile(arquivo).SectionExists(QStringLiteral("Velha")));
    EXPECT_FALSE(TIniFile(arquivo).SectionExists(QStringLiteral("Nova")));
    ASSERT_TRUE(engine.ExecuteSubroutine(u"Grava", {}).ok);
    // Reads go to the memory copy: before UpdateFile the new value is already "v" and the erased
    // section is already gone, hence "vFalse".
    EXPECT_EQ(out, QStringLiteral("vFalse\n"));
    EXPECT_FALSE(TIniFile(arquivo).SectionExists(QStringLiteral("Velha")));
    EXPECT_EQ(TIniFile(arquivo).ReadString(QStringLiteral("Nova"), QStringLiteral("K"), {}), QStringLiteral("v"));
    // Refused when written, as the file would refuse it.
    EXPECT_EQ(runScriptText(engine, withPath("uses IniFiles; begin TMemIniFile.Create(Arquivo).WriteString('S', 'a=b', 'x'); end.")),
              QStringLiteral("error: Invalid section or key name \"S\" / \"a=b\" for ") + arquivo);
}

TEST_F(IniFiles, AFileNameAloneIsBesideTheProgram)
{
    // A name without a folder is resolved against the program's folder, whatever the current
    // directory is.
    EXPECT_EQ(runScriptText(engine, Q("uses IniFiles; var I: TIniFile; begin I := TIniFile.Create('x.ini'); WriteLn(I.FileName); I.Free; end.")),
              PastaDoPrograma() + QStringLiteral("/x.ini"));
    // Character 10 is a line feed, which is refused when the object is created.
    EXPECT_EQ(run("uses IniFiles; begin TIniFile.Create('a' + #10 + 'b.ini'); end."),
              "error: Invalid characters in path");
    // The file name has no default, so the message gives a single number and not a range.
    EXPECT_EQ(run("uses IniFiles; begin TIniFile.Create; end."),
              "error: Wrong number of arguments for 'Create' (0 given, 1 expected)");
}

// ---- Dialogs

class Dialogs : public DataObjects
{
protected:
    // Must be declared before `scope`: members are initialised in order of declaration, and
    // `scope` takes this service.
    std::shared_ptr<TRecordingDialogService> rec = std::make_shared<TRecordingDialogService>();
    TScopedDialogService scope{rec};
};

TEST_F(Dialogs, MessageDlgShowsTheButtonsAskedForAndGivesTheirResult)
{
    // Answers are button positions counted from 1, and -1 stands for a dialog closed without a
    // button. So 2 picks mbNo and gives mrNo, -1 gives mrCancel, and 1 picks mbOK and gives mrOk.
    rec->QueueAnswer(2);
    rec->QueueAnswer(-1);
    rec->QueueAnswer(1);
    // The third call leaves out the last argument, which therefore has a default. The fourth asks
    // for four buttons and is refused before a dialog is shown.
    EXPECT_EQ(run("uses Dialogs;\n"
                  "begin\n"
                  "  WriteLn(MessageDlg('Apagar?', mtConfirmation, [mbYes, mbNo], 0) = mrNo);\n"
                  "  WriteLn(MessageDlg('Gravar?', mtWarning, mbOKCancel, 0) = mrCancel);\n"
                  "  WriteLn(MessageDlg('Pronto', mtInformation, [mbOK]) = mrOk);\n"
                  "  MessageDlg('x', mtError, [mbYes, mbNo, mbOK, mbCancel], 0);\n"
                  "end."),
              "True\nTrue\nTrue\nerror: MessageDlg shows at most 3 buttons");
    const auto m = rec->Messages();
    // Three and not four, as the refused call never reached the service. Fatal, because the lines
    // below index into the list.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].title, Q("Confirmação"));
    EXPECT_EQ(m[0].kind, TMessageKind::Confirmation);
    EXPECT_EQ(m[0].document, QStringLiteral("Apagar?"));
    EXPECT_FALSE(m[0].documentIsHtml);
    EXPECT_EQ(m[0].buttons[0].caption, QStringLiteral("Sim"));
    EXPECT_EQ(m[0].buttons[1].caption, Q("Não"));
    // Only two buttons were asked for, so the third one of the dialog has to be hidden.
    EXPECT_FALSE(m[0].buttons[2].visible);
    EXPECT_EQ(m[1].title, QStringLiteral("Aviso"));
    EXPECT_EQ(m[1].buttons[1].caption, QStringLiteral("Cancelar"));
}

TEST_F(Dialogs, ShowMessageInputQueryAndInputBox)
{
    // Four answers for the two InputQuery and two InputBox calls; ShowMessage takes none from the
    // queue.
    rec->QueueAnswer(1, QStringLiteral("novo"));
    rec->QueueAnswer(2, QStringLiteral("ignorado"));
    rec->QueueAnswer(-1, QStringLiteral("ignorado"));
    rec->QueueAnswer(1, QStringLiteral("digitado"));
    // Only answer 1 accepts the typed text. With 2, InputQuery gives False and V keeps 'velho',
    // although a text was queued; with -1, InputBox falls back to its default 'padrao'.
    EXPECT_EQ(run("uses Dialogs; var V: string;\n"
                  "begin\n"
                  "  ShowMessage('oi');\n"
                  "  V := 'velho'; WriteLn(InputQuery('Nome', 'Qual?', V), ' ', V);\n"
                  "  V := 'velho'; WriteLn(InputQuery('Nome', 'Qual?', V), ' ', V);\n"
                  "  WriteLn(InputBox('Nome', 'Qual?', 'padrao'), ' ', InputBox('Nome', 'Qual?', 'padrao'));\n"
                  "end."),
              "True novo\nFalse velho\npadrao digitado");
    const auto ev = rec->Events();
    // One message from ShowMessage and four input dialogs, in the order of the script.
    ASSERT_EQ(ev.size(), 5u);
    EXPECT_EQ(ev[0].kind, TDialogEvent::SystemMessage);
    EXPECT_EQ(ev[0].text, QStringLiteral("oi"));
    EXPECT_EQ(ev[1].request.title, QStringLiteral("Nome"));
    EXPECT_EQ(ev[1].request.document, QStringLiteral("Qual?"));
    EXPECT_TRUE(ev[1].request.showTextField);
    // The field opens with the value V had when InputQuery was called.
    EXPECT_EQ(ev[1].request.textFieldText, QStringLiteral("velho"));
}

// ---- the function library's ini object and wait window

class FuncoesObjetos : public zeq::script::IScriptLibrary
{
public:
    QString LibraryName() const override { return QStringLiteral("TesteFuncoes"); }
    // The objects are declared in this library's own globals, so a script sees them once
    // TesteFuncoes has been added to its engine.
    void Init(TScriptEngine& e) override { zeq::scripting::DefineFuncoesObjects(e, e.Globals(*this)); }
};

TEST_F(DataObjects, TheIniObjectAndTheWaitWindow)
{
    // A local static is initialised once, so the library is registered a single time even if the
    // test is repeated within the same process.
    static const bool registered = [] {
        RegisterLibrary([] { return std::make_unique<FuncoesObjetos>(); }, true);
        return true;
    }();
    (void)registered;
    auto rec = std::make_shared<TRecordingDialogService>();
    TScopedDialogService scope(rec);
    QTemporaryDir pasta;
    TIniFile ini(pasta.filePath(QStringLiteral("ZEQ.ini")));
    ini.WriteString(QStringLiteral("QOR"), QStringLiteral("Alias"), QStringLiteral("BASE"));
    // A global of the program now points at a local object, so it has to be cleared before the
    // test returns.
    ZEQ = &ini;
    engine.AddLibrary(u"TesteFuncoes");
    // A script may read through ZEQ but not replace it. The failed assignment stands last because
    // it ends the script.
    EXPECT_EQ(run("begin WriteLn(ZEQ.ReadString('QOR', 'Alias', ''), ' ', fmmsg = nil); ZEQ := nil; end."),
              "BASE True\nerror: Cannot assign to a read-only property 'ZEQ'");
    // Shows the wait window, which the next line makes available to scripts through `fmmsg`.
    Mensagem(QStringLiteral("trabalhando"), 1, 2);
    fmmsg = FMsg;
    // Unlike ZEQ, fmmsg can be assigned, but only nil or an object of its own class: a plain
    // TComponent fails the cast. Esconde hides the window without freeing it, since Visivel can
    // still be read afterwards.
    EXPECT_EQ(run("begin WriteLn(fmmsg.Texto, ' ', fmmsg.Visivel); fmmsg.Esconde; WriteLn(fmmsg.Visivel);\n"
                  "fmmsg := nil; WriteLn(fmmsg = nil); fmmsg := TComponent.Create(nil); end."),
              "trabalhando True\nFalse\nTrue\nerror: Conversão de classe inválida");
    FechaMensagem();
    EXPECT_EQ(run("begin WriteLn(fmmsg = nil); end."), "True");
    // `ini` is destroyed when the test returns, and later tests must not find the globals pointing
    // at objects that are gone.
    ZEQ = nullptr;
    fmmsg = nullptr;
}

} // namespace
