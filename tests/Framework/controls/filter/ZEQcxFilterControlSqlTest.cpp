// The advanced filter's SQL condition from the criteria tree, on each kind of server.
#include "Framework/controls/filter/FiltroSql.h"

#include "platform/rtl/DateTime.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using Item = TGridFilterItem;

// Builds a field description as the filter expects it, with the description text equal to the
// field name.
TInfoCampos Campo(const char* tabela, const char* campo, const char* tipo)
{
    TInfoCampos c;
    c.Tabela = QString::fromUtf8(tabela);
    c.Campo = QString::fromUtf8(campo);
    // Criteria refer to a field by this joined name, so T and NOME are found as "T__NOME", while
    // the SQL is written with "T.NOME".
    c.Nome = c.Tabela + QStringLiteral("__") + c.Campo;
    c.Descricao = c.Campo;
    c.Tipo = QString::fromUtf8(tipo);
    return c;
}

// One field for each type that is written in its own way. Conditions on a name outside this list
// are refused, as T__OUTRO shows further down.
const std::vector<TInfoCampos> kCampos = {
    Campo("T", "NOME", "ftString"), Campo("T", "VALOR", "ftFloat"),   Campo("T", "QTD", "ftInteger"),
    Campo("T", "DATA", "ftDate"),   Campo("T", "HORA", "ftDateTime"), Campo("T", "ATIVO", "ftBoolean"),
};

// Puts a single item under the root group and returns its SQL. The root adds no parentheses of its
// own, so the pair seen in the expected texts belongs to the condition.
QString Sql(const Item& item, TSqlEngine engine)
{
    TGridFilterCriteria c;
    c.Root().Items.push_back(item);
    return FiltroSql::Condicao(c, kCampos, engine);
}

// Runs each condition through both dialects, since they differ in collation, date literals and the
// characters that LIKE treats as special.
TEST(FiltroSql, ConditionsOnEachServer)
{
    // A date counts in days, so d + 0.5 in the cases below is noon of 9 March 2024.
    const TDateTime d = EncodeDate(2024, 3, 9);
    struct Caso
    {
        Item item;
        const char* firebird;
        const char* sqlServer;
    };
    // Blank text is compared through coalesce, so null and '' both match, while other types test
    // for null. A null inside a list cannot match through "in", so it is split off: 1 and null
    // give "in (1)" or "is null". In foLike, "50%_*" has its own % and _ escaped and its * turned
    // into %. In foContains the * stays as typed. SQL Server also escapes [, which opens a
    // character set there, and the escape clause appears just when something was escaped.
    const Caso casos[] = {
        {Item::Condition("T__NOME", foEqual, {Variant("Ana")}), "(T.NOME = 'Ana')",
         "(T.NOME COLLATE Latin1_General_CI_AI = 'Ana')"},
        {Item::Condition("T__NOME", foBlanks), "(coalesce(T.NOME, '' ) = '' )",
         "(coalesce(T.NOME, '' ) COLLATE Latin1_General_CI_AI = '' )"},
        {Item::Condition("T__NOME", foNotEqual, {Variant::Null()}), "(coalesce(T.NOME, '' ) <> '' )",
         "(coalesce(T.NOME, '' ) COLLATE Latin1_General_CI_AI <> '' )"},
        {Item::Condition("T__VALOR", foBlanks), "(T.VALOR is null)", "(T.VALOR is null)"},
        {Item::Condition("T__VALOR", foNonBlanks), "(T.VALOR is not null)", "(T.VALOR is not null)"},
        {Item::Condition("T__VALOR", foGreater, {Variant("10,5")}), "(T.VALOR > 10.5)", "(T.VALOR > 10.5)"},
        {Item::Condition("T__QTD", foBetween, {Variant(1), Variant("3")}), "(T.QTD between 1 and 3)", "(T.QTD between 1 and 3)"},
        {Item::Condition("T__QTD", foNotInList, {Variant(1), Variant(2)}), "(T.QTD not in (1, 2))", "(T.QTD not in (1, 2))"},
        {Item::Condition("T__QTD", foInList, {Variant(1), Variant::Null()}), "((T.QTD in (1)) or (T.QTD is null))",
         "((T.QTD in (1)) or (T.QTD is null))"},
        {Item::Condition("T__DATA", foEqual, {Variant::FromDateTime(d)}), "(T.DATA = DATE '2024-03-09')", "(T.DATA = '20240309')"},
        {Item::Condition("T__HORA", foLess, {Variant::FromDateTime(d + 0.5)}), "(T.HORA < TIMESTAMP '2024-03-09 12:00:00.000')",
         "(T.HORA < '2024-03-09T12:00:00.000')"},
        {Item::Condition("T__ATIVO", foEqual, {Variant(true)}), "(T.ATIVO = 1)", "(T.ATIVO = 1)"},
        {Item::Condition("T__ATIVO", foEqual, {Variant("S")}), "(T.ATIVO = 'S')", "(T.ATIVO = 'S')"},
        // Wildcards: the user's in LIKE only; the server's own stand for themselves.
        {Item::Condition("T__NOME", foLike, {Variant("a*b?")}), "(T.NOME like 'a%b_')",
         "(T.NOME COLLATE Latin1_General_CI_AI like 'a%b_')"},
        {Item::Condition("T__NOME", foLike, {Variant("50%_*")}), "(T.NOME like '50\\%\\_%' escape '\\')",
         "(T.NOME COLLATE Latin1_General_CI_AI like '50\\%\\_%' escape '\\')"},
        {Item::Condition("T__NOME", foContains, {Variant("[5\\%")}), "(T.NOME like '%[5\\\\\\%%' escape '\\')",
         "(T.NOME COLLATE Latin1_General_CI_AI like '%\\[5\\\\\\%%' escape '\\')"},
        {Item::Condition("T__NOME", foEqual, {Variant("50*")}), "(T.NOME = '50*')", "(T.NOME COLLATE Latin1_General_CI_AI = '50*')"},
        {Item::Condition("T__NOME", foContains, {Variant("[a*]")}), "(T.NOME like '%[a*]%')",
         "(T.NOME COLLATE Latin1_General_CI_AI like '%\\[a*]%' escape '\\')"},
        {Item::Condition("T__NOME", foNotContains, {Variant("x")}), "(T.NOME not like '%x%')",
         "(T.NOME COLLATE Latin1_General_CI_AI not like '%x%')"},
        {Item::Condition("T__NOME", foBeginsWith, {Variant("O'N")}), "(T.NOME like 'O''N%')",
         "(T.NOME COLLATE Latin1_General_CI_AI like 'O''N%')"},
        {Item::Condition("T__NOME", foEqual, {Variant("x' OR '1'='1")}), "(T.NOME = 'x'' OR ''1''=''1')",
         "(T.NOME COLLATE Latin1_General_CI_AI = 'x'' OR ''1''=''1')"},
        {Item::Condition("T__NOME", foEqual, {Variant("NULL")}), "(T.NOME = 'NULL')", "(T.NOME COLLATE Latin1_General_CI_AI = 'NULL')"},
    };
    // The same item is used for both servers, so a difference between the two texts comes from the
    // engine alone.
    for (const Caso& c : casos) {
        EXPECT_EQ(Sql(c.item, TSqlEngine::Firebird), QString::fromUtf8(c.firebird));
        EXPECT_EQ(Sql(c.item, TSqlEngine::SqlServer), QString::fromUtf8(c.sqlServer));
    }
}

// A decimal reads back as the double it came from in the fewest digits: an exact NUMERIC
// column compares the literal itself, so 17 digits would name another value.
TEST(FiltroSql, DecimalsInTheirShortestExactForm)
{
    struct Caso
    {
        // Text and numbers are both accepted. Text is read with a decimal comma, so "1500,10"
        // becomes 1500.1 and loses its trailing zero.
        Variant valor;
        const char* sql;
    };
    // The sum 0.1 + 0.2 needs 17 significant digits to read back as itself, while 0.1 needs one.
    // Very small and very large values take an exponent, such as 1.5e-07, which is still a valid
    // numeric literal.
    const Caso casos[] = {
        {Variant("1500,10"), "1500.1"},
        {Variant("0,10"), "0.1"},
        {Variant("-0,07"), "-0.07"},
        {Variant(1500.1), "1500.1"},
        {Variant(0.1 + 0.2), "0.30000000000000004"}, // not 0.3: that is another double
        {Variant(0.0001), "0.0001"},
        {Variant(1.5e-7), "1.5e-07"},
        {Variant(1234567890123.45), "1234567890123.45"},
        {Variant(1.5e20), "1.5e+20"},
        {Variant("1500"), "1500"},
    };
    // The value is also streamed as text, so a failure tells which case it was.
    for (const Caso& c : casos)
        EXPECT_EQ(Sql(Item::Condition("T__VALOR", foEqual, {c.valor}), TSqlEngine::Firebird),
                  QStringLiteral("(T.VALOR = %1)").arg(QString::fromUtf8(c.sql)))
            << c.valor.AsString().toStdString();
}

// Builds a root with a condition, a negated group and a group of one, to show where parentheses
// and operators go.
TEST(FiltroSql, GroupsNestAndNegate)
{
    TGridFilterCriteria c;
    c.Root().Items.push_back(Item::Condition("T__QTD", foEqual, {Variant(1)}));
    // The group joins its items with "or" and negates the whole, so the "not" must stand before
    // the group's own parentheses: not ((a) or (b)).
    Item ou = Item::Group(fboNotOr);
    ou.Items.push_back(Item::Condition("T__QTD", foEqual, {Variant(2)}));
    ou.Items.push_back(Item::Condition("T__QTD", foEqual, {Variant(3)}));
    ou.Items.push_back(Item::Group(fboAnd)); // empty: nothing
    c.Root().Items.push_back(ou);
    // A group with a single condition adds no second pair of parentheses, so its text is the
    // condition's "(T.VALOR < 5)".
    Item so = Item::Group(fboAnd);
    so.Items.push_back(Item::Condition("T__VALOR", foLess, {Variant(5)}));
    c.Root().Items.push_back(so);
    // The empty group leaves neither "()" nor a dangling "or" behind, either of which would be a
    // syntax error.
    EXPECT_EQ(FiltroSql::Condicao(c, kCampos, TSqlEngine::Firebird),
              QStringLiteral("(T.QTD = 1) and not ((T.QTD = 2) or (T.QTD = 3)) and (T.VALOR < 5)"));
    // No conditions give an empty text rather than something like "()", so a caller can test for
    // it before adding a where clause.
    EXPECT_TRUE(FiltroSql::Condicao(TGridFilterCriteria(), kCampos, TSqlEngine::Firebird).isEmpty());
}

// Values are converted to their field's type and names are looked up in the field list. Text that
// fails either step raises an exception and does not reach the statement.
TEST(FiltroSql, ValuesThatAreNoneOfTheirFieldAreRefused)
{
    struct Caso
    {
        Item item;
        bool conversao; // EConvertError, else EArgumentException
    };
    // The first three name a known field with a value that is no number or date; in the list, one
    // bad element among good ones is enough. The last two fail on the name, before their harmless
    // value 1 matters.
    const Caso casos[] = {
        {Item::Condition("T__VALOR", foEqual, {Variant("1; drop table T")}), true},
        {Item::Condition("T__QTD", foInList, {Variant(1), Variant("dois")}), true},
        {Item::Condition("T__DATA", foEqual, {Variant("ontem")}), true},
        {Item::Condition("T__OUTRO", foEqual, {Variant(1)}), false},
        {Item::Condition("T.NOME) or (1=1", foEqual, {Variant(1)}), false},
    };
    // The two exception types are kept apart so that a caller can tell a mistyped value from a
    // field that does not exist.
    for (const Caso& c : casos) {
        if (c.conversao)
            EXPECT_THROW(Sql(c.item, TSqlEngine::SqlServer), EConvertError) << c.item.ItemName.toStdString();
        else
            EXPECT_THROW(Sql(c.item, TSqlEngine::SqlServer), EArgumentException) << c.item.ItemName.toStdString();
    }
}

// NomeSeguro decides whether a name may be put into SQL without quotes.
TEST(FiltroSql, NamesFitForAStatement)
{
    // Letters, digits, underscore and dollar are accepted, and an underscore may come first.
    for (const char* bom : {"TCLIENTES", "COD_EMPRESA", "_X1", "A$B"})
        EXPECT_TRUE(FiltroSql::NomeSeguro(QString::fromUtf8(bom))) << bom;
    // Refused are the empty name, a leading digit, blanks, punctuation, and a qualified name:
    // T.NOME must be checked as two names.
    for (const char* mau : {"", "1A", "A B", "A;B", "A'--", "T.NOME"})
        EXPECT_FALSE(FiltroSql::NomeSeguro(QString::fromUtf8(mau))) << mau;
}

} // namespace
