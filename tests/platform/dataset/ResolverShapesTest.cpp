// One apply of changes of many shapes: each change runs the statement built for it alone,
// whatever ran before it in the same apply.
#include "platform/dataset/Resolver.h"

#include "tests/platform/dataset/FakeConnection.h"
#include "tests/platform/dataset/Printers.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// One resolver applies a single batch of inserts, updates and deletes, and each statement the fake
// connection logs is compared with the one a fresh resolver builds for that change alone. A
// parameter, null or column left over from an earlier change would show up as a difference. The
// batch runs once per WHERE mode. Values in a record match these columns by position.
const std::vector<TResolveColumn> kColumns = {
    {"ID", ftInteger, pfInUpdate | pfInWhere | pfInKey},
    {"NOME", ftString, kDefaultProviderFlags},
    {"OBS", ftMemo, kDefaultProviderFlags},
    {"VALOR", ftFloat, kDefaultProviderFlags},
    {"CALC", ftInteger, pfInWhere}, // never written, compared when it changed
};

// CALC defaults to 0 on both sides, so it counts as changed only where a fifth value is passed.
TRecord Rec(Variant id, Variant nome, Variant obs, Variant valor, Variant calc = Variant(0))
{
    return {std::move(id), std::move(nome), std::move(obs), std::move(valor), std::move(calc)};
}

class ApplyShapes : public ::testing::TestWithParam<TUpdateMode>
{
};

TEST_P(ApplyShapes, EachChangeRunsItsOwnStatement)
{
    const Variant null = Variant::Null();
    // Neighbours differ in one thing only: a null, a changed column, the kind.
    const std::vector<std::pair<TRecord, TRecord>> records = {
        {{}, Rec(5, "eva", null, null)},
        {{}, Rec(6, "ivo", "x", 1.5)},
        {{}, Rec(7, "lia", null, null)},
        {{}, Rec(8, null, null, 2.0)},
        {Rec(1, "ana", "obs", null), Rec(1, "bia", "obs2", 2.5)},
        {Rec(1, "ana", "obs", null), Rec(1, "bia", "obs", null)},
        {Rec(2, "ana", "obs", 3.0), Rec(2, "bia", "obs", 3.0)},
        {Rec(3, null, "obs", 3.0), Rec(3, "bia", "obs", 3.0)},
        {Rec(4, "ana", "obs", 3.0), Rec(4, "ana", "obs", 3.0, 9)}, // only the unwritten column moved
        {Rec(4, "ana", "obs", 3.0), Rec(9, "ana", "obs", 3.0)},
        {Rec(1, "ana", "obs", null), {}},
        {Rec(2, "ana", null, 4.0), {}},
        {Rec(3, null, null, null), {}},
        {{}, Rec(10, "rui", null, null)},
        {Rec(1, "ana", "obs", null), Rec(1, "bia", "obs", null)},
    };
    std::vector<TResolveChange> changes;
    // The bindings are references into records, so the stored pointers stay valid only while that
    // vector lives and is not resized.
    for (const auto& [before, after] : records)
        changes.push_back({before.empty() ? ukInsert : (after.empty() ? ukDelete : ukModify), before.empty() ? nullptr : &before,
                           after.empty() ? nullptr : &after});

    TFakeConnection conn;
    conn.Key = {"ID"};
    TSqlResolver r(&conn, "T", GetParam());
    std::vector<std::optional<TSqlStatement>> expected;
    // A new resolver for each change has nothing to reuse, which makes its statement the reference
    // for the shared one.
    for (const TResolveChange& c : changes)
        expected.push_back(TSqlResolver(&conn, "T", GetParam()).BuildStatement(kColumns, c));
    const auto results = r.ApplyChanges(kColumns, changes, -1);

    std::vector<TFakeCall> runs;
    // The log also holds the transaction calls, which would shift the comparison.
    for (const TFakeCall& call : conn.Log)
        if (call.Kind == "execute")
            runs.push_back(call);
    size_t next = 0;
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "change " << i);
        EXPECT_TRUE(results[i].Applied);
        // No statement means no logged run, so next stays put: change 8 moves CALC alone, and
        // change 9 is then compared with runs[8]. The skipped change still has to report Applied.
        if (!expected[i])
            continue;
        ASSERT_LT(next, runs.size());
        const TFakeCall& run = runs[next++];
        EXPECT_EQ(run.Sql, expected[i]->Sql);
        ASSERT_EQ(run.Params.size(), expected[i]->Params.size());
        for (size_t p = 0; p < run.Params.size(); ++p) {
            EXPECT_EQ(run.Params[p].Name, expected[i]->Params[p].Name);
            EXPECT_EQ(run.Params[p].Value, expected[i]->Params[p].Value) << run.Params[p].Name.toStdString();
            EXPECT_EQ(run.Params[p].DataType, expected[i]->Params[p].DataType);
        }
    }
    // Catches runs beyond the expected ones, which the loop would never look at.
    EXPECT_EQ(next, runs.size());
}

INSTANTIATE_TEST_SUITE_P(Resolver, ApplyShapes, ::testing::Values(upWhereAll, upWhereKeyOnly, upWhereChanged),
                         [](const ::testing::TestParamInfo<TUpdateMode>& i) {
                             return std::string(i.param == upWhereAll ? "WhereAll" : (i.param == upWhereKeyOnly ? "KeyOnly" : "Changed"));
                         });

} // namespace
