// The parameter scanner and the binding order, quotes and comments included.
#include "platform/sql/SqlParams.h"

#include <gtest/gtest.h>

namespace {

// Checks the scanner that rewrites :name parameters to ? and the step that lines up values with
// those placeholders. ParseSqlParams returns the rewritten text and the names in the order of
// their placeholders; BindOrder then looks each name up in the given parameters. The table drives
// one parameterized test for the scanner, and the plain tests below cover stripped comments,
// distinct names and binding.
struct ParseCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    const char* sql;
    const char* expected;
    // One entry per placeholder, repeats included, in the letter case of the SQL text.
    QStringList names;
};

class SqlParamsParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(SqlParamsParse, GivesPositionalTextAndNamesInOrder)
{
    const ParseCase& c = GetParam();
    const TParsedSql parsed = ParseSqlParams(QString::fromUtf8(c.sql));
    EXPECT_EQ(parsed.Sql, QString::fromUtf8(c.expected));
    EXPECT_EQ(parsed.Names, c.names);
}

// Text in quotes, brackets or comments is copied unchanged, and a doubled closing character does
// not end it: in 'it''s :no' the name is still inside. An unclosed quote or block comment runs to
// the end of the text. A colon counts only when a name follows directly, so "::", ":=" and a lone
// colon stay, yet a name may begin with a digit, as :1x shows.
const ParseCase kCases[] = {
    {"NoParams", "select * from T", "select * from T", {}},
    {"OneParam", "select * from T where A = :A", "select * from T where A = ?", {"A"}},
    {"SeveralInOrder", "insert into T (A, B) values (:B, :A)", "insert into T (A, B) values (?, ?)", {"B", "A"}},
    {"RepeatedNameBindsTwice", "where A = :X or B = :x", "where A = ? or B = ?", {"X", "x"}},
    {"AdjacentPunctuation", "values(:A,:B)", "values(?,?)", {"A", "B"}},
    {"NameWithDigitsUnderscoreDollar", ":COD_EMPRESA2 :a$b", "? ?", {"COD_EMPRESA2", "a$b"}},
    {"AccentedName", "where X = :DESCRIÇÃO", "where X = ?", {"DESCRIÇÃO"}},
    {"AtEnd", "A=:P", "A=?", {"P"}},
    {"SingleQuotesSkipped", "select ':no', 'it''s :no' from T where A = :yes", "select ':no', 'it''s :no' from T where A = ?", {"yes"}},
    {"DoubleQuotesSkipped", "select \"a:b\", \"x\"\":y\" from T where A=:p", "select \"a:b\", \"x\"\":y\" from T where A=?", {"p"}},
    {"BracketsSkipped", "select [a:b], [x]]:y] from T where A=:p", "select [a:b], [x]]:y] from T where A=?", {"p"}},
    {"LineComment", "select 1 -- :no here\nfrom T where A = :yes", "select 1 -- :no here\nfrom T where A = ?", {"yes"}},
    {"LineCommentAtEnd", "select :a -- :b", "select ? -- :b", {"a"}},
    {"BlockComment", "select /* :no\n:no */ :yes", "select /* :no\n:no */ ?", {"yes"}},
    {"UnclosedBlockComment", "select :a /* :b", "select ? /* :b", {"a"}},
    {"UnclosedQuote", "select :a, ':b", "select ?, ':b", {"a"}},
    {"DoubleColonCast", "select x::int, :p", "select x::int, ?", {"p"}},
    {"Assignment", "a := :b", "a := ?", {"b"}},
    {"LoneColon", "select a : b, ':' , : , :1x", "select a : b, ':' , : , ?", {"1x"}},
    {"MinusIsNoComment", "select 5-:a-:b", "select 5-?-?", {"a", "b"}},
    {"SlashIsNoComment", "select 6/:a", "select 6/?", {"a"}},
    {"QuestionMarkUntouched", "select '?', :a", "select '?', ?", {"a"}},
};

INSTANTIATE_TEST_SUITE_P(Table, SqlParamsParse, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(SqlParams, StripCommentsLeavesBlanksAndKeepsLineBreaks)
{
    // Each comment is replaced by one blank, so the words around it stay apart. With the blanks
    // already there, two remain before the line break and three between T and where. The ? signs
    // inside the comments vanish too.
    const TParsedSql parsed = ParseSqlParams(QStringLiteral("select :a -- why?\nfrom T /* :b ? */ where c = :c"), TSqlParseOptions{true});
    EXPECT_EQ(parsed.Sql, QStringLiteral("select ?  \nfrom T   where c = ?"));
    EXPECT_EQ(parsed.Names, (QStringList{"a", "c"}));
}

TEST(SqlParams, DistinctNamesKeepFirstAppearance)
{
    // Names differing only in case count as one, and the first spelling stays: :B adds nothing
    // after :b.
    const TParsedSql parsed = ParseSqlParams(QStringLiteral(":b :a :B :c :a"));
    EXPECT_EQ(parsed.DistinctNames(), (QStringList{"b", "a", "c"}));
}

TEST(SqlParams, BindOrderFollowsPlaceholdersCaseInsensitively)
{
    // The result holds pointers into params, one per placeholder, so params must outlive it. Here
    // :B and :b both lead to params[1], and :a leads to params[0], whatever order the parameters
    // were given in.
    const TSqlParams params = {{"A", Variant(1), ftInteger}, {"b", Variant("x"), ftString}};
    const TParsedSql parsed = ParseSqlParams(QStringLiteral("x = :B or y = :a or z = :b"));
    const auto order = BindOrder(parsed, params);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], &params[1]);
    EXPECT_EQ(order[1], &params[0]);
    EXPECT_EQ(order[2], &params[1]);
}

TEST(SqlParams, MissingParameterIsAnError)
{
    // A is supplied and MISSING is not, so the error has to name the right one of the two.
    const TParsedSql parsed = ParseSqlParams(QStringLiteral("x = :A and y = :MISSING"));
    try {
        BindOrder(parsed, {{"A", Variant(1), ftInteger}});
        FAIL() << "no error";
    } catch (const ESqlError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("MISSING")));
        EXPECT_EQ(e.Kind(), TSqlErrorKind::Other);
    }
}

} // namespace
