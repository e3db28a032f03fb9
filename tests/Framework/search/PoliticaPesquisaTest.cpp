// The list screens' own rules and the statements they search with.
#include "Framework/search/NucleoPesquisa.h"
#include "Framework/search/PoliticaPesquisa.h"

#include <gtest/gtest.h>

namespace {

// Builds the common starting input that the statement tests then adjust. The index is a semicolon
// list: "COD_EMPRESA;NOME" ends up as "order by COD_EMPRESA,NOME", and the last field, NOME, is
// the one compared with the text. The typed text "LU" does not appear in the expected statements,
// because they carry the :pesquisa parameter instead.
TEntradaPesquisa Entrada(TSqlEngine banco, const QString& tabela, const QString& indice)
{
    TEntradaPesquisa e;
    e.Banco = banco;
    e.Xtabela = tabela;
    e.CamposSelect = QStringLiteral("COD_EMPRESA, CODIGO, NOME");
    e.Indice = indice;
    e.TipoDicionario = QStringLiteral("ftString");
    e.TipoCampo = ftString;
    e.Texto = QStringLiteral("LU");
    return e;
}

} // namespace

TEST(PoliticaPesquisa, EachScreenKeepsItsOwnRules)
{
    // These four are copies held for the whole test. The table below keeps only references to
    // them, so they must outlive it.
    const auto g = TPoliticaPesquisa::Geral(), p = TPoliticaPesquisa::Produto(), n = TPoliticaPesquisa::NotaFiscal(),
               f = TPoliticaPesquisa::Fornecedor();
    // The rows are filled by position, so the order of these members has to match the order of the
    // values in each row. A new rule goes at the same place in the struct and in all four rows.
    struct Linha
    {
        const TPoliticaPesquisa& pol;
        const char *nome, *opcao, *ativo, *fonetica, *grade;
        int altura;
        bool ativos, semEmpresa, focoTexto, confere;
        TModoData data;
    };
    const Linha casos[] = {
        {g, "NOME_PESQ_PADRAO", "OPCAO_PESQ_PADRAO", "ATIVO_PESQ_PADRAO", "BUSFONETICA_PESQ_PADRAO", "PESQ_PADRAO_", 70,
         true, true, false, false, mdEditorData},
        {p, "NOME_PESQ_ITEM", "OPCAO_PESQ_ITEM", "ATIVO_PESQ_ITEM", "BUSFONETICA_PESQ_ITEM", "PESQ_PADRAO_PRODUTO", 80,
         true, true, false, false, mdOcultaTexto},
        {n, "NOME_PESQ_PADRAO_NF", "OPCAO_PESQ_PADRAO_NF", "", "BUSFONETICA_PESQ_NF", "PESQ_PADRAO_NF", 80, false, false,
         true, true, mdEditorData},
        {f, "NOME_PESQ_PAD_FORN", "OPCAO_PESQ_PAD_FUNC", "ATIVO_PESQ_PAD_FUNC", "BUSFONETICA_PESQ_ITEM",
         "PESQ_PADRAO_FORNECE", 80, true, true, false, false, mdOcultaTextoSegundo},
    };
    for (const Linha& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(c.pol.PrefixoNome, c.nome);
        EXPECT_EQ(c.pol.PrefixoOpcao, c.opcao);
        // The invoice screen has no active/inactive choice, so its prefix is empty and TemAtivos
        // is false in the same row. The two values belong together.
        EXPECT_EQ(c.pol.PrefixoAtivo, c.ativo);
        EXPECT_EQ(c.pol.PrefixoFonetica, c.fonetica);
        EXPECT_EQ(c.pol.PrefixoGrade, c.grade);
        EXPECT_EQ(c.pol.AlturaPercentual, c.altura);
        EXPECT_EQ(c.pol.TemAtivos, c.ativos);
        EXPECT_EQ(c.pol.RespeitaSessaoSemEmpresa, c.semEmpresa);
        EXPECT_EQ(c.pol.FocoTextoAposFiltrado, c.focoTexto);
        EXPECT_EQ(c.pol.ConfereCamposSelect, c.confere);
        EXPECT_EQ(c.pol.ModoData, c.data);
    }
    EXPECT_EQ(g.LarguraOpcoesSemAtivos, 250);
    EXPECT_EQ(p.LarguraOpcoesSemAtivos, 249);
    EXPECT_TRUE(g.AjustaOrcamento);
    // One failing screen is enough to make the whole "or" true, so this line proves that the
    // budget adjustment belongs to the general screen alone.
    EXPECT_FALSE(p.AjustaOrcamento || n.AjustaOrcamento || f.AjustaOrcamento);
    EXPECT_FALSE(g.OcultaBotoesUsuario);
    EXPECT_TRUE(p.OcultaBotoesUsuario && n.OcultaBotoesUsuario && f.OcultaBotoesUsuario);
    EXPECT_TRUE(p.TamanhoSoTexto);
    EXPECT_FALSE(g.TamanhoSoTexto || n.TamanhoSoTexto || f.TamanhoSoTexto);
}

TEST(PoliticaPesquisa, AGivenSearchName)
{
    // A prefixed name is the table, "_P_" and the short name: TFORNECE with NOME gives
    // TFORNECE_P_NOME. The product rule expects a complete name and swaps just the code search for
    // TPRODUTO_P_N_ES; the name search passes through unchanged.
    EXPECT_EQ(NomePesquisaDado(ndPrefixado, "TFORNECE", "NOME"), "TFORNECE_P_NOME");
    EXPECT_EQ(NomePesquisaDado(ndProduto, "TPRODUTO", "TPRODUTO_P_CODI"), "TPRODUTO_P_N_ES");
    EXPECT_EQ(NomePesquisaDado(ndProduto, "TPRODUTO", "TPRODUTO_P_NOME"), "TPRODUTO_P_NOME");
}

TEST(PoliticaPesquisa, ClassificationStopsAtTheFirstLevelNotChosen)
{
    struct Caso
    {
        TClassificacao c;
        const char* esperado;
    };
    // Codes are positional: family, group, then sub-groups 1 to 7. Positions left out of the
    // braces are zero, which means not chosen. In {3, 7, 11, 0, 13} the zero at sub-group 2 ends
    // the condition, so 13 is dropped although it has a value. The last row fills all nine levels.
    // The comparison is exact, so the mixed case of cod_subGrupo1 and the closing " and " count
    // too.
    const Caso casos[] = {
        {{}, ""},
        {{3}, "cod_familia = 3 and "},
        {{3, 7}, "cod_familia = 3 and cod_grupo = 7 and "},
        {{3, 7, 11, 12}, "cod_familia = 3 and cod_grupo = 7 and cod_subGrupo1 = 11 and cod_subgrupo2 = 12 and "},
        {{3, 7, 11, 0, 13}, "cod_familia = 3 and cod_grupo = 7 and cod_subGrupo1 = 11 and "},
        {{3, 7, 1, 2, 3, 4, 5, 6, 7},
         "cod_familia = 3 and cod_grupo = 7 and cod_subGrupo1 = 1 and cod_subgrupo2 = 2 and cod_subgrupo3 = 3 and "
         "cod_subgrupo4 = 4 and cod_subgrupo5 = 5 and cod_subgrupo6 = 6 and cod_subgrupo7 = 7 and "},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(CondicaoClassificacao(c.c), c.esperado);
}

TEST(PoliticaPesquisa, TheMaterialClassIsASubqueryNotAListOfCodes)
{
    // The first argument is the class and the second the company. Class 0 means no class and adds
    // nothing, while (4, 2) puts 2 in the company test and 4 in COD_CLA_MATERIAL. The closing "
    // and " lets the text stand in front of the next condition.
    EXPECT_EQ(CondicaoClasseMaterial(0, 1), "");
    EXPECT_EQ(CondicaoClasseMaterial(4, 2),
              " (CODIGO IN ( SELECT TPRODUTO.CODIGO FROM TPRODUTO INNER JOIN TFAMILIA ON (TPRODUTO.COD_EMPRESA = "
              "TFAMILIA.COD_EMPRESA AND TPRODUTO.COD_FAMILIA = TFAMILIA.CODIGO)  WHERE TPRODUTO.COD_EMPRESA = 2 AND "
              "TFAMILIA.COD_CLA_MATERIAL = 4)) and ");
}

TEST(PoliticaPesquisa, InvoiceConfigurationFilter)
{
    struct Caso
    {
        const char *m, *s, *ss, *esperado;
    };
    // The values are model, series and sub-series, and each one filled in adds its own comparison.
    // A lone space counts as empty, so the first row gives no condition. The values are written
    // into the text as quoted literals, so the quote in A'B has to be doubled to 'A''B' or it
    // would end the literal early.
    const Caso casos[] = {
        {"", " ", "", ""},
        {"55", "", "2", "modelo = '55' and sub_serie = '2' and "},
        {"55", "1", "2", "modelo = '55' and serie = '1' and sub_serie = '2' and "},
        {"", "A'B", "", "serie = 'A''B' and "},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(CondicaoConfiguracaoNF(c.m, c.s, c.ss), c.esperado);
}

TEST(PoliticaPesquisa, SupplierKindAndSupplies)
{
    // The flags are positional: the first takes type 0 or null, the second types 2 and 3, the
    // third type 1, and the fourth types 0, 1 and null. No flag means no restriction. The
    // fragments start with " and " because they are placed after the search comparison, unlike the
    // classification, which goes before it and ends with " and ".
    EXPECT_EQ(CondicaoTipoFornecedor({}), "");
    EXPECT_EQ(CondicaoTipoFornecedor({false, true}), " and ((tipo = 2) or (tipo = 3))");
    EXPECT_EQ(CondicaoTipoFornecedor({false, false, true}), " and (tipo = 1) ");
    EXPECT_EQ(CondicaoTipoFornecedor({true}), " and ((tipo = 0) or (tipo is null)) ");
    EXPECT_EQ(CondicaoTipoFornecedor({false, false, false, true}), " and ((tipo = 1) or (tipo = 0) or (tipo is null)) ");

    // This text leaves its first parenthesis open on purpose. Alone it is closed by ")", and with
    // a family the " or " branch goes inside before "))" closes both. The outer pair keeps the
    // "or" from escaping the conditions that precede it, since "and" binds tighter in SQL.
    const QString prod = " and (codigo in(select cod_fornecedor from tfornece_materiais where cod_empresa = "
                         "tfornece.cod_empresa and cod_produto = 9)";
    const QString fam = "codigo in(select cod_fornecedor from tfornece_familia_grp where cod_empresa = "
                        "tfornece.cod_empresa and cod_familia = 3";
    struct Caso
    {
        TMaterialFornecedor m;
        QString esperado;
    };
    // The values are positional: product, family, family group, service group, service sub-group,
    // and then the code compared with tfornece_me.cod_produto. A zero leaves its part out, so {0,
    // 3, 5} has no product test and narrows family 3 to group 5.
    const Caso casos[] = {
        {{9}, prod + ")"},
        {{0, 3}, " and " + fam + ")"},
        {{0, 3, 5}, " and " + fam + " and cod_familia_grp = 5)"},
        // A product and a family: the suppliers of either.
        {{9, 3, 5}, prod + " or " + fam + " and cod_familia_grp = 5))"},
        // A group left over without its family does nothing.
        {{9, 0, 5}, prod + ")"},
        {{0, 0, 0, 4, 6},
         " and codigo in(select cod_fornecedor from tfornece_serv_te where tfornece_serv_te.cod_empresa = "
         "tfornece.cod_empresa and tfornece_serv_te.cod_grupo_serv_ter = 4 and "
         "tfornece_serv_te.cod_sub_grupo_serv_ter = 6)"},
        {{0, 0, 0, 0, 0, 8},
         " and codigo in(select cod_fornecedor from tfornece_me where tfornece_me.cod_empresa = tfornece.cod_empresa "
         "and tfornece_me.cod_produto = 8)"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(CondicaoMaterialFornecedor(c.m), c.esperado);
}

TEST(PoliticaPesquisa, SubGroupLevelFilters)
{
    // The arguments are level, independent levels, company, family, group and the code chosen one
    // level above. With dependent levels, level 1 ignores that last code, here 7, and level 2
    // compares it with cod_anterior. With independent levels the links come from TFAMSUB_AUX. Its
    // first level uses "not in", where a single null in the subquery would make the test unknown
    // for each row not found, so nulls are filtered out there.
    EXPECT_EQ(CondicaoSubGrupo(1, false, 1, 3, 7, 7), " nivel = 1 and COD_FAMILIA = 3 and cod_grupo = 7");
    EXPECT_EQ(CondicaoSubGrupo(2, false, 1, 3, 7, 11),
              " nivel = 2 and COD_FAMILIA = 3 and cod_grupo = 7 and cod_anterior = 11");
    // A link row without a child must not hide the unmarked sub-groups.
    EXPECT_EQ(CondicaoSubGrupo(1, true, 2, 3, 7, 7),
              " cod_familia = 3 and cod_grupo = 7 and ((exibe_pri_nivel = 1) or(codigo not in (select "
              "COD_SUBGRUPO_FILHO from TFAMSUB_AUX  where cod_empresa = 2 and cod_familia = 3 and cod_grupo = 7 and "
              "COD_SUBGRUPO_FILHO is not null )))");
    // Below the first level the link table is asked for the children of the chosen parent, 12
    // here. The level number itself does not appear in the text. A null child needs no filter in
    // this branch, because a null in an "in" list never turns a real match away.
    EXPECT_EQ(CondicaoSubGrupo(3, true, 2, 3, 7, 12),
              " cod_familia = 3 and cod_grupo = 7 and codigo in (select COD_SUBGRUPO_FILHO from TFAMSUB_AUX  where "
              "cod_empresa = 2 and cod_familia = 3 and cod_grupo = 7 and cod_subgrupo_pai = 12 )");
}

// The statement of each screen, on SQL Server to the letter and on Firebird.
TEST(PoliticaPesquisa, GoldenStatementsPerScreen)
{
    // Each case starts from the same product input and lets prepara change it. The sql is compared
    // character by character, double spaces included, so a harmless-looking spacing change in the
    // builder fails here.
    struct Caso
    {
        const char* nome;
        TSqlEngine banco;
        std::function<void(TEntradaPesquisa&)> prepara;
        const char* sql;
    };
    // The classification {3, 7} is placed straight after the where and before the company test,
    // which is why it must end with " and ". Showing the active choice without setting Ativos
    // yields the INATIVO condition.
    auto produto = [](TEntradaPesquisa& e) {
        e.Especiais = teTEMPRESA;
        e.MostraAtivos = true;
        e.CondicaoAntes = CondicaoClassificacao({3, 7});
    };
    // The company test stays in the statement although the dictionary is said to lack the column,
    // since only TEMPRESA is treated as special here. MostraAtivos is not set, so no INATIVO
    // condition follows.
    auto nota = [](TEntradaPesquisa& e) {
        e.Xtabela = "TNOTA_FISCAL";
        e.Especiais = teTEMPRESA;
        e.DicionarioTemCodEmpresa = false; // no dictionary check on this screen
        e.CondicaoAntes = CondicaoConfiguracaoNF("55", "", "1");
    };
    // PalavraWhere replaces the usual " Where ", so the expected text has a lower-case word. With
    // faTodos the INATIVO condition disappears even though the choice is shown, and the supplier
    // type comes after the comparison with the text.
    auto fornecedor = [](TEntradaPesquisa& e) {
        e.Xtabela = "TFORNECE";
        e.Especiais = teTEMPRESA;
        e.PalavraWhere = " where ";
        e.MostraAtivos = true;
        e.Ativos = faTodos;
        e.CondicaoDepois = CondicaoTipoFornecedor({false, false, true});
    };
    // The two engines differ only in the comparison. SQL Server puts its collation after the
    // parameter; Firebird puts it on the column, casts the parameter and names an escape
    // character. The '\\' in the source is a single backslash in the statement.
    const Caso casos[] = {
        {"produto", TSqlEngine::SqlServer, produto,
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_familia = 3 and cod_grupo = 7 and cod_empresa = "
         ":cod_empresa and  ((INATIVO is NULL) or (INATIVO = 0))  and NOME like  :pesquisa  COLLATE "
         "Latin1_General_CI_AI  order by COD_EMPRESA,NOME"},
        {"produto", TSqlEngine::Firebird, produto,
         "select COD_EMPRESA, CODIGO, NOME from TPRODUTO Where cod_familia = 3 and cod_grupo = 7 and cod_empresa = "
         ":cod_empresa and  ((INATIVO is NULL) or (INATIVO = 0))  and NOME COLLATE UNICODE_CI_AI like  "
         "CAST(:pesquisa AS VARCHAR(62)) ESCAPE '\\'  order by COD_EMPRESA,NOME"},
        {"nota", TSqlEngine::SqlServer, nota,
         "select COD_EMPRESA, CODIGO, NOME from TNOTA_FISCAL Where modelo = '55' and sub_serie = '1' and cod_empresa = "
         ":cod_empresa and NOME like  :pesquisa  COLLATE Latin1_General_CI_AI  order by COD_EMPRESA,NOME"},
        {"nota", TSqlEngine::Firebird, nota,
         "select COD_EMPRESA, CODIGO, NOME from TNOTA_FISCAL Where modelo = '55' and sub_serie = '1' and cod_empresa = "
         ":cod_empresa and NOME COLLATE UNICODE_CI_AI like  CAST(:pesquisa AS VARCHAR(62)) ESCAPE '\\'  order by "
         "COD_EMPRESA,NOME"},
        {"fornecedor", TSqlEngine::SqlServer, fornecedor,
         "select COD_EMPRESA, CODIGO, NOME from TFORNECE where cod_empresa = :cod_empresa and NOME like  :pesquisa  "
         "COLLATE Latin1_General_CI_AI  and (tipo = 1)  order by COD_EMPRESA,NOME"},
        {"fornecedor", TSqlEngine::Firebird, fornecedor,
         "select COD_EMPRESA, CODIGO, NOME from TFORNECE where cod_empresa = :cod_empresa and NOME COLLATE "
         "UNICODE_CI_AI like  CAST(:pesquisa AS VARCHAR(62)) ESCAPE '\\'  and (tipo = 1)  order by COD_EMPRESA,NOME"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.nome) + (c.banco == TSqlEngine::Firebird ? " fb" : " mssql"));
        // The table given here is TPRODUTO for all cases. The invoice and supplier cases replace
        // it in prepara, which therefore has to run before the statement is built.
        TEntradaPesquisa e = Entrada(c.banco, "TPRODUTO", "COD_EMPRESA;NOME");
        c.prepara(e);
        EXPECT_EQ(MontaInstrucaoPesquisa(e).Sql, c.sql);
    }
}

// The invoice screen with a date search and phonetic matching ticked compares the date
// itself: the phonetic function of a date matches nothing.
TEST(PoliticaPesquisa, InvoiceDateSearchIsNotPhonetic)
{
    for (TSqlEngine b : {TSqlEngine::SqlServer, TSqlEngine::Firebird}) {
        TEntradaPesquisa e = Entrada(b, "TNOTA_FISCAL", "COD_EMPRESA;DATA_EMISSAO");
        e.Especiais = teTEMPRESA;
        // The dictionary type and the field type are both set to date, because Entrada fills both
        // with a string type. Fonetica stays on to show that it gives way to the date.
        e.TipoDicionario = "ftDate";
        e.TipoCampo = ftDate;
        e.Fonetica = true;
        e.EditorData = true;
        const QString sql = MontaInstrucaoPesquisa(e).Sql;
        EXPECT_FALSE(sql.contains("funFonetica")) << sql.toStdString();
        // The expected piece has "=" right after the company test, so neither "like" nor a
        // collation may slip into a date comparison.
        EXPECT_TRUE(sql.contains("cod_empresa = :cod_empresa and DATA_EMISSAO =  :pesquisa ")) << sql.toStdString();
    }
}

// Product and invoice screens search every other table by company, even one whose
// dictionary lacks the company column, and the shared tables too.
TEST(PoliticaPesquisa, OnlyTheCompanyTableIsSpecialOnTheOwnScreens)
{
    for (const char* t : {"TMUNICIPIOS", "TPRODUTO"}) {
        TEntradaPesquisa e = Entrada(TSqlEngine::SqlServer, t, "COD_EMPRESA;NOME");
        e.Especiais = teTEMPRESA;
        e.DicionarioTemCodEmpresa = false;
        EXPECT_TRUE(MontaInstrucaoPesquisa(e).Sql.contains("cod_empresa = :cod_empresa")) << t;
    }
    // On the company table itself a company test would make no sense, so the statement goes
    // straight to the CODIGO comparison. With a single-field index there is one order column and
    // no comma.
    TEntradaPesquisa e = Entrada(TSqlEngine::SqlServer, "TEMPRESA", "CODIGO");
    e.Especiais = teTEMPRESA;
    EXPECT_EQ(MontaInstrucaoPesquisa(e).Sql, "select COD_EMPRESA, CODIGO, NOME from TEMPRESA Where CODIGO LIKE :pesquisa order by CODIGO");
}
