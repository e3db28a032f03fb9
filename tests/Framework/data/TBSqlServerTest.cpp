// A table on SQL Server, through the recording driver: the statements to the letter.
#include "tests/Framework/data/TBSqlServerSupport.h"

#include "platform/dataset/Restore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace testsupport;

namespace {

// Checks the exact SQL text and bound parameters that a TTB sends on a SQL Server connection whose
// driver records calls and plays back prepared rows. SetUp describes one table, TCLIENTE; Conecta
// puts it in the global dictionary, opens the connection and clears the recorded calls, so index 0
// in a test is the first statement after connecting. Tests register answers with AnswerWhen, keyed
// by a fragment of the statement, before the table call that needs them, then read the traffic
// back through Rec(), Consultas() and Executados().
class TBSqlServer : public TSuiteSqlServerGravada
{
protected:
    void SetUp() override
    {
        TSTabela t;
        t.NomeTabela = "TCLIENTE";
        for (const char* n : {"COD_EMPRESA", "CODIGO", "NOME", "DATA"}) {
            TSatrib a;
            a.Campo = n;
            a.Tipo = QString(n) == "NOME" ? "ftString" : QString(n) == "DATA" ? "ftDate" : "ftInteger";
            // The prefix "CO" marks COD_EMPRESA and CODIGO as keys and leaves NOME and DATA out; a
            // new column whose name starts with CO would become a key too and change the expected
            // statements.
            a.Chave = QString(n).startsWith("CO");
            a.Tamanho = a.Tipo == "ftString" ? 60 : 0;
            t.Campos.push_back(a);
        }
        // The table has to be complete by now, as Conecta adds it to XTabelasSistema in its
        // present state.
        Conecta(t);
    }
};

// With the table's default settings the first Open compares each key column with null, so the
// server describes the columns but no row can match.
TEST_F(TBSqlServer, FirstOpenAsksForTheKeysAndSelectsNothing)
{
    Rec().AnswerWhen("from satrib where chave_de_pesquisa = :chave",
                     TRecordingConnection::TAnswer::Rows(Linhas({"ARQUIVO", "NOME"}, {{"TCLIENTE", "COD_EMPRESA"}, {"TCLIENTE", "CODIGO"}})));
    // Linhas gets no type function here, so the driver reports all four columns as ftString. The
    // ftTimeStamp expected for DATA below therefore follows from the dictionary's ftDate, not from
    // the result.
    Rec().AnswerWhen("Select * from TCLIENTE",
                     TRecordingConnection::TAnswer::Rows(Linhas({"COD_EMPRESA", "CODIGO", "NOME", "DATA"}, {})));
    TTB t;
    t.SetName("TBCli");
    t.SetConnection(&con);
    t.SetTableName("TCLIENTE");
    t.SetIndexFieldNames("nome");
    t.Open();
    // Fatal because at(1) is read below; a minimum rather than an exact count leaves room for
    // further statements.
    ASSERT_GE(Rec().Statements().size(), 2);
    EXPECT_EQ(Rec().Statements().at(0),
              " select DISTINCT ARQUIVO, SEQUENCIA, NOME, TIPO, TAMANHO, CHAVE_DE_PESQUISA,MASCARA,DISCRIMINACAO,"
              "VALOR_PADRAO, SOMENTE_LEITURA,  VISIVEL, PREENCHIMENTO_OBRIGATORIO,INCREMENTO, LOOKUP_ARQUIVO, "
              "LOOKUP_CP_PESQUISA,LOOKUP_INDICE, LOOKUP_CP_CHAVE, LOOKUP_CP_RETORNO,  LOG,CALCULO  from satrib where "
              "chave_de_pesquisa = :chave and arquivo = :arquivo order by sequencia");
    // Index 1 is :arquivo, the second parameter in the text; index 0 is :chave.
    EXPECT_EQ(Consultas().at(0).Params.at(1).Value.AsString(), "TCLIENTE");
    EXPECT_EQ(Rec().Statements().at(1),
              "Select * from TCLIENTE where COD_EMPRESA is null  and CODIGO is null  order by NOME");
    // SQL Server dates are time stamps.
    EXPECT_EQ(t.FieldByName("DATA")->DataType(), ftTimeStamp);
    EXPECT_EQ(t.FieldByName("NOME")->DataType(), ftWideString);
}

TEST_F(TBSqlServer, MasterValuesAreBoundAsParameters)
{
    TMemTable mestre;
    mestre.FieldDefs().Add("COD_EMPRESA", ftInteger);
    mestre.FieldDefs().Add("CODIGO", ftInteger);
    mestre.CreateDataSet();
    mestre.AppendRecord({Variant(1), Variant(42)});
    TDS fonte;
    // The objects are destroyed in reverse order, t, then fonte, then mestre, so no link points at
    // a dead object.
    fonte.SetDataSet(&mestre);
    Rec().AnswerWhen("Select * from TCLIENTE",
                     TRecordingConnection::TAnswer::Rows(Linhas({"COD_EMPRESA", "CODIGO", "NOME", "DATA"}, {})));
    TTB t;
    t.SetName("TBDet");
    t.SetConnection(&con);
    t.SetTableName("TCLIENTE");
    // Without this the first Open would ask for null keys, as in the test above, and not for the
    // master's values.
    t.prop_TabelaVaziaPrimeiraExecucao = false;
    t.prop_AgruparEmpresa = true;
    // Slot 2 receives company 3, which shows up in the statement as the literal (cod_empresa = 3).
    t.SetProp_EmpresaAgrupar(2, 3);
    t.SetMasterFields("COD_EMPRESA;CODIGO");
    t.SetIndexFieldNames("COD_EMPRESA;CODIGO");
    t.SetMasterSource(&fonte);
    t.Open();
    ASSERT_EQ(Consultas().size(), 1u);
    // A copy is needed: Consultas() returns a new vector by value, and a reference obtained
    // through at(0) would dangle after this line.
    const auto chamada = Consultas().at(0);
    EXPECT_EQ(chamada.Sql, "Select * from TCLIENTE where ((COD_EMPRESA = :COD_EMPRESA) or (cod_empresa = 1)  or "
                           "(cod_empresa = 3) )  and CODIGO = :CODIGO order by COD_EMPRESA,CODIGO");
    ASSERT_EQ(chamada.Params.size(), 2u);
    // Params[1] is :CODIGO, taken from the master record (1, 42); the grouped companies are
    // literals and add no parameters.
    EXPECT_EQ(chamada.Params[1].Value.AsInteger(), 42);
    // The test never sets slot 1; building the statement puts company 1 there, which is the
    // (cod_empresa = 1) in the text.
    EXPECT_EQ(t.prop_EmpresaAgrupar(1), 1);
}

// AtualizaTabela compares the live columns (CODIGO, VELHA) with the dictionary rows (CODIGO,
// NOVA): the shared column stays, VELHA is dropped and NOVA is added. The name goes in as tesq and
// comes out in upper case.
TEST_F(TBSqlServer, SchemaStatements)
{
    TTB t;
    t.SetName("TBEsq");
    t.SetConnection(&con);
    Rec().AnswerWhen("select c.name as NomeCampo", TRecordingConnection::TAnswer::Rows(Linhas({"NomeCampo"}, {{"CODIGO"}, {"VELHA"}})));
    Rec().AnswerWhen("from Satrib where Upper(arquivo)",
                     TRecordingConnection::TAnswer::Rows(Linhas({"Nome", "Tipo", "chave_de_pesquisa", "Tamanho", "valor_padrao", "calculo"},
                                                                {{"CODIGO", "ftInteger", "1", "0", "", ""},
                                                                 {"NOVA", "ftString", "0", "30", "", ""}})));
    Rec().AnswerWhen("FROM SYS.DEFAULT_CONSTRAINTS",
                     TRecordingConnection::TAnswer::Rows(Linhas({"DEFAULT_CONSTRAINT_NAME"}, {{"DF_VELHA"}})));
    Rec().AnswerWhen("FROM SYS.INDEXES IND", TRecordingConnection::TAnswer::Rows(Linhas({"INDICE"}, {{"IX_VELHA"}})));
    EXPECT_TRUE(t.AtualizaTabela(&con, "tesq"));
    // The order matters: SQL Server refuses to drop a column while a default constraint or an
    // index still depends on it.
    EXPECT_EQ(Executados(), QStringList({"ALTER TABLE TESQ DROP CONSTRAINT DF_VELHA;", "DROP INDEX IX_VELHA ON TESQ;",
                                         "alter table TESQ drop column VELHA", "alter table TESQ add NOVA varchar (30)"}));
    // Without this flag the loop would pass silently if the constraint query were never sent.
    bool viuConstraint = false;
    for (const auto& c : Rec().Calls())
        if (c.Sql.contains("SYS.DEFAULT_CONSTRAINTS")) {
            viuConstraint = true;
            EXPECT_EQ(c.Params.at(0).Value.AsString(), "TESQ");
            EXPECT_EQ(c.Params.at(1).Value.AsString(), "VELHA");
        }
    EXPECT_TRUE(viuConstraint);
    // This call gives the table.index form, not the DROP INDEX ... ON form that AtualizaTabela
    // sent above.
    EXPECT_EQ(t.DropIndexInstrucao("TESQ", "IX_A"), "drop index TESQ.IX_A");

    // Clears the calls of the update, so that Executados() and at(0) below see only the primary
    // key work.
    Rec().ClearCalls();
    Rec().AnswerWhen("select DISTINCT nome,sequencia from satrib", TRecordingConnection::TAnswer::Rows(Linhas({"nome"}, {{"CODIGO"}})));
    QString msg;
    EXPECT_TRUE(t.CriaIndicePrimario(&con, "tesq", msg));
    EXPECT_EQ(Executados(), QStringList({"alter table TESQ  add constraint PK_TESQ primary key(CODIGO)"}));
    EXPECT_EQ(Rec().Statements().at(0), "select count(*) from sysindexes where (id = object_id('TESQ')) and (NAME = 'PK_TESQ')");
}

// A schema operation run on another connection leaves nothing behind: the direct calls
// after it ask the table's own connection, of its own kind.
TEST_F(TBSqlServer, DirectSchemaCallsAfterAnOperationElsewhereUseTheTablesConnection)
{
    TTB t;
    t.SetName("TBEsq");
    t.SetConnection(&con);
    // Registered on the table's own connection although the drop runs on outra: the name IX_A can
    // only come from this answer.
    Rec().AnswerWhen("from SINDSEC", TRecordingConnection::TAnswer::Rows(Linhas({"NOME"}, {{"IX_A"}})));
    Rec().AnswerWhen("FROM SYS.DEFAULT_CONSTRAINTS",
                     TRecordingConnection::TAnswer::Rows(Linhas({"DEFAULT_CONSTRAINT_NAME"}, {{"DF_VELHA"}})));
    Rec().AnswerWhen("from sysindexes", TRecordingConnection::TAnswer::Rows(Linhas({"TOTAL"}, {{1}}, [](const QString&) { return ftInteger; })));

    TFabricaGravadora fabFb;
    fabFb.Engine = TSqlEngine::Firebird;
    TQORConnection outra;
    outra.SetDriverName("FB");
    outra.SetFabricaConexao(fabFb.Fabrica());
    outra.SetProp_CarregarTabelasSistema(false);
    outra.Open();
    ASSERT_TRUE(outra.Connected());
    TRecordingConnection& recFb = *fabFb.Ultima;
    recFb.AnswerWhen("RDB$INDEX_SEGMENTS", TRecordingConnection::TAnswer::Rows(Linhas({"TOTAL"}, {{1}}, [](const QString&) { return ftInteger; })));

    t.ApagaInidices(&outra, "tesq", false);
    EXPECT_TRUE(recFb.Statements().contains("drop index IX_A")); // the operation ran where it was told

    // Both recorders are emptied, so whatever is counted below comes from the three direct calls
    // alone.
    recFb.ClearCalls();
    Rec().ClearCalls();
    // The SQL Server form, where the Firebird connection was sent "drop index IX_A". It needs no
    // query, which is why three calls leave only two questions.
    EXPECT_EQ(t.DropIndexInstrucao("TESQ", "IX_A"), "drop index TESQ.IX_A");
    EXPECT_TRUE(t.verificaIndice("TESQ", "IX_A"));
    EXPECT_EQ(t.SQLApagaConstraint("TESQ", "VELHA"), "ALTER TABLE TESQ DROP CONSTRAINT DF_VELHA;");
    EXPECT_TRUE(recFb.Calls().empty());
    QStringList perguntas = TextosConsultas();
    ASSERT_EQ(perguntas.size(), 2);
    EXPECT_TRUE(perguntas[0].contains("sysindexes")) << perguntas[0].toStdString();
    EXPECT_TRUE(perguntas[1].contains("SYS.DEFAULT_CONSTRAINTS")) << perguntas[1].toStdString();
}

// The last create statement is a help file in the user's settings folder; a link planted
// under its name is replaced, its target left alone.
TEST_F(TBSqlServer, TheCreateStatementReplacesALinkPlantedAtItsFile)
{
    // Checked before the folder is changed below; only the path is compared and nothing is written
    // there.
    EXPECT_EQ(TTB::ArquivoErroCria(),
              QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath("zeq/erroCria.sql"));
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    TTB::SetPastaErroCria(pasta.path());
    // The folder is a static setting that would outlast this test. volta holds the call that
    // clears it and is declared after pasta, so it leaves scope first.
    TRestore volta([] { TTB::SetPastaErroCria(QString()); });
    const QString alheio = pasta.filePath("alheio.txt");
    const QString erro = pasta.filePath("erroCria.sql");
    {
        // The inner block ends f, which flushes and closes the file before the link to it is made.
        QFile f(alheio);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("alheio");
    }
    // On Unix this is a symbolic link, so a plain write to erroCria.sql would end up in
    // alheio.txt.
    ASSERT_TRUE(QFile::link(alheio, erro));
    Rec().AnswerWhen("select distinct ARQUIVO, SEQUENCIA",
                     TRecordingConnection::TAnswer::Rows(Linhas({"NOME", "TIPO", "TAMANHO", "CHAVE_DE_PESQUISA", "SEQUENCIA"},
                                                                {{"CODIGO", "ftInteger", "0", "1", "1"}})));
    TTB t;
    t.SetName("TBNova");
    t.SetConnection(&con);
    EXPECT_TRUE(t.CriaTabela(&con, "tnova", false));
    EXPECT_TRUE(Executados().contains("Create Table TNOVA (\r\nCODIGO int  not null \r\n )\r\n"));
    QFile a(alheio);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("alheio"));
    EXPECT_FALSE(QFileInfo(erro).isSymLink());
    QFile e(erro);
    ASSERT_TRUE(e.open(QIODevice::ReadOnly));
    EXPECT_EQ(e.readAll(), QByteArray("Create Table TNOVA (\r\nCODIGO int  not null \r\n )\r\n"));
    // The exact list shows that no helper file stays behind; QDir::System makes broken links show
    // up as well.
    EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files | QDir::System), QStringList({"alheio.txt", "erroCria.sql"}));
}

} // namespace
