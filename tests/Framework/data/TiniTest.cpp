// Per-user settings in TINI.
#include "Framework/data/QORConnection.h"
#include "Framework/functions/FuncoesIni.h"
#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/IniFiles.h"
#include "tests/Framework/data/DataTestSupport.h"
#include "tests/Framework/fixtures/FixtureLoader.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace testsupport;
using Kind = TRecordingConnection::TCallKind;

namespace {

// TINI on the SQLite fixture.
class Tini : public ::testing::Test
{
protected:
    // The settings must be in fab_ before Open, as the factory makes the connection from them.
    // GoogleTest builds a new fixture object for each test, so rows from one are not expected in
    // another.
    void SetUp() override
    {
        ASSERT_TRUE(banco_.IsValid()) << banco_.Error().toStdString();
        fab_.Settings = banco_.Settings();
        con_.SetFabricaConexao(fab_.Fabrica());
        con_.SetProp_CarregarTabelasSistema(false);
        con_.Open();
        ASSERT_TRUE(con_.Connected());
    }
    // Counts with its own SQL and not through LeValorTINI, which returns one value and could not
    // reveal a duplicate row.
    qint64 Linhas(const QString& sessao, const QString& chave)
    {
        return con_.SqlConnection()
            .Query("select count(*) from TINI where SESSAO = :s and CHAVE = :c", {{"s", Variant(sessao), ftString}, {"c", Variant(chave), ftString}})
            .Rows[0][0]
            .AsInt64();
    }

    // Declared before the connection so that it is destroyed after it; the database must outlive
    // what is open on it.
    SqliteFixture banco_;
    TFabricaFixa fab_;
    TQORConnection con_;
};

TEST_F(Tini, SavingTwiceLeavesOneRowWithTheSecondValue)
{
    GravaValorTINI("LG_TCLIENTE_1_7", "LG_ULTIMA_VISAO", "Visao A", &con_);
    GravaValorTINI("LG_TCLIENTE_1_7", "LG_ULTIMA_VISAO", "Visao B", &con_);
    EXPECT_EQ(Linhas("LG_TCLIENTE_1_7", "LG_ULTIMA_VISAO"), 1);
    EXPECT_EQ(LeValorTINI("LG_TCLIENTE_1_7", "LG_ULTIMA_VISAO", "padrao", &con_), "Visao B");
    GravaValorTINI("LG_TCLIENTE_1_7", "OUTRA", "x", &con_);
    EXPECT_EQ(Linhas("LG_TCLIENTE_1_7", "OUTRA"), 1);
    // The save has closed the transaction it worked in.
    EXPECT_FALSE(con_.InTransaction());
}

TEST_F(Tini, TextsComeBackExactly)
{
    // Line breaks, quotes, characters beyond a single-byte code page and a long text. All go to
    // the same key, so each round also overwrites the one before.
    for (const QString& v : {U("ação\r\nlinha2"), U("€ – “aspas” 'simples'"), U("日本語"), QString(5000, u'x')}) {
        GravaValorTINI("S", "K", v, &con_);
        EXPECT_EQ(LeValorTINI("S", "K", "padrao", &con_), v);
    }
}

TEST_F(Tini, MissingOrEmptyValuesGiveTheDefaultAndNoConnectionGivesNothing)
{
    EXPECT_EQ(LeValorTINI("S", "NUNCA", "padrao", &con_), "padrao");
    GravaValorTINI("S", "VAZIO", "", &con_);
    // A stored empty value reads like a missing one: the caller gets the default.
    EXPECT_EQ(LeValorTINI("S", "VAZIO", "padrao", &con_), "padrao");
    // Without a connection a save does nothing and raises nothing, and a read gives an empty text,
    // not the default.
    GravaValorTINI("S", "X", "valor", nullptr);
    EXPECT_EQ(Linhas("S", "X"), 0);
    EXPECT_EQ(LeValorTINI("S", "X", "padrao", nullptr), "");
}

TEST_F(Tini, ValuesOtherProgramsWroteAreRead)
{
    const QString ucs2 = U("ação");
    // The size is in bytes, two for each UTF-16 unit: the 4 units of "ação" give 8 bytes, in the
    // machine's byte order and with no mark in front.
    const QByteArray utf16(reinterpret_cast<const char*>(ucs2.utf16()), ucs2.size() * 2);
    for (const auto& [chave, bytes, texto] : {std::tuple{"UTF16", utf16, ucs2}, std::tuple{"ANSI", AnsiFromString(U("pé")), U("pé")}}) {
        // Inserted directly as a blob, because GravaValorTINI would store the text in its own
        // encoding and the reader's other branches would go untested.
        con_.SqlConnection().Execute("insert into TINI (SESSAO, CHAVE, VALOR) values ('OUTRO', :c, :v)",
                                     {{"c", Variant(chave), ftString}, {"v", Variant(bytes), ftBlob}});
        EXPECT_EQ(LeValorTINI("OUTRO", chave, "padrao", &con_), texto) << chave;
    }
}

TEST_F(Tini, AFailingSaveRaisesAndLeavesNothingBehind)
{
    // With the table renamed, both the save and the read meet a real database error.
    con_.SqlConnection().Execute("ALTER TABLE TINI RENAME TO TINI_FORA");
    EXPECT_THROW(GravaValorTINI("S", "K", "v", &con_), ESqlError);
    // The failed save must not leave its transaction open on a connection that others share.
    EXPECT_FALSE(con_.InTransaction());
    EXPECT_THROW(LeValorTINI("S", "K", "d", &con_), ESqlError);
}

// On the recording driver: SQL Server texts, one transaction, no trust in row counts.
class TiniGravada : public ::testing::Test
{
protected:
    void SetUp() override
    {
        con_.SetDriverName("MSSQL");
        con_.SetFabricaConexao(fab_.Fabrica());
        con_.SetProp_CarregarTabelasSistema(false);
        // Set before Open, so that the answer is ready for a query on sys.tables sent while
        // connecting.
        fab_.Prepara = [](TRecordingConnection& c) {
            c.AnswerWhen("sys.tables", TRecordingConnection::TAnswer::Rows(TSqlResult{{{"n", ftString, 0, 0, 0, false}}, {{Variant("TLOG_SISTEMA")}}}));
        };
        con_.Open();
        // Drops the calls made while connecting; the tests compare the whole trace from its first
        // entry.
        fab_.Ultima->ClearCalls();
    }
    static TSqlResult Contagem(int n) { return TSqlResult{{{"count", ftInteger, 0, 0, 0, false}}, {{Variant(n)}}}; }
    // Turns the recorded calls into one list in which transaction steps appear by name and
    // statements by their text, so a single comparison checks both content and order.
    QStringList Traco() const
    {
        QStringList t;
        for (const auto& c : fab_.Ultima->Calls())
            t << (c.Kind == Kind::StartTransaction ? QString("Start") : c.Kind == Kind::Commit ? QString("Commit")
                  : c.Kind == Kind::Rollback                        ? QString("Rollback")
                                                                    : c.Sql);
        return t;
    }

    TFabricaGravadora fab_;
    TQORConnection con_;
};

// The value is cast to varbinary(max) because it is bound as bytes, not as text.
const QString Update = "UPDATE TINI SET SESSAO = :pSESSAO, CHAVE = :pCHAVE, VALOR = cast(:pVALOR as varbinary(max)) "
                       "WHERE CHAVE = :pCHAVE AND SESSAO = :pSESSAO";
const QString Conta = "SELECT COUNT(*) FROM TINI WHERE CHAVE = :pCHAVE AND SESSAO = :pSESSAO";
const QString Insert = "INSERT INTO TINI (SESSAO, CHAVE, VALOR) VALUES (:pSESSAO, :pCHAVE, cast(:pVALOR as varbinary(max)))";

TEST_F(TiniGravada, AnUnreportedRowCountDoesNotInsertADuplicate)
{
    // A count of -1 says nothing about whether the update found a row. The save must ask with
    // Conta, and the answer 1 keeps it from inserting a second one.
    fab_.Ultima->QueueRowsAffected(-1);
    fab_.Ultima->QueueResult(Contagem(1));
    GravaValorTINI("S", "K", U("ação"), &con_);
    EXPECT_EQ(Traco(), QStringList({"Start", Update, Conta, "Commit"}));
    // Index 0 is the start of the transaction, so the update is at 1.
    const auto& p = fab_.Ultima->Calls()[1].Params;
    // Three and not five: pCHAVE and pSESSAO occur twice in the text but are bound once by name.
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].Name + "=" + p[0].Value.AsString(), "pSESSAO=S");
    EXPECT_EQ(p[1].Name + "=" + p[1].Value.AsString(), "pCHAVE=K");
    EXPECT_EQ(p[2].Name, "pVALOR");
    EXPECT_EQ(p[2].Value.Kind(), VariantKind::Bytes);
    EXPECT_EQ(p[2].Value.AsBytes(), U("ação").toUtf8());

    fab_.Ultima->ClearCalls();
    fab_.Ultima->QueueRowsAffected(0);
    // No row found this time, so the insert follows the count in the same transaction.
    fab_.Ultima->QueueResult(Contagem(0));
    GravaValorTINI("S", "K2", "v", &con_);
    EXPECT_EQ(Traco(), QStringList({"Start", Update, Conta, Insert, "Commit"}));
}

TEST_F(TiniGravada, InsideTheCallersTransactionNothingIsCommittedAndFailuresRollBackOnlyOurOwn)
{
    con_.StartTransaction();
    // Removes the caller's own start from the trace, so any Start seen below would come from the
    // save.
    fab_.Ultima->ClearCalls();
    // Even a reported count of 1 does not spare the Conta query.
    fab_.Ultima->QueueRowsAffected(1);
    fab_.Ultima->QueueResult(Contagem(1));
    GravaValorTINI("S", "K", "v", &con_);
    EXPECT_EQ(Traco(), QStringList({Update, Conta}));
    EXPECT_TRUE(con_.InTransaction());
    // Ends the caller's transaction, so the next save has to open its own and may roll it back.
    con_.Rollback();

    fab_.Ultima->ClearCalls();
    fab_.Ultima->QueueRowsAffected(0);
    fab_.Ultima->QueueResult(Contagem(0));
    // The update and the count use up the two answers queued above, so the error reaches the
    // insert.
    fab_.Ultima->QueueError(ESqlError("Invalid object name 'TINI'"));
    EXPECT_THROW(GravaValorTINI("S", "K", "v", &con_), ESqlError);
    EXPECT_EQ(Traco(), QStringList({"Start", Update, Conta, Insert, "Rollback"}));
}

// Ini files on disk.
TEST(IniCaminho, FolderAndFileJoinWithOneSeparator)
{
    // An absolute file ignores the folder, backslashes become slashes, a leading ".\" disappears,
    // and a folder that already ends in "/" gets no second one.
    const struct
    {
        const char* arquivo;
        const char* pasta;
        const char* caminho;
    } casos[] = {{"a.ini", "", "a.ini"},
                 {"/abs/a.ini", "/pasta", "/abs/a.ini"},
                 {"a.ini", "/pasta", "/pasta/a.ini"},
                 {"a.ini", "/pasta/", "/pasta/a.ini"},
                 {"sub\\a.ini", "/pasta", "/pasta/sub/a.ini"},
                 {".\\erroCria.sql", "/pasta", "/pasta/erroCria.sql"},
                 {"a.ini", "/", "/a.ini"}};
    for (const auto& c : casos)
        EXPECT_EQ(JuntaCaminhoIni(c.arquivo, c.pasta), c.caminho) << c.arquivo << " + " << c.pasta;
    // A control character is refused in either argument: a line feed in the file, a tab in the
    // folder, a null character in the file.
    for (const auto& [arquivo, pasta] : {std::pair{QString("a\nb.ini"), QString("/p")}, std::pair{QString("a.ini"), QString("/p\t")},
                                         std::pair{QString(QChar(0)), QString()}}) {
        try {
            JuntaCaminhoIni(arquivo, pasta);
            ADD_FAILURE() << "accepted " << arquivo.toStdString();
        } catch (const EArgumentException& e) {
            EXPECT_EQ(e.Message(), "Invalid characters in path");
        }
    }
}

TEST(IniArquivo, KeysReadAndWrittenAndSectionKeysInFileOrder)
{
    QTemporaryDir dir;
    INIGravaString("GRDOPCEXPORT", "Formato", "XLSX", "opcoes.ini", dir.path());
    // The trailing slash must lead to the same file, and each save must keep the keys already
    // there.
    INIGravaString("GRDOPCEXPORT", "Abrir", "1", "opcoes.ini", dir.path() + "/");
    INIGravaString("GRDOPCEXPORT", "Ultimo", U("relatório"), "opcoes.ini", dir.path());
    EXPECT_EQ(INILeString("GRDOPCEXPORT", "Formato", "x", "opcoes.ini", dir.path()).AsString(), "XLSX");
    EXPECT_EQ(INILeString("GRDOPCEXPORT", "Nada", "padrao", "opcoes.ini", dir.path()).AsString(), "padrao");
    // An absolute file ignores the folder.
    EXPECT_EQ(INILeString("GRDOPCEXPORT", "Ultimo", "x", dir.path() + "/opcoes.ini", "/nao/existe").AsString(), U("relatório"));
    // File order, not alphabetical order, which would put Abrir first.
    EXPECT_EQ(RetornaStringFormatBoolean("GRDOPCEXPORT", dir.path() + "/opcoes.ini"), QStringList({"Formato", "Abrir", "Ultimo"}));
    EXPECT_TRUE(RetornaStringFormatBoolean("NENHUMA", dir.path() + "/opcoes.ini").isEmpty());
    // A missing folder is not created; the save raises.
    EXPECT_THROW(INIGravaString("S", "K", "v", "a.ini", dir.path() + "/nao/existe"), EIniFileException);
}

} // namespace
