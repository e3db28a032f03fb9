// Filter criteria: the stored form, the readable form and the evaluation on a row.
#include "platform/ui/grid/GridFilter.h"

#include "platform/rtl/DateTime.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>
#include <map>

namespace {

using Item = TGridFilterItem;

// Exercises filter criteria without a grid or a dataset: their stored text, their readable text
// and their verdict on a row. Sample builds a tree with one plain condition and one negated group;
// the round-trip test reads it back by position, and the malformed-text test damages its stored
// form by string replacement, so changes to its order or operators reach both. The matching tests
// hand Matches a callable that turns an item name into a Variant, which stands in for the row.
// Most tests are tables of cases run by one loop.
TGridFilterCriteria Sample()
{
    TGridFilterCriteria c;
    c.Root().Items.push_back(Item::Condition("Nome", foLike, {Variant("An*")}));
    Item g = Item::Group(fboNotOr);
    // One integer and one double in the same condition, so the round trip has to keep the kind of
    // each value. The bounds run downwards, which does no harm because this tree is never matched
    // against a row.
    g.Items.push_back(Item::Condition("Valor", foBetween, {Variant(10), Variant(2.5)}));
    // 9007199254740993 is 2^53 + 1, the first positive integer a double cannot hold. Stored as a
    // plain double it would come back as 9007199254740992. The null beside it checks that a list
    // may hold one.
    g.Items.push_back(Item::Condition("Codigo", foInList, {Variant(qint64(9007199254740993LL)), Variant::Null()}));
    g.Items.push_back(Item::Condition("Data", foGreater, {Variant::FromDateTime(EncodeDate(2024, 2, 29))}));
    g.Items.push_back(Item::Condition("Ativo", foEqual, {Variant(true)}));
    // The length is given because the data starts with a zero byte; without it QByteArray would
    // stop there and hold nothing.
    g.Items.push_back(Item::Condition("Foto", foNotEqual, {Variant(QByteArray("\x00\xff", 2))}));
    g.Items.push_back(Item::Condition("Obs", foBlanks));
    // The display text is kept beside the value it stands for, and its accented letters check that
    // the stored form keeps non-ASCII text.
    Item list = Item::Condition("Tipo", foEqual, {Variant("C")});
    list.DisplayValues << QStringLiteral("Cliente ção");
    g.Items.push_back(list);
    g.Items.push_back(Item::Group(fboAnd)); // an empty group survives too
    c.Root().Items.push_back(g);
    return c;
}

// Text is compared before the trees, and then single values are read by kind, so a loss of kind
// shows even if the comparison of trees were to overlook it.
TEST(GridFilterText, RoundTripKeepsEveryKindAndTheTextIsStable)
{
    const TGridFilterCriteria c = Sample();
    const QString text = c.ToText();
    const TGridFilterCriteria back = TGridFilterCriteria::FromText(text);
    EXPECT_EQ(back.ToText(), text);
    EXPECT_TRUE(back == c);
    // The root holds the Nome condition at 0 and the group at 1. The positions inside the group
    // follow the order in which Sample adds its items, so a new item belongs at the end or these
    // indexes must move.
    const Item& g = back.Root().Items.at(1);
    ASSERT_TRUE(g.IsGroup);
    EXPECT_EQ(g.BoolOperator, fboNotOr);
    EXPECT_EQ(g.Items.at(0).Values.at(0).Kind(), VariantKind::Integer);
    EXPECT_EQ(g.Items.at(0).Values.at(1).Kind(), VariantKind::Double);
    EXPECT_EQ(g.Items.at(1).Values.at(0).AsInt64(), 9007199254740993LL); // no digit lost
    EXPECT_TRUE(g.Items.at(1).Values.at(1).IsNull());
    EXPECT_EQ(g.Items.at(2).Values.at(0).Kind(), VariantKind::DateTime);
    EXPECT_EQ(g.Items.at(2).Values.at(0).AsDateTime(), EncodeDate(2024, 2, 29));
    EXPECT_EQ(g.Items.at(4).Values.at(0).AsBytes(), QByteArray("\x00\xff", 2));
    EXPECT_EQ(g.Items.at(6).DisplayValues, QStringList{QStringLiteral("Cliente ção")});
    EXPECT_TRUE(g.Items.at(7).IsGroup);

    // Built again in the same way: the same text.
    EXPECT_EQ(Sample().ToText(), text);
    // Criteria without items still store as a text that can be read back, unlike an empty string,
    // which the next test expects to be refused.
    TGridFilterCriteria empty;
    EXPECT_TRUE(TGridFilterCriteria::FromText(empty.ToText()).IsEmpty());
}

// Each text has to end in EConvertError. The damaged ones are mostly well-formed JSON with a
// single flaw, so that one check at a time is put to the test.
TEST(GridFilterText, MalformedTextIsRefused)
{
    const QString good = Sample().ToText();
    QString wrongOp = good;
    // This relies on the operator being stored in quotes as like. If that spelling changed,
    // nothing would be replaced, the text would stay valid and the loop below would report that no
    // exception came.
    wrongOp.replace(QStringLiteral("\"like\""), QStringLiteral("\"resembles\""));
    QString wrongCount = good;
    // The operator stays a known one, but equal now carries the two values that between had, so
    // the number of values is what is wrong.
    wrongCount.replace(QStringLiteral("\"between\""), QStringLiteral("\"equal\""));
    // 200 groups nested in one another, with every bracket closed. The syntax is valid, so the
    // refusal has to come from the depth.
    QString deep = QStringLiteral("{\"format\":\"ZEQGridFilter\",\"version\":1,\"root\":");
    for (int i = 0; i < 200; ++i)
        deep += QStringLiteral("{\"group\":\"and\",\"items\":[");
    for (int i = 0; i < 200; ++i)
        deep += QStringLiteral("]}");
    deep += QLatin1Char('}');
    // The cases go from the outside in: no complete JSON object, a foreign format or version, a
    // root that is a condition, an unknown group operator, an empty item name, values that do not
    // fit their kind (1.5 as int, 12x as int64), an empty list for inList and a display entry that
    // is no string.
    const QString cases[] = {
        QString(),
        QStringLiteral("garbage"),
        good.left(good.size() / 2),
        QStringLiteral("[]"),
        QStringLiteral("{\"format\":\"other\",\"version\":1,\"root\":{\"group\":\"and\",\"items\":[]}}"),
        QStringLiteral("{\"format\":\"ZEQGridFilter\",\"version\":2,\"root\":{\"group\":\"and\",\"items\":[]}}"),
        QStringLiteral("{\"format\":\"ZEQGridFilter\",\"version\":1,\"root\":{\"item\":\"A\",\"op\":\"blanks\",\"values\":[]}}"),
        QStringLiteral("{\"format\":\"ZEQGridFilter\",\"version\":1,\"root\":{\"group\":\"xor\",\"items\":[]}}"),
        QStringLiteral("{\"format\":\"ZEQGridFilter\",\"version\":1,\"root\":{\"group\":\"and\",\"items\":[{\"item\":\"\",\"op\":\"blanks\",\"values\":[]}]}}"),
        QStringLiteral("{\"format\":\"ZEQGridFilter\",\"version\":1,\"root\":{\"group\":\"and\",\"items\":[{\"item\":\"A\",\"op\":\"equal\",\"values\":[{\"k\":\"int\",\"v\":1.5}]}]}}"),
        QStringLiteral("{\"format\":\"ZEQGridFilter\",\"version\":1,\"root\":{\"group\":\"and\",\"items\":[{\"item\":\"A\",\"op\":\"equal\",\"values\":[{\"k\":\"int64\",\"v\":\"12x\"}]}]}}"),
        QStringLiteral("{\"format\":\"ZEQGridFilter\",\"version\":1,\"root\":{\"group\":\"and\",\"items\":[{\"item\":\"A\",\"op\":\"equal\",\"values\":[{\"k\":\"string\",\"v\":3}]}]}}"),
        QStringLiteral("{\"format\":\"ZEQGridFilter\",\"version\":1,\"root\":{\"group\":\"and\",\"items\":[{\"item\":\"A\",\"op\":\"equal\",\"values\":[{\"k\":\"bytes\",\"v\":\"!!\"}]}]}}"),
        QStringLiteral("{\"format\":\"ZEQGridFilter\",\"version\":1,\"root\":{\"group\":\"and\",\"items\":[{\"item\":\"A\",\"op\":\"equal\",\"values\":[{\"k\":\"what\"}]}]}}"),
        QStringLiteral("{\"format\":\"ZEQGridFilter\",\"version\":1,\"root\":{\"group\":\"and\",\"items\":[{\"item\":\"A\",\"op\":\"inList\",\"values\":[]}]}}"),
        QStringLiteral("{\"format\":\"ZEQGridFilter\",\"version\":1,\"root\":{\"group\":\"and\",\"items\":[{\"item\":\"A\",\"op\":\"equal\",\"values\":[{\"k\":\"string\",\"v\":\"x\"}],\"display\":[1]}]}}"),
        wrongOp,
        wrongCount,
        deep,
    };
    // The start of the text names the failing case; the cut at 120 characters keeps the nested one
    // from flooding the output.
    for (const QString& text : cases)
        EXPECT_THROW(TGridFilterCriteria::FromText(text), EConvertError) << text.left(120).toStdString();
}

// Pins the readable form letter by letter: each condition has its own parentheses, nested groups
// get another pair, and text stands in single quotes while numbers do not.
TEST(GridFilterText, DisplayText)
{
    struct Case
    {
        TGridFilterCriteria criteria;
        QString expected;
    };
    std::vector<Case> cases;
    {
        TGridFilterCriteria c;
        c.Root().Items.push_back(Item::Condition("Nome", foEqual, {Variant("Ana")}));
        c.Root().Items.push_back(Item::Condition("Valor", foGreater, {Variant(10)}));
        cases.push_back({c, QStringLiteral("(Nome = 'Ana') AND (Valor > 10)")});
    }
    {
        TGridFilterCriteria c;
        c.Root().BoolOperator = fboOr;
        // The quote inside the value is doubled in the expected text, as in SQL: O'N* becomes
        // 'O''N*'.
        c.Root().Items.push_back(Item::Condition("Nome", foLike, {Variant("O'N*")}));
        Item g = Item::Group(fboAnd);
        g.Items.push_back(Item::Condition("Valor", foBetween, {Variant(1), Variant(5)}));
        g.Items.push_back(Item::Condition("Obs", foBlanks));
        c.Root().Items.push_back(g);
        cases.push_back({c, QStringLiteral("(Nome LIKE 'O''N*') OR ((Valor BETWEEN 1 AND 5) AND (Obs IS BLANK))")});
    }
    {
        TGridFilterCriteria c;
        c.Root().BoolOperator = fboNotAnd;
        Item tipo = Item::Condition("Tipo", foInList, {Variant("C"), Variant("F")});
        // Where display values exist they are shown in place of the stored ones, so C and F read
        // as Cliente and Fornecedor.
        tipo.DisplayValues << QStringLiteral("Cliente") << QStringLiteral("Fornecedor");
        c.Root().Items.push_back(tipo);
        c.Root().Items.push_back(Item::Group(fboOr)); // empty: not shown
        // The three closing parentheses end the IN list, the condition and the NOT. The empty
        // group must leave no dangling AND behind.
        cases.push_back({c, QStringLiteral("NOT ((Tipo IN ('Cliente', 'Fornecedor')))")});
    }
    cases.push_back({TGridFilterCriteria(), QString()});
    for (const Case& c : cases)
        EXPECT_EQ(c.criteria.DisplayText(), c.expected);
}

// Every case is a single condition on a single value, so a failure points at one operator and one
// pair of kinds.
TEST(GridFilterMatches, OneConditionOnOneValue)
{
    // Dates count in days, so d10 + 1.5 is noon of the following day and lies between d10 and d10
    // + 2.
    const TDateTime d10 = EncodeDate(2024, 3, 10);
    struct Case
    {
        TGridFilterOperator op;
        std::vector<Variant> values;
        // What the row holds for the item, whichever name is asked for.
        Variant row;
        bool expected;
        // Printed when the case fails, as the loop gives no other hint of which one it was.
        const char* what;
    };
    // Null follows a pattern: the negated operators tried with it accept it, while equality with a
    // value and ordering refuse it; equality with null means blank, which includes empty text.
    // Numbers compare by value even when one side is typed text: 9 is less than "10", although as
    // text it would sort after it. Text that is no number simply fails to equal 5 instead of
    // throwing. Only the like operators give * and ? a special meaning.
    const Case cases[] = {
        {foEqual, {Variant("ana")}, Variant("ANA"), true, "text equal ignores case"},
        {foEqual, {Variant("ana")}, Variant("anab"), false, "text equal is whole"},
        {foNotEqual, {Variant("ana")}, Variant::Null(), true, "null differs from a value"},
        {foEqual, {Variant("ana")}, Variant::Null(), false, "null equals no value"},
        {foEqual, {Variant::Null()}, Variant(""), true, "equal to null: blank"},
        {foNotEqual, {Variant::Null()}, Variant("x"), true, "not equal to null: not blank"},
        {foLess, {Variant(10)}, Variant(9), true, "numbers as numbers"},
        {foLess, {Variant("10")}, Variant(9), true, "typed number text against a number"},
        {foGreater, {Variant(9)}, Variant(10), true, "10 > 9, not as text"},
        {foGreater, {Variant(9.5)}, Variant(qint64(10)), true, "int64 against double"},
        {foLessEqual, {Variant(10)}, Variant(10.0), true, "equal numbers"},
        {foGreaterEqual, {Variant(10)}, Variant::Null(), false, "null is not greater"},
        {foLess, {Variant("b")}, Variant("A"), true, "text order ignores case"},
        {foGreater, {Variant::FromDateTime(d10)}, Variant::FromDateTime(d10 + 1), true, "dates as dates"},
        {foLess, {Variant::FromDateTime(d10)}, Variant::FromDateTime(EncodeDate(2023, 12, 31)), true, "earlier year"},
        {foLike, {Variant("an*")}, Variant("Ana Maria"), true, "* any text"},
        {foLike, {Variant("a?a")}, Variant("ANA"), true, "? one character"},
        {foLike, {Variant("a?a")}, Variant("aa"), false, "? needs a character"},
        {foLike, {Variant("50*")}, Variant("500"), true, "digits and *"},
        {foLike, {Variant("a.c")}, Variant("abc"), false, "other characters are literal"},
        {foLike, {Variant("a%")}, Variant("abc"), false, "% is no wildcard here"},
        {foLike, {Variant("*(x)*")}, Variant("a(x)b"), true, "parentheses literal"},
        {foNotLike, {Variant("an*")}, Variant("Bia"), true, "not like"},
        {foNotLike, {Variant("an*")}, Variant::Null(), true, "null is not like"},
        {foBetween, {Variant(1), Variant(5)}, Variant(5), true, "between includes the ends"},
        {foBetween, {Variant(1), Variant(5)}, Variant(6), false, "above"},
        {foNotBetween, {Variant(1), Variant(5)}, Variant(0), true, "not between"},
        {foBetween, {Variant::FromDateTime(d10), Variant::FromDateTime(d10 + 2)}, Variant::FromDateTime(d10 + 1.5), true,
         "between dates"},
        {foInList, {Variant("a"), Variant("b")}, Variant("B"), true, "in list ignores case"},
        {foInList, {Variant(1), Variant(2)}, Variant(3), false, "not in the list"},
        {foNotInList, {Variant(1), Variant(2)}, Variant(3), true, "not in list"},
        {foInList, {Variant(1), Variant::Null()}, Variant::Null(), true, "null in a list holding null"},
        {foBlanks, {}, Variant::Null(), true, "null is blank"},
        {foBlanks, {}, Variant(), true, "unassigned is blank"},
        {foBlanks, {}, Variant(""), true, "empty text is blank"},
        {foBlanks, {}, Variant(" "), false, "a space is text"},
        {foBlanks, {}, Variant(0), false, "zero is a value"},
        {foNonBlanks, {}, Variant("x"), true, "non blank"},
        {foNonBlanks, {}, Variant(""), false, "empty text is blank"},
        {foBeginsWith, {Variant("AN")}, Variant("ana"), true, "begins with ignores case"},
        {foBeginsWith, {Variant("a*")}, Variant("abc"), false, "begins with is literal"},
        {foEndsWith, {Variant("NA")}, Variant("ana"), true, "ends with"},
        {foContains, {Variant("n")}, Variant("ANA"), true, "contains"},
        {foContains, {Variant("?")}, Variant("ana"), false, "contains is literal"},
        {foNotContains, {Variant("x")}, Variant("ana"), true, "not contains"},
        {foNotContains, {Variant("x")}, Variant::Null(), true, "null contains nothing"},
        {foEqual, {Variant(true)}, Variant(true), true, "booleans"},
        {foEqual, {Variant(true)}, Variant(false), false, "booleans differ"},
        {foEqual, {Variant("abc")}, Variant(5), false, "text that is no number"},
    };
    for (const Case& c : cases) {
        TGridFilterCriteria criteria;
        criteria.Root().Items.push_back(Item::Condition("F", c.op, c.values));
        // The callable ignores the name it is given, so the item name F has no influence on the
        // result.
        EXPECT_EQ(criteria.Matches([&](const QString&) { return c.row; }), c.expected) << c.what;
    }
}

// Checks how a group joins the verdicts of its items, using one condition known to hold and one
// known to fail.
TEST(GridFilterMatches, GroupsCombineTheirItems)
{
    const std::map<QString, Variant> row = {{"Nome", Variant("Ana")}, {"Valor", Variant(10)}};
    // A name the row does not have gives an unassigned Variant, which counts as blank.
    const auto value = [&](const QString& name) {
        const auto it = row.find(name);
        return it == row.end() ? Variant() : it->second;
    };
    const Item yes = Item::Condition("Nome", foEqual, {Variant("ana")});
    // Fails for this row because its Valor is 10, while the condition above holds because text
    // equality ignores case.
    const Item no = Item::Condition("Valor", foLess, {Variant(5)});
    struct Case
    {
        TGridFilterBoolOperator op;
        std::vector<Item> items;
        bool expected;
        const char* what;
    };
    // An empty group counts neither as true nor as false; it is left out. By plain logic NOT over
    // an empty AND would be false and reject every row, yet the expected result is true. Beside a
    // failing condition in an OR, an empty AND must not turn the result true either.
    const Case cases[] = {
        {fboAnd, {yes, no}, false, "and"},
        {fboAnd, {yes, yes}, true, "and, both"},
        {fboOr, {no, yes}, true, "or"},
        {fboOr, {no, no}, false, "or, none"},
        {fboNotAnd, {yes, no}, true, "not and"},
        {fboNotOr, {no, yes}, false, "not or"},
        {fboNotOr, {no, no}, true, "not or, none"},
        {fboNotAnd, {}, true, "an empty negated group constrains nothing"},
        {fboOr, {no, Item::Group(fboAnd)}, false, "an empty group adds no true"},
    };
    for (const Case& c : cases) {
        TGridFilterCriteria criteria;
        Item g = Item::Group(c.op);
        g.Items = c.items;
        // The group under test is the root's sole item, so the verdict of the criteria is the
        // verdict of the group.
        criteria.Root().Items.push_back(g);
        EXPECT_EQ(criteria.Matches(value), c.expected) << c.what;
    }
    TGridFilterCriteria empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.Matches(value));
    // IsEmpty therefore has to look for conditions down the tree; counting the root's items would
    // give one here.
    empty.Root().Items.push_back(Item::Group(fboOr));
    EXPECT_TRUE(empty.IsEmpty()); // groups without conditions
}

} // namespace
