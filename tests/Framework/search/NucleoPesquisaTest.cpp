// The search core: field rules, patterns, remembered-choice sections and golden statements.
#include "Framework/search/Fonetica.h"
#include "Framework/search/NucleoPesquisa.h"

#include "Framework/data/QORConnection.h"
#include "tests/Framework/data/DataTestSupport.h"
#include "tests/Framework/fixtures/FixtureLoader.h"

#include <gtest/gtest.h>

namespace {

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

// The match is exact in case, and null means the statement has no such parameter. The pointer
// leads into r.Params, so the caller must keep the result in a variable for as long as it is used.
const TSqlParam* Param(const TInstrucaoPesquisa& r, const char* nome)
{
    for (const TSqlParam& p : r.Params)
        if (p.Name == QLatin1String(nome))
            return &p;
    return nullptr;
}

// TPRODUTO with its active filter offered; text "A_B", date 5 March 2024.
TEntradaPesquisa Produto(TSqlEngine banco, const QString& campo, const QString& opcao)
{
    // Turns the words of the case table into an input. "ativo" and "fonetica" are not match
    // options, so they fall through to opIniciandoCom and their patterns end in "%". Any field
    // word other than "texto" and "numero" means the date.
    TEntradaPesquisa e;
    e.Banco = banco;
    e.Xtabela = "TPRODUTO";
    e.CamposSelect = "COD_EMPRESA, CODIGO, NOME";
    // The choice is offered in every case, yet the INATIVO condition must show up only where
    // Ativos is faAtivo.
    e.MostraAtivos = true;
    e.Ativos = opcao == "ativo" ? faAtivo : faTodos;
    e.Fonetica = opcao == "fonetica";
    e.Opcao = opcao == "exato" ? opExato : opcao == "contendo" ? opContendo : opIniciandoCom;
    // The underscore is a LIKE wildcard, so each expected pattern shows whether it was escaped:
    // "A[_]B" on SQL Server, "A\_B" on Firebird, and plain "A_B" for the phonetic search.
    e.Texto = "A_B";
    e.Data = EncodeDate(2024, 3, 5);
    if (campo == "texto") {
        // The company column leads the index but is not the one searched; the condition uses the
        // next field, while "order by" uses the whole index.
        e.Indice = "COD_EMPRESA;NOME";
        e.TipoDicionario = "ftString";
        e.TipoCampo = ftString;
    } else if (campo == "numero") {
        e.Indice = "COD_EMPRESA;CODIGO";
        e.TipoDicionario = "ftInteger";
        e.TipoCampo = ftInteger;
    } else {
        e.Indice = "COD_EMPRESA;DATA_CADASTRO";
        e.TipoDicionario = "ftDate";
        e.TipoCampo = ftDate;
        // Makes the value come from Data instead of Texto, which is why the date cases expect a
        // date and not "A_B".
        e.EditorData = true;
    }
    return e;
}

// Two databases, three kinds of field and five options give the thirty cases. The whole statement
// is compared as text, so the doubled spaces count: a change in spacing alone breaks these cases.
TEST(InstrucaoPesquisa, GoldenStatementsPerOptionFieldAndDatabase)
{
    struct Caso
    {
        TSqlEngine banco;
        const char* campo;
        const char* opcao; // inicio / exato / contendo, or ativo / fonetica (with "Iniciando com")
        const char* sql;
        // The value bound to :pesquisa, which carries the wildcards; the statement itself holds
        // only the parameter name.
        const char* pesquisa;
    };
    // Text gets an accent-blind and case-blind collation on both databases, on the value for SQL
    // Server and on the column for Firebird. Firebird also casts a number to text before LIKE and
    // names its escape character. Dates are compared with "=", so the five options differ only by
    // the INATIVO condition, and the phonetic choice has no effect on them. The date reads month
    // first on SQL Server, 03/05/2024, and day first on Firebird, 05/03/2024.
    const Caso casos[] = {
        {TSqlEngine::SqlServer, "texto", "inicio",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and NOME like  :pesquisa  COLLATE Latin1_General_CI_AI  order by COD_EMPRESA,NOME",
         "A[_]B%"},
        {TSqlEngine::SqlServer, "texto", "exato",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and NOME like  :pesquisa  COLLATE Latin1_General_CI_AI  order by COD_EMPRESA,NOME",
         "A[_]B"},
        {TSqlEngine::SqlServer, "texto", "contendo",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and NOME like  :pesquisa  COLLATE Latin1_General_CI_AI  order by COD_EMPRESA,NOME",
         "%A[_]B%"},
        {TSqlEngine::SqlServer, "texto", "ativo",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and  ((INATIVO is NULL) or (INATIVO = 0))  and NOME like  :pesquisa  COLLATE Latin1_General_CI_AI  order by COD_EMPRESA,NOME",
         "A[_]B%"},
        {TSqlEngine::SqlServer, "texto", "fonetica",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and dbo.funFonetica(NOME) like  dbo.funFonetica( :pesquisa  COLLATE Latin1_General_CI_AI  )  order by COD_EMPRESA,NOME",
         "A_B%"},
        {TSqlEngine::SqlServer, "numero", "inicio",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and CODIGO like  :pesquisa  order by COD_EMPRESA,CODIGO",
         "A[_]B%"},
        {TSqlEngine::SqlServer, "numero", "exato",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and CODIGO like  :pesquisa  order by COD_EMPRESA,CODIGO",
         "A[_]B"},
        {TSqlEngine::SqlServer, "numero", "contendo",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and CODIGO like  :pesquisa  order by COD_EMPRESA,CODIGO",
         "%A[_]B%"},
        {TSqlEngine::SqlServer, "numero", "ativo",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and  ((INATIVO is NULL) or (INATIVO = 0))  and CODIGO like  :pesquisa  order by COD_EMPRESA,CODIGO",
         "A[_]B%"},
        {TSqlEngine::SqlServer, "numero", "fonetica",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and dbo.funFonetica(CODIGO) like  dbo.funFonetica( :pesquisa  )  order by COD_EMPRESA,CODIGO",
         "A_B%"},
        {TSqlEngine::SqlServer, "data", "inicio",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and DATA_CADASTRO =  :pesquisa  order by COD_EMPRESA,DATA_CADASTRO",
         "03/05/2024"},
        {TSqlEngine::SqlServer, "data", "exato",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and DATA_CADASTRO =  :pesquisa  order by COD_EMPRESA,DATA_CADASTRO",
         "03/05/2024"},
        {TSqlEngine::SqlServer, "data", "contendo",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and DATA_CADASTRO =  :pesquisa  order by COD_EMPRESA,DATA_CADASTRO",
         "03/05/2024"},
        {TSqlEngine::SqlServer, "data", "ativo",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and  ((INATIVO is NULL) or (INATIVO = 0))  and DATA_CADASTRO =  :pesquisa  order by COD_EMPRESA,DATA_CADASTRO",
         "03/05/2024"},
        {TSqlEngine::SqlServer, "data", "fonetica",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and DATA_CADASTRO =  :pesquisa  order by COD_EMPRESA,DATA_CADASTRO",
         "03/05/2024"},
        {TSqlEngine::Firebird, "texto", "inicio",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and NOME COLLATE UNICODE_CI_AI like  CAST(:pesquisa AS VARCHAR(62)) ESCAPE '\\'  order by COD_EMPRESA,NOME",
         "A\\_B%"},
        {TSqlEngine::Firebird, "texto", "exato",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and NOME COLLATE UNICODE_CI_AI like  CAST(:pesquisa AS VARCHAR(62)) ESCAPE '\\'  order by COD_EMPRESA,NOME",
         "A\\_B"},
        {TSqlEngine::Firebird, "texto", "contendo",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and NOME COLLATE UNICODE_CI_AI like  CAST(:pesquisa AS VARCHAR(62)) ESCAPE '\\'  order by COD_EMPRESA,NOME",
         "%A\\_B%"},
        {TSqlEngine::Firebird, "texto", "ativo",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and  ((INATIVO is NULL) or (INATIVO = 0))  and NOME COLLATE UNICODE_CI_AI like  CAST(:pesquisa AS VARCHAR(62)) ESCAPE '\\'  order by COD_EMPRESA,NOME",
         "A\\_B%"},
        {TSqlEngine::Firebird, "texto", "fonetica",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and dbo.funFonetica(NOME) like  dbo.funFonetica( :pesquisa  )  order by COD_EMPRESA,NOME",
         "A_B%"},
        {TSqlEngine::Firebird, "numero", "inicio",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and CAST(CODIGO AS VARCHAR(30)) like  CAST(:pesquisa AS VARCHAR(62)) ESCAPE '\\'  order by COD_EMPRESA,CODIGO",
         "A\\_B%"},
        {TSqlEngine::Firebird, "numero", "exato",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and CAST(CODIGO AS VARCHAR(30)) like  CAST(:pesquisa AS VARCHAR(62)) ESCAPE '\\'  order by COD_EMPRESA,CODIGO",
         "A\\_B"},
        {TSqlEngine::Firebird, "numero", "contendo",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and CAST(CODIGO AS VARCHAR(30)) like  CAST(:pesquisa AS VARCHAR(62)) ESCAPE '\\'  order by COD_EMPRESA,CODIGO",
         "%A\\_B%"},
        {TSqlEngine::Firebird, "numero", "ativo",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and  ((INATIVO is NULL) or (INATIVO = 0))  and CAST(CODIGO AS VARCHAR(30)) like  CAST(:pesquisa AS VARCHAR(62)) ESCAPE '\\'  order by COD_EMPRESA,CODIGO",
         "A\\_B%"},
        {TSqlEngine::Firebird, "numero", "fonetica",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and dbo.funFonetica(CAST(CODIGO AS VARCHAR(30))) like  dbo.funFonetica( :pesquisa  )  order by COD_EMPRESA,CODIGO",
         "A_B%"},
        {TSqlEngine::Firebird, "data", "inicio",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and DATA_CADASTRO =  :pesquisa  order by COD_EMPRESA,DATA_CADASTRO",
         "05/03/2024"},
        {TSqlEngine::Firebird, "data", "exato",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and DATA_CADASTRO =  :pesquisa  order by COD_EMPRESA,DATA_CADASTRO",
         "05/03/2024"},
        {TSqlEngine::Firebird, "data", "contendo",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and DATA_CADASTRO =  :pesquisa  order by COD_EMPRESA,DATA_CADASTRO",
         "05/03/2024"},
        {TSqlEngine::Firebird, "data", "ativo",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and  ((INATIVO is NULL) or (INATIVO = 0))  and DATA_CADASTRO =  :pesquisa  order by COD_EMPRESA,DATA_CADASTRO",
         "05/03/2024"},
        {TSqlEngine::Firebird, "data", "fonetica",
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and DATA_CADASTRO =  :pesquisa  order by COD_EMPRESA,DATA_CADASTRO",
         "05/03/2024"},
    };
    for (const Caso& c : casos) {
        const TInstrucaoPesquisa r = MontaInstrucaoPesquisa(Produto(c.banco, c.campo, c.opcao));
        SCOPED_TRACE(std::string(c.campo) + " " + c.opcao + (c.banco == TSqlEngine::Firebird ? " Firebird" : " SQL Server"));
        EXPECT_EQ(r.Sql, c.sql);
        // Stops here when the parameter is absent, because the next line dereferences the pointer.
        ASSERT_NE(Param(r, "pesquisa"), nullptr);
        EXPECT_EQ(Param(r, "pesquisa")->Value.AsString(), c.pesquisa);
        ASSERT_NE(Param(r, "cod_empresa"), nullptr);
        // Produto sets no company, so 1 is what an input gives when the company is left alone.
        EXPECT_EQ(Param(r, "cod_empresa")->Value.AsInteger(), 1);
    }
}

// The table above compares values as text and cannot tell a real date from a string that looks
// like one. This checks the type: Firebird gets an ftDate, SQL Server a string.
TEST(InstrucaoPesquisa, ADateIsBoundTypedOutsideSqlServer)
{
    const TInstrucaoPesquisa fb = MontaInstrucaoPesquisa(Produto(TSqlEngine::Firebird, "data", "exato"));
    EXPECT_EQ(Param(fb, "pesquisa")->DataType, ftDate);
    EXPECT_EQ(Param(fb, "pesquisa")->Value.AsDateTime(), EncodeDate(2024, 3, 5));
    const TInstrucaoPesquisa ms = MontaInstrucaoPesquisa(Produto(TSqlEngine::SqlServer, "data", "exato"));
    EXPECT_EQ(Param(ms, "pesquisa")->DataType, ftString);
}

// A column with a time part would equal a plain date only at midnight, so the day becomes a
// half-open range. The 15:30 in the input is dropped: the bounds are 5 March 00:00, included, and
// 6 March 00:00, excluded. A row at 23:59:59 on the 5th is found, one at midnight on the 6th is
// not.
TEST(InstrucaoPesquisa, ADateTimeFieldMatchesTheWholeDay)
{
    TEntradaPesquisa e = Produto(TSqlEngine::Firebird, "data", "exato");
    e.Indice = "COD_EMPRESA;DATA";
    e.TipoCampo = ftDateTime;
    e.Data = EncodeDateTime(2024, 3, 5, 15, 30, 0, 0);
    const TInstrucaoPesquisa r = MontaInstrucaoPesquisa(e);
    EXPECT_EQ(r.Sql, "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_empresa = :cod_empresa and DATA >=  "
                     ":pesquisa  and DATA < :pesquisa_fim  order by COD_EMPRESA,DATA");
    EXPECT_EQ(Param(r, "pesquisa")->Value.AsDateTime(), EncodeDate(2024, 3, 5));
    EXPECT_EQ(Param(r, "pesquisa_fim")->Value.AsDateTime(), EncodeDate(2024, 3, 6));
}

TEST(InstrucaoPesquisa, SpecialTablesAndTheCallersCondition)
{
    struct Caso
    {
        const char* tabela;
        // False removes the company condition, as TSEM_EMPRESA and TPAISES show.
        bool temCodEmpresa;
        const char* filtro2;
        bool fonetica;
        const char* sql;
    };
    // TEMPRESA is matched by CODIGO although the index given is NOME, and TMUNICIPIOS gets no
    // company condition even though the flag is true. U_OBSERVACAO has its own column name,
    // u_cod_empresa, but the parameter is still called cod_empresa, so the code that binds it need
    // not know the table.
    const Caso casos[] = {
        {"TEMPRESA", false, "", false, "select F from TEMPRESA Where CODIGO LIKE :pesquisa order by NOME"},
        {"TMUNICIPIOS", true, "", false, "select F from TMUNICIPIOS Where NOME LIKE :pesquisa order by NOME"},
        {"TSEM_EMPRESA", false, "", false, "select F from TSEM_EMPRESA Where NOME LIKE :pesquisa order by NOME"},
        // Phonetic without a company condition wraps the value as well.
        {"TPAISES", false, "", true,
         "select F from TPAISES Where dbo.funFonetica(NOME) like  dbo.funFonetica( :pesquisa  COLLATE "
         "Latin1_General_CI_AI  )  order by NOME"},
        {"U_OBSERVACAO", true, "", false,
         "select F from U_OBSERVACAO Where u_cod_empresa = :cod_empresa and NOME like  :pesquisa  COLLATE "
         "Latin1_General_CI_AI  order by NOME"},
        // An "or" in the caller's condition stays inside its parentheses.
        {"TCLIENTE", true, "TIPO = 'F' or TIPO = 'J'", false,
         "select F from TCLIENTE Where cod_empresa = :cod_empresa and (TIPO = 'F' or TIPO = 'J') and NOME like  "
         ":pesquisa  COLLATE Latin1_General_CI_AI  order by NOME"},
    };
    for (const Caso& c : casos) {
        // A new input for each case keeps one case's settings out of the next. The database is not
        // set, and the SQL Server collation in the expected texts shows which one applies by
        // default.
        TEntradaPesquisa e;
        e.Xtabela = c.tabela;
        e.CamposSelect = "F";
        e.Indice = "NOME";
        e.TipoDicionario = "ftString";
        e.DicionarioTemCodEmpresa = c.temCodEmpresa;
        e.Xfiltro2 = c.filtro2;
        e.Fonetica = c.fonetica;
        e.Texto = "X";
        const TInstrucaoPesquisa r = MontaInstrucaoPesquisa(e);
        EXPECT_EQ(r.Sql, c.sql) << c.tabela;
        // The parameter must be in the list exactly when the statement names it; one without the
        // other would leave a value unused or a marker unbound.
        EXPECT_EQ(Param(r, "cod_empresa") != nullptr, QString(r.Sql).contains(":cod_empresa")) << c.tabela;
    }
    // The short form for TEMPRESA follows the database too: on Firebird it needs the same cast and
    // escape clause as the general form.
    TEntradaPesquisa e;
    e.Banco = TSqlEngine::Firebird;
    e.Xtabela = "TEMPRESA";
    e.CamposSelect = "CODIGO, NOME";
    e.Indice = "CODIGO";
    e.Opcao = opContendo;
    e.Texto = "1";
    EXPECT_EQ(MontaInstrucaoPesquisa(e).Sql,
              "select CODIGO, NOME from TEMPRESA Where CAST(CODIGO AS VARCHAR(30)) LIKE CAST(:pesquisa AS VARCHAR(62)) ESCAPE '\\' "
              "order by CODIGO");
    // The same input is reused, so the field list, the text "1" and opContendo carry over from
    // above. On SQLite the phonetic function is called without the "dbo." prefix, by the plain
    // name under which it is registered on the connection.
    e.Banco = TSqlEngine::Sqlite;
    e.Xtabela = "TCLIENTE";
    e.Indice = "COD_EMPRESA;NOME";
    e.Fonetica = true;
    EXPECT_EQ(MontaInstrucaoPesquisa(e).Sql,
              "select CODIGO, NOME from TCLIENTE Where cod_empresa = :cod_empresa and funFonetica(NOME) like  funFonetica( "
              ":pesquisa  )  order by COD_EMPRESA,NOME");
}

// "Iniciando com" adds "%" only while the typed text is shorter than the box, "contendo" puts one
// on both sides at any length, and "exato" adds none. An empty text therefore gives "%" or "%%",
// which match any text.
TEST(InstrucaoPesquisa, PatternsAtTheBoxLimit)
{
    struct Caso
    {
        TOpcaoPesquisa opcao;
        const char* texto;
        // The number of characters the box accepts. It is compared with the text as typed, before
        // escaping: "ABCD_" fills a box of 5 although its pattern has six characters.
        int maximo;
        TSqlEngine banco;
        const char* padrao;
    };
    // Firebird escapes with a backslash, so the backslash is doubled as well. SQL Server puts the
    // special character in brackets; only "[" needs that and not "]", so "[A]_" becomes
    // "[[]A][_]".
    const Caso casos[] = {
        {opIniciandoCom, "ABCDE", 5, TSqlEngine::Firebird, "ABCDE"}, // fills the box: no room for "%"
        {opIniciandoCom, "ABCD", 5, TSqlEngine::Firebird, "ABCD%"},
        {opIniciandoCom, "", 5, TSqlEngine::Firebird, "%"},
        {opExato, "ABC", 5, TSqlEngine::Firebird, "ABC"},
        {opContendo, "ABCDE", 5, TSqlEngine::Firebird, "%ABCDE%"},
        {opContendo, "ABCD", 5, TSqlEngine::Firebird, "%ABCD%"}, // not an "ends with" search
        {opContendo, "ABC", 5, TSqlEngine::Firebird, "%ABC%"},
        {opContendo, "", 5, TSqlEngine::Firebird, "%%"},
        {opContendo, "10%_\\", 30, TSqlEngine::Firebird, "%10\\%\\_\\\\%"},
        {opContendo, "10%_[", 30, TSqlEngine::SqlServer, "%10[%][_][[]%"},
        {opContendo, "O'BRIEN", 30, TSqlEngine::SqlServer, "%O'BRIEN%"},
        // What is typed is searched as typed in every option.
        {opIniciandoCom, "PECA_", 30, TSqlEngine::Firebird, "PECA\\_%"},
        {opIniciandoCom, "ABCD_", 5, TSqlEngine::Firebird, "ABCD\\_"}, // the box is full, escape or not
        {opExato, "50%", 30, TSqlEngine::Firebird, "50\\%"},
        {opIniciandoCom, "A_B%", 30, TSqlEngine::SqlServer, "A[_]B[%]%"},
        {opExato, "[A]_", 30, TSqlEngine::SqlServer, "[[]A][_]"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(PadraoPesquisa(c.opcao, c.texto, c.maximo, c.banco), c.padrao) << c.texto;
    // The phonetic function takes the text itself.
    EXPECT_EQ(PadraoPesquisa(opIniciandoCom, "A_B", 30, TSqlEngine::Firebird, false), "A_B%");
}

// Whatever the box accepts fits the parameter it is bound to, wildcards and escapes included.
TEST(InstrucaoPesquisa, TheParameterHoldsAnyPatternTheBoxAllows)
{
    // The worst case is a text made only of characters that need an escape. Sixty backslashes
    // become 120 characters, and "contendo" adds two wildcards, so the parameter must hold 122. A
    // size taken from the box alone would be too small.
    for (const int maximo : {1, 4, 60}) {
        // One character that stays as it is and two that double when escaped, the backslash being
        // the escape character itself.
        for (const QChar c : {QChar(u'A'), QChar(u'%'), QChar(u'\\')}) {
            // One short of full and exactly full, the two sides of the rule for the closing "%".
            // With a box of 1 the shorter text is empty.
            for (const int tamanho : {maximo - 1, maximo}) {
                const QString texto(tamanho, c);
                for (const TOpcaoPesquisa o : {opIniciandoCom, opExato, opContendo})
                    EXPECT_LE(PadraoPesquisa(o, texto, maximo, TSqlEngine::Firebird).size(),
                              TamanhoParametroPesquisa(texto, maximo))
                        << maximo << " " << texto.toStdString() << " " << o;
            }
        }
    }
}

// The searched field is the first in the index that is not the company column. The company name is
// recognised in any case, the field comes back with its case unchanged, and spaces around it are
// removed. An index without the company column gives its first field.
TEST(InstrucaoPesquisa, TheSearchedField)
{
    EXPECT_EQ(CampoPesquisado("COD_EMPRESA;NOME;CODIGO"), "NOME");
    EXPECT_EQ(CampoPesquisado("cod_empresa;nome"), "nome");
    EXPECT_EQ(CampoPesquisado("NOME;DATA"), "NOME");
    EXPECT_EQ(CampoPesquisado("CODIGO"), "CODIGO");
    EXPECT_EQ(CampoPesquisado("COD_EMPRESA; NOME ;X"), "NOME");
}

TEST(InstrucaoPesquisa, RememberedChoiceSections)
{
    // With the last argument false the section holds both numbers, "1;7"; with true the first
    // number and its semicolon are left out, so the 2 of the second call does not appear. The
    // table name follows the second number with nothing in between. A different layout would not
    // find choices remembered under this one.
    EXPECT_EQ(SessaoPesquisa("OPCAO_PESQ_PADRAO", 1, 7, "TPRODUTO", false), "OPCAO_PESQ_PADRAO_1;7TPRODUTO");
    EXPECT_EQ(SessaoPesquisa("NOME_PESQ_PADRAO", 2, 7, "TCLIENTE", true), "NOME_PESQ_PADRAO_7TCLIENTE");
}

TEST(Fonetica, SoundAlikesMeetAndFirebirdGetsOnePackage)
{
    // Pairs that sound alike must give the same code, whatever their case, accents or outer
    // spaces. Here "z" and "s" meet, so LUIZ and Luis are equal.
    EXPECT_EQ(Fonetica("  LUIZ "), Fonetica("Luis"));
    EXPECT_EQ(Fonetica("BRAZIL"), Fonetica("Brasil"));
    EXPECT_EQ(Fonetica(U("JOSÉ")), Fonetica("jose"));
    // These two fix the code itself and not just equality. In "Conceição" the "n" becomes "m", the
    // "ç" becomes "s" and the accent goes; in "Phillipe-Chaves" "ph" becomes "f", "ch" becomes
    // "x", the hyphen goes, and the double "l" stays.
    EXPECT_EQ(Fonetica(U("Conceição")), "comceisao");
    EXPECT_EQ(Fonetica("Phillipe-Chaves"), "fillipexaves");
    // The first statement declares a package named DBO and the second holds the replacements. The
    // package name is what lets Firebird accept the call dbo.funFonetica(...), the same text that
    // SQL Server gets.
    const QStringList ddl = InstrucoesFoneticaFirebird();
    // Fatal, because the checks below index both entries.
    ASSERT_EQ(ddl.size(), 2);
    EXPECT_TRUE(ddl[0].startsWith("CREATE PACKAGE DBO AS BEGIN FUNCTION FUNFONETICA("));
    // The database must apply the same replacements as the C++ function; otherwise the two would
    // give different codes for one name. When a rule changes, both have to change.
    EXPECT_TRUE(ddl[1].contains(U("REPLACE(LOWER(TRIM(TEXTO)), 'ch', 'x')")));
    EXPECT_TRUE(ddl[1].contains(U(", 'ç', 's')")));
    EXPECT_TRUE(ddl[1].contains(", '-', '')"));
}

TEST(Fonetica, RegisteredOnSqliteConnections)
{
    testsupport::SqliteFixture banco;
    ASSERT_TRUE(banco.IsValid()) << banco.Error().toStdString();
    testsupport::TFabricaFixa fab{banco.Settings()};
    TQORConnection con;
    con.SetFabricaConexao(fab.Fabrica());
    // The system tables are not needed here, as the query goes straight to the SQL connection.
    con.SetProp_CarregarTabelasSistema(false);
    con.Open();
    ASSERT_TRUE(con.Connected());
    // SQLite keeps its functions per connection, so this has to come after Open and be repeated
    // for every new connection.
    GaranteFuncaoFonetica(con);
    const TSqlResult r = con.SqlConnection().Query("select funFonetica(NOME) from TCIDADE order by CODIGO");
    ASSERT_EQ(r.Rows.size(), 2u);
    // The first row is compared with the C++ function, which shows that the query reaches the same
    // rules. The second uses a fixed text, with the "n" of the city's name turned into "m", so
    // that an error shared by both sides would still be seen.
    EXPECT_EQ(r.Rows[0][0].AsString(), Fonetica(U("SÃO PAULO")));
    EXPECT_EQ(r.Rows[1][0].AsString(), "campimas");
}

} // namespace
