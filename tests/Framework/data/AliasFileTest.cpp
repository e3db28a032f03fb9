// The alias file: reading, writing and the scrambled credentials.
#include "Framework/data/AliasFile.h"
#include "Framework/data/QORConnection.h"
#include "Framework/functions/FuncoesCripto.h"
#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/IniFiles.h"
#include "tests/Framework/data/DataTestSupport.h"
#include "tests/support/QtPrinters.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

TEST(TipoBancoTexto, ExactNamesOnlyAnythingElseIsFirebird)
{
    struct C
    {
        const char* texto;
        TTipoBanco tipo;
    };
    // The match is exact: other case or a leading blank is not corrected but falls to tbInterbase,
    // as an unknown name does.
    for (const C c : {C{"tbInterbase", tbInterbase}, C{"tbMySQL", tbMySQL}, C{"tbOracle", tbOracle},
                      C{"tbSQLServer", tbSQLServer}, C{"tbODBC", tbODBC}, C{"TBSQLSERVER", tbInterbase},
                      C{"tbsqlserver", tbInterbase}, C{" tbODBC", tbInterbase}, C{"", tbInterbase}}) {
        EXPECT_EQ(StrToTipoBanco(c.texto), c.tipo) << c.texto;
    }
    // What is written for a kind must read back as that kind, for all five.
    for (TTipoBanco t : {tbInterbase, tbMySQL, tbOracle, tbSQLServer, tbODBC})
        EXPECT_EQ(StrToTipoBanco(TipoBancoToStr(t)), t);
}

TEST(TipoAutenticacao, StoredCodesPerKindAndBack)
{
    struct C
    {
        TTipoBanco banco;
        TTipoAutenticacaoSQLServer tipo;
        int codigo;
    };
    // The code depends on the database kind. SQL Server stores 0 for its own login and 1
    // otherwise, ODBC gives 0 and the remaining kinds give -1.
    for (const C c : {C{tbSQLServer, taSQLServerAuthentication, 0}, C{tbSQLServer, taNone, 1},
                      C{tbSQLServer, taWindowsAuthentication, 1}, C{tbODBC, taNone, 0}, C{tbODBC, taWindowsAuthentication, 0},
                      C{tbInterbase, taSQLServerAuthentication, -1}, C{tbMySQL, taNone, -1}, C{tbOracle, taWindowsAuthentication, -1}}) {
        EXPECT_EQ(TipoAutenticacaoToInt(c.banco, c.tipo), c.codigo);
        EXPECT_EQ(TipoAutenticacaoToStr(c.banco, c.tipo), QString::number(c.codigo));
    }
    // Reading does not look at the database kind, so it is no exact inverse: taNone on SQL Server
    // is stored as 1 and reads back as taWindowsAuthentication. Codes other than 0 and 1 give
    // taNone.
    EXPECT_EQ(IntToTipoAutenticacao(-1), taNone);
    EXPECT_EQ(IntToTipoAutenticacao(0), taSQLServerAuthentication);
    EXPECT_EQ(IntToTipoAutenticacao(1), taWindowsAuthentication);
    EXPECT_EQ(IntToTipoAutenticacao(2), taNone);
    EXPECT_EQ(StrToTipoAutenticacao("2"), taNone);
    EXPECT_EQ(StrToTipoAutenticacao("1"), taWindowsAuthentication);
    EXPECT_EQ(StrToTipoAutenticacao(""), taNone);
}

TEST(MontaSenha, InterleavesWithBlanksAndGivesTheSecondTextBack)
{
    // One character is taken from each text in turn, and the shorter text is filled with blanks:
    // a1, b2, blank 3, blank 4.
    EXPECT_EQ(MontaSenha("ab", "1234"), "a1b2 3 4");
    // Keeps every second character, so the first text is not needed to get the second one back.
    EXPECT_EQ(DesmontaSenha("a1b2 3 4"), "1234");
    EXPECT_EQ(MontaSenha("abcd", "1"), "a1b c d ");
    // Here the blanks fill the second text, giving "a1b c d ". They are dropped on the way back,
    // which leaves "1".
    EXPECT_EQ(DesmontaSenha(MontaSenha("abcd", "1")), "1");
    EXPECT_EQ(DesmontaSenha(MontaSenha("ab", "")), "");
}

// A program folder two levels down and a program-files folder beside it.
class BuscaArquivoAlias : public ::testing::Test
{
protected:
    QString Raiz() const { return dir_.path(); }
    QString Programa() const { return Raiz() + "/app/bin"; }
    QString ProgramFiles() const { return Raiz() + "/opt"; }
    // The order matters in this brace list: the program folder first, then the program-files
    // folder.
    TLocalAlias Local() const { return {Programa(), ProgramFiles()}; }

    QTemporaryDir dir_;
};

TEST_F(BuscaArquivoAlias, ProgramFolderThenParentThenProgramFilesThenItsQORFolder)
{
    // In search order. The spelling counts too, ZEQ.ini beside the program but ZEQ.Ini under
    // program files, because file names may be case-sensitive.
    const QStringList lugares = {Programa() + "/ZEQ.ini", Raiz() + "/app/ZEQ.ini", ProgramFiles() + "/ZEQ Software/ZEQ.Ini",
                                 ProgramFiles() + "/ZEQ Software/QOR/ZEQ.Ini"};
    // All four files exist at first. Each round finds the best one and deletes it, which uncovers
    // the next place, so the loop proves the order and not just that each place is searched.
    for (const QString& l : lugares)
        GravaArquivo(l, "[X]\r\n");
    for (const QString& esperado : lugares) {
        EXPECT_EQ(LocalizaArquivoAlias(Local()), esperado);
        QFile::remove(esperado);
    }
    // A try block, because the message is checked as well: it ends with the last place searched,
    // with no blank before the path.
    try {
        LocalizaArquivoAlias(Local());
        FAIL() << "no alias file, yet found";
    } catch (const EArquivoAliasNaoEncontrado& e) {
        EXPECT_EQ(e.Message(), "Nao encontrou o arquivo" + lugares.last());
    }
}

TEST_F(BuscaArquivoAlias, ProgramFilesFolderComesFromTheSettingElseOpt)
{
    GravaArquivo(ProgramFiles() + "/ZEQ Software/ZEQ.Ini", "");
    // The environment variable is used when TLocalAlias brings no program-files folder, as in the
    // next call.
    qputenv("ZEQ_PROGRAM_FILES", ProgramFiles().toUtf8());
    EXPECT_EQ(LocalizaArquivoAlias({Programa(), QString()}), ProgramFiles() + "/ZEQ Software/ZEQ.Ini");
    // Removed before the fallback is checked, and so that later tests in this process do not
    // inherit it.
    qunsetenv("ZEQ_PROGRAM_FILES");
    EXPECT_EQ(PastaProgramFiles(), "/opt");
}

TEST_F(BuscaArquivoAlias, DoubledSeparatorsCollapseButANetworkPairStays)
{
    GravaArquivo(Programa() + "/ZEQ.ini", "");
    // Doubled separators inside the path and one at its end. The result must have single ones,
    // since it is compared as text.
    const QString duplo = Raiz() + "//app//bin/";
    EXPECT_EQ(LocalizaArquivoAlias({duplo, ProgramFiles()}), Programa() + "/ZEQ.ini");
    // Linux reads a leading "//" as "/", so the share form can be exercised locally.
    EXPECT_EQ(LocalizaArquivoAlias({"/" + Programa(), ProgramFiles()}), "/" + Programa() + "/ZEQ.ini");
}

// A connection whose alias file is an empty ZEQ.ini in a temp program folder.
class ArquivoAlias : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GravaArquivo(Ini(), "");
        // The second folder is never created here, so ZEQ.ini in the temp folder is the only alias
        // file to find.
        con_.SetLocalAlias({dir_.path(), dir_.path() + "/opt"});
    }
    QString Ini() const { return dir_.path() + "/ZEQ.ini"; }
    QString Chave(const QString& secao, const QString& chave) const
    {
        // Reads the disk through a new TIniFile and not through con_, so the tests see what was
        // really written. The default text tells an absent key from one with an empty value.
        return TIniFile(Ini()).ReadString(secao, chave, "<ausente>");
    }
    // A full SQL Server alias in which only the credentials vary. Tests for other kinds change the
    // fields they need.
    TAlias Exemplo(const QString& usuario, const QString& senha) const
    {
        TAlias a;
        a.Alias = "PRODUCAO";
        a.TipoBanco = tbSQLServer;
        a.HostName = "srv\\SQL2019";
        a.Path = "c:\\dados\\";
        a.CharSet = "WIN1252";
        a.DataBase = "ZEQ";
        a.TipoAutenticacao = taSQLServerAuthentication;
        a.UserName = usuario;
        a.Password = senha;
        return a;
    }

    QTemporaryDir dir_;
    // Declared after dir_, so the connection is destroyed while its folder still exists.
    TQORConnection con_;
};

TEST_F(ArquivoAlias, EveryKeyIsWrittenAndTheMenuCopyHasTheSameScrambledPassword)
{
    // The second argument asks for a copy of the alias in the MENU section as well.
    con_.AdicionaAlias(Exemplo("sa", "segredo"), true);
    EXPECT_EQ(con_.GetIniPath(), Ini());
    // The password is computed from user and password together, as both go into the stored text.
    // TipoAutenticacao is 0, the code for SQL Server's own login.
    const struct
    {
        const char* chave;
        QString valor;
    } esperado[] = {{"Alias", "PRODUCAO"}, {"TipoBanco", "tbSQLServer"}, {"Hostname", "srv\\SQL2019"},
                    {"Path", "c:\\dados\\"}, {"CharSet", "WIN1252"}, {"DataBase", "ZEQ"}, {"User_Name", "sa"},
                    {"Password", CriptografaSenhaConnection("sa", "segredo")}, {"TipoAutenticacao", "0"}, {"Versao", "0"}};
    for (const auto& e : esperado)
        EXPECT_EQ(Chave("PRODUCAO", e.chave), e.valor) << e.chave;
    EXPECT_NE(Chave("PRODUCAO", "Password"), "segredo");
    // The copy takes its section's name as its Alias and has no Versao key; the scrambled password
    // is the same text.
    EXPECT_EQ(Chave("MENU", "Alias"), "MENU");
    EXPECT_EQ(Chave("MENU", "Password"), Chave("PRODUCAO", "Password"));
    EXPECT_EQ(Chave("MENU", "Versao"), "<ausente>");

    EXPECT_EQ(con_.ListaAlias(QString(), false), QStringList({"PRODUCAO", "MENU"}));
    // With true as the second argument the MENU copy is left out of the list.
    EXPECT_EQ(con_.ListaAlias(QString(), true), QStringList({"PRODUCAO"}));
    con_.RemoveAlias("MENU");
    EXPECT_EQ(con_.ListaAlias(), QStringList({"PRODUCAO"}));
}

TEST_F(ArquivoAlias, ScrambledRoundTripForUserAndPasswordShapes)
{
    // Users longer and shorter than the password, and accented text. Both the alias and its MENU
    // copy must give back the same credentials.
    const struct
    {
        const char* usuario;
        const char* senha;
    } casos[] = {{"sa", "segredo"}, {"usuario_muito_longo", "pw"}, {"jo", ""}, {"", "senha"}, {"josé", "pé-de-moleque"}};
    for (const auto& c : casos) {
        // The alias name is the same for each case, so every round rewrites the sections left by
        // the one before.
        con_.AdicionaAlias(Exemplo(U(c.usuario), U(c.senha)), true);
        for (const QString& secao : {QString("PRODUCAO"), QString("MENU")}) {
            const TAlias lido = con_.CarregaAlias(secao);
            EXPECT_EQ(lido.UserName, U(c.usuario)) << secao.toStdString();
            EXPECT_EQ(lido.Password, U(c.senha)) << c.usuario << " / " << secao.toStdString();
            EXPECT_EQ(lido.TipoBanco, tbSQLServer);
            EXPECT_EQ(lido.HostName, "srv\\SQL2019");
            EXPECT_EQ(lido.Path, "c:\\dados\\");
            EXPECT_EQ(lido.CharSet, "WIN1252");
            EXPECT_EQ(lido.DataBase, "ZEQ");
            EXPECT_EQ(lido.TipoAutenticacao, taSQLServerAuthentication);
        }
        // An empty password has to be skipped, because every byte array contains the empty one and
        // the check below would fail.
        if (QString(U(c.senha)).size() > 0) {
            QFile f(Ini());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // Searches for the password in the file's own encoding; as UTF-8 an accented password
            // would never match, and the check would prove nothing.
            EXPECT_FALSE(f.readAll().contains(AnsiFromString(U(c.senha))));
        }
    }
}

TEST_F(ArquivoAlias, TheFileIsWrittenForItsOwnerOnly)
{
    // Starts from a file that group and others can read, so the test shows that writing takes
    // those rights away.
    QFile(Ini()).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    con_.AdicionaAlias(Exemplo("sa", "x"), false);
    // Masks out the owner's rights and expects nothing to be left for group and others.
    EXPECT_EQ(QFileInfo(Ini()).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

TEST_F(ArquivoAlias, ABlankNameShowsTheErrorAndWritesNothing)
{
    // Put in place before the call, so that the error is recorded.
    TDialogosGravados dialogos;
    TAlias a = Exemplo("sa", "x");
    // Blanks alone count as no name.
    a.Alias = "   ";
    con_.AdicionaAlias(a, true);
    const auto m = dialogos->Messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].text, "Insira corretamento o nome do Alias!");
    EXPECT_EQ(m[0].title, "Erro!");
    // SetUp left the file with no bytes, so size 0 shows that neither the alias nor the MENU copy
    // was begun.
    EXPECT_EQ(QFileInfo(Ini()).size(), 0);
}

TEST_F(ArquivoAlias, AUtf16FileIsReadAndWrittenBackAsUtf16)
{
    QStringEncoder utf16(QStringConverter::Utf16LE);
    // The byte order mark is added by hand, because the encoder does not write one by default.
    auto bytes = [&](const QString& text) { return QByteArray("\xFF\xFE") + QByteArray(utf16(text)); };
    {
        // The inner block closes the file, which flushes it, before con_ reads it.
        QFile f(Ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The arrow and the ŝ have no place in Windows-1252, so they come back whole only if the
        // file is read as UTF-16.
        f.write(bytes(QStringLiteral("[FILIAL]\r\nAlias=FILIAL\r\nTipoBanco=tbSQLServer\r\nHostname=serviço→ŝ\r\n")));
    }
    const TAlias lido = con_.CarregaAlias("FILIAL");
    EXPECT_EQ(lido.TipoBanco, tbSQLServer);
    EXPECT_EQ(lido.HostName, QStringLiteral("serviço→ŝ"));

    TAlias novo = Exemplo("sa", "segredo");
    novo.HostName = QStringLiteral("srv→");
    con_.AdicionaAlias(novo, false);
    QFile f(Ini());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray escrito = f.readAll();
    ASSERT_TRUE(escrito.startsWith("\xFF\xFE"));
    QStringDecoder dec(QStringConverter::Utf16LE);
    // Skips the two bytes of the mark. hasError() then tells whether the rest is valid UTF-16
    // throughout.
    const QString texto = dec(escrito.mid(2));
    EXPECT_FALSE(dec.hasError());
    // The section that was there stays first and unchanged, and the new alias follows it.
    EXPECT_TRUE(texto.startsWith(QStringLiteral("[FILIAL]\r\nAlias=FILIAL\r\n"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("\r\n[PRODUCAO]\r\nAlias=PRODUCAO\r\n"))) << texto.toStdString();
    EXPECT_EQ(con_.CarregaAlias("PRODUCAO").HostName, QStringLiteral("srv→"));
    EXPECT_EQ(con_.CarregaAlias("PRODUCAO").Password, QStringLiteral("segredo"));
    EXPECT_EQ(con_.CarregaAlias("FILIAL").HostName, QStringLiteral("serviço→ŝ"));
}

TEST_F(ArquivoAlias, AnAliasTheFileCannotHoldIsRefusedWhole)
{
    // No byte order mark this time, so the file is in the ANSI code page, which has no arrow.
    GravaArquivo(Ini(), "[X]\r\nAlias=X\r\n");
    TAlias a = Exemplo("sa", "x");
    a.DataBase = QStringLiteral("base→");
    EXPECT_THROW(con_.AdicionaAlias(a, false), EIniFileException);
    // Only X is listed: the refusal comes before the keys that would fit are written, so no half
    // alias is left behind.
    EXPECT_EQ(con_.ListaAlias(), QStringList({"X"})) << "no key of the alias was written";
}

TEST_F(ArquivoAlias, AbsentKeysReadEmptyAndAuthenticationDefaultsToSqlLogin)
{
    GravaArquivo(Ini(), "[VAZIO]\r\nAlias=VAZIO\r\n");
    const TAlias a = con_.CarregaAlias("VAZIO");
    // A missing kind ends as tbInterbase, the same result as a misspelled one.
    EXPECT_EQ(a.TipoBanco, tbInterbase);
    EXPECT_TRUE(a.HostName.isEmpty() && a.Path.isEmpty() && a.DataBase.isEmpty() && a.UserName.isEmpty());
    EXPECT_TRUE(a.Password.isEmpty());
    // A missing key means SQL login, unlike an unknown code such as 2, which converts to taNone.
    EXPECT_EQ(a.TipoAutenticacao, taSQLServerAuthentication);
}

TEST_F(ArquivoAlias, AnExplicitFileIsReadFromItsQORSection)
{
    const QString outro = dir_.path() + "/outro.ini";
    // Both sections exist with different kinds, so reading [X] by mistake would show up as
    // tbSQLServer.
    GravaArquivo(outro, AnsiFromString("[QOR]\r\nTipoBanco=tbODBC\r\nHostname=dsn1\r\nPassword=" +
                                       CriptografaSenhaConnection("u", "p1") + "\r\n[X]\r\nTipoBanco=tbSQLServer\r\n"));
    // With a file given, the alias name does not choose the section: "X" is asked for and [QOR] is
    // read.
    const TAlias a = con_.CarregaAlias("X", outro);
    EXPECT_EQ(a.TipoBanco, tbODBC);
    EXPECT_EQ(a.HostName, "dsn1");
    // The section has no user name, yet the password comes back, as unscrambling does not need the
    // user.
    EXPECT_EQ(a.Password, "p1");
    // This overload answers from the given file; no alias has been applied to con_ here.
    EXPECT_EQ(con_.TipoBanco(outro), tbODBC);
}

TEST_F(ArquivoAlias, IniStringsReadAndWriteOneKey)
{
    con_.INIGravaString("GERAL", "Ultimo", "PRODUCAO");
    EXPECT_EQ(con_.INILeString("GERAL", "Ultimo", "nada"), "PRODUCAO");
    // The default comes back only for the key that is absent.
    EXPECT_EQ(con_.INILeString("GERAL", "Outro", "nada"), "nada");
}

// Applying an alias sets the driver and its parameters in the platform's order.
TEST_F(ArquivoAlias, ApplyingAnAliasSetsTheDriverParametersPerKind)
{
    TAlias fb = Exemplo("SYSDBA", "masterkey");
    fb.Alias = "FB_REDE";
    fb.TipoBanco = tbInterbase;
    fb.HostName = "servidor";
    fb.Path = "/dados";
    fb.DataBase = "zeq.fdb";
    con_.AdicionaAlias(fb, false);
    // The same alias under another name and without a host, to compare a network database with a
    // local one.
    fb.Alias = "FB_LOCAL";
    fb.HostName.clear();
    con_.AdicionaAlias(fb, false);
    con_.AdicionaAlias(Exemplo("sa", "s3"), false);
    TAlias odbc = Exemplo("u", "p");
    odbc.Alias = "VIA_ODBC";
    odbc.TipoBanco = tbODBC;
    odbc.HostName = "zeq_dsn";
    con_.AdicionaAlias(odbc, false);
    TAlias mysql = Exemplo("u", "p");
    mysql.Alias = "MYSQL";
    mysql.TipoBanco = tbMySQL;
    con_.AdicionaAlias(mysql, false);

    con_.SetProp_Alias("FB_REDE");
    EXPECT_EQ(con_.DriverName(), "FB");
    // Compared as a list, so the order counts. CharacterSet is UTF8 although the alias says
    // WIN1252. Database is host, colon, path and file, with the slash that "/dados" lacks put in.
    EXPECT_EQ(con_.Params(), QStringList({"CharacterSet=UTF8", "User_Name=SYSDBA", "Password=masterkey",
                                          "Database=servidor:/dados/zeq.fdb"}));
    EXPECT_EQ(con_.TipoBanco(), tbInterbase);

    con_.SetProp_Alias("FB_LOCAL");
    // Without a host the "servidor:" prefix goes away, colon included.
    EXPECT_EQ(con_.ParamValue("Database"), "/dados/zeq.fdb");

    con_.SetProp_Alias("PRODUCAO");
    EXPECT_EQ(con_.DriverName(), "MSSQL");
    // The host appears twice, as Server and as HostName, and the alias's Path has no parameter
    // here.
    EXPECT_EQ(con_.Params(),
              QStringList({"User_Name=sa", "Password=s3", "Database=ZEQ", "Server=srv\\SQL2019", "SchemaOverride=sa.dbo",
                           "Prepare SQL=False", "ConnectTimeout=60", "Mars_Connection=True", "HostName=srv\\SQL2019",
                           "BlobSize=-1", "ErrorResourceFile=", "LocaleCode=0000", "IsolationLevel=ReadCommitted"}));
    EXPECT_EQ(con_.TipoBanco(), tbSQLServer);

    con_.SetProp_Alias("VIA_ODBC");
    EXPECT_EQ(con_.DriverName(), "ODBC");
    // For ODBC the alias's HostName is the name of the data source.
    EXPECT_EQ(con_.Params(), QStringList({"User_Name=u", "Password=p", "Database=ZEQ", "DataSource=zeq_dsn"}));
    // Once applied, an ODBC alias is reported as tbSQLServer, although loading the same kind from
    // a file gives tbODBC.
    EXPECT_EQ(con_.TipoBanco(), tbSQLServer);
    EXPECT_EQ(con_.TipoBancoString(), "tbSQLServer");

    // No driver for MySQL: nothing of the previous alias stays behind.
    con_.SetProp_Alias("MYSQL");
    EXPECT_EQ(con_.DriverName(), "");
    EXPECT_TRUE(con_.Params().isEmpty());
    // The kind is still that of the alias, even with no driver and no parameters.
    EXPECT_EQ(con_.TipoBanco(), tbMySQL);
}

TEST_F(ArquivoAlias, AMissingOrMisspelledKindIsFirebird)
{
    // One section has no kind and the other has it in capitals; both take the fallback.
    GravaArquivo(Ini(), "[SEM]\r\nHostname=h\r\n[CAIXA]\r\nTipoBanco=TBSQLSERVER\r\n");
    for (const char* alias : {"SEM", "CAIXA"}) {
        con_.SetProp_Alias(alias);
        EXPECT_EQ(con_.DriverName(), "FB") << alias;
        EXPECT_EQ(con_.TipoBanco(), tbInterbase) << alias;
    }
}

TEST_F(ArquivoAlias, AnUnknownAliasOrAMissingFileIsAnError)
{
    // Writes an alias first, so that the failure below is about the name and not about an empty
    // file.
    con_.AdicionaAlias(Exemplo("sa", "x"), false);
    EXPECT_THROW(con_.SetProp_Alias("NAO_EXISTE"), EAliasNaoEncontrado);
    TQORConnection semArquivo;
    // The program folder is two levels down, so its parent is /vazio and the search does not reach
    // the ZEQ.ini in the temp folder.
    semArquivo.SetLocalAlias({dir_.path() + "/vazio/bin", dir_.path() + "/opt"});
    EXPECT_THROW(semArquivo.SetProp_Alias("PRODUCAO"), EArquivoAliasNaoEncontrado);
    // A blank name only forgets the kind.
    EXPECT_NO_THROW(semArquivo.SetProp_Alias("  "));
}

TEST_F(ArquivoAlias, ConnectionDataOfTheCurrentAlias)
{
    TAlias fb = Exemplo("SYSDBA", "k");
    fb.Alias = "FB";
    fb.TipoBanco = tbInterbase;
    fb.HostName = "servidor";
    // Ends in a slash, unlike the path in the driver test; the joined form below must still have
    // just one.
    fb.Path = "/dados/";
    fb.DataBase = "zeq.fdb";
    con_.AdicionaAlias(fb, false);
    con_.SetProp_Alias("FB");
    QString host, path, banco, tudo;
    EXPECT_TRUE(con_.RetornaDadosConexao(host, path, banco));
    // Host, path and database come back apart and as stored. Joining them with bars checks all
    // three at once.
    EXPECT_EQ(host + "|" + path + "|" + banco, "servidor|/dados/|zeq.fdb");
    // The overload with one argument gives the joined form, the same shape as the Database
    // parameter.
    con_.RetornaDadosConexao(tudo);
    EXPECT_EQ(tudo, "servidor:/dados/zeq.fdb");
}

} // namespace
