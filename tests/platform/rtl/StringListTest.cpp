// String lists: their text forms, the sorted list's order and its duplicates rule.
#include "platform/rtl/StringList.h"

#include <gtest/gtest.h>

namespace {

TEST(StringList, TextForms)
{
    TStringList l;
    // Both line endings split the text, and the blank line counts as an item, which makes four.
    l.SetText(QStringLiteral("a\r\nb c\n\nd"));
    EXPECT_EQ(l.Count(), 4);
    EXPECT_EQ(l.CommaText().toStdString(), "a,\"b c\",\"\",d");
    // Blanks around an item are dropped, those inside quotes stay, and a doubled quote stands for
    // one.
    l.SetCommaText(QStringLiteral(" x , \"y \"\"z\"\"\",,w"));
    EXPECT_EQ(l.List(), (QStringList{"x", "y \"z\"", "", "w"}));
    EXPECT_EQ(l.Text().toStdString(), "x\r\ny \"z\"\r\n\r\nw\r\n");
    l.Assign({QStringLiteral("Nome=Ana"), QStringLiteral("Cidade=Limeira")});
    EXPECT_EQ(l.Values(QStringLiteral("cidade")).toStdString(), "Limeira");
    // Setting an empty value removes the whole line.
    l.SetValues(QStringLiteral("Nome"), QString());
    EXPECT_EQ(l.List(), QStringList{"Cidade=Limeira"});
}

TEST(StringList, SortedListsKeepTheirOrderAndTheirDuplicatesRule)
{
    TStringList l;
    l.Assign({QStringLiteral("b"), QStringLiteral("C"), QStringLiteral("a")});
    l.SetSorted(true);
    EXPECT_EQ(l.List(), (QStringList{"a", "b", "C"}));
    EXPECT_EQ(l.Add(QStringLiteral("B")), 1); // ignored: where the equal one is
    EXPECT_EQ(l.Count(), 3);
    l.SetDuplicates(dupAccept);
    // Accepted duplicates go in before their equals, giving a, B, b, C.
    EXPECT_EQ(l.Add(QStringLiteral("B")), 1);
    EXPECT_EQ(l.IndexOf(QStringLiteral("b")), 1); // the first of equals
    // Changing the case rule sorts the existing items again.
    l.SetCaseSensitive(true); // "B" < "C" < "a" < "b"
    EXPECT_EQ(l.List(), (QStringList{"B", "C", "a", "b"}));
    EXPECT_EQ(l.IndexOf(QStringLiteral("A")), -1);
    l.SetDuplicates(dupError);
    EXPECT_THROW(l.Add(QStringLiteral("a")), EListError);
    // "z" duplicates nothing: a sorted list refuses placement by index.
    EXPECT_THROW(l.Put(0, QStringLiteral("z")), EListError);
    // Four items are left, so 3 is the last valid index.
    EXPECT_THROW(l.Delete(4), EListError);
    EXPECT_THROW(l.Strings(-1), EListError);
}

} // namespace
