// The data dictionary: loading, its cache file and the cache file's format.
#include "Framework/data/DicionarioCache.h"
#include "Framework/data/QORConnection.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "tests/Framework/data/DataTestSupport.h"
#include "tests/Framework/fixtures/FixtureLoader.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QDirIterator>
#include <zlib.h>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The log is compared with these two texts character for character, so their case and spacing,
// including the two spaces after "from", belong to the expectation.
const QString SqlVersao = "select versao from SISTEMA";
const QString SqlLookups = "select lookup_arquivo, lookup_cp_retorno, atualiza_lookup from  satrib where (atualiza_lookup = 1) "
                           "and (coalesce(LOOKUP_ARQUIVO, '') <> '') and (coalesce(LOOKUP_cp_retorno, '') <> '')";

// Two dictionaries are equal when they serialise to the same bytes.
QByteArray Bytes(const TArrayOfTabela& t)
{
    // Identity and version are left empty, so dictionaries from different databases or versions
    // still compare by their tables alone.
    return SerializaDicionario(QString(), QString(), t);
}

// A file that cannot be opened gives an empty array rather than a failure, so a caller that needs
// the content has to check for that.
QByteArray Le(const QString& caminho)
{
    QFile f(caminho);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The fixture in an SQLite file (built once, copied per test), a connection to it and a
// cache folder of its own.
class Dicionario : public ::testing::Test
{
protected:
    // Building the fixture is left to the suite because the tests never write to it: each one
    // copies its file in SetUp and changes the copy.
    static void SetUpTestSuite() { modelo_ = new SqliteFixture; }
    static void TearDownTestSuite()
    {
        delete modelo_;
        modelo_ = nullptr;
    }

    void SetUp() override
    {
        // A failed ASSERT here makes GoogleTest skip the test body but still run TearDown.
        ASSERT_TRUE(modelo_->IsValid()) << modelo_->Error().toStdString();
        // The dictionary is a global shared by the connections. Tables left by an earlier test
        // would count as already loaded, and a connect would then read nothing.
        XTabelasSistema.clear();
        // Points the user's cache folder into the temporary directory, so the fallback location is
        // private to the test. It has to be set before a load looks for that folder; TearDown
        // unsets it.
        qputenv("XDG_CACHE_HOME", (dir_.path() + "/usuario-cache").toUtf8());
        banco_ = dir_.path() + "/banco.db";
        ASSERT_TRUE(QFile::copy(modelo_->Path(), banco_));
        fab_.Settings.Engine = TSqlEngine::Sqlite;
        fab_.Settings.Database = banco_;
        Prepara(con_);
        con_.Open();
        ASSERT_TRUE(con_.Connected());
        // Drops what the connect itself logged, so a test sees the statements of its own loads.
        fab_.Log->clear();
    }
    void TearDown() override
    {
        con_.Close();
        XTabelasSistema.clear();
        qunsetenv("XDG_CACHE_HOME");
    }

    // Gives a connection the same database, factory and cache folder as con_, so the statements of
    // both go to one log. It must run before Open. Loading on connect is switched off here; tests
    // that want it switch it on again afterwards.
    void Prepara(TQORConnection& c)
    {
        c.SetDriverName("SQLite");
        c.Params() = QStringList{"Database=" + banco_};
        c.SetFabricaConexao(fab_.Fabrica());
        c.SetPastaCacheDicionario(Pasta());
        c.SetProp_CarregarTabelasSistema(false);
    }
    QString Pasta() const { return dir_.path() + "/programa"; }
    QString Cache() const { return Pasta() + "/1.0.0.tsg"; }
    void Sql(const QString& sql) { con_.SqlConnection().Execute(sql); }
    // An unknown name gives position -1, which the cast turns into a huge index, so at() throws
    // instead of reading outside the list. The reference points into the global list and does not
    // survive a reload.
    const TSTabela& Tabela(const char* nome) const { return XTabelasSistema.at(static_cast<size_t>(con_.PosTabela(nome))); }
    const TSatrib& Campo(const char* tabela, const char* campo) const
    {
        return Tabela(tabela).Campos.at(static_cast<size_t>(con_.PosCampo(tabela, campo)));
    }
    // Tells a load from the tables by its first-hand trace, the read of sarquivo. The log
    // accumulates, so it must be cleared before the load in question or an earlier rebuild still
    // counts.
    bool Reconstruiu() const { return fab_.Log->contains("select * from sarquivo"); }

    static SqliteFixture* modelo_;
    QTemporaryDir dir_;
    QString banco_;
    TFabricaFixa fab_;
    // Declared last and therefore destroyed first, while the factory and the folder with the
    // database file still exist.
    TQORConnection con_;
};
SqliteFixture* Dicionario::modelo_ = nullptr;

TEST_F(Dicionario, LoadsEveryTableWithItsFieldsInSequenceOrder)
{
    con_.CarregarTabelasSistema();
    ASSERT_EQ(XTabelasSistema.size(), 8u);
    EXPECT_EQ(XTabelasSistema[0].NomeTabela, "TEMPRESA");

    const TSTabela& cli = Tabela("TCLIENTE");
    EXPECT_EQ(cli.Versao, 3);
    EXPECT_TRUE(cli.PesquisaAvancada);
    EXPECT_TRUE(cli.Sincronizar);
    EXPECT_EQ(cli.CampoConfigSincronismo, "SINC_CLIENTE");
    EXPECT_TRUE(cli.PermiteAgendamento);
    EXPECT_EQ(cli.COD_MODULO, "2");
    EXPECT_EQ(cli.Descricao_Tabela, "Clientes");
    EXPECT_FALSE(cli.Descricao);
    EXPECT_TRUE(cli.TabelaPai.isEmpty());
    // The key follows sequencia, not the order the rows were stored in.
    EXPECT_EQ(cli.IndicePrimario, "COD_EMPRESA;CODIGO");
    ASSERT_EQ(cli.Campos.size(), 11u);
    EXPECT_EQ(cli.Campos[0].Campo, "COD_EMPRESA");
    EXPECT_EQ(cli.Campos[1].Campo, "CODIGO");

    const TSatrib& codigo = Campo("TCLIENTE", "CODIGO");
    EXPECT_EQ(codigo.Descricao, U("Código"));
    EXPECT_EQ(codigo.Tipo, "ftInteger");
    EXPECT_TRUE(codigo.Chave);
    EXPECT_TRUE(codigo.Obrigatorio);
    EXPECT_EQ(codigo.Incremento, 1);
    EXPECT_EQ(codigo.SequenciaPesquisa, 1);
    EXPECT_EQ(codigo.referencia1, "REF-A");
    EXPECT_EQ(codigo.referencia2, "REF-B");
    EXPECT_EQ(codigo.hint, U("Código do cliente"));

    const TSatrib& nome = Campo("TCLIENTE", "NOME");
    EXPECT_EQ(nome.Tamanho, 60);
    EXPECT_EQ(nome.Mascara, "*!");
    EXPECT_TRUE(nome.CampoDescritivo);
    EXPECT_EQ(nome.DisplayAbreviado, "Nome");
    EXPECT_TRUE(Campo("TCLIENTE", "NOME_CIDADE").SomenteLeitura);
    EXPECT_EQ(Campo("TCLIENTE", "LIMITE").Precisao_decimal, 2);
    EXPECT_EQ(Campo("TCLIENTE", "ATIVO").ValorPadrao, "1");
    EXPECT_FALSE(Campo("TCLIENTE", "OBS").VisivelNaPesquisa);

    // Booleans stored as 1, 0, 2 and NULL.
    EXPECT_TRUE(Campo("TCLIENTE", "NOME").Visivel);
    EXPECT_FALSE(Campo("TCLIENTE", "TIPO").Visivel);
    // The stored 2 reads as false, so the test for true is equality with 1, not "other than zero".
    EXPECT_FALSE(Campo("TCLIENTE", "SITUACAO").Visivel);
    EXPECT_FALSE(Campo("TCLIENTE", "COD_CIDADE").Visivel);

    // List values in TEXTO, VALOR order; an upper-case "LISTA" gets none.
    const TSatrib& tipo = Campo("TCLIENTE", "TIPO");
    ASSERT_EQ(tipo.ValoresLista.size(), 3u);
    EXPECT_EQ(tipo.ValoresLista[0].Texto + "=" + tipo.ValoresLista[0].Valor, "Estrangeiro=E");
    EXPECT_EQ(tipo.ValoresLista[1].Texto + "=" + tipo.ValoresLista[1].Valor, U("Física=F"));
    EXPECT_EQ(tipo.ValoresLista[2].Texto + "=" + tipo.ValoresLista[2].Valor, U("Jurídica=J"));
    EXPECT_EQ(Campo("TCLIENTE", "SITUACAO").TipoControle, "LISTA");
    EXPECT_TRUE(Campo("TCLIENTE", "SITUACAO").ValoresLista.empty());

    // The pair in SLOOKUP's column order: this table's field, then the lookup table's.
    const TSatrib& cidade = Campo("TCLIENTE", "NOME_CIDADE");
    EXPECT_EQ(cidade.TabelaLookup, "TCIDADE");
    EXPECT_EQ(cidade.RetornoCampoLookup, "NOME");
    EXPECT_TRUE(cidade.LookupRecebeAtualizacao);
    ASSERT_EQ(cidade.CamposLookup.size(), 1u);
    EXPECT_EQ(cidade.CamposLookup[0].CampoPai, "COD_CIDADE");
    EXPECT_EQ(cidade.CamposLookup[0].CampoFilho, "CODIGO");
    EXPECT_TRUE(Campo("TCLIENTE", "COD_CIDADE").TabelaLookup.isEmpty());
    // The control property also describes a lookup, but it is kept as plain text: the same field's
    // TabelaLookup stays empty, so the load does not derive one from the other.
    EXPECT_EQ(Campo("TCLIENTE", "COD_CIDADE").PropriedadeControle, "TCIDADE|COD_CIDADE=CODIGO;NOME_CIDADE=NOME|NOME||");
    EXPECT_EQ(Campo("TCLIENTE", "COD_EMPRESA").ValorPadrao, "1");
    EXPECT_EQ(Campo("TPEDIDO", "COD_CLIENTE").CamposLookup.size(), 2u);

    const TSTabela& item = Tabela("TPEDIDO_ITEM");
    EXPECT_EQ(item.TabelaPai, "TPEDIDO");
    EXPECT_EQ(item.IndicePrimario, "COD_EMPRESA;COD_PEDIDO;ITEM");
    ASSERT_EQ(item.RelacionamentoTabelaPai.size(), 2u);
    // Pairs follow the parent's key order: position 0 is the company, position 1 joins
    // TPEDIDO.CODIGO to the item's COD_PEDIDO.
    EXPECT_EQ(item.RelacionamentoTabelaPai[1].CampoPai, "CODIGO");
    EXPECT_EQ(item.RelacionamentoTabelaPai[1].CampoFilho, "COD_PEDIDO");
    EXPECT_EQ(Campo("TPEDIDO_ITEM", "TOTAL_ITENS").ValorPadrao, "SUM(VALOR)");
    // A table without key fields loads normally and has an empty key text.
    EXPECT_TRUE(Tabela("TSEM_CHAVE").IndicePrimario.isEmpty());
    EXPECT_EQ(Tabela("U_OBSERVACAO").IndicePrimario, "U_COD_EMPRESA;CODIGO");

    // This list belongs to the connection, not to the global dictionary, and is filled by
    // SqlLookups: fields marked for lookup updates that name both a lookup table and a return
    // column.
    ASSERT_EQ(con_.CamposLookupGeral.size(), 1u);
    EXPECT_EQ(con_.CamposLookupGeral[0].TabelaLookup, "TCIDADE");
    EXPECT_EQ(con_.CamposLookupGeral[0].RetornoCampoLookup, "NOME");
}

TEST_F(Dicionario, LookUpsIgnoreCaseTakeTheFirstMatchAndKnowNoDBSuffix)
{
    // A second field whose name differs from NOME in case alone, with a high sequence so that it
    // comes after the existing one. The search below must give position 1, the earlier field,
    // although the table now has four.
    Sql("INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, TIPO) VALUES ('TCIDADE', 9, 'nome', 'ftString')");
    con_.CarregarTabelasSistema();
    EXPECT_EQ(con_.PosTabela("tcliente"), con_.PosTabela("TCLIENTE"));
    EXPECT_GE(con_.PosTabela("TCLIENTE"), 0);
    EXPECT_EQ(con_.PosTabela("TCLIENTE.DB"), -1);
    EXPECT_EQ(con_.PosTabela("NAO_HA"), -1);
    // A value no search returns, so the checks below prove that the argument is written.
    int indice = 99;
    EXPECT_EQ(con_.PosCampo("tcidade", "Nome", indice), 1);
    EXPECT_EQ(indice, con_.PosTabela("TCIDADE"));
    EXPECT_EQ(Tabela("TCIDADE").Campos.size(), 4u);
    // A missing field resets the table position to -1 too, even though TCIDADE itself exists.
    EXPECT_EQ(con_.PosCampo("TCIDADE", "NAO_HA", indice), -1);
    EXPECT_EQ(indice, -1);
    EXPECT_EQ(con_.PosCampo("NAO_HA", "NOME", indice), -1);
    EXPECT_EQ(indice, -1);
}

TEST_F(Dicionario, TheCacheIsWrittenOtherCachesGoAndTheNextLoadReadsOnlyItAndTheLookups)
{
    // One file with the cache's extension and one without: the clean-up after writing a cache must
    // take the first and leave the second.
    GravaArquivo(Pasta() + "/old.tsg", "velho");
    GravaArquivo(Pasta() + "/notas.txt", "fica");
    con_.CarregarTabelasSistema();
    EXPECT_TRUE(Reconstruiu());
    EXPECT_TRUE(QFileInfo::exists(Cache()));
    EXPECT_FALSE(QFileInfo::exists(Pasta() + "/old.tsg"));
    EXPECT_TRUE(QFileInfo::exists(Pasta() + "/notas.txt"));
    const QByteArray primeira = Bytes(XTabelasSistema);
    const auto lookups = con_.CamposLookupGeral;

    fab_.Log->clear();
    // Reloads although the tables are already in memory, which is what sends it to the cache file.
    con_.AtualizaSAtrib();
    // The order matters: the version comes first because it names the cache file. The lookups are
    // still queried because the file holds just the tables, not the connection's lookup list.
    EXPECT_EQ(*fab_.Log, QStringList({SqlVersao, SqlLookups}));
    EXPECT_EQ(Bytes(XTabelasSistema), primeira);
    ASSERT_EQ(con_.CamposLookupGeral.size(), lookups.size());
    EXPECT_EQ(con_.CamposLookupGeral[0].TabelaLookup, lookups[0].TabelaLookup);

    // A second connection finds the dictionary loaded and asks nothing.
    fab_.Log->clear();
    TQORConnection outra;
    Prepara(outra);
    outra.SetProp_CarregarTabelasSistema(true);
    outra.Open();
    EXPECT_TRUE(outra.Connected());
    // Not even the version is asked for: a filled global list is enough, whichever connection
    // filled it.
    EXPECT_TRUE(fab_.Log->isEmpty());
}

TEST_F(Dicionario, ACacheThatDoesNotReadBackCompletelyIsRebuilt)
{
    con_.CarregarTabelasSistema();
    const QByteArray valido = Le(Cache());
    const QByteArray esperado = Bytes(XTabelasSistema);
    const qsizetype n = valido.size();
    QByteArray virado = valido;
    // Flips a single bit in the middle of the file, inside the tables' data, where the length
    // stays right and the checksum has to notice.
    virado[n / 2] = static_cast<char>(virado[n / 2] ^ 0x40);
    QByteArray magia = valido;
    magia[0] = 'X';
    QByteArray formato = valido;
    // Bytes 0 and 6 lie in the 12-byte header, which the checksum at the end does not cover, so
    // these two cases depend on the header being compared itself.
    formato[6] = 2;
    // The first nine cases are damaged files. The last three are well formed with matching
    // checksums and differ in identity or version alone; the final one matches in both and is the
    // control that must be accepted. The contents are built before the loop, while the loaded
    // dictionary is known to be good.
    const struct
    {
        const char* caso;
        QByteArray conteudo;
    } casos[] = {{"empty", QByteArray()},
                 {"magic only", valido.left(5)},
                 {"header only", valido.left(12)},
                 {"half", valido.left(n / 2)},
                 {"last byte missing", valido.left(n - 1)},
                 {"flipped byte", virado},
                 {"wrong magic", magia},
                 {"other format", formato},
                 {"trailing byte", valido + 'x'},
                 {"another database", SerializaDicionario("tbInterbase|SQLite|||/outro.db", "1.0.0", XTabelasSistema)},
                 {"another version", SerializaDicionario(con_.IdentidadeBanco(), "0.9", XTabelasSistema)},
                 {"the same, rewritten", SerializaDicionario(con_.IdentidadeBanco(), "1.0.0", XTabelasSistema)}};
    for (const auto& c : casos) {
        GravaArquivo(Cache(), c.conteudo);
        fab_.Log->clear();
        con_.AtualizaSAtrib();
        // The QByteArray makes this a comparison of text, not of pointers.
        EXPECT_EQ(Reconstruiu(), QByteArray(c.caso) != "the same, rewritten") << c.caso;
        EXPECT_EQ(Bytes(XTabelasSistema), esperado) << c.caso;
        // A refused file must also be replaced, and by the same bytes as before, so writing one
        // dictionary twice has to give identical files.
        EXPECT_EQ(Le(Cache()), valido) << c.caso;
    }
}

TEST_F(Dicionario, ANewVersionBuildsItsOwnCacheAndRemovesTheOld)
{
    con_.CarregarTabelasSistema();
    Sql("UPDATE SISTEMA SET VERSAO = '1.0.1'");
    con_.AtualizaSAtrib();
    EXPECT_TRUE(QFileInfo::exists(Pasta() + "/1.0.1.tsg"));
    EXPECT_FALSE(QFileInfo::exists(Cache()));

    // Without a row the version is an empty text, which is accepted: the file name is then just
    // the extension.
    Sql("DELETE FROM SISTEMA");
    con_.AtualizaSAtrib();
    EXPECT_TRUE(QFileInfo::exists(Pasta() + "/.tsg"));
    // A name starting with a dot is hidden on Unix, so the listing needs QDir::Hidden to see it.
    // The exact list also shows that 1.0.1.tsg is gone.
    EXPECT_EQ(QDir(Pasta()).entryList({"*.tsg"}, QDir::Files | QDir::Hidden), QStringList({".tsg"}));
}

TEST_F(Dicionario, AVersionThatIsNoPlainFileNameLoadsFromTheTablesAndWritesNoCache)
{
    // Each would put the cache outside its folder, or make a name of a separator.
    const QStringList versoes{"../fora", "..", "a/b", dir_.path() + "/absoluto", "a\\b", "1..2", "1.0 beta", "x\n"};
    for (const QString& versao : versoes) {
        // Put back for each version. It must survive, because old caches are removed only when a
        // new one has been written.
        GravaArquivo(Pasta() + "/old.tsg", "velho");
        Sql("UPDATE SISTEMA SET VERSAO = '" + versao + "'");
        fab_.Log->clear();
        con_.AtualizaSAtrib();
        EXPECT_TRUE(Reconstruiu()) << versao.toStdString();
        EXPECT_EQ(XTabelasSistema.size(), 8u) << versao.toStdString();
        QStringList caches;
        // Searches from the temporary root, not from the cache folder, so a file that escaped is
        // found: "../fora" would end up as fora.tsg beside "programa". Hidden files count because
        // ".." would give a name starting with dots.
        QDirIterator it(dir_.path(), {"*.tsg"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            caches << QDir(dir_.path()).relativeFilePath(it.next());
        EXPECT_EQ(caches, QStringList({"programa/old.tsg"})) << versao.toStdString();
    }

    // The counterpart: digits, letters, underscore, hyphen and single dots are accepted, the cache
    // is written and old.tsg now goes.
    Sql("UPDATE SISTEMA SET VERSAO = '2024_1-rc.3'");
    con_.AtualizaSAtrib();
    EXPECT_TRUE(QFileInfo::exists(Pasta() + "/2024_1-rc.3.tsg"));
    EXPECT_FALSE(QFileInfo::exists(Pasta() + "/old.tsg"));
}

TEST_F(Dicionario, AFailedLoadLeavesNoPartialDictionary)
{
    // Takes away a table the load needs, so it fails after the connection is up.
    Sql("ALTER TABLE SLOOKUP RENAME TO SLOOKUP_FORA");
    EXPECT_THROW(con_.CarregarTabelasSistema(), ESqlError);
    // Neither the global list nor the connection's lookups may keep what was read before the
    // failure, since a filled list would pass for a complete dictionary on the next connect.
    EXPECT_TRUE(XTabelasSistema.empty());
    EXPECT_TRUE(con_.CamposLookupGeral.empty());
    EXPECT_FALSE(QFileInfo::exists(Cache()));

    // Under connect: the failure dialog, the connection closed, still nothing loaded.
    {
        TDialogosGravados dialogos;
        TQORConnection outra;
        Prepara(outra);
        outra.SetProp_CarregarTabelasSistema(true);
        outra.Open();
        // Through Open the error does not reach the caller as an exception, unlike the direct call
        // above: the connection ends up closed and one message is shown.
        EXPECT_FALSE(outra.Connected());
        EXPECT_EQ(dialogos->Messages().size(), 1u);
        EXPECT_TRUE(XTabelasSistema.empty());
    }

    Sql("ALTER TABLE SLOOKUP_FORA RENAME TO SLOOKUP");
    // The same connection loads in full once the table is back, so an earlier failure is not
    // remembered.
    con_.CarregarTabelasSistema();
    EXPECT_EQ(XTabelasSistema.size(), 8u);
    EXPECT_EQ(Campo("TCLIENTE", "NOME_CIDADE").CamposLookup.size(), 1u);
}

TEST_F(Dicionario, ADictionaryWithoutTheReferenceColumnsLoadsThemEmpty)
{
    // SQLite copies the rows with just the columns named here, which leaves out the two reference
    // columns among others. The copy then takes the old table's name.
    Sql("CREATE TABLE SATRIB_NOVA AS SELECT ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, "
        "MASCARA, TIPO_CONTROLE, LOOKUP_ARQUIVO, LOOKUP_CP_RETORNO, ATUALIZA_LOOKUP, HINT, PREC_DECIMAL_ARREDONDAMENTO "
        "FROM SATRIB");
    Sql("DROP TABLE SATRIB");
    Sql("ALTER TABLE SATRIB_NOVA RENAME TO SATRIB");
    con_.CarregarTabelasSistema();
    const TSatrib& codigo = Campo("TCLIENTE", "CODIGO");
    EXPECT_TRUE(codigo.Chave);
    EXPECT_TRUE(codigo.referencia1.isEmpty());
    // HINT is still in the new table, as is the decimal precision column, for which LIMITE gives 2
    // in the full dictionary. Both nevertheless load as empty and 0 here, so they are not read on
    // their own once the other columns are gone.
    EXPECT_TRUE(codigo.hint.isEmpty());
    EXPECT_EQ(Campo("TCLIENTE", "LIMITE").Precisao_decimal, 0);
    EXPECT_EQ(Campo("TCLIENTE", "TIPO").ValoresLista.size(), 3u);
}

TEST_F(Dicionario, AnUnwritableProgramFolderSendsTheCacheToTheUsersCacheFolder)
{
    // A plain file stands where a parent folder would be needed, so creating the folder fails even
    // for a user whom permissions do not stop.
    GravaArquivo(dir_.path() + "/arquivo", "não é uma pasta");
    con_.SetPastaCacheDicionario(dir_.path() + "/arquivo/programa");
    con_.CarregarTabelasSistema();
    EXPECT_EQ(XTabelasSistema.size(), 8u);
    const QString alternativa = dir_.path() + "/usuario-cache/zeq/1.0.0.tsg";
    EXPECT_TRUE(QFileInfo::exists(alternativa));

    fab_.Log->clear();
    con_.AtualizaSAtrib();
    // The second load must look in the fallback folder too, not just write there.
    EXPECT_FALSE(Reconstruiu());
}

// Every member differs from its neighbours: in field k, Boolean i is bit k of i + 1, so two
// Booleans that traded places show in one field at least; texts and integers name their member.
TSatrib CampoCompleto(int k)
{
    // The nine Booleans use the numbers 1 to 9, which differ within four bits, so fields 0 to 3
    // are enough to tell them apart. For example b(0) is 1, true in field 0 alone, while b(8) is
    // 9, binary 1001, true in fields 0 and 3.
    const auto b = [k](int i) { return (((i + 1) >> k) & 1) != 0; };
    const auto s = [k](const char* membro) { return QString::fromUtf8(membro) + u'.' + QString::number(k); };
    TSatrib c;
    c.Campo = s("Campo");
    c.Descricao = s("Descrição");
    c.Tipo = s("Tipo");
    c.Tamanho = 100 + k;
    c.Chave = b(0);
    c.Mascara = s("Mascara");
    c.VisivelNaPesquisa = b(1);
    c.TipoControle = s("TipoControle");
    c.PropriedadeControle = s("PropriedadeControle");
    // The two lists grow in opposite directions: field k has k list values but 4 - k lookup pairs.
    // Field 0 therefore covers an empty list, and exchanged lists show in their counts except at k
    // = 2, where the texts differ.
    for (int i = 0; i < k; ++i)
        c.ValoresLista.push_back({s("Texto") + QString::number(i), s("Valor") + QString::number(i)});
    c.Incremento = 200 + k;
    c.ValorPadrao = s("ValorPadrao");
    c.SomenteLeitura = b(2);
    c.Obrigatorio = b(3);
    c.Visivel = b(4);
    c.TabelaLookup = s("TabelaLookup");
    c.RetornoCampoLookup = s("RetornoCampoLookup");
    c.SequenciaPesquisa = 300 + k;
    c.LookupRecebeAtualizacao = b(5);
    c.referencia1 = s("referencia1");
    c.referencia2 = s("referencia2");
    c.hint = s("hint");
    // Negative, so that a reader or writer that loses the sign is noticed.
    c.Precisao_decimal = -400 - k;
    for (int i = 0; i < 4 - k; ++i)
        c.CamposLookup.push_back({s("CampoPai") + QString::number(i), s("CampoFilho") + QString::number(i)});
    c.NaoSincronizar = b(6);
    c.CampoDescritivo = b(7);
    c.BloquearDuplicacao = b(8);
    c.DisplayAbreviado = s("DisplayAbreviado");
    return c;
}

TSTabela TabelaCompleta(int k)
{
    const auto b = [k](int i) { return (((i + 1) >> k) & 1) != 0; };
    const auto s = [k](const char* membro) { return QString::fromUtf8(membro) + u'.' + QString::number(k); };
    TSTabela t;
    t.NomeTabela = s("NomeTabela");
    t.Versao = 500 + k;
    t.PesquisaAvancada = b(0);
    t.TabelaPai = s("TabelaPai");
    t.Descricao = b(1);
    for (int i = 0; i < 4; ++i)
        t.Campos.push_back(CampoCompleto(i));
    t.IndicePrimario = s("IndicePrimario");
    for (int i = 0; i <= k; ++i)
        t.RelacionamentoTabelaPai.push_back({s("Pai") + QString::number(i), s("Filho") + QString::number(i)});
    t.Sincronizar = b(2);
    t.CampoConfigSincronismo = s("CampoConfigSincronismo");
    // Two tables give each Boolean two values. For k = 0 and 1, b(0) is true, false; b(1) false,
    // true; b(2) true, true; and the negation false, false, so the four patterns all differ.
    t.PermiteAgendamento = !b(2);
    t.COD_MODULO = s("COD_MODULO");
    t.Descricao_Tabela = s("Descrição_Tabela");
    return t;
}

// Two tables with every member set, and one left at its defaults.
TArrayOfTabela DicionarioCompleto()
{
    // The default table covers empty texts and empty lists, which the filled tables mostly lack.
    return {TabelaCompleta(0), TabelaCompleta(1), TSTabela{}};
}

// The file of the first format, as it was written: the format may not drift silently.
TEST(DicionarioCache, FilesOfTheFirstFormatStillReadAndAreWrittenTheSame)
{
    const QString identidade = "tbInterbase|Firebird|||/dados/base.fdb";
    const QByteArray gravado = Le(ZEQ_SOURCE_DIR "/tests/Framework/fixtures/dicionario-formato-1.tsg");
    ASSERT_FALSE(gravado.isEmpty());
    // Compares with stored bytes because a round trip alone would still pass if writer and reader
    // changed their layout together.
    EXPECT_EQ(SerializaDicionario(identidade, "1.0.0", DicionarioCompleto()), gravado);

    TArrayOfTabela lidas;
    ASSERT_TRUE(DesserializaDicionario(gravado, identidade, "1.0.0", lidas));
    EXPECT_EQ(Bytes(lidas), Bytes(DicionarioCompleto()));
    ASSERT_EQ(lidas.size(), 3u);
    // Table 1, field 3 was made with k = 3, so the values follow from it: precision -400 - 3,
    // three list values, and one lookup pair whose text is "CampoFilho.3" followed by its index 0.
    const TSatrib& c = lidas[1].Campos[3];
    EXPECT_EQ(c.Descricao, "Descrição.3");
    EXPECT_EQ(c.Precisao_decimal, -403);
    EXPECT_EQ(c.ValoresLista.size(), 3u);
    EXPECT_EQ(c.CamposLookup.at(0).CampoFilho, "CampoFilho.30");
    EXPECT_TRUE(c.BloquearDuplicacao); // bit 3 of 9
    EXPECT_FALSE(c.Chave);

    // One byte short or one byte over, the file is refused.
    for (const QByteArray& mau : {gravado.left(gravado.size() - 1), gravado + '\0'})
        EXPECT_FALSE(DesserializaDicionario(mau, identidade, "1.0.0", lidas));
}

TEST(DicionarioCache, CountsLargerThanTheFileAreRefusedBeforeAllocating)
{
    TArrayOfTabela uma(1);
    uma[0].NomeTabela = "T";
    uma[0].Campos.resize(1);
    QByteArray dados = SerializaDicionario("id", "v", uma);
    TArrayOfTabela lidas;
    // Shows that the data reads back before it is altered, so the refusal further down is due to
    // the count alone.
    ASSERT_TRUE(DesserializaDicionario(dados, "id", "v", lidas));
    ASSERT_EQ(lidas.size(), 1u);
    EXPECT_EQ(lidas[0].Campos.size(), 1u);
    // Identity and version must both match; either one differing is enough to refuse the file.
    EXPECT_FALSE(DesserializaDicionario(dados, "id", "outra", lidas));
    EXPECT_FALSE(DesserializaDicionario(dados, "outro", "v", lidas));

    // Table count (after the two texts) set to 0xFFFFFFFF with a matching checksum.
    const int posicao = 12 + 4 + 2 + 4 + 1;
    // Leaves out the 12 header bytes and the 4 checksum bytes at the end. The count is overwritten
    // in place, so the payload keeps its length and the old header still fits.
    QByteArray payload = dados.mid(12, dados.size() - 16);
    for (int i = 0; i < 4; ++i)
        payload[posicao - 12 + i] = static_cast<char>(0xFF);
    QByteArray forjado = dados.left(12) + payload;
    // The checksum is computed anew over the altered payload; with the old one the file would be
    // refused before its count was looked at. The inner crc32 call with Z_NULL supplies zlib's
    // starting value.
    const quint32 crc = static_cast<quint32>(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(payload.constData()),
                                                   static_cast<uInt>(payload.size())));
    // The file stores the checksum with its lowest byte first.
    for (int i = 0; i < 4; ++i)
        forjado.append(static_cast<char>(crc >> (8 * i)));
    // Empties the result of the earlier successful read, so the last check speaks for the refused
    // one.
    lidas.clear();
    EXPECT_FALSE(DesserializaDicionario(forjado, "id", "v", lidas));
    EXPECT_TRUE(lidas.empty());
}

} // namespace
