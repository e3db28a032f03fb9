// Positioning, location, aggregates, set-wise statements and the search entries of a
// table on Firebird embedded, with texts holding quotes and accented letters.
#include "Framework/data/Registro.h"
#include "tests/Framework/data/TBSuiteFirebird.h"
#include "platform/dataset/Restore.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace testsupport;

namespace {

// The fixture plus a table keyed by a text (TMARCA) and clients whose names hold quotes
// and accents.
class TBPesquisaFirebird : public TSuiteFirebird<TBPesquisaFirebird>
{
protected:
    static void SetUpTestSuite()
    {
        // Creating TMARCA is not enough: the SARQUIVO and SATRIB rows describe it to the
        // dictionary, with COD_EMPRESA and SIGLA marked as search keys to match the primary key.
        // Its PESQUISA_AVANCADA of 0 is what the advanced search test relies on. The statements
        // run once for the suite, so a test that changes these rows has to put them back.
        PreparaBanco({
            "create table TMARCA (COD_EMPRESA integer not null, SIGLA varchar(20) not null, NOME varchar(60), "
            "constraint PK_TMARCA primary key (COD_EMPRESA, SIGLA))",
            "insert into SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, PESQUISA_AVANCADA, COD_MODULO) "
            "values ('TMARCA', 'TMARCA', 1, 0, 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) "
            "values ('TMARCA', 1, 'COD_EMPRESA', 'Empresa', 'ftInteger', 0, 1, 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) "
            "values ('TMARCA', 2, 'SIGLA', 'Sigla', 'ftString', 20, 1, 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) "
            "values ('TMARCA', 3, 'NOME', 'Nome', 'ftString', 60, 0, 1)",
            "insert into TMARCA values (1, 'AB', 'Simples')",
            "insert into TMARCA values (1, 'D''ÁVILA', 'Marca d''Ávila')",
            "insert into TMARCA values (1, 'ÇA', 'Cedilha')",
            "insert into TCLIENTE (COD_EMPRESA, CODIGO, NOME, LIMITE) values (1, 3, 'ANA O''NEIL', 10)",
            "insert into TCLIENTE (COD_EMPRESA, CODIGO, NOME, LIMITE) values (1, 4, 'ÁGUA D''OURO', 20)",
        });
    }
    void SetUp() override
    {
        TSuiteFirebird::SetUp();
        // Stops each test at once if the dictionary did not take in TMARCA, rather than letting
        // later checks fail for a reason that is hard to see.
        ASSERT_GE(con.PosTabela("TMARCA"), 0);
    }
    void TearDown() override
    {
        // The registered screens are shared by the tests and their factories capture local
        // variables by reference. Clearing them keeps a later test from calling into variables
        // that are gone, and lets the "no screen registered" checks hold in whatever order the
        // tests run.
        TelasPesquisa() = TTelasPesquisa{};
        TSuiteFirebird::TearDown();
    }

    // Pass aberta as false when a master link, an order or a search component must be set before
    // the table opens, or when the closed state itself is under test.
    std::unique_ptr<TTB> Tabela(const QString& nome, const QString& tabela, bool aberta = true)
    {
        auto t = NovaTabela(nome, tabela);
        if (aberta)
            t->Open();
        return t;
    }
};

TEST_F(TBPesquisaFirebird, AggregatesTakeTheFiltersInTheirOwnSense)
{
    auto t = Tabela("TBCli", "TCLIENTE");
    EXPECT_EQ(t->Maximo("CODIGO").AsInteger(), 4);
    EXPECT_EQ(t->Maximo("CODIGO", U("NOME = 'ÁGUA D''OURO'")).AsInteger(), 4);
    EXPECT_EQ(t->Minimo("NOME").AsString(), "ANA O'NEIL");
    // No client has a code above 99, so there is no minimum to return, and it reads as 0.
    EXPECT_EQ(t->Minimo("CODIGO", "CODIGO > 99").AsInteger(), 0);
    EXPECT_EQ(t->Contar(), 5);
    EXPECT_EQ(t->Contar("CODIGO > 99"), 0);

    // Company 2 has a single client, code 1, while the table as a whole goes up to code 4. That
    // difference tells whether a call below applied the filters.
    t->SetFilter("COD_EMPRESA = 2");
    t->SetFiltered(true);
    t->prop_Filtro2 = "CODIGO < 100";
    // Maximo and Minimo apply the filters unless told to ignore them; Soma the other way round.
    EXPECT_EQ(t->Maximo("CODIGO").AsInteger(), 1);
    EXPECT_EQ(t->Maximo("CODIGO", "", true).AsInteger(), 4);
    EXPECT_EQ(t->Minimo("NOME").AsString(), "FILIAL CLIENTE");
    // 1530 is the sum over all five clients, 30 of it from the two that SetUpTestSuite inserts, so
    // the filters were left out. The third argument turns them on for Soma, while it turns them
    // off for Maximo.
    EXPECT_DOUBLE_EQ(t->Soma("LIMITE").AsDouble(), 1530.0);
    EXPECT_DOUBLE_EQ(t->Soma("LIMITE", "", true).AsDouble(), 0.0); // the one row has no limit
    EXPECT_EQ(t->Contar(), 1);
    EXPECT_EQ(t->Contar("", true), 5);
    // No row has code 9, so the count is 0 with both conditions. The last argument of the next
    // Contar drops only prop_Filtro2, which leaves the one client of company 2 from Filter.
    t->prop_Filtro2 = "CODIGO = 9";
    EXPECT_EQ(t->Contar(), 0);
    EXPECT_EQ(t->Contar("", false, true), 1);
    t->prop_Filtro2.clear();

    // After a general search the next Maximo ignores Filtered once.
    t->XverificaPesquisa = true;
    EXPECT_EQ(t->Maximo("CODIGO").AsInteger(), 4);
    EXPECT_FALSE(t->XverificaPesquisa);
    EXPECT_EQ(t->Maximo("CODIGO").AsInteger(), 1);
    // A Maximo told to ignore the filters spends the mark too.
    t->XverificaPesquisa = true;
    EXPECT_EQ(t->Maximo("CODIGO", "", true).AsInteger(), 4);
    EXPECT_FALSE(t->XverificaPesquisa);
    EXPECT_EQ(t->Maximo("CODIGO").AsInteger(), 1);

    // The aggregates are asked of a table that is not opened here. With no rows there is nothing
    // to add up or compare, and each result must still read as 0.
    TTB vazia; // not in the dictionary, no rows
    vazia.SetName("TBLog");
    vazia.SetConnection(&con);
    vazia.SetTableName("TLOG_ZEQ");
    EXPECT_EQ(vazia.Minimo("CODIGO").AsInteger(), 0);
    EXPECT_EQ(vazia.Maximo("CODIGO").AsInteger(), 0);
    EXPECT_DOUBLE_EQ(vazia.Soma("CODIGO").AsDouble(), 0.0);
    EXPECT_EQ(vazia.Contar(), 0);
}

TEST_F(TBPesquisaFirebird, AggregatesOfADetailStayWithinItsMaster)
{
    auto mestre = Tabela("TBPed", "TPEDIDO");
    TDS fonte;
    fonte.SetDataSet(mestre.get());
    // Left closed so that the master link is in place before the first read.
    auto itens = Tabela("TBItem", "TPEDIDO_ITEM", false);
    itens->SetMasterFields("COD_EMPRESA;CODIGO");
    itens->SetIndexFieldNames("COD_EMPRESA;COD_PEDIDO");
    itens->SetMasterSource(&fonte);
    itens->Open();
    // The aggregates follow the master's current record: on order 1 they must see its two items,
    // whose VALOR adds up to 2.0.
    ASSERT_TRUE(mestre->Locate("CODIGO", Variant(1)));
    EXPECT_DOUBLE_EQ(itens->Soma("VALOR").AsDouble(), 2.0);
    EXPECT_EQ(itens->Contar(), 2);
    EXPECT_EQ(itens->Maximo("ITEM").AsInteger(), 2);
}

TEST_F(TBPesquisaFirebird, UpdateAndDeleteRunInTheirOwnTransaction)
{
    auto t = Tabela("TBCli", "TCLIENTE");
    // The condition goes in as SQL text, so the caller doubles the quote inside the name itself.
    t->Update("LIMITE = 77", U("NOME = 'ÁGUA D''OURO'"));
    EXPECT_FALSE(con.InTransaction());
    EXPECT_DOUBLE_EQ(Escalar("select LIMITE from TCLIENTE where CODIGO = 4").AsDouble(), 77.0);

    // A refused statement leaves no transaction of its own behind.
    EXPECT_THROW(t->Update("NAO_EXISTE = 1", "CODIGO = 4"), Exception);
    EXPECT_FALSE(con.InTransaction());

    // Inside the caller's transaction neither commits nor rolls back.
    con.StartTransaction();
    // This also puts back the limit of 20 that SetUpTestSuite gave code 4. The aggregates test
    // counts on it for its total of 1530.
    t->Update("LIMITE = 20", "CODIGO = 4");
    EXPECT_TRUE(con.InTransaction());
    con.Commit();
    EXPECT_DOUBLE_EQ(Escalar("select LIMITE from TCLIENTE where CODIGO = 4").AsDouble(), 20.0);

    con.SqlConnection().Execute(QString::fromUtf8("insert into TCLIENTE (COD_EMPRESA, CODIGO, NOME) values (1, 90, 'APAGAR ''JÁ''')"));
    // The row was inserted past the table, on the connection itself, so the table has to be
    // reopened before it counts six.
    t->Close();
    t->Open();
    EXPECT_EQ(t->RecordCount(), 6);
    EXPECT_TRUE(t->DeleteTB(U("NOME = 'APAGAR ''JÁ'''")).IsEmpty());
    EXPECT_FALSE(con.InTransaction());
    EXPECT_EQ(Escalar("select count(*) from TCLIENTE where CODIGO = 90").AsInteger(), 0);
    EXPECT_EQ(t->RecordCount(), 5); // reopened
    EXPECT_THROW(t->DeleteTB("NAO_EXISTE = 1"), Exception);
    EXPECT_FALSE(con.InTransaction());
}

TEST_F(TBPesquisaFirebird, PosicionaOpensOnTheKeyWithQuotesDoubled)
{
    // A key holding the letters of null, for this test only.
    con.SqlConnection().Execute("insert into TMARCA values (1, 'ANULLA', 'Com as letras')");
    // Removes the row when the test ends, also when an ASSERT returns early. Left behind, ANULLA
    // would sort right after AB and change the steps expected in
    // StepsWalkTheDatabaseTableOneRecordAtATime.
    TRestore semLinha([&] { con.SqlConnection().Execute("delete from TMARCA where SIGLA = 'ANULLA'"); });
    auto t = Tabela("TBMarca", "TMARCA");
    t->SetFilter("NOME = 'Simples'");
    t->SetFiltered(true);
    // The key lists its values in primary key order with semicolons between them: 1 goes to
    // COD_EMPRESA and D'ÁVILA to SIGLA. Unlike the conditions of Update and DeleteTB, it takes
    // plain values, and Posiciona doubles the quote. An empty result means that it went through.
    EXPECT_EQ(t->Posiciona(U("1;D'ÁVILA")), "");
    ASSERT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(t->FieldByName("NOME")->AsString(), U("Marca d'Ávila"));
    EXPECT_TRUE(t->Filter().isEmpty()); // the filter set before is gone
    EXPECT_TRUE(t->Filtered());
    EXPECT_TRUE(t->prop_Filtro2.isEmpty());
    EXPECT_EQ(t->DataSet()->CommandText(),
              U("Select * from TMARCA where COD_EMPRESA = '1' and SIGLA = 'D''ÁVILA'"));

    struct Caso
    {
        const char* chave;
        int linhas;
        const char* sql;
    };
    // A value missing from the key counts as null, so "1" asks for SIGLA is null, and blanks
    // around the word are ignored. In the case made of quotes, ' or ''=' has each of its four
    // quotes doubled and is then wrapped in a pair, giving ''' or ''''=''', which stays one text
    // value. The last case must remain ÇA, because the RefreshTB check below reloads the record it
    // leaves current.
    for (const Caso& c : std::vector<Caso>{
             {"null", 0, "Select * from TMARCA where COD_EMPRESA is null  and SIGLA is null "},
             {"1;Null", 0, "Select * from TMARCA where COD_EMPRESA = '1' and SIGLA is null "},
             {"1", 0, "Select * from TMARCA where COD_EMPRESA = '1' and SIGLA is null "},
             {"1;' or ''='", 0, "Select * from TMARCA where COD_EMPRESA = '1' and SIGLA = ''' or ''''='''"},
             // Only the word itself is null: a value holding its letters is a value.
             {"1;ANULLA", 1, "Select * from TMARCA where COD_EMPRESA = '1' and SIGLA = 'ANULLA'"},
             {"1;NULLO", 0, "Select * from TMARCA where COD_EMPRESA = '1' and SIGLA = 'NULLO'"},
             {"1; null ", 0, "Select * from TMARCA where COD_EMPRESA = '1' and SIGLA is null "},
             {"1;ÇA", 1, "Select * from TMARCA where COD_EMPRESA = '1' and SIGLA = 'ÇA'"}}) {
        t->Posiciona(U(c.chave));
        EXPECT_EQ(t->RecordCount(), c.linhas) << c.chave;
        EXPECT_EQ(t->DataSet()->CommandText(), U(c.sql)) << c.chave;
    }

    // RefreshTB reopens on the current key and reads the record again.
    con.SqlConnection().Execute(QString::fromUtf8("update TMARCA set NOME = 'Ç''nova' where SIGLA = 'ÇA'"));
    t->RefreshTB();
    ASSERT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(t->FieldByName("NOME")->AsString(), U("Ç'nova"));
    // Puts the name back, since the tests share the suite's rows.
    con.SqlConnection().Execute(QString::fromUtf8("update TMARCA set NOME = 'Cedilha' where SIGLA = 'ÇA'"));
}

TEST_F(TBPesquisaFirebird, PosicionaTBReportsNoRowsAndRefusedConditions)
{
    auto t = Tabela("TBCli", "TCLIENTE");
    EXPECT_TRUE(t->PosicionaTB(U("NOME = 'ÁGUA D''OURO'")));
    EXPECT_EQ(t->FieldByName("CODIGO")->AsInteger(), 4);
    // Finding nothing is not an error: the answer is false and the table stays open with no rows.
    // A condition that the database refuses also answers false, but leaves all five rows showing.
    EXPECT_FALSE(t->PosicionaTB("CODIGO = 99"));
    EXPECT_TRUE(t->Active());
    EXPECT_EQ(t->RecordCount(), 0);
    EXPECT_FALSE(t->PosicionaTB("NAO_EXISTE = 1"));
    EXPECT_TRUE(t->Active());
    EXPECT_EQ(t->RecordCount(), 5); // open again without the condition
    EXPECT_TRUE(t->FFiltro3.isEmpty());

    t->prop_Filtro2 = "COD_EMPRESA = 2";
    // True keeps prop_Filtro2 beside the condition, so only company 2's code 1 is found. Without
    // it the same condition finds code 1 of both companies and prop_Filtro2 is cleared.
    EXPECT_TRUE(t->PosicionaTB("CODIGO = 1", true));
    EXPECT_EQ(t->RecordCount(), 1);
    EXPECT_TRUE(t->PosicionaTB("CODIGO = 1"));
    EXPECT_EQ(t->RecordCount(), 2); // the second condition was dropped
    EXPECT_TRUE(t->prop_Filtro2.isEmpty());

    // Pointing the table at itself is enough to make it count as nested. Both calls must then
    // refuse with their own message, which is why the text is caught and compared instead of only
    // expecting a throw.
    t->DataSetFieldZEQ = t.get();
    try {
        t->PosicionaTB("CODIGO = 1");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), U("Operação inválida para DataSetAninhado. PosicionaTB. Utilize locate"));
    }
    try {
        t->TB_Proximo();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), U("Operação inválida para DataSetAninhado. PosicionaTB. Utilize comandos básicos Next,Prior,First"));
    }
    // Cleared before t is destroyed, so that the table does not go away while still pointing at
    // itself.
    t->DataSetFieldZEQ = nullptr;
}

TEST_F(TBPesquisaFirebird, StepsWalkTheDatabaseTableOneRecordAtATime)
{
    // A text key: the neighbour's value holds a quote and accented letters.
    auto m = Tabela("TBMarca", "TMARCA");
    m->Posiciona("1;AB");
    std::vector<QString> vistos;
    // Three steps with only two records ahead: AB goes to D'ÁVILA, then to ÇA, and the third step
    // finds nothing further and stays. The order is the database's, where Ç comes after D.
    for (int i = 0; i < 3; ++i) {
        m->TB_Proximo();
        ASSERT_EQ(m->RecordCount(), 1);
        vistos.push_back(m->FieldByName("SIGLA")->AsString());
    }
    EXPECT_EQ(vistos, (std::vector<QString>{U("D'ÁVILA"), U("ÇA"), U("ÇA")})); // stays on the last
    m->TB_Anterior();
    EXPECT_EQ(m->FieldByName("SIGLA")->AsString(), U("D'ÁVILA"));
    // The first of these two steps reaches AB, and the second has nowhere to go.
    m->TB_Anterior();
    m->TB_Anterior();
    EXPECT_EQ(m->FieldByName("SIGLA")->AsString(), "AB"); // stays on the first

    // A numeric last field: next on an empty table goes to the smallest code; on the
    // largest it stays.
    auto t = Tabela("TBCli", "TCLIENTE");
    t->TabelaVazia();
    // Naming CODIGO makes the step go by that field alone, without the company. That is why it can
    // land on two rows at once.
    t->TB_Proximo(false, "CODIGO");
    EXPECT_EQ(t->RecordCount(), 2); // code 1 of both companies
    EXPECT_EQ(t->FieldByName("CODIGO")->AsInteger(), 1);
    // Code 4 is the largest, so the next step stays there and the step back gives 3.
    t->PosicionaTB("CODIGO = 4");
    t->TB_Proximo(false, "CODIGO");
    EXPECT_EQ(t->FieldByName("CODIGO")->AsInteger(), 4);
    t->TB_Anterior(false, "CODIGO");
    EXPECT_EQ(t->FieldByName("CODIGO")->AsInteger(), 3);
}

TEST_F(TBPesquisaFirebird, UltimoFindsTheLastNumber)
{
    auto t = Tabela("TBCli", "TCLIENTE");
    // No counter row for the client code exists yet, so the table goes to the largest code, 4.
    t->Ultimo();
    ASSERT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(t->FieldByName("NOME")->AsString(), U("ÁGUA D'OURO"));

    // A counter of its own: the table stands on its number, or on the largest when none has it.
    con.SqlConnection().Execute("insert into TGENERAT (COD_EMPRESA, TABELA, VALOR) values (1, 'TCLIENTECODIGO', 3)");
    t->Ultimo();
    EXPECT_EQ(t->FieldByName("CODIGO")->AsInteger(), 3);
    // No client has code 50, so Ultimo falls back to the largest code instead of showing an empty
    // table.
    con.SqlConnection().Execute("update TGENERAT set VALOR = 50 where TABELA = 'TCLIENTECODIGO'");
    t->Ultimo();
    EXPECT_EQ(t->FieldByName("CODIGO")->AsInteger(), 4);
    // The counter row is removed so that the suite's other tests do not find it.
    con.SqlConnection().Execute("delete from TGENERAT where TABELA = 'TCLIENTECODIGO'");
}

TEST_F(TBPesquisaFirebird, LocationAmongTheRowsHeld)
{
    auto t = Tabela("TBCli", "TCLIENTE");
    t->SetIndexFieldNames("COD_EMPRESA;CODIGO");
    struct Caso
    {
        std::vector<Variant> valores;
        bool achou;
        int codigo;
    };
    // A value of -1, an empty text or a null takes its field out of the search. So -1 with "ANA
    // O'NEIL" looks by name alone and finds code 3, while 2 with an empty name looks by code
    // alone. The field list also has to work in lower case, with blanks and with a closing
    // semicolon.
    for (const Caso& c : std::vector<Caso>{{{Variant(-1), Variant("ANA O'NEIL")}, true, 3},
                                           {{Variant(2), Variant("")}, true, 2},
                                           {{Variant::Null(), Variant(U("ÁGUA D'OURO"))}, true, 4},
                                           {{Variant(-1.5), Variant("NINGUÉM")}, false, 0}}) {
        EXPECT_EQ(t->LocateTB("codigo; nome;", c.valores), c.achou);
        if (c.achou)
            EXPECT_EQ(t->FieldByName("CODIGO")->AsInteger(), c.codigo);
        else
            EXPECT_TRUE(t->Eof());
        // Controls must be enabled again whether or not the record was found.
        EXPECT_TRUE(t->IsEnabledControlsTB());
    }
    // A text value is matched against the integer field, so "3" finds code 3.
    EXPECT_TRUE(t->LocateTB("CODIGO", Variant("3")));
    EXPECT_EQ(t->FieldByName("NOME")->AsString(), "ANA O'NEIL");

    // The table's own bookmark survives a reopen.
    t->Last();
    const int codigo = t->FieldByName("CODIGO")->AsInteger();
    // The returned bookmark is empty because the place is kept inside the table. That is also why
    // GotoBookMark below is given an empty one.
    EXPECT_TRUE(t->GetBookmark().isEmpty());
    t->Close();
    t->Open();
    t->First();
    t->GotoBookMark({});
    EXPECT_EQ(t->FieldByName("CODIGO")->AsInteger(), codigo);

    // The remembered order comes back on the same record.
    t->SetIndexFieldNames("NOME");
    t->MarcaRegistro();
    t->SetIndexFieldNames("COD_EMPRESA;CODIGO");
    ASSERT_TRUE(t->Locate("CODIGO", Variant(3)));
    // Brings back the NOME order that was in force at MarcaRegistro and stays on code 3, the
    // record just located.
    t->VaiParaRegistroMarcado();
    EXPECT_EQ(t->IndexFieldNames(), "NOME");
    EXPECT_EQ(t->FieldByName("CODIGO")->AsInteger(), 3);
    t->First();
    EXPECT_EQ(t->FieldByName("NOME")->AsString(), "ANA O'NEIL");

    t->SetIndexFieldNames("COD_EMPRESA;CODIGO");
    // After SetKey the assignments fill a search key and not the current record. GotoKey then
    // looks for that exact key in the current index, so both index fields are set.
    t->SetKey();
    t->FieldByName("COD_EMPRESA")->SetAsInteger(2);
    t->FieldByName("CODIGO")->SetAsInteger(1);
    EXPECT_TRUE(t->GotoKey());
    EXPECT_EQ(t->FieldByName("NOME")->AsString(), "FILIAL CLIENTE");
}

// The table's search component, and the screens the search layer registers.
class TComponentePesquisa : public TComponent, public IPesquisaDaTabela
{
public:
    // Chave is the answer the test prepares for Executa; Nome keeps the search name that the table
    // passed in.
    QString Chave, Nome;
    TQORConnection* Conexao = nullptr;
    void SetConnection(TQORConnection* c) override { Conexao = c; }
    void SetProp_NomePesquisa(const QString& n) override { Nome = n; }
    QString Executa() override { return Chave; }
};

// Records each request and answers as the test decides. The factory builds a new screen for each
// search, so everything worth reading afterwards lives in an Estado that the test owns.
class TTelaGeralFalsa : public ITelaPesquisaGeral
{
public:
    struct Estado
    {
        bool Confirma = true;
        std::vector<TPedidoPesquisaGeral> Pedidos;
        // Owned here and only lent out through XTB, so it must outlive the searches that read the
        // chosen row from it.
        std::unique_ptr<TMemTable> Resultado;
    };
    explicit TTelaGeralFalsa(Estado& e) : e_(e) {}
    bool Executa(const TPedidoPesquisaGeral& p) override
    {
        e_.Pedidos.push_back(p);
        return e_.Confirma;
    }
    TDataSet* XTB() override { return e_.Resultado.get(); }

private:
    Estado& e_;
};

TEST_F(TBPesquisaFirebird, PesquisaThroughTheTablesComponent)
{
    auto t = Tabela("TBCli", "TCLIENTE", false);
    TComponentePesquisa comp;
    t->SetProp_Pesquisa(&comp);
    // The table hands its own connection to the component as soon as it is set.
    EXPECT_EQ(comp.Conexao, &con);
    // The blanks around the key are trimmed: it opens the table on company 1, code 3.
    comp.Chave = " 1;3 ";
    EXPECT_TRUE(t->Pesquisa("clientes"));
    EXPECT_EQ(comp.Nome, "clientes");
    ASSERT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(t->FieldByName("NOME")->AsString(), "ANA O'NEIL");
    // A blank key counts as a cancelled search: the answer is false and the table stays on the
    // record it had.
    comp.Chave = "  ";
    EXPECT_FALSE(t->Pesquisa("clientes"));
    EXPECT_EQ(t->FieldByName("CODIGO")->AsInteger(), 3);
}

TEST_F(TBPesquisaFirebird, PesquisaThroughTheGeneralScreen)
{
    auto t = Tabela("TBCli", "TCLIENTE", false);
    t->SetIndexFieldNames("COD_EMPRESA;CODIGO");
    try {
        t->Pesquisa("x");
        FAIL() << "no screen registered";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), U("Tela de pesquisa não disponível"));
    }

    TTelaGeralFalsa::Estado tela;
    // Stands for the row the user picked. Its columns carry the names of the table's index fields,
    // because the search reads the key from them.
    tela.Resultado = std::make_unique<TMemTable>();
    tela.Resultado->FieldDefs().Add("COD_EMPRESA", ftInteger);
    tela.Resultado->FieldDefs().Add("CODIGO", ftInteger);
    tela.Resultado->CreateDataSet();
    tela.Resultado->AppendRecord({Variant(1), Variant(4)});
    TelasPesquisa().Geral = [&] { return std::make_unique<TTelaGeralFalsa>(tela); };
    t->UserCaption1 = "Extra";
    int cliques = 0;
    t->UserButtom1 = [&](TComponent*, TTB* lookup) {
        EXPECT_EQ(lookup, nullptr);
        ++cliques;
    };
    t->prop_Filtro2 = "COD_EMPRESA = 1";

    EXPECT_TRUE(t->Pesquisa("clientes", 7));
    ASSERT_EQ(tela.Pedidos.size(), 1u);
    const TPedidoPesquisaGeral& p = tela.Pedidos[0];
    EXPECT_EQ(p.Xtabela, "TCLIENTE");
    EXPECT_EQ(p.XNomePesquisa, "CLIENTES");
    EXPECT_EQ(p.Xfiltro2, "COD_EMPRESA = 1");
    EXPECT_EQ(p.XCodEmpresa, 7);
    EXPECT_EQ(p.ConexaoPesquisa, &con);
    EXPECT_EQ(p.UserCaption1, "Extra");
    // The request's button takes one argument where the table's handler takes two. Calling it must
    // reach the table's handler once, with no lookup table.
    ASSERT_TRUE(p.UserButtom1);
    EXPECT_FALSE(p.UserButtom2);
    p.UserButtom1(nullptr);
    EXPECT_EQ(cliques, 1);
    // Built from the index fields and the picked row: COD_EMPRESA and CODIGO with 1 and 4.
    EXPECT_EQ(t->Filter(), "COD_EMPRESA = '1' and CODIGO = '4'");
    EXPECT_TRUE(t->Filtered());
    EXPECT_EQ(t->prop_Filtro2, " "); // the table was not filtered before
    ASSERT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(t->FieldByName("NOME")->AsString(), U("ÁGUA D'OURO"));
    EXPECT_TRUE(t->XverificaPesquisa);

    // Cancelled: back on the record it stood on.
    tela.Confirma = false;
    // Puts the table on client 3 first. The cancelled search then builds its filter from that
    // record's key, replacing the shorter text set here.
    t->SetFilter("CODIGO = 3");
    EXPECT_FALSE(t->Pesquisa("clientes"));
    EXPECT_EQ(t->Filter(), "COD_EMPRESA = '1' and CODIGO = '3'");
    EXPECT_TRUE(t->prop_Filtro2.isEmpty());
    EXPECT_EQ(t->FieldByName("NOME")->AsString(), "ANA O'NEIL");

    // Cancelled on a closed table: the fallback value.
    auto fechada = Tabela("TBCli2", "TCLIENTE", false);
    // With no current record to take a key from, the one index field gets 0. No client has that
    // code, so the table opens empty.
    fechada->SetIndexFieldNames("CODIGO");
    EXPECT_FALSE(fechada->Pesquisa("clientes"));
    EXPECT_EQ(fechada->Filter(), "CODIGO = '0'");
    EXPECT_TRUE(fechada->Active());
    EXPECT_EQ(fechada->RecordCount(), 0);
}

// Notes each call as table/view in a list that the test owns, so a search that should not show the
// screen is seen by the list not growing.
class TTelaAvancadaFalsa : public ITelaPesquisaAvancada
{
public:
    explicit TTelaAvancadaFalsa(QStringList& visoes) : visoes_(visoes) {}
    bool Executa(TTB* Tabela, const QString& NomeVisao) override
    {
        visoes_.append(Tabela->TabelaSemDB() + "/" + NomeVisao);
        return true;
    }
    // Reports a changed view, and the test expects the table to have FRecarregaVisao set after the
    // search.
    bool MudouVisao() const override { return true; }

private:
    QStringList& visoes_;
};

TEST_F(TBPesquisaFirebird, AdvancedSearchIsEnabledPerTableAndModule)
{
    auto t = Tabela("TBCli", "TCLIENTE", false);
    EXPECT_TRUE(t->PossuiPesquisaAvancada());
    EXPECT_TRUE(t->PossuiPesquisaAvancada("TCIDADE"));
    EXPECT_FALSE(t->PossuiPesquisaAvancada("TSOL_MAX_OS")); // its module has it off
    EXPECT_FALSE(t->PossuiPesquisaAvancada("TMARCA"));
    // A name holding quotes must simply not be found, without an error and without matching
    // another table's row.
    EXPECT_FALSE(t->PossuiPesquisaAvancada("X' or '1'='1"));
    // Without a connection or without a table name there is nothing to look up, and the answer is
    // false, not an exception.
    TTB semConexao;
    semConexao.SetTableName("TCLIENTE");
    EXPECT_FALSE(semConexao.PossuiPesquisaAvancada());
    TTB semNome;
    semNome.SetConnection(&con);
    EXPECT_FALSE(semNome.PossuiPesquisaAvancada());

    try {
        t->PesquisaAvancada("padrao");
        FAIL() << "no screen registered";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), U("Tela de pesquisa avançada não disponível"));
    }
    QStringList visoes;
    TelasPesquisa().Avancada = [&] { return std::make_unique<TTelaAvancadaFalsa>(visoes); };
    EXPECT_TRUE(t->PesquisaAvancada("padrao"));
    EXPECT_TRUE(t->FRecarregaVisao);
    EXPECT_EQ(visoes, QStringList{"TCLIENTE/padrao"});
    auto marca = Tabela("TBMarca", "TMARCA", false);
    EXPECT_FALSE(marca->PesquisaAvancada("padrao")); // not enabled: nothing shown
    EXPECT_EQ(visoes.size(), 1);
}

// Moves the table to client 4 as a user would and then gives the answer it was built with. It
// works on the caller's own table, not on a copy.
class TDialogoFalso : public IDialogoPesquisaTabela
{
public:
    TDialogoFalso(bool confirma, QStringList& titulos) : confirma_(confirma), titulos_(titulos) {}
    bool Executa(TTB* Tabela, const QString& Caption) override
    {
        titulos_.append(Caption);
        Tabela->Locate("CODIGO", Variant(4));
        return confirma_;
    }

private:
    bool confirma_;
    QStringList& titulos_;
};

TEST_F(TBPesquisaFirebird, Pesquisa3UsesThePlatformSearchDialog)
{
    auto t = Tabela("TBCli", "TCLIENTE");
    t->SetIndexFieldNames("COD_EMPRESA;CODIGO");
    EXPECT_THROW(t->Pesquisa3("Nome", "COD_EMPRESA", "CODIGO", "NOME"), Exception);
    QStringList titulos;
    bool confirma = true;
    // confirma is captured by reference and read each time a dialog is built, so changing it
    // further down alters the next answer without registering again.
    TelasPesquisa().Dialogo = [&] { return std::make_unique<TDialogoFalso>(confirma, titulos); };
    EXPECT_TRUE(t->Pesquisa3("Nome", "COD_EMPRESA", "CODIGO", "NOME"));
    EXPECT_EQ(titulos, QStringList{"Pesquisa por Nome"});
    EXPECT_EQ(t->IndexFieldNames(), "COD_EMPRESA;CODIGO");
    EXPECT_FALSE(t->Active()); // the table ends closed
    // The search before left the table closed, so it is opened again for the cancelled one.
    t->Open();
    confirma = false;
    EXPECT_FALSE(t->Pesquisa3("Nome", "COD_EMPRESA", "CODIGO", "NOME"));
}

TEST_F(TBPesquisaFirebird, SmallOperations)
{
    auto t = Tabela("TBCli", "TCLIENTE");
    t->First();
    // These steps move among the rows the table already holds, unlike TB_Proximo and TB_Anterior,
    // which go to the database.
    EXPECT_TRUE(t->Posterior());
    EXPECT_EQ(t->RecNo(), 2);
    EXPECT_TRUE(t->Anterior());
    EXPECT_EQ(t->RecNo(), 1);
    EXPECT_EQ(t->SomaCampo("LIMITE"), 0.0);
    TDialogosGravados dialogos;
    t->Procura("NOME");
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    EXPECT_EQ(dialogos->Messages()[0].text, "Ver rotina procura");

    QTemporaryDir pasta;
    GravaArquivo(pasta.filePath("a.tmp"), "x");
    GravaArquivo(pasta.filePath("b.txt"), "x");
    GravaArquivo(pasta.filePath("sub/c.tmp"), "x");
    t->XPathAlias = pasta.path();
    // Only the folder itself is cleared: a.tmp goes and sub/c.tmp stays. For the pattern with
    // "../", b.txt staying shows that the folder part is not just dropped and the rest run here.
    t->ApagaArquivos("*.tmp");
    t->ApagaArquivos("../*.txt");
    EXPECT_FALSE(QFile::exists(pasta.filePath("a.tmp")));
    EXPECT_TRUE(QFile::exists(pasta.filePath("b.txt")));
    EXPECT_TRUE(QFile::exists(pasta.filePath("sub/c.tmp")));
}

TEST_F(TBPesquisaFirebird, TheTablesFolderComesFromTheUsersSettings)
{
    QTemporaryDir config, pasta;
    // Points the stored settings at a temporary folder, so the test neither reads nor changes
    // those of the user running it. It has to come before the first read.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // The settings are kept under the program's file name in upper case, so the test must write
    // under the same name for the table to find them.
    const QString programa = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUpper();
    auto t = Tabela("TBCli", "TCLIENTE");

    EXPECT_FALSE(t->verificatmp()); // nothing stored: no folder, no file
    EXPECT_EQ(t->XPathAlias, "");

    // Stored with a closing separator, read back without it. The folder is then known but still
    // empty, so verificatmp stays false until files are written there.
    TRegistro().Grava("ZEQ", programa, "RELATORIO", pasta.path() + "/");
    EXPECT_FALSE(t->verificatmp());
    EXPECT_EQ(t->XPathAlias, pasta.path());
    GravaArquivo(pasta.filePath("atual.tmp"), "x");
    GravaArquivo(pasta.filePath("velho.bak"), "x");
    EXPECT_TRUE(t->verificatmp());
    t->ApagaArquivos("*.bak");
    EXPECT_FALSE(QFile::exists(pasta.filePath("velho.bak")));

    // A value stored without its closing separator loses no letter.
    TRegistro().Grava("ZEQ", programa, "RELATORIO", pasta.path());
    t->AchaPathAlias();
    EXPECT_EQ(t->XPathAlias, pasta.path());
    // The temporary folder goes away with this test, so the variable must not keep pointing at it.
    qunsetenv("XDG_CONFIG_HOME");

    TDialogosGravados dialogos;
    EXPECT_EQ(t->PegaSysDir(), "");
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    EXPECT_EQ(dialogos->Messages()[0].text, "implementar PegaSysDir");
    EXPECT_FALSE(t->VerificaSeIDEAberto("", "")); // no windows in a program without a screen
}

} // namespace
