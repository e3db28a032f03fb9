// The table statement builder as a table of property sets and the exact statements they give.
#include "Framework/data/TB.h"
#include "Framework/data/TBSql.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

namespace {

// Compares the SQL built by MontaSqlTabela with exact strings and checks the helpers around it:
// table names, client index names, master values and key lists. The builder works from a
// TEntradaSqlTabela and a dictionary table alone, so no connection is needed; Cliente supplies
// that table, with an aggregate and a U_ column among its fields because the builder treats both
// specially. The order of its columns is part of the expected texts. Master values come from an
// in-memory dataset, and only the last test uses a TTB.
TSTabela Cliente()
{
    TSTabela t;
    t.NomeTabela = "TCLIENTE";
    for (const char* n : {"COD_EMPRESA", "CODIGO", "NOME", "ME", "OBS", "U_EXTRA", "TOTAL"}) {
        TSatrib a;
        a.Campo = n;
        a.Tipo = QString(n) == "TOTAL" ? "ftAggregate" : "ftString";
        t.Campos.push_back(a);
    }
    return t;
}

// One row of the table below: ajusta changes an entry that already names TCLIENTE, and esperado is
// the full statement that must result.
struct Caso
{
    const char* nome;
    std::function<void(TEntradaSqlTabela&)> ajusta;
    const char* esperado;
};

TEST(TBSql, BuildsTheStatementFromTheSettings)
{
    const TSTabela t = Cliente();
    const std::vector<Caso> casos = {
        {"all columns", [](auto&) {}, "Select * from TCLIENTE"},
        {"suffix .DB dropped", [](auto& e) { e.TableName = "TCLIENTE.DB"; }, "Select * from TCLIENTE"},
        {"first open empty",
         [](auto& e) {
             // Filtro3 works without this flag, as the sub-select case below shows; Filter and
             // Filtro2 depend on it.
             e.Filtered = true;
             e.Filtro3 = CondicaoChavesNulas({"COD_EMPRESA", "CODIGO"});
         },
         "Select * from TCLIENTE where COD_EMPRESA is null  and CODIGO is null "},
        {"aggregate select list keeps no order",
         [](auto& e) {
             // The index field NOME would normally give an order by, but a count(*) list leaves it
             // out.
             e.CamposSlq = "count(*)";
             e.IndexFieldNames = "NOME";
         },
         "Select count(*) from TCLIENTE"},
        {"duplicates dropped", [](auto& e) { e.CamposSlq = "codigo, nome,codigo"; }, "Select CODIGO, NOME from TCLIENTE"},
        {"ignored fields walk the dictionary, U_ kept, aggregates skipped",
         [](auto& e) {
             // Ignored fields switch the builder to walking the dictionary. ME comes out although
             // only nome and U_EXTRA are asked for, its name being contained in NOME, and U_EXTRA
             // stays in spite of being ignored.
             e.CamposSlq = "nome,U_EXTRA";
             e.CamposSQLIgnorados = "OBS,U_EXTRA";
         },
         "Select NOME, ME, U_EXTRA from TCLIENTE"},
        {"order by from the index fields",
         [](auto& e) { e.IndexFieldNames = "NOME DESC;CODIGO"; },
         "Select * from TCLIENTE order by NOME DESC,CODIGO"},
        {"filter, second and third conditions",
         [](auto& e) {
             e.Filter = "NOME like 'A%'";
             e.Filtered = true;
             e.Filtro2 = "CODIGO > 1";
             e.Filtro3 = "1=2";
         },
         "Select * from TCLIENTE where NOME like 'A%' and CODIGO > 1 and 1=2"},
        {"filter ignored unless filtered",
         [](auto& e) {
             // Filtered stays false, which drops Filtro2 along with Filter.
             e.Filter = "CODIGO = 1";
             e.Filtro2 = "CODIGO > 1";
         },
         "Select * from TCLIENTE"},
        {"master link",
         [](auto& e) {
             // The two lists pair by position, but column and parameter both take the name from
             // the index list: CODIGO paired with COD_PEDIDO gives COD_PEDIDO = :COD_PEDIDO.
             e.TemMestre = true;
             e.MasterFields = "COD_EMPRESA;CODIGO";
             e.IndexFieldNames = "COD_EMPRESA;COD_PEDIDO";
         },
         "Select * from TCLIENTE where (COD_EMPRESA = :COD_EMPRESA) and COD_PEDIDO = :COD_PEDIDO order by "
         "COD_EMPRESA,COD_PEDIDO"},
        {"company grouping",
         [](auto& e) {
             e.TemMestre = true;
             e.MasterFields = "COD_EMPRESA";
             e.IndexFieldNames = "COD_EMPRESA";
             e.AgruparEmpresa = true;
             // Only slot 2 is filled; company 1 joins the condition without being set.
             e.EmpresaAgrupar[2] = 7;
         },
         "Select * from TCLIENTE where ((COD_EMPRESA = :COD_EMPRESA) or (cod_empresa = 1)  or (cod_empresa = 7) ) "
         " order by COD_EMPRESA"},
        {"a lower-case where inside the select list does not count as the statement's",
         [](auto& e) {
             // The inner where must not be taken for the statement's own, or Filtro3 would be
             // joined with "and" where a "where" is needed.
             e.CamposSlq = "(select max(x) from y where z = 1) as M";
             e.Filtro3 = "1=2";
         },
         "Select (select max(x) from y where z = 1) as M from TCLIENTE where 1=2"},
        {"update", [](auto& e) {
             e.TipoSql = TSUpdate;
             // For an update the select list carries the assignments that follow "set".
             e.CamposSlq = "NOME = 'X'";
             e.Filter = "CODIGO = 1";
             e.Filtered = true;
         }, "Update TCLIENTE set NOME = 'X' where CODIGO = 1"},
        {"delete", [](auto& e) { e.TipoSql = TSDelete; }, "Delete from TCLIENTE"},
    };
    for (const Caso& c : casos) {
        // A fresh entry for each case, so no setting leaks into the next one.
        TEntradaSqlTabela e;
        e.TableName = "TCLIENTE";
        c.ajusta(e);
        EXPECT_EQ(MontaSqlTabela(e, &t).Texto, QString(c.esperado)) << c.nome;
    }
}

// Besides the text, the builder returns what the caller needs later: the field names, the master
// parameters and the company put in slot 1.
TEST(TBSql, ReportsWhatTheFieldsAndGroupingDependOn)
{
    const TSTabela t = Cliente();
    TEntradaSqlTabela e;
    e.TableName = "TCLIENTE";
    e.CamposSlq = "codigo,nome,codigo";
    EXPECT_EQ(MontaSqlTabela(e, &t).NomesSelect, QStringList({"CODIGO", "NOME"}));
    e.CamposSlq = "*";
    // A star names no columns, so the list is empty.
    EXPECT_TRUE(MontaSqlTabela(e, &t).NomesSelect.isEmpty());
    // An aggregate is a field of the table, never a column of its statement.
    e.CamposSQLIgnorados = "OBS";
    // With a field to ignore, the star is expanded into the dictionary's columns without OBS.
    const TSaidaSqlTabela ignorando = MontaSqlTabela(e, &t);
    EXPECT_EQ(ignorando.Texto, "Select COD_EMPRESA, CODIGO, NOME, ME, U_EXTRA from TCLIENTE");
    EXPECT_EQ(ignorando.NomesSelect, QStringList({"COD_EMPRESA", "CODIGO", "NOME", "ME", "U_EXTRA", "TOTAL"}));
    e.CamposSQLIgnorados.clear();

    e.TemMestre = true;
    e.MasterFields = "COD_EMPRESA";
    e.IndexFieldNames = "COD_EMPRESA";
    e.AgruparEmpresa = true;
    // The entry leaves its company slots alone; the builder reports company 1 by itself.
    EXPECT_EQ(MontaSqlTabela(e, &t).EmpresaAgrupar1, 1);
    EXPECT_EQ(MontaSqlTabela(e, &t).ParametrosMestre, QStringList({"COD_EMPRESA"}));
}

TEST(TBSql, AnInsertWithNothingElseIsAnError)
{
    TEntradaSqlTabela e;
    e.TableName = "TCLIENTE";
    e.TipoSql = TSInsert;
    try {
        MontaSqlTabela(e, nullptr);
        // FAIL records the failure and returns from the test, so the catch below handles only what
        // the builder throws.
        FAIL() << "no error";
    } catch (const Exception& ex) {
        EXPECT_EQ(ex.Message(), "Erro ao Montar SQL Table. Erro: Error Message");
    }
}

TEST(TBSql, ConfigurationTablesAndNames)
{
    EXPECT_TRUE(TabelaDeConfiguracao("TCFG_SER"));
    EXPECT_TRUE(TabelaDeConfiguracao("tcfg_n"));       // part of a longer listed name
    EXPECT_FALSE(TabelaDeConfiguracao("TCLIENTE"));
    EXPECT_FALSE(TabelaDeConfiguracao(""));
    EXPECT_EQ(NomeSemDB("TCLI.DB"), "TCLI");
    // The suffix is recognised in either case, and the rest of the name keeps its own.
    EXPECT_EQ(NomeSemDB("tcli.db"), "tcli");
    EXPECT_EQ(NomeSemDB("TCLI"), "TCLI");
    // No keys give no condition at all, not a fragment that would break the where clause.
    EXPECT_EQ(CondicaoChavesNulas({}), "");
}

TEST(TBSql, ClientIndexFromTheIndexFields)
{
    EXPECT_EQ(NomeIndiceCliente(""), "");
    const QString n = NomeIndiceCliente("NOME DESC;CODIGO");
    EXPECT_EQ(n.size(), 20);
    EXPECT_TRUE(n.startsWith('I'));
    EXPECT_EQ(n, NomeIndiceCliente("NOME DESCCODIGO")); // named after the list without ";"
    // The name is made from the text as typed, so upper and lower case give different indexes.
    EXPECT_NE(n, NomeIndiceCliente("nome DESC;codigo"));
    // The digests, worked out apart from the code, of the list without ";" in the ANSI
    // code page: printf 'NOME DESCCODIGO' | md5sum, printf 'DESCRI\xc7\xc3OCOD' | md5sum.
    EXPECT_EQ(n, "Id7f7acb0e96efe526c2");
    EXPECT_EQ(NomeIndiceCliente(QString::fromUtf8("DESCRIÇÃO;COD")), "I204753172b06ba3814e");
    QString campos, desc;
    // Both ";" and "," separate fields. Names are trimmed and put in upper case, directions are
    // removed, and only the descending fields go into desc.
    CamposIndiceCliente("nome DESC; codigo ASC,uf", campos, desc);
    EXPECT_EQ(campos, "NOME;CODIGO;UF");
    EXPECT_EQ(desc, "NOME");
}

// A master with one record of the given values.
struct Mestre
{
    TMemTable t;
    Mestre()
    {
        t.FieldDefs().Add("COD", ftInteger);
        t.FieldDefs().Add("VALOR", ftFloat);
        t.FieldDefs().Add("DATA", ftDate);
        t.FieldDefs().Add("NOME", ftString, 30);
        t.CreateDataSet();
    }
    // The values must follow the order of the field definitions above, since AppendRecord fills
    // fields by position.
    void Registro(const Variant& cod, const Variant& valor, const Variant& data, const Variant& nome)
    {
        t.AppendRecord({cod, valor, data, nome});
    }
};

TEST(TBSql, MasterValuesAreTypedNotReformatted)
{
    Mestre m;
    m.Registro(Variant(3), Variant(1.5), Variant::FromDateTime(EncodeDate(2024, 2, 29)), Variant("SILVA, J"));
    const QString mf = "COD;VALOR;DATA;NOME";
    const QString ix = "D_COD;D_VALOR;D_DATA;D_NOME";
    // Each master field supplies the value and the index field at the same position supplies the
    // parameter name, so NOME ends up under D_NOME.
    auto v = ValoresMestre(mf, ix, &m.t, {});
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].Valor.AsInteger(), 3);
    EXPECT_DOUBLE_EQ(v[1].Valor.AsDouble(), 1.5);
    EXPECT_DOUBLE_EQ(v[2].Valor.AsDateTime(), EncodeDate(2024, 2, 29));
    EXPECT_EQ(v[3].Valor.AsString(), "SILVA, J"); // the comma stays in a text key
    EXPECT_EQ(v[3].Nome, "D_NOME");

    Mestre nulos;
    nulos.Registro(Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null());
    v = ValoresMestre(mf, ix, &nulos.t, {});
    EXPECT_EQ(v[0].Valor.AsInteger(), 0);
    EXPECT_EQ(v[1].Valor.AsInteger(), 0);
    // A null date becomes 1 January 1890, while the other null fields, text included, read as 0.
    EXPECT_DOUBLE_EQ(v[2].Valor.AsDateTime(), EncodeDate(1890, 1, 1));
    EXPECT_EQ(v[3].Valor.AsInteger(), 0);

    nulos.t.Close(); // a closed master gives the defaults of the parameter types
    v = ValoresMestre(mf, ix, &nulos.t, {ftInteger, ftFloat, ftDate, ftString});
    EXPECT_EQ(v[0].Valor.AsInteger(), 0);
    // A closed master gives year 1 for a date, unlike the 1890 of a null in an open one.
    EXPECT_DOUBLE_EQ(v[2].Valor.AsDateTime(), EncodeDate(1, 1, 1));
}

TEST(TBSql, MasterConditionQuotesItsLiterals)
{
    Mestre m;
    // With 9 February the day could also pass for a month, so '02/09/2024' proves that the month
    // comes first.
    m.Registro(Variant(3), Variant(1.5), Variant::FromDateTime(EncodeDate(2024, 2, 9)), Variant("D'AVILA, J"));
    EXPECT_EQ(CondicaoMestreLiteral("COD;VALOR;DATA;NOME", "D_COD;D_VALOR;D_DATA;D_NOME", &m.t),
              "D_COD = '3' and D_VALOR = '1.5' and D_DATA = '02/09/2024'and D_NOME = 'D''AVILA, J' ");
    Mestre nulos;
    // Null values become '0' and '1/1/1890', the latter without padding zeros. AUSENTE is not a
    // field of the master, and its pair is left out without an error.
    nulos.Registro(Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null());
    EXPECT_EQ(CondicaoMestreLiteral("COD;DATA;AUSENTE", "D_COD;D_DATA;D_X", &nulos.t),
              "D_COD = '0' and D_DATA = '1/1/1890' ");
    EXPECT_EQ(CondicaoMestreLiteral("", "D_COD", &nulos.t), "");
}

// Key lists split into the table's slots: empty items are no slot, and there are 100 slots.
TEST(TBSql, KeyValueListsFillTheValueSlots)
{
    // One value more than there are slots.
    QStringList cem;
    for (int i = 1; i <= 101; ++i)
        cem << QString::number(i);
    struct Caso
    {
        const char* nome;
        QString lista;
        int total;
        QStringList primeiros;
    };
    // Blanks around a value are kept, as " d " shows, and the total counts filled slots: ";;7;;8;"
    // gives 2.
    const Caso casos[] = {
        {"empty", "", 0, {}},
        {"one", "42", 1, {"42"}},
        {"texts and numbers", "1;ABC; d ", 3, {"1", "ABC", " d "}},
        {"empty items skipped", ";;7;;8;", 2, {"7", "8"}},
        {"past the slots", cem.join(u';'), 100, {"1", "2"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TTB t;
        EXPECT_EQ(t.SeparaValores(c.lista), c.total);
        EXPECT_EQ(t.TotalValores, c.total);
        for (int k = 0; k < c.primeiros.size(); ++k)
            EXPECT_EQ(t.Valores[k], c.primeiros[k]);
        EXPECT_EQ(t.TotalIndices, 0) << "the index slots are apart";
    }
    TTB t;
    t.SeparaValores(cem.join(u';'));
    // The last slot keeps the 100th value, so the 101st is dropped and does not overwrite it.
    EXPECT_EQ(t.Valores[99], "100");
}

} // namespace
