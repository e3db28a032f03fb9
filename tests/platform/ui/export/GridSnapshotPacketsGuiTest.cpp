// What is exported or printed from a grid whose dataset read only part of its answer.
#include "platform/ui/export/GridSnapshot.h"

#include "tests/platform/ui/grid/PacketGridFixture.h"

using namespace gridtest;

TEST_F(PacketGridFixture, ASnapshotOfAPartlyReadAnswerHoldsEveryRecord)
{
    ASSERT_LT(ds.RowCount(), 30);
    const TGridSnapshot snap = GridSnapshotOf(view.get(), {});
    QStringList codes;
    snap.ForEachRow([&](const TSnapshotRow& r) {
        if (r.Kind == srData)
            codes << r.Cells.at(0).Text; // CODIGO, the first column
        return true;
    });
    ASSERT_EQ(codes.size(), 30);
    EXPECT_EQ(codes.front(), "1");
    EXPECT_EQ(codes.back(), "30");
    EXPECT_EQ(counting->Live, 0);
}
