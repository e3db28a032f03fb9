// The units DBCommon, Grids, DBClient, Provider and ShellAPI as screen scripts use them.
#include "Framework/data/TB.h"
#include "Framework/scripting/ScriptLibraries.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Provider.h"
#include "platform/script/Engine.h"
#include "platform/script/Handle.h"

#include "../../platform/script/ScriptRunner.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

using namespace zeq::script;
using zeq::script::testing::runScript;

namespace {

// Checks the script units for table names, grids, client datasets, providers and launching
// programs by running scripts and comparing their output or error text. The main fixture registers
// a three-record client dataset as CDS, and the tests read some results back from it in C++. The
// launching tests add a temporary folder and route the desktop's URL handling into a small
// recorder, so opened documents and addresses end up in a list. Those handlers are global to the
// process and must be removed before the recorder is destroyed.
class TAbertos : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Invoked by its name as a string, so it must stay a slot that takes one QUrl.
    void Abre(const QUrl& url) { urls << url; }
};

class PlatformUnits : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { zeq::scripting::RegisterScriptLibraries(); }

    void SetUp() override
    {
        cds.SetName(QStringLiteral("Clientes"));
        cds.FieldDefs().Add(QStringLiteral("CODIGO"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("NOME"), ftString, 30);
        cds.CreateDataSet();
        // Deliberately not in name order: sorting by NOME has to bring ANA, the second record, to
        // the front.
        for (auto [codigo, nome] : {std::pair{1, "BRUNO"}, {2, "ANA"}, {3, "CARLA"}})
            cds.AppendRecord({Variant(codigo), Variant(QString::fromLatin1(nome))});
        // Scripts start with no pending updates, which the first line of the change log test
        // relies on.
        cds.MergeChangeLog();
        cds.First();
        // Registered as a TDataSet, so the DBClient scripts reach the client dataset's members
        // through a TClientDataSet(CDS) cast.
        engine.AddObject(QStringLiteral("CDS"), makeHandle(static_cast<TDataSet*>(&cds)));
    }

    std::string run(const char* source) { return runScript(engine, QString::fromUtf8(source)); }

    TClientDataSet cds;
    TScriptEngine engine;
};

// The word FROM inside a subselect, a quoted string or a comment must not be taken for the main
// one. A statement with no table gives an empty string.
TEST_F(PlatformUnits, DBCommonFindsTheTableOfASelect)
{
    EXPECT_EQ(run(R"(uses DBCommon;
begin
  WriteLn(GetTableNameFromSQL('select * from CLIENTES where CODIGO = 1'));
  WriteLn(GetTableNameFromSQL('SELECT (SELECT MAX(X) FROM B) AS M, ''from Z'' FROM /* c */ PEDIDOS P'));
  WriteLn('[', GetTableNameFromSQL('select 1'), ']');
end.)"),
              "CLIENTES\nPEDIDOS\n[]");
}

// The grid classes can be named in a declaration, but creating one raises; the set constants print
// as their ordinal numbers.
TEST_F(PlatformUnits, GridsDeclaresItsSetsAndRefusesTheGridsThatAreNotHere)
{
    EXPECT_EQ(run(R"(uses Grids;
var G: TStringGrid;
begin
  WriteLn(goRowSelect, ' ', goEditing, ' ', goAlwaysShowEditor, ' ', gdSelected, ' ', gdFixed, ' ', gsColMoving);
  G := TStringGrid.Create(nil);
end.)"),
              "12 10 13 0 2 5\nerror: TStringGrid is not available");
    EXPECT_EQ(run("uses Grids; begin TDrawGrid.Create(nil); end."), "error: TDrawGrid is not available");
}

// Each step builds on the state left by the one before, so the order of the script's lines
// matters.
TEST_F(PlatformUnits, DBClientReachesTheChangeLogIndexesAndFilter)
{
    // Editing BRUNO to BRUNA gives one change, and the status filter then shows only that record;
    // RevertRecord brings BRUNO back. Sorted by name, ANA comes first, is changed to ANITA and
    // undone. The second change to ANITA is merged, so it stays while UpdatesPending turns False.
    // The last line puts 7 in a set, which is 1 << 7 = 128, outside the allowed statuses.
    EXPECT_EQ(run(R"(uses DBClient;
var C: TClientDataSet;
begin
  C := TClientDataSet(CDS);
  WriteLn(C.UpdatesPending, ' ', C.LogChanges, ' ', C.UpdateStatus = usUnmodified);
  C.Edit; C.FieldByName('NOME').AsString := 'BRUNA'; C.Post;
  WriteLn(C.UpdatesPending, ' ', C.UpdateStatus = usModified, ' ', C.ChangeCount);
  C.StatusFilter := [usModified];
  WriteLn(C.RecordCount, ' ', C.FieldByName('NOME').AsString, ' ', usModified in C.StatusFilter);
  C.StatusFilter := [];
  C.First; C.RevertRecord;
  WriteLn(C.UpdatesPending, ' ', C.FieldByName('NOME').AsString);
  C.IndexFieldNames := 'NOME';
  C.First; WriteLn(C.FieldByName('NOME').AsString, ' ', C.IndexFieldNames);
  C.Edit; C.FieldByName('NOME').AsString := 'ANITA'; C.Post;
  WriteLn(C.UndoLastChange(True), ' ', C.FieldByName('NOME').AsString);
  C.Edit; C.FieldByName('NOME').AsString := 'ANITA'; C.Post;
  C.MergeChangeLog;
  WriteLn(C.UpdatesPending, ' ', C.FieldByName('NOME').AsString);
  C.LogChanges := False;
  C.CommandText := 'select * from CLIENTES'; C.PacketRecords := 10; C.FetchOnDemand := False;
  WriteLn(C.CommandText, ' ', C.PacketRecords, ' ', C.FetchOnDemand, ' ', C.LogChanges);
  WriteLn(raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh, ' ', ukModify, ukInsert, ukDelete);
  C.StatusFilter := [7];
end.)"),
              "False True True\n"
              "True True 1\n"
              "1 BRUNA True\n"
              "False BRUNO\n"
              "ANA NOME\n"
              "True ANA\n"
              "False ANITA\n"
              "select * from CLIENTES 10 False False\n"
              "012345 012\n"
              "error: 128 is not a valid TUpdateStatusSet value");
}

// Raises the event from C++ to check that the exception's message and the update kind reach the
// script and that its chosen action comes back.
TEST_F(PlatformUnits, DBClientReconcileErrorReachesTheScriptRoutine)
{
    engine.SetSource(QStringLiteral(R"(uses DBClient;
procedure Reconcilia(DataSet: TObject; E: Exception; UpdateKind: Integer; var Action: Integer);
begin
  WriteLn(E.Message, ' ', UpdateKind = ukModify);
  Action := raCancel;
end;
begin
  TClientDataSet(CDS).OnReconcileError := 'Reconcilia';
end.)"));
    QString out;
    engine.SetOutput([&](const QString& t) { out += t; });
    ASSERT_TRUE(engine.Execute().ok);
    // The script's assignment by name must have filled the event before it is called below.
    ASSERT_TRUE(cds.OnReconcileError);
    TResolveError erro;
    erro.Message = QStringLiteral("Registro alterado por outro usuário");
    EReconcileError e(erro);
    // Starts at a value different from raCancel, so the result can only come from the routine.
    TReconcileAction acao = raSkip;
    cds.OnReconcileError(&cds, e, ukModify, acao);
    EXPECT_EQ(acao, raCancel);
    EXPECT_EQ(out.trimmed(), QStringLiteral("Registro alterado por outro usuário True"));
}

// The script sees the table as a TClientDataSet through a cast, yet the refusal names TTB: the
// object's real class decides, and its provider name can be read but not replaced.
TEST_F(PlatformUnits, TheFrameworksTableKeepsItsOwnProvider)
{
    TTB tb;
    engine.AddObject(QStringLiteral("TB1"), makeHandle(&tb));
    EXPECT_EQ(run(R"(uses DBClient;
begin
  WriteLn(TClientDataSet(TB1).ProviderName);
  TClientDataSet(TB1).ProviderName := 'Outro';
end.)"),
              "InternalProvider\nerror: TTB.ProviderName is read-only");
}

// Besides the normal round trip, this checks that refused assignments raise and leave the earlier
// values in place.
TEST_F(PlatformUnits, ProviderTakesItsDataSetUpdateModeAndOptions)
{
    // The mode prints as 2 for upWhereKeyOnly. A set holding one supported and one unsupported
    // option is refused as a whole, and mode 3 is out of range; the final "2 True" shows that
    // neither attempt changed the provider.
    EXPECT_EQ(run(R"(uses Provider;
var P: TDataSetProvider;
begin
  P := TDataSetProvider.Create(nil);
  try
    WriteLn(P.UpdateMode = upWhereAll, ' ', P.DataSet = nil, ' ', poAllowCommandText in P.Options);
    P.DataSet := CDS;
    P.UpdateMode := upWhereKeyOnly;
    P.Options := [poAllowCommandText];
    WriteLn(P.UpdateMode, ' ', P.DataSet = CDS, ' ', poAllowCommandText in P.Options);
    CDS.FieldByName('CODIGO').ProviderFlags := [pfInWhere, pfInKey];
    WriteLn(pfInKey in CDS.FieldByName('CODIGO').ProviderFlags, ' ', pfInUpdate in CDS.FieldByName('CODIGO').ProviderFlags);
    try P.Options := [poAllowCommandText, poReadOnly]; except on E: Exception do WriteLn(E.Message); end;
    try P.UpdateMode := 3; except on E: Exception do WriteLn(E.Message); end;
    WriteLn(P.UpdateMode, ' ', poAllowCommandText in P.Options);
  finally
    P.Free;
  end;
end.)"),
              "True True False\n"
              "2 True True\n"
              "True False\n"
              "TDataSetProvider.Options: poReadOnly is not available\n"
              "3 is not a valid TUpdateMode value\n"
              "2 True");
    // The script's flags reach the C++ field exactly, with nothing left over from its earlier
    // flags.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("CODIGO"))->ProviderFlags(), TProviderFlags(pfInWhere | pfInKey));
}

class ShellExecute : public PlatformUnits
{
protected:
    void SetUp() override
    {
        PlatformUnits::SetUp();
        // From here on, these schemes go to the recorder instead of starting a browser, viewer or
        // mail program.
        for (const char* scheme : {"https", "file", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &abertos, "Abre");
    }
    // The handlers point at a member of this fixture, so they are removed before it is destroyed.
    void TearDown() override
    {
        for (const char* scheme : {"https", "file", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    // The script with Pasta as the temporary folder's name.
    std::string runIn(const char* source)
    {
        QString text = QString::fromUtf8(source);
        // Plain text replacement with a quoted literal: Pasta + '/x' becomes the folder's path in
        // quotes + '/x'. It strikes wherever those letters occur, even inside another word or
        // string.
        text.replace(QStringLiteral("Pasta"), QStringLiteral("'%1'").arg(pasta.path()));
        return runScript(engine, text);
    }

    TAbertos abertos;
    // Deletes the folder and its contents when the fixture is destroyed.
    QTemporaryDir pasta;
};

TEST_F(ShellExecute, OpensAddressesAndDocumentsWithTheDesktop)
{
    // The file has to exist, since a missing document is answered with SE_ERR_FNF; the space in
    // its name checks that the path is not split.
    QFile nota(pasta.filePath(QStringLiteral("nota fiscal.txt")));
    ASSERT_TRUE(nota.open(QIODevice::WriteOnly));
    nota.close();
    // As in Windows, a result above 32 means success. An empty operation acts like 'open', whose
    // case does not matter, and a bare file name is looked up in the folder argument. A missing
    // file and an empty name return an error code, while an unsupported operation raises.
    EXPECT_EQ(runIn(R"(uses Windows, ShellAPI;
begin
  WriteLn(ShellExecute(0, 'open', 'https://exemplo.com.br/a?b=1', '', '', SW_SHOWNORMAL) > 32);
  WriteLn(ShellExecute(0, '', Pasta + '/nota fiscal.txt', '', '', SW_SHOW) > 32);
  WriteLn(ShellExecute(0, 'Open', 'nota fiscal.txt', '', Pasta, SW_SHOW) > 32);
  WriteLn(ShellExecute(0, 'open', 'mailto:ana@exemplo.com.br', '', '', SW_SHOW) > 32);
  WriteLn(ShellExecute(0, 'open', Pasta + '/nao existe.pdf', '', '', SW_SHOW) = SE_ERR_FNF);
  WriteLn(ShellExecute(0, 'open', '', '', '', SW_SHOW) = SE_ERR_FNF);
  ShellExecute(0, 'print', Pasta + '/nota fiscal.txt', '', '', SW_SHOW);
end.)"),
              "True\nTrue\nTrue\nTrue\nTrue\nTrue\n"
              "error: ShellExecute: the operation 'print' is not available");
    // Expected twice: the full path and the bare name with its folder lead to the same address.
    // The failed calls add nothing to the list.
    const QUrl doc = QUrl::fromLocalFile(pasta.filePath(QStringLiteral("nota fiscal.txt")));
    EXPECT_EQ(abertos.urls, (QList<QUrl>{QUrl(QStringLiteral("https://exemplo.com.br/a?b=1")), doc, doc,
                                         QUrl(QStringLiteral("mailto:ana@exemplo.com.br"))}));
}

// The parameter string is split by its quotes into three arguments for touch, which creates a file
// for each, so the folder's contents show exactly what arrived.
TEST_F(ShellExecute, StartsAProgramWithItsParametersAsArgumentsNeverThroughAShell)
{
    // Each quoted parameter is one file name, shell characters and all.
    EXPECT_EQ(runIn(R"(uses Windows, ShellAPI;
begin
  WriteLn(ShellExecute(0, 'open', 'touch', '"a b.txt" "c;$(touch d).txt" e*', Pasta, SW_HIDE) > 32);
end.)"),
              "True");
    const QDir dir(pasta.path());
    // The program runs on its own after the call returns, hence the wait. touch handles its
    // arguments in order, so once the last file is there the other two are as well; its literal
    // asterisk shows that no pattern was expanded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dir.exists(QStringLiteral("e*")); }, 10000));
    EXPECT_TRUE(dir.exists(QStringLiteral("a b.txt")));
    EXPECT_TRUE(dir.exists(QStringLiteral("c;$(touch d).txt")));
    // A file named d would mean the text in $(...) had been run as a command.
    EXPECT_FALSE(dir.exists(QStringLiteral("d")));
    // A program is started directly and does not pass through the URL handlers.
    EXPECT_TRUE(abertos.urls.isEmpty());
}

} // namespace

#include "PlatformUnitsGuiTest.moc"
